// On the device (lavapipe): a curves layer over a solid content layer, composited and
// read back: defaults pass the input through, a master curve (0, 0)-(1, 0.5) halves
// red, green and blue and keeps alpha; settings changed without the panel (as a script
// changes them) reach the picture too.
#include "effects/EffectCurves.h"
#include "effects/EffectFactory.h"
#include "effects/EffectLevels.h"
#include "effects/EffectGpuTestSupport.h"

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

class EffectCurvesGpu : public testing::EffectLinearAlbedoGpu {
protected:
    void TearDown() override
    {
        // A tile's first table pass counts its histogram: the counting shader goes
        // before the device.
        HistogramDB::clear();
        testing::EffectLinearAlbedoGpu::TearDown();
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

// Each row changes an adjustment's values the way a script does, without asking for the
// table, and the next composite shows it: the table follows the values.
TEST_F(EffectCurvesGpu, ValuesChangedOutsideThePanelReachThePicture)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    const struct {
        uint32_t code;
        void (*change)(Effect& effect);
        std::array<double, 3> rgb;
    } rows[] = {
        {effectTypeCode("CURV"),
         [](Effect& e) {
             Spline& master = dynamic_cast<EffectCurves&>(e).curves[kEffectGpuAlbedo][EffectColorLUT::EditorRGB];
             master.handles = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.0f}};
             master.computeDerivatives();
         },
         {25.5, 51.0, 76.5}},
        {effectTypeCode("LEVL"),
         [](Effect& e) {
             dynamic_cast<EffectLevels&>(e).levels[kEffectGpuAlbedo][EffectColorLUT::EditorRGB].inputWhite = 0.5f;
         },
         {102.0, 204.0, 255.0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code == effectTypeCode("CURV") ? "curves" : "levels");
        SmartReference<Effect> made = allocateEffectByType(row.code, nullptr);
        ASSERT_TRUE(made);
        Layer* layer = addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);
        std::array<int, 4> texel = compositeAlbedoTexel();
        EXPECT_NEAR(texel[0], 51, 1) << "the defaults pass through";
        row.change(*made);
        texel = compositeAlbedoTexel();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(texel[c], row.rgb[size_t(c)], 1.0) << "component " << c;
        layer->visible = false;
    }
}

} // namespace
} // namespace qorv
