#include "paint/transfer/TransferStickerBuffer.h"

#include <cmath>

namespace qorv {
namespace {

uint32_t transferPack16(float value, float base)
{
    const bool hasBase = base == base;
    const float scale = hasBase ? 32767.5f : 0.0f;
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
    tangent[3] = dot(n3, cross(t3, b3)) >= 0.0f ? 1.0f : 0.0f;
    stickerUV[0] = tri.stickerUV[c].x, stickerUV[1] = tri.stickerUV[c].y;
}

}  // namespace qorv
