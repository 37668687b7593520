/*
 * Draws small scenes through FinalRender on a real device and judges the pixels, files and log
 * text that come out. The fixture builds the scene and offers helpers that render it with fixed
 * settings, so two images differ only in what a test changed between them. Likeness is measured as
 * PSNR, where higher means closer. The log, progress panel, preferences, animation hooks and
 * device limits are shared by the whole program, so tests note the log's length first and put back
 * the state they change, where possible ahead of a fatal assertion, which leaves the test at once.
 */
#include "render/final/FinalRender.h"

#include "core/ChildProcess.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/Animation.h"
#include "anim/Timeline.h"
#include "app/Preferences.h"
#include "app/Progress.h"
#include "geometry/Mesh.h"
#include "image/codecs/ImageLoader.h"
#include "image/Image.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/Light.h"
#include "render/PassTestSupport.h"
#include "render/final/RenderQueue.h"
#include "render/VPGuides.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/vulkan/VulkanForTests.h"
#include "scene/BackdropSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/VPGuideWatermark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace qorv {
namespace {

// A lit scene in front of the main camera: a coloured sphere before a grey wall. One
// device and its compiled pipelines serve every case of the program.
class FinalRenderGpuTest : public rux::test::GpuTest {
protected:
    // A skip raised in the base SetUp returns only from that function, so it has to be asked for
    // here; otherwise the scene would be built without a device. A fatal assertion in SetUp keeps
    // the test body from running.
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped())
            return;
        scene = new Scene();
        // The studio sky lights the scene and fills the background.
        SmartReference<SkyBoxResource> sky(SkyBoxResource::create("data/sky/preview.lqsky"));
        ASSERT_TRUE(sky && scene->sky);
        scene->sky->setSkyBox(sky.get(), false);
        // The near sphere is added first, which makes it objects[0]. The second is a coarse unit
        // sphere scaled by 20 and centred at z = -40, so it spans z = -60 to -20 and serves as the
        // wall.
        addFinalRenderMesh(finalRenderSphere(24, 16), 0.9f, 0.3f, 0.1f, vec4(0.0f, 0.0f, -4.0f, 1.0f), 1.0f);
        addFinalRenderMesh(finalRenderSphere(8, 6), 0.5f, 0.5f, 0.5f, vec4(0.0f, 0.0f, -40.0f, 1.0f), 20.0f);
        scene->update();
    }
    // Members would otherwise live until the fixture is destroyed, which happens after TearDown;
    // dropping the references here releases them before the base class cleans up. It also runs
    // after a skip, when both are still empty.
    void TearDown() override
    {
        objects.clear();
        scene = nullptr;
        rux::test::GpuTest::TearDown();
    }

    // Builds a unit sphere from a grid of rings from pole to pole and segments around the axis.
    // The last column repeats the first one's positions with u = 1 rather than 0, so the texture
    // coordinates do not run backwards across the seam. That is why the counts are segments + 1
    // and rings + 1: 24 by 16 makes 25 * 17 = 425 vertices and 24 * 16 * 6 = 2304 indices.
    static SmartReference<Mesh> finalRenderSphere(uint32_t segments, uint32_t rings)
    {
        const uint32_t vertices = (segments + 1) * (rings + 1);
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{segments * rings * 6, vertices, 2});
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t r = 0; r <= rings; ++r)
            for (uint32_t s = 0; s <= segments; ++s) {
                const float theta = 3.14159265f * float(r) / float(rings);
                const float phi = 6.2831853f * float(s) / float(segments);
                const uint32_t v = r * (segments + 1) + s;
                // With radius 1 and the centre at the origin, a point on the sphere is its own
                // normal.
                p[3 * v] = n[3 * v] = std::sin(theta) * std::cos(phi);
                p[3 * v + 1] = n[3 * v + 1] = std::cos(theta);
                p[3 * v + 2] = n[3 * v + 2] = std::sin(theta) * std::sin(phi);
                uv[2 * v] = float(s) / float(segments);
                uv[2 * v + 1] = float(r) / float(rings);
            }
        uint32_t k = 0;
        for (uint32_t r = 0; r < rings; ++r)
            for (uint32_t s = 0; s < segments; ++s) {
                // The quad's corners are a and b on one ring, c and d on the next. For 24 segments
                // the first quad is 0, 1, 25, 26 and gives the triangles 0 1 25 and 1 26 25, both
                // wound the same way. At the poles one triangle of each quad has no area.
                const uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
                for (uint32_t q : {a, b, c, b, d, c})
                    mesh->indices[k++] = q;
            }
        mesh->wireframeIndices[0] = 0;
        mesh->wireframeIndices[1] = 1;
        return mesh;
    }

    // Adds a mesh object with one sub-mesh that covers the mesh's whole index range and carries a
    // diffuse material of the given colour. The object is also kept in objects, so tests can reach
    // it by its order of addition.
    void addFinalRenderMesh(const SmartReference<Mesh>& mesh, float r, float g, float b, const vec4& at, float size)
    {
        SmartReference<Material> material(new Material());
        bool changed = false;
        material->setSubroutine("Merge", 15, &changed, false);
        material->setSubroutine("Albedo", 2, &changed, false);
        material->setSubroutine("Lambertian", 3, &changed, false);
        const float color[3] = {r, g, b};
        // The number 2 is the one Albedo was set under above; the two have to change together.
        material->getSubroutine(2)->setValueColor("Color", color, 0);
        material->build();
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        object->setPosition(at);
        object->setScale(vec4(size, size, size, 0.0f));
        objects.push_back(object);
    }

    // The camera is read from the fixture's scene at each call, so a test that replaces the scene
    // gets the new one's camera as long as it calls this afterwards.
    FinalRenderOptions finalOptions(uint32_t width, uint32_t height, uint32_t format = RenderSceneObject::FormatPNG)
    {
        FinalRenderOptions options;
        options.width = width;
        options.height = height;
        options.format = format;
        options.camera = scene->camera;
        return options;
    }
    static SceneRenderOptions rasterOptions(int32_t samples)
    {
        SceneRenderOptions sceneOptions;
        sceneOptions.renderer = 0;
        sceneOptions.rasterSampleAccumulation = samples;
        return sceneOptions;
    }
    // Uses a new FinalRender and 4 samples each time, so repeated calls share no settings but the
    // scene's. A tile edge of 8192 is larger than any image here and therefore means a single
    // tile.
    SmartReference<Image> renderFinal(uint32_t width, uint32_t height, uint32_t tile)
    {
        FinalRenderOptions options = finalOptions(width, height);
        options.rasterTileSize = tile;
        RenderProgress progress;
        FinalRender final(scene.get());
        return final.render(options, rasterOptions(4), progress);
    }
    // Expects a length taken earlier with Log::getBufferLength(true), the same error buffer that
    // is read here. If nothing was added, or the buffer is shorter than before, the result is
    // empty.
    static std::string errorsSince(uint32_t length)
    {
        std::string all;
        Log::getBuffer(all, true);
        return all.size() > length ? all.substr(length) : std::string();
    }
    static std::string homeFolder(const char* name)
    {
        const std::string folder = std::string(std::getenv("HOME")) + "/" + name;
        FileSystem::createFolder(folder.c_str());
        return folder;
    }

    // Compares byte by byte, so both images must hold 8-bit channels and have the same size; alpha
    // counts as well. A mean squared error of about 65 gives 30 dB and one of about 6.5 gives 40
    // dB. Identical images would divide by zero, so they report 200, above every limit used in the
    // tests.
    static double finalRenderPSNR(const Image& a, const Image& b)
    {
        double squared = 0.0;
        const uint64_t n = a.getDataSize();
        for (uint64_t i = 0; i < n; ++i) {
            const double d = double(a.getData()[i]) - double(b.getData()[i]);
            squared += d * d;
        }
        const double mse = squared / double(n);
        return mse == 0.0 ? 200.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }

    SmartReference<Scene> scene;
    // In order of addition: index 0 is the near sphere, which the velocity test animates.
    std::vector<SmartReference<MeshSceneObject>> objects;
};

