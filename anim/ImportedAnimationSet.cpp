/*
 * Turns imported keyframe tracks into per-frame world matrices and answers pose and visibility
 * queries from them. Each object holds nine transform channels plus custom tracks in a property
 * set, and a take keeps its objects in one array where a parent has a lower index than its child.
 * Keys are written first; cacheAllWorldTransforms then walks each take frame by frame, hashes
 * channel values to spot frames that repeat, and stores a matrix where the hash changes. The
 * queries by time read that cache, so it must be rebuilt after keys, extra transforms, deformer
 * assignments or rigid skins change. Deformers and the shared matrix table belong to the set, and
 * objects and clusters refer to them by index.
 */
#include "anim/ImportedAnimationSet.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace qorv {

namespace {

void importedIdentity(double m[16])
{
    // The multiples of five below sixteen, 0, 5, 10 and 15, are the diagonal of a 4x4 matrix.
    for (int k = 0; k < 16; ++k)
        m[k] = k % 5 == 0 ? 1.0 : 0.0;
}

}  // namespace

// ---- AnimatedTransform ----

void AnimatedTransform::setTranslationAtFrameIndex(uint32_t frame, double x, double y, double z,
                                                   KeyFrameInterpolationStyle style)
{
    channels[TX].setValueAtFrameIndex(x, frame, style);
    channels[TY].setValueAtFrameIndex(y, frame, style);
    channels[TZ].setValueAtFrameIndex(z, frame, style);
}

// With nearest set, each angle is first moved by whole turns towards what its channel already
// gives at this frame, so interpolation does not spin the long way round. Without it the angles
// are keyed as given.
void AnimatedTransform::setRotationAtFrameIndex(uint32_t frame, double x, double y, double z,
                                                KeyFrameInterpolationStyle style, bool nearest)
{
    double angles[3] = {x, y, z};
    if (nearest)
        alignDegreesToNearestRevolution(frame, angles);
    for (int k = 0; k < 3; ++k)
        channels[RX + k].setValueAtFrameIndex(angles[k], frame, style);
}

// Shifts each angle by whole turns so that it lies within half a turn of the channel's value at
// the frame. With a channel at 350 and a new angle of 10, the remainder of -340 becomes 20 and the
// angle becomes 370. A channel without keys, or a value that is not finite, leaves that angle as
// it was. The result is true in every case.
bool AnimatedTransform::alignDegreesToNearestRevolution(uint32_t frame, double angles[3]) const
{
    for (int k = 0; k < 3; ++k) {
        const KeyFrameSequence& c = channels[RX + k];
        if (c.numKeyFrames() == 0 || !std::isfinite(angles[k]))
            continue;
        const double v = double(float(c.valueAtFrame(double(frame), 0.0)));
        if (!std::isfinite(v))
            continue;
        // fmod keeps the sign of its first operand, so a negative remainder is lifted into 0 to
        // 360 before the upper half is folded down. The offset ends above -180 and at most 180; an
        // exact half turn therefore goes upwards.
        double d = std::fmod(angles[k] - v, 360.0);
        if (d < 0.0)
            d += 360.0;
        if (d > 180.0)
            d -= 360.0;
        angles[k] = v + d;
    }
    return true;
}

void AnimatedTransform::setScaleAtFrameIndex(uint32_t frame, double x, double y, double z,
                                             KeyFrameInterpolationStyle style)
{
    channels[SX].setValueAtFrameIndex(x, frame, style);
    channels[SY].setValueAtFrameIndex(y, frame, style);
    channels[SZ].setValueAtFrameIndex(z, frame, style);
}

// Keys a whole pose, with special handling of zero scale. A zero on a single axis counts as
// vanishing: a scale of (1, 0, 1) is keyed as (0, 0, 0), and the given translation and rotation
// are then not used.
void AnimatedTransform::setDoubleTRSAtFrameIndex(uint32_t frame, const double t[3], const double r[3],
                                                 const double s[3], KeyFrameInterpolationStyle style)
{
    double rotation[3] = {r[0], r[1], r[2]};
    alignDegreesToNearestRevolution(frame, rotation);
    const double before = double(frame) - 1.0;
    // Read before any key is written at this frame, because the scale keys set below would change
    // what the channels return.
    const double previous[3] = {channels[SX].valueAtFrame(before, 1.0), channels[SY].valueAtFrame(before, 1.0),
                                channels[SZ].valueAtFrame(before, 1.0)};
    const bool previousFlat = previous[0] == 0.0 || previous[1] == 0.0 || previous[2] == 0.0;
    if (s[0] != 0.0 && s[1] != 0.0 && s[2] != 0.0) {
        // Growing back from nothing must not ease out of the zero scale.
        const KeyFrameInterpolationStyle keyed = previousFlat ? KeyFrameInterpolationStyle::SplineBreak : style;
        // All nine channels get the same style, so position and rotation break at the reappearance
        // together with the scale.
        setTranslationAtFrameIndex(frame, t[0], t[1], t[2], keyed);
        setRotationAtFrameIndex(frame, rotation[0], rotation[1], rotation[2], keyed, true);
        setScaleAtFrameIndex(frame, s[0], s[1], s[2], keyed);
        return;
    }
    // The node vanishes at this frame: it keeps its size until the frame before, then
    // drops to nothing in one step where it stands.
    if (frame > 0 && (previous[0] != 0.0 || previous[1] != 0.0 || previous[2] != 0.0))
        setScaleAtFrameIndex(frame - 1, previous[0], previous[1], previous[2], KeyFrameInterpolationStyle::Linear);
    // The pose of the frame before is keyed again here, so the node does not slide or turn towards
    // the incoming pose while it disappears. If scale is 2 at frame 9 and the node vanishes at
    // frame 10, scale gets a linear key of 2 at frame 9 and a step key of 0 at frame 10.
    double held[6];
    for (int k = 0; k < 3; ++k) {
        held[k] = channels[TX + k].valueAtFrame(before, 0.0);
        held[3 + k] = channels[RX + k].valueAtFrame(before, 0.0);
    }
    setTranslationAtFrameIndex(frame, held[0], held[1], held[2], KeyFrameInterpolationStyle::Step);
    // No alignment is asked for, since these angles were just read from the same channels and are
    // already on their revolution.
    setRotationAtFrameIndex(frame, held[3], held[4], held[5], KeyFrameInterpolationStyle::Step, false);
    setScaleAtFrameIndex(frame, 0.0, 0.0, 0.0, KeyFrameInterpolationStyle::Step);
}

void AnimatedTransform::reduceKeyFrames()
{
    for (KeyFrameSequence& c : channels)
        c.reduceTrack();
}

// Translation and rotation pass 0 and scale passes 1 as the second argument, the values of a
// transform that does nothing. The hashing and the joint solving both read their inputs through
// this method.
void AnimatedTransform::valuesAtFrame(double frame, double t[3], double r[3], double s[3]) const
{
    for (int k = 0; k < 3; ++k) {
        t[k] = channels[TX + k].valueAtFrame(frame, 0.0);
        r[k] = channels[RX + k].valueAtFrame(frame, 0.0);
        s[k] = channels[SX + k].valueAtFrame(frame, 1.0);
    }
}

