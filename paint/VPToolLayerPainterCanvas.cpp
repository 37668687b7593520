// The painting tools' road from the 2D canvas to the stroke engine: a stroke at the UV
// under the pointer, its drags smoothed as the viewports' are.
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"

#include <cmath>

namespace qorv {

namespace {

// The canvas reports no pen: its strokes take a mouse's full pressure.
Input::StylusState canvasStylus()
{
    Input::StylusState stylus;
    stylus.pressure = 1.0f;
    return stylus;
}

LayerPainter::CanvasInput canvasInput(float u, float v, const Input::StylusState& stylus)
{
    LayerPainter::CanvasInput input;
    input.u = u;
    input.v = v;
    input.button = 1;
    input.stylus = stylus;
    return input;
}

}  // namespace

bool VPToolPaintBase::canvasStrokePress(float u, float v, const Input::StylusState& stylus)
{
    if (!std::isfinite(u) || !std::isfinite(v) || !strokePress(nullptr, stylus))
        return false;
    LayerPainter& engine = painter();
    updateDataWhenHit();
    engine.onCanvasClick(canvasInput(u, v, stylus));
    // A brush the canvas cannot place (not in UV projection) starts no stroke: the
    // release then leaves no undo step.
    mStarted = engine.strokeActive();
    return true;
}

void VPToolPaintBase::canvasStrokeDrag(float u, float v, const Input::StylusState& stylus, bool defer)
{
    if (mPressed && mStarted)
        painter().onCanvasDrag(canvasInput(u, v, stylus), defer);
}

void VPToolPaintBase::canvasStrokeRelease()
{
    if (mPressed && mStarted)
        painter().onCanvasRelease();
    endStroke();
}

bool VPToolLayerPainter::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return false;
    mShortcutButton = 0;
    if (mAdjustKey && !painter().strokeActive()) {
        if (e.button != 1)
            return false;
        beginStencilRotation();
        mAdjustX = e.x;
        mAdjustY = e.y;
        return true;
    }
    if (e.button != 1)
        return false;
    mSmoother.canvasMouseDown(params, brush().smoothing);
    return canvasStrokePress(uv.x, uv.y, canvasStylus());
}

void VPToolLayerPainter::canvasMouseDrag(const CanvasInputParams& params)
{
    if (mAdjusting) {
        EventInfo e;
        vec2 uv(0.0f, 0.0f);
        if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
            return;
        const float s = (e.x - mAdjustX) + (e.y - mAdjustY);
        mAdjustX += std::trunc(s);
        stencilRotationDrag(s);
        return;
    }
    mTap = false;
    mSmoother.canvasMouseDrag(params);
}

void VPToolLayerPainter::onCanvasDrag(const CanvasInputParams& params, bool last)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (CanvasDescribeHook && CanvasDescribeHook(params, e, uv))
        canvasStrokeDrag(uv.x, uv.y, canvasStylus(), !last);
}

void VPToolLayerPainter::canvasMouseUp(const CanvasInputParams& params)
{
    if (mAdjusting) {
        mAdjusting = false;
        return;
    }
    // The smoother's release brings the stroke to where the button was let go.
    mSmoother.canvasMouseUp(params);
    canvasStrokeRelease();
}

}  // namespace qorv
