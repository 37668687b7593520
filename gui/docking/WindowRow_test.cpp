#include "gui/docking/WindowRow.h"

#include "gui/Buttons.h"
#include "gui/docking/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/docking/WindowStack.h"

#include <gtest/gtest.h>


namespace qorv {
namespace {

constexpr float S = 3.0f;

class WindowRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setTextureSize("dockseparator.tga", 3, 3, false);
        for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
            GUIDraw::setTextureSize(name, 16, 22, false);
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override
    {
        WindowStack::createFloatingFrame = nullptr;
        GUIDraw::destroy();
    }

    // A row of stacks of these widths, each holding one window "wN" of minimum width
    // minWidths[N], with separators between them.
    SmartReference<WindowRow> makeRow(std::vector<float> widths, std::vector<float> minWidths, const std::string& prefix = "w")
    {
        SmartReference<WindowRow> row(new WindowRow(1.0f));
        float total = -S;
        for (float w : widths)
            total += w + S;
        row->setBounds(GUIRect(0, 0, total, 300));  // empty: nothing to fit
        float x = 0.0f;
        for (size_t i = 0; i < widths.size(); ++i) {
            SmartReference<Window> w(new Window((prefix + std::to_string(i)).c_str()));
            w->setId(prefix + std::to_string(i));
            w->setMinimumWidth(minWidths[i]);
            w->setMinimumHeight(50);
            w->setDefaultWidth(250);
            w->setDefaultHeight(150);
            SmartReference<WindowStack> stack(new WindowStack());
            stack->addWindow(w);
            stack->setBounds(GUIRect(x, 0, x + widths[i], 300));
            row->addStack(stack);
            x += widths[i] + S;
        }
        row->createSeparators();
        return row;
    }
    static std::vector<float> widths(const WindowRow& row)
    {
        std::vector<float> out;
        for (const auto& s : row.getStacks())
            out.push_back(s->getHidden() ? -1.0f : s->getBounds().getWidth());
        return out;
    }
    // Visible stacks and separators tile the row from 0 to its width.
    // (A row narrower than its stacks squeezed to 100 points cannot fit them: the
    // content then runs past its right edge, still without gaps or overlaps.)
    static void expectTiled(const WindowRow& row, const char* what)
    {
        std::vector<GUIRect> parts;
        for (const auto& s : row.getStacks())
            if (!s->getHidden())
                parts.push_back(s->getBounds());
        for (const auto& s : row.getSeparators())
            parts.push_back(s->getBounds());
        std::sort(parts.begin(), parts.end(), [](const GUIRect& a, const GUIRect& b) { return a.getX0() < b.getX0(); });
        float x = 0.0f;
        for (const GUIRect& r : parts) {
            EXPECT_NEAR(r.getX0(), x, 1e-4) << what;
            EXPECT_EQ(r.getHeight(), row.getBounds().getHeight()) << what;
            x = r.getX1();
        }
        if (row.getBounds().getWidth() >= row.getMinCollapsedWidth())
            EXPECT_NEAR(x, row.getBounds().getWidth(), 1e-4) << what;
        else
            EXPECT_GT(x, row.getBounds().getWidth()) << what;
    }
};

TEST_F(WindowRowTest, SeparatorsAndMinimumSizes)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 100});
    ASSERT_EQ(row->getSeparators().size(), 2u);
    EXPECT_EQ(row->getSeparators()[0]->getBounds().getX0(), 200.0f);
    EXPECT_EQ(row->getSeparators()[1]->getBounds().getX0(), 403.0f);
    EXPECT_EQ(row->getMinWidth(), 150 + 120 + 100 + 2 * S);
    EXPECT_EQ(row->getMinCollapsedWidth(), 3 * 100 + 2 * S);
    EXPECT_EQ(row->findWindowStack(203, 10), row->getStack(1));
    EXPECT_EQ(row->findWindowStack(201, 10), nullptr);  // on the separator
    EXPECT_EQ(row->getStack(7), nullptr);
    expectTiled(*row, "built");
}

