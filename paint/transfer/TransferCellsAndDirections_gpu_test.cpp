// On the device (lavapipe): where a clone dab lands by the project's tile mode, and how
// a stroke's channel sets its passes. A project of one texture set has a single tile
// that every UV cell lands in: a dab whose UVs lie past u 1, or across it, is laid into
// that tile without asking whether it reaches the tile's own cell; on UDIM tiles the tile
// takes only what lies in its cell. A stroke of Normal or Anisotropic Dir. turns its
// copies with the UV layouts and keeps its source map 16-bit normalised, also past the
// first UV cell; other channels copy as they are through a float map.
#include "paint/transfer/CloneDeviceStroke.h"

#include "paint/transfer/TransferTestStrokes.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/Channels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;
using TransferCellsGpu = rux::test::GpuTest;

constexpr uint32_t kCellsTile = 128;

// Alpha of the middle row's texel at u (in the tile) of a downloaded RGBA16 tile.
float middleAlpha(const uint16_t* texels, float u)
{
    const size_t x = size_t(u * float(kCellsTile)), y = kCellsTile / 2;
    return float(texels[(y * kCellsTile + x) * 4 + 3]) / 65535.0f;
}

TEST_F(TransferCellsGpu, OneTextureSetsTileTakesEveryDabWhereverItsUVsLieAndAUDIMTileOnlyItsCell)
{
    // One surface over two UV cells: x -1..0 in cell (0, 0), x 0..1 in cell (1, 0), u = x + 1.
    GBufferTestScene scene({{{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                             {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
                            {{1.0f, 0.0f}, {2.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                             {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}},
                           kCellsTile, kCellsTile);
    std::vector<float> unused;
    const SmartReference<TextureResource> white = transfer_test::makeTexture(
        kCellsTile, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 1.0f; }, unused);
    ASSERT_TRUE(white);
    // The source at u 0.3 of the white stack; each dab starts its own stroke, so it copies
    // from the source itself.
    SurfaceContact source;
    source.subMesh = scene.sub.get();
    source.uv = vec4(0.3f, 0.5f, 0, 0);
    source.hitPos = vec4(-0.7f, 0.0f, 0.0f, 1.0f);
    // A dab of radius 0.1 (u) at `u`; probes of the tile's middle row: whether a texel at
    // u (in the tile) takes the copy with one texture set and on UDIM tiles.
    struct Probe {
        float u;
        bool oneSet, udim;
    };
    const struct {
        const char* name;
        float u;
        int drawnOneSet, drawnUDIM;
        std::vector<Probe> probes;
    } cases[] = {
        {"in the tile's cell", 0.6f, 1, 1, {{0.6f, true, true}, {0.3f, false, false}}},
        {"past u 1", 1.5f, 1, 0, {{0.5f, true, false}, {0.3f, false, false}}},
        {"across u 1", 1.0f, 1, 1, {{0.95f, true, true}, {0.05f, true, false}, {0.5f, false, false}}},
    };
    for (const auto& c : cases)
        for (const bool udim : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (udim ? ", UDIM tiles" : ", one texture set"));
            const SmartReference<TextureResource> target = transfer_test::makeTexture(
                kCellsTile, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }, unused, true);
            ASSERT_TRUE(target);
            StrokePoint dab;
            dab.subMesh = scene.sub.get();
            dab.uvPosition = vec4(c.u, 0.5f, 0, 0);
            dab.surfacePosition = dab.position = vec4(c.u - 1.0f, 0.0f, 0.0f, 1.0f);
            dab.radius = 0.05f;  // of UV: 0.1 of the world with the scale of 2
            dab.hardness = 1.0f;
            SurfaceContact start = source;
            start.uv = dab.uvPosition;
            start.hitPos = dab.surfacePosition;
            CloneDeviceStroke stroke;
            stroke.setOnUDIMTiles(udim);
            ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, {dab}, source, start, 2.0f, 1.0f, white->getTexture(),
                                   target->getTexture()));
            EXPECT_EQ(stroke.dabsDrawn(), udim ? c.drawnUDIM : c.drawnOneSet);
            rux::Render::finish();
            SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
            ASSERT_TRUE(back);
            const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
            for (const Probe& p : c.probes)
                EXPECT_NEAR(middleAlpha(got, p.u), (udim ? p.udim : p.oneSet) ? 1.0f : 0.0f, 0.02f) << "at u " << p.u;
        }
}

