/*
 * Checks the export map on small scenes, then the mesh records that getExportMeshData fills. The
 * first group builds a nested scene and compares the export order, parents and transforms under
 * different options; one test sets up nodes by hand to form a loop that a real tree would not
 * give. The second group feeds cubes and a six-vertex mesh through the record builder and checks
 * welding, polygons and copied attributes. Options and record flags are set before the call that
 * reads them.
 */
#include "io/export/SceneExportMap.h"

#include "io/export/ExportMeshData.h"
#include "io/export/ExportTestSupport.h"

#include <cmath>
#include <cstring>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

// Reads the names through requestSceneObject, so the lookup by export position is exercised along
// with the order.
std::vector<std::string> exportOrderNames(const SceneExportMap& map)
{
    std::vector<std::string> names;
    for (uint32_t e = 0; e < map.exportCount(); ++e)
        names.push_back(map.requestSceneObject(e)->name);
    return names;
}

class SceneExportMapTest : public ExportSceneTest {
public:
    // Root > Outer (moved by 10 in x) > Inner (moved by 2 in y) > Box (a cube, moved by
    // 1 in z); beside Outer a mesh object without a mesh and a second cube, Last.
    void SetUp() override
    {
        // The base set-up has to run first, as the scene used on the next line comes from it.
        ExportSceneTest::SetUp();
        root = scene->root.get();
        outer = group(root, "Outer");
        matrix m;
        m.translate(10, 0, 0);
        outer->setLocalTransform(m);
        inner = group(outer, "Inner");
        // Starting again from the identity keeps Outer's offset out of Inner's local transform;
        // the same is done before Box.
        m = matrix();
        m.translate(0, 2, 0);
        inner->setLocalTransform(m);
        box = meshObject(inner, "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
        m = matrix();
        m.translate(0, 0, 1);
        box->setLocalTransform(m);
        // No mesh is ever set on this object, which makes it the case that the type check must
        // leave out.
        SmartReference<MeshSceneObject> empty(new MeshSceneObject(scene.get()));
        empty->name = "Empty";
        root->addChild(empty.get(), false);
        last = meshObject(root, "Last", test::makeCube24(), {material("Blue", 0, 0, 1)});
    }

    SceneObject* root = nullptr;
    SceneObject* outer = nullptr;
    SceneObject* inner = nullptr;
    MeshSceneObject* box = nullptr;
    MeshSceneObject* last = nullptr;
};

// Without a selection the parents of exported objects are exported too, so the root is expected at
// position 0 although its type is never asked about.
TEST_F(SceneExportMapTest, WholeSceneKeepsParentChainsInSceneOrder)
{
    SceneExportMap map;
    ASSERT_TRUE(map.init(scene->root));
    EXPECT_EQ(map.nodes[0].object.get(), root);
    EXPECT_EQ(map.nodes[0].parent, 0u);
    // The single forward passes for selection and hiding depend on this order. The root is left
    // out as it is its own parent.
    for (uint32_t k = 1; k < map.nodes.size(); ++k)
        EXPECT_LT(map.nodes[k].parent, k) << k;
    // Cameras, lights and skies of the default scene come first where the scene holds them.
    std::vector<std::string> order = exportOrderNames(map);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order[0], root->name);
    // Gives the position of a name in the export order, or the size of the order when the name is
    // missing, which is what the check for Empty uses.
    const auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("Outer"), at("Inner"));
    EXPECT_LT(at("Inner"), at("Box"));
    EXPECT_LT(at("Box"), at("Last"));
    EXPECT_EQ(at("Empty"), (long)order.size()) << "a mesh object without a mesh is not exported";

    // Box's transform is relative to Inner; Inner's to Outer.
    uint32_t boxNode = 0, innerNode = 0;
    // The nodes are found by object because the default scene may hold others that shift the
    // indices.
    for (uint32_t k = 0; k < map.nodes.size(); ++k) {
        if (map.nodes[k].object.get() == box)
            boxNode = k;
        if (map.nodes[k].object.get() == inner)
            innerNode = k;
    }
    EXPECT_EQ(map.getNextValidParent(map.nodes[boxNode].parent), innerNode);
    // Box lies at (10, 2, 1) in the world and Inner at (10, 2, 0), so (0, 0, 1) remains.
    const matrix local = map.getLocalTransform(boxNode);
    EXPECT_NEAR(local[12], 0.0f, 1e-5f);
    EXPECT_NEAR(local[13], 0.0f, 1e-5f);
    EXPECT_NEAR(local[14], 1.0f, 1e-5f);
    // 10 comes from Outer and 2 from Inner, which shows that the stored transform includes all
    // ancestors.
    EXPECT_NEAR(map.nodes[boxNode].worldTransform[12], 10.0f, 1e-5f);
    EXPECT_NEAR(map.nodes[boxNode].worldTransform[13], 2.0f, 1e-5f);
    // Every node sits in its parent's children and in its nearest exported ancestor's list.
    const auto& innerChildren = map.nodes[innerNode].exportChildren;
    EXPECT_NE(std::find(innerChildren.begin(), innerChildren.end(), boxNode), innerChildren.end());
}

