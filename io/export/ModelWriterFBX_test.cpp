/*
 * Exports small scenes to FBX, parses the written bytes back into a node tree and checks single
 * nodes and values in it. The fixture supplies the export params and does the round trip; the free
 * helpers then look up children, properties and object names in the resulting tree. The pointers
 * they return lead into that tree, so it must stay alive and unchanged while they are in use. Some
 * tests also hand the file to the program's own loader, to assimp or to Blender, and those that
 * need an outside tool skip when it is not installed.
 */
#include "io/export/ModelWriter.h"

#include "io/export/ExportTestSupport.h"
#include "io/export/SceneExportMapFBX.h"
#include "io/fbx/FBXTokenizer.h"
#include "io/ModelLoader.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "scene/LightSceneObject.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

// Looks at direct children and returns the first match, so a node deeper down is not found. The
// result is null when there is no match.
const FBXNode* fbxTestChild(const FBXNode& node, const char* name)
{
    for (const FBXNode& child : node.children)
        if (child.name == name)
            return &child;
    return nullptr;
}

// Keeps the order of the children in the file, which lets a test compare entry 0 with the first
// object written. No match gives an empty list.
std::vector<const FBXNode*> fbxTestAll(const FBXNode& node, const char* name)
{
    std::vector<const FBXNode*> out;
    for (const FBXNode& child : node.children)
        if (child.name == name)
            out.push_back(&child);
    return out;
}

// The values of property P "name" in a Properties70 block.
std::vector<double> fbxTestProperty(const FBXNode& object, const char* name)
{
    const FBXNode* block = fbxTestChild(object, "Properties70");
    if (block)
        for (const FBXNode& p : block->children)
            if (!p.properties.empty() && p.properties[0].s == name) {
                std::vector<double> values;
                // A P record starts with its name, type, label and flags, so the values begin at
                // index 4: a colour yields three numbers, a single setting one.
                for (size_t i = 4; i < p.properties.size(); ++i)
                    values.push_back(p.properties[i].asDouble());
                return values;
            }
    // A missing block and a missing property both give an empty list, which fails a comparison
    // with the expected values.
    return {};
}

// Binary FBX stores the name, a zero byte, a separator and then the class in one string. Cutting
// at the first zero byte turns the stored form of "Red" plus its class into "Red"; a string
// without a zero byte comes back whole, since find then returns npos.
std::string fbxTestObjectName(const FBXNode& object)
{
    const std::string& stored = object.properties.size() > 1 ? object.properties[1].s : std::string();
    return stored.substr(0, stored.find('\0'));
}

// Adds to the scene fixture a set of params that exports from the scene's root, and the
// write-and-parse round trip. The params hold a plain pointer to the scene, so they must not
// outlive the fixture.
class FbxWriterTest : public ExportSceneTest {
public:
    ModelWriter::Params params()
    {
        ModelWriter::Params p;
        p.scene = scene.get();
        p.root = scene->root;
        return p;
    }
    // Takes the params by value because writeFile can change the ones it is given, and a test may
    // go on using its own. The checks are EXPECT and not ASSERT since a fatal assertion cannot
    // return from a function that yields a value; after a failure the caller still gets a tree,
    // perhaps an empty one.
    FBXTree writeAndRead(ModelWriter::Params p, const char* name = "out.fbx")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(ModelWriter::writeFile(path.c_str(), p));
        // Binary mode matters: newline translation would shift the byte offsets stored in the
        // file.
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        FBXTree tree;
        std::string error;
        EXPECT_TRUE(FBXTokenizer::read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), tree, error))
            << error;
        return tree;
    }
};

