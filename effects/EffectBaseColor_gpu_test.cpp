// On the device (lavapipe): a base colour layer's 1 x 1 results, cleared to the
// channel's colour and stretched over the tile by the compositor.
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"

#include <cmath>

namespace qorv {
namespace {

using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

// The tests stack layers in the fixture's project, composite, and read back one Albedo texel as 0
// to 255 integers. Colours are compared to within one level, which leaves room for rounding to 8
// bits.
class EffectBaseColorGpu : public testing::EffectProjectGpu {};

TEST_F(EffectBaseColorGpu, ResultsAreOneTexelClearedToTheChannelsColour)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("BASE"), nullptr);
    ASSERT_TRUE(made);
    auto* base = dynamic_cast<EffectBaseColor*>(made.get());
    ASSERT_NE(base, nullptr);
    base->setChannelColor(kEffectGpuAlbedo, 0.2f, 0.4f, 0.6f);
    // The layer takes a second reference to the same object, so base can still be used to recolour
    // the layer after this.
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    SmartReference<RenderGraph> graph(new RenderGraph());
    GraphRender context(project.get(), graph, Compositor::Config());
    const PaintingTile& tile = project->paintingTiles[0];
    for (uint32_t channel : {0u, uint32_t(kEffectGpuAlbedo), 10u}) {
        // The input handle is empty: a base colour needs nothing below it to give a result.
        // Channels 0 and 10 were never set here and must still give one.
        GraphRender::Handle result = base->setupTile(context, GraphRender::Handle(), tile, channel, LayerBlendStage());
        ASSERT_TRUE(result) << "channel " << channel;
        EXPECT_EQ(result->width(), 1u);
        EXPECT_EQ(result->height(), 1u);
    }

    const std::array<int, 4> texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 0.2 * 255.0, 1.0);
    EXPECT_NEAR(texel[1], 0.4 * 255.0, 1.0);
    EXPECT_NEAR(texel[2], 0.6 * 255.0, 1.0);
    EXPECT_EQ(texel[3], 255);

    // The layer has been composited once already, so a result kept from before would show up here
    // as 51, 102, 153. The new blue, 127.5, may round either way within the tolerance.
    base->setChannelColor(kEffectGpuAlbedo, 1.0f, 0.0f, 0.5f);
    const std::array<int, 4> changed = compositeAlbedoTexel();
    EXPECT_NEAR(changed[0], 255.0, 1.0);
    EXPECT_NEAR(changed[1], 0.0, 1.0);
    EXPECT_NEAR(changed[2], 0.5 * 255.0, 1.0);
}

// A 1 x 1 result below another layer is its backing over the whole tile.
TEST_F(EffectBaseColorGpu, AOneTexelResultBacksTheLayerAbove)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("BASE"), nullptr);
    ASSERT_TRUE(made);
    dynamic_cast<EffectBaseColor&>(*made).setChannelColor(kEffectGpuAlbedo, 0.2f, 0.4f, 0.6f);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
    // The inverting layer has no colour of its own, so its result is right only if the single
    // texel below was read as a full tile of colour.
    addEffectLayer(SmartReference<LayerEffect>(allocateEffectByType(effectTypeCode("INVT"), nullptr).get()),
                   kEffectGpuBlendStandard, 0.25f);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    // A quarter of the way to the inverse, which Albedo (a perceptual colour) takes on the
    // encoded values.
    const auto encode = [](double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; };
    const auto decode = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double base[3] = {0.2, 0.4, 0.6};
    for (int i = 0; i < 3; ++i) {
        // For 0.6 the encoded value is about 0.798, its inverse 0.202, which decodes to about
        // 0.034; a quarter of the way there is 0.458, or 117. Inverting the linear value would
        // give 0.55, or 140, well outside the tolerance.
        const double expected = base[i] + 0.25 * (decode(1.0 - encode(base[i])) - base[i]);
        EXPECT_NEAR(texel[size_t(i)], expected * 255.0, 1.0) << "component " << i;
    }
}

// As a layer's mask: the Mask channel's grey weighs the layer, black hides it.
TEST_F(EffectBaseColorGpu, AsAMaskItsGreyWeighsTheLayer)
{
    addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(0.2f, 0.4f, 0.6f, 1.0f))),
                   kEffectGpuBlendStandard, 1.0f);
    Layer* red = addEffectLayer(SmartReference<LayerEffect>(new testing::EffectGpuSolidContent(vec4(1, 0, 0, 1))),
                                kEffectGpuBlendStandard, 1.0f);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("BASE"), red);
    ASSERT_TRUE(made);
    auto* mask = dynamic_cast<EffectBaseColor*>(made.get());
    ASSERT_NE(mask, nullptr);
    red->maskEffect = SmartReference<LayerEffect>(made.get());

    struct MaskCase {
        float grey;
        std::array<double, 3> expected;
    };
    // At grey 0.5 the result is halfway from the lower layer to red: 0.2 + 0.5 * (1 - 0.2) = 0.6,
    // 0.4 * 0.5 = 0.2 and 0.6 * 0.5 = 0.3.
    const MaskCase cases[] = {
        {1.0f, {1.0, 0.0, 0.0}},
        {0.5f, {0.6, 0.2, 0.3}},
        {0.0f, {0.2, 0.4, 0.6}},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.grey);
        // One mask object is recoloured from case to case, so a composite that missed the change
        // would repeat the previous case's texel.
        mask->setColor(0, vec4(c.grey, c.grey, c.grey, 1.0f));
        EXPECT_EQ(mask->isSolidBlack(), c.grey == 0.0f);
        const std::array<int, 4> texel = compositeAlbedoTexel();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(texel[size_t(i)], c.expected[size_t(i)] * 255.0, 1.0) << "component " << i;
    }
}

} // namespace
} // namespace qorv
