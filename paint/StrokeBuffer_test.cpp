#include "paint/StrokeBuffer.h"

#include "paint/StrokePaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

StrokePoint strokeBufferDab(float u, float v, float radius, float hardness, float flow)
{
    StrokePoint dab;
    dab.uvPosition = vec4(u, v, 0, 0);
    dab.radius = radius;
    dab.hardness = hardness;
    dab.tightness = 0.5f;
    dab.flow = flow;
    return dab;
}

// Distance in texels from texel (x, y)'s centre to UV (u, v) on a size x size buffer.
double strokeBufferTexelDistance(int x, int y, float u, float v, int size)
{
    return std::hypot(x + 0.5 - double(u) * size, y + 0.5 - double(v) * size);
}

TEST(StrokeBufferTest, FootprintFallsFromTheHardCoreToZeroAtTheRim)
{
    struct Case {
        float d, hardness, tightness, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, {0.999f, 1.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.5f, 0.0f}, {NAN, 0.5f, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(brushFootprint(c.d, c.hardness, c.tightness), c.expected) << c.d << " " << c.hardness;
    for (float tightness : {0.0f, 0.5f, 1.0f}) {
        float previous = 1.0f;
        for (float d = 0.0f; d <= 1.0f; d += 0.01f) {
            const float f = brushFootprint(d, 0.2f, tightness);
            ASSERT_LE(f, previous) << d;
            ASSERT_GE(f, 0.0f);
            previous = f;
        }
    }
    // A tighter tip holds more of its coverage towards the rim.
    EXPECT_GT(brushFootprint(0.8f, 0.2f, 1.0f), brushFootprint(0.8f, 0.2f, 0.0f));
}

TEST(StrokeBufferTest, AHardDabCoversExactlyTheTexelsInsideItsRadius)
{
    // 64 x 64, a dab of 10 texels' radius at UV (0.5, 0.5) and one off-centre.
    for (const vec2 centre : {vec2(0.5f, 0.5f), vec2(0.3f, 0.7f)}) {
        StrokeBuffer buffer(64, 64);
        ASSERT_TRUE(buffer.stampDab(strokeBufferDab(centre.x, centre.y, 10.0f / 64.0f, 1.0f, 0.8f), 3));
        int covered = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const double d = strokeBufferTexelDistance(x, y, centre.x, centre.y, 64);
                if (d < 9.99) {
                    ASSERT_FLOAT_EQ(buffer.at(x, y), 0.8f) << x << "," << y;
                } else if (d > 10.01) {
                    ASSERT_EQ(buffer.at(x, y), 0.0f) << x << "," << y;
                }
                covered += buffer.at(x, y) > 0.0f;
            }
        }
        EXPECT_NEAR(covered, 3.14159 * 100.0, 20.0);
    }
}

TEST(StrokeBufferTest, ASoftDabIsSymmetricAndDabsBuildUpByFlow)
{
    StrokeBuffer buffer(64, 64);
    // Centre on a texel corner so the four quadrants mirror each other exactly.
    const StrokePoint dab = strokeBufferDab(0.5f, 0.5f, 12.0f / 64.0f, 0.3f, 0.5f);
    ASSERT_TRUE(buffer.stampDab(dab, 1));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_FLOAT_EQ(buffer.at(x, y), buffer.at(63 - x, y));
            ASSERT_FLOAT_EQ(buffer.at(x, y), buffer.at(x, 63 - y));
            ASSERT_FLOAT_EQ(buffer.at(x, y), buffer.at(y, x));
        }
    }
    EXPECT_FLOAT_EQ(buffer.at(32, 32), 0.5f);
    EXPECT_GT(buffer.at(40, 32), 0.0f);
    EXPECT_LT(buffer.at(40, 32), 0.5f);
    ASSERT_TRUE(buffer.stampDab(dab, 2));
    EXPECT_FLOAT_EQ(buffer.at(32, 32), 0.75f);
}

