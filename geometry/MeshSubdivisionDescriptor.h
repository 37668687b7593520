#pragma once

// The subdivision settings and results of one mesh object, shared with its undo
// stasis payload. MeshSubdivision (geometry/subdivision/) fills the results from
// `originalMesh` at `requestedLevel`; `similar` compares the settings only.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/SubMeshIndexRange.h"

#include <vector>

namespace qorv {

class SceneObject;  // the mesh object that owns it; never dereferenced here

class MeshSubdivisionDescriptor : public SmartReferenceObject {
public:
    bool similar(const MeshSubdivisionDescriptor& o) const
    {
        return enabled == o.enabled && mode == o.mode && level == o.level && wireframeMode == o.wireframeMode &&
               saveEdges == o.saveEdges && sharpEdges == o.sharpEdges && reduction == o.reduction &&
               sharpenCorners == o.sharpenCorners && pnTessellation == o.pnTessellation &&
               pnSmoothing == o.pnSmoothing;
    }
    // Frees the results and forgets the captured original, so the next enable captures
    // it anew.
    void clear()
    {
        fullSubdivisionMesh = nullptr;
        originalMesh = nullptr;
        originalMeshBuffer = nullptr;
        originalRanges.clear();
        subdividedRanges.clear();
        reducedRanges.clear();
        owner = nullptr;
        appliedLevel = 0;
        generatedLevel = 0;
        polygonGroups.clear();
        polygonOriginTriangles.clear();
        polygonSubMesh.clear();
        adaptiveMesh = nullptr;
        skinningRig = nullptr;
        pnMesh = nullptr;
    }

    bool enabled = false;
    uint32_t mode = 0;           // 0 Catmull-Clark, 1 Regular, 2 PN triangles
    int32_t level = 1;           // at least 1 after any edit of the level
    int32_t mruLevel = 0;        // the last level applied successfully
    uint32_t wireframeMode = 0;  // 0 isolines, 1 polygons
    bool saveEdges = false;      // "sdSvEdg"
    bool sharpEdges = false;     // "sdShpEg"
    int32_t reduction = 0;       // 0 none to 3 high; Catmull-Clark only
    bool sharpenCorners = true;
    int32_t pnTessellation = 0;  // never below 0
    int32_t mruPNTessellation = 0;
    float pnSmoothing = 1.0f;
    int32_t appliedLevel = 0;    // 0: the original mesh is shown
    int32_t requestedLevel = 1;
    // When false the subdivision frees what it can rebuild after each level change.
    bool keepDiscardableData = false;
    // Vertices of the original mesh that blend shapes move, ascending: "Geometry
    // Reduction" never reduces a polygon around one, as its shape at the bind pose says
    // nothing of its shape once moved. Set by the mesh object before it subdivides.
    std::vector<uint32_t> blendShapeVertices;

    SmartReference<Mesh> originalMesh;
    SmartReference<MeshBuffer> originalMeshBuffer;
    std::vector<SubMeshIndexRange> originalRanges;
    std::vector<SubMeshIndexRange> subdividedRanges;
    std::vector<SubMeshIndexRange> reducedRanges;
    SmartReference<Mesh> fullSubdivisionMesh;
    SceneObject* owner = nullptr;

    // Results of MeshSubdivision::generateMesh.
    int32_t generatedLevel = 0;  // level of fullSubdivisionMesh, 0 for none
    // UVs, the second UV set and colours are refined with the positions.
    bool refineUVs = true;
    // Per input polygon of the shown mesh: its triangles, and its first triangle
    // in the original mesh.
    std::vector<Mesh::PolyGroup> polygonGroups;
    std::vector<uint32_t> polygonOriginTriangles;
    std::vector<uint32_t> polygonSubMesh;  // per input polygon: its material range
    // The full mesh as grids over the input polygons, for "Geometry Reduction"
    // (an AdaptiveMesh of geometry/subdivision/, which lies above this folder).
    SmartReference<SmartReferenceObject> adaptiveMesh;
    // The skin of the full mesh's vertices with their rest pose, made on the first pose
    // of a skinned object (a SubdivisionSkinRig of geometry/subdivision/).
    SmartReference<SmartReferenceObject> skinningRig;
    // The curved triangles the full mesh of "PN Triangles" was sampled from, so a posed
    // original mesh is sampled again in place (a PNTriangleMesh of geometry/subdivision/).
    SmartReference<SmartReferenceObject> pnMesh;
};

}  // namespace qorv
