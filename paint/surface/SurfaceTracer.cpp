/*
 * Traces straight walks over a triangle mesh, steers walks towards a target and finds paths
 * between two surface points. One step crosses one triangle: the position is put on the plane, the
 * direction is unfolded over the entry edge, and the exit edge leads through the neighbour table
 * to the next triangle. The two-point search tries a direct path inside one triangle or over one
 * shared edge, then steered walks from both ends, then A* over triangle centres with smoothing.
 * The mesh, its connectivity and the A* node table are shared state, so a mesh must be set before
 * paths are asked for. Walks have a step limit that grows with the triangle count, and an empty
 * path is the usual sign of failure.
 */
#include "paint/surface/SurfaceTracer.h"

#include "paint/surface/SurfaceTriangle.h"

#include "core/Log.h"
#include "core/Timer.h"
#include "geometry/GeomUtil.h"
#include "geometry/MeshEditor.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qorv {

using geom::cross3;
using geom::dot3;
using geom::length3;
using geom::normalize3;

// Scales the normal difference in the A* estimate only; the cost of a step between triangles adds
// its twist unweighted. At 0 the estimate is distance alone.
float SurfaceTracer::twistWeight = 1.0f;

namespace {

// Edge k runs from v[k] to v[(k + 1) % 3], and slot k of the neighbour data is the triangle across
// that edge. The walks depend on this numbering throughout.
struct TracerTri {
    vec4 v[3];
    vec4 normal;
};

// On false the contents of out must not be used, so callers give up on or skip that triangle.
bool tracerReadTri(const Mesh* mesh, uint64_t triangle, TracerTri& out)
{
    return readSurfaceTriangle(mesh, triangle, out.v, out.normal);
}

// The step limit of every walk: at least 1000, growing as T^(2/3).
uint64_t tracerStepLimit(uint32_t triangles)
{
    // The floor of 1000 rules up to about 31,600 triangles; a million triangles allow about 10,000
    // steps. The limit is what ends a walk that circles without using up its length.
    return std::max<uint64_t>(1000, (uint64_t)std::pow((double)triangles, 0.66667));
}

// (x, y, z) / max(floor, |xyz|) for all four components.
vec4 tracerUnitOver(const vec4& v, float floor)
{
    // Below the floor the result is shorter than unit length instead of dividing by nearly zero:
    // with a floor of 1e-6, a vector of length 1e-8 comes out with length 0.01, and a zero vector
    // stays zero.
    return v / std::max(floor, length3(v));
}

// dist is the distance from the start of the path, not the length of the last step; the
// interpolation and the smoothing both subtract neighbouring values.
SurfaceTracePoint tracerPoint(const vec4& pos, const vec4& normal, const vec4& dir, uint64_t tri, float dist)
{
    SurfaceTracePoint p;
    p.pos = pos;
    p.normal = normal;
    p.dir = dir;
    p.tri = tri;
    p.dist = dist;
    p.aux = -1.0f;
    return p;
}

// Carries a direction across edge `edge` into the triangle (normal n): keeps
// its angle with the edge, turning its perpendicular part inward, except at a
// vertex where it may leave outward.
vec4 tracerUnfoldAcross(const vec4& direction, const TracerTri& t, int edge, const vec4& bary)
{
    // The direction is split into a part along the edge and a part square to it. Only the square
    // part is turned into the new plane, so 0.6 along and 0.8 across stay 0.6 and 0.8 whatever the
    // fold angle, and the line stays straight on the unfolded surface.
    const vec4 E = normalize3(t.v[(edge + 1) % 3] - t.v[edge]);
    const float along = dot3(direction, E);
    const vec4 q = direction - E * along;
    float m = length3(q);
    // With a normal that follows the corner winding, normal x edge points into the triangle.
    const vec4 pn = normalize3(cross3(t.normal, E));
    const float largest = std::max(bary.x, std::max(bary.y, bary.z));
    // The step's own normal is the one compared, so the gate passes for every
    // readable (non-degenerate) triangle.
    const bool gate = dot3(t.normal, t.normal) > 0.0f;
    // Away from the corners a negative dot product just means a sharp fold, so the perpendicular
    // part still has to turn inward. Within 0.01 of a corner the direction may really pass outside
    // the triangle, and keeping the sign lets the edge tests see that.
    if (dot3(q, pn) < 0.0f && largest > 0.99f && gate)
        m = -m;
    vec4 d = E * along + pn * m;
    d.w = direction.w;
    return normalize3(d);
}

// The triangle across exitEdge and the edge it is entered by; both unchanged
// for -1 (the walk ended inside the triangle).
void tracerStepAcross(const TriNeighborData& nb, int exitEdge, uint64_t& next, int& entry)
{
    if (exitEdge < 0)
        return;
    // A border turns into kNoTriangle, and the entry edge is copied along with it. The path walks
    // look at the sign of that entry edge to tell whether there is a triangle to go on in.
    next = nb.neighbors[exitEdge] == TriNeighborData::kNone ? SurfaceTracePoint::kNoTriangle : nb.neighbors[exitEdge];
    entry = nb.edges[exitEdge];
}

} // namespace

