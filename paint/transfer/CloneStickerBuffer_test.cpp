// A clone sticker buffer's vertices as the clone's passes read them: every field of a
// small stroke at its offset in both mesh UV forms, the paint data each project tile mode
// gives a triangle, and the up vectors a stitched layout hands over with its triangles.
#include "paint/transfer/CloneStickerBuffer.h"
#include "paint/transfer/CloneStickerStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

template <typename T>
T cloneVertexField(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Two triangles of a quad tilted about x (normal (0, -s, c)), mesh UVs in 0.25..0.75,
// the second with its bitangent against normal x tangent (a mirrored UV layout).
std::vector<UVTri> cloneBufferTris()
{
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    std::vector<UVTri> tris(2);
    const vec2 corners[2][3] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
    for (int t = 0; t < 2; ++t) {
        tris[t].triangle = 7 + t;
        for (int k = 0; k < 3; ++k) {
            const vec2 q = corners[t][k];
            tris[t].worldPos[k] = vec4(q.x, q.y * c, q.y * s, 1.0f);
            tris[t].normal[k] = vec4(0.0f, -s, c, 0.0f);
            tris[t].tangent[k] = vec4(1.0f, 0.0f, 0.0f, 0.0f);
            tris[t].bitangent[k] = vec4(0.0f, t == 0 ? c : -c, t == 0 ? s : -s, 0.0f);
            tris[t].stickerUV[k] = vec4(0.1f + 0.8f * q.x, 0.1f + 0.8f * q.y, 0.0f, 1.0f);
            tris[t].meshUV[k] = vec4(0.25f + 0.5f * q.x, 0.25f + 0.5f * q.y, 0.0f, 1.0f);
        }
    }
    return tris;
}

TEST(CloneStickerBufferTest, EachVertexHoldsItsFieldsAtTheirOffsetsInBothMeshUVForms)
{
    const std::vector<UVTri> tris = cloneBufferTris();
    // Paint data for the first triangle only: the second's reads as zero.
    std::vector<float> paint;
    for (int k = 0; k < 3; ++k)
        paint.insert(paint.end(), {0.6f + float(k), 0.8f, 0.0f, 3.1f, 12.1f});
    MeshBuffer::TexCoordOffsets packed;
    packed.u = 0.2f, packed.v = 0.25f;
    const struct {
        const char* what;
        MeshBuffer::TexCoordOffsets offsets;
        size_t stride;
    } forms[] = {{"packed", packed, 72}, {"floats", MeshBuffer::TexCoordOffsets(), 76}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const std::vector<uint8_t> bytes = CloneStickerBuffer::packVertices(tris, paint, form.offsets);
        ASSERT_EQ(bytes.size(), 6 * form.stride);
        for (size_t t = 0; t < 2; ++t)
            for (size_t k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << "triangle " << t << " corner " << k);
                const size_t v = (3 * t + k) * form.stride;
                const UVTri& tri = tris[t];
                const auto f = [&](size_t at) { return cloneVertexField<float>(bytes, v + at); };
                EXPECT_EQ(f(0), tri.worldPos[k].x);
                EXPECT_EQ(f(4), tri.worldPos[k].y);
                EXPECT_EQ(f(8), tri.worldPos[k].z);
                EXPECT_EQ(f(12), tri.normal[k].x);
                EXPECT_EQ(f(16), tri.normal[k].y);
                EXPECT_EQ(f(20), tri.normal[k].z);
                EXPECT_EQ(f(24), 1.0f);
                EXPECT_EQ(f(28), 0.0f);
                EXPECT_EQ(f(32), 0.0f);
                EXPECT_EQ(f(36), t == 0 ? 1.0f : 0.0f) << "handedness";
                EXPECT_EQ(f(40), tri.stickerUV[k].x);
                EXPECT_EQ(f(44), tri.stickerUV[k].y);
                EXPECT_EQ(f(48), t == 0 ? 0.6f + float(k) : 0.0f) << "up x";
                EXPECT_EQ(f(52), t == 0 ? 0.8f : 0.0f) << "up y";
                EXPECT_EQ(f(56), 0.0f) << "up z";
                EXPECT_EQ(f(60), t == 0 ? 3.1f : 0.0f) << "island";
                EXPECT_EQ(f(64), t == 0 ? 12.1f : 0.0f) << "tile info";
                if (form.stride == 72) {
                    const uint32_t uv = cloneVertexField<uint32_t>(bytes, v + 68);
                    EXPECT_EQ(uv & 0xFFFFu, uint32_t(std::trunc(32767.5f * (tri.meshUV[k].x - 0.2f) + 0.5f)));
                    EXPECT_EQ(uv >> 16, uint32_t(std::trunc(32767.5f * (tri.meshUV[k].y - 0.25f) + 0.5f)));
                } else {
                    EXPECT_EQ(f(68), tri.meshUV[k].x);
                    EXPECT_EQ(f(72), tri.meshUV[k].y);
                }
            }
    }
}

