/*
 * Exercises the statistics, the row tree and the text forms with small hand-made result trees, so
 * no measured time is involved. The helpers build groups in milliseconds and read cells through
 * getCell, the way the outline asks for them. Each table is given its GPU mode explicitly, which
 * keeps the expectations independent of the device. The width tests sit on both sides of the
 * limits in getVisibleColumnCount.
 */
#include "shell/ProfilerTable.h"

#include "app/WindowSystem.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qorv {
namespace {

// Takes milliseconds and stores seconds, the unit the table expects, so the expected cells show
// the same numbers that were passed in. snprintf keeps the name within its fixed array.
Profiler::Group group(const char* name, double cpuMs, double gpuMs = 0.0)
{
    Profiler::Group g;
    std::snprintf(g.name, sizeof g.name, "%s", name);
    g.cpuTime = cpuMs / 1000.0;
    g.gpuTime = gpuMs / 1000.0;
    return g;
}

// A frame with children "Draw" (holding "Shadows") and "UI".
Profiler::Group frame(double rootMs, double drawMs = 1.0)
{
    Profiler::Group root = group("Frame", rootMs, rootMs);
    Profiler::Group draw = group("Draw", drawMs, drawMs);
    draw.children.push_back(group("Shadows", 0.5, 0.5));
    root.children.push_back(draw);
    root.children.push_back(group("UI", 1.5, 1.5));
    return root;
}

// Builds the entry by hand from the row, so the root's name cell shows the plain row name without
// the slot name that getRoot adds.
std::string cell(ProfilerTable& t, const std::string& key, int column)
{
    ProfilerTable::GroupMeta* row = t.findRow(key);
    if (!row)
        return "<no row>";
    Outline::Entry e;
    e.userData = reinterpret_cast<uintptr_t>(row);
    e.text = row->name.c_str();
    Outline::CellData c;
    t.getCell(e, c, column, false, false);
    return c.text;
}

class ProfilerTableTest : public ::testing::Test {
protected:
    // Runs after the test body, when the tables local to it are already destroyed.
    void TearDown() override { GUIDraw::destroy(); }
};

TEST(DatasetTest, Statistics)
{
    Dataset d;
    d.update();
    EXPECT_EQ(d.median, 0.0f) << "an empty list changes nothing";
    // Given out of order, so the checks below also prove the sorting.
    for (float v : {5.0f, 1.0f, 4.0f, 2.0f, 3.0f})
        d.add(v);
    EXPECT_EQ(d.values, (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(d.median, 3.0f);
    EXPECT_EQ(d.firstQuartile, 2.0f);
    EXPECT_EQ(d.thirdQuartile, 4.0f);
    EXPECT_EQ(d.min, 1.0f);
    EXPECT_EQ(d.max, 5.0f);
    EXPECT_EQ(d.mean, 3.0f);
    // The squared distances from 3 are 4, 1, 0, 1 and 4; their sum 10 over 5 values is 2.
    EXPECT_NEAR(d.stdDev, std::sqrt(2.0f), 1e-6f);
    Dataset few;
    // Two equal samples give a variance of exactly zero, and too few values for quartiles.
    few.add(2.0f);
    few.add(2.0f);
    EXPECT_EQ(few.stdDev, 0.0f);
    EXPECT_EQ(few.firstQuartile, 0.0f) << "quartiles need more than four values";
    EXPECT_EQ(few.median, 2.0f);
}

TEST_F(ProfilerTableTest, MedianMinimumAndCount)
{
    ProfilerTable t(false);
    Outline::Entry root;
    ASSERT_TRUE(t.getRoot(root));
    EXPECT_STREQ(root.text, "Root");
    EXPECT_EQ(cell(t, "_ROOT", ProfilerTable::ColumnCpu), "-") << "the empty tree holds no result";
    // Sorted these are 1, 2 and 3, so the median 2 differs from both the minimum and the last
    // value added.
    for (double ms : {3.0, 1.0, 2.0})
        t.setPerfData(frame(ms));
    EXPECT_EQ(cell(t, "_ROOT", ProfilerTable::ColumnCpu), "2.0 ( 1.00 )");
    EXPECT_EQ(cell(t, "_ROOT", ProfilerTable::ColumnCount), "3");
    EXPECT_EQ(cell(t, "_ROOT:Draw:Shadows", ProfilerTable::ColumnCpu), "0.5 ( 0.50 )");
    EXPECT_EQ(cell(t, "_ROOT", ProfilerTable::ColumnName), "Frame");
    EXPECT_EQ(t.getFrameStats().values.size(), 3u);
    EXPECT_EQ(t.getFrameStats().median, 0.002f);
    EXPECT_TRUE(t.columns[ProfilerTable::ColumnGpu].hidden) << "no timestamp queries";
    EXPECT_FALSE(ProfilerTable(true).columns[ProfilerTable::ColumnGpu].hidden);
}

TEST_F(ProfilerTableTest, SameNameUnderTwoParentsGivesTwoRows)
{
    ProfilerTable t(false);
    Profiler::Group root = group("Frame", 1);
    Profiler::Group a = group("A", 1), b = group("B", 1);
    a.children.push_back(group("Blur", 1));
    b.children.push_back(group("Blur", 2));
    root.children = {a, b};
    t.setPerfData(root);
    ASSERT_NE(t.findRow("_ROOT:A:Blur"), nullptr);
    ASSERT_NE(t.findRow("_ROOT:B:Blur"), nullptr);
    EXPECT_EQ(t.findRow("_ROOT:B:Blur")->parent, "_ROOT:B");
    // Children are listed by full path, in the order the result brought them.
    EXPECT_EQ(t.findRow("_ROOT")->children, (std::vector<std::string>{"_ROOT:A", "_ROOT:B"}));
}

TEST_F(ProfilerTableTest, BestAcrossSlots)
{
    // Slot 0 gets 4 ms for the root and 3 ms for "Draw"; slot 1 gets only a root of 2 ms. So slot
    // 1 is the best for the root, and slot 0 is the only candidate for "Draw".
    ProfilerTable t(false);
    t.setSlot(0, nullptr);
    t.setPerfData(frame(4.0, 3.0));
    t.setSlot(1, nullptr);
    Profiler::Group fast = group("Frame", 2.0);  // slot 1 has no "Draw"
    t.setPerfData(fast);

    struct Case {
        int slot;
        const char* slotName;
        std::string key;
        int column;
        const char* expected;
    };
    // The order of the cases matters: the third names slot 1 "fast", and the name is still there
    // in the fourth although that passes none. The star appears only where the best slot is also
    // the current one.
    const Case cases[] = {
        {1, nullptr, "_ROOT", ProfilerTable::ColumnBest, "2.00 (Slot 1*)"},
        {0, nullptr, "_ROOT", ProfilerTable::ColumnBest, "2.00 (Slot 1)"},
        {0, "fast", "_ROOT", ProfilerTable::ColumnBest, "2.00 (fast)"},
        {1, nullptr, "_ROOT", ProfilerTable::ColumnBest, "2.00 (fast*)"},
        // A group present in slot 0 only.
        {1, nullptr, "_ROOT:Draw", ProfilerTable::ColumnCpu, "-"},
        {1, nullptr, "_ROOT:Draw", ProfilerTable::ColumnCount, "-"},
        {1, nullptr, "_ROOT:Draw", ProfilerTable::ColumnBest, "3.00 (Slot 0)"},
        {0, nullptr, "_ROOT:Draw", ProfilerTable::ColumnCpu, "3.0 ( 3.00 )"},
    };
    for (const Case& c : cases) {
        if (c.slotName)
            t.setSlotName(1, c.slotName);
        // A null name must leave the slot's name alone, or the "fast*" case would fail.
        t.setSlot(c.slot, nullptr);
        EXPECT_EQ(cell(t, c.key, c.column), c.expected) << c.key << " slot " << c.slot;
    }
    // The root shows the current slot's name after its own.
    t.setSlot(1, nullptr);
    Outline::Entry root;
    ASSERT_TRUE(t.getRoot(root));
    EXPECT_STREQ(root.text, "Frame--fast");
    EXPECT_FALSE(root.collapsed) << "the root is never collapsed";

    // Clearing keeps the rows, a full clear removes them.
    t.clearSamples();
    // A dash rather than "<no row>" shows that the row outlived its samples.
    EXPECT_EQ(cell(t, "_ROOT", ProfilerTable::ColumnCpu), "-");
    t.fullClear();
    EXPECT_FALSE(t.getRoot(root));
    EXPECT_EQ(t.getTextRepresentation(), "");
}

TEST_F(ProfilerTableTest, TextLeavesOutCollapsedRowsAndNarrowColumns)
{
    ProfilerTable t(false);
    t.setPerfData(frame(2.0));
    // Exactly the width at which all three value columns fit without GPU timing.
    t.setBounds(GUIRect(0, 0, 500, 300));
    // Children start collapsed: only the root's direct children.
    EXPECT_EQ(t.getTextRepresentation(),
              "Name\tCPU Time\tCount\tBest\n"
              "Frame\t2.0 ( 2.00 )\t1\t2.00 (Slot 0*)\n"
              "Draw\t1.0 ( 1.00 )\t1\t1.00 (Slot 0*)\n"
              "UI\t1.5 ( 1.50 )\t1\t1.50 (Slot 0*)\n");
    ProfilerTable::GroupMeta* draw = t.findRow("_ROOT:Draw");
    Outline::Entry e;
    e.userData = reinterpret_cast<uintptr_t>(draw);
    // Expanding "Draw" brings in "Shadows", which the text above left out.
    t.setCollapsed(e, false);
    EXPECT_EQ(t.getColumnAsText(-1), "Frame\nDraw\nShadows\nUI\n");
    // The count column has one line per visible row, again with no header.
    EXPECT_EQ(t.getColumnAsText(ProfilerTable::ColumnCount), "1\n1\n1\n1\n");
    // Narrower than 500 points: the last column is left out.
    t.setBounds(GUIRect(0, 0, 499, 300));
    // The 20 characters include the line break right after "Count", which proves that "Best" is
    // missing and not just cut off by substr.
    EXPECT_EQ(t.getTextRepresentation().substr(0, 20), "Name\tCPU Time\tCount\n");
    ProfilerTable g(true);
    g.setBounds(GUIRect(0, 0, 532, 300));
    // With GPU timing the limit is 532, and one point less drops "Best" again.
    EXPECT_EQ(g.getTextRepresentation().substr(0, 33), "Name\tGPU Time\tCPU Time\tCount\tBest");
    g.setBounds(GUIRect(0, 0, 531, 300));
    EXPECT_EQ(g.getTextRepresentation().substr(0, 29), "Name\tGPU Time\tCPU Time\tCount\n");
}

TEST_F(ProfilerTableTest, ContextMenuNamesTheColumnUnderThePointer)
{
    // The menu's items hold the table counted, so it lives on the heap.
    SmartReference<ProfilerTable> table(new ProfilerTable(false));
    ProfilerTable& t = *table;
    t.setBounds(GUIRect(0, 0, 500, 300));
    struct Case {
        float x;
        const char* item;
    };
    // The hidden "GPU Time" column takes no width.
    const float nameWidth = float(t.columns[0].width);
    // Left of the table there is no column, so the name in the item is empty. One point past the
    // name column lands on "CPU Time", because the hidden column between them is passed over.
    const Case cases[] = {{-5, "Copy Column \"\""}, {10, "Copy Column \"Name\""}, {nameWidth + 1, "Copy Column \"CPU Time\""}};
    for (const Case& c : cases) {
        // The reference releases each menu at the end of its pass, and with it the callbacks' hold
        // on the table.
        SmartReference<ContextMenu> menu(t.createContextMenu(c.x, 100, Input()));
        ASSERT_EQ(menu->getItemCount(), 2u);
        EXPECT_EQ(menu->getItem(0)->caption, "Copy All Text");
        EXPECT_EQ(menu->getItem(1)->caption, c.item) << c.x;
    }
}

}  // namespace
}  // namespace qorv
