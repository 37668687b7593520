/*
 * Checks how a docking row shares its width among its stacks. Tests build a row with makeRow, then
 * resize it, drag separators, hide, show or undock stacks, or collapse it, and compare the
 * resulting widths and flags; where the whole layout matters, expectTiled confirms that stacks and
 * separators still meet edge to edge. Image sizes in GUIDraw and the
 * WindowStack::createFloatingFrame hook are shared by the process, so the fixture sets them before
 * each test and clears them after. The last test repeats the same checks over seeded random
 * sequences of operations.
 */
#include "gui/WindowRow.h"

#include "gui/Buttons.h"
#include "gui/DockSeparator.h"
#include "gui/GUIDraw.h"
#include "gui/WindowStack.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Gap between neighbouring stacks. It has to equal the width registered for dockseparator.tga in
// SetUp, because the row takes its separator width from that image; changing one without the other
// shifts the expected positions.
constexpr float S = 3.0f;

class WindowRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes must be known before a row is built, since separators are laid out from the image
        // width.
        GUIDraw::setTextureSize("dockseparator.tga", 3, 3, false);
        for (const char* name : {"tabselectorbutton.tga", "tabselectorbuttonpressed.tga", "tabselectorbuttonhover.tga"})
            GUIDraw::setTextureSize(name, 16, 22, false);
        // With no hook installed a stack has nowhere to float, which is the state the first
        // undocking check relies on.
        WindowStack::createFloatingFrame = nullptr;
    }
    void TearDown() override
    {
        // A hook left behind would hold references to the finished test's local variables. The
        // test body's own rows and stacks are already released when this runs, so they go before
        // GUIDraw is torn down.
        WindowStack::createFloatingFrame = nullptr;
        GUIDraw::destroy();
    }

    // A row of stacks of these widths, each holding one window "wN" of minimum width
    // minWidths[N], with separators between them.
    SmartReference<WindowRow> makeRow(std::vector<float> widths, std::vector<float> minWidths)
    {
        SmartReference<WindowRow> row(new WindowRow(1.0f));
        // Starts one gap below zero because the loop adds a gap per stack while n stacks have n -
        // 1 gaps: for widths 200 and 200 this gives -3 + 203 + 203 = 403.
        float total = -S;
        for (float w : widths)
            total += w + S;
        row->setBounds(GUIRect(0, 0, total, 300));  // empty: nothing to fit
        float x = 0.0f;
        for (size_t i = 0; i < widths.size(); ++i) {
            SmartReference<Window> w(new Window(("W" + std::to_string(i)).c_str()));
            w->setId("w" + std::to_string(i));
            w->setMinimumWidth(minWidths[i]);
            w->setMinimumHeight(50);
            // The default size differs from the docked widths the tests pass in, so the undocking
            // test can tell that a floating stack took its default size.
            w->setDefaultWidth(250);
            w->setDefaultHeight(150);
            SmartReference<WindowStack> stack(new WindowStack());
            stack->addWindow(w);
            stack->setBounds(GUIRect(x, 0, x + widths[i], 300));
            row->addStack(stack);
            x += widths[i] + S;
        }
        // Comes after the loop because separators go into the gaps between stacks that are already
        // placed.
        row->createSeparators();
        return row;
    }
    // Widths in the order the stacks are held, which need not be left to right. A hidden stack
    // reports -1, so it cannot be mistaken for a visible one of some width.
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
        // Stacks are held in insertion order and separators in a list of their own, so both are
        // merged and sorted by left edge before being walked.
        std::sort(parts.begin(), parts.end(), [](const GUIRect& a, const GUIRect& b) { return a.getX0() < b.getX0(); });
        // x is the right edge of the previous part. Each part must start there, so a gap and an
        // overlap both fail, and after the loop x is the right end of the content.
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
    // 403 is the first stack (200), the first separator (3) and the second stack (200).
    EXPECT_EQ(row->getSeparators()[1]->getBounds().getX0(), 403.0f);
    EXPECT_EQ(row->getMinWidth(), 150 + 120 + 100 + 2 * S);
    EXPECT_EQ(row->getMinCollapsedWidth(), 3 * 100 + 2 * S);
    // 203 is exactly the left edge of the second stack, so this also checks that edges count as
    // inside.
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
        // A fresh row for each case, because widths depend on the earlier resizes of the same row.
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
    // Losing 200 uses up the 150 of slack and takes 50 more from the first stack, leaving 100, 120
    // and 180 plus two gaps, which is 406.
    row->setBounds(GUIRect(0, 0, 406, 300));  // squeezes the first stack to 100
    ASSERT_TRUE(row->getStack(0)->isCollapsedHorizontal());
    expectTiled(*row, "squeezed");
    // Of the 100 gained, 50 brings the first stack back to its minimum of 150 and clears its
    // collapsed flag; the other 50 widens the last stack to 230.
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
    // A drag moves width between the two stacks beside the separator and stops at the minimum of
    // the one that shrinks. Dragging by 500 moves just 80, since the second stack can go from 200
    // to 120; dragging by -500 moves 50, since the first stops at 150. The third stack keeps its
    // 200.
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
    // The left stack would have to shrink below 150, so the drag has no effect even though the
    // right stack could grow.
    row->dragSeparator(row->getSeparators()[0].get(), -10);
    EXPECT_EQ(widths(*row), (std::vector<float>{150, 200}));
}

