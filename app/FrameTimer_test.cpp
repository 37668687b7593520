/*
 * Exercises the frame timer against a fake timing source, whose clock, GPU results and query stack
 * the tests set by hand, and then against the real device. The fake-based tests run whole frames
 * through a helper and compare the timer's public fields with the fake's record of created,
 * running and destroyed queries. Because a result is read at the end of a later frame, a GPU time
 * can show up only from the second frame on. The device tests expect no fixed durations, since
 * real timings vary.
 */
#include "app/FrameTimer.h"

#include <gtest/gtest.h>

#include "app/TimingSource_testutil.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

namespace qorv {
namespace {

using testing::FakeTiming;

// GoogleTest builds a new fixture for each test, so the clock, the query stack and the list of
// created queries start afresh, and counts such as created.size() cover one test only.
class FrameTimerTest : public ::testing::Test {
protected:
    // One bracketed frame that takes the given CPU time; its GPU query (if any) ends
    // with gpuSeconds, readable at once when ready.
    void frame(FrameTimer& timer, uint64_t cpuNanoseconds, double gpuSeconds = 0.0, bool ready = true)
    {
        // Both values have to be set before the frame runs, because the query takes them when
        // endFrame ends it.
        timing.nextSeconds = gpuSeconds;
        timing.readyOnEnd = ready;
        timer.beginFrame();
        // The clock moves only here while the frame is open, so the CPU time is exact: 2000000
        // ticks at a billion per second give 0.002 s.
        timing.tickNow += cpuNanoseconds;
        timer.endFrame();
    }

