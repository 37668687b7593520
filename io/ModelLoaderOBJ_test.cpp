/*
 * Feeds small OBJ texts to the model loader and compares the scene it builds with counts, index
 * ranges, names and attribute values worked out by hand. The shared square and cube() supply the
 * geometry, a test adds the statements it is about, and load() turns the text into a scene tree
 * whose meshes and sub-meshes are read back. Material libraries are written before the load, since
 * the loader reads them from disk during it. Tests that check messages create a LogMark before the
 * load and search its text afterwards. The texture cases use a GpuTest fixture with its own scene,
 * parameters and folder, and one test takes its expected figures from an external program.
 */
#include "io/ModelLoader.h"

#include "core/FileSystem.h"
#include "core/FileStream.h"
#include "geometry/MeshEditor.h"
#include "image/codecs/ImageLoader.h"
#include "io/ImportTestSupport.h"
#include "io/MaterialImportTestSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace qorv;
using namespace qorv::testing;

namespace {

using ObjTest = ImportTest;

// Corners of the unit square in the plane z = 0, numbered 1 to 4 counter-clockwise seen from +Z;
// vertex 3, for example, is (1, 1, 0). The text ends with a line end, so a test can append its own
// statements directly.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// A sub-mesh reduced to what the tests compare: its name and its run in the index buffer. The
// defaulted comparison lets whole vectors be checked with one EXPECT_EQ.
struct SubRange {
    std::string name;
    uint32_t first, count;
    bool operator==(const SubRange&) const = default;
};
// Keeps the order in which subMeshes() yields them, without sorting, so an expected list also
// checks the order of the sections.
std::vector<SubRange> ranges(const SceneObject* object)
{
    std::vector<SubRange> out;
    for (SubMeshSceneObject* sub : ImportTest::subMeshes(object))
        out.push_back({sub->name, sub->getIndexRange().firstIndex, sub->getIndexRange().indexCount});
    return out;
}
// GoogleTest finds this overload through the argument's namespace and prints a range in a failure
// as "Blue(0,18)" rather than as raw bytes.
std::ostream& operator<<(std::ostream& o, const SubRange& r)
{
    return o << r.name << "(" << r.first << "," << r.count << ")";
}

// A cube of six quads, each corner with its own texture coordinate and face normal.
std::string cube()
{
    std::string s = "o Cube\n";
    // Bits 0, 1 and 2 of i are x, y and z: i = 5 gives "v 1 0 1". References count from 1, so that
    // line is vertex 6 in the face table.
    for (int i = 0; i < 8; ++i)
        s += "v " + std::to_string(i & 1) + " " + std::to_string(i >> 1 & 1) + " " + std::to_string(i >> 2 & 1) + "\n";
    s += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    s += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    // Rows follow the order of the "vn" lines above, as row f takes normal f + 1. Row 3 joins
    // vertices 3, 7, 8 and 4, which share y = 1, and normal 4 is +Y. Reordering one list without
    // the other breaks the pairing.
    const int faces[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
    // A "usemtl" holds until the next one, so faces 0 to 2 are Red and 3 to 5 are Blue.
    for (int f = 0; f < 6; ++f) {
        if (f == 0)
            s += "usemtl Red\n";
        if (f == 3)
            s += "usemtl Blue\n";
        s += "f";
        // Corner k takes texture coordinate k + 1, so the second corner of face 0 is "5/2/1". No
        // two corners of the cube share all three numbers, which makes 24 distinct vertices out of
        // 8 positions.
        for (int k = 0; k < 4; ++k)
            s += " " + std::to_string(faces[f][k]) + "/" + std::to_string(k + 1) + "/" + std::to_string(f + 1);
        s += "\n";
    }
    return s;
}

// The counts follow from six separate quads: 6 x 4 = 24 vertices, 6 x 2 x 3 = 36 indices and 6 x 4
// x 2 = 48 wire indices. Quads with different normals share no vertex, and so no edge either.
TEST_F(ObjTest, CubeWithTwoMaterials)
{
    SmartReference<SceneObject> root = load("cube.obj", cube());
    ASSERT_EQ(meshes(root).size(), 1u);
    MeshSceneObject* object = meshes(root)[0];
    EXPECT_EQ(object->name, "Cube");
    EXPECT_TRUE(object->flags & SceneObject::FlagCollapsed);
    const Mesh& mesh = *object->getMesh();
    EXPECT_EQ(mesh.vertexCount, 24u);
    EXPECT_EQ(mesh.indexCount, 36u);
    EXPECT_EQ(mesh.wireframeIndexCount, 48u);
    EXPECT_EQ(mesh.polyGroups.size(), 6u);
    // Red comes first in the file, yet the sections are expected in name order. Three quads are 3
    // x 6 = 18 indices, so Blue takes 0 to 17 and Red 18 to 35.
    EXPECT_EQ(ranges(object), (std::vector<SubRange>{{"Blue", 0, 18}, {"Red", 18, 18}}));
    EXPECT_NE(scene->materials.get("Red"), nullptr);
    EXPECT_EQ(subMeshes(object)[0]->getMaterial(), scene->materials.get("Blue"));
    // The file's normals are kept: every corner of the first Blue quad faces +Y.
    const float* normal = mesh.attrib(Mesh::AttribNormal) + 3 * mesh.indices[0];
    EXPECT_FLOAT_EQ(normal[1], 1.0f);
    // Polygon groups moved with their sections.
    for (const Mesh::PolyGroup& g : mesh.polyGroups)
        EXPECT_EQ(g.firstIndex % 6, 0u);
}

// The library beside the file is read with the project folder switched to its own,
// and the folder is restored after.
TEST_F(ObjTest, MaterialLibraryBesideTheFile)
{
    // The cube has no "mtllib" line, so lib.mtl is tied to lib.obj by the shared base name alone.
    params.loadMaterials = true;
    FileSystem::setProjectDirectory("/elsewhere/");
    write("lib.mtl", "newmtl Red\nKd 1 0 0\n");
    SmartReference<SceneObject> root = load("lib.obj", cube());
    EXPECT_EQ(FileSystem::getProjectDirectory(), "/elsewhere/");
    ASSERT_EQ(meshes(root).size(), 1u);
    // Sub-mesh 1 is Red because Blue sorts before it.
    EXPECT_EQ(subMeshes(meshes(root)[0])[1]->getMaterial(), scene->materials.get("Red"));
    // The project directory is process-wide state, so the value set for this test is replaced
    // before another test runs.
    FileSystem::setProjectDirectory("");
}

TEST_F(ObjTest, LibraryValuesReachTheSubMeshMaterials)
{
    ImportFieldClasses classes;
    params.loadMaterials = true;
    // The scene's own "Blue" is kept; "Red" comes from the library with its values.
    SmartReference<Material> blue = scene->materials.create("Blue");
    // Red's "Kd" has one number instead of three; it is checked below as the first colour
    // component. Blue is defined here too, with a colour that must not replace the scene's own
    // material.
    write("values.mtl", "newmtl Red\nKd 0.5\nillum 2\nNs 100\nnewmtl Blue\nKd 0 0 1\n");
    SmartReference<SceneObject> root = load("values.obj", cube());
    ASSERT_EQ(meshes(root).size(), 1u);
    const auto subs = subMeshes(meshes(root)[0]);
    ASSERT_EQ(subs.size(), 2u);
    // Compares pointers: the sub-mesh must use the very object created before the load, not a
    // second material of the same name.
    EXPECT_EQ(subs[0]->getMaterial(), blue.get());
    Material* red = subs[1]->getMaterial();
    ASSERT_TRUE(red);
    EXPECT_EQ(red, scene->materials.get("Red"));
    ASSERT_TRUE(importFields(red, 2));
    EXPECT_FLOAT_EQ(importFields(red, 2)->color[0], 0.5f);
    EXPECT_NEAR(importFields(red, 6)->gloss, 0.485537f, 1e-6f);
}

// Library maps become textures, which live on the device.
class ObjLibraryTextures : public rux::test::GpuTest {
protected:
    // This fixture does not derive from ImportTest, so it fills in the loader parameters itself.
    // The scene is left to the test, which makes one per case.
    void SetUp() override
    {
        GpuTest::SetUp();
        Preferences::Global.reset();
        params.tangentMethod = 0;
        params.sceneUnit = params.fileUnit = 1;
        params.scale = 1.0f;
        params.loadMaterials = true;
    }
    void TearDown() override
    {
        // The order matters: the scene lets go of its materials first, the caches then give up
        // their textures, and the base comes last because textures live on the device it manages.
        scene = nullptr;
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(TextureResourceSet::kType);
        Preferences::Global.reset();
        GpuTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the path is returned. Binary mode keeps "\r\n" and "\n" as given.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
    ImportFieldClasses classes;
    // params.scene is set from this with get(), so it has to be set again whenever this is
    // replaced.
    SmartReference<Scene> scene;
    ModelLoader::Params params;
    ScratchFolder folder;
};

// The albedo colour and map of a library as a common exporter writes it, with the map
// named as written, with spaces, in a subfolder, or missing.
TEST_F(ObjLibraryTextures, AlbedoColourAndMap)
{
    // Two by two pixels of four bytes make the 16 bytes. The picture's colour is not checked, just
    // the name of the texture made from it.
    const SmartReference<Image> pixel = makeImage(2, 2, ImageFormat::BGRA8, std::vector<uint8_t>(16, 200));
    std::filesystem::create_directory(folder / "textures");
    struct Case {
        const char* map;      // the file name in the "map_Kd" statement
        const char* written;  // the file made beside the library, null for none
        const char* found;    // the texture's path below the folder, empty for no map
    };
    const Case cases[] = {
        {"texture.png", "texture.png", "texture.png"},
        {"my texture.png", "my texture.png", "my texture.png"},
        {"textures/wood grain.png", "textures/wood grain.png", "textures/wood grain.png"},
        {"missing.png", nullptr, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        if (c.written) {
            // The stream belongs to this block, so it is gone before the loader opens the picture.
            FileStream out;
            ASSERT_TRUE(out.open((folder / c.written).c_str(), FileStream::Write));
            ASSERT_TRUE(ImageLoader::writeStreamPNG(pixel.get(), out, false));
        }
        // A number per case (albedo0, albedo1 and so on) keeps the files of the cases apart in the
        // one scratch folder.
        const std::string base = "albedo" + std::to_string(n++);
        // The library goes by its own name, as the file's "mtllib" gives it.
        write(base + " library.mtl", "# exported\r\nnewmtl Painted\r\nNs 250.000000\r\nKa 1.000000 1.000000 1.000000\r\n"
                             "Kd 0.800000 0.800000 0.800000\r\nKs 0.500000 0.500000 0.500000\r\n"
                             "Ke 0.000000 0.000000 0.000000\r\nNi 1.450000\r\nd 1.000000\r\nillum 2\r\n"
                             "map_Kd " + std::string(c.map) + "\r\n");
        // A fresh scene per case is needed because a material the scene already holds is kept over
        // the library's. With one scene, "Painted" from the first case would answer for the later
        // ones.
        scene = new Scene(nullptr, true);
        params.scene = scene.get();
        LogMark log;
        // The library name contains a space here, while NamedLibraries puts two names on one line,
        // so the reader has to cope with both meanings of a space. The square's lines end in "\n"
        // and the rest in "\r\n", which mixes line ends in one file.
        SmartReference<SceneObject> root = ModelLoader::readFile(
            write(base + ".obj", "mtllib " + base + " library.mtl\r\n" + kSquare + "vt 0 0\r\nusemtl Painted\r\nf 1/1 2/1 3/1\r\n").c_str(),
            params);
        ASSERT_EQ(ObjTest::meshes(root).size(), 1u);
        Material* material = ObjTest::subMeshes(ObjTest::meshes(root)[0])[0]->getMaterial();
        ASSERT_TRUE(material);
        EXPECT_EQ(material, scene->materials.get("Painted"));
        ImportFieldsData* albedo = importFields(material, 2);
        ASSERT_TRUE(albedo);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(albedo->color[k], 0.8f);
        // Collecting the names first makes a null texture set and a set of null entries look the
        // same: an empty list.
        std::vector<std::string> maps;
        if (albedo->maps[0])
            for (const auto& texture : albedo->maps[0]->getEntries())
                if (texture)
                    maps.push_back(texture->getName());
        if (*c.found) {
            ASSERT_EQ(maps.size(), 1u);
            // The name is the whole path, so spaces and the subfolder must survive the reading of
            // "map_Kd".
            EXPECT_EQ(maps[0], folder / c.found);
            EXPECT_EQ(log.text().find("missing.png"), std::string::npos) << log.text();
        } else {
            EXPECT_TRUE(maps.empty());
            EXPECT_NE(log.text().find("missing.png"), std::string::npos) << "no warning\n" << log.text();
        }
    }
}

// Libraries named by "mtllib": several on one line, one named in several lines, and
// one that is missing, which is logged while the model still comes in.
TEST_F(ObjTest, NamedLibraries)
{
    // Neither library shares the base name of named.obj, so they can be reached through their
    // "mtllib" lines alone.
    params.loadMaterials = true;
    write("a.mtl", "newmtl Red\nKd 1 0 0\n");
    write("b.mtl", "newmtl Blue\nKd 0 0 1\n");
    LogMark log;
    SmartReference<SceneObject> root =
        load("named.obj", "mtllib a.mtl b.mtl\nmtllib a.mtl\nmtllib gone.mtl\n" + cube());
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_NE(scene->materials.get("Red"), nullptr);
    EXPECT_NE(scene->materials.get("Blue"), nullptr);
    EXPECT_EQ(subMeshes(meshes(root)[0])[0]->getMaterial(), scene->materials.get("Blue"));
    EXPECT_NE(log.text().find("material library 'gone.mtl', which was not found"), std::string::npos) << log.text();
    // The message puts the library name in quotes, so this finds a complaint about a.mtl. Naming a
    // library a second time must not cause one.
    EXPECT_EQ(log.text().find("'a.mtl'"), std::string::npos) << log.text();
}

// Covers the corner forms v, v//vn and v/vt; the full v/vt/vn form is what cube() writes.
TEST_F(ObjTest, ReferenceForms)
{
    // Negative references count back from the positions read so far.
    SmartReference<SceneObject> a = load("a.obj", std::string(kSquare) + "f -3 -2 -1\n");
    // With four positions read, -1 is vertex 4, -2 is 3 and -3 is 2, so this file spells out the
    // same triangle with positive numbers.
    SmartReference<SceneObject> b = load("b.obj", std::string(kSquare) + "f 2 3 4\n");
    ASSERT_EQ(meshes(a).size(), 1u);
    EXPECT_EQ(corners(*meshes(a)[0]->getMesh()), corners(*meshes(b)[0]->getMesh()));

    // v//vn: a normal and no texture coordinate.
    SmartReference<SceneObject> c =
        load("c.obj", std::string(kSquare) + "vn 1 0 0\nvn 0 1 0\nvn 0 0 -1\nf 1//3 2//3 3//3\n");
    const Mesh& mc = *meshes(c)[0]->getMesh();
    // Normal 3 is -Z, against the +Z that the winding would give, so a generated normal in place
    // of the file's would fail here.
    EXPECT_EQ(slot(mc, Mesh::AttribNormal), (std::vector<float>{0, 0, -1, 0, 0, -1, 0, 0, -1}));
    EXPECT_EQ(slot(mc, Mesh::AttribTexCoord), std::vector<float>(6, 0.0f));

    // v/vt: texture coordinates as read, normals generated (+Z for a counter-clockwise triangle).
    SmartReference<SceneObject> d = load("d.obj", std::string(kSquare) + "vt 0.25 0.75\nf 1/1 2/1 3/1\n");
    const Mesh& md = *meshes(d)[0]->getMesh();
    EXPECT_EQ(slot(md, Mesh::AttribTexCoord), (std::vector<float>{0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}));
    EXPECT_FLOAT_EQ(md.attrib(Mesh::AttribNormal)[2], 1.0f);
}

// Both groups use the same four positions. Inside a group the second triangle reuses corners 1 and
// 3, which gives 4 vertices instead of 6; group B still gets four vertices of its own, since each
// mesh must stand alone.
TEST_F(ObjTest, VerticesAreSharedWithinAGroupOnly)
{
    SmartReference<SceneObject> root =
        load("s.obj", std::string(kSquare) + "g A\nf 1 2 3\nf 1 3 4\ng B\nf 1 2 3\nf 1 3 4\n");
    ASSERT_EQ(meshes(root).size(), 2u);
    for (MeshSceneObject* m : meshes(root)) {
        EXPECT_EQ(m->getMesh()->vertexCount, 4u) << m->name;
        EXPECT_EQ(m->getMesh()->indexCount, 6u) << m->name;
        // The shared diagonal is one wire edge: 5 edges.
        EXPECT_EQ(m->getMesh()->wireframeIndexCount, 10u) << m->name;
    }
}

TEST_F(ObjTest, QuadsSplitAlongTheShorterDiagonal)
{
    // 1-3 is the long diagonal: the split runs 2-4.
    SmartReference<SceneObject> kite = load("k.obj", "v 0 0 0\nv 1 -0.5 0\nv 4 0 0\nv 1 0.5 0\nf 1 2 3 4\n");
    // Diagonal 1-3 is 4 long and 2-4 is 1 long, so the triangles are 1 2 4 and 2 3 4, written here
    // counting from 0.
    EXPECT_EQ(indices(*meshes(kite)[0]->getMesh()), (std::vector<uint32_t>{0, 1, 3, 1, 2, 3}));
    // A square ties: the fan stays.
    SmartReference<SceneObject> square = load("q.obj", std::string(kSquare) + "f 1 2 3 4\n");
    const Mesh& m = *meshes(square)[0]->getMesh();
    EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // The wire indices are pairs, one pair per outer edge. The diagonal made by the split is not
    // among them.
    EXPECT_EQ(wireframe(m), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));
    ASSERT_EQ(m.polyGroups.size(), 1u);
    EXPECT_EQ(m.polyGroups[0].triangleCount, 2u);
}

// The triangle and the pentagon use the same first corners, so one file shows both the offset of a
// polygon group and the sharing of wire edges.
TEST_F(ObjTest, PentagonIsAFanWithOnePolygonGroup)
{
    SmartReference<SceneObject> root =
        load("p.obj", "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 0\nv -1 2 0\nf 1 2 3\nf 1 2 3 4 5\n");
    const Mesh& m = *meshes(root)[0]->getMesh();
    EXPECT_EQ(indices(m), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 0, 2, 3, 0, 3, 4}));
    // The lone triangle makes no group. The pentagon starts after its three indices, at 3, and has
    // 5 - 2 = 3 triangles.
    ASSERT_EQ(m.polyGroups.size(), 1u);
    EXPECT_EQ(m.polyGroups[0].firstIndex, 3u);
    EXPECT_EQ(m.polyGroups[0].triangleCount, 3u);
    // Edges 1-2 and 2-3 are the triangle's already: 3 + 3 edges.
    EXPECT_EQ(m.wireframeIndexCount, 12u);
}

// Sections are expected in name order, with the runs of one material joined and sections without
// faces left out.
TEST_F(ObjTest, MaterialSections)
{
    const std::string tris = "f 1 2 3\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<SubRange> expected;
    };
    // A file material called "Default" comes in as "Imported_Default", which keeps it apart from
    // the "Default" given to faces without a material. "Ab" ahead of "A" checks that names are
    // compared whole: A sorts first and does not merge with the longer name.
    const Case cases[] = {
        {"no usemtl", tris, {{"Default", 0, 3}}},
        {"named Default", "usemtl Default\n" + tris, {{"Imported_Default", 0, 3}}},
        {"A B A", "usemtl A\nf 1 2 3\nusemtl B\nf 2 3 4\nusemtl A\nf 1 3 4\n", {{"A", 0, 6}, {"B", 6, 3}}},
        {"prefix first", "usemtl Ab\nf 1 2 3\nusemtl A\nf 2 3 4\n", {{"A", 0, 3}, {"Ab", 3, 3}}},
        {"empty section dropped", "usemtl X\nusemtl Y\n" + tris, {{"Y", 0, 3}}},
        {"usemtl without name", "usemtl\n" + tris, {{"Default", 0, 3}}},
    };
    for (const Case& c : cases) {
        SmartReference<SceneObject> root = load("m.obj", kSquare + c.body);
        ASSERT_EQ(meshes(root).size(), 1u) << c.name;
        EXPECT_EQ(ranges(meshes(root)[0]), c.expected) << c.name;
    }
    // A's two runs are moved together: the second A triangle follows the first.
    SmartReference<SceneObject> root = load("aba.obj", kSquare + cases[2].body);
    // There are nine floats per triangle: 0 to 8 are A's first, 9 to 17 its second (1 3 4) and 18
    // to 26 are B's (2 3 4). The load above picks "A B A" by its position in the table, so a case
    // inserted before it changes what is tested.
    const std::vector<float> c = corners(*meshes(root)[0]->getMesh());
    EXPECT_EQ(std::vector<float>(c.begin() + 9, c.begin() + 18), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(std::vector<float>(c.begin() + 18, c.end()), (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 0}));
    // The renamed material has to exist in the scene, beyond the label on the sub-mesh.
    EXPECT_NE(scene->materials.get("Imported_Default"), nullptr);
}

