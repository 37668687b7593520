#include "bake/BakerQueue.h"

#include "bake/BakerSceneObjects.h"
#include "scene/Scene.h"

#include "bake/engine/Baker.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace qorv {
namespace {

class BakerQueueTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() {
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }
};

// Queued bakes run one after another, one budget a call, each completing once; a
// cancelled bake leaves the queue without completing; a paused queue does nothing; one
// project's cancel or destruction leaves the other's items queued.
TEST_F(BakerQueueTest, RunsQueuedBakesInOrderPausesAndCancelsPerProject) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    SmartReference<BakerSceneObject> other(new BakerSceneObject(scene.get()));
    BakerPass* wireframe = project->findMap("Wireframe");
    std::string completed;
    auto makeState = [&](const char* name, std::vector<BakerPass*> passes) {
        BakerDesc desc;
        desc.outputPath = std::string(std::getenv("HOME")) + "/" + name + ".png";
        desc.width = desc.height = 16;
        desc.onComplete = [&completed, name] { completed += name; };
        return SmartReference<BakerState>(new BakerState(desc, {}, passes));
    };
    auto runQueue = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!BakerQueue::process(BakerQueue::defaultBudget())) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the queued bakes did not finish";
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    EXPECT_TRUE(BakerQueue::process(BakerQueue::defaultBudget()));
    BakerQueue::add(project.get(), makeState("a", {wireframe}));
    BakerQueue::add(project.get(), makeState("b", {wireframe}));
    BakerQueue::add(nullptr, makeState("ignored", {wireframe}));
    BakerQueue::add(project.get(), makeState("nomaps", {}));
    EXPECT_EQ(BakerQueue::size(), 2u);
    EXPECT_EQ(BakerQueue::progressString(), "Baking 2 maps...");

    BakerQueue::setPaused(true);
    EXPECT_FALSE(BakerQueue::process(BakerQueue::defaultBudget()));
    EXPECT_EQ(BakerQueue::progress(), 0.0f);
    BakerQueue::setPaused(false);
    runQueue();
    EXPECT_EQ(completed, "ab");
    EXPECT_EQ(BakerQueue::progressString(), "");

    BakerQueue::add(other.get(), makeState("c", {wireframe}));
    BakerQueue::add(project.get(), makeState("d", {wireframe}));
    BakerQueue::add(other.get(), makeState("e", {wireframe}));
    BakerQueue::process(BakerQueue::defaultBudget());
    // One project's cancel zeroes the shared count although the other's items go on.
    EXPECT_TRUE(BakerQueue::cancel(other.get()));
    EXPECT_FALSE(BakerQueue::cancel(other.get()));
    EXPECT_EQ(BakerQueue::size(), 1u);
    EXPECT_EQ(BakerQueue::progressString(), "");
    EXPECT_TRUE(BakerQueue::holds(project.get()));

    // A project going away takes its items with it.
    BakerQueue::add(other.get(), makeState("f", {other->findMap("Wireframe")}));
    project = nullptr;
    EXPECT_EQ(BakerQueue::size(), 1u);
    runQueue();
    EXPECT_EQ(completed, "abf");
    BakerQueue::cancel(nullptr);
}

// The status bar is drawn again only when the program sees a change: the shown stamp
// moves as a bake is queued, paused, advances and ends, and an empty queue shows as it
// did before the bake.
TEST_F(BakerQueueTest, TheShownStampMovesWithEveryChangeTheStatusBarShows) {
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    BakerDesc desc;
    desc.outputPath = std::string(std::getenv("HOME")) + "/shown.png";
    desc.width = desc.height = 16;
    desc.samples = 4;
    const uint64_t idle = BakerQueue::shownStamp();
    BakerQueue::add(project.get(), SmartReference<BakerState>(new BakerState(desc, {}, {project->findMap("Wireframe")})));
    const uint64_t queued = BakerQueue::shownStamp();
    EXPECT_NE(queued, idle);
    BakerQueue::setPaused(true);
    EXPECT_NE(BakerQueue::shownStamp(), queued);
    BakerQueue::setPaused(false);
    EXPECT_EQ(BakerQueue::shownStamp(), queued);

    uint64_t last = queued;
    bool advanced = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!BakerQueue::process(BakerQueue::defaultBudget())) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the bake did not finish";
        advanced = advanced || BakerQueue::shownStamp() != queued;
        last = BakerQueue::shownStamp();
    }
    EXPECT_TRUE(advanced) << "the bar's progress never showed";
    EXPECT_NE(BakerQueue::shownStamp(), last) << "the bake's end leaves the field as its last step showed it";
    EXPECT_EQ(BakerQueue::shownStamp(), idle);

    // Maps without a texture yet are baked one after another; the field counts them all.
    BakerQueue::add(project.get(), SmartReference<BakerState>(new BakerState(
                                       desc, {}, {project->findMap("Wireframe"), project->findMap("UV Island")})));
    EXPECT_EQ(BakerQueue::progressString(), "Baking 2 maps...");
    BakerQueue::cancel(nullptr);
}

}  // namespace
}  // namespace qorv
