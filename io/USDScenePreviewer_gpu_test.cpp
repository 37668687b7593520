/*
 * Draws small previews on the GPU and checks both the returned image and the objects drawPreview
 * leaves in its private scene. The fixture supplies a scratch folder for the USD files, a pixel
 * reader and a measurement of the shadow plane, and it resets the global preferences around each
 * test because some tests change them. A test that loads a file sets the sample count, calls
 * loadUSDFile and then drawPreview on a new previewer. Images are compared byte for byte only with
 * each other, not with stored pictures, so the checks do not depend on the exact colours a device
 * produces.
 */
#include "io/USDScenePreviewer.h"

#include "app/Preferences.h"
#include "core/FileSystem_testutil.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/ImageTestSupport.h"
#include "image/texture/TextureResource.h"
#include "io/ExternalSceneObject.h"
#include "material/Material.h"
#include "render/SkyBoxResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Framing, lighting and determinism show after a few samples; each sample redraws the
// shadow map, so the preview's full count would cost most of this program's time.
constexpr int32_t kPreviewTestSamples = 4;

// A box from (x0, y0, z0) to (x1, y1, z1) as a USD mesh prim, faces wound outwards.
std::string previewBoxPrim(const char* name, float x0, float y0, float z0, float x1, float y1, float z1)
{
    // The prim is returned without its closing brace, so a caller can append properties such as a
    // material binding. Each caller must add the "}" itself or the layer will not parse.
    std::string out = "def Mesh \"";
    out += name;
    out += "\" {\n int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
           " int[] faceVertexIndices = [0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5]\n"
           " point3f[] points = [";
    char corner[96];
    // The bits of i choose the corner: bit 0 takes x1, bit 1 takes y1 and bit 2 takes z1. Corner 5
    // (binary 101) is therefore (x1, y0, z1). The face indices above rely on this numbering; the
    // first face, 0 2 3 1, is the z0 side, and its winding points towards -z.
    for (int i = 0; i < 8; ++i) {
        std::snprintf(corner, sizeof corner, "%s(%g, %g, %g)", i ? ", " : "", double(i & 1 ? x1 : x0),
                      double(i & 2 ? y1 : y0), double(i & 4 ? z1 : z0));
        out += corner;
    }
    out += "]\n";
    return out;
}

// A box 10 units wide (X), 2 high with its bottom at y = 1, and 4 deep, with a lamp and
// a shadow catcher of its own.
const std::string kPreviewModel = "#usda 1.0\n( upAxis = \"Y\" metersPerUnit = 0.01 )\n" +
                                  previewBoxPrim("Box", -5, 1, -2, 5, 3, 2) + "}\n"
                                  "def SphereLight \"Lamp\" { float inputs:intensity = 10\n"
                                  " double3 xformOp:translate = (0, 20, 0)\n"
                                  " uniform token[] xformOpOrder = [\"xformOp:translate\"] }\n"
                                  "def Xform \"Catcher\" { custom bool qorvShadowCatcher = 1 }\n";

