#include "gui/docking/WindowDock.h"

#include "gui/docking/DockTestKit.h"
#include "gui/Buttons.h"
#include "gui/docking/DockInvariants.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/docking/SeparatorHandle.h"

#include <gtest/gtest.h>

#include <utility>

namespace qorv {
namespace {

using Spans = std::vector<std::pair<float, float>>;

// The frame follows the dock's size requests at once, as a floating frame does.
void followContent(WindowDock* dock)
{
    dock->resizeCallback = [dock](float dw, float dh, bool) {
        const GUIRect r = dock->getBounds();
        dock->resize(GUIRect(r.getX0(), r.getY0(), r.getX1() + dw, r.getY1() + dh), true, 0);
    };
}

// The classic three columns: 300 | 420 (auto) | 292, 640 high, in a 1018-point dock.
const std::vector<int> kClassic = {300, 420, 292};

// The classic columns, the auto column holding the auto row on top (340 high) and a
// plain row "lower" below it.
SmartReference<WindowDock> withPlainRowUnderTheAutoRow(const std::vector<int>& widths = {300, 420, 292}, int autoIndex = 1)
{
    std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns(widths, autoIndex, 640);
    Workspace::ColumnDesc& a = columns[size_t(autoIndex)];
    a.rows[0].y = 300, a.rows[0].height = 340, a.rows[0].stacks[0].height = 340;
    Workspace::RowDesc& lower = a.rows.emplace_back(a.rows[0]);
    lower.y = 0, lower.height = 297;
    lower.stacks[0].autoResize = false, lower.stacks[0].height = 297;
    lower.stacks[0].active = "lower";
    lower.stacks[0].windows[0].id = "lower";
    float W = 3.0f * float(widths.size() - 1);
    for (int w : widths)
        W += float(w);
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    docktest::fillDock(*dock, columns, W, 640);
    return dock;
}

// A dragged frame's dock: one column per width, each of one row holding one window named
// by the prefix and its index, `height` high. With twoRows the first column holds a
// second row.
SmartReference<WindowDock> draggedDock(const std::vector<int>& widths, int height, const std::string& prefix,
                                       bool twoRows = false, bool toolbar = false, float minWidth = 120.0f)
{
    std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns(widths, -1, height);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].rows[0].stacks[0].active = columns[i].rows[0].stacks[0].windows[0].id = prefix + std::to_string(i);
    if (twoRows) {
        Workspace::RowDesc& top = columns[0].rows[0];
        top.y = height / 2 + 2, top.height = height - top.y, top.stacks[0].height = top.height;
        Workspace::RowDesc& second = columns[0].rows.emplace_back(top);
        second.y = 0, second.height = height / 2 - 1, second.stacks[0].height = second.height;
        second.stacks[0].active = second.stacks[0].windows[0].id = prefix + "second";
    }
    float W = 3.0f * float(widths.size() - 1);
    for (int w : widths)
        W += float(w);
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    docktest::fillDock(*dock, columns, W, float(height), {minWidth, 60.0f});
    if (toolbar)
        for (const auto& c : dock->getColumns())
            for (const auto& r : c->getRows())
                for (const auto& st : r->getStacks())
                    for (const auto& w : st->getWindows())
                        w->setToolbarMode();
    return dock;
}

// Every window id a dock holds, hidden ones too.
std::vector<std::string> windowIds(const WindowDock& dock)
{
    std::vector<std::string> ids;
    for (const auto& c : dock.getColumns())
        for (const auto& r : c->getRows())
            for (const auto& st : r->getStacks())
                for (const auto& w : st->getWindows())
                    ids.push_back(w->getId());
    return ids;
}

class WindowDockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docktest::setUpArt();
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override { GUIDraw::destroy(); }

    SmartReference<WindowDock> make(const std::vector<int>& widths, int autoIndex, float H = 640.0f)
    {
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        float W = 0.0f;
        for (int w : widths)
            W += float(w);
        W += 3.0f * float(widths.size() - 1);
        docktest::fillDock(*dock, docktest::simpleColumns(widths, autoIndex, int(H)), W, H);
        dock->resizeCallback = [this](float dw, float dh, bool fromLeft) { requests.push_back({dw, dh, fromLeft}); };
        expectSound(*dock, "built");
        return dock;
    }

    static Spans spans(const WindowDock& dock)
    {
        Spans out;
        for (const auto& c : dock.getColumns())
            out.emplace_back(c->getBounds().getX0(), c->getBounds().getX1());
        return out;
    }

    static void expectSound(const WindowDock& dock, const std::string& what)
    {
        for (const std::string& problem : dock::checkLayout(dock))
            ADD_FAILURE() << what << ": " << problem;
    }

    struct Request {
        float dw, dh;
        bool fromLeft;
    };
    std::vector<Request> requests;
};

TEST_F(WindowDockTest, ListQueries)
{
    SmartReference<WindowDock> empty(new WindowDock(1.0f));
    EXPECT_FALSE(empty->canSerialize());
    EXPECT_TRUE(empty->isDockable());
    EXPECT_EQ(empty->getColumn(0), nullptr);

    SmartReference<WindowDock> dock = make(kClassic, 1);
    EXPECT_EQ(dock->getColumn(3), nullptr) << "an index equal to the count";
    EXPECT_EQ(dock->findAutoResizeColumn(), dock->getColumn(1));
    // Edges count as inside; the gap of a separator holds no column.
    EXPECT_EQ(dock->findWindowColumn(300, 0), dock->getColumn(0));
    EXPECT_EQ(dock->findWindowColumn(301.5f, 0), nullptr);
    EXPECT_EQ(dock->findSeparator(301.5f, 10)->getBounds().getX0(), 300.0f);

    // A hidden column's rows are all counted by the visible-only totals.
    dock->getColumn(2)->setHidden(true);
    EXPECT_EQ(dock->getColumnCount(true), 2);
    EXPECT_EQ(dock->getRowCount(true), 3);
    EXPECT_EQ(dock->findWindowColumn(800, 0), nullptr);

    SmartReference<WindowColumn> stranger(new WindowColumn(1.0f));
    dock->removeColumn(stranger.get());
    EXPECT_EQ(dock->getColumnCount(false), 3);

    std::vector<Workspace::ColumnDesc> out;
    dock->serialize(out);
    ASSERT_EQ(out.size(), 3u) << "hidden columns are written too";
    EXPECT_FALSE(out[2].visible);
    EXPECT_EQ(out[1].x, 303);
    EXPECT_EQ(out[1].width, 420);
}

