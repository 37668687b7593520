/*
 * Turns a press, its drags and the release into spaced points, passing each drag through up to
 * four stages: the rope, the average, the curve and the emitter. The viewport and canvas entry
 * points differ only in hook and callback, and meet in down, drag and up. mCurrent holds the
 * newest input, while mLast holds the press or the last point the emit hook accepted, which is
 * where straight stepping resumes. The curve runs one point behind its input, so a pause and a
 * release each have a step that draws the remainder.
 */
#include "paint/InputSmoother.h"

#include "core/Timer.h"
#include "paint/StrokePoint.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

float smootherDistance(const vec4& a, const vec4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Dropping z and w keeps the distances and averages built on the result two-dimensional, whatever
// the event carried there.
vec4 smootherPosition(const vec4& p) { return vec4{p.x, p.y, 0.0f, 0.0f}; }

// Curve control points closer than this give knot intervals too short to divide by.
constexpr float kSmootherShortestHandle = 0.1f;

}  // namespace

InputSmoother::DescribeFunction InputSmoother::DescribeHook = nullptr;
InputSmoother::CanvasDescribeFunction InputSmoother::CanvasDescribeHook = nullptr;
InputSmoother::EmitFunction InputSmoother::EmitHook = nullptr;
InputSmoother::DrawFunction InputSmoother::DrawHook = nullptr;

void InputSmoother::mouseDown(const VPInputParams& params, InputSmoothingParams smoothing)
{
    // Runs before the hook is asked, so the settings are taken over even if the event then cannot
    // be described.
    setParams(smoothing);
    if (!DescribeHook) {
        mPressed = true;
        return;
    }
    SmoothParams event;
    if (DescribeHook(params, event))
        down(event);
}

void InputSmoother::mouseDrag(const VPInputParams& params)
{
    if (!DescribeHook) {
        if (mCallback)
            mCallback(params, true);
        return;
    }
    SmoothParams event;
    // The press is tested here because drag has no such test, and tested first so that moves
    // outside a stroke never reach the hook.
    if (mPressed && DescribeHook(params, event))
        drag(event);
}

void InputSmoother::mouseUp(const VPInputParams& params)
{
    if (!DescribeHook) {
        mPressed = false;
        return;
    }
    SmoothParams event;
    if (DescribeHook(params, event))
        up(event);
}

void InputSmoother::canvasMouseDown(const CanvasInputParams& params, InputSmoothingParams smoothing)
{
    setParams(smoothing);
    if (!CanvasDescribeHook) {
        mPressed = true;
        return;
    }
    SmoothParams event;
    if (CanvasDescribeHook(params, event))
        down(event);
}

void InputSmoother::canvasMouseDrag(const CanvasInputParams& params)
{
    if (!CanvasDescribeHook) {
        if (mCanvasCallback)
            mCanvasCallback(params, true);
        return;
    }
    // As in the viewports, a drag without a press (or after a right-button press, which
    // starts nothing) has no stroke to continue.
    SmoothParams event;
    if (mPressed && CanvasDescribeHook(params, event))
        drag(event);
}

void InputSmoother::canvasMouseUp(const CanvasInputParams& params)
{
    if (!CanvasDescribeHook) {
        mPressed = false;
        return;
    }
    SmoothParams event;
    if (CanvasDescribeHook(params, event))
        up(event);
}

void InputSmoother::setParams(InputSmoothingParams smoothing)
{
    // A spacing of 0 would step forever; every range is the settings' own.
    smoothing.checkLimits();
    mParams = smoothing;
}

void InputSmoother::down(const SmoothParams& event)
{
    if (event.button == kRightButton)
        return;
    mIdleFrames = 0;
    mIdleTime = 0.0f;
    mMoved = false;
    // Clearing has to come before the two push_back calls below, which seed both lists with the
    // press position. Without that seed the curve would have no start point.
    reset();
    mCurrent = event;
    // emitTo measures from mLast, so the stroke starts at the press. The press itself emits no
    // point.
    mLast = event;
    mRopeEnd = smootherPosition(event.position);
    mPressed = true;
    mHistory.push_back(mRopeEnd);
    mSplinePoints.push_back(mRopeEnd);
}

