/*
 * Feeds small meshes written as inline USD text through the importer and checks the scene objects
 * that come out: vertex welding, triangulation, sub-meshes, materials, vertex attributes, culling
 * settings and unit scaling. A test either calls importMesh, which wraps a body in a mesh prim
 * "M", or loads a whole layer itself when it needs more prims around the mesh. Most expectations
 * sit in tables whose rows carry a label or the input text, so a failure names its row. Import
 * parameters and log marks are set up before the load they apply to.
 */
#include "io/usd/UsdImportTestSupport.h"

#include <cmath>

namespace qorv::testing {
namespace {

class UsdMeshImport : public UsdImportTest {
public:
    // The mesh of the single mesh prim "M" written with `body`.
    MeshSceneObject* importMesh(const std::string& body)
    {
        // The fixture holds the loaded scene in mRoot, and the plain pointer returned here leads
        // into that tree. The next import replaces mRoot, so finish with one mesh before importing
        // another.
        mRoot = loadUsda("def Mesh \"M\" {\n" + body + "\n}\n");
        return meshNamed(mRoot, "M");
    }
    SmartReference<SceneObject> mRoot;
};

// Points are numbered so that bit 0 of the index picks x, bit 1 y and bit 2 z: point 5 is
// (1,-1,1). The six quads are wound counter-clockwise seen from outside. The text stops before any
// primvar so that a test can append its own.
const char kCube[] = R"(
    point3f[] points = [(-1,-1,-1), (1,-1,-1), (-1,1,-1), (1,1,-1), (-1,-1,1), (1,-1,1), (-1,1,1), (1,1,1)]
    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
    int[] faceVertexIndices = [0,2,3,1, 4,5,7,6, 0,1,5,4, 2,6,7,3, 0,4,6,2, 1,3,7,5]
)";

// Writes n texture coordinates with differing u: n = 2 gives "(0, 0), (1, 0)". As no two entries
// are equal, corners that read different entries cannot be merged into one vertex.
std::string indexList(int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? ", (" : "(") + std::to_string(i) + ", 0)";
    return out;
}

// Corners become one vertex only when all their data agree. With a separate UV per corner, 6 faces
// times 4 corners stay 24 vertices; with one UV per point, the corners fall back to the 8 points,
// so the generated normals must not split them either.
TEST_F(UsdMeshImport, CubeCornersWeldByTheirData)
{
    struct Case {
        const char* what;
        std::string uvs;
        uint32_t vertices;
    };
    const Case cases[] = {
        {"face-varying UVs differ at every corner",
         "texCoord2f[] primvars:st = [" + indexList(24) + "] ( interpolation = \"faceVarying\" )", 24},
        {"shared vertex UVs", "texCoord2f[] primvars:st = [" + indexList(8) + "] ( interpolation = \"vertex\" )", 8},
    };
    for (const Case& c : cases) {
        MeshSceneObject* object = importMesh(std::string(kCube) + c.uvs);
        ASSERT_TRUE(object) << c.what;
        const Mesh& mesh = *object->getMesh();
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.what;
        // Welding changes the vertices but not the index counts: 6 quads of 2 triangles give 6 * 2
        // * 3 = 36 indices in both cases.
        EXPECT_EQ(mesh.indexCount, 36u) << c.what;
        // Each quad brings its own 4 edges of 2 ends, 6 * 4 * 2 = 48. Edges shared by two faces
        // are counted twice; the cube's 12 distinct edges would give 24.
        EXPECT_EQ(mesh.wireframeIndexCount, 48u) << c.what;
        EXPECT_EQ(mesh.polyGroups.size(), 6u) << c.what;
        // Generated normals: unit length at every vertex.
        const std::vector<float> n = slot(mesh, Mesh::AttribNormal);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            EXPECT_NEAR(n[v * 3] * n[v * 3] + n[v * 3 + 1] * n[v * 3 + 1] + n[v * 3 + 2] * n[v * 3 + 2], 1.0f, 1e-4f);
        // A mesh without subsets still gets one sub-mesh to carry its material. The count is
        // asserted first because the next line indexes the list.
        ASSERT_EQ(subMeshes(object).size(), 1u);
        EXPECT_EQ(subMeshes(object)[0]->name, "Default");
    }
}