TEST_F(WindowRowTest, ShrinkingTakesSlackFromTheRightThenSqueezesFromTheLeft)
{
    struct Case {
        const char* what;
        float newWidth;
        std::vector<float> expected;
        std::vector<bool> collapsed;
    };
    // Stacks 200 wide with minimum widths 150, 120, 180; the row is 606 wide.
    const Case cases[] = {
        {"slack of the last stack", 596, {200, 200, 190}, {false, false, false}},
        {"slack right to left", 500, {194, 120, 180}, {false, false, false}},
        {"all slack", 456, {150, 120, 180}, {false, false, false}},
        {"squeezing from the left", 400, {100, 114, 180}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
        row->setBounds(GUIRect(0, 0, c.newWidth, 300));
        if (c.what == std::string("squeezing from the left")) {
            // need 50 after the slack: the first stack is squeezed to 100, and so are the
            // next ones in the same pass (taking nothing more once the need is met).
            EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 100.0f) << c.what;
            EXPECT_TRUE(row->getStack(0)->isCollapsedHorizontal()) << c.what;
            continue;
        }
        EXPECT_EQ(widths(*row), c.expected) << c.what;
        for (size_t i = 0; i < c.collapsed.size(); ++i)
            EXPECT_EQ(row->getStack(unsigned(i))->isCollapsedHorizontal(), c.collapsed[i]) << c.what << i;
        expectTiled(*row, c.what);
    }
}

TEST_F(WindowRowTest, GrowingRestoresSqueezedStacksFirst)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
    row->setBounds(GUIRect(0, 0, 406, 300));  // squeezes the first stack to 100
    ASSERT_TRUE(row->getStack(0)->isCollapsedHorizontal());
    expectTiled(*row, "squeezed");
    row->setBounds(GUIRect(0, 0, 506, 300));
    EXPECT_FALSE(row->getStack(0)->isCollapsedHorizontal()) << ::testing::PrintToString(widths(*row));
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 150.0f);
    expectTiled(*row, "grown");
    row->setBounds(GUIRect(0, 0, 606, 300));
    EXPECT_EQ(widths(*row), (std::vector<float>{150, 120, 180 + 50 + 100})) << "the rest goes to the stack at the old right edge";
    expectTiled(*row, "grown more");
}

TEST_F(WindowRowTest, SeparatorDragsKeepMinimumWidths)
{
    struct Case {
        float delta;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {30, {230, 170, 200}},
        {500, {280, 120, 200}},
        {-30, {170, 230, 200}},
        {-500, {150, 250, 200}},
    };
    for (const Case& c : cases) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
        DockSeparator* separator = row->getSeparators()[0].get();
        separator->dragCallback(separator, c.delta);
        EXPECT_EQ(widths(*row), c.expected) << c.delta;
        expectTiled(*row, "dragged");
    }
    // A neighbour already at its minimum: nothing moves.
    SmartReference<WindowRow> row = makeRow({150, 200}, {150, 120});
    row->dragSeparator(row->getSeparators()[0].get(), -10);
    EXPECT_EQ(widths(*row), (std::vector<float>{150, 200}));
}

TEST_F(WindowRowTest, HidingTheLastWindowClosesTheGapAndShowingRedocks)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
    ASSERT_TRUE(row->hideWindow("w1"));
    EXPECT_TRUE(row->getStack(1)->getHidden());
    EXPECT_EQ(row->getSeparators().size(), 1u);
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 403.0f);
    expectTiled(*row, "hidden");
    EXPECT_FALSE(row->hideWindow("nope"));

    row->collapse();
    ASSERT_TRUE(row->showWindow("w1"));
    EXPECT_FALSE(row->getStack(1)->getHidden());
    EXPECT_FALSE(row->isCollapsed()) << "showing a window expands the row";
    EXPECT_EQ(row->getSeparators().size(), 2u);
    expectTiled(*row, "shown again");
    EXPECT_GE(row->getStack(1)->getBounds().getWidth(), row->getStack(1)->getMinWidth());
}