    FakeTiming timing;  // outlives the timers of each test
};

TEST_F(FrameTimerTest, WithoutGpuTimingOnlyCpuTimeIsMeasured)
{
    FrameTimer timer(timing);
    frame(timer, 2000000);
    EXPECT_DOUBLE_EQ(0.002, timer.cpuSeconds);
    frame(timer, 5000000);
    EXPECT_DOUBLE_EQ(0.005, timer.getCPUSeconds());
    EXPECT_EQ(0.0, timer.getGPUSeconds());
    // beginFrame returns before createQuery when the source has no GPU timing, so no query object
    // ever exists.
    EXPECT_TRUE(timing.created.empty());
    EXPECT_TRUE(timer.pendingQueries.empty());
    EXPECT_EQ(0u, timer.startTicks);
}

TEST_F(FrameTimerTest, EndingOutsideAFrameChangesNothing)
{
    FrameTimer timer(timing);
    timing.tickNow = 90000000000ull;  // a machine up for a while: not a frame time
    // startTicks is 0 outside a frame, so without the timer's in-frame check this call would
    // report the whole clock value, 90 s, as a frame time.
    timer.endFrame();
    EXPECT_EQ(0.0, timer.cpuSeconds);

    frame(timer, 3000000);
    timing.tickNow += 7000000;
    timer.endFrame();  // the frame already ended
    EXPECT_DOUBLE_EQ(0.003, timer.cpuSeconds);
}

TEST_F(FrameTimerTest, ClearReportsZeroForAFrameThatIsNotDrawn)
{
    timing.gpu = true;
    FrameTimer timer(timing);
    frame(timer, 1000000, 0.004);
    // Two frames are needed: the first leaves its query pending, and the end of the second reads
    // it, which makes gpuSeconds nonzero before the clear.
    frame(timer, 1000000, 0.004);
    ASSERT_GT(timer.gpuSeconds, 0.0);
    // A render attempt clears first; when it then skips drawing, both stay 0.
    timer.clear();
    EXPECT_EQ(0.0, timer.cpuSeconds);
    EXPECT_EQ(0.0, timer.gpuSeconds);
}

TEST_F(FrameTimerTest, GpuResultsLagOneFrameAndQueriesAreRecycled)
{
    timing.gpu = true;
    FrameTimer timer(timing);

    frame(timer, 1000000, 0.010);
    EXPECT_EQ(0.0, timer.gpuSeconds) << "a single pending query is never read";
    EXPECT_EQ(1u, timer.pendingQueries.size());
    EXPECT_EQ(nullptr, timer.query);

    // Frame 2 finds no idle query and creates the second one. From then on each frame reads its
    // predecessor's result and takes over that query: frame 3 ends with 0.020, the value of frame
    // 2.
    for (int i = 2; i <= 10; ++i) {
        frame(timer, 1000000, 0.010 * i);
        EXPECT_DOUBLE_EQ(0.010 * (i - 1), timer.gpuSeconds) << "frame " << i;
        EXPECT_EQ(1u, timer.pendingQueries.size());
    }
    EXPECT_EQ(2u, timing.created.size()) << "two queries take turns";
    EXPECT_EQ(0, timing.stalls);
    EXPECT_TRUE(timing.stack.empty());
}

TEST_F(FrameTimerTest, AFrameNeverWaitsForTheGpu)
{
    timing.gpu = true;
    FrameTimer timer(timing);

    // The GPU falls behind: queries pile up, the last result stays.
    frame(timer, 1000000, 0.001);
    // This frame still reads the first frame's 0.001, which was ready; its own result is the first
    // one held back.
    frame(timer, 1000000, 0.002, false);
    ASSERT_DOUBLE_EQ(0.001, timer.gpuSeconds);
    // Each of these four frames adds a query and reads none, as the oldest, from frame 2, is not
    // ready. With frame 2 that makes five pending.
    for (int i = 3; i <= 6; ++i)
        frame(timer, 1000000, 0.001 * i, false);
    EXPECT_DOUBLE_EQ(0.001, timer.gpuSeconds);
    EXPECT_EQ(5u, timer.pendingQueries.size());
    EXPECT_EQ(0, timing.stalls);

    // Results arrive: one is read per frame, oldest first.
    timing.arriveAll();
    const double expected[] = {0.002, 0.003, 0.004};
    for (double seconds : expected) {
        // Each frame adds one query and reads one, so the backlog stays at five. The new frames
        // are not ready and carry 0.5, a value that would stand out if the order were wrong.
        frame(timer, 1000000, 0.5, false);
        EXPECT_DOUBLE_EQ(seconds, timer.gpuSeconds);
        EXPECT_EQ(5u, timer.pendingQueries.size());
    }
    EXPECT_EQ(0, timing.stalls);
}

TEST_F(FrameTimerTest, WithoutQueriesOrStackRoomOnlyCpuTimeIsMeasured)
{
    timing.gpu = true;
    timing.refuseCreate = true;
    {
        FrameTimer timer(timing);
        frame(timer, 4000000, 0.5);
        // The timer asks for a query again in each frame, and a null one must neither be started
        // nor end up among the pending queries.
        frame(timer, 4000000, 0.5);
        EXPECT_DOUBLE_EQ(0.004, timer.cpuSeconds);
        EXPECT_EQ(0.0, timer.gpuSeconds);
        EXPECT_TRUE(timer.pendingQueries.empty());
    }

    // Somebody else's query fills the stack: it must not be ended by the timer.
    timing.refuseCreate = false;
    // With room for one query, the one started below makes the source refuse the timer's own
    // start.
    timing.stackCapacity = 1;
    rux::Query* other = timing.createQuery();
    ASSERT_TRUE(timing.startQuery(other));
    {
        FrameTimer timer(timing);
        frame(timer, 4000000, 0.5);
        frame(timer, 4000000, 0.5);
        EXPECT_DOUBLE_EQ(0.004, timer.cpuSeconds);
        EXPECT_EQ(0.0, timer.gpuSeconds);
        ASSERT_EQ(1u, timing.stack.size());
        EXPECT_EQ(other, timing.stack[0]);
        EXPECT_TRUE(timing.at(other).running);

        // Room again: the idle query is used.
        timing.endQuery();
        // The refused frames left one created but idle query. This frame starts it, and the next
        // one creates a second and reads 0.25 from the first.
        frame(timer, 4000000, 0.25);
        frame(timer, 4000000, 0.5);
        EXPECT_DOUBLE_EQ(0.25, timer.gpuSeconds);
    }
    // The timer's destructor has already destroyed its own queries, so this one must be the last
    // left.
    timing.destroyQuery(other);
    EXPECT_TRUE(timing.queries.empty());
}

TEST_F(FrameTimerTest, ResetAndDestructionReleaseEveryQuery)
{
    timing.gpu = true;
    {
        FrameTimer timer(timing);
        for (int i = 0; i < 4; ++i)
            frame(timer, 1000000, 0.001, false);
        ASSERT_EQ(4u, timer.pendingQueries.size());
        // None of the four results was ever ready: reset drops the queries without reading them.
        timer.reset();
        EXPECT_TRUE(timing.queries.empty());
        EXPECT_TRUE(timer.pendingQueries.empty());
        EXPECT_EQ(nullptr, timer.query);
        EXPECT_EQ(0.0, timer.cpuSeconds);

        // Reset in the middle of a frame takes the running query off the stack; the
        // frame's end then has nothing to end.
        timer.beginFrame();
        ASSERT_EQ(1u, timing.stack.size());
        timer.reset();
        EXPECT_TRUE(timing.stack.empty());
        // reset also left the frame, so endFrame returns at once and the CPU time stays 0.
        timer.endFrame();
        EXPECT_EQ(0.0, timer.cpuSeconds);

        for (int i = 0; i < 3; ++i)
            frame(timer, 1000000, 0.001, false);
        // Leaves the frame open on purpose, so that the destructor meets three pending queries and
        // a running one.
        timer.beginFrame();
    }
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_TRUE(timing.stack.empty());
}

TEST_F(FrameTimerTest, BeginningTwiceStartsTheQueryOnce)
{
    timing.gpu = true;
    FrameTimer timer(timing);
    timer.beginFrame();
    timing.tickNow += 9000000;
    // The first 9 ms are dropped because the CPU start is taken again, which leaves 1 ms. The
    // query is already running and is not started a second time.
    timer.beginFrame();
    timing.tickNow += 1000000;
    timer.endFrame();
    EXPECT_DOUBLE_EQ(0.001, timer.cpuSeconds);
    EXPECT_TRUE(timing.stack.empty());
    ASSERT_EQ(1u, timing.created.size());
    EXPECT_EQ(1, timing.at(timing.created[0]).starts);
}

// ---- On the device ----

class FrameTimerGpuTest : public rux::test::GpuTest {
protected:
    void bindTarget()
    {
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
    void frame(FrameTimer& timer)
    {
        timer.beginFrame();
        rux::Render::clear(rux::CLEAR_COLOR0, 0.2f, 0.3f, 0.4f, 1.0f);
        timer.endFrame();
    }
    // Declared before the output that is created on it, so it is destroyed after that output.
    rux::Texture mTarget;
    rux::Output mOutput;
};

TEST_F(FrameTimerGpuTest, TimestampsAreReadOnceTheWorkHasFinished)
{
    if (!FrameTimer::reportsGPUTime())
        GTEST_SKIP() << "the device has no timestamp queries";
    bindTarget();
    FrameTimer timer;

    timer.beginFrame();
    // While the frame is open, the timer's query is the device's current one; after endFrame there
    // must be none.
    EXPECT_EQ(timer.query, rux::Render::getQuery());
    rux::Render::clear(rux::CLEAR_COLOR0, 0.2f, 0.3f, 0.4f, 1.0f);
    timer.endFrame();
    EXPECT_EQ(nullptr, rux::Render::getQuery());
    EXPECT_EQ(0.0, timer.gpuSeconds);
    EXPECT_EQ(1u, timer.pendingQueries.size());

    for (int i = 0; i < 3; ++i) {
        // Waiting here, outside the timer, completes the previous frame's work, so the next
        // endFrame finds that result ready and reads it without a wait of its own.
        rux::Render::finish();
        frame(timer);
        EXPECT_EQ(1u, timer.pendingQueries.size()) << "the finished frame's result was read";
        EXPECT_NE(nullptr, timer.query) << "its query waits for the next frame";
        // The duration depends on the hardware, so only its sign is checked.
        EXPECT_GE(timer.gpuSeconds, 0.0);
        EXPECT_EQ(nullptr, rux::Render::getQuery());
    }
    timer.reset();
    EXPECT_EQ(nullptr, timer.query);
}

TEST(FrameTimerDeviceTest, MeasuresCpuTimeWhateverTheDevice)
{
    FrameTimer timer;
    timer.beginFrame();
    // A start of 0 would look the same as being outside a frame to anyone reading this field.
    EXPECT_NE(0u, timer.startTicks);
    timer.endFrame();
    EXPECT_GE(timer.cpuSeconds, 0.0);
    EXPECT_EQ(0u, timer.startTicks);
    // Without GPU timing no query is created; with it, this single frame's query has moved to the
    // pending list.
    if (!FrameTimer::reportsGPUTime()) {
        EXPECT_EQ(nullptr, timer.query);
    }
}

}  // namespace
}  // namespace qorv
