/*
 * Imports USD scenes through the model loader and compares the resulting objects with what the
 * scene text calls for. Inputs are built as text in a test, produced by a script or read from a
 * committed scene. One string of name:type entries describes a whole tree, with children in braces
 * and an exclamation mark after a hidden object. The fixture's params steer the import, so a test
 * sets them before it loads, and params.scene has to name the scene in use. Tests of damaged,
 * unreadable or very deep files expect an error text or a partial tree.
 */
#include "io/usd/UsdImportTestSupport.h"

#include "scene/TransformSceneObject.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qorv::testing {
namespace {

// Adds nothing to the shared fixture; the subclass gives these tests a suite name of their own.
class UsdStageImport : public UsdImportTest {};

// Only the attributes of a mesh, without a prim around them, so that meshPrim can choose the name.
// One face uses all three points, which is enough for a mesh object with a single sub mesh.
const char kTriangle[] = R"(
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2])";

// Wraps kTriangle in a named Mesh prim and puts extra just before the closing brace, so it can
// hold further attributes or child prims. The result ends in a newline and can be joined directly
// to the next prim.
std::string meshPrim(const char* name, const char* extra = "")
{
    return std::string("def Mesh \"") + name + "\" {" + kTriangle + "\n" + extra + "}\n";
}

TEST_F(UsdStageImport, PrimKindsBecomeObjectsOrAreSkippedWithTheirSubtree)
{
    // Text given to loadUsda leaves out the "#usda 1.0" header, which valid text given to write or
    // load must carry. The meshes named Under... sit below prims of different kinds: a skipped
    // parent must take its mesh with it, while the marker prim keeps UnderMarker.
    auto root = loadUsda("def Xform \"World\" {\n" + meshPrim("Mesh") +
                         "def Scope \"Scope\" {" + meshPrim("UnderScope") + "}\n"
                         "def SkelRoot \"Skel\" {" + meshPrim("UnderSkel") + "}\n"
                         "def Xform \"Fog\" { custom bool qorvFog = 1\n custom bool qorvBackdrop = 1\n" +
                         meshPrim("UnderMarker") + "}\n"
                         "def Xform \"Sky\" { custom bool qorvSkyGroup = 1\n def DomeLight \"Dome\" {}\n" +
                         meshPrim("SkyChild") + "}\n"
                         "def SphereLight \"Light\" {}\n"
                         "def Camera \"Cam\" {}\n"
                         "def Material \"Mat\" {}\n"
                         "def Xform \"Off\" ( active = false ) {}\n"
                         "over \"OverOnly\" {" + meshPrim("UnderOver") + "}\n"
                         "class Xform \"Class\" {}\n"
                         "def Xform \"Nested\" {" + meshPrim("Inner") + "}\n"
                         "}\n");
    ASSERT_TRUE(root);
    // The backdrop marker comes before the fog's; the sky group's dome becomes a hidden
    // sky named after the group, its other children below it.
    EXPECT_EQ(dumpTree(root.get()),
              "scene:GRPO{World:GRPO{Mesh:MSHO{Default:SMHO} Fog:BDRO{UnderMarker:MSHO{Default:SMHO}} "
              "Sky:SKYO!{SkyChild:MSHO!{Default:SMHO!}} Light:LITO Cam:CAMO Nested:GRPO{Inner:MSHO{Default:SMHO}}}}");
}

