// The stored form of imported animation and of the animation set: what is written comes
// back, a second write gives the same bytes, and damaged or truncated blocks end the
// read with a log line instead of a crash or a huge allocation.

#include "anim/AnimationSet.h"
#include "anim/ImportedAnimationSet.h"

#include "anim/AnimTestSupport.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace qorv {
namespace {

// Two takes of three records (a root, a complex joint with a target and an extra
// transform, a mesh with a custom property), a skeleton on three vertices, blend shapes
// with an in-between pair, a vertex-cache deformer and a matrix table of three.
void fillStoreSample(ImportedAnimationSet& set)
{
    set.setNumAnimations(2);
    set.scale = 2.5f;
    for (uint32_t t = 0; t < 2; ++t) {
        ImportedAnimation& take = set.animations[t];
        take.name = t == 0 ? "Walk" : "Run";
        take.setPlaybackTiming(0.0, 2.0, 10.0f);
        const int32_t axes[3] = {0, 2, 1}, signs[3] = {1, -1, 1};
        take.setSceneAxes(axes, signs);
        take.allocObjects(3);
        for (uint32_t o = 0; o < 3; ++o) {
            ImportedObjectAnimation& r = take.objects[o];
            r.realName = "part" + std::to_string(o);
            r.kind = o == 2 ? "Mesh" : "Node";
            r.fps = 10.0f;
            r.length = 2.0;
            r.end = 2.0;
            r.frameCount = 21;
            r.nodeIndex = o;
            r.targetIndex = o;
            r.parentIndex = o == 0 ? 0 : o - 1;
            for (uint32_t f = 0; f <= 20; f += 5) {
                const double tr[3] = {double(f) + o, double(t), -double(f)};
                const double ro[3] = {f * 3.0, 10.0 * o, 0};
                const double sc[3] = {1, 1 + f / 20.0, 1};
                r.transform.setDoubleTRSAtFrameIndex(f, tr, ro, sc, KeyFrameSequence::Spline);
            }
        }
        ImportedObjectAnimation& joint = take.objects[1];
        joint.complexJoint = true;
        joint.inheritType = 1;
        joint.rotationOrder = 3;
        joint.preRotation[0] = 15;
        joint.postRotation[2] = -30;
        joint.rotationPivot[1] = 4;
        joint.targetIndex = 2;
        joint.extraTransform = std::make_unique<AnimatedTransform>();
        joint.extraTransform->setRotationAtFrameIndex(0, 0, -90, 0, KeyFrameSequence::Step, false);
        take.objects[2].deformer = 0;
        take.objects[2].addCustomProperty("Focal Length");
        take.objects[2].findCustomProperty("Focal Length")->setValueAtFrameIndex(35.0, 0, KeyFrameSequence::Linear);
        take.objects[2].findCustomProperty("Focal Length")->setValueAtFrameIndex(50.0, 10, KeyFrameSequence::Linear);
    }
    matrix shifted;
    shifted.m[12] = 3;
    const uint32_t world = set.getMatrixTableIndex(shifted);
    matrix scaled;
    scaled.m[0] = 2;
    const uint32_t bind = set.getMatrixTableIndex(scaled);

    auto skeleton = std::make_unique<AnimationDeformerSkeleton>();
    skeleton->objectIndex = 2;
    skeleton->allocVertexBuffers(3);
    for (size_t k = 0; k < skeleton->restPositions.size(); ++k) {
        skeleton->restPositions[k] = float(k);
        skeleton->restNormals[k] = k % 3 == 1 ? 1.0f : 0.0f;
        skeleton->restTangents[k] = k % 3 == 0 ? 1.0f : 0.0f;
        skeleton->restBitangents[k] = k % 3 == 2 ? 1.0f : 0.0f;
    }
    skeleton->setNumClusters(2);
    for (uint32_t c = 0; c < 2; ++c) {
        SkinCluster& cluster = skeleton->clusters[c];
        cluster.name = "bone" + std::to_string(c);
        cluster.linkIndex = int32_t(c);
        cluster.worldMatrix = world;
        cluster.baseMatrix = bind;
        cluster.vertices = c == 0 ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{1, 2};
        cluster.weights = c == 0 ? std::vector<float>{1.0f, 0.25f} : std::vector<float>{0.75f, 1.0f};
    }
    skeleton->tangentMethod = 2;
    skeleton->generateVertexClusterLinkMap(3);
    set.addAnimationDeformer(std::move(skeleton));

    auto shapes = std::make_unique<AnimationDeformerBlendShapes>();
    shapes->objectIndex = 2;
    shapes->vertexCount = 3;
    shapes->restPositions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    shapes->targets.resize(3);
    shapes->targets[1] = {{1}, {1, 1, 0}};
    shapes->targets[2] = {{1, 2}, {1, 2, 0, 0, 1, 3}};
    shapes->animations.resize(2);
    ImportededBlendShapeChannel channel;
    channel.targets = {1, 2};
    channel.fullWeights = {50.0, 100.0};
    channel.targetCount = 2;
    channel.weight.setValueAtFrameIndex(0.0, 0, KeyFrameSequence::Linear);
    channel.weight.setValueAtFrameIndex(100.0, 20, KeyFrameSequence::Linear);
    shapes->animations[0].channels.push_back(channel);
    set.addAnimationDeformer(std::move(shapes));
    set.addAnimationDeformerVertexCache(0);
    set.cacheAllWorldTransforms();
}

std::string storeWriteSet(const ImportedAnimationSet& set, Serializer::Hint hint = Serializer::HintSceneFile)
{
    MemoryWriteStream out(1 << 12, 1 << 24);
    Serializer serializer(&out, hint);
    set.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

bool storeReadSet(ImportedAnimationSet& set, const std::string& bytes,
                  Serializer::Hint hint = Serializer::HintSceneFile, ImportedAnimationsStasisPayload* kept = nullptr)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, hint);
    return set.read(serializer, kept);
}