// With a selection, parents are not pulled in: selecting Box exports Box without Inner, Outer or
// the root.
TEST_F(SceneExportMapTest, SelectionDecidesWhatIsExported)
{
    struct Case {
        const char* name;
        std::vector<SceneObject*> selected;
        std::vector<std::string> expected;  // empty: as without selection
    };
    const Case cases[] = {
        {"the mesh alone", {nullptr}, {"Box"}},
        {"a sub-mesh selects its mesh object", {nullptr}, {"Box"}},
        {"an empty selection exports as if off", {}, {}},
        {"a group brings what lies below", {nullptr}, {"Inner", "Box"}},
    };
    SceneExportMap whole;
    // This map leaves selectedOnly off and gives the order that a case with an empty expected list
    // is compared with.
    ASSERT_TRUE(whole.init(scene->root));
    // The case's index decides what is selected; case 2 adds nothing and so tests the empty
    // selection.
    for (size_t i = 0; i < std::size(cases); ++i) {
        scene->selection.clear();
        if (i == 0)
            scene->selection.emplace_back(box);
        // The child's mark moves up to Box. The child itself stays out of the order because its
        // type is not an exported one.
        if (i == 1)
            scene->selection.emplace_back(box->children[0].get());
        // Inner is marked and hands the mark down to Box, while Outer above it stays out.
        if (i == 3)
            scene->selection.emplace_back(inner);
        SceneExportMap map;
        map.options.selectedOnly = true;
        ASSERT_TRUE(map.init(scene->root)) << cases[i].name;
        const std::vector<std::string> expected =
            cases[i].expected.empty() ? exportOrderNames(whole) : cases[i].expected;
        EXPECT_EQ(exportOrderNames(map), expected) << cases[i].name;
    }
    // A selected object without exported ancestors keeps its world transform.
    scene->selection.assign(1, SmartReference<SceneObject>(box));
    SceneExportMap map;
    map.options.selectedOnly = true;
    ASSERT_TRUE(map.init(scene->root));
    // Box is the one exported object here, so the first entry of the export order is its node.
    const uint32_t node = map.exportIndices[0];
    // Here 0 means that no exported ancestor was found, as the root is not flagged.
    EXPECT_EQ(map.getNextValidParent(map.nodes[node].parent), 0u);
    // The parent transform falls back to the identity, so inverting and multiplying leave the
    // world transform as it was.
    EXPECT_EQ(map.getLocalTransform(node), map.nodes[node].worldTransform);
    scene->selection.clear();
}

// Hiding is inherited: one hidden group must take its whole branch out, while its sibling Last
// stays.
TEST_F(SceneExportMapTest, HiddenBranchesAndKindsFollowTheOptions)
{
    outer->setHidden(true, true);
    SceneExportMap map;
    map.options.includeHidden = false;
    ASSERT_TRUE(map.init(scene->root));
    std::vector<std::string> order = exportOrderNames(map);
    for (const char* name : {"Outer", "Inner", "Box"})
        EXPECT_EQ(std::find(order.begin(), order.end(), name), order.end()) << name;
    EXPECT_NE(std::find(order.begin(), order.end(), "Last"), order.end());

    // The default options include hidden objects, so the same scene now exports Box again.
    SceneExportMap withHidden;
    ASSERT_TRUE(withHidden.init(scene->root));
    order = exportOrderNames(withHidden);
    EXPECT_NE(std::find(order.begin(), order.end(), "Box"), order.end());

    SceneExportMap noModels;
    // Turning models off removes mesh objects but not groups, whose type is accepted whatever the
    // options say.
    noModels.options.models = false;
    ASSERT_TRUE(noModels.init(scene->root));
    order = exportOrderNames(noModels);
    EXPECT_EQ(std::find(order.begin(), order.end(), "Last"), order.end());
    EXPECT_NE(std::find(order.begin(), order.end(), "Outer"), order.end()) << "groups are always exported";
}

