#include "geometry/Frustum.h"

#include "core/Vector.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Orthographic projection of [-1, 1] x [-1, 1] x [near, far] with depth 0..1.
void orthographic(float near, float far, float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = 1.0f / (far - near);
    m[14] = -near / (far - near);
    m[15] = 1.0f;
}

TEST(Frustum, OrthographicBoxCorners)
{
    float m[16];
    orthographic(2.0f, 10.0f, m);
    Frustum frustum(m);
    float corners[32];
    ASSERT_TRUE(frustum.getCornerPoints(corners));
    const float expected[8][3] = {{-1, -1, 2}, {1, -1, 2}, {1, 1, 2}, {-1, 1, 2},
                                  {-1, -1, 10}, {1, -1, 10}, {1, 1, 10}, {-1, 1, 10}};
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(corners[4 * c + k], expected[c][k], 1e-5f) << c << " " << k;
        EXPECT_EQ(corners[4 * c + 3], 1.0f);
    }
    // Normals point inwards: the centre is inside every plane.
    for (const float* p : frustum.planes)
        EXPECT_GT(p[2] * 6.0f + p[3], 0.0f);
    // Perpendicular to every plane normal: nothing changes.
    Frustum copy = frustum;
    frustum.expandForShadowCasting(vec4(0, 0, 0, 0));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy.planes[i][3], frustum.planes[i][3]);
    frustum.expandForShadowCasting(vec4(0, 0, 1, 0));
    EXPECT_EQ(frustum.planes[Frustum::Near][3], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(frustum.planes[Frustum::Far][3], copy.planes[Frustum::Far][3]);
}

TEST(Frustum, ParallelPlanesStopTheCorners)
{
    float m[16];
    orthographic(2.0f, 10.0f, m);
    Frustum frustum(m);
    // Make the left plane parallel to the near plane: corner 0 cannot exist.
    for (int k = 0; k < 4; ++k)
        frustum.planes[Frustum::Left][k] = frustum.planes[Frustum::Near][k] + (k == 3 ? 1.0f : 0.0f);
    float corners[32];
    for (float& c : corners)
        c = 42.0f;
    EXPECT_FALSE(frustum.getCornerPoints(corners));
    EXPECT_EQ(corners[0], 42.0f);
}

} // namespace
} // namespace qorv
