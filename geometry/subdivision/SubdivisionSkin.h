#pragma once
// Skinning of subdivided vertices: the base mesh's skin influences carried over the
// subdivision's grids, and a sparse rig of the subdivided vertices with their rest pose
// that poses the shown mesh from the skeleton's cluster matrices without subdividing
// again on every frame.

#include "core/Matrix.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;
class MeshSubdivisionDescriptor;

// Influences vertex by vertex: vertex v's are start[v] .. start[v + 1] of `cluster` and
// `weight`, in ascending cluster order.
struct SkinInfluences {
    std::vector<uint32_t> start{0};
    std::vector<uint32_t> cluster;
    std::vector<float> weight;
    uint32_t vertexCount() const { return start.empty() ? 0 : uint32_t(start.size() - 1); }
};

// The skin of the full subdivided mesh. A vertex's influence count is a byte and a
// cluster index 16 bits, so a vertex keeps at most 255 influences over at most 65,536
// clusters. The rest pose is that of the full mesh's vertices (three floats each).
class SubdivisionSkinRig : public SmartReferenceObject {
public:
    static constexpr uint32_t kMaxInfluences = 255;
    static constexpr uint32_t kMaxClusters = 65536;

    uint32_t clusterCount = 0;
    std::vector<uint8_t> counts;     // per vertex
    std::vector<uint16_t> clusters;  // every vertex's influences, vertex by vertex
    std::vector<float> weights;
    std::vector<float> restPositions, restNormals, restTangents, restBitangents;
    // Per cluster: its matrix at the current pose (set before posing), and whether it is
    // additive (it carries the vertex whole rather than by its share).
    std::vector<matrix> clusterMatrices;
    std::vector<uint8_t> additive;
    // The full mesh the rig was made for: a new subdivision needs a new rig.
    const Mesh* source = nullptr;

    uint32_t vertexCount() const { return uint32_t(counts.size()); }
};

namespace SubdivisionSkin {

// The base vertices' influences from a skin's link map (vertex v's links at
// linkStart[v] .. linkStart[v + 1] of `linkCluster` and `linkWeight`, `totalLinks` of
// them). A link past the total or naming a cluster past `clusterCount` is skipped with a
// warning; the rest proceed. Always true.
bool getVertexClusterWeights(const uint32_t* linkStart, const uint32_t* linkCluster, const float* linkWeight,
                             uint32_t vertexCount, uint32_t totalLinks, uint32_t clusterCount, SkinInfluences& out);

// The rig of `influences` (weights at or below 0 dropped) over `clusterCount` clusters.
// A vertex with more than 255 positive weights keeps its 255 largest, renormalised to
// their former sum, with a warning. Null (logged) past 65,536 clusters. The caller fills
// the rest pose.
SmartReference<SubdivisionSkinRig> generateSkinningRig(const SkinInfluences& influences, uint32_t clusterCount);

// Poses the shown mesh of the descriptor in place by the rig's cluster matrices: each
// full-mesh vertex the shown mesh uses (through the reduction's numbering) gets its rest
// position and vectors skinned and its position times `scale`. Unlinked vertices take
// their rest position times scale and keep their vectors. False (logged) without grids or
// when the rig does not match the full mesh.
bool deformAdaptiveMesh(const MeshSubdivisionDescriptor& descriptor, const SubdivisionSkinRig& rig, Mesh& shown,
                        float scale);

}  // namespace SubdivisionSkin

}  // namespace qorv
