#include "spline/tools/VPSplineTools.h"

#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Projector.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

using Tile = VPToolSplineTile;

// A straight strip along x: one segment a unit, the given tiles as (first segment, start,
// last segment, end).
struct StraightStrip {
    StraightStrip(int32_t segmentCount, std::initializer_list<DSpline::Path::TextureTile> tiles, bool looped = false)
    {
        path.width = 0.5f;
        path.looped = looped;
        path.textureTiles = tiles;
        for (int32_t s = 0; s < segmentCount; ++s) {
            SplineSDFSegment seg;
            seg.start = vec3(float(s), 0.0f, 0.0f);
            seg.end = vec3(float(s + 1), 0.0f, 0.0f);
            seg.startSide = seg.endSide = vec3(0.0f, 1.0f, 0.0f);
            segments.push_back(seg);
        }
    }
    DSpline::Path path;
    std::vector<SplineSDFSegment> segments;
};

DSpline::Path::TextureTile tileOf(int32_t first, float start, int32_t last, float end)
{
    DSpline::Path::TextureTile t;
    t.firstSegment = first;
    t.startT = start;
    t.lastSegment = last;
    t.endT = end;
    return t;
}

// The pointer finds the tile holding the nearest point of the strip within half its
// width; beside the hovered tile a neighbour wins over a farther tile, and on a looped
// strip the neighbours wrap.
TEST(VPToolSplineTileRules, TheTileUnderThePointerIsTheOneHoldingTheNearestPoint)
{
    const StraightStrip strip(4, {tileOf(0, 0.0f, 1, 0.5f), tileOf(1, 0.5f, 2, 1.0f), tileOf(3, 0.0f, 3, 1.0f)});
    struct Case {
        vec4 at;
        int32_t hovered;
        int32_t tile;
    };
    for (const Case& c : {Case{vec4(0.3f, 0.1f, 0, 1), -1, 0}, Case{vec4(1.25f, -0.2f, 0, 1), -1, 0},
                          Case{vec4(1.75f, 0.0f, 0, 1), -1, 1}, Case{vec4(2.9f, 0.0f, 0, 1), -1, 1},
                          Case{vec4(3.5f, 0.1f, 0, 1), 2, 2}, Case{vec4(1.75f, 0.0f, 0, 1), 0, 1},
                          // Farther than half the width from the strip, or past its end.
                          Case{vec4(1.5f, 0.3f, 0, 1), -1, -1}, Case{vec4(4.3f, 0.0f, 0, 1), 1, -1}}) {
        EXPECT_EQ(Tile::findTile(strip.path, strip.segments, c.at, c.hovered), c.tile)
            << c.at.x << ", " << c.at.y << " hovered " << c.hovered;
    }
    // A looped strip: from the first tile the last is a neighbour.
    const StraightStrip loop(3, {tileOf(0, 0.0f, 0, 1.0f), tileOf(1, 0.0f, 1, 1.0f), tileOf(2, 0.0f, 2, 1.0f)}, true);
    EXPECT_EQ(Tile::findTile(loop.path, loop.segments, vec4(2.5f, 0.0f, 0, 1), 0), 2);
    EXPECT_EQ(Tile::findTile(loop.path, loop.segments, vec4(2.5f, 0.0f, 0, 1), -1), 2);
    const StraightStrip empty(0, {});
    EXPECT_EQ(Tile::findTile(empty.path, empty.segments, vec4(0, 0, 0, 1), -1), -1);
}

