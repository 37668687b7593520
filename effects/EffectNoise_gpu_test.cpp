// On the device (lavapipe): the noise field against its formula evaluated here, with
// and without the math cache, and stored pass counts rendered clamped.
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectNoise.h"
#include "effects/ProceduralTestModel.h"

namespace qorv {
namespace {

// The field of effectnoise.frag's header at tile coordinate (u, v), UV placement.
double noiseModelField(const EffectNoise& e, double u, double v)
{
    const uint32_t n = e.passCount();
    const uint32_t seed = e.shaderSeed();
    double sum = 0.0, weight = 1.0;
    double s = e.noiseScale();
    for (uint32_t k = 0; k < n && s <= 65536.0; ++k, s *= 2.0, weight *= 0.5) {
        const double t = n > 1 ? double(k) / double(n - 1) : 0.0;
        const double a = 10.0 * (e.macroWarpAmount + (e.microWarpAmount - e.macroWarpAmount) * t);
        const double d = e.macroWarpDetail + (e.microWarpDetail - e.macroWarpDetail) * t;
        const double c = e.macroContrast + (e.microContrast - e.macroContrast) * t;
        std::array<double, 2> p{u * s, v * s};
        if (a != 0.0)
            p = testing::procModelWarp(p[0], p[1], a, d, 1.0, seed);
        double o = testing::procModelNoise(p[0], p[1], 0.0, seed);
        if (e.samplingMode() != 0)
            o = o >= 0.0 ? 0.5 : -0.5;
        sum += c * o * weight;
    }
    const double m = std::clamp(0.5 + e.intensity * sum, 0.0, 1.0);
    return e.invert ? 1.0 - m : m;
}

class EffectNoiseGpu : public testing::EffectMappedGpu {};

TEST_F(EffectNoiseGpu, TheFieldMatchesItsFormulaAndPassCountsClamp)
{
    EffectNoise settings;
    settings.unitCount = 5;
    settings.passes = 3;
    settings.macroWarpAmount = 0.05f;
    settings.intensity = 1.5f;
    settings.seed = 4;
    std::vector<int> reference;
    for (uint8_t cache : {0, 1}) {
        SCOPED_TRACE(cache ? "16-bit math cache" : "no math cache");
        LayerProject::perf[EffectMapped::kPerfMathCache] = cache;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = 0;
        EffectNoise* e = replaceGenerator<EffectNoise>(effectTypeCode("PRLN"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        EXPECT_LE(generatorModelError(red, [e](double x, double y) { return noiseModelField(*e, x, y); }), 1);
        EXPECT_EQ(e->mathPassesDeclared(), cache ? 1u : 0u);
        if (reference.empty())
            reference = red;
        EXPECT_LE(generatorLargestDifference(red, reference), 1);
    }

    // 0 renders as one pass, 1000 as 100.
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    settings.macroWarpAmount = 0.0f;
    const std::pair<uint32_t, uint32_t> clamped[] = {{0, 1}, {1000, 100}};
    for (const auto& [stored, used] : clamped) {
        settings.passes = stored;
        ASSERT_NE(replaceGenerator<EffectNoise>(effectTypeCode("PRLN"), &settings), nullptr);
        const std::vector<int> image = compositeGeneratorRed();
        settings.passes = used;
        ASSERT_NE(replaceGenerator<EffectNoise>(effectTypeCode("PRLN"), &settings), nullptr);
        EXPECT_EQ(compositeGeneratorRed(), image) << stored;
    }
}

} // namespace
} // namespace qorv