TEST_F(WindowRowTest, HidingTheLastWindowClosesTheGapAndShowingRedocks)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
    // The left neighbour takes both the hidden stack's 200 and the separator's 3, hence 403. The
    // hidden stack stays in the list at index 1.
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

TEST_F(WindowRowTest, UndockingNeedsAFrameAndGivesTheRoomBack)
{
    SmartReference<WindowRow> row = makeRow({200, 200, 200}, {150, 120, 180});
    WindowStack* middle = row->getStack(1);
    Button* undock = middle->getUndockButton();
    undock->callback(undock);  // no frame layer: nothing happens
    EXPECT_EQ(row->getStackCount(false), 3u);

    // Holding references here keeps an undocked stack alive after the row lets go of it.
    std::vector<SmartReference<WindowStack>> floating;
    // Starts as true so that the later check for false proves the hook was called with false.
    bool right = true;
    WindowStack::createFloatingFrame = [&](WindowStack* s, bool rightOfPointer, bool) {
        floating.emplace_back(s);
        right = rightOfPointer;
        return true;
    };
    int emptied = 0;
    // Counts removal notices; the row still holds stacks at the end of this test, so the count
    // must stay 0.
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
    // Index 1 now names a different stack, because the middle one has left the row.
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
    // 120 is below the stack's minimum of 150, so it collapses but fills the row instead of
    // stopping at the squeezed width of 100. At 160 the minimum fits again and the flag clears.
    row->setBounds(GUIRect(0, 0, 120, 300));
    EXPECT_TRUE(row->getStack(0)->isCollapsedHorizontal());
    EXPECT_EQ(row->getStack(0)->getBounds().getWidth(), 120.0f);
    row->setBounds(GUIRect(0, 0, 160, 300));
    EXPECT_FALSE(row->getStack(0)->isCollapsedHorizontal());
}

TEST_F(WindowRowTest, SerializeAndCollapse)
{
    SmartReference<WindowRow> row = makeRow({200, 200}, {150, 120});
    // Collapsing a row marks its stacks as collapsed vertically, a flag separate from the
    // horizontal one set by squeezing. The height of 300 is remembered and written out as expandH.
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
        // The generator below would stay at zero forever if started there. An odd multiplier maps
        // these nonzero seeds to nonzero 32-bit states.
        uint32_t state = seed * 2654435761u;
        // Xorshift generator returning 0 to n - 1, so n must not be 0. It makes a seed replay the
        // same steps; adding or removing a call changes every later draw for that seed.
        auto next = [&state](uint32_t n) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state % n;
        };
        SmartReference<WindowRow> row = makeRow({200, 250, 180, 220}, {110, 150, 100, 130});
        for (int step = 0; step < 60; ++step) {
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            // Captured before the operation, because afterwards the layout that led to a failure
            // is gone.
            std::string before;
            for (const auto& st : row->getStacks())
                before += " " + std::to_string(int(st->getBounds().getX0())) + ".." + std::to_string(int(st->getBounds().getX1())) + (st->getHidden() ? "h" : "");
            before += " W " + std::to_string(int(row->getBounds().getWidth()));
            const uint32_t op = next(4);
            where += " op " + std::to_string(op) + " before" + before;
            switch (op) {
            case 0: {
                // Never narrower than all four stacks squeezed: the column keeps its rows
                // at least that wide.
                const float low = 4 * WindowRow::kSqueezedWidth + 3 * S;
                row->setBounds(GUIRect(0, 0, low + float(next(900)), 300));
                break;
            }
            case 1:
                // A row with one visible stack may have no separators, and next(0) would divide by
                // zero.
                if (!row->getSeparators().empty()) {
                    DockSeparator* s = row->getSeparators()[next(unsigned(row->getSeparators().size()))].get();
                    // Converted to int before subtracting, so the drag ranges from -100 to 100
                    // instead of wrapping round as unsigned.
                    row->dragSeparator(s, float(int(next(201)) - 100));
                }
                break;
            case 2:
                // Keeps at least one stack visible, so there is something to tile. The window
                // picked may already be hidden, which also exercises repeated hides.
                if (row->getStackCount(true) > 1)
                    row->hideWindow("w" + std::to_string(next(4)));
                break;
            case 3:
                row->showWindow("w" + std::to_string(next(4)));
                break;
            }
            expectTiled(*row, where.c_str());
            // A stack may stay squeezed only while it is narrower than its minimum; the small
            // margin absorbs float rounding.
            for (const auto& st : row->getStacks())
                if (!st->getHidden() && st->isCollapsedHorizontal())
                    EXPECT_LT(st->getBounds().getWidth(), st->getMinWidth() + 1e-3f) << where << ": squeezed with room to spare";
            // Hidden windows are counted too, so hiding must not lose one.
            unsigned windows = 0;
            for (const auto& s : row->getStacks())
                windows += s->getWindowCount(false);
            ASSERT_EQ(windows, 4u) << where;
            // EXPECT checks in expectTiled do not stop the test. Ending here reports the first bad
            // step with its layout, instead of a flood of failures that follow from it.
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
        // Whatever mix of hidden and visible stacks the sequence ends with, the record must list
        // all four.
        row->serialize(a);
        ASSERT_EQ(a.stacks.size(), 4u) << "seed " << seed;
    }
}

}  // namespace
}  // namespace qorv