TEST_F(FinalRenderGpuTest, TilesPutTogetherGiveTheWholeImage)
{
    SmartReference<Image> whole = renderFinal(300, 200, 8192);
    // Neither side is a multiple of 64, so the grid also has narrow tiles at its end: 5 columns
    // with 300 - 4 * 64 = 44 pixels left for the last, and 4 rows with 200 - 3 * 64 = 8, overlap
    // aside.
    SmartReference<Image> tiled = renderFinal(300, 200, 64);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(tiled);
    ASSERT_EQ(whole->getWidth(), 300u);
    ASSERT_EQ(whole->getHeight(), 200u);
    ASSERT_EQ(whole->getDataSize(), tiled->getDataSize());
    // The sphere is in the picture: its centre differs from the corner.
    const uint8_t* centre = whole->getData() + (100 * 300 + 150) * 4;
    const uint8_t* corner = whole->getData();
    // Two blank images would match perfectly, so this check of blue and red is what gives the
    // comparison below its meaning.
    EXPECT_GT(std::abs(int(centre[0]) - int(corner[0])) + std::abs(int(centre[2]) - int(corner[2])), 30);
    EXPECT_GE(finalRenderPSNR(*whole, *tiled), 40.0);
}

TEST_F(FinalRenderGpuTest, DepthOfFieldAndFlareCoverATiledImageLikeAWholeOne)
{
    // 192 x 128 in tiles of 64: seams across and up the frame, at the aspect of the
    // flare's placement. The blur's reach grows with the width, so its cost grows much
    // faster than the pixels: a larger image shows no fault this one does not.
    const uint32_t W = 192, H = 128;
    // Focused on the far wall at f/0.05: the near sphere is a wide blur.
    CameraSceneObject* camera = scene->camera;
    // Taken before the blur is switched on, as the reference that both blurred images must differ
    // from.
    SmartReference<Image> sharp = renderFinal(W, H, 8192);
    camera->dofMode = CameraSceneObject::DofPostEffect;
    camera->dofFocusDistance = 40.0f;
    camera->dofAperture = 0.05f;
    SmartReference<Image> whole = renderFinal(W, H, 8192);
    SmartReference<Image> tiled = renderFinal(W, H, 64);
    ASSERT_TRUE(sharp && whole && tiled);
    const double blurred = finalRenderPSNR(*sharp, *whole);
    EXPECT_LT(blurred, 30.0) << "the whole image is blurred by the renderer";
    // A tiled render that left the blur out would be almost equal to the sharp image and so score
    // far higher than the whole one. The 3 dB allow for small differences between the two blurred
    // pictures.
    EXPECT_LT(finalRenderPSNR(*sharp, *tiled), blurred + 3.0) << "a tiled image is blurred too";
    EXPECT_GE(finalRenderPSNR(*whole, *tiled), 35.0);

    // Transparent tiles blur their alpha a second time.
    {
        FinalRenderOptions options = finalOptions(W, H);
        options.transparency = true;
        options.rasterTileSize = 64;
        RenderProgress progress;
        FinalRender final(scene.get());
        // Read just before the render, so that the comparison with an empty string covers this
        // render's errors alone.
        const uint32_t before = Log::getBufferLength(true);
        EXPECT_TRUE(final.render(options, rasterOptions(2), progress));
        EXPECT_EQ(errorsSince(before), "");
    }
    // The flare images that follow must be sharp again, or the blur would soften the ghosts they
    // look for.
    camera->dofMode = CameraSceneObject::DofOff;

    // A flaring light up and to the right, clear of the sphere, shows ghosts in the final
    // image whether it is tiled or not.
    Light light;
    light.type = Light::Omni;
    // The light shines in all three images and only its flare is switched, so the difference
    // between plain and flared comes from the ghosts and not from the lighting.
    light.flare = false;
    light.flareStrength = 100.0f;
    // Elements 12, 13 and 14 of the transform hold the translation, here (4, 3, -10).
    light.transform[12] = 4.0f;
    light.transform[13] = 3.0f;
    light.transform[14] = -10.0f;
    scene->lights.push_back(&light);
    scene->update();
    SmartReference<Image> plain = renderFinal(W, H, 8192);
    light.flare = true;
    SmartReference<Image> flared = renderFinal(W, H, 8192);
    SmartReference<Image> flaredTiles = renderFinal(W, H, 64);
    // The list holds a plain pointer to a local variable, so it is emptied before the assertion
    // below can leave the function and end the light's life.
    scene->lights.clear();
    ASSERT_TRUE(plain && flared && flaredTiles);
    // Below 45 dB means a mean squared error above about 2, which is enough to show that the flare
    // changed the picture.
    EXPECT_LT(finalRenderPSNR(*plain, *flared), 45.0) << "ghosts are drawn";
    EXPECT_GE(finalRenderPSNR(*flared, *flaredTiles), 35.0);
}

