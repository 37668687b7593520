/*
 * Drives a gradient slider with made-up mouse events and checks what they do to the gradient it
 * edits: stops are inserted, selected, torn off, reordered, deleted, copied and pasted. The
 * fixture installs a draw recorder as the backend, so texture sizes are set by hand and drawing is
 * read back from the recorded calls. Slider and gradient share state: a stop points to its
 * handles, so a test that changes the stops directly calls refreshHandles before it presses or
 * reads a handle. Indices shift when stops come, go or are sorted, so a stop's identity is checked
 * by uid.
 */
#include "gui/GradientSlider.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/PickerWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace qorv {
namespace {

// Texture names are compared by their tail, so a directory in front does not matter. The size test
// has to come first: with a shorter s the unsigned subtraction would wrap and compare would throw.
// Longer names match too: "gradienthandle.tga" also accepts "verticalgradienthandle.tga".
bool endsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

class GradientSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
        // Taken before the move, which hands the recorder over; rec is only borrowed and is valid
        // until TearDown destroys the backend.
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        // knobCentre counts on the width of 12: a 216-point track leaves 216 - 12 = 204 points of
        // travel.
        for (const char* name : {"gradienthandle.tga", "gradienthandlehover.tga", "gradientselectedhandle.tga",
                                 "gradientselectedhandlehover.tga", "verticalgradienthandle.tga",
                                 "verticalgradienthandlehover.tga", "verticalgradientselectedhandle.tga",
                                 "verticalgradientselectedhandlehover.tga", "textureboxclear.tga"})
            GUIDraw::setTextureSize(name, 12, 16, false);
        GUIDraw::setTextureSize("gradienthandledot.tga", 8, 8, false);
        GUIDraw::setTextureSize("gradienthandledothover.tga", 8, 8, false);
        GUIDraw::setTextureSize("imageboxframe.tga", 8, 8, false);
        gradient.resetDefaultColors();
        slider = new GradientSlider(gradient, "Gradient");
        slider->refreshHandles();
        slider->refreshImageBox();
        // At this width the strip runs from x 0 to 216 and the preview from 8 to 208; the press
        // positions in the tests are worked out from these.
        slider->setBounds(GUIRect(0, 0, 216, 36));
        slider->selectCallback = [this] { ++selects; };
    }
    void TearDown() override
    {
        slider = nullptr;
        GUIDraw::destroy();
        // The picker and the clipboard are static and outlive a test. A picker left open would
        // break the check for no active swatch, and a filled clipboard the check that pasting
        // before a copy changes nothing.
        PickerWindow::pickerHide();
        GradientSlider::clipboardGradient() = GradientData();
    }

    void click(float x, float y, MouseButton b = Input::LMB)
    {
        slider->mouseDown(b, x, y, input);
        slider->mouseUp(b, x, y, input);
    }
    float position(unsigned i) { return gradient.getColor(i)->position; }
    // Local x of the centre of stop i's knob (knobs 12 wide on a 216 track).
    float knobCentre(unsigned i) { return std::floor(204.0f * position(i)) + 6.0f; }
    GradientSliderHandle* stopHandle(unsigned i) { return static_cast<GradientSliderHandle*>(gradient.getColor(i)->handle); }
    GradientSliderHandle* weight(unsigned i) { return static_cast<GradientSliderHandle*>(gradient.getColor(i)->weightHandle); }
    // Puts the last press on the stop knobs far in the past, so that the next click is not taken
    // for the second half of a double click. Weight handles are left alone. Call it after
    // refreshHandles, so that it reaches the current handles.
    void noDoubleClicks()
    {
        for (unsigned i = 0; i < gradient.numColors(); ++i)
            stopHandle(i)->lastPressTime = -100.0;
    }

    // Declared before slider and so destroyed after it: the slider works on this object, not on a
    // copy.
    GradientData gradient;
    SmartReference<GradientSlider> slider;
    GUIDrawRecorder* rec = nullptr;
    Input input;
    int selects = 0;
};