// Follows one cube through welding, triangulation and the material lists, then loads the same file
// with the program's reader.
TEST_F(FbxWriterTest, MeshesMaterialsAndWeldedCorners)
{
    meshObject(scene->root.get(), "Box", test::makeCube24(), {material("Red", 1, 0, 0), material("Green", 0, 1, 0)}, 6);
    ModelWriter::Params p = params();
    p.triangulate = true;
    const FBXTree tree = writeAndRead(p);
    EXPECT_EQ(tree.version, 7400u);
    const FBXNode* objects = fbxTestChild(tree.root, "Objects");
    ASSERT_TRUE(objects);
    const std::vector<const FBXNode*> geometries = fbxTestAll(*objects, "Geometry");
    ASSERT_EQ(geometries.size(), 1u);
    const FBXNode& g = *geometries[0];
    // Eight points of three coordinates make 24 numbers. Without welding, the cube's 24 vertices
    // would give 72.
    EXPECT_EQ(fbxTestChild(g, "Vertices")->properties[0].reals.size(), 24u) << "eight welded control points";
    const std::vector<int64_t> corners = fbxTestChild(g, "PolygonVertexIndex")->properties[0].ints;
    ASSERT_EQ(corners.size(), 36u);
    for (size_t c = 0; c < corners.size(); ++c) {
        // FBX marks the last corner of a polygon by storing -index - 1, so point 7 is stored as -8
        // and comes back as 8 - 1 = 7. With triangles that is every third corner; a missing mark
        // would turn negative here and fail the range check.
        const int64_t point = c % 3 == 2 ? -corners[c] - 1 : corners[c];
        EXPECT_GE(point, 0);
        EXPECT_LT(point, 8);
    }
    const FBXNode* normals = fbxTestChild(g, "LayerElementNormal");
    ASSERT_TRUE(normals);
    EXPECT_EQ(fbxTestChild(*normals, "MappingInformationType")->properties[0].s, "ByPolygonVertex");
    // Normals are not welded: 24 of them with three components make 72 numbers, and the index list
    // picks one for each of the 36 triangle corners.
    EXPECT_EQ(fbxTestChild(*normals, "Normals")->properties[0].reals.size(), 72u);
    EXPECT_EQ(fbxTestChild(*normals, "NormalsIndex")->properties[0].ints.size(), 36u);
    const FBXNode* materials = fbxTestChild(g, "LayerElementMaterial");
    ASSERT_TRUE(materials);
    // One material index per triangle, so the 12 entries also show that the quads were split.
    const std::vector<int64_t> perFace = fbxTestChild(*materials, "Materials")->properties[0].ints;
    ASSERT_EQ(perFace.size(), 12u);
    EXPECT_EQ(perFace[0], 0);
    EXPECT_EQ(perFace[11], 1);
    const std::vector<const FBXNode*> written = fbxTestAll(*objects, "Material");
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(fbxTestObjectName(*written[0]), "Red");
    EXPECT_EQ(fbxTestProperty(*written[0], "DiffuseColor"), (std::vector<double>{1, 0, 0}));

    // Our own reader takes the file back as the same mesh.
    const std::string path = folder / "out.fbx";
    ModelLoader::Params read;
    read.scene = scene.get();
    std::string reason;
    SmartReference<SceneObject> back = ModelLoader::readFile(path.c_str(), read, &reason);
    ASSERT_TRUE(back) << reason;
    AxisBounds bounds;
    back->getBoundsDeep(bounds, true, true);
    // The cube was one unit wide before the export, so a wrong unit factor on either side would
    // show up as another width.
    EXPECT_NEAR(bounds.max.x - bounds.min.x, 1.0f, 1e-4f);
}

