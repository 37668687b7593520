/*
 * Runs tables of worked cases through the symmetry alignment functions, from the small snaps up to
 * the placing of a whole frame. A lambda plays the viewport and a hook the tracked object, so no
 * scene or window is needed. Frames are read back as matrix rows, 0 to 2 for the axes and 3 for
 * the origin, and compared within 1e-4.
 */
#include "paint/SymmetryAlign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

// Four floats make a row, so row 3 starts at m[12], the translation.
vec3 symmetryTestRow(const matrix& m, int i) { return vec3(m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]); }

void expectSymmetryVec(const vec3& got, const vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(SymmetryAlign, TheNormalSnapsToItsLargestComponents)
{
    struct Case {
        vec3 normal, snapped;
    };
    // A component about as large as the largest becomes 1 with its sign, the rest 0: 0.6 falls
    // away beside 0.8, while two of 0.7071 both stay. In the zero normal all three tie, and each
    // turns to -1.
    const Case cases[] = {
        {{0.6f, -0.8f, 0.0f}, {0, -1, 0}},
        {{0.7071f, 0.7071f, 0.0f}, {1, 1, 0}},
        {{0.0f, 0.1f, -0.3f}, {0, 0, -1}},
        {{0.5f, -0.5f, 0.5f}, {1, -1, 1}},
        {{0.0f, 0.0f, 0.0f}, {-1, -1, -1}},
    };
    for (const Case& c : cases)
        expectSymmetryVec(symmetryAxisSnap(c.normal), c.snapped, "axis snap");
}

// A unit square in the z = 0 plane facing +z, its tangents along +x.
std::vector<SymmetrySurfacePoint> symmetryTestSquare()
{
    std::vector<SymmetrySurfacePoint> square;
    // The order matters to the polygon cases: edge i runs from corner i to the next, so edge 1 is
    // the right side.
    for (const vec3& p : {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0)})
        square.push_back({p, vec3(0, 0, 1), vec3(1, 0, 0)});
    return square;
}

TEST(SymmetryAlign, APolygonSnapTakesTheNearestCornerCentreOrEdgeMiddle)
{
    struct Case {
        const char* what;
        vec3 hit;
        SymmetryPolygonSnap::Kind kind;
        int index;
        vec3 position, tangent;
    };
    // The centre reports index 4, the number of corners. An edge middle's tangent is the edge's
    // direction, end to start, crossed with the normal: (-1, 0, 0) x (0, 0, 1) = (0, 1, 0) for the
    // bottom edge, pointing into the square.
    const Case cases[] = {
        {"near a corner", {0.9f, 0.95f, 0}, SymmetryPolygonSnap::Corner, 2, {1, 1, 0}, {1, 0, 0}},
        {"near the centre", {0.45f, 0.55f, 0}, SymmetryPolygonSnap::Centre, 4, {0.5f, 0.5f, 0}, {1, 0, 0}},
        // The edge from (1, 0) to (1, 1): its tangent is (0, -1, 0) x (0, 0, 1).
        {"near the right edge", {0.95f, 0.5f, 0}, SymmetryPolygonSnap::EdgeMiddle, 1, {1, 0.5f, 0}, {-1, 0, 0}},
        {"near the bottom edge", {0.5f, 0.02f, 0}, SymmetryPolygonSnap::EdgeMiddle, 0, {0.5f, 0, 0}, {0, 1, 0}},
        // Equally near the corner (0, 0) and the middle of the first edge: the corner,
        // listed first, keeps it.
        {"a tie", {0.25f, -0.3f, 0}, SymmetryPolygonSnap::Corner, 0, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        const SymmetryPolygonSnap s = symmetryPolygonSnap(symmetryTestSquare(), c.hit);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.index, c.index) << c.what;
        expectSymmetryVec(s.point.position, c.position, c.what);
        expectSymmetryVec(s.point.tangent, c.tangent, c.what);
    }
    EXPECT_EQ(symmetryPolygonSnap({}, vec3(0, 0, 0)).kind, SymmetryPolygonSnap::None);
}

