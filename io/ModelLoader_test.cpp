/*
 * Tests ModelLoader from the file name to the finished scene tree. Most tests pass a name and its
 * bytes to the fixture's load, after changing the shared params where needed, and then check the
 * returned root, its meshes or the logged messages. Others cover the material preferences, the
 * external object, a save and reload round trip, the built-in meshes and systematically damaged
 * files. Preferences and the log are global, so the tests that change them put them back.
 */
#include "io/ModelLoader.h"

#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <cstring>
#include <fstream>
#include <iterator>

using namespace qorv;
using namespace qorv::testing;

namespace {

// One right triangle with legs of length 1 and no object name, normals or UVs. Some tests also
// store it under other extensions, where it is simply content of the wrong format.
const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

using LoaderTest = ImportTest;

// Which reader an extension reaches, told by the reader's own message.
TEST_F(LoaderTest, ExtensionPicksTheReader)
{
    struct Case {
        const char* name;
        const char* message;  // null: no error expected
        bool root;
    };
    // The mixed-case names show that the extension is matched without regard to case. The content
    // is the same junk each time, so a difference in message can only come from the name.
    const Case cases[] = {
        {"x.DAE", "cannot read model file", false},
        {"x.fbx", "ModelLoader::readStreamFBX - Error opening file", false},
        {"x.3ds", "cannot read model file", false},
        {"x.dxf", "cannot read model file", false},
        {"x.usdz", "cannot determine file type of model", false},
        {"x.png", "cannot determine file type of model", false},
        {"noextension", "cannot determine file type of model", false},
        {"x.", "invalid mesh file", false},  // the empty extension matches "mesh" first
        {"x.usd", "Failed to open USD file", false},
        {"x.usdc", "Failed to open USD file", false},
        {"x.abc", "is not a valid Alembic archive", false},
        {"x.PLY", "file does not appear to be in proper PLY format", false},
        {"x.Stl", "no geometry read from STL file", false},
    };
    for (const Case& c : cases) {
        // Made inside the loop and before the load, so that each case is judged by its own
        // messages.
        LogMark log;
        SmartReference<SceneObject> root = load(c.name, "junk");
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        EXPECT_EQ(root != nullptr, c.root) << c.name;
        // Expected for names with an unknown extension too, not only for those that reach a
        // reader.
        EXPECT_TRUE(log.contains("opening model")) << c.name;
    }
    LogMark log;
    SmartReference<SceneObject> root = load("x.OBJ", kTriangleObj);
    ASSERT_EQ(meshes(root).size(), 1u);
    // The text names no object, so the root takes the file name without its extension.
    EXPECT_EQ(root->name, "x");
    EXPECT_EQ(root->getType(), GroupSceneObject::kType);
}

TEST_F(LoaderTest, MissingFileAndNullPath)
{
    LogMark log;
    EXPECT_EQ(ModelLoader::readFile((folder / "absent.obj").c_str(), params), nullptr);
    EXPECT_TRUE(log.contains("cannot open model file")) << log.text();
    // A null path must simply give null; no message is asked for here.
    EXPECT_EQ(ModelLoader::readFile(nullptr, params), nullptr);
}

// Without meshes the mesh readers are not called at all; FBX, USD and Alembic (whose
// curves become grooms) still are.
TEST_F(LoaderTest, LoadMeshesOffSkipsMeshReadersOnly)
{
    // Needs no reset at the end, since each test gets a fresh fixture and with it fresh params.
    params.loadMeshes = false;
    // The text is valid only as OBJ, so the other readers would have had reason to complain. A
    // silent log together with the null result shows that they were not called.
    for (const char* name : {"a.obj", "a.ply", "a.stl", "a.mesh"}) {
        LogMark log;
        EXPECT_EQ(load(name, kTriangleObj), nullptr) << name;
        EXPECT_FALSE(log.contains("Error")) << name;
        EXPECT_FALSE(log.contains("not available")) << name;
    }
    LogMark log;
    EXPECT_EQ(load("a.fbx", "x"), nullptr);
    // Only the message is checked for USD, further down; the returned root is not compared.
    load("a.usda", "x");
    EXPECT_EQ(load("a.abc", kTriangleObj), nullptr);
    EXPECT_TRUE(log.contains("readStreamABC")) << log.text();
    EXPECT_TRUE(log.contains("readStreamFBX")) << log.text();
    EXPECT_TRUE(log.contains("Failed to open USD file")) << log.text();
}

TEST_F(LoaderTest, GivenParentReceivesTheMeshesAfterItsChildren)
{
    SmartReference<SceneObject> parent(new GroupSceneObject(scene.get()));
    parent->name = "Holder";
    SmartReference<SceneObject> existing(new GroupSceneObject(scene.get()));
    parent->addChild(existing.get(), false);
    // With a parent given, the loader returns that same object and not a new group, and leaves its
    // name alone.
    params.parent = parent;
    SmartReference<SceneObject> root = load("tri.obj", kTriangleObj);
    ASSERT_EQ(root.get(), parent.get());
    EXPECT_EQ(root->name, "Holder");
    // An assertion that stops the test, because the lines below index both children.
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0].get(), existing.get());
    EXPECT_EQ(root->children[1]->getType(), MeshSceneObject::kType);
    EXPECT_TRUE(root->children[1]->flags & SceneObject::FlagCollapsed);
}

