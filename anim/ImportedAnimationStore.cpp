// The block form of an imported animation set: what a scene file (and an undo state)
// keeps of a model's takes, records, deformers and matrix table, so imported animation
// survives saving and reopening without the model file being read again.

#include "anim/ImportedAnimationSet.h"

#include "anim/ImportedAnimationStoreBlocks.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The world caches hold one matrix index per frame and record: a stored frame count is
// capped so that a damaged length cannot ask for more than this many (256 MiB).
constexpr uint64_t kImportedStoreMaxCachedFrames = uint64_t(1) << 26;

// Transform channel names as "PropDesc" stores them; an extra transform's add a prefix.
constexpr const char* kImportedStoreChannelNames[AnimatedTransform::ChannelCount] = {
    "Lcl Translation.X", "Lcl Translation.Y", "Lcl Translation.Z", "Lcl Rotation.X", "Lcl Rotation.Y",
    "Lcl Rotation.Z",    "Lcl Scaling.X",     "Lcl Scaling.Y",     "Lcl Scaling.Z"};
// With the nine channel names above, the extra transform's Y rotation is stored as "Extra Lcl
// Rotation.Y". importedStoreChannelOf and importedStoreChannelName both build names from this
// prefix, so changing it makes extra channels in stored files come back as custom properties.
constexpr const char* kImportedStoreExtraPrefix = "Extra ";

// Reads an array field whose length the field's own size gives: bounded by the bytes
// the block holds, never by a stored count. False (vector untouched) when absent or of
// a size that is no whole number of values.
template <class T>
bool importedStoreReadArray(const ReadBlock& block, const char* label, std::vector<T>& out)
{
    // The field header is looked up first because it carries the byte size, from which the element
    // count follows.
    const Serializer::FieldHeader* field = block.findField(label);
    // For 4-byte values a field of 12 bytes gives three of them, while one of 10 bytes is refused
    // as a whole rather than cut to two.
    if (!field || field->size % sizeof(T) != 0)
        return false;
    // A field of size zero is valid: it gives an empty vector and true, without a read call.
    std::vector<T> values(field->size / sizeof(T));
    if (!values.empty() && !block.read(label, values.data(), uint32_t(values.size())))
        return false;
    // The caller's vector is replaced only after the whole read has succeeded, so a failure leaves
    // its former contents in place.
    out = std::move(values);
    return true;
}

// A block the stream ended inside is damage, not a block of defaults.
bool importedStoreIntact(const ReadBlock& block, const char* label)
{
    // Callers ask this after reading their fields and before they use the values to build anything
    // further, so a cut block stops the load there.
    if (!block.truncated())
        return true;
    Log::warn("ImportedAnimationSet::read - the \"%s\" block is cut short", label);
    return false;
}

// No separate count is written for the array. importedStoreReadArray works the length out from the
// field size, so the element type must stay the same on both sides.
template <class T>
void importedStoreWriteArray(WriteBlock& block, const char* label, const std::vector<T>& values)
{
    block.write(label, values.data(), uint32_t(values.size()));
}

// One animated property is a "PropDesc" block followed directly by its key sequence. The sequence
// lies outside the block, so a reader that takes the description must also read the keys, or the
// next block is looked for in the middle of them.
void importedStoreWriteKeys(Serializer& serializer, const char* name, const KeyFrameSequence& keys)
{
    {
        WriteBlock block("PropDesc", serializer);
        block.write("realName", name);
        block.write("dispName", name);
        block.write("lerpDef", uint32_t(KeyFrameInterpolationStyle::Spline));
        // The description is committed in its own scope, before the keys go to the stream.
        block.commit();
    }
    keys.write(serializer);
}

// Writes the record's "ObjAnm" block, then its properties in a fixed order: the transform's
// channels, the extra transform's if there is one, then the custom properties. The reader assigns
// keys by name, but relies on the property count in the block to know when to stop.
void importedStoreWriteObject(Serializer& serializer, const ImportedObjectAnimation& r)
{
    // This must equal the number of importedStoreWriteKeys calls below. With nine channels, a
    // record with an extra transform and two custom properties stores 9 * 2 + 2 = 20.
    const uint32_t properties = AnimatedTransform::ChannelCount * (r.extraTransform ? 2u : 1u) +
                                r.numCustomProperties();
    {
        WriteBlock block("ObjAnm", serializer);
        block.write("start", float(r.start));
        block.write("len", float(r.length));
        block.write("end", float(r.end));
        block.write("fps", r.fps);
        block.write("nodeIndx", r.nodeIndex);
        block.write("prntIndx", r.parentIndex);
        block.write("numFrms", r.frameCount);
        block.write("deformer", r.deformer);
        block.write("partName", r.realName);
        block.write("sclInhrt", r.inheritType);
        block.write("numProps", properties);
        block.write("exjnt", uint8_t(r.complexJoint));
        // The pivot, offset and pre/post rotation fields are left out for a plain node. The reader
        // tests the same flag before it asks for them.
        if (r.complexJoint) {
            block.write("preRot", r.preRotation, 4);
            block.write("postRot", r.postRotation, 4);
            block.write("sclOff", r.scalingOffset, 4);
            block.write("sclPiv", r.scalingPivot, 4);
            block.write("rotOff", r.rotationOffset, 4);
            block.write("rotPiv", r.rotationPivot, 4);
            block.write("rotorder", r.rotationOrder);
        }
        // The target is stored just when it differs from the node itself. The reader starts from
        // targetIndex = nodeIndex, so the absent field means "its own node".
        if (r.targetIndex != r.nodeIndex) {
            block.write("hasTrgt", uint8_t(1));
            block.write("trgtIndx", r.targetIndex);
        }
        // Kept beside the named fields: the node kind, the radius and the matrix
        // conventions of the two transforms.
        block.write("nodeType", r.kind);
        block.write("idRadius", r.radius);
        block.write("ownConv", uint8_t(r.transform.ownMatrixConvention));
        // The extra transform's convention has to travel in this block, because the reader creates
        // that transform later, when the first "Extra " channel turns up. Without an extra
        // transform the value is 0.
        block.write("xtraConv", uint8_t(r.extraTransform && r.extraTransform->ownMatrixConvention));
        block.commit();
    }
    for (int c = 0; c < AnimatedTransform::ChannelCount; ++c)
        importedStoreWriteKeys(serializer, kImportedStoreChannelNames[c], r.transform.channels[c]);
    if (r.extraTransform)
        for (int c = 0; c < AnimatedTransform::ChannelCount; ++c) {
            const std::string name = std::string(kImportedStoreExtraPrefix) + kImportedStoreChannelNames[c];
            importedStoreWriteKeys(serializer, name.c_str(), r.extraTransform->channels[c]);
        }
    for (uint32_t i = 0; i < r.numCustomProperties(); ++i)
        importedStoreWriteKeys(serializer, r.customProperty(i)->name.c_str(), r.customProperty(i)->sequence);
}

