#include "io/fbx/FBXReader.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "io/fbx/FBXDocument.h"
#include "io/fbx/ImportedAnimationSet.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

std::string fixturePath(const char* name) { return std::string(LANTRIX_FBX_FIXTURES) + "/" + name; }

std::string logSince(size_t from) {
    std::string log;
    Log::getBuffer(log, false);
    return log.size() > from ? log.substr(from) : std::string();
}

size_t logSize() {
    std::string log;
    Log::getBuffer(log, false);
    return log.size();
}

uint32_t indexOf(const FBXReader& reader, const char* name) {
    for (uint32_t i = 0; i < reader.getNumObjects(); ++i)
        if (reader.getObject(i)->node && reader.getObject(i)->node->name == name)
            return i;
    ADD_FAILURE() << name;
    return 0;
}

FBXImportParams animated() {
    FBXImportParams params;
    params.loadAnimation = true;
    return params;
}

TEST(FBXAnimationImport, TwoBoneRig) {
    for (const char* file : {"rig7400.fbx", "rig7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        size_t before = logSize();
        FBXReader reader;
        ImportedAnimationSet set;
        ASSERT_TRUE(reader.loadFBXFile(fixturePath(file).c_str(), &set, animated(), true, 1.0f, false));
        EXPECT_NE(logSince(before).find("Animation 0 - Rig|RigAction - 61 frames"), std::string::npos);
        EXPECT_TRUE(reader.isAnimated());
        ASSERT_EQ(set.animations.size(), 1u);
        const ImportedAnimation& a = set.animations[0];
        EXPECT_EQ(a.name, "Rig|RigAction");
        EXPECT_EQ(a.frameCount, 61u);
        EXPECT_EQ(a.fps, 30.0f);
        ASSERT_EQ(a.objects.size(), reader.getNumObjects());

        uint32_t body = indexOf(reader, "Body"), bone1 = indexOf(reader, "Bone1"), bone2 = indexOf(reader, "Bone2");
        const ImportedObjectAnimation& b2 = a.objects[bone2];
        EXPECT_EQ(b2.parentIndex, bone1);
        EXPECT_EQ(b2.kind, "Node");
        EXPECT_EQ(a.objects[body].kind, "Mesh");
        ASSERT_EQ(b2.rotation.size(), 61u * 3);
        EXPECT_FLOAT_EQ(b2.rotation[30 * 3 + 2], 45.0f);  // halfway through 0 -> 90
        EXPECT_FLOAT_EQ(b2.rotation[60 * 3 + 2], 90.0f);
        EXPECT_FLOAT_EQ(b2.translation[30 * 3 + 1], 2.0f);
        EXPECT_FLOAT_EQ(b2.scaling[0], 1.0f);
        EXPECT_TRUE(reader.getObject(bone2)->hasKeyframes);
        EXPECT_FALSE(reader.getObject(bone1)->hasKeyframes);

        // Two clusters, every vertex fully on one of them: a rigid skin with no rest copies.
        ASSERT_EQ(set.skeletons.size(), 1u);
        const ImportedSkeletonDeformer& s = set.skeletons[0];
        EXPECT_EQ(s.objectIndex, body);
        EXPECT_EQ(a.objects[body].deformer, 0);
        ASSERT_EQ(s.clusters.size(), 2u);
        EXPECT_EQ(s.clusters[0].link, reader.getObject(bone1)->node);
        EXPECT_EQ(s.clusters[0].vertices.size(), 6u);
        EXPECT_EQ(s.clusters[1].vertices.size(), 4u);
        EXPECT_EQ(s.clusters[1].transformLink.m[1][3], 2.0);
        EXPECT_TRUE(s.rigid);
        EXPECT_TRUE(s.restPositions.empty());
        EXPECT_TRUE(set.blendShapes.empty());
    }
}

TEST(FBXAnimationImport, ShapeKeyTargetAndWeights) {
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXFile(fixturePath("shape7400.fbx").c_str(), &set, animated(), true, 1.0f, false));
    ASSERT_EQ(set.blendShapes.size(), 1u);
    const ImportedBlendShapeDeformer& d = set.blendShapes[0];
    EXPECT_EQ(d.vertexCount, 100u);
    ASSERT_EQ(d.targets.size(), 2u);  // the base entry and the shape
    EXPECT_TRUE(d.targets[0].vertices.empty());
    const FBXShapeTarget& t = d.targets[1];
    ASSERT_EQ(t.vertices.size(), 10u);
    for (size_t k = 0; k < 10; ++k)
        EXPECT_EQ(t.positions[k * 3 + 2], 1.0f);  // absolute: the grid is at z = 0
    ASSERT_EQ(d.animations.size(), 1u);
    ASSERT_EQ(d.animations[0].size(), 1u);
    const ImportedBlendShapeDeformer::Channel& c = d.animations[0][0];
    EXPECT_EQ(c.targets, (std::vector<uint32_t>{1}));
    ASSERT_EQ(c.weights.size(), 61u);
    EXPECT_FLOAT_EQ(c.weights.front(), 0.0f);
    EXPECT_FLOAT_EQ(c.weights[30], 50.0f);
    EXPECT_FLOAT_EQ(c.weights.back(), 100.0f);
    EXPECT_EQ(d.restPositions.size(), 300u);
}