// Puts a spot light below a turned group, so that the rotation of the group and the light's own
// turn are checked apart.
TEST_F(FbxWriterTest, TransformsUnitsAndLights)
{
    GroupSceneObject* turned = group(scene->root.get(), "Turned");
    matrix m;
    // The negative angle is deliberate input for the range check below: -90 has to come out as -90
    // + 360 = 270.
    m.rotate(-90.0f, 1);  // about y
    m.translate(0, 0, 0);
    turned->setLocalTransform(m);
    SmartReference<LightSceneObject> spot(new LightSceneObject(scene.get()));
    spot->name = "Spot";
    spot->getLight().type = Light::Spot;
    spot->getLight().brightness = 3.0f;
    spot->getLight().spotAngle = 40.0f;
    spot->getLight().spotSharpness = 2.0f;
    turned->addChild(spot.get(), false);
    scene->document->sceneUnits = 1;
    scene->document->importUnits = 2;
    ModelWriter::Params p = params();
    p.sceneUnits = 1;
    p.importUnits = 2;
    const FBXTree tree = writeAndRead(p);
    const FBXNode* settings = fbxTestChild(tree.root, "GlobalSettings");
    ASSERT_TRUE(settings);
    // The factor counts centimetres per unit. Scene unit 1 gives 1, and import unit 2 gives 100,
    // which is a metre, and is recorded as the original unit.
    EXPECT_EQ(fbxTestProperty(*settings, "UnitScaleFactor"), std::vector<double>{1.0});
    EXPECT_EQ(fbxTestProperty(*settings, "OriginalUnitScaleFactor"), std::vector<double>{100.0});
    EXPECT_EQ(fbxTestProperty(*settings, "UpAxis"), std::vector<double>{1.0});

    const FBXNode* objects = fbxTestChild(tree.root, "Objects");
    const FBXNode* group = nullptr;
    const FBXNode* light = nullptr;
    // Both the group and the light are Model nodes, so they are told apart by name and not by
    // their position in the file.
    for (const FBXNode* model : fbxTestAll(*objects, "Model")) {
        if (fbxTestObjectName(*model) == "Turned")
            group = model;
        if (fbxTestObjectName(*model) == "Spot")
            light = model;
    }
    ASSERT_TRUE(group && light);
    const std::vector<double> rotation = fbxTestProperty(*group, "Lcl Rotation");
    ASSERT_EQ(rotation.size(), 3u);
    EXPECT_NEAR(rotation[1], 270.0, 1e-3) << "angles are degrees in [0, 360)";
    EXPECT_NEAR(rotation[0], 0.0, 1e-3);
    // The light turns by 90 degrees about its own x axis relative to the group.
    EXPECT_NEAR(fbxTestProperty(*light, "Lcl Rotation")[0], 90.0, 1e-3);

    // The light has an attribute node beside its Model node, while the group has none, hence a
    // count of one.
    const std::vector<const FBXNode*> attributes = fbxTestAll(*objects, "NodeAttribute");
    ASSERT_EQ(attributes.size(), 1u);
    // FBX numbers its light types from point as 0 and directional as 1, which makes 2 a spot
    // light.
    EXPECT_EQ(fbxTestProperty(*attributes[0], "LightType"), std::vector<double>{2.0});
    EXPECT_NEAR(fbxTestProperty(*attributes[0], "Intensity")[0], 3.0 * 320.0 / 3.0, 1e-3);
    EXPECT_NEAR(fbxTestProperty(*attributes[0], "OuterAngle")[0], 40.0, 1e-6);
    // With a spot angle of 40 and a sharpness of 2 the inner cone comes out at 20, half the outer
    // one.
    EXPECT_NEAR(fbxTestProperty(*attributes[0], "InnerAngle")[0], 20.0, 1e-6);
}

// Calls the decomposition directly, without a file. The identity has to give exact zeros, so an
// angle reported as a full turn of 360 would fail.
TEST(FbxLocalTransform, EulerDegreesInOneTurn)
{
    double t[3], r[3], s[3];
    fbxLocalTransform(matrix(), t, r, s);
    EXPECT_EQ(r[0], 0.0);
    EXPECT_EQ(r[1], 0.0);
    EXPECT_EQ(r[2], 0.0);
    EXPECT_EQ(s[0], 1.0);
    matrix m;
    // The order of these calls matters. Each later step acts inside the earlier ones, so the move
    // is neither turned nor scaled and its y stays exactly 2; the reverse order would change it.
    m.translate(1, 2, 3);
    m.rotate(30.0f, 2);
    m.scale(vec3(2, 3, 4));
    fbxLocalTransform(m, t, r, s);
    EXPECT_NEAR(r[2], 30.0, 1e-3);
    EXPECT_NEAR(s[0], 2.0, 1e-5);
    EXPECT_NEAR(s[2], 4.0, 1e-5);
    EXPECT_EQ(t[1], 2.0);
}