// ---- AnimatedTransform channels ----

const char* const AnimatedTransform::kChannelNames[ChannelCount] = {
    "Translation X", "Translation Y", "Translation Z", "Rotation X", "Rotation Y",
    "Rotation Z",    "Scale X",       "Scale Y",       "Scale Z"};

namespace {

// What the imported channels and custom properties are bound to: they are read from their
// keys only, so an evaluation writing here changes nothing.
float sImportedScratchValue = 0.0f;

// Returns a heap object that the caller must either register with a property set or mark in
// mOwnedChannels, so that freeLocalProperties deletes it. The label and the display name start out
// equal.
AnimatedProperty* importedScratchProperty(const char* name)
{
    auto* property = new AnimatedPropertyScalar<float>(&sImportedScratchValue);
    property->name = property->displayName = name;
    return property;
}

}  // namespace

AnimatedTransform::AnimatedTransform() { allocLocalProperties(); }

AnimatedTransform::AnimatedTransform(AnimatedPropertySet& set, bool create) { linkProperties(set, create); }

AnimatedTransform::~AnimatedTransform() { freeLocalProperties(); }

// Copies the keys, not the property pointers: the new transform allocates its own nine channels
// even when the source is linked to a property set, so neither can outlive or edit the other's
// tracks.
AnimatedTransform::AnimatedTransform(const AnimatedTransform& other)
    : ownMatrixConvention(other.ownMatrixConvention), cache(other.cache)
{
    allocLocalProperties();
    for (int c = 0; c < ChannelCount; ++c)
        channels[c] = other.channels[c];
}

AnimatedTransform& AnimatedTransform::operator=(const AnimatedTransform& other)
{
    if (this == &other)
        return *this;
    // The channel pointers are null after a move or a free, and need properties to receive the
    // keys. Otherwise the existing properties stay in place and just their sequences are replaced,
    // so a transform linked to a set remains linked to it.
    if (!channels.property[0])
        allocLocalProperties();
    for (int c = 0; c < ChannelCount; ++c)
        channels[c] = other.channels[c];
    ownMatrixConvention = other.ownMatrixConvention;
    cache = other.cache;
    return *this;
}

AnimatedTransform::AnimatedTransform(AnimatedTransform&& other) noexcept
    : ownMatrixConvention(other.ownMatrixConvention), cache(std::move(other.cache)), channels(other.channels),
      ownsChannels(other.ownsChannels), mOwnedChannels(other.mOwnedChannels)
{
    // The source gives up its pointers and its ownership bits, so its destructor deletes nothing
    // that this transform now holds.
    other.channels = Channels();
    other.ownsChannels = false;
    other.mOwnedChannels = 0;
}

AnimatedTransform& AnimatedTransform::operator=(AnimatedTransform&& other) noexcept
{
    if (this == &other)
        return *this;
    // Unlike copy assignment, a move replaces the pointers themselves. The channels owned here
    // must be deleted first, or they would leak when the pointers are overwritten.
    freeLocalProperties();
    ownMatrixConvention = other.ownMatrixConvention;
    cache = std::move(other.cache);
    channels = other.channels;
    ownsChannels = other.ownsChannels;
    mOwnedChannels = other.mOwnedChannels;
    other.channels = Channels();
    other.ownsChannels = false;
    other.mOwnedChannels = 0;
    return *this;
}

// Deletes just the channels whose bit is set in mOwnedChannels; the others belong to a property
// set. Clearing the mask and the pointers afterwards makes a second call harmless, which
// linkProperties and allocLocalProperties rely on when they start with this one.
void AnimatedTransform::freeLocalProperties()
{
    for (int c = 0; c < ChannelCount; ++c)
        if (mOwnedChannels & (1u << c))
            delete channels.property[c];
    channels = Channels();
    ownsChannels = false;
    mOwnedChannels = 0;
}

// Points the nine channels at properties of the set, either newly registered ones or ones found by
// name. The result tells whether the set supplied them all. The set must outlive the transform's
// use of those channels, as the pointers refer into it.
bool AnimatedTransform::linkProperties(AnimatedPropertySet& set, bool create)
{
    freeLocalProperties();
    bool all = true;
    for (int c = 0; c < ChannelCount; ++c) {
        if (create) {
            AnimatedProperty* made = importedScratchProperty(kChannelNames[c]);
            // Registered without an ownership bit, so the transform does not delete it.
            // Registration runs in channel order, and on a fresh set this puts the channels at
            // indices 0 to 8, which customProperty counts on.
            set.registerAnimatedProperty(made, static_cast<PropertyGroup*>(nullptr));
            channels.property[c] = made;
        } else {
            channels.property[c] = set.findAnimatedProperty(kChannelNames[c]);
        }
        all = all && channels.property[c];
    }
    // A set that lacks a channel still leaves the transform whole: the missing ones are
    // its own, without keys.
    for (int c = 0; c < ChannelCount; ++c)
        if (!channels.property[c]) {
            channels.property[c] = importedScratchProperty(kChannelNames[c]);
            // Each missing channel is marked on its own, so a transform can be part linked and
            // part local. ownsChannels stays false in that case; the mask is what decides
            // deletion.
            mOwnedChannels |= 1u << c;
        }
    return all;
}

bool AnimatedTransform::allocLocalProperties()
{
    freeLocalProperties();
    for (int c = 0; c < ChannelCount; ++c)
        channels.property[c] = importedScratchProperty(kChannelNames[c]);
    ownsChannels = true;
    // Sets one bit for each channel: with nine channels, 1 << 9 less one is 511, the nine lowest
    // bits.
    mOwnedChannels = (1u << ChannelCount) - 1;
    return true;
}

// ---- ImportedObjectAnimation ----

ImportedObjectAnimation::ImportedObjectAnimation()
    : properties(std::make_unique<AnimatedPropertySet>()), transform(*properties, true)
{
}

ImportedObjectAnimation::~ImportedObjectAnimation() = default;

ImportedObjectAnimation::ImportedObjectAnimation(const ImportedObjectAnimation& other)
    : ImportedObjectAnimationFields(other),
      properties(std::make_unique<AnimatedPropertySet>()),
      transform(*properties, true),
      extraTransform(other.extraTransform ? std::make_unique<AnimatedTransform>(*other.extraTransform) : nullptr),
      cachedGlobalTransform(other.cachedGlobalTransform)
{
    // Assignment copies the keys into the properties just registered in this object's own set. The
    // transform must therefore already be linked, and the custom properties must be added after it
    // to keep their indices past the channels.
    transform = other.transform;
    for (uint32_t i = 0; i < other.numCustomProperties(); ++i) {
        const AnimatedProperty* source = other.customProperty(i);
        AnimatedProperty* made = importedScratchProperty(source->name.c_str());
        made->displayName = source->displayName;
        // The sequence is copied by value, so editing the duplicate's custom keys leaves the
        // source alone.
        made->sequence = source->sequence;
        properties->registerAnimatedProperty(made, static_cast<PropertyGroup*>(nullptr));
    }
}

