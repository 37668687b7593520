// The painting tools' road from the 2D canvas to the stroke engine: a stroke at the UV
// under the pointer, its drags smoothed as the viewports' are.
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The engine's event at a UV of the canvas; `hit` receives the mesh point under it, which
// brushes projected onto the meshes paint at.
LayerPainter::CanvasInput canvasInput(const CanvasInputParams& params, float u, float v,
                                      const Input::StylusState& stylus, SurfaceContact& hit)
{
    LayerPainter::CanvasInput input;
    input.u = u;
    input.v = v;
    input.button = 1;
    input.stylus = stylus;
    if (VPToolPaintBase::CanvasContactAtHook && VPToolPaintBase::CanvasContactAtHook(params, vec2(u, v), hit))
        input.hit = &hit;
    return input;
}

}  // namespace

void (*VPToolPaintBase::DrawCanvasLinePreviewHook)(const vec2& from, const vec2& to,
                                                   const CanvasDrawParams& params) = nullptr;
VPToolPaintBase::CanvasUVAtFunction VPToolPaintBase::CanvasUVAtHook = nullptr;
VPToolPaintBase::CanvasPointAtFunction VPToolPaintBase::CanvasPointAtHook = nullptr;
VPToolPaintBase::CanvasUVToClipFunction VPToolPaintBase::CanvasUVToClipHook = nullptr;
VPToolPaintBase::CanvasInputUVToClipFunction VPToolPaintBase::CanvasInputUVToClipHook = nullptr;
VPToolPaintBase::CanvasContactFunction VPToolPaintBase::CanvasContactHook = nullptr;
VPToolPaintBase::CanvasContactAtFunction VPToolPaintBase::CanvasContactAtHook = nullptr;

bool VPToolPaintBase::canvasPressEvent(const EventInfo& e, const vec2& uv, const CanvasInputParams& params,
                                       const Input::StylusState& stylus)
{
    mViewport = e.viewport;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    if (mLineMode && lastPosValid() && e.viewport == lastViewport()) {
        const vec4& last = lastStrokePos();
        if (canvasDrawLine(vec2(last.x, last.y), uv, e, params, stylus) == 0 && !canvasStrokePress(params, uv.x, uv.y, stylus))
            return false;
    } else if (!canvasStrokePress(params, uv.x, uv.y, stylus)) {
        return false;
    }
    lastStrokePos() = vec4(uv.x, uv.y, 0, 0);
    lastPosValid() = true;
    return true;
}

void VPToolPaintBase::canvasDragEvent(EventInfo e, vec2 uv, const CanvasInputParams& params,
                                      const Input::StylusState& stylus, bool defer)
{
    mViewport = e.viewport;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    if (mLineMode) {
        constrainPoint(e.x, e.y);
        vec2 kept;
        if (CanvasUVAtHook && CanvasUVAtHook(params, e.x, e.y, kept) && std::isfinite(kept.x) &&
            std::isfinite(kept.y))
            uv = kept;
    }
    canvasStrokeDrag(params, uv.x, uv.y, stylus, defer);
}

void VPToolPaintBase::canvasReleaseEvent(const EventInfo& e, const vec2& uv)
{
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    if (e.button != 1)
        return;
    lastViewport() = e.viewport;
    const vec2 end = mPressed && mStarted ? mCanvasLastUV : uv;
    if (std::isfinite(end.x) && std::isfinite(end.y)) {
        lastStrokePos() = vec4(end.x, end.y, 0, 0);
        lastPosValid() = true;
    }
}

void VPToolPaintBase::canvasMoveEvent(const EventInfo& e, const vec2& uv)
{
    mViewport = e.viewport;
    checkShift((e.modifiers & 1u) != 0, vec4(e.x, e.y, 0, 0));
    mCanvasHoverUV = uv;
    mCanvasHover = e.viewport;
}

bool VPToolPaintBase::canvasLinePreview(const void* canvas, vec2& from, vec2& to) const
{
    const vec4& last = lastStrokePos();
    const bool atOrigin = last.x == 0.0f && last.y == 0.0f;
    if (!canvas || !mLineMode || !lastPosValid() || atOrigin || mPressed || painter().strokeIsActive() ||
        canvas != lastViewport() || canvas != mViewport || canvas != mCanvasHover)
        return false;
    from = vec2(last.x, last.y);
    to = mCanvasHoverUV;
    return std::isfinite(to.x) && std::isfinite(to.y);
}

