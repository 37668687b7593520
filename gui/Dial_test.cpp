/*
 * Drives a dial with synthetic mouse events and checks both its indices and the bound variable,
 * since a selection is only right if the two agree. Most tests share a scale of eleven ticks with
 * tick 5 selected, so each expected index follows from a distance in points divided by ten.
 * Further tests cover a mixed selection and a dial without ticks.
 */
#include "gui/Dial.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// The labels are empty, so they do not widen the automatic spacing and the tests need no font
// measurements.
std::vector<Dial::Tick> scale(std::initializer_list<float> values)
{
    std::vector<Dial::Tick> ticks;
    for (float v : values)
        ticks.push_back({"", v});
    return ticks;
}

// A dial 120 points wide with ticks 0..10 (values 0, 10, ..., 100) 10 points apart; the
// strip runs from x 2 to 118, its centre at 60.
SmartReference<Dial> makeDial(float& value)
{
    SmartReference<Dial> dial(new Dial());
    dial->setBounds(GUIRect(0, 0, 120, 40));
    // The step is the spacing plus one point, which makes it 10.
    dial->setTickSpacing(9.0f);
    dial->setValues(scale({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // Bound last, because binding snaps the value at once and needs the ticks in place. The dial
    // keeps writing to the caller's variable, which therefore has to outlive it.
    dial->trackValue(value);
    return dial;
}

TEST(DialTest, BindingSnapsToTheNearestTick)
{
    const struct {
        std::initializer_list<float> ticks;
        float bound, written;
        unsigned index;
    } cases[] = {
        {{2.5f, 2.8f}, 2.7f, 2.8f, 1},
        {{1.0f, 3.0f}, 2.0f, 1.0f, 0},  // the first of equal distances
        {{1.0f, 3.0f}, -7.0f, 1.0f, 0},
        {{1.0f, 3.0f}, 70.0f, 3.0f, 1},
    };
    for (const auto& c : cases) {
        SmartReference<Dial> dial(new Dial());
        dial->setValues(scale(c.ticks));
        float value = c.bound;
        dial->trackValue(value);
        EXPECT_FLOAT_EQ(value, c.written) << c.bound;
        EXPECT_EQ(dial->getSelectedIndex(), c.index) << c.bound;
        EXPECT_EQ(dial->getDisplayIndex(), c.index) << c.bound;
    }
}

TEST(DialTest, ClicksLeftAndRightOfTheCentreRoundHalvesAway)
{
    Input input;
    const struct {
        float offset;  // from the strip's centre
        // At -25 the distance is 2.5 steps, which rounds to 3 and gives tick 2; at 14 it is 1.4
        // steps, giving tick 6. The offsets of 58 round to 6 steps, one more than there are on
        // either side, and stop at the ends.
        unsigned index;
    } cases[] = {{-24, 3}, {-25, 2}, {0, 5}, {14, 6}, {15, 7}, {-200, 5}, {-58, 0}, {58, 10}};
    for (auto c : cases) {
        float value = 50.0f;
        SmartReference<Dial> dial = makeDial(value);
        ASSERT_EQ(dial->getSelectedIndex(), 5u);
        // The strip's centre is at x 60, so an offset of -200 lands outside it and the press and
        // release change nothing.
        const float x = 60.0f + c.offset;
        dial->mouseDown(Input::LMB, x, 20, input);
        dial->mouseUp(Input::LMB, x, 20, input);
        // Outside the strip (x < 2) nothing is selected.
        EXPECT_EQ(dial->getSelectedIndex(), c.index) << c.offset;
        EXPECT_FLOAT_EQ(value, float(c.index) * 10.0f) << c.offset;
    }
}

TEST(DialTest, DraggingScrollsTheScaleWithinItsEnds)
{
    Input input;
    const struct {
        std::initializer_list<float> moves;
        unsigned shown;
    } cases[] = {
        {{14.0f}, 4},          // right brings lower indices to the centre
        {{-14.0f}, 6},
        {{7.0f, 7.0f}, 4},     // the deltas sum
        {{0.5f}, 5},           // less than a point: a click at the centre later
        {{500.0f}, 0},         // clamped at the first tick
        {{-500.0f}, 10},       // and at the last
    };
    for (const auto& c : cases) {
        float value = 50.0f;
        SmartReference<Dial> dial = makeDial(value);
        dial->mouseDown(Input::LMB, 60, 20, input);
        for (float dx : c.moves)
            dial->mouseDrag(Input::LMB, 60, 20, dx, 0, input);
        // Checked before the release: the shown index has moved while the selection still waits
        // for mouseUp().
        EXPECT_EQ(dial->getDisplayIndex(), c.shown);
        EXPECT_FLOAT_EQ(value, float(c.shown) * 10.0f) << "the shown tick is written while dragging";
        // Released at the exact centre, so the half-point case, which counts as a click, finds no
        // tick to move to and keeps 5.
        dial->mouseUp(Input::LMB, 60, 20, input);
        EXPECT_EQ(dial->getSelectedIndex(), c.shown) << "the release commits it";
        EXPECT_EQ(dial->getDisplayIndex(), c.shown);
    }
}

TEST(DialTest, HoverRightClickAndOutsideChanges)
{
    Input input;
    float value = 50.0f;
    SmartReference<Dial> dial = makeDial(value);
    // 20 points right of the centre is two steps, so the hover goes from the selected tick 5 to 7.
    dial->mouseMove(80, 20, 0, 0, input);
    EXPECT_EQ(dial->getHoverIndex(), 7);
    dial->mouseMove(60, 20, 0, 0, input);
    EXPECT_EQ(dial->getHoverIndex(), 7) << "the centre keeps the last hover";
    dial->mouseMove(60, 45.0f, 0, 0, input);
    EXPECT_EQ(dial->getHoverIndex(), -1) << "above the strip";

    int resets = 0;
    dial->rightClickAction = [&] { ++resets; };
    dial->mouseDown(Input::RMB, 60, 20, input);
    dial->mouseUp(Input::RMB, 60, 20, input);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(dial->getSelectedIndex(), 5u);

    value = 71.0f;  // changed behind the dial's back
    // The dial notices an outside change only when animated. The nearest tick to 71 is 70, and
    // that is written back to the variable.
    dial->animate();
    EXPECT_EQ(dial->getSelectedIndex(), 7u);
    EXPECT_FLOAT_EQ(value, 70.0f);
    dial->setTick(2);
    EXPECT_FLOAT_EQ(value, 20.0f);
    dial->setTick(11);
    EXPECT_FLOAT_EQ(value, 20.0f) << "an index past the end changes nothing";
}

TEST(DialTest, MixedSelectionShowsTheMiddleTickAndWritesNothing)
{
    struct Obj {
        float f;
    };
    Obj a{10.0f}, b{30.0f};
    std::vector<Obj*> objects{&a, &b};
    SmartReference<Dial> dial(new Dial());
    dial->setValues(scale({0, 10, 20, 30, 40}));
    // The two objects disagree, so the dial shows index 5 / 2 = 2. That tick's value of 20 must
    // reach neither object.
    dial->trackMulti<Obj, float>(objects, [](Obj* o) { return o->f; }, [](Obj* o, float v) { o->f = v; });
    EXPECT_EQ(dial->getSelectedIndex(), 2u);
    EXPECT_EQ(a.f, 10.0f);
    EXPECT_EQ(b.f, 30.0f);
}

TEST(DialTest, ADialWithoutTicksIgnoresInput)
{
    Input input;
    SmartReference<Dial> dial(new Dial());
    dial->setBounds(GUIRect(0, 0, 120, 40));
    float value = 3.0f;
    // With no tick to snap to, binding leaves the value as it is.
    dial->trackValue(value);
    EXPECT_EQ(value, 3.0f);
    dial->mouseDown(Input::LMB, 30, 20, input);
    // A drag this long would move several ticks on a filled dial. Here the handlers return before
    // they compute an index from the empty list.
    dial->mouseDrag(Input::LMB, 30, 20, 40, 0, input);
    dial->mouseUp(Input::LMB, 30, 20, input);
    dial->mouseMove(30, 20, 0, 0, input);
    EXPECT_EQ(dial->getSelectedIndex(), 0u);
    EXPECT_EQ(dial->getHoverIndex(), -1);
    EXPECT_EQ(value, 3.0f);
}

}  // namespace
}  // namespace qorv
