#include "scene/HistoryExtra.h"

#include "scene/camera/CameraSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct TrackTest : ::testing::Test {
    void SetUp() override
    {
        History::getAndClearHint();
        History::getAndClearSecondaryHint();
        scene = new Scene();
        second = new CameraSceneObject(scene.get());
        second->name = "Second";
        scene->addObject(second);
        track = new HistoryExtra(Serializer::HintSecondaryHistoryA, 200);
        track->provider = [this]() {
            std::vector<SceneObject*> cameras;
            scene->findObjectsByType(cameras, CameraSceneObject::kType);
            return cameras;
        };
        track->init();
    }
    void TearDown() override
    {
        track = nullptr;
        second = nullptr;
        scene = nullptr;
        History::getAndClearHint();
        EventQueue::clearEvents();
    }
    SmartReference<Scene> scene;
    SmartReference<CameraSceneObject> second;
    SmartReference<HistoryExtra> track;
};

TEST_F(TrackTest, MovingOneCameraAddsOneStepAndUndoPutsItBack)
{
    ASSERT_EQ(track->getStateCount(), 1u);
    EXPECT_FALSE(track->pushIfModified());  // nothing moved

    scene->camera->setPosition(vec4(5, 0, 0, 1));
    History::setUndoHint("Move Camera");
    ASSERT_TRUE(track->pushIfModified());
    EXPECT_EQ(track->getStateCount(), 2u);
    // The moved camera got a real state, the other a copy.
    const auto list = track->getStateList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].label, "Initial State");
    EXPECT_EQ(list[1].label, "Move Camera");
    EXPECT_FALSE(list[1].copy);

    ASSERT_TRUE(track->revert(-1));
    EXPECT_NEAR(scene->camera->getPosition().x, 0.0f, 1e-6f);
    EXPECT_FALSE(track->revert(-1));  // nothing before the first step
    ASSERT_TRUE(track->revert(1));
    EXPECT_NEAR(scene->camera->getPosition().x, 5.0f, 1e-6f);
    EXPECT_TRUE(track->revert(0));
}

TEST_F(TrackTest, StepsOfDeletedCamerasAreInactiveAndSkipped)
{
    second->setPosition(vec4(1, 0, 0, 1));
    ASSERT_TRUE(track->pushIfModified());  // step 1: only the second camera
    scene->camera->setPosition(vec4(2, 0, 0, 1));
    ASSERT_TRUE(track->pushIfModified());  // step 2: the main camera
    second->setPosition(vec4(3, 0, 0, 1));
    ASSERT_TRUE(track->pushIfModified());  // step 3: only the second camera

    scene->root->removeChild(second.get());
    EXPECT_EQ(track->getInactiveHistories().size(), 1u);
    const auto list = track->getStateList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[1].copy);   // "(Inactive)": only a gone camera changed
    EXPECT_FALSE(list[2].copy);
    EXPECT_TRUE(list[3].copy);

    // Step 3 changed only the gone camera: undoing it lands on step 2, the main
    // camera's own move; the next undo passes over step 1 to the start.
    ASSERT_TRUE(track->revert(-1));
    EXPECT_NEAR(scene->camera->getPosition().x, 2.0f, 1e-6f);
    EXPECT_EQ(track->getCurrentStateIndex(), 2);
    ASSERT_TRUE(track->revert(-1));
    EXPECT_NEAR(scene->camera->getPosition().x, 0.0f, 1e-6f);
    EXPECT_EQ(track->getCurrentStateIndex(), 0);
}

TEST_F(TrackTest, AnObjectAddedLaterJoinsInStep)
{
    SmartReference<CameraSceneObject> late(new CameraSceneObject(scene.get()));
    scene->addObject(late);
    EXPECT_FALSE(track->pushIfModified());  // its first state is not a change
    scene->camera->setPosition(vec4(1, 0, 0, 1));
    ASSERT_TRUE(track->pushIfModified());
    EXPECT_EQ(track->getStateCount(), 2u);
    EXPECT_EQ(track->getStateList().size(), 2u);

    HistoryExtra empty(Serializer::HintSecondaryHistoryB, 0);
    EXPECT_TRUE(empty.revert(0));
    EXPECT_FALSE(empty.pushIfModified());
}

