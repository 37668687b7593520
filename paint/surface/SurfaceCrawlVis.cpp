/*
 * Turns a click on a mesh's UV layout into geometry to draw: the clicked island, its border and a
 * path over the surface. A click on a triangle stores mesh, triangle and UV in static state and
 * flood-fills the island; later moves change just the offset. The crawl follows the straight UV
 * line from the clicked point to that point plus the offset, triangle by triangle, and lifts each
 * crossing to a surface position. The fill, the crawl and the border outline share one neighbour
 * test, so they stop at the same edges.
 */
#include "paint/surface/SurfaceCrawlVis.h"

#include "core/Log.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"

#include <algorithm>
#include <cmath>

namespace qorv {

SmartReference<Mesh> SurfaceCrawlVis::sMesh;
int64_t SurfaceCrawlVis::sTriangle = -1;
vec2 SurfaceCrawlVis::sUV;
vec2 SurfaceCrawlVis::sOffset;
vec2 SurfaceCrawlVis::sTexel;
uint32_t SurfaceCrawlVis::sTextureSize[2] = {1, 1};
bool SurfaceCrawlVis::sFollowMouse = true;
std::vector<uint32_t> SurfaceCrawlVis::sIslandTris;
std::vector<uint32_t> SurfaceCrawlVis::sBorderTris;

namespace {

vec2 crawlVisUV(const Mesh& mesh, uint32_t vertex)
{
    const float* uv = mesh.attribs[Mesh::AttribTexCoord];
    const uint32_t stride = mesh.attribComponents[Mesh::AttribTexCoord];
    return uv && stride >= 2 ? vec2(uv[(uint64_t)vertex * stride], uv[(uint64_t)vertex * stride + 1]) : vec2(0, 0);
}

vec4 crawlVisPos(const Mesh& mesh, uint32_t vertex)
{
    const float* p = mesh.attribs[Mesh::AttribPosition] + (uint64_t)vertex * mesh.attribComponents[Mesh::AttribPosition];
    return vec4(p[0], p[1], p[2], 1);
}

// The neighbour across edge e when it shares both of the edge's vertices, else -1.
int64_t crawlVisSharingNeighbour(Mesh* mesh, uint32_t triangle, int e, int& corner)
{
    MeshEditor::TrianglePatch patch;
    if (!MeshEditor::getTrianglePatch(mesh, triangle, patch) || patch.neighbours[e] < 0 || patch.neighbourCorners[e] < 0)
        return -1;
    const uint32_t* tc = mesh->indices + 3ull * triangle;
    const uint32_t* nc = mesh->indices + 3ull * (uint32_t)patch.neighbours[e];
    const int m = patch.neighbourCorners[e];
    // Triangles of the same winding run a shared edge in opposite directions, so corner m must
    // hold this edge's end vertex and m + 1 its start: for (0, 1, 2) and (2, 1, 3) over edge 1, m
    // is 0. Comparing indices, not positions, makes split vertices count as a border.
    if (nc[m] != tc[(e + 1) % 3] || nc[(m + 1) % 3] != tc[e])
        return -1;
    // Edge m of the neighbour is this same edge, which lets crawl skip the edge it came in
    // through.
    corner = m;
    return patch.neighbours[e];
}

} // namespace

void SurfaceCrawlVis::mouseClick(const SmartReference<Mesh>& mesh, int64_t triangle, const vec2& uv,
                                 uint32_t textureWidth, uint32_t textureHeight)
{
    sFollowMouse = true;
    sTextureSize[0] = std::max(1u, textureWidth);
    sTextureSize[1] = std::max(1u, textureHeight);
    // Clamped, so a UV outside the texture still names a texel: with 64 texels, 0.3 gives 19, 2.0
    // gives 63 and -1.0 gives 0.
    sTexel = vec2(std::clamp(std::floor(uv.x * (float)sTextureSize[0]), 0.0f, (float)sTextureSize[0] - 1.0f),
                  std::clamp(std::floor(uv.y * (float)sTextureSize[1]), 0.0f, (float)sTextureSize[1] - 1.0f));
    // Cleared before the hit test: a miss empties both outlines, while sMesh, sTriangle, sUV and
    // sOffset keep the last hit.
    sIslandTris.clear();
    sBorderTris.clear();
    if (!mesh || triangle < 0 || (uint64_t)triangle >= mesh->indexCount / 3) {
        Log::warn("click no triangle pixel %i %i - uv %f %f", (int)sTexel.x, (int)sTexel.y, uv.x, uv.y);
        return;
    }
    sMesh = mesh;
    sTriangle = triangle;
    sUV = uv;
    sOffset = vec2(0, 0);
    const uint32_t* c = mesh->indices + 3ull * (uint64_t)triangle;
    Log::warn("click triangle %i vertices %i %i %i", (int)triangle, (int)c[0], (int)c[1], (int)c[2]);
    std::vector<uint8_t> seen(mesh->indexCount / 3, 0);
    std::vector<uint32_t> stack{(uint32_t)triangle};
    seen[(size_t)triangle] = 1;
    while (!stack.empty()) {
        const uint32_t t = stack.back();
        stack.pop_back();
        sIslandTris.push_back(t);
        bool border = false;
        for (int e = 0; e < 3; ++e) {
            int corner = 0;
            const int64_t n = crawlVisSharingNeighbour(mesh.get(), t, e, corner);
            if (n < 0) {
                border = true;
                continue;
            }
            if (!seen[(size_t)n]) {
                // Marked when pushed, not when popped, so a triangle reached over several edges is
                // listed once.
                seen[(size_t)n] = 1;
                stack.push_back((uint32_t)n);
            }
        }
        if (border)
            sBorderTris.push_back(t);
    }
    std::sort(sIslandTris.begin(), sIslandTris.end());
    std::sort(sBorderTris.begin(), sBorderTris.end());
}

void SurfaceCrawlVis::mouseMove(const vec2& uv)
{
    if (sFollowMouse && sTriangle >= 0)
        sOffset = uv - sUV;
}

vec4 SurfaceCrawlVis::uvEdgeToSurface(const Mesh& mesh, uint32_t triangle, int edge, float f)
{
    const uint32_t* c = mesh.indices + 3ull * triangle;
    return crawlVisPos(mesh, c[edge]) * (1.0f - f) + crawlVisPos(mesh, c[(edge + 1) % 3]) * f;
}

// Projects the UV onto the edge and clamps, so a point slightly off it still gets a fraction: from
// (0.25, 0.25) to (0.5, 0.25), u = 0.3 gives 0.2. An edge with no length in UV gives 0, its first
// corner.
float SurfaceCrawlVis::surfaceToEdgeFraction(const Mesh& mesh, uint32_t triangle, int edge, const vec2& uv)
{
    const uint32_t* c = mesh.indices + 3ull * triangle;
    const vec2 a = crawlVisUV(mesh, c[edge]), b = crawlVisUV(mesh, c[(edge + 1) % 3]);
    const vec2 ab = b - a;
    const float l2 = dot(ab, ab);
    return l2 > 0.0f ? std::clamp(dot(uv - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
}

std::vector<vec4> SurfaceCrawlVis::crawl(int maxSteps)
{
    std::vector<vec4> points;
    if (!sMesh || sTriangle < 0)
        return points;
    Mesh& mesh = *sMesh;
    uint32_t t = (uint32_t)sTriangle;
    vec2 from = sUV;
    const vec2 to = sUV + sOffset;
    auto surfaceAt = [&](uint32_t tri, const vec2& uv) {
        const uint32_t* c = mesh.indices + 3ull * tri;
        const vec4 w = GeomUtil::uvToBarycentric(vec4(uv.x, uv.y, 0, 0), vec4(crawlVisUV(mesh, c[0]).x, crawlVisUV(mesh, c[0]).y, 0, 0),
                                                 vec4(crawlVisUV(mesh, c[1]).x, crawlVisUV(mesh, c[1]).y, 0, 0),
                                                 vec4(crawlVisUV(mesh, c[2]).x, crawlVisUV(mesh, c[2]).y, 0, 0));
        vec4 p = crawlVisPos(mesh, c[0]) * w.x + crawlVisPos(mesh, c[1]) * w.y + crawlVisPos(mesh, c[2]) * w.z;
        p.w = 1.0f;
        return p;
    };
    points.push_back(surfaceAt(t, from));
    int entered = -1;
    for (int step = 0; step < maxSteps; ++step) {
        const uint32_t* c = mesh.indices + 3ull * t;
        // The UV line leaves the triangle through the edge it crosses first.
        float bestS = 2.0f;
        int exitEdge = -1;
        for (int e = 0; e < 3; ++e) {
            // The step starts on this edge, and rounding could otherwise send the walk straight
            // back over it.
            if (e == entered)
                continue;
            const vec2 a = crawlVisUV(mesh, c[e]), b = crawlVisUV(mesh, c[(e + 1) % 3]);
            const vec2 d = to - from, ab = b - a;
            // Solves from + d * s = a + ab * u: s is the share of the remaining way to the target,
            // u the place along the edge. A zero den means the edge is parallel to the line; with
            // a zero offset no edge qualifies and the crawl returns the start point twice.
            const float den = d.x * ab.y - d.y * ab.x;
            if (den == 0.0f)
                continue;
            const vec2 af = a - from;
            const float s = (af.x * ab.y - af.y * ab.x) / den;
            const float u = (af.x * d.y - af.y * d.x) / den;
            if (s > 1e-6f && s < bestS && u >= 0.0f && u <= 1.0f) {
                bestS = s;
                exitEdge = e;
            }
        }
        // A crossing at s = 1 or more is not reached before the target, so the target lies in this
        // triangle. From u = 0.3 towards 0.8, an edge at 0.5 has s = 0.4 and is crossed; one at
        // 0.9 has s = 1.2 and ends the crawl.
        if (exitEdge < 0 || bestS >= 1.0f) {
            points.push_back(surfaceAt(t, to));
            return points;
        }
        const vec2 cross = from + (to - from) * bestS;
        const float f = surfaceToEdgeFraction(mesh, t, exitEdge, cross);
        points.push_back(uvEdgeToSurface(mesh, t, exitEdge, f));
        int corner = 0;
        const int64_t n = crawlVisSharingNeighbour(sMesh.get(), t, exitEdge, corner);
        // At a border the crossing just stored is the last point; the target is not added.
        if (n < 0)
            return points;
        t = (uint32_t)n;
        entered = corner;
        // The next s is measured from here, over the shortened rest of the line.
        from = cross;
    }
    // Out of steps: the path ends at its last crossing, short of the target.
    return points;
}

namespace {

// The UV segments of the listed triangles' edges that `keep` accepts.
template <class Keep>
std::vector<vec2> crawlVisOutline(const std::vector<uint32_t>& triangles, const Keep& keep)
{
    std::vector<vec2> lines;
    const SmartReference<Mesh>& mesh = SurfaceCrawlVis::sMesh;
    if (!mesh)
        return lines;
    for (uint32_t t : triangles)
        for (int e = 0; e < 3; ++e) {
            if (!keep(t, e))
                continue;
            lines.push_back(crawlVisUV(*mesh, mesh->indices[3ull * t + e]));
            lines.push_back(crawlVisUV(*mesh, mesh->indices[3ull * t + (e + 1) % 3]));
        }
    return lines;
}

} // namespace

std::vector<vec2> SurfaceCrawlVis::islandOutline()
{
    // An edge inside the island appears twice, once from each side: 32 triangles give 192 points.
    return crawlVisOutline(sIslandTris, [](uint32_t, int) { return true; });
}

std::vector<vec2> SurfaceCrawlVis::borderOutline()
{
    // sBorderTris tells only that a triangle has some border edge, so its edges are tested again.
    // With no mesh, crawlVisOutline returns before it calls this.
    return crawlVisOutline(sBorderTris, [](uint32_t t, int e) {
        int corner = 0;
        return crawlVisSharingNeighbour(sMesh.get(), t, e, corner) < 0;
    });
}

} // namespace qorv
