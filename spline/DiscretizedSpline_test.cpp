/*
 * Runs sampled strokes and outlines through the spline code on the CPU and checks what comes out:
 * chosen path points, segment records, tile strips, border hulls and per-tile data. Small helpers
 * build the input runs; addPaths turns a run into a path and writes results back into the run it
 * was given, so tests inspect both. Segments are built from paths, and tile codes and tile data
 * follow from those. Later tests drive the same steps through SplineBase::preprocess. Draw options
 * are shared by the whole process, so tests that change them hold a DsTestSwitches for their
 * duration.
 */
#include "spline/DiscretizedSpline.h"

#include "core/Blob.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTestShapes.h"
#include "geometry/Vec4Math.h"
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace qorv {
namespace {

constexpr float kDsTestPi = 3.14159265f;

// Restores the process-wide draw switches a test changed.
struct DsTestSwitches {
    // The copy is taken at construction, so the object has to be declared before the first
    // assignment to drawOptions. The destructor also runs when an ASSERT leaves the test early,
    // which keeps a failing case from changing the tests after it.
    DiscretizedSpline::DrawOptions saved = DiscretizedSpline::drawOptions;
    ~DsTestSwitches() { DiscretizedSpline::drawOptions = saved; }
};

// The default curveT of 0.5 marks a sample inside a curve and keeps clear of -1, the value at
// which dsCount stops.
DSpline::Point dsSample(float x, float y, float curveT = 0.5f, int32_t kind = 2)
{
    DSpline::Point p;
    p.position = vec4(x, y, 0.0f, 1.0f);
    p.curveT = curveT;
    p.kind = kind;
    return p;
}

// An open polyline through the corners, `perLeg` samples a leg, ends and corners hard;
// corners get join type 5. Spare room follows the samples.
std::vector<DSpline::Point> dsPolyline(const std::vector<vec2>& corners, int perLeg, bool markCorners = true)
{
    // With n corners the run holds (n - 1) * perLeg + 1 samples, and corner k sits at index k *
    // perLeg. Three corners at 80 a leg give 161 samples with the middle corner at index 80, an
    // index the corner test relies on.
    std::vector<DSpline::Point> run;
    for (size_t leg = 0; leg + 1 < corners.size(); ++leg) {
        const vec2 a = corners[leg], b = corners[leg + 1];
        for (int k = 0; k < perLeg; ++k) {
            const float t = float(k) / float(perLeg);
            DSpline::Point p = dsSample(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, k == 0 ? 0.0f : t);
            if (k == 0) {
                p.kind = 3;
                // The run's first point is left out because a join needs a leg on both sides. With
                // markCorners off the inner corners are still hard (kind 3) but carry no join
                // type, which is what the fill outlines here use.
                if (leg > 0 && markCorners)
                    p.joinType = 5;
            }
            run.push_back(p);
        }
    }
    // Each leg stops one step short of its end, since the next leg's first sample is that same
    // corner. The final corner has no next leg and is added here with curveT 1.
    run.push_back(dsSample(corners.back().x, corners.back().y, 1.0f, 3));
    run.resize(run.size() + 64);
    return run;
}

// Gives the number of real samples in a run with spare room by stopping at the first curveT of -1,
// the mark of an unused point. A run without that mark counts in full. Callers pass this to
// addPaths in place of size(), which would take in the spare points.
uint32_t dsCount(const std::vector<DSpline::Point>& run)
{
    uint32_t n = 0;
    while (n < run.size() && run[n].curveT != -1.0f)
        ++n;
    return n;
}

// Leaves mesh, spline and tiles unset, so tests that need them add them on top of this.
DiscretizedSpline::BuildParams dsParams(float width = 0.02f)
{
    DiscretizedSpline::BuildParams params;
    params.width = width;
    return params;
}

TEST(DiscretizedSplineRecords, SegmentRecordKeepsTheShaderLayout)
{
    // Offsets are in bytes. The shaders read these records raw, so adding or moving a field shifts
    // those behind it and has to be matched there. The last offset, 144, leaves four bytes for
    // endCourse in the 148-byte stride that the device buffer test expects.
    EXPECT_EQ(offsetof(SplineSDFSegment, clipDirection), 48u);
    EXPECT_EQ(offsetof(SplineSDFSegment, tangentIn), 72u);
    EXPECT_EQ(offsetof(SplineSDFSegment, endDistance), 96u);
    EXPECT_EQ(offsetof(SplineSDFSegment, shapeIndex), 112u);
    EXPECT_EQ(offsetof(SplineSDFSegment, startLock), 116u);
    EXPECT_EQ(offsetof(SplineSDFSegment, totalLength), 132u);
    EXPECT_EQ(offsetof(SplineSDFSegment, flags), 136u);
    EXPECT_EQ(offsetof(SplineSDFSegment, endCourse), 144u);
}

TEST(DiscretizedSplineRecords, ProfileHashFollowsTheByteOrderAndIgnoresTheTaperLink)
{
    SplineDeformationParams a;
    // A Python FNV-1 over the thirteen hashed floats at their defaults.
    EXPECT_EQ(a.getHash(), 0xfac99553020392a5ull);
    // taperMirror is outside the hash, so flipping it leaves the value the same, while lengthScale
    // is inside it. A field that should cause a rebuild through this hash has to be among the
    // hashed ones.
    SplineDeformationParams b = a;
    b.taperMirror = false;
    EXPECT_EQ(a.getHash(), b.getHash());
    b.lengthScale = 2.0f;
    EXPECT_NE(a.getHash(), b.getHash());

    std::array<float, SplineDeformationParams::kShaderValueCount> values{};
    // Value 13 is the stretch divided by the length scale, 3 / 2 = 1.5, and value 5 is the taper's
    // start amount passed on as it is.
    a.stretch = 3.0f;
    a.lengthScale = 2.0f;
    a.taperStartAmount = 0.25f;
    a.applyToShader(values);
    EXPECT_FLOAT_EQ(values[5], 0.25f);
    EXPECT_FLOAT_EQ(values[13], 1.5f);
    // A length scale of zero would make that division infinite; the value handed to the shader has
    // to stay finite.
    a.lengthScale = 0.0f;
    a.applyToShader(values);
    EXPECT_TRUE(std::isfinite(values[13]));
}

TEST(DiscretizedSplineRecords, BorderPointStepsSkipTheClosingCopyAndNonBorderPoints)
{
    // Two points are too few to have a border neighbour, so both directions answer -1 even though
    // each point has another beside it.
    DSpline::Path path;
    for (int i = 0; i < 2; ++i)
        path.points.push_back(dsSample(float(i), 0.0f));
    EXPECT_EQ(path.nextBorderPoint(0), -1);
    EXPECT_EQ(path.prevBorderPoint(1), -1);

    // A closed path 0 1 2 3 0: point 2 is interior, point 1 a mitre extension.
    path.points.clear();
    // Point 4 repeats point 0 to close the path. Stepping has to treat the two as one point, or a
    // walk around the border would visit the same place twice.
    for (int i = 0; i < 4; ++i)
        path.points.push_back(dsSample(float(i), float(i % 2)));
    path.points.push_back(path.points[0]);
    path.points[2].kind = 1;
    path.points[1].auxiliary = 1;
    // From 0 forward, point 1 is auxiliary and point 2 has kind 1, so the step lands on 3. From 0
    // backward, the closing copy at 4 is passed over and 3 is found again. From 3 forward, the
    // copy is skipped and the walk wraps to 0. Index 4 answers as 0 does, and indices outside the
    // path give -1.
    struct Case {
        int32_t from, next, prev;
    } cases[] = {{0, 3, 3}, {3, 0, 0}, {4, 3, 3}, {-1, -1, -1}, {5, -1, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(path.nextBorderPoint(c.from), c.next) << c.from;
        EXPECT_EQ(path.prevBorderPoint(c.from), c.prev) << c.from;
    }
    // With no border point left, the step has to end with -1 after going round and not keep
    // circling.
    for (DSpline::Point& p : path.points)
        p.kind = 1;
    EXPECT_EQ(path.nextBorderPoint(0), -1);
}

TEST(DiscretizedPaths, ShortRunsAddNothingAndStraightStrokesKeepTheirEnds)
{
    DiscretizedSpline ds;
    // A path needs two samples to have a segment, so counts of 0 and 1 add nothing to the list.
    std::vector<DSpline::Point> one = {dsSample(0, 0)};
    ds.addPaths(one.data(), 0, false, true, 0, 0, dsParams());
    ds.addPaths(one.data(), 1, false, true, 0, 0, dsParams());
    EXPECT_TRUE(ds.getPaths().empty());
    EXPECT_EQ(one[0].sourceIndex, 0);

    // There are 51 collinear samples, with just the first and last hard. Decimation drops the 49
    // between them, and sourceIndex still leads from the second kept point back to sample 50 of
    // the input.
    std::vector<DSpline::Point> run;
    for (int i = 0; i <= 50; ++i)
        run.push_back(dsSample(0.1f + 0.8f * float(i) / 50.0f, 0.5f, float(i) / 50.0f, i == 0 || i == 50 ? 3 : 2));
    ds.addPaths(run.data(), uint32_t(run.size()), false, true, 0, 0, dsParams());
    ASSERT_EQ(ds.getPaths().size(), 1u);
    const DSpline::Path& path = ds.getPaths()[0];
    ASSERT_EQ(path.points.size(), 2u);
    EXPECT_FLOAT_EQ(path.points[0].position.x, 0.1f);
    EXPECT_FLOAT_EQ(path.points[1].position.x, 0.9f);
    EXPECT_EQ(path.points[1].sourceIndex, 50);
    // The side is the unit offset across the stroke.
    EXPECT_NEAR(std::fabs(path.points[0].side.y), 1.0f, 1e-5f);
    EXPECT_NE(path.hash, 0u);
    EXPECT_FLOAT_EQ(path.boundsMin.x, 0.1f);
    EXPECT_FLOAT_EQ(path.boundsMax.x, 0.9f);
    EXPECT_EQ(path.firstSegment, 0);

    // firstSegment counts the segments of the paths before it.
    std::vector<DSpline::Point> again = run;
    ds.addPaths(again.data(), uint32_t(again.size()), false, true, 1, 0, dsParams());
    // The first path has two points and so one segment, which puts the second path's first segment
    // at 1. Paths are found by the shape index given to addPaths, and an index without a path
    // gives null.
    EXPECT_EQ(ds.getPaths()[1].firstSegment, 1);
    EXPECT_EQ(ds.getPathForShape(1), &ds.getPaths()[1]);
    EXPECT_EQ(ds.getPathForShape(7), nullptr);
}

TEST(DiscretizedPaths, ClosedRunsEndOnTheirFirstPoint)
{
    // A circle sampled closed: the last chosen point is the first one again.
    for (float lastOffset : {0.0f, 1e-4f}) {
        std::vector<DSpline::Point> run;
        for (int i = 0; i <= 64; ++i) {
            const float a = 2.0f * kDsTestPi * float(i) / 64.0f;
            run.push_back(dsSample(0.5f + 0.3f * std::cos(a), 0.5f + 0.3f * std::sin(a), float(i % 8) / 8.0f));
        }
        // Sine and cosine of a full turn carry float noise, so the end is first set exactly on the
        // start. The second case then moves it by 1e-4 * 0.05 = 5e-6. Such a gap still counts as
        // closed, and the path's last point is snapped onto its first, so later code can compare
        // the two exactly.
        run.back().position = run.front().position;
        run.back().position.x += lastOffset * 0.05f;
        DiscretizedSpline ds;
        ds.addPaths(run.data(), uint32_t(run.size()), false, true, 0, 0, dsParams());
        ASSERT_EQ(ds.getPaths().size(), 1u);
        const DSpline::Path& path = ds.getPaths()[0];
        EXPECT_TRUE(path.closed);
        ASSERT_GT(path.points.size(), 8u);
        EXPECT_EQ(path.points.back().position, path.points.front().position) << lastOffset;
        // Curvature keeps enough points for the circle: no chord strays over 1 % of the radius.
        for (size_t i = 1; i < path.points.size(); ++i) {
            // A chord's middle lies at 0.3 * cos(half its angle) from the centre. Samples are
            // 5.625 degrees apart: a chord over two of them gives about 0.2986 and passes, while
            // one over three gives about 0.2967 and fails. Decimation may therefore skip at most
            // one sample at a time here.
            const vec4 mid = (path.points[i].position + path.points[i - 1].position) * 0.5f;
            const float r = std::hypot(mid.x - 0.5f, mid.y - 0.5f);
            EXPECT_GT(r, 0.297f) << i;
        }
    }
}

TEST(DiscretizedPaths, CornersByTheirTurn)
{
    // Degrees measure the change of direction, so 0 is straight on. At 0.3 the corner mark is
    // taken away, at 90 the corner is mitred, and at 175 the stroke nearly folds back. A mitre
    // there would reach 1 / cos(87.5 degrees), about 23 half widths, so the corner gets join type
    // 6 instead. The point stays hard in the unmitred cases.
    struct Case {
        float degrees;
        int32_t joinType;
        bool mitred;
    } cases[] = {{0.3f, 0, false}, {90.0f, 5, true}, {175.0f, 6, false}};
    for (const Case& c : cases) {
        const float turn = c.degrees * kDsTestPi / 180.0f;
        const vec2 corner(0.5f, 0.5f);
        std::vector<DSpline::Point> run =
            dsPolyline({vec2(0.1f, 0.5f), corner, vec2(0.5f + 0.4f * std::cos(turn), 0.5f + 0.4f * std::sin(turn))}, 80);
        // Taken before addPaths, which then works on the run in place. The loop below searches
        // this same range for the marks it left.
        const uint32_t count = dsCount(run);
        const uint32_t cornerIndex = 80;
        DiscretizedSpline ds;
        const float width = 0.02f;
        ds.addPaths(run.data(), count, false, true, 0, 0, dsParams(width));
        const DSpline::Point& p = run[cornerIndex];
        if (!c.mitred) {
            EXPECT_EQ(p.joinType, c.joinType) << c.degrees;
            EXPECT_EQ(p.kind, 3) << c.degrees;
            continue;
        }
        // A right angle: the stroke's edges meet h / tan(45 degrees) = h from the corner,
        // the corner's side reaches out 1 / cos(45 degrees).
        EXPECT_EQ(p.joinType, 5);
        EXPECT_NEAR(geom::length3(p.side), std::sqrt(2.0f), 1e-3f);
        // Join types 1 and 2 mark where a mitre starts, 3 and 4 where it ends. Half the width is
        // 0.01 and samples lie 0.005 apart, so both marks are expected about two samples from the
        // corner, one on each side.
        int starts = 0, ends = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const DSpline::Point& q = run[i];
            if (q.joinType == 1 || q.joinType == 2) {
                ++starts;
                EXPECT_LT(i, cornerIndex);
                EXPECT_NEAR(geom::length3(q.position - p.position), width * 0.5f, 2e-3f);
            }
            if (q.joinType == 3 || q.joinType == 4) {
                ++ends;
                EXPECT_GT(i, cornerIndex);
                EXPECT_NEAR(geom::length3(q.position - p.position), width * 0.5f, 2e-3f);
            }
        }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1);
        // The mitre's ends and the corner survive decimation.
        const DSpline::Path& path = ds.getPaths()[0];
        // One start, the corner and one end make three points with a join type. Losing one of them
        // in decimation would leave the mitre incomplete.
        int joins = 0;
        for (const DSpline::Point& q : path.points)
            joins += q.joinType != 0;
        EXPECT_EQ(joins, 3);
    }
}

TEST(DiscretizedPaths, ASecondCornerRightAfterAFirstIsDemoted)
{
    std::vector<DSpline::Point> run = dsPolyline({vec2(0.1f, 0.1f), vec2(0.5f, 0.1f), vec2(0.5f, 0.5f)}, 40);
    // Samples are 0.01 apart and half the width is also 0.01, so the end of the mitre at index 40
    // falls on index 41. Two mitres cannot share that stretch, and the later corner has to give up
    // join type 5. The test leaves open which type it gets instead.
    run[41].joinType = 5;
    run[41].kind = 3;
    DiscretizedSpline ds;
    ds.addPaths(run.data(), dsCount(run), false, true, 0, 0, dsParams());
    EXPECT_NE(run[41].joinType, 5);
}

TEST(DiscretizedPaths, ThinFillsUseTheMinimumTexelWidth)
{
    SplineBase spline;
    SplineShape& shape = spline.addShape();
    // A sliver 0.4 long and 0.004 thick.
    for (vec2 v : {vec2(0.1f, 0.5f), vec2(0.5f, 0.5f), vec2(0.5f, 0.504f), vec2(0.1f, 0.504f)}) {
        SplinePoint p;
        p.position = vec4(v.x, v.y, 0.0f, 1.0f);
        shape.points.push_back(p);
    }
    shape.looped = true;
    // The shape has four points and closes through its looped flag, while the sampled run has to
    // repeat the first point to close.
    std::vector<DSpline::Point> run = dsPolyline({vec2(0.1f, 0.5f), vec2(0.5f, 0.5f), vec2(0.5f, 0.504f),
                                                  vec2(0.1f, 0.504f), vec2(0.1f, 0.5f)},
                                                 16, false);
    DiscretizedSpline::BuildParams params = dsParams(0.05f);
    // The thickness is estimated from the shape, not from the sampled run, so the spline has to be
    // given in the parameters.
    params.spline = &spline;
    DiscretizedSpline ds;
    ds.addPaths(run.data(), dsCount(run), true, true, 0, 0, params);
    ASSERT_EQ(ds.getPaths().size(), 1u);
    const DSpline::Path& path = ds.getPaths()[0];
    EXPECT_TRUE(path.thin);
    // A thickness near 0.004 over a width of 0.05 gives a ratio of about 0.08, well under the 0.5
    // checked next. The path then takes a width of 6 / 2048, about 0.0029, in place of the
    // requested 0.05.
    EXPECT_FLOAT_EQ(path.thicknessRatio, spline.getShape(0).estimateDimensions().y / 0.05f);
    EXPECT_LE(path.thicknessRatio, 0.5f);
    EXPECT_FLOAT_EQ(path.width, 6.0f / 2048.0f);
}

TEST(DiscretizedPaths, WindingRepairOfSmallFills)
{
    DsTestSwitches switches;
    // A counter-clockwise triangle claimed clockwise; a flat fill without area.
    struct Case {
        // Each outline is run with its switch on and off. The triangle's signed area is +0.125, so
        // switch5 turns the claimed winding around. The flat outline goes out and back along one
        // line and encloses nothing, so switch6 empties it. With the switch at 0 the path keeps
        // the claim and the points it came with.
        std::vector<vec2> outline;
        uint8_t switch5, switch6;
        bool rightHandedAfter;
        bool emptied;
    } cases[] = {
        {{vec2(0.1f, 0.1f), vec2(0.6f, 0.1f), vec2(0.3f, 0.6f), vec2(0.1f, 0.1f)}, 1, 0, true, false},
        {{vec2(0.1f, 0.1f), vec2(0.6f, 0.1f), vec2(0.3f, 0.6f), vec2(0.1f, 0.1f)}, 0, 0, false, false},
        {{vec2(0.1f, 0.1f), vec2(0.6f, 0.1f), vec2(0.1f, 0.1f)}, 0, 1, false, true},
        {{vec2(0.1f, 0.1f), vec2(0.6f, 0.1f), vec2(0.1f, 0.1f)}, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        DiscretizedSpline::drawOptions.switch5 = c.switch5;
        DiscretizedSpline::drawOptions.switch6 = c.switch6;
        std::vector<DSpline::Point> run = dsPolyline(c.outline, 4, false);
        DiscretizedSpline ds;
        ds.addPaths(run.data(), dsCount(run), true, false, 0, 0, dsParams());
        // An emptied fill still has its entry in the list, so code that walks the paths has to
        // cope with one that has no points.
        ASSERT_EQ(ds.getPaths().size(), 1u);
        const DSpline::Path& path = ds.getPaths()[0];
        EXPECT_EQ(path.rightHanded, c.rightHandedAfter) << int(c.switch5) << int(c.switch6);
        EXPECT_EQ(path.points.empty(), c.emptied) << int(c.switch5) << int(c.switch6);
    }
}

TEST(DiscretizedPaths, CourseCorrectionStripGrowsByOneRowAPath)
{
    DiscretizedSpline ds;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<DSpline::Point> run;
        for (int i = 0; i <= 10; ++i)
            run.push_back(dsSample(0.1f + 0.08f * float(i), 0.25f, float(i) / 10.0f, i == 0 || i == 10 ? 3 : 2));
        ds.addPaths(run.data(), uint32_t(run.size()), false, true, pass, 0, dsParams());
        // Each path takes a row of 4096 texels, and coordinates point at texel centres: the first
        // sample sits at 0.5 and the last just under or at 4095.5. Sample 5 of 10 lands at 0.5 +
        // 4095 * 0.5 = 2048, plus 4096 for the second path.
        const float base = float(4096 * pass);
        EXPECT_FLOAT_EQ(run[0].courseCoord, base + 0.5f);
        EXPECT_GE(run[10].courseCoord, base + 4095.0f);
        EXPECT_LE(run[10].courseCoord, base + 4095.5f);
        // Evenly spaced samples sit at even strip coordinates.
        EXPECT_NEAR(run[5].courseCoord, base + 0.5f + 4095.0f * 0.5f, 0.05f);
        // After addPaths, distance is the gap to the neighbouring sample, 0.08, and not the length
        // run so far, which would be 0.4 at this sample.
        EXPECT_NEAR(run[5].distance, 0.08f, 1e-6f);
    }
    EXPECT_EQ(ds.getCourseTexelsUsed(), 8192);
    EXPECT_TRUE(ds.courseTextureStale());
    const Image* strip = ds.getCourseCorrectionImage();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getWidth(), 4096u);
    EXPECT_EQ(strip->getFormat(), ImageFormat::RGBA_FLOAT32);
    // Row 1 resamples the second stroke: its middle texel is halfway along.
    const float* row = reinterpret_cast<const float*>(strip->getData()) + 4096 * 4;
    EXPECT_NEAR(row[4 * 2047], 0.1f + 0.8f * 2047.0f / 4095.0f, 1e-5f);
    EXPECT_FLOAT_EQ(row[4 * 4095], 0.9f);
    EXPECT_FLOAT_EQ(row[4 * 4095 + 1], 0.25f);
    // Clearing the paths also gives back their rows, so the next path starts at texel 0 again.
    ds.clearPaths();
    EXPECT_EQ(ds.getCourseTexelsUsed(), 0);
    EXPECT_TRUE(ds.getPaths().empty());
}

