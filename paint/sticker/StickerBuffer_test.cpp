// The sticker vertex bytes: 32 bytes with packed mesh UVs, 36 with float ones, three
// vertices per triangle in list order, each field where the pass reads it; whether a UV
// seam runs through a sticker.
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

// A UV seam runs through a sticker where two of its triangles meet along an edge with
// other mesh UVs on either side; an edge whose UVs agree (either way round), triangles
// that touch at a corner only and triangles apart are none.
TEST(StickerBufferTest, SeamsAreEdgesWhoseSidesHoldOtherUVs)
{
    // Triangles by their corners: (x, y) positions in z = 0 with their UVs.
    struct Corner {
        float x, y, u, v;
    };
    const auto tri = [](Corner a, Corner b, Corner c) {
        UVTri t;
        const Corner k[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            t.worldPos[i] = vec4(k[i].x, k[i].y, 0.0f, 1.0f);
            t.meshUV[i] = vec4(k[i].u, k[i].v, 0.0f, 1.0f);
        }
        return t;
    };
    // The quad (0, 0)-(1, 1) split along its diagonal, u = x, v = y on the first half.
    const UVTri first = tri({0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 1});
    struct Case {
        const char* what;
        UVTri second;
        bool seam;
    };
    const Case cases[] = {
        {"the diagonal's UVs agree", tri({0, 0, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}), false},
        {"the same, the edge run the other way", tri({1, 1, 1, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}), false},
        {"-0 for 0", tri({-0.0f, -0.0f, 0, 0}, {1, 1, 1, 1}, {0, 1, 0, 1}), false},
        {"the second half moved in the texture", tri({0, 0, 2, 0}, {1, 1, 3, 1}, {0, 1, 2, 1}), true},
        {"one end of the diagonal moved", tri({0, 0, 0, 0}, {1, 1, 1.5f, 1}, {0, 1, 0, 1}), true},
        {"a corner shared, no edge", tri({1, 1, 5, 5}, {2, 1, 6, 5}, {2, 2, 6, 6}), false},
        {"apart", tri({3, 0, 0, 0}, {4, 0, 1, 0}, {4, 1, 1, 1}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StickerBuffer::crossesUVSeam({first, c.second}), c.seam) << c.what;
    EXPECT_FALSE(StickerBuffer::crossesUVSeam({first}));
    EXPECT_FALSE(StickerBuffer::crossesUVSeam({}));
}

}  // namespace
}  // namespace qorv