// Another program reads the file as we mean it: assimp finds the faces, materials and
// light.
TEST_F(FbxWriterTest, AssimpReadsTheFile)
{
    // A machine without the tool skips the test, so the suite does not depend on it.
    if (!testing::toolExists("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    meshObject(scene->root.get(), "Box", test::makeCube24(), {material("Red", 1, 0, 0)});
    SmartReference<LightSceneObject> point(new LightSceneObject(scene.get()));
    point->name = "Point";
    scene->root->addChild(point.get(), false);
    const std::string path = folder / "assimp.fbx";
    ModelWriter::Params p = params();
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    // Starts as a failure value, so a run that never sets the status cannot pass for a success.
    int status = -1;
    const std::string info = testing::runTool({"/usr/bin/assimp", "info", path}, &status);
    ASSERT_EQ(status, 0) << info;
    // The spaces belong to the column layout of assimp's report and must match it exactly.
    for (const char* line : {"Meshes:             1", "Lights:             1", "'Red'"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// Textures travel inside the file or beside it, as asked.
TEST_F(FbxWriterTest, TexturesAreEmbeddedOrCopied)
{
    SmartReference<Image> picture(new Image(ImageDesc(8, 8, ImageFormat::BGRA8)));
    const std::string file = folder / "albedo.png";
    ASSERT_TRUE(ImageLoader::writeFile(picture.get(), file.c_str()));
    // Keeps the PNG as it lies on disk. The embedded copy is compared with these bytes and not
    // with pixels, so encoding the picture again would fail.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SmartReference<Material> textured = material("Textured", 1, 1, 1);
    bool changed = false;
    textured->setSubroutine("Albedo", SlotAlbedo, &changed, false);
    SmartReference<TextureResource> texture(new TextureResource());
    // The resource is given no pixels here; its name is what ties it to the picture file.
    Resource::rename(texture.get(), file.c_str());
    ASSERT_TRUE(textured->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
    meshObject(scene->root.get(), "Box", test::makeCube24(), {textured});

    ModelWriter::Params embedded = params();
    // The two flags choose among three outcomes: both set puts the picture inside the FBX,
    // embedAssets alone copies it into a folder beside the file, and neither leaves a reference to
    // the original.
    embedded.embedAssets = embedded.embedTextures = true;
    FBXTree tree = writeAndRead(embedded, "embedded.fbx");
    const FBXNode* objects = fbxTestChild(tree.root, "Objects");
    const std::vector<const FBXNode*> videos = fbxTestAll(*objects, "Video");
    ASSERT_EQ(videos.size(), 1u);
    const FBXNode* content = fbxTestChild(*videos[0], "Content");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->properties[0].s, bytes);
    EXPECT_FALSE(std::filesystem::exists(folder / "embedded_Textures"));

    ModelWriter::Params copied = params();
    copied.embedAssets = true;
    tree = writeAndRead(copied, "copied.fbx");
    EXPECT_TRUE(std::filesystem::exists(folder / "copied_Textures/albedo.png"));
    // Assigning the new tree dropped the nodes of the previous one, so the pointer has to be
    // looked up again before it is used.
    objects = fbxTestChild(tree.root, "Objects");
    // Using at() makes a missing texture node throw, which the test framework reports as a
    // failure, where a plain index would read past the end.
    const FBXNode* textureNode = fbxTestAll(*objects, "Texture").at(0);
    EXPECT_NE(fbxTestChild(*textureNode, "FileName")->properties[0].s.find("copied_Textures/albedo.png"),
              std::string::npos);
    EXPECT_EQ(fbxTestChild(*textureNode, "RelativeFilename")->properties[0].s, "copied_Textures/albedo.png");
    // The clip node is still written for a copied picture, but it carries no data.
    EXPECT_FALSE(fbxTestChild(*fbxTestAll(*objects, "Video").at(0), "Content"));

    // Without assets carried along the texture names its own file.
    ModelWriter::Params plain = params();
    tree = writeAndRead(plain, "plain.fbx");
    EXPECT_FALSE(std::filesystem::exists(folder / "plain_Textures"));
    objects = fbxTestChild(tree.root, "Objects");
    const FBXNode* plainTexture = fbxTestAll(*objects, "Texture").at(0);
    const std::string plainName = fbxTestChild(*plainTexture, "FileName")->properties[0].s;
    // The folder in front differs from run to run, so just the last 10 characters are compared.
    // The size test comes first because size() - 10 would wrap around for a shorter name.
    EXPECT_TRUE(plainName.size() >= 10 && plainName.compare(plainName.size() - 10, 10, "albedo.png") == 0) << plainName;
    EXPECT_EQ(fbxTestChild(*plainTexture, "RelativeFilename")->properties[0].s, "albedo.png");
}

// Materials that share a texture file share its clip: the picture is embedded once and
// each material's texture uses it.
TEST_F(FbxWriterTest, ASharedTextureFileIsEmbeddedOnce)
{
    SmartReference<Image> picture(new Image(ImageDesc(8, 8, ImageFormat::BGRA8)));
    const std::string file = folder / "shared.png";
    ASSERT_TRUE(ImageLoader::writeFile(picture.get(), file.c_str()));
    SmartReference<TextureResource> texture(new TextureResource());
    Resource::rename(texture.get(), file.c_str());
    std::vector<SmartReference<Material>> materials;
    // Each material has its own albedo slot but is given the same texture resource, which is the
    // sharing under test.
    for (const char* name : {"Oak", "Pine"}) {
        SmartReference<Material> m = material(name, 1, 1, 1);
        bool changed = false;
        m->setSubroutine("Albedo", SlotAlbedo, &changed, false);
        ASSERT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
        materials.push_back(m);
    }
    meshObject(scene->root.get(), "Box", test::makeCube24(), materials, 6);
    ModelWriter::Params p = params();
    p.embedAssets = p.embedTextures = true;
    const FBXTree tree = writeAndRead(p, "shared.fbx");
    const FBXNode* objects = fbxTestChild(tree.root, "Objects");
    const std::vector<const FBXNode*> videos = fbxTestAll(*objects, "Video");
    ASSERT_EQ(videos.size(), 1u);
    const std::vector<const FBXNode*> textures = fbxTestAll(*objects, "Texture");
    // Sharing stops at the clip: each of the two materials keeps a texture node of its own.
    ASSERT_EQ(textures.size(), 2u);
    // Both textures hang on the one clip.
    const int64_t clip = videos[0]->properties[0].i;
    size_t users = 0;
    // A C record holds the link type, then the id of the child, then the id of its parent. Counted
    // here are the links that lead from the clip to one of the textures.
    for (const FBXNode* c : fbxTestAll(*fbxTestChild(tree.root, "Connections"), "C"))
        if (c->properties[1].i == clip)
            for (const FBXNode* t : textures)
                users += c->properties[2].i == t->properties[0].i ? 1 : 0;
    EXPECT_EQ(users, 2u);
}

TEST_F(FbxWriterTest, FailedWriteKeepsTheOlderFile)
{
    const std::string path = folder / "kept.fbx";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // export starts.
    std::ofstream(path) << "older";
    ModelWriter::Params p = params();
    // The folder in this path does not exist, so the file cannot be opened. The call has to report
    // that by its result and leave the file of the same name one level up alone.
    EXPECT_FALSE(ModelWriter::writeFile((folder / "missing/kept.fbx").c_str(), p));
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "older");
}

// Blender's importer, assimp and the program's own importer read the file alike.
TEST_F(FbxWriterTest, OutsideReadersAgree)
{
    if (!testing::outsideReadersInstalled())
        GTEST_SKIP() << "Blender or assimp (assimp-utils) is not installed";
    // Fills the fixture's scene with the content that the expected reports describe, so it has to
    // run before the export.
    buildReaderScene();
    ModelWriter::Params p = params();
    const std::string path = folder / "readers.fbx";
    ASSERT_TRUE(ModelWriter::writeFile(path.c_str(), p));
    // Blender takes UnitScaleFactor (centimetres per unit) to metres; assimp keeps the
    // file's units.
    expectReadersAgree(path, testing::kReaderSceneInMetres, "9.500000 -0.500000 -0.500000",
                       "10.500000 0.500000 0.500000");

    // The values themselves, through Blender's FBX parser: Y up, Z front, X right,
    // centimetres, and every typed setting with its label.
    int status = -1;
    const std::string values =
        testing::runTool({"/usr/bin/python3", testing::exportSourceDir() + "/tests/blender/fbx_values.py", path}, &status);
    ASSERT_EQ(status, 0) << values;
    // The whole report is compared, so a change in the order, type or label of a setting fails as
    // surely as a changed value. The unit params are left at their defaults here, and both factors
    // are 1.
    EXPECT_EQ(values, "version 7400\nUpAxis int Integer  1\nUpAxisSign int Integer  1\nFrontAxis int Integer  2\n"
                      "FrontAxisSign int Integer  1\nCoordAxis int Integer  0\nCoordAxisSign int Integer  1\n"
                      "OriginalUpAxis int Integer  1\nOriginalUpAxisSign int Integer  1\n"
                      "UnitScaleFactor double Number  1.0\nOriginalUnitScaleFactor double Number  1.0\n"
                      "objects Geometry=1 Material=2 Model=6 NodeAttribute=1\n");
}

}  // namespace
}  // namespace qorv
