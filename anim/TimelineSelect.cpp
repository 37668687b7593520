/*
 * Shows a timeline's selected range as a bar with two handles and turns mouse input into new range
 * values. The timeline is only read: input changes rangeStart and rangeEnd, and the callback
 * passes them on. Hit testing and drawing use the timeline's own range, so a drag becomes visible
 * once the callback's receiver has applied it. A press sets one of three drag flags, mouseDrag
 * acts on them and mouseUp clears them. mCursorPushed pairs each successful cursor push with one
 * pop.
 */
#include "anim/TimelineSelect.h"

#include "anim/Timeline.h"
#include "app/WindowSystem.h"
#include "gui/GUIDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void (*TimelineSelect::SetUndoHintHook)(const char* label) = nullptr;

namespace {

constexpr WindowSystem::MouseCursor kRangeSelectResizeCursor = 4, kRangeSelectHandCursor = 3;

// Each call is a complete begin and end pair, so it must not be made inside another open one.
void rangeSelectDraw(const GUITexture* texture, const GUIRect& rect)
{
    if (!texture)
        return;
    GUIDraw::begin(texture);
    GUIDraw::rect(rect);
    GUIDraw::end();
}

}  // namespace

// The source is held as a plain pointer and not owned, so it must outlive the control while
// timeline() can return it.
TimelineSelect::TimelineSelect(const Timeline* source)
    : mTimeline(source),
      mFrameTexture(GUIDraw::createTexture("animationtimelineselectorframe.tga", 0, 1)),
      mRangeTexture(GUIDraw::createTexture("animationtimelineselectorrange.tga", 0, 1)),
      mSecondsTexture(GUIDraw::createTexture("animationtimelineselectorsecondsmarker.tga", 0, 1)),
      mCursorTexture(GUIDraw::createTexture("animationtimelineviewframemarker.tga", 0, 1)),
      mLeftHandle(GUIDraw::createTexture("animationtimelineselectorlefthandle.tga", 0, 1)),
      mRightHandle(GUIDraw::createTexture("animationtimelineselectorrighthandle.tga", 0, 1)),
      mLeftHandleClicked(GUIDraw::createTexture("animationtimelineselectorlefthandleclicked.tga", 0, 1)),
      mRightHandleClicked(GUIDraw::createTexture("animationtimelineselectorrighthandleclicked.tga", 0, 1))
{
}

TimelineSelect::~TimelineSelect()
{
    // A control destroyed under the pointer would otherwise leave its cursor on the window
    // system's stack.
    if (mCursorPushed)
        WindowSystem::popMouseCursor();
}

// Without a handle texture the half width is 0 and the layout shrinks to the bare bar.
float TimelineSelect::leftHandleHalf() const { return mLeftHandle ? mLeftHandle->pointWidth() * 0.5f : 0.0f; }
float TimelineSelect::rightHandleHalf() const { return mRightHandle ? mRightHandle->pointWidth() * 0.5f : 0.0f; }

void TimelineSelect::setBounds(const GUIRect& rect)
{
    const float a = leftHandleHalf(), b = rightHandleHalf();
    // With handles 10 wide, a bar from 100 to 300 gets bounds from 95 to 305, so a handle centred
    // on the bar's end lies wholly inside them.
    Control::setBounds(GUIRect(rect.getX0() - a, rect.getY0(), rect.getX1() + b, rect.getY1()));
}

void TimelineSelect::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    width = 64.0f;
    height = mFrameTexture ? mFrameTexture->pointHeight() : 0.0f;
    stretchX = true;
    stretchY = false;
}

// Does not clamp the selection again, and setSelectionRange clamps against this maximum, so the
// total range goes first.
void TimelineSelect::setTotalRange(float minimum, float maximum)
{
    totalRangeMin = minimum;
    totalRangeMax = maximum;
}

void TimelineSelect::setSelectionRange(float start, float end)
{
    rangeStart = start;
    rangeEnd = std::min(end, totalRangeMax);
}

TimelineSelect::Region TimelineSelect::findRegion(float localX) const
{
    // Also keeps the divisions by the frame count below from dividing by zero.
    if (!timeline() || timeline()->totalFrames == 0)
        return InsideRange;
    const float a = leftHandleHalf(), b = rightHandleHalf();
    const float width = getBounds().getWidth() - a - b;
    const float x = localX - a;
    const float total = float(timeline()->totalFrames);
    // With handles 10 wide, bounds 610 wide and 300 frames, the range 30..89 gives left 60 and
    // right 180 on a bar of 600. The start handle then covers 55 to 65 and the end handle 175 to
    // 185. The + 1 counts the last frame as part of the range.
    const float left = std::floor(float(timeline()->selectedStart) * width / total);
    const float right = std::floor(width * float(timeline()->selectedEnd + 1) / total);
    if (x < left - a)
        return LeftOfRange;
    if (x > right + b)
        return RightOfRange;
    // Tested before the end handle, so the start handle wins where a short range makes the two
    // overlap.
    if (x < left + a)
        return OnStartHandle;
    if (x > right - b)
        return OnEndHandle;
    return InsideRange;
}