TEST(ImportedAnimationStore, SetComesBackWholeAndWritesTheSameBytesAgain)
{
    ImportedAnimationSet set;
    fillStoreSample(set);
    const std::string first = storeWriteSet(set);

    ImportedAnimationSet back;
    ASSERT_TRUE(storeReadSet(back, first));
    EXPECT_EQ(storeWriteSet(back), first);

    ASSERT_EQ(back.getNumAnimations(), 2u);
    EXPECT_EQ(back.scale, 2.5f);
    const ImportedAnimation& run = back.animations[1];
    EXPECT_EQ(run.name, "Run");
    EXPECT_EQ(run.frameCount, 21u);
    EXPECT_EQ(run.axis[1], 2);
    EXPECT_EQ(run.axisSign[1], -1);
    ASSERT_EQ(run.objects.size(), 3u);
    const ImportedObjectAnimation& joint = run.objects[1];
    EXPECT_TRUE(joint.complexJoint);
    EXPECT_EQ(joint.targetIndex, 2u);
    EXPECT_EQ(joint.rotationOrder, 3);
    EXPECT_EQ(joint.postRotation[2], -30.0f);
    ASSERT_TRUE(joint.extraTransform);
    EXPECT_EQ(joint.extraTransform->channels[AnimatedTransform::RY].valueAtFrame(0, 0), -90.0);
    ASSERT_TRUE(run.objects[2].findCustomProperty("Focal Length"));
    EXPECT_EQ(run.objects[2].findCustomProperty("Focal Length")->valueAtFrame(5, 0), 42.5);
    EXPECT_EQ(run.objects[2].kind, "Mesh");
    EXPECT_EQ(run.objects[2].deformer, 0);

    ASSERT_EQ(back.numDeformers(), 3u);
    EXPECT_EQ(back.deformer(0)->kind, kSkeletonDeformer);
    EXPECT_EQ(back.deformer(1)->kind, kBlendShapeDeformer);
    EXPECT_EQ(back.deformer(2)->kind, kVertexCacheDeformer);
    const auto& a = static_cast<const AnimationDeformerSkeleton&>(*set.deformer(0));
    const auto& b = static_cast<const AnimationDeformerSkeleton&>(*back.deformer(0));
    EXPECT_EQ(b.linkStart, a.linkStart);
    EXPECT_EQ(b.linkCluster, a.linkCluster);
    EXPECT_EQ(b.linkWeight, a.linkWeight);
    EXPECT_EQ(b.restBitangents, a.restBitangents);
    EXPECT_EQ(b.tangentMethod, 2);
    ASSERT_EQ(back.matrixTable().size(), 3u);
    EXPECT_EQ(back.matrixTable()[1].m[12], 3.0f);

    // Posed from the rebuilt world caches exactly as before.
    for (const double time : {0.0, 0.73, 1.5}) {
        matrix before, after;
        ASSERT_TRUE(set.getAnimatedTransform(1, 2, time, before, true, false));
        ASSERT_TRUE(back.getAnimatedTransform(1, 2, time, after, true, false));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(after.m[k], before.m[k]) << "time " << time << " element " << k;
    }
    const auto& shapes = static_cast<const AnimationDeformerBlendShapes&>(*back.deformer(1));
    float shaped[9];
    ASSERT_TRUE(shapes.shapePositions(0, 15.0, shapes.restPositions.data(), shaped, 3));
    EXPECT_NEAR(shaped[4], 1.5f, 1e-6f);  // 75 %: halfway between the in-between and the full target
}

