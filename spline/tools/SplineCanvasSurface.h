#pragma once
// Where a texture coordinate of a 2D canvas lies on the meshes: every triangle whose
// texture triangle holds it, with the surface point there. A surface spline's points
// are surface points, so a press or a drag on its canvas finds them this way; the
// triangles come from a grid over each mesh's texture space, kept while the mesh's
// change token stays, because the pointer asks on every move.
//
// Main thread only.

#include "core/Function.h"
#include "core/Math.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

class Mesh;
class MeshUVGrid;
class SubMeshSceneObject;

class SplineCanvasSurface {
public:
    // A surface point: its triangle (of the whole mesh) and its position in the mesh's frame.
    struct Point {
        uint32_t triangle = 0;
        vec4 local{0.0f, 0.0f, 0.0f, 1.0f};
    };
    // A surface point of a sub-mesh a canvas shows, also in the world.
    struct Hit : Point {
        SubMeshSceneObject* submesh = nullptr;
        vec4 world{0.0f, 0.0f, 0.0f, 1.0f};
    };
    // The texture coordinates of a sub-mesh a canvas shows at (u, v) are (u, v) less the
    // cell of its texture set (see splineCanvasSetCell).
    using CellOf = Function<vec2(const SubMeshSceneObject*)>;

    SplineCanvasSurface();
    ~SplineCanvasSurface();

    // The points of the mesh's triangles [first, end) at (u, v), in triangle order; false
    // from fn stops the walk. Triangles without texture coordinates or flat in texture
    // space hold none.
    void forEachPoint(const Mesh& mesh, float u, float v, uint32_t first, uint32_t end,
                      const Function<bool(const Point&)>& fn);
    // The same over the triangles of each sub-mesh in turn, in list order, (u, v) being
    // where the canvas shows them (each sub-mesh's cell taken off).
    void forEachHit(const std::vector<SubMeshSceneObject*>& submeshes, float u, float v,
                    const Function<bool(const Hit&)>& fn, const CellOf& cellOf);

private:
    // A mesh without a token gets a grid for the one query.
    std::shared_ptr<const MeshUVGrid> gridOf(const Mesh& mesh);

    // By mesh token.
    std::map<uint64_t, std::shared_ptr<const MeshUVGrid>> grids;
};

// Where the canvas lays a sub-mesh's texture coordinates out: when the selected project
// keeps one texture set a material, each set's square stands in its own cell of a grid,
// (cell u, cell v) texture units from the origin; (0, 0) in the other tile modes and for a
// material no set takes.
vec2 splineCanvasSetCell(const SubMeshSceneObject* submesh);

}  // namespace qorv