TEST_F(WindowDockTest, AutoModeResizeTable)
{
    struct Case {
        const char* name;
        float newWidth;
        int edges;
        Spans expected;
        std::vector<bool> collapsed;
    } cases[] = {
        {"growing widens only the auto column", 1118, 0, {{0, 300}, {303, 823}, {826, 1118}}, {false, false, false}},
        {"shrinking within the auto column's slack", 918, 0, {{0, 300}, {303, 623}, {626, 918}}, {false, false, false}},
        // 350 = 300 of slack + 50: the right neighbour collapses, keeping its outer edge.
        {"beyond the slack collapses the right side first", 668, 0, {{0, 300}, {303, 653}, {656, 668}}, {false, false, true}},
        {"left edge dragged: right side first", 668, 1, {{0, 300}, {303, 653}, {656, 668}}, {false, false, true}},
        {"right edge dragged: left side first", 668, 4, {{0, 12}, {15, 373}, {376, 668}}, {true, false, false}},
        // The minimum: auto column's 120 + 12 per column + two separators.
        {"never below the minimum width", 100, 0, {{0, 12}, {15, 147}, {150, 162}}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(kClassic, 1);
        dock->resize(GUIRect(0, 0, c.newWidth, 640), true, c.edges);
        EXPECT_EQ(spans(*dock), c.expected) << c.name;
        for (size_t i = 0; i < c.collapsed.size(); ++i)
            EXPECT_EQ(dock->getColumn(i)->isCollapsed(), c.collapsed[i]) << c.name << " column " << i;
        expectSound(*dock, c.name);
    }
}

TEST_F(WindowDockTest, AutoModeKeepsCollapsedColumnsWhenGrowingAndFollowsHeight)
{
    SmartReference<WindowDock> dock = make(kClassic, 1);
    dock->resize(GUIRect(0, 0, 668, 640), true, 0);
    ASSERT_TRUE(dock->getColumn(2)->isCollapsed());
    dock->resize(GUIRect(0, 0, 1018, 700), true, 0);
    EXPECT_TRUE(dock->getColumn(2)->isCollapsed());
    EXPECT_EQ(spans(*dock), (Spans{{0, 300}, {303, 1003}, {1006, 1018}}));
    EXPECT_EQ(dock->getColumn(0)->getBounds().getHeight(), 700.0f);
    expectSound(*dock, "grown again");
}

TEST_F(WindowDockTest, ShrinkingWalksPastACollapsedColumnEndingAtTheNewWidth)
{
    SmartReference<WindowDock> dock = make({147, 200, 300}, 0);
    dock->getColumn(1)->collapseCallback();
    ASSERT_EQ(spans(*dock), (Spans{{0, 335}, {338, 350}, {353, 653}}));
    // The collapsed column's right edge is the new width: the walk must go on past it.
    dock->resize(GUIRect(0, 0, 350, 640), true, 0);
    EXPECT_EQ(spans(*dock), (Spans{{0, 320}, {323, 335}, {338, 350}}));
    EXPECT_TRUE(dock->getColumn(2)->isCollapsed());
    expectSound(*dock, "shrunk");
}

TEST_F(WindowDockTest, ExternalModeResizeTable)
{
    struct Case {
        const char* name;
        float newWidth;
        int edges;
        Spans expected;
        float firstWidth = 0;  // the first column's width when not 200
    } cases[] = {
        {"dockable columns keep their widths", 400, 0, {{0, 200}, {203, 453}}},
        {"left edge: the leftmost gives down to its minimum", 403, 1, {{0, 150}, {153, 403}}},
        {"left edge: capped at the minimum", 300, 1, {{0, 120}, {123, 373}}},
        {"right edge: the rightmost grows", 483, 4, {{0, 200}, {203, 483}}},
        // Columns narrower than their windows (squeezed stacks) give nothing, and never
        // widen while the frame keeps its width.
        {"left edge, squeezed column: unchanged", 453, 1, {{0, 100}, {103, 453}}, 100},
        {"right edge, squeezed column: unchanged", 453, 4, {{0, 100}, {103, 453}}, 100},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make({200, 250}, -1, 300);
        if (c.firstWidth > 0) {
            dock = make({int(c.firstWidth), 350}, -1, 300);
            ASSERT_LT(dock->getColumn(0)->getBounds().getWidth(), dock->getColumn(0)->getMinWidth()) << c.name;
        }
        dock->resize(GUIRect(0, 0, c.newWidth, 280), true, c.edges);
        EXPECT_EQ(spans(*dock), c.expected) << c.name;
        EXPECT_EQ(dock->getColumn(0)->getBounds().getHeight(), 280.0f) << c.name;
    }
}

TEST_F(WindowDockTest, MinimumSizes)
{
    SmartReference<WindowDock> autoDock = make(kClassic, 1);
    EXPECT_EQ(autoDock->getMinWidth(0), 120.0f + 3 * 12.0f + 6.0f);
    SmartReference<WindowDock> external = make({200, 250}, -1, 300);
    EXPECT_EQ(external->getMinWidth(0), 453.0f);
    EXPECT_EQ(external->getMinWidth(1), 453.0f - 80.0f) << "the leftmost column's slack";
    EXPECT_EQ(external->getMinWidth(4), 453.0f - 130.0f) << "the rightmost column's slack";
    // The tallest column's minimum, plus one separator height per gap.
    EXPECT_GT(external->getColumn(0)->getMinHeight(), 60.0f);
    EXPECT_EQ(external->getMinHeight(0), external->getColumn(0)->getMinHeight() + 3.0f);
}

TEST_F(WindowDockTest, CollapseAndExpandColumns)
{
    SmartReference<WindowDock> dock = make(kClassic, 1);
    WindowColumn* leftColumn = dock->getColumn(0);
    leftColumn->collapseCallback();
    EXPECT_TRUE(leftColumn->isCollapsed());
    EXPECT_EQ(spans(*dock), (Spans{{0, 12}, {15, 723}, {726, 1018}})) << "the auto column grows leftwards";
    expectSound(*dock, "left collapsed");
    leftColumn->expandCallback();
    EXPECT_EQ(spans(*dock), (Spans{{0, 300}, {303, 723}, {726, 1018}})) << "expanding gives the width back";
    EXPECT_FALSE(leftColumn->isCollapsed());

    dock->getColumn(2)->collapseCallback();
    EXPECT_EQ(spans(*dock), (Spans{{0, 300}, {303, 1003}, {1006, 1018}}));
    expectSound(*dock, "right collapsed");
    dock->getColumn(2)->expandCallback();
    EXPECT_EQ(spans(*dock), (Spans{{0, 300}, {303, 723}, {726, 1018}}));
    expectSound(*dock, "right expanded");
}

TEST_F(WindowDockTest, ExpansionIsLimitedByWhatTheOthersCanGive)
{
    SmartReference<WindowDock> dock = make(kClassic, 1);
    dock->resize(GUIRect(0, 0, 100, 640), true, 0);  // both sides collapsed, the auto column squeezed
    ASSERT_TRUE(dock->getColumn(0)->isCollapsed());
    ASSERT_TRUE(dock->getColumn(2)->isCollapsed());
    ASSERT_LT(dock->getColumn(1)->getBounds().getWidth() - 120.0f, 120.0f);
    const Spans before = spans(*dock);
    dock->getColumn(0)->expandCallback();
    EXPECT_EQ(spans(*dock), before) << "less room than the column's minimum width";
    EXPECT_TRUE(dock->getColumn(0)->isCollapsed());

    dock->resize(GUIRect(0, 0, 600, 640), true, 0);
    dock->getColumn(0)->expandCallback();
    EXPECT_FALSE(dock->getColumn(0)->isCollapsed());
    EXPECT_EQ(dock->getColumn(0)->getBounds().getWidth(), 300.0f) << "its whole expanded width";
    expectSound(*dock, "expanded");
}

TEST_F(WindowDockTest, RemovingColumnsInExternalModeShrinksTheFrame)
{
    for (int which : {0, 2}) {
        requests.clear();
        SmartReference<WindowDock> dock = make({200, 250, 150}, -1, 300);
        WindowColumn* c = dock->getColumn(which);
        const float w = c->getBounds().getWidth();
        c->removalCallback();
        EXPECT_EQ(dock->getColumnCount(false), 2);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].dw, -(w + 3.0f));
        EXPECT_EQ(requests[0].fromLeft, which == 0);
        // The frame would now be narrower by that much.
        dock->Control::setBounds(GUIRect(0, 0, 606 - w - 3, 300));
        expectSound(*dock, "after removal");
    }
}

TEST_F(WindowDockTest, TheLastStackLeftCannotBeUndocked)
{
    SmartReference<WindowDock> dock = make({200, 250}, -1, 300);
    WindowStack* survivor = dock->getColumn(1)->getRows()[0]->getStack(0);
    survivor->showUndockButton();
    dock->getColumn(0)->removalCallback();
    EXPECT_TRUE(survivor->getUndockButton()->getHidden());
}

TEST_F(WindowDockTest, ColumnHeightChangesStopAtTheMinimumHeight)
{
    SmartReference<WindowDock> dock = make({200, 250}, -1, 300);
    const float minH = dock->getMinHeight(0);
    dock->getColumn(0)->resizeCallback(0, -50);
    dock->getColumn(0)->resizeCallback(0, -1000);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].dh, -50.0f);
    EXPECT_EQ(requests[1].dh, minH - 300.0f) << "only down to the minimum";
    EXPECT_FALSE(requests[1].fromLeft);
}

