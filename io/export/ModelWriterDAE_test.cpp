/*
 * Exports small scenes as COLLADA and checks the files from three sides: against the schema with
 * xmllint, by searching the text, and by reading them back. The fixture supplies a scene and an
 * output folder, and params() points the writer at that scene's root. Each schema check puts the
 * whole document into its failure message, so a broken export can be read straight from the test
 * log.
 */
#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"
#include "io/ModelLoader.h"
#include "scene/LightSceneObject.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;

std::string daeTestRead(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// xmllint against the COLLADA 1.4.1 schema, offline: the schema's one import is answered
// by tests/collada's catalog. Empty when the document is valid.
std::string daeSchemaErrors(const std::string& path)
{
    // A missing tool or schema records a failure and then returns the empty string. The caller's
    // comparison with "" passes, yet the test still fails, with the install hint as the only
    // message.
    const char* schema = "/usr/lib/opencollada/collada_schema_1_4_1.xsd";
    if (!testing::toolExists("/usr/bin/xmllint") || !std::filesystem::exists(schema)) {
        ADD_FAILURE() << "xmllint or the COLLADA schema (opencollada-tools) is missing: run scripts/install-deps.sh";
        return "";
    }
    // Without the variable the catalog is looked up from the current directory, so the test then
    // has to run at the source root.
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    const std::string catalog = std::string(source ? source : ".") + "/tests/collada/catalog.xml";
    // Starts at a failing value, so a status that is never filled in cannot pass for success.
    int status = -1;
    const std::string out = testing::runTool(
        {"/usr/bin/env", "XML_CATALOG_FILES=" + catalog, "/usr/bin/xmllint", "--noout", "--nonet", "--schema", schema,
         path, "--output", "/dev/null"},
        &status);
    // The status is appended so that the result is not empty even when xmllint fails without
    // printing anything.
    return status == 0 ? std::string() : out + " (status " + std::to_string(status) + ")";
}

class DaeWriterTest : public ExportSceneTest {
public:
    ModelWriter::Params params()
    {
        ModelWriter::Params p;
        p.scene = scene.get();
        p.root = scene->root;
        return p;
    }
};

TEST_F(DaeWriterTest, SceneIsValidAgainstTheSchemaAndReadsBack)
{
    GroupSceneObject* outer = group(scene->root.get(), "Outer Group");
    matrix moved;
    moved.translate(10, 0, 0);
    outer->setLocalTransform(moved);
    // The angle brackets and the ampersand in the names force the writer to escape XML; unescaped,
    // the schema check would not even parse the file.
    meshObject(outer, "Box <1>", test::makeCube24(), {material("Red & Co", 1, 0, 0), material("Green", 0, 1, 0)}, 6);
    SmartReference<LightSceneObject> spot(new LightSceneObject(scene.get()));
    spot->name = "Spot";
    spot->getLight().type = Light::Spot;
    scene->root->addChild(spot.get(), false);

    for (bool triangulate : {false, true}) {
        ModelWriter::Params p = params();
        p.triangulate = triangulate;
        const std::string path = folder / (triangulate ? "tri.dae" : "poly.dae");
        ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p)) << triangulate;
        EXPECT_EQ(daeSchemaErrors(path), "") << daeTestRead(path);
        const std::string text = daeTestRead(path);
        EXPECT_NE(text.find("<up_axis>Y_UP</up_axis>"), std::string::npos);
        // The cube's twelve triangles are split between two materials, so one list holds six
        // triangles or, kept as polygons, three quads.
        EXPECT_NE(text.find("<vcount>" + std::string(triangulate ? "3 3 3 3 3 3</vcount>" : "4 4 4</vcount>")),
                  std::string::npos);
        EXPECT_EQ(text.find("<library_cameras>"), std::string::npos) << "no empty libraries";

        // The program's own importer (assimp in a child process) reads it back.
        ModelLoader::Params read;
        read.scene = scene.get();
        std::string reason;
        SmartReference<SceneObject> back = ModelLoader::readFile(path.c_str(), read, &reason);
        ASSERT_TRUE(back) << reason;
        AxisBounds bounds;
        back->getBoundsDeep(bounds, false, true);
        // A unit cube centred on the origin spans -0.5 to 0.5; moved by 10 it must span 9.5 to
        // 10.5.
        EXPECT_NEAR(bounds.min.x, 9.5f, 1e-4f) << "the group's move reaches the mesh";
        EXPECT_NEAR(bounds.max.x, 10.5f, 1e-4f);
    }
}

TEST_F(DaeWriterTest, EmptySceneAndRefusedPaths)
{
    const std::string path = folder / "empty.dae";
    ModelWriter::Params p = params();
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    EXPECT_EQ(daeSchemaErrors(path), "") << daeTestRead(path);
    // The writer must refuse a folder that does not exist, and must not create it on the way.
    EXPECT_FALSE(ModelWriter::writeFile((folder / "missing/x.dae").c_str(), p));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_FALSE(ModelWriter::writeFBX((folder / "x.obj").c_str(), p));
}

// Blender's importer, assimp and the program's own importer read the file alike.
TEST_F(DaeWriterTest, OutsideReadersAgree)
{
    if (!testing::outsideReadersInstalled())
        GTEST_SKIP() << "Blender or assimp (assimp-utils) is not installed";
    buildReaderScene();
    ModelWriter::Params p = params();
    const std::string path = folder / "readers.dae";
    // The box expected below is 0.01 wide around x = 10: scaled vertices, unscaled translation.
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    // The file's unit is the centimetre: assimp scales the vertices by it but not the
    // nodes' translations.
    expectReadersAgree(path, testing::kReaderSceneInMetres, "9.995000 -0.005000 -0.005000",
                       "10.005000 0.005000 0.005000");
}

}  // namespace
}  // namespace qorv
