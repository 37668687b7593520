#pragma once
// A debugging aid for the surface crawler: a clicked triangle's UV island, the
// island's border triangles and the clicked texel, and a crawl across the
// surface by a UV offset from the clicked point, as geometry a drawer can show
// over the 2D canvas or the 3D viewport. Process-wide state (there is one
// developer and one click); main thread only. Nothing in the program calls it.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SurfaceCrawlVis {
public:
    // A click on the canvas at `uv` on `triangle` of `mesh` (triangle -1: no
    // triangle there) with the selected project's texture size. Warns what was
    // clicked and collects the triangle's island (over edges whose neighbour
    // shares both vertices) and the island's border triangles.
    static void mouseClick(const SmartReference<Mesh>& mesh, int64_t triangle, const vec2& uv, uint32_t textureWidth,
                           uint32_t textureHeight);
    // The right button: mouse moves stop updating the offset.
    static void rightClick() { sFollowMouse = false; }
    // A move on the canvas: the offset from the clicked UV, while allowed.
    static void mouseMove(const vec2& uv);

    // The surface position of the point at fraction f along edge `edge` (corner
    // edge to edge + 1) of a triangle, and back from a UV on that edge.
    static vec4 uvEdgeToSurface(const Mesh& mesh, uint32_t triangle, int edge, float f);
    static float surfaceToEdgeFraction(const Mesh& mesh, uint32_t triangle, int edge, const vec2& uv);
    // The crawl from the clicked point by the stored UV offset: surface points,
    // one more each time the UV line leaves a triangle into its neighbour.
    static std::vector<vec4> crawl(int maxSteps = 64);
    // UV outline segments (a0, b0, a1, b1, ...) of the island's triangles and
    // of the border triangles' edges that have no vertex-sharing neighbour.
    static std::vector<vec2> islandOutline();
    static std::vector<vec2> borderOutline();

    static SmartReference<Mesh> sMesh;
    static int64_t sTriangle;
    static vec2 sUV;
    static vec2 sOffset;
    static vec2 sTexel;
    static uint32_t sTextureSize[2];
    static bool sFollowMouse;
    static std::vector<uint32_t> sIslandTris;
    static std::vector<uint32_t> sBorderTris;
};

} // namespace qorv
