#pragma once

// Device buffers for the meshes the bake draws itself (UV islands, wireframe lines,
// destination meshes): float vertices in one buffer and 32-bit indices.

#include "rux/src/Buffer.h"
#include "rux/src/VertexLayout.h"

#include <cstdint>
#include <vector>

namespace qorv {

// Makes the vertex and index buffers and the layout binding them; `attributes` names
// each attribute in buffer 0 (the index format and strides are set here). False when
// the device refuses any of them; the caller logs what it was making.
bool bakerCreateMeshBuffers(const std::vector<float>& vertexData, const std::vector<uint32_t>& indices,
                            rux::VertexLayoutDesc attributes, rux::Buffer& vertexBuffer, rux::Buffer& indexBuffer,
                            rux::VertexLayout& layout);

}  // namespace qorv
