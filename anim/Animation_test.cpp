#include "anim/Animation.h"

#include "anim/AnimTestSupport.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qorv {
namespace {

// Two stand-in scenes and an editor, only ever compared as addresses: the scene model
// sits above this library, and the hooks are all the driver knows of it.
struct AnimationDriverWorld {
    int sceneA = 0, sceneB = 0, editor = 0;
    Timeline timelineA, timelineB;
    Scene* current = nullptr;
    int poses = 0;
    Scene* lastPosed = nullptr;
    // What the object and material hooks were asked: time and force of each call.
    std::vector<std::pair<float, bool>> objectPoses, materialPoses;
    // The key rewrites asked for: the frame, and the poses of objects and materials made
    // before it in that tick.
    struct Rewrite {
        uint32_t frame;
        size_t objectPosesBefore, materialPosesBefore;
    };
    std::vector<Rewrite> rewrites;
    // The frames the cameras were aimed at, and the object poses made before each.
    std::vector<std::pair<uint32_t, size_t>> aims;
};
AnimationDriverWorld* sAnimationWorld = nullptr;

class AnimationDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        sAnimationWorld = &mWorld;
        mWorld.current = a();
        Animation::SceneOfEditorHook = [](const Editor*) { return sAnimationWorld->current; };
        Animation::TimelineOfSceneHook = [](Scene* scene) {
            return scene == reinterpret_cast<Scene*>(&sAnimationWorld->sceneA) ? &sAnimationWorld->timelineA
                                                                                : &sAnimationWorld->timelineB;
        };
        Animation::PoseObjectsHook = [](Scene* scene, float time, bool force) {
            ++sAnimationWorld->poses;
            sAnimationWorld->lastPosed = scene;
            sAnimationWorld->objectPoses.emplace_back(time, force);
        };
        Animation::PoseMaterialsHook = [](Scene*, const Timeline& timeline, bool force) {
            sAnimationWorld->materialPoses.emplace_back(timeline.currentTime(), force);
        };
        Animation::RewriteEditedKeysHook = [](Scene*, uint32_t frame) {
            sAnimationWorld->rewrites.push_back(
                {frame, sAnimationWorld->objectPoses.size(), sAnimationWorld->materialPoses.size()});
        };
        Animation::AimCamerasHook = [](Scene*, uint32_t frame) {
            sAnimationWorld->aims.emplace_back(frame, sAnimationWorld->objectPoses.size());
        };
        AppClockTest::reset();
        AppClockTest::tickAt(mNow, 0.0f);
    }
    void TearDown() override
    {
        Animation::SceneOfEditorHook = nullptr;
        Animation::TimelineOfSceneHook = nullptr;
        Animation::PoseObjectsHook = nullptr;
        Animation::PoseMaterialsHook = nullptr;
        Animation::RewriteEditedKeysHook = nullptr;
        Animation::AimCamerasHook = nullptr;
        AppClockTest::reset();
        sAnimationWorld = nullptr;
    }
    Scene* a() { return reinterpret_cast<Scene*>(&mWorld.sceneA); }
    Scene* b() { return reinterpret_cast<Scene*>(&mWorld.sceneB); }
    Editor* editor() { return reinterpret_cast<Editor*>(&mWorld.editor); }
    void tick(double step)
    {
        mNow += step;
        AppClockTest::tickAt(mNow, -1.0f);
        Animation::update(editor());
    }

    AnimationDriverWorld mWorld;
    double mNow = 500.0;
};

TEST_F(AnimationDriver, PlaybackAdvancesAndPosesOnlyWhenTheTimeChanges)
{
    tick(0.1);  // never posed yet
    EXPECT_EQ(mWorld.poses, 1);
    tick(0.1);  // stopped: the same time
    EXPECT_EQ(mWorld.poses, 1);
    EXPECT_FALSE(Animation::isPlaying(editor()));

    mWorld.timelineA.playSequence(true);
    EXPECT_TRUE(Animation::isPlaying(editor()));
    tick(1.0 / 60.0);
    EXPECT_GT(mWorld.timelineA.time, 0.0f);
    EXPECT_EQ(mWorld.poses, 2);

    mWorld.timelineA.stopPlayback();
    const int before = mWorld.poses;
    tick(0.1);  // the stop snapped to a whole frame: a new time once
    tick(0.1);
    EXPECT_LE(mWorld.poses, before + 1);

    mWorld.timelineA.setCurrentFrame(40);  // set between ticks
    tick(0.1);
    EXPECT_EQ(mWorld.lastPosed, a());
    const int afterJump = mWorld.poses;
    mWorld.timelineB.setCurrentFrame(40);
    mWorld.current = b();  // another scene at the same time
    tick(0.1);
    EXPECT_EQ(mWorld.poses, afterJump + 1);
    EXPECT_EQ(mWorld.lastPosed, b());
    EXPECT_FALSE(Animation::isPlaying(editor()));
}