// Which buttons show over which tile: caps only step their variation, an atlas of one
// middle row has no row arrows, one of one column no variation arrows, and with neither
// nothing shows at all.
TEST(VPToolSplineTileRules, ButtonsShowOnlyWhereTheyCanChangeSomething)
{
    const StraightStrip open(4, {tileOf(0, 0, 0, 1), tileOf(1, 0, 1, 1), tileOf(2, 0, 2, 1), tileOf(3, 0, 3, 1)});
    const StraightStrip looped(4, {tileOf(0, 0, 0, 1), tileOf(1, 0, 1, 1), tileOf(2, 0, 2, 1), tileOf(3, 0, 3, 1)},
                               true);
    struct Case {
        const DSpline::Path* path;
        Tile::Atlas atlas;
        int32_t tile;
        bool move, next, previous, previousVariation, nextVariation;
    };
    const Case cases[] = {
        {&open.path, {1, 0, false}, 1, false, false, false, false, false},
        {&open.path, {2, 0, false}, 1, true, false, false, true, true},
        {&open.path, {1, 2, false}, 1, true, true, true, false, false},
        {&open.path, {3, 2, false}, 2, true, true, true, true, true},
        // Caps of an open strip, and of a looped one only with its ends kept.
        {&open.path, {3, 2, false}, 0, false, false, false, true, true},
        {&open.path, {3, 2, false}, 3, false, false, false, true, true},
        {&looped.path, {3, 2, false}, 0, true, true, true, true, true},
        {&looped.path, {3, 2, true}, 3, false, false, false, true, true},
        {&open.path, {3, 2, false}, 4, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tile " + std::to_string(c.tile) + " V " + std::to_string(c.atlas.variations) + " M " +
                     std::to_string(c.atlas.features) + (c.path->looped ? " looped" : " open"));
        EXPECT_EQ(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::Move), c.move);
        EXPECT_EQ(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::NextTile), c.next);
        EXPECT_EQ(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::PreviousTile), c.previous);
        EXPECT_EQ(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::PreviousVariation), c.previousVariation);
        EXPECT_EQ(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::NextVariation), c.nextVariation);
        EXPECT_FALSE(Tile::buttonShown(*c.path, c.atlas, c.tile, Tile::None));
    }
}

// The arrows cycle the middle rows 1 to M + 1 and the variations 0 to V - 1 both ways;
// a cap keeps its row (-1) and steps only its variation; the slot's flags stay.
TEST(VPToolSplineTileRules, ArrowsCycleTheMiddleRowsAndTheVariations)
{
    const Tile::Atlas atlas{3, 2, false};
    const auto id = [](int32_t row, int32_t variation, int32_t flags = 1) {
        SplineTileID t;
        t.column = row;
        t.row = variation;
        t.flags = flags;
        return t;
    };
    struct Case {
        SplineTileID from;
        Tile::Button button;
        bool cap;
        int32_t row, variation;
    };
    const Case cases[] = {
        {id(1, 0), Tile::NextTile, false, 2, 0},
        {id(3, 0), Tile::NextTile, false, 1, 0},        // m + 1 wraps to 1
        {id(1, 0), Tile::PreviousTile, false, 3, 0},    // 1 wraps to m + 1
        {id(-1, 0, 0), Tile::NextTile, false, 2, 0},    // an automatic slot counts as row 1
        {id(2, 2), Tile::NextVariation, false, 2, 0},   // V - 1 wraps to 0
        {id(2, 0), Tile::PreviousVariation, false, 2, 2},
        {id(0, 0), Tile::NextVariation, true, -1, 1},   // a cap: row -1, variation stepped
        {id(0, 1), Tile::NextTile, true, -1, 1},
    };
    for (const Case& c : cases) {
        const SplineTileID out = Tile::steppedTile(c.from, c.button, atlas, c.cap);
        EXPECT_EQ(out.column, c.row) << "from row " << c.from.column << " button " << int(c.button);
        EXPECT_EQ(out.row, c.variation) << "from variation " << c.from.row << " button " << int(c.button);
        EXPECT_EQ(out.flags, c.from.flags);
    }
    // A one-row, one-column atlas cannot step anywhere.
    const SplineTileID same = Tile::steppedTile(id(1, 0), Tile::NextVariation, Tile::Atlas{1, 0, false}, false);
    EXPECT_EQ(same.column, 1);
    EXPECT_EQ(same.row, 0);
    EXPECT_EQ(Tile::buttonOffset(Tile::NextTile).y, 20.0f);
    EXPECT_EQ(Tile::buttonOffset(Tile::PreviousVariation).x, -20.0f);
}