// The face before the first "g" goes to "mesh", the blanks after "Body" are cut, "o" opens a group
// just as "g" does, the second "g Body" adds to the first, and the bare "g" opens a group without
// a name.
TEST_F(ObjTest, GroupNames)
{
    SmartReference<SceneObject> root = load(
        "g.obj", std::string(kSquare) + "f 1 2 3\ng Body  \t \nf 1 3 4\no Head\nf 1 2 4\ng Body\nf 2 3 4\ng\nf 1 2 3\n");
    std::vector<std::string> names;
    std::vector<uint32_t> counts;
    for (MeshSceneObject* m : meshes(root))
        names.push_back(m->name), counts.push_back(m->getMesh()->indexCount);
    // Groups keep the order of their first use. Body collects two triangles from two places in the
    // file, hence its 6 indices.
    EXPECT_EQ(names, (std::vector<std::string>{"mesh", "Body", "Head", ""}));
    EXPECT_EQ(counts, (std::vector<uint32_t>{3, 6, 3, 3}));
}

// The "#MRGB" line carries eight hex digits per position. The mesh is expected to have colours
// when there is one for each of the four positions, and none when the run falls short.
TEST_F(ObjTest, VertexColours)
{
    const std::string body = std::string(kSquare) + "f 1 2 3\n";
    SmartReference<SceneObject> four = load("c4.obj", "#MRGB 80ff0000ff00ff00ff0000ffFF000000\n" + body);
    const Mesh& m = *meshes(four)[0]->getMesh();
    ASSERT_EQ(m.components(Mesh::AttribColor), 4u);
    // The first group, 80ff0000, splits into 80, ff, 00 and 00. The first pair goes to the fourth
    // component as 128 / 255, the other three to the first three components as 1, 0 and 0.
    EXPECT_EQ(std::vector<float>(m.attrib(1), m.attrib(1) + 4), (std::vector<float>{1, 0, 0, 128 / 255.0f}));
    SmartReference<SceneObject> three = load("c3.obj", "#MRGB 80ff0000ff00ff00ff0000ff\n" + body);
    EXPECT_EQ(meshes(three)[0]->getMesh()->attrib(Mesh::AttribColor), nullptr);
    // A group of fewer than 8 digits ends the run; nothing after the prefix reads nothing.
    SmartReference<SceneObject> cut = load("c5.obj", "#MRGB 80ff0000ff00ff00ff0000ffFF0000\n#MRGB\n" + body);
    EXPECT_EQ(meshes(cut)[0]->getMesh()->attrib(Mesh::AttribColor), nullptr);
}

