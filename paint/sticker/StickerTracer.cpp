/*
 * Walks a straight line of a given length over a triangle mesh, turning it at each shared edge as
 * if the two faces lay flat, and numbers the connected islands of triangles. Neighbours are looked
 * up through MeshEditor on first use and cached per triangle; both the walk and the island fill
 * read them through that cache. The mesh's token ties the caches to its contents: a changed token
 * empties them. A mesh has to be set first, otherwise queries return false, -1 or an empty path.
 */
#include "paint/sticker/StickerTracer.h"

#include "geometry/MeshEditor.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

vec3 tracerCorner(const Mesh& mesh, uint32_t triangle, int corner)
{
    const float* p = mesh.attribs[Mesh::AttribPosition] +
                     (uint64_t)mesh.indices[3ull * triangle + (uint32_t)corner] * mesh.attribComponents[0];
    return vec3(p[0], p[1], p[2]);
}

vec3 tracerNormalise(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f ? v / l : v;
}

// Unit normal from the winding: corners (0,0,0), (0,0,1), (1,0,1) give (0,1,0). A zero-area
// triangle gives a zero vector, which callers have to expect.
vec3 tracerFaceNormal(const Mesh& mesh, uint32_t triangle)
{
    const vec3 a = tracerCorner(mesh, triangle, 0), b = tracerCorner(mesh, triangle, 1),
               c = tracerCorner(mesh, triangle, 2);
    return tracerNormalise(cross(b - a, c - b));
}

StickerPathPoint tracerPoint(const vec3& p, const vec3& n, const vec3& d, uint32_t triangle, float distance)
{
    StickerPathPoint point;
    point.position = vec4(p, 1.0f);
    point.normal = vec4(n, 0.0f);
    point.direction = vec4(d, 0.0f);
    point.triangle = triangle;
    point.distance = distance;
    return point;
}

}  // namespace

void StickerTracer::setMesh(Mesh* mesh)
{
    if (mesh == mMesh.get() && (!mesh || mesh->token == mToken))
        return;
    mMesh = mesh;
    mToken = mesh ? mesh->token : 0;
    // Three slots per whole triangle; -2 means not looked up yet, while -1 means no neighbour
    // across that edge.
    mNeighbours.assign(mesh ? 3ull * (mesh->indexCount / 3) : 0, -2);
    mIslands.clear();
}