TEST_F(LoaderTest, MaterialPreferencePerFormat)
{
    struct Case {
        const char* path;
        bool Preferences::*key;
        bool byDefault;
    };
    const Case cases[] = {
        {"a.mesh", &Preferences::import8mlWithMaterials, false}, {"a.obj", &Preferences::importObjWithMaterials, false},
        {"a.ply", &Preferences::importPlyWithMaterials, false},  {"a.abc", &Preferences::importAbcWithMaterials, false},
        {"a.dae", &Preferences::importFbxWithMaterials, false},  {"a.stl", &Preferences::importStlWithMaterials, false},
        {"a.usdc", &Preferences::importUsdWithMaterials, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelLoader::shouldLoadMaterials(c.path), c.byDefault) << c.path;
        Preferences::Global.*(c.key) = !c.byDefault;
        EXPECT_EQ(ModelLoader::shouldLoadMaterials(c.path), !c.byDefault) << c.path;
        // The preferences are global, so a flipped key would otherwise carry over into the next
        // case and later tests.
        Preferences::Global.reset();
    }
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials("a.png"));
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials("a.usdz"));
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials(nullptr));
}

// Units: positions are scaled from the file's unit to the scene's, times the scale.
TEST_F(LoaderTest, UnitConversionAndScale)
{
    // The far corner lies at x = 1 metre, which is 100 centimetres, and the scale of 0.5 makes it
    // 50.
    params.fileUnit = 2;   // metres
    params.sceneUnit = 1;  // centimetres
    params.scale = 0.5f;
    SmartReference<SceneObject> root = load("tri.obj", kTriangleObj);
    ASSERT_EQ(meshes(root).size(), 1u);
    const Mesh& mesh = *meshes(root)[0]->getMesh();
    // Starting at 0 is enough because the triangle has no negative x.
    float maxX = 0;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        maxX = std::max(maxX, mesh.attrib(0)[3 * v]);
    EXPECT_FLOAT_EQ(maxX, 50.0f);
}

// The external-reference object reads the file into itself.
TEST_F(LoaderTest, ExternalObjectLoadsIntoItself)
{
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    const std::string file = write("ext.obj", kTriangleObj);
    ASSERT_TRUE(external->loadModel(file, true));
    EXPECT_EQ(meshes(SmartReference<SceneObject>(external.get())).size(), 1u);

    SmartReference<ExternalSceneObject> second(new ExternalSceneObject(scene.get()));
    // With meshes switched off, an OBJ has nothing to give: the load reports false and the object
    // stays without children.
    second->importMeshes = false;
    EXPECT_FALSE(second->loadModel(file, false));
    EXPECT_TRUE(second->children.empty());
}

}  // namespace

namespace {

// An imported model stored, read back and stored again gives the same bytes.
TEST_F(LoaderTest, ImportedSceneSurvivesSaveAndReload)
{
    params.tangentMethod = 1;
    // A small model with many features: a quad and a triangle, two materials, corners shared
    // between them, and a quad corner that reuses a texture coordinate.
    const std::string obj = "o Part\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
                            "usemtl Skin\nf 1/1 2/2 3/3 4/1\nusemtl Bone\nf 1/1 2/2 5/3\n";
    SmartReference<SceneObject> root = load("part.obj", obj);
    ASSERT_EQ(meshes(root).size(), 1u);
    scene->addObject(root);
    const std::string first = writeScene(*scene);
    SmartReference<Scene> reloaded(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*reloaded, first), 1);
    const std::string second = writeScene(*reloaded);
    // The sizes are compared first for a readable failure. The contents are compared inside
    // EXPECT_TRUE because EXPECT_EQ would print both binary strings.
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

}  // namespace