TEST(ImportedAnimationStore, AnimationSetKeepsClipsSpeedLoopAndTakes)
{
    AnimationSet set;
    fillStoreSample(set.importedAnimation);
    set.selectedAnimation = 3;
    set.speed = -1.0f;
    set.loop = false;
    set.customClips = {{"Jump", 2, 9, 0.0f}, {"Land", 10, 14, 0.0f}};

    MemoryWriteStream out(1 << 12, 1 << 24);
    Serializer writer(&out);
    set.write(writer);
    const std::string bytes(reinterpret_cast<const char*>(out.data), size_t(out.length()));

    AnimationSet back;
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in);
    ASSERT_TRUE(back.read(reader));
    EXPECT_EQ(in.getPosition(), int64_t(bytes.size()));
    EXPECT_EQ(back.selectedAnimation, 3u);
    EXPECT_EQ(back.speed, -1.0f);
    EXPECT_FALSE(back.loop);
    ASSERT_EQ(back.customClips.size(), 2u);
    EXPECT_EQ(back.customClips[1].name, "Land");
    EXPECT_EQ(back.customClips[1].firstFrame, 10u);
    EXPECT_EQ(back.customClips[1].lastFrame, 14u);
    EXPECT_EQ(back.listNames(), set.listNames());
    EXPECT_EQ(back.importedAnimation.getNumAnimations(), 2u);

    // A set without takes stores nothing of its imported set, not even its scale, so what
    // it writes reads back to the same bytes.
    AnimationSet bare;
    bare.importedAnimation.scale = 2.0f;
    MemoryWriteStream bareOut(1 << 12, 1 << 16);
    Serializer bareWriter(&bareOut);
    bare.write(bareWriter);
    const std::string bareBytes(reinterpret_cast<const char*>(bareOut.data), size_t(bareOut.length()));
    AnimationSet bareBack;
    MemoryReadStream bareIn(bareBytes.data(), int64_t(bareBytes.size()));
    Serializer bareReader(&bareIn);
    ASSERT_TRUE(bareBack.read(bareReader));
    MemoryWriteStream againOut(1 << 12, 1 << 16);
    Serializer againWriter(&againOut);
    bareBack.write(againWriter);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(againOut.data), size_t(againOut.length())), bareBytes);

    // Without its block nothing is read and nothing of what follows is taken.
    MemoryReadStream other(bytes.data() + 16, int64_t(bytes.size()) - 16);
    Serializer elsewhere(&other);
    AnimationSet untouched;
    EXPECT_FALSE(untouched.read(elsewhere));
    EXPECT_EQ(other.getPosition(), 0);
    EXPECT_EQ(untouched.customClips.size(), 1u);
}