TEST_F(WindowDockTest, HidingAndShowingWindowsHidesAndReinsertsColumns)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        int autoIndex;
        const char* window;
        Spans hidden;  // visible columns' spans while hidden (hidden columns as they were left)
    } cases[] = {
        {"auto: leftmost", kClassic, 1, "c0", {{0, 300}, {0, 723}, {726, 1018}}},
        {"auto: rightmost", kClassic, 1, "c2", {{0, 300}, {303, 1018}, {726, 1018}}},
        {"auto: between two", {200, 500, 200, 100}, 1, "c2", {{0, 200}, {203, 906}, {706, 906}, {909, 1009}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(c.widths, c.autoIndex);
        const Spans original = spans(*dock);
        EXPECT_TRUE(dock->hideWindow(c.window)) << c.name;
        EXPECT_FALSE(dock->hasWindow(c.window, true)) << c.name;
        EXPECT_TRUE(dock->hasWindow(c.window, false)) << c.name;
        EXPECT_EQ(spans(*dock), c.hidden) << c.name;
        expectSound(*dock, std::string(c.name) + " hidden");
        EXPECT_TRUE(dock->showWindow(c.window)) << c.name;
        EXPECT_TRUE(dock->hasWindow(c.window, true)) << c.name;
        expectSound(*dock, std::string(c.name) + " shown");
        // Back at its old place, in the same x order.
        Spans now = spans(*dock);
        std::sort(now.begin(), now.end());
        Spans sorted = original;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(now, sorted) << c.name;
    }
    SmartReference<WindowDock> dock = make(kClassic, 1);
    EXPECT_FALSE(dock->hideWindow("nothing"));
    EXPECT_FALSE(dock->showWindow("nothing"));
}

TEST_F(WindowDockTest, ExternalHideShrinksAndShowGrowsTheFrame)
{
    SmartReference<WindowDock> dock = make({200, 250}, -1, 300);
    // The frame follows the dock's requests at once.
    followContent(dock.get());
    ASSERT_TRUE(dock->hideWindow("c0"));
    EXPECT_EQ(dock->getBounds().getWidth(), 250.0f);
    expectSound(*dock, "hidden");
    ASSERT_TRUE(dock->showWindow("c0"));
    EXPECT_EQ(dock->getBounds().getWidth(), 453.0f);
    expectSound(*dock, "shown");
}

// A column of two rows whose windows are all hidden leaves with its last row: the frame
// shrinks by the first row only, and the column beside it keeps its height.
TEST_F(WindowDockTest, ExternalHideOfAColumnsLastRowLeavesTheFrameHeight)
{
    std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns({200, 250}, -1, 300);
    Workspace::ColumnDesc& two = columns[0];
    two.rows[0].y = 150, two.rows[0].height = 150, two.rows[0].stacks[0].height = 150;
    Workspace::RowDesc& lower = two.rows.emplace_back(two.rows[0]);
    lower.y = 0, lower.height = 147, lower.stacks[0].height = 147;
    lower.stacks[0].active = lower.stacks[0].windows[0].id = "lower";
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    docktest::fillDock(*dock, columns, 453, 300);
    followContent(dock.get());
    ASSERT_TRUE(dock->hideWindow("c0"));
    EXPECT_EQ(dock->getBounds().getHeight(), 147.0f) << "the upper row and its separator leave";
    expectSound(*dock, "upper row hidden");
    ASSERT_TRUE(dock->hideWindow("lower"));
    EXPECT_EQ(dock->getBounds().getHeight(), 147.0f) << "the column leaves whole";
    EXPECT_EQ(dock->getColumn(1)->getBounds().getHeight(), 147.0f);
    expectSound(*dock, "column hidden");
    ASSERT_TRUE(dock->hideWindow("c1"));
    EXPECT_GE(dock->getBounds().getHeight(), 1.0f);
    for (const char* id : {"c1", "lower", "c0"}) {
        ASSERT_TRUE(dock->showWindow(id)) << id;
        expectSound(*dock, std::string(id) + " shown");
    }
}

// While the auto column is hidden a visible column stands in for it: it closes the gap
// and takes later size changes, and the dock stays in Auto mode.
TEST_F(WindowDockTest, AHiddenAutoColumnHandsItsPartToAVisibleColumn)
{
    SmartReference<WindowDock> dock = make(kClassic, 1);
    WindowColumn* autoColumn = dock->getColumn(1);
    ASSERT_TRUE(dock->hideWindow("c1"));
    EXPECT_TRUE(dock->hasAutoResizeWindow());
    EXPECT_EQ(dock->findAutoResizeColumn(), dock->getColumn(0));
    EXPECT_EQ(spans(*dock)[0], (std::pair<float, float>(0, 723))) << "the gap is closed";
    expectSound(*dock, "auto column hidden");
    dock->resize(GUIRect(0, 0, 1118, 640), true, 0);
    EXPECT_EQ(spans(*dock)[0], (std::pair<float, float>(0, 823)));
    EXPECT_EQ(spans(*dock)[2], (std::pair<float, float>(826, 1118)));
    expectSound(*dock, "resized while hidden");
    ASSERT_TRUE(dock->showWindow("c1"));
    EXPECT_EQ(dock->findAutoResizeColumn(), autoColumn);
    EXPECT_FALSE(autoColumn->getHidden());
    expectSound(*dock, "shown again");

    // Every other column collapsed: the strip standing in opens to take the gap.
    dock = make(kClassic, 1);
    dock->resize(GUIRect(0, 0, 100, 640), true, 0);
    ASSERT_TRUE(dock->getColumn(0)->isCollapsed() && dock->getColumn(2)->isCollapsed());
    ASSERT_TRUE(dock->hideWindow("c1"));
    EXPECT_FALSE(dock->getColumn(0)->isCollapsed());
    expectSound(*dock, "hidden beside strips");
    ASSERT_TRUE(dock->showWindow("c1"));
    expectSound(*dock, "shown beside strips");

    // Nothing shown: the dock may be squeezed, and the column shown alone widens it to
    // its minimum again.
    dock = make({300}, 0);
    ASSERT_TRUE(dock->hideWindow("c0"));
    EXPECT_EQ(dock->findAutoResizeColumn(), nullptr);
    dock->resize(GUIRect(0, 0, 1, 500), true, 0);
    ASSERT_TRUE(dock->showWindow("c0"));
    EXPECT_GE(dock->getBounds().getWidth(), dock->getMinWidth(0));
    EXPECT_EQ(dock->getColumn(0)->getBounds().getHeight(), 500.0f);
    expectSound(*dock, "shown alone");
}

// A stack shown again beside another in a row narrower than both squeezed stacks (100
// points each and a separator) widens its column: from the auto column, or the frame.
TEST_F(WindowDockTest, AStackShownBesideAnotherWidensANarrowColumn)
{
    struct Case {
        const char* name;
        int autoIndex;
        float W;
    } cases[] = {
        {"auto column gives the width", 1, 725},
        {"the frame widens", -1, 725},
    };
    for (const Case& c : cases) {
        std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns({150, 420, 149}, c.autoIndex, 640);
        Workspace::RowDesc& row = columns[0].rows[0];
        Workspace::StackDesc& second = row.stacks.emplace_back(row.stacks[0]);
        second.active = second.windows[0].id = "beside";
        second.windows[0].visible = second.visible = false;
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, c.W, 640);
        followContent(dock.get());
        ASSERT_TRUE(dock->showWindow("beside")) << c.name;
        EXPECT_EQ(dock->getColumn(0)->getBounds().getWidth(), 203.0f) << c.name;
        const float W = c.autoIndex < 0 ? c.W + 53.0f : c.W;
        EXPECT_EQ(dock->getBounds().getWidth(), W) << c.name;
        expectSound(*dock, c.name);
    }
}

TEST_F(WindowDockTest, TheLastVisibleColumnKeepsItsPlaceAndFrame)
{
    SmartReference<WindowDock> dock = make({200, 250}, -1, 300);
    followContent(dock.get());
    ASSERT_TRUE(dock->hideWindow("c0"));
    ASSERT_TRUE(dock->hideWindow("c1"));
    EXPECT_EQ(dock->getColumnCount(true), 0);
    EXPECT_EQ(dock->getBounds().getWidth(), 250.0f) << "no gap to close for the last column";
    // Shown alone, a column fills the dock from its left edge and the frame follows it.
    ASSERT_TRUE(dock->showWindow("c0"));
    EXPECT_EQ(spans(*dock)[0], (std::pair<float, float>(0, 200)));
    EXPECT_EQ(dock->getBounds().getWidth(), 200.0f);
    expectSound(*dock, "one shown");
    ASSERT_TRUE(dock->showWindow("c1"));
    EXPECT_EQ(dock->getBounds().getWidth(), 453.0f);
    expectSound(*dock, "both shown");
}