namespace {

// Gives an empty string when the file cannot be opened, so callers must rule that out before
// comparing two results. Binary mode keeps line endings as they are.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The built-in meshes load as the painter and the material previewer load them,
// and the files in the repository are what the script writes.
TEST_F(LoaderTest, BuiltInMeshes)
{
    struct Case {
        const char* path;
        const char* name;
        uint32_t triangles;
    };
    const Case cases[] = {
        {"data/mesh/square8x.obj", "Square", 128},
        {"data/mesh/ball.obj", "Ball", 2304},
        {"data/mesh/smartmaterial/smartmat.obj", "SmartMaterial", 2400},
    };
    for (const Case& c : cases) {
        // The paths are relative, so the test has to run from a folder that contains data/mesh.
        SmartReference<SceneObject> root = ModelLoader::readFile(c.path, params);
        ASSERT_EQ(meshes(root).size(), 1u) << c.path;
        EXPECT_EQ(meshes(root)[0]->name, c.name);
        EXPECT_EQ(meshes(root)[0]->getMesh()->triangleCount(), c.triangles) << c.path;
    }
    // The script comparison is optional. It comes last so that a skip still leaves the load checks
    // above done.
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    if (!source || !havePeer("/usr/bin/python3"))
        GTEST_SKIP() << "no source folder or python3 to rerun the mesh script";
    const std::string script = std::string(source) + "/scripts/make-meshes.py";
    runPeer({"/usr/bin/python3", script, folder.path()});
    for (const char* name : {"square8x.obj", "ball.obj", "smartmaterial/smartmat.obj"}) {
        const std::string fresh = readAll(folder / name);
        // Without this, two unreadable files would both be empty and count as equal.
        ASSERT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == readAll(std::string(source) + "/data/mesh/" + name)) << name << " differs from the script's output";
    }
}

}  // namespace

namespace {

// Cut, bit-flipped and count-inflated copies of a small file of every format: each
// read ends in an error or a tree whose meshes index only their own vertices.
TEST_F(LoaderTest, DamagedFilesOfEveryFormat)
{
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ply.append((const char*)xyz, sizeof xyz);
    // The length of the face's index list, stored as one byte as the header declares. The body is
    // then 36 + 1 + 12 = 49 bytes.
    ply += '\3';
    const int32_t tri[3] = {0, 1, 2};
    ply.append((const char*)tri, sizeof tri);
    // A binary STL with one facet: 80 bytes of header, a 4-byte count, then 12 bytes of normal, 36
    // of corners and 2 of attributes, 134 in all.
    std::string stl(80, '\0');
    const uint32_t one = 1;
    stl.append((const char*)&one, 4);
    stl.append(12, '\0');
    stl.append((const char*)xyz, sizeof xyz);
    stl.append(2, '\0');
    std::string native;
    const uint32_t head[2] = {0, 1};
    native.append((const char*)head, 8);
    // A length of 2 also copies the literal's terminating zero.
    native.append("T", 2);
    const uint32_t three = 3;
    native.append((const char*)&three, 4);
    const uint16_t yes = 1, no = 0;
    native.append((const char*)&yes, 2);
    native.append((const char*)xyz, sizeof xyz);
    for (int i = 0; i < 5; ++i)
        native.append((const char*)&no, 2);
    native.append(4, '\0');
    native.append((const char*)&three, 4);
    native.append((const char*)tri, sizeof tri);
    // The last OBJ face uses relative indices: with three vertices, -1 -2 -3 1 means 3 2 1 1, a
    // quad with a repeated corner.
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"f.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng a\nusemtl m\nf 1/1/1 2/1/1 3/1/1\nf -1 -2 -3 1\n"},
        {"f.ply", ply},
        {"f.stl", stl},
        {"f.mesh", native},
    };
    // The temporary reference returned by load lives until the end of the full expression, so the
    // tree outlasts the check that uses its raw pointer.
    auto check = [&](const char* name, const std::string& bytes) { expectIndicesInside(load(name, bytes).get(), name); };
    const char* quiet[] = {"test", "-log-none"};
    // Logging is turned off for the loops: the 134-byte STL alone is loaded 134 + 402 + 131 = 667
    // times.
    Log::boot(2, quiet);
    for (const auto& f : files) {
        // Runs from an empty file to one that lacks just its last byte.
        for (size_t cut = 0; cut < f.bytes.size(); ++cut)
            check(f.name, f.bytes.substr(0, cut));
        // The masks flip the lowest bit, the highest bit and the whole byte. The digit 3 (0x33)
        // becomes 0x32, which is still a digit, then 0xB3 and 0xCC, which are not ASCII.
        for (size_t at = 0; at < f.bytes.size(); ++at)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                std::string flipped = f.bytes;
                flipped[at] = (char)(flipped[at] ^ mask);
                check(f.name, flipped);
            }
        // Counts inflated: every 32-bit word in turn set to a huge value.
        for (size_t at = 0; at + 4 <= f.bytes.size(); ++at) {
            std::string inflated = f.bytes;
            // Still positive as a signed 32-bit number, but multiplied by an element size such as
            // 12 it no longer fits in 32 bits.
            const uint32_t huge = 0x7FFFFFF0u;
            std::memcpy(inflated.data() + at, &huge, 4);
            check(f.name, inflated);
        }
    }
    const char* loud[] = {"test", "-log-all"};
    // The log settings outlive this test, and others look for messages, so logging is switched on
    // again.
    Log::boot(2, loud);
}

}  // namespace
