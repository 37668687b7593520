#pragma once

// The "timeline" tool window: playback, frame stepping, the playback range, frame rate,
// sequence length, frame count and playback speed, auto-key, trimming the sequence to the
// range and baking the speed into the key frames, over the editor's scene's timeline. It
// hosts the ruler and the range selector and runs the timeline hotkeys. Changing the rate,
// the length or the speed moves the key frames of every scene object and material. Main
// thread only.

#include "anim/TimelineSelect.h"
#include "anim/TimelineView.h"
#include "anim/TimelineZoomControls.h"
#include "app/WindowSystem.h"
#include "gui/AutoWindow.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qorv {

class Button;
class Editor;
class GUITexture;
class PropertyCurveEditor;
class Scene;
class Text;
class TextBox;
class Timeline;

class TimelineEditor : public AutoWindow {
public:
    // Over the editor's scene, or `scene` when given (tests).
    explicit TimelineEditor(Editor* editor, Scene* sceneOverride = nullptr);

    // Above 785 points wide the controls take three rows, else four.
    static constexpr float kWideLayoutWidth = 785.0f;

    void setBounds(const GUIRect& rect) override;
    void animateSelf() override;
    bool focusedInputKey(const Input& input) override;
    void globalInputKey(const Input& input) override;

    void layoutControls();
    void layoutControlsShort();
    bool isWideLayout() const { return mWide; }
    void refreshAllControls();
    void refreshNextPreviousKeyframeButtons();
    void play();
    void pause();
    // A new frame rate without questions; nothing for a rate not above 0 or unchanged.
    void resample(float fps, bool deleteOverlaps);
    // Every scene object's and then every material's keys stretched by the factor.
    static void stretchKeyFrameTimes(Scene& scene, float factor, bool deleteOverlaps);
    // Whether stretching would make keys share frames (their number in `count`).
    static bool stretchedKeyframeTimesWillOverlap(Scene& scene, float factor, int32_t& count);
    // The curve editor of the animated-property window, which owns it; unset or null,
    // the timeline's hotkeys always run and no key selection follows a stretch.
    static PropertyCurveEditor* (*CurveEditorHook)();
    // Whether the curve editor leaves the common timeline hotkeys to this window.
    static bool curveEditorAllowsTimelineControls();
    TimelineView* getTimelineView() const { return timelineView.get(); }
    TimelineSelect* getTimelineSelect() const { return timelineSelect.get(); }
    Scene* scene() const;
    Timeline* timeline() const;

    // The field and button handlers (control, window).
    static void UIChangeStartFrame(Control*, void* window);
    static void UIChangeEndFrame(Control*, void* window);
    static void UIToggleLoop(Control*, void* window);
    static void UITogglePlay(Control*, void* window);
    static void UISetFirstFrame(Control*, void* window);
    static void UISetLastFrame(Control*, void* window);
    static void UIPreviousFrame(Control*, void* window);
    static void UINextFrame(Control*, void* window);
    static void UIPreviousKeyedFrame(Control*, void* window);
    static void UINextKeyedFrame(Control*, void* window);
    static void UIToggleAutoKey(Control*, void* window);
    static void UIToggleZoomFrames(Control*, void* window);
    static void UITrimSelection(Control*, void* window);
    static void UIToggleReturnToHomeFrame(Control*, void* window);
    static void UIBakePlaybackSpeed(Control*, void* window);
    static void UISetFPSFromTextInput(Control*, void* window);
    static void UISetSequenceLengthFromTextInput(Control*, void* window);
    static void UIUpdatePlaybackSpeed(Control*, void* window);
    static void UISetTotalFramesFromTextInput(Control*, void* window);
    static void UIUpdateRangeSelect(Control*, void* window);

    // The message boxes the fields answer with: WindowSystem's (tests record them).
    std::function<int32_t(WindowSystem::DialogType, const char* text, const char* title)> dialogBox =
        &WindowSystem::dialogBox;

    CommonTimelineZoomControls zoomControls;
    bool autoKey = false;
    SmartReference<TimelineSelect> timelineSelect;
    SmartReference<TimelineView> timelineView;
    SmartReference<Text> framesLabel, fpsLabel, lengthLabel, speedLabel;
    SmartReference<TextBox> fpsBox, lengthBox, speedBox, totalFramesBox, startFrameBox, endFrameBox;
    // What the six fields show and the user typed (each field tracks its string).
    std::string fpsText, lengthText, speedText, totalFramesText, startFrameText, endFrameText;
    SmartReference<Button> autoKeyButton, zoomFramesButton, trimButton, homeFrameButton, bakeSpeedButton,
        firstFrameButton, lastFrameButton, nextFrameButton, previousFrameButton, nextKeyedFrameButton,
        previousKeyedFrameButton, loopButton, playButton;
    SmartReference<GUITexture> playIcon, pauseIcon;

private:
    // The range and frame kept across a rate, length or speed change.
    struct SavedRange {
        float time = 0.0f;
        uint32_t start = 0, end = 0;
        float fps = 30.0f;
        bool whole = false;
    };
    SavedRange saveRange() const;
    void restoreRange(const SavedRange& saved, float factor, bool setFrame);
    // The overlap question for stretching by the factor; whether extra keys go.
    bool askDeleteOverlaps(float factor);
    void rebuildKeyFrameTicks();

    Editor* mEditor;
    Scene* mScene;
    bool mWide = false;
};

}  // namespace qorv
