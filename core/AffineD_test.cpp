/*
 * Checks the transforms against hand-worked points, the float matrix and their own round trips.
 * Since different angles and scales can describe one matrix, a decomposition is judged by
 * rebuilding the matrix from it, and the components themselves are compared only where they are
 * unique. Exact comparison is kept for values that are copied or assigned, not computed with
 * rounding.
 */
#include "core/AffineD.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// The tolerance is absolute and per element. A mismatch does not stop the loop, so one run reports
// each differing element by its column-major index.
void expectAffineNear(const AffineD& a, const AffineD& b, double tolerance, const char* name)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(a.m[k], b.m[k], tolerance) << name << " element " << k;
}

TEST(AffineD, LayoutAndOrderMatchTheFloatMatrix)
{
    AffineD a;
    a.SetTRS(Vec4d(1, 2, 3), Vec4d(0, 0, 30), Vec4d(1, 1, 1));
    EXPECT_EQ(a.m[12], 1.0);
    EXPECT_EQ(a.m[13], 2.0);
    EXPECT_EQ(a.m[14], 3.0);
    matrix f;
    f.translate(1, 2, 3);
    // Axis 2 is Z, matching the Euler angles (0, 0, 30) above.
    f.rotate(30, 2);
    const matrix narrowed = a.toMatrix();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(narrowed.m[k], f.m[k], 1e-6) << k;
    expectAffineNear(AffineD(f), a, 1e-6, "widened");

    // A * B applies B first: turn (1, 0, 0) a quarter about Z, then move it by x + 1.
    AffineD move, turn;
    move.SetT(Vec4d(1, 0, 0));
    turn.SetR(Vec4d(0, 0, 90));
    // The turn takes (1, 0, 0) to (0, 1, 0) and the move makes it (1, 1, 0). In the other order
    // the result would be (0, 2, 0).
    const Vec4d p = (move * turn).MultT(Vec4d(1, 0, 0));
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);

    // X first: (0, 1, 0) turned 90 about X is (0, 0, 1), then 90 about Z stays there.
    AffineD xz;
    xz.SetR(Vec4d(90, 0, 90));
    // Z first would send the point to (-1, 0, 0), so this tells the two orders apart.
    const Vec4d q = xz.MultT(Vec4d(0, 1, 0));
    EXPECT_NEAR(q[0], 0.0, 1e-12);
    EXPECT_NEAR(q[1], 0.0, 1e-12);
    EXPECT_NEAR(q[2], 1.0, 1e-12);
}

TEST(AffineD, DecomposeRoundTrips)
{
    struct Case {
        const char* name;
        Vec4d t, r, s;
        bool sameAngles;  // the angles come back as given (else only the matrix does)
    };
    // Angles return as given only with Y strictly between -90 and 90, X and Z within a half turn,
    // and no mirror other than in x. The y mirror comes back as scale (-1, 1, 1) with another
    // rotation.
    const Case cases[] = {
        {"rotation 30 45 60", Vec4d(0, 0, 0), Vec4d(30, 45, 60), Vec4d(1, 1, 1), true},
        {"all three", Vec4d(5, -2, 7.5), Vec4d(-120, 10, 170), Vec4d(2, 0.5, 3), true},
        {"mirror in x", Vec4d(1, 2, 3), Vec4d(10, 20, 30), Vec4d(-2, 1, 1), true},
        {"mirror in y reads as x", Vec4d(0, 0, 0), Vec4d(10, 20, 30), Vec4d(1, -1, 1), false},
        {"gimbal at +90", Vec4d(0, 0, 0), Vec4d(30, 90, 20), Vec4d(1, 1, 1), false},
        {"gimbal at -90", Vec4d(0, 0, 0), Vec4d(30, -90, 20), Vec4d(1, 2, 1), false},
    };
    for (const Case& c : cases) {
        AffineD a;
        a.SetTRS(c.t, c.r, c.s);
        const Vec4d t = a.GetT(), r = a.GetR(), s = a.GetS();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(t[k], c.t[k], 1e-9) << c.name;
            if (c.sameAngles) {
                EXPECT_NEAR(r[k], c.r[k], 1e-9) << c.name << " angle " << k;
                EXPECT_NEAR(s[k], c.s[k], 1e-9) << c.name << " scale " << k;
            }
        }
        AffineD rebuilt;
        rebuilt.SetTRS(t, r, s);
        expectAffineNear(rebuilt, a, 1e-9, c.name);
    }
    AffineD gimbal;
    gimbal.SetR(Vec4d(30, 90, 20));
    // Exact, because GetR assigns the zero outright: the computed cos(90 degrees) is not quite 0
    // but far below its 1e-12 limit.
    EXPECT_EQ(gimbal.GetR()[2], 0.0);  // Z gives its share to X
}

TEST(AffineD, SettersKeepTheOtherComponents)
{
    AffineD a;
    a.SetTRS(Vec4d(1, 2, 3), Vec4d(10, 20, 30), Vec4d(2, 3, 4));
    a.SetS(Vec4d(1, 1, 1));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.GetR()[k], (Vec4d(10, 20, 30))[k], 1e-9);
    // Exact, as SetS does not touch the translation elements.
    EXPECT_EQ(a.GetT(), Vec4d(1, 2, 3));
    a.SetR(Vec4d(0, 0, 0));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.GetS()[k], 1.0, 1e-12);
    a.SetS(Vec4d(0, 1, 1));  // a flattened axis
    EXPECT_EQ(a.GetS()[0], 0.0);
    // The zero x column sends SetS down its rebuilding path. The rotation was set to zero above,
    // so the flattened axis takes no angle with it.
    a.SetS(Vec4d(5, 1, 1));  // and back: from the angles that remain
    EXPECT_NEAR(a.GetS()[0], 5.0, 1e-12);
}

TEST(AffineD, ComposeInvertAndZeroScale)
{
    struct Case {
        const char* name;
        Vec4d s;
        bool composed;
    };
    const Case cases[] = {
        {"unit", Vec4d(1, 1, 1), true},
        {"mirror", Vec4d(-1, 2, 0.5), true},
        {"zero x", Vec4d(0, 1, 1), false},
        {"zero z", Vec4d(1, 1, 0), false},
    };
    for (const Case& c : cases) {
        AffineD a;
        // A stale value, so the identity check below fails if a refused composition leaves the
        // output as it was.
        a.m[0] = 9;  // overwritten either way
        EXPECT_EQ(AffineD::fromComponents(Vec4d(1, 2, 3), Vec4d(30, 45, 60), c.s, a), c.composed) << c.name;
        if (!c.composed) {
            EXPECT_EQ(a, AffineD()) << c.name;
            continue;
        }
        // Both orders are checked, with the mirror case covering a negative determinant.
        expectAffineNear(a * a.Inverse(), AffineD(), 1e-12, c.name);
        expectAffineNear(a.Inverse() * a, AffineD(), 1e-12, c.name);
    }
    AffineD flat;
    flat.SetS(Vec4d(1, 0, 1));
    EXPECT_EQ(flat.Inverse(), AffineD());
    AffineD broken;
    // The NaN spreads into the determinant, which the comparison with zero misses; this case
    // exercises the finite test.
    broken.m[0] = NAN;
    EXPECT_EQ(broken.Inverse(), AffineD());
}

}  // namespace
}  // namespace qorv
