/*
 * Turns a clone stroke's triangles into one flat vertex stream and uploads it when the buffer is
 * constructed. The paint floats come first, from a static step that needs no buffer: paintData
 * works out orientation, island and tile values per corner. The constructor takes that list and
 * has packVertices interleave it with the sticker vertex and the mesh UV. Both walk triangles and
 * corners in the same order, so the paint list must be built from the same triangle list.
 */
#include "paint/transfer/CloneStickerBuffer.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

// The bytes before the mesh UV come to 68; two 16-bit fractions add 4, two floats add 8. Packing
// and getVertexSize share this function so that their strides agree.
uint32_t cloneVertexBytes(const MeshBuffer::TexCoordOffsets& offsets) { return offsets.packed() ? 72u : 76u; }

}  // namespace

CloneStickerBuffer::~CloneStickerBuffer() = default;

bool CloneStickerBuffer::modelUVCell(const UVTri& triangle, int32_t cell[2])
{
    float low[2] = {triangle.meshUV[0].x, triangle.meshUV[0].y};
    for (int c = 0; c < 3; ++c) {
        // A UV that is no number tells no cell (a minimum would pass over it).
        if (!std::isfinite(triangle.meshUV[c].x) || !std::isfinite(triangle.meshUV[c].y))
            return false;
        low[0] = std::min(low[0], triangle.meshUV[c].x);
        low[1] = std::min(low[1], triangle.meshUV[c].y);
    }
    // Past the int range a cell cannot be told either.
    for (int a = 0; a < 2; ++a) {
        if (!(std::fabs(low[a]) < 1e9f))
            return false;
        // Floor, not a plain cast, keeps negative UVs in their own cell: -0.25 gives -1, where a
        // cast would give 0.
        cell[a] = int32_t(std::floor(low[a]));
    }
    return true;
}

std::vector<float> CloneStickerBuffer::paintData(const std::vector<UVTri>& triangles, const std::vector<vec4>& ups,
                                                 const PaintContext& context)
{
    std::vector<float> data(triangles.size() * 3 * kPaintFloats, 0.0f);
    const std::vector<int32_t>* islands = context.islands && !context.islands->empty() ? context.islands : nullptr;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const UVTri& tri = triangles[t];
        float island = 0.0f;
        // The added 0.1 keeps island 0, stored as 0.1, distinct from the 0 that means no island.
        if (islands && tri.triangle >= 0 && size_t(tri.triangle) < islands->size() && (*islands)[tri.triangle] >= 0)
            island = float((*islands)[tri.triangle]) + 0.1f;
        float tileInfo = 0.0f;
        if (context.tileMode == 1) {
            // The callback receives the triangle index unchecked, even a negative one.
            const int32_t set = context.setTileOf ? context.setTileOf(tri.triangle) : -1;
            tileInfo = set >= 0 ? float(set) + 0.1f : 0.0f;
        } else if (context.tileMode == 0) {
            int32_t cell[2];
            // A triangle whose cell can't be told gets 0, the same as one on the hit cell.
            tileInfo = modelUVCell(tri, cell) && (cell[0] != context.hitCell[0] || cell[1] != context.hitCell[1])
                           ? 1.0f
                           : 0.0f;
        }
        for (size_t c = 0; c < 3; ++c) {
            float* out = &data[(3 * t + c) * kPaintFloats];
            const vec4 up = 3 * t + c < ups.size() ? ups[3 * t + c] : vec4();
            out[0] = up.x, out[1] = up.y, out[2] = up.z;
            out[3] = island;
            out[4] = tileInfo;
        }
    }
    return data;
}

uint32_t CloneStickerBuffer::getVertexSize() const { return cloneVertexBytes(mTexCoordOffsets); }

std::vector<uint8_t> CloneStickerBuffer::packVertices(const std::vector<UVTri>& triangles,
                                                      const std::vector<float>& paint,
                                                      MeshBuffer::TexCoordOffsets offsets)
{
    const uint32_t stride = cloneVertexBytes(offsets);
    std::vector<uint8_t> bytes(triangles.size() * 3 * stride);
    size_t at = 0;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const UVTri& tri = triangles[t];
        for (int c = 0; c < 3; ++c) {
            StickerVertex leading;
            leading.storeData(tri, c);
            putBytes(bytes, at, &leading, sizeof leading);
            float data[kPaintFloats] = {};
            const size_t first = (3 * t + size_t(c)) * kPaintFloats;
            // Each float is bounds-checked, so a list ending mid-corner still supplies what it
            // has. Triangle 1, corner 2 reads floats 25 to 29.
            for (size_t k = 0; k < kPaintFloats && first + k < paint.size(); ++k)
                data[k] = paint[first + k];
            putBytes(bytes, at, data, sizeof data);
            putMeshUV(bytes, at, tri, c, offsets);
        }
    }
    return bytes;
}

CloneStickerBuffer::CloneStickerBuffer(const std::vector<UVTri>& triangles, matrix transform,
                                       const std::vector<float>& paint, MeshBuffer::TexCoordOffsets offsets)
{
    // Set before the early return, so an empty buffer still reports the right vertex size.
    mPackedModelUV = offsets.packed();
    mTexCoordOffsets = offsets;
    if (triangles.empty())
        return;
    mTransform = transform;
    mCrossesSeam = crossesUVSeam(triangles);
    rux::VertexLayoutDesc desc;
    describeStickerVertex(desc);
    // These follow the attributes already described and must match packVertices' write order: 16
    // bytes from 48, 4 from 64, then the mesh UV at 68.
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{4, rux::VERTEX_FORMAT_FLOAT4, 48, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{5, rux::VERTEX_FORMAT_FLOAT, 64, 0};
    desc.attribs[desc.attribCount++] =
        rux::VertexAttrib{6, mPackedModelUV ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2, 68, 0};
    uploadVertices(triangles, packVertices(triangles, paint, offsets), desc, "clone sticker vertices");
}

}  // namespace qorv