// Pins down the exact triangles and corner order made from each face size. In the last row the
// first face names point 9 and is dropped, the second is kept, and the third claims 2147483647
// corners from offset 6, a sum beyond a signed 32-bit integer. The four-corner face after it must
// not be read from a wrapped offset.
TEST_F(UsdMeshImport, FacesTriangulate)
{
    struct Case {
        const char* what;
        const char* body;
        std::vector<float> corners;  // positions of the triangle corners in index order
        // In these rows a group is recorded for a quad, tying its two triangles together; the lone
        // triangle and the pentagon's fan record none.
        size_t polyGroups;
    };
    // In the first quad diagonal 0-2 is 0.4 long and 1-3 is 3, giving triangles 0,1,2 and 0,2,3.
    // The second quad swaps the lengths and gives 0,1,3 and 1,2,3. The square's diagonals are
    // equal, and the tie must fall to 1-3 so that the result is stable. In the row with lines and
    // points, the faces of 1 and 2 corners still use up their 3 indices, so the triangle starts at
    // the fourth.
    const Case cases[] = {
        {"a triangle keeps its corner order",
         R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
            int[] faceVertexCounts = [3]
            int[] faceVertexIndices = [0, 1, 2])",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0},
        {"a left-handed triangle reverses",
         R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
            uniform token orientation = "leftHanded"
            int[] faceVertexCounts = [3]
            int[] faceVertexIndices = [0, 1, 2])",
         {0, 1, 0, 1, 0, 0, 0, 0, 0}, 0},
        {"a quad splits along the shorter diagonal 0-2",
         R"(point3f[] points = [(1,-0.2,0), (3,0,0), (1,0.2,0), (0,0,0)]
            int[] faceVertexCounts = [4]
            int[] faceVertexIndices = [0, 1, 2, 3])",
         {1, -0.2f, 0, 3, 0, 0, 1, 0.2f, 0, 1, -0.2f, 0, 1, 0.2f, 0, 0, 0, 0}, 1},
        {"a quad splits along the shorter diagonal 1-3",
         R"(point3f[] points = [(0,0,0), (1,-0.2,0), (3,0,0), (1,0.2,0)]
            int[] faceVertexCounts = [4]
            int[] faceVertexIndices = [0, 1, 2, 3])",
         {0, 0, 0, 1, -0.2f, 0, 1, 0.2f, 0, 1, -0.2f, 0, 3, 0, 0, 1, 0.2f, 0}, 1},
        {"a square splits 1-3 on the tie",
         R"(point3f[] points = [(0,0,0), (1,0,0), (1,1,0), (0,1,0)]
            int[] faceVertexCounts = [4]
            int[] faceVertexIndices = [0, 1, 2, 3])",
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 1},
        {"a pentagon fans from its first corner",
         R"(point3f[] points = [(0,0,0), (1,0,0), (2,1,0), (1,2,0), (0,1,0)]
            int[] faceVertexCounts = [5]
            int[] faceVertexIndices = [0, 1, 2, 3, 4])",
         {0, 0, 0, 1, 0, 0, 2, 1, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 0, 0, 0, 1, 2, 0, 0, 1, 0}, 0},
        {"lines and points add no triangles",
         R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
            int[] faceVertexCounts = [1, 2, 3]
            int[] faceVertexIndices = [0, 0, 1, 0, 1, 2])",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0},
        // Damaged topology: a negative count adds nothing and moves no later face; a face
        // past the index list or naming a missing point is dropped.
        {"a negative count is skipped",
         R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
            int[] faceVertexCounts = [-5, 3]
            int[] faceVertexIndices = [0, 1, 2])",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0},
        {"faces past the index list or outside the points are dropped",
         R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
            int[] faceVertexCounts = [3, 3, 2147483647, 4]
            int[] faceVertexIndices = [0, 1, 9, 0, 1, 2, 0])",
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        MeshSceneObject* object = importMesh(c.body);
        ASSERT_TRUE(object) << c.what;
        // Compared exactly, corner by corner: a triangle with the right points but a rotated start
        // or reversed winding fails.
        EXPECT_EQ(corners(*object->getMesh()), c.corners) << c.what;
        EXPECT_EQ(object->getMesh()->polyGroups.size(), c.polyGroups) << c.what;
    }
}