// Fails when the "ObjAnm" block is missing or cut short. Running out of "PropDesc" blocks is no
// failure: the record is then returned with the properties found so far.
bool importedStoreReadObject(Serializer& serializer, ImportedObjectAnimation& r)
{
    if (!serializer.nextBlockIs("ObjAnm")) {
        Log::warn("ImportedObjectAnimation::read - missing \"ObjAnm\" block");
        return false;
    }
    uint32_t properties = 0;
    bool ownConvention = false, extraOwnConvention = false;
    {
        ReadBlock block("ObjAnm", serializer);
        // The locals start from the record's own values, since the stream holds floats and the
        // results are assigned back to the record's fields afterwards.
        float start = float(r.start), length = float(r.length), end = float(r.end);
        block.read("start", &start);
        block.read("len", &length);
        block.read("end", &end);
        r.start = start;
        r.length = length;
        r.end = end;
        block.read("fps", &r.fps);
        // NaN, infinite and negative rates all become 0, so later arithmetic with the rate does
        // not have to deal with them.
        if (!std::isfinite(r.fps) || r.fps < 0)
            r.fps = 0;
        block.read("nodeIndx", &r.nodeIndex);
        block.read("prntIndx", &r.parentIndex);
        block.read("numFrms", &r.frameCount);
        block.read("deformer", &r.deformer);
        block.read("partName", &r.realName);
        block.read("sclInhrt", &r.inheritType);
        block.read("numProps", &properties);
        uint8_t flag = 0;
        // The flag replaces the record's value only when the field exists. It then decides whether
        // the joint fields below are looked for, as in the writer.
        if (block.read("exjnt", &flag))
            r.complexJoint = flag != 0;
        if (r.complexJoint) {
            block.read("preRot", r.preRotation, 4);
            block.read("postRot", r.postRotation, 4);
            block.read("sclOff", r.scalingOffset, 4);
            block.read("sclPiv", r.scalingPivot, 4);
            block.read("rotOff", r.rotationOffset, 4);
            block.read("rotPiv", r.rotationPivot, 4);
            block.read("rotorder", &r.rotationOrder);
        }
        // Must follow the read of "nodeIndx", because the node is the default target when
        // "hasTrgt" is absent or zero.
        r.targetIndex = r.nodeIndex;
        // The variable is reused for several fields and is cleared before each, so that an earlier
        // answer cannot pass for a field that is not there.
        flag = 0;
        if (block.read("hasTrgt", &flag) && flag)
            block.read("trgtIndx", &r.targetIndex);
        block.read("nodeType", &r.kind);
        block.read("idRadius", &r.radius);
        flag = 0;
        ownConvention = block.read("ownConv", &flag) && flag;
        flag = 0;
        extraOwnConvention = block.read("xtraConv", &flag) && flag;
        if (!importedStoreIntact(block, "ObjAnm"))
            return false;
    }
    // The extra transform's flag cannot be applied yet, as that transform may not exist. It waits
    // in extraOwnConvention until the loop creates it.
    r.transform.ownMatrixConvention = ownConvention;
    // Stops at the first missing description: its keys never go to another property.
    for (uint32_t p = 0; p < properties && serializer.nextBlockIs("PropDesc"); ++p) {
        std::string name;
        {
            // Of the description just the real name is needed here. The scope closes the block
            // before the keys that follow it are read.
            ReadBlock block("PropDesc", serializer);
            block.read("realName", &name);
        }
        // A name ends at its first zero, as every later use of it reads it: otherwise a
        // custom name could stand for a transform channel after one store and read.
        name.resize(std::strlen(name.c_str()));
        // The result selects one of three destinations. With nine channels, "Lcl Scaling.X" gives
        // 6 and goes to the base transform, "Extra Lcl Rotation.Y" gives 9 + 4 = 13 and goes to
        // extra channel 4, and an unknown name gives -1 and becomes a custom property.
        const int channel = importedStoreChannelOf(name);
        KeyFrameSequence* keys = nullptr;
        if (channel >= AnimatedTransform::ChannelCount) {
            // Made on the first extra channel and reused by the later ones, so a record without
            // such channels keeps a null extraTransform.
            if (!r.extraTransform) {
                r.extraTransform = std::make_unique<AnimatedTransform>();
                r.extraTransform->ownMatrixConvention = extraOwnConvention;
            }
            keys = &r.extraTransform->channels[channel - AnimatedTransform::ChannelCount];
        } else if (channel >= 0) {
            keys = &r.transform.channels[channel];
        } else {
            // The property is added first and then looked up by name, because the keys must be
            // read into the sequence the record itself holds.
            r.addCustomProperty(name.c_str());
            keys = r.findCustomProperty(name.c_str());
        }
        // Reached for every description whatever its destination, which keeps the stream at the
        // start of the next block.
        keys->read(serializer);
    }
    return true;
}

