#include "core/AxisBounds.h"

#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void expectBox(const AxisBounds& actual, const AxisBounds& expected, float tolerance = 1e-5f)
{
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual.min[k], expected.min[k], tolerance) << "min " << k;
        EXPECT_NEAR(actual.max[k], expected.max[k], tolerance) << "max " << k;
    }
}

TEST(AxisBounds, ConstantsAndTheEmptyBox)
{
    EXPECT_EQ(AxisBounds::INVALID.min, vec3(kInf, kInf, kInf));
    EXPECT_EQ(AxisBounds::INVALID.max, vec3(-kInf, -kInf, -kInf));
    EXPECT_EQ(AxisBounds(), AxisBounds::INVALID);
    EXPECT_EQ(AxisBounds::UNIT, AxisBounds(vec3(-0.5f, -0.5f, -0.5f), vec3(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(AxisBounds::INVALID.isValid());
    EXPECT_TRUE(AxisBounds::UNIT.isValid());
}

TEST(AxisBounds, ValidityTellsEmptyFromFlat)
{
    struct Case {
        AxisBounds box;
        bool valid;
    };
    const Case cases[] = {
        {AxisBounds(vec3(1, 2, 3), vec3(1, 2, 3)), true},  // a point
        {AxisBounds(vec3(0, 0, 0), vec3(4, 0, 4)), true},  // flat
        {AxisBounds(vec3(0, 0, 0), vec3(4, -1e-6f, 4)), false},
        {AxisBounds(vec3(0, 0, kNaN), vec3(1, 1, 1)), false},
        {AxisBounds::INVALID, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.box.isValid(), c.valid) << c.box.min.y << " " << c.box.max.y;
}

TEST(AxisBounds, GrowingTheEmptyBoxGivesExactlyTheUnion)
{
    AxisBounds box;
    box.grow(vec3(1, -2, 3));
    EXPECT_EQ(box, AxisBounds(vec3(1, -2, 3), vec3(1, -2, 3)));
    box.grow(vec3(-1, 5, 3));
    EXPECT_EQ(box, AxisBounds(vec3(-1, -2, 3), vec3(1, 5, 3)));

    AxisBounds other;
    other.grow(box);
    EXPECT_EQ(other, box);
    other.grow(AxisBounds::INVALID);
    EXPECT_EQ(other, box);
    other.grow(AxisBounds(vec3(0, 0, -4), vec3(2, 1, 0)));
    EXPECT_EQ(other, AxisBounds(vec3(-1, -2, -4), vec3(2, 5, 3)));
}

TEST(AxisBounds, MeasuresRadiusAndArea)
{
    struct Case {
        AxisBounds box;
        float radiusSquared;
        float area;
    };
    const Case cases[] = {
        {AxisBounds(vec3(0, 0, 0), vec3(2, 4, 4)), 9.0f, 2.0f * (8 + 16 + 8)},
        {AxisBounds(vec3(-1, 2, 0), vec3(0, 4, 3)), (1 + 4 + 9) / 4.0f, 22.0f},
        {AxisBounds::UNIT, 0.75f, 6.0f},
        {AxisBounds(vec3(0, 0, 0), vec3(2, 0, 3)), 13 / 4.0f, 12.0f},  // flat
        {AxisBounds(vec3(1, 1, 1), vec3(1, 1, 1)), 0.0f, 0.0f},
        {AxisBounds::INVALID, 0.0f, 0.0f},
        {AxisBounds(vec3(0, 0, 0), vec3(-1, 1, 1)), 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.min.x << ".." << c.box.max.x);
        EXPECT_FLOAT_EQ(c.box.radiusSquared(), c.radiusSquared);
        EXPECT_FLOAT_EQ(c.box.surfaceArea(), c.area);
    }
    EXPECT_EQ(AxisBounds(vec3(-1, 2, 0), vec3(0, 4, 3)).getCenter(), vec3(-0.5f, 3, 1.5f));
}

TEST(AxisBounds, ExtentsAlongADirection)
{
    const AxisBounds box(vec3(-1, 2, 0), vec3(3, 4, 1));
    struct Case {
        vec3 direction;
        float nearest;
        float farthest;
    };
    const Case cases[] = {
        {vec3(1, 0, 0), -1, 3},
        {vec3(-1, 0, 0), -3, 1},
        {vec3(0, 1, 0), 2, 4},
        {vec3(1, -1, 0), -1 - 4, 3 - 2},
        {vec3(0.5f, 0.5f, 2), -0.5f + 1 + 0, 1.5f + 2 + 2},
        {vec3(0, 0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        float nearest = 99, farthest = 99;
        box.getExtents(c.direction, nearest, farthest);
        EXPECT_FLOAT_EQ(nearest, c.nearest) << c.direction.x << "," << c.direction.y << "," << c.direction.z;
        EXPECT_FLOAT_EQ(farthest, c.farthest);
    }
}

TEST(AxisBounds, OverlapTestsAreInclusiveAndWidenedByTheMargin)
{
    const AxisBounds box(vec3(0, 0, 0), vec3(1, 1, 1));
    struct BoxCase {
        AxisBounds other;
        float margin;
        bool expected;
    };
    const BoxCase boxes[] = {
        {AxisBounds(vec3(0.5f, 0.5f, 0.5f), vec3(2, 2, 2)), 0, true},
        {AxisBounds(vec3(1, 0, 0), vec3(2, 1, 1)), 0, true},  // shares a face
        {AxisBounds(vec3(-3, -3, -3), vec3(3, 3, 3)), 0, true},  // encloses
        {AxisBounds(vec3(1.25f, 0, 0), vec3(2, 1, 1)), 0, false},
        {AxisBounds(vec3(1.25f, 0, 0), vec3(2, 1, 1)), 0.25f, true},
        {AxisBounds(vec3(-2, 0, 0), vec3(-0.25f, 1, 1)), 0.25f, true},
        {AxisBounds(vec3(0, 0, 1.5f), vec3(1, 1, 2)), 0.25f, false},  // apart on z only
        {AxisBounds::INVALID, 0, false},
    };
    for (const BoxCase& c : boxes) {
        EXPECT_EQ(box.intersectsBounds(c.other, c.margin), c.expected)
            << c.other.min.x << ".." << c.other.max.x << " z " << c.other.min.z << " margin " << c.margin;
        EXPECT_EQ(c.other.intersectsBounds(box, c.margin), c.expected) << "symmetric";
    }

    struct PointCase {
        vec3 point;
        float margin;
        bool expected;
    };
    const PointCase points[] = {
        {vec3(0.5f, 0.5f, 0.5f), 0, true},  {vec3(1, 1, 1), 0, true},        {vec3(0, 0, 0), 0, true},
        {vec3(1.1f, 0.5f, 0.5f), 0, false}, {vec3(1.1f, 0.5f, 0.5f), 0.2f, true},
        {vec3(0.5f, -0.1f, 0.5f), 0.2f, true}, {vec3(0.5f, 0.5f, -0.3f), 0.2f, false},
    };
    for (const PointCase& c : points) {
        EXPECT_EQ(box.containsPoint(c.point, c.margin), c.expected)
            << c.point.x << "," << c.point.y << "," << c.point.z << " margin " << c.margin;
    }
    EXPECT_FALSE(AxisBounds::INVALID.containsPoint(vec3(0, 0, 0), 1));
}

TEST(AxisBounds, ScalesAboutItsCentre)
{
    AxisBounds box(vec3(0, 2, -1), vec3(2, 4, 1));
    box.scale(2, 2, 2);
    EXPECT_EQ(box, AxisBounds(vec3(-1, 1, -2), vec3(3, 5, 2)));
    box.scale(0.5f, 1, 0);
    EXPECT_EQ(box, AxisBounds(vec3(0, 1, 0), vec3(2, 5, 0)));

    // Scaling the empty box must not turn it into NaNs.
    AxisBounds empty;
    empty.scale(2, 2, 2);
    EXPECT_EQ(empty, AxisBounds::INVALID);
}

TEST(AxisBounds, TransformedBoxEnclosesTheTransformedCorners)
{
    const AxisBounds box(vec3(0, 0, 0), vec3(1, 2, 3));
    struct Case {
        const char* name;
        matrix transform;
        AxisBounds expected;
    };
    matrix moved;
    moved.translate(10, -5, 1);
    matrix turnedZ;
    turnedZ.rotate(90, 2);  // x -> y, y -> -x
    matrix turned45;
    turned45.rotate(45, 2);
    const float r = std::sqrt(0.5f);
    matrix mirrored;
    mirrored.scale(vec3(-2, 1, 0.5f));
    matrix placed;
    placed.translate(1, 1, 1);
    placed.rotate(90, 1);  // z -> x, x -> -z, applied before the translation
    const Case cases[] = {
        {"identity", matrix(), box},
        {"translation", moved, AxisBounds(vec3(10, -5, 1), vec3(11, -3, 4))},
        {"quarter turn about z", turnedZ, AxisBounds(vec3(-2, 0, 0), vec3(0, 1, 3))},
        {"eighth turn about z", turned45, AxisBounds(vec3(-2 * r, 0, 0), vec3(r, 3 * r, 3))},
        {"mirror and scale", mirrored, AxisBounds(vec3(-2, 0, 0), vec3(0, 2, 1.5f))},
        {"turn then move", placed, AxisBounds(vec3(1, 1, 0), vec3(4, 3, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectBox(c.transform * box, c.expected);
    }
}

TEST(AxisBounds, TransformingTheEmptyBoxKeepsItEmpty)
{
    matrix turned;
    turned.rotate(30, 0);
    turned.translate(1, 2, 3);
    // Axis-aligned matrices have zeros that would meet the infinite corners.
    EXPECT_EQ(matrix() * AxisBounds::INVALID, AxisBounds::INVALID);
    EXPECT_EQ(turned * AxisBounds::INVALID, AxisBounds::INVALID);

    AxisBounds scene;
    scene.grow(matrix() * AxisBounds::INVALID);
    scene.grow(turned * AxisBounds::UNIT);
    EXPECT_TRUE(scene.isValid());
    expectBox(scene, turned * AxisBounds::UNIT, 0);
}

} // namespace
} // namespace qorv
