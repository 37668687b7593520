/*
 * Checks the slider's value mapping, press and drag handling, clamping, mixed selections, tooltips
 * and sizes. A recording backend takes the place of real drawing, and mouse events are passed
 * straight to the slider's handlers. Most tests share a slider 200 x 20 at the origin, so pointer
 * positions can be worked out by hand as (x - 5) / 190.
 */
#include "gui/Slider.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Tooltip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300}));
        GUIDraw::init(1.0f);
        // This size fixes the knob's proportions: 20 high times 10 / 20 gives the 10 wide knob the
        // tests count on.
        GUIDraw::setTextureSize("sliderknob.tga", 10, 20, false);
    }
    void TearDown() override { GUIDraw::destroy(); }

    // 200 x 20 at the origin: the knob is 10 wide, its travel 190.
    SmartReference<Slider> makeSlider(float& value)
    {
        SmartReference<Slider> s(new Slider("Roughness"));
        s->setBounds(GUIRect(0, 0, 200, 20));
        // The slider writes straight into the caller's float, so the tests declare it before the
        // slider and it outlives the binding.
        s->trackValue(value);
        return s;
    }

    Input input;
};

TEST_F(SliderTest, LogAndCentredMappingsRoundTrip)
{
    const struct {
        float min, max, exponent, centre, value, parametric;
    } cases[] = {
        {0, 1, 1, 0, 0.25f, 0.25f},
        {0, 1, 2, 0, 0.25f, 0.5f},
        {-1, 1, 2, 0, 0, 0.5f},
        {-1, 1, 2, 0, 0.5f, 0.5f + 0.5f * std::sqrt(0.5f)},
        {-1, 1, 2, 0, -0.5f, 0.5f - 0.5f * std::sqrt(0.5f)},
        {-1, 1, 2, -1, 0, std::sqrt(0.5f)},  // a centre at min is no centre
        {-1, 1, 2, 1, 0, std::sqrt(0.5f)},   // nor at max
        {-1, 1, 2, 5, 0, std::sqrt(0.5f)},   // nor outside
        {0, 1, 0, 0, 0.3f, 0.3f},            // exponent 0: linear
        {0, 1, -3, 0, 0.3f, 0.3f},           // negative: linear
        {0, 10, 1, 0, 20, 1},                // values clamp to the range
        {0, 10, 1, 0, -5, 0},
    };
    for (const auto& c : cases) {
        float value = 0.0f;
        SmartReference<Slider> s = makeSlider(value);
        s->setRange(c.min, c.max);
        s->setLogScale(c.exponent);
        s->setLogScaleCenter(c.centre);
        EXPECT_NEAR(s->valueToParametric(c.value), c.parametric, 1e-5f) << c.value << " e " << c.exponent;
        // Values outside the range can't come back as given: 20 in a range of 0 to 10 maps to 1,
        // which returns 10.
        const float back = std::clamp(c.value, c.min, c.max);
        EXPECT_NEAR(s->parametricToValue(c.parametric), back, 1e-5f) << c.value << " e " << c.exponent;
    }
}