// Lines the reader must survive: each keeps the rest of the file readable.
TEST_F(ObjTest, DamagedLines)
{
    struct Case {
        const char* name;
        std::string body;
        uint32_t triangles;
    };
    // A face with a bad reference is dropped whole and the good line after it is kept; "-5" with
    // four positions would lie before the first. In the junk case "2/x" still counts as position
    // 2, and the text from "#" on adds no corner.
    const Case cases[] = {
        {"no final line end", "f 1 2 3\nf 1 3 4", 2},
        {"CR LF line ends", "f 1 2 3\r\nf 1 3 4\r\n", 2},
        {"reference 0", "f 0 1 2\nf 1 2 3\n", 1},
        {"reference past the end", "f 1 2 9\nf 1 2 3\n", 1},
        {"negative past the start", "f -5 1 2\nf 1 2 3\n", 1},
        {"normal past the end", "f 1//4 2//4 3//4\nf 1 2 3\n", 1},
        {"two corners", "f 1 2\nf 1 2 3\n", 1},
        {"empty face", "f\nf 1 2 3\n", 1},
        {"vp lines do not shift positions", "vp 0.5 0.5\nf 1 2 3\nf -3 -2 -1\n", 2},
        {"junk around references", "f 1/ 2/x 3/ \nf 1 3 4 # tail\n", 2},
    };
    for (const Case& c : cases) {
        SmartReference<SceneObject> root = load("d.obj", kSquare + c.body);
        ASSERT_NE(root, nullptr) << c.name;
        ASSERT_EQ(meshes(root).size(), 1u) << c.name;
        const Mesh& m = *meshes(root)[0]->getMesh();
        EXPECT_EQ(m.indexCount, 3 * c.triangles) << c.name;
        // An index at or past vertexCount would point outside the attribute arrays, so a dropped
        // face must leave no stray index behind.
        for (uint32_t i = 0; i < m.indexCount; ++i)
            ASSERT_LT(m.indices[i], m.vertexCount) << c.name;
    }
    // The "vp" file keeps its last face on the last three positions.
    SmartReference<SceneObject> vp = load("vp.obj", std::string(kSquare) + "vp 9 9\nf -3 -2 -1\n");
    // If "vp" counted as a position, -1 would mean that line. The expected corners are vertices 2,
    // 3 and 4.
    EXPECT_EQ(corners(*meshes(vp)[0]->getMesh()), (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 0}));
}

