// On the device (lavapipe): the turbulence field against its formula evaluated here,
// with and without the math cache (16-bit and block-compressed), cache hits and
// misses, determinism and the seed.
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectTurbulence.h"
#include "effects/ProceduralTestModel.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;
using testing::kEffectGpuTileSide;

// The field of effectturbulence.frag's header at tile coordinate (u, v), UV placement.
double turbulenceModelField(const EffectTurbulence& e, double u, double v)
{
    const uint32_t n = e.passCount();
    const uint32_t seed = e.shaderSeed();
    double sum = 0.0;
    double s = e.noiseScale();
    for (uint32_t k = 0; k < n && s <= 65536.0; ++k, s *= 2.0) {
        const double t = n > 1 ? double(k) / double(n - 1) : 0.0;
        const double a = e.macroWarpAmount + (e.microWarpAmount - e.macroWarpAmount) * t;
        const double d = e.macroWarpDetail * 10.0 + (e.microWarpDetail * 10.0 - e.macroWarpDetail * 10.0) * t;
        const double c = e.macroContrast + (e.microContrast - e.macroContrast) * t;
        const double w = e.proportionalWarp ? 1.0 : 1.0 / s;
        std::array<double, 2> p{u * s, v * s};
        if (a != 0.0)
            p = testing::procModelWarp(p[0], p[1], a, d, w, seed);
        sum += c * std::abs(testing::procModelNoise(p[0], p[1], 0.0, seed)) * std::exp2(-double(k) * e.frequency);
    }
    const double m = std::clamp(e.intensity * e.amplitude * sum / (5.0 * EffectTurbulence::passWeight(n)), 0.0, 1.0);
    return e.invert ? 1.0 - m : m;
}

class EffectTurbulenceGpu : public testing::EffectProjectGpu {
protected:
    void SetUp() override
    {
        testing::EffectProjectGpu::SetUp();
        mPerf = LayerProject::perf;
    }
    void TearDown() override
    {
        LayerProject::perf = mPerf;
        testing::EffectProjectGpu::TearDown();
    }
    // A fresh effect (a new id: nothing of an earlier one is reused) as the only layer.
    EffectTurbulence* replaceTurbulence(const EffectTurbulence* settingsFrom)
    {
        project->getRootLayer()->colorChildren.clear();
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("TURB"), nullptr);
        auto* turbulence = dynamic_cast<EffectTurbulence*>(made.get());
        if (!turbulence)
            return nullptr;
        if (settingsFrom) {
            const uint64_t uid = turbulence->getUID();
            MemoryWriteStream out(8192, 8192);
            {
                Serializer writer(&out, Serializer::HintSceneFile);
                settingsFrom->write(writer);
            }
            MemoryReadStream in(out.data, int64_t(out.length()));
            Serializer reader(&in, Serializer::HintSceneFile);
            turbulence->read(reader);
            if (turbulence->getUID() == settingsFrom->getUID())
                turbulence->regenerateUID();
            (void)uid;
        }
        addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        return turbulence;
    }
    std::vector<int> compositeTurbulenceRed()
    {
        project->contentChanged(ChannelBitmask(1u << kEffectGpuAlbedo));
        compositor().gather(ChannelBitmask(1u << kEffectGpuAlbedo), true, 0);
        compositor().render(nullptr, Compositor::Config());
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(project->getChannelSet(kEffectGpuAlbedo)->at(UDIMTile{}), false);
        std::vector<int> red;
        if (!back)
            return red;
        for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
            for (uint32_t x = 0; x < kEffectGpuTileSide; ++x)
                red.push_back(back->getData()[y * back->getRowSize() + x * 4 + 2]); // BGRA in memory
        return red;
    }
    // The largest difference from the model over the tile, in 8-bit levels.
    static int turbulenceModelError(const EffectTurbulence& e, const std::vector<int>& red)
    {
        const uint32_t n = kEffectGpuTileSide;
        int worst = 0;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const double m = turbulenceModelField(e, (x + 0.5) / n, (y + 0.5) / n);
                // Albedo's identity ramp is blended over sRGB values: the channel stores
                // the field's value decoded from sRGB.
                const double linear = m <= 0.04045 ? m / 12.92 : std::pow((m + 0.055) / 1.055, 2.4);
                worst = std::max(worst, std::abs(red[y * n + x] - int(std::lround(linear * 255.0))));
            }
        return worst;
    }
    LayerProject::PerfOptions mPerf;
};