// Materials follow the time on every tick (one rebuilt since re-applies its keys);
// objects only when the time moved; a refresh forces both.
TEST_F(AnimationDriver, MaterialsEveryTickObjectsOnATimeChangeRefreshForcesBoth)
{
    mWorld.timelineA.setCurrentFrame(3);
    tick(0.1);
    mWorld.objectPoses.clear();
    mWorld.materialPoses.clear();
    tick(0.1);
    EXPECT_TRUE(mWorld.objectPoses.empty()) << "the time did not move";
    ASSERT_EQ(mWorld.materialPoses.size(), 1u);
    EXPECT_FALSE(mWorld.materialPoses[0].second);

    mWorld.timelineA.setCurrentFrame(12);
    tick(0.1);
    const float at12 = mWorld.timelineA.currentTime();
    ASSERT_EQ(mWorld.objectPoses.size(), 1u);
    EXPECT_EQ(mWorld.objectPoses[0], std::make_pair(at12, false));
    EXPECT_EQ(mWorld.materialPoses.back(), std::make_pair(at12, false));

    Animation::refreshAnimationStatesForAll(a());
    ASSERT_EQ(mWorld.objectPoses.size(), 2u);
    EXPECT_EQ(mWorld.objectPoses[1], std::make_pair(at12, true));
    EXPECT_EQ(mWorld.materialPoses.back(), std::make_pair(at12, true));
    Animation::refreshAnimationStatesForAll(nullptr);
    EXPECT_EQ(mWorld.objectPoses.size(), 2u);
}

// Every tick rewrites the keys of the current frame from the user's edits, whether or not
// the time moves, and before anything is posed: a pose first would put the old values back.
TEST_F(AnimationDriver, EditedKeysAreRewrittenEveryTickBeforeAnythingIsPosed)
{
    // The frame set before each tick (7 twice: the second tick does not move the time).
    const uint32_t frames[] = {7, 7, 9};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        mWorld.timelineA.setCurrentFrame(frames[i]);
        const size_t objectPoses = mWorld.objectPoses.size(), materialPoses = mWorld.materialPoses.size();
        tick(0.1);
        ASSERT_EQ(mWorld.rewrites.size(), i + 1);
        EXPECT_EQ(mWorld.rewrites[i].frame, frames[i]);
        EXPECT_EQ(mWorld.rewrites[i].objectPosesBefore, objectPoses) << "no object posed before it in its tick";
        EXPECT_EQ(mWorld.rewrites[i].materialPosesBefore, materialPoses) << "no material posed before it";
    }
    EXPECT_EQ(mWorld.objectPoses.size(), 2u) << "posed at frames 7 and 9 only";
    EXPECT_EQ(mWorld.materialPoses.size(), 3u);
    // The cameras are aimed on the posing ticks alone, once their objects are posed.
    const std::vector<std::pair<uint32_t, size_t>> aims = {{7, 1}, {9, 2}};
    EXPECT_EQ(mWorld.aims, aims);
    mWorld.current = nullptr;
    tick(0.1);
    EXPECT_EQ(mWorld.rewrites.size(), 3u) << "nothing without a scene";
}

TEST_F(AnimationDriver, NothingWithoutAScene)
{
    mWorld.current = nullptr;
    tick(0.1);
    EXPECT_EQ(mWorld.poses, 0);
    EXPECT_FALSE(Animation::isPlaying(editor()));
    EXPECT_FALSE(Animation::isPlaying(nullptr));
    Animation::SceneOfEditorHook = nullptr;
    mWorld.current = a();
    mWorld.timelineA.playSequence(true);
    tick(0.1);
    EXPECT_EQ(mWorld.poses, 0);
    EXPECT_EQ(mWorld.timelineA.time, 0.0f);
}

}  // namespace
}  // namespace qorv