TEST(SymmetryAlign, TheSurfaceAlignmentAveragesThePatchInsideTheViewportOrSnapsToThePolygon)
{
    // Pixel (x, y) shows the tilted square at position (x, y, 0) with a normal that
    // leans by x: the average over the pixels taken tells which were taken.
    std::vector<std::pair<int, int>> asked;
    // Logs each pixel asked for, so the table checks the number of calls as well as the average.
    const SymmetrySampler sampler = [&asked](int x, int y) {
        asked.emplace_back(x, y);
        SymmetryPixelSample s;
        s.hit = x != 7 || y != 7;  // one pixel shows nothing
        s.point = {vec3(float(x), float(y), 0), vec3(float(x), 0, 1), vec3(1, 0, 0)};
        s.outline = symmetryTestSquare();
        // Unlike the normal in `point`, this one snaps to (0, -1, 0), which shows that polygon
        // mode works from the outline.
        for (SymmetrySurfacePoint& p : s.outline)
            p.normal = vec3(0.6f, -0.8f, 0.0f);
        return s;
    };
    struct Case {
        const char* what;
        int x, y;
        bool polygon;
        bool aligned;
        size_t pixels;
        vec3 position, normal;
    };
    // The patch reaches four pixels to each side: 46 to 54 around 50 makes 9 x 9 = 81. At x = 99
    // only the columns 95 to 99 remain, 5 x 9 = 45 pixels with a mean x of 97. In polygon mode the
    // hit (50, 50, 0) lies far outside the square, whose nearest snap point is the corner (1, 1).
    const Case cases[] = {
        {"middle of the view: 81 pixels", 50, 50, false, true, 81, {50, 50, 0}, {50, 0, 1}},
        {"corner of the view: 5 x 5 inside", 0, 0, false, true, 25, {2, 2, 0}, {2, 0, 1}},
        {"far edge: the columns at or past the width are left out", 99, 50, false, true, 45, {97, 50, 0}, {97, 0, 1}},
        {"polygon mode asks the centre pixel only", 50, 50, true, true, 1, {1, 1, 0}, {0, -1, 0}},
        {"polygon mode with the centre missed", 7, 7, true, false, 1, {}, {}},
    };
    for (const Case& c : cases) {
        asked.clear();
        SymmetrySurfacePoint result;
        EXPECT_EQ(symmetrySurfaceAlignment(c.x, c.y, 100, 80, c.polygon, sampler, result), c.aligned) << c.what;
        EXPECT_EQ(asked.size(), c.pixels) << c.what;
        if (!c.aligned)
            continue;
        expectSymmetryVec(result.position, c.position, c.what);
        expectSymmetryVec(result.normal, c.normal, c.what);
    }
    SymmetrySurfacePoint result;
    EXPECT_FALSE(symmetrySurfaceAlignment(5, 5, 100, 80, false,
                                          [](int, int) { return SymmetryPixelSample(); }, result))
        << "nothing under the patch";
}

