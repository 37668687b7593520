#include "anim/TimelineView.h"

#include "anim/Timeline.h"
#include "anim/TimelineZoomControls.h"
#include "app/Input.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "gui/PrintAt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

void timelineViewDraw(const GUITexture* texture, float x0, float y0, float x1, float y1)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(GUIRect(x0, y0, x1, y1));
    GUIDraw::end();
}

float timelineViewWidth(const GUITexture* texture) { return texture ? texture->pointWidth() : 1.0f; }
float timelineViewHeight(const GUITexture* texture, float fallback)
{
    return texture ? texture->pointHeight() : fallback;
}

}  // namespace

TimelineView::TimelineView(Timeline* source)
    : mTimeline(source),
      mBackground(GUIDraw::createTexture("animationtimelineviewframe.tga", 0, 1)),
      mBorder(GUIDraw::createTexture("animationtimelineviewframeborder.tga", 0, 1)),
      mSecondsMarker(GUIDraw::createTexture("animationtimelineviewsecondsmarker.tga", 0, 1)),
      mFramesMarker(GUIDraw::createTexture("animationtimelineviewframesmarker.tga", 0, 1)),
      mKeyedMarker(GUIDraw::createTexture("animationtimelineviewkeyedframesmarker.tga", 0, 1)),
      mSelectedKeyedMarker(GUIDraw::createTexture("animationtimelineviewselectedkeyedframesmarker.tga", 0, 1)),
      mFrameMarker(GUIDraw::createTexture("animationtimelineviewframemarker.tga", 0, 1)),
      mFrameInterval(GUIDraw::createTexture("animationtimelineviewframeinterval.tga", 0, 1)),
      mScalerBackground(GUIDraw::createTexture("timestretchbackground.tga", 0, 1)),
      mScalerStartHandle(GUIDraw::createTexture("timestretchlefthandle.tga", 0, 1)),
      mScalerEndHandle(GUIDraw::createTexture("timestretchrighthandle.tga", 0, 1)),
      mScalerStartHandlePressed(GUIDraw::createTexture("timestretchlefthandleclicked.tga", 0, 1)),
      mScalerEndHandlePressed(GUIDraw::createTexture("timestretchrighthandleclicked.tga", 0, 1))
{
}

void TimelineView::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    height = mBackground ? mBackground->pointHeight() : 0.0f;
    width = 2.0f * getFont().getStringWidth(getText());
    stretchX = true;
    stretchY = false;
}

uint32_t TimelineView::visibleFirst() const
{
    return !timeline() || showWholeSequence ? 0 : timeline()->selectedStart;
}

uint32_t TimelineView::visibleEnd() const
{
    if (!timeline())
        return 1;
    return showWholeSequence ? timeline()->totalFrames : timeline()->selectedEnd + 1;
}

uint32_t TimelineView::frameAtLocalX(float x) const
{
    const float width = getBounds().getWidth();
    const float p = width > 0.0f ? std::clamp(x / width, 0.0f, 1.0f) : 0.0f;
    const uint32_t first = visibleFirst(), end = visibleEnd();
    return uint32_t(std::trunc(double(first) + double(end - first) * p));
}

float TimelineView::getFramePX(uint32_t frame) const
{
    const uint32_t first = visibleFirst(), count = std::max<uint32_t>(visibleEnd() - first, 1);
    return getBounds().getX0() + 1.0f +
           std::floor((float(frame) - float(first)) * (getBounds().getWidth() - 2.0f) / float(count));
}

void TimelineView::selectFrameAtMousePosition(float localX)
{
    if (!timeline())
        return;
    timeline()->setCurrentFrame(frameAtLocalX(localX));
    if (hooks.sceneChanged)
        hooks.sceneChanged();
}

uint32_t TimelineView::nextKeyedFrame(uint32_t frame) const
{
    return CommonTimelineZoomControls::nextKeyedFrame(keyFrameTicks, frame);
}

uint32_t TimelineView::previousKeyedFrame(uint32_t frame) const
{
    return CommonTimelineZoomControls::previousKeyedFrame(keyFrameTicks, frame);
}

