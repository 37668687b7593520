// On the device (lavapipe): a hue and saturation layer over a solid content layer,
// composited by the graph compositor and read back, against a CPU reference of the
// hexcone arithmetic (hue turned and wrapped, saturation and value scaled and capped at
// 1, contrast about 0.5).
#include "effects/EffectFactory.h"
#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectHSVFilter.h"
#include "effects/AdjustmentReferenceTestSupport.h"

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {

using testing::EffectGpuSolidContent;
using testing::kEffectGpuAlbedo;
using testing::kEffectGpuBlendStandard;

struct HSVFilterSettings {
    float hue, saturation, value, contrast;
};

// The reference on 0..1 components.
std::array<double, 3> hsvFilterReference(std::array<double, 3> rgb, const HSVFilterSettings& s)
{
    const double mx = std::max({rgb[0], rgb[1], rgb[2]});
    const double mn = std::min({rgb[0], rgb[1], rgb[2]});
    const double d = mx - mn;
    double h = 0.0;
    // A grey has no spread, so the division is skipped and hue stays 0. Its saturation is 0 too,
    // so the hue has no effect later.
    if (d > 0.0) {
        if (mx == rgb[0])
            h = (rgb[1] - rgb[2]) / d;
        else if (mx == rgb[1])
            h = (rgb[2] - rgb[0]) / d + 2.0;
        else
            h = (rgb[0] - rgb[1]) / d + 4.0;
        // Brings a negative sixth into 0 to 1: for (1, 0, 0.5) the red branch gives -0.5, which
        // becomes -0.083 and then 0.917.
        h = h / 6.0 - std::floor(h / 6.0);
    }
    double sat = mx > 0.0 ? d / mx : 0.0;
    h += s.hue;
    // Wraps the turned hue. The test colour has hue 0.583, and turned by 0.9 it is 1.483, which
    // becomes 0.483.
    h -= std::floor(h);
    sat = std::min(sat * s.saturation, 1.0);
    const double v = std::min(mx * s.value, 1.0);
    const double h6 = h * 6.0;
    const double c = sat * v;
    const double x = c * (1.0 - std::abs(std::fmod(h6, 2.0) - 1.0));
    const double m = v - c;
    std::array<double, 3> out;
    // The cap at 5 covers rounding: a hue a hair below 0 can wrap to exactly 1, which would give
    // sector 6.
    switch (std::min(int(h6), 5)) {
    case 0: out = {c, x, 0.0}; break;
    case 1: out = {x, c, 0.0}; break;
    case 2: out = {0.0, c, x}; break;
    case 3: out = {0.0, x, c}; break;
    case 4: out = {x, 0.0, c}; break;
    default: out = {c, 0.0, x}; break;
    }
    // Adding m lifts the sector colour back to its smallest component, and contrast comes last, on
    // the finished colour.
    for (double& o : out)
        o = std::clamp((o + m - 0.5) * s.contrast + 0.5, 0.0, 1.0);
    return out;
}

class EffectHSVFilterGpu : public testing::EffectLinearAlbedoGpu {};

TEST_F(EffectHSVFilterGpu, AdjustsTheLayersBelowAsTheReference)
{
    const vec4 below(0.2f, 0.4f, 0.6f, 1.0f);
    addEffectLayer(SmartReference<LayerEffect>(new EffectGpuSolidContent(below)), kEffectGpuBlendStandard, 1.0f);
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("HSVF"), nullptr);
    ASSERT_TRUE(made);
    auto* hsv = dynamic_cast<EffectHSVFilter*>(made.get());
    ASSERT_TRUE(hsv);
    // `hsv` points at the object in the layer stack, so the values set in the loop reach the
    // composited layer.
    addEffectLayer(SmartReference<LayerEffect>(made.get()), kEffectGpuBlendStandard, 1.0f);

    // The stored bytes of the layer below.
    const std::array<double, 3> stored = {51.0 / 255.0, 102.0 / 255.0, 153.0 / 255.0};
    // The second reference: the same cases through Python's colorsys.
    const auto colorsys = testing::readAdjustmentReference();
    struct HSVCase {
        const char* what;
        const char* reference;
        HSVFilterSettings settings;
    };
    // In the capped case saturation 0.667 * 4 and value 0.6 * 4 both stop at 1. With the hue at
    // 3.5 sixths that gives (0, 0.5, 1).
    const HSVCase cases[] = {
        {"defaults pass through", "hsv_defaults", {0.0f, 1.0f, 1.0f, 1.0f}},
        {"turned, desaturated, brighter, more contrast", "hsv_turned", {0.25f, 0.5f, 1.2f, 1.3f}},
        {"the hue wraps", "hsv_wrap", {0.9f, 1.0f, 1.0f, 1.0f}},
        {"saturation and value cap at 1", "hsv_capped", {0.0f, 4.0f, 4.0f, 1.0f}},
        {"no contrast is the pivot", "hsv_flat", {0.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const HSVCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All four values are set in every case, so nothing carries over from the one before.
        hsv->hue[kEffectGpuAlbedo] = c.settings.hue;
        hsv->saturation[kEffectGpuAlbedo] = c.settings.saturation;
        hsv->value[kEffectGpuAlbedo] = c.settings.value;
        hsv->contrast[kEffectGpuAlbedo] = c.settings.contrast;
        const std::array<double, 3> want = hsvFilterReference(stored, c.settings);
        const std::array<int, 4> texel = compositeAlbedoTexel();
        // Asserted first because at() throws for a missing row, which would hide the message.
        ASSERT_EQ(colorsys.count(c.reference), 1u) << "reference row missing";
        const std::vector<double>& second = colorsys.at(c.reference);
        ASSERT_EQ(second.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            // One 8-bit step is allowed for rounding in the shader and the attachment.
            EXPECT_NEAR(texel[size_t(i)], want[size_t(i)] * 255.0, 1.0) << "component " << i;
            EXPECT_NEAR(texel[size_t(i)], second[size_t(i)] * 255.0, 1.0) << "component " << i << " (colorsys)";
        }
        EXPECT_EQ(texel[3], 255) << "alpha is kept";
    }
}

} // namespace
} // namespace qorv
