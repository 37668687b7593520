#pragma once

// Turns an FBX mesh (control points, polygons, layer elements) into a triangle mesh with
// one vertex per distinct corner, material sections sorted into sub-meshes, and the
// bookkeeping (MeshSkinBuffer) that skin and blend-shape import need to map control
// points to output vertices.
//
// Every index read from the file (control points, normal/UV/colour indices, material
// indices) is checked against the array it indexes; an element whose index is out of
// range is left out of the vertex (its fields stay zero) and one warning per kind is
// logged for the mesh. Polygons of fewer than three corners add no triangles.
//
// Main thread only (meshes and logging).

#include <cstdint>
#include <string>
#include <vector>

#include "core/SmartReference.h"
#include "geometry/Mesh.h"

namespace qorv {

class FBXDocument;
struct FBXObject;

class MeshSkinBuffer {
public:
    // One per merged material section. `material` is the FBX material object, or null for
    // the default material (the sub-mesh is then named "Default"); the caller turns it into
    // a material of the scene's set.
    struct SubMesh {
        std::string name;
        const FBXObject* material = nullptr;
        uint32_t firstIndex = 0, indexCount = 0;
        uint32_t firstWireframeIndex = 0, wireframeIndexCount = 0;
    };

    MeshSkinBuffer() = default;
    ~MeshSkinBuffer() { dealloc(); }
    MeshSkinBuffer(const MeshSkinBuffer&) = delete;
    MeshSkinBuffer& operator=(const MeshSkinBuffer&) = delete;

    // Allocates the per-vertex and per-control-point arrays (zeroed).
    void alloc(uint32_t vertices, uint32_t controlPoints, bool withControlPoints, bool withNormals, bool withTangents,
               bool withSourceControlPoints, bool withSourceNormals);
    // Frees the arrays (the sub-mesh list and reuse lists stay).
    void dealloc();
    // Rest positions from the control points; first vertex per control point; pairs of
    // (first vertex, later vertex) for control points used by several vertices.
    void identifyUntransformedAndReusedVertices();

    bool vertexCacheActive = false;
    bool hasBlendShapes = false;
    bool hasShapes = false;
    bool hasSkin = false;
    bool hasNormals = false;
    bool hasColors = false;
    float radius = 0.0f;
    float geometricRadius = 0.0f;
    SmartReference<Mesh> mesh;
    std::vector<SubMesh> subMeshes;
    std::vector<uint32_t> reuseFirsts, reuseSeconds;
    float* vertexPositions = nullptr;
    float* vertexNormals = nullptr;
    float* vertexTangents = nullptr;
    float* vertexBitangents = nullptr;
    uint32_t* firstVertexOfControlPoint = nullptr;
    uint32_t* sourceControlPoint = nullptr;
    uint32_t* sourceNormal = nullptr;
    uint32_t controlPointCount = 0;
    uint32_t vertexCount = 0;
    float* controlPointPositions = nullptr;
};

class FBXMeshConverter {
public:
    // Converts the model's mesh into buffer.mesh; false (logged) when no mesh was made.
    static bool loadOriginalMeshData(MeshSkinBuffer& buffer, const FBXDocument& document, const FBXObject& model,
                                     bool loadMaterials);
    // The conversion itself; null when the model has no mesh geometry.
    static SmartReference<Mesh> loadAndIndexMeshData(MeshSkinBuffer& buffer, const FBXDocument& document,
                                                     const FBXObject& model, bool loadMaterials);
    // The model's materials in slot order (its material connections).
    static std::vector<const FBXObject*> materialsOf(const FBXObject& model);
};

}  // namespace qorv
