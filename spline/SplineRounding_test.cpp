/*
 * Checks corner rounding and the tools built on it with small shapes whose answers can be worked
 * out by hand, above all a unit square. Each test builds its own SplineBase, so no state passes
 * between tests. Within a test the order matters: later checks use the shape, width and cache that
 * earlier steps left behind. Points are changed either directly through getShape or through the
 * editing calls, and the rounded copy, radii or positions are then compared.
 */
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A counter-clockwise unit square (normals facing +z) with the same radius on every corner.
SplineShape& addRoundingSquare(SplineBase& spline, float radius)
{
    SplineShape& s = spline.addShape();
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1), vec4(0, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        p.normal = vec4(0, 0, 1, 0);
        p.radius = radius;
        s.points.push_back(p);
    }
    s.looped = true;
    return s;
}

// Width 0.1 puts the threshold at 0.0625, below the radius of 0.1, so all corners are rounded and
// 4 points become 8.
TEST(SplineRounding, CachedCopyOfARoundedSquare)
{
    SplineBase spline;
    spline.width = 0.1f;
    addRoundingSquare(spline, 0.1f);
    const SplineShape rounded = spline.getModifiedShape(0);
    ASSERT_EQ(rounded.size(), 8);
    const int32_t expectedSources[8] = {0, -1, 1, -1, 2, -1, 3, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(rounded.points[size_t(i)].sourceIndex, expectedSources[i]) << i;
    // The corner at (1, 0) is cut back by its radius along both sides.
    EXPECT_NEAR(rounded.points[2].position.x, 0.9f, 1e-3f);
    EXPECT_NEAR(rounded.points[3].position.y, 0.1f, 1e-3f);
    EXPECT_EQ(spline.modifiedShapeCache.size(), 1u);
    EXPECT_EQ(spline.getModifiedShape(0).size(), 8); // from the cache
    spline.UIFinalizeMovePoints();
    EXPECT_TRUE(spline.modifiedShapeCache.empty());

    spline.width = 0.2f; // threshold 0.125: radii too small to draw
    const SplineShape sharp = spline.getModifiedShape(0);
    ASSERT_EQ(sharp.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sharp.points[size_t(i)].sourceIndex, i);
    EXPECT_EQ(spline.getModifiedShape(5).size(), 0);
}

TEST(SplineRounding, OpenEndsAndFailingCorners)
{
    SplineBase spline;
    spline.width = 0.01f;
    SplineShape& open = spline.addShape();
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        open.points.push_back(p);
    }
    // Point 0 ends an open shape, so the overload for stored shapes clears this radius, while the
    // other one treats the point as a corner between points 2 and 1.
    open.points[0].radius = 0.2f;
    EXPECT_EQ(spline.getModifiedShape(0).size(), 3); // an open end is never rounded
    EXPECT_EQ(spline.getModifiedShape(spline.getShape(0), -1, nullptr).size(), 4); // the raw copy rounds it

    addRoundingSquare(spline, 0.0f);
    SplineShape square = spline.getShape(1);
    square.points[1].radius = 0.7f; // together more than their shared side
    square.points[2].radius = 0.7f;
    // Starts at a value that is no valid index here, so the check proves it was written. Corner 1
    // is cut first and leaves 0.3 of the side, so corner 2 is the one that fails.
    int32_t failed = 99;
    EXPECT_EQ(spline.getModifiedShape(square, -1, &failed).size(), 0);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(spline.getModifiedShape(square, -1, nullptr).size(), 5); // the failing corner stays sharp

    // A radius the shape cannot take is refused; corner repair lowers such radii.
    spline.UISetPointRadius({1, 1}, 0.7f);
    spline.UISetPointRadius({1, 2}, 0.7f);
    EXPECT_EQ(spline.getShape(1).points[1].radius, 0.7f);
    EXPECT_EQ(spline.getShape(1).points[2].radius, 0.0f);
    // Written directly, past the refusal in UISetPointRadius, so that the repair has a failing
    // corner. It clears corner 2 alone and raises it into the space corner 1 leaves.
    spline.getShape(1).points[2].radius = 0.7f;
    spline.checkShapeCorners(1, -1);
    const float r2 = spline.getShape(1).points[2].radius;
    EXPECT_GT(r2, 0.0f);
    EXPECT_LT(r2, 0.7f);
    spline.getModifiedShape(spline.getShape(1), -1, &failed);
    EXPECT_EQ(failed, -1);
}

