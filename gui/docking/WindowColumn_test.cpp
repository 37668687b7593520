#include "gui/docking/WindowColumn.h"

#include "core/Random.h"
#include "gui/docking/DockSeparator.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrameHeadless.h"
#include "gui/Window.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qorv {
namespace {

constexpr float S = 3.0f;
constexpr float W = 200.0f;

struct RowSpec {
    float height;
    float minHeight;  // of the row: the window's plus the stack's tab strip
    bool autoResize = false;
    bool collapsed = false;
};

class WindowColumnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setTextureSize("dockseparator.tga", 3, 3, false);
        GUIDraw::setTextureSize("columnexpandright.tga", 12, 24, false);
        GUIDraw::setTextureSize("columnexpandleft.tga", 12, 24, false);
        for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
            GUIDraw::setTextureSize(name, 16, 22, false);
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override
    {
        WindowStack::createFloatingFrame = nullptr;
        GUIDraw::destroy();
    }

    // A column of rows listed top to bottom, each one stack with one window "wN",
    // separators between them, the rows filling the column from its top.
    SmartReference<WindowColumn> makeColumn(const std::vector<RowSpec>& specs, float H, const std::string& prefix = "w")
    {
        SmartReference<WindowColumn> column(new WindowColumn(1.0f));
        column->setBounds(GUIRect(0, 0, W, H));  // empty: nothing to fit
        float top = H;
        for (size_t i = 0; i < specs.size(); ++i) {
            const float h = specs[i].collapsed ? WindowColumn::kCollapsedRowHeight : specs[i].height;
            SmartReference<Window> w(new Window((prefix + std::to_string(i)).c_str()));
            w->setId(prefix + std::to_string(i));
            w->setMinimumWidth(50);
            w->setMinimumHeight(100);
            SmartReference<WindowStack> stack(new WindowStack());
            stack->addWindow(w);
            stack->setAutoResize(specs[i].autoResize);
            stack->setBounds(GUIRect(0, 0, W, h));
            // The laid-out stack adds its tab strip to the window's minimum height.
            w->setMinimumHeight(specs[i].minHeight - (stack->getMinHeight() - 100));
            SmartReference<WindowRow> row(new WindowRow(1.0f));
            row->setBounds(GUIRect(0, top - h, W, top));
            row->addStack(stack);
            if (specs[i].collapsed) {
                row->setExpandedHeight(specs[i].height);
                row->collapse();
            }
            column->addRow(row);
            top -= h + S;
        }
        column->createSeparators();
        return column;
    }

    // (bottom, top) of every row in list order.
    static std::vector<std::pair<float, float>> rowSpans(const WindowColumn& c)
    {
        std::vector<std::pair<float, float>> out;
        for (const auto& r : c.getRows())
            out.emplace_back(r->getBounds().getY0(), r->getBounds().getY1());
        return out;
    }

    // Rows span the width; each separator lies on top of the row below it and under the
    // row above it; nothing overlaps.
    static void expectStacked(const WindowColumn& c, const char* what)
    {
        std::vector<GUIRect> parts;
        for (const auto& r : c.getRows())
            if (!r->getHidden()) {
                EXPECT_EQ(r->getBounds().getX0(), 0.0f) << what;
                EXPECT_EQ(r->getBounds().getX1(), c.getBounds().getWidth()) << what;
                parts.push_back(r->getBounds());
            }
        for (const auto& s : c.getSeparators())
            parts.push_back(s->getBounds());
        std::sort(parts.begin(), parts.end(), [](const GUIRect& a, const GUIRect& b) { return a.getY0() > b.getY0(); });
        for (size_t i = 1; i < parts.size(); ++i)
            EXPECT_NEAR(parts[i].getY1(), parts[i - 1].getY0(), 1e-4) << what << " part " << i;
    }
};

TEST_F(WindowColumnTest, ResizeTable)
{
    using Spans = std::vector<std::pair<float, float>>;
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        float H, newH;
        Spans expected;
    } cases[] = {
        // External: the lowest row takes the whole growth; the others keep their height.
        {"external grow", {{100, 50}, {197, 50}}, 300, 400, {{300, 400}, {0, 297}}},
        // External shrink: the bottom row gives up to its minimum, then the row above.
        {"external shrink bottom", {{100, 50}, {197, 50}}, 300, 200, {{100, 200}, {0, 97}}},
        {"external shrink both", {{100, 50}, {197, 50}}, 300, 120, {{53, 120}, {0, 50}}},
        // Auto: the auto row absorbs growth.
        {"auto grow", {{100, 50, true}, {197, 50}}, 300, 400, {{200, 400}, {0, 197}}},
        // A collapsed auto row keeps its strip: the rows keep to the top, the band under
        // them or the expanded row below takes the growth.
        {"auto grow, the auto row collapsed alone", {{100, 50, true, true}}, 300, 400, {{372, 400}}},
        {"auto grow, the auto row collapsed above a row", {{100, 50, true, true}, {269, 50}}, 300, 400, {{372, 400}, {0, 369}}},
        // Auto shrink: first the auto row to its minimum, then the others bottom-up.
        {"auto shrink auto row", {{100, 50, true}, {197, 50}}, 300, 250, {{200, 250}, {0, 197}}},
        {"auto shrink then others", {{100, 50, true}, {197, 50}}, 300, 200, {{150, 200}, {0, 147}}},
        // Then the lowest row collapses, handing its height to the auto row, which gives
        // it up again.
        {"auto shrink collapses a row", {{100, 50, true}, {197, 50}}, 300, 90, {{31, 90}, {0, 28}}},
        // Nothing left to give or collapse: everything moves down below the bottom edge.
        {"auto shrink past everything", {{100, 50, true}, {197, 50}}, 300, 40, {{-10, 40}, {-41, -13}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, c.H);
        column->setBounds(GUIRect(0, 0, W, c.newH));
        EXPECT_EQ(rowSpans(*column), c.expected) << c.name;
        if (c.newH >= column->getMinHeight())
            expectStacked(*column, c.name);
    }
}

