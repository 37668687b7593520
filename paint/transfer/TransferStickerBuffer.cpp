/*
 * Turns UV triangles into the vertex bytes of a transfer sticker and hands them to the device.
 * Byte writing goes through a running offset that each put call moves on, so writers must follow
 * the order the layout describes. Model UVs take 4 bytes or 8 depending on the mesh buffer's
 * offsets, and the upload takes UV bounds only once buffer and layout both exist.
 */
#include "paint/transfer/TransferStickerBuffer.h"

#include <cmath>
#include <cstring>

namespace qorv {
namespace {

uint32_t transferPack16(float value, float base)
{
    // False only when the base is not a number, since such a value differs from itself.
    const bool hasBase = base == base;
    const float scale = hasBase ? 32767.5f : 0.0f;
    // The added 0.5 makes the later truncation round to nearest: a value 1.0 above the base gives
    // 32768, and one 2.0 above gives 65535.5, which clamps to 65535.
    const float scaled = scale * (value - (hasBase ? base : 0.0f)) + 0.5f;
    // A coordinate outside the packed range (or not a number) clamps instead of wrapping
    // into another texel's value.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 65535.0f)
        return 0xFFFFu;
    return (uint32_t)std::trunc(scaled) & 0xFFFFu;
}

}  // namespace

uint32_t TransferStickerBuffer::PackableModelUV::pack(float u, float v, const MeshBuffer::TexCoordOffsets& offsets)
{
    return transferPack16(u, offsets.u) | (transferPack16(v, offsets.v) << 16);
}

void TransferStickerBuffer::PackableModelUV::storePackedModelUVs(const UVTri& tri,
                                                                 const MeshBuffer::TexCoordOffsets& offsets, int corner)
{
    // A corner outside 0..2 reads corner 0 instead of running past the triangle's arrays.
    const vec4& uv = tri.meshUV[corner < 0 || corner > 2 ? 0 : corner];
    packed = pack(uv.x, uv.y, offsets);
}

}  // namespace qorv

namespace qorv {

void TransferStickerBuffer::StickerVertex::storeData(const UVTri& tri, int corner)
{
    const int c = corner < 0 || corner > 2 ? 0 : corner;
    const vec4& p = tri.worldPos[c];
    const vec4& n = tri.normal[c];
    const vec4& t = tri.tangent[c];
    const vec4& b = tri.bitangent[c];
    position[0] = p.x, position[1] = p.y, position[2] = p.z;
    normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
    tangent[0] = t.x, tangent[1] = t.y, tangent[2] = t.z;
    const vec3 n3(n.x, n.y, n.z), t3(t.x, t.y, t.z), b3(b.x, b.y, b.z);
    // Handedness is stored as 1 or 0, not as a sign; a degenerate basis whose product is 0 counts
    // as 1.
    tangent[3] = dot(n3, cross(t3, b3)) >= 0.0f ? 1.0f : 0.0f;
    stickerUV[0] = tri.stickerUV[c].x, stickerUV[1] = tri.stickerUV[c].y;
}

// There is no growth or bounds check here: `out` must already hold `at + size` bytes.
void TransferStickerBuffer::putBytes(std::vector<uint8_t>& out, size_t& at, const void* data, size_t size)
{
    std::memcpy(out.data() + at, data, size);
    at += size;
}

void TransferStickerBuffer::putMeshUV(std::vector<uint8_t>& out, size_t& at, const UVTri& tri, int corner,
                                      const MeshBuffer::TexCoordOffsets& offsets)
{
    // The branch changes the vertex size by 4 bytes, so layout and stride have to be chosen by the
    // same packed() test.
    if (offsets.packed()) {
        PackableModelUV uv;
        uv.storePackedModelUVs(tri, offsets, corner);
        putBytes(out, at, &uv.packed, 4);
    } else {
        const float uv[2] = {tri.meshUV[corner].x, tri.meshUV[corner].y};
        putBytes(out, at, uv, sizeof uv);
    }
}

// Byte offsets 0, 12, 24 and 40 mirror StickerVertex; a change to its fields must be repeated
// here. Slots are appended, so a tool's own attributes can follow.
void TransferStickerBuffer::describeStickerVertex(rux::VertexLayoutDesc& desc)
{
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{0, rux::VERTEX_FORMAT_FLOAT3, 0, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{1, rux::VERTEX_FORMAT_FLOAT3, 12, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{2, rux::VERTEX_FORMAT_FLOAT4, 24, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{3, rux::VERTEX_FORMAT_FLOAT2, 40, 0};
}

void TransferStickerBuffer::uploadVertices(const std::vector<UVTri>& triangles, const std::vector<uint8_t>& bytes,
                                           rux::VertexLayoutDesc desc, const char* debugName)
{
    desc.computeStrides();
    rux::BufferDesc bufferDesc;
    bufferDesc.data = bytes.data();
    bufferDesc.size = bytes.size();
    bufferDesc.shaderStride = (uint16_t)getVertexSize();
    bufferDesc.type = rux::BUFFER_VERTEX;
    if (!mBuffer.create(bufferDesc))
        return;
    mBuffer.setDebugName(debugName);
    if (!mLayout.create(desc, &mBuffer)) {
        // A buffer without a layout could not be drawn, so both are given up together.
        mBuffer.destroy();
        return;
    }
    updateUVBounds(triangles);
}

}  // namespace qorv
