/*
 * Samples the world position of the selected object over its keyed frames and draws the samples as
 * one coloured line mesh. Each draw refills the line description on the CPU, sampling through the
 * parent chain, and hashes the values that the positions and widths depend on. That hash decides
 * whether the device mesh is rewritten, so buildPath has to run before takePathChanged gives a
 * useful answer. The renderer and the mesh are made on the first draw that has a path and are then
 * reused, also when another object is selected.
 */
#include "viewport/VPGuidePath.h"

#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "viewport/VPGuideStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The order is a contract: pathWorldAtFrame pairs entry i with its own components[i], so both
// lists must be reordered together.
constexpr std::array<const char*, 9> kPathPropertyNames = {"Translation X", "Translation Y", "Translation Z",
                                                            "Rotation X",    "Rotation Y",    "Rotation Z",
                                                            "Scale X",       "Scale Y",       "Scale Z"};

// The nine transform properties of an object in the order above; false unless all exist.
bool pathTransformProperties(const SceneObject& object, std::array<const AnimatedProperty*, 9>& out)
{
    if (!object.animator)
        return false;
    // When a name is missing, the entries before it are already filled, so the array is not to be
    // used after false.
    for (size_t i = 0; i < kPathPropertyNames.size(); ++i)
        if (!(out[i] = object.animator->properties.findAnimatedProperty(kPathPropertyNames[i])))
            return false;
    return true;
}

// An object that lacks one of the nine properties counts as having no keys, even if the others are
// keyed.
bool pathHasKeys(const SceneObject& object)
{
    std::array<const AnimatedProperty*, 9> properties{};
    if (!pathTransformProperties(object, properties))
        return false;
    return std::any_of(properties.begin(), properties.end(),
                       [](const AnimatedProperty* p) { return p->sequence.numKeyFrames() > 0; });
}

bool pathKeysAtOrAbove(const SceneObject* object)
{
    for (; object; object = object->parent)
        if (pathHasKeys(*object))
            return true;
    return false;
}

// The object's world transform at a frame position: each keyed component of the object
// and its ancestors takes its animated value, so a child of a moving parent follows the
// parent. Objects with no keys at or above them keep the transform they have now.
matrix pathWorldAtFrame(const SceneObject& object, float frame)
{
    // Ends the recursion early: when nothing from here up to the root is keyed, the current world
    // transform already includes the remaining ancestors.
    if (!pathKeysAtOrAbove(&object))
        return object.getWorldTransform();
    matrix local = object.getLocalTransform();
    std::array<const AnimatedProperty*, 9> properties{};
    if (pathTransformProperties(object, properties)) {
        // A copy, so that sampling leaves the object's own transform untouched; components without
        // keys keep the copied value.
        SceneTransform animated = object.localTransform;
        SceneTransform::Components& c = animated.components;
        float* components[9] = {&c.translation.x, &c.translation.y, &c.translation.z, &c.rotation.x, &c.rotation.y,
                                &c.rotation.z,    &c.scale.x,       &c.scale.y,       &c.scale.z};
        for (size_t i = 0; i < properties.size(); ++i)
            if (properties[i]->sequence.numKeyFrames() > 0)
                *components[i] = float(properties[i]->sequence.valueAtFrame(frame, *components[i]));
        local = animated.getMatrix();
    }
    // The parent is sampled at the same frame, and its matrix stands on the left because local is
    // expressed in the parent's space.
    return object.parent ? pathWorldAtFrame(*object.parent, frame).mul44(local) : local;
}

// 64-bit FNV-1a over the inputs that move the line.
struct PathChangeHash {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }
    // Feeds the low byte first, so the hash does not depend on the byte order of the machine.
    void u32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes(b, 4);
    }
    // Hashes the bit pattern rather than the number, so 0.0 and -0.0 count as different.
    void f32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
};

}  // namespace

VPGuidePath::VPGuidePath() { mDesc.allocSegments(kSegments); }

VPGuidePath::~VPGuidePath() = default;

bool VPGuidePath::takePathChanged()
{
    const bool changed = mChanged;
    mChanged = false;
    return changed;
}