float TimelineSelect::valueAt(float localX) const
{
    const float width = getBounds().getWidth();
    // Linear over the whole bounds: at width 200 and a total range of 0..300, x = 50 gives 75. A
    // position outside the bounds extrapolates, so callers limit the result themselves; zero width
    // gives the minimum.
    const float p = width > 0.0f ? localX / width : 0.0f;
    return totalRangeMin + p * (totalRangeMax - totalRangeMin);
}

void TimelineSelect::changed(const char* undoLabel)
{
    // The label is set before the callback, so it is already in place for whatever the callback
    // records. A null label leaves the current one alone.
    if (undoLabel && SetUndoHintHook)
        SetUndoHintHook(undoLabel);
    callback(this);
}

void TimelineSelect::mouseDown(MouseButton button, float x, float y, const Input&)
{
    if (button != Input::LMB || !getEnabled())
        return;
    makeLocalSpace(x, y);
    const float v = valueAt(x);
    // Beside the range or on a handle, that end jumps to the pointer at once and its flag lets
    // mouseDrag carry on from there. A press inside moves nothing yet.
    switch (findRegion(x)) {
    case LeftOfRange:
    case OnStartHandle:
        draggingStart = true;
        rangeStart = v;
        clampSelection();
        break;
    case RightOfRange:
    case OnEndHandle:
        draggingEnd = true;
        rangeEnd = std::min(v, totalRangeMax);
        break;
    case InsideRange:
        draggingRegion = true;
        break;
    }
    // Reported without a label; the labels come from mouseDrag.
    changed(nullptr);
}

void TimelineSelect::mouseDrag(MouseButton button, float x, float y, float dx, float, const Input&)
{
    if (button != Input::LMB)
        return;
    makeLocalSpace(x, y);
    const float v = valueAt(x);
    // A pointer too close to the other end is ignored, not clamped: with the end at 100 and a
    // minimum of 2, the start follows below 98 and otherwise stays where it was last put.
    if (draggingStart && v < rangeEnd - minimumSelectedRange) {
        rangeStart = std::max(totalRangeMin, v);
        changed("Set Playback Start");
    }
    if (draggingEnd && v > rangeStart + minimumSelectedRange) {
        rangeEnd = std::min(v, totalRangeMax);
        changed("Set Playback End");
    }
    if (draggingRegion) {
        const float width = getBounds().getWidth();
        // Uses the pointer's movement, not its position, so the range does not jump to the
        // pointer. At width 200 over 0..300, a dx of 10 moves it by 15.
        float d = width > 0.0f ? dx / width * (totalRangeMax - totalRangeMin) : 0.0f;
        // The range keeps its length and stays within the sequence.
        if (rangeStart + d < totalRangeMin)
            d = totalRangeMin - rangeStart;
        // The shift is cut, not the single end: 250..290 moved by 20 in a total of 300 becomes
        // 260..300.
        if (rangeEnd + d > totalRangeMax)
            d = totalRangeMax - rangeEnd;
        rangeStart += d;
        rangeEnd += d;
        changed("Adjust Playback Region");
    }
}

void TimelineSelect::mouseUp(MouseButton, float, float, const Input&)
{
    // The button is not examined: a release of any button ends every drag and gives back the
    // cursor.
    if (mCursorPushed) {
        WindowSystem::popMouseCursor();
        mCursorPushed = false;
    }
    draggingStart = draggingEnd = draggingRegion = false;
}

void TimelineSelect::mouseMove(float x, float y, float, float, const Input&)
{
    makeLocalSpace(x, y);
    // The old cursor is popped before the new one is pushed, so repeated moves never stack more
    // than one.
    if (mCursorPushed)
        WindowSystem::popMouseCursor();
    const Region region = findRegion(x);
    // Keeps the result of the push, so that a push that reports failure is not popped later.
    mCursorPushed = WindowSystem::pushMouseCursor(region == OnStartHandle || region == OnEndHandle
                                                      ? kRangeSelectResizeCursor
                                                      : kRangeSelectHandCursor);
}