// One step across one triangle (see SurfaceTracer::tracePath).
static bool marchTriangle(const Mesh* mesh, uint64_t triangle, vec4& direction, vec4& position, int& exitEdge,
                          float& remaining, int entryEdge, vec4* normalOut)
{
    // True means the position has moved, either to the edge in exitEdge or, with exitEdge -1, to
    // where the length ran out. False means an unreadable triangle, no usable direction or no edge
    // to leave by; direction and position may have changed by then, but exitEdge and remaining
    // have not.
    TracerTri t;
    if (!tracerReadTri(mesh, triangle, t))
        return false;
    const vec4 n = t.normal;
    if (normalOut)
        *normalOut = n;
    vec4 p = position;
    // Dropping the point onto the plane keeps rounding errors from adding up over many triangles.
    p = p - n * dot3(n, p - t.v[0]);
    vec4 bary = GeomUtil::posToBarycentric(p, t.v[0], t.v[1], t.v[2]);
    // A point on or just past an edge is pulled a hair inside, so that the edge tests start from
    // within the triangle. Weights of (-0.002, 0.5, 0.502) become (0.00001, 0.5, 0.502) and are
    // then divided by their sum, 1.00201.
    if (bary.x < 1e-5f || bary.y < 1e-5f || bary.z < 1e-5f) {
        bary.x = std::max(bary.x, 1e-5f);
        bary.y = std::max(bary.y, 1e-5f);
        bary.z = std::max(bary.z, 1e-5f);
        const float sum = bary.x + bary.y + bary.z;
        bary = bary / sum;
        p = t.v[0] * bary.x + t.v[1] * bary.y + t.v[2] * bary.z;
    }
    // A walk's first triangle has no entry edge to unfold over, so the direction is only flattened
    // into the plane.
    if (entryEdge < 0) {
        const float w = direction.w;
        direction = normalize3(direction - n * dot3(n, direction));
        direction.w = w;
    } else {
        direction = tracerUnfoldAcross(direction, t, entryEdge, bary);
    }
    if (length3(direction) < 0.01f)
        return false;
    int remembered = -1;
    // The edge just entered by is tried last, since the point lies on it: entry edge 1 gives the
    // order 2, 0, 1.
    const int first = entryEdge < 0 ? 0 : entryEdge + 1;
    for (int i = 0; i < 3; ++i) {
        const int k = (first + i) % 3;
        const vec4& Vk = t.v[k];
        const vec4 edge = t.v[(k + 1) % 3] - Vk;
        const float L = length3(edge);
        const vec4 E = normalize3(edge);
        const vec4 d = Vk - p;
        // Only position is nudged, not p, which the tests below use. The nudge lasts only where no
        // branch rewrites position: the exit over a remembered edge and the false return.
        if (dot3(d, d) < 1e-10f)
            position = position + normalize3(Vk - position) * 1e-5f;
        // dp is the perpendicular from the point to the edge's line and h its length, so h near
        // zero means the point lies on that line.
        const vec4 dp = d - E * dot3(d, E);
        const float h = length3(dp);
        if (h < 1e-5f) {
            remembered = k;
            // The direction runs along the edge itself, so there is no crossing to compute. The
            // walk slides to the corner it is heading for, or stops short when the length runs out
            // first.
            if (std::fabs(std::fabs(dot3(E, normalize3(direction))) - 1.0f) < 1e-5f) {
                const vec4 vertex = dot3(E, direction) < 0.0f ? Vk : t.v[(k + 1) % 3];
                const float reach = length3(vertex - p);
                exitEdge = reach > remaining ? -1 : k;
                const float step = std::min(reach, remaining);
                position = p + normalize3(vertex - p) * step;
                remaining -= step;
                position.w = 1.0f;
                return true;
            }
            // On the edge's line but not running along it: dividing by h would be meaningless, so
            // the edge is only remembered for the case after the loop.
            continue;
        }
        // s is the cosine between the direction and the way to the edge. Near zero or negative
        // means parallel or moving away; otherwise the edge's line is h / s ahead, so h 0.5 and s
        // 0.5 give a distance of 1.
        const float s = dot3(direction, dp) / h;
        if (s < 1e-4f)
            continue;
        const float dist = h / s;
        // u is the place of the hit along the edge, 0 at its first corner and 1 at its second.
        // Outside that range the ray meets the line beyond the edge, and another edge is the exit.
        const float u = dot3(p + direction * dist - Vk, E) / L;
        if (u >= 0.0f && u <= 1.0f) {
            // A hit exactly at the remaining length still counts as leaving by the edge, with
            // nothing left to walk.
            exitEdge = dist > remaining ? -1 : k;
            const float step = std::min(dist, remaining);
            position = p + direction * step;
            remaining -= step;
            position.w = 1.0f;
            return true;
        }
    }
    // The start lies on an edge and heads out over it, so the walk leaves at once without using
    // any length. This is limited to the first triangle; after a crossing it could send the walk
    // straight back over the edge it came in by.
    if (entryEdge < 0 && remembered >= 0) {
        exitEdge = remembered;
        position.w = 1.0f;
        return true;
    }
    return false;
}

SurfaceTracer::~SurfaceTracer() = default;

// Connectivity is matched by the mesh token rather than by the pointer, so a different mesh object
// with the same token keeps the existing data. A null mesh drops everything.
void SurfaceTracer::setMesh(const SmartReference<Mesh>& mesh)
{
    // The same mesh edited in place carries a new token: its neighbours and
    // node table are stale.
    if (mesh.get() == mMesh.get() && (!mesh || (mConnectivity && mConnectivity->getMeshToken() == mesh->token)))
        return;
    if (mesh) {
        if (!mConnectivity || mConnectivity->getMeshToken() != mesh->token)
            mConnectivity = new MeshConnectivityData(mesh);
    } else {
        mConnectivity = nullptr;
    }
    mMesh = mesh;
    mTriCount = mesh ? mesh->indexCount / 3 : 0;
    // The node table has one entry per triangle of the old mesh, and buildNodeTable keeps any
    // table that is not empty, so it must be emptied here. The next A* search builds it again.
    mNodes.clear();
    mNodes.shrink_to_fit();
}

// Call this after setMesh. Data is ignored when no mesh is set or when its token belongs to
// another mesh. Null is accepted and removes the connectivity, after which neighbour look-ups
// fail.
void SurfaceTracer::setConnectivityData(const SmartReference<MeshConnectivityData>& data)
{
    if (!mMesh)
        return;
    if (data && data->getMeshToken() != mMesh->token)
        return;
    mConnectivity = data;
}

bool SurfaceTracer::getNeighbors(uint64_t triangle, TriNeighborData& out) const
{
    return mConnectivity && mConnectivity->getNeighbors(triangle, out);
}

int SurfaceTracer::getIslandID(uint64_t triangle) const
{
    // The connectivity takes 32-bit indices. Without this check 0x100000000 would be cut to 0 and
    // give the island of triangle 0.
    if (!mConnectivity || triangle > 0xFFFFFFFFull)
        return -1;
    const uint32_t id = mConnectivity->getIslandID((uint32_t)triangle);
    return id == MeshConnectivityData::kNoIsland ? -1 : (int)id;
}

uint32_t SurfaceTracer::getIslandSize(uint32_t island) const
{
    return mConnectivity ? mConnectivity->getIslandSize(island) : 0xFFFFFFFFu;
}

int SurfaceTracer::getNeighborIndex(uint64_t triangle, uint64_t other) const
{
    if (!mConnectivity || triangle > 0xFFFFFFFFull || other > 0xFFFFFFFFull)
        return -1;
    const uint32_t slot = mConnectivity->getNeighborIndex((uint32_t)triangle, (uint32_t)other);
    // Slots 0 to 2 are edges of the triangle; a larger value means the two are not neighbours.
    return slot > 2 ? -1 : (int)slot;
}