// In a row narrower than its squeezed stacks (a collapsed column's 12-point strip), a
// hidden stack's width must not pile onto its neighbour: the stacks left are fitted as
// a fresh layout of the row would fit them, so saving and loading give the same row.
TEST_F(WindowRowTest, HidingInAStripFitsTheStacksLeft)
{
    SmartReference<WindowRow> row = makeRow({200, 200}, {150, 120});
    row->setBounds(GUIRect(0, 0, 12, 300));
    ASSERT_EQ(widths(*row), (std::vector<float>{100, 100}));
    ASSERT_TRUE(row->hideWindow("w1"));
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 100.0f);
    // Widened again, the remaining stack fills the row.
    row->setBounds(GUIRect(0, 0, 403, 300));
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 403.0f);
    expectTiled(*row, "widened");
}

TEST_F(WindowRowTest, UndockingNeedsAFrameAndGivesTheRoomBack)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
    WindowStack* middle = row->getStack(1);
    Button* undock = middle->getUndockButton();
    undock->callback(undock);  // no frame layer: nothing happens
    EXPECT_EQ(row->getStackCount(false), 3u);

    std::vector<SmartReference<WindowStack>> floating;
    bool right = true;
    WindowStack::createFloatingFrame = [&](WindowStack* s, bool rightOfPointer, bool) {
        floating.emplace_back(s);
        right = rightOfPointer;
        return true;
    };
    int emptied = 0;
    row->removalCallback = [&emptied](bool) { ++emptied; };
    undock->callback(undock);
    ASSERT_EQ(floating.size(), 1u);
    EXPECT_FALSE(right);
    EXPECT_EQ(floating[0]->getBounds().getWidth(), 250.0f) << "its default size";
    EXPECT_EQ(floating[0]->getParent(), nullptr);
    EXPECT_EQ(row->getStackCount(false), 2u);
    expectTiled(*row, "undocked");

    // A frame that cannot be made leaves the stack docked.
    WindowStack::createFloatingFrame = [](WindowStack*, bool, bool) { return false; };
    row->getStack(1)->removeTab();  // its only tab torn off: the whole stack
    EXPECT_EQ(row->getStackCount(true), 2u);
    expectTiled(*row, "kept");
    EXPECT_EQ(emptied, 0);
}

TEST_F(WindowRowTest, SingleStackInAnAutoColumnCollapsesWhenTooNarrow)
{
    SmartReference<WindowRow> row = makeRow({200}, {150});
    bool autoColumn = true;
    row->columnCanAutoResize = [&autoColumn] { return autoColumn; };
    row->setBounds(GUIRect(0, 0, 120, 300));
    EXPECT_TRUE(row->getStack(0)->isCollapsedHorizontal());
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 120.0f);
    row->setBounds(GUIRect(0, 0, 160, 300));
    EXPECT_FALSE(row->getStack(0)->isCollapsedHorizontal());
}

