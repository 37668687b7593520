/*
 * Builds the timeline window and ties its controls to the timeline of the current scene. Static
 * handlers receive the window as a plain pointer, change the timeline and then either refresh the
 * controls themselves or leave it to animateSelf, which refreshes when the timeline's changed flag
 * is set and then clears it. Edits that retime the animation share one path: remember the range,
 * change rate or length, stretch the keys of objects and materials, then restore the range. The
 * scene and its timeline are looked up on each use and may be missing, in which case handlers
 * leave the animation alone.
 */
#include "anim/ui/TimelineEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertyEditor.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TurntableSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

constexpr KeyBind kTimelineTogglePlay("animation_toggle_play");

// Correct only because the callbacks are registered with a TimelineEditor pointer; one registered
// through a base class pointer could not be cast back this way.
TimelineEditor* timelineEditorOf(void* window) { return static_cast<TimelineEditor*>(window); }

std::string timelineEditorFormat(const char* format, double value)
{
    // Large enough for the greatest float: 39 digits before the point, plus sign, point and the
    // six decimals of "%f".
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

std::string timelineEditorInt(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%lli", static_cast<long long>(value));
    return text;
}

// The field's text as an integer; text that does not start with one reads as 0.
int64_t timelineEditorReadInt(const std::string& text)
{
    long long value = 0;
    if (std::sscanf(text.c_str(), "%lli", &value) != 1)
        return 0;
    return value;
}

// The field's text as a number; text that does not start with one keeps the fallback.
float timelineEditorReadFloat(const std::string& text, float fallback)
{
    float value = fallback;
    // The scan itself accepts "nan" and "inf", so the finite check is what keeps them out of the
    // timeline.
    if (std::sscanf(text.c_str(), "%f", &value) != 1 || !std::isfinite(value))
        return fallback;
    return value;
}

// Shows a text in a field through the string it tracks.
void timelineEditorShow(TextBox& box, std::string& tracked, const std::string& text)
{
    // The string changes first, because the box takes its text from the string it tracks.
    tracked = text;
    box.valueToText();
}

// Every scene object's property set (the root and its descendants), then every material's.
void timelineEditorForSets(Scene& scene, bool materials, const std::function<void(AnimatedPropertySet&)>& visit)
{
    scene.forObjects([&](SceneObject* object) {
        if (object && object->animator)
            visit(object->animator->properties);
    });
    if (materials)
        scene.materials.iterate([&](Material* material) {
            if (material)
                visit(material->getAnimator().propertySet());
        });
}

// A null undo tag leaves the button without one, as for the play and frame step buttons.
SmartReference<Button> timelineEditorIconButton(const char* icon, const char* tooltip, const char* undoTag,
                                                void (*handler)(Control*, void*), TimelineEditor* window)
{
    SmartReference<Button> button(new Button(nullptr, ControlCallback(handler, window)));
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setIconPadding(2.0f, 2.0f, 2.0f, 2.0f);
    button->setTooltip(tooltip, false);
    if (undoTag)
        button->setUndoTag(undoTag);
    return button;
}

// The box stays tied to the caller's string, so that string must live as long as the box; the
// constructor passes members of the window. Handlers read what was typed from the same string.
SmartReference<TextBox> timelineEditorField(std::string& tracked, const char* tooltip, const char* undoTag,
                                            void (*handler)(Control*, void*), TimelineEditor* window)
{
    SmartReference<TextBox> box(new TextBox());
    box->trackValue(tracked);
    box->setFixedWidth(56.0f);
    if (tooltip)
        box->setTooltip(tooltip, false);
    box->setUndoTag(undoTag);
    box->changeCallback = ControlCallback(handler, window);
    return box;
}

}  // namespace

