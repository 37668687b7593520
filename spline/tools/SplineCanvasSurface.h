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

    SplineCanvasSurface();
    ~SplineCanvasSurface();

    // The points of the mesh's triangles [first, end) at (u, v), in triangle order; false
    // from fn stops the walk. Triangles without texture coordinates or flat in texture
    // space hold none.
    void forEachPoint(const Mesh& mesh, float u, float v, uint32_t first, uint32_t end,
                      const Function<bool(const Point&)>& fn);
    // The same over the triangles of each sub-mesh in turn, in list order.
    void forEachHit(const std::vector<SubMeshSceneObject*>& submeshes, float u, float v,
                    const Function<bool(const Hit&)>& fn);

private:
    // A mesh without a token gets a grid for the one query.
    std::shared_ptr<const MeshUVGrid> gridOf(const Mesh& mesh);

    // By mesh token.
    std::map<uint64_t, std::shared_ptr<const MeshUVGrid>> grids;
};

}  // namespace qorv
