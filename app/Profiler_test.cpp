/*
 * Checks a profiler of nested CPU and GPU sections against a fake clock and query device, so
 * expected times follow from chosen numbers. A test opens a frame, pushes and pops sections while
 * it moves the clock by hand, ends the frame, then takes the merged tree of groups and compares
 * names, times and sample counts. The fixture's timing object is the shared state: it supplies the
 * clock and the GPU results, and it records live queries, the query stack, stalls and debug
 * groups, which tests inspect for leftovers. GPU results have to be set before the pop that ends
 * the query.
 */
#include "app/Profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/TimingSource_testutil.h"

namespace qorv {
namespace {

using testing::FakeTiming;
using testing::LogTail;

// GoogleTest builds a new fixture for each test, so the clock, flags and recorded queries start
// fresh. Loops inside one test share them, so each pass sets the flags it depends on.
class ProfilerTest : public ::testing::Test {
protected:
    // A section taking the given microseconds; its GPU query (if any) ends with gpuSeconds.
    void section(Profiler& profiler, const char* name, int64_t microseconds, double gpuSeconds = 0.0)
    {
        profiler.pushGroup(name);
        // The clock moves only while the section is open, so its CPU time is exactly the given
        // amount.
        timing.microNow += microseconds;
        timing.nextSeconds = gpuSeconds;
        profiler.popGroup(false);
    }
    // Ends a frame whose root measured the given extra microseconds and GPU seconds.
    void endFrame(Profiler& profiler, bool wait, int64_t microseconds = 1000, double gpuSeconds = 0.01)
    {
        // This time passes after closed sections, so it counts for the root and for whatever is
        // still open. It also keeps the root above zero, since a frame whose root measured nothing
        // is dropped.
        timing.microNow += microseconds;
        timing.nextSeconds = gpuSeconds;
        profiler.endFrame(wait);
    }
    // Searches the direct children only and returns null when the name is missing. The pointer
    // refers into the group passed in, so callers keep the tree in a local variable while they use
    // it.
    static const Profiler::Group* child(const Profiler::Group& group, const char* name)
    {
        for (const Profiler::Group& c : group.children)
            if (std::strcmp(c.name, name) == 0)
                return &c;
        return nullptr;
    }
    // Counts levels including the group itself: a leaf gives 1, a root with one child gives 2.
    static uint32_t treeDepth(const Profiler::Group& group)
    {
        uint32_t deepest = 0;
        for (const Profiler::Group& c : group.children)
            deepest = std::max(deepest, treeDepth(c));
        return deepest + 1;
    }