int VPToolPaintBase::canvasDrawLine(const vec2& from, const vec2& to, const EventInfo& e,
                                    const CanvasInputParams& params, const Input::StylusState& stylus)
{
    if (e.viewport != lastViewport() || e.viewport != mViewport)
        return 0;
    const vec2 gap(to.x - from.x, to.y - from.y);
    if (!(length(gap) >= 1e-4f) || !CanvasPointAtHook)
        return 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!CanvasPointAtHook(params, from, x0, y0) || !CanvasPointAtHook(params, to, x1, y1))
        return 0;
    if (painter().strokeIsActive())
        canvasStrokeRelease();
    // A far-off end would ask for millions of samples: no more than one per 10 points of
    // the canvas's diagonal.
    const float distance = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const float cap = std::sqrt(e.width * e.width + e.height * e.height) / 10.0f;
    const float steps = std::min(distance / 10.0f, cap);
    const int n = std::isfinite(steps) && steps > 0.0f ? int(steps) : 0;
    if (!canvasStrokePress(params, from.x, from.y, stylus))
        return 0;
    const int count = n + 2;
    for (int i = 1; i <= count; ++i) {
        const float t = float(i) / float(count);
        canvasStrokeDrag(params, from.x + gap.x * t, from.y + gap.y * t, stylus, i < count);
    }
    return mStarted ? count : 0;
}

void VPToolPaintBase::takeCanvasView(const CanvasInputParams& params)
{
    // A view taken in a 3D viewport (and its screen-mode matrices) is no canvas stroke's.
    painter().clearScreenView();
    float scaleBias[4];
    if (!CanvasInputUVToClipHook || !CanvasInputUVToClipHook(params, scaleBias))
        return;
    // clip = uv * (sx, sy) + (bx, by), as a view-projection of the point (u, v, 0).
    matrix view;
    view.m[0] = scaleBias[0];
    view.m[5] = scaleBias[1];
    view.m[12] = scaleBias[2];
    view.m[13] = scaleBias[3];
    painter().setScreenView(view);
}

bool VPToolPaintBase::canvasStrokePress(const CanvasInputParams& params, float u, float v,
                                        const Input::StylusState& stylus)
{
    if (!std::isfinite(u) || !std::isfinite(v) || !strokePress(nullptr, stylus))
        return false;
    takeCanvasView(params);
    LayerPainter& engine = painter();
    engine.setDabSpacing(dabSpacing());
    updateDataWhenHit();
    SurfaceContact hit;
    engine.onCanvasClick(canvasInput(params, u, v, stylus, hit));
    mCanvasLastUV = vec2(u, v);
    // A press the engine could not place (a brush projected onto the meshes, beside every
    // island) starts no stroke: the release then leaves no undo step.
    mStarted = engine.strokeIsActive();
    return true;
}

void VPToolPaintBase::canvasStrokeDrag(const CanvasInputParams& params, float u, float v,
                                       const Input::StylusState& stylus, bool defer)
{
    if (mPressed && mStarted) {
        takeCanvasView(params);
        SurfaceContact hit;
        painter().onCanvasDrag(canvasInput(params, u, v, stylus, hit), defer);
        mCanvasLastUV = vec2(u, v);
    }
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
    if (mAdjustKey && !painter().strokeIsActive()) {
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
    return canvasPressEvent(e, uv, params, e.stylus);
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
        canvasDragEvent(e, uv, params, e.stylus, !last);
}

void VPToolLayerPainter::canvasMouseUp(const CanvasInputParams& params)
{
    if (mAdjusting) {
        mAdjusting = false;
        return;
    }
    // The smoother's release brings the stroke to where the button was let go.
    mSmoother.canvasMouseUp(params);
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (CanvasDescribeHook && CanvasDescribeHook(params, e, uv))
        canvasReleaseEvent(e, uv);
    canvasStrokeRelease();
}

void VPToolLayerPainter::canvasMouseMove(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return;
    canvasMoveEvent(e, uv);
    // The brush outline follows the surface point under the pointer, as in the 3D views;
    // beside every island there is none. The point comes from the canvas's pick image: a
    // move must not walk every triangle.
    SurfaceContact contact;
    const bool hit = LayerProject::selected && CanvasContactHook && CanvasContactHook(params, contact);
    setHover(e.viewport, hit ? &contact : nullptr);
    mHoverOnCanvas = true;
}

void VPToolLayerPainter::mouseLeaveViewport(Viewport* viewport)
{
    // The canvas shows the outline only while the pointer is over it.
    if (mHoverOnCanvas && viewport == mHoverViewport) {
        mHoverHit = false;
        mOverlayReady = false;
    }
    VPToolPaintBase::mouseLeaveViewport(viewport);
}

void VPToolLayerPainter::drawCanvasOverlay(const CanvasDrawParams& params)
{
    Viewport* canvas = CanvasViewportHook ? CanvasViewportHook(params) : nullptr;
    vec2 from, to;
    if (!(mAdjustKey && !isStroking()) && DrawCanvasLinePreviewHook && canvasLinePreview(canvas, from, to))
        DrawCanvasLinePreviewHook(from, to, params);
    // The brush at the pointer, until a stroke lays the real thing.
    float scaleBias[4] = {};
    if (canvas && mOverlayReady && mHoverHit && mHoverOnCanvas && canvas == mHoverViewport && !isStroking() &&
        !painter().strokeIsActive() && !mAdjustKey && CanvasUVToClipHook && CanvasUVToClipHook(params, scaleBias))
        painter().drawBrushPreview(scaleBias, canvas);
    if (CanvasViewportHook)
        mSmoother.drawOverlay(canvas);
}

}  // namespace qorv