bool StickerTracer::getNeighbors(uint32_t triangle, int32_t out[3])
{
    if (!mMesh || triangle >= triangleCount())
        return false;
    if (mMesh->token != mToken) {
        mToken = mMesh->token;
        mNeighbours.assign(3ull * triangleCount(), -2);
        mIslands.clear();
    }
    // Slot 0 stands for all three, since they are filled together. A failed lookup is stored as -1
    // and so is not repeated.
    int32_t* cached = &mNeighbours[3ull * triangle];
    if (cached[0] == -2) {
        MeshEditor::TrianglePatch patch;
        const bool found = MeshEditor::getTrianglePatch(mMesh.get(), triangle, patch);
        for (int k = 0; k < 3; ++k)
            cached[k] = found ? patch.neighbours[k] : -1;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = cached[k];
    return true;
}

int32_t StickerTracer::getIslandID(uint32_t triangle)
{
    int32_t unused[3];
    if (!getNeighbors(triangle, unused))  // also drops islands of an older token
        return -1;
    // The first query labels the whole mesh with a flood fill, later ones only read. Ids count up
    // from 0 in order of each island's lowest triangle: two separate quads of two triangles each
    // get 0, 0, 1, 1.
    if (mIslands.empty()) {
        const uint32_t count = triangleCount();
        mIslands.assign(count, -1);
        std::vector<uint32_t> stack;
        int32_t next = 0;
        for (uint32_t seed = 0; seed < count; ++seed) {
            if (mIslands[seed] >= 0)
                continue;
            mIslands[seed] = next;
            stack.push_back(seed);
            while (!stack.empty()) {
                const uint32_t t = stack.back();
                stack.pop_back();
                int32_t around[3];
                getNeighbors(t, around);
                for (int32_t n : around)
                    if (n >= 0 && (uint32_t)n < count && mIslands[(size_t)n] < 0) {
                        // Labelled when pushed, not when popped, so no triangle enters the stack
                        // twice.
                        mIslands[(size_t)n] = next;
                        stack.push_back((uint32_t)n);
                    }
            }
            ++next;
        }
    }
    return mIslands[triangle];
}

StickerPath StickerTracer::tracePath(uint32_t triangle, const vec4& start, const vec4& direction, float length)
{
    StickerPath path;
    // Written as a negated comparison so that a NaN length is refused too.
    if (!mMesh || triangle >= triangleCount() || !mMesh->attribs[Mesh::AttribPosition] ||
        mMesh->attribComponents[Mesh::AttribPosition] < 3 || !(length >= 0.0f))
        return path;
    const Mesh& mesh = *mMesh;
    vec3 n = tracerFaceNormal(mesh, triangle);
    vec3 d(direction.x, direction.y, direction.z);
    // Keeps only the part of the direction lying in the face; one parallel to the normal leaves
    // nothing and yields an empty path. The start is used as given, so it should already lie on
    // this triangle.
    d = d - n * dot(n, d);
    const float dl = qorv::length(d);
    if (!(dl > 1e-12f))
        return path;
    d = d / dl;
    vec3 p(start.x, start.y, start.z);
    float travelled = 0.0f;
    int entryEdge = -1;
    uint32_t stalled = 0;
    path.push_back(tracerPoint(p, n, d, triangle, 0.0f));
    for (uint32_t crossing = 0; crossing <= kMaxCrossings; ++crossing) {
        const float remaining = length - travelled;
        // The exit edge: where the line leaves the triangle ahead of the point.
        const vec3 side = cross(n, d);
        int exitEdge = -1;
        float exitT = INFINITY;
        for (int e = 0; e < 3; ++e) {
            // The point lies on the edge it came in by, and rounding could otherwise send the walk
            // straight back.
            if (e == entryEdge)
                continue;
            const vec3 a = tracerCorner(mesh, triangle, e), b = tracerCorner(mesh, triangle, (e + 1) % 3);
            const vec3 w = b - a;
            // Only an edge the walk crosses outwards is an exit; at a vertex this picks
            // the triangle of the fan that the direction points into.
            if (dot(d, cross(n, w)) >= 0.0f)
                continue;
            const float across = dot(w, side);
            if (std::fabs(across) < 1e-20f)
                continue;
            // s is the place along the edge and t the distance along d. With edge (0.5,0,0.5) to
            // (-0.5,0,-0.5), p (-0.25,0,0.25) and d +x, s is 0.25 and t is 0.75 - 0.25 = 0.5.
            const float s = -dot(a - p, side) / across;
            if (s < -1e-5f || s > 1.0f + 1e-5f)
                continue;
            const float t = dot(a - p, d) + s * dot(w, d);
            // Slightly negative distances from rounding are accepted but clamped to 0, so the
            // travelled length never shrinks.
            if (t > -1e-7f && t < exitT) {
                exitT = std::max(t, 0.0f);
                exitEdge = e;
            }
        }
        if (exitEdge < 0 || exitT >= remaining) {
            // The walk ends inside this triangle (or cannot leave it: it ends where it is).
            const float step = exitEdge < 0 ? 0.0f : remaining;
            path.push_back(tracerPoint(p + d * step, n, d, triangle, travelled + step));
            return path;
        }
        // Crossing after crossing without moving: stuck at a vertex (a direction along a
        // degenerate edge); the walk ends there.
        stalled = exitT > 0.0f ? 0 : stalled + 1;
        if (stalled > kMaxStalledCrossings) {
            path.push_back(tracerPoint(p, n, d, triangle, travelled));
            return path;
        }
        const vec3 q = p + d * exitT;
        travelled += exitT;
        int32_t neighbours[3];
        getNeighbors(triangle, neighbours);
        const int32_t next = neighbours[exitEdge];
        // An open border ends the walk early, so the last point's distance can be less than the
        // requested length.
        if (next < 0 || (uint32_t)next >= triangleCount()) {
            path.push_back(tracerPoint(q, n, d, triangle, travelled));
            return path;
        }
        // Unfold across the shared edge: the same angle to the edge in the next plane.
        const vec3 a = tracerCorner(mesh, triangle, exitEdge), b = tracerCorner(mesh, triangle, (exitEdge + 1) % 3);
        const vec3 edge = tracerNormalise(b - a);
        const vec3 n2 = tracerFaceNormal(mesh, (uint32_t)next);
        // Splits d into parts along and across the edge, then rebuilds it with the next face's
        // normal. Going over a right-angled rim from normal (0,1,0) to (-1,0,0) with edge (0,0,1),
        // d (-1,0,0) becomes (0,-1,0).
        const float along = dot(d, edge), inward = dot(d, cross(n, edge));
        vec3 d2 = tracerNormalise(edge * along + cross(n2, edge) * inward);
        // The length is either about 1 or 0 here, so this catches only a direction that vanished.
        if (!(qorv::length(d2) > 0.5f))
            d2 = d;
        // The entry edge of the next triangle: the one whose ends are this edge's, reversed.
        int32_t back[3];
        getNeighbors((uint32_t)next, back);
        entryEdge = -1;
        for (int k = 0; k < 3; ++k)
            if (back[k] == (int32_t)triangle)
                entryEdge = k;
        triangle = (uint32_t)next;
        n = n2;
        d = d2;
        p = q;
        // A crossing is recorded once, with the triangle, normal and direction of the face being
        // entered.
        path.push_back(tracerPoint(p, n, d, triangle, travelled));
    }
    return path;
}

}  // namespace qorv
