// On the device (lavapipe): the plain brick layout (no bevel, corners, shadow or random
// values) texel by texel against the layout evaluated here.
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectTiles.h"

namespace qorv {
namespace {

class EffectTilesGpu : public testing::EffectMappedGpu {};

TEST_F(EffectTilesGpu, PlainBricksMatchTheirLayout)
{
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
    const uint32_t n = testing::kEffectGpuTileSide;
    ASSERT_EQ(red.size(), size_t(n) * n);

    const EffectTiles::Derived d = e->derive();
    int compared = 0, mismatches = 0, grout = 0;
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const double u = (x + 0.5) / n, v = (y + 0.5) / n;
            const double yb = v * d.tileCount / d.tileHeight, row = std::floor(yb);
            const double xb = u * d.tileCount / d.tileWidth + row * e->tileOffset;
            const double fx = xb - std::floor(xb), fy = yb - row;
            const double ex = std::min(fx, 1.0 - fx) - d.groutX, ey = std::min(fy, 1.0 - fy) - d.groutY;
            if (std::abs(ex) < 1e-4 || std::abs(ey) < 1e-4)
                continue; // on a grout edge
            const bool isGrout = ex < 0.0 || ey < 0.0;
            ++compared;
            grout += isGrout;
            mismatches += red[y * n + x] != (isGrout ? 0 : 255);
        }
    EXPECT_GT(compared, int(n * n * 9 / 10));
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(grout, 0);
    EXPECT_LT(grout, compared / 2);
}

} // namespace
} // namespace qorv
