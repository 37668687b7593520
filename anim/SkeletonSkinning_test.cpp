#include "anim/ImportedAnimationSet.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// One take of 2 s at 10 fps: object 0 the mesh at the origin, object 1 a still joint,
// object 2 a joint moving along x from 0 (frame 0) to 10 (frame 10).
ImportedAnimationSet skinningTestSet()
{
    ImportedAnimationSet set;
    set.setNumAnimations(1);
    ImportedAnimation& a = set.animations[0];
    a.setPlaybackTiming(0, 2.0, 10.0f);
    a.allocObjects(3);
    for (uint32_t o = 0; o < 3; ++o) {
        a.objects[o].fps = 10.0f;
        a.objects[o].nodeIndex = a.objects[o].targetIndex = o;
    }
    a.objects[2].transform.setTranslationAtFrameIndex(0, 0, 0, 0, KeyFrameSequence::Linear);
    a.objects[2].transform.setTranslationAtFrameIndex(10, 10, 0, 0, KeyFrameSequence::Linear);
    set.cacheAllWorldTransforms();
    return set;
}

// Four vertices: on the still joint, on the moving one, half on each, and on none.
AnimationDeformerSkeleton skinningTestSkeleton()
{
    AnimationDeformerSkeleton skeleton;
    skeleton.allocVertexBuffers(4);
    const float rest[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2};
    std::copy(rest, rest + 12, skeleton.restPositions.begin());
    for (uint32_t v = 0; v < 4; ++v) {
        skeleton.restNormals[v * 3 + (v == 3 ? 0 : 2)] = 1.0f;
        skeleton.restTangents[v * 3] = 1.0f;
        skeleton.restBitangents[v * 3 + 1] = 1.0f;
    }
    skeleton.setNumClusters(2);
    for (uint32_t c = 0; c < 2; ++c) {
        SkinCluster& cluster = *skeleton.getCluster(c);
        cluster.linkIndex = int32_t(c + 1);
        cluster.setNumAffectedVertices(2);
        cluster.vertices = {c, 2};
        cluster.weights = {1.0f, 0.5f};
    }
    skeleton.generateVertexClusterLinkMap(4);
    return skeleton;
}

TEST(SkeletonSkinning, BlendsPositionsAndKeepsUnlinkedVertices)
{
    ImportedAnimationSet set = skinningTestSet();
    AnimationDeformerSkeleton skeleton = skinningTestSkeleton();
    ASSERT_TRUE(skeleton.poseClusters(set, 0, 0, 0.5, false));
    float positions[12], normals[12], tangents[12];
    ASSERT_TRUE(skeleton.skin(nullptr, 2.0f, positions, normals, tangents, nullptr));
    const float expected[12] = {2, 0, 0, 10, 2, 0, 5, 0, 2, 4, 4, 4};
    for (int k = 0; k < 12; ++k)
        EXPECT_NEAR(positions[k], expected[k], 1e-5) << "vertex " << k / 3 << " axis " << k % 3;
    const float expectedNormals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(normals[k], expectedNormals[k], 1e-6) << "vertex " << k / 3;
        EXPECT_NEAR(tangents[k], k % 3 == 0 ? 1.0f : 0.0f, 1e-6) << "vertex " << k / 3;
    }

    // Shaped positions in, skinned from there.
    const float shaped[12] = {1, 1, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2};
    ASSERT_TRUE(skeleton.skin(shaped, 1.0f, positions, nullptr, nullptr, nullptr));
    EXPECT_NEAR(positions[1], 1.0f, 1e-6);
    EXPECT_NEAR(positions[3], 5.0f, 1e-6);
}

