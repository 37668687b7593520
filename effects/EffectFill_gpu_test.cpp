// On the device (lavapipe): a solid fill clears the layer below in place when it covers
// it, and composites through the blend stage when a mask lets some of it show.
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectGpuTestSupport.h"

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

class EffectFillGpu : public testing::EffectProjectGpu {
protected:
    EffectFill* addFill(float opacity)
    {
        SmartReference<Effect> made = allocateEffectByType(effectTypeCode("FILL"), nullptr);
        auto* fill = dynamic_cast<EffectFill*>(made.get());
        if (fill) {
            fill->setChannelColor(kEffectGpuAlbedo, vec4(0.2f, 0.4f, 0.6f, 1.0f));
            fillLayer = addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, opacity);
        }
        return fill;
    }
    Layer* fillLayer = nullptr;
};

TEST_F(EffectFillGpu, AnOpaqueSolidFillClearsTheLayerBelow)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(1.0f), nullptr);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 0.2 * 255.0, 1.0);
    EXPECT_NEAR(texel[1], 0.4 * 255.0, 1.0);
    EXPECT_NEAR(texel[2], 0.6 * 255.0, 1.0);
    EXPECT_EQ(texel[3], 255);
}

// Covering the layer below, the fill writes that attachment in place under its own key;
// at partial opacity it composites into a new one.
TEST_F(EffectFillGpu, AnOpaqueFillAliasesItsInputUnderItsKey)
{
    EffectFill* fill = addFill(1.0f);
    ASSERT_NE(fill, nullptr);
    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    GraphRender::Handle below = context.requestAttachment(context.requestAttachmentCreateInfo(tile, kEffectGpuAlbedo));
    ASSERT_TRUE(below);

    LayerBlendStage opaque;
    opaque.setBlendMode(kBlendStandard);
    GraphRender::Handle cleared = fill->setupTile(context, below, tile, kEffectGpuAlbedo, opaque);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->isAlias());
    EXPECT_EQ(cleared->getKey(), fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0}));

    LayerBlendStage half;
    half.setBlendMode(kBlendStandard);
    half.opacity = 0.5f;
    GraphRender::Handle composited = fill->setupTile(context, below, tile, kEffectGpuAlbedo, half);
    ASSERT_TRUE(composited);
    EXPECT_NE(composited->getKey(), fill->getHash(kEffectGpuAlbedo, UDIMTile{0, 0}));
}

TEST_F(EffectFillGpu, ASolidFillUnderAPartialMaskComposites)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(1.0f), nullptr);
    SmartReference<Effect> maskMade = allocateEffectByType(effectTypeCode("BASE"), fillLayer);
    ASSERT_TRUE(maskMade);
    dynamic_cast<EffectBaseColor&>(*maskMade).setChannelColor(0, 0.25f, 0.25f, 0.25f);
    fillLayer->maskEffect = SmartReference<LayerEffect>(maskMade.get());
    const std::array<int, 4> texel = compositeAlbedoTexel();
    const std::array<double, 3> expected = {0.75 + 0.25 * 0.2, 0.25 * 0.4, 0.25 * 0.6};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)] * 255.0, 1.0) << "component " << i;
}

TEST_F(EffectFillGpu, ASolidFillAtPartialOpacityComposites)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                   kEffectGpuBlendStandard, 1.0f);
    ASSERT_NE(addFill(0.5f), nullptr);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    const std::array<double, 3> expected = {0.5 + 0.5 * 0.2, 0.5 * 0.4, 0.5 * 0.6};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texel[size_t(i)], expected[size_t(i)] * 255.0, 1.0) << "component " << i;
}

} // namespace
} // namespace qorv