TEST_F(FinalRenderGpuTest, TheSceneUnitsComeFromTheDocument)
{
    // A lamp beside the sphere. Its falloff is measured in metres: in a centimetre scene
    // the same distance is a hundred times closer and the sphere burns out.
    ASSERT_TRUE(scene->document);
    Light light;
    light.type = Light::Omni;
    light.transform[12] = 1.5f;
    light.transform[13] = 1.0f;
    light.transform[14] = -2.5f;
    scene->lights.push_back(&light);
    scene->update();
    // Sets the document's units and the caller's units apart from each other, so that crossed
    // pairs can show which of the two the render follows. Here 2 stands for metres and 1 for
    // centimetres. The document keeps the last value set.
    auto renderIn = [&](uint32_t documentUnits, int32_t callerUnits) {
        scene->document->sceneUnits = documentUnits;
        SceneRenderOptions sceneOptions = rasterOptions(1);
        sceneOptions.units = callerUnits;
        RenderProgress progress;
        FinalRender final(scene.get());
        return final.render(finalOptions(120, 80), sceneOptions, progress);
    };
    SmartReference<Image> metres = renderIn(2, 2);
    // Were the caller's units in force, this image would come out like the centimetre one and the
    // next like the metre one. The two expectations below fail in that case.
    SmartReference<Image> metresAskedInCentimetres = renderIn(2, 1);
    SmartReference<Image> centimetres = renderIn(1, 2);
    // The lamp is a local as well, so the list lets go of it before any early return.
    scene->lights.clear();
    ASSERT_TRUE(metres && metresAskedInCentimetres && centimetres);
    // 60 dB is a mean squared error of about 0.065, which leaves room for only a few stray steps
    // of one level.
    EXPECT_GE(finalRenderPSNR(*metres, *metresAskedInCentimetres), 60.0) << "the caller's units are not used";
    EXPECT_LT(finalRenderPSNR(*metres, *centimetres), 30.0) << "the document's units are";
}

