// On the device (lavapipe): the cellular field against its formula evaluated here (F1
// is the distance to the nearest feature point), the cache on and off, and invert and
// brightness applied after the cache.
#include "effects/EffectCellular.h"
#include "effects/EffectMappedGpuTest.h"
#include "effects/ProceduralTestModel.h"

namespace qorv {
namespace {

// The value of effectcellular.frag's header at tile coordinate (u, v), UV placement.
double cellularModelValue(const EffectCellular& e, double u, double v)
{
    const double s = e.cellScale();
    const uint32_t seed = e.shaderSeed();
    std::array<double, 2> p{u * s, v * s};
    if (e.warpAmount != 0.0f)
        p = testing::procModelWarp(p[0], p[1], e.warpAmount, e.warpDetail * 10.0,
                                   e.proportionalWarp ? 1.0 : 1.0 / s, seed);
    const std::array<double, 2> f = testing::procModelCellular(p[0], p[1], e.jitter, seed);
    const double mixed = f[0] + (f[1] - f[0] - f[0]) * e.smoothing;
    const double c = std::clamp(e.intensity * std::abs(mixed - e.phase), 0.0, 1.0);
    const double b = std::clamp(e.brightness * c, 0.0, 1.0);
    return e.invert ? 1.0 - b : b;
}

class EffectCellularGpu : public testing::EffectMappedGpu {};

TEST_F(EffectCellularGpu, TheFieldMatchesItsFormulaAndInvertActsAfterTheCache)
{
    EffectCellular settings;
    settings.scale = 5;
    settings.seed = 3;
    struct Variant {
        const char* name;
        uint8_t cache;
        uint8_t compress;
        float smoothing;
        float warp;
    };
    // Smoothing 0 and no warp: the distance to the nearest feature point itself.
    const Variant variants[] = {
        {"F1, no cache", 0, 0, 0.0f, 0.0f},
        {"F1, 16-bit cache", 1, 0, 0.0f, 0.0f},
        {"walls and warp, 16-bit cache", 1, 0, 0.7f, 0.4f},
        {"walls and warp, compressed cache", 1, 1, 0.7f, 0.4f},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        LayerProject::perf[EffectMapped::kPerfMathCache] = v.cache;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = v.compress;
        settings.smoothing = v.smoothing;
        settings.warpAmount = v.warp;
        EffectCellular* e = replaceGenerator<EffectCellular>(effectTypeCode("CELL"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        auto model = [e](double x, double y) { return cellularModelValue(*e, x, y); };
        if (v.compress) {
            // Block packing keeps 16 bits where a block's range is small; steep cell
            // walls lose a few levels.
            EXPECT_GE(generatorModelPSNR(red, model), 40.0);
            continue;
        }
        EXPECT_LE(generatorModelError(red, model), 1);
        if (!v.cache)
            continue;
        // Invert and brightness change the image, never the cached field.
        const uint32_t declared = e->mathPassesDeclared();
        e->invert = true;
        e->brightness = 0.5f;
        const std::vector<int> inverted = compositeGeneratorRed();
        EXPECT_EQ(e->mathPassesDeclared(), declared);
        EXPECT_LE(generatorModelError(inverted, [e](double x, double y) { return cellularModelValue(*e, x, y); }),
                  1);
    }
}

// Placed by position on a project without meshes the tile is one flat square at the
// origin: every texel takes the 3D field's value there.
TEST_F(EffectCellularGpu, PlacedByPositionTheFieldIsThreeDimensional)
{
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    EffectCellular settings;
    settings.projector.mode = Projector::Positional;
    settings.seed = 5;
    EffectCellular* e = replaceGenerator<EffectCellular>(effectTypeCode("CELL"), &settings);
    ASSERT_NE(e, nullptr);
    const double f1 = testing::procModelCellular3(0.0, 0.0, 0.0, 1.0, e->shaderSeed())[0];
    EXPECT_LE(generatorModelError(compositeGeneratorRed(), [f1](double, double) { return std::min(f1, 1.0); }), 1);
}

} // namespace
} // namespace qorv
