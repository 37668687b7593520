#pragma once
// Walks straight lines over a triangle mesh for the sticker solver: from a point in a
// triangle, in a direction within its plane, crossing edges into the neighbouring
// triangles with the direction unfolded flat across each shared edge, so the walk is a
// discrete geodesic. Edge neighbours are found by position (UV seams do not stop a walk)
// and cached per mesh until its token changes.
//
// Positions and directions are in the mesh's object space. Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct StickerPathPoint {
    vec4 position;   // w = 1
    vec4 normal;     // face normal of `triangle`, w = 0
    vec4 direction;  // travel direction within `triangle`, unit length, w = 0
    uint32_t triangle = 0;
    float distance = 0.0f;  // travelled from the start
};
using StickerPath = std::vector<StickerPathPoint>;

class StickerTracer {
public:
    // Replaces the mesh (null: none); the neighbour cache is kept for the same mesh and token.
    void setMesh(Mesh* mesh);
    Mesh* getMesh() const { return mMesh.get(); }
    uint32_t triangleCount() const { return mMesh ? mMesh->indexCount / 3 : 0; }

    // The three edge neighbours of `triangle`, neighbour k across the edge from corner k
    // to corner k + 1 (-1 at a border). False without a mesh or for a triangle out of range.
    bool getNeighbors(uint32_t triangle, int32_t out[3]);

    // The connected piece of the mesh (by edge neighbours) that holds `triangle`,
    // numbered from 0 in the order of the pieces' lowest triangles; -1 without a mesh or
    // for a triangle out of range. The first call walks the whole mesh.
    int32_t getIslandID(uint32_t triangle);

    // The walk from `start` (in `triangle`) along `direction` (its part in the triangle's
    // plane) for `length`: the start, one point where the walk enters each further
    // triangle (on the shared edge, carrying the new triangle) and the end point, or the
    // point where the walk leaves the mesh over a border edge. Empty when the walk cannot
    // start (no mesh, a triangle out of range, a direction normal to the triangle).
    StickerPath tracePath(uint32_t triangle, const vec4& start, const vec4& direction, float length);

    // Walks at most this many edge crossings, so a path that circles in a degenerate
    // spot still ends.
    static constexpr uint32_t kMaxCrossings = 1u << 16;
    // Crossings in a row without progress (round a vertex) before a walk gives up.
    static constexpr uint32_t kMaxStalledCrossings = 64;

private:
    SmartReference<Mesh> mMesh;
    uint64_t mToken = 0;
    // Three entries per triangle: -2 not looked up yet, -1 border, else the neighbour.
    std::vector<int32_t> mNeighbours;
    std::vector<int32_t> mIslands;  // per triangle; empty until asked
};

}  // namespace qorv