// Two lines exceed the reader's limit, of different kinds and lengths, yet the file is to produce
// a single warning.
TEST_F(ObjTest, OverlongLineIsSkippedWithOneWarning)
{
    std::string body = kSquare;
    body += "# " + std::string(300000, 'x') + "\n";
    body += "f 1 2 3\n";
    // If this name took effect, the second face would start another mesh and the check for one
    // mesh would fail.
    body += "g " + std::string(600000, 'y') + "\n";
    body += "f 1 3 4\n";
    LogMark log;
    SmartReference<SceneObject> root = load("long.obj", body);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(meshes(root)[0]->getMesh()->indexCount, 6u);
    const std::string text = log.text();
    const size_t first = text.find("longer than");
    EXPECT_NE(first, std::string::npos);
    // The search resumes one character past the first hit, so it can find nothing but a repeat.
    EXPECT_EQ(text.find("longer than", first + 1), std::string::npos);
}

// The reader hands back the empty root of a file without faces, saying so; the loader
// refuses such a read with the reader's words.
TEST_F(ObjTest, NothingToReadIsRefusedWithTheReason)
{
    for (const char* body : {"", "\n\n", "v 1 2 3\n", "# only a comment", "\x8f\x03\xff\xfe garbage\n"}) {
        SCOPED_TRACE(body);
        // The same bytes are read twice: from memory through readStreamOBJ() and from this file
        // through readFile(). The first call uses the path for the root's name and the message.
        const std::string path = write("e.obj", body);
        // strlen gives the full length because none of the bodies contains a zero byte.
        MemoryReadStream stream(body, int64_t(std::strlen(body)));
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readStreamOBJ(stream, path.c_str(), params);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->children.empty());
        EXPECT_EQ(root->name, "e");
        EXPECT_TRUE(log.contains(("no faces found in OBJ file " + path).c_str())) << log.text();
        std::string error;
        EXPECT_EQ(ModelLoader::readFile(path.c_str(), params, &error), nullptr);
        EXPECT_EQ(error, "no faces found in OBJ file " + path);
    }
}

