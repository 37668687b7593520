/*
 * Checks the curve's evaluation, equality and stored second derivatives on handle lists that run
 * from empty to fully stacked on one x. Cases with handles fill the list and call
 * computeDerivatives before they evaluate.
 */
#include "geometry/Spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(Spline, EvaluationAndEdges)
{
    Spline empty;
    EXPECT_EQ(empty.eval(0.3f), 0.0f);
    EXPECT_TRUE(empty == Spline());

    Spline line;
    line.handles = {{0, 0, 0}, {1, 1, 0}};
    line.computeDerivatives();
    EXPECT_FLOAT_EQ(line.eval(0.25f), 0.25f);
    EXPECT_EQ(line.eval(-1.0f), 0.0f);
    EXPECT_EQ(line.eval(2.0f), 1.0f);

    Spline curve;
    curve.handles = {{0, 0, 0}, {0.5f, 1, 0}, {1, 0, 0}};
    curve.computeDerivatives();
    EXPECT_EQ(curve.handles[0].secondDerivative, 0.0f);
    EXPECT_EQ(curve.handles[2].secondDerivative, 0.0f);
    // The chord slope drops from +2 to -2 across this handle, so the curve bends downwards here.
    EXPECT_LT(curve.handles[1].secondDerivative, 0.0f);
    EXPECT_FLOAT_EQ(curve.eval(0.5f), 1.0f); // exactly at an inner handle
    EXPECT_GT(curve.eval(0.25f), 0.5f);       // bows above the chord

    Spline other = curve;
    EXPECT_TRUE(other == curve);
    // Equality covers the stored derivative as well as the point, so this change alone separates
    // the curves.
    other.handles[1].secondDerivative += 1.0f;
    EXPECT_FALSE(other == curve);

    // Handles sharing one x: no division by zero, finite everywhere.
    Spline step;
    step.handles = {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 1, 0}, {1, 1, 0}};
    step.computeDerivatives();
    for (const Spline::Handle& h : step.handles)
        EXPECT_TRUE(std::isfinite(h.secondDerivative));
    // Samples run past both ends, covering the held end values as well as the vertical step at
    // 0.5.
    for (float t = -0.5f; t <= 1.5f; t += 0.05f)
        EXPECT_TRUE(std::isfinite(step.eval(t))) << t;
    Spline stacked;
    stacked.handles = {{0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 2, 0}};
    stacked.computeDerivatives();
    for (const Spline::Handle& h : stacked.handles)
        EXPECT_TRUE(std::isfinite(h.secondDerivative));
}

} // namespace
} // namespace qorv
