#pragma once
// Per-tile triangle records for shaders that walk a surface: for every
// triangle painted on one UDIM tile its corners' positions, texture
// coordinates and tangent frame, its neighbours across each edge and its UV
// island, packed into GPU buffers (two 48-byte records per triangle and an
// island id), plus the CPU list of each island's border edges in UV.
//
// Built by the paint engine with a tile's texture-space data; bound by the
// padding look-up; the transfer tools read the records directly. Main thread;
// the buffers are read by GPU passes issued afterwards.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Mesh.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Buffer.h"

#include <map>
#include <vector>

namespace qorv {

class SurfaceCrawler : public SmartReferenceObject {
public:
    // One sub-mesh on a tile: its parent mesh object (by id), that object's
    // mesh and the sub-mesh's index range.
    struct TileSubMesh {
        uint64_t ownerId = 0;
        SmartReference<Mesh> mesh;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    using TileMap = std::map<UDIMTile, std::vector<TileSubMesh>>;

    struct UVIslandGroup {
        std::vector<uint32_t> triangles;
        std::vector<vec4> borderEdges; // (ua, va, ub, vb)
    };

    // One triangle, 204 bytes.
    struct TrianglePatchShaderInfo {
        vec3 positions[3];
        vec2 uvs[3];
        vec3 tangents[3];   // attribute slot 2
        vec3 bitangents[3]; // attribute slot 3
        vec3 normals[3];    // attribute slot 4
        uint32_t tileU = 0;
        uint32_t tileV = 0;
        uint32_t islandId = 0;
        int32_t neighbors[3] = {-1, -1, -1}; // triangle index plus its mesh's triangle offset
        uint32_t neighborCorners[3] = {};    // the neighbour's corner holding the edge's end vertex
    };
    static_assert(sizeof(TrianglePatchShaderInfo) == 204, "records are 204 bytes");

    // The GPU layouts, one element per triangle.
    static constexpr uint32_t kUVStride = 48;
    static constexpr uint32_t kPosNeighborStride = 48;

    // Builds the records of the tile and uploads the three buffers; with no
    // triangles the previous buffers stay.
    void generateData(const TileMap& tiles, const UDIMTile& tile, bool tileOffsets);
    // The records of the tile's meshes and the border lists; nothing for a
    // tile not in the map or with a negative coordinate.
    void generateTrianglePatches(const TileMap& tiles, std::vector<TrianglePatchShaderInfo>& out, const UDIMTile& tile);
    // One mesh's records, appended to `out`; islandCounter advances by the
    // mesh's islands.
    void generateShaderInfo(const SmartReference<Mesh>& mesh, uint64_t ownerId, const TileMap& tiles,
                            std::vector<TrianglePatchShaderInfo>& out, uint32_t triangleOffset,
                            uint32_t& islandCounter);
    // Grows the island of the last group from `seed` over edges whose
    // neighbour shares both vertices; ids are 1-based group numbers, 0 unset.
    static void findContiguousTriangles(Mesh* mesh, std::vector<UVIslandGroup>& groups, uint32_t seed,
                                        std::vector<uint32_t>& ids);
    // Binds the records as bTriangleUVs and bTrianglePosNeighbors.
    void bindSurfaceCrawler() const;

    // The three GPU arrays of the records (the island buffer as words).
    static void packRecords(const std::vector<TrianglePatchShaderInfo>& records, bool tileOffsets,
                            std::vector<uint32_t>& uvWords, std::vector<uint32_t>& posNeighborWords,
                            std::vector<uint32_t>& islandWords);
    // 24-bit octahedral code of a unit vector, y the folding axis.
    static uint32_t octahedral24(const vec3& v);

    rux::Buffer trislandIDsBuffer;
    rux::Buffer triangleUVsBuffer;
    rux::Buffer trianglePosNeighborsBuffer;
    // Border edges of every island with border edges, island after island.
    std::vector<vec4> borderEdges;
    // Per island (id - 1): the index of its first border edge; an island
    // without border edges has an empty range (its start equals the next one's).
    std::vector<uint32_t> islandEdgeStarts;
};

} // namespace qorv
