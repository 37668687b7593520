#include "paint/GPUSplot.h"

#include "paint/Brush.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

bool gpuSplotFinite(const matrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// A tile with no height or no width, or a stroke with no size scale, divides nothing by
// zero: the tile counts as one texel on that side and dabs of no scale get no size.
TEST(GPUSplotTest, DegenerateTilesAndScalesGiveFiniteDabs)
{
    struct Case {
        const char* what;
        int width, height;
        float totalScale;
        float aspect, sizeScale;
    } cases[] = {
        {"a square tile", 64, 64, 0.001f, 1.0f, 64.0f},
        {"twice as wide", 64, 32, 0.001f, 2.0f, std::sqrt(64.0f * 32.0f)},
        {"no height", 64, 0, 0.001f, 64.0f, 8.0f},
        {"no width", 0, 16, 0.001f, 1.0f / 16.0f, 4.0f},
        {"no size scale", 64, 64, 0.0f, 1.0f, 0.0f},
        {"a negative size scale", 64, 64, -1.0f, 1.0f, 0.0f},
    };
    for (const BrushProjectionMode mode : {BrushProjectionMode::UV, BrushProjectionMode::Tangent})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Brush brush;
            brush.projection.projectionMode = uint8_t(mode);
            GenerateSplotData data;
            data.initialize(brush, c.width, c.height, 1.0f, c.totalScale);
            EXPECT_FLOAT_EQ(data.tileAspect, c.aspect);
            EXPECT_NEAR(data.sizeScale, c.sizeScale, 1e-4f);
            StrokePoint dab;
            dab.radius = 0.01f;
            dab.squish = 1.0f;
            dab.uvPosition = vec4(0.5f, 0.5f, 0, 0);
            dab.axisU = vec4(1, 0, 0, 0);
            dab.axisV = vec4(0, 1, 0, 0);
            dab.normal = vec4(0, 0, 1, 0);
            dab.surfacePosition = vec4(0, 0, 0, 1);
            const GPUSplot splot = generateGPUSplot(dab, data, 1.0f);
            EXPECT_TRUE(gpuSplotFinite(splot.worldToDab)) << int(mode);
            EXPECT_TRUE(gpuSplotFinite(splot.tipTransform)) << int(mode);
        }
}

}  // namespace
}  // namespace qorv