void InputSmoother::drag(const SmoothParams& event)
{
    mMoved = true;
    mIdleFrames = 0;
    mIdleTime = 0.0f;
    // Compares with the previous event, so it must precede the assignment to mCurrent. Positions
    // from another viewport or button must not be averaged or joined by a curve with the new ones.
    if (event.button != mCurrent.button || event.viewport != mCurrent.viewport)
        reset();
    mCurrent = event;
    const vec4 pointer = smootherPosition(event.position);
    if (mParams.averaging == 1 && mParams.laziness == 0 && mParams.splineStrength == 0) {
        emitTo(pointer.x, pointer.y);
        return;
    }

    const float d = smootherDistance(mRopeEnd, pointer);
    const float rope = float(mParams.laziness);
    // Inside the rope's length the brush rests. With a laziness of 0 this also catches d == 0,
    // which keeps the division below defined.
    if (rope >= d)
        return;
    // Puts the rope end on the line to the pointer, exactly one rope length away. With a rope of
    // 20, an end at x 0 and the pointer at x 50, d is 50 and the new end is 50 - 50 * 0.4 = 30.
    mRopeEnd = pointer + (mRopeEnd - pointer) * (rope / d);
    mRopeEnd.z = mRopeEnd.w = 0.0f;
    vec4 point = mRopeEnd;

    if (mParams.averaging >= 2) {
        mHistory.insert(mHistory.begin(), mRopeEnd);
        const int32_t n = int32_t(mHistory.size());
        vec4 sum{0, 0, 0, 0};
        // Counts from the oldest entry, before the list is trimmed, so a full history averages the
        // positions up to the previous drag. While it is still short, the index stops at 0 and the
        // newest position fills the missing places: averaging 3 over positions 0 and 10 gives (0 +
        // 10 + 10) / 3.
        for (int32_t j = 1; j <= mParams.averaging; ++j)
            sum = sum + mHistory[size_t(std::max(0, n - j))];
        point = sum * (1.0f / float(mParams.averaging));
        while (mHistory.size() > size_t(mParams.averaging))
            mHistory.pop_back();
    }

    if (mParams.splineStrength > 0)
        submitSplinePoint(point);
    else
        emitTo(point.x, point.y);
}

void InputSmoother::up(const SmoothParams& event)
{
    if (event.button == kRightButton)
        return;
    // The stroke reaches where the button was let go (behind the rope when lazy): the
    // release's position is taken as a last drag, and the curve's trailing segment is
    // drawn. A stroke whose moves came as one or two events (a slow tick coalesces them)
    // painted next to nothing otherwise.
    if (mPressed) {
        // Only a release that moved, in the same viewport and with the same button, counts as a
        // drag. The curve must be flushed after that drag and before reset, which discards its
        // points.
        if (event.viewport == mCurrent.viewport && event.button == mCurrent.button &&
            smootherDistance(smootherPosition(event.position), smootherPosition(mCurrent.position)) > 0.0f)
            drag(event);
        flushCurve();
    }
    reset();
    mCurrent = event;
    mLast = event;
    mPressed = false;
}

void InputSmoother::animate() { animate(AppClock::Step); }

void InputSmoother::animate(float stepSeconds)
{
    const int32_t idleBefore = mIdleFrames;
    ++mIdleFrames;
    mIdleTime += stepSeconds;
    // idleBefore > 0 demands a second tick since the last drag, so one long tick right after a
    // move does not count as a pause. Clearing mMoved limits this to one catch-up until the next
    // drag.
    if (mPressed && mMoved && idleBefore > 0 && mIdleTime > kCatchUpSeconds) {
        catchUp();
        mMoved = false;
    }
}

void InputSmoother::catchUp()
{
    if (mParams.splineStrength <= 0 || mSplinePoints.size() < 4 ||
        !(smootherDistance(mSplinePoints[0], mSplinePoints[1]) > kSmootherShortestHandle))
        return;
    const vec4 resting = mSplinePoints[0];
    // The newest point is pulled back by 5% of the last segment and the true rest position is
    // queued behind it. The curve is drawn to the pulled-back point, and the short piece left over
    // keeps the next segment from having zero length.
    mSplinePoints[0] = resting * 0.95f + mSplinePoints[1] * 0.05f;
    submitSplinePoint(resting);
}

void InputSmoother::flushCurve()
{
    // Nothing is owed when the last emitted point already lies within the shortest handle of the
    // newest curve point.
    if (mParams.splineStrength <= 0 || mSplinePoints.size() < 2 ||
        !(smootherDistance(mSplinePoints[0], smootherPosition(mLast.position)) > kSmootherShortestHandle))
        return;
    // The newest point once more: the segment up to it is the one the curve still owes.
    submitSplinePoint(mSplinePoints[0]);
}

