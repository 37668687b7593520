#include "paint/transfer/SmudgeTileStroke.h"
#include "paint/transfer/SmudgeTool.h"

#include "paint/TransferToolSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace qorv {
namespace {

// A 64 x 64 opaque tile, white left of u = 0.5 and black right of it.
std::vector<float> smudgeTestTile()
{
    std::vector<float> rgba(64 * 64 * 4, 1.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            for (int c = 0; c < 3; ++c)
                rgba[size_t(y * 64 + x) * 4 + c] = 0.0f;
    return rgba;
}

// Hard dabs of radius 0.05 every 0.01 from u0 to u1 along v = 0.5, in tile (tu, 0).
std::vector<StrokePoint> smudgeTestDrag(float u0, float u1, int tu = 0)
{
    std::vector<StrokePoint> dabs;
    const int n = int(std::round(std::fabs(u1 - u0) / 0.01f));
    for (int i = 0; i <= n; ++i) {
        StrokePoint dab;
        dab.uvPosition = vec4(float(tu) + u0 + (u1 - u0) * float(i) / float(n), 0.5f, 0, 0);
        dab.radius = 0.05f;
        dabs.push_back(dab);
    }
    return dabs;
}

float smudgeRed(const std::vector<float>& rgba, int x, int y) { return rgba[size_t(y * 64 + x) * 4]; }

TEST(SmudgeLay, PaintIsDraggedAlongTheStrokeAndNothingElseMoves)
{
    struct Case {
        const char* what;
        float u0, u1;
        int probe;         // a texel on the far side of the edge, on the stroke
        bool brighter;     // white dragged into black (else black into white)
    };
    const Case cases[] = {
        {"white dragged into black", 0.4f, 0.7f, 38, true},
        {"black dragged into white", 0.6f, 0.3f, 25, false},
    };
    const std::vector<float> before = smudgeTestTile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> rgba = before;
        ASSERT_TRUE(SmudgeTileStroke::laySmudge(smudgeTestDrag(c.u0, c.u1), UDIMTile{0, 0}, 1.0f, rgba, 64, 64));
        const float probe = smudgeRed(rgba, c.probe, 32);
        if (c.brighter)
            EXPECT_GT(probe, 0.2f) << "the black side is raised";
        else
            EXPECT_LT(probe, 0.8f) << "the white side is darkened";
        // Away from every dab (more than a radius off the stroke's line) nothing moved.
        for (int y : {0, 20, 44, 63})
            for (int x = 0; x < 64; ++x)
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(rgba[size_t(y * 64 + x) * 4 + i], before[size_t(y * 64 + x) * 4 + i]) << x << "," << y;
        // Smudging keeps the layer opaque: it moves paint, it does not thin it.
        EXPECT_EQ(rgba[size_t(32 * 64 + c.probe) * 4 + 3], 1.0f);
    }
}

// A tile transparent left of u = 0.5 and opaque black right of it; a drag from the hole
// into the paint. Dragging the painted layer alone ("Current Layer") carries the hole
// into the paint and thins it; what the layers show ("All Layers") is laid over the paint,
// which stays opaque black. Alike where what is dragged is opaque (white into black).
TEST(SmudgeLay, TheLayerSourceDecidesWhetherAHoleIsDraggedIntoThePaint)
{
    std::vector<float> hole = smudgeTestTile();
    for (size_t i = 0; i < hole.size(); i += 4)
        if (hole[i] > 0.5f)
            hole[i] = hole[i + 1] = hole[i + 2] = hole[i + 3] = 0.0f;
    struct Case {
        const char* what;
        int32_t selectFrom;
        bool holeFirst;  // else white left of the edge
        bool thinned;
    };
    const Case cases[] = {
        {"Current Layer, a hole", SelectFromCurrentLayer, true, true},
        {"All Layers, a hole", SelectFromAllLayers, true, false},
        {"Current Layer, white", SelectFromCurrentLayer, false, false},
        {"All Layers, white", SelectFromAllLayers, false, false},
    };
    std::map<int32_t, std::vector<float>> whiteSmears;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmudgeTileStroke smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setLayerSource(c.selectFrom);
        std::vector<float> rgba = c.holeFirst ? hole : smudgeTestTile();
        ASSERT_TRUE(smudge.layStroke(smudgeTestDrag(0.4f, 0.7f), UDIMTile{0, 0}, 1.0f, rgba, 64, 64));
        float least = 1.0f;
        for (int x = 32; x < 48; ++x)
            least = std::min(least, rgba[size_t(32 * 64 + x) * 4 + 3]);
        if (c.thinned)
            EXPECT_LT(least, 0.8f);
        else
            EXPECT_EQ(least, 1.0f);
        if (c.holeFirst && !c.thinned)
            for (int x = 32; x < 64; ++x)
                EXPECT_EQ(smudgeRed(rgba, x, 32), 0.0f) << "texel " << x;
        if (!c.holeFirst)
            whiteSmears[c.selectFrom] = rgba;
    }
    ASSERT_EQ(whiteSmears.size(), 2u);
    const std::vector<float>& a = whiteSmears[SelectFromCurrentLayer];
    const std::vector<float>& b = whiteSmears[SelectFromAllLayers];
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-6f) << "texel " << i / 4;
}