TEST_F(WindowDockTest, SeparatorDragTable)
{
    struct Case {
        const char* name;
        std::vector<int> widths;
        int autoIndex;
        float separatorX;
        float amount;
        Spans expected;
        std::vector<bool> collapsed;
    } cases[] = {
        {"below epsilon", kClassic, 1, 300, 1e-8f, {{0, 300}, {303, 723}, {726, 1018}}, {false, false, false}},
        {"left of auto, narrowing: only to the minimum", kClassic, 1, 300, -500, {{0, 120}, {123, 723}, {726, 1018}}, {false, false, false}},
        {"left of auto, widening from the slack", kClassic, 1, 300, 100, {{0, 400}, {403, 723}, {726, 1018}}, {false, false, false}},
        // 300 of slack, then the right column collapses (280) for the remaining 100.
        {"left of auto, widening collapses the far side", kClassic, 1, 300, 400, {{0, 700}, {703, 1003}, {1006, 1018}}, {false, false, true}},
        {"left of auto, capped at what can be given", kClassic, 1, 300, 5000, {{0, 880}, {883, 1003}, {1006, 1018}}, {false, false, true}},
        {"right of auto, widening", kClassic, 1, 723, -100, {{0, 300}, {303, 623}, {626, 1018}}, {false, false, false}},
        {"right of auto, narrowing to the minimum", kClassic, 1, 723, 500, {{0, 300}, {303, 895}, {898, 1018}}, {false, false, false}},
        {"external: neighbours only", {200, 250}, -1, 200, 30, {{0, 230}, {233, 453}}, {false, false}},
        {"external: stops at the minimum", {200, 250}, -1, 200, -500, {{0, 120}, {123, 453}}, {false, false}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(c.widths, c.autoIndex);
        const float W = dock->getBounds().getWidth();
        DockSeparator* s = dock->findSeparator(c.separatorX + 1, 10);
        ASSERT_NE(s, nullptr) << c.name;
        s->dragCallback(s, c.amount);
        EXPECT_EQ(spans(*dock), c.expected) << c.name;
        for (size_t i = 0; i < c.collapsed.size(); ++i)
            EXPECT_EQ(dock->getColumn(i)->isCollapsed(), c.collapsed[i]) << c.name << " column " << i;
        EXPECT_EQ(dock->getBounds().getWidth(), W) << c.name << ": the frame keeps its width";
        EXPECT_TRUE(requests.empty()) << c.name;
        expectSound(*dock, c.name);
    }
}

TEST_F(WindowDockTest, DropHighlightTable)
{
    struct Case {
        const char* name;
        int draggedWidth;
        int x, y;
        bool found, shown, valid;
        float highlightX0;
    } cases[] = {
        {"outside the dock", 200, -5, 100, false, false, false, 0},
        {"above the dock", 200, 100, 700, false, false, false, 0},
        {"left end", 200, 4, 100, true, true, true, 0},
        {"left end without room", 900, 4, 100, true, true, false, 0},
        {"right end", 200, 1016, 100, true, true, true, 1015},
        {"beside a separator left of the auto column", 200, 306, 100, true, true, true, 300},
        {"inside a column: the column decides", 200, 150, 100, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(kClassic, 1);
        SmartReference<WindowDock> dragged = make({c.draggedWidth}, -1, 300);
        EXPECT_EQ(dock->checkHover(c.x, c.y, dragged.get()), c.found) << c.name;
        EXPECT_EQ(dock->isHoverShown(), c.shown) << c.name;
        EXPECT_EQ(dock->isHoverValid(), c.valid) << c.name;
        if (c.shown) {
            EXPECT_EQ(dock->getHoverRect().getX0(), c.highlightX0) << c.name;
        }
        dock->clearHover();
        EXPECT_FALSE(dock->isHoverShown()) << c.name;
    }
}

TEST_F(WindowDockTest, ADockOfSeveralRowsIsRefusedBesideTheAutoColumnsOtherRows)
{
    SmartReference<WindowDock> dock = withPlainRowUnderTheAutoRow();
    // Two rows in one column.
    std::vector<Workspace::ColumnDesc> two = docktest::simpleColumns({200}, -1, 300);
    two[0].rows[0].y = 151, two[0].rows[0].height = 149;
    Workspace::RowDesc& second = two[0].rows.emplace_back(two[0].rows[0]);
    second.y = 0, second.height = 148;
    second.stacks[0].active = "second";
    second.stacks[0].windows[0].id = "second";
    SmartReference<WindowDock> dragged(new WindowDock(1.0f));
    docktest::fillDock(*dragged, two, 200, 300);
    ASSERT_EQ(dragged->getColumn(0)->getRowCount(true), 2);
    struct Case {
        const char* name;
        int y;
        bool valid;
    } cases[] = {
        {"beside the auto row", 500, true},
        {"beside the plain row", 100, false},
    };
    for (const Case& c : cases) {
        // The separator left of the auto column.
        EXPECT_TRUE(dock->checkHover(301, c.y, dragged.get())) << c.name;
        EXPECT_EQ(dock->isHoverValid(), c.valid) << c.name;
        dock->clearHover();
    }
}

TEST_F(WindowDockTest, ADropBesideTheAutoColumnsPlainRowBecomesARowOfIt)
{
    SmartReference<WindowDock> dock = withPlainRowUnderTheAutoRow();
    std::vector<Workspace::ColumnDesc> one = docktest::simpleColumns({200}, -1, 150);
    one[0].rows[0].stacks[0].active = "extra";
    one[0].rows[0].stacks[0].windows[0].id = "extra";
    SmartReference<WindowDock> dragged(new WindowDock(1.0f));
    docktest::fillDock(*dragged, one, 200, 150);
    // On the separator left of the auto column, beside its plain row.
    ASSERT_TRUE(dock->checkDrop(301, 100, dragged.get()));
    EXPECT_EQ(dock->getColumnCount(false), 3) << "no new column";
    EXPECT_TRUE(dock->findAutoResizeColumn()->hasWindow("extra", true));
    for (const std::string& problem : dock::checkHierarchy({dock.get()}, {"c0", "c1", "c2", "lower", "extra"}))
        ADD_FAILURE() << problem;
}

TEST_F(WindowDockTest, DroppingAtTheEndsAddsColumns)
{
    // Auto mode, left end: D's column at x 0 with a separator (with grip) after it; the
    // columns up to the auto column move right, the auto column gives the room.
    SmartReference<WindowDock> dock = make(kClassic, 1);
    SmartReference<WindowDock> dragged = make({200}, -1, 300);
    WindowColumn* incoming = dragged->getColumn(0);
    ASSERT_TRUE(dock->checkDrop(4, 100, dragged.get()));
    EXPECT_EQ(dragged->getColumnCount(false), 0) << "the dragged dock is left empty";
    EXPECT_EQ(incoming->getParent(), dock.get());
    EXPECT_EQ(incoming->getBounds().getX0(), 0.0f);
    EXPECT_EQ(incoming->getBounds().getHeight(), 640.0f);
    EXPECT_EQ(dock->getColumn(0)->getBounds().getX0(), 203.0f);
    EXPECT_EQ(dock->findAutoResizeColumn()->getBounds().getWidth(), 420.0f - 203.0f);
    EXPECT_NE(dock->findSeparator(201, 10)->getHandle(), nullptr);
    expectSound(*dock, "left end");

    // External mode, right end: the frame widens by D's width and one separator, the
    // separator goes left of the new column.
    SmartReference<WindowDock> floating = make({200, 250}, -1, 300);
    floating->resizeCallback = [&floating, this](float dw, float dh, bool fromLeft) {
        requests.push_back({dw, dh, fromLeft});
        GUIRect r = floating->getBounds();
        floating->resize(GUIRect(r.getX0(), r.getY0(), r.getX1() + dw, r.getY1() + dh), true, 0);
    };
    SmartReference<WindowDock> more = make({150}, -1, 300);
    ASSERT_TRUE(floating->checkDrop(452, 100, more.get()));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].dw, 153.0f);
    EXPECT_FALSE(requests[0].fromLeft);
    EXPECT_EQ(floating->getBounds().getWidth(), 606.0f);
    EXPECT_EQ(floating->getColumn(2)->getBounds().getX0(), 456.0f);
    EXPECT_EQ(floating->findSeparator(454, 10)->getHandle(), nullptr);
    expectSound(*floating, "right end");

    // Inside a column nothing docks here, and the dragged content stays where it was.
    SmartReference<WindowDock> other = make({200}, -1, 300);
    EXPECT_FALSE(dock->checkDrop(350, 100, other.get()));
    EXPECT_EQ(other->getColumnCount(false), 1);
}

