/*
 * Checks the order of handles, the layout of bounded tracks and the sharing of pointer events,
 * with drawing sent to a GUIDrawRecorder. The fixture fixes the knob sizes, so expected positions
 * can be worked out by hand: a precise knob on a 200-point track travels 196 points, a plain one
 * 190.
 */
#include "gui/MultiSlider.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

class MultiSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The backend is set before init and the texture sizes after it; the sliders created in
        // each test then find known knob sizes.
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300}));
        GUIDraw::init(1.0f);
        // Precise knobs 4 points wide on a 16-point track; plain knobs 10 on 20.
        GUIDraw::setTextureSize("sliderknobprecise.tga", 4, 16, false);
        GUIDraw::setTextureSize("sliderknob.tga", 10, 20, false);
    }
    void TearDown() override { GUIDraw::destroy(); }

    static float knobX(const Slider* s)
    {
        // Knob bounds are relative to the slider, so its left edge is added to get a position that
        // can be compared between handles.
        return s->getBounds().getX0() + s->getKnobBounds().getX0();
    }

    Input input;
};

TEST_F(MultiSliderTest, HandlesAreOrderedByTheirFirstValue)
{
    SmartReference<MultiSlider> m(new MultiSlider("Levels"));
    m->addHandle("black", 0.0f);
    m->addHandle("white", 1.0f);
    m->addHandle("gamma", 0.5f);
    m->addHandle("gamma2", 0.5f);
    // white was added before both gammas, yet ends up last because insertion goes by value.
    ASSERT_EQ(m->getHandleCount(), 4u);
    EXPECT_STREQ(m->getHandle(0)->getText(), "black");
    EXPECT_STREQ(m->getHandle(1)->getText(), "gamma");
    EXPECT_STREQ(m->getHandle(2)->getText(), "gamma2") << "equal values keep the order of addition";
    EXPECT_STREQ(m->getHandle(3)->getText(), "white");
    EXPECT_EQ(m->getHandle(4), nullptr);
    // The sign bit is the only sign of a missing handle, as the next check against 0.0 passes for
    // negative zero too.
    EXPECT_TRUE(std::signbit(m->getValue("missing")));
    EXPECT_EQ(m->getValue("missing"), 0.0f);
    EXPECT_EQ(m->getHandleByName("missing"), nullptr);
    m->setValue("missing", 3.0f);  // nothing happens
    m->removeHandle("gamma2");
    EXPECT_EQ(m->getHandleCount(), 3u);
    EXPECT_FALSE(m->getHandle(1)->dragAnywhere);
    EXPECT_FALSE(m->getHandle(1)->showLabel);

    SmartReference<MultiSlider> wide(new MultiSlider("Range"));
    wide->setRange(0, 10);
    wide->addHandle("a", 5.0f);
    EXPECT_EQ(wide->getValue("a"), 1.0f) << "clamped to the new slider's own 0..1 first";
}

TEST_F(MultiSliderTest, RubberBoundsRelayTheGammaTrack)
{
    SmartReference<MultiSlider> m(new MultiSlider("Input"));
    m->addHandle("black", 0.0f);
    m->addHandle("gamma", 0.5f);
    m->addHandle("white", 1.0f);
    m->setBounds(GUIRect(0, 0, 200, 16));
    m->setHandleRubberBounds("gamma", "black", "white", false);
    Slider* gamma = m->getHandleByName("gamma");
    EXPECT_EQ(gamma->getBounds().getX0(), 2.0f);
    EXPECT_EQ(gamma->getBounds().getX1(), 198.0f);

    // The white knob now starts at 196 * 0.5 = 98 and ends at 102, so the 2-point inset puts the
    // end of the gamma track at 100.
    m->setValue("white", 0.5f);
    EXPECT_EQ(gamma->getBounds().getX0(), 2.0f);
    EXPECT_EQ(gamma->getBounds().getX1(), 100.0f);
    const float blackCentre = knobX(m->getHandleByName("black")) + 2.0f;
    const float whiteCentre = knobX(m->getHandleByName("white")) + 2.0f;
    // The gamma track runs from 2 to 100, leaving 94 points of travel. Half of that puts the knob
    // at 49 and its centre at 51, midway between the centres 2 and 100.
    EXPECT_EQ(knobX(gamma) + 2.0f, (blackCentre + whiteCentre) * 0.5f) << "gamma 0.5 sits halfway";

    // Padding alone moves nothing; the next layout does.
    m->setHandlePadding("gamma", 5, 0);
    EXPECT_EQ(gamma->getBounds().getX0(), 2.0f);
    m->fixBounds();
    EXPECT_EQ(gamma->getBounds().getX0(), 7.0f);
}

