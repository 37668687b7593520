#include "anim/AnimatedPropertyEditor.h"

#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/PropertyExplorerControl.h"
#include "gui/Slider.h"

#include <algorithm>

namespace qorv {

Timeline* (*AnimatedPropertyEditor::TimelineHook)() = nullptr;

AnimatedPropertyEditor::AnimatedPropertyEditor()
    : Window("Keyframes"),
      mExplorer(new PropertyExplorerControl()),
      mCurveEditor(new PropertyCurveEditor("Curves")),
      mTimelineSlider(new Slider("")),
      mVerticalScaleSlider(new Slider("")),
      mResetViewButton(new Button(""))
{
    setId("animprops");
    mCurveEditor->timelineSource = [] { return TimelineHook ? TimelineHook() : nullptr; };
    mCurveEditor->hooks.autoFit = [this] { return autofit; };
    mTimelineSlider->trackValue(mTimelineSeconds);
    mTimelineSlider->setRange(0.0f, 1.0f);
    mTimelineSlider->changeCallback = ControlCallback(&UITimelineSlider, this);
    mVerticalScaleSlider->trackValue(mVerticalScale);
    mVerticalScaleSlider->setRange(0.0000001f, 2.0f);
    mVerticalScaleSlider->vertical = true;
    mVerticalScaleSlider->showLabel = false;
    mTimelineSlider->showLabel = false;
    mVerticalScaleSlider->changeCallback = ControlCallback(&UIVerticalScaleSlider, this);
    mResetViewButton->setIcon(GUIDraw::createIcon("curveeditorresetview.tga").get());
    mResetViewButton->callback = ControlCallback(&UIResetView, this);
    mResetViewButton->setTooltip("animated_property_resetzoompan", false);
    add(SmartReference<Control>(mExplorer.get()));
    add(SmartReference<Control>(mCurveEditor.get()));
    add(SmartReference<Control>(mTimelineSlider.get()));
    add(SmartReference<Control>(mVerticalScaleSlider.get()));
    add(SmartReference<Control>(mResetViewButton.get()));
}

AnimatedPropertyEditor::~AnimatedPropertyEditor() = default;

float AnimatedPropertyEditor::getDesiredHeight() const
{
    return mCurveEditor->getDesiredHeight() + 74.0f;
}

void AnimatedPropertyEditor::setBounds(const GUIRect& rect)
{
    Window::setBounds(rect);
    const float h = std::max(0.0f, rect.getHeight() - 6.0f);
    const float left = 306.0f, right = std::max(left, rect.getWidth() - 3.0f);
    mExplorer->setBounds(GUIRect::fromXYWH(3.0f, 3.0f, 300.0f, h));
    // The curves over the timeline slider, the vertical scale strip at their right.
    const float curvesRight = std::max(left, right - 21.0f);
    mCurveEditor->setBounds(GUIRect(left, 24.0f, curvesRight, std::max(24.0f, h - 24.0f)));
    mTimelineSlider->setBounds(GUIRect(left, 3.0f, curvesRight, 21.0f));
    mVerticalScaleSlider->setBounds(GUIRect(curvesRight + 1.0f, 24.0f, right, std::max(24.0f, h - 24.0f)));
    mResetViewButton->setBounds(GUIRect(curvesRight + 1.0f, 3.0f, right, 21.0f));
}

bool AnimatedPropertyEditor::refreshTimeline()
{
    const Timeline* t = TimelineHook ? TimelineHook() : nullptr;
    if (!t || !(t->fps > 0.0f))
        return true;
    mTimelineSlider->setRange(float(t->selectedStart) / t->fps, float(t->selectedEnd + 1) / t->fps - 1.0f / t->fps);
    mTimelineSeconds = std::clamp(t->currentTime(), mTimelineSlider->getMin(), mTimelineSlider->getMax());
    mCurveEditor->setVisibleRange(t->selectedStart, t->selectedEnd);
    return true;
}

float AnimatedPropertyEditor::verticalScaleForSlider(float value, float maxVerticalScale)
{
    return value > 1.0f ? (value - 1.0f) * (maxVerticalScale - 1.0f) + 1.0f : value;
}

void AnimatedPropertyEditor::UITimelineSlider(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    Timeline* t = TimelineHook ? TimelineHook() : nullptr;
    if (!t || t->playing)
        return;
    t->setCurrentFrame(t->getClosestFrameIndexAtTime(self->mTimelineSeconds, false));
}

void AnimatedPropertyEditor::UIVerticalScaleSlider(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->mCurveEditor->verticalScale = verticalScaleForSlider(self->mVerticalScale, self->maxVerticalScale);
}

void AnimatedPropertyEditor::UIResetView(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->mVerticalScaleSlider->setValue(1.0f);
    self->mCurveEditor->resetView();
}

}  // namespace qorv
