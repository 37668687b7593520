// The USD writer: prim names and paths, meshes, materials, lights and cameras, the
// file formats, read back through our own layer reader and the program's USD import.

#include "io/export/ExportTestSupport.h"

#include "core/SafeFileName.h"
#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "image/codecs/ImageLoader.h"
#include "core/FileSystem.h"
#include "io/ModelLoader.h"
#include "io/USDExport.h"
#include "io/export/USDExportScene.h"
#include "io/usd/UsdaReader.h"
#include "io/usd/UsdaWriter.h"
#include "io/usd/UsdcReader.h"
#include "io/usd/UsdStage.h"
#include "io/usd/UsdzPackage.h"
#include "render/Light.h"
#include "scene/DocumentSceneObject.h"
#include "scene/LightSceneObject.h"
#include "io/ExternalSceneObject.h"
#include "render/SceneRenderTypes.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv::testing {
namespace {

// Binary mode keeps the bytes as they are on disk, which the crate and zip readers and the byte
// comparisons need. A file that cannot be opened gives an empty string.
std::string usdExportTestSlurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class USDExportTest : public ExportSceneTest {
public:
    void SetUp() override
    {
        // The hook is set again for every test, because FormatsPathsAndFailedWrites replaces it
        // with one of its own.
        ExportSceneTest::SetUp();
        USDExport::writeHook = writeUSDScene;
    }

    USDExport::Options optionsFor(const std::string& name)
    {
        // The name may hold a folder, as in "asset/contents/plank.usdc"; the tests that use one
        // create it beforehand unless they want the write to fail.
        USDExport::Options o;
        o.scene = scene.get();
        o.exporter.outputPath = folder / name;
        return o;
    }
    // Writes the scene (text or crate by the extension) and reads the layer back.
    bool exportLayer(USDExport::Options o, usd::Layer& layer)
    {
        // A refused write returns false without a test failure of its own, so callers wrap this
        // helper in ASSERT_TRUE.
        if (!USDExport::write(o))
            return false;
        std::string error;
        const std::string bytes = usdExportTestSlurp(o.exporter.outputPath);
        // The reader is chosen by the bytes, not by the name, and the next check then ties the two
        // together: ".usda" must hold text, another extension crate data. A package would not fit
        // here, which is why the usdz test reads its file itself.
        const bool crate = usd::looksLikeUsdc(bytes.data(), bytes.size());
        EXPECT_EQ(crate, o.exporter.outputPath.find(".usda") == std::string::npos);
        const bool read = crate ? usd::readUsdc(bytes, layer, error) : usd::readUsda(bytes, layer, error);
        EXPECT_TRUE(read) << error;
        return read;
    }
    // Null stands for a prim that is not there, an attribute that is not there, or an attribute
    // without a default value, such as one that is only connected. The pointer leads into the
    // layer, so the layer has to outlive it.
    static const usd::Value* value(const usd::Layer& layer, const std::string& prim, const char* attribute)
    {
        const usd::PrimSpec* spec = layer.find(prim);
        const usd::PropertySpec* p = spec ? spec->property(attribute) : nullptr;
        return p && p->defaultValue ? &*p->defaultValue : nullptr;
    }
    // An empty result also covers an absent attribute. The cube test relies on this when it
    // expects zero indices for an unwelded mesh.
    static std::vector<int32_t> ints(const usd::Layer& layer, const std::string& prim, const char* attribute)
    {
        std::vector<int32_t> out;
        if (const usd::Value* v = value(layer, prim, attribute))
            v->getIntArray(out);
        return out;
    }
    // An absent token comes back as "", which the visibility checks use to mean that nothing was
    // authored.
    static std::string token(const usd::Layer& layer, const std::string& prim, const char* attribute)
    {
        std::string out;
        if (const usd::Value* v = value(layer, prim, attribute))
            v->getToken(out);
        return out;
    }
    // NaN marks an absent number. It compares equal to nothing, so EXPECT_FLOAT_EQ fails on a lost
    // attribute instead of matching a default of zero.
    static float number(const usd::Layer& layer, const std::string& prim, const char* attribute)
    {
        float out = NAN;
        if (const usd::Value* v = value(layer, prim, attribute))
            v->getFloat(out);
        return out;
    }
    // The file read back by the program's own import into a scene of its own.
    SmartReference<SceneObject> importBack(const std::string& path, uint32_t units)
    {
        // The fixture holds the scene so that it stays alive while a test looks at the returned
        // objects. A second call in the same test replaces it.
        mImportScene = new Scene(nullptr, true);
        ModelLoader::Params params;
        params.scene = mImportScene.get();
        params.tangentMethod = 0;
        // Scene and file get the same unit and the scale is 1, so the import is not asked to
        // convert between two units.
        params.sceneUnit = params.fileUnit = units;
        params.scale = 1.0f;
        params.loadMaterials = true;
        return ModelLoader::readFile(path.c_str(), params);
    }
    // Walks depth first and puts a mesh before the meshes below it, leaving out the object passed
    // in. Tests index the result, so this order matters: siblings come out in the order of their
    // parent's children.
    static std::vector<MeshSceneObject*> meshesBelow(const SceneObject* object)
    {
        std::vector<MeshSceneObject*> out;
        for (const auto& child : object->children) {
            if (child->getType() == MeshSceneObject::kType)
                out.push_back(static_cast<MeshSceneObject*>(child.get()));
            const std::vector<MeshSceneObject*> below = meshesBelow(child.get());
            out.insert(out.end(), below.begin(), below.end());
        }
        return out;
    }
    void TearDown() override
    {
        // The imported scene is released before the base class takes down what the test scene was
        // built on.
        mImportScene = nullptr;
        ExportSceneTest::TearDown();
    }
    SmartReference<Scene> mImportScene;

    // "Name:TYPE{children}" of an imported tree, for failure messages.
    static std::string treeOf(const SceneObject* object)
    {
        // The type is a number made of four characters, read from the high byte down: 0x41424344
        // would print as "ABCD". Shifts of 24, 16, 8 and 0 pick the bytes in that order.
        std::string out = object->name + ":";
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((object->getType() >> shift) & 0xff);
        if (!object->children.empty()) {
            out += "{";
            for (const auto& child : object->children)
                out += treeOf(child.get()) + " ";
            out += "}";
        }
        return out;
    }
    // Names come in the order the layer stores them, so comparing the whole vector checks the
    // order as well as the names. A prim that is not found looks the same as one without children.
    static std::vector<std::string> childNames(const usd::Layer& layer, const std::string& prim)
    {
        std::vector<std::string> out;
        if (const usd::PrimSpec* spec = layer.find(prim))
            for (const auto& c : spec->children)
                out.push_back(c->name);
        return out;
    }
};

// Checks how object names become prim names. Characters that an identifier cannot hold turn into
// underscores, a leading digit gets one in front, and a name already taken by a sibling gets a
// number.
TEST_F(USDExportTest, PrimNamesAreUniqueValidIdentifiers)
{
    SceneObject* root = scene->root.get();
    meshObject(root, "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
    meshObject(root, "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
    // This name is a trap: the second "Box" has already become "Box_1", so an object really called
    // that must move on to "Box_1_1".
    meshObject(root, "Box_1", test::makeCube24(), {material("Red", 1, 0, 0)});
    // The leading digit adds an underscore, and the space, both brackets and the dot become one
    // each, which gives "_2nd_light__copy__001".
    meshObject(root, "2nd light (copy).001", test::makeCube24(), {material("Red", 1, 0, 0)});
    meshObject(root, "Materials", test::makeCube24(), {material("Red", 1, 0, 0)});
    GroupSceneObject* odd = group(root, "a/b#c");
    // The accented letter is two bytes in UTF-8 and the replacement works byte by byte, so the
    // prim is "caf" followed by two underscores.
    MeshSceneObject* inner = meshObject(odd, "caf\xc3\xa9", test::makeCube24(), {material("Red", 1, 0, 0)});
    inner->hidden = true;
    LogCapture log(false);
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(optionsFor("names.usda"), layer));
    // The scene's own camera and sky come first; the materials scope follows the first
    // mesh, and an object named like it steps aside.
    EXPECT_EQ(childNames(layer, "/World"),
              (std::vector<std::string>{"Main_Camera", "Sky", "Box", "Materials", "Box_1", "Box_1_1",
                                        "_2nd_light__copy__001", "Materials_1", "a_b_c"}));
    // The sky is split in two: a plain Xform stands for the object, and the dome light is a child
    // prim below it.
    EXPECT_EQ(layer.find("/World/Sky")->typeName, "Xform");
    EXPECT_EQ(layer.find("/World/Sky/SkyBox")->typeName, "DomeLight");
    EXPECT_EQ(layer.find("/World/a_b_c")->typeName, "Xform");
    EXPECT_TRUE(layer.find("/World/a_b_c/caf__"));
    EXPECT_EQ(token(layer, "/World/a_b_c/caf__", "visibility"), "invisible");
    EXPECT_TRUE(log.contains("Generated 10 usd objects")) << log.text();
    EXPECT_EQ(layer.defaultPrim, "World");
    EXPECT_EQ(layer.upAxis.value_or(""), "Y");
}

// Exports the same scene twice, first whole and then by selection, to show that the parents' prims
// are dropped in the second case but their transforms are not.
TEST_F(USDExportTest, SelectionAndMeshlessAncestors)
{
    SceneObject* root = scene->root.get();
    GroupSceneObject* outer = group(root, "Outer");
    matrix moved;
    // The offset sits on the group and not on the box, so it can reach the box's prim only if the
    // export works out the world placement.
    moved.translate(10, 0, 0);
    outer->setLocalTransform(moved);
    MeshSceneObject* box = meshObject(outer, "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
    // A mesh object without a mesh still carries what lies below it.
    SmartReference<MeshSceneObject> holder(new MeshSceneObject(scene.get()));
    holder->name = "Holder";
    root->addChild(holder.get(), false);
    meshObject(holder.get(), "Inner", test::makeCube24(), {material("Red", 1, 0, 0)});

    usd::Layer whole;
    ASSERT_TRUE(exportLayer(optionsFor("whole.usda"), whole));
    // Without a mesh the holder is written as an Xform, which keeps the path down to "Inner"
    // intact.
    EXPECT_EQ(whole.find("/World/Holder")->typeName, "Xform");
    EXPECT_TRUE(whole.find("/World/Holder/Inner"));
    EXPECT_TRUE(whole.find("/World/Outer/Box"));

    // Only the box: made directly below "/World", keeping its world placement.
    scene->selection.assign(1, SmartReference<SceneObject>(box));
    USDExport::Options o = optionsFor("selected.usda");
    // The selection alone is not relied on; this switch is set along with it. The layer then holds
    // just the box and the materials scope, without the group, the camera or the sky.
    o.exporter.switches[ExporterOptions::Unstored] = true;
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(o, layer));
    EXPECT_EQ(childNames(layer, "/World"), (std::vector<std::string>{"Box", "Materials"}));
    double m[16] = {};
    ASSERT_TRUE(value(layer, "/World/Box", "xformOp:transform")->getMatrix(m));
    // Translation is in the last row of the sixteen values, so element 12 is x. It has to equal
    // the 10 given to the group.
    EXPECT_EQ(m[12], 10.0);
}

// Runs one cube through three settings. The source has 24 vertices, four for each of six sides, so
// welding brings it to 8 points, while triangulating turns 6 faces of 4 corners into 12 faces of
// 3.
TEST_F(USDExportTest, CubeFacesWeldingAndPrimvars)
{
    meshObject(scene->root.get(), "Cube", test::makeCube24(), {material("Grey", 0.5f, 0.5f, 0.5f)});
    struct Case {
        const char* name;
        bool triangulate, weld;
        // Here counts is the number of faces, corners the length of the index array, and points
        // the number of positions. For triangles that makes 12 faces, 12 * 3 = 36 corners and
        // still 8 points.
        size_t counts, corners, points;
        int32_t faceSize;
    };
    const Case cases[] = {
        {"quads welded", false, true, 6, 24, 8, 4},
        {"triangulated", true, true, 12, 36, 8, 3},
        {"not welded", false, false, 6, 24, 24, 4},
    };
    for (const Case& c : cases) {
        USDExport::Options o = optionsFor(std::string(c.name) + ".usda");
        o.exporter.switches[ExporterOptions::Triangulate] = c.triangulate;
        o.exporter.switches[ExporterOptions::WeldVertices] = c.weld;
        usd::Layer layer;
        ASSERT_TRUE(exportLayer(o, layer)) << c.name;
        const std::vector<int32_t> counts = ints(layer, "/World/Cube", "faceVertexCounts");
        // The expected vector repeats the face size, so this one comparison checks both the number
        // of faces and that no face has a different size.
        EXPECT_EQ(counts, std::vector<int32_t>(c.counts, c.faceSize)) << c.name;
        const std::vector<int32_t> corners = ints(layer, "/World/Cube", "faceVertexIndices");
        ASSERT_EQ(corners.size(), c.corners) << c.name;
        std::vector<float> points;
        ASSERT_TRUE(value(layer, "/World/Cube", "points")->getFloatArray("float3", points)) << c.name;
        // The array is flat with three floats to a point: 8 points give 24 floats, 24 points give
        // 72.
        EXPECT_EQ(points.size(), 3 * c.points) << c.name;
        // The cast to size_t turns a negative index into a huge one, so this single comparison
        // covers both ends of the range.
        for (int32_t k : corners)
            EXPECT_LT((size_t)k, c.points) << c.name;
        const usd::PropertySpec* st = layer.find("/World/Cube")->property("primvars:st");
        ASSERT_TRUE(st) << c.name;
        std::string interpolation;
        st->metadata.at("interpolation").getToken(interpolation);
        // After welding, a cube corner is one point shared by three sides with texture coordinates
        // of their own, so the values must belong to face corners. Unwelded points are not shared
        // and can carry the values directly, without an index array.
        EXPECT_EQ(interpolation, c.weld ? "faceVarying" : "vertex") << c.name;
        EXPECT_EQ(ints(layer, "/World/Cube", "primvars:st:indices").size(), c.weld ? c.corners : 0u) << c.name;
        // Normals move along with the weld setting: a plain "normals" attribute when nothing is
        // welded, the primvar when it is. Exactly one of the two may be present.
        EXPECT_EQ(layer.find("/World/Cube")->property("normals") != nullptr, !c.weld) << c.name;
        EXPECT_EQ(layer.find("/World/Cube")->property("primvars:normals") != nullptr, c.weld) << c.name;
        // One sub-mesh: bound on the mesh itself, no subset.
        const usd::PropertySpec* binding = layer.find("/World/Cube")->property("material:binding");
        ASSERT_TRUE(binding) << c.name;
        EXPECT_EQ(binding->targets.explicitItems, std::vector<std::string>{"/World/Materials/Grey"});
        EXPECT_TRUE(layer.find("/World/Cube")->children.empty()) << c.name;
        EXPECT_EQ(token(layer, "/World/Cube", "subdivisionScheme"), "none");
    }
}

// Follows materials, shadows and subdivision out to a crate file and back in. Body uses two
// materials and needs subsets, while Lid and Smooth use one that is shared with it.
TEST_F(USDExportTest, SubsetsShareMaterialsAndRoundTripThroughTheImport)
{
    SmartReference<Material> metal = material("Metal", 0.8f, 0.8f, 0.9f);
    SmartReference<Material> glass = material("Glass", 0.1f, 0.2f, 0.3f);
    MeshSceneObject* body = meshObject(scene->root.get(), "Body", test::makeCube24(), {metal, glass}, 6);
    // Only Body gives up its shadows. Lid keeps them, so the checks after the import can tell a
    // setting for one mesh from one applied to the whole scene.
    body->getRenderable().castShadows = false;
    meshObject(scene->root.get(), "Lid", test::makeCube24(), {metal});
    // Subdivision settings travel as they are when the subdivision is not applied.
    MeshSceneObject* smooth = meshObject(scene->root.get(), "Smooth", test::makeCube24(), {metal});
    // Only Smooth has subdivision switched on. Mode 0 is expected as "catmullClark" in the layer,
    // and level 3 has to survive the import.
    smooth->subdivision->enabled = true;
    smooth->subdivision->mode = 0;
    smooth->subdivision->level = 3;
    USDExport::Options o = optionsFor("subsets.usdc");
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(o, layer));
    // Metal is used by three meshes but listed once, in the order of first use.
    ASSERT_EQ(childNames(layer, "/World/Materials"), (std::vector<std::string>{"Metal", "Glass"}))
        << usd::writeUsdaText(layer);
    // Subset indices are face numbers, not corners. The six quads split evenly, and the
    // "partition" family type checked below means that each face belongs to exactly one subset.
    EXPECT_EQ(ints(layer, "/World/Body/Metal", "indices"), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(ints(layer, "/World/Body/Glass", "indices"), (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(token(layer, "/World/Body/Glass", "familyName"), "materialBind");
    EXPECT_EQ(token(layer, "/World/Body", "subsetFamily:materialBind:familyType"), "partition");
    EXPECT_EQ(layer.find("/World/Lid")->property("material:binding")->targets.explicitItems,
              std::vector<std::string>{"/World/Materials/Metal"});
    EXPECT_EQ(token(layer, "/World/Body", "subdivisionScheme"), "none");
    EXPECT_EQ(token(layer, "/World/Smooth", "subdivisionScheme"), "catmullClark");
    // The list is kept by USDExport between calls and describes the last write, so read it before
    // exporting again. It maps the path a material would have directly below "/World" to the one
    // in the materials scope.
    EXPECT_EQ(USDExport::getRenamedMaterials().at("/World/Metal"), "/World/Materials/Metal");
    float diffuse[3] = {};
    const usd::Value* glassColor = value(layer, "/World/Materials/Glass/PreviewSurfaceTexture", "inputs:diffuseColor");
    ASSERT_TRUE(glassColor && glassColor->getFloats("float3", diffuse, 3));
    EXPECT_FLOAT_EQ(diffuse[2], 0.3f);

    // The program's import gives back the meshes, their materials and settings.
    SmartReference<SceneObject> back = importBack(o.exporter.outputPath, 1);
    ASSERT_TRUE(back);
    const std::vector<MeshSceneObject*> meshes = meshesBelow(back.get());
    // The asserted count protects the fixed indices below: 0 is Body, 1 is Lid and 2 is Smooth, in
    // the order they were added.
    ASSERT_EQ(meshes.size(), 3u);
    MeshSceneObject* bodyBack = meshes[0];
    EXPECT_EQ(bodyBack->name, "Body");
    EXPECT_FALSE(bodyBack->getRenderable().castShadows);
    EXPECT_TRUE(meshes[1]->getRenderable().castShadows);
    EXPECT_EQ(meshes[2]->subdivision->level, 3);
    std::vector<std::string> materialNames;
    // The names are collected from the sub-mesh children in order, so a swap of the two materials
    // would fail as surely as a lost one.
    for (const auto& child : bodyBack->children)
        if (child->getType() == SubMeshSceneObject::kType)
            if (Material* m = static_cast<SubMeshSceneObject*>(child.get())->getMaterial())
                materialNames.push_back(m->name);
    EXPECT_EQ(materialNames, (std::vector<std::string>{"Metal", "Glass"})) << usd::writeUsdaText(layer);
}

// Covers which file names are accepted, what the layer says about itself, and how a write behaves
// when it fails or is started inside another.
TEST_F(USDExportTest, FormatsPathsAndFailedWrites)
{
    meshObject(scene->root.get(), "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
    scene->document->sceneUnits = 1;  // centimetres
    struct Case {
        const char* name;
        bool written;
    };
    // The last three are refused for different reasons: the extension is matched with its case,
    // ".obj" is no USD format, and the folder "missing" does not exist. The same message is
    // expected for the three of them.
    const Case cases[] = {{"a.usda", true}, {"b.usd", true}, {"c.usdz", true},         {"d.usdc", true},
                          {"e.USDZ", false}, {"f.obj", false}, {"missing/g.usda", false}};
    for (const Case& c : cases) {
        LogCapture errors;
        EXPECT_EQ(USDExport::write(optionsFor(c.name)), c.written) << c.name;
        EXPECT_EQ(std::filesystem::exists(folder / c.name), c.written) << c.name;
        if (!c.written) {
            EXPECT_TRUE(errors.contains("Invalid path for USD export")) << c.name << errors.text();
        }
    }
    usd::Layer layer;
    std::string error;
    ASSERT_TRUE(usd::readUsda(usdExportTestSlurp(folder / "a.usda"), layer, error)) << error;
    // The expected value is the float 0.01 widened to double, about 0.0099999998, and not the
    // double 0.01. The comparison is exact, so the cast must stay.
    EXPECT_EQ(*layer.metersPerUnit, (double)0.01f);
    // The file says what wrote it, in either form.
    EXPECT_EQ(layer.documentation, "Exported from Quorvane Lantrix 5.02.");
    usd::Layer crate;
    ASSERT_TRUE(usd::readUsdc(usdExportTestSlurp(folder / "d.usdc"), crate, error)) << error;
    EXPECT_EQ(crate.documentation, "Exported from Quorvane Lantrix 5.02.");

    // A write that cannot finish keeps the older file and leaves nothing beside it.
    const std::string older = usdExportTestSlurp(folder / "a.usda");
    // A directory that holds the target's name makes the write fail at a path that is otherwise
    // valid. It must still be a directory afterwards.
    std::filesystem::create_directory(folder / "taken.usda");
    EXPECT_FALSE(USDExport::write(optionsFor("taken.usda")));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.usda"));
    EXPECT_EQ(usdExportTestSlurp(folder / "a.usda"), older);

    // A nested export is refused: the material list belongs to one write.
    static bool sNestedResult = true;
    // This hook writes nothing and only tries a second export from inside the first. The flag is
    // static so that the lambda needs no capture, and it starts as true so that a hook that did
    // not run would fail the check. It stays installed until the next SetUp.
    USDExport::writeHook = [](const USDExport::Options& o) {
        sNestedResult = USDExport::write(o);
        return true;
    };
    // The outer call succeeds because its hook returned true; the refusal concerns the inner call
    // alone.
    EXPECT_TRUE(USDExport::write(optionsFor("outer.usda")));
    EXPECT_FALSE(sNestedResult);

    // The program's plug-in descriptions are found beside it and parse.
    LogCapture pluginErrors;
    USDExport::registerPlugins();
    EXPECT_FALSE(pluginErrors.contains("plug-in")) << pluginErrors.text();
}

// Exports one textured cube as a package, then checks it from three sides: as raw zip members,
// through the stage, and by the files left beside it.
TEST_F(USDExportTest, PackageHoldsTheLayerFirstAndItsTextures)
{
    SmartReference<Material> wood = material("Wood", 1, 1, 1);
    SmartReference<Image> image(new Image(ImageDesc(2, 2, ImageFormat::BGRA8)));
    // Two by two pixels at four bytes each make the 16 bytes filled here.
    std::memset(image->getData(), 0x80, 16);
    const std::string texturePath = folder / "Wood.png";
    ASSERT_TRUE(ImageLoader::writeFile(image.get(), texturePath.c_str()));
    SmartReference<TextureResource> texture(new TextureResource());
    // A texture is known by its resource name, so renaming it to the file's path is what ties it
    // to the picture on disk.
    Resource::rename(texture.get(), texturePath.c_str());
    ASSERT_TRUE(wood->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
    meshObject(scene->root.get(), "Crate", test::makeCube24(), {wood});

    USDExport::Options o = optionsFor("crate.usdz");
    o.fileReferences = 1;
    ASSERT_TRUE(USDExport::write(o));
    const std::string zip = usdExportTestSlurp(o.exporter.outputPath);
    std::string layerBytes, member, png, error;
    ASSERT_TRUE(usd::readUsdzRootLayer(zip, 1 << 24, layerBytes, member, error)) << error;
    // The layer inside takes the package's own stem with the crate extension, so "crate.usdz"
    // holds "crate.usdc".
    EXPECT_EQ(member, "crate.usdc");
    usd::Layer layer;
    ASSERT_TRUE(usd::readUsdc(layerBytes, layer, error)) << error;
    std::string file;
    const usd::Value* fileValue = value(layer, "/World/Materials/Wood/diffuseColorTex", "inputs:file");
    ASSERT_TRUE(fileValue && fileValue->getAsset(file)) << usd::writeUsdaText(layer);
    // Inside the package the path has no "./" in front and serves directly as the member name in
    // the next lookup. The material's own text, checked at the end, uses the form with "./".
    EXPECT_EQ(file, "Resources/Wood.png");
    ASSERT_TRUE(usd::readUsdzMember(zip, file, 1 << 24, png, error)) << error;
    // The picture must be packed byte for byte; encoding it again could change the bytes even
    // where the pixels stay equal.
    EXPECT_EQ(png, usdExportTestSlurp(texturePath));
    // The stage opens the package as its root.
    std::unique_ptr<usd::Stage> stage = usd::Stage::open(o.exporter.outputPath, error);
    ASSERT_TRUE(stage) << error;
    EXPECT_TRUE(stage->primAtPath("/World/Crate").isA("Mesh"));
    // The copy for "Include Copy" sits in the resources folder beside the package, and
    // the material's own text names it there.
    EXPECT_TRUE(std::filesystem::exists(folder / "Resources/Wood.png"));
    std::string text;
    ASSERT_TRUE(value(layer, "/World/Materials/Wood", "qorvMaterial")->getString(text));
    EXPECT_NE(text.find("\"./Resources/Wood.png\""), std::string::npos) << text;
}

// Sets material values with distinct results, so that a mix-up between tiling, offset, metalness
// and roughness shows in the numbers.
TEST_F(USDExportTest, PreviewSurfaceInputsFollowTheMaterial)
{
    SmartReference<Material> m = material("Tiled", 1, 1, 1);
    MaterialSubroutine* texture = m->getSubroutine(SlotTexture);
    ASSERT_TRUE(texture);
    // The overall tiling multiplies the one for each axis: U gives 2 * 3 = 6, while V, left at its
    // default, stays at 2.
    ASSERT_TRUE(texture->setValueFloat("Texture Tiling", 2.0f, 0));
    ASSERT_TRUE(texture->setValueFloat("Tile U", 3.0f, 0));
    ASSERT_TRUE(texture->setValueFloat("Offset U", 0.5f, 0));
    ASSERT_TRUE(texture->setValueEnum("Wrap", 1, 0));
    ASSERT_TRUE(m->getSubroutine(SlotReflectivity)->setValueFloat("Metalness", 0.3f, 0));
    // Inversion turns the metalness of 0.3 into 1 - 0.3 = 0.7. It is set on the reflectivity slot,
    // so the roughness of 0.4 must come through unchanged.
    ASSERT_TRUE(m->getSubroutine(SlotReflectivity)->setValueBool("Invert", true, 0));
    ASSERT_TRUE(m->getSubroutine(SlotMicrosurface)->setValueFloat("Roughness", 0.4f, 0));
    const std::string albedoPath = folder / "albedo.png";
    // Three letters are no real picture, so this works only as long as the export refers to a .png
    // without decoding it. The temporary stream closes at the end of the statement, which puts the
    // bytes on disk before the export.
    std::ofstream(albedoPath) << "png";
    SmartReference<TextureResource> albedo(new TextureResource());
    Resource::rename(albedo.get(), albedoPath.c_str());
    ASSERT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", albedo, 0));
    meshObject(scene->root.get(), "Box", test::makeCube24(), {m});

    usd::Layer layer;
    ASSERT_TRUE(exportLayer(optionsFor("inputs.usda"), layer));
    const std::string p = "/World/Materials/Tiled";
    float scale[2] = {}, translation[2] = {};
    ASSERT_TRUE(value(layer, p + "/UsdTransform2d", "inputs:scale")->getFloats("float2", scale, 2));
    ASSERT_TRUE(value(layer, p + "/UsdTransform2d", "inputs:translation")->getFloats("float2", translation, 2));
    EXPECT_FLOAT_EQ(scale[0], 6.0f);
    EXPECT_FLOAT_EQ(scale[1], 2.0f);
    EXPECT_FLOAT_EQ(translation[0], 0.5f);
    EXPECT_EQ(token(layer, p + "/diffuseColorTex", "inputs:wrapS"), "repeat");
    // With a map present the colour input is a connection to the texture node's rgb output, so it
    // is checked through its targets and not as a value.
    EXPECT_EQ(layer.find(p + "/PreviewSurfaceTexture")->property("inputs:diffuseColor")->targets.explicitItems,
              std::vector<std::string>{p + "/diffuseColorTex.outputs:rgb"});
    EXPECT_NEAR(number(layer, p + "/PreviewSurfaceTexture", "inputs:metallic"), 0.7f, 1e-6f);
    EXPECT_FLOAT_EQ(number(layer, p + "/PreviewSurfaceTexture", "inputs:roughness"), 0.4f);
    // Starting at -1 keeps an unwritten result apart from the expected 0, which selects the
    // metallic workflow.
    int32_t specular = -1;
    ASSERT_TRUE(value(layer, p + "/PreviewSurfaceTexture", "inputs:useSpecularWorkflow")->getInt(specular));
    EXPECT_EQ(specular, 0);
}

// A texture from the library is not copied or named as a file in a library asset. The layer gets a
// fallback value, and the library folder is listed as a reference instead.
TEST_F(USDExportTest, LibraryAssetsReferToTheLibrary)
{
    SmartReference<Material> wood = material("Wood", 1, 1, 1);
    SmartReference<TextureResource> library(new TextureResource());
    // The name begins with a path variable, and the references and the material text are expected
    // to keep it in this unexpanded form.
    const std::string libraryName = "%ZARUDIDEDIZ%/materials/wood/contents/albedo.png";
    Resource::rename(library.get(), libraryName.c_str());
    ASSERT_TRUE(wood->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", library, 0));
    meshObject(scene->root.get(), "Plank", test::makeCube24(), {wood});
    // The depth of this folder matters: the layer goes into "asset/contents", and refs.txt is
    // expected one level up, in "asset".
    std::filesystem::create_directories(folder / "asset/contents");
    USDExport::Options o = optionsFor("asset/contents/plank.usdc");
    o.libraryAsset = true;
    o.fileReferences = 1;
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(o, layer));
    const std::string node = "/World/Materials/Wood/diffuseColorTex";
    EXPECT_FALSE(value(layer, node, "inputs:file"));
    EXPECT_TRUE(value(layer, node, "inputs:fallback"));
    // The reference stops at the item's folder: "contents/albedo.png" is cut off and the slash
    // after "wood" stays. The same line, ended by a newline, is the whole of refs.txt.
    EXPECT_EQ(USDExport::getLibraryRefs(), std::vector<std::string>{"%ZARUDIDEDIZ%/materials/wood/"});
    EXPECT_EQ(usdExportTestSlurp(folder / "asset/refs.txt"), "%ZARUDIDEDIZ%/materials/wood/\n");
    std::string text;
    ASSERT_TRUE(value(layer, "/World/Materials/Wood", "qorvMaterial")->getString(text));
    // The material's own text keeps the full name, so the texture can still be found from there
    // although the node has no file.
    EXPECT_NE(text.find(libraryName), std::string::npos) << text;
}

// Calls getTexturePath directly, first on the copy route with each behaviour, then without any
// source, and last on the route that writes an image.
TEST_F(USDExportTest, TexturePathsByCopyBehaviour)
{
    const std::string source = folder / "src/Wood.png";
    std::filesystem::create_directories(folder / "src");
    std::ofstream(source) << "new";
    SmartReference<TextureResource> texture(new TextureResource());
    Resource::rename(texture.get(), source.c_str());
    const std::string resources = folder / "Resources";
    std::filesystem::create_directories(resources);
    using B = USDExport::Options;
    struct Case {
        const char* name;
        B::TextureCopyBehavior behaviour;
        std::vector<std::string> existing;
        std::string returned;  // "" the source
        std::string copy;      // the file that holds "new"
    };
    // The contents tell the files apart: the source holds "new" and whatever was there before
    // holds "old". An empty copy field means that no file is expected to receive the new bytes.
    const Case cases[] = {
        {"overwrite copies", B::Overwrite, {}, "", "Wood.png"},
        {"an older copy is never replaced", B::Overwrite, {"Wood.png"}, "", ""},
        {"skip leaves it", B::Skip, {"Wood.png"}, "", ""},
        {"unique numbers it", B::CreateUnique, {"Wood.png"}, "Wood 1.png", "Wood 1.png"},
        {"and counts on", B::CreateUnique, {"Wood.png", "Wood 1.png"}, "Wood 2.png", "Wood 2.png"},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty folder, since a copy left by the one before would change
        // which names are free.
        std::filesystem::remove_all(resources);
        std::filesystem::create_directories(resources);
        for (const std::string& e : c.existing)
            std::ofstream(resources + "/" + e) << "old";
        // Without an image and with a .png source the file is copied under its own extension, so
        // the "png" argument plays no part here and no object is needed.
        const std::string path = getTexturePath(texture, resources, nullptr, nullptr, c.behaviour, "png");
        EXPECT_EQ(path, c.returned.empty() ? source : resources + "/" + c.returned) << c.name;
        if (!c.copy.empty()) {
            EXPECT_EQ(usdExportTestSlurp(resources + "/" + c.copy), "new") << c.name;
        }
        // The older files must be untouched whatever the behaviour; on this route even Overwrite
        // does not replace them.
        for (const std::string& e : c.existing)
            EXPECT_EQ(usdExportTestSlurp(resources + "/" + e), "old") << c.name;
    }
    // No file of its own and no image: nothing to reference, nothing written.
    SmartReference<TextureResource> unnamed(new TextureResource());
    std::filesystem::remove_all(resources);
    // With no path, object or image there is no base name, so the function returns before it would
    // create the folder removed above.
    EXPECT_EQ(getTexturePath(unnamed, resources, nullptr, nullptr, B::Overwrite, "png"), "");
    // An image handed in is written under the object's name, made safe as a file name.
    SmartReference<Image> image(new Image(ImageDesc(2, 2, ImageFormat::BGRA8)));
    std::memset(image->getData(), 0xff, 16);
    // The name tries to climb out of the resources folder. The check on the directory below shows
    // that the written file stays in it.
    GroupSceneObject* crate = group(scene->root.get(), "../Crate");
    const std::string written = getTexturePath(unnamed, resources, crate, image, B::Overwrite, "png");
    EXPECT_EQ(written, resources + "/" + safeFileName("../Crate", "Sky") + ".png");
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(FileSystem::getDirectoryOf(written.c_str()), resources + "/");
    // A texture in the program's own picture format is decoded and written as PNG.
    SmartReference<TextureResource> own(new TextureResource());
    Resource::rename(own.get(), "data/texture/aperture/Circle.qimg");
    // The object is needed because the image route demands a named one, yet the file is called
    // "Circle" after the texture. The source path is relative, so the test depends on the working
    // directory.
    const std::string png = getTexturePath(own, resources, crate, nullptr, B::Overwrite, "png");
    EXPECT_EQ(png, resources + "/Circle.png");
    SmartReference<Image> back = ImageLoader::readFile(png.c_str());
    ASSERT_TRUE(back);
    EXPECT_GT(back->getWidth(), 0u);
}

// Writes three lights and a camera, checks the USD values, then imports them again to see that the
// converted angles come back.
TEST_F(USDExportTest, LightsAndCamerasRoundTrip)
{
    struct LightCase {
        const char* name;
        uint32_t type, shape;
        // A Spot with a diameter of zero and an angle of 200 is out of range on purpose; both
        // values have to be limited by the export.
        float diameter, angle;
        const char* prim;
        float intensity;
    };
    const LightCase lights[] = {
        {"Sun", Light::Directional, Light::Sphere, 0.0f, 45.0f, "DistantLight", 1250.0f},
        {"Spot", Light::Spot, Light::Sphere, 0.0f, 200.0f, "DiskLight", (2.0f / 0.00069f) * 1.5f},
        {"Bulb", Light::Omni, Light::Sphere, 0.5f, 45.0f, "SphereLight", (8.0f / 0.00069f) * 1.25f},
    };
    for (const LightCase& c : lights) {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
        light->name = c.name;
        Light& l = light->getLight();
        l.type = c.type;
        l.shape = c.shape;
        l.sphereDiameter = c.diameter;
        l.spotAngle = c.angle;
        l.brightness = 1.0f;
        scene->root->addChild(light.get(), false);
    }
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene.get()));
    camera->name = "Shot";
    camera->getView().fieldOfView = 45.0f;
    camera->dofMode = 0;
    scene->root->addChild(camera.get(), false);
    // Set after the objects are made but before the export, which is the step that reads it. The
    // import below is given the same 2.
    scene->document->sceneUnits = 2;

    USDExport::Options o = optionsFor("lights.usda");
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(o, layer));
    for (const LightCase& c : lights) {
        const std::string prim = std::string("/World/") + c.name;
        ASSERT_TRUE(layer.find(prim)) << c.name;
        EXPECT_EQ(layer.find(prim)->typeName, c.prim) << c.name;
        EXPECT_FLOAT_EQ(number(layer, prim, "inputs:intensity"), c.intensity) << c.name;
    }
    // USD stores half the opening angle. Half of 200 is 100, which is held at 89.5, and the import
    // doubles that to the 179 expected further down.
    EXPECT_FLOAT_EQ(number(layer, "/World/Spot", "inputs:shaping:cone:angle"), 89.5f);
    EXPECT_FLOAT_EQ(number(layer, "/World/Spot", "inputs:radius"), 0.01f);  // 1 cm in metres
    // Half of the 45 degree field is turned into radians, and 24 / (2 * tan(22.5 degrees)) gives
    // about 28.97.
    EXPECT_FLOAT_EQ(number(layer, "/World/Shot", "focalLength"), 24.0f / (2.0f * std::tan(22.5f * 0.017453292f)));
    // With depth of field off no fStop is written at all, rather than a zero.
    EXPECT_FALSE(layer.find("/World/Shot")->property("fStop"));
    EXPECT_FLOAT_EQ(number(layer, "/World/Shot", "exposure"), 0.0f);

    SmartReference<SceneObject> back = importBack(o.exporter.outputPath, 2);
    ASSERT_TRUE(back);
    // The import keeps the layer's "/World" prim as an object, so the light and the camera are
    // looked for one level below the returned root.
    SceneObject* world = back->findChild("World");
    ASSERT_TRUE(world) << treeOf(back.get());
    SceneObject* spot = world->findChild("Spot");
    ASSERT_TRUE(spot && spot->getType() == LightSceneObject::kType) << treeOf(back.get());
    EXPECT_EQ(static_cast<LightSceneObject*>(spot)->getLight().type, (uint32_t)Light::Spot);
    EXPECT_NEAR(static_cast<LightSceneObject*>(spot)->getLight().spotAngle, 179.0f, 1e-3f);
    SceneObject* shot = world->findChild("Shot");
    ASSERT_TRUE(shot && shot->getType() == CameraSceneObject::kType);
    EXPECT_NEAR(static_cast<CameraSceneObject*>(shot)->getView().fieldOfView, 45.0f, 1e-3f);
}

// Walks through edge values of the shape, the cone and the visibility. The two rectangle cases
// differ only in light type, which makes the tiny length come out differently.
TEST_F(USDExportTest, LightShapesConesAndVisibility)
{
    struct Case {
        const char* name;
        uint32_t type, shape;
        float lengthX, angle;
        bool hidden;
        const char* attribute;
        float expected;
    };
    // The same 0.00005 stays as it is for a spot but is written as 0 for an omni. The cones give
    // 90 / 2 = 45, while a negative angle and NaN both end at 0.
    const Case cases[] = {
        {"SpotRect", Light::Spot, Light::Rectangle, 0.00005f, 90.0f, false, "inputs:width", 0.00005f},
        {"OmniRect", Light::Omni, Light::Rectangle, 0.00005f, 90.0f, false, "inputs:width", 0.0f},
        {"Cone90", Light::Spot, Light::Sphere, 0.0f, 90.0f, false, "inputs:shaping:cone:angle", 45.0f},
        {"ConeNegative", Light::Spot, Light::Sphere, 0.0f, -5.0f, true, "inputs:shaping:cone:angle", 0.0f},
        {"ConeNaN", Light::Spot, Light::Sphere, 0.0f, NAN, false, "inputs:shaping:cone:angle", 0.0f},
    };
    for (const Case& c : cases) {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
        light->name = c.name;
        Light& l = light->getLight();
        l.type = c.type;
        l.shape = c.shape;
        // Both sides of the rectangle take the one length; only the width is compared.
        l.rectLength[0] = l.rectLength[1] = c.lengthX;
        l.spotAngle = c.angle;
        scene->root->addChild(light.get(), false);
        light->hidden = c.hidden;
    }
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(optionsFor("shapes.usda"), layer));
    for (const Case& c : cases) {
        const std::string prim = std::string("/World/") + c.name;
        EXPECT_FLOAT_EQ(number(layer, prim, c.attribute), c.expected) << c.name;
        // A visible light is expected to have no visibility token at all, which the helper reports
        // as "".
        EXPECT_EQ(token(layer, prim, "visibility"), c.hidden ? "invisible" : "") << c.name;
    }
    // An omni light shines both ways from its rectangle and a spot does not, so the marker must be
    // on the first and absent from the second.
    EXPECT_TRUE(value(layer, "/World/OmniRect", "qorvRectTwoSided"));
    EXPECT_FALSE(value(layer, "/World/SpotRect", "qorvRectTwoSided"));
}

// Covers objects that USD has no direct type for. They are recognised by attributes of the
// program's own, and several checks are about an attribute that must stay away.
TEST_F(USDExportTest, SkyGroupAndEnvironmentMarkers)
{
    SceneObject* root = scene->root.get();
    ASSERT_TRUE(scene->sky);
    SmartReference<LightSceneObject> child(new LightSceneObject(scene.get()));
    child->name = "Rim";
    // The light hangs below the sky object, not the root, to see where a sky's children are placed
    // in the layer.
    scene->sky->addChild(child.get(), false);
    SmartReference<TurntableSceneObject> turntable(new TurntableSceneObject(scene.get()));
    turntable->name = "Turn";
    turntable->spinRate = 12.0f;
    root->addChild(turntable.get(), false);
    SmartReference<FogSceneObject> fog(new FogSceneObject(scene.get()));
    fog->name = "Mist";
    fog->getFog().density = 0.5f;
    root->addChild(fog.get(), false);
    SmartReference<ShadowCatcherSceneObject> catcher(new ShadowCatcherSceneObject(scene.get()));
    catcher->name = "Catcher";
    root->addChild(catcher.get(), false);
    SmartReference<BackdropSceneObject> backdrop(new BackdropSceneObject(scene.get()));
    backdrop->name = "Back";
    root->addChild(backdrop.get(), false);
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    external->name = "Ref";
    // The file does not exist. The reference is still expected as an Xform prim, but without an
    // attribute naming the file.
    external->path = folder / "missing.fbx";
    root->addChild(external.get(), false);
    scene->document->sceneUnits = 1;  // centimetres

    USDExport::Options o = optionsFor("environment.usda");
    o.fileReferences = 1;
    usd::Layer layer;
    ASSERT_TRUE(exportLayer(o, layer));
    bool flag = false;
    ASSERT_TRUE(value(layer, "/World/Sky", "qorvSkyGroup") && value(layer, "/World/Sky", "qorvSkyGroup")->get(flag));
    EXPECT_TRUE(flag);
    // The group prim carries no transform; the rotation is on the dome light below it.
    EXPECT_FALSE(value(layer, "/World/Sky", "xformOp:transform"));
    EXPECT_EQ(layer.find("/World/Sky/SkyBox")->typeName, "DomeLight");
    float rotate[3] = {};
    ASSERT_TRUE(value(layer, "/World/Sky/SkyBox", "xformOp:rotateYZX")->getFloats("float3", rotate, 3));
    EXPECT_FLOAT_EQ(rotate[0], 90.0f);
    EXPECT_FLOAT_EQ(rotate[1], 180.0f);
    EXPECT_NEAR(rotate[2], -360.0f, 1e-3f);
    std::string skyFile;
    ASSERT_TRUE(value(layer, "/World/Sky/SkyBox", "qorvSky")->getString(skyFile));
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(skyFile.rfind("./Resources/", 0), 0u) << skyFile;
    // Dropping the two characters "./" leaves a path relative to the export folder, where the
    // sky's picture must really have been written.
    EXPECT_TRUE(std::filesystem::exists(folder / skyFile.substr(2)));
    // The sky's light sits beside "SkyBox" with its world placement.
    EXPECT_EQ(layer.find("/World/Sky/Rim")->typeName, "SphereLight");
    EXPECT_TRUE(value(layer, "/World/Sky/Rim", "xformOp:transform"));

    EXPECT_TRUE(value(layer, "/World/Turn", "qorvTurntable"));
    EXPECT_FLOAT_EQ(number(layer, "/World/Turn", "qorvSpinRate"), 12.0f);
    EXPECT_FLOAT_EQ(number(layer, "/World/Mist", "qorvFogDistance"), 0.04f);  // 4 cm, in metres
    int32_t channel = 0;
    ASSERT_TRUE(value(layer, "/World/Catcher", "qorvShadowCatcher"));
    // Only the presence of an integer is checked here, not which channel it names.
    ASSERT_TRUE(value(layer, "/World/Catcher", "qorvAlphaChannel")->getInt(channel));
    EXPECT_TRUE(value(layer, "/World/Back", "qorvBackdrop"));
    // No image was given to the backdrop, so its marker stands alone.
    EXPECT_FALSE(value(layer, "/World/Back", "qorvBackdropImage"));
    EXPECT_EQ(layer.find("/World/Ref")->typeName, "Xform");
    EXPECT_FALSE(value(layer, "/World/Ref", "qorvExternalFile"));
}

}  // namespace
}  // namespace qorv::testing