TEST(SplineRounding, LargestRadiusAndBaking)
{
    SplineBase spline;
    spline.width = 0.01f;
    addRoundingSquare(spline, 0.0f);
    // One corner alone can use nearly a whole side of length 1; with the same radius everywhere
    // two corners share each side, hence the bound of 0.5 below.
    const float largest = spline.getMaxCornerRadius({0, 1});
    EXPECT_GT(largest, 0.8f);
    EXPECT_LE(largest, 1.0f + 1e-3f);
    SplineShape tooMuch = spline.getShape(0);
    // The margin is wider than the search's last step of about 0.003, so this radius lies past the
    // limit.
    tooMuch.points[1].radius = largest * 1.1f + 0.01f;
    int32_t failed = -1;
    spline.getModifiedShape(tooMuch, -1, &failed);
    EXPECT_EQ(failed, 1);
    const float together = spline.getMaxCornerRadius({0, -1});
    EXPECT_GT(together, 0.4f);
    EXPECT_LE(together, 0.5f + 1e-3f);

    spline.getShape(0).points[1].radius = 0.2f;
    // With corner 1 rounded the copy reads 0, 1, inserted, 2, 3. Position 2 is therefore refused,
    // and baking position 1 puts the arc's end at stored point 2, at (1, 0.2).
    EXPECT_EQ(spline.bakeRoundedCorner({0, 2}), -1); // the inserted point
    EXPECT_EQ(spline.bakeRoundedCorner({0, 1}), 2);
    ASSERT_EQ(spline.getShape(0).size(), 5);
    EXPECT_EQ(spline.getShape(0).points[1].radius, 0.0f);
    EXPECT_NEAR(spline.getShape(0).points[2].position.y, 0.2f, 1e-3f);

    SplineBase openSpline;
    SplineShape& open = openSpline.addShape();
    open.points.resize(3);
    EXPECT_EQ(openSpline.getMaxCornerRadius({0, 0}), 0.0f);
}

// Four turns of 90 degrees add up to 2 pi, and reversing the point order flips the sign. Once the
// loop is opened the answer is false whatever the direction.
TEST(SplineRounding, Handedness)
{
    SplineBase spline;
    addRoundingSquare(spline, 0.0f);
    float turning = 0.0f;
    EXPECT_TRUE(spline.shapeIsRightHanded(0, &turning));
    EXPECT_NEAR(turning, 2.0f * 3.14159265f, 0.05f);
    spline.reverseShape(0);
    EXPECT_FALSE(spline.shapeIsRightHanded(0, &turning));
    EXPECT_NEAR(turning, -2.0f * 3.14159265f, 0.05f);
    spline.getShape(0).looped = false;
    EXPECT_FALSE(spline.shapeIsRightHanded(0, nullptr));
}

TEST(SplineRounding, PositionsOnTheRoundedCopyMapBack)
{
    SplineBase spline;
    spline.width = 0.01f;
    addRoundingSquare(spline, 0.2f);
    ASSERT_EQ(spline.getModifiedShape(0).size(), 8);
    struct Case {
        int32_t point;
        float t;
        bool converts;
        int32_t stored;
    };
    // Rounded copy: 0 corner, 1 inserted, 2 corner, ...; segment 1 -> 2 is the trimmed side.
    const Case cases[] = {
        {0, 0.5f, false, -1}, // on the arc of corner 0
        {1, 0.5f, true, 0},   // the trimmed side from corner 0 to corner 1
        {1, 0.0f, true, 0},
        {9, 0.5f, false, -1},
    };
    for (const Case& c : cases) {
        // Filled with values no conversion yields, so a success must have written point and shape.
        SplineSubPoint out{-7, -7, 0, -1.0f, SplinePointElement::Point};
        const bool ok = spline.convertSubPoint({c.point, 0, 2, c.t, SplinePointElement::Point}, out);
        EXPECT_EQ(ok, c.converts) << c.point << " " << c.t;
        if (ok) {
            EXPECT_EQ(out.point, c.stored);
            EXPECT_EQ(out.shape, 0);
        }
    }
    SplineSubPoint middle{0, 0, 0, 0, SplinePointElement::Point};
    spline.convertSubPoint({1, 0, 2, 0.5f, SplinePointElement::Point}, middle);
    EXPECT_NEAR(middle.t, 0.5f, 0.02f); // the middle of the trimmed side is the middle of the side
    // Kind 0 is below 2 and is refused before the position is looked at.
    EXPECT_FALSE(spline.convertSubPoint({1, 0, 0, 0.5f, SplinePointElement::Point}, middle));

    // Subdividing there splits the stored side; a neighbour test sees it beside point 0.
    EXPECT_TRUE(spline.pointNeighborsPoint({0, 0}, {1, 0, 2, 0.5f, SplinePointElement::Point}));
    EXPECT_FALSE(spline.pointNeighborsPoint({0, 2}, {1, 0, 2, 0.5f, SplinePointElement::Point}));
    // The new point becomes stored point 1 and pushes the corner at (1, 0) to index 2. In the
    // rounded copy that corner stands at 3, after corner 0, its inserted point and the new point.
    EXPECT_EQ(spline.subdivide({1, 0, 2, 0.5f, SplinePointElement::Point}), 1);
    ASSERT_EQ(spline.getShape(0).size(), 5);
    EXPECT_NEAR(spline.getShape(0).points[1].position.x, 0.5f, 0.02f);
    // A position on a rounded corner (kind 1) bakes the corner first.
    EXPECT_EQ(spline.subdivide({3, 0, 1, 0.5f, SplinePointElement::Point}), 3); // the corner at (1, 0)
    // Baking adds one point and splitting the arc another, so 5 become 7.
    EXPECT_EQ(spline.getShape(0).size(), 7);
    EXPECT_EQ(spline.getShape(0).points[2].radius, 0.0f);
}

