/*
 * Checks the geometry reads, the material bindings and the shader connections against small text
 * stages. Each test passes a scene to openText, looks up prims by path and calls the functions
 * under test on them. Transforms are judged mostly by where they take a point, through apply,
 * which pins down the row-vector convention and the order of operations together. Unreadable
 * operations, bad indices, broken bindings and looping connections are tested beside the working
 * cases, since callers rely on a false or empty result there.
 */
#include "io/usd/UsdGeom.h"

#include "io/usd/UsdShade.h"

#include "io/usd/UsdTestFiles.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qorv::usd {
namespace {

std::unique_ptr<Stage> openText(const char* name, const std::string& text)
{
    // A failed open is reported with its error text but does not end the test, because the ASSERT
    // macros cannot be used in a function that returns a value. The result can therefore be null,
    // and a test that must stop has to assert on it.
    std::string error;
    auto stage = Stage::open(test::writeFile(name, text), error);
    EXPECT_TRUE(stage) << error;
    return stage;
}

// Where the transform takes a point (row vector times matrix).
void apply(const double m[16], const double p[3], double out[3])
{
    // The point's fourth coordinate is taken as 1 and there is no division by w, so this holds for
    // affine matrices only.
    for (int c = 0; c < 3; ++c)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// Each row gives the authored operations, a point and the place where the local transform must
// take it. The rows mix half, float and double values, and the first one authors no order at all
// and so expects the identity.
TEST(UsdGeom, TransformOperations)
{
    struct Case {
        const char* ops;
        double point[3];
        double expected[3];
    };
    // The points are chosen so that a wrong order shows. With rotateXYZ = (90, 0, 90), turning (0,
    // 1, 0) about Z first would end at (-1, 0, 0) instead of (0, 0, 1). In the pivot row the
    // inverted translate moves (2, 0, 0) to (1, 0, 0), the rotation turns that to (0, 1, 0), and
    // the plain translate brings it to (1, 1, 0).
    const Case cases[] = {
        {"", {1, 2, 3}, {1, 2, 3}},
        {R"(double3 xformOp:translate = (1, 2, 3)
            uniform token[] xformOpOrder = ["xformOp:translate"])", {0, 0, 0}, {1, 2, 3}},
        {R"(half3 xformOp:scale = (2, 3, 4)
            uniform token[] xformOpOrder = ["xformOp:scale"])", {1, 1, 1}, {2, 3, 4}},
        {R"(float xformOp:rotateZ = 90
            uniform token[] xformOpOrder = ["xformOp:rotateZ"])", {1, 0, 0}, {0, 1, 0}},
        {R"(double xformOp:rotateX = 90
            uniform token[] xformOpOrder = ["xformOp:rotateX"])", {0, 1, 0}, {0, 0, 1}},
        {R"(float xformOp:rotateY = 90
            uniform token[] xformOpOrder = ["xformOp:rotateY"])", {0, 0, 1}, {1, 0, 0}},
        // Translate is outermost: the point is scaled first.
        {R"(double3 xformOp:translate = (10, 0, 0)
            float3 xformOp:scale = (2, 2, 2)
            uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:scale"])", {1, 0, 0}, {12, 0, 0}},
        // rotateXYZ turns about X first, then Z: (0,1,0) → (0,0,1) → (0,0,1).
        {R"(float3 xformOp:rotateXYZ = (90, 0, 90)
            uniform token[] xformOpOrder = ["xformOp:rotateXYZ"])", {0, 1, 0}, {0, 0, 1}},
        // rotateZYX turns about Z first: (1,0,0) → (0,1,0) → about X to (0,0,1).
        {R"(float3 xformOp:rotateZYX = (90, 0, 90)
            uniform token[] xformOpOrder = ["xformOp:rotateZYX"])", {1, 0, 0}, {0, 0, 1}},
        {R"(quatf xformOp:orient = (0.70710678, 0, 0, 0.70710678)
            uniform token[] xformOpOrder = ["xformOp:orient"])", {1, 0, 0}, {0, 1, 0}},
        {R"(matrix4d xformOp:transform = ((1,0,0,0),(0,1,0,0),(0,0,1,0),(4,5,6,1))
            uniform token[] xformOpOrder = ["xformOp:transform"])", {1, 1, 1}, {5, 6, 7}},
        {R"(double3 xformOp:translate:pivot = (1, 0, 0)
            float xformOp:rotateZ = 90
            uniform token[] xformOpOrder = ["xformOp:translate:pivot", "xformOp:rotateZ", "!invert!xformOp:translate:pivot"])",
         {2, 0, 0}, {1, 1, 0}},
        {R"(double3 xformOp:translate = (1, 0, 0)
            uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:translate"])", {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        auto stage = openText("xform.usda", std::string("#usda 1.0\ndef Xform \"X\" {\n") + c.ops + "\n}\n");
        double m[16];
        ASSERT_TRUE(localTransformation(stage->primAtPath("/X"), m)) << c.ops;
        double got[3];
        apply(m, c.point, got);
        // The tolerance absorbs the eight-digit quaternion and the cosine of 90 degrees, which
        // does not come out as exactly zero in floating point.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.ops;
    }
}

// The operations in their authored order with their kinds, and the world transform
// through Xformable ancestors only (a Scope between them adds nothing).
TEST(UsdGeom, OrderedOperationsAndWorldTransforms)
{
    // B sits below a Scope, so the world transform has to step over a level without operations and
    // still reach A. The order of B combines a suffixed name, an inverted operation and the reset
    // token.
    auto stage = openText("world.usda", R"(#usda 1.0
def Xform "A" {
    double3 xformOp:translate = (10, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Scope "S" {
        def Xform "B" {
            float xformOp:rotateY:spin = 90
            float3 xformOp:rotateYZX = (0, 0, 5)
            double3 xformOp:scale = (2, 2, 2)
            uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:rotateY:spin", "!invert!xformOp:rotateYZX", "xformOp:scale"]
        }
    }
}
)");
    ASSERT_TRUE(stage);
    Prim b = stage->primAtPath("/A/S/B");
    ASSERT_TRUE(b);
    std::vector<XformOp> ops;
    ASSERT_TRUE(orderedXformOps(b, ops));
    std::vector<std::string> seen;
    // Kind, inversion and attribute go into one string, so a single comparison covers each field
    // and the order. The expected "rotateYZX!@xformOp:rotateYZX" shows that the "!invert!" prefix
    // ends up in the flag and not in the attribute name.
    for (const XformOp& op : ops)
        seen.push_back(op.kind + (op.inverse ? "!" : "") + "@" + op.attribute);
    EXPECT_EQ(seen, (std::vector<std::string>{"rotateY@xformOp:rotateY:spin", "rotateYZX!@xformOp:rotateYZX",
                                              "scale@xformOp:scale"}));
    double m[16];
    // The reset token takes no place in the list, so index 2 is the scale, whose first diagonal
    // element is 2.
    ASSERT_TRUE(xformOpMatrix(b, ops[2], m));
    EXPECT_EQ(m[0], 2.0);

    double world[16];
    ASSERT_TRUE(worldTransformation(b, world));
    double p[3];
    const double origin[3] = {0, 0, 0}, unitX[3] = {1, 0, 0};
    // B only scales and turns, which leaves its origin in place, so the point lands on A's
    // translation (10, 0, 0).
    apply(world, origin, p);
    EXPECT_NEAR(p[0], 10.0, 1e-9);
    apply(world, unitX, p);  // scaled by 2, turned 90 degrees about Y, moved by A
    // The inverted five-degree rotation also changes the direction, so only the distance from (10,
    // 0, 0) is compared. Rotations keep lengths, which leaves the scale of 2.
    EXPECT_NEAR(std::hypot(p[0] - 10.0, p[1], p[2]), 2.0, 1e-9);
    EXPECT_EQ(b.parent().path(), "/A/S");
    // The loop in worldTransformation ends on this: a pseudo-root with a parent would keep it
    // climbing.
    EXPECT_FALSE(stage->pseudoRoot().parent());
}

TEST(UsdGeom, UnreadableTransformsFail)
{
    // Each case fails at a different check: a listed operation without its attribute, a value of
    // the wrong type, an unknown kind, a zero scale that cannot be inverted, and an order that is
    // a string instead of a token array.
    const char* cases[] = {
        R"(uniform token[] xformOpOrder = ["xformOp:translate"])",
        R"(string xformOp:translate = "x"
           uniform token[] xformOpOrder = ["xformOp:translate"])",
        R"(double3 xformOp:bend = (1, 2, 3)
           uniform token[] xformOpOrder = ["xformOp:bend"])",
        R"(double3 xformOp:scale = (0, 0, 0)
           uniform token[] xformOpOrder = ["!invert!xformOp:scale"])",
        R"(string xformOpOrder = "xformOp:translate")",
    };
    for (const char* ops : cases) {
        auto stage = openText("badxform.usda", std::string("#usda 1.0\ndef Xform \"X\" {\n") + ops + "\n}\n");
        double m[16];
        EXPECT_FALSE(localTransformation(stage->primAtPath("/X"), m)) << ops;
    }
}

TEST(UsdGeom, PrimvarsFlattenThroughIndices)
{
    // The primvar st has two values but four indices, of which 7 and -1 lie outside the values.
    // displayColor authors no interpolation, and plain has no indices.
    auto stage = openText("primvars.usda", R"(#usda 1.0
def Mesh "M" {
    texCoord2f[] primvars:st = [(0, 0), (1, 0.5)] ( interpolation = "faceVarying" )
    int[] primvars:st:indices = [1, 0, 7, -1]
    color3f[] primvars:displayColor = [(1, 0, 0)]
    float2[] primvars:plain = [(3, 4)] ( interpolation = "vertex" )
}
)");
    const Prim mesh = stage->primAtPath("/M");
    Primvar st;
    ASSERT_TRUE(getPrimvar(mesh, "st", st));
    EXPECT_EQ(st.interpolation, "faceVarying");
    std::vector<float> flat;
    ASSERT_TRUE(computeFlattened(st, "float2", 2, flat));
    // Index 1 gives (1, 0.5) and index 0 gives (0, 0); the two bad indices each give a zero pair,
    // so the result still has four pairs.
    EXPECT_EQ(flat, (std::vector<float>{1, 0.5f, 0, 0, 0, 0, 0, 0}));
    Primvar color;
    ASSERT_TRUE(getPrimvar(mesh, "displayColor", color));
    // Without authored metadata the default of the Primvar struct remains.
    EXPECT_EQ(color.interpolation, "constant");
    // The colour has three components, so a request for two is refused and not cut down to fit.
    EXPECT_FALSE(computeFlattened(color, "float2", 2, flat));
    Primvar plain;
    ASSERT_TRUE(getPrimvar(mesh, "plain", plain));
    ASSERT_TRUE(computeFlattened(plain, "float2", 2, flat));
    EXPECT_EQ(flat, (std::vector<float>{3, 4}));
    EXPECT_FALSE(getPrimvar(mesh, "normals", plain));
}

TEST(UsdGeom, MaterialBindSubsetsAndBindings)
{
    // M authors no binding of its own and A does, which separates an inherited material from a
    // direct one.
    auto stage = openText("subsets.usda", R"(#usda 1.0
def Xform "Root" {
    rel material:binding = </Looks/Outer>
    def Mesh "M" {
        def GeomSubset "A" { uniform token familyName = "materialBind" int[] indices = [0]
            rel material:binding = </Looks/Red> }
        def GeomSubset "Other" { uniform token familyName = "uvs" }
        def GeomSubset "B" { uniform token familyName = "materialBind" uniform token elementType = "face" }
        def GeomSubset "Points" { uniform token familyName = "materialBind" uniform token elementType = "point" }
    }
}
def Scope "Looks" { def Material "Outer" {} def Material "Red" {} }
)");
    const Prim mesh = stage->primAtPath("/Root/M");
    std::vector<std::string> names;
    for (const Prim& s : materialBindSubsets(mesh))
        names.push_back(s.name());
    // A authors no elementType and is still expected, so an absent one has to read as "face".
    // "Other" drops out by its family and "Points" by its element type.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(boundMaterialPath(stage->primAtPath("/Root/M/A")), "/Looks/Red");
    EXPECT_EQ(boundMaterialPath(mesh), "/Looks/Outer");
}

// The bound material as the shading schema computes it: direct and collection
// bindings, the nearest one unless an ancestor's is stronger, only material prims.
TEST(UsdGeom, ComputesTheBoundMaterial)
{
    // World carries both a collection binding to C and a direct binding to A, so the prims below
    // it show which of the two wins and when neither applies.
    auto stage = openText("binding.usda", R"(#usda 1.0
def Scope "Looks" { def Material "A" {} def Material "B" {} def Material "C" {} def Shader "NotAMaterial" {} }
def Xform "World" (
    prepend apiSchemas = ["CollectionAPI:walls"]
) {
    rel collection:walls:includes = [</World/Room>]
    rel collection:walls:excludes = [</World/Room/Door>]
    rel material:binding:collection:walls = [</World.collection:walls>, </Looks/C>]
    rel material:binding = </Looks/A>
    def Xform "Room" {
        def Mesh "Wall" {}
        def Mesh "Door" {}
        def Mesh "Own" { rel material:binding = </Looks/B> }
    }
    def Mesh "Outside" {}
    def Xform "Strong" {
        rel material:binding = </Looks/B> (bindMaterialAs = "strongerThanDescendants")
        def Mesh "Weak" { rel material:binding = </Looks/C> }
    }
    def Mesh "Broken" { rel material:binding = </Looks/NotAMaterial> }
    def Mesh "Missing" { rel material:binding = </Looks/Nowhere> }
}
def Mesh "Unbound" {}
)");
    ASSERT_TRUE(stage);
    // Wall gets C although World also binds A directly: on the same prim the collection binding
    // goes first. Broken and Missing expect an empty path and not World's A, so a binding whose
    // target is unusable still ends the search.
    const struct {
        const char* prim;
        const char* material;
    } cases[] = {
        {"/World/Room/Wall", "/Looks/C"},      // the collection holds it
        {"/World/Room/Door", "/Looks/A"},      // excluded: the direct binding of World
        {"/World/Room/Own", "/Looks/B"},       // its own binding is nearer
        {"/World/Outside", "/Looks/A"},
        {"/World/Strong/Weak", "/Looks/B"},    // the ancestor's binding is stronger
        {"/World/Broken", ""},                 // not a material
        {"/World/Missing", ""},
        {"/Unbound", ""},
    };
    for (const auto& c : cases) {
        const Prim material = computeBoundMaterial(stage->primAtPath(c.prim));
        // A null prim is turned into an empty path, so rows with and without a material share one
        // comparison.
        EXPECT_EQ(material ? material.path() : std::string(), c.material) << c.prim;
    }
}

// Inputs follow their connections to the source's output; a material's surface shader
// is reached through a node graph's output; loops and dangling connections end cleanly.
TEST(UsdGeom, ShadingConnectionsAndSurfaceSources)
{
    // The four materials cover a direct connection, one through a node graph's output, two graphs
    // that point at each other, and no connection. Tex and Inner do not declare the outputs that
    // are connected to, so the source prim has to be enough.
    auto stage = openText("shading.usda", R"(#usda 1.0
def Material "Direct" {
    token outputs:surface.connect = </Direct/Surface.outputs:surface>
    def Shader "Surface" {
        color3f inputs:diffuseColor.connect = </Direct/Tex.outputs:rgb>
        float inputs:roughness.connect = </Direct/Nowhere.outputs:g>
    }
    def Shader "Tex" { asset inputs:file = @a.png@ }
}
def Material "Graph" {
    token outputs:surface.connect = </Graph/NG.outputs:out>
    def NodeGraph "NG" {
        token outputs:out.connect = </Graph/NG/Inner.outputs:surface>
        def Shader "Inner" {}
    }
}
def Material "Loop" {
    token outputs:surface.connect = </Loop/A.outputs:x>
    def NodeGraph "A" { token outputs:x.connect = </Loop/B.outputs:y> }
    def NodeGraph "B" { token outputs:y.connect = </Loop/A.outputs:x> }
}
def Material "Bare" {}
)");
    ASSERT_TRUE(stage);
    EXPECT_EQ(computeSurfaceSource(stage->primAtPath("/Direct")).path(), "/Direct/Surface");
    EXPECT_EQ(computeSurfaceSource(stage->primAtPath("/Graph")).path(), "/Graph/NG/Inner");
    // A leads to B and B back to A without meeting a shader, so the search must notice the repeat
    // and return a null prim.
    EXPECT_FALSE(computeSurfaceSource(stage->primAtPath("/Loop")));
    EXPECT_FALSE(computeSurfaceSource(stage->primAtPath("/Bare")));
    const Prim surface = stage->primAtPath("/Direct/Surface");
    const std::vector<ShadeSource> sources = connectedSources(surface, "inputs:diffuseColor");
    // This has to stop the test on a wrong count, because the next lines index the first element.
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].prim.path(), "/Direct/Tex");
    // The output is reported without its "outputs:" prefix, while the input is asked for with
    // "inputs:" included.
    EXPECT_EQ(sources[0].output, "rgb");
    // The target prim does not exist, so the connection is dropped and not returned as a null
    // source.
    EXPECT_TRUE(connectedSources(surface, "inputs:roughness").empty());
}

}  // namespace
}  // namespace qorv::usd
