#pragma once

// One destination sub-mesh laid out for the bake's UV-space draws that start rays: per
// vertex its UV, its world position and its bake direction (the bake-vector attribute
// when the mesh has one, else its normal, else the area-weighted normal of its faces).
// Positions and directions are in world space when the bake uses object transforms.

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
    static std::unique_ptr<BakerDestinationMesh> build(const SubMeshSceneObject& destination, bool useTransforms);

    // u, v, position x, y, z, direction x, y, z a vertex.
    static constexpr uint32_t kFloatsPerVertex = 8;
    std::vector<float> vertexData;
    std::vector<uint32_t> indices;
    rux::Buffer vertexBuffer;
    rux::Buffer indexBuffer;
    rux::VertexLayout layout;
};

}  // namespace qorv
