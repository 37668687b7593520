/*
 * Builds the keyframes window and keeps its curves in step with what is selected elsewhere in the
 * program. Scene, explorer and material data come in through static hooks. Each animated frame
 * compares the curves the selection asks for with those last built and rebuilds them on a
 * difference. Button and slider handlers are static functions that get the window as a bare
 * pointer and pass the work to the curve editor or the timeline. Handlers that change keys then
 * relight the style buttons, which hold no state of their own.
 */
#include "anim/AnimatedPropertyEditor.h"

#include "anim/GraphCurveData.h"
#include "anim/PropertyEditorSelectionState.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "app/WindowSystem.h"
#include "anim/Timeline.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/ScrollBox.h"
#include "gui/Slider.h"

#include <algorithm>

namespace qorv {
namespace {

// The handler gets the window back as a void pointer and casts it to AnimatedPropertyEditor, so
// callers must pass a pointer of exactly that type; a pointer to a base class could come back as a
// wrong address.
SmartReference<Button> keyframesWindowButton(const char* icon, const char* tooltip, void (*handler)(Control*, void*),
                                              void* window)
{
    SmartReference<Button> button(new Button(""));
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
    button->setTooltip(tooltip, false);
    button->callback = ControlCallback(handler, window);
    return button;
}

}  // namespace
}  // namespace qorv