TEST(StrokeBufferTest, DabsMarkOnlyTheBlocksTheyTouch)
{
    StrokeBuffer buffer(64, 96);
    ASSERT_EQ(buffer.blocksX(), 2);
    ASSERT_EQ(buffer.blocksY(), 3);
    // Inside block (0, 0), then across the edge of blocks (1, 1) and (1, 2).
    ASSERT_TRUE(buffer.stampDab(strokeBufferDab(0.25f, 16.0f / 96.0f, 4.0f / 96.0f, 1.0f, 1.0f), 5));
    ASSERT_TRUE(buffer.stampDab(strokeBufferDab(0.75f, 64.0f / 96.0f, 4.0f / 96.0f, 1.0f, 1.0f), 6));
    const uint8_t expected[3][2] = {{5, 0}, {0, 6}, {0, 6}};
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 2; ++bx)
            EXPECT_EQ(buffer.blockRef(bx, by), expected[by][bx]) << bx << "," << by;
    // The touched blocks' bounds; the changed texels' bounds until they are reset.
    int x = 0, y = 0, w = 0, h = 0;
    buffer.touchedBounds(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 64, 96}));
    buffer.changedBounds(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({12, 12, 40, 56}));
    buffer.resetChanged();
    buffer.changedBounds(x, y, w, h);
    EXPECT_EQ(w, 0) << "nothing changed since the reset";
    // Laying the same hard dab again changes nothing.
    buffer.stampDab(strokeBufferDab(0.25f, 16.0f / 96.0f, 4.0f / 96.0f, 1.0f, 1.0f), 5);
    buffer.changedBounds(x, y, w, h);
    EXPECT_EQ(w, 0);
    buffer.stampDab(strokeBufferDab(0.25f, 48.0f / 96.0f, 4.0f / 96.0f, 1.0f, 1.0f), 5);
    buffer.changedBounds(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({12, 44, 8, 8}));
    buffer.clear();
    EXPECT_EQ(buffer.blockRef(0, 0), 0);
    EXPECT_EQ(buffer.at(16, 16), 0.0f);
    buffer.touchedBounds(x, y, w, h);
    EXPECT_EQ(w, 0);
    buffer.changedBounds(x, y, w, h);
    EXPECT_EQ(w, 0);
}

TEST(StrokeBufferTest, BadDabsAndEmptyBuffersChangeNothing)
{
    StrokeBuffer buffer(32, 32);
    const StrokePoint bad[] = {
        strokeBufferDab(NAN, 0.5f, 0.1f, 1.0f, 1.0f),  strokeBufferDab(0.5f, INFINITY, 0.1f, 1.0f, 1.0f),
        strokeBufferDab(0.5f, 0.5f, 0.0f, 1.0f, 1.0f), strokeBufferDab(0.5f, 0.5f, -0.1f, 1.0f, 1.0f),
        strokeBufferDab(0.5f, 0.5f, NAN, 1.0f, 1.0f),  strokeBufferDab(0.5f, 0.5f, 0.1f, 1.0f, NAN),
        strokeBufferDab(3.0f, 3.0f, 0.1f, 1.0f, 1.0f),  strokeBufferDab(0.5f, 0.5f, 1e30f, 1.0f, 0.0f),
    };
    for (const StrokePoint& dab : bad)
        EXPECT_FALSE(buffer.stampDab(dab, 1)) << dab.uvPosition.x << " r " << dab.radius;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(buffer.at(x, y), 0.0f);
    StrokeBuffer empty(0, 16);
    EXPECT_FALSE(empty.stampDab(strokeBufferDab(0.5f, 0.5f, 0.1f, 1.0f, 1.0f), 1));
}