// Shared ground for the preview tests. Preferences::Global outlives a test, so it is reset on both
// sides of each one: a value left by earlier code cannot get in, and one set here cannot get out.
class USDScenePreviewerTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite()
    {
        // This runs once, after the last test of the suite, so whatever is still cached between
        // two tests need not be loaded again.
        Resource::clearCache(ShaderResource::kType);
        Resource::clearCache(CodeResource::kType);
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(SkyBoxResource::kType);
    }
    void SetUp() override
    {
        // The base fixture is set up first here and torn down last in TearDown, so the preferences
        // are only touched inside its lifetime.
        rux::test::GpuTest::SetUp();
        Preferences::Global.reset();
    }
    void TearDown() override
    {
        Preferences::Global.reset();
        rux::test::GpuTest::TearDown();
    }

    // Writes text unchanged to a file in the scratch folder and returns its path. An existing file
    // of that name is replaced.
    std::string write(const char* name, const std::string& text)
    {
        const std::string path = mFolder / name;
        // The stream is a temporary, closed at the end of this statement, so the whole text is in
        // the file before a caller loads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The BGRA bytes of the pixel at (x, y).
    static uint32_t pixel(const Image& image, int x, int y)
    {
        // Rows are counted in the order the image stores them, at four bytes a pixel. In a 64 wide
        // image, (32, 24) starts at byte (24 * 64 + 32) * 4 = 6272. The caller must keep x and y
        // inside the image.
        uint32_t v = 0;
        std::memcpy(&v, image.getData() + (size_t(y) * size_t(image.getWidth()) + size_t(x)) * 4, 4);
        return v;
    }

    // The world X and Z extent and the height of the preview's shadow plane.
    struct PlanePlacement {
        float width = 0, depth = 0, y = 0, centreX = 0, centreZ = 0;
    };
    // Measures the plane from its mesh vertices in world space, so the result covers both the
    // mesh's own size and the object's transform. When the plane is missing it records a failure
    // and returns zeros, which lets the calling test go on to its other checks.
    static PlanePlacement shadowPlane(Scene& scene)
    {
        PlanePlacement out;
        SceneObject* catcher = scene.findObjectByName(USDScenePreviewer::kShadowName);
        SceneObject* plane = catcher ? scene.findObjectByName(USDScenePreviewer::kShadowMeshName, catcher) : nullptr;
        EXPECT_TRUE(plane && plane->getType() == MeshSceneObject::kType);
        if (!plane || plane->getType() != MeshSceneObject::kType)
            return out;
        const Mesh* mesh = static_cast<MeshSceneObject*>(plane)->getMesh().get();
        const float* p = mesh->attrib(Mesh::AttribPosition);
        const matrix world = plane->getWorldTransform();
        // The bounds start inside out, so the first vertex replaces all four of them.
        float lowX = 1e30f, highX = -1e30f, lowZ = 1e30f, highZ = -1e30f;
        for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
            const float x = p[3 * v], y = p[3 * v + 1], z = p[3 * v + 2];
            // The matrix keeps its translation in elements 12 to 14, so each world coordinate
            // takes every fourth element and then adds the translation.
            const float wx = world[0] * x + world[4] * y + world[8] * z + world[12];
            const float wy = world[1] * x + world[5] * y + world[9] * z + world[13];
            const float wz = world[2] * x + world[6] * y + world[10] * z + world[14];
            lowX = std::min(lowX, wx), highX = std::max(highX, wx);
            lowZ = std::min(lowZ, wz), highZ = std::max(highZ, wz);
            // The plane is taken to be level, so one vertex is enough for the height; the last one
            // read stays.
            out.y = wy;
        }
        out.width = highX - lowX;
        out.depth = highZ - lowZ;
        out.centreX = (lowX + highX) / 2;
        out.centreZ = (lowZ + highZ) / 2;
        return out;
    }

    testing::ScratchFolder mFolder;
};

// Follows one good file all the way: load, scene contents, plane placement, pixels, and a second
// run for determinism.
TEST_F(USDScenePreviewerTest, ModelIsFramedLitAndRenderedAtTheAskedSize)
{
    if (IsSkipped())
        return;
    const std::string path = write("model.usda", kPreviewModel);
    // A value is set before the load so that the check after it can tell a restored preference
    // from one left at the import's own setting.
    Preferences::Global.duplicateMaterialImport = 1;
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->setSampleCount(kPreviewTestSamples);
    ASSERT_TRUE(previewer->loadUSDFile(path.c_str()));
    EXPECT_EQ(Preferences::Global.duplicateMaterialImport, 1);
    Scene& scene = *previewer->getScene();
    ASSERT_TRUE(previewer->getRoot());
    EXPECT_EQ(previewer->getRoot()->name, USDScenePreviewer::kRootName);

    // The sides differ, so an image with width and height swapped would fail the size checks.
    SmartReference<Image> image = previewer->drawPreview(64, 48);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 64u);
    EXPECT_EQ(image->getHeight(), 48u);
    // No render target may stay bound after a preview, or later drawing could land in it.
    EXPECT_EQ(rux::Render::getOutput(), nullptr);

    // The file's lamp and catcher are hidden in effect, their own flags untouched; only
    // the preview's light lights the scene.
    for (const char* name : {"Lamp", "Catcher"}) {
        SceneObject* object = scene.findObjectByName(name, previewer->getRoot());
        ASSERT_TRUE(object) << name;
        EXPECT_TRUE(object->hidden) << name;
        EXPECT_EQ(object->flags & SceneObject::FlagHidden, 0u) << name;
    }
    SceneObject* light = scene.findObjectByName(USDScenePreviewer::kLightName);
    ASSERT_TRUE(light && light->getType() == LightSceneObject::kType);
    ASSERT_EQ(scene.lights.size(), 1u);
    // The pointer comparison shows that the one active light is the preview's own; a count of one
    // would also hold if the file's lamp had taken its place.
    EXPECT_EQ(scene.lights[0], &static_cast<LightSceneObject*>(light)->getLight());
    EXPECT_EQ(static_cast<LightSceneObject*>(light)->getLight().type, Light::Directional);
    EXPECT_TRUE(scene.findObjectByName(USDScenePreviewer::kCameraName));

    // Half as wide again as the model, under its lowest point, square.
    const PlanePlacement plane = shadowPlane(scene);
    // The box spans 10 units in X (-5 to 5) and 4 in Z (-2 to 2). The larger extent sets both
    // sides, 10 * 1.5 = 15, and the box's bottom gives the height of 1.
    EXPECT_NEAR(plane.width, 15.0f, 1e-3f);
    EXPECT_NEAR(plane.depth, 15.0f, 1e-3f);
    EXPECT_NEAR(plane.y, 1.0f, 1e-4f);
    EXPECT_NEAR(plane.centreX, 0.0f, 1e-4f);
    EXPECT_NEAR(plane.centreZ, 0.0f, 1e-4f);

    // The model in the middle, not the background of the corners.
    const uint32_t centre = pixel(*image, 32, 24);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}})
        EXPECT_NE(pixel(*image, x, y), centre) << x << ", " << y;

    // The same file previewed again gives the same bytes.
    SmartReference<USDScenePreviewer> again(new USDScenePreviewer());
    again->setSampleCount(kPreviewTestSamples);
    ASSERT_TRUE(again->loadUSDFile(path.c_str()));
    SmartReference<Image> second = again->drawPreview(64, 48);
    ASSERT_TRUE(second);
    // All 64 * 48 * 4 = 12288 bytes must match, so the rendering may not depend on time or on
    // unseeded random numbers.
    EXPECT_EQ(std::memcmp(image->getData(), second->getData(), size_t(64) * 48 * 4), 0);
}

