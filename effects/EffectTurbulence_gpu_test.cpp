// On the device (lavapipe): the turbulence field against its formula evaluated here,
// with and without the math cache (16-bit and block-compressed), cache hits and
// misses, determinism and the seed.
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectTurbulence.h"
#include "effects/ProceduralTestModel.h"

#include <algorithm>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;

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

class EffectTurbulenceGpu : public testing::EffectMappedGpu {
protected:
    static int turbulenceModelError(const EffectTurbulence& e, const std::vector<int>& red)
    {
        return generatorModelError(red, [&e](double u, double v) { return turbulenceModelField(e, u, v); });
    }
};

TEST_F(EffectTurbulenceGpu, TheFieldMatchesItsFormulaWithAndWithoutTheMathCacheAndClampsPasses)
{
    EffectTurbulence settings;
    settings.scale = 4;
    settings.macroWarpAmount = 0.3f;
    settings.microWarpAmount = 0.1f;
    settings.intensity = 1.5f;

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
        EffectTurbulence* e = replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        EXPECT_LE(turbulenceModelError(*e, red), 1);
        EXPECT_EQ(e->mathPassesDeclared(), v.mathPasses);
        if (reference.empty())
            reference = red;
        EXPECT_LE(generatorLargestDifference(red, reference), 1) << "cache and no cache agree";
    }
    // The field is not flat: the test would pass for a constant otherwise.
    ASSERT_FALSE(reference.empty());
    EXPECT_GT(*std::max_element(reference.begin(), reference.end()) -
                  *std::min_element(reference.begin(), reference.end()),
              60);

    // Stored pass counts render clamped: 0 as one pass, 1000 as 100 (a 4e9 from a
    // file would run for hours).
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    struct Case {
        uint32_t stored;
        uint32_t same;
    };
    const Case cases[] = {{0, 1}, {1000, 100}};
    for (const Case& c : cases) {
        settings.passes = c.stored;
        ASSERT_NE(replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), &settings), nullptr);
        const std::vector<int> stored = compositeGeneratorRed();
        settings.passes = c.same;
        ASSERT_NE(replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), &settings), nullptr);
        EXPECT_EQ(compositeGeneratorRed(), stored) << c.stored;
    }
}

// One pass per octave: a chain of N passes alternates between one attachment (two
// passes) or two (three and more) besides its target; the math pass hands back its
// second target for an even count, where the last octave lands. Each count matches the
// formula with and without the cache (a wrong hand-back caches a partial sum).
TEST_F(EffectTurbulenceGpu, OctavesDrawOnePassEachThroughTwoAttachments)
{
    EffectTurbulence settings;
    settings.scale = 3;
    settings.macroWarpAmount = 0.2f;
    settings.frequency = 0.5f;
    struct Case {
        uint32_t passes;
        size_t tileAttachments;  // beyond a one-pass tile's, without a cache
    };
    // Scale 3: octaves up to 2^14 (49152 cells) are drawn, so 40 passes chain 15.
    const Case cases[] = {{1, 0}, {2, 1}, {4, 2}, {5, 2}, {40, 2}};
    const PaintingTile& tile = project->paintingTiles[0];
    size_t oneTile = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        settings.passes = c.passes;
        EffectTurbulence* e = replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), &settings);
        ASSERT_NE(e, nullptr);
        {
            LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
            SmartReference<RenderGraph> graph(new RenderGraph());
            GraphRender context(project.get(), graph, Compositor::Config());
            ASSERT_TRUE(e->setupTile(context, GraphRender::Handle(), tile, kEffectGpuAlbedo, LayerBlendStage()));
            const size_t declared = graph->getAttachments().size();
            if (c.passes == 1)
                oneTile = declared;
            EXPECT_EQ(declared - oneTile, c.tileAttachments);

            const GraphRender::Handle target =
                context.requestAttachment(tile, ChannelFormat(EffectMapped::kPixelFormatR16, false, false));
            const GraphRender::Handle handed = e->setupMathCache(context, tile, target);
            ASSERT_TRUE(handed);
            EXPECT_EQ(handed.get() != target.get(), e->octaveCount() % 2 == 0) << "the last octave's target";
        }
        for (uint8_t cache : {0, 1}) {
            SCOPED_TRACE(cache ? "math cache" : "no math cache");
            LayerProject::perf[EffectMapped::kPerfMathCache] = cache;
            e = replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), &settings);
            ASSERT_NE(e, nullptr);
            EXPECT_LE(turbulenceModelError(*e, compositeGeneratorRed()), 1);
            EXPECT_EQ(e->mathPassesDeclared(), uint32_t(cache));
        }
    }
}

