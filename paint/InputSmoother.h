#pragma once
// Stands between a painting tool and the stroke engine: the raw pointer events of one
// press, drag and release become smoothed, evenly spaced points. The brush hangs on a
// rope behind the pointer (a lazy mouse), may be averaged over recent rope positions,
// and is stepped along straight lines or along a centripetal Catmull-Rom curve. Each
// point goes to the owner's callback as a complete input event of its viewport, as if
// the pointer had been there; the flag is true on the last point of one input event
// (or of one catch-up while the pointer rests, or of the release, which draws what the
// curve still trails).
//
// The smoother itself works in viewport pixels. Turning a viewport's event into a
// SmoothParams, and an emitted point back into the viewport's event, is the viewports'
// business (DescribeHook, EmitHook), as is drawing the rope (DrawHook).
//
// A plain member of its tool; main thread only.

#include "app/Input.h"
#include "core/Function.h"
#include "core/Vector.h"
#include "paint/InputSmoothingParams.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Viewport;
struct CanvasInputParams;
struct VPInputParams;

class InputSmoother {
public:
    struct SmoothParams {
        Viewport* viewport = nullptr;
        vec4 position{0, 0, 0, 0};  // local pixels; z and w stay 0
        uint32_t button = 0;        // 0 none, 1 left, 2 middle, 3 right
        Input::StylusState stylus{1, 1.0f, 0.0f, 0.0f, 0.0f};
    };
    // What the rope overlay shows, in the viewport's pixels.
    struct Rope {
        vec4 end{0, 0, 0, 0};
        vec4 pointer{0, 0, 0, 0};
        float radius = 0.0f;
    };
    static constexpr uint32_t kRightButton = 3;
    // Pauses longer than this draw the curve segment trailing the pointer.
    static constexpr float kCatchUpSeconds = 0.25f;

    // A viewport event as the smoother keeps it; false for an event it cannot describe.
    using DescribeFunction = bool (*)(const VPInputParams& params, SmoothParams& out);
    // The same for a 2D canvas event (its canvas, position in the canvas, button).
    using CanvasDescribeFunction = bool (*)(const CanvasInputParams& params, SmoothParams& out);
    // Builds the viewport's input event for `point` (the previous one being
    // smoother.last()) and hands it to the matching callback; false when the viewport is
    // of a kind that takes no points. The hook may complete the point's button and
    // stylus from the event it built.
    using EmitFunction = bool (*)(InputSmoother& smoother, SmoothParams& point, bool last);
    using DrawFunction = void (*)(const Viewport* viewport, const Rope& rope);
    static DescribeFunction DescribeHook;
    static CanvasDescribeFunction CanvasDescribeHook;
    static EmitFunction EmitHook;
    static DrawFunction DrawHook;

    InputSmoother() = default;
    explicit InputSmoother(Function<void(const VPInputParams&, bool)> callback) : mCallback(std::move(callback)) {}

    // The tool's input, through DescribeHook. The parameters are kept in range. While no
    // viewport describes its events (no DescribeHook), a press and a release only mark
    // the stroke held and every drag goes to the callback at once, as the last of its
    // batch: painting works unsmoothed.
    void mouseDown(const VPInputParams& params, InputSmoothingParams smoothing);
    void mouseDrag(const VPInputParams& params);
    void mouseUp(const VPInputParams& params);
    // The 2D canvas's input, through CanvasDescribeHook; its points go to mCanvasCallback.
    // Without the hook the canvas is unsmoothed as above.
    void canvasMouseDown(const CanvasInputParams& params, InputSmoothingParams smoothing);
    void canvasMouseDrag(const CanvasInputParams& params);
    void canvasMouseUp(const CanvasInputParams& params);

    // The steps in the smoother's own terms. `drag` does not test for a press.
    void setParams(InputSmoothingParams smoothing);
    void down(const SmoothParams& event);
    void drag(const SmoothParams& event);
    void up(const SmoothParams& event);
    // Once per application tick, with that tick's length in seconds (the clock's step
    // for the plain form).
    void animate();
    void animate(float stepSeconds);
    void reset();
    // Draws the rope into `viewport` while a lazy stroke is held there.
    void drawOverlay(const Viewport* viewport) const;
    bool ropeFor(const Viewport* viewport, Rope& out) const;

    void emit(float x, float y, bool last);
    void emitTo(float x, float y);
    void emitSpline(const vec4& q0, const vec4& q1, const vec4& q2, const vec4& q3);
    void submitSplinePoint(const vec4& point);

    const SmoothParams& current() const { return mCurrent; }
    const SmoothParams& last() const { return mLast; }
    const InputSmoothingParams& params() const { return mParams; }
    const vec4& ropeEnd() const { return mRopeEnd; }
    bool pressed() const { return mPressed; }
    bool isDown() const { return mPressed; }
    const InputSmoothingParams& smoothing() const { return mParams; }

    Function<void(const VPInputParams&, bool)> mCallback;
    Function<void(const CanvasInputParams&, bool)> mCanvasCallback;

private:
    void catchUp();
    // Draws the curve's trailing segment up to its newest point (the release's).
    void flushCurve();

    int32_t mIdleFrames = 0;
    float mIdleTime = 0.0f;
    SmoothParams mCurrent;
    SmoothParams mLast;
    std::vector<vec4> mHistory;       // newest first
    std::vector<vec4> mSplinePoints;  // newest first, at most 4
    InputSmoothingParams mParams{5, 10, 100, 10, false};
    vec4 mRopeEnd{0, 0, 0, 0};
    bool mPressed = false;
    bool mMoved = false;
};

}  // namespace qorv
