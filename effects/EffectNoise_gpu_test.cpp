// On the device (lavapipe): the noise field against its formula evaluated here, with
// and without the math cache, and stored pass counts rendered clamped.
#include "effects/EffectMappedGpuTest.h"
#include "effects/EffectSeamGpuTestSupport.h"
#include "effects/EffectNoise.h"
#include "effects/ProceduralTestModel.h"

#include <algorithm>
#include <string>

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
    settings.macroWarpAmount = 0.05f;
    settings.intensity = 1.5f;
    settings.seed = 4;
    // One pass per octave: odd and even chains (an even one's cache lands in the math
    // pass's second target), the running sum kept signed between passes.
    for (uint32_t passes : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(passes) + " passes");
        settings.passes = passes;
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

TEST_F(EffectNoiseGpu, AnisotropicDirectionsAreEdgeSmoothed)
{
    // Anisotropic Dir. beside Albedo, both 8-bit linear, so a black-and-white field is
    // the same bytes in both but for the smoothing.
    constexpr int32_t kDirections = 16;
    project->channels = ChannelBitmask((1u << testing::kEffectGpuAlbedo) | (1u << kDirections));
    project->getRootLayer()->channels = project->channels;
    rux::TextureDesc desc = ChannelFormat(4, 8, false)
                                .getTextureDesc(testing::kEffectGpuTileSide, testing::kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
    ASSERT_TRUE(texture);
    project->setChannelSet(kDirections, TextureResourceSet::create(texture));

    EffectNoise settings;
    settings.unitCount = 8;
    settings.sampling = 1; // hard: every texel 0 or 1
    settings.macroContrast = settings.microContrast = 1.0f;
    ASSERT_NE(replaceGenerator<EffectNoise>(effectTypeCode("PRLN"), &settings), nullptr);
    const ChannelBitmask both((1u << testing::kEffectGpuAlbedo) | (1u << kDirections));
    project->contentChanged(both);
    compositor().gather(both, true, 0);
    compositor().render(nullptr, Compositor::Config());
    const auto redOf = [&](int32_t channel) {
        std::vector<int> red;
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(project->getChannelSet(channel)->at(UDIMTile{}), false);
        if (back)
            for (uint32_t y = 0; y < testing::kEffectGpuTileSide; ++y)
                for (uint32_t x = 0; x < testing::kEffectGpuTileSide; ++x)
                    red.push_back(back->getData()[y * back->getRowSize() + x * 4 + 2]);
        return red;
    };
    const std::vector<int> field = redOf(testing::kEffectGpuAlbedo);
    const std::vector<int> smoothed = redOf(kDirections);
    const int n = int(testing::kEffectGpuTileSide);
    ASSERT_EQ(field.size(), size_t(n * n));
    ASSERT_EQ(smoothed.size(), size_t(n * n));
    int flat = 0, edges = 0, softened = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int v = field[size_t(y * n + x)];
            ASSERT_TRUE(v == 0 || v == 255) << "a hard field";
            bool alone = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int cx = std::clamp(x + dx, 0, n - 1), cy = std::clamp(y + dy, 0, n - 1);
                    alone = alone && field[size_t(cy * n + cx)] == v;
                }
            const int s = smoothed[size_t(y * n + x)];
            if (alone) {
                ++flat;
                EXPECT_EQ(s, v) << "a flat neighbourhood stays as it is, at " << x << ", " << y;
            } else {
                ++edges;
                softened += s != 0 && s != 255;
            }
        }
    EXPECT_GT(flat, n * n / 4);
    EXPECT_GT(edges, 0);
    EXPECT_GT(softened, edges / 4) << "edge texels are blended with their neighbours";
}

// The math cache is padded across the tile's UV seams through its seam data: on a tile
// with one island, texels beyond the island's border read the cache's padding (the
// island texel its skirt record names), not the raw field the math computed there.
class EffectNoiseSeamGpu : public testing::EffectSeamGpu {
protected:
    void SetUp() override { setUpSeamScene(128, 0); }
    void TearDown() override
    {
        LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = 1;
        EffectSeamGpu::TearDown();
    }
};

TEST_F(EffectNoiseSeamGpu, TheMathCacheIsPaddedThroughTheSeamData)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("PRLN"), nullptr);
    auto* noise = dynamic_cast<EffectNoise*>(made.get());
    ASSERT_TRUE(noise);
    noise->unitCount = 5;
    noise->intensity = 1.5f;
    noise->seed = 4;
    noise->passes = 1;
    addLayer(SmartReference<LayerEffect>(made.get()));
    LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
    LayerProject::perf[EffectMapped::kPerfCompressMathCache] = 0;
    const std::vector<int> row = compositeSeamRow(128);
    ASSERT_EQ(row.size(), size_t(kSeamSide));
    EXPECT_EQ(noise->mathPassesDeclared(), 1u);
    // Within the padding's reach; the field itself is 64, 64, 62, 55 on the first four
    // and 208, 255, 255, 255 on the last four (the cache off), against 47 and 150.
    for (uint32_t x = 12; x < 16; ++x)
        EXPECT_NEAR(row[x], row[16], 1) << "column " << x << " takes the island's first column";
    for (uint32_t x = 48; x < 52; ++x)
        EXPECT_NEAR(row[x], row[47], 1) << "column " << x << " takes the island's last column";
}

} // namespace
} // namespace qorv