// Builds one open stroke of the given points (already chosen) as a path of shape 0.
DiscretizedSpline dsWithPath(const std::vector<DSpline::Point>& points, float width = 0.02f)
{
    // Callers pass hard points (kind 3), so decimation keeps each one and an index into the path's
    // points matches the input. The count handed to addPaths is that of the given points, without
    // the 16 spare ones.
    DiscretizedSpline ds;
    std::vector<DSpline::Point> run = points;
    run.resize(run.size() + 16);
    ds.addPaths(run.data(), uint32_t(points.size()), false, true, 0, 0, dsParams(width));
    return ds;
}

TEST(DiscretizedSegments, RecordsCarryArcLengthsAndHideExtensions)
{
    std::vector<DSpline::Point> run;
    for (vec2 v : {vec2(0.1f, 0.1f), vec2(0.3f, 0.1f), vec2(0.3f, 0.4f), vec2(0.6f, 0.4f)})
        run.push_back(dsSample(v.x, v.y, 0.5f, 3));
    DiscretizedSpline ds = dsWithPath(run);
    DSpline::Path& path = ds.getPaths()[0];
    ASSERT_EQ(path.points.size(), 4u);
    ds.buildFinalSegmentsForShape(0, nullptr);
    const std::vector<SplineSDFSegment>* records = ds.getFinalSegments(0);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->size(), 3u);
    // The legs are 0.2, 0.3 and 0.3 long. Each record holds the length run up to its own end, and
    // the total of 0.8 is repeated in each of them.
    const float ends[] = {0.2f, 0.5f, 0.8f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR((*records)[i].endDistance, ends[i], 1e-5f);
        EXPECT_NEAR((*records)[i].totalLength, 0.8f, 1e-5f);
        EXPECT_EQ((*records)[i].shapeIndex, 0);
        EXPECT_TRUE((*records)[i].flags & (1u << 4));
    }
    EXPECT_NEAR(path.length, 0.8f, 1e-5f);
    // This count is one more than the number of records: 4 for a path of four points with three
    // segments. It cannot be used as the size of the record list.
    EXPECT_EQ(ds.getSegmentCountForShape(0), 4u);

    // Join type 9 on both ends: no record; an extension start: pushed out of reach.
    path.points[1].joinType = 9;
    path.points[2].joinType = 9;
    path.points[0].extension = 1;
    ds.buildFinalSegmentsForShape(0, nullptr);
    // The pointer fetched before the rebuild is read again here: the shape's list is refilled in
    // place and not replaced.
    ASSERT_EQ(records->size(), 2u);
    EXPECT_FLOAT_EQ((*records)[0].start.x, 9999999.0f);
    EXPECT_FLOAT_EQ((*records)[0].end.z, 9999999.0f);
    EXPECT_EQ((*records)[0].type(), 9u);
    EXPECT_NEAR((*records)[1].endDistance, 0.8f, 1e-5f);

    // A shape without paths gets an empty list.
    ds.buildFinalSegmentsForShape(3, nullptr);
    // After a build, a shape without paths has an empty list, so null and empty are different
    // answers.
    ASSERT_NE(ds.getFinalSegments(3), nullptr);
    EXPECT_TRUE(ds.getFinalSegments(3)->empty());
}

