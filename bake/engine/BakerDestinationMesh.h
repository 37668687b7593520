#pragma once

// One destination sub-mesh laid out for the bake's UV-space draws that start rays: per
// vertex its UV, its world position, its bake direction (the bake-vector attribute
// when the mesh has one, else its normal, else the area-weighted normal of its faces),
// its normal and its tangent frame (the mesh's own, else made by the bake's tangent
// method on a copy). Positions and vectors are in world space when the bake uses object
// transforms.

#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class SubMeshSceneObject;

struct BakerDestinationMesh {
    // Null (nothing to draw) for a sub-mesh without mesh, UVs or triangles inside the
    // mesh, or when its buffers cannot be made (logged with the object's name).
    // directions: -1 the mesh's bake vectors when it has them (else as 0); 1 smoothed
    // ("Smooth Cage": the mesh's own, else made on a copy, averaged across hard edges so
    // the cage does not split there); 0 the normals. The user's mesh is left as it is.
    static std::unique_ptr<BakerDestinationMesh> build(const SubMeshSceneObject& destination, bool useTransforms,
                                                       int32_t tangentMethod = 1, int32_t directions = -1);

    // u, v, then position, direction, normal, tangent, bitangent (three floats each).
    static constexpr uint32_t kFloatsPerVertex = 17;
    std::vector<float> vertexData;
    std::vector<uint32_t> indices;
    rux::Buffer vertexBuffer;
    rux::Buffer indexBuffer;
    rux::VertexLayout layout;
};

}  // namespace qorv
