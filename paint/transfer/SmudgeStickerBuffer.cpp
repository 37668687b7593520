#include "paint/transfer/SmudgeStickerBuffer.h"

#include <cstring>

namespace qorv {
namespace {

void smudgeStickerPut(std::vector<uint8_t>& out, size_t& at, const void* data, size_t bytes)
{
    std::memcpy(out.data() + at, data, bytes);
    at += bytes;
}

}  // namespace

float SmudgeStickerBuffer::tileValue(int32_t tileMode, uint32_t tileIndex, bool otherCell)
{
    if (tileMode == 1)
        return float(tileIndex) + 0.1f;
    if (tileMode == 0)
        return otherCell ? 1.0f : 0.0f;
    return 0.0f;
}

std::vector<uint8_t> SmudgeStickerBuffer::packVertices(const std::vector<UVTri>& triangles,
                                                       const StickerBufferPaintData* paintData)
{
    const MeshBuffer::TexCoordOffsets offsets = paintData ? paintData->offsets : MeshBuffer::TexCoordOffsets();
    const bool packed = offsets.packed();
    const uint32_t stride = packed ? kPackedVertexSize : kFloatVertexSize;
    std::vector<uint8_t> bytes((size_t)triangles.size() * 3 * stride);
    size_t at = 0;
    size_t vertex = 0;
    for (const UVTri& t : triangles)
        for (int corner = 0; corner < 3; ++corner, ++vertex) {
            StickerVertex first;
            first.storeData(t, corner);
            smudgeStickerPut(bytes, at, &first, sizeof first);
            float values[2] = {0.0f, 0.0f};
            if (paintData && 2 * vertex + 1 < paintData->values.size()) {
                values[0] = paintData->values[2 * vertex];
                values[1] = paintData->values[2 * vertex + 1];
            }
            smudgeStickerPut(bytes, at, values, sizeof values);
            if (packed) {
                PackableModelUV uv;
                uv.storePackedModelUVs(t, offsets, corner);
                smudgeStickerPut(bytes, at, &uv.packed, 4);
            } else {
                const float uv[2] = {t.meshUV[corner].x, t.meshUV[corner].y};
                smudgeStickerPut(bytes, at, uv, sizeof uv);
            }
        }
    return bytes;
}

SmudgeStickerBuffer::SmudgeStickerBuffer(const std::vector<UVTri>& triangles, matrix transform,
                                         const StickerBufferPaintData* paintData)
{
    if (paintData)
        mTexCoordOffsets = paintData->offsets;
    mPackedUVs = mTexCoordOffsets.packed();
    if (triangles.empty())
        return;
    mTransform = transform;
    mCrossesSeam = crossesUVSeam(triangles);
    rux::VertexLayoutDesc desc;
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{0, rux::VERTEX_FORMAT_FLOAT3, 0, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{1, rux::VERTEX_FORMAT_FLOAT3, 12, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{2, rux::VERTEX_FORMAT_FLOAT4, 24, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{3, rux::VERTEX_FORMAT_FLOAT2, 40, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{4, rux::VERTEX_FORMAT_FLOAT, 48, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{5, rux::VERTEX_FORMAT_FLOAT, 52, 0};
    desc.attribs[desc.attribCount++] =
        rux::VertexAttrib{6, mPackedUVs ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2, 56, 0};
    desc.computeStrides();
    const std::vector<uint8_t> bytes = packVertices(triangles, paintData);
    rux::BufferDesc bufferDesc;
    bufferDesc.data = bytes.data();
    bufferDesc.size = bytes.size();
    bufferDesc.shaderStride = (uint16_t)getVertexSize();
    bufferDesc.type = rux::BUFFER_VERTEX;
    if (!mBuffer.create(bufferDesc))
        return;
    mBuffer.setDebugName("smudge sticker vertices");
    if (!mLayout.create(desc, &mBuffer)) {
        mBuffer.destroy();
        return;
    }
    updateUVBounds(triangles);
}

SmudgeStickerBuffer::~SmudgeStickerBuffer() = default;

}  // namespace qorv