TEST(DiscretizedSegments, AnUnmitredCornerGetsAClipLineThroughItsMiddle)
{
    std::vector<DSpline::Point> run;
    for (vec2 v : {vec2(0.1f, 0.1f), vec2(0.3f, 0.1f), vec2(0.3f, 0.4f)})
        run.push_back(dsSample(v.x, v.y, 0.5f, 3));
    DiscretizedSpline ds = dsWithPath(run);
    DSpline::Path& path = ds.getPaths()[0];
    ASSERT_EQ(path.points.size(), 3u);
    // The type is set after addPaths has run, so the corner has no mitre start or end beside it.
    // This is the case in which the segments themselves have to cover the corner.
    path.points[1].joinType = 5;
    ds.buildFinalSegmentsForShape(0, nullptr);
    const std::vector<SplineSDFSegment>& records = *ds.getFinalSegments(0);
    ASSERT_EQ(records.size(), 2u);
    // The segment into the corner runs on past it by its own length; the clip line sits
    // at the corner.
    EXPECT_NEAR(records[0].end.x, 0.5f, 1e-5f);
    EXPECT_NEAR(records[0].clipPoint.x, 0.3f, 1e-5f);
    EXPECT_NEAR(records[0].clipPoint.y, 0.1f, 1e-5f);
    const vec3 d = records[0].clipDirection;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 1e-4f);
    // The segment out of the corner is extended backwards in the same way by its own length of
    // 0.3, from y = 0.1 to -0.2. The two extended segments overlap around the corner, and the clip
    // line parts them.
    EXPECT_NEAR(records[1].start.y, -0.2f, 1e-5f);
}

