// On the device (lavapipe): a curves layer over a solid content layer, composited and
// read back: defaults pass the input through, a master curve (0, 0)-(1, 0.5) halves
// red, green and blue and keeps alpha.
#include "effects/EffectCurves.h"
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

class EffectCurvesGpu : public testing::EffectProjectGpu {
protected:
    void TearDown() override
    {
        // A tile's first table pass counts its histogram: the counting shader goes
        // before the device.
        HistogramDB::clear();
        testing::EffectProjectGpu::TearDown();
    }
};

TEST_F(EffectCurvesGpu, DefaultsPassThroughAndTheMasterHalves)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CURV"), nullptr);
    ASSERT_TRUE(made);
    auto* curves = dynamic_cast<EffectCurves*>(made.get());
    ASSERT_TRUE(curves);
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    curves->updateColorLUT(kEffectGpuAlbedo);
    std::array<int, 4> texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 51, 1);
    EXPECT_NEAR(texel[1], 102, 1);
    EXPECT_NEAR(texel[2], 153, 1);
    EXPECT_EQ(texel[3], 255);

    Spline& master = curves->curves[kEffectGpuAlbedo][EffectColorLUT::EditorRGB];
    master.handles = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f}};
    master.computeDerivatives();
    curves->updateColorLUT(kEffectGpuAlbedo);
    texel = compositeAlbedoTexel();
    EXPECT_NEAR(texel[0], 25.5, 1.0);
    EXPECT_NEAR(texel[1], 51.0, 1.0);
    EXPECT_NEAR(texel[2], 76.5, 1.0);
    EXPECT_EQ(texel[3], 255) << "alpha is not the master's";
}

} // namespace
} // namespace qorv
