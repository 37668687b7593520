/*
 * Turns a list of laid-out sticker triangles into GPU vertex bytes, uploads them and describes
 * their layout. The constructor drives it: packVertices writes the stream, the device buffer and
 * then the layout are made, and updateUVBounds runs last, so the constructor sets bounds only when
 * both exist. Stride, attribute offsets and packing order all depend on whether the mesh packs its
 * texture coordinates, and have to change together. crossesUVSeam is a separate pass over the same
 * triangles that matches their edges by position.
 */
#include "paint/sticker/StickerBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace qorv {
namespace {

// 12 position + 4 tangent + 4 normal + 4 or 8 mesh UV + 8 sticker UV bytes: 32 or 36.
uint32_t stickerVertexBytes(const MeshBuffer::TexCoordOffsets& offsets) { return offsets.packed() ? 32u : 36u; }

// Writes without growing `out`: the caller has to size it for all fields beforehand.
void stickerPut(std::vector<uint8_t>& out, size_t& at, const void* data, size_t bytes)
{
    std::memcpy(out.data() + at, data, bytes);
    at += bytes;
}

}  // namespace

StickerBuffer::StickerBuffer() = default;

StickerBuffer::~StickerBuffer() = default;

uint32_t StickerBuffer::packVector(const vec4& v)
{
    const float xyz[3] = {v.x, v.y, v.z};
    return MeshBuffer::encodeDirection(xyz);
}

std::vector<uint8_t> StickerBuffer::packVertices(const std::vector<UVTri>& triangles,
                                                 MeshBuffer::TexCoordOffsets offsets)
{
    const uint32_t stride = stickerVertexBytes(offsets);
    std::vector<uint8_t> bytes((size_t)triangles.size() * 3 * stride);
    size_t at = 0;
    for (const UVTri& t : triangles) {
        for (int i = 0; i < 3; ++i) {
            const float position[3] = {t.worldPos[i].x, t.worldPos[i].y, t.worldPos[i].z};
            stickerPut(bytes, at, position, 12);
            const vec3 n(t.normal[i].x, t.normal[i].y, t.normal[i].z);
            const vec3 tg(t.tangent[i].x, t.tangent[i].y, t.tangent[i].z);
            const vec3 b(t.bitangent[i].x, t.bitangent[i].y, t.bitangent[i].z);
            // Bit 30 holds the handedness, which packVector leaves clear. Normal (0, 0, 3),
            // tangent (1, 0, 0) and bitangent (0, 1, 0) give a dot product of 3 and set it;
            // bitangent (0, -1, 0) gives -3 and does not. A missing frame of zeros gives 0 and
            // sets it.
            const uint32_t tangent = packVector(t.tangent[i]) | (dot(n, cross(tg, b)) >= 0.0f ? 1u << 30 : 0u);
            const uint32_t normal = packVector(t.normal[i]);
            stickerPut(bytes, at, &tangent, 4);
            stickerPut(bytes, at, &normal, 4);
            if (offsets.packed()) {
                const uint32_t uv = MeshBuffer::encodeTexCoord(t.meshUV[i].x, offsets.u) |
                                    MeshBuffer::encodeTexCoord(t.meshUV[i].y, offsets.v) << 16;
                stickerPut(bytes, at, &uv, 4);
            } else {
                const float uv[2] = {t.meshUV[i].x, t.meshUV[i].y};
                stickerPut(bytes, at, uv, 8);
            }
            const float sticker[2] = {t.stickerUV[i].x, t.stickerUV[i].y};
            stickerPut(bytes, at, sticker, 8);
        }
    }
    return bytes;
}