TEST_F(GradientSliderTest, BackgroundPressesInsertStops)
{
    // The preview's inner width is 216 - 2 * 8 = 200, so x 58 gives (58 - 8) / 200 = 0.25 and x
    // 108 gives 0.5. The strip has no inset: 162 / 216 = 0.75. The right button must leave the two
    // default stops as they are.
    const struct {
        float x, y;
        MouseButton button;
        bool inserted;
        float position;
    } cases[] = {
        {58, 20, Input::LMB, true, 0.25f},    // the preview: 8-point insets
        {162, 4, Input::LMB, true, 0.75f},    // the strip: the whole width
        {100, 25, Input::RMB, false, 0},
        {108, 25, Input::MMB, true, 0.5f},
    };
    for (auto c : cases) {
        // Drops the stop that the case before inserted, then rebuilds the handles to match.
        gradient.resetDefaultColors();
        slider->refreshHandles();
        click(c.x, c.y, c.button);
        ASSERT_EQ(gradient.numColors(), c.inserted ? 3u : 2u) << c.x;
        if (!c.inserted)
            continue;
        EXPECT_FLOAT_EQ(position(1), c.position) << c.x;
        // 9 is beyond the indices used here, so a call that leaves sel unwritten fails the check.
        unsigned sel = 9;
        gradient.getSelectedColor(sel, true);
        EXPECT_EQ(sel, 1u) << "the new stop is selected";
        // Only bounds and equal channels are checked, so the test does not depend on how the
        // colours are blended.
        const float* rgb = gradient.getColor(1)->color;
        EXPECT_GT(rgb[0], 0.0f) << "its colour comes from the gradient between black and white";
        EXPECT_LT(rgb[0], 1.0f);
        EXPECT_FLOAT_EQ(rgb[0], rgb[1]);
    }
}

TEST_F(GradientSliderTest, AKnobPressSelectsAndADoubleClickOpensThePicker)
{
    noDoubleClicks();
    click(knobCentre(1), 4);
    unsigned sel = 9;
    gradient.getSelectedColor(sel, true);
    EXPECT_EQ(sel, 1u);
    EXPECT_TRUE(endsWith(stopHandle(1)->knobTexture->name, "gradientselectedhandle.tga"));
    EXPECT_TRUE(endsWith(stopHandle(0)->knobTexture->name, "gradienthandle.tga"));
    EXPECT_TRUE(weight(1)->handleVisible) << "the weight beside the selected stop shows";
    EXPECT_EQ(gradient.numColors(), 2u) << "a knob press inserts nothing";
    EXPECT_EQ(PickerWindow::getActiveSwatch(), nullptr);

    // The click above has already raised selects, so the two clicks below are counted from here.
    const int before = selects;
    click(knobCentre(0), 4);
    stopHandle(0)->lastPressTime = 1e300;  // the next press falls within 0.33 s, however slow the machine
    click(knobCentre(0), 4);
    EXPECT_EQ(PickerWindow::getActiveSwatch(), &slider->getColorWell());
    // Compares pointers: the well is tied to the stop's own colour and not to a copy.
    EXPECT_EQ(slider->getColorWell().colorStorage, gradient.getColor(0)->color);
    EXPECT_EQ(selects, before + 2) << "one select for the click, one for the double click";
}

