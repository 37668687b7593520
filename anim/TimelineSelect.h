#pragma once

// The playback-range selector below the timeline's ruler: a bar for the whole sequence
// with the selected range and a handle at each end. Dragging a handle moves that end
// (never closer than minimumSelectedRange to the other), dragging inside moves the range
// as a whole within the sequence, and a press beside the range moves its nearer end to
// the press at once. Every change calls `callback` (the timeline window applies the range
// to the timeline) under its undo step's name. Values are frames: totalRangeMin and
// totalRangeMax at the bar's ends. The regions follow the timeline's own range. Main
// thread only.

#include "gui/Control.h"

#include <cstdint>
#include <functional>

namespace qorv {

class GUITexture;
class Timeline;

class TimelineSelect : public Control {
public:
    // The regions of a local x, as findRegion gives them.
    enum Region : int32_t { LeftOfRange = 0, InsideRange = 1, RightOfRange = 2, OnStartHandle = 3, OnEndHandle = 4 };

    explicit TimelineSelect(const Timeline* source);
    ~TimelineSelect() override;

    // Names the next undo step (the history sits above this library); unset, nothing.
    static void (*SetUndoHintHook)(const char* label);

    // Widened by half of each handle and moved left by half the left one, so the handles
    // hang over the bar's ends.
    void setBounds(const GUIRect& rect) override;
    // The frame texture's height, 64 wide, stretching horizontally.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void mouseMove(float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;

    void setTotalRange(float minimum, float maximum);
    // The end is clamped down to totalRangeMax.
    void setSelectionRange(float start, float end);
    float selectionStart() const { return rangeStart; }
    float selectionEnd() const { return rangeEnd; }
    void setMinimumSelectedRange(float frames) { minimumSelectedRange = frames; }
    void setTickInterval(float fps) { tickInterval = fps; }
    void setCursor(float frame) { cursor = frame; }
    void clampSelection() { rangeEnd = rangeEnd > totalRangeMax ? totalRangeMax : rangeEnd; }
    // Left of the range, inside it, right of it, on the start or the end handle, by the
    // timeline's range over the bar between the handles' halves.
    Region findRegion(float localX) const;

    // The timeline shown: the source's answer when one is set (the window's scene may be
    // replaced under it), else the one given at construction.
    const Timeline* timeline() const { return timelineSource ? timelineSource() : mTimeline; }
    std::function<const Timeline*()> timelineSource;
    ControlCallback callback;
    float totalRangeMin = 0.0f, totalRangeMax = 1.0f;
    float rangeStart = 0.0f, rangeEnd = 1.0f;
    float cursor = 0.0f;
    float minimumSelectedRange = 2.0f;
    float tickInterval = 1.0f;
    bool draggingStart = false, draggingEnd = false, draggingRegion = false;

private:
    const Timeline* mTimeline;
    float valueAt(float localX) const;
    float leftHandleHalf() const;
    float rightHandleHalf() const;
    void changed(const char* undoLabel);

    SmartReference<GUITexture> mFrameTexture, mRangeTexture, mSecondsTexture, mCursorTexture;
    SmartReference<GUITexture> mLeftHandle, mRightHandle, mLeftHandleClicked, mRightHandleClicked;
    bool mCursorPushed = false;
};

}  // namespace qorv