TEST(DiscretizedSegments, TileStrips)
{
    SplineBase spline;
    SplineShape& shape = spline.addShape();
    shape.points.resize(2);
    std::vector<DSpline::Point> run = {dsSample(0.0f, 0.5f, 0.0f, 3), dsSample(1.0f, 0.5f, 1.0f, 3)};
    // The strip is 1 long, and the counts fit tiles a third of the width long, rounded to a whole
    // number: 3 / 100 rounds to 0, 3 * 1.4 / 3 = 1.4 to 1, and 3 / 0.75 gives 4. Code 0 is the
    // start cap, 1 a middle tile and 2 the end cap.
    struct Case {
        float width;
        int32_t features;
        bool looped;
        bool loopEnds;
        size_t tiles;
        std::vector<uint32_t> codes;
    } cases[] = {
        {100.0f, 0, false, false, 0, {}},                // rounds to no tile
        {3.0f / 1.4f, 0, false, false, 1, {0}},          // one tile: the start cap
        {0.75f, 0, false, false, 4, {0, 1, 1, 2}},       // caps at both ends
        {0.75f, 0, true, false, 4, {1, 1, 1, 1}},        // looped: no caps
        {0.75f, 0, true, true, 4, {0, 1, 1, 2}},         // looped with capped ends
        {0.75f, -1, false, false, 4, {0, 0, 0, 0}},      // no features: all zero
    };
    for (const Case& c : cases) {
        DiscretizedSpline ds = dsWithPath(run, c.width);
        DSpline::Path& path = ds.getPaths()[0];
        // Set on the finished path: the two points are not closed, and it is this flag together
        // with loopEnds that decides about the caps.
        path.looped = c.looped;
        ds.buildFinalSegmentsForShape(0, &spline);
        DiscretizedSpline::BuildParams params = dsParams(c.width);
        params.spline = &spline;
        params.tileStrip.features = c.features;
        params.tileStrip.loopEnds = c.loopEnds;
        params.tileStripMode = true;
        SmartReference<Blob> blob = ds.generateTileSequenceForShape(path, params);
        ASSERT_EQ(path.textureTiles.size(), c.tiles) << c.width;
        if (!c.tiles) {
            // A stroke too short for a single tile gives a null blob and not an empty one, so
            // callers have to test it before reading its size.
            EXPECT_FALSE(blob);
            continue;
        }
        ASSERT_TRUE(blob);
        // The blob holds one 32-bit code a tile. The tiles themselves cover the strip from 0 to 1,
        // so rounding the count stretches or squeezes them and leaves no gap at the end.
        ASSERT_EQ(blob->size, c.tiles * 4);
        for (size_t i = 0; i < c.tiles; ++i)
            EXPECT_EQ(path.textureTiles[i].tileCode, c.codes[i]) << c.width << " tile " << i;
        EXPECT_FLOAT_EQ(path.textureTiles.back().endT, 1.0f);
        EXPECT_FLOAT_EQ(path.textureTiles.front().startT, 0.0f);
    }

    // A sheet's cells keep their proportions along the strip: a strip of length 1 and
    // width 0.25 over a sheet of 4 columns and 2 rows (cells W/H x 1/2 of the width long).
    const struct {
        float sheetAspect;  // the sheet's width over its height
        float stretch;
        size_t tiles;
    } sheets[] = {
        {1.0f, 1.0f, 8},   // square sheet: each cell half the width long
        {2.0f, 1.0f, 4},   // wide sheet: cells as long as the width
        {0.5f, 1.0f, 16},  // tall sheet: cells a quarter of the width
        {2.0f, 2.0f, 2},   // the stretch lengthens a wide sheet's cells further
        {0.0f, 1.0f, 8},   // no aspect known: as a square sheet
    };
    for (const auto& c : sheets) {
        DiscretizedSpline ds = dsWithPath(run, 0.25f);
        ds.buildFinalSegmentsForShape(0, &spline);
        DiscretizedSpline::BuildParams params = dsParams(0.25f);
        params.spline = &spline;
        params.tileStrip.features = 1;
        params.tileStrip.variations = 2;
        params.tileStripMode = true;
        // The length scale carries the sheet's aspect here. A cell is 0.25 * aspect / 2 * stretch
        // long: aspect 1 gives 0.125 and 8 tiles, while aspect 2 with stretch 2 gives 0.5 and 2
        // tiles. Zero is treated as 1, since a cell of no length could not fill the strip.
        params.deformation.lengthScale = c.sheetAspect;
        params.deformation.stretch = c.stretch;
        DSpline::Path& path = ds.getPaths()[0];
        ds.generateTileSequenceForShape(path, params);
        EXPECT_EQ(path.textureTiles.size(), c.tiles) << "sheet " << c.sheetAspect << " stretch " << c.stretch;
    }

    // Assignments at the strip's ends replace the end tiles; a variation adds its row.
    SplineTileAssignment first, last;
    first.t = 0.0f;
    first.id.column = 3;
    first.id.row = 1;
    last.t = 1.0f;
    last.id.column = 5;
    shape.tiles = {first, last};
    DiscretizedSpline ds = dsWithPath(run, 0.75f);
    ds.buildFinalSegmentsForShape(0, &spline);
    DiscretizedSpline::BuildParams params = dsParams(0.75f);
    params.spline = &spline;
    // Two rows make the cells twice as long as in the first cases, 0.5 in place of 0.25, so the
    // strip holds two tiles: one start and one end, each taken by an assignment.
    params.tileStrip.variations = 2;
    params.tileStripMode = true;
    ds.generateTileSequences(params);
    const DSpline::Path& path = ds.getPaths()[0];
    ASSERT_EQ(path.textureTiles.size(), 2u);
    // A row is worth 256 in the code: row 1 plus the start cap's 0 gives 256, and the end tile
    // without a row keeps the end cap's 2. The assigned columns 3 and 5 do not show in either
    // code.
    EXPECT_EQ(path.textureTiles[0].tileCode, 256u);
    EXPECT_EQ(path.textureTiles[1].tileCode, 2u);
    const std::vector<uint32_t>& words = ds.getTileSequenceWords();
    // Two words come before the codes. In this case the codes start at word 2 and there are two of
    // them, so both words read 2 and the first code follows as word 2.
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 2u);
    EXPECT_EQ(words[2], 256u);
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

