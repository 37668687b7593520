// The brush symmetry settings: copy counts, each copy's transform and the bounds.
#include "paint/BrushSymmetrySettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(BrushSymmetrySettings, CountsTransformsAndBounds)
{
    BrushSymmetrySettings s;
    EXPECT_EQ(s.getCount(), 1);
    s.enabled = true;
    EXPECT_EQ(s.getCount(), 2);
    // The mirror copy across the plane normal to the frame's X axis.
    vec4 p = s.getPreTransform(1).mulPoint(vec4(1, 2, 3, 1));
    EXPECT_NEAR(p.x, -1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
    EXPECT_NEAR(p.z, 3.0f, 1e-6f);
    EXPECT_TRUE(s.getPreTransform(0) == matrix());
    EXPECT_TRUE(s.getPreTransform(2) == matrix());

    s.type = BrushSymmetrySettings::Radial;
    s.radialCount = 4;
    s.axisPreset[0] = 1;
    // A quarter turn about Y, right-handed: X goes to -Z.
    p = s.getPreTransform(1).mulPoint(vec4(1, 0, 0, 1));
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);
    const uint64_t hash = s.getHash();
    s.tracking = 3;
    EXPECT_EQ(s.getHash(), hash) << "tracking does not change the copies";
    s.radialCount = 5;
    EXPECT_NE(s.getHash(), hash);

    s.radialCount = 1;
    EXPECT_EQ(s.getCount(), 1);
    s.radialCount = 100000;
    s.type = 9;
    s.axisPreset[1] = -4;
    s.attachment[0].components.rotation = vec3{725.0f, NAN, -30.0f};
    s.checkBounds(8192);
    EXPECT_EQ(s.radialCount, 8192);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.axisPreset[1], 0);
    EXPECT_FLOAT_EQ(s.attachment[0].components.rotation.x, 5.0f);
    EXPECT_EQ(s.attachment[0].components.rotation.y, 0.0f);
    EXPECT_FLOAT_EQ(s.attachment[0].components.rotation.z, -30.0f);
    s.radialCount = -3;
    s.checkBounds(8192);
    EXPECT_EQ(s.radialCount, 1);
}

}  // namespace
}  // namespace qorv