TEST_F(EffectTurbulenceGpu, TheFieldMatchesItsFormulaWithAndWithoutTheMathCache)
{
    EffectTurbulence settings;
    settings.scale = 4;
    settings.macroWarpAmount = 0.3f;
    settings.microWarpAmount = 0.1f;
    settings.intensity = 1.5f;
    const size_t texels = size_t(kEffectGpuTileSide) * kEffectGpuTileSide;

    struct Variant {
        const char* name;
        uint8_t cache;
        uint8_t compress;
        uint32_t mathPasses;
    };
    const Variant variants[] = {
        {"no math cache", 0, 0, 0},
        {"16-bit math cache", 1, 0, 1},
        {"block-compressed math cache", 1, 1, 1},
    };
    std::vector<int> reference;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        LayerProject::perf[EffectMapped::kPerfMathCache] = v.cache;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = v.compress;
        EffectTurbulence* e = replaceTurbulence(&settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeTurbulenceRed();
        ASSERT_EQ(red.size(), texels);
        EXPECT_LE(turbulenceModelError(*e, red), 1);
        EXPECT_EQ(e->mathPassesDeclared(), v.mathPasses);
        if (reference.empty()) {
            reference = red;
            continue;
        }
        int worst = 0;
        for (size_t i = 0; i < texels; ++i)
            worst = std::max(worst, std::abs(red[i] - reference[i]));
        EXPECT_LE(worst, 1) << "cache and no cache agree";
    }
    // The field is not flat: the test would pass for a constant otherwise.
    EXPECT_GT(*std::max_element(reference.begin(), reference.end()) -
                  *std::min_element(reference.begin(), reference.end()),
              60);
}

TEST_F(EffectTurbulenceGpu, TheCacheIsReusedUntilTheFieldChanges)
{
    LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
    EffectTurbulence* e = replaceTurbulence(nullptr);
    ASSERT_NE(e, nullptr);
    e->scale = 6;
    const std::vector<int> first = compositeTurbulenceRed();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(e->mathPassesDeclared(), 1u);

    // A ramp change re-renders the channel from the kept field.
    e->gradients.gradients[kEffectGpuAlbedo].getColor(1)->position = 0.5f;
    const std::vector<int> ramped = compositeTurbulenceRed();
    EXPECT_EQ(e->mathPassesDeclared(), 1u) << "the field came from the cache";
    EXPECT_NE(ramped, first);
    e->gradients.gradients[kEffectGpuAlbedo].getColor(1)->position = 1.0f;

    // Another seed is another field; the same seed again is the same image.
    e->seed = 1;
    const std::vector<int> seeded = compositeTurbulenceRed();
    EXPECT_EQ(e->mathPassesDeclared(), 2u);
    EXPECT_NE(seeded, first);
    EXPECT_LE(turbulenceModelError(*e, seeded), 1);
    e->seed = 0;
    EXPECT_EQ(compositeTurbulenceRed(), first) << "deterministic per seed";

    // Without the switch no cache is used at all.
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    e->seed = 2;
    const uint32_t before = e->mathPassesDeclared();
    EXPECT_LE(turbulenceModelError(*e, compositeTurbulenceRed()), 1);
    EXPECT_EQ(e->mathPassesDeclared(), before);
}

TEST_F(EffectTurbulenceGpu, StoredPassCountsRenderClamped)
{
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    EffectTurbulence settings;
    settings.scale = 3;
    struct Case {
        uint32_t stored;
        uint32_t same;
    };
    // 0 renders as one pass, 1000 as 100 (a 4e9 from a file would run for hours).
    const Case cases[] = {{0, 1}, {1000, 100}};
    for (const Case& c : cases) {
        settings.passes = c.stored;
        EffectTurbulence* e = replaceTurbulence(&settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> stored = compositeTurbulenceRed();
        settings.passes = c.same;
        e = replaceTurbulence(&settings);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(compositeTurbulenceRed(), stored) << c.stored;
    }
}

} // namespace
} // namespace qorv