TimelineEditor::TimelineEditor(Editor* editor, Scene* sceneOverride)
    : AutoWindow("timeline"), mEditor(editor), mScene(sceneOverride)
{
    setText("Timeline");
    setMinimumWidth(500.0f);
    setMinimumHeight(85.0f);
    setDefaultWidth(500.0f);
    setDefaultHeight(105.0f);
    setPadding(3.0f, 3.0f, 4.0f, 4.0f);

    // Through the window: the editor replaces its scene (and the timeline) on new and open.
    timelineView = new TimelineView(nullptr);
    timelineView->timelineSource = [this] { return timeline(); };
    timelineSelect = new TimelineSelect(nullptr);
    timelineSelect->timelineSource = [this]() -> const Timeline* { return timeline(); };
    timelineSelect->setTooltip("timeline_editor_rangeselect", false);
    timelineSelect->callback = ControlCallback(&UIUpdateRangeSelect, this);
    timelineView->hooks.sceneChanged = [this] {
        if (Scene* s = scene())
            ++s->changeCount;
    };
    // The lists are gathered anew on each request and hold plain pointers into the animators, so
    // they are good only while those objects and materials exist. Without a scene they are empty.
    timelineView->hooks.scaledSets = [this] {
        TimeScaler::PropertySets sets;
        if (Scene* s = scene()) {
            s->forObjects([&](SceneObject* object) {
                if (object && object->animator)
                    sets.objects.push_back(&object->animator->properties);
            });
            s->materials.iterate([&](Material* material) {
                if (material)
                    sets.materials.push_back(&material->getAnimator().propertySet());
            });
        }
        return sets;
    };
    // The curve editor is asked for at the moment of use, since it may not exist; then nothing is
    // selected.
    timelineView->hooks.selectAllKeyFramesAtFrame = [](uint32_t frame) {
        if (PropertyCurveEditor* curves = CurveEditorHook ? CurveEditorHook() : nullptr)
            curves->selectAllKeyFramesAtFrameIndex(frame);
    };
    // Moved keys leave two things stale: the frame indices held by the curve editor's selection,
    // and the ticks drawn in this window.
    timelineView->hooks.keysMoved = [this] {
        if (PropertyCurveEditor* curves = CurveEditorHook ? CurveEditorHook() : nullptr)
            curves->refreshSelectedFrameIndices();
        rebuildKeyFrameTicks();
    };

    framesLabel = new Text("Frames");
    fpsLabel = new Text("FPS");
    lengthLabel = new Text("Length");
    speedLabel = new Text("Speed");
    startFrameBox = timelineEditorField(startFrameText, nullptr, "Set Start Frame", &UIChangeStartFrame, this);
    endFrameBox = timelineEditorField(endFrameText, nullptr, "Set End Frame", &UIChangeEndFrame, this);
    fpsBox = timelineEditorField(fpsText, "timeline_editor_fps", "Adjust Playback Speed", &UISetFPSFromTextInput, this);
    lengthBox =
        timelineEditorField(lengthText, "timeline_editor_length", "Adjust Sequence Length", &UISetSequenceLengthFromTextInput, this);
    speedBox = timelineEditorField(speedText, "timeline_editor_speed", "Adjust Playback Speed", &UIUpdatePlaybackSpeed, this);
    totalFramesBox =
        timelineEditorField(totalFramesText, "timeline_editor_totalframes", "Adjust Frames", &UISetTotalFramesFromTextInput, this);

    trimButton = timelineEditorIconButton("timelineeditortrim.tga", "timeline_editor_trim", "Trim Timeline",
                                          &UITrimSelection, this);
    homeFrameButton = timelineEditorIconButton("timelineeditorhomeframe.tga", "timeline_editor_homeframe",
                                               "Return Home Frame", &UIToggleReturnToHomeFrame, this);
    loopButton = timelineEditorIconButton("animationloop.tga", "timeline_editor_loop", nullptr, &UIToggleLoop, this);
    firstFrameButton = timelineEditorIconButton("animationfirstframe.tga", "timeline_editor_firstframe", nullptr,
                                                &UISetFirstFrame, this);
    previousKeyedFrameButton =
        timelineEditorIconButton("animationpreviouskeyedframe.tga", "timeline_editor_previouskeyedframe", nullptr,
                                 &UIPreviousKeyedFrame, this);
    previousFrameButton = timelineEditorIconButton("animationpreviousframe.tga", "timeline_editor_previousframe",
                                                   nullptr, &UIPreviousFrame, this);
    // Both icons are kept, so refreshAllControls can swap them without creating one on each
    // refresh.
    playIcon = GUIDraw::createIcon("animationplay.tga");
    pauseIcon = GUIDraw::createIcon("animationpause.tga");
    playButton = timelineEditorIconButton("animationplay.tga", "timeline_editor_play", nullptr, &UITogglePlay, this);
    nextFrameButton = timelineEditorIconButton("animationnextframe.tga", "timeline_editor_nextframe", nullptr,
                                               &UINextFrame, this);
    nextKeyedFrameButton = timelineEditorIconButton(
        "animationnextkeyedframe.tga", "timeline_editor_nextkeyedframe", nullptr, &UINextKeyedFrame, this);
    lastFrameButton = timelineEditorIconButton("animationlastframe.tga", "timeline_editor_lastframe", nullptr,
                                               &UISetLastFrame, this);
    autoKeyButton =
        timelineEditorIconButton("animationautokey.tga", "timeline_editor_autokey", nullptr, &UIToggleAutoKey, this);
    zoomFramesButton = timelineEditorIconButton("animationzoomlink.tga", "timeline_editor_linkzoom", nullptr,
                                                &UIToggleZoomFrames, this);
    bakeSpeedButton = new Button("Bake Speed", ControlCallback(&UIBakePlaybackSpeed, this));
    bakeSpeedButton->setTooltip("timeline_editor_applyspeed", false);
    bakeSpeedButton->setUndoTag("Bake Animation Speed");
    // setBounds changes the layout only when the width crosses the limit, so the window needs a
    // first layout from here.
    layoutControlsShort();
    refreshAllControls();
}

Scene* TimelineEditor::scene() const
{
    // A scene given to the constructor wins over the editor's. Otherwise the editor is asked on
    // each call, so a scene it has replaced is not used by mistake.
    if (mScene)
        return mScene;
    return mEditor ? mEditor->getScene() : nullptr;
}

Timeline* TimelineEditor::timeline() const
{
    Scene* s = scene();
    return s ? s->timeline.get() : nullptr;
}