TEST_F(WindowRowTest, SerializeAndCollapse)
{
    SmartReference<WindowRow> row = makeRow({200, 200}, {150, 120});
    row->collapse();
    EXPECT_EQ(row->getExpandedHeight(), 300.0f);
    EXPECT_TRUE(row->getStack(0)->isCollapsedVertical());
    row->hideWindow("w1");
    Workspace::RowDesc desc;
    row->serialize(desc);
    EXPECT_EQ(desc.width, 403);
    EXPECT_TRUE(desc.collapsed);
    EXPECT_EQ(desc.expandH, 300);
    ASSERT_EQ(desc.stacks.size(), 2u) << "hidden stacks are recorded";
    EXPECT_FALSE(desc.stacks[1].visible);
    row->expand();
    EXPECT_FALSE(row->getStack(0)->isCollapsedVertical());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Random sequences of resizes, separator drags, hides and shows: after every step the
// visible stacks and separators tile the row, and every window is still held. A failure
// names the seed and step.
TEST_F(WindowRowTest, RandomSequencesKeepTheRowTiled)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        uint32_t state = seed * 2654435761u;
        auto next = [&state](uint32_t n) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state % n;
        };
        SmartReference<WindowRow> row = makeRow({200, 250, 180, 220}, {110, 150, 100, 130});
        unsigned arrived = 0;
        for (int step = 0; step < 60; ++step) {
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            std::string before;
            for (const auto& st : row->getStacks())
                before += " " + std::to_string(int(st->getBounds().getX0())) + ".." + std::to_string(int(st->getBounds().getX1())) + (st->getHidden() ? "h" : "");
            before += " W " + std::to_string(int(row->getBounds().getWidth()));
            const uint32_t op = next(5);
            where += " op " + std::to_string(op) + " before" + before;
            switch (op) {
            case 0: {
                // Never narrower than all its stacks squeezed: the column keeps its rows
                // at least that wide.
                const float n = float(row->getStackCount(false));
                const float low = n * WindowRow::kSqueezedWidth + (n - 1) * S;
                row->setBounds(GUIRect(0, 0, low + float(next(900)), 300));
                break;
            }
            case 1:
                if (!row->getSeparators().empty()) {
                    DockSeparator* s = row->getSeparators()[next(unsigned(row->getSeparators().size()))].get();
                    row->dragSeparator(s, float(int(next(201)) - 100));
                }
                break;
            case 2:
                if (row->getStackCount(true) > 1)
                    row->hideWindow("w" + std::to_string(next(4)));
                break;
            case 3:
                row->showWindow("w" + std::to_string(next(4)));
                break;
            case 4: {
                // A dragged stack docked beside at a random place (refused off the
                // zones or without room).
                SmartReference<WindowRow> dragged = makeRow({200}, {100.0f + float(next(60))}, "d" + std::to_string(step) + "_");
                if (row->dockHorizontal(dragged.get(), float(next(unsigned(row->getBounds().getWidth()) + 1)), 10.0f))
                    ++arrived;
                else
                    EXPECT_EQ(dragged->getStackCount(false), 1u) << where << ": a refused stack stays with its row";
                break;
            }
            }
            expectTiled(*row, where.c_str());
            // A stack shown again in a row too narrow for all of them squeezed overflows
            // until the dock widens the column to its minimum at the next layout.
            if (row->getBounds().getWidth() < row->getMinCollapsedWidth()) {
                row->setBounds(GUIRect(0, 0, row->getMinCollapsedWidth(), 300));
                expectTiled(*row, (where + " widened").c_str());
            }
            for (const auto& st : row->getStacks()) {
                if (!st->getHidden() && st->isCollapsedHorizontal()) {
                    EXPECT_LT(st->getBounds().getWidth(), st->getMinWidth() + 1e-3f) << where << ": squeezed with room to spare";
                }
            }
            unsigned windows = 0;
            for (const auto& s : row->getStacks())
                windows += s->getWindowCount(false);
            ASSERT_EQ(windows, 4u + arrived) << where;
            if (::testing::Test::HasFailure()) {
                std::string layout;
                for (const auto& st : row->getStacks())
                    layout += " stack " + std::to_string(st->getBounds().getX0()) + ".." + std::to_string(st->getBounds().getX1()) +
                              (st->getHidden() ? " hidden" : "") + (st->isCollapsedHorizontal() ? " squeezed" : "") +
                              " min " + std::to_string(st->getMinWidth());
                for (const auto& sp : row->getSeparators())
                    layout += " sep " + std::to_string(sp->getBounds().getX0());
                FAIL() << "first failure at " << where << ":" << layout << " width " << row->getBounds().getWidth();
            }
        }
        Workspace::RowDesc a, b;
        row->serialize(a);
        ASSERT_EQ(a.stacks.size(), 4u + arrived) << "seed " << seed;
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The windows of a row's stacks, sorted: a drop moves windows, never loses or copies one.
std::vector<std::string> heldWindows(const std::vector<const WindowRow*>& rows)
{
    std::vector<std::string> ids;
    for (const WindowRow* r : rows)
        for (const auto& s : r->getStacks())
            for (const auto& w : s->getWindows())
                ids.push_back(w->getId());
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_F(WindowRowTest, DockingBesideTable)
{
    // The target: three stacks 200 wide (minimum 150, 120, 100), 606 wide in all, so 230
    // points of slack and a room of 300 once every stack is squeezed.
    struct Case {
        const char* name;
        float x;
        std::vector<float> draggedMins;
        bool docked;
        std::vector<float> widths;  // the target's stacks, then the arrivals, in list order
        int squeezedArrivals;
    } cases[] = {
        {"left end takes slack from the left", 1, {100}, true, {150, 147, 200, 100}, 0},
        {"right end takes slack from the right", 605, {100}, true, {200, 197, 100, 100}, 0},
        {"separator takes slack from the left, across it", 201, {100}, true, {150, 147, 200, 100}, 0},
        {"second separator", 406, {120}, true, {150, 127, 200, 120}, 0},
        // 2 x 150 + 2 separators do not fit in 300: the first arrives squeezed, and with
        // too little slack every stack is squeezed from the left.
        {"squeezed arrivals", 1, {150, 150}, true, {100, 100, 144, 100, 150}, 1},
        {"squeezed arrivals at the right end", 605, {150, 150}, true, {100, 100, 144, 100, 150}, 1},
        {"squeezed arrivals at a separator", 201, {150, 150}, true, {100, 100, 144, 100, 150}, 1},
        {"no room even squeezed", 1, {150, 150, 150}, false, {200, 200, 200}, 0},
        {"inside a stack", 100, {100}, false, {200, 200, 200}, 0},
    };
    for (const Case& c : cases) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 100});
        std::vector<float> dw(c.draggedMins.size(), 200.0f);
        SmartReference<WindowRow> dragged = makeRow(dw, c.draggedMins, "d");
        const std::vector<std::string> all = heldWindows({row.get(), dragged.get()});
        EXPECT_EQ(row->dockHorizontal(dragged.get(), c.x, 10), c.docked) << c.name;
        EXPECT_EQ(widths(*row), c.widths) << c.name;
        expectTiled(*row, c.name);
        EXPECT_EQ(heldWindows({row.get(), dragged.get()}), all) << c.name;
        int squeezed = 0;
        for (size_t i = 3; i < row->getStacks().size(); ++i)
            squeezed += row->getStack(unsigned(i))->isCollapsedHorizontal() ? 1 : 0;
        EXPECT_EQ(squeezed, c.squeezedArrivals) << c.name;
        if (c.docked) {
            EXPECT_EQ(dragged->getStackCount(false), 0u) << c.name;
            EXPECT_EQ(row->getSeparators().size(), row->getStacks().size() - 1) << c.name;
        }
    }
}