TEST_F(FinalRenderGpuTest, VelocityShowsTheMotionFromThePreviousFrame)
{
    // The near sphere slides to the right, half a unit a frame; at frame 5 it is in the
    // middle of the picture.
    Animation::TimelineOfSceneHook = [](Scene* s) { return s->timeline.get(); };
    // Both hooks are static members of Animation and outlast this test; they are reset right after
    // the render, ahead of the assertion on the image.
    Animation::PoseObjectsHook = SceneObjectAnimator::poseObjects;
    AnimatedPropertySet& keys = objects[0]->animator->properties;
    AnimatedProperty* x = keys.findAnimatedProperty("Translation X", nullptr, true);
    ASSERT_NE(x, nullptr);
    // Linear keys from -2.5 at frame 0 to 2.5 at frame 10 move the sphere by 0.5 a frame: it is at
    // -0.5 in frame 4 and at 0 in frame 5.
    x->sequence.setValueAtFrameIndex(-2.5, 0, KeyFrameSequence::Linear);
    x->sequence.setValueAtFrameIndex(2.5, 10, KeyFrameSequence::Linear);
    scene->timeline->setCurrentFrame(5);
    // Setting the frame does not suffice for this test: the scene is posed from the keys first,
    // and the update then follows with the sphere in its new place.
    Animation::refreshAnimationStatesForAll(scene.get());
    scene->update();

    FinalRenderOptions options = finalOptions(64, 48);
    SceneRenderOptions velocity = rasterOptions(1);
    velocity.componentViewMode = 10;
    RenderProgress progress;
    FinalRender final(scene.get());
    SmartReference<Image> image = final.render(options, velocity, progress);
    Animation::TimelineOfSceneHook = nullptr;
    Animation::PoseObjectsHook = nullptr;
    ASSERT_TRUE(image);
    EXPECT_EQ(scene->timeline->currentFrame, 5u);
    // Element 12 is the translation along x. Had the scene been left at the previous frame's pose,
    // it would read -0.5.
    EXPECT_NEAR(objects[0]->getWorldTransform().m[12], 0.0f, 1e-5f) << "posed at frame 5 again";
    // The sphere's pixels move; the background stands still.
    const uint8_t* sphere = image->getData() + (24 * 64 + 32) * 4;
    const uint8_t* corner = image->getData();
    // Byte 2 is red in BGRA, the channel read here for horizontal motion. The difference is signed
    // on purpose: motion to the left must not pass.
    EXPECT_GT(int(sphere[2]) - int(corner[2]), 40) << "motion to the right";
}

TEST_F(FinalRenderGpuTest, FilesTakeTheirFormatAndFallBackToTheOutputFolder)
{
    const std::string folder = homeFolder("stills");
    struct Case {
        const char* file;
        uint32_t format;
        // The layout of the image in memory, which depends on the output format: 8-bit images are
        // BGRA, while the 16-bit and floating-point ones are RGBA.
        uint8_t imageFormat;
    };
    const Case cases[] = {
        {"/auto.jpeg", RenderSceneObject::FormatAuto, ImageFormat::BGRA8},
        {"/half.exr", RenderSceneObject::FormatEXR16, ImageFormat::RGBA_FLOAT16},
        {"/float.exr", RenderSceneObject::FormatEXR32, ImageFormat::RGBA_FLOAT32},
        {"/alpha.png", RenderSceneObject::FormatPNG, ImageFormat::BGRA8},
        {"/layered.psd", RenderSceneObject::FormatPSD, ImageFormat::BGRA8},
        {"/deep.psd", RenderSceneObject::FormatPSD16, ImageFormat::RGBA16},
        {"/shot.tga", RenderSceneObject::FormatTGA, ImageFormat::BGRA8},
        {"/shot.jpg", RenderSceneObject::FormatJPEG, ImageFormat::BGRA8},
        {"/shot.pfm", RenderSceneObject::FormatPFM32, ImageFormat::RGBA_FLOAT32},
    };
    FinalRender final(scene.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FinalRenderOptions options = finalOptions(64, 48, c.format);
        // Asked for in every case, including formats that cannot keep alpha, such as JPEG and PFM;
        // the expected layout stays at four channels even there.
        options.transparency = true;
        std::string path = folder + c.file;
        RenderProgress progress;
        SmartReference<Image> image = final.renderToFile(path, options, rasterOptions(1), progress);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getFormat(), c.imageFormat);
        // The path is handed over as a variable that the render can rewrite; it must stay
        // untouched when the file could be written where it was asked for.
        EXPECT_EQ(path, folder + c.file);
        SmartReference<Image> back = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->getWidth(), 64u);
    }

    // The 16-bit image is encoded like the 8-bit one.
    {
        RenderProgress progress;
        SmartReference<Image> eight = final.render(finalOptions(64, 48), rasterOptions(1), progress);
        SmartReference<Image> sixteen =
            final.render(finalOptions(64, 48, RenderSceneObject::FormatPSD16), rasterOptions(1), progress);
        ASSERT_TRUE(eight && sixteen);
        const size_t centre = 24 * 64 + 32;
        const int red8 = eight->getData()[centre * 4 + 2];
        // Red is channel 0 in the 16-bit RGBA image but byte 2 in the 8-bit BGRA one. Full scale
        // is 65535 = 257 * 255, so dividing by 257 brings both to the same range: 51400
        // corresponds to 200. The tolerance of 2 covers rounding.
        const int red16 = reinterpret_cast<const uint16_t*>(sixteen->getData())[centre * 4];
        EXPECT_NEAR(red16 / 257.0, red8, 2.0);
    }

    // An extension that names no output format renders nothing.
    std::string tif = folder + "/shot.tif";
    FinalRenderOptions automatic = finalOptions(64, 48, RenderSceneObject::FormatAuto);
    RenderProgress progress;
    // The last error is cleared so that the text read below can only come from this attempt.
    Log::clearLastError();
    EXPECT_FALSE(final.renderToFile(tif, automatic, rasterOptions(1), progress));
    std::string last;
    Log::getLastError(last);
    EXPECT_EQ(last, "unable to determine output format from path");

    // A folder in the way of the file: the image goes to the output folder.
    const std::string blocked = folder + "/lqrender.png";
    ASSERT_TRUE(FileSystem::createFolder(blocked.c_str()));
    // The preference is global and later tests would inherit it. Only non-fatal expectations stand
    // between this line and the one that puts it back, so a failure cannot skip the restoring.
    const std::string saved = Preferences::Global.outputDirectory;
    Preferences::Global.outputDirectory = homeFolder("fallback");
    std::string path = blocked;
    EXPECT_TRUE(final.renderToFile(path, finalOptions(64, 48), rasterOptions(1), progress));
    // The file name is kept and only the folder changes, and the caller learns the new place
    // through the path variable.
    EXPECT_EQ(path, Preferences::Global.outputDirectory + "/lqrender.png");
    EXPECT_TRUE(FileSystem::fileExists(path.c_str()));
    Preferences::Global.outputDirectory = saved;
}