// The narrow form has four rows: the view, the start and end fields around the buttons, the number
// fields, and the range slider. The controls are held by the window's members, so clearing the
// elements drops only their placement, and the same controls with their text go into the new
// layout.
void TimelineEditor::layoutControlsShort()
{
    mWide = false;
    clearElements();
    addElement(SmartReference<Control>(timelineView.get()));
    addReturn();
    addElement(SmartReference<Control>(startFrameBox.get()));
    addStretchSpace();
    for (Button* b : {trimButton.get(), homeFrameButton.get(), loopButton.get(), firstFrameButton.get(),
                      previousKeyedFrameButton.get(), previousFrameButton.get(), playButton.get(),
                      nextFrameButton.get(), nextKeyedFrameButton.get(), lastFrameButton.get(), autoKeyButton.get()})
        addElement(SmartReference<Control>(b));
    addStretchSpace();
    addElement(SmartReference<Control>(zoomFramesButton.get()));
    addElement(SmartReference<Control>(endFrameBox.get()));
    addReturn();
    for (Control* c : {static_cast<Control*>(framesLabel.get()), static_cast<Control*>(totalFramesBox.get()),
                       static_cast<Control*>(fpsLabel.get()), static_cast<Control*>(fpsBox.get()),
                       static_cast<Control*>(lengthLabel.get()), static_cast<Control*>(lengthBox.get())})
        addElement(SmartReference<Control>(c));
    addStretchSpace();
    for (Control* c : {static_cast<Control*>(speedLabel.get()), static_cast<Control*>(speedBox.get()),
                       static_cast<Control*>(bakeSpeedButton.get())})
        addElement(SmartReference<Control>(c));
    addReturn();
    addElement(SmartReference<Control>(timelineSelect.get()));
    arrangeElements();
}

// The wide form needs three rows, because the number fields join the row of buttons. The auto key
// button stands apart here, after a fixed gap.
void TimelineEditor::layoutControls()
{
    mWide = true;
    clearElements();
    addElement(SmartReference<Control>(timelineView.get()));
    addReturn();
    addElement(SmartReference<Control>(startFrameBox.get()));
    addStretchSpace();
    for (Button* b : {trimButton.get(), homeFrameButton.get(), loopButton.get(), firstFrameButton.get(),
                      previousKeyedFrameButton.get(), previousFrameButton.get(), playButton.get(),
                      nextFrameButton.get(), nextKeyedFrameButton.get(), lastFrameButton.get()})
        addElement(SmartReference<Control>(b));
    addSpace(24.0f);
    addElement(SmartReference<Control>(autoKeyButton.get()));
    addStretchSpace();
    for (Control* c : {static_cast<Control*>(framesLabel.get()), static_cast<Control*>(totalFramesBox.get()),
                       static_cast<Control*>(fpsLabel.get()), static_cast<Control*>(fpsBox.get()),
                       static_cast<Control*>(lengthLabel.get()), static_cast<Control*>(lengthBox.get()),
                       static_cast<Control*>(speedLabel.get()), static_cast<Control*>(speedBox.get()),
                       static_cast<Control*>(bakeSpeedButton.get())})
        addElement(SmartReference<Control>(c));
    addStretchSpace();
    addElement(SmartReference<Control>(zoomFramesButton.get()));
    addElement(SmartReference<Control>(endFrameBox.get()));
    addReturn();
    addElement(SmartReference<Control>(timelineSelect.get()));
    arrangeElements();
}

void TimelineEditor::setBounds(const GUIRect& rect)
{
    // Read before the base class stores the new rectangle; afterwards both widths would be equal
    // and no crossing would be seen. A width equal to the limit counts as narrow on both sides of
    // the test.
    const float before = getBounds().getWidth();
    AutoWindow::setBounds(rect);
    const float after = rect.getWidth();
    if (before <= kWideLayoutWidth && after > kWideLayoutWidth)
        layoutControls();
    else if (before > kWideLayoutWidth && after <= kWideLayoutWidth)
        layoutControlsShort();
}

// Collects the frames of all keys on the selected objects' properties. Properties keyed on the
// same frame add it more than once, and the list is not in order across properties. With no scene,
// editor or selection an empty list is still set, which clears ticks left from an earlier
// selection.
void TimelineEditor::rebuildKeyFrameTicks()
{
    std::vector<uint32_t> ticks;
    Scene* s = scene();
    if (s && mEditor)
        for (const uint64_t id : mEditor->getSelection())
            if (SceneObject* object = s->findObjectByID(id); object && object->animator)
                for (const AnimatedProperty* property : object->animator->properties.properties())
                    for (const KeyFrame& key : property->sequence.keys())
                        ticks.push_back(key.frame);
    timelineView->setKeyFrameTicks(std::move(ticks));
    // The ticks decide whether a keyed frame exists on either side, so the two buttons are updated
    // with them.
    refreshNextPreviousKeyframeButtons();
}

void TimelineEditor::refreshNextPreviousKeyframeButtons()
{
    const Timeline* t = timeline();
    const uint32_t frame = t ? t->currentFrame : 0;
    // The lookup gives back the frame it was passed when there is no keyed frame on that side, so
    // a different result means the button has somewhere to go.
    nextKeyedFrameButton->setEnabled(timelineView->nextKeyedFrame(frame) != frame);
    previousKeyedFrameButton->setEnabled(timelineView->previousKeyedFrame(frame) != frame);
}