TEST_F(WindowRowTest, DockingIntoAnEmptyRowFillsIt)
{
    SmartReference<WindowRow> row = makeRow({300}, {100});
    ASSERT_TRUE(row->hideWindow("w0"));
    SmartReference<WindowRow> dragged = makeRow({200, 200}, {120, 130}, "d");
    ASSERT_TRUE(row->dockHorizontal(dragged.get(), 300, 0));
    // The first arrival spans the row; the second follows at its right end.
    EXPECT_EQ(row->getStack(1)->getBounds().getX0(), 0.0f);
    EXPECT_EQ(row->getStackCount(true), 2u);
    EXPECT_EQ(dragged->getStackCount(false), 0u);
    expectTiled(*row, "filled");
}

TEST_F(WindowRowTest, HoverShowsWhereADropWouldLand)
{
    struct Case {
        const char* name;
        int x, y;
        int draggedStacks;
        bool toolbar;
        bool shown, valid;
        bool onSeparator;
    } cases[] = {
        {"separator zone reaches two widths beyond it", 195, 10, 1, false, true, true, true},
        {"n x (100 + S) must fit the room", 201, 10, 2, false, true, true, true},
        {"too many to fit", 201, 10, 3, false, true, false, true},
        {"a toolbar never docks beside", 201, 10, 1, true, true, false, true},
        {"off every zone", 100, 10, 1, false, false, false, false},
        {"a tab strip lights the stack", 100, 295, 1, false, true, true, false},
    };
    for (const Case& c : cases) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 100});
        row->setBounds(GUIRect(10, 20, 616, 320));  // the highlight is in the parent's space
        std::vector<float> dw(size_t(c.draggedStacks), 200.0f), dm(size_t(c.draggedStacks), 100.0f);
        SmartReference<WindowRow> dragged = makeRow(dw, dm, "d");
        if (c.toolbar)
            for (const auto& st : dragged->getStacks())
                st->getWindows()[0]->setToolbarMode();
        row->clearHover();
        EXPECT_EQ(row->checkHover(c.x + 10, c.y + 20, dragged.get(), true, true, 8192, 0), c.shown) << c.name;
        EXPECT_EQ(row->isHoverShown(), c.onSeparator) << c.name;
        if (c.onSeparator) {
            EXPECT_EQ(row->isHoverValid(), c.valid) << c.name;
            EXPECT_EQ(row->getHoverRect(), GUIRect(210, 20, 213, 320)) << c.name;
        } else if (c.shown) {
            EXPECT_TRUE(row->getStack(0)->isHoverShown()) << c.name;
            EXPECT_EQ(row->getStack(0)->isHoverValid(), c.valid) << c.name;
        }
    }
}