void TimelineSelect::setMouseOver(bool over)
{
    // getMouseOver still holds the previous state here, which is why the base class is called
    // last. An entry that follows a mouseMove finds the cursor already pushed and adds no second
    // one.
    if (over && !getMouseOver() && !mCursorPushed)
        mCursorPushed = WindowSystem::pushMouseCursor(kRangeSelectResizeCursor);
    else if (!over && mCursorPushed) {
        WindowSystem::popMouseCursor();
        mCursorPushed = false;
    }
    Control::setMouseOver(over);
}

void TimelineSelect::drawSelf() const
{
    // The frame count and the rate are divisors below; the negated comparison rejects a NaN rate
    // as well.
    if (!timeline() || timeline()->totalFrames == 0 || !(timeline()->fps > 0.0f))
        return;
    const GUIRect& b = getBounds();
    const float a = leftHandleHalf(), c = rightHandleHalf();
    const GUIRect inner(b.getX0() + a + 1.0f, b.getY0(), b.getX1() - c - 1.0f, b.getY1());
    const float width = inner.getWidth(), height = inner.getHeight();
    const float total = float(timeline()->totalFrames);
    // The time scale comes from the frame count, so time marks line up with the range drawn in
    // frames: 300 frames at 30 fps span 10 s.
    const float seconds = total / timeline()->fps;
    if (mFrameTexture) {
        GUIDraw::begin(mFrameTexture.get());
        GUIDraw::stretchedFrameRect(inner, mFrameTexture->pointWidth(), mFrameTexture->pointHeight(), true);
        GUIDraw::end();
    }
    // The same mapping as in findRegion, apart from the one-point inset on each side, so the
    // handles appear where they can be grabbed. The two must change together.
    const float left = inner.getX0() + std::floor(float(timeline()->selectedStart) * width / total);
    const float right = inner.getX0() + std::floor(float(timeline()->selectedEnd + 1) * width / total);
    if (mRangeTexture) {
        GUIDraw::begin(mRangeTexture.get());
        GUIDraw::stretchedFrameRect(GUIRect(left, inner.getY0(), right, inner.getY1()), mRangeTexture->pointWidth(),
                                    mRangeTexture->pointHeight(), true);
        GUIDraw::end();
    }
    // The pressed look follows the drag flag, so it lasts until mouseUp.
    const GUITexture* leftHandle = draggingStart ? mLeftHandleClicked.get() : mLeftHandle.get();
    const GUITexture* rightHandle = draggingEnd ? mRightHandleClicked.get() : mRightHandle.get();
    const float middle = inner.getCenterY();
    if (leftHandle) {
        const float w = leftHandle->pointWidth(), h = mLeftHandle->pointHeight();
        rangeSelectDraw(leftHandle, GUIRect(left - w * 0.5f, middle - h * 0.5f, left + w * 0.5f, middle + h * 0.5f));
    }
    if (rightHandle) {
        const float w = rightHandle->pointWidth(), h = mRightHandle->pointHeight();
        rangeSelectDraw(rightHandle,
                        GUIRect(right - w * 0.5f, middle - h * 0.5f, right + w * 0.5f, middle + h * 0.5f));
    }
    // The cap is applied before the cast, so a very long sequence cannot exceed the int32_t range.
    const int32_t wholeSeconds = int32_t(std::min(std::trunc(timeline()->length), 1e6f));
    // Marks less than a point apart are left out, which also bounds the loop by the bar's width:
    // 600 points show 10 s but not 700 s.
    if (mSecondsTexture && wholeSeconds > 0 && width / float(wholeSeconds) >= 1.0f) {
        const float w = mSecondsTexture->pointWidth(), h = mSecondsTexture->pointHeight();
        for (int32_t i = 0; i < wholeSeconds; ++i) {
            // Over 600 points and 10 s the marks stand 60 points apart, starting at the bar's left
            // end.
            const float x = inner.getX0() + std::floor(float(i) * width / seconds);
            rangeSelectDraw(mSecondsTexture.get(),
                            GUIRect(x - w * 0.5f, middle - h * 0.5f, x + w * 0.5f, middle + h * 0.5f));
        }
    }
    if (mCursorTexture) {
        // currentTime makes the marker move in whole frames while the timeline is locked or
        // aligned, and smoothly otherwise. At 2.5 s of 10 s it stands 150 points into a bar of
        // 600.
        const float x = inner.getX0() + std::floor(width * timeline()->currentTime() / seconds);
        const float w = mCursorTexture->pointWidth();
        rangeSelectDraw(mCursorTexture.get(), GUIRect(x - w * 0.5f, inner.getY0(), x + w * 0.5f, inner.getY0() + height));
    }
}

}  // namespace qorv