// Each false return comes before the description, the hash or the flag is touched, so these still
// belong to the last path that was built.
bool VPGuidePath::buildPath(const SceneObject& object, const VPDrawParams& params)
{
    std::array<const AnimatedProperty*, 9> properties{};
    if (!pathTransformProperties(object, properties))
        return false;
    // Starts as an empty range that the keyed properties widen: keys at 12 and 40 on one property
    // and at 5 on another give 5 to 40. Only the ends of each sequence are read, which relies on
    // its keys being in frame order.
    uint32_t first = 0xFFFFFFFFu, last = 0;
    for (const AnimatedProperty* p : properties) {
        const KeyFrameSequence& keys = p->sequence;
        if (keys.numKeyFrames() == 0)
            continue;
        first = std::min(first, keys.getKeyFrame(0).frame);
        last = std::max(last, keys.getKeyFrame(keys.numKeyFrames() - 1).frame);
    }
    // Without keys last is still 0; a single key frame at 12 leaves both ends at 12.
    if (last == 0 || first == last)
        return false;
    const Scene* scene = params.scene ? params.scene : object.scene;
    const float fps = scene && scene->timeline ? scene->timeline->fps : 0.0f;
    // A timeline without a frame rate has no times to sample.
    if (!(fps > 0.0f) || !std::isfinite(fps))
        return false;

    const View& view = params.view;
    const float widthFactor = view.isOrthographic()
                                  ? view.orthoHeight / float(std::max(view.width, view.height)) * 0.002f
                                  : view.fieldOfView / 45.0f * 0.0013f;
    const vec3 camera(view.transform.m[12], view.transform.m[13], view.transform.m[14]);

    PathChangeHash hash;
    const uint8_t zero = 0;
    hash.bytes(&zero, 1);
    hash.u32(first);
    hash.u32(last);
    // Of the camera's matrix only the translation column is hashed, since the widths depend on its
    // position: turning the camera in place does not mark the path changed.
    for (int i = 12; i < 16; ++i)
        hash.f32(view.transform.m[i]);
    hash.f32(widthFactor);

    const uint32_t n = kSegments;
    LineRender::Vertex previous;
    for (uint32_t i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        // The sampled span is one frame longer than the distance between the end keys: with keys
        // at 0 and 255, sample 0 lies at frame 0 and sample 255 at frame 256.
        const float time = (t * float(last - first + 1) + float(first)) / fps;
        const matrix world = pathWorldAtFrame(object, time * fps);
        const vec3 position(world.m[12], world.m[13], world.m[14]);
        hash.f32(position.x);
        hash.f32(position.y);
        hash.f32(position.z);
        LineRender::Vertex v;
        v.position[0] = position.x;
        v.position[1] = position.y;
        v.position[2] = position.z;
        // Red rises as green falls: 0 and 255 at the first sample, 255 and 0 at the last. The
        // colours depend on the sample index alone, so the hash leaves them out.
        const auto r = uint8_t(t * 255.0f);
        v.color[0] = r;
        v.color[1] = uint8_t(255 - r);
        v.color[2] = 50;
        v.color[3] = 204;
        // Growing with distance cancels the shrinking of a perspective view: at 45 degrees a
        // sample 10 units away is 0.013 wide.
        v.width = length(position - camera) * widthFactor;
        if (i >= 1) {
            const vec3 a(previous.position[0], previous.position[1], previous.position[2]);
            const vec3 d = position - a;
            const float l = length(d);
            // Two samples at the same place, as when the object rests between keys, have no
            // direction; the zero vector avoids a division by zero.
            const vec3 direction = l > 0.0f ? d * (1.0f / l) : vec3(0, 0, 0);
            // An inner sample ends one segment and starts the next with a different tangent, so it
            // is stored twice and the start is a copy.
            LineRender::Vertex from = previous;
            from.tangent[0] = v.tangent[0] = direction.x;
            from.tangent[1] = v.tangent[1] = direction.y;
            from.tangent[2] = v.tangent[2] = direction.z;
            mDesc.setSegment(from, v, i);
        }
        previous = v;
    }
    // The flag is raised here and not lowered, so a change survives further builds until
    // takePathChanged collects it.
    if (hash.value != mHash) {
        mHash = hash.value;
        mChanged = true;
    }
    return true;
}

void VPGuidePath::drawInterface(const VPDrawParams& params)
{
    const Scene* scene = params.scene;
    if (!scene || scene->selection.size() != 1)
        return;
    const SceneObject* object = scene->selection.front().get();
    if (!object || object->hidden || (object->flags & SceneObject::FlagHidden) || !buildPath(*object, params))
        return;
    if (!mRenderer)
        mRenderer = std::make_unique<LineRender>();
    if (!mMesh) {
        rux::TextureDesc desc;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.mipLevels = 1;
        desc.global = false;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = 0;
        // Without the image the line renderer falls back to white: the path still shows.
        mMesh = mRenderer->createMesh(mDesc, loadGuideImage("data/gui/viewport/handlebordered.tga", desc), false);
        // The new mesh was made from the current description, so the pending change is used up
        // here; otherwise the next draw would rewrite the same data.
        takePathChanged();
        if (!mMesh)
            return;
    } else if (takePathChanged()) {
        mRenderer->updateMesh(*mMesh, mDesc);
        ++mMeshUpdates;
    }
    // The samples are already world positions, so the model matrix has to be the identity while
    // they are drawn.
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    mRenderer->begin(true);
    mRenderer->drawMesh(*mMesh, 1.0f);
    mRenderer->end();
    rux::Mat::pop();
}

}  // namespace qorv
