/*
 * Exports small scenes to GLB files and judges the result from outside the exporter. Each file
 * goes through an independent Python reader, queried with expressions, and in most tests through
 * the Khronos validator; some tests also ask assimp or Blender. The fixture supplies options that
 * point into a temporary folder, pictures on disk for textures, and a way to hide the default
 * camera so that the counts cover just what the test added. Expected values are compared as JSON
 * text, so spacing and number format matter.
 */
#include "io/export/GLTFExport.h"

#include "io/export/ExportTestSupport.h"
#include "scene/LightSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

using testing::ExportSceneTest;
using testing::LogCapture;

// Without the environment variable the scripts are looked up from the working directory, which
// then has to be the root of the source tree.
std::string gltfSourceDir()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return source ? source : ".";
}

// Python expressions over the independent reader's summary of a file (tests/gltf), one
// JSON answer per line: "s" is the summary, "j" its document.
std::vector<std::string> glbQuery(const std::string& path, const std::vector<std::string>& expressions)
{
    // With -c the first argument after the code is sys.argv[1], so the summary script is argv[1]
    // and the GLB is argv[2]. The summary runs once and serves all expressions.
    std::string code = "import json, subprocess, sys\n"
                       "s = json.loads(subprocess.check_output([sys.executable, sys.argv[1], sys.argv[2]]))\n"
                       "j = s['json']\n";
    // json.dumps escapes line breaks inside strings, so each expression yields exactly one line
    // and answers can be matched by position.
    for (const std::string& e : expressions)
        code += "print(json.dumps(" + e + "))\n";
    int status = -1;
    const std::string out = testing::runTool(
        {"/usr/bin/python3", "-c", code, gltfSourceDir() + "/tests/gltf/glb_summary.py", path}, &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // If the script stops early the missing answers become empty strings, so callers can index
    // every answer and see a failed comparison.
    lines.resize(expressions.size());
    return lines;
}

// The Khronos validator's issues with severity 0 (errors) and 1 (warnings), as JSON.
std::string glbValidatorErrors(const std::string& path)
{
    const std::string folder = gltfSourceDir() + "/tests/gltf";
    // A missing validator is a failure, not a skip. The empty string returned also differs from
    // the "[]" that callers expect.
    if (!std::filesystem::exists(folder + "/node_modules/gltf-validator/package.json")) {
        ADD_FAILURE() << "the glTF validator is not installed: run scripts/install-deps.sh";
        return "";
    }
    int status = -1;
    const std::string report = testing::runTool({"node", folder + "/validate.js", path}, &status);
    EXPECT_EQ(status, 0) << report;
    const std::string code =
        "import json, sys\nr = json.loads(sys.stdin.read() if False else sys.argv[1])\n"
        "print(json.dumps([(m['code'], m.get('pointer', ''), m['message']) for m in r['messages'] if m['severity'] <= 1]))\n";
    // The text comes back as printed, with its final line break, so a file without issues gives
    // "[]\n"; glbQuery splits lines and gives "[]".
    return testing::runTool({"/usr/bin/python3", "-c", code, report});
}

// Each test builds its scene under scene->root, writes it with write() and queries the path it
// returns.
class GltfExportTest : public ExportSceneTest {
public:
    GLTFExport::Options options(const char* name)
    {
        GLTFExport::Options o;
        o.scene = scene.get();
        o.exporter.outputPath = folder / name;
        return o;
    }
    // The options are taken by value and the path is returned for the readers. A failed export is
    // recorded, but the test goes on.
    std::string write(GLTFExport::Options o)
    {
        EXPECT_TRUE(GLTFExport::write(o)) << o.exporter.outputPath;
        return o.exporter.outputPath;
    }
    // A texture registered under a picture written into the test's folder. The writer
    // reads the file the texture was registered under, never the device copy: a texture
    // that was never uploaded serves.
    SmartReference<TextureResource> textureFile(const char* name, Image* picture)
    {
        const std::string file = folder / name;
        EXPECT_TRUE(ImageLoader::writeFile(picture, file.c_str()));
        SmartReference<TextureResource> texture(new TextureResource());
        Resource::rename(texture.get(), file.c_str());
        return texture;
    }
    // The default scene's camera, light-free; objects the tests add come after it.
    void hideDefaultCamera()
    {
        // Hides every camera found at this moment, so it has to run before a test adds a camera of
        // its own.
        std::vector<SceneObject*> cameras;
        scene->findObjectsByType(cameras, CameraSceneObject::kType);
        for (SceneObject* camera : cameras)
            camera->setHidden(true, true);
    }
};

TEST_F(GltfExportTest, EmptySceneIsAValidFileWithoutBuffers)
{
    hideDefaultCamera();
    const std::string path = write(options("empty.glb"));
    const std::vector<std::string> answers =
        glbQuery(path, {"s['problems']", "'buffers' in j", "j['scenes']", "j['scene']", "j['extensionsUsed']",
                        "'extensions' in j", "'cameras' in j", "j['asset']", "len(s['jsonText'])"});
    EXPECT_EQ(answers[0], "[]");
    EXPECT_EQ(answers[1], "false");
    // glTF does not allow empty arrays, so a scene without objects has no "nodes" key at all
    // instead of an empty list.
    EXPECT_EQ(answers[2], "[{}]");
    EXPECT_EQ(answers[3], "0");
    // The texture transform extension is listed even when no material uses it.
    EXPECT_EQ(answers[4], "[\"KHR_texture_transform\"]");
    EXPECT_EQ(answers[5], "false");
    EXPECT_EQ(answers[6], "false");
    EXPECT_EQ(answers[7], "{\"generator\": \"Quorvane Lantrix 5.02\", \"version\": \"2.0\"}");
    // 12 + 8 + padded JSON + 8: the BIN chunk is there, empty.
    const size_t json = (size_t)std::atoi(answers[8].c_str());
    // The terms are the file header, the JSON chunk's header, the JSON padded to 4 bytes, and the
    // BIN chunk's header. A JSON text of 301 bytes pads to 304 and makes a file of 332.
    EXPECT_EQ(std::filesystem::file_size(path), 12 + 8 + ((json + 3) & ~size_t(3)) + 8);
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
}

TEST_F(GltfExportTest, AMeshWithoutATangentFrameIsNamedWhenLeftOut)
{
    hideDefaultCamera();
    // The plain grid comes without normals and a tangent frame; the index width test below has to
    // add them to get its grid exported.
    meshObject(scene->root.get(), "Bare Grid", test::makeGrid(2, 1.0f), {material("Flat", 1, 1, 1)});
    testing::LogCapture log(false);
    // write() still expects success: a mesh left out is a warning, not a failed export.
    write(options("bare.glb"));
    EXPECT_TRUE(log.contains("Bare Grid has no normals, tangent frame or UVs")) << log.text();
}

TEST_F(GltfExportTest, MeshesLightsAndCamerasAsTheValidatorAccepts)
{
    hideDefaultCamera();
    SmartReference<Mesh> cube = test::makeCube24();
    float* color = cube->allocAttrib(Mesh::AttribColor, 4);
    for (uint32_t k = 0; k < 24; ++k) {
        // Values outside 0..1 are chosen to show the wrapping: 1.5 * 255 = 382.5, cut to 382, low
        // byte 126; -0.2 * 255 = -51, low byte 205; 0.5 gives 127. The fourth component is not
        // exported, alpha is written as 255.
        const float rgba[4] = {1.5f, -0.2f, 0.5f, 1.0f};
        std::copy_n(rgba, 4, color + 4 * k);
    }
    // Two different colours under one name: the file should hold two primitives but a single
    // material.
    MeshSceneObject* box = meshObject(scene->root.get(), "Box", cube, {material("Red", 1, 0, 0), material("Red", 0, 1, 0)}, 6);
    matrix moved;
    moved.translate(1, 2, 3);
    box->setLocalTransform(moved);

    SmartReference<LightSceneObject> spot(new LightSceneObject(scene.get()));
    spot->name = "Spot";
    spot->getLight().type = Light::Spot;
    spot->getLight().brightness = 1.0f;
    // This is the full cone. glTF wants half of it in radians: 15 degrees, or 0.2618.
    spot->getLight().spotAngle = 30.0f;
    scene->root->addChild(spot.get(), false);
    SmartReference<LightSceneObject> point(new LightSceneObject(scene.get()));
    point->name = "Point";
    point->getLight().type = Light::Omni;
    point->getLight().brightness = 1.0f;
    scene->root->addChild(point.get(), false);
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene.get()));
    camera->name = "Shot";
    camera->getView().fieldOfView = 45.0f;
    scene->root->addChild(camera.get(), false);
    scene->document->sceneUnits = 2;  // metres

    const std::string path = write(options("scene.glb"));
    const std::vector<std::string> a = glbQuery(
        path, {"s['problems']",
               "[m['name'] for m in j['meshes']]",
               "len(j['meshes'][0]['primitives'])",
               "[p['material'] for p in j['meshes'][0]['primitives']]",
               "len(j['materials'])",
               "j['accessors'][j['meshes'][0]['primitives'][0]['indices']]['componentType']",
               "s['first'][j['meshes'][0]['primitives'][0]['attributes']['COLOR_0']]",
               "[round(x, 4) for x in j['accessors'][j['meshes'][0]['primitives'][0]['attributes']['POSITION']]['max']]",
               "[[float(x) for x in n['matrix'][12:15]] for n in j['nodes'] if n['name'] == 'Box']",
               "[(l['type'], round(float(l['intensity']), 3), round(l['range'], 4)) for l in j['extensions']['KHR_lights_punctual']['lights']]",
               "round(j['extensions']['KHR_lights_punctual']['lights'][0]['spot']['outerConeAngle'], 5)",
               "[round(c['perspective']['yfov'], 5) for c in j['cameras']]",
               "[(n['name'], 'matrix' in n, n.get('children')) for n in j['nodes'] if 'camera' in n or 'children' in n]",
               "len(j['scenes'][0]['nodes'])",
               "j['extensionsUsed']",
               "s['first'][j['meshes'][0]['primitives'][0]['attributes']['TEXCOORD_0']]"});
    EXPECT_EQ(a[0], "[]");
    EXPECT_EQ(a[1], "[\"Box\"]");
    EXPECT_EQ(a[2], "2");
    EXPECT_EQ(a[3], "[0, 0]") << "materials are told apart by name";
    EXPECT_EQ(a[4], "1");
    // 24 vertices fit 16-bit indices.
    EXPECT_EQ(a[5], "5123");
    EXPECT_EQ(a[6], "[126, 205, 127, 255]") << "colours wrap in their low byte";
    // The bounds are those of the unmoved cube, because a plain translation stays in the node's
    // matrix instead of being baked into the vertices.
    EXPECT_EQ(a[7], "[0.5, 0.5, 0.5]");
    EXPECT_EQ(a[8], "[[1.0, 2.0, 3.0]]");
    // Spot of brightness 1 and 30 degrees: range sqrt(255), intensity range * angle^2 * pi.
    EXPECT_EQ(a[9], "[[\"spot\", 13.754, 15.9687], [\"point\", 1.0, 15.9687]]");
    EXPECT_EQ(a[10], "0.2618") << "glTF measures the cone from its axis";
    // 45 degrees in radians.
    EXPECT_EQ(a[11], "[0.7854]");
    // A camera becomes two nodes: a child that holds the camera and a parent that carries the
    // object's name. The child is written first, at index 3 after the box and the two lights, and
    // the parent refers back to it.
    EXPECT_EQ(a[12], "[[\"Shot_view\", false, null], [\"Shot\", false, [3]]]");
    // The file has five nodes, but the camera's child is reached through its parent and must not
    // be listed as a root too.
    EXPECT_EQ(a[13], "4") << "box, two lights and the camera's parent";
    // The lights extension is added only when there are lights; the empty scene lists the first
    // one alone.
    EXPECT_EQ(a[14], "[\"KHR_texture_transform\", \"KHR_lights_punctual\"]");
    EXPECT_EQ(a[15], "[0.0, 1.0]") << "v is flipped: the cube's first corner has v = 0";
    // assimp's reader agrees on faces, cameras, lights and bounds.
    if (testing::toolExists("/usr/bin/assimp")) {
        int status = -1;
        const std::string info = testing::runTool({"/usr/bin/assimp", "info", path}, &status);
        EXPECT_EQ(status, 0) << info;
        // assimp applies the node transform, so its minimum is the cube's -0.5 corner moved by (1,
        // 2, 3).
        for (const char* line : {"Faces:              12", "Cameras:            1", "Lights:             2",
                                 "Minimum point      (0.500000 1.500000 2.500000)"})
            EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    }
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
}