// A take is one "BkdAnm" block followed by its records in order. The start is stored as 0, and the
// reader likewise sets the timing from 0 without looking at that field.
void importedStoreWriteTake(Serializer& serializer, const ImportedAnimation& take)
{
    {
        WriteBlock block("BkdAnm", serializer);
        block.write("start", 0.0f);
        block.write("len", float(take.length));
        block.write("fps", take.fps);
        block.write("name", take.name);
        block.write("numAnms", uint32_t(take.objects.size()));
        block.write("AxisX", take.axis[0]);
        block.write("AxisY", take.axis[1]);
        block.write("AxisZ", take.axis[2]);
        block.write("AxisSX", take.axisSign[0]);
        block.write("AxisSY", take.axisSign[1]);
        block.write("AxisSZ", take.axisSign[2]);
        // The reader may cap the frames below length x fps; kept as imported.
        block.write("numFrms", take.frameCount);
        block.commit();
    }
    for (const ImportedObjectAnimation& r : take.objects)
        importedStoreWriteObject(serializer, r);
}

// All or nothing for one take: a missing or cut block, or one record that fails, returns false,
// and ImportedAnimationSet::read then drops this take but keeps the ones before it.
bool importedStoreReadTake(Serializer& serializer, ImportedAnimation& take)
{
    if (!serializer.nextBlockIs("BkdAnm")) {
        Log::warn("ImportedAnimation::read - missing \"BkdAnm\" block");
        return false;
    }
    uint32_t count = 0;
    {
        ReadBlock block("BkdAnm", serializer);
        float length = 0, fps = 0;
        block.read("len", &length);
        block.read("fps", &fps);
        // Length and rate go through setPlaybackTiming together. A value that is not finite or not
        // above zero is passed as 0, which makes the covered span below just the slack.
        take.setPlaybackTiming(0.0, std::isfinite(length) && length > 0 ? length : 0.0,
                               std::isfinite(fps) && fps > 0 ? fps : 0.0f);
        // No more frames than the take's length covers (the readers may store fewer); the
        // slack keeps a last frame that the length, narrowed to a float, falls just short of.
        const double span = double(take.length) * double(take.fps) + 1e-3;
        // The frame at time zero counts too, hence the + 1: 2 s at 30 fps gives a span of 60.001
        // and so 61 frames. A length narrowed to 1.99999 s gives 60.0007 and still 61, and a zero
        // length gives 1. The test against 4294967294 keeps the conversion and the addition within
        // 32 bits.
        const uint32_t covered = span < 4294967294.0 ? uint32_t(std::floor(span)) + 1 : 0xFFFFFFFFu;
        // Read after the timing was set, so that a stored count has the last word over whatever
        // setPlaybackTiming left in frameCount, and before the cap that is applied to it.
        block.read("numFrms", &take.frameCount);
        // The name is read ahead of the frame check because the warning there prints it.
        block.read("name", &take.name);
        if (take.frameCount > covered) {
            Log::warn("ImportedAnimation::read - take %s claims %u frames, its length covers %u", take.name.c_str(),
                      take.frameCount, covered);
            take.frameCount = covered;
        }
        block.read("numAnms", &count);
        // Starts as X, Y, Z with positive signs, the mapping to fall back on for fields that are
        // absent.
        int32_t axis[3] = {0, 1, 2}, signs[3] = {1, 1, 1};
        block.read("AxisX", &axis[0]);
        block.read("AxisY", &axis[1]);
        block.read("AxisZ", &axis[2]);
        block.read("AxisSX", &signs[0]);
        block.read("AxisSY", &signs[1]);
        block.read("AxisSZ", &signs[2]);
        take.setSceneAxes(axis, signs);
        if (!importedStoreIntact(block, "BkdAnm"))
            return false;
    }
    // Records are appended as they are found, so a damaged count allocates nothing.
    take.objects.clear();
    // A failed record ends the take at once, since the position of the next record in the stream
    // is then unknown.
    for (uint32_t o = 0; o < count; ++o) {
        ImportedObjectAnimation record;
        if (!importedStoreReadObject(serializer, record))
            return false;
        take.objects.push_back(std::move(record));
    }
    return true;
}

// Writes the "SkinRig" block with the rest buffers, then one "Cluster" block for each cluster. The
// vertex count stored here is what the reader checks the rest buffers against and what it passes
// on to make the link map.
void importedStoreWriteSkeleton(Serializer& serializer, const AnimationDeformerSkeleton& skeleton)
{
    {
        WriteBlock block("SkinRig", serializer);
        block.write("numClstr", skeleton.numClusters());
        block.write("numVrts", skeleton.linkedVertexCount());
        block.write("isRigid", uint8_t(skeleton.rigid));
        block.write("tan", skeleton.tangentMethod);
        block.write("index", skeleton.objectIndex);
        // For a skin that is not rigid, the reader expects each of these four buffers to hold
        // three floats a vertex.
        importedStoreWriteArray(block, "Verts", skeleton.restPositions);
        importedStoreWriteArray(block, "FullNrm", skeleton.restNormals);
        importedStoreWriteArray(block, "FullTan", skeleton.restTangents);
        importedStoreWriteArray(block, "FullBiT", skeleton.restBitangents);
        block.commit();
    }
    for (const SkinCluster& c : skeleton.clusters) {
        WriteBlock block("Cluster", serializer);
        block.write("linkMode", c.linkMode);
        block.write("linkIndx", c.linkIndex);
        block.write("asscIndx", c.associateIndex);
        block.write("name", c.name);
        block.write("WorldMat", c.worldMatrix);
        block.write("BaseMat", c.baseMatrix);
        block.write("AsscMat", c.associateMatrix);
        block.write("JntBind", c.inverseJointBind);
        // Vertices and weights are parallel arrays: entry i of one belongs to entry i of the
        // other, so they must be changed together.
        importedStoreWriteArray(block, "vrts", c.vertices);
        importedStoreWriteArray(block, "wghts", c.weights);
        block.commit();
    }
}

