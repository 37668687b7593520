#pragma once
// Walks over the surface of one triangle mesh: neighbour and island queries
// through the mesh's connectivity data, the tiny path between points on one or
// two adjacent triangles, straight (geodesic) walks, walks steered onto a
// target, and the shortest-path search (steered traces first, then A* over the
// triangle graph, string-pulled back into traced segments).
//
// A tracer without a mesh returns empty results. Every scratch value (the A*
// node table and its pass number, the cluster table) belongs to the tracer,
// so separate tracers may be used independently; one tracer is main-thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Mesh.h"
#include "geometry/MeshConnectivityData.h"
#include "paint/surface/SurfacePath.h"

#include <cstdint>
#include <vector>

namespace qorv {

// A path recorded as straight runs and turns, re-laid from a new start by
// SurfaceTracer::unpackGuide.
struct SurfaceGuide {
    float firstLength = 0.0f;
    // Per turn: (x, y) the unit heading after the turn in the frame of the
    // heading before it (x along it, y along normal x heading), scaled by the
    // length of the run that follows.
    std::vector<vec4> bends;
    vec4 startDir;
    vec4 endDir;
    vec4 startNormal;
    vec4 endNormal;
};

class SurfaceTracer : public SmartReferenceObject {
public:
    // One A* node per triangle (96 bytes).
    struct TriNode {
        int32_t triangle = -1; // -1: unreadable or without neighbour data
        uint32_t neighbors[3] = {TriNeighborData::kNone, TriNeighborData::kNone, TriNeighborData::kNone};
        float neighborDist[3] = {};
        float neighborTwist[3] = {};
        int32_t parent = -1;
        float g = 1e8f;
        float f = 1e8f;
        float h = 0.0f;
        int32_t pass = 0;
        bool inOpen = false;
        vec4 centre;
        vec4 faceNormal;
    };
    static_assert(sizeof(TriNode) == 96, "the node table is sized at 96 bytes per triangle");

    // One self-crossing of a path: segments (first point indices) and parameters.
    struct Intersect {
        int32_t segA = -1;
        int32_t segB = -1;
        float paramA = -1.0f;
        float paramB = -1.0f;
        SurfaceTracePoint point;
    };

    // Weight of the normal change in the A* heuristic.
    static float twistWeight;

    SurfaceTracer() = default;
    ~SurfaceTracer() override;
    SurfaceTracer(const SurfaceTracer&) = delete;
    SurfaceTracer& operator=(const SurfaceTracer&) = delete;

    // Keeps the connectivity data when it describes a mesh of the same token,
    // else makes fresh data; frees the node table.
    virtual void setMesh(const SmartReference<Mesh>& mesh);
    // Taken only with a mesh, and when null or built for the mesh's token.
    void setConnectivityData(const SmartReference<MeshConnectivityData>& data);
    const SmartReference<Mesh>& getMesh() const { return mMesh; }
    const SmartReference<MeshConnectivityData>& getConnectivityData() const { return mConnectivity; }
    uint32_t getTriCount() const { return mTriCount; }

    bool getNeighbors(uint64_t triangle, TriNeighborData& out) const;
    int getIslandID(uint64_t triangle) const;         // -1 without connectivity data
    uint32_t getIslandSize(uint32_t island) const;    // all ones without connectivity data
    int getNeighborIndex(uint64_t triangle, uint64_t other) const;

    // The path between points on one triangle or on two sharing an edge; empty otherwise.
    SurfacePath getTinyPath(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos);
    // A straight walk from `start` on `triangle` along `direction` for `length`.
    void tracePath(uint64_t triangle, const vec4& start, const vec4& direction, float length, SurfacePath& path);
    SurfacePath tracePath(uint64_t triangle, const vec4& start, const vec4& direction, float length);
    // The triangle of the ring around the corner at `vertex` of `triangle` whose corner
    // holds `direction` (laid into each triangle's plane), walking neighbours both ways
    // round; false when `vertex` is no corner of `triangle` or no triangle of the ring
    // holds the direction (it leaves the mesh there).
    bool triangleAroundVertex(uint64_t triangle, const vec4& vertex, const vec4& direction, uint64_t& found) const;

private:
    // When `position` lies on a corner of `triangle`: moves both to the triangle around
    // it that holds `direction`; false otherwise.
    bool restartAtVertex(uint64_t& triangle, vec4& position, const vec4& direction) const;

public:
    // A walk toward endPos that bends onto it at each crossing; callers check
    // whether the last point's triangle is endTri.
    void tracePathToTarget(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                           float length, SurfacePath& path);

