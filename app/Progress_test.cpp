/*
 * Drives the static progress calls in headless mode and checks the panel state behind getPanel as
 * well as the bytes sent to standard error. The fixture points descriptor 2 at a temporary file,
 * so a test can read back what the bar printed. The panel belongs to the process and not to a
 * test, so teardown closes the references a test left open before it puts the real standard error
 * back. Tests of the finished bar text close the panel first, because closing prints the last
 * line.
 */
#include "app/Progress.h"

#include "app/WindowSystem.h"
#include "core/Timer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

// Headless: the panel is the bar on standard error, which the fixture collects.
class ProgressHeadless : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowSystem::setHeadless(true);
        char name[] = "/tmp/progress-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        mPath = name;
        // Empties the buffer while descriptor 2 is still the real one; otherwise earlier text
        // could end up in the file.
        std::fflush(stderr);
        mSavedError = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    void TearDown() override
    {
        // Each close drops one reference, so a test that stopped early inside nested opens needs
        // several. This runs before restore so that the closing line still goes to the file.
        while (Progress::isOpen())
            Progress::close();
        restore();
        std::remove(mPath.c_str());
    }
    void restore()
    {
        // Makes a second call harmless: some tests restore early and TearDown calls this again. It
        // also covers a SetUp that stopped before dup, since TearDown runs then too.
        if (mSavedError < 0)
            return;
        std::fflush(stderr);
        dup2(mSavedError, 2);
        close(mSavedError);
        mSavedError = -1;
    }
    std::string output()
    {
        std::fflush(stderr);
        // Opens the file anew by its path, so reading does not move the write position of
        // descriptor 2.
        std::ifstream in(mPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Dereferences without a check, so use it only between an open and the last close.
    static const Progress::Panel& panel() { return *Progress::getPanel(); }

    std::string mPath;
    int mSavedError = -1;
};

TEST_F(ProgressHeadless, CallsWithoutAPanelDoNothing)
{
    Progress::close();
    Progress::push("x");
    Progress::pop();
    Progress::setName("x");
    Progress::setNameAt(0, "x");
    Progress::setProgress(0.5f);
    Progress::setProgressAt(1, 3, 4);
    EXPECT_FALSE(Progress::isOpen());
    EXPECT_FALSE(Progress::wasCancelled());
    EXPECT_EQ(Progress::getPanel(), nullptr);
    EXPECT_EQ(output(), "");
}

TEST_F(ProgressHeadless, NestedOpensShareTheFirstPanel)
{
    Progress::open("Loading Scene", true);
    Progress::open("Importing", false);
    EXPECT_EQ(panel().title, "Loading Scene");
    EXPECT_TRUE(panel().cancelable);
    EXPECT_EQ(panel().refCount.load(), 2);
    Progress::close();
    EXPECT_TRUE(Progress::isOpen());
    Progress::close();
    EXPECT_FALSE(Progress::isOpen());
    // The count went from 2 to 0 above, so this is a first open again and takes its own title.
    Progress::open("Again", false);
    EXPECT_EQ(panel().title, "Again");
    EXPECT_FALSE(panel().cancelled.load());
}

TEST_F(ProgressHeadless, ProgressValues)
{
    Progress::open("Baking", false);
    // The zero total follows 10 of 10, so the row has to drop from 1 to 0; a call that was merely
    // ignored would leave 1.
    const struct {
        uint64_t done, total;
        float expected;
    } cases[] = {{3, 4, 0.75f}, {0, 10, 0.0f}, {10, 10, 1.0f}, {5, 0, 0.0f}};
    for (const auto& c : cases) {
        Progress::setProgress(c.done, c.total);
        EXPECT_FLOAT_EQ(panel().rows[0].value, c.expected) << c.done << "/" << c.total;
    }
    // Row 2 takes a value although only one level is open: the level is an index, not tied to the
    // depth.
    Progress::setProgressAt(2, 1, 2);
    EXPECT_FLOAT_EQ(panel().rows[2].value, 0.5f);
    Progress::setProgressAt(4, 1.0f);
    Progress::setProgressAt(-1, 1.0f);
    for (uint32_t i = 0; i < Progress::kRows; ++i)
        EXPECT_LE(panel().rows[i].value, 1.0f);
}

TEST_F(ProgressHeadless, AListenerHearsEachBarChangeWhileAPanelIsOpen)
{
    std::vector<std::pair<uint32_t, float>> heard;
    Progress::setListener([&](uint32_t row, float value) { heard.emplace_back(row, value); });
    Progress::setProgress(0.5f);
    Progress::open("Exporting", false);
    Progress::setProgress(1, 4);
    Progress::push("Mesh");
    Progress::setProgress(0.25f);
    Progress::setProgressAt(0, 2, 4);
    Progress::setProgressAt(7, 1.0f);
    Progress::setName("Light");
    Progress::setProgress(std::nanf(""));
    // The listener refers to the local vector, so it has to be removed before the test returns.
    Progress::setListener(nullptr);
    Progress::setProgress(1.0f);
    // The 0.5 sent before the open, level 7, the rename and the final 1.0 add nothing. NaN arrives
    // as 0 on row 1. The fractions are exact in binary, so comparing floats with == works.
    const std::vector<std::pair<uint32_t, float>> expected = {{0, 0.25f}, {1, 0.25f}, {0, 0.5f}, {1, 0.0f}};
    EXPECT_EQ(heard, expected);
}

TEST_F(ProgressHeadless, PushGrowsThePanelAndPopLeavesTheRowShown)
{
    Progress::open("Export", true);
    EXPECT_EQ(panel().contentHeight(), 72);
    Progress::push("Meshes");
    Progress::push("Textures");
    // Two more rows add 64 points, 32 for each.
    EXPECT_EQ(panel().contentHeight(), 136);
    EXPECT_EQ(panel().shownRows, 3u);
    EXPECT_EQ(panel().currentRow, 2u);
    EXPECT_EQ(panel().rows[2].label, "Textures");
    Progress::pop();
    EXPECT_EQ(panel().currentRow, 1u);
    EXPECT_EQ(panel().levelCount, 2u);
    EXPECT_EQ(panel().shownRows, 3u);
    Progress::setName("Meshes 2/9");
    EXPECT_EQ(panel().rows[1].label, "Meshes 2/9");
    Progress::close();

    Progress::open("Plain", false);
    // One row without Cancel is 16 points lower than the 72 with it, and the three rows shown by
    // the closed panel do not carry over.
    EXPECT_EQ(panel().contentHeight(), 56);
}

TEST_F(ProgressHeadless, NestingBeyondFourRowsStaysInTheLastRow)
{
    Progress::open("Deep", false);
    for (int i = 1; i <= 6; ++i)
        Progress::pushFormat("level %d", i);
    // Depth starts at 1, so six pushes make 7. The third push reaches row 3, and the later ones
    // stay there and replace its label.
    EXPECT_EQ(panel().depth, 7u);
    EXPECT_EQ(panel().levelCount, Progress::kRows);
    EXPECT_EQ(panel().currentRow, Progress::kRows - 1);
    EXPECT_EQ(panel().rows[3].label, "level 6");
    Progress::setProgress(0.25f);
    EXPECT_FLOAT_EQ(panel().rows[3].value, 0.25f);

    // Depth falls from 7 to 6, 5 and 4, all on row 3, then to 3, 2 and 1 on rows 2, 1 and 0. The
    // last two pops find only the first level and change nothing.
    const uint32_t rowsAfterPop[] = {3, 3, 3, 2, 1, 0, 0, 0};
    for (uint32_t expected : rowsAfterPop) {
        Progress::pop();
        EXPECT_EQ(panel().currentRow, expected);
    }
    EXPECT_EQ(panel().depth, 1u);
    EXPECT_EQ(panel().levelCount, 1u);
}

TEST_F(ProgressHeadless, NamesAndFormats)
{
    Progress::open("Library", false);
    Progress::setNameFormat("%d of %d", 3, 7);
    EXPECT_EQ(panel().rows[0].label, "3 of 7");
    Progress::setName("100% %s literally");
    EXPECT_EQ(panel().rows[0].label, "100% %s literally");
    Progress::setNameAtFormat(1, "%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(panel().rows[1].label.size(), 3000u);
    Progress::setNameAt(4, "ignored");
    Progress::setNameAtFormat(-2, "%s", "ignored");
    for (uint32_t i = 0; i < Progress::kRows; ++i)
        EXPECT_NE(panel().rows[i].label, "ignored");
    Progress::setName(nullptr);
    EXPECT_EQ(panel().rows[0].label, "");
}

TEST_F(ProgressHeadless, TheBarGoesToStandardErrorAsOneLine)
{
    Progress::open("Loading Scene", false);
    Progress::setName("Reading");
    Progress::push("Meshes");
    Progress::setProgress(3, 4);
    Progress::close();
    restore();
    const std::string text = output();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // A redraw starts with a carriage return, so the text after the last one is what stays visible
    // on a terminal.
    const std::string last = text.substr(text.rfind('\r') + 1);
    EXPECT_NE(last.find("Loading Scene ["), std::string::npos) << last;
    EXPECT_NE(last.find("75%"), std::string::npos) << last;
    EXPECT_NE(last.find("Reading > Meshes"), std::string::npos) << last;
}

TEST_F(ProgressHeadless, TheBarIsThrottled)
{
    Progress::open("Many", false);
    const uint64_t start = Timer::ticks();
    for (int i = 0; i <= 2000; ++i)
        Progress::setProgress((uint64_t)i, 2000);
    // Whole tenths elapsed, rounded down: a loop of 0.25 seconds gives 2 and so allows 5 carriage
    // returns.
    const uint64_t tenths = (Timer::ticks() - start) / (Timer::sTicksPerSecond / 10);
    Progress::close();
    restore();
    const std::string text = output();
    // At most one line per tenth of a second, plus the first and the closing one.
    EXPECT_LE((uint64_t)std::count(text.begin(), text.end(), '\r'), tenths + 3);
    // The redraw for 2000 of 2000 may fall inside the throttle interval, so closing has to print
    // the final value.
    EXPECT_NE(text.find("100%"), std::string::npos);
}

}  // namespace
}  // namespace qorv
