/*
 * Describes the vertex and index data, then creates both buffers and the layout over them.
 */
#include "bake/engine/BakerMeshBuffers.h"

namespace qorv {

bool bakerCreateMeshBuffers(const std::vector<float>& vertexData, const std::vector<uint32_t>& indices,
                            rux::VertexLayoutDesc attributes, rux::Buffer& vertexBuffer, rux::Buffer& indexBuffer,
                            rux::VertexLayout& layout)
{
    rux::BufferDesc vertices;
    vertices.type = rux::BUFFER_VERTEX;
    vertices.data = vertexData.data();
    vertices.size = vertexData.size() * sizeof(float);
    rux::BufferDesc indexDesc;
    indexDesc.type = rux::BUFFER_INDEX;
    indexDesc.data = indices.data();
    indexDesc.size = indices.size() * sizeof(uint32_t);
    // The layout description was passed by value, so the caller's own copy keeps its settings.
    attributes.indexFormat = rux::INDEX_FORMAT_32;
    attributes.computeStrides();
    // The layout comes last because it refers to both buffers. The first failure stops the chain,
    // and buffers made before it stay with the caller.
    return vertexBuffer.create(vertices) && indexBuffer.create(indexDesc) &&
           layout.create(attributes, &indexBuffer, &vertexBuffer);
}

}  // namespace qorv