SplineShape& dsAddOutline(SplineBase& spline, const std::vector<vec2>& corners, bool looped)
{
    SplineShape& shape = spline.addShape();
    for (vec2 v : corners) {
        // The handles stay at their defaults, so the legs are straight and the points between two
        // legs count as corners.
        SplinePoint p;
        p.position = vec4(v.x, v.y, 0.0f, 1.0f);
        shape.points.push_back(p);
    }
    shape.looped = looped;
    return shape;
}

TEST(SplinePaths, BuildPathSamplesASegmentAndMarksCornersWithoutHandles)
{
    SplineBase spline;
    SplinePoint a, b;
    a.position = vec4(0.1f, 0.2f, 5.0f, 1.0f);
    b.position = vec4(0.5f, 0.2f, 0.0f, 1.0f);
    std::vector<DSpline::Point> out(512);
    // Without an out handle the first point is a corner (5); a handle removes the join type but
    // the point stays hard. With skipFirst one sample fewer is written and the run begins inside
    // the segment, so joining segments does not repeat the point they share. The end has no in
    // handle and is a corner in each case.
    struct Case {
        vec4 aOut;
        bool skipFirst;
        int32_t written;
        int32_t firstJoin, firstKind;
    } cases[] = {{vec4(), false, 512, 5, 3}, {vec4(0.1f, 0.1f, 0, 0), false, 512, 0, 3}, {vec4(), true, 511, 0, 2}};
    for (const Case& c : cases) {
        // Wiped before each case, so that samples left by the one before cannot satisfy the
        // checks.
        std::fill(out.begin(), out.end(), DSpline::Point{});
        a.outHandle = c.aOut;
        const int32_t n = spline.buildPath(a, b, c.skipFirst, out.data(), 512);
        ASSERT_EQ(n, c.written);
        EXPECT_EQ(out[0].joinType, c.firstJoin);
        EXPECT_EQ(out[0].kind, c.firstKind);
        EXPECT_EQ(out[size_t(n - 1)].joinType, 5);
        EXPECT_EQ(out[size_t(n - 1)].kind, 3);
        EXPECT_FLOAT_EQ(out[size_t(n - 1)].curveT, 1.0f);
        // The base spline is flat.
        EXPECT_FLOAT_EQ(out[0].position.z, 0.0f);
        // In buildPath's output, distance is the length run so far, here at least the 0.4 between
        // the two points. The gap between neighbours that the course test finds in this field is
        // written later, by addPaths.
        EXPECT_GT(out[size_t(n - 1)].distance, 0.399f);
    }
    // A segment of no length writes its two ends only.
    std::fill(out.begin(), out.end(), DSpline::Point{});
    a.outHandle = vec4();
    EXPECT_EQ(spline.buildPath(a, a, false, out.data(), 512), 2);

    // The overlay path has 65 points, and curveT is left at -1. Code that takes -1 as the end of a
    // run, as dsCount does, would see no points in it.
    const DSpline::Path overlay = spline.generatePath(a, b, SplineSpace::UV, 0);
    ASSERT_EQ(overlay.points.size(), 65u);
    EXPECT_FLOAT_EQ(overlay.points[64].position.x, 0.5f);
    EXPECT_EQ(overlay.points[10].curveT, -1.0f);
}

