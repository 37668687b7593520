/*
 * Checks the tube stroke helpers with small hand-built input: committing dabs, laying one spline
 * path per symmetric copy, choosing shader defines for a projection, drawing seeds, and packing
 * the segment lookup. Dabs come from one helper and build parameters from another, so a test
 * states just the positions, radii and widths it cares about. Paths are built before anything is
 * read from a spline, and the tile strip test adds layout, seeds and lookup on top in that order.
 * Expected values are worked out by hand or taken from a simpler run, such as a stroke without
 * symmetry.
 */
#include "paint/StrokeTube.h"

#include "paint/BrushSymmetrySettings.h"
#include "paint/PaintStroke.h"
#include "paint/StrokePoint.h"
#include "paint/StrokeTubePaint.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qorv;

namespace {

// Position has w 1 and direction and normal w 0, so a symmetry transform can translate the point
// while leaving the two vectors free of translation.
StrokePoint tubeDab(float x, float y, float radius)
{
    StrokePoint p;
    p.surfacePosition = vec4(x, y, 0.5f, 1.0f);
    p.position = p.surfacePosition;
    p.direction = vec4(1, 0, 0, 0);
    p.normal = vec4(0, 0, 1, 0);
    p.radius = radius;
    return p;
}

DiscretizedSpline::BuildParams tubeParams(float width)
{
    DiscretizedSpline::BuildParams params;
    params.width = width;
    params.useLookup = false;
    return params;
}

}  // namespace

TEST(StrokeTube, WidthCommitAndResolution)
{
    EXPECT_FLOAT_EQ(tubeWidth(50.0f, 2.0f), 0.1f);
    // Bad input must give exactly zero. A NaN that leaked through would fail here too, as NaN
    // equals nothing.
    EXPECT_EQ(tubeWidth(-1.0f, 1.0f), 0.0f);
    EXPECT_EQ(tubeWidth(NAN, 1.0f), 0.0f);

    PaintStroke stroke;
    stroke.paintedPoints.clear();
    stroke.newPoints.clear();
    // With nothing new to commit, the result is just the second argument; with a new dab waiting,
    // it is true even when that argument is false.
    EXPECT_FALSE(commitTubePoints(stroke, false));
    EXPECT_TRUE(commitTubePoints(stroke, true));
    stroke.paintedPoints.push_back(tubeDab(0, 0, 0.01f));
    stroke.newPoints.push_back(tubeDab(1, 0, 0.02f));
    EXPECT_TRUE(commitTubePoints(stroke, false));
    ASSERT_EQ(stroke.paintedPoints.size(), 2u);
    EXPECT_FLOAT_EQ(stroke.paintedPoints[1].radius, 0.02f);
    EXPECT_TRUE(stroke.newPoints.empty());

    uint32_t w = 0, h = 0;
    tubeResolution({}, w, h);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(h, 512u);
    // Each axis takes its own maximum, so the result mixes entries: 2048 from the first, 4096 from
    // the second. The entry with a NaN width raises neither, despite its height of 1e9.
    tubeResolution({vec2(2048, 256), vec2(1024, 4096), vec2(NAN, 1e9f)}, w, h);
    EXPECT_EQ(w, 2048u);
    EXPECT_EQ(h, 4096u);
}