// Cut anywhere, the read ends without a crash, never claims success, and keeps only whole
// takes; the counts it keeps never exceed what was stored.
TEST(ImportedAnimationStore, TruncatedSetsEndTheReadCleanly)
{
    ImportedAnimationSet set;
    fillStoreSample(set);
    const std::string bytes = storeWriteSet(set);
    for (size_t cut = 0; cut < bytes.size(); cut += 37) {
        SCOPED_TRACE(cut);
        ImportedAnimationSet back;
        EXPECT_FALSE(storeReadSet(back, bytes.substr(0, cut)));
        EXPECT_LE(back.getNumAnimations(), 2u);
        EXPECT_LE(back.numDeformers(), 3u);
        EXPECT_GE(back.matrixTable().size(), 1u);
        for (const ImportedAnimation& take : back.animations)
            EXPECT_EQ(take.objects.size(), 3u);
    }
}

// Damaged blocks: counts far beyond the bytes present allocate nothing, a matrix table of
// the wrong size is refused, rest buffers that do not match their vertices leave the skin
// out. Each says so in the log.
TEST(ImportedAnimationStore, DamagedBlocksAreRefusedWithALogLine)
{
    const auto header = [](uint32_t takes, uint32_t deformers, uint32_t matrices, Serializer& serializer) {
        WriteBlock block("BkdAnms", serializer);
        block.write("numAnms", takes);
        block.write("numSkns", deformers);
        block.write("numMats", matrices);
        block.write("scale", 1.0f);
        block.commit();
    };
    struct Case {
        const char* what;
        uint32_t takes, deformers, matrices;
        int extra;  // 0 nothing, 1 a matrix table of 65 bytes, 2 a skeleton whose rest buffer is short
        const char* logged;
    };
    const Case cases[] = {
        {"four billion takes", 0xFFFFFFFFu, 0, 0, 0, "missing \"BkdAnm\""},
        {"four billion deformers", 0, 0xFFFFFFFFu, 0, 0, "0 of 4294967295 deformers"},
        {"four billion matrices", 0, 0, 0xFFFFFFFFu, 0, "error loading 4294967295 mats"},
        {"a table of another size", 0, 0, 1, 1, "error loading 1 mats"},
        {"a short rest buffer", 0, 1, 0, 2, "the skin is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryWriteStream out(1 << 12, 1 << 24);
        Serializer writer(&out);
        header(c.takes, c.deformers, c.matrices, writer);
        if (c.extra == 1) {
            WriteRawBlock raw("MatTable", writer);
            const std::string junk(65, 'x');
            out.write(junk.data(), int64_t(junk.size()));
            raw.commit();
        } else if (c.extra == 2) {
            {
                WriteBlock block("MeshD4MR", writer);
                block.write("dfrmType", uint8_t(1));
                block.commit();
            }
            WriteBlock block("SkinRig", writer);
            block.write("numVrts", uint32_t(4));
            const float positions[3] = {0, 0, 0};
            block.write("Verts", positions, 3);
            block.commit();
        }
        const std::string bytes(reinterpret_cast<const char*>(out.data), size_t(out.length()));
        AnimLogWatch log;
        ImportedAnimationSet back;
        const bool read = storeReadSet(back, bytes);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        EXPECT_EQ(back.getNumAnimations(), 0u);
        EXPECT_EQ(back.matrixTable().size(), 1u);
        if (c.extra == 2) {
            ASSERT_EQ(back.numDeformers(), 1u);
            EXPECT_EQ(static_cast<const AnimationDeformerSkeleton*>(back.deformer(0))->linkedVertexCount(), 0u);
        } else {
            EXPECT_FALSE(read);
        }
    }
}

// A take claiming four billion frames would make the world caches allocate an index per
// frame and walk them all: a count beyond what the take's length covers is cut to it,
// with a log line. (A length beyond any sense meets a bound of 2^26 frame records.)
TEST(ImportedAnimationStore, HugeFrameCountsAreCapped)
{
    const struct {
        const char* what;
        double length;
        uint32_t records, frames;
        const char* logged;
    } cases[] = {
        {"two seconds", 2.0, 64, 61, "claims 4294967295 frames, its length covers 61"},
        {"one frame", 0.0, 3, 1, "claims 4294967295 frames, its length covers 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedAnimationSet set;
        set.setNumAnimations(1);
        set.animations[0].name = "long";
        set.animations[0].setPlaybackTiming(0.0, c.length, 30.0f);
        set.animations[0].frameCount = 0xFFFFFFFFu;
        set.animations[0].allocObjects(c.records);
        const std::string bytes = storeWriteSet(set);
        AnimLogWatch log;
        ImportedAnimationSet back;
        EXPECT_TRUE(storeReadSet(back, bytes));
        ASSERT_EQ(back.getNumAnimations(), 1u);
        EXPECT_EQ(back.animations[0].frameCount, c.frames);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
}


// ---- Packed form and stasis ------------------------------------------------------

template <class T>
T packedTestGet(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// The packed sample, unpacked, is the same set (the axes aside, which the packed form
// leaves at their defaults): its block form gives the same bytes once the axes are put
// back, and it poses the same.
TEST(ImportedAnimationPacked, PackingAndUnpackingGivesTheSameSet)
{
    ImportedAnimationSet set;
    fillStoreSample(set);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(set.packInto(packed));
    EXPECT_EQ(packed.size(), set.totalDataSize());
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 0), 0u);
    EXPECT_EQ(packedTestGet<uint64_t>(packed, 8), packed.size());
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 16), 3u);  // deformers
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 20), 3u);  // matrices
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 24), 2u);  // takes
    EXPECT_EQ(packedTestGet<float>(packed, 28), 2.5f);
    // A buffer of any other size is refused.
    std::vector<uint8_t> wrong(packed.size() + 1);
    EXPECT_FALSE(set.packData(wrong.data(), wrong.size()));

    ImportedAnimationSet back;
    ASSERT_TRUE(back.unPackData(packed.data(), packed.size()));
    for (const ImportedAnimation& take : back.animations) {
        EXPECT_EQ(take.axis[1], 1);
        EXPECT_EQ(take.axisSign[1], 1);
    }
    for (uint32_t t = 0; t < 2; ++t)
        back.animations[t].setSceneAxes(set.animations[t].axis, set.animations[t].axisSign);
    back.cacheAllWorldTransforms();  // the axes turn the sample's complex joint below the root
    EXPECT_EQ(storeWriteSet(back), storeWriteSet(set));
    for (const double time : {0.0, 0.73, 1.5}) {
        matrix before, after;
        ASSERT_TRUE(set.getAnimatedTransform(1, 1, time, before, true, false));
        ASSERT_TRUE(back.getAnimatedTransform(1, 1, time, after, true, false));
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(after.m[k], before.m[k]) << "time " << time << " element " << k;
    }

    AnimLogWatch log;
    EXPECT_TRUE(back.testPackedData());
    matrix before, after;
    ASSERT_TRUE(set.getAnimatedTransform(1, 1, 0.73, before, true, false));
    ASSERT_TRUE(back.getAnimatedTransform(1, 1, 0.73, after, true, false));
    EXPECT_EQ(after, before) << "the check keeps the axes";
    EXPECT_NE(log.text().find("ImportedAnimationSet::testPackedData - pack and unpack data ok"), std::string::npos);
}