// Each part refers to its own three positions with negative numbers, so an error in the running
// count would show in the late parts. The last part's first vertex must have z = 2999.
TEST_F(ObjTest, ManyGroups)
{
    std::string body;
    for (int g = 0; g < 3000; ++g) {
        body += "o part" + std::to_string(g) + "\n";
        body += "v 0 0 " + std::to_string(g) + "\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n";
    }
    SmartReference<SceneObject> root = load("many.obj", body);
    ASSERT_EQ(meshes(root).size(), 3000u);
    EXPECT_EQ(meshes(root)[2999]->name, "part2999");
    EXPECT_EQ(meshes(root)[2999]->getMesh()->attrib(0)[2], 2999.0f);
}

// The counts start at -1 so that a figure that was not printed differs from a printed zero.
struct PeerFigures {
    long vertices = -1, faces = -1;
    float minimum[3] = {}, maximum[3] = {};
};
PeerFigures assimpInfo(const std::string& text)
{
    PeerFigures f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // sscanf stops at the first character that does not match, so a line with other text
        // leaves the field as it was. That is why all four patterns can be tried on a line, in
        // whatever order the lines come.
        std::sscanf(line.c_str(), "Vertices: %ld", &f.vertices);
        std::sscanf(line.c_str(), "Faces: %ld", &f.faces);
        std::sscanf(line.c_str(), "Minimum point (%f %f %f)", &f.minimum[0], &f.minimum[1], &f.minimum[2]);
        std::sscanf(line.c_str(), "Maximum point (%f %f %f)", &f.maximum[0], &f.maximum[1], &f.maximum[2]);
    }
    return f;
}