TEST_F(UsdMeshImport, LineOnlyOutlinesAndDroppedFacesAreReported)
{
    // The mark is made before the import whose messages are searched below.
    LogMark log;
    // The second face names point -1. The first is sound, so the mesh is still returned and the
    // loss shows only in the log.
    EXPECT_TRUE(importMesh(R"(point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 0, 1, -1])"));
    EXPECT_TRUE(log.contains("USD Mesh \"M\" has faces past its index list or naming missing points"));
    EXPECT_EQ(mRoot->findChild("M") ? 1 : 0, 1);
}

// Each row leaves the importer with nothing to draw, either because an array is absent or because
// no face survives. The mesh must vanish with a warning that says which it was. In the fourth row
// all arrays are present, but index 5 names no point, so the only face is dropped and no triangle
// remains.
TEST_F(UsdMeshImport, MissingDataSkipsTheMesh)
{
    struct Case {
        const char* body;
        const char* warning;
    };
    const Case cases[] = {
        {"int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 1, 2]", "USD Mesh \"M\" is missing positions, skipping."},
        {"point3f[] points = [(0,0,0)]\n int[] faceVertexIndices = [0, 0, 0]", "USD Mesh \"M\" is missing face vertex counts, skipping."},
        {"point3f[] points = [(0,0,0)]\n int[] faceVertexCounts = [3]", "USD Mesh \"M\" is missing face indices, skipping."},
        {"point3f[] points = [(0,0,0)]\n int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 0, 5]",
         "USD Mesh \"M\" has no triangles, skipping."},
        // Points of another type read as absent.
        {"double3[] points = [(0,0,0)]\n int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 0, 0]",
         "USD Mesh \"M\" is missing positions, skipping."},
    };
    for (const Case& c : cases) {
        LogMark log;
        // The mesh sits inside a group so that the tree dump can show both halves of the rule: the
        // mesh is gone, while its parent G and the rest of the scene are kept.
        mRoot = loadUsda(std::string("def Xform \"G\" { def Mesh \"M\" {\n") + c.body + "\n} }\n");
        ASSERT_TRUE(mRoot) << c.body;
        EXPECT_EQ(dumpTree(mRoot.get()), "scene:GRPO{G:GRPO}") << c.body;
        EXPECT_TRUE(log.contains(c.warning)) << c.body << "\n" << log.text();
    }
}