TEST_F(WindowDockTest, ANewColumnLandsWhereItWasDropped)
{
    // Drop points at both ends and on every separator; the place of the new column among
    // the visible columns from left to right, in both sizing modes. Saved and loaded
    // again, the layout keeps that order.
    struct Case {
        const char* name;
        std::vector<int> widths;
        int autoIndex;
        int x;
        size_t index;
        float offset = 0.0f;  // of the dock in its parent, as inside a frame's border
    } cases[] = {
        {"auto: left end", kClassic, 1, 1, 0},
        {"auto: left end of a dock inside a border", kClassic, 1, 4, 0, 3.0f},
        {"auto: right end of a dock inside a border", kClassic, 1, 1020, 3, 3.0f},
        {"auto: left end zone", kClassic, 1, 8, 0},
        {"auto: right end", kClassic, 1, 1016, 3},
        {"auto: separator left of the auto column", kClassic, 1, 301, 1},
        {"auto: separator right of the auto column", kClassic, 1, 724, 2},
        {"auto: left end, auto column first", {420, 300}, 0, 1, 0},
        {"auto: separator, auto column first", {420, 300}, 0, 421, 1},
        {"auto: right end, auto column last", {300, 420}, 1, 722, 2},
        {"external: left end", {200, 250}, -1, 1, 0},
        {"external: separator", {200, 250}, -1, 201, 1},
        {"external: right end", {200, 250}, -1, 452, 2},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(c.widths, c.autoIndex);
        dock->getBounds().shift(c.offset, c.offset);
        if (c.autoIndex < 0)
            followContent(dock.get());
        std::vector<Workspace::ColumnDesc> one = docktest::simpleColumns({100}, -1, 300);
        one[0].rows[0].stacks[0].active = one[0].rows[0].stacks[0].windows[0].id = "new";
        SmartReference<WindowDock> dragged(new WindowDock(1.0f));
        docktest::fillDock(*dragged, one, 100, 300);
        ASSERT_TRUE(dock->checkDrop(c.x, 100, dragged.get())) << c.name;
        expectSound(*dock, c.name);
        EXPECT_EQ(dragged->getColumnCount(false), 0) << c.name;
        auto order = [](const WindowDock& d) {
            std::vector<const WindowColumn*> visible;
            for (const auto& col : d.getColumns())
                if (!col->getHidden())
                    visible.push_back(col.get());
            std::sort(visible.begin(), visible.end(),
                      [](const WindowColumn* a, const WindowColumn* b) { return a->getBounds().getX0() < b->getBounds().getX0(); });
            return visible;
        };
        const std::vector<const WindowColumn*> visible = order(*dock);
        ASSERT_EQ(visible.size(), c.widths.size() + 1) << c.name;
        EXPECT_TRUE(visible[c.index]->hasWindow("new", true)) << c.name;

        std::vector<Workspace::ColumnDesc> saved;
        dock->serialize(saved);
        SmartReference<WindowDock> loaded(new WindowDock(1.0f));
        docktest::fillDock(*loaded, saved, dock->getBounds().getWidth(), dock->getBounds().getHeight());
        expectSound(*loaded, c.name);
        const std::vector<const WindowColumn*> reloaded = order(*loaded);
        ASSERT_EQ(reloaded.size(), visible.size()) << c.name;
        EXPECT_TRUE(reloaded[c.index]->hasWindow("new", true)) << c.name << ": loaded again";
    }
}

TEST_F(WindowDockTest, DropHighlightAtTheEndsAndSeparatorsTable)
{
    // The highlight of a new column: in External mode a separator-wide strip at the end
    // or at the separator's left edge; beside the auto column at an end, a strip as tall
    // as the auto column's row under the pointer, refused beside its plain row for a
    // dragged frame of several rows.
    enum Target { External, AutoLast, AutoFirst, AutoThird };
    struct Case {
        const char* name;
        Target target;
        bool twoRows;
        int x, y;
        bool valid;
        GUIRect rect;
        int draggedWidth = 200;
    } cases[] = {
        {"external: left end", External, false, 1, 100, true, GUIRect(0, 0, 3, 300)},
        {"external: right end", External, false, 452, 100, true, GUIRect(450, 0, 453, 300)},
        {"external: separator", External, false, 201, 100, true, GUIRect(200, 0, 203, 300)},
        {"right end beside the auto row", AutoLast, false, 722, 500, true, GUIRect(720, 300, 723, 640)},
        {"right end beside the plain row", AutoLast, false, 722, 100, true, GUIRect(720, 0, 723, 297)},
        {"right end beside the plain row, two rows", AutoLast, true, 722, 100, false, GUIRect(720, 0, 723, 297)},
        {"right end beside the auto row, two rows", AutoLast, true, 722, 500, true, GUIRect(720, 300, 723, 640)},
        {"left end beside the auto row", AutoFirst, false, 1, 500, true, GUIRect(0, 300, 3, 640)},
        {"left end beside the plain row, two rows", AutoFirst, true, 1, 100, false, GUIRect(0, 0, 3, 297)},
        {"separator right of the auto column", AutoFirst, false, 421, 500, true, GUIRect(420, 300, 423, 640)},
        // Away from the auto column a separator asks for the room of a new column.
        {"separator between side columns", AutoThird, false, 201, 500, true, GUIRect(200, 0, 203, 640)},
        {"separator between side columns, no room", AutoThird, false, 201, 500, false, GUIRect(200, 0, 203, 640), 900},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = c.target == External    ? make({200, 250}, -1, 300)
                                          : c.target == AutoLast  ? withPlainRowUnderTheAutoRow({300, 420}, 1)
                                          : c.target == AutoFirst ? withPlainRowUnderTheAutoRow({420, 300}, 0)
                                                                  : make({200, 200, 420, 200}, 2);
        SmartReference<WindowDock> dragged = draggedDock({c.draggedWidth}, 280, "d", c.twoRows);
        EXPECT_TRUE(dock->checkHover(c.x, c.y, dragged.get())) << c.name;
        EXPECT_TRUE(dock->isHoverShown()) << c.name;
        EXPECT_EQ(dock->isHoverValid(), c.valid) << c.name;
        EXPECT_EQ(dock->getHoverRect(), c.rect) << c.name;
    }
}

TEST_F(WindowDockTest, DropRefusalsKeepTheDraggedContent)
{
    // A refused drop changes neither dock; the same dragged content docks elsewhere.
    enum Dragged { Plain, Wide, Toolbar, TwoColumnsTwoRows };
    struct Case {
        const char* name;
        bool autoMode;
        Dragged dragged;
        int x, y;
        bool docked;
    } cases[] = {
        {"auto: left end without room", true, Wide, 1, 100, false},
        {"auto: right end without room", true, Wide, 1016, 100, false},
        {"auto: separator without room", true, Wide, 301, 100, false},
        {"auto: into a column", true, Plain, 150, 3, true},
        {"auto: toolbars into a column", true, Toolbar, 150, 3, false},
        {"auto: toolbars at the left end", true, Toolbar, 1, 100, true},
        {"auto: several columns, one of two rows, into a column", true, TwoColumnsTwoRows, 150, 3, false},
        {"auto: the same at the right end", true, TwoColumnsTwoRows, 1016, 100, true},
        // The end zones reach no further than the dock: the highlight shows nothing there.
        {"auto: left end above the dock", true, Plain, 1, 700, false},
        {"auto: right end below the dock", true, Plain, 1016, -5, false},
        {"external: left end above the dock", false, Plain, 1, 320, false},
        {"external: right end below the dock", false, Plain, 452, -2, false},
        {"external: into a column", false, Plain, 100, 3, true},
        {"external: toolbars into a column", false, Toolbar, 100, 3, false},
        {"external: several columns, one of two rows, into a column", false, TwoColumnsTwoRows, 100, 3, false},
        {"external: the same at a separator", false, TwoColumnsTwoRows, 201, 100, true},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = c.autoMode ? make(kClassic, 1) : make({200, 250}, -1, 300);
        if (!c.autoMode)
            followContent(dock.get());
        SmartReference<WindowDock> dragged =
            c.dragged == Wide                ? draggedDock({900}, 280, "d")
            : c.dragged == Toolbar           ? draggedDock({150}, 280, "d", false, true)
            : c.dragged == TwoColumnsTwoRows ? draggedDock({150, 150}, 280, "d", true)
                                             : draggedDock({150}, 280, "d");
        std::vector<std::string> all = windowIds(*dock), carried = windowIds(*dragged);
        all.insert(all.end(), carried.begin(), carried.end());
        const Spans before = spans(*dock);
        const size_t draggedColumns = dragged->getColumns().size();
        EXPECT_EQ(dock->checkDrop(c.x, c.y, dragged.get()), c.docked) << c.name;
        if (c.docked) {
            EXPECT_EQ(dragged->getColumnCount(false), 0) << c.name;
            for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
                ADD_FAILURE() << c.name << ": " << problem;
        } else {
            EXPECT_EQ(spans(*dock), before) << c.name;
            EXPECT_EQ(dragged->getColumns().size(), draggedColumns) << c.name;
            EXPECT_EQ(windowIds(*dragged), carried) << c.name;
            expectSound(*dock, c.name);
        }
    }
}