// The link map is not stored: it is made again from the clusters, which bounds every
// link by the vertex count and the clusters present.
bool importedStoreReadSkeleton(Serializer& serializer, AnimationDeformerSkeleton& skeleton)
{
    // False is returned just for a missing "SkinRig" block or a block cut short. Missing clusters
    // and rest buffers of the wrong size are logged, and the skeleton is kept in a reduced form.
    if (!serializer.nextBlockIs("SkinRig")) {
        Log::warn("AnimationDeformerSkeleton::read - missing \"SkinRig\" block");
        return false;
    }
    uint32_t clusters = 0, vertices = 0;
    {
        ReadBlock block("SkinRig", serializer);
        block.read("numClstr", &clusters);
        block.read("numVrts", &vertices);
        uint8_t rigid = 0;
        block.read("isRigid", &rigid);
        skeleton.rigid = rigid != 0;
        block.read("tan", &skeleton.tangentMethod);
        // importedStoreReadDeformerBlocks later overwrites this index with the one from the
        // enclosing "MeshD4MR" block.
        block.read("index", &skeleton.objectIndex);
        // The results of these four reads are ignored on purpose of the size check further down: a
        // buffer that could not be read shows up there by its length.
        importedStoreReadArray(block, "Verts", skeleton.restPositions);
        importedStoreReadArray(block, "FullNrm", skeleton.restNormals);
        // An empty tangent buffer counts as all zeros in the test below, because std::all_of is
        // true for an empty range, so the tangent method is reset in that case as well.
        importedStoreReadArray(block, "FullTan", skeleton.restTangents);
        importedStoreReadArray(block, "FullBiT", skeleton.restBitangents);
        if (!importedStoreIntact(block, "SkinRig"))
            return false;
        // Files written before the bind frames were made hold zeros under a method.
        if (std::all_of(skeleton.restTangents.begin(), skeleton.restTangents.end(), [](float v) { return v == 0.0f; }))
            skeleton.tangentMethod = AnimationDeformerSkeleton::kBindTangentsNotMade;
    }
    skeleton.clusters.clear();
    // Stops at the first block that is not a cluster, so a count larger than the stream bears out
    // costs neither memory nor time.
    for (uint32_t k = 0; k < clusters && serializer.nextBlockIs("Cluster"); ++k) {
        SkinCluster c;
        ReadBlock block("Cluster", serializer);
        block.read("linkMode", &c.linkMode);
        block.read("linkIndx", &c.linkIndex);
        block.read("asscIndx", &c.associateIndex);
        block.read("name", &c.name);
        block.read("WorldMat", &c.worldMatrix);
        block.read("BaseMat", &c.baseMatrix);
        block.read("AsscMat", &c.associateMatrix);
        block.read("JntBind", &c.inverseJointBind);
        importedStoreReadArray(block, "vrts", c.vertices);
        importedStoreReadArray(block, "wghts", c.weights);
        if (!importedStoreIntact(block, "Cluster"))
            return false;
        // Gives each vertex exactly one weight. With 5 vertices and 3 weights the last two get 0;
        // with 5 vertices and 7 weights the last two weights are dropped.
        c.weights.resize(c.vertices.size(), 0.0f);
        skeleton.clusters.push_back(std::move(c));
    }
    // A shortage is reported but does not fail the load: the link map is made from the clusters
    // that are there.
    if (skeleton.clusters.size() != clusters)
        Log::warn("AnimationDeformerSkeleton::read - %u of %u clusters stored", unsigned(skeleton.clusters.size()),
                  unsigned(clusters));
    // A rigid skeleton returns before the rest buffers are checked, and no link map is made for it
    // here.
    if (skeleton.rigid)
        return true;
    // Rest buffers of another size than the vertices would be read past by skinning.
    const size_t floats = size_t(vertices) * 3;
    // One buffer of the wrong size is enough to give up skinning. For 100 vertices each must hold
    // 300 floats; for 0 vertices each must be empty.
    for (std::vector<float>* rest : {&skeleton.restPositions, &skeleton.restNormals, &skeleton.restTangents,
                                     &skeleton.restBitangents})
        if (rest->size() != floats) {
            Log::warn("AnimationDeformerSkeleton::read - rest buffer of %u floats for %u vertices; the skin is left "
                      "out",
                      unsigned(rest->size()), unsigned(vertices));
            // With the three link arrays empty there are no vertex links left. The result is still
            // true, so the deformer keeps its place in the list and the deformer indices held by
            // records go on naming the same entries.
            skeleton.linkStart.clear();
            skeleton.linkCluster.clear();
            skeleton.linkWeight.clear();
            return true;
        }
    // Comes last because it needs the final clusters, with weights already matched to their
    // vertices, and the checked vertex count.
    skeleton.generateVertexClusterLinkMap(vertices);
    return true;
}