TEST_F(SliderTest, APressOnTheTrackJumpsAndAPressOnTheKnobDoesNot)
{
    // In the first row the pointer at 100 gives 95 / 190 = 0.5, which the exponent 2 turns into
    // 0.25. At 195 the position is 190 / 190 = 1, the end of the range.
    const struct {
        float exponent, start, pressX;
        bool dragAnywhere;
        float expected;
        int changes;
    } cases[] = {
        {2, 0, 100, true, 0.25f, 1},      // track centre of a log-2 slider
        {1, 0.25f, 50, true, 0.25f, 0},   // on the knob (47..57): no jump
        {1, 0.25f, 195, true, 1.0f, 1},   // near the end
        {1, 0.25f, 150, false, 0.25f, 0}, // beside the knob of a handle: nothing
        {1, 0.25f, 52, false, 0.25f, 0},  // on it: a drag starts, nothing written
    };
    for (auto c : cases) {
        float value = c.start;
        SmartReference<Slider> s = makeSlider(value);
        s->setLogScale(c.exponent);
        s->dragAnywhere = c.dragAnywhere;
        float x0, x1;
        s->calcKnobCoordsH(x0, x1);
        // Only the rows that start at 0.25 on a linear scale have the knob at 47; the first row
        // starts at 0.
        if (c.start == 0.25f && c.exponent == 1) {
            EXPECT_EQ(x0, std::floor(0.25f * 190.0f));
        }
        int presses = 0, changes = 0, releases = 0;
        s->pressCallback = [&] { ++presses; };
        s->changeCallback = [&] { ++changes; };
        s->releaseCallback = [&] { ++releases; };
        s->mouseDown(Input::LMB, c.pressX, 10, input);
        EXPECT_NEAR(value, c.expected, 1e-4f) << c.pressX;
        EXPECT_EQ(changes, c.changes) << c.pressX;
        // Repeats the slider's own rule for starting a drag: anywhere on the track, or only within
        // the knob when it works as a handle.
        const bool started = c.dragAnywhere || (c.pressX >= x0 && c.pressX <= x1);
        EXPECT_EQ(s->isDragging(), started) << c.pressX;
        EXPECT_EQ(presses, started ? 1 : 0);
        // A press that started no drag must not report a release either.
        s->mouseUp(Input::LMB, c.pressX, 10, input);
        EXPECT_EQ(releases, started ? 1 : 0);
        EXPECT_FALSE(s->isDragging());
    }
}

TEST_F(SliderTest, DragWritesEveryEventAndStaysInRange)
{
    float value = 0.0f;
    SmartReference<Slider> s = makeSlider(value);
    s->setRange(0, 10);
    int changes = 0;
    s->changeCallback = [&] { ++changes; };
    // At value 0 the knob covers 0 to 10, so a press at 5 is on it and writes nothing.
    s->mouseDown(Input::LMB, 5, 10, input);
    EXPECT_EQ(changes, 0) << "the knob sits under the pointer";
    // 95 / 190 = 0.5 of a range of 10 gives 5.
    s->mouseDrag(Input::LMB, 100, 10, 95, 0, input);
    EXPECT_NEAR(value, 5.0f, 1e-4f);
    s->mouseDrag(Input::LMB, 100, 10, 0, 0, input);
    EXPECT_EQ(changes, 2) << "also when the value did not change";
    // Far past the end the position clamps to exactly 1, and 0 + 10 * 1 is exact, so plain
    // equality holds. The same goes for 0 at the other end.
    s->mouseDrag(Input::LMB, 900, 10, 800, 0, input);
    EXPECT_EQ(value, 10.0f);
    s->mouseDrag(Input::LMB, -900, 10, -1800, 0, input);
    EXPECT_EQ(value, 0.0f);
    s->mouseUp(Input::LMB, 0, 10, input);
}

TEST_F(SliderTest, SetValueClampsAndAnEmptyRangeStaysAtMin)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows cover both ends, a value inside, an empty range and NaN, which is stored as the
    // minimum. The callback count of 1 holds for each, even where the value ends up unchanged.
    const struct {
        float min, max, given, stored;
    } cases[] = {{0, 1, 2, 1}, {0, 1, -2, 0}, {0, 1, 0.5f, 0.5f}, {3, 3, 7, 3}, {3, 3, nan, 3}, {0, 1, nan, 0}};
    for (auto c : cases) {
        float value = 0.0f;
        SmartReference<Slider> s = makeSlider(value);
        s->setRange(c.min, c.max);
        int changes = 0;
        s->changeCallback = [&] { ++changes; };
        s->setValue(c.given);
        EXPECT_EQ(value, c.stored) << c.given;
        EXPECT_EQ(changes, 1);
    }
    // min = max: a press and a drag write min, never NaN.
    float value = 3.0f;
    SmartReference<Slider> s = makeSlider(value);
    s->setRange(3, 3);
    EXPECT_EQ(s->valueToParametric(3), 0.0f);
    // The knob sits at 0 to 10, so this press is off it and goes through the jump. The position is
    // valid, but the range of 0 leaves just the minimum, 3.
    s->mouseDown(Input::LMB, 150, 10, input);
    s->mouseDrag(Input::LMB, 170, 10, 20, 0, input);
    EXPECT_EQ(value, 3.0f);
    s->mouseUp(Input::LMB, 170, 10, input);
    // A track no wider than its knob.
    s->setRange(0, 1);
    // The 10 wide knob fills the track and leaves no travel. The press at 3 is on the knob and
    // writes nothing; the drag to 4 divides -1 by 0, and the infinite result is replaced by the
    // minimum.
    s->setBounds(GUIRect(0, 0, 10, 20));
    s->mouseDown(Input::LMB, 3, 10, input);
    s->mouseDrag(Input::LMB, 4, 10, 1, 0, input);
    EXPECT_FALSE(std::isnan(value));
    s->mouseUp(Input::LMB, 4, 10, input);
}