// The independent reader agrees on vertex and triangle counts and bounds.
TEST_F(ObjTest, AgreesWithAssimp)
{
    // The peer program is optional on a machine, so its absence skips the test instead of failing
    // it.
    if (!havePeer("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    // The quad gives two triangles and the other faces five, seven in all, and each of the six
    // positions is used. The bounds run from (-1, -2, -0.5) to (2, 1, 3), so the six limits all
    // differ in value or sign.
    std::string body = "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 1 0.5 3\nv -1 -2 -0.5\n";
    body += "f 1 2 3 4\nf 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 1 6 2\n";
    const std::string path = write("peer.obj", body);
    const PeerFigures peer = assimpInfo(runPeer({"assimp", "info", path}));
    // Stops the test when the output had no "Faces:" line, before the comparisons below could put
    // the blame on the loader.
    ASSERT_GT(peer.faces, 0) << "assimp printed no figures";
    SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
    const Mesh& m = *meshes(root)[0]->getMesh();
    EXPECT_EQ((long)m.vertexCount, peer.vertices);
    EXPECT_EQ((long)m.triangleCount(), peer.faces);
    float lo[3], hi[3];
    ASSERT_TRUE(MeshEditor::computeBounds(meshes(root)[0]->getMesh(), lo, hi));
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(lo[k], peer.minimum[k]);
        EXPECT_FLOAT_EQ(hi[k], peer.maximum[k]);
    }
}

}  // namespace
