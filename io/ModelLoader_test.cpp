#include "geometry/ModelLoaderMesh.h"

#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <fstream>
#include <iterator>

using namespace qorv;
using namespace qorv::testing;

namespace {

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
    const Case cases[] = {
        {"x.DAE", "ModelLoader::readStreamFBX - Error opening file", true},
        {"x.fbx", "ModelLoader::readStreamFBX - Error opening file", true},
        {"x.3ds", "ModelLoader::readStreamFBX - Error opening file", true},
        {"x.dxf", "ModelLoader::readStreamFBX - Error opening file", true},
        {"x.usdz", "cannot determine file type of model", false},
        {"x.png", "cannot determine file type of model", false},
        {"noextension", "cannot determine file type of model", false},
        {"x.", "invalid mesh file", false},  // the empty extension matches "mesh" first
        {"x.usd", "USD import is not available", false},
        {"x.usdc", "USD import is not available", false},
        {"x.abc", "Alembic import is not available", false},
        {"x.PLY", "file does not appear to be in proper PLY format", false},
        {"x.Stl", "no geometry read from STL file", false},
    };
    for (const Case& c : cases) {
        LogMark log;
        SmartReference<SceneObject> root = load(c.name, "junk");
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
        EXPECT_EQ(root != nullptr, c.root) << c.name;
        EXPECT_TRUE(log.contains("opening model")) << c.name;
    }
    LogMark log;
    SmartReference<SceneObject> root = load("x.OBJ", kTriangleObj);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_EQ(root->name, "x");
    EXPECT_EQ(root->getType(), GroupSceneObject::kType);
}

TEST_F(LoaderTest, MissingFileAndNullPath)
{
    LogMark log;
    EXPECT_EQ(ModelLoader::readFile((folder / "absent.obj").c_str(), params), nullptr);
    EXPECT_TRUE(log.contains("cannot open model file")) << log.text();
    EXPECT_EQ(ModelLoader::readFile(nullptr, params), nullptr);
}

// Without meshes the mesh readers are not called at all; FBX and USD still are.
TEST_F(LoaderTest, LoadMeshesOffSkipsMeshReadersOnly)
{
    params.loadMeshes = false;
    for (const char* name : {"a.obj", "a.ply", "a.stl", "a.mesh", "a.abc"}) {
        LogMark log;
        EXPECT_EQ(load(name, kTriangleObj), nullptr) << name;
        EXPECT_FALSE(log.contains("Error")) << name;
        EXPECT_FALSE(log.contains("not available")) << name;
    }
    LogMark log;
    EXPECT_NE(load("a.fbx", "x"), nullptr);
    load("a.usda", "x");
    EXPECT_TRUE(log.contains("readStreamFBX")) << log.text();
    EXPECT_TRUE(log.contains("USD import is not available")) << log.text();
}

TEST_F(LoaderTest, GivenParentReceivesTheMeshesAfterItsChildren)
{
    SmartReference<SceneObject> parent(new GroupSceneObject(scene.get()));
    parent->name = "Holder";
    SmartReference<SceneObject> existing(new GroupSceneObject(scene.get()));
    parent->addChild(existing.get(), false);
    params.parent = parent;
    SmartReference<SceneObject> root = load("tri.obj", kTriangleObj);
    ASSERT_EQ(root.get(), parent.get());
    EXPECT_EQ(root->name, "Holder");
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
        Preferences::Global.reset();
    }
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials("a.png"));
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials("a.usdz"));
    EXPECT_FALSE(ModelLoader::shouldLoadMaterials(nullptr));
}

// Units: positions are scaled from the file's unit to the scene's, times the scale.
TEST_F(LoaderTest, UnitConversionAndScale)
{
    params.fileUnit = 2;   // metres
    params.sceneUnit = 1;  // centimetres
    params.scale = 0.5f;
    SmartReference<SceneObject> root = load("tri.obj", kTriangleObj);
    ASSERT_EQ(meshes(root).size(), 1u);
    const Mesh& mesh = *meshes(root)[0]->getMesh();
    float maxX = 0;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        maxX = std::max(maxX, mesh.attrib(0)[3 * v]);
    EXPECT_FLOAT_EQ(maxX, 50.0f);
}

// The external-reference object reads the file into itself.
TEST_F(LoaderTest, ExternalObjectLoadsIntoItself)
{
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    external->path = write("ext.obj", kTriangleObj);
    SmartReference<SceneObject> root = external->loadModel(true);
    ASSERT_EQ(root.get(), external.get());
    EXPECT_EQ(meshes(root).size(), 1u);

    external->loadMeshes = false;
    SmartReference<ExternalSceneObject> second(new ExternalSceneObject(scene.get()));
    second->path = external->path;
    second->loadMeshes = false;
    EXPECT_EQ(second->loadModel(false), nullptr);
    EXPECT_TRUE(second->children.empty());
}

}  // namespace

namespace {

// An imported model stored, read back and stored again gives the same bytes.
TEST_F(LoaderTest, ImportedSceneSurvivesSaveAndReload)
{
    params.tangentMethod = 1;
    const std::string obj = "o Part\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
                            "usemtl Skin\nf 1/1 2/2 3/3 4/1\nusemtl Bone\nf 1/1 2/2 5/3\n";
    SmartReference<SceneObject> root = load("part.obj", obj);
    ASSERT_EQ(meshes(root).size(), 1u);
    scene->addObject(root);
    const std::string first = writeScene(*scene);
    SmartReference<Scene> reloaded(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*reloaded, first), 1);
    const std::string second = writeScene(*reloaded);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
}

}  // namespace

namespace {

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
        SmartReference<SceneObject> root = ModelLoader::readFile(c.path, params);
        ASSERT_EQ(meshes(root).size(), 1u) << c.path;
        EXPECT_EQ(meshes(root)[0]->name, c.name);
        EXPECT_EQ(meshes(root)[0]->getMesh()->triangleCount(), c.triangles) << c.path;
    }
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    if (!source || !havePeer("/usr/bin/python3"))
        GTEST_SKIP() << "no source folder or python3 to rerun the mesh script";
    const std::string script = std::string(source) + "/scripts/make-meshes.py";
    runPeer({"/usr/bin/python3", script, folder.path()});
    for (const char* name : {"square8x.obj", "ball.obj", "smartmaterial/smartmat.obj"}) {
        const std::string fresh = readAll(folder / name);
        ASSERT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == readAll(std::string(source) + "/data/mesh/" + name)) << name << " differs from the script's output";
    }
}

}  // namespace
