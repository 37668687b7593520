/*
 * Drives the spinner by calling its mouse handlers directly and checks the float it tracks, the
 * callback counts and the arrow state. The table tests build a new spinner for each row, so no
 * press or drag state carries over. Expected values follow from the 20 point height, the increment
 * and the drag settings.
 */
#include "gui/Spinner.h"

#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A label-less spinner 10 x 20 points at the origin of a parent: the upper half is
// y > 10.
SmartReference<Spinner> makeSpinner(float& value)
{
    // A null label leaves no label width, so x 5 falls on the arrow part.
    SmartReference<Spinner> s(new Spinner(nullptr));
    s->setBounds(GUIRect(0, 0, 10, 20));
    // The spinner writes into the caller's float, which therefore has to outlive its use here.
    s->trackValue(value);
    return s;
}

TEST(SpinnerTest, ClicksOnEitherHalfStepByOneIncrement)
{
    Input input;
    // The y values lie on either side of the centre at 10: 15 steps 5 up to 6, and 5 steps it down
    // to 4.
    const struct {
        float y, start, increment, expected, amount;
    } cases[] = {
        {15, 5, 1, 6, 1}, {5, 5, 1, 4, -1}, {19, 0.2f, 0.1f, 0.3f, 0.1f}, {1, 1, 1, 0, -1},
    };
    for (auto c : cases) {
        float value = c.start;
        SmartReference<Spinner> s = makeSpinner(value);
        s->setIncrement(c.increment);
        int changes = 0, releases = 0, presses = 0;
        s->changeCallback = [&] { ++changes; };
        s->releaseCallback = [&] { ++releases; };
        s->pressCallback = [&] { ++presses; };
        s->mouseDown(Input::LMB, 5, c.y, input);
        // The direction is known from the press, but the value moves only on release.
        EXPECT_EQ(s->isUpPressed(), c.amount > 0);
        s->mouseUp(Input::LMB, 5, c.y, input);
        EXPECT_FLOAT_EQ(value, c.expected) << c.y;
        EXPECT_FLOAT_EQ(s->getIncrementAmount(), c.amount);
        // The single change comes from mouseUp; the press itself writes nothing.
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(releases, 0) << "a plain click runs no release callback";
        EXPECT_FALSE(std::signbit(value)) << "negative zero is written as zero";
    }
}

TEST(SpinnerTest, DraggingStepsPerPointWithSnapAndExponent)
{
    Input input;
    // The factor is 0.1 and the increment 1. A dy of -14 gives 1.4 steps, snapped to 1 or kept at
    // 1.4, and with exponent 2 a dy of -3 gives 9 * 0.1 = 0.9. The last row makes 0.02 steps,
    // which snap to 0.
    const struct {
        float dy;  // one drag delta, screen-down positive
        bool snap;
        float exponent, expected;
    } cases[] = {
        {-14, true, 1, 1},   {-15, true, 1, 2},    {-14, false, 1, 1.4f}, {-15, false, 1, 1.5f},
        {14, true, 1, -1},   {-3, false, 2, 0.9f}, {3, false, 2, -0.9f},  {-0.2f, true, 1, 0},
    };
    for (auto c : cases) {
        float value = 0.0f;
        SmartReference<Spinner> s = makeSpinner(value);
        s->setIncrement(1.0f);
        s->setDrag(0.1f, c.snap);
        s->setDragExponent(c.exponent);
        int releases = 0;
        s->releaseCallback = [&] { ++releases; };
        // Pressing the upper half readies a step of +1, so a drag that failed to cancel it would
        // show up in the value after release.
        s->mouseDown(Input::LMB, 5, 15, input);
        // The locked pointer stays where the press caught it.
        s->mouseDrag(Input::LMB, 5, 15, 0, c.dy, input);
        EXPECT_FALSE(s->isUpPressed()) << "a drag cancels the click step";
        EXPECT_NEAR(value, c.expected, 1e-5f) << c.dy << " snap " << c.snap << " exp " << c.exponent;
        s->mouseUp(Input::LMB, 5, 15, input);
        EXPECT_NEAR(value, c.expected, 1e-5f) << "the release applies no click step";
        // The press value is 0, so releaseCallback is due exactly when the drag left another
        // value.
        EXPECT_EQ(releases, c.expected != 0.0f ? 1 : 0) << c.dy;
        EXPECT_FALSE(value == 0.0f && std::signbit(value)) << "no negative zero";
    }
}