void TimelineEditor::refreshAllControls()
{
    Timeline* t = timeline();
    if (!t)
        return;
    // Converted to float before the subtraction: a count of 0 gives -1 here, where the unsigned
    // value would wrap to a huge number.
    timelineSelect->setTotalRange(0.0f, float(t->totalFrames) - 1.0f);
    timelineSelect->setSelectionRange(float(t->selectedStart), float(t->selectedEnd));
    rebuildKeyFrameTicks();
    // Playback marks the timeline changed as it advances, so this method runs over and over while
    // playing; the speed field is left alone during that time.
    if (!t->playing)
        timelineEditorShow(*speedBox, speedText, timelineEditorFormat("%.3f", t->speed));
    timelineEditorShow(*fpsBox, fpsText, timelineEditorFormat("%.3f", t->fps));
    timelineEditorShow(*lengthBox, lengthText, timelineEditorFormat("%.3f", t->length));
    timelineEditorShow(*totalFramesBox, totalFramesText, timelineEditorInt(t->totalFrames));
    // Frames are shown from 1 but stored from 0, so a range of 0..299 reads 1 and 300. Widening to
    // 64 bits first keeps the greatest index from wrapping to 0.
    timelineEditorShow(*startFrameBox, startFrameText, timelineEditorInt(int64_t(t->selectedStart) + 1));
    timelineEditorShow(*endFrameBox, endFrameText, timelineEditorInt(int64_t(t->selectedEnd) + 1));
    playButton->setIcon(t->playing ? pauseIcon.get() : playIcon.get());
    playButton->setTooltip(t->playing ? "timeline_editor_pause" : "timeline_editor_play", false);
    loopButton->setLit(t->loop);
    zoomFramesButton->setLit(timelineView->showWholeSequence);
    homeFrameButton->setLit(t->home);
    const bool atFirst = t->currentFrame == 0;
    // Adding to the frame, rather than taking 1 from the count, avoids a wrap when the count is 0.
    const bool atLast = t->currentFrame + 1 == t->totalFrames;
    firstFrameButton->setEnabled(!atFirst);
    previousFrameButton->setEnabled(!atFirst);
    lastFrameButton->setEnabled(!atLast);
    nextFrameButton->setEnabled(!atLast);
}

// Null until something installs it. Callers here check both the function and the editor it
// returns.
PropertyCurveEditor* (*TimelineEditor::CurveEditorHook)() = nullptr;

bool TimelineEditor::curveEditorAllowsTimelineControls()
{
    const PropertyCurveEditor* curves = CurveEditorHook ? CurveEditorHook() : nullptr;
    // With no curve editor around, nothing competes for the keys and the timeline may use them.
    return !curves || curves->allowCommonTimelineControls();
}

void TimelineEditor::animateSelf()
{
    AutoWindow::animateSelf();
    Timeline* t = timeline();
    // Key repeats run before the check below, so a step they make shows in the controls in the
    // same frame.
    if (t && curveEditorAllowsTimelineControls())
        zoomControls.update(*t);
    if (t && t->changed) {
        refreshAllControls();
        if (auto* keyframes = mEditor ? mEditor->getWindow<AnimatedPropertyEditor>("animprops") : nullptr)
            keyframes->refreshTimeline();
    }
    // Cleared last, so a flag raised by the refreshes themselves does not start another round in
    // the next frame.
    if (t)
        t->changed = false;
}

bool TimelineEditor::focusedInputKey(const Input& input)
{
    Timeline* t = timeline();
    // Without a timeline, or while the curve editor claims the keys, the key is reported as not
    // handled and the repeat timers are not touched.
    return t && curveEditorAllowsTimelineControls() &&
           zoomControls.focusedInputKey(input, *t, timelineView->keyFrameTicks);
}

void TimelineEditor::globalInputKey(const Input& input)
{
    AutoWindow::globalInputKey(input);
    Timeline* t = timeline();
    Scene* s = scene();
    if (!t || !s)
        return;
    // Keys are written only while the timeline rests on a frame; during playback, or with a change
    // still pending, the step is skipped. It stands before the curve editor check, so auto key
    // keeps working while that editor claims the keys.
    if (autoKey && !t->changed && !t->playing && mEditor) {
        for (const uint64_t id : mEditor->getSelection())
            if (SceneObject* object = s->findObjectByID(id); object && object->animator)
                object->animator->properties.autoKeyFrameAllModifiedProperties(t->currentFrame, false);
        // Objects are limited to the selection, but all materials of the scene are covered.
        s->materials.iterate([&](Material* material) {
            if (material)
                material->getAnimator().propertySet().autoKeyFrameAllModifiedProperties(t->currentFrame, false);
        });
        // The step above may have added keys to selected objects, whose frames must show as ticks.
        rebuildKeyFrameTicks();
    }
    // With keys selected in the curve editor, Ctrl and Alt keys edit or move its view.
    if (!curveEditorAllowsTimelineControls())
        return;
    // focusedInputKey may already have done this for the same input. Repeating it does no harm: a
    // timer is set to -1 again or kept, and the key flags are copied once more.
    zoomControls.globalInputKey(input);
    if (input.hasNewShortcut(kTimelineTogglePlay, false, false, true))
        t->playSequence(!t->playing);
}