    // A short path over the surface: tiny path, steered traces from both ends,
    // else A* smoothed. Empty when none was found.
    SurfacePath findPath(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                         float ignoredLength, bool log);
    SurfacePath findPath(const SurfaceTracePoint& start, const SurfaceTracePoint& end, float ignoredLength,
                         bool log);
    // Triangle-centre path over the adjacency graph; empty when unreachable,
    // after 0.125 s (warned) or when the node table cannot be made (logged once).
    SurfacePath findPathAStar(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                              uint64_t maxIterations, bool debugDraw);
    SurfacePath smoothPath(SurfacePath path);
    // Makes point.tri a triangle that contains its position; never moves it.
    bool validateTri(SurfaceTracePoint& point, float tolerance, bool quickAccept) const;
    void validateTris(SurfacePath& path, float tolerance, bool quickAccept) const;
    // Moves a position lying outside its triangle onto it.
    void clampToTri(SurfaceTracePoint& point) const;
    // getDataAtT that re-traces between points on different triangles.
    SurfaceTracePoint getTracedPathDataAtT(const SurfacePath& path, float t);

    // ---- vectors, self-crossings, guides, clusters ----
    // The start direction times the walked length at which a straight walk
    // from the start reaches endPos; the zero vector when no trial comes close.
    // outPath (optional) receives the walk, ending exactly at endPos.
    vec4 findSurfaceVector(uint64_t startTri, const vec4& startPos, uint64_t endTri, const vec4& endPos,
                           SurfacePath* outPath);
    // Every crossing of the path with itself, each reported from both segments.
    std::vector<Intersect> checkSelfIntersects(const SurfacePath& path) const;
    // As SurfacePath::findClosestApproachToPoint, counting only the parts of
    // segments on `triangle` (-1: all).
    SurfaceTracePoint findClosestApproachToPointOnTri(const SurfacePath& path, const vec4& point, int64_t triangle,
                                                      float maxDist) const;
    SurfaceGuide makeGuide(const SurfacePath& path) const;
    SurfacePath unpackGuide(const SurfaceGuide& guide, uint64_t startTri, const vec4& startPos, const vec4& startDir,
                            float scale, const SurfacePath* ignoredPath = nullptr);
    // The triangles connected to `seed` without crossing blocked ones (those in
    // `tris` or with a non-zero mask entry below maskLen), appended to `tris`
    // in ascending order; `area` accumulates their area. With writeMask each
    // visited triangle's entry below maskLen becomes 1.
    void getTriCluster(std::vector<uint32_t>* tris, uint32_t seed, uint8_t* mask, uint64_t maskLen, float* area,
                       bool writeMask);
    // Carries a tangent vector along the triangles the path visits.
    vec4 propagateVectorAlongPath(const vec4& vector, const SurfacePath& path) const;

    // ---- corner rounding ----
    // The touching points (fractions along path1 from its start and along
    // path2) of a circle of `radius` tangent to both; path1 ends where path2
    // starts. True when both lie strictly inside their paths.
    bool fitCircleToPaths(const SurfacePath& path1, const SurfacePath& path2, float radius, SurfaceTracePoint& centre,
                          float& t1, float& t2, bool debug);
    // The same fit without the centre (a walk across the surface from the second touch).
    static bool fitCircleToPaths(const SurfacePath& path1, const SurfacePath& path2, float radius, float& t1,
                                 float& t2);
    // How well a circle touching the second path at P (direction T) also
    // touches `path` (which starts at the corner); lower is better, 9999999 no fit.
    static float pathCircleFitness(const SurfacePath& path, float radius, const vec4& P, const vec4& T, float stepTol,
                                   float& tOut, bool debug);
    static float p1Test;
    static float p2Test;

    // Node table as built for the current mesh (tests read it); null before the first search.
    const TriNode* getNodeTable() const { return mNodes.empty() ? nullptr : mNodes.data(); }
    // How many nodes the last A* search expanded.
    uint64_t getLastExpansions() const { return mLastExpansions; }
    // The monotonic clock (nanoseconds) the search's time limit reads; tests drive it.
    Function<uint64_t()> mClock;

protected:
    bool buildNodeTable();

    SmartReference<Mesh> mMesh;
    SmartReference<MeshConnectivityData> mConnectivity;
    uint32_t mTriCount = 0;
    std::vector<TriNode> mNodes;
    int32_t mPassNum = 0;
    uint64_t mLastExpansions = 0;
    bool mNodeFailureLogged = false;
    std::vector<uint8_t> mClusterTable;
};

} // namespace qorv
