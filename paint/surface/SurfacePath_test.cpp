/*
 * Checks path look-up, nearest point, reversal, joining, culling, crossing and turning on small
 * hand-made polylines whose answers can be worked out on paper. pathTestPolyline builds most of
 * them from bare positions, giving each point an upward normal and one common triangle, and tests
 * then overwrite the triangles, normals or distances they care about. Exact comparisons are used
 * where the numbers come out exact in floating point, tolerances where roots or angles are
 * involved.
 */
#include "paint/surface/SurfacePath.h"

#include "geometry/MeshTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Leaves dir at its default; pathTestPolyline fills it in once the neighbours are known.
SurfaceTracePoint pathTestPoint(float x, float y, float z, uint64_t tri, float dist = 0.0f)
{
    SurfaceTracePoint p;
    p.pos = vec4(x, y, z, 1);
    p.normal = vec4(0, 1, 0, 0);
    p.tri = tri;
    p.dist = dist;
    return p;
}

// Points along the polyline with directions and running distances.
SurfacePath pathTestPolyline(const std::vector<vec4>& at, uint64_t tri = 0)
{
    SurfacePath path;
    for (const vec4& v : at)
        path.points.push_back(pathTestPoint(v.x, v.y, v.z, tri));
    path.populateDistanceValues(false);
    for (size_t k = 0; k < path.points.size(); ++k) {
        // The last point has no next one, so it reuses the segment arriving at it. This needs at
        // least two positions, since k - 1 would wrap for a single point.
        const size_t a = k + 1 < path.points.size() ? k : k - 1;
        vec4 d = path.points[a + 1].pos - path.points[a].pos;
        d = d / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d.w = 0;
        path.points[k].dir = d;
    }
    return path;
}

TEST(SurfacePath, EvaluationAtT)
{
    SurfacePath two;
    SurfaceTracePoint a = pathTestPoint(0, 0, 0, 3, 0), b = pathTestPoint(2, 0, 0, 4, 2);
    a.normal = vec4(0, 1, 0, 0);
    b.normal = vec4(1, 0, 0, 0);
    two.points = {a, b};
    // The path is 2 long, so t = 0.5 falls halfway along its one segment. Without keepNormal the
    // normal comes from b unblended, and the triangle is b's in both calls.
    const SurfaceTracePoint own = two.getDataAtT(0.5f, false);
    EXPECT_EQ(own.pos, vec4(1, 0, 0, 1));
    EXPECT_EQ(own.normal, b.normal);
    EXPECT_EQ(own.tri, 4u);
    const SurfaceTracePoint kept = two.getDataAtT(0.5f, true);
    // Half of +y plus half of +x is (0.5, 0.5, 0), which renormalises to the root of one half in
    // each.
    EXPECT_NEAR(kept.normal.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(kept.normal.y, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(kept.tri, 4u);

    struct Case {
        float t;
        vec4 expected;
    };
    // The legs are 1 and 3 long, 4 in all. t = 0.125 is distance 0.5 on the first leg; t = 0.5 is
    // distance 2, one unit up the second. The values -1 and 2 check the clamping to the ends.
    const SurfacePath bent = pathTestPolyline({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 0, 3, 1)});
    for (const Case& c : {Case{-1, vec4(0, 0, 0, 1)}, Case{0.125f, vec4(0.5f, 0, 0, 1)}, Case{0.5f, vec4(1, 0, 1, 1)},
                          Case{2, vec4(1, 0, 3, 1)}})
        EXPECT_EQ(bent.getPosAtT(c.t), c.expected) << c.t;

    // Two points in one place with zero distances: the interpolation would be 0 / 0, so this
    // checks that the position comes back instead of NaN.
    SurfacePath still = pathTestPolyline({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1)});
    for (SurfaceTracePoint& p : still.points) {
        p.pos = vec4(5, 5, 5, 1);
        p.dist = 0;
    }
    for (float t : {0.01f, 0.5f, 0.99f})
        EXPECT_EQ(still.getPosAtT(t), vec4(5, 5, 5, 1)) << t;

    SurfacePath empty;
    EXPECT_EQ(empty.getPosAtT(0.5f), vec4());
    EXPECT_EQ(empty.getDataAtT(0.5f, true).tri, SurfaceTracePoint::kNoTriangle);
    EXPECT_EQ(empty.getDataAtT(0.5f, true).aux, -1.0f);
}