void TimelineEditor::play()
{
    if (Timeline* t = timeline())
        t->playSequence(true);
    // Refreshes at once, so the play button's icon and tooltip do not wait for animateSelf.
    refreshAllControls();
}

void TimelineEditor::pause()
{
    if (Timeline* t = timeline())
        t->playSequence(false);
    refreshAllControls();
}

// Scales the keys of the scene's objects and materials together, so that they stay in step with
// each other. The factor is new over old: 2 moves a key twice as far from the start.
void TimelineEditor::stretchKeyFrameTimes(Scene& scene, float factor, bool deleteOverlaps)
{
    if (!scene.timeline)
        return;
    const Timeline& t = *scene.timeline;
    timelineEditorForSets(scene, true,
                          [&](AnimatedPropertySet& set) { set.stretchKeyframeTimes(t, factor, deleteOverlaps); });
    // The keys moved under the curve editor's selection.
    if (PropertyCurveEditor* curves = CurveEditorHook ? CurveEditorHook() : nullptr)
        curves->updateSelectedFrameIndicesAfterTimeScale();
}

// A dry run of the stretch that changes no keys. The counts of all sets are added up for the
// question put to the user, and the count is 0 when there is no timeline.
bool TimelineEditor::stretchedKeyframeTimesWillOverlap(Scene& scene, float factor, int32_t& count)
{
    count = 0;
    if (!scene.timeline)
        return false;
    const Timeline& t = *scene.timeline;
    timelineEditorForSets(scene, true, [&](AnimatedPropertySet& set) {
        int32_t found = 0;
        set.stretchedKeyframeTimesWillOverlap(t, factor, &found);
        count += found;
    });
    return count > 0;
}

// Keeps the rate beside the two frame indices, since after a rate change the indices alone no
// longer say which times they meant. The current position is kept in seconds.
TimelineEditor::SavedRange TimelineEditor::saveRange() const
{
    SavedRange saved;
    if (const Timeline* t = timeline()) {
        saved.time = t->currentTime();
        saved.start = t->selectedStart;
        saved.end = t->selectedEnd;
        saved.fps = t->fps;
        // Remembered apart, so that a range covering everything still covers everything when the
        // frame count changes.
        saved.whole = t->selectedStart == 0 && t->selectedEnd + 1 == t->totalFrames;
    }
    return saved;
}

void TimelineEditor::restoreRange(const SavedRange& saved, float factor, bool setFrame)
{
    Timeline* t = timeline();
    if (!t)
        return;
    if (saved.whole) {
        t->setSelectedStartFrameIndex(0);
        t->setSelectedEndFrameIndex(t->totalFrames - 1);
    } else {
        // Goes through seconds to find the same place at the new rate. From 30 to 60 fps with
        // factor 1, a start of 10 is 10/30 s and becomes 20.
        t->setSelectedStartFrameIndex(t->getClosestFrameIndexAtTime(factor * float(saved.start) / saved.fps, false));
        // The end is inclusive, so the time used is where its frame finishes: 20 at 30 fps
        // finishes at 21/30 s, which is 42 at 60 fps, and the last frame inside is 41. Scaling the
        // index itself would give 40 and lose a frame.
        const uint32_t end = t->getClosestFrameIndexAtTime(factor * float(saved.end + 1) / saved.fps, false);
        // An end time that rounds to frame 0 would wrap if 1 were taken from it.
        t->setSelectedEndFrameIndex(end > 0 ? end - 1 : 0);
    }
    if (setFrame)
        t->setCurrentFrame(t->getClosestFrameIndexAtTime(factor * saved.time, false));
}

bool TimelineEditor::askDeleteOverlaps(float factor)
{
    Scene* s = scene();
    int32_t count = 0;
    // With no overlaps the user is not asked, and the answer is the same as "No".
    if (!s || !stretchedKeyframeTimesWillOverlap(*s, factor, count))
        return false;
    char text[400];
    std::snprintf(text, sizeof(text),
                  "WARNING: Found %i overlapping keyframes at this framerate - Ok to delete intermediate "
                  "keyframes?\nClick \"Yes\" to delete extra keyframes, \"No\" to save clusters.",
                  int(count));
    // Only "Yes" deletes keys; any other result keeps the clusters.
    return dialogBox(WindowSystem::DIALOG_YES_NO, text, "Delete extra keyframes?") ==
           WindowSystem::DIALOG_RESULT_AFFIRMATIVE;
}