TEST_F(UsdMeshImport, SubsetsGroupTrianglesIntoNamedSubMeshes)
{
    // A strip of four unit quads along x, face f covering x from f to f + 1. The subsets take
    // alternate faces, which forces the importer to reorder triangles. Index 99 in Blue names no
    // face and must add nothing.
    MeshSceneObject* object = importMesh(R"(
        point3f[] points = [(0,0,0), (1,0,0), (1,1,0), (0,1,0), (2,0,0), (2,1,0), (3,0,0), (3,1,0), (4,0,0), (4,1,0)]
        int[] faceVertexCounts = [4, 4, 4, 4]
        int[] faceVertexIndices = [0,1,2,3, 1,4,5,2, 4,6,7,5, 6,8,9,7]
        def GeomSubset "Red" { uniform token familyName = "materialBind"  uniform token elementType = "face"  int[] indices = [0, 2] }
        def GeomSubset "Blue" { uniform token familyName = "materialBind"  uniform token elementType = "face"  int[] indices = [1, 3, 99] })");
    ASSERT_TRUE(object);
    const std::vector<SubMeshSceneObject*> subs = subMeshes(object);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0]->name, "Red");
    EXPECT_EQ(subs[1]->name, "Blue");
    // Each subset owns one unbroken range, in the order the subsets are written. Two quads make 2
    // * 6 = 12 triangle indices and 2 * 8 = 16 wireframe indices, so Blue starts at 12 and 16.
    EXPECT_EQ(subs[0]->getIndexRange().firstIndex, 0u);
    EXPECT_EQ(subs[0]->getIndexRange().indexCount, 12u);
    EXPECT_EQ(subs[1]->getIndexRange().firstIndex, 12u);
    EXPECT_EQ(subs[1]->getIndexRange().indexCount, 12u);
    EXPECT_EQ(subs[0]->getIndexRange().wireframeIndexCount, 16u);
    EXPECT_EQ(subs[1]->getIndexRange().firstWireframeIndex, 16u);
    const Mesh& mesh = *object->getMesh();
    // Red holds faces 0 and 2 (x from 0 to 1 and 2 to 3), Blue faces 1 and 3.
    const std::vector<float> c = corners(mesh);
    // The 24 corners are 4 quads of 6 indices; the first 12 belong to Red and the rest to Blue.
    for (uint32_t i = 0; i < 24; ++i) {
        const float x = c[i * 3];
        // The bounds are inclusive on both sides because neighbouring faces share the points on
        // their common edge: x = 1 belongs to face 0 and to face 1.
        const bool red = x <= 1.0f || (x >= 2.0f && x <= 3.0f);
        const bool blue = (x >= 1.0f && x <= 2.0f) || x >= 3.0f;
        EXPECT_TRUE(i < 12 ? red : blue) << "corner " << i << " x " << x;
    }
    ASSERT_EQ(mesh.polyGroups.size(), 4u);
    for (uint32_t g = 0; g < 4; ++g) {
        // Groups must follow the reordered indices. Faces 0, 1, 2, 3 now start at 0, 12, 6 and 18,
        // so groups left in file order would not step by 6.
        EXPECT_EQ(mesh.polyGroups[g].firstIndex, g * 6);
        EXPECT_EQ(mesh.polyGroups[g].triangleCount, 2u);
    }
    // This test creates no material named "Red", so the sub-mesh gets the default one.
    EXPECT_EQ(subs[0]->getMaterial(), scene->materials.get("Default"));
}

// Imports the same body twice to show what picks a sub-mesh's material: first the subset's name,
// then, once materials are loaded, its binding.
TEST_F(UsdMeshImport, SubMeshMaterialsByNameOrBinding)
{
    scene->materials.create("Red", nullptr, true, false);
    // The subsets leave out elementType and must still be taken; the schema's fallback for it is
    // "face". Red has both a material of its own name in the scene and a binding to Wood, so the
    // two rules give different answers.
    const std::string body = R"(
        point3f[] points = [(0,0,0), (1,0,0), (0,1,0), (1,1,0)]
        int[] faceVertexCounts = [3, 3]
        int[] faceVertexIndices = [0, 1, 2, 1, 3, 2]
        def GeomSubset "Red" { uniform token familyName = "materialBind" int[] indices = [0]
            rel material:binding = </Looks/Wood> }
        def GeomSubset "Blue" { uniform token familyName = "materialBind" int[] indices = [1] })";
    MeshSceneObject* object = importMesh(body);
    ASSERT_TRUE(object);
    std::vector<SubMeshSceneObject*> subs = subMeshes(object);
    ASSERT_EQ(subs.size(), 2u);
    // The binding is not followed here: Red matches the existing material by name, and Blue, with
    // no match, gets the default.
    EXPECT_EQ(subs[0]->getMaterial(), scene->materials.get("Red"));
    EXPECT_EQ(subs[1]->getMaterial(), scene->materials.get("Default"));

    // Must be set before the second load, which now has to bring in Wood. The material "Red" is
    // still in the scene, so this also shows that the binding goes before the name.
    params.loadMaterials = true;
    mRoot = loadUsda("def Scope \"Looks\" { def Material \"Wood\" {} }\ndef Mesh \"M\" {\n" + body + "\n}\n");
    subs = subMeshes(meshNamed(mRoot, "M"));
    ASSERT_EQ(subs.size(), 2u);
    // Without this check the comparison below could pass with both sides null.
    ASSERT_TRUE(subs[0]->getMaterial());
    EXPECT_EQ(subs[0]->getMaterial(), scene->materials.get("Wood"));
}

