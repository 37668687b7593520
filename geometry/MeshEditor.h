#pragma once
// Static operations on meshes: primitives, bounds, scaling, normal and bake
// vector generation, tangent-space sanitising, explode / weld / mirrored
// tangent split, adjacency maps, triangle and vertex records, ray, UV and
// point queries, and access to the cached triangle tree.
//
// Operations that change the vertex set return a new mesh; operations that
// rewrite attributes work in place and reset the written slot's chunk key.
// Failure is a false result or a null mesh. Main thread only.
//
// Ranges given as (first index, index count) are clamped to the index array,
// and every triangle read from a range lies wholly inside it.

#include "core/Array.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

namespace qorv {

class MeshTree;

// Linked lists of the triangles around each vertex, newest first.
struct VertexToTriangleMap {
    struct Entry {
        uint32_t triangle = 0;
        int32_t next = -1;
    };
    Array<Entry> entries;
    Array<int32_t> heads;

    void alloc(uint32_t vertexCount);
    void insert(uint32_t vertex, uint32_t triangle);
};

class MeshEditor {
public:
    // ---- records (queries) ----
    // Per corner: position (3), texture coordinates (2), normal (3), tangent (3), bitangent (3).
    struct Vertex {
        float values[14] = {};
    };
    struct Triangle {
        Vertex corners[3];
    };
    struct TriangleIntersection {
        bool hit = false;
        float distance = std::numeric_limits<float>::infinity();
        float weights[3] = {1, 0, 0};
        uint32_t triangle = 0; // relative to the searched range
    };
    // The edge neighbourhood of one triangle; edge e runs from corner e to corner (e + 1) mod 3.
    struct TrianglePatch {
        uint32_t triangle = 0;
        int32_t neighbours[3] = {-1, -1, -1};
        int32_t neighbourCorners[3] = {-1, -1, -1};
        bool uvContinuous[3] = {false, false, false};
    };

    // A UDIM tile by its integer coordinates; its number is 1001 + u + 10 v.
    struct Tile {
        int32_t u = 0;
        int32_t v = 0;
        uint32_t udim() const { return (uint32_t)(1001 + u + 10 * v); }
        bool operator==(const Tile&) const = default;
    };
    // One tile's part of a mesh split by UDIM tile.
    struct TileMesh {
        Tile tile;
        SmartReference<Mesh> mesh;
        std::unordered_map<uint32_t, uint32_t> vertexMap; // source vertex -> tile vertex
    };

    // ---- creation, bounds, in-place edits ----
    // A size x size plane in y = 0 facing +y, with UVs, tangent frame and optionally its outline.
    static SmartReference<Mesh> createPlane(float size, bool wireframe);
    static bool computeBounds(const SmartReference<Mesh>& mesh, float* minimum, float* maximum);
    // False when a tenth or more of the samples are outliers (u^2 + v^2 > 10000).
    static bool computeUVBounds(const SmartReference<Mesh>& mesh, float* minimum, float* maximum);
    // UV area over surface area; -1 when the mesh lacks the slots. With a
    // maximum-stretch output, also the largest UV/3D edge length ratio.
    static double computeTexelDensity(const SmartReference<Mesh>& mesh, double* maximumStretch = nullptr);
    static bool scale(const SmartReference<Mesh>& mesh, float factor);
    static bool scale(const SmartReference<Mesh>& mesh, float x, float y, float z);
    static bool flipTexCoords(const SmartReference<Mesh>& mesh, bool flipU, bool flipV);
    static bool generateNormals(const SmartReference<Mesh>& mesh);
    static bool generateFusedNormals(const SmartReference<Mesh>& mesh);
    static bool generateBakeVectors(const SmartReference<Mesh>& mesh);
    static bool sanitizeTangentSpace(const SmartReference<Mesh>& mesh, bool normalsOnly);

    // ---- topology rewrites ----
    // Every triangle corner its own vertex.
    static SmartReference<Mesh> explode(const SmartReference<Mesh>& mesh);
    // Merges vertices whose data hash equally, ignoring the slots whose bit is set.
    static SmartReference<Mesh> weld(const SmartReference<Mesh>& mesh, uint32_t ignoreMask);
    // Gives corners shared by triangles of opposite UV winding their own
    // vertices with a reversed bitangent, then welds.
    static SmartReference<Mesh> splitMirroredTangents(const SmartReference<Mesh>& mesh);
    // One new mesh per UDIM tile that receives a triangle (by its UV centroid);
    // UVs wrap into the tile's unit square. Needs slot 5 with 2 components.
    static Array<TileMesh> splitMeshIntoTiles(const Mesh* mesh, uint32_t firstIndex, uint32_t indexCount,
                                              uint32_t firstWireframeIndex, uint32_t wireframeIndexCount);
    // The mesh's triangle tree, built (and rebuilt after a token change) on demand.
    static MeshTree* getMeshTree(Mesh* mesh);

    // ---- adjacency maps ----
    static bool generateFusedIndexMap(const Mesh* mesh, Array<uint32_t>& map, bool matchNormals);
    static bool generateDuplicateVertexMap(Mesh* mesh, Array<uint32_t>& map, const float* positionsUnused = nullptr);
    static bool generateVertexValenceMap(Mesh* mesh, Array<uint32_t>& map, bool overFused);
    static bool generateSmoothAdjacencyMap(const Mesh* mesh, Array<uint32_t>& map);
    static Mesh::PolyGroup findPolygonGrouping(const Mesh* mesh, uint32_t triangle);
    static bool getTrianglePatch(Mesh* mesh, uint32_t triangle, TrianglePatch& patch);
    static bool getAttachedTris(const SmartReference<Mesh>& mesh, uint32_t triangle, uint32_t* neighbours,
                                uint8_t* edges);

    // ---- queries ----
    static bool getTriangle(const Mesh* mesh, uint32_t triangle, const float* positions[3],
                            const float* texCoords[3], const float* normals[3] = nullptr,
                            const float* tangents[3] = nullptr, const float* bitangents[3] = nullptr);
    static bool getTriangle(const Mesh* mesh, uint32_t triangle, Triangle& out);
    static bool getVertex(const Mesh* mesh, uint32_t vertex, Vertex& out);
    static TriangleIntersection rayIntersect(const Mesh* mesh, const vec4& origin, const vec4& direction,
                                             bool twoSided, uint32_t firstIndex, uint32_t indexCount);
    static TriangleIntersection rayIntersectWithTree(Mesh* mesh, const vec4& origin, const vec4& direction,
                                                     bool twoSided, uint32_t firstIndex, uint32_t indexCount);
    static Array<TriangleIntersection> uvCast(const SmartReference<Mesh>& mesh, const vec4& point,
                                              uint32_t firstIndex, uint32_t indexCount);
    static TriangleIntersection uvCastSingle(const SmartReference<Mesh>& mesh, const vec4& point,
                                             uint32_t firstIndex, uint32_t indexCount);
    // The triangle nearest to the point within `maximumDistance`, and the
    // nearest point's barycentric coordinates; outputs untouched when none.
    static bool resolvePointToMesh(Mesh* mesh, const vec4& point, float maximumDistance, uint32_t& triangle,
                                   vec4& barycentric);
};

} // namespace qorv
