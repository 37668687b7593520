// The sticker vertex bytes: 32 bytes with packed mesh UVs, 36 with float ones, three
// vertices per triangle in list order, each field where the pass reads it.
#include "paint/sticker/StickerBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

UVTri stickerBufferTri(float base, bool rightHanded)
{
    UVTri t;
    for (int i = 0; i < 3; ++i) {
        t.worldPos[i] = vec4(base + (float)i, 2.0f * (float)i, -1.0f, 1.0f);
        t.meshUV[i] = vec4(0.25f + 0.25f * (float)i, 0.75f, 0.0f, 1.0f);
        t.normal[i] = vec4(0, 0, 3.0f, 0);  // not unit: packed normalised
        t.tangent[i] = vec4(1, 0, 0, 0);
        t.bitangent[i] = vec4(0, rightHanded ? 1.0f : -1.0f, 0, 0);
        t.stickerUV[i] = vec4(0.1f * (float)i, 0.9f, 0, 1);
    }
    return t;
}

template <class T>
T stickerBufferRead(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST(StickerBufferTest, VertexBytesFollowTheLayout)
{
    const std::vector<UVTri> triangles = {stickerBufferTri(0, true), stickerBufferTri(10, false)};
    MeshBuffer::TexCoordOffsets packed;
    packed.u = 0.0f, packed.v = 0.5f;
    const struct {
        const char* name;
        MeshBuffer::TexCoordOffsets offsets;
        uint32_t stride;
    } cases[] = {{"packed", packed, 32}, {"float", MeshBuffer::TexCoordOffsets(), 36}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = StickerBuffer::packVertices(triangles, c.offsets);
        ASSERT_EQ(bytes.size(), triangles.size() * 3 * c.stride);
        for (size_t t = 0; t < triangles.size(); ++t)
            for (int i = 0; i < 3; ++i) {
                const size_t at = (3 * t + (size_t)i) * c.stride;
                EXPECT_EQ(stickerBufferRead<float>(bytes, at), triangles[t].worldPos[i].x);
                EXPECT_EQ(stickerBufferRead<float>(bytes, at + 4), triangles[t].worldPos[i].y);
                const uint32_t tangent = stickerBufferRead<uint32_t>(bytes, at + 12);
                EXPECT_EQ(tangent & 0x3FF, 1022u) << "x = 1: (1 * 0.5 + 0.5) * 1022 + 0.5";
                EXPECT_EQ((tangent >> 10) & 0x3FF, 511u);
                EXPECT_EQ((tangent >> 30) & 1, t == 0 ? 1u : 0u) << "handedness";
                const uint32_t normal = stickerBufferRead<uint32_t>(bytes, at + 16);
                EXPECT_EQ(normal >> 20, 1022u) << "z = 3 normalised to 1, bit 30 clear";
                if (c.offsets.packed()) {
                    const uint32_t uv = stickerBufferRead<uint32_t>(bytes, at + 20);
                    EXPECT_EQ(uv & 0xFFFF, (uint32_t)(32767.5 * triangles[t].meshUV[i].x + 0.5));
                    EXPECT_EQ(uv >> 16, (uint32_t)(32767.5 * (0.75 - 0.5) + 0.5));
                } else {
                    EXPECT_EQ(stickerBufferRead<float>(bytes, at + 20), triangles[t].meshUV[i].x);
                    EXPECT_EQ(stickerBufferRead<float>(bytes, at + 24), 0.75f);
                }
                const size_t sticker = at + (c.offsets.packed() ? 24 : 28);
                EXPECT_EQ(stickerBufferRead<float>(bytes, sticker), triangles[t].stickerUV[i].x);
                EXPECT_EQ(stickerBufferRead<float>(bytes, sticker + 4), 0.9f);
            }
    }
}

TEST(StickerBufferTest, EmptyBufferAndUVBounds)
{
    StickerBuffer empty;
    EXPECT_EQ(empty.vertexCount(), 0u);
    EXPECT_EQ(empty.getVertexSize(), 36u);
    EXPECT_EQ(empty.mTransform, matrix());
    StickerBuffer none({}, matrix(), MeshBuffer::TexCoordOffsets());
    EXPECT_EQ(none.vertexCount(), 0u);
    EXPECT_EQ(none.mUVBounds, vec4());
    none.updateUVBounds({stickerBufferTri(0, true)});
    EXPECT_EQ(none.mUVBounds, vec4(0.25f, 0.75f, 0.75f, 0.75f));
}

}  // namespace
}  // namespace qorv