// The tool on a vector layer whose strip is laid out by hand (four tiles, caps at both
// ends), so the presses need no viewport.
class TileToolOnLayer : public VPToolSplineTile {
public:
    explicit TileToolOnLayer(EffectSpline* layer) : mLayer(layer) {}
    SplineDelegate* getDelegate(Viewport*) const override { return mLayer; }
    // A camera of 100 pixels a unit looking down at the strip's plane.
    vec4 toPixelSpace(Viewport*, const vec4& p, bool) const override { return vec4(p.x * 100.0f, p.y * 100.0f, 0, 1); }
    PixelSample sampleViewport(Viewport*, const vec4& pixel) override
    {
        PixelSample sample;
        sample.position = vec4(pixel.x / 100.0f, pixel.y / 100.0f, 0.0f, 1.0f);
        return sample;
    }

private:
    EffectSpline* mLayer;
};

class VPToolSplineTileLayer : public test::ViewportFixture {
protected:
    VPToolSplineTileLayer()
    {
        effect.style().surface.projector.mode = Projector::TileStrip;
        effect.style().surface.projector.tileStrip.variations = 3;
        effect.style().surface.projector.tileStrip.features = 2;
        SplineBase& spline = *effect.getSpline();
        spline.addShape().points.resize(2);
        effect.selectShape(0, false, false);
        History::getAndClearHint();
    }
    ~VPToolSplineTileLayer() override { History::getAndClearHint(); }
    // The shape's strip as the spline lays it out from a straight run (the layer's own
    // rebuild after an edit may replace it: laid out again before every press).
    const DSpline::Path& layOut()
    {
        SplineBase& spline = *effect.getSpline();
        spline.discretized.clearPaths();
        std::vector<DSpline::Point> run(18);
        for (int k = 0; k < 2; ++k) {
            run[size_t(k)].position = vec4(float(k), 0.5f, 0.0f, 1.0f);
            run[size_t(k)].curveT = float(k);
            run[size_t(k)].kind = 3;
        }
        DiscretizedSpline::BuildParams params;
        // (M + 3) / (width V) tiles a unit of length: four.
        params.width = 5.0f / 12.0f;
        spline.discretized.addPaths(run.data(), 2, false, true, 0, 0, params);
        DSpline::Path& path = spline.discretized.getPaths()[0];
        spline.discretized.buildFinalSegmentsForShape(0, &spline);
        params.spline = &spline;
        params.tileStrip.variations = 3;
        params.tileStrip.features = 2;
        params.tileStripMode = true;
        spline.discretized.generateTileSequenceForShape(path, params);
        return path;
    }
    SplineTileID stored(int32_t slot) const { return effect.getSpline()->findTextureTile(0, slot, 4); }
    bool press(Tile& tool, int32_t tile, Tile::Button button)
    {
        tool.hoveredTile.shape = 0;
        tool.hoveredTile.tile = tile;
        tool.hoveredButton = button;
        const bool handled = tool.VPMouseDown(nullptr, vec4(0, 0, 0, 1), 1, false);
        tool.VPMouseUp(nullptr);
        return handled;
    }

    EffectSpline effect;
};

