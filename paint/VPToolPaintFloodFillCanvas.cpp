// The flood fill on the 2D canvas: the click's UV is looked up among the triangles of
// the project's meshes on that tile (a fill floods from a triangle), then the fill runs
// as from a viewport, without the viewport's culling.
#include "paint/VPToolPaintFloodFill.h"

#include "geometry/MeshEditor.h"
#include "paint/PaintStroke.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

namespace {

constexpr uint32_t kCanvasFillLeftButton = 1;
constexpr uint32_t kCanvasFillAlt = 4u;

}  // namespace

bool VPToolPaintFloodFill::canvasContactAt(LayerProject& project, const vec2& uv, SurfaceContact& contact)
{
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y) || uv.x < 0.0f || uv.y < 0.0f)
        return false;
    const UDIMTile tile = project.options.tmode == LayerProject::kTileModeSingle
                              ? UDIMTile{0, 0}
                              : UDIMTile{int32_t(std::floor(uv.x)), int32_t(std::floor(uv.y))};
    for (SubMeshSceneObject* sub : project.linkedMeshes.getTileMeshes(tile)) {
        MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
        if (!parent || !parent->getMesh())
            continue;
        const SmartReference<Mesh> mesh = parent->getMesh();
        const SubMeshIndexRange& range = sub->getIndexRange();
        if (range.indexCount == 0)
            continue;
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::uvCastSingle(mesh, vec4(uv.x, uv.y, 0.0f, 0.0f), range.firstIndex, range.indexCount);
        if (!hit.hit)
            continue;
        contact = SurfaceContact();
        contact.subMesh = sub;
        contact.uv = vec4(uv.x, uv.y, 0.0f, 0.0f);
        contact.triIndex = int64_t(range.firstIndex / 3) + int64_t(hit.triangle);
        contact.hitBary = vec4(hit.weights[0], hit.weights[1], hit.weights[2], 0.0f);
        const vec4 local =
            PaintStroke::getHitPosition(sub, contact.triIndex, vec3(hit.weights[0], hit.weights[1], hit.weights[2]));
        contact.hitPos = sub->getWorldTransform().mulPoint(vec4(local.x, local.y, local.z, 1.0f));
        return true;
    }
    return false;
}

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
    const bool onMesh = project && canvasContactAt(*project, uv, hit);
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