TEST(StrokeBufferTest, CompositingChangesExactlyTheTexelsUnderTheStroke)
{
    constexpr int kSize = 64;
    std::vector<float> layer(kSize * kSize * 4);
    for (size_t i = 0; i < layer.size(); i += 4) {
        layer[i + 0] = 0.1f;
        layer[i + 1] = 0.2f;
        layer[i + 2] = 0.9f;
        layer[i + 3] = 1.0f;
    }
    const std::vector<float> before = layer;

    // A hard round brush dragged from UV (0.2, 0.3) to (0.8, 0.6).
    PaintStroke stroke;
    stroke.brush.setValue(BrushSlot::Hardness, 1.0f);
    stroke.brush.setValue(BrushSlot::Size, 100.0f);  // radius 0.05 = 3.2 texels
    stroke.brush.setValue(BrushSlot::Spacing, 0.1f);
    stroke.brush.adaptiveFlow = false;  // full flow per dab: the core ends exactly red
    StrokeWalkSettings s;
    for (const vec2 p : {vec2(0.2f, 0.3f), vec2(0.5f, 0.45f), vec2(0.8f, 0.6f)}) {
        SurfaceContact c;
        c.uv = vec4(p.x, p.y, 0, 0);
        ASSERT_TRUE(addInputPoint(stroke, InputStrokePoint(c, StrokeDynamicState{1, 1, 0}), s));
        generateStrokeOutput(stroke, s, false);
    }
    StrokeBuffer buffer(kSize, kSize);
    finishStroke(stroke, s, buffer, 1);
    ASSERT_GT(stroke.paintedPoints.size(), 10u);
    const vec4 red(1, 0, 0, 1);
    ASSERT_TRUE(compositeStrokeOnto(buffer, red, 1.0f, layer, kSize, kSize));

    // Distance in texels from each texel centre to the stroke's segment.
    const vec2 a(0.2f * kSize, 0.3f * kSize), b(0.8f * kSize, 0.6f * kSize);
    const float radius = 0.05f * kSize;
    int changed = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const vec2 p(x + 0.5f, y + 0.5f);
            const vec2 ab = b - a;
            const float t = std::clamp(dot(p - a, ab) / dot(ab, ab), 0.0f, 1.0f);
            const float d = length(p - (a + ab * t));
            const float* now = &layer[(size_t(y) * kSize + size_t(x)) * 4];
            const float* old = &before[(size_t(y) * kSize + size_t(x)) * 4];
            const bool same = std::memcmp(now, old, 4 * sizeof(float)) == 0;
            if (d > radius * 1.1f) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            if (d < radius * 0.5f) {
                // Under the brush core: the hard tip covers fully, so the texel is red.
                ASSERT_FLOAT_EQ(now[0], 1.0f) << x << "," << y;
                ASSERT_FLOAT_EQ(now[2], 0.0f) << x << "," << y;
            }
            if (buffer.at(x, y) == 0.0f) {
                ASSERT_TRUE(same) << x << "," << y;
            }
            changed += !same;
        }
    }
    EXPECT_GT(changed, 0);

    std::vector<float> wrong(16 * 16 * 4, 0.5f);
    EXPECT_FALSE(compositeStrokeOnto(buffer, red, 1.0f, wrong, 16, 16));
    EXPECT_FALSE(compositeStrokeOnto(buffer, red, 1.0f, layer, kSize, kSize - 1));
    EXPECT_EQ(wrong[0], 0.5f);

    // The eraser takes the same footprint's paint away: the core goes transparent with
    // its colour kept, texels the stroke missed keep their bytes, bad sizes change nothing.
    std::vector<float> erased = layer;
    ASSERT_TRUE(eraseStrokeFrom(buffer, 1.0f, erased, kSize, kSize));
    const int cx = int(0.5f * kSize), cy = int(0.45f * kSize);
    const float* core = &erased[(size_t(cy) * kSize + size_t(cx)) * 4];
    EXPECT_FLOAT_EQ(core[3], 0.0f);
    EXPECT_FLOAT_EQ(core[0], 1.0f);
    for (size_t i = 0; i < erased.size(); i += 4) {
        if (buffer.at(int(i / 4 % kSize), int(i / 4 / kSize)) == 0.0f) {
            ASSERT_EQ(std::memcmp(&erased[i], &layer[i], 4 * sizeof(float)), 0) << i / 4;
        }
    }
    std::vector<float> half = layer;
    ASSERT_TRUE(eraseStrokeFrom(buffer, 0.5f, half, kSize, kSize));
    EXPECT_FLOAT_EQ(half[(size_t(cy) * kSize + size_t(cx)) * 4 + 3], 0.5f);
    EXPECT_FALSE(eraseStrokeFrom(buffer, 1.0f, wrong, 16, 16));
    EXPECT_FALSE(eraseStrokeFrom(buffer, NAN, erased, kSize, kSize));
    EXPECT_EQ(wrong[0], 0.5f);
}