TEST(SurfacePath, ClosestApproachStopsAtFirstWithinReach)
{
    // A U: the first and the last segment are equally near the probe.
    const SurfacePath u = pathTestPolyline({vec4(0, 0, 0, 1), vec4(0, 0, 4, 1), vec4(2, 0, 4, 1), vec4(2, 0, 0, 1)});
    const vec4 probe(1, 0, 1, 1);
    // The two arms are both 1 away and the middle is 3 away. A reach of 0 lets the walk see them
    // all, and a later segment must be strictly nearer to win.
    const SurfaceTracePoint nearest = u.findClosestApproachToPoint(probe, 0.0f);
    EXPECT_EQ(nearest.pos, vec4(0, 0, 1, 1)); // the first of the equally near segments
    // The first arm is 1 away, inside the reach of 10, so the walk ends before it sees the middle
    // segment at 0.5. The next call, with a reach of 0, does find it.
    const SurfaceTracePoint firstWithin = u.findClosestApproachToPoint(vec4(1, 0, 3.5f, 1), 10.0f);
    EXPECT_EQ(firstWithin.pos, vec4(0, 0, 3.5f, 1)); // stops on the first segment
    const SurfaceTracePoint overall = u.findClosestApproachToPoint(vec4(1, 0, 3.5f, 1), 0.0f);
    EXPECT_EQ(overall.pos, vec4(1, 0, 4, 1));
}

TEST(SurfacePath, ReverseTwiceAndAppend)
{
    SurfacePath p = pathTestPolyline({vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 0, 1, 1), vec4(3, 0, 1, 1)});
    // A different triangle for each point makes the shift done by reverse visible.
    for (size_t k = 0; k < p.points.size(); ++k)
        p.points[k].tri = 10 + k;
    const SurfacePath original = p;
    p.reverse(true);
    EXPECT_EQ(p.points.front().pos, original.points.back().pos);
    for (size_t k = 0; k + 1 < p.points.size(); ++k) {
        EXPECT_LE(p.points[k].dist, p.points[k + 1].dist);
        // A positive dot product shows that each direction points on to the next point in the new
        // order.
        const vec4 toNext = p.points[k + 1].pos - p.points[k].pos;
        EXPECT_GT(toNext.x * p.points[k].dir.x + toNext.z * p.points[k].dir.z, 0.0f) << k;
    }
    p.reverse(true);
    const size_t n = p.points.size();
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(p.points[k].pos, original.points[k].pos);
        EXPECT_EQ(p.points[k].dist, original.points[k].dist);
        EXPECT_EQ(p.points[k].dir, k + 1 == n ? original.points[n - 2].dir : original.points[k].dir) << k;
        // Two shifted reversals restore each triangle but the first: 10, 11, 12, 13 becomes 13,
        // 13, 12, 11 and then 11, 11, 12, 13. No segment arrives at the first point, so its 10 is
        // not recovered.
        EXPECT_EQ(p.points[k].tri, k == 0 ? original.points[1].tri : original.points[k].tri) << k;
    }

    SurfacePath empty;
    SurfacePath other = original;
    other.turnDegrees = 30;
    // Joining to an empty path adds a base of 0, so the first kept point still has its distance of
    // 1 from the source path.
    empty.append(other, true);
    ASSERT_EQ(empty.points.size(), n - 1);
    EXPECT_EQ(empty.points.front().dist, original.points[1].dist);
    EXPECT_EQ(empty.turnDegrees, 30.0f);
    SurfacePath joined = original;
    joined.append(original, true);
    EXPECT_EQ(joined.points.back().dist, 2 * original.points.back().dist);

    SurfacePath norm = original;
    // The return value is the raw length 4 even though the stored distances are scaled to 0..1;
    // the second point goes from 1 to 1 / 4.
    EXPECT_FLOAT_EQ(norm.populateDistanceValues(true), 4.0f);
    EXPECT_FLOAT_EQ(norm.points.back().dist, 1.0f);
    EXPECT_FLOAT_EQ(norm.points[1].dist, 0.25f);
}

