/*
 * Checks the transform functions against points worked out by hand. Helpers write models and
 * properties as ASCII FBX text, parseScene turns that text and its connection lines into a
 * document, and the tests send points through the resulting matrices. Most checks run over small
 * case tables, whose labels identify the failing entry.
 */
#include "io/fbx/FBXTransform.h"

#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using fbxtest::parseScene;

// Wraps the array so that points can be returned, copied and written as nested braces in the case
// tables.
struct Vec {
    double v[3];
};

Vec apply(const AffineD& m, Vec p) {
    Vec r;
    FBXMatrices::transformPoint(m, p.v, r.v);
    return r;
}

// The tolerance of 1e-9 is absolute, which suits the small coordinates used here.
void expectNear(Vec a, Vec b, const char* what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.v[k], b.v[k], 1e-9) << what << " component " << k;
}

// The id is what the connection lines refer to, while the tests look the model up by its name
// without the "Model::" prefix.
std::string model(int id, const char* name, const std::string& props) {
    return "Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"Null\" {\n Properties70: {\n" + props +
           "\n }\n}\n";
}

// std::to_string writes six decimals, so a component finer than that would be rounded in the text.
std::string prop(const char* name, double x, double y, double z) {
    return std::string(" P: \"") + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}

// The type word is "enum" for every integer written here, including on/off values such as
// RotationActive.
std::string prop(const char* name, int value) {
    return std::string(" P: \"") + name + "\", \"enum\", \"\", \"\"," + std::to_string(value) + "\n";
}

TEST(FBXTransform, EulerOrders) {
    // 90 degrees about each axis turns (1, 2, 3) differently for every order (hand-worked:
    // X: (x, -z, y), Y: (z, y, -x), Z: (-y, x, z), the order's first letter first).
    const double angles[3] = {90, 90, 90};
    // Indexed by the order number, so the rows must stay in this sequence. The first row traced: X
    // gives (1, -3, 2), Y gives (2, -3, -1), Z gives (3, 2, -1).
    const Vec expected[] = {
        {{3, 2, -1}},   // XYZ
        {{2, 1, -3}},   // XZY
        {{-2, 1, 3}},   // YZX
        {{-1, 3, 2}},   // YXZ
        {{1, -3, 2}},   // ZXY
        {{3, -2, 1}},   // ZYX
    };
    for (int order = 0; order < 6; ++order)
        expectNear(apply(FBXMatrices::euler(angles, order), {{1, 2, 3}}), expected[order], ("order " + std::to_string(order)).c_str());
    // Spheric XYZ and out-of-range orders read as XYZ.
    for (int order : {6, 99, -1})
        expectNear(apply(FBXMatrices::euler(angles, order), {{1, 2, 3}}), expected[0], "fallback order");

    // The model's order applies only with RotationActive on.
    auto p = parseScene(model(1, "On", prop("Lcl Rotation", 90, 90, 90) + prop("RotationOrder", 5) + prop("RotationActive", 1)) +
                            model(2, "Off", prop("Lcl Rotation", 90, 90, 90) + prop("RotationOrder", 5)),
                        "C: \"OO\",1,0\nC: \"OO\",2,0\n");
    ASSERT_TRUE(p);
    // Both models hold the same angles and order 5 and hang directly below the root, so their
    // global transform is their own rotation and RotationActive alone explains the different
    // results.
    expectNear(apply(FBXTransform::global(*p->model("On")), {{1, 2, 3}}), expected[5], "active");
    expectNear(apply(FBXTransform::global(*p->model("Off")), {{1, 2, 3}}), expected[0], "inactive");
}

TEST(FBXTransform, LocalTransformWithPivotsOffsetsAndPrePostRotation) {
    struct Case { const char* what; std::string props; Vec in, out; };
    // The offsets case runs (1,0,0) -> Soff (1,0,7) -> R (0,1,7) -> Roff (0,6,7). Pivots and
    // offsets take effect with RotationActive off. In the inactive case only the turn about X
    // remains, which leaves a point on the X axis where it is.
    const Case cases[] = {
        // Sp^-1 (1,0,0) -> S (2,0,0) -> Sp (2,1,0) -> Rp^-1 (1,1,0) -> R (-1,1,0) -> Rp (0,1,0) -> T (10,1,0)
        {"pivots", prop("Lcl Translation", 10, 0, 0) + prop("RotationPivot", 1, 0, 0) + prop("Lcl Rotation", 0, 0, 90) +
                       prop("Lcl Scaling", 2, 2, 2) + prop("ScalingPivot", 0, 1, 0),
         {{1, 1, 0}}, {{10, 1, 0}}},
        {"offsets", prop("RotationOffset", 0, 5, 0) + prop("ScalingOffset", 0, 0, 7) + prop("Lcl Rotation", 0, 0, 90),
         {{1, 0, 0}}, {{0, 6, 7}}},
        // Rpre . R . Rpost^-1 = Rz90 . Rx90 . Rz-90: (1,0,0) -> (0,-1,0) -> (0,0,-1) -> (0,0,-1)
        {"pre and post rotation", prop("PreRotation", 0, 0, 90) + prop("Lcl Rotation", 90, 0, 0) +
                                      prop("PostRotation", 0, 0, 90) + prop("RotationActive", 1),
         {{1, 0, 0}}, {{0, 0, -1}}},
        {"pre and post rotation inactive", prop("PreRotation", 0, 0, 90) + prop("Lcl Rotation", 90, 0, 0) +
                                               prop("PostRotation", 0, 0, 90),
         {{1, 0, 0}}, {{1, 0, 0}}},
    };
    for (const Case& c : cases) {
        auto p = parseScene(model(1, "M", c.props), "C: \"OO\",1,0\n");
        ASSERT_TRUE(p);
        expectNear(apply(FBXTransform::local(*p->model("M")), c.in), c.out, c.what);
    }
}

