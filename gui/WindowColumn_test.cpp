#include "gui/WindowColumn.h"

#include "gui/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/Window.h"
#include "gui/WindowRow.h"
#include "gui/WindowStack.h"

#include <gtest/gtest.h>

#include <cmath>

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
    SmartReference<WindowColumn> makeColumn(const std::vector<RowSpec>& specs, float H)
    {
        SmartReference<WindowColumn> column(new WindowColumn(1.0f));
        column->setBounds(GUIRect(0, 0, W, H));  // empty: nothing to fit
        float top = H;
        for (size_t i = 0; i < specs.size(); ++i) {
            const float h = specs[i].collapsed ? WindowColumn::kCollapsedRowHeight : specs[i].height;
            SmartReference<Window> w(new Window(("W" + std::to_string(i)).c_str()));
            w->setId("w" + std::to_string(i));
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
        // Auto shrink: first the auto row to its minimum, then the others bottom-up.
        {"auto shrink auto row", {{100, 50, true}, {197, 50}}, 300, 250, {{200, 250}, {0, 197}}},
        {"auto shrink then others", {{100, 50, true}, {197, 50}}, 300, 200, {{150, 200}, {0, 147}}},
        // Nothing left to give: everything moves down below the bottom edge.
        {"auto shrink past minimum", {{100, 50, true}, {197, 50}}, 300, 90, {{40, 90}, {-13, 37}}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowColumn> column = makeColumn(c.rows, c.H);
        column->setBounds(GUIRect(0, 0, W, c.newH));
        EXPECT_EQ(rowSpans(*column), c.expected) << c.name;
        if (c.newH >= column->getMinHeight())
            expectStacked(*column, c.name);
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