// Gives two points when both ends share a triangle, three when the triangles share an edge (start,
// crossing, end), and none otherwise. findPath takes the empty result as the cue to try longer
// methods.
SurfacePath SurfaceTracer::getTinyPath(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos)
{
    SurfacePath path;
    TracerTri s;
    if (startTri == endTri) {
        if (!tracerReadTri(mMesh.get(), startTri, s))
            return path;
        const vec4 dir = tracerUnitOver(endPos - startPos, 1e-7f);
        path.points.push_back(tracerPoint(startPos, s.normal, dir, startTri, 0.0f));
        path.points.push_back(tracerPoint(endPos, s.normal, dir, startTri, length3(endPos - startPos)));
        return path;
    }
    TriNeighborData nb;
    if (!getNeighbors(startTri, nb))
        return path;
    for (int j = 0; j < 3; ++j) {
        if (nb.neighbors[j] != endTri)
            continue;
        TracerTri e;
        if (!tracerReadTri(mMesh.get(), startTri, s) || !tracerReadTri(mMesh.get(), endTri, e))
            return path;
        const vec4 Vj = s.v[j], Vj1 = s.v[(j + 1) % 3];
        const vec4 E = tracerUnitOver(Vj1 - Vj, 1e-6f);
        // The end point is written as a distance along the shared edge and one square to it in its
        // own plane, then rebuilt with the same two numbers in the start's plane. An end 2 along
        // and 3 beyond the edge stays so for any fold, and the straight line to it is the shortest
        // way over that edge.
        const vec4 pS = normalize3(cross3(s.normal, E));
        const vec4 pE = normalize3(cross3(e.normal, E));
        const float along = dot3(endPos - Vj, E), across = dot3(endPos - Vj, pE);
        vec4 unfolded = Vj + E * along + pS * across;
        unfolded.w = 1.0f;
        const vec4 span = endPos - startPos;
        // Ends within 1e-4 of each other are joined directly, because the crossing test is
        // unreliable over so short a line.
        if (dot3(span, span) <= 1e-8f) {
            const vec4 dir = normalize3(span);
            path.points.push_back(tracerPoint(startPos, s.normal, dir, startTri, 0.0f));
            path.points.push_back(tracerPoint(endPos, e.normal, dir, endTri, length3(span)));
            return path;
        }
        const vec4 toUnfolded = unfolded - startPos;
        // One ray runs along the edge from each of its corners. Both meet the line only if it
        // crosses between the corners, and a miss by either leaves the path empty.
        const float s1 = GeomUtil::raySegmentIntersectionTime(Vj, E, startPos, unfolded);
        const float s2 = GeomUtil::raySegmentIntersectionTime(Vj1, -E, startPos, unfolded);
        if (s1 == -1.0f || s2 == -1.0f)
            return path;
        vec4 cross = startPos + toUnfolded * s1;
        const float d1 = length3(cross - startPos), d2 = length3(endPos - cross);
        const vec4 outDir = normalize3(endPos - cross);
        path.points.push_back(tracerPoint(startPos, s.normal, normalize3(cross - startPos), startTri, 0.0f));
        // The crossing belongs to the start triangle but already has the end triangle's normal and
        // the outgoing direction.
        path.points.push_back(tracerPoint(cross, e.normal, outDir, startTri, d1));
        path.points.push_back(tracerPoint(endPos, e.normal, outDir, endTri, d1 + d2));
        return path;
    }
    return path;
}

void SurfaceTracer::tracePath(uint64_t triangle, const vec4& start, const vec4& direction, float length,
                              SurfacePath& path)
{
    // The path is rebuilt from nothing: it stays empty when the first triangle cannot be read and
    // holds just the start when length is zero or less.
    path.points.clear();
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), triangle, t))
        return;
    vec4 dir = normalize3(direction);
    {
        const float w = dir.w;
        dir = normalize3(dir - t.normal * dot3(t.normal, dir));
        dir.w = w;
    }
    path.points.push_back(tracerPoint(start, t.normal, dir, triangle, 0.0f));
    const uint64_t limit = tracerStepLimit(mTriCount);
    if (length <= 0.0f)
        return;
    int entry = -1;
    float remaining = length;
    uint64_t current = triangle;
    vec4 position = start;
    for (uint64_t passes = 0; remaining > 0.0f && passes < limit; ++passes) {
        int exitEdge = -1;
        vec4 normal;
        if (marchTriangle(mMesh.get(), current, dir, position, exitEdge, remaining, entry, &normal)) {
            TriNeighborData nb;
            if (!getNeighbors(current, nb))
                continue;
            uint64_t next = current;
            int nextEntry = entry;
            tracerStepAcross(nb, exitEdge, next, nextEntry);
            // The point is filed under the triangle just crossed, not the one about to be entered.
            // With length 10 and 7.5 remaining, its distance is 2.5.
            path.points.push_back(tracerPoint(position, normal, dir, current, length - remaining));
            if (exitEdge == -1)
                break;  // the length ran out inside the triangle
            if (nextEntry >= 0) {
                current = next;
                entry = nextEntry;
                continue;
            }
        }
        // Stopped with length left. At a vertex (a start snapped onto the mesh, a line
        // through a corner) the edge tests are ambiguous: the walk goes on from inside the
        // triangle around that vertex that holds the direction. Elsewhere it left the mesh.
        if (!restartAtVertex(current, position, dir))
            break;
        // The walk now starts from a corner and not over an edge, so the next step must flatten
        // the direction rather than unfold it.
        entry = -1;
    }
}

bool SurfaceTracer::restartAtVertex(uint64_t& triangle, vec4& position, const vec4& direction) const
{
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), triangle, t))
        return false;
    const float longest = std::max({length3(t.v[1] - t.v[0]), length3(t.v[2] - t.v[1]), length3(t.v[0] - t.v[2])});
    // The tolerance grows with the triangle and has a fixed part for tiny ones: a longest edge of
    // 2 gives 0.00022.
    const float reach = 1e-4f * longest + 2e-5f;
    for (const vec4& corner : t.v) {
        const vec4 gap = position - corner;
        if (dot3(gap, gap) > reach * reach)
            continue;
        uint64_t found = triangle;
        // Getting the same triangle back counts as failure, since the walk has just stopped there
        // and would only stop again.
        if (!triangleAroundVertex(triangle, corner, direction, found) || found == triangle)
            return false;
        triangle = found;
        // The position moves exactly onto the corner, so the small gap does not carry over into
        // the new triangle.
        position = corner;
        position.w = 1.0f;
        return true;
    }
    return false;
}