// An empty set: the header (no deformers, one matrix, no takes, scale 1) and the identity.
TEST(ImportedAnimationPacked, AnEmptySetPacksIntoNinetySixBytes)
{
    ImportedAnimationSet set;
    std::vector<uint8_t> packed;
    ASSERT_TRUE(set.packInto(packed));
    ASSERT_EQ(packed.size(), 96u);
    EXPECT_EQ(packedTestGet<uint64_t>(packed, 8), 96u);
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 16), 0u);
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 20), 1u);
    EXPECT_EQ(packedTestGet<uint32_t>(packed, 24), 0u);
    EXPECT_EQ(packedTestGet<float>(packed, 28), 1.0f);
    const matrix identity;
    EXPECT_EQ(std::memcmp(packed.data() + 32, &identity, 64), 0);
}

// Damage at each level fails with that level's line: a data version of 1, an unknown
// deformer type, counts no buffer could hold, and every truncation.
TEST(ImportedAnimationPacked, DamagedBuffersAreRefusedWithTheirLevelsLine)
{
    ImportedAnimationSet sample;
    fillStoreSample(sample);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(sample.packInto(packed));
    const size_t take = 32, object = take + 40 + std::string("Walk").size() + 1;

    ImportedAnimationSet cacheOnly;
    cacheOnly.addAnimationDeformerVertexCache(0);
    std::vector<uint8_t> cachePacked;
    ASSERT_TRUE(cacheOnly.packInto(cachePacked));

    const struct {
        const char* what;
        const std::vector<uint8_t>* source;
        size_t at;
        uint32_t value;
        int width;
        const char* line;
    } cases[] = {
        {"set version", &packed, 0, 1, 4, "ImportedAnimationSet::unPackData - header.dataVersion != 0"},
        {"take version", &packed, take, 1, 4, "ImportedAnimation::unPackData - header.dataVersion != 0"},
        {"object version", &packed, object, 1, 4, "ImportedObjectAnimation::unPackData - header.dataVersion != 0"},
        {"take count", &packed, 24, 0xFFFFFFFFu, 4, "takes and"},
        {"object count", &packed, take + 28, 0xFFFFFFFFu, 4, "objects cannot fit"},
        {"property count", &packed, object + 60, 0x7FFFFFFFu, 4, "properties cannot fit"},
        {"part name length", &packed, object + 56, 0xFFFFFFF0u, 4, "ImportedObjectAnimation::unPackData - offset"},
        {"matrix count", &packed, 20, 0x10000000u, 4, "ImportedAnimationSet::unPackData - offset"},
        {"deformer type 5", &cachePacked, 32, 5, 1, "ImportedAnimationSet::unPackData - !AnimationDeformer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = *c.source;
        std::memcpy(bytes.data() + c.at, &c.value, size_t(c.width));
        ImportedAnimationSet back;
        AnimLogWatch log;
        EXPECT_FALSE(back.unPackData(bytes.data(), bytes.size()));
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
    }
    // No prefix passes for the whole set.
    for (size_t cut = 0; cut < packed.size(); cut += 13) {
        ImportedAnimationSet back;
        EXPECT_FALSE(back.unPackData(packed.data(), cut)) << "cut at " << cut;
    }
}

// What a failed unpack built is kept as a read keeps it: a take of a huge length and rate
// before a matrix table that does not fit still has its frames capped for the world
// caches, so it stores and reads back to the same blocks (found by the fuzz target).
TEST(ImportedAnimationPacked, AFailedUnpackKeepsASetThatStoresAsRead)
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    set.animations[0].setPlaybackTiming(0.0, 4e37, 3e9f);
    std::vector<uint8_t> packed;
    ASSERT_TRUE(set.packInto(packed));
    const uint32_t matrices = 0x10000000u;
    std::memcpy(packed.data() + 20, &matrices, 4);

    ImportedAnimationSet back;
    EXPECT_FALSE(back.unPackData(packed.data(), packed.size()));
    ASSERT_EQ(back.getNumAnimations(), 1u);
    EXPECT_LE(back.animations[0].frameCount, 1u << 26);
    const std::string once = storeWriteSet(back);
    ImportedAnimationSet again;
    storeReadSet(again, once);
    EXPECT_EQ(storeWriteSet(again), once);
}