TEST_F(SceneExportMapTest, OutOfRangeLookupsWarnAndAnswerNeutrally)
{
    SceneExportMap map;
    ASSERT_TRUE(map.init(scene->root));
    LogCapture log(false);
    // The count is one past the last valid position, the smallest index that must be refused.
    EXPECT_EQ(map.requestSceneObject(map.exportCount()), nullptr);
    EXPECT_TRUE(log.contains("SceneExportMap::requestSceneObject - export index"));
    EXPECT_EQ(map.getLocalTransform((uint32_t)map.nodes.size()), matrix());
    EXPECT_TRUE(log.contains("SceneExportMap::getLocalTransform - index exceeds total"));
    // An index this large fails the bounds test before any node is read; these two lookups answer
    // without a warning.
    EXPECT_EQ(map.getNextValidParent(1000000u), 0u);
    EXPECT_EQ(map.getNextParentTransform(1000000u), matrix());

    SceneExportMap none;
    // A null root gives no nodes at all, and init has to fail without touching the root's name.
    EXPECT_FALSE(none.init(SmartReference<SceneObject>()));
    EXPECT_TRUE(log.contains("SceneExportMap::init !identifyUsedNodes"));
}

// A parent chain that loops stops after as many steps as there are nodes.
TEST(SceneExportMapWalks, CircularParentsCannotHang)
{
    SceneExportMap map;
    // The nodes hold no objects. That is enough here, since the walks read only parents, flags and
    // world transforms.
    map.nodes.resize(3);
    map.nodes[1].parent = 2;
    map.nodes[2].parent = 1;
    LogCapture log(false);
    // Nodes 1 and 2 name each other as parent, so the walk visits 1, 2, 1 and gives up after three
    // steps, the number of nodes.
    map.flagNodeToRootForExport(1);
    EXPECT_TRUE(log.contains("circular hierarchy exceeds max steps 3"));
    // The walk above flagged both nodes. Left set, the flags would end the next two searches at
    // their first step instead of sending them round the loop.
    map.nodes[1].flaggedForExport = map.nodes[2].flaggedForExport = false;
    EXPECT_EQ(map.getNextValidParent(1), 0u);
    EXPECT_EQ(map.getNextParentTransform(2), matrix());
}

// ---- Export mesh records ----

class ExportMeshDataTest : public ExportSceneTest {
public:
    MeshSceneObject* cube(const SmartReference<Mesh>& mesh)
    {
        return meshObject(scene->root.get(), "Cube", mesh, {material("Grey", 0.5f, 0.5f, 0.5f)});
    }
    // Builds a record with the caller's flags filled in, as getExportMeshData expects. First UVs
    // are requested by default; a test that does not want them clears the flag afterwards.
    static ExportMeshData flags(bool weld, bool polygons)
    {
        ExportMeshData data;
        data.weldPositions = weld;
        data.buildPolygons = polygons;
        data.copyUV0 = true;
        return data;
    }
    // Used without init: the mesh records are made from the object passed in, not from the map's
    // nodes.
    SceneExportMap map;
};

// The cube stores 24 vertices, four for each of its six faces, and welding should bring them down
// to its 8 corners.
TEST_F(ExportMeshDataTest, WeldedCubeKeepsEightPositionsInFirstUseOrder)
{
    MeshSceneObject* object = cube(test::makeCube24());
    ExportMeshData data = flags(true, false);
    ASSERT_TRUE(map.getExportMeshData(object, data));
    EXPECT_EQ(data.vertexCount, 8u);
    // The array keeps its full size of 24 * 3 = 72 floats after welding. The 8 positions fill the
    // first 24, and the rest must be zero, so use vertexCount and not the array size as the number
    // of positions.
    ASSERT_EQ(data.positions.size(), 72u);
    for (size_t k = 24; k < 72; ++k)
        EXPECT_EQ(data.positions[k], 0.0f) << k;
    // One entry per original vertex, giving the index of its welded position.
    ASSERT_EQ(data.fusedIndexMap.size(), 24u);
    // The first triangle's corners come first, in order.
    EXPECT_EQ(data.fusedIndexMap[0], 0);
    EXPECT_EQ(data.fusedIndexMap[1], 1);
    EXPECT_EQ(data.fusedIndexMap[2], 2);
    std::vector<int> uses(8, 0);
    for (int32_t p : data.fusedIndexMap) {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, 8);
        ++uses[(size_t)p];
    }
    for (int u : uses)
        EXPECT_EQ(u, 3) << "each corner of a cube is shared by three faces";
    // Every vertex's welded position is its own position.
    const float* original = object->getMesh()->attrib(Mesh::AttribPosition);
    for (size_t v = 0; v < 24; ++v)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(data.positions[3 * (size_t)data.fusedIndexMap[v] + c], original[3 * v + c]);
    // UVs stay per original vertex, 24 * 2 = 48 values, so faces that share a welded corner can
    // keep different ones.
    EXPECT_EQ(data.uv0.size(), 48u);
    EXPECT_TRUE(data.uv1.empty());
    ASSERT_EQ(data.subMeshTriangles.size(), 1u);
    // Six faces of two triangles with three corners each make 36.
    EXPECT_EQ(data.subMeshTriangles[0].size(), 36u);
}