// Turns around the vertex from triangle to neighbour until one holds the direction. found is
// written only on success.
bool SurfaceTracer::triangleAroundVertex(uint64_t triangle, const vec4& vertex, const vec4& direction,
                                         uint64_t& found) const
{
    // The corner of t at vertex, or -1.
    auto cornerOf = [&vertex](const TracerTri& t) {
        // The corner is matched by position, not by vertex index, as the triangles around a point
        // need not share a vertex record.
        int best = -1;
        float bestGap = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const vec4 gap = t.v[c] - vertex;
            const float g = dot3(gap, gap);
            if (best < 0 || g < bestGap) {
                best = c;
                bestGap = g;
            }
        }
        const float longest = std::max({length3(t.v[1] - t.v[0]), length3(t.v[2] - t.v[1]), length3(t.v[0] - t.v[2])});
        const float reach = 1e-4f * longest + 2e-5f;
        return bestGap <= reach * reach ? best : -1;
    };
    // Whether the direction, laid into t's plane, lies between the corner's two edges.
    auto holds = [&direction](const TracerTri& t, int c) {
        // A direction square to the plane leaves nothing after flattening, so this triangle cannot
        // hold it.
        const vec4 d = direction - t.normal * dot3(t.normal, direction);
        if (dot3(d, d) < 1e-12f)
            return false;
        const vec4 a = t.v[(c + 1) % 3] - t.v[c];
        const vec4 b = t.v[(c + 2) % 3] - t.v[c];
        // Scaled by both lengths, the slack is an angle of about a millionth of a radian. It keeps
        // a direction lying exactly along a shared edge from being refused by both triangles
        // through rounding.
        const float slack = -1e-6f * length3(d);
        return dot3(cross3(a, d), t.normal) >= slack * length3(a) && dot3(cross3(d, b), t.normal) >= slack * length3(b);
    };
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), triangle, t))
        return false;
    const int startCorner = cornerOf(t);
    if (startCorner < 0)
        return false;
    // Round the ring one way (through the corner's outgoing edge), then, when a border
    // stopped that, the other way (through its incoming edge).
    for (const int firstEdge : {startCorner, (startCorner + 2) % 3}) {
        uint64_t current = triangle;
        int corner = startCorner;
        int leave = firstEdge;
        // The cap ends the turn on meshes where following the neighbours does not lead back to the
        // first triangle.
        for (int step = 0; step < 256; ++step) {
            if (holds(t, corner)) {
                found = current;
                return true;
            }
            TriNeighborData nb;
            if (!getNeighbors(current, nb) || nb.neighbors[leave] == TriNeighborData::kNone || nb.edges[leave] < 0)
                break;
            const uint64_t next = nb.neighbors[leave];
            if (next == triangle)
                return false;  // round the whole ring: nothing holds the direction
            const int entered = nb.edges[leave];
            if (!tracerReadTri(mMesh.get(), next, t))
                break;
            corner = cornerOf(t);
            if (corner < 0)
                break;
            // Of the two edges at the corner, the one not entered by.
            leave = entered == corner ? (corner + 2) % 3 : corner;
            current = next;
        }
        // t holds the last triangle visited, but the second turn begins at the first one again and
        // tests it before moving.
        if (!tracerReadTri(mMesh.get(), triangle, t))
            return false;
    }
    return false;
}

SurfacePath SurfaceTracer::tracePath(uint64_t triangle, const vec4& start, const vec4& direction, float length)
{
    SurfacePath path;
    tracePath(triangle, start, direction, length, path);
    return path;
}