// A property name with a zero inside ends at the zero in both forms, so a custom name
// that reads as a channel's becomes that channel and stores the same way again (found by
// the fuzz target).
TEST(ImportedAnimationPacked, NamesEndAtTheirFirstZero)
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    set.animations[0].setPlaybackTiming(0.0, 1.0, 10.0f);
    set.animations[0].allocObjects(1);
    ImportedObjectAnimation& r = set.animations[0].objects[0];
    ASSERT_TRUE(r.addCustomProperty("custom"));
    r.customProperty(0)->name = std::string("Lcl Scaling.Z\0junk", 18);
    r.customProperty(0)->sequence.setValueAtFrameIndex(3.0, 2, KeyFrameSequence::Linear);
    for (const bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "packed" : "blocks");
        ImportedAnimationSet back;
        if (packed) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(set.packInto(bytes));
            ASSERT_TRUE(back.unPackData(bytes.data(), bytes.size()));
        } else {
            ASSERT_TRUE(storeReadSet(back, storeWriteSet(set)));
        }
        const ImportedObjectAnimation& got = back.animations[0].objects[0];
        EXPECT_EQ(got.numCustomProperties(), 0u);
        EXPECT_EQ(got.transform.channels[AnimatedTransform::SZ].valueAtFrame(2, 0), 3.0);
        const std::string once = storeWriteSet(back);
        ImportedAnimationSet again;
        ASSERT_TRUE(storeReadSet(again, once));
        EXPECT_EQ(storeWriteSet(again), once);
    }
}