TEST(FBXTransform, InheritTypes) {
    // Parent: rotated 90 about Z and scaled (2, 1, 1). Child: at (1, 0, 0), rotated 90 about
    // Z. Where the child puts its local (1, 0, 0), worked by hand:
    //   RSrs: Rz (0,1,0), T (1,1,0), S (2,1,0), Rz (-1,2,0)
    //   RrSs: S (2,0,0), Rz (0,2,0), Rz (-2,0,0), plus the placed origin (0,2,0): (-2,2,0)
    //   Rrs:  the parent's own scaling dropped: Rz Rz (1,0,0) = (-1,0,0), plus (0,2,0): (-1,2,0)
    struct Case { int inherit; Vec out; };
    // The uneven parent scaling separates types 0 and 1: with (2, 2, 2) both would give (-2, 2,
    // 0).
    const Case cases[] = {{1, {{-1, 2, 0}}}, {0, {{-2, 2, 0}}}, {2, {{-1, 2, 0}}}};
    for (const Case& c : cases) {
        // The second connection puts the child below the parent. The parent's geometric
        // translation of 50 would throw the child's point far off if it were inherited.
        auto p = parseScene(model(1, "Parent", prop("Lcl Rotation", 0, 0, 90) + prop("Lcl Scaling", 2, 1, 1) +
                                                   prop("GeometricTranslation", 50, 0, 0)) +
                                model(2, "Child", prop("Lcl Translation", 1, 0, 0) + prop("Lcl Rotation", 0, 0, 90) +
                                                      prop("InheritType", c.inherit)),
                            "C: \"OO\",1,0\nC: \"OO\",2,1\n");
        ASSERT_TRUE(p);
        std::string what = "inherit type " + std::to_string(c.inherit);
        expectNear(apply(FBXTransform::global(*p->model("Child")), {{1, 0, 0}}), c.out, what.c_str());
        // The parent's geometric translation moves its geometry only.
        expectNear(apply(FBXTransform::geometric(*p->model("Parent")), {{0, 0, 0}}), {{50, 0, 0}}, "geometric");
    }
}

TEST(FBXTransform, AxisConversionToYUp) {
    // Takes up, front and coord in that order, each as an axis index followed by its sign.
    auto settings = [](int up, int upSign, int front, int frontSign, int coord, int coordSign) {
        return prop("UpAxis", up) + prop("UpAxisSign", upSign) + prop("FrontAxis", front) +
               prop("FrontAxisSign", frontSign) + prop("CoordAxis", coord) + prop("CoordAxisSign", coordSign);
    };
    // up and front are directions in file axes that the conversion must bring to +Y and +Z.
    struct Case { const char* what; std::string settings; Vec up, front; bool leftHanded; };
    // The left-handed case negates only the X row, so up and front still map as usual and the
    // mirror shows in leftHanded alone. The two damaged cases, an index of 7 and up and front both
    // on axis 1, must fall back to identity.
    const Case cases[] = {
        {"Y up", settings(1, 1, 2, 1, 0, 1), {{0, 1, 0}}, {{0, 0, 1}}, false},
        {"no settings", "", {{0, 1, 0}}, {{0, 0, 1}}, false},
        // Z up, front -Y: the file's +Z becomes +Y, its +Y becomes -Z.
        {"Z up", settings(2, 1, 1, -1, 0, 1), {{0, 0, 1}}, {{0, -1, 0}}, false},
        {"left-handed", settings(1, 1, 2, 1, 0, -1), {{0, 1, 0}}, {{0, 0, 1}}, true},
        {"damaged axis", settings(7, 1, 2, 1, 0, 1), {{0, 1, 0}}, {{0, 0, 1}}, false},
        {"two rows on one axis", settings(1, 1, 1, 1, 0, 1), {{0, 1, 0}}, {{0, 0, 1}}, false},
    };
    for (const Case& c : cases) {
        // The axis system comes from the settings text alone, so the scene needs no objects or
        // connections.
        auto p = parseScene("", "", c.settings);
        ASSERT_TRUE(p);
        AffineD m = FBXTransform::axisConversion(*p->document);
        expectNear(apply(m, c.up), {{0, 1, 0}}, c.what);
        expectNear(apply(m, c.front), {{0, 0, 1}}, c.what);
        EXPECT_EQ(FBXTransform::isLeftHanded(*p->document), c.leftHanded) << c.what;
    }
}

TEST(FBXTransform, InverseUndoesAndSingularGivesIdentity) {
    const double t[3] = {1, -2, 3}, s[3] = {2, 0.5, 4}, r[3] = {10, 20, 30};
    // No scale factor is zero, so an inverse exists; the product with it may differ from identity
    // by rounding only.
    AffineD m = FBXMatrices::translation(t) * FBXMatrices::euler(r, 3) * FBXMatrices::scaling(s);
    EXPECT_TRUE(FBXMatrices::nearlyEqual(m * m.Inverse(), AffineD(), 1e-12));
    // A zero on the Y axis flattens the matrix, so no true inverse exists. The tolerance of 0
    // demands the exact identity as the fallback.
    const double zero[3] = {1, 0, 1};
    EXPECT_TRUE(FBXMatrices::nearlyEqual(FBXMatrices::scaling(zero).Inverse(), AffineD(), 0));
}

}  // namespace
}  // namespace qorv