// The strength holds for the whole stroke: its dabs, every 0.01 with a radius of 0.05,
// overlap many times, yet no texel of the black half comes past half way to white at a
// strength of 0.5 (dab by dab at 0.5 each they went on to 0.75 and more).
TEST(SmudgeLay, TheStrengthCapsTheWholeStroke)
{
    std::vector<float> rgba = smudgeTestTile();
    ASSERT_TRUE(SmudgeTileStroke::laySmudge(smudgeTestDrag(0.4f, 0.7f), UDIMTile{0, 0}, 0.5f, rgba, 64, 64));
    float most = 0.0f;
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            most = std::max(most, smudgeRed(rgba, x, y));
    EXPECT_GT(most, 0.3f) << "white carried into the black";
    EXPECT_LE(most, 0.5f + 1e-5f);
}

TEST(SmudgeLay, DabsOutsideTheTileAStrokeOfOneDabAndBadInputChangeNothing)
{
    const std::vector<float> before = smudgeTestTile();
    struct Case {
        const char* what;
        std::vector<StrokePoint> dabs;
        float strength;
        size_t pixels;
        bool laid;
    };
    std::vector<StrokePoint> one = smudgeTestDrag(0.45f, 0.55f);
    one.resize(1);
    std::vector<StrokePoint> broken = smudgeTestDrag(0.4f, 0.7f);
    for (StrokePoint& dab : broken)
        dab.radius = NAN;
    const Case cases[] = {
        {"every dab in the next tile", smudgeTestDrag(0.4f, 0.7f, 1), 1.0f, before.size(), true},
        {"one dab: nothing to take up", one, 1.0f, before.size(), true},
        {"strength 0", smudgeTestDrag(0.4f, 0.7f), 0.0f, before.size(), true},
        {"dabs without a usable radius", broken, 1.0f, before.size(), true},
        {"strength not a number", smudgeTestDrag(0.4f, 0.7f), NAN, before.size(), false},
        {"too few pixels", smudgeTestDrag(0.4f, 0.7f), 1.0f, before.size() - 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> rgba(before.begin(), before.begin() + std::ptrdiff_t(c.pixels));
        EXPECT_EQ(SmudgeTileStroke::laySmudge(c.dabs, UDIMTile{0, 0}, c.strength, rgba, 64, 64), c.laid);
        EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), before.begin()));
    }
}