ImportedObjectAnimation& ImportedObjectAnimation::operator=(const ImportedObjectAnimation& other)
{
    if (this != &other) {
        // The full copy is built before anything here changes, so an allocation that throws leaves
        // this object as it was.
        ImportedObjectAnimation copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ImportedObjectAnimation::ImportedObjectAnimation(ImportedObjectAnimation&& other) noexcept = default;
// The set and the transform that points into it move together. The set sits behind a unique_ptr,
// so its address does not change and the channel pointers stay valid.
ImportedObjectAnimation& ImportedObjectAnimation::operator=(ImportedObjectAnimation&& other) noexcept = default;

// A name that exists already keeps its track and keys, and the call still returns true. The search
// skips the nine transform channels, so a custom property called "Scale X" is not mistaken for the
// channel of that name.
bool ImportedObjectAnimation::addCustomProperty(const char* name)
{
    if (!findCustomProperty(name))
        properties->registerAnimatedProperty(importedScratchProperty(name), static_cast<PropertyGroup*>(nullptr));
    return true;
}

// The set also holds the transform channels, which are subtracted: 12 registered properties mean 3
// custom ones. The comparison keeps the unsigned difference from wrapping, and a moved-from
// object, whose set is null, reports 0.
uint32_t ImportedObjectAnimation::numCustomProperties() const
{
    const uint32_t count = properties ? properties->numAnimatedProperties() : 0;
    return count > AnimatedTransform::ChannelCount ? count - AnimatedTransform::ChannelCount : 0;
}

AnimatedProperty* ImportedObjectAnimation::customProperty(uint32_t i) const
{
    return i < numCustomProperties() ? properties->getAnimatedProperty(AnimatedTransform::ChannelCount + i) : nullptr;
}

// Returns the first track with this name, or null. The pointer leads into a property owned by this
// object's set and is valid as long as that property is.
KeyFrameSequence* ImportedObjectAnimation::findCustomProperty(const char* name)
{
    for (uint32_t i = 0; i < numCustomProperties(); ++i) {
        AnimatedProperty* p = customProperty(i);
        if (p->name == name)
            return &p->sequence;
    }
    return nullptr;
}

const KeyFrameSequence* ImportedObjectAnimation::findCustomProperty(const char* name) const
{
    return const_cast<ImportedObjectAnimation*>(this)->findCustomProperty(name);
}

// Converts seconds to a fractional frame with the object's own fps, so 0.5 s at 30 is frame 15.
// When the cache cannot answer, the result is a default-constructed matrix.
matrix ImportedObjectAnimation::getCachedGlobalTransformAtTime(double time, bool loop) const
{
    matrix out;
    const double position = time * double(fps);
    if (!cachedGlobalTransform.getCachedMatrixAtFramePercent(float(position), out, loop))
        return matrix();
    return out;
}

// A node is hidden when its scale is exactly zero on at least one axis, which is what
// setDoubleTRSAtFrameIndex keys for a vanished node. The object's own scale decides alone; a
// parent scaled to zero is not looked at. The ones in s leave the node visible if the lookup
// writes nothing.
bool ImportedObjectAnimation::isVisibleAtTime(double time) const
{
    double s[3] = {1, 1, 1};
    transform.getScaleAtFramePercent(float(time * double(fps)), s, true);
    return s[0] != 0.0 && s[1] != 0.0 && s[2] != 0.0;
}

// ---- ImportedAnimation ----

namespace {

// One step of 64-bit FNV-1 over the bytes of a value: multiply, then XOR.
uint64_t importedHashBytes(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t k = 0; k < size; ++k) {
        // Unsigned multiplication wraps modulo 2^64, which the hash depends on.
        hash *= 1099511628211ull;
        hash ^= bytes[k];
    }
    return hash;
}

uint64_t importedHashTransform(uint64_t hash, const AnimatedTransform& transform, uint32_t frame)
{
    double values[9];
    transform.valuesAtFrame(double(frame), values, values + 3, values + 6);
    // The raw bytes of the nine doubles are hashed, so the comparison is exact and 0.0 differs
    // from -0.0. Such a difference costs one more stored matrix but not a wrong one.
    return importedHashBytes(hash, values, sizeof values);
}

// The object's own values at the frame, continued over its parent's hash when it has one.
uint64_t importedObjectHash(const ImportedObjectAnimation& r, uint32_t frame, const uint64_t* parentHash)
{
    // Just the animated values go in. Fixed settings such as pre-rotation and pivots are left out,
    // so a hash can be compared between frames of one object, not between different objects.
    uint64_t hash = importedHashTransform(14695981039346656037ull, r.transform, frame);
    if (r.extraTransform)
        hash = importedHashTransform(hash, *r.extraTransform, frame);
    if (parentHash)
        hash = importedHashBytes(hash, parentHash, sizeof *parentHash);
    return hash;
}

}  // namespace

// Follows the same recipe as cacheAllWorldTransforms, but from scratch for a single object. A bad
// index gives 0 and a warning.
uint64_t ImportedAnimation::getObjectAnimationHashAtFrame(uint32_t index, uint32_t frame) const
{
    if (index >= objects.size()) {
        Log::warn("ImportedAnimation::getObjectAnimationHashAtFrame no object at index %i", int(index));
        return 0;
    }
    // From the object up, each hash continued over its parent's, as the world matrix
    // depends on every ancestor; the walk ends where the world evaluation's does.
    std::vector<uint32_t> chain;
    for (uint32_t o = index;;) {
        chain.push_back(o);
        const uint32_t p = objects[o].parentIndex;
        if (p >= o)
            break;
        o = p;
    }
    uint64_t hash = 0;
    // The chain was collected from the object upwards and is read backwards, since a child needs
    // its parent's finished hash. For a chain of 5, 2, 0 the order is 0, 2, 5, and object 0, the
    // last entry, gets no parent hash.
    for (size_t k = chain.size(); k-- > 0;) {
        const uint64_t parentHash = hash;
        hash = importedObjectHash(objects[chain[k]], frame, k + 1 < chain.size() ? &parentHash : nullptr);
    }
    return hash;
}

// Counts the keys of the main transforms; extra transforms and custom properties are not included.
uint32_t ImportedAnimation::totalKeyFramesUsed() const
{
    uint32_t total = 0;
    for (const ImportedObjectAnimation& r : objects)
        total += r.transform.totalKeyFramesUsed();
    return total;
}

// Clearing before resizing makes every object a fresh one instead of keeping the old ones in
// front. Pointers from getObjectAnimation are invalid afterwards. A count of zero empties the take
// and returns false.
bool ImportedAnimation::allocObjects(uint32_t count)
{
    objects.clear();
    objects.resize(count);
    return count != 0;
}

// The first argument is ignored. The objects' own fps fields, which their queries by time multiply
// with, are not touched here.
void ImportedAnimation::setPlaybackTiming(double, double seconds, float framesPerSecond)
{
    length = seconds;
    fps = framesPerSecond;
    // Both end frames count: 2 seconds at 30 frames per second give 61 frames, numbered 0 to 60.
    const double frames = seconds * framesPerSecond + 1.0;
    // Converting a double outside the range of uint32_t is undefined, so the value is tested for
    // finite and clamped before the cast. A negative, infinite or NaN length gives a single frame.
    frameCount = std::isfinite(frames) && frames >= 1.0 ? uint32_t(std::min(frames, 4294967295.0)) : 1;
}

// Records the axis choice and builds the matching matrix, stored by columns: column k has its sign
// in row indices[k]. With indices 0, 2, 1 and signs 1, 1, -1 a point (x, y, z) becomes (x, -z, y).
// An index outside 0 to 2 writes nothing, so its column stays zero.
void ImportedAnimation::setSceneAxes(const int32_t indices[3], const int32_t signs[3])
{
    for (int k = 0; k < 3; ++k) {
        axis[k] = indices[k];
        axisSign[k] = signs[k];
    }
    std::fill(std::begin(axisMatrix.m), std::end(axisMatrix.m), 0.0);
    for (int k = 0; k < 3; ++k)
        if (axis[k] >= 0 && axis[k] < 3)
            axisMatrix.m[k * 4 + axis[k]] = double(axisSign[k]);
    axisMatrix.m[15] = 1.0;
}

// Returns null with a warning for a bad index. The pointer leads into the objects vector, so it
// must not be kept across allocObjects or createDuplicatePart, which can move the elements.
ImportedObjectAnimation* ImportedAnimation::getObjectAnimation(uint32_t index)
{
    if (index < objects.size())
        return &objects[index];
    Log::warn("ImportedAnimation::getObjectAnimation %i exceeds %i", int(index), int(objects.size()));
    return nullptr;
}

const ImportedObjectAnimation* ImportedAnimation::getObjectAnimation(uint32_t index) const
{
    return const_cast<ImportedAnimation*>(this)->getObjectAnimation(index);
}

// Computes the object's matrix from its keys, without the cache and without its extra transform. A
// bad index returns false and leaves the identity in out.
bool ImportedAnimation::evaluateGlobalTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const
{
    importedIdentity(out);
    if (index >= objects.size())
        return false;
    // From the object up; a parent index that does not lead upwards ends the chain (the
    // root is its own parent), so a damaged record cannot make the walk endless.
    std::vector<uint32_t> chain;
    for (uint32_t o = index;;) {
        chain.push_back(o);
        const uint32_t p = objects[o].parentIndex;
        if (p >= o)
            break;
        o = p;
    }
    // Runs from the topmost ancestor down, with out serving as both the parent's matrix and the
    // result. globalFromParent must therefore keep allowing its two matrix arguments to be the
    // same array.
    for (size_t k = chain.size(); k-- > 0;)
        globalFromParent(chain[k], frame, out, out);
    return true;
}

// Takes one step down the hierarchy: given the parent's global matrix, it yields the object's. The
// index must be valid, and parentGlobal must belong to the same frame. Objects without complex
// joint settings, and those without a parent above them, need just parent times local.
void ImportedAnimation::globalFromParent(uint32_t index, double frame, const double parentGlobal[16],
                                         double out[16]) const
{
    const ImportedObjectAnimation& r = objects[index];
    const uint32_t p = r.parentIndex;
    if (!r.complexJoint || p >= index) {
        double local[16];
        r.transform.getDoubleMatrixAtFrame(frame, local);
        AnimatedTransform::multDoubleMatrices(out, parentGlobal, local);
        return;
    }
    JointPose j;
    r.transform.valuesAtFrame(frame, j.translation, j.rotation, j.scaling);
    double unusedT[3], unusedR[3];
    // Just the parent's scaling is wanted here, for the joint's inherit type; its translation and
    // rotation are already part of parentGlobal.
    objects[p].transform.valuesAtFrame(frame, unusedT, unusedR, j.parentScaling);
    for (int k = 0; k < 3; ++k) {
        j.preRotation[k] = r.preRotation[k];
        j.postRotation[k] = r.postRotation[k];
        j.scalingOffset[k] = r.scalingOffset[k];
        j.scalingPivot[k] = r.scalingPivot[k];
        j.rotationOffset[k] = r.rotationOffset[k];
        j.rotationPivot[k] = r.rotationPivot[k];
    }
    // Copied before the result is written, because out may be the same array as parentGlobal.
    std::memcpy(j.parentGlobal.m, parentGlobal, sizeof j.parentGlobal.m);
    j.inheritType = r.inheritType;
    // The file's root has no transform of its own, so a joint below it is in the file's
    // axes: the conversion comes after the joint, as for the world it gives.
    const AffineD solved = p == 0 ? axisMatrix * solveJointGlobalTransform(j) : solveJointGlobalTransform(j);
    std::memcpy(out, solved.m, sizeof solved.m);
}

// Adds the object's extra transform on the local side, after the hierarchy is solved. Children
// start from the plain global matrix, so an extra transform does not pass down to them.
bool ImportedAnimation::evaluateWorldTransformDoubleAtFrame(uint32_t index, double frame, double out[16]) const
{
    if (!evaluateGlobalTransformDoubleAtFrame(index, frame, out))
        return false;
    if (const AnimatedTransform* extra = objects[index].extraTransform.get()) {
        double m[16];
        extra->getDoubleMatrixAtFrame(frame, m);
        AnimatedTransform::multDoubleMatrices(out, out, m);
    }
    return true;
}

bool ImportedAnimation::evaluateGlobalTransformDouble(uint32_t index, double time, double out[16]) const
{
    importedIdentity(out);
    if (!getObjectAnimation(index)) {
        Log::warn("ImportedAnimation::evaluateGlobalTransformDouble no object at index %i", int(index));
        return false;
    }
    // A frame rate that is zero, negative or not finite selects frame 0, whatever the time is.
    // With a usable rate, a time that is not finite is refused below and out stays the identity.
    const double frame = std::isfinite(fps) && fps > 0.0f ? time * double(fps) : 0.0;
    if (!std::isfinite(frame)) {
        Log::warn("ImportedAnimation::evaluateGlobalTransformDouble time %g of object %i gives no frame", time,
                  int(index));
        return false;
    }
    return evaluateGlobalTransformDoubleAtFrame(index, frame, out);
}

// The chain is multiplied in double precision and converted once at the end. On failure the result
// is a default-constructed matrix.
matrix ImportedAnimation::evaluateGlobalTransform(uint32_t index, double time) const
{
    AffineD m;
    return evaluateGlobalTransformDouble(index, time, m.m) ? m.toMatrix() : matrix();
}

matrix ImportedAnimation::evaluateGlobalTransformAtFrame(uint32_t index, double frame) const
{
    AffineD m;
    return evaluateGlobalTransformDoubleAtFrame(index, frame, m.m) ? m.toMatrix() : matrix();
}

// Appends a copy of one object, without its children. The new index is the highest in the array,
// so the copy still comes after its parent, as the walks up the hierarchy require. On failure
// newIndex is left untouched.
bool ImportedAnimation::createDuplicatePart(uint32_t index, uint32_t& newIndex)
{
    const ImportedObjectAnimation* q = getObjectAnimation(index);
    if (!q) {
        Log::warn("ImportedAnimation::createDuplicatePart - bad index %i may exceed %i", int(index),
                  int(objects.size()));
        return false;
    }
    // Every field and key; the world cache is the set's to rebuild.
    ImportedObjectAnimation copy(*q);
    copy.realName = q->realName + "Copy";
    copy.cachedGlobalTransform.cache = AnimatedTransform::CachedTransforms();
    newIndex = uint32_t(objects.size());
    // An object whose target is itself has nothing to look at, so getAnimatedTransform does not
    // aim the copy.
    copy.nodeIndex = copy.targetIndex = newIndex;
    objects.push_back(std::move(copy));
    return true;
}

// ---- Deformers ----

void SkinCluster::setNumAffectedVertices(uint32_t count)
{
    // Both arrays take the same length because checkRigidSkin reads a weight for each vertex entry
    // without a bounds test.
    vertices.assign(count, 0);
    weights.assign(count, 0.0f);
}

void AnimationDeformerSkeleton::allocVertexBuffers(uint32_t vertexCount)
{
    // Three floats per vertex. Widening to size_t before the multiplication keeps large vertex
    // counts from overflowing 32 bits.
    const size_t n = size_t(vertexCount) * 3;
    restPositions.assign(n, 0.0f);
    restNormals.assign(n, 0.0f);
    restTangents.assign(n, 0.0f);
    restBitangents.assign(n, 0.0f);
}

// Turns the per-cluster vertex lists into per-vertex link lists: the links of vertex v lie in
// linkCluster and linkWeight from linkStart[v] up to linkStart[v + 1]. One pass counts, a second
// fills. Vertex numbers beyond vertexCount are skipped in both passes, which must agree or the
// ranges would not fit.
void AnimationDeformerSkeleton::generateVertexClusterLinkMap(uint32_t vertexCount)
{
    linkStart.assign(size_t(vertexCount) + 1, 0);
    // A vertex's link count is stored in one byte: links past the 255th are left out.
    for (const SkinCluster& c : clusters)
        for (uint32_t v : c.vertices)
            if (v < vertexCount && linkStart[v + 1] < kMaxLinksPerVertex)
                ++linkStart[v + 1];
    // Counts sit one place to the right, so a running sum turns them into start offsets. Three
    // vertices with 2, 0 and 1 links give 0, 2, 0, 1 and then 0, 2, 2, 3.
    for (uint32_t v = 0; v < vertexCount; ++v)
        linkStart[v + 1] += linkStart[v];
    linkCluster.assign(linkStart.back(), 0);
    linkWeight.assign(linkStart.back(), 0.0f);
    // A write cursor for each vertex, starting at its first slot. The last entry of linkStart is
    // the total and has no vertex, so it is left out.
    std::vector<uint32_t> fill(linkStart.begin(), linkStart.end() - 1);
    for (uint32_t c = 0; c < clusters.size(); ++c)
        for (size_t k = 0; k < clusters[c].vertices.size(); ++k) {
            const uint32_t v = clusters[c].vertices[k];
            // A full range means the limit was reached. Clusters are visited in the same order as
            // when counting, so it is the later links that are dropped.
            if (v >= vertexCount || fill[v] >= linkStart[v + 1])
                continue;
            linkCluster[fill[v]] = c;
            // The cursor advances here, after both arrays have been written at the same slot. An
            // entry without a weight counts as zero.
            linkWeight[fill[v]++] = k < clusters[c].weights.size() ? clusters[c].weights[k] : 0.0f;
        }
    // Normalising clusters share out a vertex's whole weight; additive ones keep theirs.
    for (uint32_t v = 0; v < vertexCount; ++v) {
        float sum = 0.0f;
        for (uint32_t k = linkStart[v]; k < linkStart[v + 1]; ++k)
            if (clusters[linkCluster[k]].linkMode != 1)
                sum += linkWeight[k];
        // Weights of 0.5 and 1.5 become 0.25 and 0.75. A sum that is zero, negative or not finite
        // would spoil the division, so those weights stay as they are.
        if (sum > 0.0f && std::isfinite(sum))
            for (uint32_t k = linkStart[v]; k < linkStart[v + 1]; ++k)
                if (clusters[linkCluster[k]].linkMode != 1)
                    linkWeight[k] /= sum;
    }
}

// Detects a skin in which a single cluster holds every vertex at full weight, so the mesh can move
// as one piece. generateVertexClusterLinkMap must run first, as the vertex count comes from
// linkStart. A rigid result empties that map, so it has to be rebuilt before another call.
void AnimationDeformerSkeleton::checkRigidSkin()
{
    rigid = false;
    if (clusters.size() != 1 || linkStart.size() < 2)
        return;
    const uint32_t vertexCount = uint32_t(linkStart.size() - 1);
    const SkinCluster& c = clusters[0];
    if (c.vertices.size() != vertexCount)
        return;
    std::vector<uint8_t> seen(vertexCount, 0);
    for (size_t k = 0; k < c.vertices.size(); ++k) {
        // The range test comes first because it guards the index into seen. The list is as long as
        // the vertex count, so with no duplicate and no number out of range each vertex appears
        // exactly once; for three vertices the list 0, 1, 1 fails on its last entry.
        if (c.vertices[k] >= vertexCount || seen[c.vertices[k]]++ || std::fabs(c.weights[k] - 1.0f) > 1e-6f)
            return;
    }
    rigid = true;
    // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
    for (std::vector<float>* b : {&restPositions, &restNormals, &restTangents, &restBitangents, &linkWeight})
        std::vector<float>().swap(*b);
    std::vector<uint32_t>().swap(linkStart);
    std::vector<uint32_t>().swap(linkCluster);
}

// ---- ImportedAnimationSet ----

bool ImportedAnimationSet::setNumAnimations(uint32_t count)
{
    // Dropping the old takes first makes all of them start empty, and invalidates pointers to
    // their objects.
    animations.clear();
    animations.resize(count);
    return count != 0;
}

ImportedObjectAnimation* ImportedAnimationSet::getObjectAnimation(uint32_t animation, uint32_t object)
{
    if (animation >= animations.size()) {
        Log::warn("ImportedAnimationSet::getObjectAnimation - no animation %i", int(animation));
        return nullptr;
    }
    ImportedObjectAnimation* found = animations[animation].getObjectAnimation(object);
    if (!found)
        Log::warn("ImportedAnimationSet::getObjectAnimation - no object %i", int(object));
    return found;
}

// Takes ownership and appends. The duplicate test compares addresses, so several deformers for one
// object are accepted. Null is refused.
bool ImportedAnimationSet::addAnimationDeformer(std::unique_ptr<AnimationDeformer> deformer)
{
    if (!deformer)
        return false;
    for (const std::unique_ptr<AnimationDeformer>& d : mDeformers)
        if (d.get() == deformer.get()) {
            Log::warn("ImportedAnimationSet::addAnimationDeformer - skin deformer already registered!");
            // The list owns it: deleting it here would leave the list pointing at freed memory.
            (void)deformer.release();
            return false;
        }
    // Appending leaves earlier positions unchanged, which matters because objects store their
    // deformer as an index into this list.
    mDeformers.push_back(std::move(deformer));
    return true;
}

namespace {

template <class Deformer>
Deformer* addOwnDeformer(ImportedAnimationSet& set, uint32_t objectIndex, const char* kindName)
{
    auto deformer = std::make_unique<Deformer>();
    // A second deformer of the same kind is reported but still added. getAnimationDeformer returns
    // the first match, so the later one has to be reached through the returned pointer or its
    // index.
    if (set.getAnimationDeformer(objectIndex, deformer->kind))
        Log::info("ImportedAnimationSet - object %u has more than one %s deformer", objectIndex, kindName);
    deformer->objectIndex = objectIndex;
    // Taken before ownership moves to the set. It stays valid when the list grows, since the list
    // stores pointers and the deformer itself does not move.
    Deformer* added = deformer.get();
    set.addAnimationDeformer(std::move(deformer));
    return added;
}

}  // namespace

AnimationDeformerSkeleton* ImportedAnimationSet::addAnimationDeformerSkeleton(uint32_t objectIndex)
{
    return addOwnDeformer<AnimationDeformerSkeleton>(*this, objectIndex, "skeleton");
}

AnimationDeformerBlendShapes* ImportedAnimationSet::addAnimationDeformerBlendShapes(uint32_t objectIndex)
{
    return addOwnDeformer<AnimationDeformerBlendShapes>(*this, objectIndex, "blend-shape");
}

// The cache deformers do no work themselves: they forward to these hooks and report false while a
// hook is null or when the scene object is null.
bool (*AnimationDeformerVertexCache::DeformMeshHook)(const ImportedAnimationSet&, MeshSceneObject*, float,
                                                     uint32_t) = nullptr;
bool (*AnimationDeformerGroomCache::DeformGroomHook)(const ImportedAnimationSet&, HairSceneObject*, float,
                                                    uint32_t) = nullptr;

bool AnimationDeformerVertexCache::deformMeshSceneObject(const ImportedAnimationSet& set, MeshSceneObject* mesh,
                                                         float time) const
{
    return DeformMeshHook && mesh && DeformMeshHook(set, mesh, time, objectIndex);
}

bool AnimationDeformerGroomCache::deformHairSceneObject(const ImportedAnimationSet& set, HairSceneObject* hair,
                                                        float time) const
{
    return DeformGroomHook && hair && DeformGroomHook(set, hair, time, objectIndex);
}

std::unique_ptr<AnimationDeformer> makeCacheDeformer(uint32_t kind)
{
    if (kind == kVertexCacheDeformer)
        return std::make_unique<AnimationDeformerVertexCache>();
    if (kind == kGroomCacheDeformer)
        return std::make_unique<AnimationDeformerGroomCache>();
    return nullptr;
}

namespace {

// Unlike the skeleton and blend-shape versions, this keeps one deformer of a kind for each object
// and returns the existing one on a repeat. The kind must be one makeCacheDeformer knows, because
// its result is used without a null test; both callers pass such a kind.
AnimationDeformer* addCacheDeformer(ImportedAnimationSet& set, uint32_t objectIndex, uint32_t kind)
{
    if (AnimationDeformer* existing = set.getAnimationDeformer(objectIndex, kind)) {
        Log::warning("ImportedAnimationSet - object %u has a cache deformer already", objectIndex);
        return existing;
    }
    std::unique_ptr<AnimationDeformer> deformer = makeCacheDeformer(kind);
    deformer->objectIndex = objectIndex;
    AnimationDeformer* added = deformer.get();
    set.addAnimationDeformer(std::move(deformer));
    return added;
}

}  // namespace

AnimationDeformer* ImportedAnimationSet::addAnimationDeformerVertexCache(uint32_t objectIndex)
{
    return addCacheDeformer(*this, objectIndex, kVertexCacheDeformer);
}

AnimationDeformer* ImportedAnimationSet::addAnimationDeformerGroomCache(uint32_t objectIndex)
{
    return addCacheDeformer(*this, objectIndex, kGroomCacheDeformer);
}

// Writes the list index into the object of each take; a negative index means no deformer. It stops
// at the first take that lacks the object, with the earlier takes already changed. A rigid skin
// alters the cached matrices, so cacheAllWorldTransforms has to run afterwards.
bool ImportedAnimationSet::assignSkinDeformer(uint32_t objectIndex, int32_t deformerIndex)
{
    for (ImportedAnimation& a : animations) {
        ImportedObjectAnimation* r = a.getObjectAnimation(objectIndex);
        if (!r)
            return false;
        r->deformer = deformerIndex;
    }
    return true;
}

// The first match in the order of adding wins; kAnyDeformer accepts each kind.
AnimationDeformer* ImportedAnimationSet::getAnimationDeformer(uint32_t objectIndex, uint32_t kind) const
{
    for (const std::unique_ptr<AnimationDeformer>& d : mDeformers)
        if (d->objectIndex == objectIndex && (kind == kAnyDeformer || d->kind == kind))
            return d.get();
    return nullptr;
}

bool ImportedAnimationSet::getAnimationDeformerIndex(const AnimationDeformer* deformer, int32_t& index) const
{
    for (size_t i = 0; i < mDeformers.size(); ++i)
        if (mDeformers[i].get() == deformer) {
            index = int32_t(i);
            return true;
        }
    index = -1;
    return false;
}

// Returns the index of an equal matrix or appends a new one, so clusters can share entries. All
// sixteen elements must compare equal with no tolerance, and a matrix containing NaN gets a new
// entry each time. Entries are not removed before clear, so indices handed out stay good until
// then.
uint32_t ImportedAnimationSet::getMatrixTableIndex(const matrix& m)
{
    for (size_t i = 0; i < mMatrices.size(); ++i) {
        int equal = 0;
        for (int k = 0; k < 16; ++k)
            equal += mMatrices[i].m[k] == m.m[k];
        if (equal == 16)
            return uint32_t(i);
    }
    mMatrices.push_back(m);
    return uint32_t(mMatrices.size() - 1);
}

// Gives the object an extra transform in each take; one that exists keeps its keys. Takes without
// the object are reported and skipped while the rest are still changed. The cached matrices are
// not rebuilt here.
bool ImportedAnimationSet::insertExtraTransformNode(uint32_t objectIndex)
{
    packedData.clear();
    bool all = true;
    for (ImportedAnimation& a : animations) {
        ImportedObjectAnimation* r = a.getObjectAnimation(objectIndex);
        if (!r) {
            Log::warn("ImportedAnimation::insertExtraTransformNode - bad index %i may exceed %i", int(objectIndex),
                      int(a.objects.size()));
            all = false;
        } else if (!r->extraTransform) {
            r->extraTransform = std::make_unique<AnimatedTransform>();
        }
    }
    return all;
}

namespace {

// The single cluster of a rigid skin attached to the object, when it can be posed: its
// joint (and, for an additive cluster, its associate) in the take and its matrices in
// the table. A rigid skin keeps no per-vertex data, so the cluster only moves the mesh
// as a whole through the object's world matrix.
const SkinCluster* importedRigidCluster(const ImportedAnimationSet& set, const ImportedObjectAnimation& r,
                                        uint32_t objects, const std::vector<matrix>& table)
{
    if (r.deformer < 0)
        return nullptr;
    const AnimationDeformer* d = set.deformer(uint32_t(r.deformer));
    if (!d || d->kind != kSkeletonDeformer)
        return nullptr;
    const auto& skeleton = static_cast<const AnimationDeformerSkeleton&>(*d);
    if (!skeleton.rigid || skeleton.clusters.empty())
        return nullptr;
    const SkinCluster& c = skeleton.clusters[0];
    const bool additive = c.linkMode == 1;
    // The sign test must precede the cast, or a negative index would turn into a huge unsigned
    // one. A normalising cluster needs its joint and base matrix; an additive one also reads the
    // associate and two more matrices.
    const bool linked = c.linkIndex >= 0 && uint32_t(c.linkIndex) < objects && c.baseMatrix < table.size();
    const bool associated = !additive || (c.associateIndex >= 0 && uint32_t(c.associateIndex) < objects &&
                                          c.worldMatrix < table.size() && c.associateMatrix < table.size());
    if (!linked || !associated) {
        Log::warn("ImportedAnimationSet::cacheWorldTransforms - rigid skin of \"%s\" has a bad joint or matrix index",
                  r.realName.c_str());
        return nullptr;
    }
    return &c;
}

// The mesh's world matrix with its rigid cluster folded in, from the world matrices of
// the mesh, the joint and the associate: the cluster's pose applied first, then the
// mesh's world G. A normalising cluster's pose is inverse(G)·L·BaseMat, so the product is
// L·BaseMat, formed without inverting G (a vanished mesh has no inverse); an additive
// one is inverse(WorldMat)·AsscMat·inverse(A)·L·BaseMat, as the skinning poses it.
AffineD importedFoldedWorld(const SkinCluster& c, const std::vector<matrix>& table, const AffineD& mesh,
                            const AffineD& joint, const AffineD& associate)
{
    const AffineD jointFromBind = joint * AffineD(table[c.baseMatrix]);
    if (c.linkMode != 1)
        return jointFromBind;
    return mesh * AffineD(table[c.worldMatrix]).Inverse() * AffineD(table[c.associateMatrix]) *
           associate.Inverse() * jointFromBind;
}

// Appends a world matrix for the frame to an object's cache.
void importedCacheAppend(ImportedObjectAnimation& r, uint32_t frame, const AffineD& world)
{
    AnimatedTransform::CachedTransforms& c = r.cachedGlobalTransform.cache;
    c.cachedFrames.push_back(frame);
    // Each stored matrix takes 12 floats, so the third one brings the array to 36 and gets index
    // 2. The slot and the frame's entry are in place before cacheMatrix is called.
    c.matrices.resize(c.cachedFrames.size() * 12);
    c.frameToMatrix[frame] = uint32_t(c.cachedFrames.size() - 1);
    r.cachedGlobalTransform.cacheMatrix(frame, world.toMatrix());
}

}  // namespace

bool ImportedAnimationSet::createDuplicatePart(uint32_t objectIndex, uint32_t& newIndex)
{
    packedData.clear();
    bool all = true, first = true;
    for (ImportedAnimation& a : animations) {
        uint32_t made = 0;
        if (!a.createDuplicatePart(objectIndex, made)) {
            all = false;
        } else if (first) {
            // The index comes from the first take that succeeded. With no takes, or none that has
            // the object, newIndex stays unset by this call and the result is false.
            newIndex = made;
            first = false;
        }
    }
    // The duplicates arrive with empty caches, so they have no matrices for queries until this has
    // run.
    cacheAllWorldTransforms();
    return all && !first;
}

// Rebuilds each object's cache: a list of distinct matrices, plus a table from frame to matrix
// index. An object that stands still for 300 frames stores one matrix and 300 indices of 0.
// Parents must come before their children in the array, as one pass over the objects completes a
// frame.
void ImportedAnimationSet::cacheAllWorldTransforms()
{
    for (ImportedAnimation& a : animations) {
        const uint32_t objects = uint32_t(a.objects.size());
        const uint32_t frames = a.frameCount;
        for (ImportedObjectAnimation& r : a.objects) {
            AnimatedTransform::CachedTransforms& c = r.cachedGlobalTransform.cache;
            c.matrices.clear();
            c.cachedFrames.clear();
            c.frameToMatrix.assign(std::max(frames, 1u), 0);
            // A take without frames still gets one default matrix, and its table has one entry
            // pointing at it.
            if (frames == 0) {
                c.cachedFrames.push_back(0);
                c.matrices.resize(12);
                r.cachedGlobalTransform.cacheMatrix(0, matrix());
            }
        }
        if (frames == 0)
            continue;
        // Objects whose channels and ancestors hold still keep their first frame's matrix
        // without hashing every frame.
        std::vector<char> moving(objects, 0);
        // Past the last key of its channels and its ancestors' an object holds still too:
        // a long take of few keys is not hashed frame by frame to its end.
        std::vector<uint64_t> lastKey(objects, 0);
        for (uint32_t o = 0; o < objects; ++o) {
            const ImportedObjectAnimation& r = a.objects[o];
            for (int c = 0; c < AnimatedTransform::ChannelCount; ++c)
                for (const AnimatedTransform* t : {static_cast<const AnimatedTransform*>(&r.transform), static_cast<const AnimatedTransform*>(r.extraTransform.get())}) {
                    if (!t)
                        continue;
                    const KeyFrameSequence& keys = t->channels[c];
                    // A channel with one key is constant, so it takes two keys to count as moving.
                    moving[o] |= keys.numKeyFrames() > 1;
                    for (const KeyFrame& key : keys.keys())
                        lastKey[o] = std::max<uint64_t>(lastKey[o], key.frame);
                }
            // The parent's entries are final by now, and include what it took over from its own
            // ancestors.
            if (r.parentIndex < o) {
                moving[o] |= moving[r.parentIndex];
                lastKey[o] = std::max(lastKey[o], lastKey[r.parentIndex]);
            }
        }
        // Meshes moved as a whole by a rigid skin: their matrices come after each frame's
        // objects, from the globals and hashes of the mesh, its joint and its associate.
        std::vector<std::pair<uint32_t, const SkinCluster*>> folded;
        for (uint32_t o = 0; o < objects; ++o)
            if (const SkinCluster* c = importedRigidCluster(*this, a.objects[o], objects, mMatrices))
                folded.emplace_back(o, c);
        std::vector<uint64_t> foldedKeys(folded.size(), 0);
        std::vector<char> isFolded(objects, 0);
        for (const auto& [o, c] : folded)
            isFolded[o] = 1;
        // Parents come first, so each global is one product away from its parent's current
        // one, which an unchanged hash shows to hold at this frame too. Once a frame's
        // objects are done, globals and hashes hold every object's at that frame.
        std::vector<double> globals(size_t(objects) * 16);
        std::vector<uint64_t> hashes(objects, 0);
        // Works on a copy, so the entry in globals stays free of the extra transform and children
        // can build on it.
        const auto worldOf = [&](uint32_t o, uint32_t f) {
            AffineD world;
            std::memcpy(world.m, &globals[size_t(o) * 16], sizeof world.m);
            if (const AnimatedTransform* extra = a.objects[o].extraTransform.get()) {
                double e[16];
                extra->getDoubleMatrixAtFrame(f, e);
                AnimatedTransform::multDoubleMatrices(world.m, world.m, e);
            }
            return world;
        };
        for (uint32_t f = 0; f < frames; ++f) {
            for (uint32_t o = 0; o < objects; ++o) {
                ImportedObjectAnimation& r = a.objects[o];
                AnimatedTransform::CachedTransforms& c = r.cachedGlobalTransform.cache;
                // The parent's hash is already this frame's: parents come first.
                const uint32_t p = r.parentIndex;
                // With the last key at frame 10 of 100, frames 0 to 11 are hashed and 12 to 99
                // reuse the previous index. Frame 0 is computed for each object, which gives the
                // later frames something to reuse. The sum is 64 bits wide, so a 32-bit frame
                // number cannot wrap.
                if (f == 0 || (moving[o] && f <= lastKey[o] + 1)) {
                    const uint64_t hash = importedObjectHash(r, f, p < o ? &hashes[p] : nullptr);
                    if (f > 0 && hash == hashes[o]) {
                        // For a folded mesh this entry is provisional: the loop over folded
                        // settles it once its joint is known.
                        c.frameToMatrix[f] = c.frameToMatrix[f - 1];
                        continue;
                    }
                    hashes[o] = hash;
                } else {
                    c.frameToMatrix[f] = c.frameToMatrix[f - 1];
                    continue;
                }
                double* g = &globals[size_t(o) * 16];
                double parent[16];
                if (p < o)
                    std::memcpy(parent, &globals[size_t(p) * 16], sizeof parent);
                else
                    importedIdentity(parent);
                a.globalFromParent(o, f, parent, g);
                // A folded mesh has to wait, because its joint may have a higher index and not be
                // at this frame yet.
                if (!isFolded[o])
                    importedCacheAppend(r, f, worldOf(o, f));
            }
            for (size_t k = 0; k < folded.size(); ++k) {
                const auto [o, c] = folded[k];
                const uint32_t joint = uint32_t(c->linkIndex);
                const bool additive = c->linkMode == 1;
                // The mesh's hash is continued over those of its joint and, for an additive
                // cluster, its associate, so a change in any of them yields a new matrix.
                uint64_t key = importedHashBytes(hashes[o], &hashes[joint], sizeof hashes[joint]);
                if (additive)
                    key = importedHashBytes(key, &hashes[uint32_t(c->associateIndex)], sizeof key);
                AnimatedTransform::CachedTransforms& cache = a.objects[o].cachedGlobalTransform.cache;
                if (f > 0 && key == foldedKeys[k]) {
                    cache.frameToMatrix[f] = cache.frameToMatrix[f - 1];
                    continue;
                }
                foldedKeys[k] = key;
                const AffineD associate = additive ? worldOf(uint32_t(c->associateIndex), f) : AffineD();
                importedCacheAppend(a.objects[o], f, importedFoldedWorld(*c, mMatrices, worldOf(o, f),
                                                                          worldOf(joint, f), associate));
            }
        }
    }
}

// Reads the pose from the cache. A take out of range counts as not animated and returns true with
// a default matrix, while a missing object returns false.
bool ImportedAnimationSet::getAnimatedTransform(uint32_t take, uint32_t object, double time, matrix& out, bool loop,
                                                bool log) const
{
    out = matrix();
    if (take >= animations.size())
        return true;
    const ImportedAnimation& a = animations[take];
    const ImportedObjectAnimation* r = a.getObjectAnimation(object);
    if (!r) {
        Log::warn("ImportedAnimationSet::getAnimatedTransform - animation %i has no object %i, max %i", int(take),
                  int(object), int(a.objects.size()));
        return false;
    }
    out = r->getCachedGlobalTransformAtTime(time, loop);
    // An object with a separate, valid target is turned to that target's position. Both positions
    // are still unscaled here, so this has to come before the scaling below.
    if (r->targetIndex != r->nodeIndex && r->targetIndex < a.objects.size()) {
        const matrix target = a.objects[r->targetIndex].getCachedGlobalTransformAtTime(time, loop);
        out.lookAt(vec3(target.m[12], target.m[13], target.m[14]));
    }
    // Elements 12 to 14 are the translation. Scaling just these converts distances without
    // resizing the object.
    for (int k = 12; k < 15; ++k)
        out.m[k] *= scale;
    if (log) {
        Log::info("ImportedAnimationSet::getAnimatedTransform - %s(%i) time %f", r->realName.c_str(), int(object),
                  time);
        // The matrix is stored by columns, so stepping by four prints it in rows, with the
        // translation in the last column.
        for (int row = 0; row < 4; ++row)
            Log::info("%f %f %f %f", out.m[row], out.m[row + 4], out.m[row + 8], out.m[row + 12]);
    }
    return true;
}

// A take or object that does not exist counts as visible, so a missing track does not hide
// anything.
bool ImportedAnimationSet::isVisibleAtTime(uint32_t take, uint32_t object, double time) const
{
    if (take >= animations.size())
        return true;
    const ImportedAnimation& a = animations[take];
    const ImportedObjectAnimation* r = a.getObjectAnimation(object);
    if (!r) {
        Log::warn("ImportedAnimationSet::isVisibleAtTime - animation %i has no object %i, max %i", int(take),
                  int(object), int(a.objects.size()));
        return true;
    }
    return r->isVisibleAtTime(time);
}

uint32_t ImportedAnimationSet::totalKeyFramesUsed() const
{
    uint32_t total = 0;
    for (const ImportedAnimation& a : animations)
        total += a.totalKeyFramesUsed();
    return total;
}

void ImportedAnimationSet::clear()
{
    animations.clear();
    mDeformers.clear();
    // One default matrix remains, so index 0 still refers to a table entry after clearing.
    mMatrices.assign(1, matrix());
    scale = 1.0f;
    alembicSource = AlembicSourceHandle();
    packedData.clear();
}

}  // namespace qorv