// What the block form keeps, the undo form keeps too: an infinite key value (no NaN,
// which no sequence holds) and properties with empty names (found by the fuzz target).
TEST(ImportedAnimationPacked, TheUndoFormKeepsWhatTheBlockFormKeeps)
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    set.animations[0].setPlaybackTiming(0.0, 1.0, 10.0f);
    set.animations[0].allocObjects(1);
    ImportedObjectAnimation& r = set.animations[0].objects[0];
    KeyFrame key;
    key.frame = 3;
    key.value = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(r.transform.channels[AnimatedTransform::TX].addKeyframe(key));
    for (int k = 0; k < 12; ++k)
        r.addCustomProperty(std::string(size_t(k), 'c').c_str());
    const std::string undo = storeWriteSet(set, Serializer::HintUndoHistory);
    ImportedAnimationSet back;
    ASSERT_TRUE(storeReadSet(back, undo, Serializer::HintUndoHistory));
    EXPECT_EQ(storeWriteSet(back, Serializer::HintUndoHistory), undo);
    EXPECT_EQ(storeWriteSet(back), storeWriteSet(set));
}

// The undo history's modes write "packed", "psize" and the raw "pData" (the axes and
// frame counts beside), and read back the whole set, axes included; scene files keep
// the blocks.
TEST(ImportedAnimationPacked, UndoStatesHoldThePackedForm)
{
    ImportedAnimationSet set;
    fillStoreSample(set);
    const std::string sceneForm = storeWriteSet(set);
    for (const Serializer::Hint hint : {Serializer::HintUndoHistory, Serializer::HintSecondaryHistoryA}) {
        SCOPED_TRACE(int(hint));
        const std::string undoForm = storeWriteSet(set, hint);
        EXPECT_EQ(set.serializedSize, undoForm.size());
        std::vector<uint8_t> packed;
        ASSERT_TRUE(set.packInto(packed));
        EXPECT_NE(undoForm.find(std::string(reinterpret_cast<const char*>(packed.data()), packed.size())),
                  std::string::npos);
        EXPECT_EQ(undoForm.find("ObjAnm"), std::string::npos);

        ImportedAnimationSet back;
        ASSERT_TRUE(storeReadSet(back, undoForm, hint));
        EXPECT_EQ(back.packedData, packed);
        EXPECT_EQ(storeWriteSet(back), sceneForm);
        EXPECT_EQ(storeWriteSet(back, hint), undoForm);
    }
    // A packed block of another size than announced is refused.
    std::string undoForm = storeWriteSet(set, Serializer::HintUndoHistory);
    undoForm.resize(undoForm.size() - 64);
    ImportedAnimationSet back;
    AnimLogWatch log;
    EXPECT_FALSE(storeReadSet(back, undoForm, Serializer::HintUndoHistory));
    EXPECT_NE(log.text().find("ImportedAnimationSet::read - !pData"), std::string::npos);
}