// A dab centred just past the tile's edge smudges the part of its footprint inside the
// tile (a drag up along u 1.02 takes white rows up at the tile's last columns); a dab
// that reaches nothing of it changes nothing.
TEST(SmudgeLay, ADabCentredPastTheEdgeSmudgesWhatItCoversInside)
{
    std::vector<float> rgba(64 * 64 * 4, 0.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = p[1] = p[2] = y < 32 ? 1.0f : 0.0f;
            p[3] = 1.0f;
        }
    const std::vector<float> before = rgba;
    const auto dragAt = [](float u) {
        std::vector<StrokePoint> dabs;
        for (int i = 0; i <= 20; ++i) {
            StrokePoint dab;
            dab.uvPosition = vec4(u, 0.4f + 0.01f * float(i), 0, 0);
            dab.radius = 0.05f;
            dabs.push_back(dab);
        }
        return dabs;
    };
    ASSERT_TRUE(SmudgeTileStroke::laySmudge(dragAt(1.02f), UDIMTile{0, 0}, 1.0f, rgba, 64, 64));
    EXPECT_GT(smudgeRed(rgba, 63, 34), 0.1f) << "white taken up at the last column";
    EXPECT_EQ(smudgeRed(rgba, 55, 34), 0.0f) << "beyond the footprint";
    std::vector<float> far = before;
    ASSERT_TRUE(SmudgeTileStroke::laySmudge(dragAt(1.08f), UDIMTile{0, 0}, 1.0f, far, 64, 64));
    EXPECT_TRUE(std::equal(far.begin(), far.end(), before.begin())) << "a footprint wholly past the edge";
}

// On UDIM tiles a drag from a white tile over the border into a black one, each tile
// handed over in turn as the stroke grows: with the other tile's stack a dab takes up
// the white beyond the border and lays it in the black tile; each tile from its own
// paint alone, the black tile took none.
TEST(SmudgeLay, WithTheOtherTilesStacksASmearCrossesTheBorder)
{
    const auto flat = [](float value) {
        std::vector<float> rgba(64 * 64 * 4, 1.0f);
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgba[i] = rgba[i + 1] = rgba[i + 2] = value;
        return rgba;
    };
    const std::vector<StrokePoint> drag = smudgeTestDrag(0.9f, 1.1f);
    const UDIMTile first{0, 0}, second{1, 0};
    for (const bool neighbours : {false, true}) {
        SCOPED_TRACE(neighbours);
        std::map<UDIMTile, SmudgeTileStroke> tools;
        tools[first].setSmudgeDistance(1.0f);
        tools[second].setSmudgeDistance(1.0f);
        if (neighbours)
            for (auto& [tile, tool] : tools)
                tool.setNeighbourStacks([&tools](const UDIMTile& at) -> const std::vector<float>* {
                    const auto found = tools.find(at);
                    return found == tools.end() || found->second.stack().empty() ? nullptr : &found->second.stack();
                });
        std::vector<float> white = flat(1.0f), black = flat(0.0f);
        for (size_t n = 3; n < drag.size() + 3; n += 3) {
            const std::vector<StrokePoint> sofar(drag.begin(), drag.begin() + std::ptrdiff_t(std::min(n, drag.size())));
            ASSERT_TRUE(tools[first].layStroke(sofar, first, 1.0f, white, 64, 64));
            ASSERT_TRUE(tools[second].layStroke(sofar, second, 1.0f, black, 64, 64));
        }
        // u 1.02 and 1.05 on the drag's row; beside the drag.
        for (const int x : {1, 3}) {
            if (neighbours)
                EXPECT_GT(smudgeRed(black, x, 32), 0.3f) << "the white carried over the border at " << x;
            else
                EXPECT_EQ(smudgeRed(black, x, 32), 0.0f) << x;
        }
        EXPECT_EQ(smudgeRed(black, 1, 5), 0.0f) << "away from the drag";
        EXPECT_EQ(smudgeRed(white, 60, 32), 1.0f) << "the white tile has nothing else to take up";
    }
}

// On one tile that repeats over every UV cell, a smear starting at the tile's left edge
// takes up what lies past it, the tile's right edge (it took nothing past the edge).
TEST(SmudgeLay, OnARepeatingTileASmearTakesUpThePaintAcrossTheEdge)
{
    std::vector<float> before(64 * 64 * 4, 0.0f);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            float* p = &before[size_t(y * 64 + x) * 4];
            p[0] = p[1] = p[2] = x >= 58 ? 1.0f : 0.0f;
            p[3] = 1.0f;
        }
    for (const bool repeats : {false, true}) {
        SCOPED_TRACE(repeats);
        SmudgeTileStroke smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setRepeatsTile(repeats);
        std::vector<float> rgba = before;
        ASSERT_TRUE(smudge.layStroke(smudgeTestDrag(0.02f, 0.15f), UDIMTile{0, 0}, 1.0f, rgba, 64, 64));
        for (const int x : {2, 6}) {
            if (repeats)
                EXPECT_GT(smudgeRed(rgba, x, 32), 0.2f) << "the white of the right edge carried in at " << x;
            else
                EXPECT_EQ(smudgeRed(rgba, x, 32), 0.0f) << x;
        }
        EXPECT_EQ(smudgeRed(rgba, 2, 5), 0.0f) << "away from the drag";
        EXPECT_EQ(smudgeRed(rgba, 61, 32), 1.0f) << "the right edge keeps its white";
    }
}

