#include "gui/AutoWindow.h"

#include "gui/Drawer.h"
#include "gui/GUIDraw.h"  // Window holds texture references

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

// A control of a fixed desired size.
class Box : public Control {
public:
    Box(float w, float h, bool stretch = false) : mW(w), mH(h) { setStretchable(stretch, false); }
    void getDesiredSize(float& w, float& h, bool& sx, bool& sy) const override
    {
        Control::getDesiredSize(w, h, sx, sy);
        w = mW;
        h = mH;
    }

private:
    float mW, mH;
};

SmartReference<Control> box(float w, float h, bool stretch = false) { return SmartReference<Control>(new Box(w, h, stretch)); }

TEST(AutoWindowTest, TheNameIsTheTitleAndTheFirstId)
{
    AutoWindow named("Scene");
    EXPECT_STREQ(named.getText(), "Scene") << "tabs show the text";
    EXPECT_EQ(named.getId(), "Scene");
    AutoWindow unnamed;
    EXPECT_STREQ(unnamed.getText(), "");
}

TEST(AutoWindowTest, ARowTooWideNeverLaysAControlOverTheOneBefore)
{
    struct Case {
        const char* name;
        bool stretchBox;        // the last box stretches too
        float secondX, thirdX;  // left edges of the second and third box
        bool wraps;             // the second and third box start the next row
    };
    // Boxes 100, 100 and 60 wide with a stretch space after the first, in a 260-wide
    // window: the row needs 272 of 248.
    const Case cases[] = {
        {"only the space could shrink: the boxes after it start the next row", false, 6, 110, true},
        {"the stretchable box gives the width", true, 114, 218, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoWindow w;
        SmartReference<Control> first = box(100, 20), second = box(100, 20), third = box(60, 20, c.stretchBox);
        w.addElement(first);
        w.addStretchSpace();
        w.addElement(second);
        w.addElement(third);
        w.setBounds(GUIRect(0, 0, 260, 100));
        if (!c.wraps)
            EXPECT_GE(second->getBounds().getX0(), first->getBounds().getX1()) << "the second box lies over the first";
        EXPECT_EQ(second->getBounds().getX0(), c.secondX);
        EXPECT_EQ(third->getBounds().getX0(), c.thirdX);
        EXPECT_LE(third->getBounds().getX1(), 254.0f) << "the third box runs past the right edge";
        if (c.wraps) {
            EXPECT_EQ(third->getBounds().getY1(), first->getBounds().getY0() - 4.0f) << "one gap below the first row";
            EXPECT_EQ(second->getBounds().getY0(), third->getBounds().getY0());
            EXPECT_EQ(w.getContentHeight(), 6 + 20 + 4 + 20 + 6.0f);
        } else {
            EXPECT_EQ(third->getBounds().getY0(), first->getBounds().getY0());
            EXPECT_GE(third->getBounds().getX0(), second->getBounds().getX1());
        }
        if (c.stretchBox) {
            EXPECT_EQ(third->getBounds().getX1(), 254.0f) << "the box took the whole shortfall";
        }
    }
}

// Rows that do not fit and nothing can shrink break before the first control past the
// right edge, or after the stretch space before it, as often as it takes; what the whole
// row needs stays the content width.
TEST(AutoWindowTest, ARowThatDoesNotFitContinuesOnTheNextLine)
{
    struct Case {
        const char* name;
        float width;                  // of the window
        std::vector<float> boxes;     // widths; 0 is a stretch space
        std::vector<int> rowOfBox;    // the row each box lands on, from the top
        std::vector<float> xOfBox;    // and its left edge
    };
    const Case cases[] = {
        // A list, a stretch, a check box (the shadow row of a narrow settings panel).
        {"the check box after the stretch moves down", 200, {120, 0, 90}, {0, 0, 1}, {6, 130, 6}},
        {"a row that fits keeps the check box at the right edge", 240, {120, 0, 90}, {0, 0, 0}, {6, 130, 144}},
        {"three boxes, two breaks", 120, {100, 100, 100}, {0, 1, 2}, {6, 6, 6}},
        {"a first box wider than the window keeps its row", 80, {150, 30}, {0, 1}, {6, 6}},
        {"check boxes, a stretch, a swatch", 220, {60, 60, 60, 0, 50}, {0, 0, 0, 0, 1}, {6, 70, 134, 198, 6}},
        // A spinner and its box after the stretch: the pair moves down together.
        {"a group after the stretch moves down whole", 200, {70, 0, 60, 60}, {0, 0, 1, 1}, {6, 80, 6, 70}},
        {"a window given no width yet keeps its row", 0, {50, 50}, {0, 0}, {6, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoWindow w;
        std::vector<SmartReference<Control>> placed;
        float natural = 0.0f;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            natural += (i ? 4.0f : 0.0f) + c.boxes[i];
            if (c.boxes[i] == 0.0f) {
                w.addStretchSpace();
                placed.push_back(w.getElement(w.getElementCount() - 1));
            } else {
                placed.push_back(box(c.boxes[i], 20));
                w.addElement(placed.back());
            }
        }
        w.addReturn();
        SmartReference<Control> below = box(40, 20);
        w.addElement(below);
        w.setBounds(GUIRect(0, 0, c.width, 200));
        int rows = 0;
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            const GUIRect& b = placed[i]->getBounds();
            EXPECT_EQ(b.getY0(), 174.0f - 24.0f * float(c.rowOfBox[i])) << "row";
            EXPECT_EQ(b.getX0(), c.xOfBox[i]);
            if (b.getX0() > 6.0f && c.width > 0.0f)
                EXPECT_LE(b.getX1(), c.width - 6.0f) << "past the right edge";
            rows = std::max(rows, c.rowOfBox[i] + 1);
        }
        EXPECT_EQ(below->getBounds().getY1(), 194.0f - 24.0f * float(rows)) << "the next row follows the last line";
        EXPECT_EQ(w.getContentWidth(), std::ceil(natural) + 12.0f);
        EXPECT_EQ(w.getContentHeight(), 12.0f + 24.0f * float(rows + 1) - 4.0f);
    }
}

// A vertically centred window (a tool bar's strip) is one line: a row that does not fit
// keeps its controls side by side, never one over another on the same line.
TEST(AutoWindowTest, ACentredWindowKeepsItsRowOnOneLine)
{
    AutoWindow w;
    w.centerVertically();
    std::vector<SmartReference<Control>> boxes;
    for (const float width : {120.0f, 0.0f, 90.0f, 80.0f}) {
        if (width == 0.0f) {
            w.addStretchSpace();
            continue;
        }
        boxes.push_back(box(width, 20));
        w.addElement(boxes.back());
    }
    w.setBounds(GUIRect(0, 0, 200, 30));
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(boxes[i]->getBounds().getY0(), 5.0f) << "centred in the strip";
        if (i > 0)
            EXPECT_GE(boxes[i]->getBounds().getX0(), boxes[i - 1]->getBounds().getX1()) << "over the box before it";
    }
}