TEST(FBXAnimationImport, WithoutATargetOrStacksNothingIsImported) {
    struct Case { const char* what; const char* file; bool withSet; bool loadAnimation; };
    const Case cases[] = {
        {"no set given", "rig7400.fbx", false, true},
        {"animation not asked for", "rig7400.fbx", true, false},
        {"no stacks", "cube7400.fbx", true, true},
    };
    for (const Case& c : cases) {
        FBXReader reader;
        ImportedAnimationSet set;
        FBXImportParams params;
        params.loadAnimation = c.loadAnimation;
        ASSERT_TRUE(reader.loadFBXFile(fixturePath(c.file).c_str(), c.withSet ? &set : nullptr, params, true, 1.0f, false));
        EXPECT_TRUE(set.animations.empty()) << c.what;
    }

    // A stack of no length is a pose: one frame.
    std::string text = "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::M\", \"Null\" {\n }\n"
                       " AnimationStack: 2, \"AnimStack::Still\", \"\" {\n }\n}\nConnections: {\n C: \"OO\",1,0\n}\n";
    MemoryReadStream stream(text.data(), int64_t(text.size()));
    size_t before = logSize();
    FBXReader reader;
    ImportedAnimationSet set;
    ASSERT_TRUE(reader.loadFBXStream(stream, "fbx", &set, animated(), true, 1.0f, false));
    EXPECT_NE(logSince(before).find("Animation (Pose) 0 - Still - (1 frame)"), std::string::npos);
    ASSERT_EQ(set.animations.size(), 1u);
    EXPECT_EQ(set.animations[0].frameCount, 1u);

    // A span of 10^8 seconds is not sampled a frame at a time: the samples are capped.
    std::string huge = "; FBX 7.4.0 project file\nObjects: {\n Model: 1, \"Model::M\", \"Null\" {\n }\n"
                       " AnimationStack: 2, \"AnimStack::Long\", \"\" {\n  Properties70: {\n"
                       "   P: \"LocalStart\", \"KTime\", \"Time\", \"\",0\n"
                       "   P: \"LocalStop\", \"KTime\", \"Time\", \"\",4618615800000000000\n  }\n }\n}\n"
                       "Connections: {\n C: \"OO\",1,0\n}\n";
    MemoryReadStream hugeStream(huge.data(), int64_t(huge.size()));
    FBXReader longReader;
    longReader.setMaxAnimationSamples(1000);
    ImportedAnimationSet longSet;
    ASSERT_TRUE(longReader.loadFBXStream(hugeStream, "fbx", &longSet, animated(), true, 1.0f, false));
    ASSERT_EQ(longSet.animations.size(), 1u);
    EXPECT_EQ(longSet.animations[0].frameCount, 500u);  // 1000 samples over 2 objects
    EXPECT_EQ(longSet.animations[0].objects[1].rotation.size(), size_t(longSet.animations[0].frameCount) * 3);
}

}  // namespace
}  // namespace qorv
