// The triangles wholly inside a filled surface shape: each loop's inside is flooded over
// the mesh's triangle connectivity from seeds beside its border triangles, the seed's
// side decided by a geometric test against the loop's path.
#include "spline/GeodesicSpline.h"

#include "geometry/Mesh.h"
#include "geometry/MeshConnectivityData.h"
#include "spline/DiscretizedSpline.h"

#include <cmath>

namespace qorv {

namespace {

// The defaults double as a failed verdict: facing and turn start at -1, below both sets of
// thresholds in the seed search, so a result returned early is turned down there without valid
// being read.
struct InteriorSide {
    bool side = false;
    bool valid = false;
    float facing = -1.0f;
    float turn = -1.0f;
    float spread = 9999.0f;
    vec4 closest{0.0f, 0.0f, 0.0f, 0.0f};
};

// A zero vector comes back as zero instead of dividing by zero; its dot products are then 0, which
// the side test and the thresholds handle.
vec3 interiorUnit(const vec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float d = l > 0.0f ? l : 1.0f;
    return vec3(v.x / d, v.y / d, v.z / d);
}

vec3 interiorSub(const vec4& a, const vec4& b) { return vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
float interiorDot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 interiorCross(const vec3& a, const vec3& b)
{
    return vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Which side of the path P lies on, judged at the path's point nearest P (on `triangle`
// when one is given): the turn of the path there, how squarely it faces N and how
// widely it spreads around P tell how far the answer can be trusted.
InteriorSide interiorSideTest(const SurfaceTracer& tracer, const vec4& p, uint64_t triangle, const vec3& n,
                              const SurfacePath& path)
{
    InteriorSide out;
    SurfaceTracePoint c = tracer.findClosestApproachToPointOnTri(
        path, p, triangle == SurfaceTracePoint::kNoTriangle ? int64_t(-1) : int64_t(triangle), 1e8f);
    if (c.tri == SurfaceTracePoint::kNoTriangle)
        return out;
    // The triangle is compared only after validateTri has run, so a point that ends up on a
    // different triangle than the one asked for gives no verdict.
    tracer.validateTri(c, 1e-5f, false);
    if (triangle != SurfaceTracePoint::kNoTriangle && c.tri != triangle)
        return out;
    const float total = path.points.empty() ? 0.0f : path.points.back().dist;
    // Fraction of the path's length at the nearest point; a path of zero length uses 0.
    const float tau = total > 0.0f ? c.dist / total : 0.0f;
    const vec3 toP = interiorSub(c.pos, p);
    // The two samples should end up no further apart than a fifth of the distance from P to the
    // path, so that they show its local direction as seen from P.
    const float r = 0.2f * std::sqrt(interiorDot(toP, toP));
    float step = 0.01f;
    vec4 a, b;
    // Samples the path on both sides of the nearest point, quartering the step until the samples
    // are close enough. Starting at 0.01, the step floor ends this after seven rounds at most.
    for (;;) {
        // Parameters wrap because the path is treated as closed: with tau 0.005 and step 0.01 the
        // samples lie at 0.995 and 0.015.
        float ta = tau - step, tb = tau + step;
        if (ta < 0.0f)
            ta += 1.0f;
        if (tb >= 1.0f)
            tb -= 1.0f;
        a = path.getPosAtT(ta);
        b = path.getPosAtT(tb);
        step *= 0.25f;
        const vec3 ab = interiorSub(a, b);
        if (step <= 1e-6f || std::sqrt(interiorDot(ab, ab)) <= r)
            break;
    }
    // Cosine between the directions into and out of the nearest point: 1 on a straight stretch,
    // negative where the path doubles back. Exactly 0 also arises when a sample coincides with the
    // nearest point, and leaves the result invalid.
    const float turn = interiorDot(interiorUnit(interiorSub(c.pos, a)), interiorUnit(interiorSub(b, c.pos)));
    if (turn == 0.0f)
        return out;
    const vec3 x = interiorCross(interiorUnit(interiorSub(a, p)), interiorUnit(interiorSub(b, p)));
    out.valid = true;
    out.facing = interiorDot(vec3(c.normal.x, c.normal.y, c.normal.z), n);
    // Squared sine of the angle that the two samples span at P; 0.01 means a sine of 0.1, about
    // 5.7 degrees.
    out.spread = interiorDot(x, x);
    // True when the path runs counterclockwise around P seen from the tip of N, so P is on its
    // left. With P at the origin, N along +z and the path going from (1,-0.1) to (1,0.1), the
    // cross product points along +z and side is true.
    out.side = interiorDot(x, n) > 0.0f;
    out.turn = turn;
    out.closest = c.pos;
    return out;
}

struct InteriorTriangle {
    vec4 corner[3];
    vec3 normal;
};

// Use the output only when this returns true, since a bad vertex index can stop it with some
// corners already written.
bool interiorReadTriangle(const Mesh& mesh, uint32_t t, InteriorTriangle& out)
{
    const float* pos = mesh.attrib(Mesh::AttribPosition);
    // The component count is also the stride between vertices. The 64-bit index test keeps a huge
    // triangle number from wrapping around past the bounds check.
    const uint32_t pc = mesh.components(Mesh::AttribPosition);
    if (!pos || pc < 3 || !mesh.indices || uint64_t(t) * 3 + 2 >= mesh.indexCount)
        return false;
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = mesh.indices[size_t(t) * 3 + size_t(k)];
        if (i >= mesh.vertexCount)
            return false;
        out.corner[k] = vec4(pos[size_t(i) * pc], pos[size_t(i) * pc + 1], pos[size_t(i) * pc + 2], 1.0f);
    }
    // The direction follows the corner order; a degenerate triangle gets a zero normal.
    out.normal = interiorUnit(
        interiorCross(interiorSub(out.corner[1], out.corner[0]), interiorSub(out.corner[2], out.corner[0])));
    return true;
}

// The weights are used as given, so the caller must make them sum to 1.
vec4 interiorWeighted(const InteriorTriangle& t, const float w[3])
{
    return vec4(t.corner[0].x * w[0] + t.corner[1].x * w[1] + t.corner[2].x * w[2],
                t.corner[0].y * w[0] + t.corner[1].y * w[1] + t.corner[2].y * w[2],
                t.corner[0].z * w[0] + t.corner[1].z * w[1] + t.corner[2].z * w[2], 1.0f);
}

}  // namespace

// Returns a reference to the cached set or to a shared empty one, never a copy. By default it
// refreshes the metadata and reads the cache; with noRefresh it builds the set here.
const std::set<uint32_t>& GeodesicSpline::getInteriorTriList(int32_t shape, bool noRefresh) const
{
    static const std::set<uint32_t> kNone;
    if (!shapeExists(shape) || renderMode != SplineRenderMode::Solid || !getMesh(shape) || !shapeIsLooped(shape) ||
        getShape(shape).size() < 2)
        return kNone;
    if (!noRefresh) {
        updateMetadata();
        auto it = shapeMeta.find(getShape(shape).uid);
        return it == shapeMeta.end() ? kNone : it->second.interiorTris;
    }
    if (!getTracer(shape))
        return kNone;
    // Must come before the loops are read: the builder below starts from each loop's border
    // triangles.
    getBorderTriList(shape, true);
    GeoShapeMeta& meta = shapeMeta[getShape(shape).uid];
    if (meta.hash == 0)
        return kNone;
    for (size_t i = 0; i < meta.loops.size(); ++i)
        buildInteriorTriListForLoop(shape, int32_t(i));
    return meta.interiorTris;
}

void GeodesicSpline::buildInteriorTriListForLoop(int32_t shape, int32_t loopIndex) const
{
    SurfaceTracer* tracer = shapeExists(shape) ? getTracer(shape) : nullptr;
    const SmartReference<Mesh> mesh = shapeExists(shape) ? getMesh(shape) : SmartReference<Mesh>();
    if (!tracer || !mesh)
        return;
    GeoShapeMeta& meta = shapeMeta[getShape(shape).uid];
    if (loopIndex < 0 || size_t(loopIndex) >= meta.loops.size() || meta.hash == 0)
        return;
    ShapeLoop& loop = meta.loops[size_t(loopIndex)];
    if (loop.borderTris.size() < 6)
        return;
    const bool inside = loop.rightHanded;
    // Taking the first border triangle is valid because of the size check above. An unknown island
    // gets the largest size, which the visited count cannot equal, so the leftover pass still
    // runs.
    const int island = tracer->getIslandID(*loop.borderTris.begin());
    const uint32_t islandSize = island >= 0 ? tracer->getIslandSize(uint32_t(island)) : ~0u;
    const uint32_t n = mesh->indexCount / 3;
    std::vector<uint8_t> visited(n, 0);
    // Border triangles are marked first so that they are never seeds and wall in the flood.
    for (uint32_t t : loop.borderTris)
        if (t < n)
            visited[t] = 1;
    const uint32_t filter = DiscretizedSpline::drawOptions.filter;
    const bool tested = filter == ~0u || filter == uint32_t(loopIndex);

    struct TriCluster {
        std::vector<uint32_t> tris;
        uint32_t seed = 0;
        bool side = false;
    };
    std::vector<TriCluster> clusters;
    bool strict = true;
    // Each seed found restarts the scan with strict thresholds. They are loosened only after a
    // full scan finds none, and a loose scan without a seed ends the search, so doubtful spots are
    // used last.
    for (;;) {
        bool seeded = false;
        for (uint32_t t : loop.borderTris) {
            TriNeighborData around;
            if (!tracer->getNeighbors(t, around))
                continue;
            for (int k = 0; k < 3 && !seeded; ++k) {
                const uint32_t m = around.neighbors[k];
                InteriorTriangle tri;
                // The range test has to precede the visited lookup, which m indexes.
                if (m == TriNeighborData::kNone || m >= n || visited[m] || !interiorReadTriangle(*mesh, m, tri))
                    continue;
                // Beside the shared edge, a little into the neighbour.
                float w[3] = {0.1f, 0.1f, 0.1f};
                const int e = around.edges[k] >= 0 ? around.edges[k] : 0;
                // Edge e joins corners e and e+1, wrapping at 3: e = 2 gives weights 0.45, 0.1,
                // 0.45, a point near the edge between corners 2 and 0.
                w[e % 3] = 0.45f;
                w[(e + 1) % 3] = 0.45f;
                if (!tested)
                    continue;
                // The nearest point is confined to border triangle t, so a stretch of the loop
                // elsewhere cannot decide the side.
                const InteriorSide s = interiorSideTest(*tracer, interiorWeighted(tri, w), t, tri.normal, loop.path);
                const bool accepted = strict ? s.spread >= 0.01f && s.facing >= 0.4f && s.turn >= 0.5f
                                             : s.spread >= 1e-4f && s.facing >= 0.2f && s.turn >= 0.1f;
                if (!accepted)
                    continue;
                TriCluster cluster;
                cluster.seed = m;
                cluster.side = s.side;
                std::vector<uint32_t> reached;
                tracer->getTriCluster(&reached, m, visited.data(), n, nullptr, true);
                // A flood on the other side leaves the cluster empty and is not stored, yet still
                // counts as a seed found.
                if (cluster.side == inside)
                    cluster.tris = std::move(reached);
                if (!cluster.tris.empty()) {
                    for (uint32_t r : cluster.tris)
                        if (r < n)
                            visited[r] = 1;
                    clusters.push_back(std::move(cluster));
                }
                seeded = true;
            }
            if (seeded)
                break;
        }
        if (seeded) {
            strict = true;
            continue;
        }
        if (strict) {
            strict = false;
            continue;
        }
        break;
    }
    // Leftovers beside the border that no flood reached decide by their own centres.
    uint32_t count = 0;
    if (mesh->indexCount >= 3)
        for (uint8_t v : visited)
            count += v ? 1u : 0u;
    if (count != islandSize) {
        for (uint32_t t : loop.borderTris) {
            TriNeighborData around;
            if (!tracer->getNeighbors(t, around))
                continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t m = around.neighbors[k];
                InteriorTriangle tri;
                if (m == TriNeighborData::kNone || m >= n || visited[m] || !interiorReadTriangle(*mesh, m, tri))
                    continue;
                const float w[3] = {0.3333f, 0.3333f, 0.3333f};
                const InteriorSide s = interiorSideTest(*tracer, interiorWeighted(tri, w), SurfaceTracePoint::kNoTriangle,
                                                        tri.normal, loop.path);
                // Marked whatever the verdict, so a triangle touching several border triangles is
                // tested once. Here only validity is required, no thresholds, and just this
                // triangle is added, without a flood.
                visited[m] = 1;
                if (s.valid && s.side == inside) {
                    meta.interiorTris.insert(m);
                    loop.interiorTris.insert(m);
                }
            }
        }
    }
    for (const TriCluster& cluster : clusters)
        if (cluster.side == inside)
            for (uint32_t t : cluster.tris) {
                // Each triangle goes into both the shape's set and the loop's own, so the shape's
                // set gathers the interiors of all its loops.
                meta.interiorTris.insert(t);
                loop.interiorTris.insert(t);
            }
}

}  // namespace qorv
