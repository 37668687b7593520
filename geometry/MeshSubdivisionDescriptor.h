#pragma once

// The subdivision settings and results of one mesh object, shared with its undo
// stasis payload. Stand-in until subdivision arrives: the settings with their
// defaults and `similar`; no results are ever built, so the original mesh is the
// object's own.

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
    // Frees the results (none in this stand-in).
    void clear() { originalMesh = nullptr; }

    bool enabled = false;
    uint32_t mode = 0;           // 0 Catmull-Clark, 1 Regular, 2 PN triangles
    uint32_t level = 1;
    uint32_t wireframeMode = 0;  // 0 isolines, 1 polygons
    bool saveEdges = false;      // "sdSvEdg"
    bool sharpEdges = false;     // "sdShpEg"
    uint32_t reduction = 0;
    bool sharpenCorners = true;
    uint32_t pnTessellation = 0;
    float pnSmoothing = 1.0f;
    uint32_t appliedLevel = 0;
    uint32_t requestedLevel = 1;

    SmartReference<Mesh> originalMesh;
    SmartReference<MeshBuffer> originalMeshBuffer;
    std::vector<SubMeshIndexRange> originalRanges;
    std::vector<SubMeshIndexRange> subdividedRanges;
    SceneObject* owner = nullptr;
};

}  // namespace qorv