TEST_F(WindowDockTest, HoverAndDropAgreeAtASeparatorOfARaisedDock)
{
    // A dock raised 100 points in its frame (under a status bar, say): at the separator
    // left of the auto column, beside its auto row, toolbars become a new column. The
    // drop reads the auto column's rows at the same height as the highlight does.
    SmartReference<WindowDock> dock = withPlainRowUnderTheAutoRow();
    dock->getBounds().shift(0.0f, 100.0f);
    for (int y : {450, 500, 730}) {
        SmartReference<WindowDock> toolbars = draggedDock({150}, 200, "t", false, true);
        ASSERT_TRUE(dock->checkHover(301, y, toolbars.get())) << y;
        EXPECT_TRUE(dock->isHoverValid()) << y;
        dock->clearHover();
        EXPECT_TRUE(dock->checkDrop(301, y, toolbars.get())) << y;
        EXPECT_EQ(toolbars->getColumnCount(false), 0) << y;
        expectSound(*dock, "raised dock");
    }
}

TEST_F(WindowDockTest, BesideTheAutoColumnADropDoesWhatTheHighlightShows)
{
    // At the ends and separators beside the auto column: a refused highlight means the
    // drop changes nothing; an accepted one docks (as a column or as a row of it).
    struct Case {
        const char* name;
        bool autoLast;
        bool twoRows;
        int x, y;
    } cases[] = {
        {"right end, auto row", true, false, 722, 500},
        {"right end, plain row", true, false, 722, 100},
        {"right end, plain row, two rows", true, true, 722, 100},
        {"right end, auto row, two rows", true, true, 722, 500},
        {"left end, auto row", false, false, 1, 500},
        {"left end, plain row", false, false, 1, 100},
        {"left end, plain row, two rows", false, true, 1, 100},
        {"separator, auto row, two rows", false, true, 421, 500},
        {"separator, plain row, two rows", false, true, 421, 100},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = c.autoLast ? withPlainRowUnderTheAutoRow({300, 420}, 1) : withPlainRowUnderTheAutoRow({420, 300}, 0);
        SmartReference<WindowDock> dragged = draggedDock({200}, 280, "d", c.twoRows);
        std::vector<std::string> all = windowIds(*dock), carried = windowIds(*dragged);
        all.insert(all.end(), carried.begin(), carried.end());
        ASSERT_TRUE(dock->checkHover(c.x, c.y, dragged.get())) << c.name;
        const bool valid = dock->isHoverValid();
        dock->clearHover();
        const Spans before = spans(*dock);
        EXPECT_EQ(dock->checkDrop(c.x, c.y, dragged.get()), valid) << c.name;
        if (valid) {
            EXPECT_EQ(dragged->getColumnCount(false), 0) << c.name;
            for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
                ADD_FAILURE() << c.name << ": " << problem;
        } else {
            EXPECT_EQ(spans(*dock), before) << c.name;
            EXPECT_EQ(windowIds(*dragged), carried) << c.name;
        }
    }
}

TEST_F(WindowDockTest, BesideAPlainRowOfTheAutoColumnTheHighlightAsksTheRowsRoom)
{
    // The auto column (420 wide, at the left) holds its auto row over a plain row. At the
    // left end beside the plain row a dragged stack goes in beside the row's stacks when
    // the row has room for it squeezed; a row already full of stacks refuses, and the
    // highlight says so. With the auto row collapsed the column takes no stacks beside
    // its rows and the drop makes a new column, as the highlight promises.
    struct Case {
        const char* name;
        int lowerStacks;
        bool collapseAutoRow;
        bool hideAutoColumn;
        int x;
        bool docked;
        size_t columnsAfter;
    } cases[] = {
        {"room for a squeezed stack", 1, false, false, 1, true, 2},
        {"the row is full", 4, false, false, 1, false, 2},
        {"auto row collapsed", 1, true, false, 1, true, 3},
        // The plain column stands in for the hidden auto column: a new column.
        {"auto column hidden, right end", 1, false, true, 722, true, 3},
    };
    for (const Case& c : cases) {
        std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns({420, 300}, 0, 640);
        Workspace::ColumnDesc& a = columns[0];
        a.rows[0].y = 300, a.rows[0].height = 340, a.rows[0].stacks[0].height = 340;
        Workspace::RowDesc& lower = a.rows.emplace_back(a.rows[0]);
        lower.y = 0, lower.height = 297;
        lower.stacks.clear();
        const int sw = (420 - 3 * (c.lowerStacks - 1)) / c.lowerStacks;
        for (int i = 0; i < c.lowerStacks; ++i) {
            Workspace::StackDesc& st = lower.stacks.emplace_back(a.rows[0].stacks[0]);
            st.autoResize = false, st.height = 297, st.x = i * (sw + 3);
            st.width = i == c.lowerStacks - 1 ? 420 - st.x : sw;
            st.active = st.windows[0].id = "lower" + std::to_string(i);
        }
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, 723, 640);
        if (c.collapseAutoRow)
            dock->getColumn(0)->getRows()[0]->collapseCallback();
        if (c.hideAutoColumn) {
            dock->hideWindow("c0");
            dock->hideWindow("lower0");
            ASSERT_TRUE(dock->getColumn(0)->getHidden()) << c.name;
        }
        SmartReference<WindowDock> dragged = draggedDock({200}, 200, "d");
        std::vector<std::string> all = windowIds(*dock), carried = windowIds(*dragged);
        all.insert(all.end(), carried.begin(), carried.end());
        ASSERT_TRUE(dock->checkHover(c.x, 100, dragged.get())) << c.name;
        EXPECT_EQ(dock->isHoverValid(), c.docked) << c.name;
        dock->clearHover();
        const Spans before = spans(*dock);
        EXPECT_EQ(dock->checkDrop(c.x, 100, dragged.get()), c.docked) << c.name;
        EXPECT_EQ(dock->getColumns().size(), c.columnsAfter) << c.name;
        if (!c.docked) {
            EXPECT_EQ(spans(*dock), before) << c.name;
            EXPECT_EQ(windowIds(*dragged), carried) << c.name;
        }
        for (const std::string& problem : dock::checkHierarchy({dock.get()}, c.docked ? all : windowIds(*dock)))
            ADD_FAILURE() << c.name << ": " << problem;
    }
}

TEST_F(WindowDockTest, CollapsedAndHiddenRowsComeBackInsideTheirColumns)
{
    // Rows of Auto-mode docks collapsed, hidden and shown again (the frame follows every
    // size request): the columns stay tiled and a row never outgrows its column.
    enum Action { ShowAutoRow, ShowIntoTheStrip, CollapseALowRow };
    struct Case {
        const char* name;
        Action action;
    } cases[] = {
        // The hidden auto row docks again: the dock stays in Auto mode meanwhile, so the
        // column beside it does not take a frame growth above its collapsed bottom row.
        {"auto row shown beside a collapsed bottom row", ShowAutoRow},
        // A collapsed row expands itself to show a window: the band under it is enough
        // for its minimum height and it fills the column.
        {"window shown in a collapsed lone row", ShowIntoTheStrip},
        // A row lower than a strip stays as it is.
        {"row lower than a strip collapsed", CollapseALowRow},
    };
    for (const Case& c : cases) {
        std::vector<Workspace::ColumnDesc> columns;
        float W = 300.0f, H = 320.0f;
        if (c.action == ShowAutoRow) {
            columns = docktest::simpleColumns({300, 300}, 1, 320);
            columns[0].rows[0].y = 31, columns[0].rows[0].height = 289, columns[0].rows[0].stacks[0].height = 289;
            Workspace::RowDesc strip = columns[0].rows[0];
            strip.y = 0, strip.height = 28, strip.collapsed = true, strip.expandH = 100;
            strip.stacks[0].height = 28, strip.stacks[0].expandH = 100;
            strip.stacks[0].active = strip.stacks[0].windows[0].id = "strip";
            columns[0].rows.push_back(strip);
            Workspace::RowDesc plain = columns[1].rows[0];
            plain.stacks[0].autoResize = false;
            plain.stacks[0].active = plain.stacks[0].windows[0].id = "plain";
            columns[1].rows.push_back(plain);
            Workspace::RowDesc& autoRow = columns[1].rows[0];
            autoRow.y = 292, autoRow.height = 28, autoRow.collapsed = true, autoRow.expandH = 150, autoRow.visible = false;
            autoRow.stacks[0].height = 28, autoRow.stacks[0].expandH = 150, autoRow.stacks[0].visible = false;
            autoRow.stacks[0].windows[0].visible = false;
            W = 603.0f;
        } else {
            H = c.action == ShowIntoTheStrip ? 102.0f : 21.0f;
            columns = docktest::simpleColumns({300}, 0, int(H));
            columns[0].rows[0].stacks[0].windows.push_back({"second", true, {}});
        }
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, W, H);
        followContent(dock.get());
        const std::vector<std::string> all = windowIds(*dock);
        WindowRow* row = dock->getColumn(0)->getRows()[0].get();
        if (c.action == ShowAutoRow) {
            EXPECT_TRUE(dock->showWindow("c1")) << c.name;
        } else if (c.action == ShowIntoTheStrip) {
            row->collapseCallback();
            ASSERT_TRUE(row->isCollapsed()) << c.name;
            dock->hideWindow("c0");
            dock->showWindow("c0");
            EXPECT_FALSE(row->isCollapsed()) << c.name;
            EXPECT_EQ(row->getBounds().getHeight(), H) << c.name;
            // The layout stays sound through a later resize too.
            dock->resize(GUIRect(0.0f, 0.0f, W, 90.0f), true, 0);
        } else {
            row->collapseCallback();
            EXPECT_FALSE(row->isCollapsed()) << c.name;
        }
        EXPECT_EQ(dock->getBounds().getHeight(), c.action == ShowIntoTheStrip ? 90.0f : H) << c.name;
        for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
            ADD_FAILURE() << c.name << ": " << problem;
    }
}

