#include "anim/ImportedAnimationSet.h"

#include "anim/AnimTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// One take of 2 s at 10 fps, every object a root: object 0 the rigidly skinned mesh,
// three units up z; object 1 a still associate at the origin; object 2 a joint moving
// along x from 0 (frame 0) to 10 (frame 10). The skin's one cluster binds the mesh to
// the joint one unit up y.
struct RigidFoldScene {
    ImportedAnimationSet set;

    RigidFoldScene()
    {
        set.setNumAnimations(1);
        ImportedAnimation& a = set.animations[0];
        a.setPlaybackTiming(0, 2.0, 10.0f);
        a.allocObjects(3);
        for (uint32_t o = 0; o < 3; ++o) {
            ImportedObjectAnimation& r = a.objects[o];
            r.fps = 10.0f;
            r.nodeIndex = r.targetIndex = r.parentIndex = o;
        }
        a.objects[0].transform.setTranslationAtFrameIndex(0, 0, 0, 3, KeyFrameSequence::Linear);
        a.objects[2].transform.setTranslationAtFrameIndex(0, 0, 0, 0, KeyFrameSequence::Linear);
        a.objects[2].transform.setTranslationAtFrameIndex(10, 10, 0, 0, KeyFrameSequence::Linear);

        auto skeleton = std::make_unique<AnimationDeformerSkeleton>();
        skeleton->setNumClusters(1);
        SkinCluster& c = *skeleton->getCluster(0);
        c.linkIndex = 2;
        c.associateIndex = 1;
        c.vertices = {0, 1, 2};
        c.weights = {1.0f, 1.0f, 1.0f};
        matrix up;
        up.m[13] = 1.0f;
        c.baseMatrix = set.getMatrixTableIndex(up);
        skeleton->generateVertexClusterLinkMap(3);
        skeleton->checkRigidSkin();
        set.addAnimationDeformer(std::move(skeleton));
        a.objects[0].deformer = 0;
    }

    SkinCluster& cluster() { return *static_cast<AnimationDeformerSkeleton*>(set.deformer(0))->getCluster(0); }
    const AnimatedTransform::CachedTransforms& meshCache() const
    {
        return set.animations[0].objects[0].cachedGlobalTransform.cache;
    }
};

// A rigid skin keeps no per-vertex data: the mesh must follow its joint through its own
// world matrix, one cached matrix per frame where the joint (not only the mesh) moves.
TEST(RigidSkinFolding, TheMeshFollowsItsJointThroughItsWorldCache)
{
    RigidFoldScene scene;
    ASSERT_TRUE(static_cast<AnimationDeformerSkeleton*>(scene.set.deformer(0))->rigid);
    scene.set.setScale(2.0f);
    scene.set.cacheAllWorldTransforms();
    std::vector<uint32_t> changing;
    for (uint32_t f = 0; f <= 10; ++f)
        changing.push_back(f);
    EXPECT_EQ(scene.meshCache().cachedFrames, changing);
    EXPECT_EQ(scene.meshCache().frameToMatrix[19], 10u);

    // A normalising cluster: the joint's world times the bind matrix; the mesh's own
    // place cancels against the pose's inverse of it.
    matrix m;
    ASSERT_TRUE(scene.set.getAnimatedTransform(0, 0, 0.5, m, false, false));
    EXPECT_NEAR(m.m[12], 10.0f, 1e-5);
    EXPECT_NEAR(m.m[13], 2.0f, 1e-5);
    EXPECT_NEAR(m.m[14], 0.0f, 1e-5);

    // Additive: G·inverse(WorldMat)·AsscMat·inverse(A)·L·BaseMat with WorldMat one unit
    // up z and the associate at the origin.
    matrix lifted;
    lifted.m[14] = 1.0f;
    scene.cluster().linkMode = 1;
    scene.cluster().worldMatrix = scene.set.getMatrixTableIndex(lifted);
    scene.set.cacheAllWorldTransforms();
    ASSERT_TRUE(scene.set.getAnimatedTransform(0, 0, 0.5, m, false, false));
    EXPECT_NEAR(m.m[12], 10.0f, 1e-5);
    EXPECT_NEAR(m.m[13], 2.0f, 1e-5);
    EXPECT_NEAR(m.m[14], 4.0f, 1e-5);

    // The associate moving alone gives the mesh new matrices too.
    scene.set.animations[0].objects[1].transform.setTranslationAtFrameIndex(15, 0, 0, 0, KeyFrameSequence::Linear);
    scene.set.animations[0].objects[1].transform.setTranslationAtFrameIndex(16, 0, 0, -1, KeyFrameSequence::Linear);
    scene.set.cacheAllWorldTransforms();
    changing.push_back(16);
    EXPECT_EQ(scene.meshCache().cachedFrames, changing);
    ASSERT_TRUE(scene.set.getAnimatedTransform(0, 0, 1.6, m, false, false));
    EXPECT_NEAR(m.m[14], 6.0f, 1e-5);
}

// What is not a rigid skin that can be posed leaves the mesh's world cache its own.
TEST(RigidSkinFolding, OnlyAPosableRigidSkinIsFolded)
{
    struct Case {
        const char* name;
        void (*spoil)(RigidFoldScene&);
        bool logged;
    };
    const Case cases[] = {
        {"not rigid", [](RigidFoldScene& s) { static_cast<AnimationDeformerSkeleton*>(s.set.deformer(0))->rigid = false; }, false},
        {"no deformer", [](RigidFoldScene& s) { s.set.animations[0].objects[0].deformer = -1; }, false},
        {"deformer past the list", [](RigidFoldScene& s) { s.set.animations[0].objects[0].deformer = 7; }, false},
        {"joint past the take", [](RigidFoldScene& s) { s.cluster().linkIndex = 3; }, true},
        {"bind matrix past the table", [](RigidFoldScene& s) { s.cluster().baseMatrix = 40; }, true},
        {"additive without associate",
         [](RigidFoldScene& s) {
             s.cluster().linkMode = 1;
             s.cluster().associateIndex = -1;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidFoldScene scene;
        c.spoil(scene);
        AnimLogWatch log;
        scene.set.cacheAllWorldTransforms();
        EXPECT_EQ(scene.meshCache().cachedFrames, std::vector<uint32_t>{0});
        matrix m;
        ASSERT_TRUE(scene.set.getAnimatedTransform(0, 0, 0.5, m, false, false));
        EXPECT_FLOAT_EQ(m.m[12], 0.0f);
        EXPECT_FLOAT_EQ(m.m[14], 3.0f);
        EXPECT_EQ(log.text().find("rigid skin") != std::string::npos, c.logged);
    }
}

}  // namespace
}  // namespace qorv