TEST(StrokeBufferTest, PaintGoesOverStraightAlphaTexels)
{
    // One texel fully covered; the layer keeps straight (not premultiplied) alpha, so
    // paint over a transparent texel keeps its own colour.
    StrokeBuffer buffer(1, 1);
    ASSERT_TRUE(buffer.stampDab(strokeBufferDab(0.5f, 0.5f, 1.0f, 1.0f, 1.0f), 1));
    struct Case {
        const char* name;
        vec4 layer, colour;
        float opacity;
        vec4 expected;
    };
    const Case cases[] = {
        {"half red over nothing", {0, 0, 0, 0}, {1, 0, 0, 1}, 0.5f, {1, 0, 0, 0.5f}},
        {"half red over opaque blue", {0, 0, 1, 1}, {1, 0, 0, 1}, 0.5f, {0.5f, 0, 0.5f, 1}},
        {"red over half green", {0, 1, 0, 0.5f}, {1, 0, 0, 1}, 1.0f, {1, 0, 0, 1}},
        {"half-alpha red over half green", {0, 1, 0, 0.5f}, {1, 0, 0, 0.5f}, 1.0f, {2.0f / 3, 1.0f / 3, 0, 0.75f}},
        {"clear paint over nothing", {0, 0, 0, 0}, {1, 0, 0, 0}, 1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> rgba = {c.layer.x, c.layer.y, c.layer.z, c.layer.w};
        ASSERT_TRUE(compositeStrokeOnto(buffer, c.colour, c.opacity, rgba, 1, 1));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rgba[size_t(i)], c.expected[i], 1e-6) << c.name << " component " << i;
    }
}

// A surface laid by the dabs: each dab stamps the content's square (red left of its
// centre, green right of it, a grey content taking its value), the later dab over the
// earlier where they overlap, and the stroke lays the colour the dabs laid.
TEST(StrokeBufferTest, DabsStampTheContentsSquareEachOverTheOnesBefore)
{
    auto halves = std::make_shared<StrokeBuffer::PlacedContent>();
    halves->width = halves->height = 8;
    halves->rgba.assign(8 * 8 * 4, 1.0f);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float* p = &halves->rgba[size_t(y * 8 + x) * 4];
            p[0] = x < 4 ? 1.0f : 0.0f, p[1] = x < 4 ? 0.0f : 1.0f, p[2] = 0.0f;
        }
    auto grey = std::make_shared<StrokeBuffer::PlacedContent>();
    grey->width = grey->height = 1;
    grey->rgba = {0.25f, 1.0f, 0.0f, 0.0f};  // value 0.25, opaque
    grey->grey = true;
    const struct {
        const char* what;
        std::shared_ptr<StrokeBuffer::PlacedContent> content;
        std::vector<float> us;  // dab centres along v 0.5, in order
        std::array<float, 3> at45;  // the colour laid at u 0.45
    } cases[] = {
        {"the later dab's left half", halves, {0.4f, 0.5f}, {1, 0, 0}},
        {"the later dab's right half", halves, {0.5f, 0.4f}, {0, 1, 0}},
        {"a grey content's value", grey, {0.45f}, {0.25f, 0.25f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StrokeBuffer buffer(64, 64);
        buffer.setPlacedContent(c.content);
        for (float u : c.us)
            ASSERT_TRUE(buffer.stampDab(strokeBufferDab(u, 0.5f, 0.1f, 1.0f, 1.0f), 1));
        std::vector<float> rgba(64 * 64 * 4, 0.0f);
        ASSERT_TRUE(compositeStrokeOnto(buffer, vec4(0, 0, 1, 1), 1.0f, rgba, 64, 64));
        const float* p = &rgba[size_t(32 * 64 + 28) * 4];  // u 0.45
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[k], c.at45[size_t(k)], 1e-5f) << k;
        EXPECT_NEAR(p[3], 1.0f, 1e-6f);
        // A square, not a disc: its corner is covered.
        const float corner = buffer.at(int(c.us.back() * 64.0f) + 5, 32 + 5);
        EXPECT_NEAR(corner, 1.0f, 1e-6f);
    }
    StrokeBuffer plain(64, 64);
    ASSERT_TRUE(plain.stampDab(strokeBufferDab(0.45f, 0.5f, 0.1f, 1.0f, 1.0f), 1));
    EXPECT_TRUE(plain.placedColour().empty());
    EXPECT_EQ(plain.at(28 + 5, 32 + 5), 0.0f) << "the round tip's corner";
}