TEST_F(WindowDockTest, ARowWithoutRoomToComeBackKeepsItsWidthWhileHidden)
{
    // The auto column (256 x 111) holds a collapsed row on top and its hidden, collapsed
    // auto row. Showing the auto row's window finds no room for its minimum height and
    // (in tests) no floating frame: the row stays hidden in the column, its stack as
    // wide as the row, so that the workspace written reads back the same.
    std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns({256}, 0, 111);
    Workspace::RowDesc top = columns[0].rows[0];
    top.y = 83, top.height = 28, top.collapsed = true, top.expandH = 80;
    top.stacks[0].autoResize = false, top.stacks[0].height = 28, top.stacks[0].expandH = 80;
    top.stacks[0].active = top.stacks[0].windows[0].id = "top";
    Workspace::RowDesc& autoRow = columns[0].rows[0];
    autoRow.y = 0, autoRow.height = 28, autoRow.collapsed = true, autoRow.expandH = 111, autoRow.visible = false;
    autoRow.stacks[0].height = 28, autoRow.stacks[0].expandH = 111, autoRow.stacks[0].visible = false;
    autoRow.stacks[0].windows[0].visible = false;
    columns[0].rows.push_back(top);
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    docktest::fillDock(*dock, columns, 256.0f, 111.0f);
    const std::vector<std::string> all = windowIds(*dock);
    dock->showWindow("c0");
    for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
        ADD_FAILURE() << problem;
    for (const auto& r : dock->getColumn(0)->getRows())
        for (const auto& st : r->getStacks())
            if (st->hasWindow("c0", false)) {
                if (r->getHidden())
                    EXPECT_EQ(st->getBounds().getWidth(), 256.0f);
                else
                    EXPECT_GE(r->getBounds().getHeight(), r->getMinHeight());
            }
}

TEST_F(WindowDockTest, StackingHighlightsWhatTheDropTakes)
{
    // Over a stack's tab strip the highlight promises stacking only where the drop
    // stacks: never into the auto row (it keeps its own stack), nor into a row without
    // room for the dragged stack squeezed.
    struct Case {
        const char* name;
        std::vector<int> widths;
        int x;
        bool valid;
    } cases[] = {
        {"a plain column's stack", {300, 420, 292}, 150, true},
        {"the auto row's stack", {300, 420, 292}, 500, false},
    };
    for (const Case& c : cases) {
        SmartReference<WindowDock> dock = make(c.widths, 1);
        SmartReference<WindowDock> dragged = draggedDock({150}, 100, "d");
        ASSERT_TRUE(dock->checkHover(c.x, 630, dragged.get())) << c.name;
        bool shown = false, valid = false;
        for (const auto& col : dock->getColumns())
            for (const auto& r : col->getRows())
                for (const auto& st : r->getStacks())
                    if (st->isHoverShown())
                        shown = true, valid = st->isHoverValid();
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
        dock->clearHover();
        EXPECT_EQ(dock->checkDrop(c.x, 630, dragged.get()), c.valid) << c.name;
    }
}

// The first row of a column record split into two stacks side by side, the first
// holding the row's window, the second one more named `id`.
void splitFirstRow(Workspace::ColumnDesc& c, const std::string& id)
{
    Workspace::RowDesc& r = c.rows[0];
    Workspace::StackDesc second = r.stacks[0];
    const int left = (c.width - 3) / 2;
    r.stacks[0].width = left;
    second.x = left + 3, second.width = c.width - left - 3, second.autoResize = false;
    second.active = second.windows[0].id = id;
    r.stacks.push_back(second);
}

TEST_F(WindowDockTest, InsideAColumnTheHighlightPromisesWhatTheDropDoes)
{
    // The situations where the highlight over a column once accepted drops that the drop
    // then refused: a separator between the stacks of a column without an expanded auto
    // row (the drop docks beside a row's stacks only in the auto column), and the edge of
    // a column whose spare height fits the content but not the separator it brings. A
    // refusing highlight leaves everything in place; an accepted one docks.
    const float contentMin = [] {
        SmartReference<WindowDock> probe = draggedDock({150}, 200, "p");
        return probe->getColumn(0)->getMinHeight();
    }();
    struct Case {
        const char* name;
        std::vector<int> widths;
        int autoIndex;   // -1: External mode
        int split;       // the column whose first row holds two stacks (-1: none)
        float height;
        bool plainRowUnderAuto;
        int x, y;
        bool valid;
    } cases[] = {
        {"between two stacks of a plain column (Auto mode)", {500, 420, 292}, 1, 0, 640, false, 249, 300, false},
        {"between two stacks of a column (External mode)", {500}, -1, 0, 400, false, 249, 200, false},
        {"between two stacks of a column (External mode), the strip", {500}, -1, 0, 400, false, 249, 390, false},
        {"between two stacks of the auto column's plain row", {300, 420, 292}, 1, -2, 640, true, 303 + 208 + 1, 150, true},
        {"a column's bottom edge, spare height short of the separator", {300, 420, 292}, 1, -1, contentMin + 29.0f, false, 150, 2, false},
        {"a column's bottom edge, spare height for content and separator", {300, 420, 292}, 1, -1, contentMin + 31.0f, false, 150, 2, true},
        {"a column's top edge, spare height short of the separator", {300, 420, 292}, 1, -1, contentMin + 29.0f, false, 150, int(contentMin + 28.0f), false},
    };
    for (const Case& c : cases) {
        std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns(c.widths, c.autoIndex, int(c.height));
        if (c.split >= 0)
            splitFirstRow(columns[size_t(c.split)], "split");
        if (c.plainRowUnderAuto) {
            // The auto row on top, a plain row of two stacks under it.
            Workspace::ColumnDesc& a = columns[size_t(c.autoIndex)];
            const int H = int(c.height);
            a.rows[0].y = 300, a.rows[0].height = H - 300, a.rows[0].stacks[0].height = H - 300;
            Workspace::RowDesc& lower = a.rows.emplace_back(a.rows[0]);
            lower.y = 0, lower.height = 297;
            lower.stacks[0].autoResize = false, lower.stacks[0].height = 297;
            lower.stacks[0].active = lower.stacks[0].windows[0].id = "lower";
            Workspace::ColumnDesc copy = a;
            copy.rows.erase(copy.rows.begin());
            splitFirstRow(copy, "split");
            a.rows[1] = copy.rows[0];
        }
        float W = 3.0f * float(c.widths.size() - 1);
        for (int w : c.widths)
            W += float(w);
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, W, c.height);
        followContent(dock.get());
        expectSound(*dock, c.name);
        SmartReference<WindowDock> dragged = draggedDock({150}, 200, "d");
        std::vector<std::string> all = windowIds(*dock), carried = windowIds(*dragged);
        all.insert(all.end(), carried.begin(), carried.end());
        ASSERT_TRUE(dock->checkHover(c.x, c.y, dragged.get())) << c.name;
        const docktest::Highlight lit = docktest::highlight(*dock);
        EXPECT_TRUE(lit.shown) << c.name;
        EXPECT_EQ(lit.valid, c.valid) << c.name << " (" << lit.where << ")";
        dock->clearHover();
        const Spans spansBefore = spans(*dock);
        EXPECT_EQ(dock->checkDrop(c.x, c.y, dragged.get()), c.valid) << c.name;
        if (c.valid) {
            EXPECT_EQ(dragged->getColumnCount(false), 0) << c.name;
        } else {
            EXPECT_EQ(spans(*dock), spansBefore) << c.name;
            EXPECT_EQ(windowIds(*dragged), carried) << c.name;
        }
        for (const std::string& problem : dock::checkHierarchy({dock.get(), dragged.get()}, all))
            ADD_FAILURE() << c.name << ": " << problem;
    }
}

