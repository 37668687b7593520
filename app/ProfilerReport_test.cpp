/*
 * Checks how accumulated profile trees are taken, averaged, sorted, logged and converted to JSON.
 * Some tests build groups by hand, so the sums and sample counts are exact; others record frames
 * through a Profiler on a fake clock that moves only when the test advances it. Those frames end
 * with wait, so their results are in the tree before it is taken. Taking the tree empties the
 * profiler, and the log report does the same, so each tree can be examined only once.
 */
#include "app/Profiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "app/TimingSource_testutil.h"

namespace qorv {
namespace {

using testing::FakeTiming;
using testing::LogTail;

// Times are in seconds. The name array starts zeroed and at most 63 characters are copied, so the
// name stays terminated.
Profiler::Group makeGroup(const char* name, double cpu, double gpu, uint32_t samples = 1)
{
    Profiler::Group group;
    std::strncpy(group.name, name, Profiler::kNameLength - 1);
    group.cpuTime = cpu;
    group.gpuTime = gpu;
    group.samples = samples;
    return group;
}

// Joins the children's names in their current order, so one string comparison checks a whole
// sorted level.
std::string names(const Profiler::Group& group)
{
    std::string out;
    for (const Profiler::Group& child : group.children)
        out += std::string(out.empty() ? "" : " ") + child.name;
    return out;
}

TEST(ProfilerReportTest, TakingTheDataStartsAnEmptyTree)
{
    FakeTiming timing;
    Profiler profiler(timing);
    // Only the averaging pass could divide by the zero sample count; the other pass checks that
    // plain sums start at zero too.
    for (bool average : {false, true}) {
        SCOPED_TRACE(average ? "averaged" : "sums");
        const Profiler::Group nothing = profiler.takeProfileData(average);
        EXPECT_EQ(0u, nothing.samples);
        EXPECT_EQ(0.0, nothing.cpuTime) << "nothing accumulated is not 0 / 0";
        EXPECT_EQ(0.0, nothing.gpuTime);
    }

    profiler.beginFrame("Paint Frame", true);
    profiler.pushGroup("Layer");
    // The clock has to move: a frame timed on the CPU whose root starts and ends at the same
    // microsecond is dropped without being accumulated.
    timing.microNow += 1000;
    profiler.popGroup(false);
    // Without wait, this newest frame would be kept pending and the tree taken next would be
    // empty.
    profiler.endFrame(true);
    const Profiler::Group taken = profiler.takeProfileData(true);
    EXPECT_STREQ("Paint Frame", taken.name);
    EXPECT_EQ(1u, taken.children.size());

    const Profiler::Group again = profiler.takeProfileData(false);
    EXPECT_STREQ("", again.name);
    EXPECT_EQ(0u, again.samples);
    EXPECT_EQ(0, again.lastFrameIndex) << "frame numbering restarts";
    EXPECT_EQ(Profiler::kNoBestTime, again.bestCpuTime);
    EXPECT_TRUE(again.children.empty());
}

TEST(ProfilerReportTest, ChildrenAreSortedByTheirLargerTimeAtEveryLevel)
{
    Profiler::Group root = makeGroup("Frame", 1.0, 0.0);
    // The larger times are 1, 9 and 5 ms, so a sort by CPU time alone would wrongly put cpuLarge
    // first.
    root.children.push_back(makeGroup("cpuSmall", 0.001, 0.0));
    root.children.push_back(makeGroup("gpuLarge", 0.001, 0.009));
    root.children.push_back(makeGroup("cpuLarge", 0.005, 0.002));
    Profiler::Group& nested = root.children[0];
    nested.children.push_back(makeGroup("b", 0.001, 0.0));
    nested.children.push_back(makeGroup("a", 0.0, 0.003));

    normalizeAndSortProfileGroup(root, false);
    EXPECT_EQ("gpuLarge cpuLarge cpuSmall", names(root));
    // Sorting moved cpuSmall from index 0 to index 2, and its children went with it. There "a"
    // leads with 3 ms of GPU time against 1 ms of CPU time for "b".
    EXPECT_EQ("a b", names(root.children[2]));
    EXPECT_EQ(1.0, root.cpuTime) << "the group itself is its caller's business";
}

TEST(ProfilerReportTest, AveragingDividesByEachGroupsOwnSamples)
{
    struct Case {
        bool average;
        double expectedCpu;
        double expectedGpu;
    };
    // The child occurred in 3 of the root's 10 frames: 0.012 / 3 gives 0.004, while dividing by
    // the root's count would give 0.0012.
    for (const Case& c : {Case{false, 0.012, 0.006}, Case{true, 0.004, 0.002}}) {
        Profiler::Group root = makeGroup("Frame", 0.1, 0.0, 10);
        Profiler::Group child = makeGroup("A", 0.012, 0.006, 3);
        // This is below the earlier best of 0.005, so folding must replace it, and the result is
        // the same whether or not the times are averaged.
        child.frameCpuTime = 0.003;
        child.frameGpuTime = 0.0;  // no GPU time in the last frame: best GPU stays unset
        child.bestCpuTime = 0.005;
        root.children.push_back(child);
        normalizeAndSortProfileGroup(root, c.average);
        const Profiler::Group& a = root.children[0];
        EXPECT_DOUBLE_EQ(c.expectedCpu, a.cpuTime);
        EXPECT_DOUBLE_EQ(c.expectedGpu, a.gpuTime);
        EXPECT_DOUBLE_EQ(0.003, a.bestCpuTime) << "the last frame is folded in";
        EXPECT_EQ(Profiler::kNoBestTime, a.bestGpuTime);
    }
}

TEST(ProfilerReportTest, LogLinesHoldA31CharacterColumn)
{
    struct Case {
        const char* name;
        int32_t depth;
        std::string column;
    };
    const std::string blanks(31, ' ');
    // The name gets whatever the indent leaves of the 31 characters: at depth 2 that is 29, the 26
    // capitals and "abc". Depths past the column leave it blank, and a negative depth counts as 0.
    const Case cases[] = {
        {"Shadows", 1, " Shadows" + std::string(23, ' ')},
        {"Frame", 0, "Frame" + std::string(26, ' ')},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", 2, "  ABCDEFGHIJKLMNOPQRSTUVWXYZabc"},
        {"Deep", 30, std::string(30, ' ') + "D"},
        {"Deeper", 31, blanks},
        {"Deepest", 45, blanks},
        {"Negative", -3, "Negative" + std::string(23, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(31u, c.column.size());
        LogTail log;
        // 0.0015 s and 0.00025 s print as 1.50 and 0.25 ms, right after the column with no
        // separator.
        logProfileGroup(makeGroup(c.name, 0.0015, 0.00025), c.depth);
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.column + "CPU=1.50ms\tGPU=0.25ms", lines[0]);
    }

    // A name that fills all 64 bytes has no terminator of its own.
    Profiler::Group full = makeGroup("", 0.0, 0.0);
    // Reading must stop at the array's end, and the column then cuts the 64 characters to 31.
    std::memset(full.name, 'n', sizeof(full.name));
    LogTail log;
    logProfileGroup(full, 0);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(std::string(31, 'n') + "CPU=0.00ms\tGPU=0.00ms", log.lines()[0]);
}

TEST(ProfilerReportTest, TheReportLogsAveragesTopDown)
{
    FakeTiming timing;
    Profiler profiler(timing);
    // Shadows averages (3 + 1) / 2 = 2 ms and the second section 0.5 ms. The root spans both, 3.5
    // ms and then 1.5 ms, which averages 2.5 ms.
    for (int64_t shadows : {3000, 1000}) {
        profiler.beginFrame("Frame", true);
        profiler.pushGroup("Shadows");
        timing.microNow += shadows;
        profiler.popGroup(false);
        profiler.pushGroup("%s%n");  // names are never formats
        timing.microNow += 500;
        profiler.popGroup(false);
        profiler.endFrame(true);
    }
    // Capturing starts after recording, so the lines compared are those of the report.
    LogTail log;
    profiler.logProfileData();
    const std::vector<std::string> expected = {
        "---- PROFILE REPORT (average times over 2 frames) ----",
        "Frame" + std::string(26, ' ') + "CPU=2.50ms\tGPU=0.00ms",
        " Shadows" + std::string(23, ' ') + "CPU=2.00ms\tGPU=0.00ms",
        " %s%n" + std::string(26, ' ') + "CPU=0.50ms\tGPU=0.00ms",
    };
    EXPECT_EQ(expected, log.lines());
    EXPECT_EQ(0u, profiler.takeProfileData(true).samples) << "the report took the data";
}

TEST(ProfilerReportTest, JsonHoldsTheTreeInMilliseconds)
{
    Profiler::Group root = makeGroup("Frame", 0.004, 0.002, 5);
    root.lastFrameIndex = 5;
    root.children.push_back(makeGroup("Shadows", 0.0015, 0.0005, 2));
    // Lower than the root's 5, as for a section that did not occur in the newest frame; each group
    // must write its own index.
    root.children[0].lastFrameIndex = 4;
    root.children[0].children.push_back(makeGroup("Cascade \"1\"", 0.001, 0.0, 2));
    root.children.push_back(makeGroup("Leaf", 0.0, 0.0, 1));

    // A default-constructed object is not valid, so toJSON has to create the storage itself.
    const JSONObject json = root.toJSON(JSONObject());
    ASSERT_TRUE(json.isValid());
    std::string name;
    float cpu = 0.0f, gpu = 0.0f;
    int samples = 0, frameIndex = 0;
    EXPECT_TRUE(json.get("name", name));
    EXPECT_EQ("Frame", name);
    EXPECT_TRUE(json.get("cpuTime", cpu));
    EXPECT_FLOAT_EQ(4.0f, cpu);
    EXPECT_TRUE(json.get("gpuTime", gpu));
    EXPECT_FLOAT_EQ(2.0f, gpu);
    EXPECT_TRUE(json.get("samples", samples));
    EXPECT_EQ(5, samples);
    EXPECT_TRUE(json.get("lastFrameIndex", frameIndex));
    EXPECT_EQ(5, frameIndex);

    const JSONObject children = json.getObject("children");
    ASSERT_TRUE(children.isArray());
    ASSERT_EQ(2, children.getChildCount());
    const JSONObject shadows = children[0];
    EXPECT_TRUE(shadows.get("name", name));
    EXPECT_EQ("Shadows", name);
    EXPECT_TRUE(shadows.get("cpuTime", cpu));
    EXPECT_FLOAT_EQ(1.5f, cpu);
    EXPECT_TRUE(shadows.get("lastFrameIndex", frameIndex));
    EXPECT_EQ(4, frameIndex);
    const JSONObject cascade = shadows.getObject("children")[0];
    EXPECT_TRUE(cascade.get("name", name));
    // The quotes in the name must come back unchanged.
    EXPECT_EQ("Cascade \"1\"", name);
    EXPECT_FALSE(children[1].hasObject("children")) << "a leaf has no children array";
}

TEST(ProfilerReportTest, JsonFillsTheObjectItIsGiven)
{
    JSONObject document;
    document.initStorage();
    JSONObject slot = document.createObject("profile");
    // The slot is passed by value, yet the values must appear in the document that owns it as well
    // as through the returned object.
    const JSONObject returned = makeGroup("Bake", 0.25, 0.0, 1).toJSON(slot);

    std::string name;
    EXPECT_TRUE(document.getObject("profile").get("name", name));
    EXPECT_EQ("Bake", name);
    float cpu = 0.0f;
    EXPECT_TRUE(returned.get("cpuTime", cpu));
    EXPECT_FLOAT_EQ(250.0f, cpu);
}

TEST(ProfilerReportTest, TakenDataRoundTripsThroughJsonText)
{
    FakeTiming timing;
    Profiler profiler(timing);
    profiler.beginFrame("Frame", true);
    profiler.pushGroup("A");
    timing.microNow += 2000;
    profiler.popGroup(false);
    profiler.endFrame(true);
    const std::string text = profiler.takeProfileData(true).toJSON(JSONObject()).toString();
    EXPECT_NE(std::string::npos, text.find("\"name\":\t\"Frame\""));
    EXPECT_NE(std::string::npos, text.find("\"name\":\t\"A\""));
    // A time that came from dividing 0 by 0 could show up in the text as either of these words.
    EXPECT_EQ(std::string::npos, text.find("nan"));
    EXPECT_EQ(std::string::npos, text.find("null"));
}

}  // namespace
}  // namespace qorv