TEST(AutoWindowTest, StretchableControlsShareTheLeftoverWidth)
{
    SmartReference<AutoWindow> win(new AutoWindow());
    SmartReference<Control> a = box(50, 20), b = box(50, 20, true), c = box(50, 20);
    win->addElement(a);
    win->addElement(b);
    win->addElement(c);
    win->setBounds(GUIRect(0, 0, 300, 100));
    EXPECT_EQ(b->getBounds().getWidth(), 180.0f);
    EXPECT_EQ(c->getBounds().getX0(), 244.0f);
    EXPECT_EQ(a->getBounds().getY1(), 94.0f) << "rows start below the top padding";

    SmartReference<AutoWindow> two(new AutoWindow());
    SmartReference<Control> s1 = box(0, 20, true), s2 = box(0, 20, true);
    two->setPadding(0, 0, 0, 0);
    two->addElement(s1);
    two->addElement(s2);
    two->setBounds(GUIRect(0, 0, 101, 20));
    EXPECT_EQ(s1->getBounds().getWidth(), 50.0f);
    EXPECT_EQ(s2->getBounds().getWidth(), 51.0f);
}

TEST(AutoWindowTest, RowsBreaksAndContentSize)
{
    SmartReference<AutoWindow> empty(new AutoWindow());
    empty->setBounds(GUIRect(0, 0, 100, 100));
    EXPECT_EQ(empty->getContentHeight(), 8.0f);
    EXPECT_EQ(empty->getContentWidth(), 12.0f);

    SmartReference<AutoWindow> win(new AutoWindow());
    SmartReference<Control> a = box(30, 20), b = box(40, 10), hidden = box(100, 100);
    hidden->setHidden(true);
    win->addElement(a);
    win->addElement(hidden);
    win->addReturn(2);  // an empty row: one more gap
    win->addElement(b);
    win->setBounds(GUIRect(0, 0, 200, 200));
    EXPECT_EQ(win->getChildCount(), 2u) << "hidden elements are not children";
    EXPECT_EQ(b->getBounds().getY1(), 200.0f - 6.0f - 20.0f - 4.0f - 4.0f);
    EXPECT_EQ(win->getContentHeight(), 6.0f + 20.0f + 4.0f + 4.0f + 10.0f + 6.0f);
    EXPECT_EQ(win->getContentWidth(), 40.0f + 12.0f);

    SmartReference<AutoWindow> wrap(new AutoWindow());
    wrap->setAutoRowBreaks(true);
    SmartReference<Control> wide = box(500, 10), next = box(20, 10);
    wrap->addElement(wide);
    wrap->addElement(next);
    wrap->setBounds(GUIRect(0, 0, 100, 100));
    EXPECT_EQ(wide->getBounds().getX0(), 6.0f) << "a control wider than the window gets a row of its own";
    EXPECT_EQ(next->getBounds().getX0(), 6.0f);
    EXPECT_LT(next->getBounds().getY0(), wide->getBounds().getY0());
}

TEST(AutoWindowTest, DrawersFollowTheirFlagAndAHiddenOneTakesNoGap)
{
    SmartReference<AutoWindow> win(new AutoWindow());
    bool open = false;
    Drawer* drawer = nullptr;
    AutoWindow* inside = win->placeGUIDrawer("Lights", &open, nullptr, &drawer);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(drawer, nullptr);
    EXPECT_FALSE(drawer->getOpen());
    EXPECT_STREQ(drawer->getUndoTag(), "Modify Lights Settings");
    drawer->setOpen(true);
    EXPECT_TRUE(open);
    EXPECT_EQ(win->placeGUIDrawer(nullptr, nullptr, nullptr, nullptr), nullptr);

    SmartReference<Control> below = box(30, 10);
    win->addElement(below);
    drawer->setHidden(true);
    win->setBounds(GUIRect(0, 0, 100, 100));
    EXPECT_EQ(below->getBounds().getY1(), 94.0f) << "the hidden drawer's row adds neither height nor gap";
}

}  // namespace
}  // namespace qorv
