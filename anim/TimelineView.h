#pragma once

// The timeline's ruler: the frames of the visible range (the selected range, or the whole
// sequence) with frame, second and key-frame ticks, the current frame and a
// minutes:seconds.frame read-out. The mouse scrubs the current frame, a Ctrl double click
// on a keyed frame selects every key at it in the curve editor, and with Shift held the
// time scaler's span is marked and dragged on it. What lies above this library (the
// scene's selection and property sets, the curve editor) is reached through `hooks`,
// which the timeline window fills. Main thread only.

#include "anim/TimeScaler.h"
#include "gui/Control.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class GUITexture;
class Timeline;

class TimelineView : public Control {
public:
    struct Hooks {
        // The scene changed (its change counter advances, so renderers update).
        std::function<void()> sceneChanged;
        // The property sets a time scale moves: the scene objects', then the materials'.
        std::function<TimeScaler::PropertySets()> scaledSets;
        // A Ctrl double click on a keyed frame: select every key at it.
        std::function<void(uint32_t frame)> selectAllKeyFramesAtFrame;
        // Keys moved by a time scale: the curve editor re-reads its selection and the
        // ticks are rebuilt.
        std::function<void()> keysMoved;
    };

    explicit TimelineView(Timeline* source);

    // The background texture's height, twice the text's width, stretching horizontally.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void globalInputKey(const Input& input) override;

    // The visible frames first .. end - 1: the whole sequence or the selected range.
    uint32_t visibleFirst() const;
    uint32_t visibleEnd() const;
    // The frame at a local x: at or past the right edge, one past the last shown frame.
    uint32_t frameAtLocalX(float x) const;
    // The x of a frame in the parent's space.
    float getFramePX(uint32_t frame) const;
    void selectFrameAtMousePosition(float localX);
    uint32_t nextKeyedFrame(uint32_t frame) const;
    uint32_t previousKeyedFrame(uint32_t frame) const;
    // Sorted, duplicates removed.
    void setKeyFrameTicks(std::vector<uint32_t> ticks);
    void setSelectedKeyFrameTicks(std::vector<uint32_t> ticks);

    // The frame ticks' step: the smallest power of two at least 4 pixels wide.
    static uint32_t frameTickStep(float width, float frames);
    // The seconds labels' step: from 1 s, times 2 and 5 by turns until 48 pixels apart.
    static uint32_t secondsLabelStep(float width, float seconds);
    // The read-out of the current frame: "minutes:seconds.frame within the second".
    static std::string readout(const Timeline& timeline);

    // The timeline shown: the source's answer when one is set (the window's scene may be
    // replaced under it), else the one given at construction.
    Timeline* timeline() const { return timelineSource ? timelineSource() : mTimeline; }
    std::function<Timeline*()> timelineSource;
    Hooks hooks;
    bool showWholeSequence = false;
    std::vector<uint32_t> keyFrameTicks;
    std::vector<uint32_t> selectedKeyFrameTicks;
    bool shiftDown = false, ctrlDown = false;
    bool scrubbing = false;
    float doubleClickTimer = 0.0f;
    TimeScaler timeScaler;

private:
    Timeline* mTimeline;
    void drawTickMarks(const GUIRect& inner, uint32_t first, uint32_t end, float shift) const;

    SmartReference<GUITexture> mBackground, mBorder, mSecondsMarker, mFramesMarker, mKeyedMarker,
        mSelectedKeyedMarker, mFrameMarker, mFrameInterval, mScalerBackground, mScalerStartHandle,
        mScalerEndHandle, mScalerStartHandlePressed, mScalerEndHandlePressed;
    // The time scaler's span with its edges and the handles under the mouse.
    void drawTimeScaler(const GUIRect& inner, float x0, float x1) const;
    // While a span end is dragged: the ticks past the moving end drawn again where the
    // stretch will put them.
    void drawTimeScalePreview(const GUIRect& inner, uint32_t first, uint32_t end, float wx, float wy) const;
};

}  // namespace qorv