TEST(SplinePaths, PreprocessBuildsOnePathAShapeAndOnlyWhenTheKeyChanges)
{
    SplineBase spline;
    dsAddOutline(spline, {vec2(0.2f, 0.2f), vec2(0.8f, 0.2f), vec2(0.5f, 0.7f)}, true);
    dsAddOutline(spline, {vec2(0.1f, 0.9f), vec2(0.9f, 0.9f)}, false);
    DiscretizedSpline::BuildParams params = dsParams(0.02f);
    spline.preprocess(params);
    const std::vector<DSpline::Path>& paths = spline.discretized.getPaths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(paths[0].looped);
    EXPECT_TRUE(paths[0].closed);
    EXPECT_EQ(paths[0].points.back().position, paths[0].points.front().position);
    // The open stroke's ends are no corners. Its samples crowd at the ends, where their
    // directions carry float noise, so decimation may keep one point besides the ends.
    ASSERT_GE(paths[1].points.size(), 2u);
    EXPECT_LE(paths[1].points.size(), 3u);
    EXPECT_EQ(paths[1].points.front().joinType, 0);
    EXPECT_EQ(paths[1].points.back().joinType, 0);
    EXPECT_FLOAT_EQ(paths[1].points.back().position.x, 0.9f);
    // Every corner of the triangle is mitred: a start and an end beside each.
    int starts = 0, ends = 0;
    for (const DSpline::Point& p : paths[0].points) {
        starts += p.joinType == 1 || p.joinType == 2;
        ends += p.joinType == 3 || p.joinType == 4;
    }
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(ends, 3);
    ASSERT_NE(spline.discretized.getFinalSegments(1), nullptr);
    EXPECT_EQ(spline.discretized.getFinalSegments(1)->size(), paths[1].points.size() - 1);
    EXPECT_NEAR(spline.discretized.getFinalSegments(1)->front().totalLength, 0.8f, 1e-4f);

    // Unchanged: nothing is rebuilt.
    const uint64_t key = spline.preprocessedHash;
    // The value 1 is planted by hand. A rebuild would write a real hash over it, so finding it
    // again proves that the path was left alone, and finding it gone after the next changes proves
    // the opposite.
    spline.discretized.getPaths()[0].hash = 1;
    spline.preprocess(params);
    EXPECT_EQ(spline.discretized.getPaths()[0].hash, 1u);
    // A changed profile rebuilds.
    params.deformation.warp = 0.5f;
    spline.preprocess(params);
    EXPECT_NE(spline.preprocessedHash, key);
    EXPECT_NE(spline.discretized.getPaths()[0].hash, 1u);
    // A moved point rebuilds.
    const uint64_t before = spline.preprocessedHash;
    // The shape is edited directly, with no call that announces the change, so the key has to be
    // worked out from the point data. The stroke now runs from 0.1 to 0.7, which gives the 0.6
    // below.
    spline.getShape(1).points[1].position.x = 0.7f;
    spline.preprocess(params);
    EXPECT_NE(spline.preprocessedHash, before);
    EXPECT_NEAR(spline.discretized.getFinalSegments(1)->front().totalLength, 0.6f, 1e-4f);

    // Invisible shapes are left out; a spline without points is cleared.
    spline.setShapeVisible(0, false);
    spline.preprocess(params);
    ASSERT_EQ(spline.discretized.getPaths().size(), 1u);
    EXPECT_EQ(spline.discretized.getPaths()[0].shapeIndex, 1);
    spline.getShape(0).points.clear();
    spline.getShape(1).points.clear();
    spline.preprocess(params);
    EXPECT_TRUE(spline.discretized.getPaths().empty());
}