TEST_F(GradientSliderTest, TearingOffDeletesUnlessTheGradientKeepsItsOrder)
{
    gradient.insertColor(0.5f, false);
    slider->refreshHandles();
    noDoubleClicks();
    // The drags below are purely vertical, so one x serves for all of these events.
    const float x = knobCentre(1);
    slider->mouseDown(Input::LMB, x, 4, input);
    ASSERT_TRUE(stopHandle(1)->isDragging());
    // y falls from 4 to -12, below the slider's lower edge at 0. The stop is only hidden at this
    // point, together with the weights on both sides of it; it stays in the gradient until the
    // button is released, so dragging back up can restore it.
    slider->mouseDrag(Input::LMB, x, -12, 0, -16, input);
    EXPECT_TRUE(gradient.hideSelected);
    EXPECT_TRUE(endsWith(stopHandle(1)->knobTexture->name, "textureboxclear.tga"));
    EXPECT_FALSE(weight(1)->handleVisible);
    EXPECT_FALSE(weight(2)->handleVisible);
    EXPECT_FALSE(stopHandle(1)->showSwatch);
    slider->mouseDrag(Input::LMB, x, 4, 0, 16, input);
    EXPECT_FALSE(gradient.hideSelected);
    EXPECT_TRUE(endsWith(stopHandle(1)->knobTexture->name, "gradientselectedhandle.tga"));
    EXPECT_TRUE(weight(1)->handleVisible);
    slider->mouseDrag(Input::LMB, x, -12, 0, -16, input);
    slider->mouseUp(Input::LMB, x, -12, input);
    EXPECT_EQ(gradient.numColors(), 2u) << "released below the slider: deleted";
    EXPECT_FALSE(gradient.hideSelected);

    // The deletion above left two stops, so the insertion brings back a middle one for the same
    // drag.
    gradient.enforceSpacing = true;
    gradient.insertColor(0.5f, false);
    slider->refreshHandles();
    noDoubleClicks();
    slider->mouseDown(Input::LMB, knobCentre(1), 4, input);
    slider->mouseDrag(Input::LMB, knobCentre(1), -12, 0, -16, input);
    EXPECT_FALSE(gradient.hideSelected) << "a gradient that keeps its order never tears";
    EXPECT_FALSE(endsWith(stopHandle(1)->knobTexture->name, "textureboxclear.tga"));
}

TEST_F(GradientSliderTest, DraggingPastANeighbourResorts)
{
    gradient.insertColor(0.5f, false);
    slider->refreshHandles();
    noDoubleClicks();
    // The index of the stop changes when the gradient is sorted; its uid does not.
    const int uid = gradient.getColor(2)->uid;
    slider->mouseDown(Input::LMB, knobCentre(2), 4, input);
    // The knob's centre moves from 210 to 67, which stands for (67 - 6) / 204, about 0.30, left of
    // the middle stop at 0.5. The order is broken during the drag and is restored only on release.
    slider->mouseDrag(Input::LMB, 67, 4, -143, 0, input);
    EXPECT_FALSE(gradient.isSequential()) << "the last stop passed the middle one";
    // Leaves out the select from the press, so only the release is counted.
    selects = 0;
    slider->mouseUp(Input::LMB, 67, 4, input);
    EXPECT_TRUE(gradient.isSequential());
    EXPECT_EQ(gradient.getColor(1)->uid, uid) << "the dragged stop is now in the middle";
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(slider->getHandleStrip().getHandleCount(), 5u) << "handles rebuilt";
}

TEST_F(GradientSliderTest, MenuDeleteKeepsTheSelectionOnItsStop)
{
    // The stops are at 0, 0.3, 0.6 and 1. Deleting 1 with 2 selected moves the same stop to index
    // 1. Deleting the selected stop selects the one before it, 2 to 1, or stays at 0 for the
    // first. Deleting 3 with 1 selected changes nothing for the selection.
    const struct {
        unsigned selected, deleted;
        unsigned expectedIndex;
        bool sameStop;
    } cases[] = {{2, 1, 1, true}, {2, 2, 1, false}, {0, 0, 0, false}, {1, 3, 1, true}};
    for (auto c : cases) {
        gradient.resetDefaultColors();
        gradient.insertColor(0.3f, false);
        gradient.insertColor(0.6f, false);
        slider->refreshHandles();
        slider->selectHandle(c.selected, false);
        const int selectedUid = gradient.getColor(c.selected)->uid;
        // The menu action finds its stop by this uid, so no pointer has to be moved over the knob
        // first.
        slider->setContextUid(gradient.getColor(c.deleted)->uid);
        GradientSlider::deleteMouseoverHandle(nullptr, slider.get());
        EXPECT_EQ(gradient.numColors(), 3u);
        unsigned sel = 9;
        gradient.getSelectedColor(sel, true);
        EXPECT_EQ(sel, c.expectedIndex) << c.selected << " " << c.deleted;
        if (c.sameStop) {
            EXPECT_EQ(gradient.getColor(sel)->uid, selectedUid);
        }
    }
}