void TimelineView::setKeyFrameTicks(std::vector<uint32_t> ticks)
{
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    keyFrameTicks = std::move(ticks);
}

void TimelineView::setSelectedKeyFrameTicks(std::vector<uint32_t> ticks)
{
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    selectedKeyFrameTicks = std::move(ticks);
}

uint32_t TimelineView::frameTickStep(float width, float frames)
{
    if (!(width > 0.0f) || !(frames > 0.0f))
        return 1u << 31;
    uint32_t step = 1;
    while (float(step) * width / frames < 4.0f && step < (1u << 31))
        step <<= 1;
    return step;
}

uint32_t TimelineView::secondsLabelStep(float width, float seconds)
{
    if (!(width > 0.0f) || !(seconds > 0.0f))
        return 1u << 30;
    uint32_t step = 1;
    bool byTwo = true;
    while (float(step) * width / seconds < 48.0f && step < (1u << 30)) {
        step *= byTwo ? 2 : 5;
        byTwo = !byTwo;
    }
    return step;
}

std::string TimelineView::readout(const Timeline& timeline)
{
    const float t = timeline.currentTime();
    const int32_t whole = std::isfinite(t) && t > 0.0f ? int32_t(std::min(t, 2e9f)) : 0;
    const int32_t minutes = whole / 60;
    const int32_t seconds = int32_t(std::trunc(t - 60.0f * float(minutes)));
    const int64_t start = int64_t(std::trunc(double(60 * minutes + seconds) * timeline.fps));
    const int64_t frame = int64_t(timeline.currentFrame) > start ? int64_t(timeline.currentFrame) - start + 1 : 1;
    char text[48];
    std::snprintf(text, sizeof(text), "%0i:%02i.%02i", int(minutes), int(std::max(seconds, 0)), int(frame));
    return text;
}

void TimelineView::animateSelf()
{
    // Counts down whether or not the view keeps the focus, so a click long after the last
    // never passes for a double click.
    if (doubleClickTimer > 0.0f)
        doubleClickTimer = std::max(0.0f, doubleClickTimer - AppClock::Step);
}

void TimelineView::globalInputKey(const Input& input)
{
    shiftDown = input.isShiftModDown(true);
    ctrlDown = input.isControlModDown(true);
    if (input.keys[Input::Shift].released)
        timeScaler.reset();
}

void TimelineView::mouseDown(MouseButton button, float x, float y, const Input&)
{
    if (!timeline())
        return;
    makeLocalSpace(x, y);
    if (shiftDown) {
        timeScaler.clickAtFrame(int32_t(std::min<uint32_t>(frameAtLocalX(x), INT32_MAX)));
        return;
    }
    selectFrameAtMousePosition(x);
    if (button != Input::LMB)
        return;
    scrubbing = true;
    if (doubleClickTimer > 0.0f && ctrlDown && hooks.selectAllKeyFramesAtFrame) {
        const uint32_t frame = frameAtLocalX(x);
        if (std::binary_search(keyFrameTicks.begin(), keyFrameTicks.end(), frame))
            hooks.selectAllKeyFramesAtFrame(frame);
    }
}

void TimelineView::mouseDrag(MouseButton, float x, float y, float, float, const Input&)
{
    makeLocalSpace(x, y);
    if (timeScaler.isSelected())
        timeScaler.dragAtFrame(int32_t(std::min<uint32_t>(frameAtLocalX(x), INT32_MAX)));
    if (!shiftDown)
        selectFrameAtMousePosition(x);
}

void TimelineView::mouseUp(MouseButton button, float, float, const Input&)
{
    if (button != Input::LMB || !timeline())
        return;
    doubleClickTimer = 0.33f;
    scrubbing = false;
    const TimeScaler::PropertySets sets = hooks.scaledSets ? hooks.scaledSets() : TimeScaler::PropertySets();
    if (timeScaler.applyTimeScale(*timeline(), sets) && hooks.keysMoved)
        hooks.keysMoved();
}

void TimelineView::mouseMove(float x, float y, float, float, const Input&)
{
    makeLocalSpace(x, y);
    if (scrubbing || !shiftDown)
        return;
    timeScaler.checkMouseOver([this](int32_t frame) { return getFramePX(uint32_t(std::max(frame, 0))); },
                              int32_t(std::min<uint32_t>(frameAtLocalX(x), INT32_MAX)));
}