// The order in the stream is the "BlndShps" block, all targets, then each stack with its channels.
// A channel's weight keys follow its own block directly.
void importedStoreWriteBlendShapes(Serializer& serializer, const AnimationDeformerBlendShapes& shapes)
{
    {
        WriteBlock block("BlndShps", serializer);
        block.write("index", shapes.objectIndex);
        block.write("numVrts", shapes.vertexCount);
        block.write("rstSkel", uint8_t(shapes.restFromSkeleton));
        // "numTgts" is the number of "BSTarget" blocks here, while the field of the same name in a
        // "BSChnl" block holds that channel's own targetCount.
        block.write("numTgts", uint32_t(shapes.targets.size()));
        block.write("numStcks", uint32_t(shapes.animations.size()));
        importedStoreWriteArray(block, "Verts", shapes.restPositions);
        block.commit();
    }
    for (const ImportedTargetBlendShape& target : shapes.targets) {
        WriteBlock block("BSTarget", serializer);
        importedStoreWriteArray(block, "vrts", target.vertices);
        importedStoreWriteArray(block, "pos", target.positions);
        block.commit();
    }
    for (const ImportededBlendShapeAnimation& stack : shapes.animations) {
        {
            WriteBlock block("BSStack", serializer);
            block.write("numChnl", uint32_t(stack.channels.size()));
            block.commit();
        }
        for (const ImportededBlendShapeChannel& channel : stack.channels) {
            {
                WriteBlock block("BSChnl", serializer);
                importedStoreWriteArray(block, "targets", channel.targets);
                importedStoreWriteArray(block, "fullWts", channel.fullWeights);
                block.write("numTgts", channel.targetCount);
                block.commit();
            }
            // Written after the channel block has been committed, just as the reader closes that
            // block before it reads the keys.
            channel.weight.write(serializer);
        }
    }
}

// Returns false for a missing "BlndShps" block or a block that is cut short. Fewer targets, stacks
// or channels than announced end their loop quietly and still give true.
bool importedStoreReadBlendShapes(Serializer& serializer, AnimationDeformerBlendShapes& shapes)
{
    if (!serializer.nextBlockIs("BlndShps")) {
        Log::warn("AnimationDeformerBlendShapes::read - missing \"BlndShps\" block");
        return false;
    }
    uint32_t targets = 0, stacks = 0;
    {
        ReadBlock block("BlndShps", serializer);
        block.read("index", &shapes.objectIndex);
        block.read("numVrts", &shapes.vertexCount);
        uint8_t fromSkeleton = 0;
        block.read("rstSkel", &fromSkeleton);
        shapes.restFromSkeleton = fromSkeleton != 0;
        block.read("numTgts", &targets);
        block.read("numStcks", &stacks);
        importedStoreReadArray(block, "Verts", shapes.restPositions);
        if (!importedStoreIntact(block, "BlndShps"))
            return false;
    }
    shapes.targets.clear();
    // If a target is missing the loop ends, and the stacks are then looked for at that same place
    // in the stream.
    for (uint32_t t = 0; t < targets && serializer.nextBlockIs("BSTarget"); ++t) {
        ImportedTargetBlendShape target;
        ReadBlock block("BSTarget", serializer);
        importedStoreReadArray(block, "vrts", target.vertices);
        importedStoreReadArray(block, "pos", target.positions);
        if (!importedStoreIntact(block, "BSTarget"))
            return false;
        // Shaping reads three positions a vertex.
        if (target.positions.size() != target.vertices.size() * 3) {
            Log::warn("AnimationDeformerBlendShapes::read - target %u holds %u positions for %u vertices; it is left "
                      "empty",
                      unsigned(t), unsigned(target.positions.size()), unsigned(target.vertices.size()));
            // The bad target is emptied rather than removed, so the targets after it keep their
            // positions in the list. Four vertices, for example, need exactly 12 positions.
            target = ImportedTargetBlendShape();
        }
        shapes.targets.push_back(std::move(target));
    }
    shapes.animations.clear();
    for (uint32_t s = 0; s < stacks && serializer.nextBlockIs("BSStack"); ++s) {
        uint32_t channels = 0;
        {
            ReadBlock block("BSStack", serializer);
            block.read("numChnl", &channels);
            if (!importedStoreIntact(block, "BSStack"))
                return false;
        }
        ImportededBlendShapeAnimation stack;
        // The loop is bounded by the blocks found and not just by the count, so a stack with too
        // few channels simply stays shorter.
        for (uint32_t c = 0; c < channels && serializer.nextBlockIs("BSChnl"); ++c) {
            ImportededBlendShapeChannel channel;
            {
                ReadBlock block("BSChnl", serializer);
                importedStoreReadArray(block, "targets", channel.targets);
                importedStoreReadArray(block, "fullWts", channel.fullWeights);
                block.read("numTgts", &channel.targetCount);
                if (!importedStoreIntact(block, "BSChnl"))
                    return false;
            }
            // The weight keys must be consumed even if the channel turns out to have no targets,
            // or the next "BSChnl" block would not be found.
            channel.weight.read(serializer);
            stack.channels.push_back(std::move(channel));
        }
        shapes.animations.push_back(std::move(stack));
    }
    return true;
}

}  // namespace

// Turns the in-memory deformer kind into the type constant that files hold, which keeps stored
// data apart from the numbering of the kinds. A new kind needs a case here, a branch in
// importedStoreReadDeformerBlocks and a place in the range that ImportedAnimationSet::read accepts
// as known.
uint8_t importedStoreDeformerType(uint32_t kind)
{
    switch (kind) {
    case kSkeletonDeformer: return kImportedStoreSkeleton;
    case kBlendShapeDeformer: return kImportedStoreBlendShapes;
    case kVertexCacheDeformer: return kImportedStoreVertexCache;
    case kGroomCacheDeformer: return kImportedStoreGroomCache;
    default: return 0;
    }
}

// Writes the contents that follow a "MeshD4MR" block. The two cache types have none: their type
// and object index in that block are all that is stored. The casts rely on the deformer's kind
// matching its actual class.
void importedStoreWriteDeformerBlocks(Serializer& serializer, const AnimationDeformer& deformer)
{
    const uint8_t type = importedStoreDeformerType(deformer.kind);
    if (type == kImportedStoreSkeleton)
        importedStoreWriteSkeleton(serializer, static_cast<const AnimationDeformerSkeleton&>(deformer));
    else if (type == kImportedStoreBlendShapes)
        importedStoreWriteBlendShapes(serializer, static_cast<const AnimationDeformerBlendShapes&>(deformer));
}