TEST_F(UsdStageImport, TransformsAxesUnitsAndVisibility)
{
    const std::string text = R"(
( upAxis = "Z" metersPerUnit = 0.01 )
def Xform "Top" {
    double3 xformOp:translate = (1, 2, 3)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Xform "Child" {
        double3 xformOp:translate = (0, 0, 5)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
def Xform "Hidden" {
    token visibility = "invisible"
    def Xform "Below" { token visibility = "inherited" }
}
def Xform "Broken" {
    uniform token[] xformOpOrder = ["xformOp:translate"]
}
)";
    // The factor is the whole multiplier expected on a translation, that is the unit conversion
    // times scale.
    struct Case {
        const char* what;
        uint32_t sceneUnit, fileUnit;
        float scale;
        bool useFileUnits, absoluteScale;
        float factor;
    };
    // The stage says 0.01 metres per unit. The first case uses that, so 2.0 * 0.01 = 0.02. The
    // second ignores the stage for the chosen unit, giving 0.001 although the file says 0.01. The
    // third leaves units out, so scale alone remains.
    const Case cases[] = {
        {"file units from the stage, cm into m", 2, 1, 2.0f, true, false, 0.02f},
        {"chosen file units, mm into m", 2, 0, 1.0f, false, false, 0.001f},
        {"no unit conversion", 2, 0, 3.0f, false, true, 3.0f},
    };
    for (const Case& c : cases) {
        params.sceneUnit = c.sceneUnit;
        params.fileUnit = c.fileUnit;
        params.scale = c.scale;
        params.useFileUnits = c.useFileUnits;
        params.absoluteScale = c.absoluteScale;
        LogMark log;
        auto root = loadUsda(text);
        ASSERT_TRUE(root) << c.what;
        const SceneObject* top = child(root, "Top");
        ASSERT_TRUE(top);
        // Z up: the file's (1, 2, 3) is (1, 3, -2) here; the axis change applies once.
        const float* m = top->getLocalTransform().m;
        // Elements 12 to 14 hold the translation. With a factor of 0.02 the file's (1, 2, 3)
        // arrives as (0.02, 0.06, -0.04).
        EXPECT_NEAR(m[12], 1.0f * c.factor, 1e-6f) << c.what;
        EXPECT_NEAR(m[13], 3.0f * c.factor, 1e-6f) << c.what;
        EXPECT_NEAR(m[14], -2.0f * c.factor, 1e-6f) << c.what;
        // The top object also carries the turn of the axes: the file's Y axis becomes -Z (elements
        // 5 and 6) and its Z axis becomes Y (element 9). The scale factor must not show up in
        // these elements.
        EXPECT_NEAR(m[5], 0.0f, 1e-6f);
        EXPECT_NEAR(m[6], -1.0f, 1e-6f);
        EXPECT_NEAR(m[9], 1.0f, 1e-6f);
        // The child keeps its own offset along the file's Z, since its parent already holds the
        // turn. Another turn here would move the 5 into element 13 and make element 5 zero.
        const float* n = top->findChild("Child")->getLocalTransform().m;
        EXPECT_NEAR(n[14], 5.0f * c.factor, 1e-6f) << c.what;
        EXPECT_NEAR(n[5], 1.0f, 1e-6f);
        // Below authors "inherited", which does not make it visible again under an invisible
        // parent. Top is a sibling and must stay visible.
        const SceneObject* hidden = child(root, "Hidden");
        EXPECT_TRUE(hidden->hidden);
        EXPECT_TRUE(hidden->findChild("Below")->hidden);
        EXPECT_FALSE(top->hidden);
        // An unreadable transform: the object with the identity, and a warning.
        const SceneObject* broken = child(root, "Broken");
        // Broken names xformOp:translate in its order but has no attribute of that name, so there
        // is no value to build a matrix from. The prim must still become an object.
        ASSERT_TRUE(broken);
        EXPECT_EQ(broken->getLocalTransform().m[12], 0.0f);
        EXPECT_TRUE(log.contains("could not read USD transform data for object Broken"));
        // Each case imports into a new scene. The pointer in params has to follow the swap, or the
        // next load would still be aimed at the previous scene.
        scene = new Scene(nullptr, true);
        params.scene = scene.get();
    }
}

TEST_F(UsdStageImport, UnauthoredMetersPerUnitIsCentimetres)
{
    // The text has no metersPerUnit, so 100 units count as 100 cm and arrive as 1 in a scene
    // measured in metres.
    params.sceneUnit = 2;
    params.useFileUnits = true;
    auto root = loadUsda(R"(def Xform "A" {
        double3 xformOp:translate = (100, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"] })");
    ASSERT_TRUE(root);
    EXPECT_NEAR(child(root, "A")->getLocalTransform().m[12], 1.0f, 1e-6f);
}

TEST_F(UsdStageImport, InstancesImportEachInstancesDescendants)
{
    // Proto is a class and gives no object itself. A reaches it by inheriting and B by reference,
    // and both must receive a Part of their own instead of sharing one or staying empty.
    auto root = loadUsda("class Xform \"Proto\" {" + meshPrim("Part") + "}\n"
                         "def Xform \"A\" ( instanceable = true inherits = </Proto> ) {}\n"
                         "def Xform \"B\" ( instanceable = true references = </Proto> ) {}\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(dumpTree(root.get()), "scene:GRPO{A:GRPO{Part:MSHO{Default:SMHO}} B:GRPO{Part:MSHO{Default:SMHO}}}");
}

TEST_F(UsdStageImport, ComposedFilesImportLikeTheirFlatteningAndPackagesAreRefused)
{
    // The defaultPrim entry is what lets Ref name this file without a prim path. Pay spells out
    // </Part> and must end up with the same contents.
    write("part.usda", "#usda 1.0\n( defaultPrim = \"Part\" )\ndef Xform \"Part\" {" + meshPrim("Body") + "}\n");
    write("base.usda", "#usda 1.0\ndef Xform \"World\" { def Xform \"Base\" {} }\n");
    auto composed = loadUsda("( subLayers = [@base.usda@] )\n"
                             "over \"World\" {\n"
                             "  def \"Ref\" ( references = @part.usda@ ) {}\n"
                             "  def \"Pay\" ( payload = @part.usda@</Part> ) {}\n"
                             "  def Xform \"V\" ( variants = { string v = \"b\" } variantSets = \"v\" ) {\n"
                             "    variantSet \"v\" = { \"a\" {" + meshPrim("A") + "} \"b\" {" + meshPrim("B") + "} }\n"
                             "  }\n"
                             "}\n",
                             "composed.usda");
    // The same scene written out by hand, with Base first because the sublayer's names come before
    // those of the root layer. Both loads use the name composed.usda, since the root object is
    // named after the file and the dumps are compared whole.
    auto flat = loadUsda("def Xform \"World\" {\n"
                         "  def Xform \"Base\" {}\n"
                         "  def Xform \"Ref\" {" + meshPrim("Body") + "}\n"
                         "  def Xform \"Pay\" {" + meshPrim("Body") + "}\n"
                         "  def Xform \"V\" {" + meshPrim("B") + "}\n"
                         "}\n",
                         "composed.usda");
    ASSERT_TRUE(composed && flat);
    EXPECT_EQ(dumpTree(composed.get()), dumpTree(flat.get()));
    std::string error;
    EXPECT_FALSE(ModelLoader::readFile(write("package.usdz", "PK\3\4").c_str(), params, &error));
}

// The files the corpus script writes (text, crate and packages) all import: the script
// and the readers agree on every form.
TEST_F(UsdStageImport, CorpusScriptFilesImport)
{
    // Starts at a failing value, so a status that was never set cannot pass for success.
    int status = -1;
    const std::string out = runTool({"/usr/bin/python3", LANTRIX_USD_CORPUS_SCRIPT, folder.path()}, &status);
    ASSERT_EQ(status, 0) << out;
    const struct {
        const char* file;
        const char* tree;
    } cases[] = {
        {"cube.usdc", "cube:GRPO{Cube:MSHO{Default:SMHO} Light:LITO}"},
        {"cube.usdz", "cube:GRPO{Cube:MSHO{Default:SMHO} Light:LITO}"},
        {"materials.usdz", "materials:GRPO{Quad:MSHO{Default:SMHO}}"},
        {"lights_env.usda", "lights_env:GRPO{World:GRPO{Key:LITO Sun:LITO Panel:LITO Sky:SKYO!{Lamp:LITO!} "
                            "Catcher:SCAO Spin:TTBL Fog:FOGO Back:BDRO}}"},
    };
    params.loadMaterials = true;
    for (const auto& c : cases) {
        const std::string path = folder / c.file;
        std::string why;
        // The loader takes no ".usdz" files by name; their stage opens as a layer does.
        SmartReference<SceneObject> root;
        if (std::string(c.file).find(".usdz") != std::string::npos) {
            const std::string renamed = path + ".usd";
            std::filesystem::copy_file(path, renamed);
            root = ModelLoader::readFile(renamed.c_str(), params, &why);
            // The copy is called cube.usdz.usd, for example, so the root's name is set back to the
            // part before the first dot, "cube", to match the expected tree.
            if (root)
                root->name = std::string(c.file).substr(0, std::string(c.file).find('.'));
        } else {
            root = ModelLoader::readFile(path.c_str(), params, &why);
        }
        ASSERT_TRUE(root) << c.file << ": " << why;
        EXPECT_EQ(dumpTree(root.get()), c.tree) << c.file;
    }
    const SmartReference<SceneObject> crate = ModelLoader::readFile((folder / "cube.usdc").c_str(), params);
    const MeshSceneObject* cube = meshNamed(crate, "Cube");
    ASSERT_TRUE(cube);
    // Six square faces make two triangles each, with three indices per triangle: 6 * 2 * 3 = 36.
    EXPECT_EQ(cube->getMesh()->indexCount, 36u);
}

TEST_F(UsdStageImport, CommittedSceneImports)
{
    params.loadMaterials = true;
    auto root = ModelLoader::readFile(LANTRIX_USD_FIXTURES "/scene.usda", params);
    ASSERT_TRUE(root);
    // Sublayer names first, then the selected variant's, then the root layer's; the
    // scope of materials is skipped.
    EXPECT_EQ(dumpTree(root.get()), "scene:GRPO{World:GRPO{RedOnly:GRPO! Key:LITO Env:SKYO! Box:MSHO{Top:SMHO} Cam:CAMO "
                                    "Prop:GRPO{Leg:MSHO{Default:SMHO}}}}");
    // The cast is unchecked and relies on Box being a mesh object, which the MSHO entry in the
    // tree above states.
    const MeshSceneObject* box = static_cast<const MeshSceneObject*>(root->findChild("World")->findChild("Box"));
    // Corners of one point and one UV weld across faces (normals come later): 20 pairs.
    EXPECT_EQ(box->getMesh()->vertexCount, 20u);
    // Compares pointers: the sub mesh must use the very material registered in the scene as
    // "Blue", not an equal copy. This needs loadMaterials to be on.
    EXPECT_EQ(subMeshes(box)[0]->getMaterial(), scene->materials.get("Blue"));
}

TEST_F(UsdStageImport, UnreadableFilesFailWithTheirReason)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The crate bytes contain zeros, so the length of 16 is given explicitly; without it the
    // string would end after the first eight characters.
    const Case cases[] = {
        {"binary crate", std::string("PXR-USDC\0\x09\0\0\0\0\0\0", 16)},
        {"truncated text", "#usda 1.0\ndef Xform \"A\" {"},
        {"not USD", "hello"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        LogMark log;
        std::string error;
        EXPECT_FALSE(ModelLoader::readFile(write("bad.usda", c.bytes).c_str(), params, &error)) << c.what;
        // The failure is reported twice, in the log and in the caller's error string, with
        // different wording. Both are checked.
        EXPECT_TRUE(log.contains("Failed to open USD file")) << c.what;
        EXPECT_NE(error.find("cannot read USD file"), std::string::npos) << c.what << ": " << error;
    }
}

// Damaged copies of the committed scene: cut short, bits flipped, counts inflated.
// Each reads as an error or as a partial tree, never a crash.
TEST_F(UsdStageImport, DamagedScenesFailOrImportPartly)
{
    std::string text;
    {
        std::ifstream in(LANTRIX_USD_FIXTURES "/scene.usda", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(text.size(), 1000u);
    // Goes into the same folder as the damaged copies, so that a relative path to prop.usda in one
    // of them can resolve.
    write("prop.usda", "#usda 1.0\ndef Xform \"Prop\" {}\n");
    std::vector<std::string> variants;
    // The first cut is at 0, so an empty file is part of the sweep.
    for (size_t cut = 0; cut < text.size(); cut += 97)
        variants.push_back(text.substr(0, cut));
    uint32_t seed = 12345;
    // A fixed seed gives the same 60 copies on every run. The product wraps at 32 bits; the
    // remainder picks the byte and the top three bits pick one of its eight bits. The first step
    // gives 87628868, which is below 2^29, so bit 0 is flipped.
    for (int i = 0; i < 60; ++i) {
        std::string flipped = text;
        seed = seed * 1664525u + 1013904223u;
        flipped[seed % flipped.size()] ^= char(1u << (seed >> 29));
        variants.push_back(flipped);
    }
    // Both strings must occur in the committed scene exactly as spelled here, spaces included:
    // replace throws when find returns npos. The new counts include the largest int and a negative
    // one, and the new index lies far beyond the points.
    for (const char* from : {"[4, 4, 4, 4, 4, 4]", "[0,2,3,1,"}) {
        std::string inflated = text;
        inflated.replace(inflated.find(from), std::strlen(from), from[1] == '4' ? "[2147483647, -4, 4, 99999, 4, 4]" : "[0,2,3,100000000,");
        variants.push_back(inflated);
    }
    size_t imported = 0;
    for (const std::string& bytes : variants) {
        std::string error;
        SmartReference<SceneObject> root = ModelLoader::readFile(write("damaged.usda", bytes).c_str(), params, &error);
        if (root)
            ++imported;
        else
            EXPECT_FALSE(error.empty());
    }
    // Without this the test would also pass if every copy were refused, and partial imports would
    // go untested.
    EXPECT_GT(imported, 0u);
}

// The same sweep over the corpus files: lights, environment markers and materials as
// text, a crate and a package, each cut short and with bits flipped.
TEST_F(UsdStageImport, DamagedCorpusFilesFailOrImportPartly)
{
    int status = -1;
    const std::string out = runTool({"/usr/bin/python3", LANTRIX_USD_CORPUS_SCRIPT, folder.path()}, &status);
    ASSERT_EQ(status, 0) << out;
    params.loadMaterials = true;
    for (const char* file : {"lights_env.usda", "materials.usda", "cube.usdc", "cube.usdz"}) {
        std::string bytes;
        {
            std::ifstream in(folder / file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 500u) << file;
        std::vector<std::string> variants;
        for (size_t cut = 0; cut < bytes.size(); cut += 61)
            variants.push_back(bytes.substr(0, cut));
        uint32_t seed = 777;
        // The same stepping as in the test above with another seed. Its first value is 2307240148,
        // whose top three bits are 4, so the first copy has bit 4 of one byte flipped.
        for (int i = 0; i < 40; ++i) {
            std::string flipped = bytes;
            seed = seed * 1664525u + 1013904223u;
            flipped[seed % flipped.size()] ^= char(1u << (seed >> 29));
            variants.push_back(flipped);
        }
        for (const std::string& variant : variants) {
            std::string error;
            // One name serves text, crate and package alike, because a .usd file may hold any of
            // the three.
            SmartReference<SceneObject> root = ModelLoader::readFile(write("damaged.usd", variant).c_str(), params, &error);
            // A tree that does come back is checked as well, since a flipped bit can change a
            // number and still leave a file that reads.
            if (!root)
                EXPECT_FALSE(error.empty()) << file;
            else
                expectIndicesInside(root.get(), file);
        }
    }
}

TEST_F(UsdStageImport, DeepPrimTreesFailCleanly)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "def Xform \"P\" {\n";
    std::string error;
    EXPECT_FALSE(ModelLoader::readFile(write("deep.usda", "#usda 1.0\n" + text).c_str(), params, &error));
    // The braces are never closed, so the text would be an error at its end anyway. The word
    // "nesting" proves that the depth stopped the reader.
    EXPECT_NE(error.find("nesting"), std::string::npos) << error;
}

TEST_F(UsdStageImport, ModelLoaderAcceptsUsdExtensions)
{
    // The upper-case name checks that the extension is matched without regard to case.
    for (const char* name : {"a.usda", "b.usd", "c.USDA"}) {
        auto root = load(name, "#usda 1.0\n" + meshPrim("M"));
        ASSERT_TRUE(root) << name;
        EXPECT_TRUE(meshNamed(root, "M")) << name;
        scene = new Scene(nullptr, true);
        params.scene = scene.get();
    }
}

}  // namespace
}  // namespace qorv::testing
