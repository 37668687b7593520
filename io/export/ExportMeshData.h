#pragma once

// One mesh object turned into what the model writers read: attribute arrays, the whole
// triangle list, per-sub-mesh triangle and polygon lists, and optionally a fused index
// map with compacted positions. The caller sets the seven flags on a fresh record and
// hands it to SceneExportMap::getExportMeshData.
//
// Reading rules: without welding every array is indexed by vertex. After welding
// (weldPositions set and fusedIndexMap holding one entry per vertex), the position of
// vertex v is positions[fusedIndexMap[v]], only the first vertexCount positions are
// meaningful, and every other attribute is still indexed by the original vertex
// (positions.size() / 3 of them). The polygon lists are filled only with buildPolygons
// on a mesh that has polygon groups.

#include "geometry/SubMeshIndexRange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorv {

class SubMeshSceneObject;

struct ExportMeshData {
    bool buildPolygons = false;
    bool useSubdivided = false;
    bool useDeformed = false;
    bool copyUV0 = false;
    bool copyUV1 = false;
    bool copyColors = false;
    bool weldPositions = false;

    std::vector<float> positions;   // 3 per vertex
    std::vector<float> normals;     // 3 per vertex
    std::vector<float> tangents;    // 3 per vertex
    std::vector<float> bitangents;  // 3 per vertex
    std::vector<float> colors;      // 3 per vertex for RGBA meshes, else as stored
    std::vector<float> uv0;         // 2 per vertex, zeros when not copied
    std::vector<float> uv1;         // 2 per vertex, or empty
    std::vector<int32_t> fusedIndexMap;
    std::vector<int32_t> polygonIndices;
    std::vector<int32_t> triangleIndices;
    std::vector<uint32_t> polygonSizes;
    std::vector<int32_t> subMeshFirstPolygon;
    std::vector<int32_t> subMeshPolygonCount;
    // Vertex indices: three per triangle; the corners of each face in turn.
    std::vector<std::vector<int32_t>> subMeshTriangles;
    std::vector<std::vector<int32_t>> subMeshPolygons;
    std::vector<SubMeshSceneObject*> subMeshes;
    std::vector<SubMeshIndexRange> indexRanges;
    uint32_t vertexCount = 0;

    // Original vertices (every attribute but welded positions is indexed by these).
    uint32_t originalVertexCount() const { return (uint32_t)(positions.size() / 3); }
    bool welded() const { return weldPositions && fusedIndexMap.size() == originalVertexCount(); }

    // Calls face(corners, count) for each face of sub-mesh i in order: its polygons
    // when polygons is set and they were built for it, else its triangles. Faces of
    // fewer than three corners are left out (a writer would merge them into the next);
    // a polygon running past the sub-mesh's corner list logs a warning naming who and
    // meshName, and keeps the corners it has.
    void forEachSubMeshFace(size_t i, bool polygons, const char* who, const std::string& meshName,
                            const std::function<void(const int32_t* corners, size_t count)>& face) const;
};

}  // namespace qorv