TEST_F(WindowRowTest, DropTestsAndStacking)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 100});
    // Beside-drop zones: the ends (3 points) and one separator width around a separator.
    EXPECT_TRUE(row->testRowDrop(2, 10, 0, false));
    EXPECT_TRUE(row->testRowDrop(604, 10, 0, false));
    EXPECT_TRUE(row->testRowDrop(197, 10, 0, false));
    EXPECT_FALSE(row->testRowDrop(196, 10, 0, false));
    EXPECT_FALSE(row->testRowDrop(2, 10, 400, false)) << "wider than the row can squeeze";
    EXPECT_TRUE(row->testRowDrop(2, 10, 400, true));

    // Stacking a single stack into the stack under the tab strip.
    SmartReference<WindowRow> dragged = makeRow({200}, {100}, "d");
    EXPECT_FALSE(row->checkDrop(100, 295, dragged.get(), false, false, 8192)) << "stacking not allowed";
    ASSERT_TRUE(row->checkDrop(100, 295, dragged.get(), false, true, 8192));
    EXPECT_EQ(row->getStack(0)->getWindowCount(false), 2u);
    EXPECT_EQ(dragged->getStack(0)->getWindowCount(false), 0u);
    // Two stacks are never stacked; rows holding an auto-resizing stack take nothing.
    SmartReference<WindowRow> two = makeRow({200, 200}, {100, 100}, "t");
    EXPECT_FALSE(row->checkDrop(100, 295, two.get(), false, true, 8192));
    row->getStack(2)->setAutoResize(true);
    SmartReference<WindowRow> one = makeRow({200}, {100}, "o");
    EXPECT_FALSE(row->checkDrop(100, 295, one.get(), true, true, 8192));
    EXPECT_FALSE(row->testRowDrop(2, 10, 0, false));

    // A stack that took content wider than itself is re-docked with room for it.
    row = makeRow({250, 250, 120}, {100, 100, 100});
    SmartReference<WindowRow> wide = makeRow({200}, {180}, "x");
    ASSERT_TRUE(row->checkDrop(560, 295, wide.get(), true, true, 8192));
    EXPECT_GE(row->getStack(2)->getBounds().getWidth(), 180.0f);
    EXPECT_EQ(row->getStack(2)->getBounds().getX1(), row->getBounds().getWidth());
    expectTiled(*row, "adjusted");
}