TEST(SplineRounding, OutlineSamples)
{
    SplineBase spline;
    SplineShape& triangle = spline.addShape();
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(0, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        triangle.points.push_back(p);
    }
    triangle.looped = true;
    const std::vector<vec4> samples = spline.getShapeRepresentation(0, SplineSpace::UV, true);
    // Three segments of 128 samples plus the closing one; without the loop two segments remain,
    // giving 257.
    ASSERT_EQ(samples.size(), 3u * 128u + 1u);
    EXPECT_EQ(samples.back(), samples.front());
    EXPECT_EQ(spline.getLinesInShape(spline.getShape(0)), 3);
    spline.getShape(0).looped = false;
    EXPECT_EQ(spline.getShapeRepresentation(0, SplineSpace::UV, false).size(), 2u * 128u + 1u);
    EXPECT_EQ(spline.getLinesInShape(spline.getShape(0)), 2);
    // Solid mode counts the closing line although looped is false.
    spline.setRenderMode(SplineRenderMode::Solid);
    EXPECT_EQ(spline.getLinesInShape(spline.getShape(0)), 3);
    EXPECT_TRUE(spline.getShapeRepresentation(4, SplineSpace::UV, true).empty());
    EXPECT_EQ(spline.getShapeAsRendered(4, true).size(), 0);
}

TEST(SplineRounding, ToolGeometry)
{
    SplineBase spline;
    spline.width = 0.01f;
    addRoundingSquare(spline, 0.0f);
    spline.getShape(0).points[1].radius = 0.2f;
    // Corner 1 alone is rounded, so its arc runs from point 1 to point 2 of the rounded copy.
    // Samples 0 and 32 must meet those points.
    const std::vector<vec4> circle = spline.getRoundingCircle({0, 1}, SplineSpace::Stored);
    ASSERT_EQ(circle.size(), 34u);
    const SplineShape rounded = spline.getModifiedShape(0);
    EXPECT_NEAR(circle[0].x, rounded.points[1].position.x, 1e-4f);
    EXPECT_NEAR(circle[0].y, rounded.points[1].position.y, 1e-4f);
    EXPECT_NEAR(circle[32].x, rounded.points[2].position.x, 1e-4f);
    EXPECT_NEAR(circle[32].y, rounded.points[2].position.y, 1e-4f);
    EXPECT_NEAR(circle[33].x, 0.8f, 0.01f); // the centre, one radius in from both sides
    EXPECT_NEAR(circle[33].y, 0.2f, 0.01f);
    EXPECT_EQ(spline.getRoundingCircle({0, 1}, SplineSpace::UV).size(), 34u);
    EXPECT_TRUE(spline.getRoundingCircle({0, 0}, SplineSpace::Stored).empty()); // no radius

    // The sides leave (1, 0) towards -x and +y, so their bisector has both parts at 0.707 in size.
    const vec4 into = spline.UIGetRoundWidgetDirection({0, 1}, SplineSpace::UV);
    EXPECT_NEAR(into.x, -0.70710677f, 1e-4f);
    EXPECT_NEAR(into.y, 0.70710677f, 1e-4f);
    EXPECT_EQ(spline.UIGetRoundWidgetDirection({0, 9}, SplineSpace::UV), vec4());

    vec4 offset;
    // UV equals stored x and y here, so the offset is the target minus the corner: (1.5, 0.25) -
    // (1, 0) = (0.5, 0.25).
    ASSERT_TRUE(spline.getHandleOffsetFromUV({0, 1}, vec4(1.5f, 0.25f, 0, 0), offset));
    EXPECT_NEAR(offset.x, 0.5f, 1e-6f);
    EXPECT_NEAR(offset.y, 0.25f, 1e-6f);
    EXPECT_FALSE(spline.getHandleOffsetFromUV({0, 7}, vec4(), offset));

    // Every corner of the square alone could take almost the whole side; together
    // each solves to about half of it.
    const std::vector<float> radii = spline.getIndividualMaxCornerRadii(0);
    ASSERT_EQ(radii.size(), 4u);
    for (float r : radii) { // within the search's resolution of half a side
        EXPECT_GT(r, 0.3f);
        EXPECT_LT(r, 0.55f);
    }
    // Applies all four radii at once, since each fitting alone would not prove that they fit
    // together.
    SplineShape all = spline.getShape(0);
    for (size_t i = 0; i < 4; ++i)
        all.points[i].radius = radii[i];
    // Starts at 0, so the -1 checked below must come from the call.
    int32_t failed = 0;
    spline.getModifiedShape(all, -1, &failed);
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(spline.getIndividualMaxCornerRadii(5).empty());
}

} // namespace
} // namespace qorv