TEST_F(EffectTurbulenceGpu, TheCacheIsReusedUntilTheFieldChanges)
{
    LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
    EffectTurbulence* e = replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), nullptr);
    ASSERT_NE(e, nullptr);
    e->scale = 6;
    const std::vector<int> first = compositeGeneratorRed();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(e->mathPassesDeclared(), 1u);

    // A ramp change re-renders the channel from the kept field.
    e->gradients.gradients[kEffectGpuAlbedo].getColor(1)->position = 0.5f;
    const std::vector<int> ramped = compositeGeneratorRed();
    EXPECT_EQ(e->mathPassesDeclared(), 1u) << "the field came from the cache";
    EXPECT_NE(ramped, first);
    e->gradients.gradients[kEffectGpuAlbedo].getColor(1)->position = 1.0f;

    // Another seed is another field; the same seed again is the same image.
    e->seed = 1;
    const std::vector<int> seeded = compositeGeneratorRed();
    EXPECT_EQ(e->mathPassesDeclared(), 2u);
    EXPECT_NE(seeded, first);
    EXPECT_LE(turbulenceModelError(*e, seeded), 1);
    e->seed = 0;
    EXPECT_EQ(compositeGeneratorRed(), first) << "deterministic per seed";

    // Without the switch no cache is used at all.
    LayerProject::perf[EffectMapped::kPerfMathCache] = 0;
    e->seed = 2;
    const uint32_t before = e->mathPassesDeclared();
    EXPECT_LE(turbulenceModelError(*e, compositeGeneratorRed()), 1);
    EXPECT_EQ(e->mathPassesDeclared(), before);
}

TEST_F(EffectTurbulenceGpu, ThumbnailsAndMasksNeverUseTheMathCache)
{
    LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
    EffectTurbulence* e = replaceGenerator<EffectTurbulence>(effectTypeCode("TURB"), nullptr);
    ASSERT_NE(e, nullptr);
    const PaintingTile& tile = project->paintingTiles[0];
    struct Case {
        uint32_t flags;
        bool cached;
    };
    // 0x2 no sparse paths, 0x4 thumbnail, 0x80 a live pass that misses.
    const Case cases[] = {{0x4, false}, {0x2, false}, {0x80, false}, {0, true}};
    for (const Case& c : cases) {
        Compositor::Config config;
        config.flags = c.flags;
        SmartReference<RenderGraph> graph(new RenderGraph());
        GraphRender context(project.get(), graph, config);
        const uint32_t before = e->mathPassesDeclared();
        const GraphRender::Handle first = e->checkMathCache(context, tile);
        EXPECT_EQ(bool(first), c.cached) << c.flags;
        // A second channel of the same frame takes the math declared for the first.
        const GraphRender::Handle second = e->checkMathCache(context, tile);
        EXPECT_EQ(second.get(), first.get()) << c.flags;
        EXPECT_EQ(e->mathPassesDeclared(), before + (c.cached ? 1u : 0u)) << c.flags;
    }

    // The effect as a layer's mask: no cache.
    Layer* owner = e->getOwner();
    ASSERT_NE(owner, nullptr);
    owner->maskEffect = SmartReference<LayerEffect>(e);
    ASSERT_TRUE(e->isMaskDescendant());
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    EXPECT_FALSE(e->checkMathCache(context, tile));
    owner->maskEffect = SmartReference<LayerEffect>();
}

} // namespace
} // namespace qorv