TEST(StrokeTube, EachSymmetricCopyGetsItsOwnMirroredPathAndARunningSegmentCount)
{
    // A bent stroke, so that path building keeps its corner and a copy has two segments.
    const std::vector<StrokePoint> dabs = {tubeDab(0.1f, 0.1f, 0.01f), tubeDab(0.3f, 0.1f, 0.01f),
                                           tubeDab(0.5f, 0.1f, 0.02f), tubeDab(0.5f, 0.3f, 0.02f),
                                           tubeDab(0.5f, 0.5f, 0.02f)};
    const float width = 0.02f;
    BrushSymmetrySettings off;
    DiscretizedSpline one;
    const std::vector<int32_t> single = buildTubePaths(dabs, off, width, tubeParams(width), one, false);
    ASSERT_EQ(single.size(), 1u);
    ASSERT_EQ(one.getPaths().size(), 1u);
    // A path of n points has n - 1 segments. The count is read from the unmirrored run because
    // path building decides how many points survive.
    const int32_t perCopy = int32_t(one.getPaths()[0].points.size()) - 1;
    EXPECT_GE(perCopy, 2);
    EXPECT_EQ(single[0], perCopy);
    // The width factor is 2 x radius / width: 1 for the first dab.
    EXPECT_NEAR(one.getPaths()[0].points.front().weight, 1.0f, 1e-5f);

    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    mirror.type = BrushSymmetrySettings::Mirror;
    ASSERT_EQ(mirror.getCount(), 2);
    DiscretizedSpline two;
    const std::vector<int32_t> counts = buildTubePaths(dabs, mirror, width, tubeParams(width), two, false);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], perCopy);
    EXPECT_EQ(counts[1], 2 * perCopy);  // running totals, not per copy
    ASSERT_EQ(two.getPaths().size(), 2u);
    const vec4 own = two.getPaths()[0].points.front().position;
    const vec4 copy = two.getPaths()[1].points.front().position;
    // The copy is compared with the stroke's own built point put through the transform of copy 1,
    // so the check doesn't depend on which plane the mirror uses.
    const vec4 expected = mirror.getPreTransform(1).mulPoint(own);
    EXPECT_NEAR(copy.x, expected.x, 1e-5f);
    EXPECT_NEAR(copy.y, expected.y, 1e-5f);
    EXPECT_NEAR(copy.z, expected.z, 1e-5f);
    // Without this, a transform that moved nothing would pass the three comparisons above.
    EXPECT_GT(std::fabs(copy.x - own.x) + std::fabs(copy.y - own.y) + std::fabs(copy.z - own.z), 0.1f);

    // A preload lays one three-point path whatever the stroke holds.
    DiscretizedSpline preload;
    // The mirror is still on here, yet there is one path and one count, and that count is 0
    // although the path has three points.
    EXPECT_EQ(buildTubePaths(dabs, mirror, width, tubeParams(width), preload, true), std::vector<int32_t>{0});
    EXPECT_EQ(preload.getPaths().size(), 1u);
    // One dab makes no path and no segment.
    DiscretizedSpline lone;
    EXPECT_EQ(buildTubePaths({dabs[0]}, off, width, tubeParams(width), lone, false), std::vector<int32_t>{0});
}

