/*
 * Covers the way from matrix to angles and back, the target's state flags and the path of typed
 * angles through the tool. The angles live in a local vec4 that the target points to, so the
 * checks read that variable directly after a call. Its fourth component starts at -1 in several
 * places to show that storing a direction clears the inverted mark.
 */
#include "viewport/VPToolDirection.h"

#include "scene/History.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// The angles may differ by a thousandth of a degree, but w is a marker and has to match exactly.
void expectDirection(const vec4& got, const vec4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
    EXPECT_EQ(got.w, want.w) << what;
}

TEST(ToolTargetDirectionTest, MatricesBecomeAnglesFromZeroTo360)
{
    struct Case {
        const char* what;
        float y, x, z;  // rotations applied in this order
        vec4 expected;
    };
    const Case cases[] = {
        {"no rotation", 0, 0, 0, vec4(0, 0, 0, 0)},
        {"-90 about Y", -90, 0, 0, vec4(0, 270, 0, 0)},
        {"30 about X", 0, 30, 0, vec4(30, 0, 0, 0)},
        {"Y, X and Z together", 40, 20, 70, vec4(20, 40, 70, 0)},
        {"-45 about Z", 0, 0, -45, vec4(0, 0, 315, 0)},
    };
    for (const Case& c : cases) {
        vec4 direction(1, 2, 3, -1);  // inverted before: setting it clears the mark
        ToolTargetDirection target(nullptr, &direction);
        matrix m;
        // The same order as in getTransform(), which the comparison further down depends on.
        m.rotate(c.y, 1);
        m.rotate(c.x, 0);
        m.rotate(c.z, 2);
        target.setTransform(m);
        expectDirection(direction, c.expected, c.what);
        // EXPECT_NEAR cannot tell -0 from 0, so the sign bit is checked separately.
        EXPECT_FALSE(std::signbit(direction.x) || std::signbit(direction.y) || std::signbit(direction.z)) << c.what;
        // And back: the frame of the stored angles is the matrix set.
        const matrix back = target.getTransform(true);
        // The first twelve elements hold the three axes; the translation after them is not
        // compared.
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(back.m[i], m.m[i], 1e-4f) << c.what << " element " << i;
    }
}

TEST(ToolTargetDirectionTest, EmptyLockedInvertedAndTurned)
{
    vec4 direction(0, 0, 0, -1);
    ToolTargetDirection target(nullptr, &direction);
    EXPECT_FALSE(target.empty());
    EXPECT_TRUE(target.invert());
    target.mEnabled = false;
    EXPECT_TRUE(target.empty());
    target.mEnabled = true;
    target.mLocked = true;
    EXPECT_TRUE(target.locked());

    ToolTargetDirection none(nullptr, nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.invert());
    // Without a direction both setters must return without writing, and the frame stays the
    // identity.
    none.setEulerValues(1, 2, 3);
    none.setTransform(matrix());
    EXPECT_TRUE(none.getTransform(false).m[0] == 1.0f);

    // Drops a hint left by earlier code, so the one read below comes from multiply().
    History::getAndClearHint();
    matrix quarter;
    quarter.rotate(90, 1);
    target.multiply(quarter, true, false, false, "Rotate");
    expectDirection(direction, vec4(0, 90, 0, 0), "a quarter turn about Y");
    EXPECT_EQ(History::getAndClearHint(), "Change Direction");
    // The second quarter turn is about the same axis, so 90 becomes 180 in world space too.
    target.multiply(quarter, false, false, false, "Rotate");
    expectDirection(direction, vec4(0, 180, 0, 0), "another, in world space");
    History::getAndClearHint();
}

TEST(ToolTargetDirectionTest, TheToolStoresTypedAnglesAsTheyAre)
{
    vec4 direction(0, 0, 0, -1);
    // The direction is declared before the tool and so outlives it.
    SmartReference<VPToolDirection> tool(new VPToolDirection(new ToolTargetDirection(nullptr, &direction)));
    tool->loadSettings();
    tool->setUserRotation(10, 200, 30);
    expectDirection(direction, vec4(10, 200, 30, 0), "typed angles");
    EXPECT_EQ(tool->getType(), VPToolRotationOnly::kType);
    EXPECT_STREQ(tool->getName(), "Rotation");
    History::getAndClearHint();
}

}  // namespace
}  // namespace qorv