// Null means either an unknown type or contents that are missing or damaged. The caller tells the
// two apart by the type, since just the second spoils the rest of the load.
std::unique_ptr<AnimationDeformer> importedStoreReadDeformerBlocks(Serializer& serializer, uint8_t type,
                                                                   uint32_t objectIndex)
{
    std::unique_ptr<AnimationDeformer> made;
    if (type == kImportedStoreSkeleton) {
        auto skeleton = std::make_unique<AnimationDeformerSkeleton>();
        if (!importedStoreReadSkeleton(serializer, *skeleton))
            return nullptr;
        made = std::move(skeleton);
    } else if (type == kImportedStoreBlendShapes) {
        auto shapes = std::make_unique<AnimationDeformerBlendShapes>();
        if (!importedStoreReadBlendShapes(serializer, *shapes))
            return nullptr;
        made = std::move(shapes);
    } else if (type == kImportedStoreVertexCache || type == kImportedStoreGroomCache) {
        // Nothing is read from the stream for a cache deformer. It is made from its type and gets
        // its object index below.
        made = makeCacheDeformer(type == kImportedStoreVertexCache ? kVertexCacheDeformer : kGroomCacheDeformer);
    } else {
        Log::warn("ImportedAnimationSet::read - unknown deformer type %u is skipped", unsigned(type));
        return nullptr;
    }
    // Set after the contents were read, so the index from "MeshD4MR" wins over the one stored
    // inside the skeleton or blend shape block.
    made->objectIndex = objectIndex;
    return made;
}

// The inverse of importedStoreChannelOf. With nine channels, 0 to 8 name the base transform and 9
// to 17 the extra one, so 13 gives "Extra Lcl Rotation.Y".
std::string importedStoreChannelName(int channel)
{
    // Numbers outside both ranges give an empty string instead of an index past the name table.
    if (channel < 0 || channel >= 2 * AnimatedTransform::ChannelCount)
        return std::string();
    if (channel < AnimatedTransform::ChannelCount)
        return kImportedStoreChannelNames[channel];
    return std::string(kImportedStoreExtraPrefix) + kImportedStoreChannelNames[channel - AnimatedTransform::ChannelCount];
}

// Finds the channel number for a stored name by exact comparison, including case and spaces. A
// result of -1 tells the record reader to treat the name as a custom property.
int importedStoreChannelOf(const std::string& name)
{
    for (int c = 0; c < AnimatedTransform::ChannelCount; ++c) {
        if (name == kImportedStoreChannelNames[c])
            return c;
        if (name == std::string(kImportedStoreExtraPrefix) + kImportedStoreChannelNames[c])
            return AnimatedTransform::ChannelCount + c;
    }
    return -1;
}

namespace {

// Whether the takes have the axes and frame counts an undo state keeps beside their
// packed form.
bool importedStoreTakesMatch(const std::vector<ImportedAnimation>& takes, const std::vector<int32_t>& axes,
                             const std::vector<uint32_t>& frames)
{
    // Each take has six axis values, three axes and then three signs, and one frame count. The
    // sizes must be checked before the loop indexes into either array.
    if (axes.size() != takes.size() * 6 || frames.size() != takes.size())
        return false;
    for (size_t t = 0; t < takes.size(); ++t) {
        if (takes[t].frameCount != frames[t])
            return false;
        // The second take's axes, for example, lie at 6 to 8 and its signs at 9 to 11, the order
        // in which writePacked appends them.
        for (int k = 0; k < 3; ++k)
            if (takes[t].axis[k] != axes[t * 6 + k] || takes[t].axisSign[k] != axes[t * 6 + 3 + k])
                return false;
    }
    return true;
}

// The undo history's modes keep the packed form; every other mode the blocks.
bool importedStoreUsesPackedForm(const Serializer& serializer)
{
    return serializer.hint == Serializer::HintUndoHistory || serializer.hint == Serializer::HintSecondaryHistoryA;
}

}  // namespace

// Chooses between the two stored forms and notes how many bytes went out. Both start with a
// "BkdAnms" block, whose "packed" field tells the reader which form follows.
void ImportedAnimationSet::write(Serializer& serializer) const
{
    const int64_t begin = serializer.stream ? serializer.stream->getPosition() : 0;
    if (importedStoreUsesPackedForm(serializer))
        writePacked(serializer);
    else
        writeBlocks(serializer);
    // The size is the distance the stream position moved, held at 0 if it went backwards. Without
    // a stream the former value stays.
    if (serializer.stream)
        serializedSize = uint64_t(std::max<int64_t>(serializer.stream->getPosition() - begin, 0));
}

void ImportedAnimationSet::writePacked(Serializer& serializer) const
{
    // Always packed afresh: the records are open to their owners, so a copy packed at the
    // last read may no longer describe them.
    std::vector<uint8_t> packed;
    // A failed pack still writes both blocks, with a size of 0. readPacked takes that size as a
    // failure, so the state is not mistaken for an empty set.
    if (!packInto(packed)) {
        Log::warn("ImportedAnimationSet::write - !packData");
        packed.clear();
    }
    // The axes and frame counts of the takes are no part of the packed form (it stays at
    // version 0): they are kept beside it.
    std::vector<int32_t> axes;
    std::vector<uint32_t> frames;
    // The arrays are filled in take order, because the reader matches them to the unpacked takes
    // by position alone.
    for (const ImportedAnimation& take : animations) {
        axes.insert(axes.end(), take.axis, take.axis + 3);
        axes.insert(axes.end(), take.axisSign, take.axisSign + 3);
        frames.push_back(take.frameCount);
    }
    {
        WriteBlock block("BkdAnms", serializer);
        block.write("packed", uint8_t(1));
        // The size is announced ahead of the raw block so that the reader can demand an exact
        // match before it allocates the buffer.
        block.write("psize", uint64_t(packed.size()));
        importedStoreWriteArray(block, "takeAxes", axes);
        importedStoreWriteArray(block, "takeFrms", frames);
        block.commit();
    }
    uint64_t chunk = 0;
    WriteRawBlock::writeWhole("pData", serializer, packed.data(), packed.size(),
                              serializer.hint == Serializer::HintUndoHistory ? &chunk : nullptr);
    // Keeps the bytes just written. readPacked compares a parked payload's packed bytes with those
    // in the stream, so this copy has to describe exactly what was stored.
    packedData = std::move(packed);
}

