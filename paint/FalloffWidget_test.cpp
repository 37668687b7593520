/*
 * Drives the widget with simulated mouse input and a recording draw backend, and checks that edits
 * reach the bound floats, the preview and the owner. A second test covers the default sizes, the
 * slider range and the tooltip texts.
 */
#include "paint/FalloffWidget.h"

#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// Each test gets its own backend and GUI setup, which has to be in place before a widget is made
// and is destroyed afterwards.
class FalloffWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300}));
        GUIDraw::init(1.0f);
        GUIDraw::setTextureSize("sliderknob.tga", 10, 20, false);
    }
    void TearDown() override { GUIDraw::destroy(); }

    Input input;
};

TEST_F(FalloffWidgetTest, SlidersReachTheBrushAndTheDisplayAtOnce)
{
    // Declared before the widget because it stays bound to them; locals die in reverse order, so
    // the floats outlive it.
    float falloff = 0.7f, angle = 90.0f;
    SmartReference<FalloffWidget> widget(new FalloffWidget());
    widget->trackValues(falloff, angle);
    EXPECT_FLOAT_EQ(widget->display()->cullAngle, 90.0f);
    int calls = 0;
    Control* sender = nullptr;
    widget->callback = [&](Control* c) { ++calls, sender = c; };

    Slider* culling = widget->cullingSlider();
    culling->setBounds(GUIRect::fromXYWH(0, 0, 200, 20));
    culling->mouseDown(Input::LMB, 100, 10, input);
    // Ends 1000 units left of the press on a slider 200 wide, far beyond its range, so the value
    // has to be clamped.
    culling->mouseDrag(Input::LMB, -900, 10, -1000, 0, input);
    culling->mouseUp(Input::LMB, -900, 10, input);
    EXPECT_FLOAT_EQ(angle, 0.01f) << "the drag stops at the range's bottom";
    EXPECT_FLOAT_EQ(widget->display()->cullAngle, 0.01f) << "the display follows in the same frame";
    // Only asks for at least one call, leaving open how many a single drag makes.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(sender, widget.get());

    // A hidden widget draws nothing, yet keeps its display current.
    widget->setHidden(true);
    widget->display()->setHidden(true);
    // Writes the bound float directly, so no control reports a change and only the per-frame copy
    // can bring it to the preview.
    falloff = 0.25f;
    widget->animateSelf();
    widget->display()->drawSelf();
    EXPECT_FLOAT_EQ(widget->display()->falloffAmount, 0.25f);
}

TEST_F(FalloffWidgetTest, LayoutAndTooltips)
{
    SmartReference<FalloffWidget> widget(new FalloffWidget());
    EXPECT_FALSE(widget->getVisibleFrame());
    EXPECT_FLOAT_EQ(widget->getDefaultWidth(), 270.0f);
    EXPECT_FLOAT_EQ(widget->getDefaultHeight(), 50.0f);
    EXPECT_FLOAT_EQ(widget->cullingSlider()->getMin(), 0.01f);
    EXPECT_FLOAT_EQ(widget->cullingSlider()->getMax(), 180.0f);
    // The entries looked up below come from this table, so nothing after a failed load would mean
    // anything.
    ASSERT_TRUE(Tooltip::load(0));
    // The same keys the constructor gives to the controls; a key missing from the table or with
    // empty text fails here.
    for (const char* key : {"painttool_backface_culling", "painttool_backface_falloff"}) {
        SmartReference<TooltipString> entry = Tooltip::getEntry(key);
        ASSERT_TRUE(entry) << key;
        EXPECT_GT(std::strlen(entry->getText()), 0u) << key;
    }
    Tooltip::destroy();
}

}  // namespace
}  // namespace qorv