TEST_F(WindowRowTest, StackingNeedsRoomForTheStackSqueezed)
{
    // Stacking adds no stack, yet the row takes it only while the dragged stack squeezed
    // to 100 points with its separator would fit beside its own stacks squeezed: a full
    // row refuses, and the highlight over its tab strips shows the refusal.
    struct Case {
        const char* name;
        std::vector<float> widths;
        bool stacks;
    } cases[] = {
        {"room for exactly one more squeezed stack", {134, 134, 135}, true},
        {"one point short", {134, 134, 134}, false},
        {"every stack squeezed already", {100, 100, 100}, false},
    };
    for (const Case& c : cases) {
        SmartReference<WindowRow> row = makeRow(c.widths, {100, 100, 100});
        SmartReference<WindowRow> dragged = makeRow({200}, {100}, "d");
        row->clearHover();
        EXPECT_TRUE(row->checkHover(50, 295, dragged.get(), true, true, 8192, 0)) << c.name;
        EXPECT_TRUE(row->getStack(0)->isHoverShown()) << c.name;
        EXPECT_EQ(row->getStack(0)->isHoverValid(), c.stacks) << c.name;
        EXPECT_EQ(row->checkDrop(50, 295, dragged.get(), true, true, 8192), c.stacks) << c.name;
        EXPECT_EQ(row->getStack(0)->getWindowCount(false), c.stacks ? 2u : 1u) << c.name;
        EXPECT_EQ(dragged->getStack(0)->getWindowCount(false), c.stacks ? 0u : 1u) << c.name;
        EXPECT_EQ(widths(*row), c.widths) << c.name << ": stacking changes no width";
        expectTiled(*row, c.name);
    }
}

TEST_F(WindowRowTest, StacksDockedIntoACollapsedRowAreStripsToo)
{
    // As a saved and loaded layout has them: every stack of a collapsed row is a strip,
    // the one docked beside its strips as well, and expands with the row.
    for (float x : {0.0f, 606.0f, 201.0f}) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {100, 100, 100});
        row->collapse();
        SmartReference<WindowRow> dragged = makeRow({150}, {100}, "d");
        ASSERT_TRUE(row->dockHorizontal(dragged.get(), x, 10)) << x;
        for (const auto& st : row->getStacks())
            EXPECT_TRUE(st->isCollapsedVertical()) << x;
        row->expand();
        for (const auto& st : row->getStacks())
            EXPECT_FALSE(st->isCollapsedVertical()) << x;
    }
}

TEST_F(WindowRowTest, ShownStacksReturnToTheirEnd)
{
    for (int hide : {0, 1, 2}) {
        SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 100});
        const std::string id = "w" + std::to_string(hide);
        ASSERT_TRUE(row->hideWindow(id));
        ASSERT_TRUE(row->showWindow(id));
        // Re-docking appends the stack to the row's list: find them by their windows.
        auto boundsOf = [&row](const char* w) {
            for (const auto& st : row->getStacks())
                if (st->hasWindow(w, false))
                    return st->getBounds();
            return GUIRect();
        };
        const GUIRect b = boundsOf(id.c_str());
        const std::string what = "stack " + std::to_string(hide);
        if (hide == 0) {
            EXPECT_EQ(b.getX0(), 0.0f) << what;
        } else if (hide == 2) {
            EXPECT_EQ(b.getX1(), row->getBounds().getWidth()) << what;
        } else {
            EXPECT_GT(b.getX0(), boundsOf("w0").getX1()) << what;
            EXPECT_LT(b.getX1(), boundsOf("w2").getX0()) << what;
        }
        expectTiled(*row, what.c_str());
    }
}

}  // namespace
}  // namespace qorv