    FakeTiming timing;  // outlives the profilers of each test
};

TEST_F(ProfilerTest, ARepeatedNameUnderOneParentIsOneGroup)
{
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    section(profiler, "A", 3000);
    section(profiler, "B", 1000);
    section(profiler, "A", 2000);
    endFrame(profiler, true);

    // Sections of 3000, 1000 and 2000 us plus endFrame's default 1000 give the root 7000 us, or
    // 0.007 s. A's two runs add up to 5000 us but are one sample, because samples count frames and
    // not pushes.
    const Profiler::Group root = profiler.takeProfileData(false);
    EXPECT_STREQ("Frame", root.name);
    EXPECT_EQ(1u, root.samples);
    EXPECT_DOUBLE_EQ(0.007, root.cpuTime);
    ASSERT_EQ(2u, root.children.size());
    const Profiler::Group* a = child(root, "A");
    ASSERT_NE(nullptr, a);
    EXPECT_DOUBLE_EQ(0.005, a->cpuTime);
    EXPECT_EQ(1u, a->samples);
    ASSERT_NE(nullptr, child(root, "B"));
    // endFrame offered a GPU result of 0.01 s, but GPU timing is off here, so none of it may show
    // up.
    EXPECT_EQ(0.0, root.gpuTime);
}

TEST_F(ProfilerTest, TheSameNameUnderDifferentParentsIsTwoGroups)
{
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    profiler.pushGroup("Scene");
    section(profiler, "Draw", 4000);
    profiler.popGroup(false);
    profiler.pushGroup("Overlay");
    section(profiler, "Draw", 1000);
    profiler.popGroup(false);
    endFrame(profiler, true);

    // Merging by name alone would give a single Draw of 0.005 s instead of 0.004 and 0.001.
    const Profiler::Group root = profiler.takeProfileData(false);
    const Profiler::Group* scene = child(root, "Scene");
    const Profiler::Group* overlay = child(root, "Overlay");
    ASSERT_TRUE(scene && overlay);
    ASSERT_NE(nullptr, child(*scene, "Draw"));
    ASSERT_NE(nullptr, child(*overlay, "Draw"));
    EXPECT_DOUBLE_EQ(0.004, child(*scene, "Draw")->cpuTime);
    EXPECT_DOUBLE_EQ(0.001, child(*overlay, "Draw")->cpuTime);
}

TEST_F(ProfilerTest, AveragesAndBestTimesOverFrames)
{
    Profiler profiler(timing);
    for (int64_t microseconds : {3000, 2000}) {
        profiler.beginFrame("Frame", true);
        section(profiler, "A", microseconds);
        endFrame(profiler, true);
    }
    // Passing true asks for averages: 3000 and 2000 us give 0.0025 s, while the best time keeps
    // the smaller 0.002 s. Passing false returns sums.
    const Profiler::Group root = profiler.takeProfileData(true);
    EXPECT_EQ(2u, root.samples);
    // Frames are numbered from 1, so the second frame has index 2.
    EXPECT_EQ(2, root.lastFrameIndex);
    const Profiler::Group* a = child(root, "A");
    ASSERT_NE(nullptr, a);
    EXPECT_DOUBLE_EQ(0.0025, a->cpuTime);
    EXPECT_DOUBLE_EQ(0.002, a->bestCpuTime);
    EXPECT_EQ(2u, a->samples);
    // No GPU result came in, so the marker stays; a zero would read as an unbeatable best time.
    EXPECT_EQ(Profiler::kNoBestTime, a->bestGpuTime);
}

TEST_F(ProfilerTest, ASectionIsAveragedOverTheFramesItOccurredIn)
{
    Profiler profiler(timing);
    for (int i = 0; i < 10; ++i) {
        profiler.beginFrame("Frame", true);
        // This is the fifth frame, hence the lastFrameIndex of 5 below.
        if (i == 4)
            section(profiler, "Rare", 4000);
        endFrame(profiler, true, 10000);
    }
    const Profiler::Group root = profiler.takeProfileData(true);
    EXPECT_EQ(10u, root.samples);
    EXPECT_NEAR(0.0104, root.cpuTime, 1e-12);  // 10 ms each and 4 ms once
    const Profiler::Group* rare = child(root, "Rare");
    ASSERT_NE(nullptr, rare);
    EXPECT_EQ(1u, rare->samples);
    // Divided by the section's own single sample; spread over all ten frames it would be 0.0004.
    EXPECT_DOUBLE_EQ(0.004, rare->cpuTime);
    EXPECT_EQ(5, rare->lastFrameIndex);
}

TEST_F(ProfilerTest, WithoutWaitTheNewestFrameStaysPending)
{
    for (bool gpu : {false, true}) {
        SCOPED_TRACE(gpu ? "GPU timing" : "CPU timing");
        timing.gpu = gpu;
        // Results are ready as soon as a query ends, so the frame that stays pending below is held
        // back by the profiler's own rule and not by a late result.
        timing.readyOnEnd = true;
        Profiler profiler(timing);
        profiler.beginFrame("Frame", true);
        endFrame(profiler, false);
        EXPECT_EQ(1u, profiler.pendingFrameCount());
        profiler.beginFrame("Frame", true);
        endFrame(profiler, false);
        EXPECT_EQ(1u, profiler.pendingFrameCount());
        EXPECT_EQ(1u, profiler.takeProfileData(false).samples) << "only the older frame was collected";

        profiler.beginFrame("Frame", true);
        endFrame(profiler, true);
        EXPECT_EQ(0u, profiler.pendingFrameCount());
        // Taking the data also clears it. The first frame was handed out above, so this counts the
        // second and third; without the clearing it would be 3.
        EXPECT_EQ(2u, profiler.takeProfileData(false).samples);
        EXPECT_EQ(0, timing.stalls);
    }
    EXPECT_TRUE(timing.queries.empty());
}

TEST_F(ProfilerTest, FramesWithoutMeasuredRootTimeAreDropped)
{
    // The timing mode decides which clock the root is judged by. With GPU timing, 5000 us of CPU
    // time do not save a frame whose GPU result is 0, and a CPU time of 0 does not drop one with a
    // GPU result.
    struct Case {
        const char* what;
        bool gpu;
        int64_t rootMicroseconds;
        double rootGpuSeconds;
        uint32_t samples;
    };
    const Case cases[] = {
        {"CPU timing, root of 0 us", false, 0, 0.0, 0},
        {"CPU timing, root of 1 us", false, 1, 0.0, 1},
        {"GPU timing, GPU result 0", true, 5000, 0.0, 0},
        {"GPU timing, GPU result above 0", true, 0, 0.001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timing.gpu = c.gpu;
        timing.readyOnEnd = true;
        Profiler profiler(timing);
        profiler.beginFrame("Frame", true);
        endFrame(profiler, true, c.rootMicroseconds, c.rootGpuSeconds);
        const Profiler::Group root = profiler.takeProfileData(false);
        EXPECT_EQ(c.samples, root.samples);
        // A dropped frame has to leave the pending list as well, or its queries would stay
        // allocated.
        EXPECT_EQ(0u, profiler.pendingFrameCount());
    }
    EXPECT_TRUE(timing.queries.empty());
}

TEST_F(ProfilerTest, GpuFramesAreCollectedOnlyOnceTheirResultsArrive)
{
    timing.gpu = true;
    // Results now stay outstanding until arriveAll, which lets the test choose when a frame
    // becomes collectable.
    timing.readyOnEnd = false;
    Profiler profiler(timing);
    for (int i = 0; i < 2; ++i) {
        profiler.beginFrame("Frame", true);
        section(profiler, "Shadows", 1000, 0.002);
        endFrame(profiler, false, 1000, 0.005);
    }
    EXPECT_EQ(2u, profiler.pendingFrameCount()) << "the older frame's result has not arrived";
    // Two frames with a root and one section each hold 2 x 2 queries.
    EXPECT_EQ(4u, timing.queries.size());
    EXPECT_EQ(0, timing.stalls);

    timing.arriveAll();
    profiler.beginFrame("Frame", true);
    section(profiler, "Shadows", 1000, 0.002);
    endFrame(profiler, false, 1000, 0.005);
    EXPECT_EQ(1u, profiler.pendingFrameCount());
    EXPECT_EQ(2u, timing.queries.size()) << "collected frames release their queries";
    EXPECT_EQ(0, timing.stalls);

    // The sums cover the two collected frames: 2 x 0.005 s for the root and 2 x 0.002 s for
    // Shadows. The third frame is still pending and adds nothing.
    const Profiler::Group root = profiler.takeProfileData(false);
    EXPECT_EQ(2u, root.samples);
    EXPECT_DOUBLE_EQ(0.010, root.gpuTime);
    const Profiler::Group* shadows = child(root, "Shadows");
    ASSERT_NE(nullptr, shadows);
    EXPECT_DOUBLE_EQ(0.004, shadows->gpuTime);
    EXPECT_DOUBLE_EQ(0.002, shadows->bestGpuTime);
    EXPECT_TRUE(timing.stack.empty());
}

TEST_F(ProfilerTest, WaitingBlocksOnTheSectionsOwnResult)
{
    timing.gpu = true;
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    profiler.pushGroup("Upload");
    profiler.popGroup(true);
    profiler.pushGroup("Draw");
    profiler.popGroup(false);
    // Queries are created in push order: 0 is the root, 1 is Upload and 2 is Draw. Only Upload was
    // popped with a wait, so only its query may have been waited on so far.
    ASSERT_EQ(3u, timing.created.size());
    EXPECT_EQ(1, timing.at(timing.created[1]).waits);
    EXPECT_EQ(0, timing.at(timing.created[2]).waits);
    EXPECT_EQ(0, timing.at(timing.created[0]).waits);
    endFrame(profiler, true);
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_EQ(0u, profiler.pendingFrameCount());
    EXPECT_EQ(1u, profiler.takeProfileData(false).samples) << "the root's wait made its result ready";
}

TEST_F(ProfilerTest, AFrameThatIsOffMeasuresNothingAndDropsPendingFrames)
{
    timing.gpu = true;
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    section(profiler, "A", 1000, 0.001);
    endFrame(profiler, false);
    ASSERT_EQ(1u, profiler.pendingFrameCount());
    ASSERT_FALSE(timing.queries.empty());

    // Forgets the first frame's entries, so the list compared at the end holds the second frame
    // alone.
    timing.debugGroups.clear();
    profiler.beginFrame("Frame", false);
    EXPECT_TRUE(timing.queries.empty()) << "the pending frame's queries were released";
    EXPECT_STREQ("", profiler.currentGroup());
    section(profiler, "A", 1000);
    endFrame(profiler, true);
    EXPECT_EQ(0u, profiler.pendingFrameCount());
    EXPECT_EQ(0u, profiler.takeProfileData(false).samples);
    EXPECT_TRUE(timing.queries.empty());

    // The debug groups are opened either way.
    const std::vector<std::string> expected = {"+Frame", "+A", "-", "-"};
    EXPECT_EQ(expected, timing.debugGroups);
}

TEST_F(ProfilerTest, CurrentGroupNamesTheInnermostOpenSection)
{
    Profiler profiler(timing);
    EXPECT_STREQ("", profiler.currentGroup());
    profiler.beginFrame("Frame", true);
    EXPECT_STREQ("Frame", profiler.currentGroup());
    profiler.pushGroup("Outer");
    profiler.pushGroup("Inner");
    EXPECT_STREQ("Inner", profiler.currentGroup());
    profiler.popGroup(false);
    EXPECT_STREQ("Outer", profiler.currentGroup());
    profiler.popGroup(false);
    endFrame(profiler, true);
    EXPECT_STREQ("", profiler.currentGroup());
}

TEST_F(ProfilerTest, ScopedGroupsCloseAtScopeEndAndNamesAreCut)
{
    Profiler profiler(timing);
    const std::string long100(100, 'x');
    profiler.beginFrame("Frame", true);
    {
        ScopedProfile outer = profiler.pushFormattedScopedGroup("Layer %d of %s", 3, "Base");
        EXPECT_STREQ("Layer 3 of Base", profiler.currentGroup());
        {
            ScopedProfile moved = profiler.pushScopedGroup(long100.c_str());
            // The moved-from object must not close anything. If both closed, the second close
            // would take the outer layer with it and the name checked after this block would be
            // Frame.
            ScopedProfile inner(std::move(moved));  // one close between the two
            timing.microNow += 500;
            EXPECT_EQ(std::string(63, 'x'), profiler.currentGroup());
        }
        EXPECT_STREQ("Layer 3 of Base", profiler.currentGroup());
        {
            ScopedProfile formatted = profiler.pushFormattedScopedGroup("%s%s", long100.c_str(), long100.c_str());
            EXPECT_EQ(std::string(63, 'x'), profiler.currentGroup()) << "the same group as the one above";
        }
    }
    EXPECT_STREQ("Frame", profiler.currentGroup());
    endFrame(profiler, true);

    const Profiler::Group root = profiler.takeProfileData(false);
    ASSERT_EQ(1u, root.children.size());
    const Profiler::Group& layer = root.children[0];
    EXPECT_STREQ("Layer 3 of Base", layer.name);
    // The names of 100 and 200 characters are both cut to the same 63, so they meet in one group.
    // Comparing the uncut names would leave two children here.
    ASSERT_EQ(1u, layer.children.size());
    EXPECT_EQ(std::string(63, 'x'), layer.children[0].name);
    EXPECT_DOUBLE_EQ(0.0005, layer.children[0].cpuTime);
}

TEST_F(ProfilerTest, NestingBeyondTheLimitStaysInBounds)
{
    timing.gpu = true;
    timing.readyOnEnd = true;
    LogTail log;
    Profiler profiler(timing);
    const int kSections = 40;
    profiler.beginFrame("Frame", true);
    for (int i = 0; i < kSections; ++i)
        profiler.pushGroup(("L" + std::to_string(i)).c_str());
    // The root takes one level and L0 to L30 take the other 31, so the nine sections L31 to L39
    // are beyond the limit and start no query.
    EXPECT_EQ(size_t(Profiler::kMaxDepth), timing.stack.size());
    EXPECT_STREQ("L30", profiler.currentGroup()) << "the deepest measured section";
    timing.microNow += 700;
    for (int i = 0; i < kSections; ++i)
        profiler.popGroup(false);
    // The first nine pops belong to the unmeasured sections and must not close a measured one. If
    // they did, the root would already be closed here.
    EXPECT_STREQ("Frame", profiler.currentGroup());
    endFrame(profiler, true);

    const Profiler::Group root = profiler.takeProfileData(false);
    EXPECT_EQ(1u, root.samples);
    EXPECT_EQ(Profiler::kMaxDepth, treeDepth(root));
    const Profiler::Group* deepest = &root;
    while (!deepest->children.empty())
        deepest = &deepest->children[0];
    EXPECT_STREQ("L30", deepest->name);
    EXPECT_DOUBLE_EQ(0.0007, deepest->cpuTime) << "deeper sections' time stays inside it";
    EXPECT_EQ(1, log.count("not measured")) << "reported once per frame";
    EXPECT_TRUE(timing.stack.empty());
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_EQ(0, timing.debugDepth()) << "every level still opens and closes its debug group";
}

TEST_F(ProfilerTest, AFullQueryStackLeavesOtherQueriesAlone)
{
    timing.gpu = true;
    timing.readyOnEnd = true;
    // A frame timer's query takes one level of the device's stack.
    rux::Query* timer = timing.createQuery();
    // Started before the profiler exists, so it lies at the bottom of the stack, beneath the
    // profiler's queries.
    ASSERT_TRUE(timing.startQuery(timer));
    {
        Profiler profiler(timing);
        profiler.beginFrame("Frame", true);
        // Counting from 1 leaves a level for the root, so 31 pushes make 32 nested groups. The
        // timer already holds one of the 32 stack levels, so the innermost group gets no query.
        for (uint32_t i = 1; i < Profiler::kMaxDepth; ++i)
            profiler.pushGroup("Level");
        EXPECT_EQ(size_t(32), timing.stack.size());
        timing.microNow += 100;
        // The innermost pop has no query to end. Ending one anyway would shift each later pop down
        // by a level until the last one stopped the timer.
        for (uint32_t i = 1; i < Profiler::kMaxDepth; ++i)
            profiler.popGroup(false);
        endFrame(profiler, true);
        ASSERT_EQ(1u, timing.stack.size());
        EXPECT_EQ(timer, timing.stack[0]);
        EXPECT_TRUE(timing.at(timer).running) << "no pop of the profiler ended it";

        const Profiler::Group root = profiler.takeProfileData(false);
        EXPECT_EQ(1u, root.samples);
        EXPECT_EQ(Profiler::kMaxDepth, treeDepth(root)) << "the section without a query is still timed";
    }
    // Ends whatever is on top of the stack, which is the timer only because the profiler has
    // removed all its own queries.
    timing.endQuery();
    timing.destroyQuery(timer);
    EXPECT_TRUE(timing.queries.empty());
}

TEST_F(ProfilerTest, FlushingInTheMiddleOfAFrameLeavesTheStackBalanced)
{
    timing.gpu = true;
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    profiler.pushGroup("A");
    profiler.pushGroup("B");
    ASSERT_EQ(3u, timing.stack.size());
    // Discards the open frame too, including queries that are still running. They are ended from B
    // outwards to the root.
    profiler.flushQueryBuffers();
    EXPECT_TRUE(timing.stack.empty()) << "innermost first: no empty levels left behind";
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_STREQ("", profiler.currentGroup());

    // The caller does not know about the flush and carries on: C opens and closes, then B and A
    // are popped. These calls must start no query, yet still close their debug groups, and the
    // interrupted frame yields no sample.
    profiler.pushGroup("C");
    profiler.popGroup(false);
    profiler.popGroup(false);
    profiler.popGroup(false);
    endFrame(profiler, true);
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_EQ(0u, profiler.pendingFrameCount());
    EXPECT_EQ(0u, profiler.takeProfileData(false).samples);
    EXPECT_EQ(0, timing.debugDepth());
}

TEST_F(ProfilerTest, UnbalancedSectionsAreRepairedWithAWarning)
{
    timing.gpu = true;
    timing.readyOnEnd = true;
    LogTail log;
    Profiler profiler(timing);

    // Left open at the end of the frame: closed there, and the frame still counts.
    profiler.beginFrame("Frame", true);
    profiler.pushGroup("Open");
    profiler.pushGroup("AlsoOpen");
    timing.microNow += 2000;
    endFrame(profiler, true);
    EXPECT_TRUE(timing.stack.empty());
    EXPECT_EQ(1, log.count("left open"));

    // A frame never ended is ended by the next one.
    profiler.beginFrame("Frame", true);
    section(profiler, "A", 1000);
    // beginFrame below will close this root, so its GPU result is set by hand. The section left
    // 0.0 there, and a root result of zero would get the frame dropped.
    timing.nextSeconds = 0.01;
    profiler.beginFrame("Frame", true);
    EXPECT_EQ(1, log.count("was not ended"));
    EXPECT_EQ(1u, timing.stack.size());
    endFrame(profiler, true);

    // More pops than pushes, and sections after the root closed.
    profiler.beginFrame("Frame", true);
    // This pop closes the root itself and the next one finds nothing open. nextSeconds was last
    // set to 0.01 by the previous endFrame, so this root still has a time and the frame counts.
    profiler.popGroup(false);
    profiler.popGroup(false);
    EXPECT_EQ(1, log.count("no section is open"));
    section(profiler, "Late", 1000);
    EXPECT_EQ(1, log.count("after the frame's root section closed"));
    endFrame(profiler, true);
    EXPECT_TRUE(timing.stack.empty());

    const Profiler::Group root = profiler.takeProfileData(false);
    // The frame with open sections, the one ended by its successor, that successor, and the one
    // with too many pops.
    EXPECT_EQ(4u, root.samples);
    const Profiler::Group* open = child(root, "Open");
    ASSERT_NE(nullptr, open);
    ASSERT_NE(nullptr, child(*open, "AlsoOpen"));
    // The 2000 us before endFrame and the 1000 us that endFrame adds both fall inside the open
    // section.
    EXPECT_DOUBLE_EQ(0.003, child(*open, "AlsoOpen")->cpuTime) << "closed when the frame ended";
    EXPECT_EQ(nullptr, child(root, "Late"));
    EXPECT_TRUE(timing.queries.empty());
}

TEST_F(ProfilerTest, DestructionReleasesThePendingFramesQueries)
{
    timing.gpu = true;
    {
        Profiler profiler(timing);
        for (int i = 0; i < 3; ++i) {
            profiler.beginFrame("Frame", true);
            section(profiler, "A", 1000);
            endFrame(profiler, false);
        }
        profiler.beginFrame("Frame", true);
        profiler.pushGroup("Open");
        // Three ended frames whose results have not arrived, plus the one still open.
        EXPECT_EQ(4u, profiler.pendingFrameCount());
    }
    // The destructor has to end the running queries of the open frame as well as release those of
    // the ended ones.
    EXPECT_TRUE(timing.queries.empty());
    EXPECT_TRUE(timing.stack.empty());
}

}  // namespace
}  // namespace qorv