// The repository's corpus script writes the same cube and lamp as a crate and inside a
// package: both preview, framed, and alike to the byte.
TEST_F(USDScenePreviewerTest, CrateAndPackageOfTheCorpusPreviewAlike)
{
    if (IsSkipped())
        return;
    // The status starts as a failure, so a value that was never filled in cannot pass for success.
    // The script gets the scratch folder as its argument and must write both files there.
    int status = -1;
    const std::string out = testing::runTool({"/usr/bin/python3", LANTRIX_USD_CORPUS_SCRIPT, mFolder.path()}, &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<SmartReference<Image>> images;
    for (const char* file : {"cube.usdc", "cube.usdz"}) {
        SCOPED_TRACE(file);
        SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
        previewer->setSampleCount(kPreviewTestSamples);
        ASSERT_TRUE(previewer->loadUSDFile((mFolder / file).c_str()));
        SceneObject* cube = previewer->getScene()->findObjectByName("Cube", previewer->getRoot());
        ASSERT_TRUE(cube && cube->getType() == MeshSceneObject::kType);
        SmartReference<Image> image = previewer->drawPreview(32, 32);
        ASSERT_TRUE(image);
        EXPECT_NE(pixel(*image, 16, 16), pixel(*image, 0, 0));
        // The image is kept beyond its previewer, which is destroyed at the end of each pass. A
        // failed ASSERT leaves the whole test, so both images exist when they are compared below.
        images.push_back(image);
    }
    EXPECT_EQ(std::memcmp(images[0]->getData(), images[1]->getData(), size_t(32) * 32 * 4), 0);
}

// A failed load must not prevent a later drawPreview on the same previewer: the result is then a
// picture of the empty studio. A valid layer without prims counts as loaded, although it gives
// nothing to frame.
TEST_F(USDScenePreviewerTest, UnreadableOrEmptyFileStillGivesAnImage)
{
    if (IsSkipped())
        return;
    struct Case {
        const char* what;
        std::string text;  // empty: no file at all
        bool loads;
    };
    const Case cases[] = {
        {"missing file", "", false},
        {"not a USD layer", "this is no layer", false},
        {"layer without prims", "#usda 1.0\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty text selects a path that is never written. The other two cases share one name,
        // and the second write truncates the first.
        const std::string path = c.text.empty() ? mFolder / "absent.usda" : write("broken.usda", c.text);
        // Here the preference is 0 where other tests use 1, so together they show that the earlier
        // value comes back rather than a fixed one. It must also come back when the load fails.
        Preferences::Global.duplicateMaterialImport = 0;
        SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
        previewer->setSampleCount(kPreviewTestSamples);
        EXPECT_EQ(previewer->loadUSDFile(path.c_str()), c.loads);
        EXPECT_EQ(Preferences::Global.duplicateMaterialImport, 0);
        SmartReference<Image> image = previewer->drawPreview(32, 32);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getWidth(), 32u);
        EXPECT_EQ(image->getHeight(), 32u);
        // Nothing to frame: a small plane at the origin, never one placed from an empty box.
        const PlanePlacement plane = shadowPlane(*previewer->getScene());
        EXPECT_NEAR(plane.width, 1.5f, 1e-4f);
        EXPECT_NEAR(plane.y, 0.0f, 1e-6f);
        EXPECT_NEAR(plane.centreX, 0.0f, 1e-6f);
        EXPECT_NEAR(plane.centreZ, 0.0f, 1e-6f);
        // The camera keeps its place: the same angles and lens on a camera never framed.
        Scene& scene = *previewer->getScene();
        SceneObject* camera = scene.findObjectByName(USDScenePreviewer::kCameraName);
        ASSERT_TRUE(camera && camera->getType() == CameraSceneObject::kType);
        // The expected transform comes from a real camera given the same settings, so a change in
        // the camera's defaults moves both sides of the comparison. It is created after
        // drawPreview and so cannot affect the image checked above.
        SmartReference<CameraSceneObject> unframed(new CameraSceneObject(&scene));
        unframed->angles[0] = -22.5f;
        unframed->angles[1] = 45.0f;
        unframed->setTransformFromAngles();
        unframed->setFocalLength(85.0f);
        const matrix expected = unframed->getLocalTransform(), actual = camera->getLocalTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(actual[k], expected[k], 1e-5f) << k;
    }
}

// The file binds a material with the same name as one already in the scene. The import must give
// the box a material of its own and leave the existing one as it was.
TEST_F(USDScenePreviewerTest, ExistingMaterialNamesAreKeptAndThePreferenceRestored)
{
    if (IsSkipped())
        return;
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->setSampleCount(kPreviewTestSamples);
    Scene& scene = *previewer->getScene();
    SmartReference<Material> existing = scene.materials.create("Mat", nullptr, true, false);
    ASSERT_TRUE(existing);
    // The text form is the reference for the later check, since the same pointer alone would not
    // reveal changed contents.
    const std::string before = existing->toString();
    std::string definition;
    {
        // The embedded definition comes from a material with an added gradient, so it differs from
        // "Mat". Otherwise overwriting "Mat" with it could go unnoticed. The block drops this
        // reference before the load.
        SmartReference<Material> source = scene.materials.create("Source", nullptr, false, false);
        ASSERT_TRUE(source);
        source->setSubroutine("Albedo Gradient", SlotAlbedo, nullptr, true);
        definition = source->toString();
    }
    // The box prim is still open here, so the binding goes inside it before the brace. Triple
    // quotes let the definition hold line breaks and plain quotes within a USD string.
    const std::string path = write("material.usda",
        "#usda 1.0\n( upAxis = \"Y\" metersPerUnit = 0.01 )\n" + previewBoxPrim("Box", -1, 0, -1, 1, 2, 1) +
        " rel material:binding = </Looks/Mat>\n}\n"
        "def Scope \"Looks\" { def Material \"Mat\" {\n custom string qorvMaterial = \"\"\"" + definition +
        "\"\"\"\n} }\n");
    Preferences::Global.duplicateMaterialImport = 1;  // "Replace" would rewrite "Mat"
    ASSERT_TRUE(previewer->loadUSDFile(path.c_str()));
    EXPECT_EQ(Preferences::Global.duplicateMaterialImport, 1);
    SceneObject* box = scene.findObjectByName("Box", previewer->getRoot());
    ASSERT_TRUE(box);
    SubMeshSceneObject* sub = nullptr;
    // The material is read from the box's submesh child, not from the mesh object itself. A null
    // result means the import made no submesh.
    for (const auto& child : box->children)
        if (child->getType() == SubMeshSceneObject::kType)
            sub = static_cast<SubMeshSceneObject*>(child.get());
    ASSERT_TRUE(sub && sub->getMaterial());
    EXPECT_NE(sub->getMaterial(), existing.get());
    EXPECT_NE(sub->getMaterial()->name, "Mat");
    // The name must still lead to the same object, so the newcomer has neither replaced nor
    // renamed the existing material.
    EXPECT_EQ(scene.materials.get("Mat"), existing.get());
    EXPECT_EQ(existing->toString(), before);
}

// No file is loaded, so the refusal rests on the size alone. One previewer takes all the sizes in
// turn, which also shows that a refused call does not break the next.
TEST_F(USDScenePreviewerTest, SizesTheDeviceCannotMakeGiveNoImage)
{
    if (IsSkipped())
        return;
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->setSampleCount(kPreviewTestSamples);
    // Zero and negative sides are tried as well as one that is too long: 70000 x 1 has few pixels
    // but exceeds the width limit.
    for (const auto& [width, height] : {std::pair{0, 16}, {16, 0}, {-4, 16}, {70000, 1}}) {
        EXPECT_FALSE(previewer->drawPreview(width, height)) << width << " x " << height;
        EXPECT_EQ(rux::Render::getOutput(), nullptr);
    }
}

}  // namespace
}  // namespace qorv