// Changes the rate while keys keep their times as closely as whole frames allow. From 30 to 24 fps
// the factor is 0.8, so a key on frame 10 moves to 8, and both stand for 1/3 s.
void TimelineEditor::resample(float fps, bool deleteOverlaps)
{
    Timeline* t = timeline();
    Scene* s = scene();
    // Written as a negated comparison so that NaN is refused along with 0 and negative rates.
    if (!t || !s || !(fps > 0.0f) || !std::isfinite(fps) || fps == t->fps)
        return;
    // Taken before setFPS, which converts the range and the current frame to the new rate.
    const SavedRange saved = saveRange();
    const float old = t->fps;
    t->setFPS(fps);
    stretchKeyFrameTimes(*s, fps / old, deleteOverlaps);
    // The factor is 1 although the keys were stretched: their frame numbers changed, but the times
    // in seconds did not.
    restoreRange(saved, 1.0f, true);
    refreshAllControls();
}

void TimelineEditor::UIChangeStartFrame(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    if (!t)
        return;
    const int64_t v = timelineEditorReadInt(self->startFrameText);
    // The typed number counts from 1 and selectedEnd from 0, so this limit keeps the start at
    // least one frame before the end. With an end index of 20, the entry 20 is accepted and
    // becomes start index 19. Text without a number reads as 0 and is refused.
    if (v >= 1 && v <= int64_t(t->selectedEnd)) {
        t->setSelectedStartFrameIndex(uint32_t(v - 1));
    } else {
        char text[96];
        std::snprintf(text, sizeof(text), "Frame index must be between 1 and %i", int(t->selectedEnd));
        self->dialogBox(WindowSystem::DIALOG_OK, text, "Invalid Frame Index");
        // Puts the timeline's own value back, so the field does not go on showing the refused
        // entry.
        timelineEditorShow(*self->startFrameBox, self->startFrameText, timelineEditorInt(int64_t(t->selectedStart) + 1));
    }
}

void TimelineEditor::UIChangeEndFrame(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    if (!t)
        return;
    const int64_t v = timelineEditorReadInt(self->endFrameText);
    // With a start index of 10, shown as 11, the smallest entry accepted is 12. The comparison is
    // made in 64 bits, so neither side can wrap.
    if (int64_t(t->selectedStart) + 1 < v && v <= int64_t(t->totalFrames)) {
        t->setSelectedEndFrameIndex(uint32_t(v - 1));
    } else {
        char text[96];
        std::snprintf(text, sizeof(text), "Frame index must be between %i and %i", int(t->selectedStart + 2),
                      int(t->totalFrames));
        self->dialogBox(WindowSystem::DIALOG_OK, text, "Invalid Frame Index");
        timelineEditorShow(*self->endFrameBox, self->endFrameText, timelineEditorInt(int64_t(t->selectedEnd) + 1));
    }
}

// Flips one of the timeline's play flags; the buttons show the new state.
static void timelineEditorToggleFlag(void* window, bool Timeline::*flag)
{
    // Taking the flag as a pointer to a member lets loop and home share this code. The changed
    // flag makes animateSelf tell the keyframe window as well, while the refresh below updates
    // this window at once.
    TimelineEditor* self = timelineEditorOf(window);
    if (Timeline* t = self->timeline()) {
        t->*flag = !(t->*flag);
        t->changed = true;
    }
    self->refreshAllControls();
}

void TimelineEditor::UIToggleLoop(Control*, void* window) { timelineEditorToggleFlag(window, &Timeline::loop); }

void TimelineEditor::UIToggleReturnToHomeFrame(Control*, void* window)
{
    timelineEditorToggleFlag(window, &Timeline::home);
}

void TimelineEditor::UITogglePlay(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    if (Timeline* t = self->timeline())
        t->playSequence(!t->playing);
    self->refreshAllControls();
    if (Scene* s = self->scene())
        ++s->changeCount;
}

void TimelineEditor::UISetFirstFrame(Control*, void* window)
{
    // Goes to the start of the selected range, which need not be frame 0.
    if (Timeline* t = timelineEditorOf(window)->timeline())
        t->setCurrentFrame(t->selectedStart);
}

void TimelineEditor::UISetLastFrame(Control*, void* window)
{
    if (Timeline* t = timelineEditorOf(window)->timeline())
        t->setCurrentFrame(t->selectedEnd);
}

void TimelineEditor::UIPreviousFrame(Control*, void* window)
{
    if (Timeline* t = timelineEditorOf(window)->timeline())
        t->shiftCurrentFrame(-1);
}

void TimelineEditor::UINextFrame(Control*, void* window)
{
    if (Timeline* t = timelineEditorOf(window)->timeline())
        t->shiftCurrentFrame(1);
}

void TimelineEditor::UIPreviousKeyedFrame(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    // With no keyed frame before the current one, the lookup returns the current frame and the
    // position stays.
    if (Timeline* t = self->timeline())
        t->setCurrentFrame(self->timelineView->previousKeyedFrame(t->currentFrame));
}

void TimelineEditor::UINextKeyedFrame(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    if (Timeline* t = self->timeline())
        t->setCurrentFrame(self->timelineView->nextKeyedFrame(t->currentFrame));
}

void TimelineEditor::UIToggleAutoKey(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    self->autoKey = !self->autoKey;
    if (self->autoKey)
        if (Scene* s = self->scene()) {
            // Only changes from now on count as modified.
            s->forObjects([](SceneObject* object) {
                if (object && object->animator)
                    object->animator->properties.saveAutoKeyState();
            });
            if (s->sky && s->sky->animator)
                s->sky->animator->properties.saveAutoKeyState();
        }
    self->autoKeyButton->setLit(self->autoKey);
}

