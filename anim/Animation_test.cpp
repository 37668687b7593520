#include "anim/Animation.h"

#include "anim/AnimTestSupport.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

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
        Animation::RefreshStreamedAnimationHook = [](Scene* scene) {
            ++sAnimationWorld->poses;
            sAnimationWorld->lastPosed = scene;
        };
        AppClockTest::reset();
        AppClockTest::tickAt(mNow, 0.0f);
    }
    void TearDown() override
    {
        Animation::SceneOfEditorHook = nullptr;
        Animation::TimelineOfSceneHook = nullptr;
        Animation::RefreshStreamedAnimationHook = nullptr;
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