TEST_F(TrackTest, TheObjectTrackKeepsOutlineStateAcrossMainUndo)
{
    HistoryExtra objects(Serializer::HintSecondaryHistoryB, 0);
    objects.provider = [this]() {
        std::vector<SceneObject*> all;
        scene->forObjects([&](SceneObject* o) { all.push_back(o); });
        return all;
    };
    objects.init();
    scene->sky->flags |= SceneObject::FlagCollapsed;
    ASSERT_TRUE(objects.pushIfModified());
    scene->sky->flags &= ~SceneObject::FlagCollapsed;  // as a main undo re-reading it would leave it
    ASSERT_TRUE(objects.revert(0));
    EXPECT_TRUE(scene->sky->flags & SceneObject::FlagCollapsed);
}

// Many objects, some gone (their histories lie between the present ones in key order),
// some new, one provided twice and a null: every present object gets its own outline
// state back, and the one-state histories of the object track stay at one state.
TEST_F(TrackTest, TheObjectTrackMatchesEveryObjectToItsOwnHistory)
{
    std::vector<SmartReference<GroupSceneObject>> objects;
    for (int i = 0; i < 40; ++i) {
        SmartReference<GroupSceneObject> o(new GroupSceneObject(scene.get()));
        o->name = "O" + std::to_string(i);
        scene->addObject(o);
        objects.push_back(o);
    }
    std::vector<SceneObject*> provided;
    HistoryExtra track(Serializer::HintSecondaryHistoryB, 0);
    track.provider = [&provided]() { return provided; };
    auto provideEveryObject = [&] {
        provided.clear();
        scene->forObjects([&](SceneObject* o) { provided.push_back(o); });
    };
    provideEveryObject();
    track.init();
    const size_t first = track.histories.size();
    EXPECT_EQ(first, provided.size());

    // Every third object leaves, two new ones arrive; collapse every other present one.
    for (size_t i = 0; i < objects.size(); i += 3)
        scene->root->removeChild(objects[i].get());
    for (int i = 0; i < 2; ++i) {
        SmartReference<GroupSceneObject> o(new GroupSceneObject(scene.get()));
        o->name = "New" + std::to_string(i);
        scene->addObject(o);
        objects.push_back(o);
    }
    provideEveryObject();
    provided.push_back(provided[3]);
    provided.push_back(nullptr);
    std::vector<SceneObject*> collapsed;
    for (size_t i = 0; i < provided.size(); i += 2)
        if (provided[i]) {
            provided[i]->flags |= SceneObject::FlagCollapsed;
            collapsed.push_back(provided[i]);
        }
    ASSERT_TRUE(track.pushIfModified());
    EXPECT_EQ(track.histories.size(), first + 2);
    EXPECT_EQ(track.getInactiveHistories().size(), (objects.size() - 2 + 2) / 3);
    EXPECT_FALSE(track.pushIfModified());

    // As a main undo re-reading the objects would leave them.
    for (SceneObject* o : provided)
        if (o)
            o->flags &= ~SceneObject::FlagCollapsed;
    ASSERT_TRUE(track.revert(0));
    for (SceneObject* o : provided) {
        if (!o)
            continue;
        const bool expected = std::find(collapsed.begin(), collapsed.end(), o) != collapsed.end();
        EXPECT_EQ((o->flags & SceneObject::FlagCollapsed) != 0, expected) << o->name;
    }
    for (const auto& [key, history] : track.histories)
        EXPECT_EQ(history->getStateCount(), 1u);
}

}  // namespace
