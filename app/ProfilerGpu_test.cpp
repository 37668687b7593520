// The profiler and the frame timer on the device: real timestamp queries on the
// device's query stack.

#include <gtest/gtest.h>

#include "app/FrameTimer.h"
#include "app/Profiler.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Query.h"
#include "rux/src/Texture.h"

namespace qorv {
namespace {

// Gives each test a 64 by 64 colour target to clear, so the timestamp queries have real GPU work
// between their start and end.
class ProfilerGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it must be
        // checked here before the render context is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!rux::Render::getContext().timestampQueries)
            GTEST_SKIP() << "the device has no timestamp queries";
        rux::TextureDesc d;
        d.width = 64;
        d.height = 64;
        d.format = rux::PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        ASSERT_TRUE(mTarget.create(d));
        ASSERT_TRUE(mOutput.create(&mTarget, nullptr));
        rux::Render::setOutput(&mOutput);
    }
    static void work() { rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0.25f, 0.125f, 1.0f); }

    rux::Texture mTarget;
    rux::Output mOutput;
};

TEST_F(ProfilerGpuTest, SectionsAreTimedOnTheGpu)
{
    Profiler profiler;
    for (int frame = 0; frame < 3; ++frame) {
        // The root section and "Clear" each get a query, and the inner one is on top of the stack
        // while the scope is open.
        profiler.beginFrame("Frame", true);
        {
            ScopedProfile scope = profiler.pushScopedGroup("Clear");
            EXPECT_NE(nullptr, rux::Render::getQuery());
            work();
        }
        // This clear lies outside the "Clear" section, so its time counts only towards the root.
        work();
        // With wait, the root's result is waited for and no frame is kept back, which is why
        // nothing is pending after each pass.
        profiler.endFrame(true);
        EXPECT_EQ(nullptr, rux::Render::getQuery());
        EXPECT_EQ(0u, profiler.pendingFrameCount());
    }
    const Profiler::Group root = profiler.takeProfileData(true);
    // Each frame's clear takes GPU time, so every frame counts.
    EXPECT_EQ(3u, root.samples);
    EXPECT_GT(root.gpuTime, 0.0);
    ASSERT_EQ(1u, root.children.size());
    EXPECT_STREQ("Clear", root.children[0].name);
    EXPECT_EQ(3u, root.children[0].samples);
    EXPECT_GE(root.children[0].gpuTime, 0.0);
}

TEST_F(ProfilerGpuTest, FramesLeftPendingAreCollectedLater)
{
    Profiler profiler;
    for (int frame = 0; frame < 4; ++frame) {
        profiler.beginFrame("Frame", true);
        profiler.pushGroup("Clear");
        work();
        profiler.popGroup(false);
        profiler.endFrame(false);
        EXPECT_GE(profiler.pendingFrameCount(), 1u);
        // Finishing here makes this frame's results ready for the next endFrame, which then
        // collects it while keeping its own newer frame.
        rux::Render::finish();
    }
    // Every frame but the newest has finished on the GPU.
    EXPECT_EQ(1u, profiler.pendingFrameCount());
    profiler.flushQueryBuffers();
    EXPECT_EQ(0u, profiler.pendingFrameCount());
}

TEST_F(ProfilerGpuTest, DeepNestingInsideAFrameTimerKeepsTheQueryStackPaired)
{
    rux::test::ReportCapture reports;
    FrameTimer timer;
    Profiler profiler;
    timer.beginFrame();
    rux::Query* timerQuery = rux::Render::getQuery();
    ASSERT_NE(nullptr, timerQuery);

    profiler.beginFrame("Frame", true);
    // With the root already open, 31 of these 40 pushes are measured and 9 are only counted. The
    // pops below first use up those 9, then close the 31, so the root is still open for endFrame.
    for (int i = 0; i < 40; ++i)
        profiler.pushGroup("Level");
    work();
    for (int i = 0; i < 40; ++i)
        profiler.popGroup(false);
    profiler.endFrame(true);
    // Had a query been ended that was never begun, the timer's own query would have been taken off
    // the stack here.
    EXPECT_EQ(timerQuery, rux::Render::getQuery()) << "the profiler ended only its own queries";

    timer.endFrame();
    EXPECT_EQ(nullptr, rux::Render::getQuery());
    EXPECT_EQ(1u, timer.pendingQueries.size());
    const Profiler::Group root = profiler.takeProfileData(false);
    EXPECT_EQ(1u, root.samples);
    // The timer holds one level, so the device refused the deepest measured section's
    // query; that section is timed on the CPU only.
    EXPECT_TRUE(reports.contains("query stack overflow")) << reports.all();
}

}  // namespace
}  // namespace qorv