TEST_F(GradientSliderTest, ResetCopyAndPaste)
{
    slider->alphaGradient = true;
    GradientSlider::resetGradient(nullptr, slider.get());
    ASSERT_EQ(gradient.numColors(), 2u);
    EXPECT_EQ(gradient.getColor(0)->color[0], 1.0f) << "an alpha gradient resets to two white stops";
    EXPECT_EQ(gradient.getColor(1)->color[0], 1.0f);

    GradientData other;
    other.resetDefaultColors();
    // Declared after other, so it is destroyed before the gradient it edits.
    SmartReference<GradientSlider> second(new GradientSlider(other, nullptr));
    second->refreshHandles();
    GradientSlider::pasteGradient(nullptr, second.get());
    EXPECT_EQ(other.getColor(0)->color[0], 0.0f) << "nothing copied yet: nothing pasted";

    gradient.insertColor(0.4f, false);
    GradientSlider::copyGradient(nullptr, slider.get());
    GradientSlider::pasteGradient(nullptr, second.get());
    ASSERT_EQ(other.numColors(), 3u);
    EXPECT_FLOAT_EQ(other.getColor(1)->position, 0.4f);
    EXPECT_EQ(other.getColor(0)->color[0], 1.0f);
    // The test does not refresh here: pasting itself has to rebuild the handles, three for stops
    // and two for weights.
    EXPECT_EQ(second->getHandleStrip().getHandleCount(), 5u);
}

TEST_F(GradientSliderTest, ContextMenuItemsFollowTheHandleUnderThePointer)
{
    slider->setMouseOver(true);
    // Over a stop's knob two entries for that stop come before the four general ones.
    slider->mouseMove(knobCentre(1), 4, 0, 0, input);
    std::vector<const char*> items = slider->contextMenuItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_STREQ(items[0], "Edit");
    EXPECT_STREQ(items[1], "Delete");
    EXPECT_EQ(slider->getContextUid(), gradient.getColor(1)->uid);
    // This point is in the preview, far from the knobs at x 6 and 210, so the stop entries go and
    // the uid is 0, meaning no stop.
    slider->mouseMove(100, 30, 0, 0, input);
    items = slider->contextMenuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_STREQ(items[0], "Normalize");
    EXPECT_EQ(slider->getContextUid(), 0);
}

TEST_F(GradientSliderTest, DisabledDrawsOnlyThePreviewFrameAndVerticalEndsStayFixed)
{
    slider->setEnabled(false);
    GUIDraw::beginScene(false);
    slider->draw();
    GUIDraw::endScene();
    // Draws without a texture are let through; a knob texture would fail here.
    for (const auto& d : rec->draws)
        EXPECT_TRUE(d.texture == nullptr || endsWith(d.texture->name, "imageboxframe.tga"));

    // The middle stop shows the difference: it can be used, while the first is disabled and the
    // last is hidden.
    GradientData g;
    g.resetDefaultColors();
    g.insertColor(0.5f, false);
    SmartReference<GradientSlider> v(new GradientSlider(g, nullptr));
    v->setVertical(true, 200);
    v->refreshHandles();
    EXPECT_FALSE(static_cast<GradientSliderHandle*>(g.getColor(2)->handle)->handleVisible);
    EXPECT_FALSE(g.getColor(0)->handle->getEnabled());
    EXPECT_TRUE(g.getColor(1)->handle->getEnabled());
}

}  // namespace
}  // namespace qorv