void TimelineView::drawTickMarks(const GUIRect& inner, uint32_t first, uint32_t end, float shift) const
{
    const float w = inner.getWidth(), h = inner.getHeight();
    if (w < 0.0f || end <= first || !timeline())
        return;
    const float span = float(end - first);
    const float x0 = inner.getX0() + shift, y0 = inner.getY0();
    const uint32_t step = frameTickStep(w, span);
    const float frameH = timelineViewHeight(mFramesMarker.get(), h * 0.25f);
    for (uint64_t g = 0; first + g < end; g += step) {
        const float x = x0 + std::floor(float(g) * w / span) + 0.5f;
        timelineViewDraw(mFramesMarker.get(), x, y0, x + 1.0f, y0 + frameH);
    }
    const auto keyTicks = [&](const std::vector<uint32_t>& ticks, const GUITexture* texture) {
        const float markerW = timelineViewWidth(texture), markerH = timelineViewHeight(texture, h * 0.5f);
        for (const uint32_t k : ticks) {
            const float a = x0 + std::floor((float(k) - float(first)) * w / span) + 1.5f;
            float b = x0 + std::floor((float(k) - float(first) + 1.0f) * w / span) + 1.5f;
            if (b - a < markerW)
                b = a + markerW;
            timelineViewDraw(texture, a, y0, b, y0 + markerH);
        }
    };
    keyTicks(keyFrameTicks, mKeyedMarker.get());
    keyTicks(selectedKeyFrameTicks, mSelectedKeyedMarker.get());
    if (timeline()->fps > 0.0f) {
        const float t0 = float(first) / timeline()->fps, t1 = float(end) / timeline()->fps, d = t1 - t0;
        const uint32_t n = secondsLabelStep(w, d);
        const int64_t from = int64_t(std::ceil(double(t0) / n)) * n, to = int64_t(std::floor(t1));
        for (int64_t s = from; s <= to; s += n) {
            const float x = x0 + std::floor((float(s) - t0) * w / d);
            timelineViewDraw(mSecondsMarker.get(), x + 0.5f, y0, x + 1.5f,
                             y0 + timelineViewHeight(mSecondsMarker.get(), h * 0.5f));
            char label[24];
            std::snprintf(label, sizeof(label), "%is", int(s));
            printAt(getFont(), label, x + 2.0f, inner.getY1() - 9.0f - getFont().getSize());
        }
    }
}

void TimelineView::drawTimeScaler(const GUIRect& inner, float x0, float x1) const
{
    const float y0 = inner.getY0(), y1 = inner.getY1();
    if (timeScaler.spanEnd == -1) {
        // One end marked: a 2-pixel line where the span will start.
        timelineViewDraw(mScalerBackground.get(), x0 - 1.0f, y0, x0 + 1.0f, y1);
        return;
    }
    const float m = y0 + inner.getHeight() * 0.5f;
    const GUITexture* start =
        timeScaler.draggingStart && mScalerStartHandlePressed ? mScalerStartHandlePressed.get() : mScalerStartHandle.get();
    const GUITexture* finish =
        timeScaler.draggingEnd && mScalerEndHandlePressed ? mScalerEndHandlePressed.get() : mScalerEndHandle.get();
    if (timeScaler.overStartHandle && start) {
        const float k = start->pointHeight() * 0.5f;
        timelineViewDraw(start, x0 - start->pointWidth(), m - k, x0, m + k);
    }
    if (timeScaler.overEndHandle && finish) {
        const float k = finish->pointHeight() * 0.5f;
        timelineViewDraw(finish, x1, m - k, x1 + finish->pointWidth(), m + k);
    }
    timelineViewDraw(mScalerBackground.get(), x0, y0, x1, y1);
    timelineViewDraw(mScalerBackground.get(), x0, y0, x0 + 2.0f, y1);
    timelineViewDraw(mScalerBackground.get(), x1 - 2.0f, y0, x1, y1);
}