TEST_F(UsdMeshImport, UvSetsColoursAndNormals)
{
    // The triangle is counter-clockwise in the xy plane, so generated normals point along +z. That
    // is the value of `up`, and seeing it means that no authored normals were used.
    const char kTri[] = R"(
        point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
)";
    struct Case {
        const char* what;
        const char* primvars;
        std::vector<float> uv0, uv1, colour, normal;  // per vertex in corner order; empty: slot absent
    };
    const std::vector<float> up = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Traces worth knowing: UV indices 1, 0, 7 over two entries give (2,2), (1,1) and zero. A
    // single vertex colour covers only vertex 0, so the other two turn white. Normal indices 1, 0,
    // 1 give y, x, y. Two normals fit neither the three points nor the three corners and are
    // dropped. Without any UVs the first set is still present, filled with zeros, while the second
    // is absent.
    const Case cases[] = {
        {"UVMap_1 alone is the first set",
         R"(texCoord2f[] primvars:UVMap_1 = [(0.5, 0.25)] ( interpolation = "constant" ))",
         {0.5f, 0.25f, 0.5f, 0.25f, 0.5f, 0.25f}, {}, {}, up},
        {"two sets, indexed, an index outside the set reads zero",
         R"(texCoord2f[] primvars:st = [(1, 1), (2, 2)] ( interpolation = "faceVarying" )
            int[] primvars:st:indices = [1, 0, 7]
            texCoord2f[] primvars:st_1 = [(3, 3), (4, 4), (5, 5)] ( interpolation = "vertex" ))",
         {2, 2, 1, 1, 0, 0}, {3, 3, 4, 4, 5, 5}, {}, up},
        {"a constant display colour colours every vertex",
         R"(color3f[] primvars:displayColor = [(0.25, 0.5, 0.75)])",
         {0, 0, 0, 0, 0, 0}, {}, {0.25f, 0.5f, 0.75f, 0.25f, 0.5f, 0.75f, 0.25f, 0.5f, 0.75f}, up},
        {"colour indices outside the colours give white",
         R"(color3f[] primvars:displayColor = [(0, 0, 0)] ( interpolation = "vertex" ))",
         {0, 0, 0, 0, 0, 0}, {}, {0, 0, 0, 1, 1, 1, 1, 1, 1}, up},
        {"a vertex normals primvar is ignored for the attribute",
         R"(normal3f[] primvars:normals = [(1, 0, 0), (1, 0, 0), (1, 0, 0)] ( interpolation = "vertex" )
            normal3f[] normals = [(0, 1, 0), (0, 1, 0), (0, 1, 0)])",
         {0, 0, 0, 0, 0, 0}, {}, {}, {0, 1, 0, 0, 1, 0, 0, 1, 0}},
        {"a vertex normals primvar alone: normals are generated",
         R"(normal3f[] primvars:normals = [(1, 0, 0), (1, 0, 0), (1, 0, 0)] ( interpolation = "vertex" ))",
         {0, 0, 0, 0, 0, 0}, {}, {}, up},
        {"indexed face-varying normals",
         R"(normal3f[] primvars:normals = [(1, 0, 0), (0, 1, 0)] ( interpolation = "faceVarying" )
            int[] primvars:normals:indices = [1, 0, 1])",
         {0, 0, 0, 0, 0, 0}, {}, {}, {0, 1, 0, 1, 0, 0, 0, 1, 0}},
        {"normals matching neither count are ignored",
         R"(normal3f[] normals = [(1, 0, 0), (1, 0, 0)])",
         {0, 0, 0, 0, 0, 0}, {}, {}, up},
    };
    for (const Case& c : cases) {
        LogMark log;
        MeshSceneObject* object = importMesh(std::string(kTri) + c.primvars);
        ASSERT_TRUE(object) << c.what;
        const Mesh& mesh = *object->getMesh();
        ASSERT_EQ(mesh.vertexCount, 3u) << c.what;
        // The expected arrays are listed per vertex in corner order, so they can be compared
        // directly only if vertex i is corner i.
        ASSERT_EQ(indices(mesh), (std::vector<uint32_t>{0, 1, 2})) << c.what;
        EXPECT_EQ(slot(mesh, Mesh::AttribTexCoord), c.uv0) << c.what;
        EXPECT_EQ(slot(mesh, Mesh::AttribTexCoordSecondary), c.uv1) << c.what;
        EXPECT_EQ(slot(mesh, Mesh::AttribColor), c.colour) << c.what;
        const std::vector<float> normal = slot(mesh, Mesh::AttribNormal);
        // Sizes must agree before the loop below indexes both arrays.
        ASSERT_EQ(normal.size(), c.normal.size()) << c.what;
        for (size_t i = 0; i < normal.size(); ++i)
            EXPECT_NEAR(normal[i], c.normal[i], 1e-5f) << c.what << " " << i;
        // True only for the row with too few colours: its colours start at 0, those of the
        // constant row at 0.25, and the other rows have none. The size test comes first so that an
        // empty list is not indexed. The out-of-range UV index must not raise this message.
        EXPECT_EQ(log.contains("unexpected index values"), c.colour.size() == 9 && c.colour[0] == 0.0f) << c.what;
    }
}