void TimelineEditor::UIToggleZoomFrames(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    // Belongs to the view and not to the timeline, so no changed flag is involved and the refresh
    // lights the button directly.
    self->timelineView->showWholeSequence = !self->timelineView->showWholeSequence;
    self->refreshAllControls();
}

void TimelineEditor::UIUpdatePlaybackSpeed(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    if (Timeline* t = self->timeline()) {
        // Any number: 0 stops, a negative speed plays backwards.
        t->speed = timelineEditorReadFloat(self->speedText, t->speed);
        // Brings animateSelf to refresh, which rewrites the field in its usual form unless
        // playback is running; text that was not a number is then replaced by the kept speed.
        t->changed = true;
    }
}

void TimelineEditor::UIUpdateRangeSelect(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    if (!t)
        return;
    const TimelineSelect& select = *self->timelineSelect;
    // Limited to 0 before the cast, because converting a negative float to an unsigned integer is
    // undefined.
    const uint32_t start = uint32_t(std::max(0.0f, std::trunc(select.selectionStart())));
    const uint32_t end = uint32_t(std::max(0.0f, std::trunc(select.selectionEnd())));
    // A range moved past its old end in one step takes its end first: the start may never
    // reach the end it is checked against.
    if (start >= t->selectedEnd) {
        // From 10..20 to 25..35 the start would be refused, as 25 is beyond the old end 20. Once
        // the end is 35, the start fits.
        t->setSelectedEndFrameIndex(end);
        t->setSelectedStartFrameIndex(start);
    } else {
        // Moving down needs the opposite order: from 10..20 to 0..5, an end of 5 would be refused
        // while the start is still 10.
        t->setSelectedStartFrameIndex(start);
        t->setSelectedEndFrameIndex(end);
    }
    // Dragging the range takes the current frame along when it would otherwise be left outside.
    if (t->currentFrame < t->selectedStart)
        t->setCurrentFrame(t->selectedStart);
    else if (t->currentFrame > t->selectedEnd)
        t->setCurrentFrame(t->selectedEnd);
}

void TimelineEditor::UISetTotalFramesFromTextInput(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    if (!t)
        return;
    int64_t v = timelineEditorReadInt(self->totalFramesText);
    if (v < 1) {
        self->dialogBox(WindowSystem::DIALOG_OK, "Total num frames must be 1 or greater", "Invalid Frame Count");
        timelineEditorShow(*self->totalFramesBox, self->totalFramesText, timelineEditorInt(t->totalFrames));
        // Falls through to the equality check below, which then returns without changing the
        // timeline.
        v = t->totalFrames;
    }
    if (v == int64_t(t->totalFrames))
        return;
    // Capped before it is narrowed to 32 bits; otherwise an entry of 4294967297 would become 1.
    // Passing true lets the length follow the count.
    t->setTotalFrames(uint32_t(std::min<int64_t>(v, UINT32_MAX)), true);
    self->refreshAllControls();
}

void TimelineEditor::UISetFPSFromTextInput(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    Scene* s = self->scene();
    if (!t || !s)
        return;
    // The fallback of 0 sends text without a number to the refusal below, rather than silently
    // keeping the old rate.
    const float fps = timelineEditorReadFloat(self->fpsText, 0.0f);
    if (fps == t->fps)
        return;
    if (!(fps > 0.0f)) {
        self->dialogBox(WindowSystem::DIALOG_OK, "Frame rate must be greater than 0", "Invalid FPS");
        timelineEditorShow(*self->fpsBox, self->fpsText, timelineEditorFormat("%f", t->fps));
        return;
    }
    // Nothing has been changed up to here, so declining only needs the field put back.
    if (self->dialogBox(WindowSystem::DIALOG_YES_NO,
                                "Keyframe times will be automatically aligned to the nearest frame interval. This "
                                "cannot be undone.\nProceed?",
                                "Beware:") != WindowSystem::DIALOG_RESULT_AFFIRMATIVE) {
        timelineEditorShow(*self->fpsBox, self->fpsText, timelineEditorFormat("%f", t->fps));
        return;
    }
    // Only a lower rate squeezes frames together: from 30 to 15 fps, keys on frames 10 and 11 move
    // to 5 and 5.5 and can meet on one frame. A higher rate skips the question.
    const bool deleteOverlaps = fps < t->fps && self->askDeleteOverlaps(fps / t->fps);
    self->resample(fps, deleteOverlaps);
}