StickerBuffer::StickerBuffer(const std::vector<UVTri>& triangles, matrix transform,
                             MeshBuffer::TexCoordOffsets offsets)
    : mTexCoordOffsets(offsets)
{
    // Without triangles nothing is made: transform and bounds keep their defaults and vertexCount
    // gives 0.
    if (triangles.empty())
        return;
    mTransform = transform;
    mCrossesSeam = crossesUVSeam(triangles);
    const bool packed = offsets.packed();
    rux::VertexLayoutDesc desc;
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{0, rux::VERTEX_FORMAT_FLOAT3, 0, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{1, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 12, 0};
    desc.attribs[desc.attribCount++] = rux::VertexAttrib{2, rux::VERTEX_FORMAT_UINT1010102_NORMALIZED, 16, 0};
    desc.attribs[desc.attribCount++] =
        rux::VertexAttrib{3, packed ? rux::VERTEX_FORMAT_USHORT2_NORMALIZED : rux::VERTEX_FORMAT_FLOAT2, 20, 0};
    // The sticker UV follows the mesh UV at 20: 20 + 4 when packed, 20 + 8 as floats.
    desc.attribs[desc.attribCount++] =
        rux::VertexAttrib{4, rux::VERTEX_FORMAT_FLOAT2, (uint8_t)(packed ? 24 : 28), 0};
    desc.computeStrides();
    const std::vector<uint8_t> bytes = packVertices(triangles, offsets);
    rux::BufferDesc bufferDesc;
    bufferDesc.data = bytes.data();
    bufferDesc.size = bytes.size();
    bufferDesc.shaderStride = (uint16_t)stickerVertexBytes(offsets);
    bufferDesc.type = rux::BUFFER_VERTEX;
    if (!mBuffer.create(bufferDesc))
        return;
    mBuffer.setDebugName("sticker vertices");
    // The vertices are of no use without a layout, so the buffer goes too and vertexCount reports
    // 0.
    if (!mLayout.create(desc, &mBuffer)) {
        mBuffer.destroy();
        return;
    }
    updateUVBounds(triangles);
}

uint32_t StickerBuffer::getVertexSize() const { return stickerVertexBytes(mTexCoordOffsets); }

uint32_t StickerBuffer::vertexCount() const
{
    if (!mBuffer.valid(false))
        return 0;
    // The size comes from the virtual call, so a subclass with larger vertices still gets the
    // right count.
    return (uint32_t)(mBuffer.getDesc().size / getVertexSize());
}

void StickerBuffer::updateUVBounds(const std::vector<UVTri>& triangles)
{
    float lo[2] = {100.0f, 100.0f}, hi[2] = {-100.0f, -100.0f};
    for (const UVTri& t : triangles)
        for (const vec4& uv : t.meshUV) {
            lo[0] = std::min(lo[0], uv.x), lo[1] = std::min(lo[1], uv.y);
            hi[0] = std::max(hi[0], uv.x), hi[1] = std::max(hi[1], uv.y);
        }
    mUVBounds = vec4(lo[0], lo[1], hi[0], hi[1]);
}

bool StickerBuffer::crossesUVSeam(const std::vector<UVTri>& triangles)
{
    // Corners by the bits of their world position (-0 as 0): a mesh repeats a seam's
    // positions exactly in the vertices of either side.
    const auto key = [](const vec4& p) {
        uint64_t h = 0xcbf29ce484222325ull;
        for (float c : {p.x, p.y, p.z}) {
            const float v = c == 0.0f ? 0.0f : c;
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 0x100000001B3ull;
        }
        return h;
    };
    struct Side {
        uint64_t a, b;
        vec2 uvA, uvB;
    };
    std::unordered_map<uint64_t, Side> edges;
    const auto differs = [](const vec2& x, const vec2& y) {
        return std::fabs(x.x - y.x) > 1e-6f || std::fabs(x.y - y.y) > 1e-6f;
    };
    for (const UVTri& t : triangles)
        for (int c = 0; c < 3; ++c) {
            const int d = (c + 1) % 3;
            const uint64_t a = key(t.worldPos[c]), b = key(t.worldPos[d]);
            // An edge collapsed to one point has no two ends to tell apart.
            if (a == b)
                continue;
            const vec2 uvA(t.meshUV[c].x, t.meshUV[c].y), uvB(t.meshUV[d].x, t.meshUV[d].y);
            // The smaller key goes first, so both directions of an edge give the same value.
            const uint64_t edge = a < b ? (a * 0x9E3779B97F4A7C15ull) ^ b : (b * 0x9E3779B97F4A7C15ull) ^ a;
            // emplace keeps the first side seen; a later triangle on the edge is compared with
            // that one.
            const auto [at, fresh] = edges.emplace(edge, Side{a, b, uvA, uvB});
            if (fresh)
                continue;
            const Side& other = at->second;
            // Neighbours with the same winding run a shared edge in opposite directions. The
            // stored `a` tells which way the first one went, and the UVs are swapped so that each
            // end is compared with itself.
            const vec2& mineA = other.a == a ? uvA : uvB;
            const vec2& mineB = other.a == a ? uvB : uvA;
            if (differs(mineA, other.uvA) || differs(mineB, other.uvB))
                return true;
        }
    return false;
}

}  // namespace qorv