void SurfaceTracer::tracePathToTarget(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                                      float length, SurfacePath& path)
{
    // Unlike tracePath, this walk bends towards the target at each crossing. It may stop early and
    // still leave points behind, so callers must check that the last point lies in the target
    // triangle.
    path.points.clear();
    path.turnDegrees = 0.0f;
    const vec4 gap = endPos - startPos;
    if (startTri == endTri || (dot3(gap, gap) < 1e-10f && getNeighborIndex(startTri, endTri) >= 0)) {
        path = getTinyPath(startTri, startPos, endTri, endPos);
        return;
    }
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), startTri, t))
        return;
    vec4 dir = gap - t.normal * dot3(t.normal, gap);
    // The target is straight above or below the start, so the plane offers no direction to set out
    // in. The path stays empty.
    if (dot3(dir, dir) < 1e-16f)
        return;
    dir = normalize3(dir);
    path.points.push_back(tracerPoint(startPos, t.normal, dir, startTri, 0.0f));
    if (length <= 0.0f)
        return;
    const uint64_t limit = tracerStepLimit(mTriCount);
    // Turns the length of the last step into its share of the whole, times 9999. With length 10, a
    // step of 0.0001 gives g about 0.1; g starts at 100 so that the first crossing steers freely.
    const float scale = 9999.0f / length;
    float g = 100.0f;
    int entry = -1;
    float turned = 0.0f, lastCrossing = 0.0f, remaining = length;
    uint64_t current = startTri;
    vec4 position = startPos;
    for (uint64_t passes = 0;; ++passes) {
        if (!tracerReadTri(mMesh.get(), current, t))
            return;
        const vec4 n = t.normal;
        position = position - n * dot3(n, position - t.v[0]);
        vec4 bary = GeomUtil::posToBarycentric(position, t.v[0], t.v[1], t.v[2]);
        // Both limits matter here: the point is kept off the edges and also off the corners, where
        // the exit edge would be ambiguous.
        if (bary.x < 1e-5f || bary.y < 1e-5f || bary.z < 1e-5f || bary.x > 0.99999f || bary.y > 0.99999f ||
            bary.z > 0.99999f) {
            bary.x = std::clamp(bary.x, 1e-5f, 0.99999f);
            bary.y = std::clamp(bary.y, 1e-5f, 0.99999f);
            bary.z = std::clamp(bary.z, 1e-5f, 0.99999f);
            bary = bary / (bary.x + bary.y + bary.z);
            position = t.v[0] * bary.x + t.v[1] * bary.y + t.v[2] * bary.z;
        }
        if (entry < 0) {
            dir = normalize3(dir - n * dot3(n, dir));
        } else {
            // c is the straight continuation and a the heading to the target laid into this plane.
            // The inward part of a is at least 0.001, so a target behind the entry edge cannot
            // turn the walk back out.
            const vec4 c = tracerUnfoldAcross(dir, t, entry, bary);
            const vec4 E = normalize3(t.v[(entry + 1) % 3] - t.v[entry]);
            const vec4 p = normalize3(cross3(n, E));
            const vec4 tau = normalize3(endPos - position);
            const vec4 a = normalize3(E * dot3(tau, E) + p * std::max(dot3(tau, p), 0.001f));
            // Runs from 0 for the same direction to 1 for the opposite one. Very short steps limit
            // the turn: g 0.1 against a deviation of 0.5 gives a weight of 0.2, which damps the
            // swinging about among tiny triangles.
            const float deviation = std::max(1e-5f, (1.0f - dot3(c, a)) * 0.5f);
            // A target far off the plane says little about where to go within it. At a sine of 0.5
            // the steering falls to a quarter, and straight overhead to nothing.
            const float out = 1.0f - std::fabs(dot3(tau, n));
            const float w = std::clamp(g / deviation, 0.0f, 1.0f) * out * out;
            dir = normalize3(c * (1.0f - w) + a * w);
            // Counted in half turns and converted to degrees when stored. Three right-angle
            // corrections make 1.5, or 270 degrees, which findPath refuses.
            turned += std::acos(std::clamp(dot3(c, dir), -1.0f, 1.0f)) / 3.14159f;
        }
        if (length3(dir) < 0.01f)
            return;
        int exitEdge = -1;
        float hitT = 0.0f;
        const int first = entry < 0 ? 0 : entry + 1;
        for (int i = 0; i < 3 && exitEdge < 0; ++i) {
            const int k = (first + i) % 3;
            const vec4 edge = t.v[(k + 1) % 3] - t.v[k];
            const vec4 E = normalize3(edge);
            const vec4 d = t.v[k] - position;
            const vec4 dp = d - E * dot3(d, E);
            const float s = dot3(dp, dir);
            if (s <= 0.0f)
                continue;
            // This is the same distance as h / s in marchTriangle, written without the square
            // root.
            const float tt = dot3(dp, dp) / s;
            const float u = dot3(position + dir * tt - t.v[k], E) / length3(edge);
            if (u >= 0.0f && u <= 1.0f) {
                exitEdge = k;
                hitT = tt;
            }
        }
        if (exitEdge < 0)
            return;
        if (hitT > remaining)
            exitEdge = -1;
        // The loop has no condition of its own, so this is where the step limit takes effect.
        if (passes == limit)
            return;
        const float step = std::min(hitT, remaining);
        position = position + dir * step;
        position.w = 1.0f;
        remaining -= step;
        TriNeighborData nb;
        if (!getNeighbors(current, nb)) {
            if (remaining > 0.0f)
                continue;
            return;
        }
        uint64_t next = current;
        tracerStepAcross(nb, exitEdge, next, entry);
        path.points.push_back(tracerPoint(position, n, dir, current, length - remaining));
        path.turnDegrees = turned * 180.0f;
        // Not there yet. The walk goes on only with length left and a triangle across the edge;
        // otherwise the points so far are kept as an incomplete path.
        if (next != endTri) {
            const float walked = length - remaining;
            g = (walked - lastCrossing) * scale;
            lastCrossing = walked;
            if (remaining <= 0.0f || exitEdge < 0 || entry < 0)
                return;
            current = next;
            continue;
        }
        // The last leg runs straight to the target inside its triangle. It is not taken from the
        // length, so the final distance can exceed the length asked for. If the target is the
        // crossing itself, the last direction stays.
        const float d2 = length3(endPos - position);
        if (d2 > 1e-8f)
            dir = (endPos - position) / d2;
        TracerTri e;
        const vec4 endNormal = tracerReadTri(mMesh.get(), endTri, e) ? e.normal : vec4();
        path.points.push_back(tracerPoint(endPos, endNormal, dir, endTri, (length - remaining) + d2));
        return;
    }
}

// ---- path search ----

SurfacePath SurfaceTracer::findPath(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                                    float, bool log)
{
    // Goes from cheap to costly: the tiny path, a steered walk from each end, then A*. Without a
    // mesh the result is empty.
    if (!mMesh)
        return SurfacePath();
    if (log)
        Log::info("--------Find path between (%.3f, %.3f, %.3f) and (%.3f, %.3f, %.3f)", startPos.x, startPos.y,
                  startPos.z, endPos.x, endPos.y, endPos.z);
    SurfaceTracePoint a, b;
    a.pos = startPos;
    a.tri = startTri;
    b.pos = endPos;
    b.tri = endTri;
    // Corrects the triangle numbers on local copies, so the path may begin or end in a different
    // triangle from the one passed in. The positions are used as given.
    validateTri(a, 1e-5f, true);
    validateTri(b, 1e-5f, true);
    const uint64_t u = a.tri, w = b.tri;
    SurfacePath tiny = getTinyPath(u, startPos, w, endPos);
    if (!tiny.points.empty())
        return tiny;
    // The walks may cover three times the straight distance, which leaves room to go round a bulge
    // but stops one that wanders off.
    const float L = 3.0f * length3(startPos - endPos);
    SurfacePath fwd, bwd;
    tracePathToTarget(u, startPos, w, endPos, L, fwd);
    tracePathToTarget(w, endPos, u, startPos, L, bwd);
    // A walk counts only if it ended in the target triangle and turned less than 240 degrees in
    // all, which rules out those that spiralled in.
    auto good = [](const SurfacePath& p, uint64_t target) {
        return !p.points.empty() && p.turnDegrees < 240.0f && p.points.back().tri == target;
    };
    const bool fwdGood = good(fwd, w), bwdGood = good(bwd, u);
    // The shorter of two good walks wins, and a tie goes to the backward one. That one ran from
    // end to start, so it is reversed before it is returned.
    if (bwdGood && (!fwdGood || bwd.points.back().dist <= fwd.points.back().dist)) {
        bwd.reverse(true);
        return bwd;
    }
    if (fwdGood)
        return fwd;
    // With so high an iteration limit, the time check inside the search is the practical bound.
    // The raw path zigzags through triangle centres, hence the smoothing.
    return smoothPath(findPathAStar(u, startPos, w, endPos, 999999999, false));
}