TEST(SplinePaths, SolidFiguresThatCrossThemselvesAreCutIntoSections)
{
    SplineBase spline;
    spline.setRenderMode(SplineRenderMode::Solid);
    // A bow tie: the outline crosses itself once in the middle.
    dsAddOutline(spline, {vec2(0.2f, 0.2f), vec2(0.8f, 0.8f), vec2(0.8f, 0.2f), vec2(0.2f, 0.8f)}, true);
    spline.preprocess(dsParams(0.02f));
    const std::vector<DSpline::Path>& paths = spline.discretized.getPaths();
    ASSERT_GE(paths.size(), 2u);
    for (const DSpline::Path& path : paths) {
        EXPECT_EQ(path.shapeIndex, 0);
        EXPECT_TRUE(path.filled);
    }
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// The area a hull encloses, measured in the grid's plane (xz).
float dsHullArea(const std::vector<vec4>& records, int32_t first, int32_t count)
{
    // Sums the cross products of neighbouring corners, with the last joined to the first, which
    // gives twice the signed area. The sign is dropped so that either winding will do. A count of
    // 0 skips the loop and gives 0.
    float twice = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
        const vec4& a = records[size_t(first + k)];
        const vec4& b = records[size_t(first + (k + 1) % count)];
        twice += a.x * b.z - b.x * a.z;
    }
    return std::fabs(twice) * 0.5f;
}

