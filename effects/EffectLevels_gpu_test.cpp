// On the device (lavapipe): a levels layer over a solid content layer, its table pass
// composited and read back against the published levels formula, and the per-tile
// histogram its pass counts.
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectLevels.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

// Sorting the two input points makes a swapped pair act like an ordered one. With black 0.2, white
// 0.8, gamma 2 and output 0.1 to 0.9, x = 0.4 gives (0.4 - 0.2) / 0.6 = 0.333, its square root
// 0.577, and so 0.562, or about 143 of 255.
double levelsGpuReference(const EffectLevels::LevelData& d, double x)
{
    const double lo = std::min(d.inputBlack, d.inputWhite);
    // The floor of 0.001 keeps the division below defined when both points are equal.
    const double range = std::max(std::max(d.inputBlack, d.inputWhite) - lo, 0.001);
    const double exponent = d.gamma > 0.01 ? 1.0 / d.gamma : 100.0;
    const double w = std::pow(std::clamp((x - lo) / range, 0.0, 1.0), exponent);
    return w * d.outputWhite + (1.0 - w) * d.outputBlack;
}

class EffectLevelsGpu : public testing::EffectLinearAlbedoGpu {
protected:
    void TearDown() override
    {
        // The histogram's counting shader goes before the device.
        HistogramDB::clear();
        testing::EffectLinearAlbedoGpu::TearDown();
    }
};

TEST_F(EffectLevelsGpu, MapsTheLayersBelowThroughTheTableAndCountsTheHistogram)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    // Made through the factory by type code, so the test also needs the "LEVL" registration to
    // give an EffectLevels.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("LEVL"), nullptr);
    ASSERT_TRUE(made);
    auto* levels = dynamic_cast<EffectLevels*>(made.get());
    ASSERT_TRUE(levels);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    // The content's 0.2, 0.4 and 0.6 as the 8-bit levels 51, 102 and 153, which are the inputs the
    // table pass works from.
    const std::array<double, 3> stored = {51.0 / 255.0, 102.0 / 255.0, 153.0 / 255.0};
    struct LevelsCase {
        const char* what;
        EffectLevels::LevelData whole;
    };
    const LevelsCase cases[] = {
        {"defaults pass through", {}},
        {"black 0.2, white 0.8, gamma 2, output 0.1 to 0.9", {0.2f, 2.0f, 0.5f, 0.8f, 0.1f, 0.9f}},
        {"swapped output levels invert", {0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}},
    };
    // The records are only the source of the table: updateColorLUT has to follow each change and
    // come before the composite that uses it.
    for (const LevelsCase& c : cases) {
        SCOPED_TRACE(c.what);
        levels->levels[kEffectGpuAlbedo][0] = c.whole;
        levels->updateColorLUT(kEffectGpuAlbedo);
        const std::array<int, 4> texel = compositeAlbedoTexel();
        // One 8-bit level of tolerance covers the rounding of the target. In the inverting case
        // red 51 has to come back as 204, green 102 as 153.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(texel[size_t(i)], levelsGpuReference(c.whole, stored[size_t(i)]) * 255.0, 1.0)
                << "component " << i;
        EXPECT_EQ(texel[3], 255);
    }

    // With "Live Histogram" on, the tile's histogram counts the result: every pixel of
    // the 256 x 256 copy in one red bin.
    levels->levels[kEffectGpuAlbedo][0] = {};
    levels->updateColorLUT(kEffectGpuAlbedo);
    levels->panels[kEffectGpuAlbedo].liveHistogram = true;
    // Taken before the composite, so that the rise checked below comes from this one call.
    const uint32_t builds = levels->histogramBuildCount;
    compositeAlbedoTexel();
    EXPECT_GT(levels->histogramBuildCount, builds);
    // This is a reference to the panel's own container, so it also shows the entries counted after
    // the clear() further down.
    const auto& tiles = levels->panels[kEffectGpuAlbedo].tileHistograms;
    ASSERT_EQ(tiles.count(0u), 1u);
    const Histogram& histogram = tiles.at(0u);
    ASSERT_TRUE(histogram.bins);
    EXPECT_EQ(histogram.pixelCount, EffectColorLUT::kHistogramSide * EffectColorLUT::kHistogramSide);
    // Bins lie in runs of 256, one run per component: red level 51 is bin 51, green level 102 is
    // bin 256 + 102 = 358.
    EXPECT_EQ(histogram.bins[51], histogram.pixelCount) << "red level 51";
    EXPECT_EQ(histogram.bins[256 + 102], histogram.pixelCount) << "green level 102";

    // A channel the layer does not write hands its input on, and with "Live Histogram"
    // on its histogram is still counted, from the input.
    levels->levels[kEffectGpuAlbedo][0] = {0.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f}; // would invert
    // The table is rebuilt as well, so if it were applied red would read 204 and could not be
    // mistaken for the input's 51.
    levels->updateColorLUT(kEffectGpuAlbedo);
    levels->channelMask.set(kEffectGpuAlbedo, false);
    // Emptied so that an entry found afterwards must come from the composite with the channel
    // switched off.
    levels->panels[kEffectGpuAlbedo].tileHistograms.clear();
    const std::array<int, 4> passed = compositeAlbedoTexel();
    EXPECT_NEAR(passed[0], 51, 1) << "not inverted: the input passes";
    ASSERT_EQ(tiles.count(0u), 1u);
    ASSERT_TRUE(tiles.at(0u).bins);
    EXPECT_EQ(tiles.at(0u).bins[51], tiles.at(0u).pixelCount) << "counted from the input";
}

// Calls setupTile directly on a graph and compares the handles it returns; no pixels are read back
// here.
TEST_F(EffectLevelsGpu, NothingBelowGivesNothingAndUnwrittenChannelsPassThrough)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("LEVL"), nullptr);
    ASSERT_TRUE(made);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    LayerBlendStage stage;
    stage.setBlendMode(kEffectGpuBlendStandard);
    // An adjustment needs something to adjust: an empty input handle gives an empty result.
    EXPECT_FALSE(made->setupTile(context, GraphRender::Handle(), tile, kEffectGpuAlbedo, stage));
    GraphRender::Handle input = context.requestAttachment(tile, context.requestFormat(kEffectGpuAlbedo));
    EXPECT_EQ(made->setupTile(context, input, tile, 16, stage), input) << "directions pass through";
    auto* levels = dynamic_cast<EffectLevels*>(made.get());
    ASSERT_TRUE(levels);
    levels->panels[16].liveHistogram = true;
    EXPECT_EQ(made->setupTile(context, input, tile, 16, stage), input)
        << "with a live histogram, still the input";
    GraphRender::Handle mapped = made->setupTile(context, input, tile, kEffectGpuAlbedo, stage);
    EXPECT_TRUE(mapped);
    // A mapped channel gets an attachment of its own, so the input is still there for other
    // readers.
    EXPECT_NE(mapped, input);
}

} // namespace
} // namespace qorv
