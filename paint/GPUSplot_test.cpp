#include "paint/GPUSplot.h"

#include "paint/Brush.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/TileVolumetricData.h"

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

// A dab keeps what its stroke point says of the transfer tools: a marked point's dab is
// a transfer dab, in every projection.
TEST(GPUSplotTest, ADabIsATransferDabWhereItsPointIsMarked)
{
    const struct {
        int32_t mark;
        bool key;
    } cases[] = {{0, false}, {1, true}};
    for (const BrushProjectionMode mode : {BrushProjectionMode::UV, BrushProjectionMode::Tangent})
        for (const auto& c : cases) {
            Brush brush;
            brush.projection.projectionMode = uint8_t(mode);
            GenerateSplotData data;
            data.initialize(brush, 64, 64, 1.0f, 0.001f);
            StrokePoint dab;
            dab.radius = 0.01f;
            dab.transferMark = c.mark;
            EXPECT_EQ(generateGPUSplot(dab, data, 1.0f).transferKey, c.key) << int(mode) << " mark " << c.mark;
        }
}

// Whether a dab touches a tile: a canvas dab by its UV against the tile's square within
// 1.1 radii (u counted in the tile's width), a surface dab by its reach against the tile's
// geometry boxes, a screen dab by a box of 2.1 radii round its place in the view against
// those boxes as the view sees them; without geometry data every surface or screen dab.
TEST(GPUSplotTest, ADabTouchesATileWhereItsReachMeetsTheTile)
{
    LayerProject project;
    const UDIMTile withBox{0, 0}, withoutData{1, 0};
    SmartReference<TileVolumetricData> volume(new TileVolumetricData);
    // A unit box round (5, 0, 0).
    volume->boxes[1] = AxisBounds(vec3(4.5f, -0.5f, -0.5f), vec3(5.5f, 0.5f, 0.5f));
    project.volumetricData[withBox] = volume;
    // Looking down -z from z = 10 at the origin: x maps to clip x / 10.
    matrix view;
    view.m[14] = -10.0f;
    matrix perspective;
    perspective.m[11] = -1.0f;
    perspective.m[15] = 0.0f;
    const matrix viewProjection = perspective.mul44(view);
    enum Kind { Canvas, Surface, Screen };
    const struct Case {
        const char* what;
        Kind kind;
        UDIMTile tile;
        int width, height;
        vec4 at;  // canvas UV, or world position
        float radius;
        bool touches;
    } cases[] = {
        {"canvas dab inside", Canvas, withoutData, 64, 64, vec4(0.5f, 0.5f, 0, 1), 0.1f, true},
        {"canvas dab within 1.1 radii past v", Canvas, withoutData, 64, 64, vec4(0.5f, 1.105f, 0, 1), 0.1f, true},
        {"canvas dab beyond 1.1 radii past v", Canvas, withoutData, 64, 64, vec4(0.5f, 1.115f, 0, 1), 0.1f, false},
        {"canvas dab before u", Canvas, withoutData, 64, 64, vec4(-0.115f, 0.5f, 0, 1), 0.1f, false},
        // On a tile twice as wide a radius spans half as much u.
        {"canvas dab before u of a wide tile", Canvas, withoutData, 128, 64, vec4(-0.06f, 0.5f, 0, 1), 0.1f, false},
        {"canvas dab at u of a wide tile", Canvas, withoutData, 128, 64, vec4(-0.05f, 0.5f, 0, 1), 0.1f, true},
        {"surface dab without data", Surface, withoutData, 64, 64, vec4(100, 100, 100, 1), 0.1f, true},
        {"surface dab on the box", Surface, withBox, 64, 64, vec4(5, 0, 0, 1), 0.1f, true},
        {"surface dab reaching the box", Surface, withBox, 64, 64, vec4(4.0f, 0, 0, 1), 0.5f, true},
        {"surface dab short of the box", Surface, withBox, 64, 64, vec4(3.5f, 0, 0, 1), 0.5f, false},
        {"screen dab over the box", Screen, withBox, 64, 64, vec4(5, 0, 0, 1), 0.05f, true},
        {"screen dab beside the box", Screen, withBox, 64, 64, vec4(0, 0, 0, 1), 0.05f, false},
        {"screen dab behind the eye", Screen, withBox, 64, 64, vec4(5, 0, 20, 1), 0.05f, false},
        {"screen dab without data", Screen, withoutData, 64, 64, vec4(0, 0, 0, 1), 0.05f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintingTileDesc desc;
        desc.tile = c.tile;
        desc.width = uint32_t(c.width);
        desc.height = uint32_t(c.height);
        const PaintingTile tile(desc, false, &project);
        GPUSplot dab;
        dab.canvasSpace = c.kind == Canvas;
        dab.screenSpace = c.kind == Screen;
        dab.surfaceFrame.m[12] = c.at.x;
        dab.surfaceFrame.m[13] = c.at.y;
        dab.surfaceFrame.m[14] = c.at.z;
        dab.worldRadius = c.radius;
        dab.screenViewProjection = viewProjection;
        EXPECT_EQ(dab.intersectsWith(tile), c.touches);
    }
}

}  // namespace
}  // namespace qorv