TEST_F(ExportMeshDataTest, WeldingComparesBitsNotValues)
{
    // Four triangles' worth of corners: two exact copies, a 1e-7 neighbour and a -0.
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{6, 6, 0}));
    // Vertex 3 repeats vertex 0 exactly. Vertex 4 differs from vertex 1 by the smallest step, as
    // 1.0f + 1e-7f rounds to the next float above 1. Vertex 5 differs from vertex 2 just in the
    // sign of a zero, which compares equal as a value but not as bits.
    const float p[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1.0f + 1e-7f, 0, 0, -0.0f, 1, 0};
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p, sizeof p);
    for (uint32_t i = 0; i < 6; ++i)
        mesh->indices[i] = i;
    MeshSceneObject* object = cube(mesh);
    ExportMeshData data = flags(true, false);
    ASSERT_TRUE(map.getExportMeshData(object, data));
    // Of six vertices only the exact copy is merged, which leaves five.
    EXPECT_EQ(data.vertexCount, 5u);
    EXPECT_EQ(data.fusedIndexMap[3], data.fusedIndexMap[0]);
    EXPECT_NE(data.fusedIndexMap[4], data.fusedIndexMap[1]);
    EXPECT_NE(data.fusedIndexMap[5], data.fusedIndexMap[2]);
}

TEST_F(ExportMeshDataTest, PolygonGroupsBecomeFaces)
{
    struct Case {
        const char* name;
        bool polygons;
        bool duplicateGroup;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        {"quads", true, false, {4, 4, 4, 4, 4, 4}},
        {"triangles asked", false, false, {}},
        {"a repeated group is used once", true, true, {4, 4, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SmartReference<Mesh> mesh = test::makeCube24();
        // Names a group again that the cube already has; the expected sizes stay at six quads, so
        // its triangles must not produce a second face.
        if (c.duplicateGroup)
            mesh->polyGroups.push_back(Mesh::PolyGroup{6, 1});
        MeshSceneObject* object = cube(mesh);
        ExportMeshData data = flags(false, c.polygons);
        ASSERT_TRUE(map.getExportMeshData(object, data)) << c.name;
        // When polygons are not asked for, the size list has to stay empty.
        EXPECT_EQ(data.polygonSizes, c.sizes) << c.name;
        if (c.polygons) {
            // All six faces belong to the one sub-mesh, starting at polygon 0, with 6 * 4 = 24
            // corners.
            EXPECT_EQ(data.subMeshPolygonCount, std::vector<int32_t>{6}) << c.name;
            EXPECT_EQ(data.subMeshFirstPolygon, std::vector<int32_t>{0}) << c.name;
            EXPECT_EQ(data.subMeshPolygons[0].size(), 24u) << c.name;
        }
        // The triangle list is filled in all three cases, with or without polygons.
        EXPECT_EQ(data.subMeshTriangles[0].size(), 36u) << c.name;
    }
}

TEST_F(ExportMeshDataTest, CopiesFollowTheFlagsAndMissingPartsAreReported)
{
    SmartReference<Mesh> mesh = test::makeCube24();
    float* color = mesh->allocAttrib(Mesh::AttribColor, 4);
    // Numbering the values makes it visible which component ends up where.
    for (uint32_t k = 0; k < 24 * 4; ++k)
        color[k] = (float)k;
    MeshSceneObject* object = cube(mesh);
    ExportMeshData data = flags(false, false);
    data.copyUV0 = false;
    data.copyColors = true;
    ASSERT_TRUE(map.getExportMeshData(object, data));
    // UVs that were not asked for still get an array of full size, 24 * 2, filled with zeros.
    EXPECT_EQ(data.uv0, std::vector<float>(48, 0.0f));
    ASSERT_EQ(data.colors.size(), 72u);
    // Colours shrink from four to three values per vertex, so index 3 is the first value of vertex
    // 1, which was number 4 in the source.
    EXPECT_EQ(data.colors[3], 4.0f) << "the fourth component is dropped";

    // Given a mesh directly, without the helper the other tests use, so it has no sub-meshes.
    SmartReference<MeshSceneObject> bare(new MeshSceneObject(scene.get()));
    bare->name = "Bare";
    bare->setMesh(test::makeCube24(), 0);
    LogCapture log(false);
    ExportMeshData none = flags(false, false);
    EXPECT_FALSE(map.getExportMeshData(bare.get(), none));
    EXPECT_TRUE(log.contains("no submeshes for MeshSceneObject Bare"));
    // The false result concerns the missing sub-meshes; positions and triangle indices have been
    // filled in all the same.
    EXPECT_EQ(none.positions.size(), 72u);
    EXPECT_EQ(none.triangleIndices.size(), 36u);
}

}  // namespace
}  // namespace qorv