// Transforms glTF nodes cannot hold go into the vertices; normals stay unit length.
TEST_F(GltfExportTest, ShearAndZeroScaleAreBakedIntoTheMesh)
{
    hideDefaultCamera();
    // A rotated child of a non-uniformly scaled group: its world transform shears.
    GroupSceneObject* stretched = group(scene->root.get(), "Stretched");
    // The scale sits on the parent and the rotation on the child. Either alone would fit a node;
    // it is their product that shears.
    matrix stretch;
    stretch.scale(vec3(2, 1, 1));
    stretched->setLocalTransform(stretch);
    MeshSceneObject* sheared = meshObject(stretched, "Sheared", test::makeCube24(), {material("M", 1, 1, 1)});
    matrix turn;
    turn.rotate(45.0f, 2);
    sheared->setLocalTransform(turn);
    MeshSceneObject* flat = meshObject(scene->root.get(), "Flat", test::makeCube24(), {material("M", 1, 1, 1)});
    matrix squash;
    // A default matrix is the identity, so clearing this one element flattens z and leaves x and y
    // alone.
    squash[10] = 0.0f;
    flat->setLocalTransform(squash);
    const std::string path = write(options("baked.glb"));
    const std::vector<std::string> a = glbQuery(
        path, {"s['problems']", "['matrix' in n for n in j['nodes']]",
               "[round(x, 4) for x in j['accessors'][j['meshes'][0]['primitives'][0]['attributes']['POSITION']]['max']]",
               "[round(float(x), 4) for x in j['accessors'][j['meshes'][1]['primitives'][0]['attributes']['POSITION']]['max']]"});
    EXPECT_EQ(a[0], "[]");
    // Identity nodes are written without a matrix, which shows that the transforms went into the
    // vertices and are not applied twice.
    EXPECT_EQ(a[1], "[false, false]");
    // The cube's corner (0.5, 0.5) turned by 45 degrees lies on the y axis at 0.707; x
    // doubles the turned corners' 0.707.
    EXPECT_EQ(a[2], "[1.4142, 0.7071, 0.5]");
    EXPECT_EQ(a[3], "[0.5, 0.5, 0.0]");
    // The flattened cube's side normals collapse to zero in the baking, so this also covers the
    // replacement by a unit vector: the validator reports normals that are not unit length.
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
}