// A single-stack row narrower than its stack folds the stack sideways only in a column
// that holds the auto row: in an Auto-mode dock a plain column's stack keeps its windows.
TEST_F(WindowColumnTest, OnlyTheAutoColumnsStacksFoldSideways)
{
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        bool folds;
    } cases[] = {
        {"auto column", {{300, 100, true}, {197, 100}}, true},
        {"plain column in an Auto-mode dock", {{300, 100}, {197, 100}}, false},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, 500);
        column->dockAutoMode = [] { return true; };
        column->setBounds(GUIRect(0, 0, 30, 500));  // below the windows' 50
        for (const auto& r : column->getRows())
            EXPECT_EQ(r->getStacks()[0]->isCollapsedHorizontal(), c.folds) << c.name;
        column->setBounds(GUIRect(0, 0, W, 500));
        for (const auto& r : column->getRows())
            EXPECT_FALSE(r->getStacks()[0]->isCollapsedHorizontal()) << c.name << " widened";
    }
}

TEST_F(WindowColumnTest, CollapseExpandAndButtons)
{
    SmartReference<WindowColumn> column = makeColumn({{100, 50}, {197, 50}}, 300);
    SmartReference<GUITexture> rightRef = GUIDraw::createTexture("columnexpandright.tga", 0, 1), leftRef = GUIDraw::createTexture("columnexpandleft.tga", 0, 1);
    const GUITexture* right = rightRef.get();
    const GUITexture* left = leftRef.get();
    for (bool onLeft : {true, false}) {
        column->collapse(onLeft);
        EXPECT_TRUE(column->isCollapsed());
        EXPECT_EQ(column->getExpandedWidth(), W);
        EXPECT_FALSE(column->getExpandButton()->getHidden());
        EXPECT_EQ(column->getExpandButton()->getIcon(), onLeft ? right : left);
        // Rows leave the children but stay counted and written.
        EXPECT_EQ(column->getRows()[0]->getParent(), nullptr);
        EXPECT_EQ(column->getRowCount(false), 2);
        EXPECT_TRUE(column->hasWindow("w1", false));
        Workspace::ColumnDesc desc;
        column->serialize(desc);
        EXPECT_TRUE(desc.collapsed);
        EXPECT_EQ(desc.expandW, int(W));
        EXPECT_EQ(desc.rows.size(), 2u);
        column->expand();
        EXPECT_FALSE(column->isCollapsed());
        EXPECT_TRUE(column->getExpandButton()->getHidden());
        EXPECT_EQ(column->getRows()[0]->getParent(), column.get());
        EXPECT_EQ(column->getSeparators()[0]->getParent(), column.get());
    }
    column->expand();  // expanding an expanded column changes nothing
    EXPECT_FALSE(column->isCollapsed());

    // The collapse button sits at the edge facing the separator, pointing outward.
    const float y0 = std::ceil(300 * 0.5f) - 12.0f;
    column->showCollapseButton(true);
    EXPECT_EQ(column->getCollapseButton()->getParent(), column.get());
    EXPECT_EQ(column->getCollapseButton()->getIcon(), left);
    EXPECT_EQ(column->getCollapseButton()->getBounds(), GUIRect(W - 12, y0, W, y0 + 24));
    column->showCollapseButton(false);
    EXPECT_EQ(column->getCollapseButton()->getIcon(), right);
    EXPECT_EQ(column->getCollapseButton()->getBounds(), GUIRect(0, y0, 12, y0 + 24));
    column->hideCollapseButton();
    column->animateSelf();
    EXPECT_EQ(column->getCollapseButton()->getParent(), nullptr);
}

TEST_F(WindowColumnTest, StructureQueries)
{
    SmartReference<WindowColumn> column = makeColumn({{100, 60, true}, {97, 40}, {97, 70}}, 300);
    EXPECT_EQ(column->getSeparators().size(), 2u);
    EXPECT_EQ(column->getMinHeight(), 60 + 40 + 70 + 2 * S);
    EXPECT_EQ(column->getCollapsedHeight(), 60 + 28 + 28 + 2 * S);
    EXPECT_EQ(column->getBottomRow(), column->getRows()[2].get());
    EXPECT_EQ(column->findAutoResizeRow(), column->getRows()[0].get());
    EXPECT_EQ(column->freeHeight(), 0.0f);
    EXPECT_EQ(column->spareHeight(), (100 - 60) + (97 - 28) + (97 - 28));
    EXPECT_EQ(column->getMinCollapsedHeight(), column->spareHeight() + 2 * S);

    // A hidden row counts all its stacks; a visible row only its visible ones.
    column->getRows()[1]->setHidden(true);
    column->getRows()[2]->getStacks()[0]->setHidden(true);
    EXPECT_EQ(column->getStackCount(true), 1 + 1 + 0);
    EXPECT_EQ(column->getStackCount(false), 3);
    EXPECT_EQ(column->getRowCount(true), 2);  // a hidden row still holds a visible stack
    EXPECT_EQ(column->getRowCount(false), 3);

    // Unknown rows and separators change nothing; null is ignored.
    column->removeRow(SmartReference<WindowRow>(new WindowRow(1.0f)));
    column->removeSeparator(nullptr);
    EXPECT_EQ(column->getRowCount(false), 3);
}