TEST_F(FinalRenderGpuTest, SequencesWriteNumberedFramesAndVideosAndRestoreTheFrame)
{
    const std::string folder = homeFolder("sequences");
    Timeline& timeline = *scene->timeline;
    timeline.fps = 24.0f;
    timeline.selectedStart = 0;
    timeline.selectedEnd = 2;
    // Frame 1 lies in the middle of the selected range 0 to 2, so ending on the first or the last
    // rendered frame would be noticed when the frame is checked afterwards.
    timeline.setCurrentFrame(1);
    FinalRender final(scene.get());
    RenderProgress progress;
    // Each frame reports itself in the log and in the progress row the caller named.
    Progress::open("Rendering Video...", true);
    Progress::push("Main - Final Composite");
    std::string logBefore;
    Log::getBuffer(logBefore, false);
    EXPECT_TRUE(final.renderSequence(folder + "/fr_seq.png", finalOptions(64, 48), rasterOptions(1), progress));
    ASSERT_NE(Progress::getPanel(), nullptr);
    const Progress::Panel& panel = *Progress::getPanel();
    // The render adds its count to the label of the row that was pushed above and leaves the last
    // count standing. The panel is read before pop and close take it away.
    EXPECT_EQ(panel.rows[panel.currentRow].label, "Main - Final Composite, frame 3/3");
    Progress::pop();
    Progress::close();
    std::string logAfter;
    Log::getBuffer(logAfter, false);
    // The cut is clamped to the new length, because substr throws when it starts beyond the end,
    // as it would if the log had become shorter.
    const std::string frameLines = logAfter.substr(std::min(logBefore.size(), logAfter.size()));
    // The count in the text starts at 1, while the timeline frame in brackets starts at 0.
    for (const char* line : {"rendering 3 frames to ", "frame 1/3 (timeline frame 0) rendered in ",
                             "frame 3/3 (timeline frame 2) rendered in "})
        EXPECT_NE(frameLines.find(line), std::string::npos) << line << "\n" << frameLines;
    // File names carry the timeline's frame numbers, padded to five digits. Both ends of the
    // selection are rendered, so 0 to 2 makes three files and no fourth.
    for (const char* frame : {"/fr_seq_00000.png", "/fr_seq_00001.png", "/fr_seq_00002.png"})
        EXPECT_TRUE(FileSystem::fileExists((folder + frame).c_str())) << frame;
    EXPECT_FALSE(FileSystem::fileExists((folder + "/fr_seq_00003.png").c_str()));
    EXPECT_EQ(timeline.currentFrame, 1u) << "the current frame comes back";

    // The lossless video's frames decode to the very pixels of the PNG frames.
    const std::string lossless = folder + "/fr_video_lossless.mp4";
    EXPECT_TRUE(final.renderSequence(lossless, finalOptions(64, 48, RenderSceneObject::FormatMP4Lossless),
                                     rasterOptions(1), progress));
    std::string raw;
    int status = -1;
    // Needs an ffmpeg program that can be started by name. It decodes the video to raw BGRA and
    // writes it to its standard output, which lands in raw.
    ASSERT_TRUE(ChildProcess::run({"ffmpeg", "-v", "error", "-i", lossless, "-f", "rawvideo", "-pix_fmt", "bgra", "-"},
                                  raw, status));
    ASSERT_EQ(status, 0);
    // Three frames of 64 x 48 pixels at 4 bytes come to 36864 bytes; the size is fixed first,
    // since the loop below indexes into the buffer without further checks.
    ASSERT_EQ(raw.size(), size_t(64 * 48 * 4 * 3));
    for (uint32_t f = 0; f < 3; ++f) {
        char name[32];
        std::snprintf(name, sizeof(name), "/fr_seq_%05u.png", f);
        SmartReference<Image> png = ImageLoader::readFile((folder + name).c_str());
        ASSERT_TRUE(png && png->getFormat() == ImageFormat::BGRA8);
        const size_t row = 64 * 4;
        for (uint32_t y = 0; y < 48; ++y) {
            // Images run bottom-up, video rows top-down; alpha is opaque in both.
            const uint8_t* video = reinterpret_cast<const uint8_t*>(raw.data()) + f * row * 48 + y * row;
            // The row order is asked of the image rather than assumed: with rows running
            // bottom-up, the video's row 0 is compared with image row 47.
            const uint8_t* image = png->getData() + (png->isTopDown() ? y : 47 - y) * row;
            ASSERT_EQ(std::memcmp(video, image, row), 0) << "frame " << f << " row " << y;
        }
    }

    // An odd width cannot be encoded: both texts, nothing rendered.
    const uint32_t before = Log::getBufferLength(true);
    EXPECT_FALSE(final.renderSequence(folder + "/odd.mp4", finalOptions(65, 48, RenderSceneObject::FormatMPEG4),
                                      rasterOptions(1), progress));
    const std::string errors = errorsSince(before);
    EXPECT_NE(errors.find("cannot export video. Try editing your video configuration. "), std::string::npos) << errors;
    EXPECT_NE(errors.find("Video resolution must be even. "), std::string::npos) << errors;
    // A refused video must leave the timeline where it was, just like a finished sequence.
    EXPECT_EQ(timeline.currentFrame, 1u);
}

