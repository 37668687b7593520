/*
 * Turns sticker triangles into one flat vertex stream and hands it to the device. The constructor
 * settles the mesh UV format from the paint data's offsets, describes the attributes and uploads
 * the bytes packVertices returns. packVertices works the format out again from the same offsets,
 * so its stride, the last attribute's format and getVertexSize have to change together.
 */
#include "paint/transfer/SmudgeStickerBuffer.h"

namespace qorv {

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
    const uint32_t stride = offsets.packed() ? kPackedVertexSize : kFloatVertexSize;
    std::vector<uint8_t> bytes((size_t)triangles.size() * 3 * stride);
    size_t at = 0;
    size_t vertex = 0;
    for (const UVTri& t : triangles)
        for (int corner = 0; corner < 3; ++corner, ++vertex) {
            StickerVertex first;
            first.storeData(t, corner);
            putBytes(bytes, at, &first, sizeof first);
            float values[2] = {0.0f, 0.0f};
            // Both values of the pair must be there, or the vertex keeps two zeros: with 5 values,
            // vertex 2 would need indices 4 and 5, and 5 < 5 fails, so the lone fifth value is
            // dropped.
            if (paintData && 2 * vertex + 1 < paintData->values.size()) {
                values[0] = paintData->values[2 * vertex];
                values[1] = paintData->values[2 * vertex + 1];
            }
            putBytes(bytes, at, values, sizeof values);
            putMeshUV(bytes, at, t, corner, offsets);
        }
    return bytes;
}

SmudgeStickerBuffer::SmudgeStickerBuffer(const std::vector<UVTri>& triangles, matrix transform,
                                         const StickerBufferPaintData* paintData)
{
    if (paintData)
        mTexCoordOffsets = paintData->offsets;
    // Set before the empty check, so getVertexSize answers for these offsets even when nothing is
    // uploaded.
    mPackedUVs = mTexCoordOffsets.packed();
    if (triangles.empty())
        return;
    mTransform = transform;
    mCrossesSeam = crossesUVSeam(triangles);
    rux::VertexLayoutDesc desc;
    describeStickerVertex(desc);
    // These offsets continue after StickerVertex's 48 bytes (12 + 12 + 16 + 8) and must follow the
    // order in which packVertices writes.
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{4, rux::VERTEX_FORMAT_FLOAT, 48, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{5, rux::VERTEX_FORMAT_FLOAT, 52, 0};
    desc.attribs[desc.attribCount++] =
        rux::VertexAttrib{6, mPackedUVs ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2, 56, 0};
    uploadVertices(triangles, packVertices(triangles, paintData), desc, "smudge sticker vertices");
}

SmudgeStickerBuffer::~SmudgeStickerBuffer() = default;

}  // namespace qorv