TEST_F(WindowDockTest, DropsIntoANarrowerColumnWidenIt)
{
    // Auto mode: the column is docked again at least as wide as its new minimum width,
    // the room coming from the auto column.
    SmartReference<WindowDock> dock = make(kClassic, 1);
    SmartReference<WindowDock> dragged = draggedDock({400}, 280, "d", false, false, 350.0f);
    std::vector<std::string> all = windowIds(*dock), carried = windowIds(*dragged);
    all.insert(all.end(), carried.begin(), carried.end());
    ASSERT_TRUE(dock->checkDrop(150, 3, dragged.get()));
    WindowColumn* target = nullptr;
    for (const auto& c : dock->getColumns())
        if (c->hasWindow("d0", true))
            target = c.get();
    ASSERT_NE(target, nullptr);
    EXPECT_GE(target->getBounds().getWidth(), target->getMinWidth());
    EXPECT_GE(target->getBounds().getWidth(), 350.0f);
    EXPECT_EQ(dock->getBounds().getWidth(), 1018.0f);
    for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
        ADD_FAILURE() << problem;

    // External mode: the column widens to the dragged width, the columns right of it
    // move over and the frame is asked to widen by the difference.
    SmartReference<WindowDock> floating = make({200, 250}, -1, 300);
    floating->resizeCallback = [&floating, this](float dw, float dh, bool fromLeft) {
        requests.push_back({dw, dh, fromLeft});
        const GUIRect r = floating->getBounds();
        floating->resize(GUIRect(r.getX0(), r.getY0(), r.getX1() + dw, r.getY1() + dh), true, 0);
    };
    SmartReference<WindowDock> wider = draggedDock({300}, 200, "e");
    ASSERT_TRUE(floating->checkDrop(100, 3, wider.get()));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().dw, 100.0f);
    EXPECT_EQ(spans(*floating), (Spans{{0, 300}, {303, 553}}));
    expectSound(*floating, "external");
}

TEST_F(WindowDockTest, AFloatingFrameFollowsRowsHiddenUnderCollapsedOnes)
{
    // A floating frame's column whose top rows are collapsed (they were collapsed while
    // docked): hiding the expanded row under them and showing it again keeps the column
    // tiled while the frame follows.
    struct Case {
        const char* name;
        int collapsedOnTop;
    } cases[] = {{"one collapsed row", 1}, {"two collapsed rows", 2}};
    for (const Case& c : cases) {
        std::vector<Workspace::ColumnDesc> columns = docktest::simpleColumns({200, 200}, -1, 300);
        Workspace::ColumnDesc& col = columns[0];
        Workspace::RowDesc model = col.rows[0];
        col.rows.clear();
        int top = 300;
        for (int i = 0; i < c.collapsedOnTop; ++i) {
            Workspace::RowDesc& r = col.rows.emplace_back(model);
            r.y = top - 28, r.height = 28, r.collapsed = true, r.expandH = 100;
            r.stacks[0].height = 28, r.stacks[0].expandH = 100;
            r.stacks[0].active = r.stacks[0].windows[0].id = "top" + std::to_string(i);
            top -= 31;
        }
        Workspace::RowDesc& lower = col.rows.emplace_back(model);
        lower.y = 0, lower.height = top, lower.stacks[0].height = top;
        lower.stacks[0].active = lower.stacks[0].windows[0].id = "lower";
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, columns, 403, 300);
        followContent(dock.get());
        const std::vector<std::string> all = windowIds(*dock);
        expectSound(*dock, c.name);
        ASSERT_TRUE(dock->hideWindow("lower")) << c.name;
        EXPECT_LT(dock->getBounds().getHeight(), 300.0f) << c.name << ": the frame follows";
        for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
            ADD_FAILURE() << c.name << ", hidden: " << problem;
        ASSERT_TRUE(dock->showWindow("lower")) << c.name;
        for (const std::string& problem : dock::checkHierarchy({dock.get()}, all))
            ADD_FAILURE() << c.name << ", shown: " << problem;
        EXPECT_TRUE(dock->hasWindow("lower", true)) << c.name;
    }
}

TEST_F(WindowDockTest, HandlesAndCollapseButtons)
{
    SmartReference<WindowDock> dock = make(kClassic, 1);
    for (const auto& s : dock->getSeparators())
        EXPECT_NE(s->getHandle(), nullptr) << "Auto mode: every separator has a grip";
    SmartReference<WindowDock> external = make({200, 250}, -1, 300);
    for (const auto& s : external->getSeparators())
        EXPECT_EQ(s->getHandle(), nullptr);

    DockSeparator* leftSeparator = dock->findSeparator(301, 10);
    WindowColumn* leftColumn = dock->getColumn(0);
    leftSeparator->getHandle()->hoverCallback(true);
    EXPECT_EQ(leftColumn->getCollapseButton()->getParent(), leftColumn) << "the column away from the auto column";
    EXPECT_EQ(leftColumn->getCollapseButton()->getBounds().getX1(), 300.0f) << "at its right edge";
    leftSeparator->getHandle()->hoverCallback(false);
    leftColumn->animate();
    EXPECT_EQ(leftColumn->getCollapseButton()->getParent(), nullptr) << "leaving the grip hides it";

    dock->getColumn(2)->collapseCallback();
    DockSeparator* rightSeparator = dock->findSeparator(1004, 10);
    ASSERT_NE(rightSeparator, nullptr);
    rightSeparator->getHandle()->hoverCallback(true);
    EXPECT_EQ(dock->getColumn(2)->getCollapseButton()->getParent(), nullptr) << "a collapsed column shows none";
}

TEST(WindowDockDrawTest, ColumnsAreClippedToTheDockAndTheHighlightDrawnOverThem)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 1200, 800});
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    docktest::setUpArt();
    GUIDraw::setTextureSize("hovervalid.tga", 8, 8, false);
    GUIDraw::setTextureSize("windowcolumnbg.tga", 8, 8, false);
    {
        // A dock placed at (10, 20) inside a parent, one column collapsed so that it draws.
        SmartReference<Control> parent(new Control());
        parent->setBounds(GUIRect(0, 0, 1200, 800));
        SmartReference<WindowDock> dock(new WindowDock(1.0f));
        docktest::fillDock(*dock, docktest::simpleColumns({300, 420, 292}, 1, 640), 1018, 640);
        dock->getColumn(0)->collapseCallback();
        dock->Control::setBounds(GUIRect(10, 20, 1028, 660));
        parent->add(dock);
        SmartReference<WindowDock> dragged(new WindowDock(1.0f));
        docktest::fillDock(*dragged, docktest::simpleColumns({200}, -1, 300), 200, 300);
        ASSERT_TRUE(dock->checkHover(10 + 4, 20 + 100, dragged.get()));
        GUIDraw::beginScene(false);
        parent->draw();
        GUIDraw::endScene();
        const GUITexture* columnBackground = GUIDraw::createTexture("windowcolumnbg.tga").get();
        const GUITexture* valid = GUIDraw::createTexture("hovervalid.tga").get();
        bool sawColumn = false, sawHighlight = false;
        for (const GUIDrawRecorder::Draw& d : rec->draws) {
            if (d.texture == columnBackground && !sawHighlight) {
                sawColumn = true;
                EXPECT_EQ(d.scissor.x, 10u);
                EXPECT_EQ(d.scissor.y, 20u);
                EXPECT_EQ(d.scissor.width, 1018u);
                EXPECT_EQ(d.scissor.height, 640u);
            }
            if (d.texture == valid) {
                sawHighlight = true;
                EXPECT_EQ(d.scissor.width, 1200u) << "drawn after the dock's clip is gone";
                EXPECT_EQ(d.rects.front().getX0(), 10.0f);
            }
        }
        EXPECT_TRUE(sawColumn);
        EXPECT_TRUE(sawHighlight);
    }
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