TEST_F(MultiSliderTest, PlainHandlesMoveBetweenFacingEdgesAndHideWhenCramped)
{
    SmartReference<MultiSlider> m(new MultiSlider("Taper"));
    // Has to come before addHandle, which picks the knob texture from it.
    m->precise = false;
    m->addHandle("start", 0.0f);
    m->addHandle("fade", 0.5f);
    m->addHandle("end", 1.0f);
    m->setBounds(GUIRect(0, 0, 200, 20));
    m->setHandleRubberBounds("fade", "start", "end", true);
    Slider* fade = m->getHandleByName("fade");
    // start's knob 0..10, end's 190..200: the track runs from 10 to 190.
    EXPECT_EQ(fade->getBounds().getX0(), 10.0f);
    EXPECT_EQ(fade->getBounds().getX1(), 190.0f);
    EXPECT_FALSE(fade->getHidden());

    // The end knob starts at 190 times its value and the track at 10. For 0.1 that leaves 19 - 10
    // = 9 points, too few for a 10-point knob; 0.11 leaves 10.9. At 0.02 the end knob overlaps the
    // start knob and the room is negative.
    const struct {
        float end;
        bool hidden;
    } cases[] = {{0.08f, true}, {0.1f, true}, {0.11f, false}, {0.02f, true}, {0.9f, false}};
    for (auto c : cases) {
        m->setValue("end", c.end);
        EXPECT_EQ(fade->getHidden(), c.hidden) << c.end;
    }
}

TEST_F(MultiSliderTest, DragsReachOneHandleAndOverlappingKnobsAreGrabbedInTurn)
{
    SmartReference<MultiSlider> m(new MultiSlider("Out"));
    m->addHandle("low", 0.5f);
    m->addHandle("high", 0.5f);
    m->setBounds(GUIRect(0, 0, 200, 16));
    int changes = 0, releases = 0;
    m->changeCallback = [&] { ++changes; };
    m->releaseCallback = [&] { ++releases; };
    int grabbed[2] = {0, 0};
    // Both knobs cover 98 to 102, so a press at 99 hits either one. The starting handle is random,
    // and enough rounds are run for each to win at least once.
    for (int i = 0; i < 40; ++i) {
        m->mouseDown(Input::LMB, 99, 8, input);
        const bool low = m->getHandle(0)->isDragging(), high = m->getHandle(1)->isDragging();
        ASSERT_NE(low, high) << "exactly one handle takes the press";
        ++grabbed[low ? 0 : 1];
        m->mouseUp(Input::LMB, 99, 8, input);
    }
    EXPECT_GT(grabbed[0], 0);
    EXPECT_GT(grabbed[1], 0);
    EXPECT_EQ(releases, 40);

    // The press at 150 lies past both knobs. As no handle is held, the drag that follows must not
    // reach changeCallback.
    m->mouseDown(Input::LMB, 150, 8, input);
    EXPECT_FALSE(m->getHandle(0)->isDragging()) << "beside every knob nothing starts";
    EXPECT_FALSE(m->getHandle(1)->isDragging());
    m->mouseDrag(Input::LMB, 160, 8, 10, 0, input);
    EXPECT_EQ(changes, 0);

    m->mouseDown(Input::LMB, 99, 8, input);
    Slider* taken = m->getHandle(0)->isDragging() ? m->getHandle(0) : m->getHandle(1);
    Slider* other = taken == m->getHandle(0) ? m->getHandle(1) : m->getHandle(0);
    // x = 2 is the centre of a 4-point knob at the left end of the track, which gives the value 0.
    m->mouseDrag(Input::LMB, 2, 8, -97, 0, input);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(taken->getValue(), 0.0f);
    EXPECT_EQ(other->getValue(), 0.5f);
    m->mouseUp(Input::LMB, 2, 8, input);
}

}  // namespace
}  // namespace qorv
