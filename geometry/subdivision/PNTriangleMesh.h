#pragma once
// Curved point-normal triangles ("PN Triangles" mode): every base triangle
// becomes a cubic Bezier triangle built from its corner positions and normals
// and is sampled on a regular grid of (level + 1)^2 sub-triangles. Neighbours
// that share both vertex indices of an edge share its sampled vertices; across a
// UV or normal seam each side keeps its own vertices, moved onto one position.

#include "core/SmartReference.h"
#include "geometry/Mesh.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qorv {

class MeshSubdivisionDescriptor;

struct PNTriangle {
    uint32_t vertex[3] = {0, 0, 0};
    uint32_t neighbor[3] = {0, 0, 0};      // welded neighbour across edge e (c_e to c_e+1), + 1; 0 for none
    uint32_t neighborEdge[3] = {0, 0, 0};  // that edge's number in the neighbour
    uint32_t sharedEdgeMask = 0;           // bit e: the neighbour has a lower index
    uint32_t continuousEdgeMask = 0;       // bit e: ... and uses the same two vertex indices

    // Rebuilds the 30-float block (P0, P1, P2, centre, b01, b10, b12, b21, b20,
    // b02) from its first nine floats, the corner positions. Smoothing 1 gives
    // the classic edge points, 0 keeps them on the flat triangle.
    void generateControlPoints(float* block, const float* normals, float smoothing) const;
};

class PNTriangleMesh : public SmartReferenceObject {
public:
    // Records, welded neighbours and control points of the descriptor's
    // `originalMesh`, which must have been checked (indices in range, finite
    // positions) and must carry 3-component normals. False with a log line
    // without normals.
    bool initFromMesh(const MeshSubdivisionDescriptor& descriptor);

    // Rebuilds the control points with the descriptor's smoothing.
    void updateControlPoints(const MeshSubdivisionDescriptor& descriptor);

    // The sampling tables of one level (m = level + 1 segments per edge): the
    // rows of corner weights, 10 basis values, 3 sub-triangle indices and 6 wire
    // indices per sub-triangle, and 3 weights per lookup point. Point 0 is
    // corner c0, the last point corner c1.
    static bool generateLookupTables(uint32_t level, std::vector<std::vector<float>>& rows, std::vector<float>& basis,
                                     std::vector<uint32_t>& triangleIndices, std::vector<uint32_t>& wireIndices,
                                     std::vector<float>& weights);

    // The tessellated mesh at `pnTessellation`; sets the descriptor's
    // `subdividedRanges`. Null when the mesh was not initialised. Out of memory it
    // throws std::bad_alloc (MeshSubdivision::generateMesh turns that into a refusal).
    SmartReference<Mesh> generateMesh(MeshSubdivisionDescriptor& descriptor);

    // `mesh` (made by generateMesh from this) sampled again from the original mesh's
    // current positions and normals (a pose moved them) with the descriptor's smoothing
    // (a new one bends the control points only): control points, positions,
    // normals and refined attributes in place, no new topology. False, nothing changed,
    // when the original mesh is not the one this was made from or its vertex count, or
    // `mesh`'s, changed.
    bool refreshMesh(const MeshSubdivisionDescriptor& descriptor, Mesh& mesh);

    uint32_t triangleCount() const { return (uint32_t)mTriangles.size(); }
    // Bytes the curved triangles and sampling tables hold.
    uint64_t memoryUse() const
    {
        const auto bytes = [](const auto& v) { return uint64_t(v.capacity()) * sizeof(v[0]); };
        return bytes(mTriangles) + bytes(mControlPoints) + bytes(mWeights) + bytes(mBasis) + bytes(mGenerated) +
               bytes(mSeamPairs);
    }

private:
    struct GeneratedVertex {
        uint32_t output;
        uint32_t triangle;
        uint32_t point;
    };

    void processVertices(const MeshSubdivisionDescriptor& descriptor, Mesh& mesh) const;

    SmartReference<Mesh> mBase;
    uint32_t mBaseVertexCount = 0;
    uint32_t mGeneratedVertexCount = 0;
    std::vector<PNTriangle> mTriangles;
    std::vector<float> mControlPoints;  // 30 per triangle
    float mSmoothing = 1.0f;
    uint32_t mPointsPerTriangle = 0;
    std::vector<float> mWeights;  // 3 per lookup point
    std::vector<float> mBasis;    // 10 per lookup point
    std::vector<GeneratedVertex> mGenerated;
    std::vector<std::pair<uint32_t, uint32_t>> mSeamPairs;  // (vertex, vertex whose position it takes)
};

}  // namespace qorv