SurfacePath SurfaceTracer::findPath(const SurfaceTracePoint& start, const SurfaceTracePoint& end, float ignoredLength,
                                    bool log)
{
    if (start.tri != end.tri)
        return findPath(start.tri, start.pos, end.tri, end.pos, ignoredLength, log);
    // Within one triangle the straight line is the path. Only direction and distance are replaced;
    // the other fields of both points are kept.
    SurfacePath path;
    const vec4 dir = normalize3(end.pos - start.pos);
    path.points.push_back(start);
    path.points.back().dir = dir;
    path.points.back().dist = 0.0f;
    path.points.push_back(end);
    path.points.back().dir = dir;
    path.points.back().dist = length3(end.pos - start.pos);
    return path;
}

bool SurfaceTracer::buildNodeTable()
{
    // Built on first use and kept until setMesh empties it, so later searches on the same mesh
    // skip this work.
    if (!mNodes.empty() || mTriCount == 0)
        return !mNodes.empty();
    try {
        mNodes.assign(mTriCount, TriNode());
    } catch (const std::bad_alloc&) {
        mNodes.clear();
        // The failure is logged once per tracer, as every later search would hit it again.
        if (!mNodeFailureLogged) {
            Log::error("Surface Tracer: no memory for the path search over %u triangles", mTriCount);
            mNodeFailureLogged = true;
        }
        return false;
    }
    for (uint32_t i = 0; i < mTriCount; ++i) {
        TracerTri t;
        TriNeighborData nb;
        // A triangle that cannot be read keeps its default node. The search passes over nodes
        // whose triangle number is negative.
        if (!tracerReadTri(mMesh.get(), i, t) || !getNeighbors(i, nb))
            continue;
        TriNode& node = mNodes[i];
        node.triangle = (int32_t)i;
        // Neighbour numbers outside the table become kNone, because the next loop and the search
        // use them as indices without a check.
        for (int k = 0; k < 3; ++k)
            node.neighbors[k] = nb.neighbors[k] < mTriCount ? nb.neighbors[k] : TriNeighborData::kNone;
        node.centre = t.v[0] * 0.33334f + t.v[1] * 0.33333f + t.v[2] * 0.33333f;
        node.centre.w = 1.0f;
        node.faceNormal = t.normal;
    }
    // A second pass is needed because each distance uses the neighbour's centre, which may come
    // later in the table. Twist is 0 between coplanar triangles, 1 at a right angle and 2 when
    // they face opposite ways.
    for (TriNode& node : mNodes) {
        for (int k = 0; k < 3; ++k) {
            if (node.neighbors[k] == TriNeighborData::kNone)
                continue;
            const TriNode& other = mNodes[node.neighbors[k]];
            node.neighborDist[k] = length3(node.centre - other.centre);
            node.neighborTwist[k] = 1.0f - dot3(node.faceNormal, other.faceNormal);
        }
    }
    return true;
}

namespace {

// The open list: entries sorted by ascending f behind a moving front index.
struct TracerOpenList {
    struct DistNode {
        uint32_t triangle;
        float f;
    };
    std::vector<DistNode> entries;
    size_t front = 0;

    bool empty() const { return front >= entries.size(); }
    // The entry stays in the vector and only the front moves, which makes a pop cheap and leaves
    // room for insert to use. The list must not be empty.
    DistNode pop() { return entries[front++]; }
    // Before any equal entry, so the newcomer pops first among equals.
    size_t positionOf(float f) const
    {
        return (size_t)(std::lower_bound(entries.begin() + (ptrdiff_t)front, entries.end(), f,
                                         [](const DistNode& e, float v) { return e.f < v; }) -
                        entries.begin());
    }
    void compact()
    {
        // Erases the consumed part once it is larger than what is left, so fewer entries are moved
        // than dropped. A front of 129 in 200 entries leaves 71, so it is cut.
        if (front >= 129 && entries.size() - front < front) {
            entries.erase(entries.begin(), entries.begin() + (ptrdiff_t)front);
            front = 0;
        }
    }
    void insert(uint32_t triangle, float f)
    {
        compact();
        const size_t at = positionOf(f);
        // Moves whichever side is shorter. With front 5, 15 entries and position 7, entries 5 and
        // 6 shift to 4 and 5, the new one goes in at 6 and the front becomes 4.
        if (front > 0 && at - front < (entries.size() - front) / 2) {
            // Shift the head one slot down into the consumed area.
            for (size_t k = front - 1; k + 1 < at; ++k)
                entries[k] = entries[k + 1];
            --front;
            entries[at - 1] = {triangle, f};
        } else {
            entries.insert(entries.begin() + (ptrdiff_t)at, DistNode{triangle, f});
        }
    }
    void update(uint32_t triangle, float oldF, float newF)
    {
        // oldF must be exactly the value stored in the entry, since it is what finds the run of
        // equal entries to search for the triangle.
        for (size_t k = positionOf(oldF); k < entries.size() && entries[k].f == oldF; ++k) {
            if (entries[k].triangle == triangle) {
                entries.erase(entries.begin() + (ptrdiff_t)k);
                break;
            }
        }
        insert(triangle, newF);
    }
};

} // namespace

