#include "bake/BakerQueue.h"

#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassWireframe.h"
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
// cancelled bake leaves the queue without completing.
TEST_F(BakerQueueTest, RunsQueuedBakesInOrderAndCancels) {
    Baker baker;
    BakerPassWireframe wireframe;
    std::string completed;
    auto makeState = [&](const char* name) {
        BakerDesc desc;
        desc.outputPath = std::string(std::getenv("HOME")) + "/" + name + ".png";
        desc.width = desc.height = 16;
        desc.onComplete = [&completed, name] { completed += name; };
        return SmartReference<BakerState>(new BakerState(desc, {}, {&wireframe}));
    };
    BakerQueue::add(&baker, makeState("a"));
    BakerQueue::add(&baker, makeState("b"));
    BakerQueue::add(nullptr, makeState("ignored"));
    EXPECT_EQ(BakerQueue::size(), 2u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!BakerQueue::process(BakerQueue::defaultBudget())) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the queued bakes did not finish";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(completed, "ab");

    BakerQueue::add(&baker, makeState("c"));
    BakerQueue::process(BakerQueue::defaultBudget());
    BakerQueue::cancel(nullptr);
    EXPECT_EQ(BakerQueue::size(), 0u);
    EXPECT_TRUE(BakerQueue::process(BakerQueue::defaultBudget()));
    EXPECT_EQ(completed, "ab");
}

}  // namespace
}  // namespace qorv