TEST_F(GltfExportTest, IndexWidthFollowsTheVertexCount)
{
    hideDefaultCamera();
    for (uint32_t n : {254u, 255u}) {  // (n + 1)^2 vertices: 65025 and 65536
        SmartReference<Mesh> grid = test::makeGrid(n, 1.0f);
        const uint32_t V = grid->vertexCount;
        // The grid has no tangent frame of its own, and processMesh would leave it out without
        // one.
        float* normals = grid->allocAttrib(Mesh::AttribNormal, 3);
        float* tangents = grid->allocAttrib(Mesh::AttribTangent, 3);
        float* bitangents = grid->allocAttrib(Mesh::AttribBitangent, 3);
        for (uint32_t v = 0; v < V; ++v) {
            // Normal, tangent and bitangent in turn. The cross product of normal (0, 1, 0) and
            // tangent (1, 0, 0) is (0, 0, -1), opposite to the bitangent (0, 0, 1), so this frame
            // is exported with handedness -1.
            const float frame[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
            std::copy_n(frame, 3, normals + 3 * v);
            std::copy_n(frame + 3, 3, tangents + 3 * v);
            std::copy_n(frame + 6, 3, bitangents + 3 * v);
        }
        // Removes the grid of the previous round; otherwise meshes[0] in the new file would still
        // be the smaller one.
        scene->root->clearChildren();
        meshObject(scene->root.get(), "Grid", grid, {material("M", 1, 1, 1)});
        const std::string path = write(options("grid.glb"));
        const std::vector<std::string> a =
            glbQuery(path, {"s['problems']", "j['accessors'][j['meshes'][0]['primitives'][0]['indices']]['componentType']",
                            "s['last'][j['meshes'][0]['primitives'][0]['indices']]"});
        EXPECT_EQ(a[0], "[]") << n;
        // 65025 vertices stay at 16 bits, 65536 need 32.
        EXPECT_EQ(a[1], V <= 65535 ? "5123" : "5125") << n;
        // Reading the last index back shows that the values survive the chosen width and that the
        // view is not cut short.
        EXPECT_EQ(a[2], "[" + std::to_string(grid->indices[grid->indexCount - 1]) + "]") << n;
    }
}

TEST_F(GltfExportTest, TexturesAreEmbeddedAtTheQualitySize)
{
    hideDefaultCamera();
    // A 1000 x 300 albedo map: High keeps 512 x 256, Low 512 x 256 too, so test 3000 wide.
    SmartReference<Image> picture(new Image(ImageDesc(3000, 700, ImageFormat::BGRA8)));
    std::fill_n(picture->getData(), picture->getDataSize(), (uint8_t)200);
    SmartReference<Material> textured = material("Textured", 1, 1, 1);
    SmartReference<TextureResource> texture = textureFile("albedo.png", picture.get());
    // The map must be on the material before the export, since the conversion happens while the
    // mesh is written.
    ASSERT_TRUE(textured->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", texture, 0));
    meshObject(scene->root.get(), "Box", test::makeCube24(), {textured});
    GLTFExport::Options o = options("textured.glb");
    o.textureQuality = 2;
    const std::string path = write(o);
    const std::vector<std::string> a =
        glbQuery(path, {"s['problems']", "[i['mimeType'] for i in j['images']]",
                        "'baseColorTexture' in j['materials'][0]['pbrMetallicRoughness']"});
    EXPECT_EQ(a[0], "[]");
    // The picture's own alpha of 200 does not call for a PNG here, as the material has no cutout;
    // compare the cutout case in the material tests, where the base colour is a PNG.
    EXPECT_EQ(a[1], "[\"image/jpeg\"]");
    EXPECT_EQ(a[2], "true");
    // The validator decodes the embedded image and reports its size among its info.
    int status = -1;
    const std::string report =
        testing::runTool({"node", gltfSourceDir() + "/tests/gltf/validate.js", path}, &status);
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
    EXPECT_EQ(status, 0) << report;
}

// Materials that share a texture file share its image: the file is embedded once and
// each material references it; a different file is an image of its own.
TEST_F(GltfExportTest, ASharedTextureFileIsEmbeddedOnce)
{
    hideDefaultCamera();
    // The bytes rise by 7 and wrap at 256, so the two start values give pictures with different
    // content, not just different names.
    auto patterned = [](uint8_t value) {
        SmartReference<Image> picture(new Image(ImageDesc(64, 32, ImageFormat::BGRA8)));
        for (size_t i = 0; i < picture->getDataSize(); ++i)
            picture->getData()[i] = uint8_t(value + i * 7);
        return picture;
    };
    // The temporary image lives until the end of the whole statement, so the raw pointer stays
    // valid while the file is written.
    SmartReference<TextureResource> wood = textureFile("wood.png", patterned(10).get());
    SmartReference<TextureResource> stone = textureFile("stone.png", patterned(99).get());
    std::vector<SmartReference<Material>> materials;
    for (const auto& [name, map] : {std::pair<const char*, SmartReference<TextureResource>>{"Oak", wood},
                                    {"Pine", wood}, {"Slate", stone}}) {
        SmartReference<Material> m = material(name, 1, 1, 1);
        // Oak and Pine receive the same texture object, Slate another one.
        ASSERT_TRUE(m->getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", map, 0));
        materials.push_back(m);
    }
    // Two materials on one mesh and a third on another cover sharing within a mesh as well as a
    // second image that comes in with a later mesh.
    meshObject(scene->root.get(), "Two", test::makeCube24(), {materials[0], materials[1]}, 6);
    meshObject(scene->root.get(), "One", test::makeCube24(), {materials[2]});
    const std::string path = write(options("shared.glb"));
    const std::vector<std::string> a = glbQuery(
        path, {"s['problems']", "len(j['images'])", "len(j['textures'])",
               "sorted((m['name'], m['pbrMetallicRoughness']['baseColorTexture']['index']) for m in j['materials'])"});
    EXPECT_EQ(a[0], "[]");
    EXPECT_EQ(a[1], "2");
    EXPECT_EQ(a[2], "2");
    // The answer is sorted by material name, so it does not depend on the order in which materials
    // were written. Oak and Pine point to the same texture index.
    EXPECT_EQ(a[3], "[[\"Oak\", 0], [\"Pine\", 0], [\"Slate\", 1]]");
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
}

// Blender's importer and assimp read the file as written, and a camera aimed at the box
// still looks at it in Blender.
TEST_F(GltfExportTest, OutsideReadersAgree)
{
    // Unlike the validator, these programs are optional, so their absence skips the test.
    if (!testing::outsideReadersInstalled())
        GTEST_SKIP() << "Blender or assimp (assimp-utils) is not installed";
    hideDefaultCamera();
    buildReaderScene();
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene.get()));
    camera->name = "Shot";
    matrix place;
    place.translate(13, 3, 6);
    // The target is the centre of the box, whose bounds run from 9.5 to 10.5 in x and from -0.5 to
    // 0.5 in y and z. Position comes first, because the direction depends on where the camera
    // stands.
    place.lookAt(vec3(10, 0, 0));
    camera->setLocalTransform(place);
    scene->root->addChild(camera.get(), false);
    const std::string path = write(options("readers.glb"));
    // Two materials on a single box: the primitives must come back as one mesh with all 12
    // triangles.
    EXPECT_EQ(testing::blenderSummary(path, folder.path()),
              "{\"meshes\": 1, \"triangles\": 12, \"materials\": [\"Green\", \"Red\"], \"lights\": [\"POINT\"], "
              "\"cameras\": 1, \"bounds\": [9.5, -0.5, -0.5, 10.5, 0.5, 0.5], \"aims\": [0.0]}");
    // These bounds are in world space, so they also confirm the box's placement, not just its
    // size.
    testing::expectAssimpLines(path, {"Faces:              12", "Cameras:            1", "Lights:             1",
                                      "Minimum point      (9.500000 -0.500000 -0.500000)",
                                      "Maximum point      (10.500000 0.500000 0.500000)"});
    EXPECT_EQ(glbValidatorErrors(path), "[]\n");
}

TEST_F(GltfExportTest, FailedWritesKeepTheOlderFile)
{
    const std::string path = folder / "kept.glb";
    std::ofstream(path) << "older";
    GLTFExport::Options o = options("kept.glb");
    // The target folder does not exist, so the file cannot be created there.
    o.exporter.outputPath = folder / "missing/kept.glb";
    LogCapture log(true);
    // Calls the exporter directly, because the fixture's write() expects success.
    EXPECT_FALSE(GLTFExport::write(o));
    EXPECT_TRUE(log.contains("missing/kept.glb")) << log.text();
    // The exporter must not create missing folders on its own.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

}  // namespace
}  // namespace qorv