TEST_F(SliderTest, MixedSelectionAndHandleTooltip)
{
    struct Obj {
        float f;
    };
    Obj a{0.1f}, b{0.9f};
    std::vector<Obj*> objects{&a, &b};
    SmartReference<Slider> s(new Slider("Metal"));
    s->setBounds(GUIRect(0, 0, 200, 20));
    // 0.1 and 0.9 disagree, so the knob takes position 0.5 and starts at 190 * 0.5 = 95.
    s->trackMulti<Obj, float>(objects, [](Obj* o) { return o->f; }, [](Obj* o, float v) { o->f = v; });
    float x0, x1;
    s->calcKnobCoordsH(x0, x1);
    EXPECT_EQ(x0, 95.0f) << "the knob of a mixed selection sits in the middle";
    // The mixed knob spans 95 to 105, so this press grabs it without writing, and the objects keep
    // their different values until the drag.
    s->mouseDown(Input::LMB, 100, 10, input);
    // (24 - 5) / 190 = 0.1, which is written to both objects.
    s->mouseDrag(Input::LMB, 24, 10, -76, 0, input);
    s->mouseUp(Input::LMB, 24, 10, input);
    EXPECT_NEAR(a.f, 0.1f, 1e-5f);
    EXPECT_EQ(a.f, b.f) << "a drag writes one value to all";

    // The knob's tooltip while the pointer is over the knob.
    s->setTooltip("the slider", true);
    s->handleTooltip = new TooltipString("the knob", true);
    // With dragAnywhere on, every point of the slider would count as the knob and the move to 150
    // below would still hover.
    s->dragAnywhere = false;
    // mouseMove drops the knob hover unless the pointer is known to be over the slider, so this
    // has to come first.
    s->setMouseOver(true);
    // The drag left the knob at about 19 to 29, so 24 is on it and 150 is not.
    s->mouseMove(24, 10, 0, 0, input);
    EXPECT_TRUE(s->isKnobHover());
    EXPECT_EQ(s->getTooltip().get(), s->handleTooltip.get());
    s->mouseMove(150, 10, 0, 0, input);
    EXPECT_FALSE(s->isKnobHover());
    EXPECT_NE(s->getTooltip().get(), s->handleTooltip.get());
    s->setMouseOver(false);
    EXPECT_FALSE(s->isKnobHover());
}

TEST_F(SliderTest, DesiredSizeAndKnobWidth)
{
    float value = 0.0f;
    SmartReference<Slider> s = makeSlider(value);
    float w, h;
    bool sx, sy;
    s->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(h, 20.0f);
    EXPECT_GE(w, 96.0f);
    EXPECT_TRUE(sx);
    s->vertical = true;
    s->getDesiredSize(w, h, sx, sy);
    EXPECT_EQ(w, 96.0f);
    EXPECT_FALSE(sx);
    // The bounds are still 200 x 20, so the upright knob spans the full width of 200 and is half
    // that high.
    EXPECT_EQ(s->getKnobWidth(), 200.0f);
    EXPECT_EQ(s->getKnobHeight(), 100.0f);
    s->vertical = false;
    s->knobTexture = nullptr;
    EXPECT_EQ(s->getKnobWidth(), 10.0f) << "half the height without knob art";
}

}  // namespace
}  // namespace qorv