void TimelineEditor::UISetSequenceLengthFromTextInput(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    Scene* s = self->scene();
    if (!t || !s)
        return;
    const float old = t->length;
    // Text without a number reads as the old length and ends at the equality check with nothing
    // changed.
    const float length = timelineEditorReadFloat(self->lengthText, old);
    if (length < 0.0f) {
        self->dialogBox(WindowSystem::DIALOG_OK, "Sequence length must be >= 0", "Invalid Sequence Length");
        timelineEditorShow(*self->lengthBox, self->lengthText, timelineEditorFormat("%f", old));
        return;
    }
    if (length == old)
        return;
    const bool shorter = length < old;
    const int32_t answer = self->dialogBox(
        WindowSystem::DIALOG_YES_NO_CANCEL,
        shorter ? "The new time is shorter. Do you want to compress keyframe times to fit within the new sequence "
                  "length? (The entire sequence will be accessible). Otherwise, click No to modify the sequence "
                  "length without changing keyframe data (extra keyframes will be inaccessible until the length is "
                  "increased again.)"
                : "The new time is longer. Do you want to expand keyframe times to fit within the new sequence "
                  "length? Otherwise, click No to modify the sequence length without changing keyframe data.",
        shorter ? "Compress Keyframe Times?" : "Expand Keyframe Times?");
    if (answer == WindowSystem::DIALOG_RESULT_CANCEL)
        return;
    // Taken before the length changes, because that can cut or move the range.
    const SavedRange saved = self->saveRange();
    t->setSequenceLength(length, true);
    // An old length of 0 has no ratio to scale by, so the keys stay where they are even when the
    // user agreed.
    if (answer == WindowSystem::DIALOG_RESULT_AFFIRMATIVE && old > 0.0f) {
        const float factor = length / old;
        const bool deleteOverlaps = shorter && self->askDeleteOverlaps(factor);
        stretchKeyFrameTimes(*s, factor, deleteOverlaps);
    }
    // Only whole frames are kept: 2.55 s at 30 fps is 76.5 and gives 76. Passing true then sets
    // the length to 76 / 30 s, so length and count agree.
    t->setTotalFrames(uint32_t(std::max(0.0f, std::trunc(t->fps * t->length))), true);
    // The range returns to its old times in seconds whether or not the keys were scaled, and the
    // current frame is not set from the saved time.
    self->restoreRange(saved, 1.0f, false);
}

// Moves the playback speed into the keys, so that speed 1 afterwards looks as the old speed did.
// At speed 2 the factor is 0.5: a key on frame 20 goes to 10 and a length of 10 s becomes 5 s.
void TimelineEditor::UIBakePlaybackSpeed(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    Scene* s = self->scene();
    if (!t || !s)
        return;
    // A speed of 0 or not a number has no timing to bake.
    if (!(t->speed > 0.0f) || !std::isfinite(t->speed)) {
        self->dialogBox(WindowSystem::DIALOG_OK, "Playback speed must be greater than 0 to bake it",
                                "Invalid Playback Speed");
        return;
    }
    const SavedRange saved = self->saveRange();
    const float factor = 1.0f / t->speed;
    // Speeding up brings keys closer together and can make them meet; slowing down does not, so it
    // is not asked about.
    const bool deleteOverlaps = factor < 1.0f && self->askDeleteOverlaps(factor);
    stretchKeyFrameTimes(*s, factor, deleteOverlaps);
    t->setSequenceLength(t->length * factor, true);
    t->speed = 1.0f;
    t->changed = true;
    // Set here because refreshAllControls leaves this field alone while the timeline plays.
    timelineEditorShow(*self->speedBox, self->speedText, "1.0");
    std::vector<SceneObject*> turntables;
    s->findObjectsByType(turntables, TurntableSceneObject::kType);
    for (SceneObject* object : turntables) {
        auto* turntable = static_cast<TurntableSceneObject*>(object);
        // Turntables turn by a rate and not by keys, so the stretch does not reach them. Dividing
        // by the factor multiplies by the old speed: at speed 2 the rate doubles.
        turntable->setSpinRate(turntable->spinRate / factor);
    }
    // The keys did change their times here, so the range and the current time are scaled by the
    // same factor.
    self->restoreRange(saved, factor, true);
    self->refreshAllControls();
}

void TimelineEditor::UITrimSelection(Control*, void* window)
{
    TimelineEditor* self = timelineEditorOf(window);
    Timeline* t = self->timeline();
    Scene* s = self->scene();
    if (!t || !s)
        return;
    // Copied out first, because the calls below change the range they come from.
    const uint32_t start = t->selectedStart, end = t->selectedEnd;
    const float time = t->currentTime();
    timelineEditorForSets(*s, false, [&](AnimatedPropertySet& set) { set.trimAnimationTimes(start, end); });
    // Exactly the range's frames: a length made of two rounded times can fall a hair short
    // of the last frame.
    t->setTotalFrames(end + 1 - start, true);
    // The position moves with the keys, by the time of the removed frames: in a range of 10..20,
    // frame 15 becomes 5. A time before the range comes out negative and gives frame 0.
    t->setCurrentFrame(t->getClosestFrameIndexAtTime(time - float(start) / t->fps, false));
    // The start goes first, since 0 is below the end whatever end the new frame count left; the
    // end can then reach the last frame.
    t->setSelectedStartFrameIndex(0);
    t->setSelectedEndFrameIndex(t->totalFrames - 1);
    self->timelineSelect->setTotalRange(0.0f, float(t->totalFrames) - 1.0f);
    self->timelineSelect->setSelectionRange(0.0f, float(t->totalFrames) - 1.0f);
}

}  // namespace qorv