SurfacePath SurfaceTracer::findPathAStar(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                                         uint64_t maxIterations, bool)
{
    // The search runs from the end triangle towards the start triangle. Parents then point towards
    // the end, and following them from the start gives the path in its final order.
    mLastExpansions = 0;
    if (!mMesh)
        return SurfacePath();
    // Distances are divided by the straight distance, so they have no unit and can be added to the
    // twist whatever the size of the mesh.
    const float D = length3(startPos - endPos);
    if (D < 1e-8f)
        return getTinyPath(startTri, startPos, endTri, endPos);
    if (!buildNodeTable())
        return SurfacePath();
    if (endTri >= mTriCount || startTri >= mTriCount || mNodes[endTri].triangle < 0)
        return SurfacePath();
    // A new pass number makes the values of all earlier searches stale at once. touch resets a
    // node when this search first meets it, so the whole table need not be cleared.
    ++mPassNum;
    const vec4 goalNormal = mNodes[startTri].faceNormal;
    auto touch = [&](TriNode& node) {
        if (node.pass == mPassNum)
            return;
        node.pass = mPassNum;
        node.g = node.f = 1e8f;
        node.inOpen = false;
        node.parent = -1;
        // With D 4, a centre 2 away from the start and normals at a right angle, the estimate is
        // 0.5 + 1 = 1.5 at a twist weight of 1.
        node.h = length3(node.centre - startPos) / D + twistWeight * (1.0f - dot3(node.faceNormal, goalNormal));
    };
    TriNode& root = mNodes[endTri];
    touch(root);
    root.g = 0.0f;
    root.f = root.h;
    root.inOpen = true;
    TracerOpenList open;
    open.insert((uint32_t)endTri, root.f);
    auto now = [&]() { return mClock ? mClock() : Timer::ticks(); };
    const uint64_t began = now();
    uint64_t iterations = 0;
    while (!open.empty()) {
        const uint32_t currentIndex = open.pop().triangle;
        TriNode& current = mNodes[currentIndex];
        current.inOpen = false;
        for (int k = 0; k < 3; ++k) {
            const uint32_t ni = current.neighbors[k];
            if (ni == TriNeighborData::kNone || mNodes[ni].triangle < 0)
                continue;
            TriNode& n = mNodes[ni];
            touch(n);
            const float tentative = current.neighborDist[k] / D + current.neighborTwist[k] + current.g;
            if (n.g > tentative) {
                // Saved before f changes, because the open list finds the entry by its old value.
                const float oldF = n.f;
                n.g = tentative;
                n.f = n.g + n.h;
                n.parent = (int32_t)currentIndex;
                // A node already taken from the list goes back in when a cheaper way turns up.
                // This is needed because the estimate can be too high: a right-angle turn counts 1
                // there, but taken as two 45 degree folds it costs about 0.59.
                if (n.inOpen)
                    open.update(ni, oldF, n.f);
                else
                    open.insert(ni, n.f);
                n.inOpen = true;
            }
        }
        ++iterations;
        mLastExpansions = iterations;
        // The clock is read only once in 65,536 expansions to keep it cheap, so shorter searches
        // are not timed at all. Past 125 ms the result is an empty path.
        if ((iterations & 0xFFFF) == 0) {
            const double ms = (double)(now() - began) / 1e6;
            if (ms > 125.0) {
                Log::warning("Surface Tracer:  A* timed out after %.2f ms", ms);
                return SurfacePath();
            }
        }
        if (currentIndex != startTri && iterations != maxIterations)
            continue;
        // Follow the parents from the goal back to the root.
        SurfacePath path;
        // At the iteration limit the path begins at the centre of the last triangle expanded, not
        // at the start position, so it covers only the part next to the end.
        const bool limited = currentIndex != startTri;
        const vec4 firstPos = limited ? current.centre : startPos;
        path.points.push_back(
            tracerPoint(firstPos, current.faceNormal, normalize3(startPos - current.centre), currentIndex, 0.0f));
        uint32_t at = currentIndex;
        bool tooLong = false;
        for (uint64_t steps = 0;; ++steps) {
            const TriNode& node = mNodes[at];
            const SurfaceTracePoint last = path.points.back();
            path.points.push_back(tracerPoint(node.centre, node.faceNormal, normalize3(node.centre - last.pos), at,
                                              last.dist + length3(node.centre - last.pos)));
            if (at == endTri)
                break;
            // A chain that breaks off before the end triangle, or two nodes that name each other
            // as parent, gives no path.
            if (node.parent < 0 || mNodes[(uint32_t)node.parent].parent == (int32_t)at)
                return SurfacePath();
            if (steps > mTriCount) {
                tooLong = true;
                break;
            }
            at = (uint32_t)node.parent;
        }
        // The chain had more links than the mesh has triangles, so it is dropped and the search
        // goes on.
        if (tooLong)
            continue;
        const SurfaceTracePoint& last = path.points.back();
        path.points.push_back(tracerPoint(endPos, root.faceNormal, normalize3(endPos - root.centre), endTri,
                                          last.dist + length3(endPos - root.centre)));
        return path;
    }
    return SurfacePath();
}

// Replaces runs of points with the longest steered walks that still work, starting from an anchor.
// Paths of fewer than three points come back unchanged.
SurfacePath SurfaceTracer::smoothPath(SurfacePath path)
{
    const size_t n = path.points.size();
    if (n < 3)
        return path;
    SurfacePath result, best;
    size_t anchor = 0;
    auto commit = [&](const SurfacePath& span) {
        if (result.points.empty())
            result = span;
        else
            result.append(span, true);
    };
    for (size_t c = 1; c < n;) {
        const SurfaceTracePoint& a = path.points[anchor];
        const SurfaceTracePoint& target = path.points[c];
        SurfacePath span;
        // The walk may be as long as the stretch of the old path it replaces.
        tracePathToTarget(a.tri, a.pos, target.tri, target.pos, target.dist - a.dist, span);
        const bool reaches = !span.points.empty() && span.points.back().tri == target.tri;
        float bend = 0.0f;
        for (size_t k = 0; k + 1 < span.points.size(); ++k)
            bend += 1.0f - dot3(span.points[k].dir, span.points[k + 1].dir);
        // The point right after the anchor is accepted even if the walk misses it, or the loop
        // would never advance. Bend adds 1 - cosine per corner, so the limit of 1 equals a single
        // right-angle turn.
        if ((reaches && bend <= 1.0f) || c == anchor + 1) {
            best = span;
            ++c;
            if (c >= n) {
                commit(best);
                break;
            }
            continue;
        }
        // The walk to c failed, so the one to c - 1 is kept and becomes the new anchor. If point 3
        // was reached but 4 was not, 0 to 3 is committed and 4 is tried again from 3.
        commit(best);
        anchor = c - 1;
    }
    return result;
}