void TimelineView::drawTimeScalePreview(const GUIRect& inner, uint32_t first, uint32_t end, float wx, float wy) const
{
    if (!timeScaler.isScaling())
        return;
    const float count = float(std::max<uint32_t>(end - first, 1));
    const float perFrame = inner.getWidth() / count;
    const auto xOf = [&](int32_t frame) {
        return inner.getX0() + std::floor((float(frame) - float(first)) * perFrame);
    };
    // Window coordinates of the region that moves: right of the moving end, or left of
    // the moving start.
    const bool endMoves = timeScaler.spanStart == timeScaler.anchorStart;
    const float left = endMoves ? xOf(timeScaler.spanEnd) : inner.getX0();
    const float right = endMoves ? inner.getX1() : xOf(timeScaler.spanStart);
    const float shift = endMoves ? float(timeScaler.spanEnd - timeScaler.anchorEnd) * perFrame
                                 : float(timeScaler.spanStart - timeScaler.anchorStart) * perFrame;
    const GUIRect& b = getBounds();
    const float sx0 = std::max(0.0f, wx + (left - b.getX0())), sx1 = std::max(sx0, wx + (right - b.getX0()));
    GUIDraw::pushScissor(GUIRect(sx0, std::max(0.0f, wy), sx1, std::max(0.0f, wy + b.getHeight() - 1.0f)), true);
    if (endMoves)
        timelineViewDraw(mBackground.get(), left, inner.getY0(), right, inner.getY1());
    drawTickMarks(inner, first, end, shift);
    GUIDraw::popScissor();
}

void TimelineView::drawSelf() const
{
    if (!timeline())
        return;
    const GUIRect& b = getBounds();
    if (mBorder)
        timelineViewDraw(mBorder.get(), b.getX0(), b.getY0(), b.getX1(), b.getY1());
    const GUIRect inner(b.getX0() + 1.0f, b.getY0(), b.getX1() - 1.0f, b.getY1() - 1.0f);
    float wx = 0.0f, wy = 0.0f;
    makeWorldSpace(wx, wy);
    GUIDraw::pushScissor(GUIRect(std::max(0.0f, wx + 1.0f), std::max(0.0f, wy), wx + b.getWidth() - 1.0f,
                                 wy + b.getHeight() - 1.0f),
                         true);
    timelineViewDraw(mBackground.get(), inner.getX0(), inner.getY0(), inner.getX1(), inner.getY1());
    const uint32_t first = visibleFirst(), end = visibleEnd();
    const float count = float(std::max<uint32_t>(end - first, 1));
    const auto xOf = [&](int32_t frame) {
        return inner.getX0() + std::floor((float(frame) - float(first)) * inner.getWidth() / count);
    };
    if (timeScaler.spanStart != -1)
        drawTimeScaler(inner, xOf(timeScaler.spanStart),
                       timeScaler.spanEnd == -1 ? xOf(timeScaler.spanStart) : xOf(timeScaler.spanEnd));
    drawTickMarks(inner, first, end, 0.0f);
    GUIDraw::popScissor();
    drawTimeScalePreview(inner, first, end, wx, wy);

    // The current frame, its interval and the read-out.
    const float w = inner.getWidth();
    const float c = float(int64_t(timeline()->currentFrame) - int64_t(first));
    const float xa = inner.getX0() + std::floor(c * w / count) + 1.5f;
    const float xb = inner.getX0() + std::floor((c + 1.0f) * w / count) + 1.5f;
    const float markerW = timelineViewWidth(mFrameMarker.get());
    timelineViewDraw(mFrameMarker.get(), xa - markerW * 0.5f, inner.getY0(), xa + markerW * 0.5f, inner.getY1());
    timelineViewDraw(mFrameInterval.get(), xa, inner.getY0(), xb - markerW * 0.5f, inner.getY1());
    const std::string text = readout(*timeline());
    Font font = getFont();
    font.setColor(0.85f, 0.85f, 0.85f, 1.0f);
    const float textW = font.getStringWidth(text.c_str());
    const float x = xb + textW + 4.0f > inner.getX1() ? xb - textW - 4.0f : xb + 1.0f;
    printAt(font, text.c_str(), x, inner.getY1() - font.getSize() + 2.0f);
}

}  // namespace qorv