TEST(SmudgeLay, AStrokeHandedOverAsItGrowsEndsAsOneReplayOfAllItsDabs)
{
    const std::vector<float> before = smudgeTestTile();
    const std::vector<StrokePoint> all = smudgeTestDrag(0.4f, 0.7f);
    std::vector<float> replayed = before;
    ASSERT_TRUE(SmudgeTileStroke::laySmudge(all, UDIMTile{0, 0}, 0.8f, replayed, 64, 64));

    // Every hand-over starts from the tile as it was before the stroke.
    SmudgeTileStroke stroke;
    std::vector<float> rgba;
    for (size_t count : {size_t(1), size_t(7), size_t(8), size_t(20), all.size()}) {
        rgba = before;
        const std::vector<StrokePoint> sofar(all.begin(), all.begin() + std::ptrdiff_t(count));
        ASSERT_TRUE(stroke.layStroke(sofar, UDIMTile{0, 0}, 0.8f, rgba, 64, 64));
    }
    EXPECT_EQ(rgba, replayed);

    // Fewer dabs than already laid (a new stroke with the same object) start over.
    rgba = before;
    const std::vector<StrokePoint> start(all.begin(), all.begin() + 5);
    ASSERT_TRUE(stroke.layStroke(start, UDIMTile{0, 0}, 0.8f, rgba, 64, 64));
    std::vector<float> fresh = before;
    ASSERT_TRUE(SmudgeTileStroke::laySmudge(start, UDIMTile{0, 0}, 0.8f, fresh, 64, 64));
    EXPECT_EQ(rgba, fresh);
}

// Where the white of row 32 gives way to black: the first texel from the left darker
// than half.
int smudgeEdge(const std::vector<float>& rgba)
{
    for (int x = 0; x < 64; ++x)
        if (smudgeRed(rgba, x, 32) < 0.5f)
            return x;
    return 64;
}

