// The brush symmetry settings: copy counts, each copy's transform, bounds, hash and JSON.
#include "paint/BrushSymmetrySettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Uses w = 1 so that translations count. The tolerance absorbs the rounding of the sines and
// cosines in the radial turns.
void expectSymmetryPoint(const matrix& m, vec3 p, vec3 expected, const char* what)
{
    const vec4 q = m.mulPoint(vec4(p.x, p.y, p.z, 1.0f));
    EXPECT_NEAR(q.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(q.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(q.z, expected.z, 1e-5f) << what;
}

TEST(BrushSymmetrySettings, CountsAndCopyTransforms)
{
    BrushSymmetrySettings s;
    EXPECT_EQ(s.radialCount, 2);
    EXPECT_FLOAT_EQ(s.attachment[1].components.rotation.z, 90.0f);
    EXPECT_EQ(s.getCount(), 1);
    // The type is Mirror from the start, so the switch alone takes the count from 1 to 2.
    s.enabled = true;
    EXPECT_EQ(s.getCount(), 2);
    expectSymmetryPoint(s.getPreTransform(1), {2, 3, 4}, {-2, 3, 4}, "mirror across X");
    EXPECT_TRUE(s.getPreTransform(0) == matrix());
    // A mirror reads slot 0, so changing that preset moves the plane; slot 1 keeps its Y axis for
    // the radial part below.
    s.axisPreset[0] = BrushSymmetrySettings::AxisZ;
    expectSymmetryPoint(s.getPreTransform(1), {2, 3, 4}, {2, 3, -4}, "mirror across Z");

    // The new type makes slot 1 active, whose default preset is Y.
    s.type = BrushSymmetrySettings::Radial;
    s.radialCount = 4;
    EXPECT_EQ(s.getCount(), 4);
    // About Y, right-handed: a quarter turn takes X to -Z, three quarters to +Z.
    expectSymmetryPoint(s.getPreTransform(1), {1, 0, 0}, {0, 0, -1}, "quarter turn");
    // 2 x 360 / 4 = 180 degrees.
    expectSymmetryPoint(s.getPreTransform(2), {1, 0, 0}, {-1, 0, 0}, "half turn");
    expectSymmetryPoint(s.getPreTransform(3), {1, 0, 0}, {0, 0, 1}, "three quarters");

    s.radialCount = 1;
    EXPECT_EQ(s.getCount(), 1);
    EXPECT_TRUE(s.getPreTransform(1) == matrix()) << "one radial copy";
    s.radialCount = 4;
    s.axisPreset[1] = BrushSymmetrySettings::AxisCustom;
    // Zero scale empties the matrix's first column. The axis then has no length, and
    // getPreTransform gives identity instead of turning about nothing.
    s.attachment[1].components.scale = vec3{0, 0, 0};
    s.attachment[1].generateMatrix();
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(s.getPreTransform(i) == matrix()) << "a zero-length custom axis, copy " << i;
}

TEST(BrushSymmetrySettings, CustomAxisMirrorsThroughItsOrigin)
{
    BrushSymmetrySettings s;
    s.enabled = true;
    s.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    s.attachment[0].components.translation = vec3{1, 0, 0};
    // The axis is read from the matrix, so the new translation has no effect on the mirror until
    // this call.
    s.attachment[0].generateMatrix();
    EXPECT_FLOAT_EQ(s.getAxisOrigin().x, 1.0f);
    // Relative to the plane x = 3 is 2 away; it flips to -2 and lands at -1. Y and Z lie along the
    // plane and stay.
    expectSymmetryPoint(s.getPreTransform(1), {3, 5, 6}, {-1, 5, 6}, "mirror across x = 1");
    // Without a hook tracking changes nothing.
    s.tracking = BrushSymmetrySettings::TrackSceneObject;
    // A nonzero id rules out the early return for object 0, which leaves the null hook as the
    // reason for the identity.
    s.objectId = 5;
    EXPECT_TRUE(s.getTrackedTransform() == matrix());
}

TEST(BrushSymmetrySettings, BoundsByWholeTurns)
{
    struct Case {
        float angle, expected;
    };
    // 800 less two turns is 80. 720 leaves no remainder and keeps the end value 360, 360 is
    // already in range, and NaN and infinity become 0.
    const Case cases[] = {{800, 80}, {-725, -5}, {720, 360}, {360, 360}, {-30, -30}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        BrushSymmetrySettings s;
        s.attachment[0].components.rotation.x = c.angle;
        s.checkBounds(BrushSymmetrySettings::kMaxBrushCount);
        EXPECT_FLOAT_EQ(s.attachment[0].components.rotation.x, c.expected) << c.angle;
    }
    BrushSymmetrySettings s;
    // 40 is above the maximum of 16 given below, and 9 is no known type, so it falls back to
    // Mirror, which is 0.
    s.radialCount = 40;
    s.type = 9;
    s.axisPreset[1] = BrushSymmetrySettings::AxisCustom;
    s.checkBounds(16);
    EXPECT_EQ(s.radialCount, 16);
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.axisPreset[1], BrushSymmetrySettings::AxisCustom) << "the custom axis is a valid preset";
    // The lower end is 1, since copy 0 is the stroke itself.
    s.radialCount = 0;
    s.checkBounds(16);
    EXPECT_EQ(s.radialCount, 1);
}

TEST(BrushSymmetrySettings, HashEqualityAndJson)
{
    BrushSymmetrySettings s;
    const uint64_t off = s.getHash();
    s.enabled = true;
    EXPECT_NE(s.getHash(), off) << "disabled symmetry still hashes its settings";
    // Changes the tracking field alone, which has to show in both the hash and the comparison.
    BrushSymmetrySettings tracked = s;
    tracked.tracking = 1;
    EXPECT_NE(tracked.getHash(), s.getHash());
    EXPECT_FALSE(tracked == s);

    BrushSymmetrySettings source;
    source.enabled = true;
    source.type = BrushSymmetrySettings::Radial;
    source.tracking = 2;
    // Wider than 32 bits on purpose: the low half is 7, which is what toJSON writes.
    source.objectId = 0x100000007ull;
    source.radialCount = 7;
    source.flip = true;
    // Slot 0 is inactive for a radial type; setting it as well shows that both presets are stored.
    source.axisPreset[0] = 2;
    source.axisPreset[1] = 3;
    source.attachment[1].components.translation = vec3{1, 2, 3};
    source.attachment[1].generateMatrix();
    BrushSymmetrySettings back;
    back.fromJSON(source.toJSON());
    EXPECT_EQ(back.objectId, 7u) << "JSON keeps the low 32 bits of the id";
    // Restoring the full id lets equality and the hash judge the remaining fields, both
    // attachments included.
    back.objectId = source.objectId;
    EXPECT_TRUE(back == source);
    EXPECT_EQ(back.getHash(), source.getHash());

    // Holds a single key, so the type still being Radial afterwards shows that an absent key
    // leaves its field alone.
    JSONObject partial;
    partial.initStorage();
    partial.set("count", 5);
    BrushSymmetrySettings kept = source;
    kept.fromJSON(partial);
    EXPECT_EQ(kept.radialCount, 5);
    EXPECT_EQ(kept.type, BrushSymmetrySettings::Radial);
}

}  // namespace
}  // namespace qorv
