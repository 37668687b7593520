// The flood fill on the 2D canvas: the click's UV is looked up among the triangles of
// the project's meshes on that tile (a fill floods from a triangle,
// VPToolPaintSelect::canvasContactAt), then the fill runs as from a viewport, without
// the viewport's culling.
#include "paint/VPToolPaintFloodFill.h"

#include "paint/VPToolPaintSelect.h"

#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

namespace {

constexpr uint32_t kCanvasFillLeftButton = 1;
constexpr uint32_t kCanvasFillAlt = 4u;

}  // namespace

bool VPToolPaintFloodFill::canvasMouseDown(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return false;
    mLastX = e.x;
    mLastY = e.y;
    if (e.button != kCanvasFillLeftButton || (e.modifiers & kCanvasFillAlt))
        return false;
    LayerProject* project = LayerProject::selected;
    SurfaceContact hit;
    const bool onMesh = project && VPToolPaintSelect::canvasContactAt(*project, uv, hit);
    return press(onMesh ? &hit : nullptr, e.button, e.modifiers, true);
}

void VPToolPaintFloodFill::canvasMouseDrag(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    if (!filling || !CanvasDescribeHook || !CanvasDescribeHook(params, e, uv))
        return;
    const float dx = e.x - mLastX, dy = e.y - mLastY;
    mLastX = e.x;
    mLastY = e.y;
    if (e.button != kCanvasFillLeftButton || (e.modifiers & kCanvasFillAlt))
        return;
    // Canvas points count from the lower left, as the viewports' pixels do.
    dragBy(dx, -dy, e.modifiers);
}

void VPToolPaintFloodFill::canvasMouseUp(const CanvasInputParams& params)
{
    EventInfo e;
    vec2 uv(0.0f, 0.0f);
    const bool described = CanvasDescribeHook && CanvasDescribeHook(params, e, uv);
    if (filling && (!described || (e.button == kCanvasFillLeftButton && !(e.modifiers & kCanvasFillAlt))))
        finalizeFloodFill();
    filling = false;
}

}  // namespace qorv