// "Smudge Distance" sets how far each dab drags what it takes up: 1 carries it the whole
// step from the dab before, 0 not at all. White dragged into black from u 0.4 to 0.7
// (25.6 to 44.8 texels, 0.64 a step, dabs 3.2 texels wide): at 1 the edge rides along to
// the last dab, at 0.5 it falls behind after 6.4 / 0.32 steps (about 6.4 texels on), at 0
// nothing moves.
TEST(SmudgeLay, SmudgeDistanceSetsHowFarPaintIsDragged)
{
    const std::vector<float> before = smudgeTestTile();
    ASSERT_EQ(smudgeEdge(before), 32);
    struct Case {
        float distance;
        int edgeMin, edgeMax;
    };
    const Case cases[] = {{0.0f, 32, 32}, {0.25f, 33, 35}, {0.5f, 36, 40}, {1.0f, 44, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        SmudgeTileStroke smudge;
        smudge.setSmudgeDistance(c.distance);
        std::vector<float> rgba = before;
        ASSERT_TRUE(smudge.layStroke(smudgeTestDrag(0.4f, 0.7f), UDIMTile{0, 0}, 1.0f, rgba, 64, 64));
        const int edge = smudgeEdge(rgba);
        EXPECT_GE(edge, c.edgeMin);
        EXPECT_LE(edge, c.edgeMax);
        if (c.distance == 0.0f) {
            EXPECT_EQ(rgba, before) << "a dab taking up its own place changes nothing";
        }
    }
    // Out of range or not a number: kept within 0 to 1, a NaN leaves the setting.
    SmudgeTileStroke smudge;
    smudge.setSmudgeDistance(7.0f);
    EXPECT_EQ(smudge.smudgeDistance(), 1.0f);
    smudge.setSmudgeDistance(-1.0f);
    EXPECT_EQ(smudge.smudgeDistance(), 0.0f);
    smudge.setSmudgeDistance(NAN);
    EXPECT_EQ(smudge.smudgeDistance(), 0.0f);
    // A smudge made after the user set the slider takes the setting.
    SmudgeToolSettings::shared().smudgeDistance = 0.25f;
    EXPECT_EQ(SmudgeTileStroke().smudgeDistance(), 0.25f);
    SmudgeToolSettings::shared() = SmudgeToolSettings();
    EXPECT_EQ(SmudgeTileStroke().smudgeDistance(), 0.5f);
}

// A dab's fade is the length its copy walked to it over the copy's whole length.
TEST(SmudgeAlphaTest, EachDabsFadeIsItsShareOfItsCopysStroke)
{
    struct Dab {
        float x, y;
        int32_t copy;
    };
    const float nan = std::nanf("");
    const struct {
        const char* what;
        std::vector<Dab> dabs;
        size_t count;
        std::vector<float> fades;
    } cases[] = {
        {"none", {}, 0, {}},
        {"one dab", {{0.3f, 0.2f, 0}}, 1, {0.0f}},
        {"even steps", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 5, {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}},
        {"uneven steps, in 3D length", {{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 9, 0}}, 4, {0.0f, 0.5f, 0.5f, 1.0f}},
        {"the stroke so far", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, 3, {0.0f, 0.5f, 1.0f}},
        {"count past the dabs", {{0, 0, 0}, {2, 0, 0}}, 9, {0.0f, 1.0f}},
        {"standing still", {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}, 3, {0.0f, 0.0f, 0.0f}},
        {"copies apart", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 3, 1}, {2, 0, 0}, {0, 4, 1}}, 6,
         {0.0f, 0.0f, 0.5f, 0.75f, 1.0f, 1.0f}},
        {"a position that is no number walks nothing", {{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}}, 3, {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StrokePoint> dabs;
        for (const Dab& d : c.dabs) {
            StrokePoint p;
            p.position = vec4(d.x, d.y, 0.0f, 1.0f);
            p.symmetryCopy = d.copy;
            dabs.push_back(p);
        }
        const std::vector<float> got = SmudgeTool::strokeFades(dabs, c.count);
        ASSERT_EQ(got.size(), c.fades.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.fades[i], 1e-6f) << "dab " << i;
    }
}

// The alpha's dab values follow the fade through the brush's links at full pressure and
// tilt; the opacity's part goes to the flow, as the stroke's dabs carry it.
TEST(SmudgeAlphaTest, AlphaDabsTakeTheirValuesAtTheirFade)
{
    PaintStroke stroke;
    stroke.brush.flow.value = 1.0f;
    stroke.brush.flow.pressureMode = BrushLinkFade;
    stroke.brush.hardness.value = 0.8f;
    stroke.brush.hardness.pressureMode = BrushLinkPressure;
    stroke.brush.opacity.value = 0.5f;
    EXPECT_TRUE(stroke.brush.hasDynamicParameters());
    StrokePoint laid;
    laid.flow = 0.9f;
    laid.hardness = 0.1f;  // laid at a light pressure
    for (const auto& [fade, flow] : std::vector<std::pair<float, float>>{{0.0f, 1.0f}, {0.25f, 0.75f}, {1.0f, 0.0f}}) {
        const StrokePoint again = SmudgeTool::alphaDab(stroke, laid, fade, 0.0f, 1.0f);
        EXPECT_NEAR(again.flow, flow, 1e-6f) << fade;
        EXPECT_NEAR(again.hardness, 0.8f, 1e-6f) << "full pressure";
    }
    // A pressure link alone is no fade dynamics.
    stroke.brush.flow.pressureMode = BrushLinkPressure;
    EXPECT_FALSE(stroke.brush.hasDynamicParameters());
}

// A dab's smear strength from its flow and the stroke's spacing: without fade links the
// curve 1 - (1 - f)^(s / (1 + s)) (a fixed exponent at spacings of at most 0.01); with the
// opacity's or the flow's fade link, in either slot, the adaptive flow of dabs
// max(0.01, s) x 2 radii apart (five times the share of a dab's disc the one before leaves
// uncovered, at most 1). Expected values worked from those forms in double precision (the
// lens area is a difference of near values in float).
TEST(SmudgeFlowTest, TheDabsFlowFollowsTheSpacingCurveOrTheAdaptiveFlowUnderFade)
{
    enum Link { None, OpacityValue, OpacityJitter, FlowValue, FlowJitter, PressureOnly };
    struct Case {
        Link link;
        float flow, spacing, expected;
    };
    const std::vector<Case> cases = {
        {None, 0.5f, 0.2f, 0.1091013f},      // 1 - 0.5^(1/6)
        {None, 0.5f, 0.005f, 0.0068393f},    // exponent 0.00990099
        {None, 0.5f, 0.01f, 0.0068393f},     // 0.01 itself takes the fixed exponent
        {None, 0.9f, 1.0f, 0.6837722f},      // 1 - 0.1^(1/2)
        {None, 1.0f, 0.3f, 1.0f},
        {None, 0.0f, 0.3f, 0.0f},
        {None, -0.2f, 0.3f, 0.0f},           // f itself, as a strength 0
        {PressureOnly, 0.5f, 0.2f, 0.1091013f},
        {OpacityValue, 1.0f, 0.005f, 0.0636609f},   // dabs 0.02 radii apart
        {OpacityJitter, 1.0f, 0.0f, 0.0636609f},
        {FlowValue, 0.8f, 0.05f, 0.2545418f},        // 0.1 radii apart
        {FlowJitter, 0.5f, 0.5f, 0.5f},              // one radius apart: capped at the flow
    };
    for (const Case& c : cases) {
        BrushPreset brush;
        switch (c.link) {
        case OpacityValue: brush.opacity.pressureMode = BrushLinkFade; break;
        case OpacityJitter: brush.opacity.jitterPressureMode = BrushLinkFade; break;
        case FlowValue: brush.flow.pressureMode = BrushLinkFade; break;
        case FlowJitter: brush.flow.jitterPressureMode = BrushLinkFade; break;
        case PressureOnly: brush.flow.pressureMode = BrushLinkPressure; break;
        case None: break;
        }
        StrokePoint dab;
        dab.flow = c.flow;
        dab.radius = 0.05f;
        EXPECT_NEAR(SmudgeTool::computeSplotFlow(brush, dab, c.spacing), c.expected, 1e-5f)
            << "link " << int(c.link) << " flow " << c.flow << " spacing " << c.spacing;
    }
}

TEST(SmudgeScheduleTest, EachCopyPaintsItsQueueForItsShareOfTwentyMilliseconds)
{
    // A fake clock: every batch painted takes 2 ms.
    double clock = 0.0;
    const auto now = [&clock] { return clock; };
    struct Case {
        const char* what;
        int copies;
        size_t queued;
        bool paintedBefore;
        int batches;      // painted within the share
        size_t left;      // splots still queued
        bool composite;
    };
    const Case cases[] = {
        {"one copy: 20 ms, ten batches", 1, 50, true, 10, 40, false},
        {"three copies: 6.7 ms each, four batches", 3, 50, true, 4, 46, false},
        {"the first step takes two splots", 3, 50, false, 4, 45, false},
        {"a queue emptied asks for a composite", 1, 3, true, 3, 0, true},
        {"a lone first splot waits for its pair", 1, 1, false, 0, 1, false},
        {"an empty queue paints nothing", 1, 0, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmudgeTool::QueueShare share;
        share.queued = c.queued;
        share.paintedBefore = c.paintedBefore;
        std::vector<size_t> counts;
        EXPECT_TRUE(SmudgeTool::paintQueueShare(share, c.copies, now, [&](size_t count) {
            counts.push_back(count);
            clock += 2.0;
            return true;
        }));
        EXPECT_EQ(share.batches, c.batches);
        EXPECT_EQ(int(counts.size()), c.batches);
        EXPECT_EQ(share.queued, c.left);
        EXPECT_EQ(share.mCompositeRequested, c.composite);
        if (!c.paintedBefore && !counts.empty()) {
            EXPECT_EQ(counts.front(), 2u);
        }
    }
    // Past 100 splots taken a composite is asked for even with splots left; a failed paint
    // makes the share fail.
    SmudgeTool::QueueShare share;
    share.queued = 10;
    share.paintedBefore = true;
    share.mSplotsTaken = 100;
    EXPECT_FALSE(SmudgeTool::paintQueueShare(share, 1, now, [&](size_t) {
        clock += 30.0;
        return false;
    }));
    EXPECT_TRUE(share.mCompositeRequested);
    EXPECT_EQ(share.queued, 9u);
}

TEST(SmudgeScheduleTest, ASplotKeepsItsStickerWhileItStaysInTheMargin)
{
    const float h = 0.1f;
    const float margin = SmudgeTool::stickerMargin(h, 0.05f);
    EXPECT_FLOAT_EQ(margin, 0.2f) << "2 h spacing 20";
    // Reach 0.5 margin / (margin + h) = 1/3 of the sticker square from its centre.
    struct Case {
        const char* what;
        bool painted, sameIsland, complete, inSticker;
        vec2 offset;
        bool fresh;
    };
    const Case cases[] = {
        {"the first splot", false, true, true, true, {0, 0}, true},
        {"near the centre", true, true, true, true, {0.1f, 0.1f}, false},
        {"just inside the margin", true, true, true, true, {0.33f, 0.0f}, false},
        {"past the margin", true, true, true, true, {0.25f, 0.25f}, true},
        {"another island", true, false, true, true, {0, 0}, true},
        {"a side incomplete", true, true, false, true, {0, 0}, true},
        {"the start triangle outside the sticker", true, true, true, false, {0, 0}, true},
        {"an offset that is no number", true, true, true, true, {std::nanf(""), 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SmudgeTool::needsNewSticker(c.painted, c.sameIsland, c.complete, c.inSticker, c.offset, margin, h),
                  c.fresh);
    }
}

TEST(SmudgeScheduleTest, TheFirstPointIsHandedOverToTheStepThatFollowsIt)
{
    const auto at = [](float x, float spacing = 0.0f) {
        StrokePoint p;
        p.position = vec4(x, 0, 0, 1);
        p.transferSpacing = spacing;
        return p;
    };
    SmudgeTool::FirstPointHandOver handOver;
    std::vector<StrokePoint> none;
    EXPECT_FALSE(handOver.take(none)) << "nothing to keep yet";
    EXPECT_TRUE(handOver.mFirstPointPending);

    std::vector<StrokePoint> first = {at(1, 0.25f), at(2)};
    EXPECT_FALSE(handOver.take(first)) << "the first call only keeps the first point";
    EXPECT_TRUE(handOver.mFirstPointSaved);
    EXPECT_EQ(first.size(), 2u) << "the list is left as it was";

    std::vector<StrokePoint> without = {at(5), at(6)};
    EXPECT_FALSE(handOver.take(without)) << "waits for the kept point's position";
    EXPECT_EQ(without.size(), 2u);

    std::vector<StrokePoint> later = {at(0.5f), at(1), at(2), at(3)};
    ASSERT_TRUE(handOver.take(later));
    ASSERT_EQ(later.size(), 4u) << "the point before the kept one dropped, the kept one in front";
    EXPECT_FLOAT_EQ(later[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(later[0].transferSpacing, 0.25f);
    EXPECT_FLOAT_EQ(later[1].position.x, 1.0f);
    EXPECT_EQ(later[1].transferMark, 1) << "the matching point becomes a dab";
    EXPECT_FLOAT_EQ(later[1].transferSpacing, 0.25f);
    EXPECT_FLOAT_EQ(later[2].position.x, 2.0f);
    EXPECT_FALSE(handOver.mFirstPointSaved);

    std::vector<StrokePoint> after = {at(7)};
    EXPECT_TRUE(handOver.take(after)) << "once handed over, points go straight on";
    EXPECT_EQ(after.size(), 1u);
}

}  // namespace
}  // namespace qorv
