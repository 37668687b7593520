// The gradient tool's end points over a 3D viewport or a 2D canvas: the line from start
// to end in mid grey, then a dark cross at each end, two 10-point arms along and across
// the gradient.
#include "paint/VPToolPaintGradient.h"
#include "paint/viewtools/VPToolBrushSymmetry.h"
#include "render/VPDrawParams.h"
#include "scene/Editor.h"
#include "viewport/QuickDraw.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportCanvasParams.h"

namespace qorv {

namespace {

void gradientDrawEndPointsAt(const vec4& start, const vec4& end)
{
    QuickDraw draw(QuickDraw::Raster);
    draw.depthMode = 0;
    draw.lineWidth = 2.0f;
    draw.color = vec4(0.5f, 0.5f, 0.5f, 1.0f);
    draw.begin(QuickDraw::Lines);
    draw.vertex(start.x, start.y, 0.0f);
    draw.vertex(end.x, end.y, 0.0f);
    draw.end();
    const vec4 p = VPToolPaintGradient::endPointArm(start, end);
    const vec4 q(p.y, -p.x, 0.0f, 0.0f);
    draw.color = vec4(0.25f, 0.25f, 0.25f, 1.0f);
    draw.begin(QuickDraw::Lines);
    for (const vec4& at : {start, end}) {
        draw.vertex(at.x - p.x, at.y - p.y, 0.0f);
        draw.vertex(at.x + p.x, at.y + p.y, 0.0f);
        draw.vertex(at.x - q.x, at.y - q.y, 0.0f);
        draw.vertex(at.x + q.x, at.y + q.y, 0.0f);
    }
    draw.end();
}

void gradientDrawEndPoints(const vec4& start, const vec4& end, const VPDrawParams&)
{
    gradientDrawEndPointsAt(start, end);
}

// A canvas gradient keeps its ends in UV: they are placed where the canvas shows them now.
void gradientDrawCanvasEndPoints(VPToolPaintGradient& tool, const CanvasDrawParams& params)
{
    const ViewportCanvas* canvas = params.viewport;
    const void* mouseover = Editor::Main ? static_cast<const void*>(Editor::Main->getMouseoverViewport()) : nullptr;
    if (!canvas || !tool.showsEndPoints(canvas, mouseover, tool.is2D))
        return;
    gradientDrawEndPointsAt(canvas->uvToLocal(tool.startUV.x, tool.startUV.y),
                            canvas->uvToLocal(tool.endUV.x, tool.endUV.y));
}

}  // namespace

void registerGradientDrawing()
{
    VPToolPaintGradient::DrawEndPointsHook = &gradientDrawEndPoints;
    VPToolPaintGradient::DrawCanvasEndPointsHook = &gradientDrawCanvasEndPoints;
}

}  // namespace qorv