// Out of GPU memory (a target above the device's largest allocation), the render starts
// again with tiles half as large; when tiles below 257 pixels still do not fit it gives
// up with an error and no image.
TEST_F(FinalRenderGpuTest, TilesAreHalvedUntilTheirTargetsFit)
{
    SmartReference<Image> uncapped = renderFinal(512, 512, 8192);
    ASSERT_TRUE(uncapped) << "uploads and pipelines are made before the cap";
    rux::Context& context = rux::Render::context();
    // Holds a reference to the context's limit together with its first value and writes that value
    // back on leaving the scope, also when an assertion ends the test early. Without it the tests
    // that follow on the same context would run under the last cap.
    struct LimitGuard {
        uint64_t& limit;
        uint64_t saved;
        ~LimitGuard() { limit = saved; }
    } guard{context.maxMemoryAllocationSize, context.maxMemoryAllocationSize};
    std::string log, errors;
    // Sets the limit, renders and keeps in log and errors just what this one render added, so each
    // call replaces the texts of the one before. The cap stays in force until the next call or
    // until the guard goes.
    auto renderCapped = [&](uint64_t cap, uint32_t width, uint32_t height, uint32_t tile) {
        context.maxMemoryAllocationSize = cap;
        const uint32_t logged = Log::getBufferLength(false), errored = Log::getBufferLength(true);
        SmartReference<Image> image = renderFinal(width, height, tile);
        Log::getBuffer(log, false);
        log = log.substr(logged);
        errors = errorsSince(errored);
        return image;
    };

    // A 512-pixel tile's raster targets (2.7 MB for its mip-mapped scratch colour) are
    // over the limit; 256-pixel tiles and the whole-image targets are not.
    SmartReference<Image> halved = renderCapped(2560 << 10, 512, 512, 512);
    ASSERT_TRUE(halved) << log;
    EXPECT_NE(log.find("reducing tile size to 256 and restarting render..."), std::string::npos) << log;
    // A retry that succeeds must not be reported as a failure.
    EXPECT_EQ(errors.find("out of memory when rendering a frame"), std::string::npos) << errors;
    EXPECT_GE(finalRenderPSNR(*uncapped, *halved), 40.0);

    // The driver's own refusal, below the limit (here of the post chain's first buffer,
    // which the render used to draw without and call a success), leaves the program
    // running and the picture right: what was refused is asked for again.
    rux::vulkanFailNextAllocation(VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // Passing the saved value lifts the cap again, so the one refusal arranged above is all that
    // stands in the way of this render.
    SmartReference<Image> refused = renderCapped(guard.saved, 512, 512, 512);
    ASSERT_TRUE(refused) << log << errors;
    EXPECT_NE(errors.find("VK_ERROR_OUT_OF_DEVICE_MEMORY"), std::string::npos) << errors;
    EXPECT_GE(finalRenderPSNR(*uncapped, *refused), 40.0);

    // Nothing fits: the raster tile edge goes 8192 ... 256, then the render gives up.
    EXPECT_FALSE(renderCapped(16 << 10, 300, 200, 8192));
    size_t at = 0;
    for (int size : {4096, 2048, 1024, 512, 256}) {
        const std::string line = "reducing tile size to " + std::to_string(size) + " and restarting render...";
        // Each search starts where the last line was found, so the reductions have to appear in
        // falling order and not just somewhere in the log.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("reducing tile size to 128"), std::string::npos) << log;
    EXPECT_NE(errors.find("out of memory when rendering a frame"), std::string::npos) << errors;
}

TEST_F(FinalRenderGpuTest, ACancelledRenderGivesNoImage)
{
    Progress::open("Rendering...", true);
    ASSERT_TRUE(Progress::getPanel());
    // Sets the flag that cancelling leaves behind, before the render starts. The panel is only
    // handed out as const, hence the cast.
    const_cast<Progress::Panel*>(Progress::getPanel())->cancelled = true;
    FinalRender final(scene.get());
    RenderProgress progress;
    SmartReference<Image> image;
    FinalRenderOptions options = finalOptions(64, 48);
    // Cancelling has a result of its own, so it is told apart from a lack of memory and must not
    // lead to another try.
    EXPECT_EQ(final.renderSceneWithRetry(image, options, rasterOptions(2), progress), FinalRender::Cancelled);
    EXPECT_FALSE(image);
    EXPECT_FALSE(final.render(options, rasterOptions(2), progress));
    // An open, cancelled panel would also stop the renders of later tests. The lines above use
    // non-fatal expectations, so this is always reached once the panel exists.
    Progress::close();
}

TEST_F(FinalRenderGpuTest, TheWatermarkDrawsOnlyInItsTopRightBox)
{
    // The list of guides is shared and not part of the fixture's scene, so it is reset below
    // before the first assertion.
    VPGuide::sceneGuides().emplace_back(new VPGuideWatermark());
    RenderSceneObject& render = *scene->render;
    render.watermarkSize = 0.25f;
    render.watermarkPosition[0] = 1.0f;  // right
    render.watermarkPosition[1] = 0.0f;  // top
    // Switches the render object's setting and the render's own option together; the scene stays
    // the same, which leaves the watermark as the sole difference between the two images.
    auto renderWith = [&](bool watermark) {
        render.watermarkEnabled = watermark;
        FinalRenderOptions options = finalOptions(128, 96);
        options.drawWatermark = watermark;
        RenderProgress progress;
        FinalRender final(scene.get());
        return final.render(options, rasterOptions(1), progress);
    };
    SmartReference<Image> off = renderWith(false);
    SmartReference<Image> on = renderWith(true);
    VPGuide::resetSceneGuides();
    ASSERT_TRUE(off && on);
    // The box: a quarter of the shorter side high at the top right; rows run bottom-up.
    const uint32_t boxHeight = 24, boxLeft = 128 - 2 * boxHeight - 8;
    uint32_t insideDiffers = 0, outsideDiffers = 0;
    for (uint32_t y = 0; y < 96; ++y)
        for (uint32_t x = 0; x < 128; ++x) {
            const size_t at = (size_t(y) * 128 + x) * 4;
            const bool differs = std::memcmp(off->getData() + at, on->getData() + at, 4) != 0;
            // Since rows run bottom-up, the top of the picture has the highest y: inside means y
            // from 72 and x from 72.
            const bool inside = y >= 96 - boxHeight && x >= boxLeft;
            (inside ? insideDiffers : outsideDiffers) += differs ? 1 : 0;
        }
    EXPECT_GT(insideDiffers, 50u) << "the watermark shows in its box";
    // Demanding not one changed byte outside also relies on two renders of the same scene being
    // equal to the bit.
    EXPECT_EQ(outsideDiffers, 0u) << "and nowhere else";
}

// A scene no viewport has drawn has gathered no backdrops yet: the render of a camera
// gathers those it sees.
TEST_F(FinalRenderGpuTest, ACameraRenderShowsTheBackdropsItSees)
{
    SmartReference<BackdropSceneObject> backdrop(new BackdropSceneObject(scene.get()));
    scene->addObject(backdrop);
    backdrop->backdrop.image = passtest::solidTextureResource(0, 255, 0);
    // States the starting point: if the backdrop were already gathered here, the test could not
    // show that the render does it.
    ASSERT_TRUE(scene->backdrops.empty());
    RenderSceneObject& render = *scene->render;
    render.imageOutput.width = 64;
    render.imageOutput.height = 48;
    render.imageOutput.samples = 1;
    render.renderOptions.renderer = 0;
    // The camera is passed by its id, and the size, sample count and renderer come from the render
    // object's settings made above.
    SmartReference<Image> image = RenderQueue::renderImageViewport(render, RenderQueue::ToImage, 0, false, nullptr,
                                                                   scene->camera->id, false, false);
    ASSERT_TRUE(image);
    // The near sphere covers the middle of the picture, so the backdrop is looked for in the
    // corner. The limits of 40 and 200 leave room for changes to the colour on its way to the
    // image.
    const uint8_t* corner = image->getData();  // BGRA
    EXPECT_LT(corner[0], 40);
    EXPECT_GT(corner[1], 200) << "the green backdrop fills the background";
    EXPECT_LT(corner[2], 40);
}

// A path-traced final render is denoised from the renderer's accumulation, guided by
// the first surfaces' albedo and normal; a tiled one first draws each tile's
// accumulations into the whole frame (a tile's overlap cut off). Both come out far
// closer to a converged picture than the samples were, and alike.
TEST_F(FinalRenderGpuTest, PathTracedRendersDenoiseTheirAccumulation)
{
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    // The objects belong to the scene that SetUp made, so they go before it is replaced. The sky
    // and both meshes are then added again in the same order to a scene that has the trace
    // backend.
    objects.clear();
    scene = new Scene(backend.get(), false);
    SmartReference<SkyBoxResource> sky(SkyBoxResource::create("data/sky/preview.lqsky"));
    ASSERT_TRUE(sky && scene->sky);
    scene->sky->setSkyBox(sky.get(), false);
    addFinalRenderMesh(finalRenderSphere(24, 16), 0.9f, 0.3f, 0.1f, vec4(0.0f, 0.0f, -4.0f, 1.0f), 1.0f);
    addFinalRenderMesh(finalRenderSphere(8, 6), 0.5f, 0.5f, 0.5f, vec4(0.0f, 0.0f, -40.0f, 1.0f), 20.0f);
    scene->update();
    // Tracing works from its own copy of the scene, which is brought up to date only after the
    // ordinary update has taken in the new objects.
    ASSERT_TRUE(scene->updateRayTracing(false, false));

    constexpr uint32_t W = 64, H = 48;
    // Everything but the sample count, the denoiser's mode and the tiling is fixed here. Mode 0
    // leaves the samples as they are and mode 1 denoises them. The tile edge goes into tileSize,
    // not into the rasterTileSize that the raster tests set.
    const auto traced = [&](int32_t samples, int32_t denoiseMode, uint32_t tile, uint32_t overlap) {
        FinalRenderOptions options = finalOptions(W, H);
        options.tileSize = tile;
        options.tileOverlap = overlap;
        SceneRenderOptions o;
        o.renderer = 2;
        o.raytraceAccumFrameCount = samples;
        o.raytraceReflectionBounceCount = 2;
        o.denoise.rayTraceDenoiseMode = denoiseMode;
        o.denoise.rayTraceDenoiseQuality = 2;
        o.denoise.rayTraceDenoiseStrength = 1.0f;
        RenderProgress progress;
        FinalRender final(scene.get());
        return final.render(options, o, progress);
    };
    // Gives the error in steps of an 8-bit channel, so lower is better, the reverse of the PSNR
    // used elsewhere.
    const auto rmse = [](const Image& a, const Image& b) {
        double squared = 0.0;
        for (uint64_t i = 0; i < a.getDataSize(); ++i) {
            const double d = double(a.getData()[i]) - double(b.getData()[i]);
            squared += d * d;
        }
        return std::sqrt(squared / double(a.getDataSize()));
    };
    const uint32_t errors = Log::getBufferLength(true);
    // Random noise falls with the square root of the sample count, so 256 samples carry about an
    // eighth of the noise of 4, which makes this image fit to serve as the reference.
    SmartReference<Image> converged = traced(256, 0, 8192, 0);
    SmartReference<Image> noisy = traced(4, 0, 8192, 0);
    SmartReference<Image> whole = traced(4, 1, 8192, 0);
    // 64 x 48 in tiles of 32 with an overlap of 6 makes two columns of 38 pixels and two rows of
    // 38 and 32 - 16 + 6 = 22, so there is a seam in both directions.
    SmartReference<Image> tiled = traced(4, 1, 32, 6);
    ASSERT_TRUE(converged && noisy && whole && tiled);
    EXPECT_EQ(errorsSince(errors), "");
    const double raw = rmse(*noisy, *converged), wholeError = rmse(*whole, *converged);
    const double tiledError = rmse(*tiled, *converged);
    // If the raw samples were already close to the reference, the factors of 3 below would prove
    // little.
    EXPECT_GT(raw, 2.0) << "four samples are visibly noisy";
    // Colour alone (no guides) takes the error down only about 2x here.
    EXPECT_LT(wholeError * 3.0, raw);
    EXPECT_LT(tiledError * 3.0, raw);
    // The added 1.0 keeps the limit from becoming too tight when the whole image's error is small:
    // an error of 2 allows the tiles just under 4.
    EXPECT_LT(tiledError, wholeError * 1.5 + 1.0) << "the tiles land where they belong";
}

// The render object passes a sub-mesh's change to the traceable mirror, which then
// traces that mesh anew; a change of an unknown sub-mesh changes nothing.
TEST_F(FinalRenderGpuTest, AMeshChangeMakesTheTraceableMirrorTraceTheMeshAnew)
{
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    // A scene of its own with a single small mesh, as the fixture's scene was made without this
    // backend. The backend is declared first and so outlives it.
    SmartReference<Scene> traced(new Scene(backend.get(), false));
    ASSERT_NE(traced->render, nullptr);
    SmartReference<Mesh> mesh = finalRenderSphere(6, 4);
    SmartReference<MeshSceneObject> object(new MeshSceneObject(traced.get()));
    traced->addObject(object);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(traced.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    traced->update();
    ASSERT_TRUE(traced->updateRayTracing(false, false));
    TraceableScene* mirror = traced->getTraceableScene();
    ASSERT_NE(mirror, nullptr);
    // Taken after the mirror has been built, as the count that both events are measured against.
    const size_t meshes = mirror->meshCount();
    ASSERT_GE(meshes, 1u);

    // An id 1000 above the sub-mesh's own belongs to nothing added here, so the mirror has no
    // entry to drop.
    const EventMeshChange unknown(sub->id + 1000, false);
    traced->render->handleEvent(&unknown);
    EXPECT_EQ(mirror->meshCount(), meshes);
    const EventMeshChange changed(sub->id, false);
    traced->render->handleEvent(&changed);
    // The event by itself only removes the mesh from the mirror; it comes back with the next
    // updateRayTracing, which the last check confirms.
    EXPECT_EQ(mirror->meshCount(), meshes - 1);
    ASSERT_TRUE(traced->updateRayTracing(false, false));
    EXPECT_EQ(mirror->meshCount(), meshes);
    // The object and sub-mesh references are given up before the scene they were created for, and
    // the shader cache is cleared after the scene.
    object = nullptr;
    sub = nullptr;
    traced = nullptr;
    Resource::clearCache(ShaderResource::kType);
}

}  // namespace
}  // namespace qorv