// Writes the counts first, then the takes, the deformers and the matrix table. The read function
// goes through the same sections in the same order, so neither can be rearranged alone. No
// "packed" field is written, which leaves the reader's flag at 0.
void ImportedAnimationSet::writeBlocks(Serializer& serializer) const
{
    {
        WriteBlock block("BkdAnms", serializer);
        block.write("numAnms", uint32_t(animations.size()));
        block.write("numSkns", uint32_t(mDeformers.size()));
        block.write("numMats", uint32_t(mMatrices.size()));
        block.write("scale", scale);
        block.commit();
    }
    for (const ImportedAnimation& take : animations)
        importedStoreWriteTake(serializer, take);
    // Deformers go out in list order, since records refer to them by their index in this list.
    for (const std::unique_ptr<AnimationDeformer>& deformer : mDeformers) {
        {
            WriteBlock block("MeshD4MR", serializer);
            block.write("dfrmType", importedStoreDeformerType(deformer->kind));
            block.write("index", deformer->objectIndex);
            block.commit();
        }
        importedStoreWriteDeformerBlocks(serializer, *deformer);
    }
    // With an empty table no block is written, and "numMats" is 0, so the reader does not look for
    // one.
    if (!mMatrices.empty()) {
        // The matrices are stored as they lie in memory, so the layout and size of the matrix type
        // are part of the file format.
        WriteRawBlock block("MatTable", serializer);
        serializer.stream->write(mMatrices.data(), int64_t(mMatrices.size() * sizeof(matrix)));
        block.commit();
    }
}

// Replaces the set with the stored one. On damage it returns false but keeps the complete takes
// and deformers that came before it. The payload in kept matters to the packed form alone.
bool ImportedAnimationSet::read(Serializer& serializer, ImportedAnimationsStasisPayload* kept)
{
    // Done before anything is looked for, so even a missing header block leaves the set cleared
    // and not with its former contents.
    clear();
    if (!serializer.nextBlockIs("BkdAnms")) {
        Log::warn("ImportedAnimationSet::read - missing \"BkdAnms\" block");
        return false;
    }
    const int64_t begin = serializer.stream ? serializer.stream->getPosition() : 0;
    uint32_t takes = 0, deformers = 0, matrices = 0;
    uint8_t packedForm = 0;
    uint64_t packedSize = 0;
    // These two stay empty for the block form, where axes and frame counts are stored in each
    // take's own block.
    std::vector<int32_t> axes;
    std::vector<uint32_t> frames;
    {
        ReadBlock block("BkdAnms", serializer);
        block.read("packed", &packedForm);
        block.read("psize", &packedSize);
        importedStoreReadArray(block, "takeAxes", axes);
        importedStoreReadArray(block, "takeFrms", frames);
        block.read("numAnms", &takes);
        block.read("numSkns", &deformers);
        block.read("numMats", &matrices);
        // A missing or non-finite scale leaves the value the set has after clear().
        float stored = 1.0f;
        if (block.read("scale", &stored) && std::isfinite(stored))
            scale = stored;
        if (!importedStoreIntact(block, "BkdAnms"))
            return false;
    }
    // From here the packed form is handled by readPacked alone, which settles the loaded set
    // itself.
    if (packedForm)
        return readPacked(serializer, packedSize, axes, frames, kept);

    // Once this turns false the later sections are skipped: the stream may be anywhere inside the
    // damaged part, so no further block can be matched to its purpose.
    bool complete = true;
    for (uint32_t t = 0; t < takes && complete; ++t) {
        ImportedAnimation take;
        complete = importedStoreReadTake(serializer, take);
        // A take that failed midway is dropped, so the list holds takes that were read in full.
        if (complete)
            animations.push_back(std::move(take));
    }
    for (uint32_t d = 0; d < deformers && complete; ++d) {
        if (!serializer.nextBlockIs("MeshD4MR")) {
            Log::warn("ImportedAnimationSet::read - %u of %u deformers stored", unsigned(d), unsigned(deformers));
            complete = false;
            break;
        }
        uint8_t type = 0;
        uint32_t object = 0;
        {
            ReadBlock block("MeshD4MR", serializer);
            block.read("dfrmType", &type);
            block.read("index", &object);
            if (!importedStoreIntact(block, "MeshD4MR")) {
                complete = false;
                break;
            }
        }
        // The range test depends on the stored types being numbered without a break from the
        // skeleton to the groom cache. A type outside it is skipped and the load goes on; one
        // inside it that yields no deformer counts as damage.
        const bool known = type >= kImportedStoreSkeleton && type <= kImportedStoreGroomCache;
        std::unique_ptr<AnimationDeformer> made = importedStoreReadDeformerBlocks(serializer, type, object);
        if (made)
            mDeformers.push_back(std::move(made));
        else if (known)
            complete = false;  // its blocks were missing or damaged
    }
    if (complete && matrices > 0) {
        // Exactly the stored count: a table of another size would shift every index.
        ReadRawBlock block("MatTable", serializer);
        // The size is compared before the table is allocated, so a damaged count cannot ask for
        // memory the block does not back up. The product is formed in 64 bits so that a large
        // count does not wrap round to a matching size.
        if (!block.found || block.size != uint64_t(matrices) * sizeof(matrix)) {
            Log::warn("ImportedAnimationSet::read error loading %u mats?", unsigned(matrices));
            complete = false;
        } else {
            std::vector<matrix> table(matrices);
            // The table is filled in a local vector and moved over after a full read, so a short
            // read leaves mMatrices empty and settleAfterLoad supplies the one default matrix.
            if (serializer.stream->read(table.data(), int64_t(block.size)) != int64_t(block.size)) {
                Log::warn("ImportedAnimationSet::read error loading %u mats?", unsigned(matrices));
                complete = false;
            } else {
                mMatrices = std::move(table);
            }
        }
    }
    // Runs for a damaged load as well, because the takes that were kept still need a matrix table,
    // valid deformer indices and their world caches.
    settleAfterLoad();
    if (!complete)
        Log::warn("ImportedAnimationSet::read - the stored animation is damaged; %u takes and %u deformers kept",
                  unsigned(animations.size()), unsigned(mDeformers.size()));
    if (serializer.stream)
        serializedSize = uint64_t(std::max<int64_t>(serializer.stream->getPosition() - begin, 0));
    // After a complete load the packed copy is made at once from the settled contents. After a
    // damaged one this is skipped, and a failed pack leaves no copy.
    if (complete && !packInto(packedData)) {
        Log::warn("ImportedAnimationSet::read - !packData");
        packedData.clear();
    }
    return complete;
}

