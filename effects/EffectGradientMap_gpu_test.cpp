// On the device (lavapipe): a gradient map layer over a solid content layer, composited
// and read back against the colour table at the input's Rec. 709 luma, interpolated
// between texel centres.
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectGradientMap.h"

#include <cmath>

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

class EffectGradientMapGpu : public testing::EffectLinearAlbedoGpu {};

TEST_F(EffectGradientMapGpu, RemapsTheLumaThroughTheColourGradient)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    // made keeps a reference to the effect for the whole test, so the raw pointer taken from it
    // below stays valid while the stops are edited.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("GRMP"), nullptr);
    ASSERT_TRUE(made);
    auto* map = dynamic_cast<EffectGradientMap*>(made.get());
    ASSERT_TRUE(map);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    GradientData& g = map->colorGradients[kEffectGpuAlbedo];
    g.getColor(0)->color[0] = 1.0f, g.getColor(0)->color[1] = 0.0f, g.getColor(0)->color[2] = 0.0f;
    g.getColor(1)->color[0] = 0.0f, g.getColor(1)->color[1] = 0.0f, g.getColor(1)->color[2] = 1.0f;

    const double luma = (0.2126 * 51.0 + 0.7152 * 102.0 + 0.0722 * 153.0) / 255.0;
    // The table must be built in the encoding of the channel's final format, or the byte read back
    // would be compared with a value in another encoding.
    const bool srgb = project->getFinalChannelFormat(kEffectGpuAlbedo).srgb;
    const std::vector<uint16_t> table = g.lookUpTexels(srgb);
    // Luma 0 falls on texel 0 and luma 1 on texel 511. Here luma is 94.84 / 255 = 0.3719, so f is
    // about 190.05, i0 is 190 and t about 0.05; i0 + 1 stays inside the table.
    const double f = luma * 511.0;
    const size_t i0 = size_t(std::floor(f));
    const double t = f - double(i0);
    const std::array<int, 4> texel = compositeAlbedoTexel();
    for (size_t k = 0; k < 3; ++k) {
        const double want = ((1.0 - t) * table[i0 * 4 + k] + t * table[(i0 + 1) * 4 + k]) / 65535.0;
        EXPECT_NEAR(texel[k], want * 255.0, 1.0) << "component " << k;
    }
    // Both stops have zero green, so any green here would have leaked from the input's 102.
    EXPECT_EQ(texel[1], 0);
    EXPECT_EQ(texel[3], 255) << "a white alpha gradient keeps the input's alpha";
}

} // namespace
} // namespace qorv
