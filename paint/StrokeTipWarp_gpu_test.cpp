// On the device (lavapipe): what a dab's tip warp and its seeds change, and the stroke
// direction a dab lays beside its coverage when the direction channel is painted. A dab
// without warp is the plain tip whatever its seeds; a warped dab is another shape, the same
// for the same seeds and another for another dab seed or stroke seed, and never reaches
// past its disc. A dab's direction lies in green and blue where it covers, weighted by its
// coverage in the tile's texel axes, the batches' sums in red, green and blue, and the
// coverage in alpha stays what it is without it. The brush's warp reaches the engine's dabs.
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/Brush.h"
#include "paint/GPUSplot.h"
#include "paint/LayerPainter.h"
#include "paint/PaintMeshTestSupport.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/StrokePrecomposite.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr int kWarpSide = 64;
constexpr int32_t kDirectionChannel = 16;

// The plane z = 0 over x, y in -1..1, u along +x and v along +y.
const GBufferTestFace kWarpPlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                    {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// A hard dab at UV (0.5, 0.5), 0.3 v units wide on the canvas (0.6 world units on the plane).
StrokePoint warpPoint(BrushProjectionMode mode)
{
    StrokePoint p;
    p.uvPosition = vec4(0.5f, 0.5f, 0, 0);
    p.surfacePosition = vec4(0.0f, 0.0f, 0.0f, 1.0f);
    p.radius = mode == BrushProjectionMode::UV ? 0.3f : 0.6f;
    p.hardness = 0.9f;
    p.tightness = 0.5f;
    p.flow = 1.0f;
    p.refNormal = vec4(0, 0, 1, 0);
    return p;
}

// The buffer's four channels, row 0 first.
struct Laid {
    std::vector<float> rgba;
    float at(int x, int y, int c) const { return rgba[(size_t(y) * kWarpSide + size_t(x)) * 4 + size_t(c)]; }
};

// `target`'s four channels read back (waits for the device); empty on failure.
Laid warpDownload(StrokeBufferGpu& target)
{
    rux::Render::finish();
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(target.texture(), false);
    Laid laid;
    const size_t count = size_t(kWarpSide) * kWarpSide * 4;
    if (!image || image->getDataSize() < count * sizeof(uint16_t))
        return laid;
    std::vector<uint16_t> raw(count);
    std::memcpy(raw.data(), image->getData(), count * sizeof(uint16_t));
    laid.rgba.resize(count);
    for (size_t i = 0; i < count; ++i)
        laid.rgba[i] = HalfFloat::toFloat(raw[i]);
    return laid;
}

struct Dab {
    StrokePoint point;
    uint32_t seed = 0;
};

Laid warpLay(GBufferTestScene& scene, const Brush& brush, const std::vector<Dab>& points, uint32_t noiseSeed,
             ChannelBitmask channels)
{
    StrokeBufferGpu target;
    EXPECT_TRUE(target.create(kWarpSide, kWarpSide, rux::PIXEL_FORMAT_RGBA_FLOAT16));
    GenerateSplotData data;
    data.initialize(brush, kWarpSide, kWarpSide, 1.0f, 0.001f);
    std::vector<GPUSplot> dabs;
    for (const Dab& d : points) {
        dabs.push_back(generateGPUSplot(d.point, data, d.point.flow));
        dabs.back().subMesh = scene.sub.get();
        dabs.back().seed = d.seed;
    }
    PaintPortion portion;
    portion.noiseSeed = noiseSeed;
    PaintShaderSituation situation;
    situation.activeChannels = channels;
    StrokeMeshPainter painter;
    EXPECT_TRUE(painter.paintStrokePortion(target, {testing::paintSceneDraw(scene)}, dabs, brush, portion, situation));
    return warpDownload(target);
}

// A tip image that is white over its whole square.
SmartReference<TextureResource> whiteTip()
{
    const uint32_t side = 8;
    SmartReference<Image> image(Image::create(ImageDesc(side, side, ImageFormat::BGRA8), "tip"));
    std::memset(image->getData(), 255, size_t(side) * side * 4);
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    return TextureResource::create(desc, image, 0, 0);
}

class StrokeTipWarpGpu : public rux::test::GpuTest {};

TEST_F(StrokeTipWarpGpu, AWarpedTipIsAnotherShapeForAnotherSeedAndStaysInItsDisc)
{
    GBufferTestScene scene({kWarpPlane}, kWarpSide, kWarpSide);
    const ChannelBitmask coverageOnly(0b10u);
    // Texels whose coverage differs by more than the half float's step near 1.
    const auto differing = [](const Laid& a, const Laid& b) {
        int n = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4)
            n += std::fabs(a.rgba[i] - b.rgba[i]) > 2e-3f;
        return n;
    };
    const struct Case {
        const char* what;
        BrushProjectionMode mode;
        bool tipImage;
        float reach;  // in texels from the centre: the disc, or the square's corner
    } cases[] = {
        {"round tip on the canvas", BrushProjectionMode::UV, false, 0.3f * kWarpSide},
        {"round tip on the surface", BrushProjectionMode::Tangent, false, 0.3f * kWarpSide},
        {"tip image", BrushProjectionMode::UV, true, 0.3f * kWarpSide * 1.4143f},
        {"sticker", BrushProjectionMode::Sticker, false, 0.3f * kWarpSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(c.mode);
        if (c.tipImage)
            brush.texture = whiteTip();
        const auto lay = [&](float warp, uint32_t seed, uint32_t noiseSeed) {
            Dab d{warpPoint(c.mode), seed};
            d.point.warp = warp;
            return warpLay(scene, brush, {d}, noiseSeed, coverageOnly);
        };
        const Laid plain = lay(0.0f, 7, 11);
        ASSERT_FALSE(plain.rgba.empty());
        ASSERT_GT(plain.at(32, 32, 0), 0.9f);
        // Without warp the seeds change nothing, bit for bit.
        EXPECT_EQ(lay(0.0f, 400, 900).rgba, plain.rgba);

        const Laid warped = lay(0.8f, 7, 11);
        EXPECT_GT(differing(warped, plain), 40) << "the warp changes the tip";
        EXPECT_EQ(lay(0.8f, 7, 11).rgba, warped.rgba) << "the same seeds give the same shape";
        EXPECT_GT(differing(lay(0.8f, 8, 11), warped), 40) << "the next dab's seed";
        EXPECT_GT(differing(lay(0.8f, 7, 12), warped), 40) << "another stroke's seed";
        EXPECT_GT(differing(lay(0.2f, 7, 11), warped), 20) << "less warp";
        // The warped dab still lies over its centre and never past its reach.
        EXPECT_GT(warped.at(32, 32, 0) + warped.at(31, 31, 0), 0.0f);
        for (int y = 0; y < kWarpSide; ++y)
            for (int x = 0; x < kWarpSide; ++x) {
                const float d = std::hypot(float(x) + 0.5f - 32.0f, float(y) + 0.5f - 32.0f);
                if (d > c.reach + 1.0f)
                    ASSERT_EQ(warped.at(x, y, 0), 0.0f) << x << ", " << y;
            }
    }
}

TEST_F(StrokeTipWarpGpu, ADabLaysItsDirectionWhereItCoversBesideAnUnchangedCoverage)
{
    GBufferTestScene scene({kWarpPlane}, kWarpSide, kWarpSide);
    const ChannelBitmask direction(1u << kDirectionChannel);
    const struct Case {
        const char* what;
        BrushProjectionMode mode;
        vec4 moved;      // the dab's step and direction
        float x, y;      // the unit direction laid
    } cases[] = {
        {"along u on the canvas", BrushProjectionMode::UV, vec4(1, 0, 0, 0), 1.0f, 0.0f},
        {"along v on the canvas", BrushProjectionMode::UV, vec4(0, 1, 0, 0), 0.0f, 1.0f},
        {"against u on the surface", BrushProjectionMode::Tangent, vec4(-1, 0, 0, 0), -1.0f, 0.0f},
        {"diagonal on the surface", BrushProjectionMode::Tangent, vec4(0.6f, 0.8f, 0, 0), 0.6f, 0.8f},
        {"not moved", BrushProjectionMode::UV, vec4(0, 0, 0, 0), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Brush brush;
        brush.projection.projectionMode = uint8_t(c.mode);
        Dab d{warpPoint(c.mode), 0};
        d.point.step = c.moved;
        d.point.direction = c.moved;
        const Laid laid = warpLay(scene, brush, {d}, 0, direction);
        const Laid coverage = warpLay(scene, brush, {d}, 0, ChannelBitmask(0b10u));
        ASSERT_FALSE(laid.rgba.empty());
        ASSERT_FALSE(coverage.rgba.empty());
        float worstCoverage = 0.0f, worstDirection = 0.0f;
        for (int y = 0; y < kWarpSide; ++y)
            for (int x = 0; x < kWarpSide; ++x) {
                const float a = laid.at(x, y, 3);
                worstCoverage = std::max(worstCoverage, std::fabs(a - coverage.at(x, y, 0)));
                // Red holds -ln(1 - coverage).
                EXPECT_NEAR(1.0f - std::exp(-laid.at(x, y, 0)), a, 1e-3f);
                // Green and blue: the unit direction times the coverage.
                if (a > 0.5f) {
                    worstDirection = std::max(worstDirection, std::fabs(laid.at(x, y, 1) / a - c.x));
                    worstDirection = std::max(worstDirection, std::fabs(laid.at(x, y, 2) / a - c.y));
                } else if (a == 0.0f) {
                    EXPECT_EQ(laid.at(x, y, 1), 0.0f);
                    EXPECT_EQ(laid.at(x, y, 2), 0.0f);
                }
            }
        EXPECT_LT(worstCoverage, 2e-3f) << "the coverage is what it is without the direction";
        EXPECT_LT(worstDirection, 5e-3f);
    }
}

// The brush's warp reaches the engine's device dabs: a click with a warped brush lays
// another shape than the plain disc the CPU buffer stamps, one without warp lays that disc.
TEST_F(StrokeTipWarpGpu, TheBrushsWarpReachesTheEnginesDeviceDabs)
{
    GBufferTestScene scene({kWarpPlane}, kWarpSide, kWarpSide);
    const struct Case {
        const char* what;
        float warp;
        bool plain;
    } cases[] = {{"no warp", 0.0f, true}, {"warped", 0.8f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        painter.setMeshStrokes(true);
        painter.setTarget(kWarpSide, kWarpSide, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        painter.setPaintableMeshes({scene.sub.get()}, scene.project);
        painter.setActiveChannels(ChannelBitmask(0b10u));
        painter.getActiveBrush().setValue(BrushSlot::Hardness, 1.0f);
        painter.getActiveBrush().setValue(BrushSlot::Size, 400.0f);  // radius 0.2 UV
        painter.getActiveBrush().warp.value = c.warp;
        // A cast at UV (0.5, 0.5): the plane's frame, its world point, its sub-mesh.
        SurfaceContact& contact = painter.getContact();
        contact = SurfaceContact();
        contact.uv = vec4(0.5f, 0.5f, 0, 0);
        contact.subMesh = scene.sub.get();
        contact.normal = vec4(0, 0, 1, 0);
        contact.setFrameRow(2, contact.normal);
        contact.setFrameRow(3, vec4(0, 0, 0, 1));
        contact.hitPos = vec4(0, 0, 0, 1);
        painter.on3DClick(Input::StylusState{}, false);
        ASSERT_FALSE(painter.getPaintStroke().paintedPoints.empty());
        EXPECT_FLOAT_EQ(painter.getPaintStroke().paintedPoints[0].warp, c.warp);
        StrokeBufferGpu* device = painter.deviceStrokeBuffer(UDIMTile{0, 0});
        const StrokeBuffer* cpu = painter.strokeBuffer(UDIMTile{0, 0});
        ASSERT_TRUE(device && cpu);
        const std::vector<float> got = device->download();
        ASSERT_EQ(got.size(), size_t(kWarpSide * kWarpSide));
        int differing = 0;
        for (int y = 0; y < kWarpSide; ++y)
            for (int x = 0; x < kWarpSide; ++x)
                differing += std::fabs(got[size_t(y) * kWarpSide + size_t(x)] - cpu->at(x, y)) > 2e-3f;
        if (c.plain)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_GT(differing, 40);
        painter.on3DRelease();
    }
}

// Lays each portion of dabs as its own pass into one buffer, then reads it back.
Laid layPortions(GBufferTestScene& scene, const Brush& brush, const std::vector<std::vector<StrokePoint>>& portions,
                 ChannelBitmask channels, StrokeBufferGpu& target)
{
    EXPECT_TRUE(target.create(kWarpSide, kWarpSide, rux::PIXEL_FORMAT_RGBA_FLOAT16));
    GenerateSplotData data;
    data.initialize(brush, kWarpSide, kWarpSide, 1.0f, 0.001f);
    PaintShaderSituation situation;
    situation.activeChannels = channels;
    StrokeMeshPainter painter;
    for (const std::vector<StrokePoint>& points : portions) {
        std::vector<GPUSplot> dabs;
        for (const StrokePoint& p : points) {
            dabs.push_back(generateGPUSplot(p, data, p.flow));
            dabs.back().subMesh = scene.sub.get();
        }
        EXPECT_TRUE(painter.paintStrokePortion(target, {testing::paintSceneDraw(scene)}, dabs, brush, PaintPortion(),
                                               situation));
    }
    return warpDownload(target);
}

// Two batches over one place, along u at full flow and along v at half: green and blue
// sum the coverage-weighted directions, which point along the mean direction weighted by
// coverage; red's sum still gives the union; alpha keeps the larger coverage.
TEST_F(StrokeTipWarpGpu, OverlappingBatchesGiveTheirCoverageWeightedMeanDirection)
{
    GBufferTestScene scene({kWarpPlane}, kWarpSide, kWarpSide);
    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    StrokePoint first = warpPoint(BrushProjectionMode::UV), second = first;
    first.step = first.direction = vec4(1, 0, 0, 0);
    second.step = second.direction = vec4(0, 1, 0, 0);
    second.flow = 0.5f;
    StrokeBufferGpu target;
    const Laid laid = layPortions(scene, brush, {{first}, {second}}, ChannelBitmask(1u << kDirectionChannel), target);
    ASSERT_FALSE(laid.rgba.empty());
    EXPECT_TRUE(target.coverageSummed());
    EXPECT_NEAR(laid.at(32, 32, 3), 1.0f, 2e-3f);
    EXPECT_NEAR(1.0f - std::exp(-laid.at(32, 32, 0)), 1.0f, 2e-3f);
    // 1 (1, 0) + 0.5 (0, 1).
    EXPECT_NEAR(laid.at(32, 32, 1), 1.0f, 2e-3f);
    EXPECT_NEAR(laid.at(32, 32, 2), 0.5f, 2e-3f);
    EXPECT_NEAR(std::atan2(laid.at(32, 32, 2), laid.at(32, 32, 1)), std::atan2(0.5f, 1.0f), 2e-3f);
    // The buffer's coverage read back is alpha's.
    const std::vector<float> coverage = target.download();
    ASSERT_EQ(coverage.size(), size_t(kWarpSide) * kWarpSide);
    EXPECT_NEAR(coverage[size_t(32) * kWarpSide + 32], 1.0f, 2e-3f);
    // A cleared buffer holds its coverage in red again.
    ASSERT_TRUE(target.clear());
    EXPECT_FALSE(target.coverageSummed());
}

// A surface dab lays its direction in the tile's texel axes, as a canvas dab does: on a
// tile twice as wide as high a drag at 45 degrees over the plane (u along x) crosses two
// texels of u for each of v.
TEST_F(StrokeTipWarpGpu, ASurfaceDabsDirectionIsLaidInTheTilesTexelAxes)
{
    const struct Case {
        const char* what;
        int width, height;
        float angle;
    } cases[] = {
        {"square", 64, 64, std::atan2(1.0f, 1.0f)},
        {"twice as wide", 64, 32, std::atan2(1.0f, 2.0f)},
        {"twice as high", 32, 64, std::atan2(2.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GBufferTestScene scene({kWarpPlane}, c.width, c.height);
        Brush brush;
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::Tangent);
        StrokePoint point = warpPoint(BrushProjectionMode::Tangent);
        point.axisU = vec4(1, 0, 0, 0);
        point.axisV = vec4(0, 1, 0, 0);
        point.normal = vec4(0, 0, 1, 0);
        point.step = point.direction = vec4(1, 1, 0, 0);
        StrokeBufferGpu target;
        ASSERT_TRUE(target.create(c.width, c.height, rux::PIXEL_FORMAT_RGBA_FLOAT16));
        GenerateSplotData data;
        data.initialize(brush, c.width, c.height, 1.0f, 0.001f);
        GPUSplot dab = generateGPUSplot(point, data, 1.0f);
        dab.subMesh = scene.sub.get();
        PaintShaderSituation situation;
        situation.activeChannels = ChannelBitmask(1u << kDirectionChannel);
        StrokeMeshPainter painter;
        ASSERT_TRUE(painter.paintStrokePortion(target, {testing::paintSceneDraw(scene)}, {dab}, brush,
                                               PaintPortion(), situation));
        rux::Render::finish();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(target.texture(), false);
        const size_t count = size_t(c.width) * size_t(c.height) * 4;
        ASSERT_TRUE(image && image->getDataSize() >= count * sizeof(uint16_t));
        std::vector<uint16_t> raw(count);
        std::memcpy(raw.data(), image->getData(), count * sizeof(uint16_t));
        const size_t centre = (size_t(c.height / 2) * size_t(c.width) + size_t(c.width / 2)) * 4;
        const float green = HalfFloat::toFloat(raw[centre + 1]), blue = HalfFloat::toFloat(raw[centre + 2]);
        ASSERT_GT(green * green + blue * blue, 0.25f) << "a direction laid";
        EXPECT_NEAR(std::atan2(blue, green), c.angle, 0.02f);
    }
}

// The mask the precomposite makes of a stroke, and the stroke mask, are the same with the
// direction laid as without (the half float's rounding aside): dabs along a drag in one pass and in passes
// of their own, where the passes' soft edges overlap.
TEST_F(StrokeTipWarpGpu, ThePrecompositedCoverageIsTheSameWithTheDirectionLaid)
{
    GBufferTestScene scene({kWarpPlane}, kWarpSide, kWarpSide);
    Brush brush;
    brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    const auto dragged = [](float hardness, float flow) {
        std::vector<StrokePoint> points;
        for (int i = 0; i < 9; ++i) {
            StrokePoint p = warpPoint(BrushProjectionMode::UV);
            p.radius = 0.12f;
            p.hardness = hardness;
            p.flow = flow;
            p.uvPosition = vec4(0.25f + 0.06f * float(i), 0.5f, 0, 0);
            p.step = p.direction = vec4(1, 0, 0, 0);
            points.push_back(p);
        }
        return points;
    };
    const auto apart = [](const std::vector<StrokePoint>& points) {
        std::vector<std::vector<StrokePoint>> portions;
        for (const StrokePoint& p : points)
            portions.push_back({p});
        return portions;
    };
    const struct Case {
        const char* what;
        std::vector<std::vector<StrokePoint>> portions;
    } cases[] = {
        {"soft dabs in one pass", {dragged(0.3f, 0.6f)}},
        {"soft dabs a pass each", apart(dragged(0.3f, 0.6f))},
        {"hard dabs a pass each", apart(dragged(1.0f, 1.0f))},
    };
    StrokePrecomposite precomposite;
    const auto mask = [&](StrokeBufferGpu& target) {
        rux::Texture* m = precomposite.precompositeStrokeBuffer(target.texture(), StrokePrecomposite::Selection::kNone,
                                                                nullptr, true, rux::Rect(), nullptr, 0, nullptr,
                                                                target.coverageSummed());
        EXPECT_TRUE(m);
        rux::Render::finish();
        std::vector<uint16_t> texels(size_t(kWarpSide) * kWarpSide * 2);
        SmartReference<Image> back = m ? LayerPaintSupport::downloadTexture(*m, false) : SmartReference<Image>();
        if (back && back->getDataSize() >= texels.size() * sizeof(uint16_t))
            std::memcpy(texels.data(), back->getData(), texels.size() * sizeof(uint16_t));
        return texels;
    };
    // The red bytes of the buffer's stroke mask (StrokeBufferGpu::drawCoverageMask).
    const auto strokeMask = [](StrokeBufferGpu& target) {
        rux::TextureDesc desc;
        desc.width = desc.height = kWarpSide;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.renderTarget = true;
        rux::Texture mask;
        rux::Output output;
        std::vector<uint8_t> red;
        if (!mask.create(desc) || !output.create(&mask, nullptr) || !target.drawCoverageMask(output))
            return red;
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(mask, false);
        if (!back || back->getDataSize() < size_t(kWarpSide) * kWarpSide * 4)
            return red;
        for (size_t i = 0; i < size_t(kWarpSide) * kWarpSide; ++i)
            red.push_back(back->getData()[i * 4 + 2]);  // BGRA in memory
        return red;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrokeBufferGpu plain, directed;
        layPortions(scene, brush, c.portions, ChannelBitmask(0b10u), plain);
        layPortions(scene, brush, c.portions, ChannelBitmask(1u << kDirectionChannel), directed);
        ASSERT_TRUE(directed.coverageSummed());
        const std::vector<uint16_t> without = mask(plain), with = mask(directed);
        int covered = 0, worst = 0;
        for (size_t i = 0; i < without.size(); ++i) {
            covered += without[i] > 0;
            worst = std::max(worst, std::abs(int(without[i]) - int(with[i])));
        }
        EXPECT_GT(covered, 200);
        // The stroke mask (8 bits, rounded up) agrees within its step too.
        const std::vector<uint8_t> maskWithout = strokeMask(plain), maskWith = strokeMask(directed);
        ASSERT_EQ(maskWithout.size(), maskWith.size());
        ASSERT_FALSE(maskWith.empty());
        for (size_t i = 0; i < maskWith.size(); ++i)
            ASSERT_NEAR(int(maskWith[i]), int(maskWithout[i]), 1) << i;
        // Both buffers are half-float: each pass rounds the plain union, or the summed
        // -ln(1 - c), to the format's step, up to 2^-11 near 1; allow two such steps.
        EXPECT_LE(worst, 65535 / 1024) << "in steps of 1 / 65535";
    }
}

}  // namespace
}  // namespace qorv