TEST_F(UsdMeshImport, ProgramSettingsAndCulling)
{
    const char kTri[] = R"(
        point3f[] points = [(0,0,0), (1,0,0), (0,1,0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
)";
    struct Case {
        const char* attributes;
        bool cull;
    };
    // Culling is on unless the mesh is double-sided, and a boolean qorvCullBackfaces overrides
    // that either way: the fourth row is double-sided and still culls.
    const Case cases[] = {
        {"", true},
        {"uniform bool doubleSided = 1", false},
        {"custom bool qorvCullBackfaces = 0", false},
        {"uniform bool doubleSided = 1\n custom bool qorvCullBackfaces = 1", true},
        {"custom int qorvCullBackfaces = 0", true},  // another type reads as absent
    };
    for (const Case& c : cases) {
        MeshSceneObject* object = importMesh(std::string(kTri) + c.attributes);
        ASSERT_TRUE(object) << c.attributes;
        EXPECT_EQ(object->getRenderable().cullBackFaces, c.cull) << c.attributes;
    }
    // The declared types are part of the test. An int where a bool is expected reads as absent, as
    // the last row above shows, so the types here must match what the importer asks for; the
    // wireframe mode is a uint while the other numbers are ints.
    MeshSceneObject* object = importMesh(std::string(kTri) + R"(
        custom bool qorvCastShadows = 0
        custom bool qorvInvisibleToCamera = 1
        custom int qorvTangentInterpolation = 1
        custom int qorvSubDivMode = 2
        custom int qorvSubDivLevel = 3
        custom bool qorvSubDivSharpenCorners = 1
        custom uint qorvSubDivWireframeMode = 1
        custom int qorvSubDivGeometryReduction = 4)");
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->getRenderable().castShadows);
    EXPECT_TRUE(object->getRenderable().invisibleToCamera);
    EXPECT_EQ(object->getRenderable().tangentInterpolation, 1);
    EXPECT_EQ(object->subdivision->mode, 2u);
    EXPECT_EQ(object->subdivision->level, 3);
    EXPECT_TRUE(object->subdivision->sharpenCorners);
    EXPECT_EQ(object->subdivision->wireframeMode, 1u);
    EXPECT_EQ(object->subdivision->reduction, 4);
}

TEST_F(UsdMeshImport, PositionsScaleWithTheUnits)
{
    // The units must be set before the import. This pair scales by 0.01, so 100 becomes 1 and 200
    // becomes 2.
    params.sceneUnit = 2;
    params.fileUnit = 1;
    MeshSceneObject* object = importMesh(R"(point3f[] points = [(0,0,0), (100,0,0), (0,200,0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2])");
    ASSERT_TRUE(object);
    EXPECT_EQ(slot(*object->getMesh(), Mesh::AttribPosition), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 2, 0}));
}

}  // namespace
}  // namespace qorv::testing