TEST(SurfacePath, CulledPathKeepsCornersOnly)
{
    std::vector<vec4> run;
    for (int k = 0; k <= 10; ++k)
        run.push_back(vec4((float)k, 0, 0, 1));
    const SurfacePath straight = pathTestPolyline(run);
    const SurfacePath culled = straight.createCulledPath(0.01f, 0, -1);
    ASSERT_EQ(culled.points.size(), 2u);
    EXPECT_EQ(culled.points[0].pos, run.front());
    EXPECT_EQ(culled.points[1].pos, run.back());
    EXPECT_EQ(culled.points[0].dir, culled.points[1].dir);

    std::vector<vec4> vee = {vec4(0, 0, 0, 1), vec4(1, 0, 1, 1), vec4(2, 0, 2, 1), vec4(3, 0, 1, 1), vec4(4, 0, 0, 1)};
    // The tip is 2 away from the chord, well over 0.1, so it splits the path; the points halfway
    // up each side lie on the new chords and go. The end index 99 is cut back to the last point.
    const SurfacePath v = pathTestPolyline(vee).createCulledPath(0.1f, 0, 99);
    ASSERT_EQ(v.points.size(), 3u);
    EXPECT_EQ(v.points[1].pos, vee[2]);
    EXPECT_EQ(v.points[1].dist, pathTestPolyline(vee).points[2].dist); // kept points keep their distance
    EXPECT_NEAR(v.points[0].dir.x, std::sqrt(0.5f), 1e-6f);
    // The corner's direction must be that of the leg leaving it, (1, 0, -1) normalised, not of the
    // one arriving.
    EXPECT_NEAR(v.points[1].dir.z, -std::sqrt(0.5f), 1e-6f);
    EXPECT_TRUE(SurfacePath().createCulledPath(1, 0, -1).points.empty());
}

TEST(SurfacePath, IntersectionOnSharedTriangle)
{
    const SurfacePath a = pathTestPolyline({vec4(0, 0, 0, 1), vec4(4, 0, 0, 1)}, 7);
    const SurfacePath b = pathTestPolyline({vec4(1, 0, -1, 1), vec4(1, 0, 3, 1)}, 7);
    float ta = -5, tb = -5;
    ASSERT_TRUE(a.findIntersection(b, ta, tb));
    // The segments meet at (1, 0, 0), one unit along each path of length 4, hence 0.25 for both.
    EXPECT_NEAR(ta, 0.25f, 1e-5f);
    EXPECT_NEAR(tb, 0.25f, 1e-5f);
    // Same geometry on another triangle: without a common triangle no segments are compared, so
    // the crossing is not reported.
    const SurfacePath elsewhere = pathTestPolyline({vec4(1, 0, -1, 1), vec4(1, 0, 3, 1)}, 8);
    float ua = -5, ub = -5;
    EXPECT_FALSE(a.findIntersection(elsewhere, ua, ub));
    EXPECT_EQ(ua, -5.0f); // untouched
}

// A square loop on a flat grid turns a full circle, signed by its winding.
TEST(SurfacePath, HandednessOfLoopsOnAPlane)
{
    SmartReference<Mesh> grid = test::makeGrid(1, 10.0f); // two triangles facing +y
    // Counter-clockwise about +y seen from above: x -> -z.
    SurfacePath loop = pathTestPolyline(
        {vec4(2, 0, 8, 1), vec4(8, 0, 8, 1), vec4(8, 0, 2, 1), vec4(2, 0, 2, 1), vec4(2, 0, 8, 1)}, 0);
    // The two triangles meet along x + z = 10. Corners exactly on that line go to triangle 0,
    // which does not matter here because both faces have the same normal.
    for (SurfaceTracePoint& p : loop.points)
        p.tri = p.pos.x + p.pos.z > 10 ? 1 : 0;
    const float ccw = loop.calcHandednessFactor3(grid.get(), false);
    // Four corners of a quarter turn each add up to 2 pi, the one at the repeated start point
    // included.
    EXPECT_NEAR(std::fabs(ccw), 2 * M_PI, 1e-3);
    SurfacePath back = loop;
    back.reverse(true);
    EXPECT_NEAR(back.calcHandednessFactor3(grid.get(), false), -ccw, 1e-3);
    // On a plane the mesh normals, the stored normals and their mean are all +y, so the three
    // measures have to agree.
    EXPECT_NEAR(loop.calcHandednessFactor2(), ccw, 1e-3);
    EXPECT_NEAR(loop.calcHandednessFactor(), ccw, 1e-3);
    EXPECT_EQ(loop.calcHandednessFactor3(nullptr, false), 0.0f);
    // +y normal, x then -z: x cross (-z) = +y, so this loop is counter-clockwise.
    EXPECT_GT(ccw, 0.0f);
}

} // namespace
} // namespace qorv