// inverse(WorldMat)·AsscMat·inverse(A)·L·BaseMat: the associate at the origin, WorldMat one
// unit up z: the moving joint carries the vertex and the world matrix takes the unit off.
TEST(SkeletonSkinning, AdditiveClustersUseTheirAssociate)
{
    ImportedAnimationSet set = skinningTestSet();
    AnimationDeformerSkeleton skeleton = skinningTestSkeleton();
    SkinCluster& moving = *skeleton.getCluster(1);
    moving.linkMode = 1;
    moving.associateIndex = 1;
    matrix up;
    up.m[14] = 1.0f;
    moving.worldMatrix = set.getMatrixTableIndex(up);
    moving.vertices = {1};
    moving.weights = {1.0f};
    skeleton.generateVertexClusterLinkMap(4);
    ASSERT_TRUE(skeleton.poseClusters(set, 0, 0, 1.0, false));
    float positions[12];
    ASSERT_TRUE(skeleton.skin(nullptr, 1.0f, positions, nullptr, nullptr, nullptr));
    EXPECT_NEAR(positions[3], 10.0f, 1e-5);
    EXPECT_NEAR(positions[4], 1.0f, 1e-5);
    EXPECT_NEAR(positions[5], -1.0f, 1e-5);
}

// Broken links keep the cluster's last matrix; a missing take or mesh record poses
// nothing; a rigid skin or rest buffers that do not match the link map skin nothing.
TEST(SkeletonSkinning, RefusesWhatItCannotPose)
{
    ImportedAnimationSet set = skinningTestSet();
    AnimationDeformerSkeleton skeleton = skinningTestSkeleton();
    EXPECT_FALSE(skeleton.poseClusters(set, 1, 0, 0.5, false));
    EXPECT_FALSE(skeleton.poseClusters(set, 0, 3, 0.5, false));
    skeleton.getCluster(1)->linkIndex = 9;
    skeleton.getCluster(0)->baseMatrix = 40;
    EXPECT_TRUE(skeleton.poseClusters(set, 0, 0, 1.0, false));
    EXPECT_EQ(skeleton.getCluster(0)->transform, matrix());
    EXPECT_EQ(skeleton.getCluster(1)->transform, matrix());
    skeleton.getCluster(1)->linkIndex = 2;
    skeleton.getCluster(1)->linkMode = 1;
    skeleton.getCluster(1)->associateIndex = -1;
    EXPECT_TRUE(skeleton.poseClusters(set, 0, 0, 1.0, false));
    EXPECT_EQ(skeleton.getCluster(1)->transform, matrix());

    float positions[12];
    AnimationDeformerSkeleton shortRest = skinningTestSkeleton();
    shortRest.restNormals.resize(3);
    EXPECT_FALSE(shortRest.skin(nullptr, 1.0f, positions, nullptr, nullptr, nullptr));
    AnimationDeformerSkeleton unmapped;
    EXPECT_FALSE(unmapped.skin(nullptr, 1.0f, positions, nullptr, nullptr, nullptr));
    AnimationDeformerSkeleton rigid = skinningTestSkeleton();
    rigid.rigid = true;
    EXPECT_FALSE(rigid.skin(nullptr, 1.0f, positions, nullptr, nullptr, nullptr));
}

// A vertex keeps its first 255 links (their count is one byte); the others still get theirs.
TEST(SkeletonSkinning, AVertexKeepsAtMost255Links)
{
    AnimationDeformerSkeleton skeleton;
    skeleton.setNumClusters(300);
    for (uint32_t c = 0; c < 300; ++c) {
        SkinCluster& cluster = *skeleton.getCluster(c);
        cluster.vertices = c == 299 ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{0};
        cluster.weights.assign(cluster.vertices.size(), 1.0f);
    }
    skeleton.generateVertexClusterLinkMap(2);
    ASSERT_EQ(skeleton.linkStart, (std::vector<uint32_t>{0, 255, 256}));
    EXPECT_EQ(skeleton.linkCluster[0], 0u);
    EXPECT_EQ(skeleton.linkCluster[254], 254u);
    EXPECT_EQ(skeleton.linkCluster[255], 299u);
    EXPECT_FLOAT_EQ(skeleton.linkWeight[0], 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(skeleton.linkWeight[255], 1.0f);
}

}  // namespace
}  // namespace qorv
