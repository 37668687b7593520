#pragma once
// Lazily computed surface connectivity of one CPU mesh: the triangle across
// each edge of a triangle (and through which of its edges), connected islands
// with their sizes, and the texel density. Every answer is computed on first
// request and cached while the mesh keeps its change token; a mesh with
// another token discards every table. Shared (counted) by the tools that walk
// over a surface. Main thread only.

#include "core/Array.h"
#include "core/SmartReference.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <vector>

namespace qorv {

// Neighbours of one triangle: slot k holds the triangle across edge k (corner
// k to corner k + 1), or kNone; edges[k] is the neighbour's edge that ends at
// this triangle's corner k (-1 when unknown or no neighbour).
struct TriNeighborData {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t neighbors[3] = {kNone, kNone, kNone};
    int8_t edges[3] = {-1, -1, -1};
    uint8_t padding = 0;
};
static_assert(sizeof(TriNeighborData) == 16, "shaders and tables read 16-byte records");

class MeshConnectivityData : public SmartReferenceObject {
public:
    // Island ids are 32 bits wide; this marks a triangle without one yet and
    // answers queries that have no island.
    static constexpr uint32_t kNoIsland = 0xFFFFFFFFu;

    explicit MeshConnectivityData(const SmartReference<Mesh>& mesh);
    ~MeshConnectivityData() override;
    MeshConnectivityData(const MeshConnectivityData&) = delete;
    MeshConnectivityData& operator=(const MeshConnectivityData&) = delete;

    // Holds the mesh; a different token (null counts as 0) discards every table.
    void setMesh(const SmartReference<Mesh>& mesh);
    const SmartReference<Mesh>& getMesh() const { return mMesh; }
    // The token of the mesh the tables describe (all ones before any mesh).
    uint64_t getMeshToken() const { return mMeshToken; }
    uint32_t getTriangleCount() const { return mTriangleCount; }

    // False without a mesh or for a triangle past the end.
    bool getNeighbors(uint64_t triangle, TriNeighborData& out);
    // No range check: callers pass triangles below getTriangleCount().
    bool getNeighborsFast(uint64_t triangle, TriNeighborData& out);
    // The neighbour search itself, without caching: the mesh's welded
    // neighbours when all three exist, else a search by corner positions
    // through the mesh's triangle tree. False only without a mesh.
    static bool getAttachedTris(const SmartReference<Mesh>& mesh, uint32_t triangle, uint32_t neighbors[3],
                                int8_t edges[3]);
    // Slot (0..2) of b among a's neighbours; 0xFFFFFFFF when not adjacent or unknown.
    uint32_t getNeighborIndex(uint32_t a, uint32_t b);
    // Ids are issued in the order islands are first asked for; kNoIsland
    // without a mesh or for a triangle past the end.
    uint32_t getIslandID(uint32_t triangle);
    // Triangle count of an issued island; 0 for an id not issued yet.
    uint32_t getIslandSize(uint32_t island) const;
    uint32_t getIslandCount() const { return mIslandCount; }
    // UV area over surface area (cached; -1 when the mesh lacks positions or UVs).
    float getTexelDensity();
    // The largest UV/3D edge ratio, written with the texel density.
    double getTexelFigure() const { return mTexelFigure; }
    // How many triangles have their neighbours in the table (tests read it).
    uint32_t getComputedCount() const { return mComputedCount; }

    // Set by the texture project that made this object.
    bool projectFlag = false;

private:
    void discardTables();

    SmartReference<Mesh> mMesh;
    uint64_t mMeshToken = ~0ull;
    std::vector<uint8_t> mComputed; // empty once every triangle is known
    std::vector<TriNeighborData> mNeighbors;
    uint32_t mTriangleCount = 0;
    std::vector<uint32_t> mIslandIds;
    uint32_t mIslandCount = 0;
    std::vector<uint32_t> mIslandSizes;
    uint32_t mComputedCount = 0;
    float mTexelDensity = -1.0f;
    double mTexelFigure = -1.0;
};

} // namespace qorv