TEST(StrokeBufferTest, AdaptiveFlowThinsOverlappingDabsButNotTheFirst)
{
    // Expected values from a Python model of the overlap rule.
    struct Case {
        float flow, radius, distance, spacing, expected;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.2f, 0.1f, 0.635553f},     {0.5f, 0.05f, 0.01f, 0.1f, 0.317777f},
        {1.0f, 0.0005f, 0.0002f, 0.1f, 0.635553f},  // radius counted as at least 0.001
        {1.0f, 0.05f, 0.0f, 0.1f, 0.635553f},    // did not move: 2 x spacing x radius
        {1.0f, 0.05f, 1e-6f, 0.1f, 0.635553f},   {1.0f, 0.05f, NAN, 0.1f, 0.635553f},
        {0.8f, 0.05f, 0.1f, 0.1f, 0.8f},         // just apart
        {0.8f, 0.05f, 1.0f, 0.1f, 0.8f},         // far apart (acos would be NaN)
        {1.0f, 0.05f, 0.05f, 0.1f, 1.0f},        // half overlapping: capped at full flow
    };
    for (const Case& c : cases)
        EXPECT_NEAR(computeAdaptiveFlow(c.flow, c.radius, c.distance, c.spacing), c.expected, 1e-5)
            << c.radius << " " << c.distance;
    float previous = 0.0f;
    for (float d = 0.001f; d < 0.12f; d += 0.001f) {
        const float f = computeAdaptiveFlow(1.0f, 0.05f, d, 0.1f);
        ASSERT_GE(f, previous) << d;
        previous = f;
    }

    // A hard stroke from UV (0.3, 0.5) to (0.605, 0.5) on 64 x 64, dabs 0.64 texels apart
    // and 3.2 texels wide: texel (16, 32) lies under the first dab only, (41, 32) under
    // the last only.
    for (const bool adaptive : {false, true}) {
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Hardness, 1.0f);
        stroke.brush.setValue(BrushSlot::Size, 100.0f);
        stroke.brush.setValue(BrushSlot::Spacing, 0.1f);
        stroke.brush.adaptiveFlow = adaptive;
        StrokeWalkSettings s;
        for (const vec2 p : {vec2(0.3f, 0.5f), vec2(0.605f, 0.5f)}) {
            SurfaceContact c;
            c.uv = vec4(p.x, p.y, 0, 0);
            ASSERT_TRUE(addInputPoint(stroke, InputStrokePoint(c, StrokeDynamicState{1, 1, 0}), s));
            generateStrokeOutput(stroke, s, false);
        }
        StrokeBuffer buffer(64, 64);
        finishStroke(stroke, s, buffer, 1);
        EXPECT_FLOAT_EQ(buffer.at(16, 32), 1.0f) << adaptive;
        EXPECT_NEAR(buffer.at(41, 32), adaptive ? 0.635553f : 1.0f, 1e-4) << adaptive;
    }
}

// The overlap of screen-sized dabs in screen projection is measured at their laid size,
// twice the radius; every other mode measures the radius itself.
TEST(StrokeBufferTest, AdaptiveFlowMeasuresAScreenDabAtItsLaidSize)
{
    struct Case {
        BrushProjectionMode mode;
        uint8_t sizeMode;
        float radiusFactor;
    };
    const Case cases[] = {{BrushProjectionMode::Screen, 1, 2.0f},
                          {BrushProjectionMode::Screen, 0, 1.0f},
                          {BrushProjectionMode::Tangent, 1, 1.0f}};
    for (const Case& c : cases) {
        PaintStroke stroke;
        stroke.brush.adaptiveFlow = true;
        stroke.brush.setValue(BrushSlot::Spacing, 0.1f);
        stroke.brush.projection.projectionMode = uint8_t(c.mode);
        stroke.brush.projection.sizeMode = c.sizeMode;
        stroke.paintedPoints.push_back(StrokePoint());
        StrokePoint dab;
        dab.radius = 0.05f;
        dab.flow = 1.0f;
        dab.step = vec4(0.005f, 0, 0, 0);
        EXPECT_NEAR(strokeDabFlow(stroke, dab), computeAdaptiveFlow(1.0f, 0.05f * c.radiusFactor, 0.005f, 0.1f), 1e-6f)
            << int(c.mode) << " " << int(c.sizeMode);
    }
    EXPECT_LT(computeAdaptiveFlow(1.0f, 0.1f, 0.005f, 0.1f), computeAdaptiveFlow(1.0f, 0.05f, 0.005f, 0.1f));
}

}  // namespace
}  // namespace qorv