// A press on an arrow first fixes the cell the slot shows, then steps it, as one "Edit
// Tile"; a cap steps only its variation; a press on a tile without a button is left to
// the shape tools.
TEST_F(VPToolSplineTileLayer, ArrowPressesStoreTheSteppedCellForThePressedSlot)
{
    TileToolOnLayer tool(&effect);
    EXPECT_FALSE(tool.pointEditing);
    EXPECT_FALSE(tool.handlesEditable);
    EXPECT_FALSE(tool.roundingAvailable());
    EXPECT_FALSE(tool.transformsAvailable());
    ASSERT_EQ(layOut().textureTiles.size(), 4u);
    const uint32_t shown = layOut().textureTiles[1].tileCode;
    ASSERT_TRUE(press(tool, 1, Tile::NextVariation));
    // Slot 1 keeps the row it showed and takes the next variation.
    EXPECT_EQ(stored(1).column, int32_t(shown % 256u));
    EXPECT_EQ(stored(1).row, int32_t(shown / 256u + 1) % 3);
    EXPECT_EQ(stored(1).flags, 1);
    EXPECT_EQ(History::getAndClearHint(), "Edit Tile");
    layOut();
    const int32_t row = stored(1).column;
    ASSERT_TRUE(press(tool, 1, Tile::NextTile));
    EXPECT_EQ(stored(1).column, row % 3 + 1) << "the middle rows 1 to 3 cycle";
    // The automatic cells follow the stored ones: read the cap's before the press.
    const uint32_t cap = layOut().textureTiles[0].tileCode;
    ASSERT_TRUE(press(tool, 0, Tile::NextVariation));
    EXPECT_EQ(stored(0).column, -1) << "a cap keeps its row";
    EXPECT_EQ(stored(0).row, int32_t(cap / 256u + 1) % 3);
    layOut();
    EXPECT_FALSE(press(tool, 2, Tile::None)) << "a press on a tile without a button";
    tool.hoveredTile.tile = 1;
    tool.hoveredButton = Tile::NextTile;
    EXPECT_FALSE(tool.VPMouseDown(nullptr, vec4(0, 0, 0, 1), 3, false)) << "the right button";
    EXPECT_EQ(stored(2).column, -1) << "nothing stored for it";
}

// The buttons sit 20 pixels off the hovered tile's centre in a 3D viewport, past the
// end of a short tile: moving onto one keeps its tile hovered, so the press steps that
// tile and not the one under the button.
TEST_F(VPToolSplineTileLayer, TheHoveredTilesButtonsCanBeReachedOverTheNextTile)
{
    makeContainer(300.0f, 200.0f);
    auto* view = dynamic_cast<ViewportScene*>(viewport("viewport0"));
    ASSERT_NE(view, nullptr);
    TileToolOnLayer tool(&effect);
    ASSERT_EQ(layOut().textureTiles.size(), 4u);
    const vec4 centre = tool.toPixelSpace(view, vec4(0.375f, 0.5f, 0, 1), false);
    tool.VPMouseMove(view, centre);
    ASSERT_EQ(tool.hoveredTile.tile, 1);
    const vec4 next = tool.getScreenPosForButton(view, Tile::NextVariation);
    EXPECT_NEAR(next.x, centre.x + 20.0f, 1e-3f);
    EXPECT_NEAR(next.y, centre.y, 1e-3f);
    const vec4 up = tool.getScreenPosForButton(view, Tile::NextTile);
    EXPECT_NEAR(up.y, centre.y + 20.0f, 1e-3f);
    EXPECT_EQ(tool.getScreenPosForButton(nullptr, Tile::NextTile).w, -1.0f) << "no button outside a 3D viewport";
    // The next variation's button lies over tile 2.
    tool.VPMouseMove(view, vec4(next.x - 2.0f, next.y, 0, 1));
    EXPECT_EQ(tool.hoveredTile.tile, 1);
    EXPECT_EQ(tool.hoveredButton, Tile::NextVariation);
    // Off every button, the tile under the pointer is hovered again.
    tool.VPMouseMove(view, vec4(centre.x + 30.0f, centre.y - 14.0f, 0, 1));
    EXPECT_EQ(tool.hoveredTile.tile, 2);
    // A one-row, one-column atlas shows no button at all.
    effect.style().surface.projector.tileStrip.variations = 1;
    effect.style().surface.projector.tileStrip.features = 0;
    for (int32_t b = Tile::Move; b <= Tile::NextVariation; ++b)
        EXPECT_EQ(tool.getScreenPosForButton(view, Tile::Button(b)).w, -1.0f) << b;
}

}  // namespace
}  // namespace qorv
