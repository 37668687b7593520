/*
 * Checks the unprojection vectors in two ways: against values worked out by hand from the
 * projection's terms, and by projecting points and bringing them back. Both tests pass the
 * orientation explicitly, so neither needs a render context. The two matrix helpers fill just the
 * terms the vectors read plus a plausible depth row, and both tests share them.
 */
#include "render/Unproject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A perspective projection (right-handed, depth 0..1) with off-centre terms, and an
// orthographic one with translation, in storage order.
matrix unprojectPerspective(float sx, float sy, float ox, float oy)
{
    // The -1 in slot 11 makes clip w equal to -z, so a point in front of the camera, at negative
    // z, is divided by a positive number.
    matrix p(sx, 0, 0, 0, 0, sy, 0, 0, ox, oy, -1.001f, -1, 0, 0, -0.1f, 0);
    return p;
}

matrix unprojectOrtho(float sx, float sy, float tx, float ty)
{
    matrix p(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, -0.01f, 0, tx, ty, -0.001f, 1);
    return p;
}

TEST(UnprojectTest, VectorsFollowTheProjectionAndTheTargetOrientation)
{
    struct Case {
        const char* what;
        bool perspective;
        matrix p;
        bool flipped;
        vec4 expected;
    };
    const float p0 = 1.5f, p5 = 2.0f;
    // The third case by numbers: z is (1 - 0.1) / 1.5 = 0.6 and w is (-1 + 0.2) / 2 = -0.4. In the
    // last, the translation 0.5 gives z = -(1 + 0.5) / 1.5 = -1.
    const Case cases[] = {
        {"symmetric perspective, flipped", true, unprojectPerspective(p0, p5, 0, 0), true,
         {-2 / p0, 2 / p5, 1 / p0, -1 / p5}},
        {"symmetric perspective", true, unprojectPerspective(p0, p5, 0, 0), false, {-2 / p0, -2 / p5, 1 / p0, 1 / p5}},
        {"off-centre perspective, flipped", true, unprojectPerspective(p0, p5, 0.1f, -0.2f), true,
         {-2 / p0, 2 / p5, 0.9f / p0, -0.8f / p5}},
        {"orthographic without translation", false, unprojectOrtho(p0, p5, 0, 0), false,
         {2 / p0, 2 / p5, -1 / p0, -1 / p5}},
        {"orthographic without translation, flipped", false, unprojectOrtho(p0, p5, 0, 0), true,
         {2 / p0, -2 / p5, -1 / p0, 1 / p5}},
        {"translated orthographic", false, unprojectOrtho(p0, p5, 0.5f, -0.25f), false,
         {2 / p0, 2 / p5, -1.5f / p0, -0.75f / p5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const vec4 r = Unproject::getUnprojectVector(c.perspective, c.p, c.flipped);
        EXPECT_NEAR(r.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(r.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(r.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(r.w, c.expected.w, 1e-6f);
        const vec4 same = c.perspective ? Unproject::getPerspectiveUnprojectVector(c.p, c.flipped)
                                        : Unproject::getOrthoUnprojectVector(c.p, c.flipped);
        // Exact equality holds because the general call only forwards the same arguments to the
        // specific one.
        EXPECT_EQ(same.x, r.x);
        EXPECT_EQ(same.w, r.w);
    }
}

// The vector undoes the projection: a view-space point projected to a target position
// comes back from that position (and, in perspective, its depth).
TEST(UnprojectTest, ATargetPositionComesBackToItsViewPoint)
{
    const vec3 points[] = {{0.3f, -0.4f, -2.0f}, {-1.2f, 0.7f, -5.0f}, {0.0f, 0.0f, -1.0f}};
    for (bool perspective : {true, false})
        for (bool flipped : {true, false})
            for (const vec3& point : points) {
                const matrix p = perspective ? unprojectPerspective(1.2f, 1.8f, 0.05f, -0.1f)
                                             : unprojectOrtho(0.4f, 0.6f, 0.2f, -0.3f);
                const vec4 clip = p * vec4(point.x, point.y, point.z, 1.0f);
                const float ndcX = clip.x / clip.w, ndcY = clip.y / clip.w;
                const float u = (ndcX + 1.0f) * 0.5f;
                // A flipped target counts rows from the top, so ndc y = 1 lands on v = 0 instead
                // of v = 1.
                const float v = flipped ? (1.0f - ndcY) * 0.5f : (ndcY + 1.0f) * 0.5f;
                const vec4 r = Unproject::getUnprojectVector(perspective, p, flipped);
                // Positive depth brings back the negated point in perspective. For the first
                // point, unflipped or not, ndc x is 0.26 / 2 = 0.13 and u is 0.565; u * r.x + r.z
                // is then -0.15, and times depth 2 gives -0.3, the negative of x.
                const float depth = perspective ? -point.z : 1.0f;
                EXPECT_NEAR(depth * (u * r.x + r.z), perspective ? -point.x : point.x, 1e-5f)
                    << "perspective " << perspective << " flipped " << flipped;
                EXPECT_NEAR(depth * (v * r.y + r.w), perspective ? -point.y : point.y, 1e-5f)
                    << "perspective " << perspective << " flipped " << flipped;
            }
}

}  // namespace
}  // namespace qorv
