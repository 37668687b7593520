// On the device (lavapipe): the plain brick layout (no bevel, corners, shadow or random
// values) texel by texel against the layout evaluated here, under the projector's UV
// placements and with randomly shrunk bricks.
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectTiles.h"
#include "effects/ProceduralTestModel.h"

#include <cmath>

namespace qorv {
namespace {

// Adds nothing to the shared fixture; the separate name only groups these tests as EffectTilesGpu.
class EffectTilesGpu : public testing::EffectMappedGpu {};

TEST_F(EffectTilesGpu, PlainBricksMatchTheirLayout)
{
    // Bevel, corners, shadow, random depth and random rotation are all zero, so a texel is either
    // pure brick or pure grout. White bricks on black grout make the red byte a direct mask: 255
    // or 0.
    EffectTiles settings;
    settings.tileCount = 4;
    settings.groutWidth = 0.4f;
    settings.bevelWidth = settings.cornerRoundness = settings.shadowWidth = 0.0f;
    settings.randomDepth = settings.randomRotation = 0.0f;
    settings.tileColors[testing::kEffectGpuAlbedo] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    settings.groutColors[testing::kEffectGpuAlbedo] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    EffectTiles* e = replaceGenerator<EffectTiles>(effectTypeCode("TILE"), &settings);
    ASSERT_NE(e, nullptr);
    const std::vector<int> red = compositeGeneratorRed();
    keepCompositedTile("fx_TILE_plain");
    const uint32_t n = testing::kEffectGpuTileSide;
    ASSERT_EQ(red.size(), size_t(n) * n);

    // The expected layout starts from the effect's own derived values, so this test checks how the
    // shader uses them. The numbers derive() returns are checked by the tests that need no device.
    const EffectTiles::Derived d = e->derive();
    int compared = 0, mismatches = 0, grout = 0;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            // Samples sit at texel centres, hence the half added before dividing by the side.
            const double u = (x + 0.5) / n, v = (y + 0.5) / n;
            const double yb = v * d.tileCount / d.tileHeight, row = std::floor(yb);
            // Each row slides by its own index times tileOffset, so the row has to be floored
            // before the column position can be known. With an offset of 0.5, row 3 is shifted by
            // 1.5 bricks.
            const double xb = u * d.tileCount / d.tileWidth + row * e->tileOffset;
            const double fx = xb - std::floor(xb), fy = yb - row;
            // Distance to the nearest side in fractions of a brick, less the grout on that side;
            // negative means grout. With groutX 0.025, fx 0.98 gives 0.02 - 0.025 = -0.005, which
            // is grout.
            const double ex = std::min(fx, 1.0 - fx) - d.groutX, ey = std::min(fy, 1.0 - fy) - d.groutY;
            // The shader may round differently from this double arithmetic, so a texel this close
            // to an edge could fall on either side.
            if (std::abs(ex) < 1e-4 || std::abs(ey) < 1e-4)
                continue; // on a grout edge
            const bool isGrout = ex < 0.0 || ey < 0.0;
            ++compared;
            grout += isGrout;
            mismatches += red[y * n + x] != (isGrout ? 0 : 255);
        }
    // Keeps the edge skipping honest: if nearly every texel were skipped, zero mismatches would
    // prove nothing.
    EXPECT_GT(compared, int(n * n * 9 / 10));
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(grout, 0);
    EXPECT_LT(grout, compared / 2);
}

TEST_F(EffectTilesGpu, PlacedAndRandomlyShrunkBricksMatchTheirLayout)
{
    struct Case {
        const char* what;
        vec2 tiling, offset;
        float rotation, randomScale;
    };
    // Each case departs from the identity placement in one setting only, so a failure points at
    // that setting.
    const Case cases[] = {
        {"tiled twice", vec2(2, 2), vec2(0, 0), 0, 0},
        {"offset by a third", vec2(1, 1), vec2(1.0f / 3, 0.1f), 0, 0},
        {"turned 30 degrees about the centre", vec2(1, 1), vec2(0, 0), 30, 0},
        {"bricks shrunk at random", vec2(1, 1), vec2(0, 0), 0, 0.6f},
    };
    const uint32_t n = testing::kEffectGpuTileSide;
    for (const Case& c : cases) {
        EffectTiles settings;
        settings.tileCount = 4;
        settings.groutWidth = 0.4f;
        settings.bevelWidth = settings.cornerRoundness = settings.shadowWidth = 0.0f;
        settings.randomDepth = settings.randomRotation = 0.0f;
        settings.randomScale = c.randomScale;
        settings.tileColors[testing::kEffectGpuAlbedo] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        settings.groutColors[testing::kEffectGpuAlbedo] = vec4(0.0f, 0.0f, 0.0f, 1.0f);
        settings.projector.setUVTransform(c.tiling.x, c.tiling.y, c.offset.x, c.offset.y, c.rotation);
        EffectTiles* e = replaceGenerator<EffectTiles>(effectTypeCode("TILE"), &settings);
        ASSERT_NE(e, nullptr) << c.what;
        const std::vector<int> red = compositeGeneratorRed();
        ASSERT_EQ(red.size(), size_t(n) * n) << c.what;

        const EffectTiles::Derived d = e->derive();
        // Degrees to radians; 30 gives cr 0.866 and sr 0.5.
        const double r = c.rotation * 0.017453292, cr = std::cos(r), sr = std::sin(r);
        int compared = 0, mismatches = 0, grout = 0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                // The order is part of what is expected: offset first, then the turn about 0.5,
                // then the tiling. Because tiling comes last, the pivot stays the centre of the
                // untiled square.
                double u = (x + 0.5) / n + c.offset.x, v = (y + 0.5) / n + c.offset.y;
                const double du = u - 0.5, dv = v - 0.5;
                u = (cr * du - sr * dv + 0.5) * c.tiling.x;
                v = (sr * du + cr * dv + 0.5) * c.tiling.y;
                const double yb = v * d.tileCount / d.tileHeight, row = std::floor(yb);
                const double xb = u * d.tileCount / d.tileWidth + row * e->tileOffset, col = std::floor(xb);
                const double fx = xb - col, fy = yb - row;
                // Column and row can be negative once the placement is turned. The cast goes
                // through int32_t because converting a negative double straight to unsigned is
                // undefined; -1 becomes 0xFFFFFFFF.
                const auto h = testing::procModelPcg4d(
                    {uint32_t(int32_t(col)), uint32_t(int32_t(row)), 0u, e->shaderSeed()});
                // k is the part lost on each side, half of the whole shrink. With randomScale 0.6
                // and a random value of 0.5 the brick keeps 0.7 of its size, so k is 0.15; with
                // randomScale 0 it is 0.
                const double k = 0.5 * (1.0 - std::clamp(1.0 - c.randomScale * testing::procModelUnit(h[3]), 0.0, 1.0));
                const double ex = std::min(fx, 1.0 - fx) - d.groutX - k;
                const double ey = std::min(fy, 1.0 - fy) - d.groutY - k;
                // Twenty times the band of the plain test, as the turn, offset and shrink can each
                // add rounding. More texels are skipped, so the minimum compared is lower too.
                if (std::abs(ex) < 2e-3 || std::abs(ey) < 2e-3)
                    continue; // on a grout edge
                const bool isGrout = ex < 0.0 || ey < 0.0;
                ++compared;
                grout += isGrout;
                // Within a step of the byte: only the layout is asked of it.
                mismatches += std::abs(red[y * n + x] - (isGrout ? 0 : 255)) > 1;
            }
        EXPECT_GT(compared, int(n * n * 8 / 10)) << c.what;
        EXPECT_EQ(mismatches, 0) << c.what;
        // No upper limit on grout here: at a shrink of 0.3 per side a brick covers less than 0.4 *
        // 0.4 = 0.16 of its cell.
        EXPECT_GT(grout, 0) << c.what;
    }
}

} // namespace
} // namespace qorv