TEST(SymmetryAlign, AlignmentPlacesTheActiveAttachment)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* what;
        int32_t type;
        vec3 normal, tangent;
        bool changes;
        vec3 row0, row1, row2;
    };
    // Mirror puts the tangent in row 0 and the normal in row 1; radial puts the normal in row 0
    // and minus the tangent in row 1. Row 2 is row 0 x row 1 either way: (0, 0, 1) x (0, 1, 0) =
    // (-1, 0, 0) in the unnormalised case. The tangent (0.05, 1, 0) is about 3 degrees off its
    // normal, too close to span a frame.
    const Case cases[] = {
        {"mirror: the plane's normal is the tangent", BrushSymmetrySettings::Mirror, {0, 1, 0}, {1, 0, 0}, true,
         {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"radial: the axis is the normal", BrushSymmetrySettings::Radial, {0, 1, 0}, {1, 0, 0}, true, {0, 1, 0},
         {-1, 0, 0}, {0, 0, 1}},
        {"unnormalised input", BrushSymmetrySettings::Mirror, {0, 3, 0}, {0, 0, 2}, true, {0, 0, 1}, {0, 1, 0},
         {-1, 0, 0}},
        {"nearly parallel: nothing", BrushSymmetrySettings::Mirror, {0, 1, 0}, {0.05f, 1, 0}, false, {}, {}, {}},
        {"a zero tangent: nothing", BrushSymmetrySettings::Radial, {h, h, 0}, {0, 0, 0}, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        BrushSymmetrySettings settings;
        settings.type = c.type;
        const BrushSymmetrySettings before = settings;
        EXPECT_EQ(symmetryAlignToPosition(settings, vec3(1, 2, 3), c.normal, c.tangent), c.changes) << c.what;
        if (!c.changes) {
            // A refused call must leave the settings as they were, not half written.
            EXPECT_TRUE(settings == before) << c.what;
            continue;
        }
        const matrix& m = settings.attachment[settings.activeSlot()].getMatrix();
        expectSymmetryVec(symmetryTestRow(m, 0), c.row0, c.what);
        expectSymmetryVec(symmetryTestRow(m, 1), c.row1, c.what);
        expectSymmetryVec(symmetryTestRow(m, 2), c.row2, c.what);
        expectSymmetryVec(symmetryTestRow(m, 3), vec3(1, 2, 3), c.what);
        // The other slot's attachment is left alone.
        EXPECT_TRUE(settings.attachment[1 - settings.activeSlot()].getMatrix() ==
                    before.attachment[1 - settings.activeSlot()].getMatrix())
            << c.what;
    }

    // A symmetry that follows an object is placed in that object's frame.
    BrushSymmetrySettings::TrackedTransformHook = [](int32_t, uint64_t, matrix& out) {
        // The same frame answers for whatever object is asked: X turned onto Y, the origin at x =
        // 10. Seen from there the world point (10, 1, 0) is (0, 1, 0), one unit along the frame's
        // own X, hence the local (1, 0, 0).
        out = matrix();
        out.setRotation(90.0f, vec3(0, 0, 1));
        out.m[12] = 10.0f;
        return true;
    };
    BrushSymmetrySettings tracked;
    tracked.tracking = BrushSymmetrySettings::TrackSceneObject;
    tracked.objectId = 7;
    tracked.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    ASSERT_TRUE(symmetryAlignToPosition(tracked, vec3(10, 1, 0), vec3(0, 0, 1), vec3(0, 1, 0)));
    // The hook is static, so left in place it would go on answering in later tests.
    BrushSymmetrySettings::TrackedTransformHook = nullptr;
    const matrix& local = tracked.attachment[0].getMatrix();
    expectSymmetryVec(symmetryTestRow(local, 3), vec3(1, 0, 0), "tracked origin");
    expectSymmetryVec(symmetryTestRow(local, 0), vec3(1, 0, 0), "tracked mirror normal");

    // An object's pivot frame: a mirror plane takes its X axis as normal, a radial axis
    // its Y axis.
    matrix pivot;
    pivot.setRotation(90.0f, vec3(0, 0, 1));  // X -> Y, Y -> -X
    pivot.m[12] = 4.0f;
    for (const int32_t type : {BrushSymmetrySettings::Mirror, BrushSymmetrySettings::Radial}) {
        BrushSymmetrySettings settings;
        settings.type = type;
        ASSERT_TRUE(symmetryAlignToObject(settings, pivot));
        const matrix& m = settings.attachment[settings.activeSlot()].getMatrix();
        expectSymmetryVec(symmetryTestRow(m, 0), type == BrushSymmetrySettings::Mirror ? vec3(0, 1, 0) : vec3(-1, 0, 0),
                          "object pivot");
        expectSymmetryVec(symmetryTestRow(m, 3), vec3(4, 0, 0), "object pivot origin");
    }
}

}  // namespace
}  // namespace qorv