TEST_F(WindowColumnTest, CreateSeparatorsStartsAtTheBottomRow)
{
    // Collapsed rows at the top leave a band under them: no row holds (0, 0).
    SmartReference<WindowColumn> column = makeColumn({{100, 50, false, true}, {100, 50, false, true}}, 300);
    EXPECT_TRUE(column->getSeparators().empty());
    // Growing with every row collapsed moves the rows up with the top edge.
    column->setBounds(GUIRect(0, 0, W, 350));
    EXPECT_EQ(column->getRows()[0]->getBounds().getY1(), 350.0f);
    EXPECT_EQ(column->getRows()[1]->getBounds().getY1(), 350.0f - 28 - S);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(WindowColumnTest, SeparatorDragTable)
{
    using Spans = std::vector<std::pair<float, float>>;
    // Three rows top to bottom, minimum height 50 each; separator 0 lies on the bottom
    // row, separator 1 on the middle row.
    struct Case {
        const char* name;
        int separator;
        float amount;
        Spans expected;
    } cases[] = {
        {"up, from the row above", 0, 30, {{200, 300}, {130, 197}, {0, 127}}},
        {"up, across two rows", 0, 80, {{233, 300}, {180, 230}, {0, 177}}},
        {"up, beyond what they give", 0, 200, {{250, 300}, {197, 247}, {0, 194}}},
        {"below one point", 0, 0.5f, {{200, 300}, {100, 197}, {0, 97}}},
        {"down, from the row below", 1, -40, {{160, 300}, {100, 157}, {0, 97}}},
        {"down, across two rows", 1, -60, {{140, 300}, {87, 137}, {0, 84}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn({{100, 50}, {97, 50}, {97, 50}}, 300);
        ASSERT_EQ(column->getSeparators().size(), 2u);
        DockSeparator* p = column->getSeparators()[size_t(c.separator)].get();
        p->dragCallback(p, c.amount);
        EXPECT_EQ(rowSpans(*column), c.expected) << c.name;
        expectStacked(*column, c.name);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

using Spans = std::vector<std::pair<float, float>>;

// Every window the column holds (hidden rows and stacks too), sorted: a docking step may
// move windows around but never lose or duplicate one.
std::vector<std::string> heldWindows(const WindowColumn& c)
{
    std::vector<std::string> ids;
    for (const auto& r : c.getRows())
        for (const auto& s : r->getStacks())
            for (const auto& w : s->getWindows())
                ids.push_back(w->getId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(WindowColumnTest, RowCollapseTable)
{
    // Rows listed top to bottom in a 300-point column; the case collapses one of them.
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        int collapse;
        Spans expected;
    } cases[] = {
        // The lowest expanded row under collapsed rows: the freed height becomes the band
        // at the bottom.
        {"lowest, the others collapsed", {{28, 50, false, true}, {269, 50}}, 1, {{272, 300}, {241, 269}}},
        {"lowest, auto row above", {{100, 50, true}, {197, 50}}, 1, {{31, 300}, {0, 28}}},
        // Collapsed rows between slide down; the first expanded row above grows down.
        {"lowest, expanded row above", {{100, 50}, {28, 50, false, true}, {166, 50}}, 2, {{62, 300}, {31, 59}, {0, 28}}},
        {"above the auto row", {{100, 50}, {197, 50, true}}, 0, {{272, 300}, {0, 269}}},
        {"below the auto row", {{100, 50, true}, {100, 50}, {94, 50}}, 1, {{128, 300}, {97, 125}, {0, 94}}},
        // Collapsed rows between slide up; the first expanded row below grows up.
        {"no auto row, expanded row below", {{100, 50}, {28, 50, false, true}, {166, 50}}, 0, {{272, 300}, {241, 269}, {0, 238}}},
        {"the only row", {{300, 50}}, 0, {{272, 300}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, 300);
        column->dockAutoMode = [] { return true; };
        WindowRow* row = column->getRows()[size_t(c.collapse)].get();
        // The request comes from a stack's tab strip, through the row.
        row->collapseCallback();
        EXPECT_TRUE(row->isCollapsed()) << c.name;
        EXPECT_EQ(rowSpans(*column), c.expected) << c.name;
        expectStacked(*column, c.name);
    }

    // External mode: collapse requests change nothing.
    SmartReference<WindowColumn> column = makeColumn({{100, 50}, {197, 50}}, 300);
    column->getRows()[1]->collapseCallback();
    EXPECT_FALSE(column->getRows()[1]->isCollapsed());
    EXPECT_EQ(rowSpans(*column), (Spans{{200, 300}, {0, 197}}));
}

TEST_F(WindowColumnTest, ACollapsedAutoRowTakesNoHeight)
{
    // Auto mode, the auto row collapsed on top: the height other rows give goes where it
    // would without an auto row, never into the 28-point strip.
    SmartReference<WindowColumn> column = makeColumn({{100, 50, true, true}, {100, 50}, {166, 50}}, 300);
    column->getRows()[2]->collapseCallback();
    EXPECT_EQ(rowSpans(*column), (Spans{{272, 300}, {31, 269}, {0, 28}})) << "a collapse feeds the row above";
    expectStacked(*column, "collapse");

    column = makeColumn({{100, 50, true, true}, {100, 50, false, true}}, 300);
    ASSERT_TRUE(column->hideWindow("w1"));
    EXPECT_EQ(column->getRows()[0]->getBounds(), GUIRect(0, 272, W, 300)) << "a leaving row feeds no collapsed row";
    ASSERT_TRUE(column->showWindow("w1"));
    expectStacked(*column, "shown again");
    EXPECT_EQ(column->getRows()[0]->getBounds().getHeight(), WindowColumn::kCollapsedRowHeight);
}

TEST_F(WindowColumnTest, RowExpandTakesTheBandOrMakesRoom)
{
    // Collapsing the lowest expanded row under a collapsed one leaves a band; expanding
    // it again gives it the whole band.
    SmartReference<WindowColumn> column = makeColumn({{28, 50, false, true}, {269, 50}}, 300);
    column->dockAutoMode = [] { return true; };
    WindowRow* row = column->getRows()[1].get();
    row->collapseCallback();
    ASSERT_EQ(rowSpans(*column), (Spans{{272, 300}, {241, 269}}));
    row->expandCallback();
    EXPECT_FALSE(row->isCollapsed());
    EXPECT_EQ(rowSpans(*column), (Spans{{272, 300}, {0, 269}}));

    // Without a band the row is docked again at its place, the auto row giving way.
    column = makeColumn({{100, 50}, {197, 50, true}}, 300);
    column->getRows()[0]->collapseCallback();
    ASSERT_EQ(rowSpans(*column), (Spans{{272, 300}, {0, 269}}));
    SmartReference<WindowRow> top = column->getRows()[0];
    top->expandCallback();
    EXPECT_FALSE(top->isCollapsed());
    EXPECT_EQ(top->getBounds(), GUIRect(0, 200, W, 300));
    EXPECT_EQ(column->findAutoResizeRow()->getBounds(), GUIRect(0, 0, W, 197));
    expectStacked(*column, "re-docked");
    EXPECT_EQ(column->getSeparators().size(), 1u);
    EXPECT_EQ(heldWindows(*column), (std::vector<std::string>{"w0", "w1"}));

    // No room at all (the row's minimum height above what the column can spare).
    column = makeColumn({{28, 250, false, true}, {269, 250, true}}, 300);
    column->getRows()[0]->expandCallback();
    EXPECT_TRUE(column->getRows()[0]->isCollapsed());
}

TEST_F(WindowColumnTest, HidingAndShowingWindowsMovesRows)
{
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        bool autoMode;
        int hide;
        Spans hidden;  // the rows after hiding, in list order (hidden ones kept)
        float shownBottom;  // Auto mode: where the row is docked again
    } cases[] = {
        // The auto row takes the leaving row's height, the rows between closing the gap.
        {"auto row adjacent", {{100, 50}, {94, 50, true}, {100, 50}}, true, 2, {{200, 300}, {0, 197}, {0, 100}}, 0},
        {"auto row not adjacent", {{100, 50, true}, {100, 50}, {94, 50}}, true, 2, {{103, 300}, {0, 100}, {0, 94}}, 0},
        // Without one, the first expanded row below grows up. The row comes back at the
        // separator nearest its old place within its old bottom's distance, else at the
        // bottom.
        {"auto mode, no auto row", {{100, 50}, {100, 50}, {94, 50}}, true, 1, {{200, 300}, {97, 197}, {0, 197}}, 0},
        // External: the row below grows up; the frame is then asked to shrink.
        {"external, middle row", {{100, 50}, {100, 50}, {94, 50}}, false, 1, {{200, 300}, {97, 197}, {0, 197}}, 0},
        {"external, bottom row", {{100, 50}, {197, 50}}, false, 1, {{0, 300}, {0, 197}}, 0},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, 300);
        column->dockAutoMode = [autoMode = c.autoMode] { return autoMode; };
        std::vector<float> resizes;
        column->resizeCallback = [&resizes](float, float dy) { resizes.push_back(dy); };
        const Spans before = rowSpans(*column);
        const std::string id = "w" + std::to_string(c.hide);
        ASSERT_TRUE(column->hideWindow(id)) << c.name;
        WindowRow* row = column->getRows()[size_t(c.hide)].get();
        EXPECT_TRUE(row->getHidden()) << c.name;
        EXPECT_EQ(rowSpans(*column), c.hidden) << c.name;
        expectStacked(*column, c.name);
        const float g = before[size_t(c.hide)].second - before[size_t(c.hide)].first + S;
        EXPECT_EQ(resizes, c.autoMode ? std::vector<float>{} : std::vector<float>{-g}) << c.name;

        // Shown again, the row is docked again (in External mode the frame follows its
        // content through the resize requests).
        ASSERT_TRUE(column->showWindow(id)) << c.name;
        EXPECT_FALSE(row->getHidden()) << c.name;
        if (c.autoMode) {
            EXPECT_EQ(row->getBounds().getY0(), c.shownBottom) << c.name;
        }
        expectStacked(*column, c.name);
        EXPECT_EQ(heldWindows(*column).size(), c.rows.size()) << c.name;
    }
    SmartReference<WindowColumn> column = makeColumn({{100, 50}, {197, 50}}, 300);
    EXPECT_FALSE(column->hideWindow("nobody"));
    EXPECT_FALSE(column->showWindow("nobody"));
}

TEST_F(WindowColumnTest, ARowShownUnderCollapsedRowsFillsTheEmptyBand)
{
    // External mode. Hiding the lowest expanded row under collapsed ones leaves an empty
    // band below them (the frame is not resized here); showing the row again puts it into
    // that band, under one separator, without growing the column.
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        int hide;
        Spans shown;  // every row after the show, in list order
        size_t separators;
    } cases[] = {
        {"one collapsed row on top", {{28, 50, false, true}, {269, 50}}, 1, {{272, 300}, {0, 269}}, 1},
        {"two collapsed rows on top", {{28, 50, false, true}, {28, 50, false, true}, {238, 50}}, 2,
         {{272, 300}, {241, 269}, {0, 238}}, 2},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, 300);
        column->dockAutoMode = [] { return false; };
        const std::string id = "w" + std::to_string(c.hide);
        ASSERT_TRUE(column->hideWindow(id)) << c.name;
        ASSERT_TRUE(column->showWindow(id)) << c.name;
        EXPECT_FALSE(column->getRows()[size_t(c.hide)]->getHidden()) << c.name;
        EXPECT_EQ(column->getBounds().getHeight(), 300.0f) << c.name;
        EXPECT_EQ(rowSpans(*column), c.shown) << c.name;
        EXPECT_EQ(column->getSeparators().size(), c.separators) << c.name;
        expectStacked(*column, c.name);
        EXPECT_EQ(heldWindows(*column).size(), c.rows.size()) << c.name;
    }
}

TEST_F(WindowColumnTest, RowRemovalRequests)
{
    // External: a row that holds no stack leaves; the frame is asked to shrink by the
    // row and a separator, then by the row less a separator.
    SmartReference<WindowColumn> column = makeColumn({{100, 50}, {197, 50}}, 300);
    std::vector<float> resizes;
    int removed = 0, hidden = 0;
    column->resizeCallback = [&resizes](float, float dy) { resizes.push_back(dy); };
    column->removalCallback = [&removed] { ++removed; };
    column->hideCallback = [&hidden] { ++hidden; };
    SmartReference<WindowRow> top = column->getRows()[0];
    top->removeStack(top->getStacks()[0]);
    top->removalCallback(false);
    EXPECT_EQ(resizes, (std::vector<float>{-103, -97}));
    EXPECT_EQ(column->getRowCount(false), 1);
    EXPECT_EQ(column->getRows()[0]->getBounds(), GUIRect(0, 0, W, 300));
    EXPECT_TRUE(column->getSeparators().empty());
    EXPECT_EQ(removed, 0);

    // The last row with a visible stack: only the second request, then the column goes.
    resizes.clear();
    SmartReference<WindowRow> last = column->getRows()[0];
    last->removeStack(last->getStacks()[0]);
    last->removalCallback(false);
    EXPECT_EQ(resizes, (std::vector<float>{-297}));
    EXPECT_EQ(removed, 1);

    // Auto mode: a row whose stacks are all hidden stays, hidden, and the column is
    // hidden by its dock rather than removed.
    column = makeColumn({{300, 50}}, 300);
    column->dockAutoMode = [] { return true; };
    removed = hidden = 0;
    column->removalCallback = [&removed] { ++removed; };
    column->hideCallback = [&hidden] { ++hidden; };
    column->getRows()[0]->getStacks()[0]->setHidden(true);
    column->getRows()[0]->removalCallback(false);
    EXPECT_TRUE(column->getRows()[0]->getHidden());
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(removed, 0);
}

TEST_F(WindowColumnTest, ShowWindowInACollapsedColumnReturnsToTheStrip)
{
    SmartReference<WindowColumn> column = makeColumn({{100, 50, true}, {197, 50}}, 300);
    ASSERT_TRUE(column->hideWindow("w1"));
    column->collapse(true);
    column->setBounds(GUIRect(0, 0, WindowColumn::kCollapsedWidth, 300));
    ASSERT_TRUE(column->showWindow("w1"));
    for (const auto& r : column->getRows()) {
        EXPECT_FALSE(r->getHidden());
        EXPECT_EQ(r->getBounds().getWidth(), WindowColumn::kCollapsedWidth);
        EXPECT_EQ(r->getParent(), nullptr);
    }
    for (const auto& s : column->getSeparators())
        EXPECT_EQ(s->getParent(), nullptr);
    EXPECT_EQ(heldWindows(*column), (std::vector<std::string>{"w0", "w1"}));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A dragged frame's content: one column per entry, each of one row of that height and
// minimum height, side by side.
struct Dragged {
    explicit Dragged(const GUIRect& bounds) : content(bounds) {}
    ColumnCarrier content;
    std::vector<SmartReference<WindowColumn>> columns;
};

class ColumnDropTest : public WindowColumnTest {
protected:
    std::unique_ptr<Dragged> makeDragged(const std::vector<std::pair<float, float>>& rows, const std::string& prefix = "d")
    {
        float h = 0.0f;
        for (const auto& r : rows)
            h = std::max(h, r.first);
        auto d = std::make_unique<Dragged>(GUIRect(0, 0, float(rows.size()) * (W + S) - S, h));
        float x = 0.0f;
        for (size_t i = 0; i < rows.size(); ++i) {
            SmartReference<WindowColumn> c = makeColumn({{rows[i].first, rows[i].second}}, rows[i].first, prefix + std::to_string(i) + "_");
            // Wide enough that two of them fit side by side once squeezed.
            c->getRows()[0]->getStacks()[0]->getWindows()[0]->setMinimumWidth(150);
            c->setBounds(GUIRect(x, 0, x + W, rows[i].first));
            d->content.addColumn(c);
            d->columns.push_back(c);
            x += W + S;
        }
        return d;
    }
    static std::vector<std::string> windowsOf(const WindowColumn& target, const Dragged& d)
    {
        std::vector<std::string> ids = heldWindows(target);
        for (const auto& c : d.columns) {
            std::vector<std::string> more = heldWindows(*c);
            ids.insert(ids.end(), more.begin(), more.end());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A column standing in a dock at x = 100, so frame and local points differ.
    SmartReference<WindowColumn> placed(const std::vector<RowSpec>& specs, bool autoMode)
    {
        SmartReference<WindowColumn> c = makeColumn(specs, 300);
        c->dockAutoMode = [autoMode] { return autoMode; };
        c->setBounds(GUIRect(100, 0, 100 + W, 300));
        return c;
    }
};

TEST_F(ColumnDropTest, HoverZones)
{
    struct Case {
        const char* name;
        int x, y;  // frame space; the column spans x 100..300
        bool external, allowed, toolbar;
        float draggedMin;
        bool shown, valid;
        GUIRect rect;
    } cases[] = {
        // The bottom zone is 2t high, the top zone t, a separator's zone reaches 2t above it.
        {"bottom zone", 150, 6, true, true, false, 60, true, true, GUIRect(100, 0, 300, 3)},
        {"above the bottom zone", 150, 7, true, true, false, 60, false, false, GUIRect(0, 0, 0, 0)},
        {"top zone", 150, 297, true, true, false, 60, true, true, GUIRect(100, 297, 300, 300)},
        {"separator zone", 150, 206, true, true, false, 60, true, true, GUIRect(100, 197, 300, 200)},
        {"above the separator zone", 150, 207, true, true, false, 60, false, false, GUIRect(0, 0, 0, 0)},
        // External: a single dragged column is valid even without the room; a toolbar never.
        {"external without room", 150, 2, true, true, false, 400, true, true, GUIRect(100, 0, 300, 3)},
        {"toolbar", 150, 2, true, true, true, 60, true, false, GUIRect(100, 0, 300, 3)},
        // Auto: the room decides, and the dock's own width test.
        {"auto with room", 150, 2, false, true, false, 60, true, true, GUIRect(100, 0, 300, 3)},
        {"auto without room", 150, 2, false, true, false, 400, true, false, GUIRect(100, 0, 300, 3)},
        {"auto, not allowed", 150, 2, false, false, false, 60, true, false, GUIRect(100, 0, 300, 3)},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = placed({{100, 50}, {197, 50}}, !c.external);
        auto d = makeDragged({{std::max(80.0f, c.draggedMin), c.draggedMin}});
        if (c.toolbar)
            d->columns[0]->getRows()[0]->getStacks()[0]->getWindows()[0]->setToolbarMode();
        column->clearHover();
        EXPECT_EQ(column->checkHover(c.x, c.y, &d->content, c.allowed, c.external), c.shown) << c.name;
        EXPECT_EQ(column->isHoverShown(), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(column->isHoverValid(), c.valid) << c.name;
            EXPECT_EQ(column->getHoverRect(), c.rect) << c.name;
        }
    }
    // Under rows that are all collapsed, a 6-point band along the lowest row's bottom
    // takes a drop at the column's bottom; its highlight is the 3-point divider strip.
    SmartReference<WindowColumn> collapsed = placed({{100, 50, false, true}, {100, 50, false, true}}, true);
    auto small = makeDragged({{80, 60}});
    EXPECT_TRUE(collapsed->checkHover(150, 236, &small->content, true, false));
    EXPECT_EQ(collapsed->getHoverRect(), GUIRect(100, 238, 300, 241));
    EXPECT_TRUE(collapsed->isHoverValid());
    collapsed->clearHover();
    EXPECT_FALSE(collapsed->checkHover(150, 234, &small->content, true, false));

    // A collapsed column shows nothing.
    SmartReference<WindowColumn> column = placed({{100, 50}, {197, 50}}, false);
    column->collapse(true);
    auto d = makeDragged({{80, 60}});
    EXPECT_FALSE(column->checkHover(150, 2, &d->content, true, true));
}

TEST_F(ColumnDropTest, VerticalDockingTable)
{
    struct Case {
        const char* name;
        std::vector<RowSpec> rows;
        bool autoMode;
        int y;  // frame space, x is 150
        bool docked;
        Spans expected;  // the target's rows in list order, the new row last
    } cases[] = {
        // External: the frame grows by the dragged height and a separator (83).
        {"external bottom", {{100, 50}, {197, 50}}, false, 3, true, {{283, 383}, {83, 280}, {0, 80}}},
        {"external top", {{100, 50}, {197, 50}}, false, 299, true, {{200, 300}, {0, 197}, {303, 383}}},
        {"external separator", {{100, 50}, {197, 50}}, false, 198, true, {{283, 383}, {0, 197}, {200, 280}}},
        // Auto: the auto row gives way.
        {"auto top", {{100, 50}, {197, 50, true}}, true, 299, true, {{117, 217}, {0, 114}, {220, 300}}},
        {"auto bottom", {{100, 50}, {197, 50, true}}, true, 3, true, {{200, 300}, {83, 197}, {0, 80}}},
        // Enough empty band under collapsed rows: the new row takes all of it.
        {"band under collapsed rows", {{100, 50, false, true}, {100, 50, false, true}}, true, 3, true, {{272, 300}, {241, 269}, {0, 238}}},
        {"the band's own zone", {{100, 50, false, true}, {100, 50, false, true}}, true, 238, true, {{272, 300}, {241, 269}, {0, 238}}},
        // No room for the dragged rows' minimum height even with every row collapsed.
        {"auto without room", {{28, 50, false, true}, {269, 250, true}}, true, 3, false, {{272, 300}, {0, 269}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = placed(c.rows, c.autoMode);
        if (column->getSeparators().empty()) {
            // Rows that do not reach the bottom get no separator from createSeparators.
            SmartReference<DockSeparator> sep(new DockSeparator(DockSeparator::Horizontal, false));
            sep->setBounds(GUIRect(0, 269, W, 272));
            column->addSeparator(sep);
        }
        // The frame follows the column's resize requests at once.
        column->resizeCallback = [&column](float, float dy) {
            const GUIRect b = column->getBounds();
            column->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY1() + dy));
        };
        auto d = makeDragged({{80, 60}});
        const std::vector<std::string> all = windowsOf(*column, *d);
        EXPECT_EQ(column->checkDrop(150, c.y, &d->content, !c.autoMode), c.docked) << c.name;
        EXPECT_EQ(rowSpans(*column), c.expected) << c.name;
        expectStacked(*column, c.name);
        EXPECT_EQ(windowsOf(*column, *d), all) << c.name;
        EXPECT_EQ(d->content.getColumnCount(false), c.docked ? 0 : 1) << c.name;
    }
}

TEST_F(ColumnDropTest, SeveralDraggedColumns)
{
    // External columns take one dragged column only.
    SmartReference<WindowColumn> column = placed({{100, 50}, {197, 50}}, false);
    auto d = makeDragged({{80, 60}, {80, 60}});
    EXPECT_FALSE(column->checkDrop(150, 3, &d->content, true));
    EXPECT_EQ(d->content.getColumnCount(false), 2);

    // An Auto column with an auto row puts their first stacks side by side in one row.
    column = placed({{100, 50}, {197, 50, true}}, true);
    const std::vector<std::string> all = windowsOf(*column, *d);
    ASSERT_TRUE(column->checkDrop(150, 299, &d->content, false));
    const WindowRow* added = column->getRows().back().get();
    EXPECT_EQ(added->getStackCount(true), 2u);
    EXPECT_EQ(added->getBounds().getY1(), 300.0f);
    expectStacked(*column, "combined");
    EXPECT_EQ(windowsOf(*column, *d), all);
}

TEST_F(ColumnDropTest, DroppingIntoARow)
{
    // Beside the stacks of the row under the point (the column has an auto row, which
    // allows docking beside); the dragged content is gathered into one row first.
    SmartReference<WindowColumn> column = placed({{100, 50}, {197, 50, true}}, true);
    column->setBounds(GUIRect(100, 0, 500, 300));
    auto d = makeDragged({{80, 60}});
    std::vector<std::string> all = windowsOf(*column, *d);
    ASSERT_TRUE(column->checkDrop(101, 250, &d->content, false));
    EXPECT_EQ(column->getRows()[0]->getStackCount(true), 2u);
    EXPECT_EQ(column->getRows()[0]->getBounds(), GUIRect(0, 200, 400, 300));
    EXPECT_EQ(windowsOf(*column, *d), all);
    EXPECT_EQ(d->content.getColumnCount(false), 0);

    // Taller content than the row: the row is docked again with its new minimum height.
    column = placed({{100, 50}, {197, 50, true}}, true);
    column->setBounds(GUIRect(100, 0, 500, 300));
    d = makeDragged({{150, 150}});
    ASSERT_TRUE(column->checkDrop(101, 250, &d->content, false));
    const WindowRow* row = nullptr;
    for (const auto& r : column->getRows())
        if (r->getStackCount(true) == 2)
            row = r.get();
    ASSERT_NE(row, nullptr);
    EXPECT_GE(row->getBounds().getHeight(), row->getMinHeight());
    EXPECT_EQ(row->getBounds().getY1(), 300.0f);
    expectStacked(*column, "taller");

    // The row has no room: the drop is refused after the content was gathered, and it
    // goes back where it was.
    column = placed({{100, 50}, {197, 50, true}}, true);
    column->getRows()[0]->getStacks()[0]->getWindows()[0]->setMinimumWidth(190);
    d = makeDragged({{80, 60}});
    d->columns[0]->getRows()[0]->getStacks()[0]->getWindows()[0]->setMinimumWidth(120);
    const GUIRect before = d->columns[0]->getRows()[0]->getStacks()[0]->getBounds();
    all = windowsOf(*column, *d);
    EXPECT_FALSE(column->checkDrop(101, 250, &d->content, false));
    EXPECT_EQ(d->content.getColumnCount(false), 1);
    ASSERT_EQ(d->columns[0]->getRows()[0]->getStackCount(false), 1u);
    EXPECT_EQ(d->columns[0]->getRows()[0]->getStacks()[0]->getBounds(), before);
    EXPECT_EQ(column->getRows()[0]->getStackCount(false), 1u);
    EXPECT_EQ(windowsOf(*column, *d), all);
}

TEST_F(ColumnDropTest, StackingInAFloatingFrameGrowsIt)
{
    // External: stacking ignores the height difference (slack 8192); a frame whose only
    // row got taller content asks to grow by the difference.
    SmartReference<WindowColumn> column = placed({{300, 50}}, false);
    column->setBounds(GUIRect(100, 0, 400, 300));  // room for one more squeezed stack
    std::vector<float> requests;
    column->resizeCallback = [&requests](float, float dy) { requests.push_back(dy); };
    auto d = makeDragged({{350, 350}});
    ASSERT_TRUE(column->checkDrop(150, 290, &d->content, true));
    EXPECT_EQ(column->getRows()[0]->getStacks()[0]->getWindowCount(false), 2u);
    EXPECT_EQ(requests, std::vector<float>{50});
}

TEST_F(ColumnDropTest, LeftoversAreKeptHiddenOrFloated)
{
    // A hidden stack of the dragged row is not moved by docking beside: it stays hidden in
    // the row that took the drop, where showing its window brings it back.
    SmartReference<WindowColumn> column = placed({{100, 50}, {197, 50, true}}, true);
    column->setBounds(GUIRect(100, 0, 500, 300));
    auto d = makeDragged({{80, 60}});
    WindowRow* draggedRow = d->columns[0]->getRows()[0].get();
    SmartReference<Window> extra(new Window("extra"));
    extra->setId("extra");
    SmartReference<WindowStack> hiddenStack(new WindowStack());
    hiddenStack->addWindow(extra);
    hiddenStack->setBounds(GUIRect(0, 0, 150, 80));
    draggedRow->addStack(hiddenStack);
    hiddenStack->setHidden(true);
    const std::vector<std::string> all = windowsOf(*column, *d);
    ASSERT_TRUE(column->checkDrop(101, 250, &d->content, false));
    EXPECT_EQ(windowsOf(*column, *d), all);
    EXPECT_EQ(hiddenStack->getParent(), column->getRows()[0].get());
    EXPECT_TRUE(hiddenStack->getHidden());

    // Combining several dragged columns takes the first stack of each; a second stack
    // in one of them goes into a floating frame of its own.
    std::vector<WindowStack*> floated;
    WindowStack::createFloatingFrame = [&floated](WindowStack* s, bool, bool) {
        floated.push_back(s);
        return true;
    };
    column = placed({{100, 50}, {197, 50, true}}, true);
    d = makeDragged({{80, 60}, {80, 60}});
    SmartReference<WindowRow> second = d->columns[1]->getRows()[0];
    SmartReference<WindowRow> more = makeColumn({{80, 60}}, 80, "m")->getRows()[0];
    SmartReference<WindowStack> moved = more->getStacks()[0];
    more->removeStack(moved);
    moved->setBounds(GUIRect(203, 0, 403, 80));
    second->addStack(moved);
    ASSERT_TRUE(column->checkDrop(150, 299, &d->content, false));
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_TRUE(floated[0]->hasWindow("m0", false));
    EXPECT_EQ(column->getRows().back()->getStackCount(true), 2u);
}

TEST_F(ColumnDropTest, RowDropBesideAndQueries)
{
    auto wide = [this] {
        SmartReference<WindowColumn> c = placed({{100, 50}, {197, 50, true}}, true);
        c->setBounds(GUIRect(100, 0, 500, 300));
        return c;
    };
    // Beside a row's stacks; taller content takes height from the auto row.
    SmartReference<WindowColumn> column = wide();
    auto d = makeDragged({{150, 150}});
    EXPECT_FALSE(column->checkRowDrop(101, 100, &d->content)) << "never on the auto row";
    ASSERT_TRUE(column->checkRowDrop(101, 250, &d->content));
    EXPECT_EQ(column->getRows()[0]->getStackCount(true), 2u);
    EXPECT_EQ(rowSpans(*column), (Spans{{153, 300}, {0, 150}}));
    expectStacked(*column, "row drop");
    EXPECT_EQ(d->content.getColumnCount(false), 0);

    column = wide();
    d = makeDragged({{80, 60}});
    EXPECT_TRUE(column->testRowDrop(101, 250, &d->content));
    EXPECT_FALSE(column->testRowDrop(101, 100, &d->content)) << "the auto row";
    EXPECT_FALSE(column->testRowDrop(1, 250, &d->content)) << "left of the column";
    EXPECT_TRUE(column->isAutoRow(150, 100));
    EXPECT_FALSE(column->isAutoRow(150, 250));
    EXPECT_EQ(column->getRowHeight(150, 250), 100.0f);
    EXPECT_EQ(column->getRowHeight(150, 198), 0.0f) << "on a separator";
    EXPECT_EQ(column->getAutoHover(120, 250), GUIRect(120, 200, 120 + S, 300));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Random sequences of the column's events and drops: after every step no window is lost
// or doubled and the rows and separators stay stacked without gaps or overlaps.
TEST_F(ColumnDropTest, RandomSequencesKeepEveryWindow)
{
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandGenerator rng(seed);
        auto next = [&rng](uint32_t n) { return (rng.step() >> 8) % n; };
        const bool autoMode = seed % 3 != 0;
        SmartReference<WindowColumn> column = autoMode ? placed({{100, 50}, {100, 50, true}, {94, 50}}, true)
                                                       : placed({{100, 50}, {100, 50}, {94, 50}}, false);
        column->setBounds(GUIRect(100, 0, 500, 300));
        // The frame follows the requests after the step (at its next layout), never below
        // the content's minimum height (as the dock keeps it).
        float requested = 0.0f;
        column->resizeCallback = [&requested](float, float dy) { requested += dy; };
        auto followFrame = [&column, &requested] {
            if (requested == 0.0f)
                return;
            const GUIRect b = column->getBounds();
            const float h = std::max(b.getHeight() + requested, column->getMinHeight());
            requested = 0.0f;
            column->setBounds(GUIRect(b.getX0(), b.getY0(), b.getX1(), b.getY0() + h));
        };
        std::vector<std::string> ids = {"w0", "w1", "w2"};
        std::vector<std::unique_ptr<Dragged>> pending;
        auto layoutOf = [&column] {
            std::string layout;
            for (const auto& r : column->getRows())
                layout += " row " + std::to_string(int(r->getBounds().getY0())) + ".." + std::to_string(int(r->getBounds().getY1())) +
                          (r->getHidden() ? " hidden" : "") + (r->isCollapsed() ? " collapsed" : "") + (r->canAutoResize() ? " auto" : "") +
                          " min " + std::to_string(int(r->getMinHeight()));
            for (const auto& p : column->getSeparators())
                layout += " sep " + std::to_string(int(p->getBounds().getY0()));
            return layout + " H " + std::to_string(int(column->getBounds().getHeight()));
        };
        for (int step = 0; step < 40; ++step) {
            const uint32_t op = next(7);
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " + std::to_string(op) + " from" + layoutOf();
            const auto& rows = column->getRows();
            switch (op) {
            case 0: {
                // The last shown window stays: a frame's last window is closed, not hidden.
                unsigned shown = 0;
                for (const auto& r : rows)
                    shown += r->getHidden() ? 0u : r->getStackCount(true);
                if (shown > 1)
                    column->hideWindow(ids[next(uint32_t(ids.size()))]);
                break;
            }
            case 1:
                column->showWindow(ids[next(uint32_t(ids.size()))]);
                break;
            case 2:
            case 3: {
                WindowRow* r = rows[next(uint32_t(rows.size()))].get();
                if (r->getHidden() || r->canAutoResize())
                    break;
                if (op == 2)
                    r->collapseCallback();
                else if (r->isCollapsed())
                    r->expandCallback();
                break;
            }
            case 4:
                if (!column->getSeparators().empty()) {
                    DockSeparator* p = column->getSeparators()[next(uint32_t(column->getSeparators().size()))].get();
                    p->dragCallback(p, float(int(next(161)) - 80));
                }
                break;
            case 5: {
                const GUIRect b = column->getBounds();
                const float h = std::max(column->getMinHeight(), 200.0f) + float(next(300));
                column->setBounds(GUIRect(b.getX0(), 0, b.getX1(), h));
                break;
            }
            case 6: {
                auto d = makeDragged({{80.0f + float(next(60)), 60}}, "s" + std::to_string(step) + "_");
                const GUIRect b = column->getBounds();
                const int x = int(b.getX0()) + int(next(uint32_t(b.getWidth()) + 1));
                const int y = int(next(uint32_t(b.getHeight()) + 1));
                if (column->checkDrop(x, y, &d->content, !autoMode))
                    ids.push_back("s" + std::to_string(step) + "_0_0");
                else
                    pending.push_back(std::move(d));
                break;
            }
            }
            followFrame();
            std::vector<std::string> held = heldWindows(*column);
            for (const auto& d : pending)
                for (const auto& c : d->columns) {
                    std::vector<std::string> more = heldWindows(*c);
                    held.insert(held.end(), more.begin(), more.end());
                }
            std::vector<std::string> expected = ids;
            for (const auto& d : pending)
                for (const auto& c : d->columns)
                    for (const auto& w : heldWindows(*c))
                        if (std::find(expected.begin(), expected.end(), w) == expected.end())
                            expected.push_back(w);
            std::sort(held.begin(), held.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(held, expected) << where;
            expectStacked(*column, where.c_str());
            // Every separator lies between two shown rows.
            for (const auto& p : column->getSeparators()) {
                bool below = false, above = false;
                for (const auto& r : column->getRows()) {
                    below = below || (!r->getHidden() && std::fabs(r->getBounds().getY1() - p->getBounds().getY0()) < 1e-4f);
                    above = above || (!r->getHidden() && std::fabs(r->getBounds().getY0() - p->getBounds().getY1()) < 1e-4f);
                }
                EXPECT_TRUE(below && above) << where << ": separator at " << p->getBounds().getY0();
            }
            if (::testing::Test::HasFailure())
                FAIL() << "first failure at " << where << " to" << layoutOf();
        }
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A column in a frame: what leaves depends on what the whole frame holds.
class ColumnInFrameTest : public WindowColumnTest {
protected:
    void SetUp() override
    {
        WindowColumnTest::SetUp();
        UIFrame::setPlatform(&desktop);
        UIFrameDesc desc;
        desc.width = 400;
        desc.height = 300;
        desc.frameBar = false;
        main = UIFrame::create(desc);
        UIFrame::updateAll();
    }
    void TearDown() override
    {
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        WindowColumnTest::TearDown();
    }
    UIFrameHeadlessPlatform desktop;
    UIFrame* main = nullptr;
};

TEST_F(ColumnInFrameTest, TheFramesLastRowStaysAndALoneStackLosesItsUndockButton)
{
    SmartReference<WindowColumn> column = makeColumn({{100, 50}, {197, 50}}, 300);
    ASSERT_NE(main->getRoot()->getDock(), nullptr);
    main->getRoot()->getDock()->addColumn(column.get());
    column->showUndockButton();
    int removed = 0;
    column->removalCallback = [&removed] { ++removed; };

    // The top row loses its stack: the remaining stack is alone in the frame.
    SmartReference<WindowRow> top = column->getRows()[0];
    top->removeStack(top->getStacks()[0]);
    top->removalCallback(false);
    ASSERT_EQ(column->getRowCount(false), 1);
    WindowStack* alone = column->getRows()[0]->getStacks()[0].get();
    EXPECT_TRUE(alone->getUndockButton()->getHidden());

    // The frame's last row stays even when it is asked to leave empty.
    SmartReference<WindowRow> last = column->getRows()[0];
    last->removeStack(last->getStacks()[0]);
    last->removalCallback(false);
    EXPECT_EQ(column->getRowCount(false), 1);
    EXPECT_EQ(removed, 0);
}

}  // namespace
}  // namespace qorv
