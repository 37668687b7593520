// On the device (lavapipe): the gradient projector's shapes in UV placement against
// their coordinate evaluated here, through the identity colour ramp.
#include "effects/EffectGradientProjector.h"
#include "effects/EffectMappedGpuTest.h"

namespace qorv {
namespace {

class EffectGradientProjectorGpu : public testing::EffectMappedGpu {};

TEST_F(EffectGradientProjectorGpu, ShapesMatchTheirCoordinate)
{
    struct Case {
        EffectGradientProjector::Mode mode;
        bool invert;
    };
    const Case cases[] = {{EffectGradientProjector::Linear, false},
                          {EffectGradientProjector::Radial, true},
                          {EffectGradientProjector::Knurled, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EffectGradientProjector settings;
        // A fresh projector is Planar, so UV has to be set for the model's u and v to be the
        // coordinate the shape is drawn from.
        settings.projector.mode = Projector::UV;
        settings.setGradientMode(c.mode);
        settings.invert = c.invert;
        EffectGradientProjector* e = replaceGenerator<EffectGradientProjector>(effectTypeCode("GRPJ"), &settings);
        ASSERT_NE(e, nullptr);
        const std::vector<int> red = compositeGeneratorRed();
        // The radial and knurled shapes measure from the tile's centre, so u and v are folded to 0
        // there and 1 at the edges. At u = v = 0.75 both x and y are 0.5: Linear gives 0.75,
        // Knurled 1 - 0.5 * 0.5 = 0.75, and Radial 0.707, which inverts to 0.293.
        auto model = [&c](double u, double v) {
            const double x = std::abs(2 * u - 1), y = std::abs(2 * v - 1);
            double s = u;
            if (c.mode == EffectGradientProjector::Radial)
                s = std::hypot(x, y);
            else if (c.mode == EffectGradientProjector::Knurled)
                s = 1 - (1 - x) * (1 - y);
            // Radial reaches 1.414 in the corners, so the clamp must come before the inversion: a
            // corner then gives 0, not -0.414.
            const double t = std::clamp(s, 0.0, 1.0);
            return c.invert ? 1 - t : t;
        };
        EXPECT_LE(generatorModelError(red, model), 1);
    }
}

} // namespace
} // namespace qorv
