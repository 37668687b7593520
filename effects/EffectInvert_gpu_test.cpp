// On the device (lavapipe): an invert layer over a solid content layer, composited by
// the graph compositor and read back.
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectInvert.h"

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

class EffectInvertGpu : public testing::EffectLinearAlbedoGpu {};

TEST_F(EffectInvertGpu, InvertsTheLayersBelowAndBlendsThroughTheStage)
{
    // No component is its own inverse, so the inversion moves each one: 0.2 to 0.8, 0.4 to 0.6 and
    // 0.6 to 0.4.
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Effect> invertEffect = allocateEffectByType(effectTypeCode("INVT"), nullptr);
    ASSERT_TRUE(invertEffect);
    // The returned layer is kept so the loop below can change its opacity between composites.
    Layer* invert = addEffectLayer(SmartReference<LayerEffect>(invertEffect.get()), kEffectGpuBlendStandard, 1.0f);

    struct InvertCase {
        const char* what;
        float opacity;
        std::array<double, 3> expected;
    };
    const InvertCase cases[] = {
        {"full opacity", 1.0f, {0.8, 0.6, 0.4}},
        // Half opacity: halfway between the layers below and their inverse.
        {"half opacity", 0.5f, {0.5, 0.5, 0.5}},
        {"no opacity", 0.0f, {0.2, 0.4, 0.6}},
    };
    // The same two layers are composited again for each case; only the opacity differs.
    for (const InvertCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t ch = 0; ch < kChannelCount; ++ch)
            invert->opacity[ch] = c.opacity;
        const std::array<int, 4> texel = compositeAlbedoTexel();
        // At half opacity red is 0.5 * 0.2 + 0.5 * 0.8 = 0.5, or 127.5 of 255. The tolerance of 1
        // accepts rounding to either 127 or 128.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(texel[size_t(i)], c.expected[size_t(i)] * 255.0, 1.0) << "component " << i;
        // Alpha is not inverted: the 1.0 below stays 255 at each opacity.
        EXPECT_EQ(texel[3], 255);
    }
}

// Calls setupTile directly and never executes the graph, so the checks concern which handle comes
// back, not pixels.
TEST_F(EffectInvertGpu, NothingBelowGivesNothingAndDirectionsPassThrough)
{
    SmartReference<Effect> invertEffect = allocateEffectByType(effectTypeCode("INVT"), nullptr);
    ASSERT_TRUE(invertEffect);
    addEffectLayer(SmartReference<LayerEffect>(invertEffect.get()), kEffectGpuBlendStandard, 1.0f);
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    LayerBlendStage stage;
    stage.setBlendMode(kEffectGpuBlendStandard);
    EXPECT_FALSE(invertEffect->setupTile(context, GraphRender::Handle(), tile, kEffectGpuAlbedo, stage))
        << "an invert layer with nothing below adds nothing";
    GraphRender::Handle input = context.requestAttachment(tile, context.requestFormat(kEffectGpuAlbedo));
    // Equal handles mean the very same attachment is handed on, without a copy.
    EXPECT_EQ(invertEffect->setupTile(context, input, tile, EffectInvert::kChannelAnisotropicDir, stage), input)
        << "directions pass through untouched";
    GraphRender::Handle inverted = invertEffect->setupTile(context, input, tile, kEffectGpuAlbedo, stage);
    EXPECT_TRUE(inverted);
    // On a relevant channel the result must be a new attachment, since the pass reads the input
    // while writing the output.
    EXPECT_NE(inverted, input);

    // A distort layer passes every tile's input through, declaring nothing.
    SmartReference<Effect> distort = allocateEffectByType(effectTypeCode("DIST"), nullptr);
    ASSERT_TRUE(distort);
    EXPECT_EQ(distort->setupTile(context, input, tile, kEffectGpuAlbedo, stage), input);
    EXPECT_FALSE(distort->setupTile(context, GraphRender::Handle(), tile, kEffectGpuAlbedo, stage));
}

} // namespace
} // namespace qorv