namespace qorv {

// Plain function pointers, null until the program sets them, so the code here tests a hook before
// calling it. They are static and serve every window of this class.
Timeline* (*AnimatedPropertyEditor::TimelineHook)() = nullptr;
std::vector<AnimatedPropertyEditor::SelectedPropertyEntry> (*AnimatedPropertyEditor::SelectedPropertiesHook)() = nullptr;
bool (*AnimatedPropertyEditor::ObjectHoldsPropertyHook)(uint64_t, const AnimatedProperty*) = nullptr;
std::string (*AnimatedPropertyEditor::SelectedMaterialHook)() = nullptr;
SmartReference<Control> (*AnimatedPropertyEditor::MakeExplorerHook)() = nullptr;
void (*AnimatedPropertyEditor::RefreshExplorerHook)(Control*) = nullptr;
void (*AnimatedPropertyEditor::SaveExplorerStateHook)(Control*) = nullptr;
void (*AnimatedPropertyEditor::RestoreExplorerStateHook)(Control*) = nullptr;
std::vector<AnimatedPropertySet*> (*AnimatedPropertyEditor::SelectedPropertySetsHook)() = nullptr;

// MakeExplorerHook is read once, here: it has to be set before the window is made, and setting it
// later does not replace the explorer.
AnimatedPropertyEditor::AnimatedPropertyEditor()
    : Window("Keyframes"),
      mExplorer(MakeExplorerHook ? MakeExplorerHook() : SmartReference<Control>()),
      mExplorerScroll(new ScrollBox()),
      mCurveEditor(new PropertyCurveEditor("Curves")),
      mTimelineSlider(new Slider("")),
      mVerticalScaleSlider(new Slider("")),
      mResetViewButton(new Button(""))
{
    setId("animprops");
    // Opened floating, the window takes its default size: room for the property tree,
    // the curves and both button groups above them.
    setDefaultWidth(kDefaultWidth);
    setDefaultHeight(kDefaultHeight);
    // Also covers a hook that returned nothing. The scroll box and getPropertyExplorerControl
    // count on a control being there.
    if (!mExplorer)
        mExplorer = SmartReference<Control>(new Control());
    // Looks the hook up on each call, so a timeline hook set after the window was made still takes
    // effect.
    mCurveEditor->timelineSource = [] { return TimelineHook ? TimelineHook() : nullptr; };
    // The lambdas capture the bare window pointer, so they may be called only while the window
    // exists. Autofit is asked for through the hook, which is why toggling it needs no push to the
    // curve editor.
    mCurveEditor->hooks.autoFit = [this] { return autofit; };
    mCurveEditor->hooks.selectionChanged = [this] { updateLerpButtonStates(); };
    // The slider and the window share this float: refreshTimeline writes the current time into it,
    // and UITimelineSlider reads the dragged time from it.
    mTimelineSlider->trackValue(mTimelineSeconds);
    mTimelineSlider->setRange(0.0f, 1.0f);
    mTimelineSlider->changeCallback = ControlCallback(&UITimelineSlider, this);
    mVerticalScaleSlider->trackValue(mVerticalScale);
    // The lower end stays just above 0 so the scale never becomes zero. The upper end 2 is where
    // verticalScaleForSlider reaches maxVerticalScale.
    mVerticalScaleSlider->setRange(0.0000001f, 2.0f);
    mVerticalScaleSlider->vertical = true;
    mVerticalScaleSlider->showLabel = false;
    mTimelineSlider->showLabel = false;
    mVerticalScaleSlider->changeCallback = ControlCallback(&UIVerticalScaleSlider, this);
    mResetViewButton->setIcon(GUIDraw::createIcon("curveeditorresetview.tga").get());
    mResetViewButton->callback = ControlCallback(&UIResetView, this);
    mResetViewButton->setTooltip("animated_property_resetzoompan", false);
    // Indexed by the style's number.
    mStyleButtons[0] = keyframesWindowButton("animationblendlinear.tga", "animated_property_editor_linear", &UIStyleLinear, this);
    mStyleButtons[1] = keyframesWindowButton("animationblendspline.tga", "animated_property_editor_spline", &UIStyleSpline, this);
    mStyleButtons[2] = keyframesWindowButton("animationblendstep.tga", "animated_property_editor_step", &UIStyleStep, this);
    mStyleButtons[3] = keyframesWindowButton("animationblendsplinebreak.tga", "animated_property_editor_spline_break",
                                             &UIStyleSplineBreak, this);
    // Both icons are made once and held here, so UIToggleOverlapped only swaps them.
    mStackedIcon = GUIDraw::createIcon("curveeditorshowstacked.tga");
    mOverlappedIcon = GUIDraw::createIcon("curveeditorshowoverlapped.tga");
    mShowOverlappedButton = keyframesWindowButton("curveeditorshowoverlapped.tga", "animated_property_editor_show_overlapped",
                                                  &UIToggleOverlapped, this);
    mShowValuesButton =
        keyframesWindowButton("curveeditorshowvalues.tga", "animated_property_editor_show_values", &UIToggleValues, this);
    mAutofitButton = keyframesWindowButton("curveeditorautofit.tga", "animated_property_editor_autofit", &UIToggleAutofit, this);
    mInsertKeysButton = keyframesWindowButton("animationinsertkeyframes.tga", "animated_property_editor_add_keyframe",
                                              &UIInsertKeys, this);
    mDeleteKeysButton = keyframesWindowButton("animationdeletekeyframes.tga",
                                              "animated_property_editor_delete_keyframe", &UIDeleteKeys, this);
    mDeleteAllKeysButton = keyframesWindowButton("animationdeleteallkeyframes.tga",
                                                 "animated_property_editor_delete_all_keyframes", &UIDeleteAllKeys, this);
    mCurveEditor->hooks.deleteAllKeyFrames = [this] { deleteAllKeyFrames(); };
    mCurveEditor->hooks.curvesOutOfSync = [this] { refreshExplorer(); };
    for (const SmartReference<Button>& button : mStyleButtons) {
        button->setUndoTag("Set Falloff Type");
        add(SmartReference<Control>(button.get()));
    }
    add(SmartReference<Control>(mInsertKeysButton.get()));
    add(SmartReference<Control>(mDeleteKeysButton.get()));
    add(SmartReference<Control>(mDeleteAllKeysButton.get()));
    add(SmartReference<Control>(mShowOverlappedButton.get()));
    add(SmartReference<Control>(mShowValuesButton.get()));
    add(SmartReference<Control>(mAutofitButton.get()));
    // Lit state is set by hand and does not follow the flag, so code that changes autofit must
    // also call setLit, as UIToggleAutofit does.
    mAutofitButton->setLit(autofit);
    mShowOverlappedButton->setLit(false);
    mShowValuesButton->setLit(false);
    // A long property tree scrolls inside its column.
    mExplorerScroll->setContainedControl(mExplorer);
    add(SmartReference<Control>(mExplorerScroll.get()));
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
    // Children are placed from the window's size alone, with y growing upward. At the default 760
    // by 380, h is 374 and right is 757: the curves span x 306 to 736 and y 24 to 350, the button
    // row y 352 to 372.
    const float h = std::max(0.0f, rect.getHeight() - 6.0f);
    // In a window narrower than 309 right stops at left, so the curves shrink to no width and do
    // not turn inside out.
    const float left = 306.0f, right = std::max(left, rect.getWidth() - 3.0f);
    mExplorerScroll->setBounds(GUIRect::fromXYWH(3.0f, 3.0f, 300.0f, h));
    // The curves over the timeline slider, the vertical scale strip at their right.
    const float curvesRight = std::max(left, right - 21.0f);
    mCurveEditor->setBounds(GUIRect(left, 24.0f, curvesRight, std::max(24.0f, h - 24.0f)));
    mTimelineSlider->setBounds(GUIRect(left, 3.0f, curvesRight, 21.0f));
    mVerticalScaleSlider->setBounds(GUIRect(curvesRight + 1.0f, 24.0f, right, std::max(24.0f, h - 24.0f)));
    mResetViewButton->setBounds(GUIRect(curvesRight + 1.0f, 3.0f, right, 21.0f));
    // The button row above the curves: the styles from the left, the toggles at the right.
    const float rowY = std::max(24.0f, h - 22.0f), rowTop = rowY + 20.0f;
    for (uint32_t i = 0; i < 4; ++i)
        mStyleButtons[i]->setBounds(GUIRect(left + 22.0f * float(i), rowY, left + 22.0f * float(i) + 20.0f, rowTop));
    // The key buttons after the styles, a small gap between the groups.
    Button* keyButtons[] = {mInsertKeysButton.get(), mDeleteKeysButton.get(), mDeleteAllKeysButton.get()};
    for (uint32_t i = 0; i < 3; ++i) {
        // Slots 4 to 6 of the 22-wide grid the style buttons began, shifted by the 6 gap: x0 is
        // 400, 422 and 444.
        const float x0 = left + 22.0f * float(4 + i) + 6.0f;
        keyButtons[i]->setBounds(GUIRect(x0, rowY, x0 + 20.0f, rowTop));
    }
    Button* toggles[] = {mShowOverlappedButton.get(), mShowValuesButton.get(), mAutofitButton.get()};
    for (uint32_t i = 0; i < 3; ++i) {
        // Counted back from the right edge, so the last toggle ends exactly at right. With right
        // at 757 the buttons end at 713, 735 and 757.
        const float x1 = right - 22.0f * float(2 - i);
        toggles[i]->setBounds(GUIRect(x1 - 20.0f, rowY, x1, rowTop));
    }
}

void AnimatedPropertyEditor::updateLerpButtonStates()
{
    // Gathered afresh from all curves on each call. Selected keys of mixed styles light several
    // buttons, and no selected key lights none.
    bool seen[4] = {false, false, false, false};
    for (uint32_t c = 0; c < mCurveEditor->numCurves(); ++c) {
        const GraphCurveData* curve = mCurveEditor->getCurve(c);
        for (uint32_t i = 0; curve->property && i < curve->numSelectedKnots(); ++i) {
            uint32_t key = 0;
            // A selected knot need not stand for a key, and an index past the end of the sequence
            // must be dropped before getKeyFrame reads it.
            if (!curve->selectedKnotKeyFrameIndex(i, key) || key >= curve->property->sequence.numKeyFrames())
                continue;
            const uint32_t style = uint32_t(curve->property->sequence.getKeyFrame(key).lerptype);
            // Keeps a style number outside the four known ones from writing past the array.
            if (style < 4)
                seen[style] = true;
        }
    }
    for (uint32_t i = 0; i < 4; ++i)
        mStyleButtons[i]->setLit(seen[i]);
}

void AnimatedPropertyEditor::setLerpStyle(KeyFrameInterpolationStyle style)
{
    // The keys change first, since the button states are read back from them.
    mCurveEditor->setSelectedKeyFramesInterpolationStyle(style);
    updateLerpButtonStates();
}

std::vector<AnimatedPropertyEditor::ShownCurve> AnimatedPropertyEditor::wantedCurves() const
{
    std::vector<ShownCurve> wanted;
    if (!SelectedPropertiesHook)
        return wanted;
    const std::string material = SelectedMaterialHook ? SelectedMaterialHook() : std::string();
    for (const SelectedPropertyEntry& entry : SelectedPropertiesHook()) {
        if (!entry.property)
            continue;
        // The ids run from the nearest ancestor outward and the loop stops at the first holder, so
        // an entry gives at most one object curve. With ids 7 and 3 where only 3 holds the
        // property, the curve belongs to 3.
        for (const uint64_t id : entry.objectIds)
            if (ObjectHoldsPropertyHook && ObjectHoldsPropertyHook(id, entry.property)) {
                wanted.push_back({entry.property, id, std::string()});
                break;
            }
        // Independent of the object loop, so one entry can give both an object curve and a
        // material curve. Id 0 with a name marks the material kind; refreshSelectedPropertyView
        // tells the two apart by the name alone.
        if (entry.underMaterial && !material.empty())
            wanted.push_back({entry.property, 0, material});
    }
    return wanted;
}

void AnimatedPropertyEditor::refreshExplorer()
{
    // Counts requests, so it rises even when no hook is set.
    ++mExplorerRefreshes;
    if (RefreshExplorerHook)
        RefreshExplorerHook(mExplorer.get());
}

void AnimatedPropertyEditor::saveEditorState() { propertyEditorSelectionState().saveStateData(*this); }

void AnimatedPropertyEditor::restoreEditorState() { propertyEditorSelectionState().restoreStateData(*this); }

void AnimatedPropertyEditor::refreshSelectedPropertyView()
{
    // Recorded together with the rebuild, because syncCurvesWithSelection compares against it.
    // Curves registered without updating this list would be missed by that comparison.
    mShownCurves = wantedCurves();
    mCurveEditor->clearAllCurves();
    for (const ShownCurve& shown : mShownCurves) {
        // ShownCurve keeps a const pointer because it is only a record to compare. The pointer
        // came from a non-const one in SelectedPropertyEntry, so casting the const away is legal.
        auto* property = const_cast<AnimatedProperty*>(shown.property);
        if (shown.materialName.empty())
            mCurveEditor->registerCurveDataForObject(property, shown.objectId);
        else
            mCurveEditor->registerCurveDataForResource(property, shown.materialName);
    }
    // The curves were replaced, so the lit styles must be worked out again from the new ones.
    updateLerpButtonStates();
}

bool AnimatedPropertyEditor::syncCurvesWithSelection()
{
    // A curve never outlives its property's place in the selection.
    if (wantedCurves() == mShownCurves)
        return false;
    // The comparison covers property, object id, material name and order, so selecting the same
    // entries in another order also rebuilds.
    refreshSelectedPropertyView();
    return true;
}

void AnimatedPropertyEditor::animateSelf()
{
    Window::animateSelf();
    // Before the curve editor lays out or draws.
    syncCurvesWithSelection();
}

void AnimatedPropertyEditor::UIInsertKeys(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->mCurveEditor->insertKeyFrames();
    self->updateLerpButtonStates();
}

void AnimatedPropertyEditor::UIDeleteKeys(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->mCurveEditor->deleteSelectedKeyFrames();
    self->updateLerpButtonStates();
}

bool AnimatedPropertyEditor::deleteAllKeyFrames()
{
    if (GraphCurveData::SetUndoHintHook)
        GraphCurveData::SetUndoHintHook("Delete All Keyframes");
    const std::vector<AnimatedPropertySet*> sets =
        SelectedPropertySetsHook ? SelectedPropertySetsHook() : std::vector<AnimatedPropertySet*>();
    // Leaves before the question, so the user is not warned about a deletion that has nothing to
    // act on.
    if (sets.empty())
        return false;
    // An empty dialogBox counts as a refusal, and No and Cancel are treated alike: only a Yes goes
    // on.
    if (!dialogBox || dialogBox(WindowSystem::DIALOG_YES_NO_CANCEL,
                                "Warning: This will delete ALL keyframes for the selected item(s), including tracks "
                                "that may not currently be displayed.\n\nAre you sure you want to do this?",
                                "Delete all keyframes?") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return false;
    mCurveEditor->deleteSelectedKeyFrames();
    // Goes through whole property sets and not the curves, which reaches tracks that have no curve
    // on display. Null entries are skipped.
    for (AnimatedPropertySet* set : sets)
        if (set)
            set->deleteAllKeyFrames();
    // Comes after the sets are emptied, so that what is refreshed is the state without keys; the
    // style buttons follow for the same reason.
    mCurveEditor->refreshSceneToReflectChanges();
    updateLerpButtonStates();
    return true;
}

void AnimatedPropertyEditor::UIDeleteAllKeys(Control*, void* window)
{
    // The curve editor's deleteAllKeyFrames hook ends in the same method, so both ways ask the
    // same question. The result is not needed here.
    static_cast<AnimatedPropertyEditor*>(window)->deleteAllKeyFrames();
}

void AnimatedPropertyEditor::UIStyleLinear(Control*, void* window)
{
    static_cast<AnimatedPropertyEditor*>(window)->setLerpStyle(KeyFrameInterpolationStyle::Linear);
}

void AnimatedPropertyEditor::UIStyleSpline(Control*, void* window)
{
    static_cast<AnimatedPropertyEditor*>(window)->setLerpStyle(KeyFrameInterpolationStyle::Spline);
}

void AnimatedPropertyEditor::UIStyleStep(Control*, void* window)
{
    static_cast<AnimatedPropertyEditor*>(window)->setLerpStyle(KeyFrameInterpolationStyle::Step);
}

void AnimatedPropertyEditor::UIStyleSplineBreak(Control*, void* window)
{
    static_cast<AnimatedPropertyEditor*>(window)->setLerpStyle(KeyFrameInterpolationStyle::SplineBreak);
}

void AnimatedPropertyEditor::UIToggleOverlapped(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    PropertyCurveEditor& curves = *self->mCurveEditor;
    curves.overlapped = !curves.overlapped;
    // The icon shows what the next press gives.
    self->mShowOverlappedButton->setIcon(curves.overlapped ? self->mStackedIcon.get() : self->mOverlappedIcon.get());
}

void AnimatedPropertyEditor::UIToggleValues(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->mCurveEditor->showValues = !self->mCurveEditor->showValues;
    self->mShowValuesButton->setLit(self->mCurveEditor->showValues);
}

void AnimatedPropertyEditor::UIToggleAutofit(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    self->autofit = !self->autofit;
    self->mAutofitButton->setLit(self->autofit);
}

bool AnimatedPropertyEditor::refreshTimeline()
{
    const Timeline* t = TimelineHook ? TimelineHook() : nullptr;
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones, before the divisions below. The slider then keeps its old range and value.
    if (!t || !(t->fps > 0.0f))
        return true;
    // The timeline counts frames and the slider seconds. At 30 fps with frames 30 to 89 selected
    // the range is 1.0 to 90/30 - 1/30, about 2.967, the start time of frame 89.
    mTimelineSlider->setRange(float(t->selectedStart) / t->fps, float(t->selectedEnd + 1) / t->fps - 1.0f / t->fps);
    // Needs the range set just above, since the limits are read back from the slider. A current
    // time of 4 s in that example shows as about 2.967; the timeline itself is not moved.
    mTimelineSeconds = std::clamp(t->currentTime(), mTimelineSlider->getMin(), mTimelineSlider->getMax());
    mCurveEditor->setVisibleRange(t->selectedStart, t->selectedEnd);
    return true;
}

float AnimatedPropertyEditor::verticalScaleForSlider(float value, float maxVerticalScale)
{
    // With a maximum of 5, 0.25 stays 0.25, 1.5 gives 0.5 * 4 + 1 = 3 and 2 gives 5. Both branches
    // meet at 1, so the scale does not jump there.
    return value > 1.0f ? (value - 1.0f) * (maxVerticalScale - 1.0f) + 1.0f : value;
}

void AnimatedPropertyEditor::UITimelineSlider(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    Timeline* t = TimelineHook ? TimelineHook() : nullptr;
    // During playback the slider only shows the time; a change to it does not move the timeline.
    if (!t || t->playing)
        return;
    // The slider moves continuously, but the timeline is set to a whole frame, the closest one to
    // the slider's time.
    t->setCurrentFrame(t->getClosestFrameIndexAtTime(self->mTimelineSeconds, false));
}

void AnimatedPropertyEditor::UIVerticalScaleSlider(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    // mVerticalScale is the slider's raw position; the curve editor gets the mapped scale.
    self->mCurveEditor->verticalScale = verticalScaleForSlider(self->mVerticalScale, self->maxVerticalScale);
}

void AnimatedPropertyEditor::UIResetView(Control*, void* window)
{
    auto* self = static_cast<AnimatedPropertyEditor*>(window);
    // Position 1 means scale 1 whatever maxVerticalScale is.
    self->mVerticalScaleSlider->setValue(1.0f);
    self->mCurveEditor->resetView();
}

}  // namespace qorv