// Parked contents come back only for the state they were packed from: the same bytes and
// axes take them (the deformers are the very same objects), another state of the set
// (a changed key, a changed scale, other axes) is unpacked from its own bytes.
TEST(ImportedAnimationPacked, ParkedContentsComeBackOnlyForTheirOwnState)
{
    ImportedAnimationSet live;
    fillStoreSample(live);
    const std::string same = storeWriteSet(live, Serializer::HintUndoHistory);

    ImportedAnimationSet keyed;
    fillStoreSample(keyed);
    keyed.animations[0].objects[0].transform.channels[AnimatedTransform::TX].setValueAtFrameIndex(
        99.0, 5, KeyFrameSequence::Linear);
    ImportedAnimationSet rescaled;
    fillStoreSample(rescaled);
    rescaled.scale = 4.0f;
    ImportedAnimationSet turned;
    fillStoreSample(turned);
    const int32_t axes[3] = {0, 1, 2}, signs[3] = {1, 1, 1};
    turned.animations[1].setSceneAxes(axes, signs);

    const struct {
        const char* what;
        const ImportedAnimationSet* state;
        bool taken;
    } cases[] = {{"same state", &live, true},
                 {"changed key", &keyed, false},
                 {"changed scale", &rescaled, false},
                 {"other axes", &turned, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImportedAnimationSet parked;
        fillStoreSample(parked);
        const AnimationDeformer* deformer = parked.deformer(0);
        SmartReference<ImportedAnimationsStasisPayload> payload = parked.takeForStasis();
        EXPECT_EQ(parked.getNumAnimations(), 0u);
        EXPECT_EQ(parked.numDeformers(), 0u);
        EXPECT_TRUE(parked.matrixTable().empty());

        const std::string state = storeWriteSet(*c.state, Serializer::HintUndoHistory);
        ImportedAnimationSet back;
        ASSERT_TRUE(storeReadSet(back, state, Serializer::HintUndoHistory, payload.get()));
        EXPECT_EQ(back.deformer(0) == deformer, c.taken);
        EXPECT_EQ(storeWriteSet(back, Serializer::HintUndoHistory), state);
        EXPECT_EQ(storeWriteSet(back), storeWriteSet(*c.state));
    }
    (void)same;
}

// Cache deformers come back from both stored forms as the cache classes at their object
// index, and pose through the hooks the model readers install: the node is the
// deformer's index; without a hook nothing is posed.
TEST(ImportedAnimationStore, CacheDeformersComeBackAsCachesThatPoseThroughTheirHooks)
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    set.animations[0].allocObjects(5);
    set.addAnimationDeformerVertexCache(3);
    set.addAnimationDeformerGroomCache(4);
    static std::vector<std::pair<uint32_t, float>> sPosed;
    struct Hooks {
        Hooks()
        {
            sPosed.clear();
            AnimationDeformerVertexCache::DeformMeshHook = [](const ImportedAnimationSet&, MeshSceneObject*, float time,
                                                              uint32_t node) {
                sPosed.emplace_back(node, time);
                return true;
            };
            AnimationDeformerGroomCache::DeformGroomHook = [](const ImportedAnimationSet&, HairSceneObject*, float time,
                                                              uint32_t node) {
                sPosed.emplace_back(node + 100, time);
                return true;
            };
        }
        ~Hooks()
        {
            AnimationDeformerVertexCache::DeformMeshHook = nullptr;
            AnimationDeformerGroomCache::DeformGroomHook = nullptr;
        }
    };
    // Never looked at by the hooks: stand-ins for the objects above this library.
    int meshStandIn = 0, hairStandIn = 0;
    auto* mesh = reinterpret_cast<MeshSceneObject*>(&meshStandIn);
    auto* hair = reinterpret_cast<HairSceneObject*>(&hairStandIn);
    for (const Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        SCOPED_TRACE(int(hint));
        ImportedAnimationSet back;
        ASSERT_TRUE(storeReadSet(back, storeWriteSet(set, hint), hint));
        ASSERT_EQ(back.numDeformers(), 2u);
        const auto* vertices = dynamic_cast<const AnimationDeformerVertexCache*>(back.getAnimationDeformer(3, kAnyDeformer));
        const auto* groom = dynamic_cast<const AnimationDeformerGroomCache*>(back.getAnimationDeformer(4, kAnyDeformer));
        ASSERT_NE(vertices, nullptr);
        ASSERT_NE(groom, nullptr);
        EXPECT_FALSE(vertices->deformMeshSceneObject(back, mesh, 0.5f)) << "no hook";
        {
            Hooks hooks;
            EXPECT_TRUE(vertices->deformMeshSceneObject(back, mesh, 0.5f));
            EXPECT_TRUE(groom->deformHairSceneObject(back, hair, 1.5f));
            EXPECT_FALSE(vertices->deformMeshSceneObject(back, nullptr, 0.5f)) << "no object";
            const std::vector<std::pair<uint32_t, float>> expected = {{3, 0.5f}, {104, 1.5f}};
            EXPECT_EQ(sPosed, expected);
        }
    }
}

}  // namespace
}  // namespace qorv