// Finds the triangle that holds the point without moving the point: first its own, then the
// neighbours, then the whole mesh. False can also mean the mesh search came back with the triangle
// already set, and point.tri may have changed even then.
bool SurfaceTracer::validateTri(SurfaceTracePoint& point, float tolerance, bool quickAccept) const
{
    TracerTri t;
    const bool readable = tracerReadTri(mMesh.get(), point.tri, t);
    if (quickAccept && readable && GeomUtil::pointIsInsideTri(point.pos, t.v[0], t.v[1], t.v[2]))
        return true;
    TriNeighborData nb;
    if (readable && getNeighbors(point.tri, nb)) {
        vec4 bary;
        // With quickAccept the own triangle has already been ruled out, so any neighbour holding
        // the point will do. Otherwise a neighbour must also be nearer than the own triangle.
        float bar = quickAccept ? 999999.0f : GeomUtil::getPointTriDistance(point.pos, t.v[0], t.v[1], t.v[2], bary, 1e30f);
        bool taken = false;
        for (uint32_t other : nb.neighbors) {
            TracerTri o;
            if (other == TriNeighborData::kNone || !tracerReadTri(mMesh.get(), other, o))
                continue;
            if (!GeomUtil::pointIsInsideTri(point.pos, o.v[0], o.v[1], o.v[2]))
                continue;
            const float d = GeomUtil::getPointTriDistance(point.pos, o.v[0], o.v[1], o.v[2], bary, 1e30f);
            if (d < bar) {
                point.tri = other;
                bar = d;
                taken = true;
            }
        }
        if (taken)
            return true;
    }
    uint32_t found = 0;
    vec4 bary;
    if (mMesh && MeshEditor::resolvePointToMesh(mMesh.get(), point.pos, tolerance, found, bary) && found != point.tri) {
        point.tri = found;
        TracerTri f;
        return tracerReadTri(mMesh.get(), found, f) && GeomUtil::pointIsInsideTri(point.pos, f.v[0], f.v[1], f.v[2]);
    }
    return false;
}

void SurfaceTracer::validateTris(SurfacePath& path, float tolerance, bool quickAccept) const
{
    // The results are dropped: points that cannot be placed stay in the path.
    for (SurfaceTracePoint& p : path.points)
        validateTri(p, tolerance, quickAccept);
}

// The counterpart of validateTri: the triangle stays and the point moves into it.
void SurfaceTracer::clampToTri(SurfaceTracePoint& point) const
{
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), point.tri, t) || GeomUtil::pointIsInsideTri(point.pos, t.v[0], t.v[1], t.v[2]))
        return;
    vec4 b = GeomUtil::posToBarycentric(point.pos, t.v[0], t.v[1], t.v[2]);
    // Weights of (1.2, -0.1, -0.1) become (0.99999, 0.00001, 0.00001), just inside the first
    // corner, before they are scaled to sum to 1.
    b.x = std::clamp(b.x, 1e-5f, 0.99999f);
    b.y = std::clamp(b.y, 1e-5f, 0.99999f);
    b.z = std::clamp(b.z, 1e-5f, 0.99999f);
    b = b / (b.x + b.y + b.z);
    point.pos = t.v[0] * b.x + t.v[1] * b.y + t.v[2] * b.z;
    point.pos.w = 1.0f;
}

SurfaceTracePoint SurfaceTracer::getTracedPathDataAtT(const SurfacePath& path, float t)
{
    const std::vector<SurfaceTracePoint>& pts = path.points;
    if (pts.empty())
        return SurfaceTracePoint();
    if (pts.size() == 1 || t <= 0.0f)
        return pts.front();
    if (t >= 1.0f)
        return pts.back();
    // t is a share of the path's length, not of its point count. With distances 0, 2 and 6, t 0.5
    // gives d 3, which falls in the second span at f 0.25.
    const float d = t * pts.back().dist;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        if (d > pts[i + 1].dist)
            continue;
        // Two points at the same distance would divide by zero below.
        if (pts[i].dist >= pts[i + 1].dist)
            return pts[i];
        const float f = (d - pts[i].dist) / (pts[i + 1].dist - pts[i].dist);
        if (pts[i].tri == pts[i + 1].tri)
            return pts[i].lerpWith(pts[i + 1], f);
        // A straight blend between two triangles could cut through or float over the surface, so
        // the point is taken from a path between them. This can run a full search; the blend is
        // used only when no path is found.
        const SurfacePath sub = findPath(pts[i], pts[i + 1], 0.0f, false);
        if (sub.points.empty())
            return pts[i].lerpWith(pts[i + 1], f);
        return sub.getDataAtT(f, true);
    }
    return pts.back();
}

SurfacePath SurfaceTracer::unpackGuide(const SurfaceGuide& guide, uint64_t startTri, const vec4& startPos,
                                       const vec4& startDir, float scale, const SurfacePath*)
{
    // A guide is a first length followed by bends. With neither, the result is two points at the
    // start position.
    if (guide.firstLength <= 0.0f && guide.bends.empty())
        return getTinyPath(startTri, startPos, startTri, startPos);
    SurfacePath path;
    TracerTri t;
    if (!tracerReadTri(mMesh.get(), startTri, t))
        return path;
    vec4 dir = normalize3(startDir);
    dir = normalize3(dir - t.normal * dot3(t.normal, dir));
    path.points.push_back(tracerPoint(startPos, t.normal, dir, startTri, 0.0f));
    const uint64_t limit = tracerStepLimit(mTriCount);
    // Counted over all runs together, so a guide with many bends is still held to one walk's
    // limit.
    uint64_t steps = 0;
    uint64_t current = startTri;
    int entry = -1;
    float walked = 0.0f;
    vec4 position = startPos;
    auto run = [&](float length) {
        float remaining = length;
        while (remaining > 0.0f && steps < limit) {
            int exitEdge = -1;
            vec4 normal;
            const float before = remaining;
            // This ends only the current run; later bends are still tried from the same place.
            if (!marchTriangle(mMesh.get(), current, dir, position, exitEdge, remaining, entry, &normal))
                return;
            ++steps;
            // Kept because tracerStepAcross moves current on, while the point belongs to the
            // triangle just crossed.
            const uint64_t crossed = current;
            TriNeighborData nb;
            if (getNeighbors(current, nb))
                tracerStepAcross(nb, exitEdge, current, entry);
            const float step = before - remaining;
            walked += step;
            const SurfaceTracePoint p = tracerPoint(position, normal, dir, crossed, walked);
            // Steps shorter than 1e-4 replace the last point instead of adding another, which
            // avoids clusters around corners. The distance stays right because walked already
            // includes them.
            if (path.points.empty() || step >= 1e-4f)
                path.points.push_back(p);
            else
                path.points.back() = p;
            if (exitEdge < 0)
                return;
        }
    };
    run(guide.firstLength * scale);
    for (const vec4& bend : guide.bends) {
        if (!path.points.empty()) {
            const vec4 n = path.points.back().normal;
            // x is the part along the present direction and y the part to its side in the surface.
            // A bend of (3, 4) turns to 0.6 ahead and 0.8 sideways, then runs for its length, 5,
            // times scale.
            dir = normalize3(dir * bend.x + normalize3(cross3(n, dir)) * bend.y);
        }
        run(length3(bend) * scale);
    }
    return path;
}

} // namespace qorv