// One texture set, a surface whose second piece repeats the first one's texels turned
// half round in the next UV cell: piece A at x -1..0 with u 0.2..0.6 along +x, piece B at
// x 0..1 with u 1.6 down to 1.2 (texels 0.6 down to 0.2), v against y. A dab on A at
// u 0.58 (x -0.05) copies from u 0.3 and reaches over B, whose texels there are A's own
// beside the dab: they hold A's copy (the source 0.28 left of each), not B's.
TEST_F(TransferCellsGpu, WhereAnotherCellRepeatsTheHitCellsTexelsTheHitCellKeepsThem)
{
    const GBufferTestFace pieceA = {{0.2f, 0.0f}, {0.6f, 1.0f}, {-1.0f, -1.0f, 0.0f},
                                    {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const GBufferTestFace pieceB = {{1.2f, 0.0f}, {1.6f, 1.0f}, {1.0f, 1.0f, 0.0f},
                                    {-1.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    GBufferTestScene scene({pieceA, pieceB}, kCellsTile, kCellsTile);
    // Red climbs steeply over the source's place (u 0.27 to 0.33), so the copies of two
    // places a little apart differ.
    const auto ramp = [](float u) { return std::clamp((u - 0.27f) / 0.06f, 0.0f, 1.0f); };
    std::vector<float> unused;
    const SmartReference<TextureResource> stack = transfer_test::makeTexture(
        kCellsTile,
        [&ramp](int x, int, float* v) {
            v[0] = ramp((float(x) + 0.5f) / float(kCellsTile));
            v[1] = 0.0f, v[2] = v[3] = 1.0f;
        },
        unused);
    const SmartReference<TextureResource> target = transfer_test::makeTexture(
        kCellsTile, [](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }, unused, true);
    ASSERT_TRUE(stack && target);
    SurfaceContact source, start;
    source.subMesh = start.subMesh = scene.sub.get();
    source.uv = vec4(0.3f, 0.5f, 0, 0);
    source.hitPos = vec4(-0.75f, 0.0f, 0.0f, 1.0f);
    StrokePoint dab;
    dab.subMesh = scene.sub.get();
    dab.uvPosition = start.uv = vec4(0.58f, 0.5f, 0, 0);
    dab.surfacePosition = dab.position = start.hitPos = vec4(-0.05f, 0.0f, 0.0f, 1.0f);
    dab.radius = 0.05f;  // world 0.1 at the scale of 2: over B up to x 0.05
    dab.hardness = 1.0f;
    CloneDeviceStroke stroke;
    ASSERT_TRUE(stroke.lay(UDIMTile{0, 0}, {dab}, source, start, 2.0f, 1.0f, stack->getTexture(),
                           target->getTexture()));
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
    ASSERT_TRUE(back);
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    int checked = 0, shared = 0;
    for (int y = 0; y < int(kCellsTile); ++y)
        for (int x = 0; x < int(kCellsTile); ++x) {
            const uint16_t* t = got + (size_t(y) * kCellsTile + size_t(x)) * 4;
            const float u = (float(x) + 0.5f) / float(kCellsTile);
            if (t[3] < 60000 || u > 0.595f)
                continue;
            ++checked;
            shared += u > 0.58f;
            EXPECT_NEAR(float(t[0]) / 65535.0f, ramp(u - 0.28f), 0.1f) << "texel " << x << ", " << y;
        }
    EXPECT_GT(checked, 20);
    EXPECT_GT(shared, 4) << "texels B repeats";
}

TEST_F(TransferCellsGpu, NormalAndAnisotropicDirectionStrokesTurnTheirCopiesThroughASixteenBitSourceMap)
{
    // Piece A: u 0..0.5 along +x (x -1..0), v along +y. Piece B: u 0.5..1 along +y, v
    // along -x (x 2..0). Both in UV cell (cell, 0).
    const auto scene = [](float cell) {
        const GBufferTestFace pieceA = {{cell, 0.0f}, {cell + 0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f},
                                        {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        const GBufferTestFace pieceB = {{cell + 0.5f, 0.0f}, {cell + 1.0f, 1.0f}, {2.0f, -1.0f, 0.0f},
                                        {0.0f, 1.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
        return std::make_unique<GBufferTestScene>(std::vector<GBufferTestFace>{pieceA, pieceB}, kCellsTile,
                                                  kCellsTile);
    };
    // A's directions lean toward its +u (world +x), B's are flat. World +x is B's -v. Blue,
    // which no turn changes, runs along A's u (0.7 at the source, u 0.25), so a copy read
    // from the wrong place shows in it.
    const auto tilts = [](int x, int, float* v) {
        const bool onA = x < int(kCellsTile) / 2;
        v[0] = onA ? 0.85f : 0.5f, v[1] = 0.5f, v[3] = 1.0f;
        v[2] = onA ? 0.5f + 0.8f * (float(x) + 0.5f) / float(kCellsTile) : 1.0f;
    };
    const std::array<float, 2> asItIs{0.85f, 0.5f}, turned{0.5f, 0.15f};
    const struct {
        const char* name;
        int32_t channel;
        float cell;  // on UDIM tile (cell, 0) past the first
        bool directions;
    } cases[] = {
        {"Albedo", 2, 0.0f, false},
        {"Normal", 1, 0.0f, true},
        {"Anisotropic Dir.", 16, 0.0f, true},
        {"Normal on tile 1004", 1, 3.0f, true},
        {"Roughness", 5, 0.0f, false},
        {"Anisotropic Dir. on tile 1004", 16, 3.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(channelIsVectorField(c.channel), c.directions);
        const std::unique_ptr<GBufferTestScene> pieces = scene(c.cell);
        std::vector<float> stack, unused;
        const SmartReference<TextureResource> stackTexture = transfer_test::makeTexture(kCellsTile, tilts, stack);
        const SmartReference<TextureResource> target = transfer_test::makeTexture(kCellsTile, tilts, unused, true);
        ASSERT_TRUE(stackTexture && target);
        SurfaceContact source, start;
        source.subMesh = start.subMesh = pieces->sub.get();
        source.uv = vec4(c.cell + 0.25f, 0.5f, 0, 0);
        source.hitPos = vec4(-0.5f, 0.0f, 0.0f, 1.0f);
        start.uv = vec4(c.cell + 0.75f, 0.5f, 0, 0);
        start.hitPos = vec4(1.0f, -0.5f, 0.0f, 1.0f);
        StrokePoint dab;
        dab.subMesh = pieces->sub.get();
        dab.uvPosition = start.uv;
        dab.surfacePosition = dab.position = start.hitPos;
        dab.radius = 0.05f;
        dab.hardness = 1.0f;
        CloneDeviceStroke stroke;
        stroke.setOnUDIMTiles(c.cell > 0.0f);
        stroke.setRotateDirections(channelIsVectorField(c.channel), false);
        ASSERT_TRUE(stroke.lay(UDIMTile{int32_t(c.cell), 0}, {dab}, source, start, 2.0f, 1.0f,
                               stackTexture->getTexture(), target->getTexture()));
        ASSERT_TRUE(stroke.sourceMap());
        EXPECT_EQ(stroke.sourceMap()->getDesc().format,
                  c.directions ? rux::PIXEL_FORMAT_RGBA16 : rux::PIXEL_FORMAT_RGBA_FLOAT32);
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target->getTexture(), false);
        ASSERT_TRUE(back);
        const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
        const std::array<float, 2>& want = c.directions ? turned : asItIs;
        // Texels within half the dab's radius of its centre (u 0.75, v 0.5 of the cell);
        // blue within a tenth of it (the source's gradient moves it by 0.008 there).
        int checked = 0, off = 0, blueChecked = 0, blueOff = 0;
        for (int y = 0; y < int(kCellsTile); ++y)
            for (int x = 0; x < int(kCellsTile); ++x) {
                const float u = (float(x) + 0.5f) / float(kCellsTile), v = (float(y) + 0.5f) / float(kCellsTile);
                const float d2 = (u - 0.75f) * (u - 0.75f) + (v - 0.5f) * (v - 0.5f);
                if (d2 > 0.025f * 0.025f)
                    continue;
                const uint16_t* t = got + (size_t(y) * kCellsTile + size_t(x)) * 4;
                for (int i = 0; i < 2; ++i)
                    off += std::fabs(float(t[i]) / 65535.0f - want[size_t(i)]) > 0.02f;
                ++checked;
                if (d2 <= 0.01f * 0.01f) {
                    blueOff += std::fabs(float(t[2]) / 65535.0f - 0.7f) > 0.015f;
                    ++blueChecked;
                }
            }
        EXPECT_GT(checked, 20);
        EXPECT_EQ(off, 0);
        EXPECT_GT(blueChecked, 2);
        EXPECT_EQ(blueOff, 0);
    }
}

}  // namespace
}  // namespace qorv
