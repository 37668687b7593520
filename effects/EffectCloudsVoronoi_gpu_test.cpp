// On the device (lavapipe): the clouds and Voronoi fields against their formulas
// evaluated here, with and without the math cache; Voronoi on a grid (no jitter) fills
// each cell of the grid with one value.
#include "effects/EffectCellular.h"
#include "effects/EffectClouds.h"
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectNoise.h"
#include "effects/EffectTurbulence.h"
#include "effects/EffectVoronoi.h"
#include "effects/ProceduralTestModel.h"

#include <functional>
#include <string>

namespace qorv {
namespace {

// effectclouds.frag's header at tile coordinate (u, v), UV placement.
double cloudsModelField(const EffectClouds& e, double u, double v)
{
    const uint32_t seed = e.shaderSeed();
    const double s0 = e.baseScale();
    const double w = e.proportionalWarp ? 1.0 : 1.0 / s0;
    double sum = 0.0;
    for (uint32_t k = 0; k < EffectClouds::kOctaves; ++k) {
        const double s = e.octaveScale(k);
        std::array<double, 2> p{u * s, v * s};
        if (e.warpAmount != 0.0f)
            p = testing::procModelWarp(p[0], p[1], e.warpAmount, 10.0 * e.warpDetail, w, seed);
        sum += EffectClouds::octaveWeight(k) * testing::procModelNoise(p[0], p[1], 0.0, seed);
    }
    const double g = e.granularity * testing::procModelNoise(2.0 * s0 * u, 2.0 * s0 * v, 0.0, seed + 3);
    const double m = std::clamp(0.5 + e.intensity * (sum / 1.875 + 0.5 * g), 0.0, 1.0);
    return e.invert ? 1.0 - m : m;
}

// EffectVoronoi.frag's header at tile coordinate (u, v), UV placement.
double voronoiModelValue(const EffectVoronoi& e, double u, double v)
{
    const uint32_t seed = e.shaderSeed();
    const double s = e.cellScale();
    std::array<double, 2> p{u * s, v * s};
    if (e.warpAmount != 0.0f)
        p = testing::procModelWarp(p[0], p[1], e.warpAmount, 10.0 * e.warpDetail,
                                   e.proportionalWarp ? 1.0 : 1.0 / s, seed);
    const std::array<double, 3> f = testing::procModelVoronoi(p[0], p[1], e.jitter, seed);
    const double b = f[2] + (f[1] - f[0] - f[2]) * e.smoothing;
    const double c = std::clamp(
        e.intensity * e.brightness * (e.startValue - e.endValue) * std::abs(b - e.phase), 0.0, 1.0);
    return e.invert ? 1.0 - c : c;
}

class EffectCloudsVoronoiGpu : public testing::EffectMappedGpu {};

TEST_F(EffectCloudsVoronoiGpu, CloudsMatchTheirFormulaWithAndWithoutTheCache)
{
    EffectClouds settings;
    settings.unitCount = 1;
    settings.granularity = 0.4f;
    settings.warpAmount = 0.2f;
    settings.intensity = 2.0f;
    settings.seed = 2;
    for (uint8_t cache : {0, 1}) {
        SCOPED_TRACE(cache ? "16-bit math cache" : "no math cache");
        LayerProject::perf[EffectMapped::kPerfMathCache] = cache;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = 0;
        EffectClouds* e = replaceGenerator<EffectClouds>(effectTypeCode("CLDS"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        EXPECT_LE(generatorModelError(red, [e](double x, double y) { return cloudsModelField(*e, x, y); }), 1);
        EXPECT_EQ(e->mathPassesDeclared(), cache ? 1u : 0u);
    }
}

TEST_F(EffectCloudsVoronoiGpu, VoronoiMatchesItsFormulaAndTheGridDistances)
{
    struct Variant {
        const char* name;
        uint8_t cache;
        float jitter;
        float smoothing;
        float warp;
    };
    const Variant variants[] = {
        // No jitter, no walls: every texel takes its own grid cell's value (within the
        // one level of the 8-bit store's dither).
        {"grid cells", 0, 0.0f, 0.0f, 0.0f},
        {"cell values and walls, cached", 1, 1.0f, 0.5f, 0.2f},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        LayerProject::perf[EffectMapped::kPerfMathCache] = v.cache;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = 0;
        EffectVoronoi settings;
        settings.cellCount = 4;
        settings.seed = 6;
        settings.jitter = v.jitter;
        settings.smoothing = v.smoothing;
        settings.warpAmount = v.warp;
        EffectVoronoi* e = replaceGenerator<EffectVoronoi>(effectTypeCode("VRNI"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        EXPECT_LE(generatorModelError(red, [e](double x, double y) { return voronoiModelValue(*e, x, y); }), 1);
        if (v.jitter == 0.0f) {
            keepCompositedTile("fx_VRNI_grid");
            const uint32_t n = testing::kEffectGpuTileSide, side = n / 4;
            int uneven = 0;
            for (uint32_t y = 0; y < n; ++y)
                for (uint32_t x = 0; x < n; ++x)
                    uneven += std::abs(red[y * n + x] - red[(y / side) * side * n + (x / side) * side]) > 1;
            EXPECT_EQ(uneven, 0);
        }
        if (v.cache) {
            // Invert acts after the cache: no new math pass.
            e->invert = true;
            const std::vector<int> inverted = compositeGeneratorRed();
            EXPECT_EQ(e->mathPassesDeclared(), 1u);
            EXPECT_LE(generatorModelError(inverted, [e](double x, double y) { return voronoiModelValue(*e, x, y); }),
                      1);
        }
    }
}

// The five mapped generators at their defaults: another seed is another field, and the
// tile composited from the 16-bit math cache equals the one computed without a cache
// (a level at most; the default, compressed cache within 40 dB: the cell patterns'
// hard edges at this size put every block's loss far past the few levels smooth
// fields lose, so the test catches a packer that keeps only small losses). With
// $LANTRIX_TEST_IMAGES set the tiles are kept as fx_<code>_s0 (defaults), _s1 (seed 1),
// _r16 (16-bit cache) and _nocache, and fx_PRLN_x2 (twice the unit count).
TEST_F(EffectCloudsVoronoiGpu, EveryMappedGeneratorsSeedAndCacheAgree)
{
    struct Case {
        const char* code;
        uint32_t type;
        std::function<void(Effect*, int32_t)> setSeed;
    };
    const Case cases[] = {
        {"TURB", effectTypeCode("TURB"), [](Effect* e, int32_t s) { dynamic_cast<EffectTurbulence*>(e)->seed = s; }},
        {"CELL", effectTypeCode("CELL"), [](Effect* e, int32_t s) { dynamic_cast<EffectCellular*>(e)->seed = s; }},
        {"PRLN", effectTypeCode("PRLN"), [](Effect* e, int32_t s) { dynamic_cast<EffectNoise*>(e)->seed = s; }},
        {"CLDS", effectTypeCode("CLDS"), [](Effect* e, int32_t s) { dynamic_cast<EffectClouds*>(e)->seed = s; }},
        {"VRNI", effectTypeCode("VRNI"), [](Effect* e, int32_t s) { dynamic_cast<EffectVoronoi*>(e)->seed = s; }},
    };
    const auto saved = LayerProject::perf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto variant = [&](int32_t seed, int cache, int compress, const char* suffix) {
            LayerProject::perf[EffectMapped::kPerfMathCache] = cache >= 0 ? cache : saved[EffectMapped::kPerfMathCache];
            LayerProject::perf[EffectMapped::kPerfCompressMathCache] =
                compress >= 0 ? compress : saved[EffectMapped::kPerfCompressMathCache];
            Effect* e = replaceGenerator<Effect>(c.type, nullptr);
            EXPECT_NE(e, nullptr);
            if (!e)
                return std::vector<int>();
            c.setSeed(e, seed);
            // Turbulence, noise and clouds keep an uncompressed cache under a layer that
            // writes Anisotropic Dir.: this one leaves it out, so all five compress.
            e->getOwner()->channels.set(16, false);
            const std::vector<int> red = compositeGeneratorRed();
            keepCompositedTile((std::string("fx_") + c.code + suffix).c_str());
            return red;
        };
        const std::vector<int> defaults = variant(0, -1, -1, "_s0");
        const std::vector<int> seeded = variant(1, -1, -1, "_s1");
        const std::vector<int> cached = variant(0, 1, 0, "_r16");
        const std::vector<int> uncached = variant(0, 0, 0, "_nocache");
        ASSERT_EQ(defaults.size(), size_t(testing::kEffectGpuTileSide) * testing::kEffectGpuTileSide);
        EXPECT_NE(seeded, defaults) << "another seed, another field";
        EXPECT_LE(generatorLargestDifference(cached, uncached), 1) << "the 16-bit cache";
        double squares = 0.0;
        for (size_t i = 0; i < defaults.size(); ++i)
            squares += double(defaults[i] - uncached[i]) * double(defaults[i] - uncached[i]);
        const double mse = squares / double(defaults.size());
        EXPECT_GE(mse > 0.0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0, 40.0) << "the default, compressed cache";
        if (std::string(c.code) == "PRLN") {
            // Twice the unit count: another, finer field.
            LayerProject::perf = saved;
            auto* noise = replaceGenerator<EffectNoise>(c.type, nullptr);
            ASSERT_NE(noise, nullptr);
            noise->unitCount *= 2;
            EXPECT_NE(compositeGeneratorRed(), defaults);
            keepCompositedTile("fx_PRLN_x2");
        }
    }
    LayerProject::perf = saved;
}

} // namespace
} // namespace qorv