TEST(DiscretizedPaths, BorderHullsOfAMeshBoundFillCoverItsInside)
{
    DsTestSwitches switches;
    // Eight cells over a length of 1 make cells of 0.125, a size the expected area below depends
    // on.
    SmartReference<Mesh> mesh = test::makeGrid(8, 1.0f);
    SmartReference<MeshConnectivityData> connectivity = new MeshConnectivityData(mesh);
    // A square of side 0.4 about (0.5, 0.5), crossing many triangles, sampled closed.
    const vec4 corners[4] = {vec4(0.3f, 0, 0.3f, 1), vec4(0.7f, 0, 0.3f, 1), vec4(0.7f, 0, 0.7f, 1),
                             vec4(0.3f, 0, 0.7f, 1)};
    std::vector<DSpline::Point> run;
    for (int side = 0; side < 4; ++side) {
        for (int k = 0; k < 40; ++k) {
            DSpline::Point p;
            p.position = corners[side] + (corners[(side + 1) % 4] - corners[side]) * (float(k) / 40.0f);
            p.normal = vec4(0, 1, 0, 0);
            p.curveT = float(k) / 40.0f;
            p.kind = k == 0 ? 3 : 2;
            // Each sample needs the triangle it lies on. A ray started one unit above the flat
            // grid and cast straight down finds it, and a miss is stored as -1.
            const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(
                mesh.get(), p.position + vec4(0, 1, 0, 0), vec4(0, -1, 0, 0), true, 0, mesh->indexCount);
            p.triangle = hit.hit ? int32_t(hit.triangle) : -1;
            run.push_back(p);
        }
    }
    // The copy brings its triangle along, so the border ends in the same triangle it began in. The
    // count is taken before the spare points are added.
    run.push_back(run.front());
    const uint32_t count = uint32_t(run.size());
    run.resize(run.size() + 64);
    DiscretizedSpline::BuildParams params = dsParams(0.01f);
    // The parameters hold plain pointers, and the two references above keep the mesh and its
    // connectivity alive while they are used.
    params.mesh = mesh.get();
    params.connectivity = connectivity.get();
    DiscretizedSpline ds;
    ds.addPaths(run.data(), count, true, false, 0, 0, params);
    ASSERT_EQ(ds.getPaths().size(), 1u);
    const DSpline::Path& path = ds.getPaths()[0];
    EXPECT_GT(path.hullInput.size(), 8u);
    // Every crossing into another triangle is listed with both triangles.
    for (const auto& [triangle, segments] : path.hullInput)
        for (const HullInputSegment& segment : segments)
            EXPECT_TRUE(segment.startInside || segment.endInside) << triangle;

    // -1 names no shape and gives null, so the result has to be tested before use.
    EXPECT_EQ(ds.getHullListForShape(-1, mesh.get(), matrix()), nullptr);
    DiscretizedSpline::TriHullList* list = ds.getHullListForShape(0, mesh.get(), matrix());
    ASSERT_NE(list, nullptr);
    float area = 0.0f;
    for (const auto& [triangle, refs] : list->triangles)
        for (const DiscretizedSpline::HullRefData& ref : refs)
            area += dsHullArea(list->records, ref.first, ref.count);
    // The border triangles' share of the square: the four cells wholly inside have no
    // border and are left to the interior flood.
    EXPECT_NEAR(area, 0.16f - 4.0f * 0.125f * 0.125f, 0.16f * 0.01f);

    // An unchanged key hands back the list as it is; a changed switch rebuilds it.
    list->records.push_back(vec4(42, 42, 42, 42));
    const size_t kept = list->records.size();
    EXPECT_EQ(ds.getHullListForShape(0, mesh.get(), matrix())->records.size(), kept);
    DiscretizedSpline::drawOptions.switch1 = 0;
    EXPECT_EQ(ds.getHullListForShape(0, mesh.get(), matrix())->records.size(), kept - 1);
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// Each tile starts with a setting hash of 0, which a test can change later to make that one tile's
// key differ.
DiscretizedSpline::BuildParams dsTileParams(std::initializer_list<UDIMTile> tiles)
{
    DiscretizedSpline::BuildParams params = dsParams(0.02f);
    for (const UDIMTile& tile : tiles)
        params.tiles.push_back({tile, 0});
    return params;
}

// A zigzag of `corners` points across tile 1001, every point a hard vertex.
SplineShape& dsAddZigzag(SplineBase& spline, int corners, float y)
{
    // Points run from x = 0.05 to 0.95 with every second one raised by 0.03. The step divides by
    // corners - 1, so at least two corners are needed.
    std::vector<vec2> points;
    for (int i = 0; i < corners; ++i)
        points.push_back(vec2(0.05f + 0.9f * float(i) / float(corners - 1), y + ((i % 2) ? 0.03f : 0.0f)));
    return dsAddOutline(spline, points, false);
}

TEST(DiscretizedTiles, TileRecordsFollowTheDrawOrderAndTheirKeys)
{
    SplineBase spline;
    dsAddZigzag(spline, 6, 0.2f);
    dsAddZigzag(spline, 6, 0.6f);
    SplineShape& elsewhere = dsAddOutline(spline, {vec2(1.2f, 0.5f), vec2(1.8f, 0.5f)}, false);
    (void)elsewhere;
    DiscretizedSpline::BuildParams params = dsTileParams({UDIMTile{0, 0}, UDIMTile{1, 0}});
    spline.preprocess(params);
    const std::map<UDIMTile, DiscretizedSpline::TileData>& tiles = spline.discretized.getTileData();
    ASSERT_EQ(tiles.size(), 2u);
    const DiscretizedSpline::TileData& first = tiles.at(UDIMTile{0, 0});
    // Tube strokes are culled per tile: 1001 holds shapes 0 and 1, 1002 shape 2.
    ASSERT_EQ(first.ranges.size(), 2u);
    // The shapes' records lie in one list without gaps: shape 0 starts at 0, shape 1 starts where
    // shape 0 ends, and the last range ends with the list. The draw order is the order in this
    // list.
    EXPECT_EQ(first.ranges.at(0).first, 0);
    EXPECT_EQ(first.ranges.at(1).first, first.ranges.at(0).count);
    EXPECT_EQ(size_t(first.ranges.at(1).first + first.ranges.at(1).count), first.segments.size());
    EXPECT_EQ(first.segments.front().shapeIndex, 0);
    EXPECT_EQ(first.segments.back().shapeIndex, 1);
    EXPECT_TRUE(first.alphaForLookup);
    EXPECT_LT(first.boundsMax.y, 0.7f);
    ASSERT_EQ(tiles.at(UDIMTile{1, 0}).ranges.size(), 1u);
    EXPECT_EQ(tiles.at(UDIMTile{1, 0}).ranges.count(2), 1u);

    // Editing shape 0: its records go last, after the split.
    params.activeShapes = {0};
    spline.discretized.buildSegmentLookup(params, &spline);
    const DiscretizedSpline::TileData& partial = spline.discretized.getTileData().at(UDIMTile{0, 0});
    EXPECT_EQ(partial.split, partial.ranges.at(1).count);
    EXPECT_EQ(partial.ranges.at(0).first, partial.split);
    EXPECT_EQ(partial.segments.back().shapeIndex, 0);
    EXPECT_TRUE(partial.lookupStale);

    // Nothing changed: no tile is rebuilt.
    const_cast<DiscretizedSpline::TileData&>(partial).lookupStale = false;
    spline.discretized.buildSegmentLookup(params, &spline);
    EXPECT_FALSE(spline.discretized.getTileData().at(UDIMTile{0, 0}).lookupStale);
    // The project's tiles: 1001 keeps its data, 1002 goes, 1011 comes empty.
    {
        // Moving takes the tile data along and leaves the source with none. After the move back,
        // the second check drops 1011 and adds 1002 as an empty entry, so 1002 has to be built
        // again while 1001 still has its records.
        DiscretizedSpline moved;
        moved = std::move(spline.discretized);
        moved.checkTileData({UDIMTile{0, 0}, UDIMTile{0, 1}});
        ASSERT_EQ(moved.getTileData().size(), 2u);
        EXPECT_FALSE(moved.getTileData().at(UDIMTile{0, 0}).segments.empty());
        EXPECT_TRUE(moved.getTileData().at(UDIMTile{0, 1}).segments.empty());
        EXPECT_TRUE(spline.discretized.getTileData().empty());
        spline.discretized = std::move(moved);
        spline.discretized.checkTileData({UDIMTile{0, 0}, UDIMTile{1, 0}});
    }
    // A changed tile setting rebuilds that tile only.
    params.tiles[1].hash = 7;
    spline.discretized.buildSegmentLookup(params, &spline);
    EXPECT_FALSE(spline.discretized.getTileData().at(UDIMTile{0, 0}).lookupStale);
    EXPECT_TRUE(spline.discretized.getTileData().at(UDIMTile{1, 0}).lookupStale);
}

TEST(DiscretizedTiles, LookupDepthAndModesWithoutLookups)
{
    // The limit lies between 254 and 255 records: 255 points give 254 and keep alphaForLookup, and
    // one point more turns it off.
    struct Case {
        int corners;
        bool alpha;
    } cases[] = {{255, true}, {256, false}};
    for (const Case& c : cases) {
        // Hard vertices all: every one is kept, one record between each two.
        std::vector<DSpline::Point> run;
        for (int i = 0; i < c.corners; ++i)
            run.push_back(dsSample(0.05f + 0.9f * float(i) / float(c.corners - 1), 0.4f, 0.5f, 3));
        const uint32_t count = uint32_t(run.size());
        run.resize(run.size() + 16);
        DiscretizedSpline ds;
        DiscretizedSpline::BuildParams params = dsTileParams({UDIMTile{0, 0}});
        ds.addPaths(run.data(), count, false, true, 0, 0, params);
        // The lookup is built straight from the path, with a null spline and no earlier call to
        // build the segments; the records counted below come from this one call.
        ds.buildSegmentLookup(params, nullptr);
        const DiscretizedSpline::TileData& data = ds.getTileData().at(UDIMTile{0, 0});
        EXPECT_EQ(data.segments.size(), size_t(c.corners - 1));
        EXPECT_EQ(data.alphaForLookup, c.alpha) << c.corners;
    }
    // Brush strokes and a Solid spline without fills have no tile data.
    SplineBase spline;
    dsAddOutline(spline, {vec2(0.1f, 0.4f), vec2(0.9f, 0.4f)}, false);
    DiscretizedSpline::BuildParams params = dsTileParams({UDIMTile{0, 0}});
    params.brushMode = true;
    spline.preprocess(params);
    EXPECT_TRUE(spline.discretized.getTileData().empty());
    spline.setRenderMode(SplineRenderMode::Solid);
    // Brush mode is switched off again, so that it is the Solid mode alone that keeps the tile
    // data empty in the last check.
    params.brushMode = false;
    spline.preprocess(params);
    EXPECT_TRUE(spline.discretized.getTileData().empty());
}

} // namespace
} // namespace qorv
