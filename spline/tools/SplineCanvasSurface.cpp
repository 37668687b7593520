/*
 * Finds where a UV position lies on the meshes, going through the triangles whose texture
 * coordinates cover it. forEachHit turns each submesh's index range into triangles and moves the
 * position into the submesh's cell, forEachPoint tests the candidates from the mesh's cached grid,
 * and each point found goes to the callback in local and world space. A callback that returns
 * false ends the search.
 */
#include "spline/tools/SplineCanvasSurface.h"

#include "geometry/Mesh.h"
#include "geometry/MeshEditor.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/MeshUVGrid.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "viewport/ViewportCanvas.h"

#include <cmath>

namespace qorv {

namespace {

// A coordinate on a shared edge belongs to both triangles: the first one met takes it.
constexpr float kEdgeSlack = -1e-5f;

// Grids of this many meshes are kept at most; the canvas shows a project's few meshes.
constexpr size_t kKeptGrids = 8;

}  // namespace

SplineCanvasSurface::SplineCanvasSurface() = default;
SplineCanvasSurface::~SplineCanvasSurface() = default;

// The token stands for the mesh's state, so a changed mesh misses the cache. Token 0 is not
// cached: such a mesh gets a new grid on each call.
std::shared_ptr<const MeshUVGrid> SplineCanvasSurface::gridOf(const Mesh& mesh)
{
    if (mesh.token == 0)
        return std::make_shared<const MeshUVGrid>(mesh);
    if (const auto found = grids.find(mesh.token); found != grids.end())
        return found->second;
    // Another mesh, or this one changed: the grids of meshes long gone are dropped.
    if (grids.size() >= kKeptGrids)
        grids.clear();
    return grids[mesh.token] = std::make_shared<const MeshUVGrid>(mesh);
}

void SplineCanvasSurface::forEachPoint(const Mesh& mesh, float u, float v, uint32_t first, uint32_t end,
                                       const Function<bool(const Point&)>& fn)
{
    if (!std::isfinite(u) || !std::isfinite(v) || first >= end)
        return;
    // Holding this reference keeps the grid alive for the walk even if the callback searches again
    // and the cache is cleared.
    const std::shared_ptr<const MeshUVGrid> grid = gridOf(mesh);
    grid->forEachCandidate(u, v, [&](uint32_t k) {
        // The grid covers the whole mesh, so triangles outside the asked range are passed over;
        // returning true goes on to the next candidate.
        if (k < first || k >= end)
            return true;
        const float* positions[3] = {};
        const float* texCoords[3] = {};
        if (!MeshEditor::getTriangle(&mesh, k, positions, texCoords) || !positions[0] || !positions[1] ||
            !positions[2] || !texCoords[0] || !texCoords[1] || !texCoords[2])
            return true;
        float w[3];
        if (!ViewportCanvas::uvToBarycentric(u, v, texCoords[0], texCoords[1], texCoords[2], w[0], w[1], w[2]) ||
            w[0] < kEdgeSlack || w[1] < kEdgeSlack || w[2] < kEdgeSlack)
            return true;
        Point p;
        p.triangle = k;
        for (int c = 0; c < 3; ++c)
            p.local[c] = w[0] * positions[0][c] + w[1] * positions[1][c] + w[2] * positions[2][c];
        p.local.w = 1.0f;
        return fn(p);
    });
}

void SplineCanvasSurface::forEachHit(const std::vector<SubMeshSceneObject*>& submeshes, float u, float v,
                                     const Function<bool(const Hit&)>& fn, const CellOf& cellOf)
{
    // forEachPoint returns nothing, so this flag carries the callback's stop out to the submesh
    // loop.
    bool going = true;
    for (SubMeshSceneObject* sub : submeshes) {
        const Mesh* mesh = sub ? sub->getMesh() : nullptr;
        if (!going || !mesh)
            continue;
        const SubMeshIndexRange& range = sub->getIndexRange();
        // The range counts indices, three to a triangle: first index 30 with 12 indices gives
        // triangles 10 to 13, end being 14.
        const uint32_t first = range.firstIndex / 3, end = (range.firstIndex + range.indexCount) / 3;
        const matrix toWorld = sub->getWorldTransform();
        const vec2 cell = cellOf ? cellOf(sub) : vec2(0.0f, 0.0f);
        // For a submesh in cell (1, 0), canvas u 1.25 looks up the mesh at 0.25.
        forEachPoint(*mesh, u - cell.x, v - cell.y, first, end, [&](const Point& p) {
            Hit hit;
            static_cast<Point&>(hit) = p;
            hit.submesh = sub;
            hit.world = toWorld.mulPoint(p.local);
            hit.world.w = 1.0f;
            going = fn(hit);
            return going;
        });
    }
}

vec2 splineCanvasSetCell(const SubMeshSceneObject* submesh)
{
    const LayerProject* project = LayerProject::selected;
    UDIMTile cell;
    // Without a submesh, a selected project or a cell for the material, (0, 0) leaves the position
    // unshifted.
    if (!submesh || !project || !project->getSetCellForMaterial(submesh->getMaterial(), cell))
        return vec2(0.0f, 0.0f);
    return vec2(float(cell.u), float(cell.v));
}

}  // namespace qorv