void InputSmoother::reset()
{
    mHistory.clear();
    mSplinePoints.clear();
}

bool InputSmoother::ropeFor(const Viewport* viewport, Rope& out) const
{
    // Compares with the viewport of mLast, the press or last accepted point. On false, out is left
    // untouched.
    if (!viewport || viewport != mLast.viewport || !mPressed || mParams.laziness <= 0 || mParams.hideRope)
        return false;
    out.end = mRopeEnd;
    out.pointer = smootherPosition(mCurrent.position);
    out.radius = float(mParams.laziness);
    return true;
}

void InputSmoother::drawOverlay(const Viewport* viewport) const
{
    Rope rope;
    if (DrawHook && ropeFor(viewport, rope))
        DrawHook(viewport, rope);
}

void InputSmoother::emit(float x, float y, bool last)
{
    if (!mCurrent.viewport || !EmitHook)
        return;
    // Works on a copy because the hook may alter the point. mLast changes only after the hook
    // accepts it, so during the call last() is still the previous point, and a refused point
    // leaves the start of the next step where it was.
    SmoothParams point = mCurrent;
    point.position = vec4{x, y, 0.0f, 0.0f};
    if (EmitHook(*this, point, last))
        mLast = point;
}

void InputSmoother::emitTo(float x, float y)
{
    // Copied up front, since each emit below moves mLast.
    const float fx = mLast.position.x, fy = mLast.position.y;
    const float dx = x - fx, dy = y - fy;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0.0f))
        return;
    const float spacing = float(mParams.spacing);
    const int32_t n = int32_t(std::ceil(length / spacing));
    for (int32_t i = 1; i <= n; ++i) {
        // The min shortens the final step so that it lands on the target: a length of 25 at
        // spacing 10 gives n = 3 and steps at 10, 20 and 25.
        const float along = std::min(float(i) * spacing, length) / length;
        emit(fx + dx * along, fy + dy * along, i == n);
    }
}

void InputSmoother::emitSpline(const vec4& q0, const vec4& q1, const vec4& q2, const vec4& q3)
{
    const float k = float(mParams.splineStrength) / 100.0f;
    // The strength scales the outer handles: at 100 they are the neighbouring points themselves,
    // and at lower values they are drawn in towards the segment's ends.
    vec4 c0 = q1 + (q0 - q1) * k;
    vec4 c3 = q2 + (q3 - q2) * k;
    const float len = smootherDistance(q2, q1);
    if (!(len > 0.0f))
        return;
    // Outer handles sitting on the segment's ends are moved off them along it.
    const vec4 nudge = (q2 - q1) * (1.0f / (len * len));
    if (smootherDistance(q1, c0) < kSmootherShortestHandle)
        c0 = c0 - nudge;
    if (smootherDistance(c3, q2) < kSmootherShortestHandle)
        c3 = c3 + nudge;

    const float spacing = float(mParams.spacing);
    // Samples about ten times per spacing, judged by the chord: a length of 40 at spacing 10 gives
    // dt = 0.025.
    const float dt = spacing / len / 10.0f;
    float travelled = 0.0f;
    vec4 previous = q1;
    for (int32_t i = 1; float(i) * dt < 1.0f; ++i) {
        const vec4 p = centripetalCatmullRom(c0, q1, q2, c3, float(i) * dt);
        travelled += smootherDistance(p, previous);
        previous = p;
        if (travelled >= spacing) {
            emit(p.x, p.y, false);
            // Keeps the overshoot, so that sampling error does not add up from point to point.
            travelled -= spacing;
        }
    }
    emit(q2.x, q2.y, true);
}

void InputSmoother::submitSplinePoint(const vec4& point)
{
    // The argument may be an element of this very list, as in flushCurve. Insert copes with that,
    // but the reference must not be read afterwards.
    mSplinePoints.insert(mSplinePoints.begin(), point);
    if (mSplinePoints.size() > 4)
        mSplinePoints.resize(4);
    const size_t c = mSplinePoints.size();
    // Short lists repeat their oldest point. With two points the segment's ends coincide and
    // nothing is drawn; with three, the first segment appears, its outer handle on the press
    // point.
    auto at = [&](size_t i) { return mSplinePoints[std::min(i, c - 1)]; };
    emitSpline(at(3), at(2), at(1), at(0));
}

}  // namespace qorv
