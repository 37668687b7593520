// On the device (lavapipe): painting after the device was released and started again.
// Programs, samplers and buffers kept from first use must go with the old device and be
// made again for the new one: a dab on the restarted device lays the texels a dab laid
// before the restart, and the validation layer names no object of the old device.
#include "paint/Brush.h"
#include "paint/GPUSplot.h"
#include "paint/PaintMeshTestSupport.h"
#include "paint/PaintShaderPermutation.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeMeshPaint.h"
#include "rux/src/GpuTestSupport.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

constexpr int kRestartSide = 64;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const testing::GBufferTestFace kRestartPlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                                {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

struct RestartCase {
    const char* name;
    BrushProjectionMode mode;
    bool warm;  // the brush's warm-up requests ran before the dab
};

// One dab of `c`'s brush over the plane into a fresh stroke buffer, read back.
std::vector<float> restartDab(const RestartCase& c)
{
    testing::GBufferTestScene scene({kRestartPlane}, kRestartSide, kRestartSide);
    Brush brush;
    brush.projection.projectionMode = uint8_t(c.mode);
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(0b10u);
    if (c.warm)
        PaintShaderCache::shared().preloadShaderPermutations(brush, situation);
    StrokeBufferGpu target;
    EXPECT_TRUE(target.create(kRestartSide, kRestartSide)) << c.name;
    GenerateSplotData data;
    data.initialize(brush, kRestartSide, kRestartSide, 1.0f, 0.001f);
    StrokePoint p;
    p.uvPosition = vec4(0.4f, 0.6f, 0, 0);
    p.surfacePosition = vec4(-0.2f, 0.2f, 0.0f, 1.0f);
    p.radius = 0.15f;
    p.hardness = 0.5f;
    p.flow = 0.8f;
    p.refNormal = vec4(0, 0, 1, 0);
    GPUSplot dab = generateGPUSplot(p, data, p.flow);
    dab.subMesh = scene.sub.get();
    StrokeMeshPainter painter;
    EXPECT_TRUE(painter.paintStrokePortion(target, {testing::paintSceneDraw(scene)}, {dab}, brush, PaintPortion(),
                                           situation))
        << c.name;
    return target.download();
}

class PaintDeviceRestartGpu : public rux::test::GpuTest {};

TEST_F(PaintDeviceRestartGpu, ADabAfterARestartLaysTheTexelsOfTheDabBefore)
{
    const RestartCase cases[] = {
        {"surface dab", BrushProjectionMode::Tangent, false},
        {"canvas dab", BrushProjectionMode::UV, false},
        {"surface dab after the warm-up", BrushProjectionMode::Tangent, true},
    };
    for (const RestartCase& c : cases) {
        const std::vector<float> before = restartDab(c);
        ASSERT_EQ(before.size(), size_t(kRestartSide * kRestartSide)) << c.name;
        float most = 0.0f;
        for (float v : before)
            most = std::max(most, v);
        ASSERT_GT(most, 0.5f) << c.name << ": the dab laid nothing";
        ASSERT_NO_FATAL_FAILURE(rux::test::restartDevice());
        EXPECT_EQ(restartDab(c), before) << c.name;
    }
}

}  // namespace
}  // namespace qorv
