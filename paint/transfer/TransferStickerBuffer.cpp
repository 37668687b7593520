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