TEST(CloneStickerBufferTest, ATrianglesIslandAndTileInfoFollowTheProjectsTileMode)
{
    std::vector<UVTri> tris = cloneBufferTris();
    // The second triangle one UV cell to the right of the first (of the hit's).
    for (vec4& uv : tris[1].meshUV)
        uv.x += 1.0f;
    const std::vector<int32_t> islands = {0, 0, 0, 0, 0, 0, 0, 4, -1};
    const std::vector<int32_t> noIslands;
    const auto setTiles = [](int32_t triangle) { return triangle == 7 ? 12 : -1; };
    const struct {
        const char* what;
        int32_t tileMode;
        const std::vector<int32_t>* islands;
        float island[2];
        float tileInfo[2];
    } cases[] = {
        {"one texture set: off the hit's cell", 0, &islands, {4.1f, 0.0f}, {0.0f, 1.0f}},
        {"a set per material: the set tile index", 1, &islands, {4.1f, 0.0f}, {12.1f, 0.0f}},
        {"UDIM tiles", 2, &islands, {4.1f, 0.0f}, {0.0f, 0.0f}},
        {"no island data", 0, &noIslands, {0.0f, 0.0f}, {0.0f, 1.0f}},
        {"no island list", 0, nullptr, {0.0f, 0.0f}, {0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CloneStickerBuffer::PaintContext context;
        context.islands = c.islands;
        context.tileMode = c.tileMode;
        context.setTileOf = setTiles;
        const std::vector<vec4> ups = {vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0)};
        const std::vector<float> data = CloneStickerBuffer::paintData(tris, ups, context);
        ASSERT_EQ(data.size(), 6 * CloneStickerBuffer::kPaintFloats);
        for (size_t t = 0; t < 2; ++t)
            for (size_t k = 0; k < 3; ++k) {
                const float* v = &data[(3 * t + k) * CloneStickerBuffer::kPaintFloats];
                EXPECT_FLOAT_EQ(v[3], c.island[t]) << "triangle " << t;
                EXPECT_FLOAT_EQ(v[4], c.tileInfo[t]) << "triangle " << t;
                // The ups as given, zero past the given ones.
                EXPECT_EQ(v[0], t == 0 && k == 0 ? 1.0f : 0.0f);
                EXPECT_EQ(v[2], t == 0 && k == 2 ? 1.0f : 0.0f);
            }
    }
    // A mesh UV that is no number (or far beyond any cell) tells no cell: the triangle is
    // not marked off the hit's.
    for (const float bad : {std::nanf(""), -3e9f}) {
        std::vector<UVTri> odd = {tris[0]};
        odd[0].meshUV[1].x = bad;
        CloneStickerBuffer::PaintContext single;
        single.hitCell[0] = 5;
        const std::vector<float> data = CloneStickerBuffer::paintData(odd, {}, single);
        EXPECT_EQ(data[4], 0.0f) << bad;
    }
}

// A plane's triangle laid by two stickers whose u axes differ; the up each corner gets is
// their mean weighted as the corner's UVs, made tangent to the corner's normal.
TEST(CloneStickerBufferTest, ALayoutsCornersTakeTheUpOfTheStickersThatLaidThem)
{
    UVTri tri;
    tri.triangle = 0;
    const vec2 world[3] = {{0, 0}, {0.4f, 0}, {0, 0.4f}};
    for (int k = 0; k < 3; ++k) {
        tri.worldPos[k] = vec4(world[k].x, world[k].y, 0, 1);
        // A normal tilted off +z at the third corner: its up is made tangent to it.
        tri.normal[k] = k == 2 ? vec4(0.6f, 0.0f, 0.8f, 0.0f) : vec4(0, 0, 1, 0);
        tri.stickerUV[k] = vec4(0.3f + world[k].x, 0.3f + world[k].y, 0, 1);
    }
    CloneStickerStroke stroke;
    EXPECT_EQ(stroke.cornerUps({tri})[0].x, 0.0f) << "outside the layout";
    stroke.setUp(vec4(1, 0, 0, 0));
    stroke.setSticker(vec4(0, 0, 0, 0), 1.0f, 0, vec4(0, 0, 0, 1));
    // The triangle lies round both stickers' centres: its proposals carry their ups.
    stroke.setNeighbourhood({0});
    stroke.addTris({tri}, false);
    stroke.stitchBrushSticker(false);
    const std::vector<vec4> first = stroke.cornerUps(stroke.getTris());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(first[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(first[0].y, 0.0f, 1e-5f);
    // (1, 0, 0) less its part along (0.6, 0, 0.8): (0.64, 0, -0.48), of unit length.
    EXPECT_NEAR(first[2].x, 0.8f, 1e-5f);
    EXPECT_NEAR(first[2].z, -0.6f, 1e-5f);

    // A second sticker turned a quarter, centred on the second corner: the corners
    // nearer its centre lean towards its up.
    stroke.setUp(vec4(0, 1, 0, 0));
    stroke.setSticker(vec4(0.4f, 0.0f, 0, 0), 1.0f, 0, vec4(0, 0, 0, 1));
    UVTri again = tri;
    for (int k = 0; k < 3; ++k)
        again.stickerUV[k] = vec4(0.5f + world[k].x - 0.4f, 0.5f + world[k].y, 0, 1);
    stroke.addTris({again}, false);
    stroke.stitchBrushSticker(false);
    const std::vector<vec4> both = stroke.cornerUps(stroke.getTris());
    ASSERT_EQ(both.size(), 3u);
    for (const vec4& up : both)
        EXPECT_NEAR(std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z), 1.0f, 1e-5f);
    EXPECT_GT(both[1].y, both[1].x) << "the second corner, at the second sticker's centre";
    EXPECT_GT(both[0].x, both[0].y) << "the first corner, nearer the first sticker's centre";
}

}  // namespace
}  // namespace qorv