bool ImportedAnimationSet::readPacked(Serializer& serializer, uint64_t packedSize, const std::vector<int32_t>& axes,
                                      const std::vector<uint32_t>& frames, ImportedAnimationsStasisPayload* kept)
{
    // A size of 0 is what writePacked stores when packing failed.
    if (packedSize == 0) {
        Log::warn("ImportedAnimationSet::read - !dataSize");
        return false;
    }
    // Exactly the announced size, and never more than the stream holds (the raw block's
    // own check), before anything is allocated.
    std::vector<uint8_t> bytes;
    {
        ReadRawBlock block("pData", serializer);
        if (!block.found || block.size != packedSize) {
            Log::warn("ImportedAnimationSet::read - !pData");
            return false;
        }
        bytes.resize(size_t(packedSize));
        // A short read is refused before the bytes are compared or unpacked, so neither step sees
        // a partly filled buffer.
        if (serializer.stream->read(bytes.data(), int64_t(packedSize)) != int64_t(packedSize)) {
            Log::warn("ImportedAnimationSet::read - !pData.getStream().read");
            return false;
        }
    }
    // The contents parked in the stasis store stand for these bytes only when they packed
    // to the very same bytes and their takes have the axes and frames kept beside;
    // otherwise (another state of the set) the bytes are unpacked.
    if (kept && kept->packedData == bytes && importedStoreTakesMatch(kept->animations, axes, frames)) {
        // Takes over the parked contents in place of unpacking. settleAfterLoad is not called on
        // this path, so whatever that function establishes must already hold in the payload.
        exchangeWithStasis(*kept);
    } else if (!unPackContents(bytes.data(), bytes.size())) {
        // A failed unpack still settles the set, so that it has a matrix table and caches matching
        // what it holds, and packedData does not receive the bad bytes.
        Log::warn("ImportedAnimationSet::read - !unPackData");
        settleAfterLoad();
        return false;
    } else {
        // Applied just when there are exactly six values for each unpacked take. Otherwise the
        // axes from the unpacking stand, since the values could not be matched to their takes.
        if (axes.size() == animations.size() * 6)
            for (size_t t = 0; t < animations.size(); ++t)
                animations[t].setSceneAxes(&axes[t * 6], &axes[t * 6 + 3]);
        // The stored count can lower a take's frames but not raise them: 40 beside an unpacked 60
        // gives 40, and 80 gives 60.
        if (frames.size() == animations.size())
            for (size_t t = 0; t < animations.size(); ++t)
                animations[t].frameCount = std::min(frames[t], animations[t].frameCount);
        // Must come after the axes and frame counts are in place, because the world caches made
        // here are sized by the final frame counts.
        settleAfterLoad();
    }
    // The set now stands for exactly these bytes, whichever way its contents were obtained, so a
    // later comparison against a stored state can match.
    packedData = std::move(bytes);
    return true;
}

// Brings freshly loaded contents into a usable state. The steps are ordered: the matrix table, the
// frame caps and the deformer indices are put right first, and the world transforms are cached
// last from the corrected data.
void ImportedAnimationSet::settleAfterLoad()
{
    // Guarantees at least one entry, so that matrix index 0 exists even when no table was stored.
    if (mMatrices.empty())
        mMatrices.push_back(matrix());
    for (ImportedAnimation& take : animations) {
        // A take without records counts as one, which avoids a division by zero below and still
        // caps its frame count.
        const uint64_t records = std::max<uint64_t>(take.objects.size(), 1);
        if (uint64_t(take.frameCount) * records > kImportedStoreMaxCachedFrames) {
            // The cap is shared out among the records: 67108864 / 1000 lets a take of 1000 records
            // keep 67108 frames. The lower bound of 1 leaves a frame even if there are more
            // records than the cap.
            const uint32_t capped = uint32_t(std::max<uint64_t>(kImportedStoreMaxCachedFrames / records, 1));
            Log::warn("ImportedAnimationSet::read - take %s claims %u frames for %u records: cached up to frame %u",
                      take.name.c_str(), take.frameCount, unsigned(records), capped);
            take.frameCount = capped;
        }
    }
    // Deformer indices of records that name no deformer now are dropped.
    for (ImportedAnimation& take : animations)
        for (ImportedObjectAnimation& r : take.objects)
            if (r.deformer >= int32_t(mDeformers.size()))
                r.deformer = -1;
    // Has to stay the last step, since a frame count lowered after it would no longer agree with
    // the caches.
    cacheAllWorldTransforms();
}

}  // namespace qorv