TEST(StrokeTube, TheSurfacesProjectionChoosesTheFillAndItsDefines)
{
    namespace P = TubeProjection;
    // The first three fields are the input; the rest are what must come out.
    struct Case {
        int32_t method;
        bool overlap;
        int32_t maskAlign;
        bool overlapComposite;
        int32_t maskOff;
        int32_t fill;
        bool meshes;
        std::vector<std::string> defines;
    };
    // Overlap alone is not enough for compositing: UV and TriPlanar ask for it and don't get it,
    // FitToSpline does. Mask alignment 0 leaves the projected mask on for UV and TriPlanar, but
    // FitToSpline and TileStrip turn it off regardless. UV is filled as FitToSpline and told apart
    // by its extra define.
    const Case cases[] = {
        {P::UV, true, 0, false, 0, P::FitToSpline, true, {"USE_PROJECTED_MASK", "SPLINE_MATERIAL_UV_PROJECTION"}},
        {P::FitToBrush, false, 1, false, 1, P::FitToBrush, false, {}},
        {P::FitToSpline, true, 0, true, 1, P::FitToSpline, true, {"SPLINE_OVERLAP_COMPOSITE"}},
        {P::TileStrip, false, 0, false, 1, P::TileStrip, true, {"SPLINE_TILE_STRIP"}},
        {P::TriPlanar, true, 0, false, 0, P::TriPlanar, true, {"USE_PROJECTED_MASK"}},
        {P::Planar, false, 1, false, 1, P::Planar, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const TubeFillOptions o = tubeFillOptions(c.method, c.overlap, c.maskAlign);
        EXPECT_EQ(o.overlapComposite, c.overlapComposite);
        EXPECT_EQ(o.projectedMaskOff, c.maskOff);
        EXPECT_EQ(o.fillProjection, c.fill);
        EXPECT_EQ(o.drawsMeshes, c.meshes);
        TubeDefineInputs in;
        in.method = c.method;
        in.options = o;
        EXPECT_EQ(tubeDefines(in), c.defines);
    }
    // The stencil's defines come first; a per-copy stencil only for several copies in
    // the viewport.
    TubeDefineInputs in;
    in.stencil = true;
    in.symmetryCount = 3;
    in.contourAmplitude = 0.5f;
    in.alphaTexture = true;
    in.method = P::FitToSpline;
    in.options = tubeFillOptions(P::FitToSpline, true, 0);
    EXPECT_EQ(tubeDefines(in), (std::vector<std::string>{"USE_STENCIL", "SYMMETRY_COUNT=3", "PER_SPLOT_STENCIL",
                                                          "SPLINE_CONTOUR", "USE_ALPHA_FOR_LOOKUP",
                                                          "SPLINE_OVERLAP_COMPOSITE"}));
    // Outside the viewport PER_SPLOT_STENCIL drops out, so the contour define moves up from index
    // 3 to index 2.
    in.inViewport = false;
    EXPECT_EQ(tubeDefines(in)[2], "SPLINE_CONTOUR");
}

TEST(StrokeTube, DitherSeedsAndTileBias)
{
    uint32_t state = 0;
    // By hand: 0 -> 2531011 (0x269EC3) -> 2531011 * 214013 + 2531011 mod 2^32.
    const uint32_t second = 2531011u * 214013u + 2531011u;
    // One seed takes two generator steps: the high half of the first stays in place and the high
    // half of the second fills the low half. From state 0 that is 0x00260000 | 0x1E27 =
    // 0x00261E27.
    EXPECT_EQ(nextTubeDitherSeed(state), (2531011u & 0xFFFF0000u) | (second >> 16));
    EXPECT_EQ(state, second);
    const uint32_t again = nextTubeDitherSeed(state);
    EXPECT_NE(again, (2531011u & 0xFFFF0000u) | (second >> 16));

    const vec4 plain = tubeTileScaleBias(1, 3, 4);
    EXPECT_EQ(plain.z, 0.0f);
    EXPECT_EQ(plain.w, 0.0f);
    // The bias is minus the first argument times each index: -(2 x 3) = -6 and -(2 x 4) = -8. With
    // a first argument of 1 the indices are ignored.
    const vec4 tiled = tubeTileScaleBias(2, 3, 4);
    EXPECT_EQ(tiled.x, 1.0f);
    EXPECT_EQ(tiled.z, -6.0f);
    EXPECT_EQ(tiled.w, -8.0f);
}

// A tile strip with random picks: its tiles come from the stroke's random value, so two
// strokes pick their own and two runs of one stroke the same; a mirrored copy's strip is
// seeded apart from the stroke's own. The layout also carries the stroke profile (a Tile
// Strip's ends never rounded).
TEST(StrokeTube, ATileStripsRandomPicksAreTheStrokesOwn)
{
    std::vector<StrokePoint> dabs;
    for (int i = 0; i <= 20; ++i)
        dabs.push_back(tubeDab(0.05f * float(i), 0.0f, 0.05f));
    TubeLayout layout;
    layout.tileStrip = true;
    layout.strip.features = 3;
    layout.strip.variations = 4;
    layout.strip.randomize = 1.0f;
    layout.deformation.endRounding = 0.5f;
    layout.deformation.taperEndPos = 0.25f;
    layout.deformation.stretch = NAN;
    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    mirror.type = BrushSymmetrySettings::Mirror;
    // Runs the whole chain afresh for one seed. The layout must be applied before the paths are
    // built, and the seeds attached before the lookup, which draws the tiles. The params only
    // point at the local seeds, so both must stay in this scope until the lookup is done.
    const auto words = [&](uint32_t seed) {
        DiscretizedSpline::BuildParams params = tubeParams(0.1f);
        applyTubeLayout(layout, params);
        EXPECT_TRUE(params.tileStripMode);
        EXPECT_EQ(params.deformation.endRounding, 0.0f);
        EXPECT_EQ(params.deformation.taperEndPos, 0.25f);
        EXPECT_EQ(params.deformation.stretch, 1.0f);
        DiscretizedSpline spline;
        buildTubePaths(dabs, mirror, params.width, params, spline, false);
        SplineBase seeds;
        tubeTileStripSeeds(seeds, seed, mirror.getCount());
        // The copy's id is the seed plus its index, widened to 64 bits first so that the largest
        // seed doesn't wrap to 0.
        EXPECT_EQ(seeds.getShapeUID(1), uint64_t(seed) + 1);
        params.spline = &seeds;
        spline.buildSegmentLookup(params, nullptr);
        return spline.getTileSequenceWords();
    };
    const std::vector<uint32_t> a = words(7), again = words(7), b = words(1234567);
    // Two shapes: their offsets and counts, then the codes.
    ASSERT_GT(a.size(), 4u + 8u);
    const uint32_t count = a[1];
    // Must stop the test on failure, since this count also bounds the slice taken from the copy
    // below.
    ASSERT_EQ(a[3], count) << "the copies are as long";
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
    // Offsets count from the start of the whole array, header included.
    const std::vector<uint32_t> own(a.begin() + a[0], a.begin() + a[0] + count);
    const std::vector<uint32_t> copy(a.begin() + a[2], a.begin() + a[2] + count);
    EXPECT_NE(own, copy);
}

// A tube's segment lookup goes to the device a byte a record index on a tile of fewer
// than 255 records (each list's first entry then a byte index), else as the grid's words;
// lists that name no record or run past the entries stay words.
TEST(StrokeTube, TheSegmentLookupIsPackedABytePerRecordBelow255Records)
{
    // Two cells: cell 0 lists records 5, 7 and 200 from word 16, cell 1 record 253 from
    // word 19.
    SplineRecordGrid grid;
    grid.cells[0] = 2, grid.cells[1] = 1, grid.cells[2] = 1;
    grid.words.assign(SplineRecordGrid::kHeaderWords, 0u);
    grid.words[0] = 2, grid.words[1] = 1, grid.words[2] = 1;
    // Pairs of start and count per cell, (16, 3) and (19, 1), followed by the four entries at
    // words 16 to 19.
    for (uint32_t w : {16u, 3u, 19u, 1u, 5u, 7u, 200u, 253u})
        grid.words.push_back(w);
    std::vector<uint32_t> packed = grid.words;
    packed.resize(17);
    // Starts become byte indices, 16 x 4 = 64 and 64 + 3 = 67, while the counts between them stay.
    // The four entries shrink into one word, lowest byte first, leaving 17 words of 20.
    packed[12] = 64, packed[14] = 67;
    packed[16] = 5u | (7u << 8) | (200u << 16) | (253u << 24);
    SplineRecordGrid pastTheEnd = grid, unnamed = grid;
    // Cell 1 now claims words 19 and 20, but the last word is 19.
    pastTheEnd.words[15] = 2;
    // With 254 records the highest valid index is 253.
    unnamed.words[19] = 254;
    const struct {
        const char* what;
        const SplineRecordGrid* grid;
        size_t records;
        bool packed;
    } cases[] = {
        {"254 records", &grid, 254, true},
        {"255 records", &grid, 255, false},
        {"a list past the entries", &pastTheEnd, 254, false},
        {"an entry naming no record", &unnamed, 254, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> words;
        EXPECT_EQ(packTubeSegmentLookup(*c.grid, c.records, words), c.packed);
        EXPECT_EQ(words, c.packed ? packed : c.grid->words);
    }
    // Starts non-empty to show that a refused grid replaces old output instead of leaving it.
    std::vector<uint32_t> words{1u};
    EXPECT_FALSE(packTubeSegmentLookup(SplineRecordGrid(), 3, words)) << "no cells";
    EXPECT_TRUE(words.empty());
}