TEST(SpinnerTest, LabelClicksStartNoStepAndOtherButtonsRunNoRelease)
{
    Input input;
    float value = 5.0f;
    // This spinner has a label, so the position of a press along x now decides whether an arrow is
    // hit.
    SmartReference<Spinner> s(new Spinner("Width"));
    s->trackValue(value);
    float w, h;
    bool sx, sy;
    s->getDesiredSize(w, h, sx, sy);
    const GUITexture* arrow = s->arrowTextures[0].get();
    // Without a loaded image the spinner reports no arrow width, and the expected width follows
    // suit.
    const float arrowWidth = arrow ? arrow->pointWidth() : 0.0f;
    const float label = s->getFont().getStringWidth("Width");
    EXPECT_FLOAT_EQ(w, arrowWidth + label + 4.0f);
    // Label, its 4 point gap and 10 points of arrow. The later presses at label + 8 are therefore
    // 4 points into the arrow part.
    s->setBounds(GUIRect(0, 0, label + 4.0f + 10.0f, 20));
    int presses = 0, releases = 0;
    s->pressCallback = [&] { ++presses; };
    s->releaseCallback = [&] { ++releases; };
    s->mouseDown(Input::LMB, 1, 15, input);  // on the label
    EXPECT_FALSE(s->isUpPressed());
    EXPECT_FALSE(s->isDownPressed());
    s->mouseUp(Input::LMB, 1, 15, input);
    EXPECT_EQ(value, 5.0f);
    // The label press still counts as a press, although it steps nothing.
    EXPECT_EQ(presses, 1);
    // The value is 5 while the stored press value is back at 0, so comparing the two without
    // checking for a left press would run releaseCallback here.
    s->mouseDown(Input::RMB, label + 8.0f, 15, input);
    s->mouseUp(Input::RMB, label + 8.0f, 15, input);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(releases, 0) << "a right click is no drag that changed the value";

    // Disabled: no step, no press callback.
    s->setEnabled(false);
    s->mouseDown(Input::LMB, label + 8.0f, 15, input);
    s->mouseUp(Input::LMB, label + 8.0f, 15, input);
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(presses, 1);
}

TEST(SpinnerTest, HoverHalvesAndArrowArt)
{
    Input input;
    float value = 0.0f;
    SmartReference<Spinner> s = makeSpinner(value);
    s->mouseMove(5, 15, 0, 0, input);
    EXPECT_EQ(s->arrowState(), 0) << "no hover without the mouse-over flag";
    s->setMouseOver(true);
    s->mouseMove(5, 15, 0, 0, input);
    EXPECT_EQ(s->arrowState(), 3);
    // y 5 is below the centre, so the hover moves to the lower half without leaving the control.
    s->mouseMove(5, 5, 0, 0, input);
    EXPECT_EQ(s->arrowState(), 4);
    // Disabling only hides the hover art; the hover flags themselves are kept.
    s->setEnabled(false);
    EXPECT_EQ(s->arrowState(), 0) << "hover art only when enabled";
    s->setEnabled(true);
    s->setMouseOver(false);
    EXPECT_EQ(s->arrowState(), 0);
    // The pressed art needs no hover: the mouse-over flag is off at this point.
    s->mouseDown(Input::LMB, 5, 15, input);
    EXPECT_EQ(s->arrowState(), 1);
    s->mouseUp(Input::LMB, 5, 15, input);
    s->mouseDown(Input::LMB, 5, 5, input);
    EXPECT_EQ(s->arrowState(), 2);
    s->mouseUp(Input::LMB, 5, 5, input);
}

}  // namespace
}  // namespace qorv
