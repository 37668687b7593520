/*
 * Draws previews on a real device and compares single pixels, then runs library imports and loads
 * and compares the files, log messages and layers they leave. The fixture owns a folder under
 * XDG_DATA_HOME where cases write their source pictures and models. Cases that import also hold a
 * LibraryImportScope, which makes a library over temporary folders the program's main one for as
 * long as it lives. Errors are read back from the global log, which importErrorOf clears before
 * the call it watches. Several cases set process-wide hooks or the selected project to local
 * objects, so these have to be reset before the case ends.
 */
#include "library/ui/LibraryPreviews.h"

#include "library/Library.h"
#include "library/LibraryHelper.h"
#include "library/LibraryTestFolders.h"
#include "library/ui/LibraryImports.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryLoad.h"
#include "library/ui/LibrarySmartLayers.h"
#include "effects/EffectFactory.h"
#include "material/editor/MaterialPreviewer.h"
#include "material/editor/SmartProjectPreview.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/DragPayloadLayers.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/SmartMaterial.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "render/SkyBoxResource.h"

#include "core/Log.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "core/TarTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;

using PreviewColor = std::array<int, 3>;

// One device for every case of the program; the shaders they compiled go with the suite.
class LibraryPreviewGpuTest : public test::PreviewerGpuTest {
protected:
    void SetUp() override
    {
        // The qualified call goes straight to GpuTest, so a set-up added by PreviewerGpuTest would
        // not run. MissingImagesAndNoSkyGiveNoPreview needs that: it expects no material previewer
        // to be installed.
        rux::test::GpuTest::SetUp();
        // A skip in the base set-up returns only from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        const char* data = std::getenv("XDG_DATA_HOME");
        // Checked before the string is built, since a std::string made from a null pointer is
        // undefined behaviour.
        ASSERT_TRUE(data && *data);
        // The trailing slash lets cases append a bare file name. The folder is shared by the
        // cases, so two of them writing the same name would use the same file.
        mFolder = std::string(data) + "/previews/";
        fs::create_directories(mFolder);
    }

    // A BGRA8 picture whose colour at (x, y), rows top first, comes from colorAt.
    std::string writePreviewSource(const std::string& name, uint32_t width, uint32_t height,
                                   const std::function<PreviewColor(uint32_t, uint32_t)>& colorAt)
    {
        SmartReference<Image> picture(Image::create(ImageDesc(width, height, ImageFormat::BGRA8)));
        // EXPECT plus a return instead of ASSERT, because ASSERT can only be used in a function
        // returning void.
        EXPECT_TRUE(picture);
        if (!picture)
            return "";
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const PreviewColor c = colorAt(x, y);
                // Rows are taken as packed, four bytes per pixel: at width 32, pixel (4, 1) starts
                // at byte (32 + 4) * 4 = 144.
                uint8_t* p = picture->getData() + (size_t(y) * width + x) * 4;
                // Colours are given as red, green, blue but stored blue first: {200, 120, 60}
                // becomes the bytes 60, 120, 200, 255.
                p[0] = uint8_t(c[2]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[0]), p[3] = 255;
            }
        const std::string path = mFolder + name;
        EXPECT_TRUE(ImageLoader::writeFile(picture.get(), path.c_str())) << path;
        return path;
    }

    // The preview's colour at (x, y), rows top first (RGBA8).
    static PreviewColor previewPixel(const Image& image, uint32_t x, uint32_t y)
    {
        // The red byte comes first here, unlike in the written sources. In a 64 wide preview,
        // pixel (16, 12) starts at byte (12 * 64 + 16) * 4 = 3136.
        const uint8_t* p = image.getData() + (size_t(y) * image.getDesc().width + x) * 4;
        return {p[0], p[1], p[2]};
    }

    // Channels are compared one by one with non-fatal checks, so one wrong pixel does not hide the
    // ones after it.
    static void expectNear(const PreviewColor& got, const PreviewColor& want, int tolerance, const char* what)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[size_t(c)], want[size_t(c)], tolerance)
                << what << " channel " << c << ": " << got[0] << "," << got[1] << "," << got[2];
    }

    std::string mFolder;
};

constexpr PreviewColor kPreviewRed{255, 0, 0}, kPreviewGreen{0, 255, 0}, kPreviewBlue{0, 0, 255};

TEST_F(LibraryPreviewGpuTest, FrameStripShowsItsFirstFrameUprightAndAPlainImageWhole)
{
    // Eight frames of 4 x 8: the first red over green, the rest blue.
    const auto strip = [](uint32_t x, uint32_t y) {
        // Source x 0 to 3 is the first frame, split at row 4. Blue starts at x 4, so blue in a
        // strip preview means that later frames leaked in.
        return x >= 4 ? kPreviewBlue : (y < 4 ? kPreviewRed : kPreviewGreen);
    };
    // Both files hold the same pixels. Only the _8x in the name differs, so the name alone has to
    // make the first a strip.
    const std::string stripPath = writePreviewSource("Dots_8x.png", 32, 8, strip);
    const std::string wholePath = writePreviewSource("Dots.png", 32, 8, strip);
    // Gives the output a known value, so the check after the draw can tell whether it was put
    // back.
    rux::Render::setOutput(nullptr);

    SmartReference<Image> first = createTexturePreview(stripPath, 64, 64);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getDesc().width, 64u);
    EXPECT_EQ(first->getDesc().height, 64u);
    EXPECT_EQ(rux::Render::getOutput(), nullptr) << "the current output is put back";
    // The 4 x 8 frame fills 64 x 64, so one source pixel covers 16 x 8 preview pixels. (16, 12)
    // falls in source row 1, which is red, and (16, 52) in row 6, which is green; the colour edge
    // is at preview row 32. Had the whole strip been stretched, x 48 would read source column 24,
    // which is blue.
    expectNear(previewPixel(*first, 16, 12), kPreviewRed, 8, "strip top left");
    expectNear(previewPixel(*first, 48, 12), kPreviewRed, 8, "strip top right");
    expectNear(previewPixel(*first, 16, 52), kPreviewGreen, 8, "strip bottom left");
    expectNear(previewPixel(*first, 48, 52), kPreviewGreen, 8, "strip bottom right");

    SmartReference<Image> whole = createTexturePreview(wholePath, 64, 64);
    ASSERT_TRUE(whole);
    // Here 32 columns fill 64, two preview pixels each, so red covers only x 0 to 15. (2, 12)
    // reads source (1, 1), which is red, and (40, 32) reads column 20, which is blue.
    expectNear(previewPixel(*whole, 2, 12), kPreviewRed, 8, "whole top left");
    expectNear(previewPixel(*whole, 40, 32), kPreviewBlue, 8, "whole right");

    // A one-channel picture is gray, not red.
    SmartReference<Image> single(Image::create(ImageDesc(8, 8, ImageFormat::R8)));
    ASSERT_TRUE(single);
    // Fills by data size and not by width times height, so padding at the row ends would be
    // covered too.
    std::fill(single->getData(), single->getData() + single->getDataSize(), uint8_t(160));
    const std::string grayPath = mFolder + "Gray.png";
    ASSERT_TRUE(ImageLoader::writeFile(single.get(), grayPath.c_str()));
    SmartReference<Image> gray = createTexturePreview(grayPath, 64, 64);
    ASSERT_TRUE(gray);
    const PreviewColor g = previewPixel(*gray, 32, 32);
    // Equal channels alone would also pass for a black picture, so a minimum level is asked first.
    // The exact gray is left open and the other channels are compared with red.
    EXPECT_GT(g[0], 60);
    expectNear(g, PreviewColor{g[0], g[0], g[0]}, 2, "one channel");
}

TEST_F(LibraryPreviewGpuTest, MissingImagesAndNoSkyGiveNoPreview)
{
    // Drops errors from earlier cases, so the message read below can only come from this call.
    Log::clearLastError();
    const std::string missing = mFolder + "missing.png";
    EXPECT_FALSE(createTexturePreview(missing, 64, 64));
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("unable to load texture: (" + missing + ")"), std::string::npos) << error;
    // The picture itself is valid, so the null result has to come from the zero width.
    EXPECT_FALSE(createTexturePreview(writePreviewSource("Sized.png", 4, 4, [](uint32_t, uint32_t) {
                                          return kPreviewRed;
                                      }),
                                      0, 64));
    EXPECT_FALSE(skyTextureToThumbnail(nullptr, 64, 64, 1.0f));
    EXPECT_FALSE(generateSkyboxPreviewFromImage(missing, 64, 64));
    EXPECT_FALSE(createSkyPreview(nullptr, 64, 64));
    // Materials render through the material editor's previewer, which is not installed here.
    EXPECT_FALSE(createMaterialPreview(SmartReference<Material>(new Material()), 64, 64));
}

TEST_F(LibraryPreviewGpuTest, PanoramaAndItsCrossGiveMatchingSkyPreviews)
{
    const PreviewColor sky{200, 120, 60};
    const auto plain = [&](uint32_t, uint32_t) { return sky; };
    // The shape decides how the file is read: 64 x 32 is 2:1 and so a panorama, while 48 x 64 is
    // 3:4 and so a cross that becomes a cube map. With one colour everywhere, both paths have to
    // end in the same preview.
    SmartReference<Image> panorama = generateSkyboxPreviewFromImage(writePreviewSource("Sky.png", 64, 32, plain), 64, 64);
    SmartReference<Image> cross = generateSkyboxPreviewFromImage(writePreviewSource("Cross.png", 48, 64, plain), 64, 64);
    ASSERT_TRUE(panorama);
    ASSERT_TRUE(cross);
    EXPECT_EQ(rux::Render::getShader(), nullptr) << "no shader stays bound after a sky preview";
    const PreviewColor reference = previewPixel(*panorama, 32, 32);
    // A bright sky, not black and not clipped white.
    EXPECT_GT(reference[0], reference[2] + 20);
    EXPECT_LT(reference[0], 255);
    // The nine points include spots near the corners. The sphere is mapped to the full square, so
    // they show sky and not background.
    for (uint32_t y : {4u, 32u, 60u})
        for (uint32_t x : {4u, 32u, 60u}) {
            expectNear(previewPixel(*panorama, x, y), reference, 2, "panorama");
            expectNear(previewPixel(*cross, x, y), reference, 2, "cross");
        }

    // The sky's upper half is at the top of the preview, the ground's at the bottom.
    SmartReference<Image> upright = generateSkyboxPreviewFromImage(
        writePreviewSource("Horizon.png", 64, 32, [](uint32_t, uint32_t y) { return y < 16 ? kPreviewBlue : kPreviewGreen; }),
        64, 64);
    ASSERT_TRUE(upright);
    // Rows 8 and 56 lie equally far from the horizon at the middle. Only the leading channel is
    // compared, as the brightness of the two colours is not fixed.
    const PreviewColor top = previewPixel(*upright, 32, 8), bottom = previewPixel(*upright, 32, 56);
    EXPECT_GT(top[2], top[1]) << "top " << top[0] << "," << top[1] << "," << top[2];
    EXPECT_GT(bottom[1], bottom[2]) << "bottom " << bottom[0] << "," << bottom[1] << "," << bottom[2];
}

// The last error logged while f ran ("" when none).
std::string importErrorOf(const std::function<void()>& f)
{
    // Without this, an older error would be returned as if f had logged it.
    Log::clearLastError();
    f();
    std::string error;
    Log::getLastError(error);
    return error;
}

// The program's library over this test's own folders while it lives.
class LibraryImportScope {
public:
    LibraryImportScope() : mFolders("imports")
    {
        Library::boot(false);
        Library::setServiceHost("");
        mLibrary.buildIndex();
        // Comes last, so the library is already indexed when other code can first reach it through
        // the main pointer.
        Library::setMain(&mLibrary);
    }
    // The destructor body runs before the members are destroyed, so the main pointer is cleared
    // while mLibrary still exists.
    ~LibraryImportScope() { Library::setMain(nullptr); }
    // The main pointer holds the address of this object's mLibrary; a copy would clear that
    // pointer on its own destruction.
    LibraryImportScope(const LibraryImportScope&) = delete;
    LibraryImportScope& operator=(const LibraryImportScope&) = delete;

    std::string user() const { return mFolders.root() + "/userlibrary/"; }
    Library& library() { return mLibrary; }

private:
    // Declared before mLibrary, so the folders are created before the library and destroyed after
    // it.
    test::LibraryTestFolders mFolders;
    Library mLibrary;
};

TEST_F(LibraryPreviewGpuTest, SkiesBecomeUserAssetsWithDrawnPreviews)
{
    LibraryImportScope scope;
    const std::string user = scope.user();

    // An image taken as a sky: a sky file is written, the picture is not copied.
    ImportAssetData image;
    image.path = writePreviewSource("Evening.png", 64, 32, [](uint32_t, uint32_t) { return PreviewColor{200, 120, 60}; });
    // Selects the picture path: the drawn sky is stored as a .lqsky file. The second import leaves
    // the flag at its default, because its source is already a sky file.
    image.importAsSkybox = true;
    image.details.name = "Dusk";
    image.details.assetFolder = "Skies";
    EXPECT_EQ(importErrorOf([&] { importLibrarySkyBox(image); }), "");
    const std::string dusk = user + "Skies/Dusk/";
    EXPECT_TRUE(fs::is_regular_file(dusk + "contents/Dusk.lqsky"));
    EXPECT_FALSE(fs::exists(dusk + "contents/Dusk.png"));
    SmartReference<Image> duskPreview = ImageLoader::readFile((dusk + "preview256.png").c_str());
    ASSERT_TRUE(duskPreview);
    EXPECT_EQ(duskPreview->getWidth(), 256u);

    // The sky file it wrote imports again; its preview comes from the sky's cube map and
    // shows the same colour.
    ImportAssetData skyFile;
    // Reads what the first import wrote, so this half depends on the first one having succeeded.
    skyFile.path = dusk + "contents/Dusk.lqsky";
    skyFile.details.name = "Dawn";
    skyFile.details.assetFolder = "Skies";
    EXPECT_EQ(importErrorOf([&] { importLibrarySkyBox(skyFile); }), "");
    const std::string dawn = user + "Skies/Dawn/";
    EXPECT_TRUE(fs::is_regular_file(dawn + "contents/Dawn.lqsky"));
    SmartReference<Image> dawnPreview = ImageLoader::readFile((dawn + "preview256.png").c_str());
    ASSERT_TRUE(dawnPreview);
    // Fatal, because the centre lookup below uses the fixed position (128, 128).
    ASSERT_EQ(dawnPreview->getWidth(), 256u);
    const auto center = [](const Image& picture) {
        const uint8_t* p = picture.getData() + (size_t(128) * picture.getWidth() + 128) * 4;
        return PreviewColor{p[0], p[1], p[2]};
    };
    // The colours are compared as raw bytes, which means something only if both pictures have the
    // same channel order.
    EXPECT_EQ(duskPreview->getFormat(), dawnPreview->getFormat());
    expectNear(center(*dawnPreview), center(*duskPreview), 3, "sky file against its image");

    // Files that make no sky and no model: logged, nothing written.
    ImportAssetData broken = image;
    // The copy keeps importAsSkybox set, so the text file is tried as a picture and fails there.
    broken.path = mFolder + "notes.txt";
    tartest::writeFile(broken.path, "not a sky");
    broken.details.name = "Broken";
    EXPECT_EQ(importErrorOf([&] { importLibrarySkyBox(broken); }), "unable to create skybox (" + broken.path + ")");
    EXPECT_FALSE(fs::exists(user + "Skies/Broken"));
}

// Its own case: the model preview starts the scene renderer, the costliest part here.
TEST_F(LibraryPreviewGpuTest, UsdModelsBecomeUserAssetsUnderTheirOwnExtension)
{
    LibraryImportScope scope;
    const std::string user = scope.user();

    // A USD model: copied under the asset's name with its own extension.
    ImportAssetData model;
    model.path = mFolder + "box.usda";
    // A single square face: one face of four corners over four points, enough to have something to
    // draw.
    tartest::writeFile(model.path, "#usda 1.0\ndef Mesh \"Box\" {\n int[] faceVertexCounts = [4]\n"
                                   " int[] faceVertexIndices = [0, 1, 2, 3]\n"
                                   " point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]\n}\n");
    model.details.name = "Crate";
    model.details.assetFolder = "Objects";
    EXPECT_EQ(importErrorOf([&] { importLibraryUsdObject(model, 1); }), "");
    const std::string crate = user + "Objects/Crate/";
    EXPECT_TRUE(fs::is_regular_file(crate + "contents/Crate.usda"));
    EXPECT_TRUE(fs::is_regular_file(crate + "preview1024.png"));
    ASSERT_TRUE(scope.library().getTree());
    // The test does not rebuild the index after the import, so finding the node shows that the
    // import itself added it to the tree.
    const Library::Node* node = scope.library().getTree()->getNodeFromPath("Objects/Crate", true);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->extension, ".usda");

    ImportAssetData notUsd = model;
    // The extension is that of a valid model, so the refusal has to come from reading the content.
    notUsd.path = mFolder + "bad.usda";
    tartest::writeFile(notUsd.path, "this is no usd layer");
    notUsd.details.name = "Bad";
    EXPECT_EQ(importErrorOf([&] { importLibraryUsdObject(notUsd, 1); }), "Invalid USD file, unable to open.");
    EXPECT_FALSE(fs::exists(user + "Objects/Bad"));
}

// Smart layer files become assets of the kind their folder names, whatever their
// extension, and a smart material asset loads into the selected project as new layers.
TEST_F(LibraryPreviewGpuTest, SmartLayersBecomeUserAssetsOfTheirFoldersKind)
{
    LibraryImportScope scope;
    const std::string user = scope.user();
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<SceneObject> holder(new MeshSceneObject(scene.get()));
    LayerProject project;
    // The project holds a plain pointer. The holder is declared before the project and so outlives
    // it.
    project.owner = holder.get();
    // 0x406 sets bits 1, 2 and 10. The root layer gets the same mask as the project.
    project.channels = ChannelBitmask(0x406u);
    project.getRootLayer()->channels = project.channels;
    // The local reference ends with the call, so the returned pointer is valid only while the
    // layer tree keeps the layer.
    auto addLayer = [&](const char* name, Layer* parent, bool asMask) {
        SmartReference<Layer> layer(new Layer());
        layer->name = name;
        layer->effect = SmartReference<LayerEffect>(new testing::RecordingEffect(kEffectTypeFill));
        layer->effect->setOwner(layer.get());
        if (asMask)
            parent->addMaskChild(layer, nullptr);
        else
            parent->addColorChild(layer, nullptr);
        return layer.get();
    };
    Layer* fill = addLayer("Fill", project.getRootLayer(), false);
    Layer* masked = addLayer("Masked", project.getRootLayer(), false);
    addLayer("Grime", masked, true);
    project.clearSelection();
    project.select(fill);
    // The flag picks what is taken from the selected layer: false the layer itself, true its mask
    // stack. That is why Fill is exported as rust and Masked, whose mask child is Grime, as grime.
    SmartMaterial::SmartProject material = SmartMaterial::isolateSmartLayers(&project, false);
    // The folder is passed without its trailing slash. The extension is added by the export; the
    // table below expects rust.smartmat and grime.smartmask.
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(material, mFolder.substr(0, mFolder.size() - 1), "rust"));
    project.clearSelection();
    project.select(masked);
    SmartMaterial::SmartProject mask = SmartMaterial::isolateSmartLayers(&project, true);
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(mask, mFolder.substr(0, mFolder.size() - 1), "grime"));

    tartest::writeFile(mFolder + "notes.smartmat", "no layers in here");
    // Each row pairs a source file with a target folder. The same rust.smartmat succeeds under
    // Smart Materials and is refused under Textures, so the folder decides, while the third row
    // shows that the content picks the stored extension.
    const struct {
        const char* file;
        const char* folder;
        const char* name;
        const char* written;  // below the user folder; null: no asset
    } cases[] = {
        {"rust.smartmat", "Smart Materials", "Rust", "Smart Materials/Rust/contents/Rust.smartmat"},
        {"grime.smartmask", "Smart Masks", "Grime", "Smart Masks/Grime/contents/Grime.smartmask"},
        // Read as a smart material, it holds only a mask stack: stored as the smart mask it is.
        {"grime.smartmask", "Smart Materials", "Taken", "Smart Materials/Taken/contents/Taken.smartmask"},
        {"rust.smartmat", "Textures", "Elsewhere", nullptr},
        {"notes.smartmat", "Smart Materials", "Notes", nullptr},
        {"missing.smartmat", "Smart Materials", "Missing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportAssetData data;
        data.path = mFolder + c.file;
        data.details.name = c.name;
        data.details.assetFolder = c.folder;
        const std::string error = importErrorOf([&] { importLibrarySmartLayer(data); });
        if (c.written) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(fs::is_regular_file(user + c.written));
        } else {
            EXPECT_EQ(error, "unable to create smart layer (" + data.path + ")");
            // A refused file must not leave an empty asset folder behind either.
            EXPECT_FALSE(fs::exists(user + c.folder + "/" + c.name));
        }
    }

    // Layers dragged from a layer stack onto the tiles: the project's selected smart
    // layers, named in the create-asset window (here its headless stand-in).
    LibraryHelper::setConfirmFunction([](int type, std::string& name) {
        // The handler first sees the proposed name, then replaces it. The new name becomes both
        // the asset folder and the file name checked below.
        EXPECT_EQ(type, int(Library::AssetType::SmartMaterial));
        EXPECT_EQ(name, "Smart Material");
        name = "Dragged";
        return true;
    });
    project.clearSelection();
    project.select(fill);
    SmartReference<DragPayloadLayers> dragged(new DragPayloadLayers());
    dragged->project = &project;
    dragged->layers.push_back(SmartReference<Layer>(fill));
    SmartReference<LibraryItemWindow> pane(new LibraryItemWindow(nullptr));
    // A payload with no project or layers set is refused, while the filled one after it is
    // accepted.
    EXPECT_FALSE(pane->dragDropped(0, 0, SmartReference<DragPayload>(new DragPayloadLayers())));
    EXPECT_TRUE(pane->dragDropped(0, 0, SmartReference<DragPayload>(dragged.get())));
    LibraryHelper::setConfirmFunction(nullptr);
    EXPECT_TRUE(fs::is_regular_file(user + "Smart Materials/Dragged/contents/Dragged.smartmat"));

    Library::Node* rust = scope.library().getTree()->getNodeFromPath("Smart Materials/Rust", true);
    ASSERT_TRUE(rust);
    EXPECT_EQ(rust->type, Library::AssetType::SmartMaterial);
    // A global pointer to a local project. It is cleared right after the load, before the checks,
    // so it cannot outlive the project.
    LayerProject::selected = &project;
    project.clearSelection();
    project.select(fill);
    const size_t before = project.getRootLayer()->colorChildren.size();
    // Discards the hint left by earlier steps, so the one read after the load belongs to the load.
    History::getAndClearHint();
    // Non-fatal on purpose of order: a fatal check would return before the selected project is
    // cleared on the next line.
    EXPECT_TRUE(LibraryLoad::load(rust));
    LayerProject::selected = nullptr;
    EXPECT_EQ(project.getRootLayer()->colorChildren.size(), before + 1);
    EXPECT_EQ(History::getAndClearHint(), "Add Smart Material: Rust");
}

// A smart material saved to the library keeps the smart project's thumbnails as its
// previews: the preview shape on a clear background, at both sizes. One render each:
// the shape and its clear corners are what is checked, not the smoothing.
TEST_F(LibraryPreviewGpuTest, ASmartMaterialAssetKeepsTheSmartProjectsThumbnails)
{
    LibraryImportScope scope;
    // The setter returns the previous count, which is kept and put back after the save.
    const int32_t samples = MaterialPreviewer::setSampleCount(1);
    // Swaps in an empty factory and keeps the previous one, so that registerEffectServices starts
    // from a known state.
    LayerEffectFactory previousEffects = setLayerEffectFactory(LayerEffectFactory());
    registerEffectServices();
    SmartMaterial::makePreview = &makeSmartProjectPreview;
    Compositor::setFactory(&GraphCompositor::create);
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<SceneObject> holder(new MeshSceneObject(scene.get()));
    LayerProject project;
    project.owner = holder.get();
    // Only bit 2 is set, the same channel that receives the colour below.
    project.channels = ChannelBitmask(1u << 2);
    project.getRootLayer()->channels = project.channels;
    SmartReference<Layer> layer = project.createLayer(kEffectTypeFill);
    ASSERT_TRUE(layer && layer->effect);
    layer->effect->setColor(2, vec4(0.8f, 0.3f, 0.1f, 1.0f));
    project.getRootLayer()->addColorChild(layer, nullptr);
    project.select(layer.get());

    Library::UserAssetDetails details;
    details.name = "Rusty";
    details.assetFolder = "Smart Materials";
    // The result is kept and asserted only after the hooks are put back, because a failing ASSERT
    // leaves the case at once.
    const bool saved = LibrarySmartLayers::addKindToLibrary(&project, false, &details);
    SmartMaterial::makePreview = nullptr;
    Compositor::setFactory(nullptr);
    setLayerEffectFactory(std::move(previousEffects));
    MaterialPreviewer::setSampleCount(samples);
    ASSERT_TRUE(saved);
    const std::string folder = scope.user() + "Smart Materials/Rusty/";
    EXPECT_TRUE(fs::is_regular_file(folder + "contents/Rusty.smartmat"));
    for (const uint32_t side : {256u, 1024u}) {
        SCOPED_TRACE(side);
        SmartReference<Image> preview =
            ImageLoader::readFile((folder + "preview" + std::to_string(side) + ".png").c_str());
        ASSERT_TRUE(preview);
        ASSERT_EQ(preview->getWidth(), side);
        ASSERT_EQ(preview->getHeight(), side);
        const auto alphaAt = [&](uint32_t x, uint32_t y) {
            // Steps by the row size and reads byte 3 of the pixel, its alpha.
            return preview->getData()[size_t(y) * preview->getRowSize() + size_t(x) * 4 + 3];
        };
        EXPECT_EQ(alphaAt(0, 0), 0);
        EXPECT_EQ(alphaAt(side - 1, side - 1), 0);
        EXPECT_EQ(alphaAt(side / 2, side / 2), 255) << "the shape covers the centre";
    }
}

// With a texture project selected, opening a material asset makes it a fill layer of
// the project (its material joins the project's scene); a file that is no material adds
// nothing and says why.
TEST_F(LibraryPreviewGpuTest, AMaterialAssetBecomesAFillLayerOfTheSelectedProject)
{
    LibraryImportScope scope;
    const std::string user = scope.user();
    for (const char* name : {"Oak", "Broken"}) {
        const std::string folder = user + "Materials/" + name + "/";
        tartest::writeFile(folder + "info.json", std::string("{\"name\":\"") + name +
                                                     "\",\"type\":\"material\",\"extension\":\".lqmat\"}");
        tartest::writeFile(folder + "preview256.png", "preview");
        // Both assets share the type and extension and differ only in content, so the failure of
        // Broken can only come from reading the file.
        tartest::writeFile(folder + "contents/" + name + ".lqmat",
                           std::string(name) == "Oak" ? MaterialSet::getDefaultMaterial() : "no material");
    }
    // The scope built its index before these folders were written, so it has to be built again for
    // the nodes to be found.
    scope.library().buildIndex();
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<SceneObject> holder(new MeshSceneObject(scene.get()));
    LayerProject project;
    project.owner = holder.get();
    LayerProject::selected = &project;

    Library::Node* oak = scope.library().getTree()->getNodeFromPath("Materials/Oak", true);
    ASSERT_TRUE(oak);
    History::getAndClearHint();
    EXPECT_EQ(importErrorOf([&] { EXPECT_TRUE(LibraryLoad::load(oak)); }), "");
    EXPECT_EQ(History::getAndClearHint(), "Add Fill Layer: Oak");
    // Fatal, because the next line reads element 0.
    ASSERT_EQ(project.getRootLayer()->colorChildren.size(), 1u);
    EXPECT_EQ(project.getRootLayer()->colorChildren[0]->name, "Oak");
    EXPECT_TRUE(scene->materials.get("Oak"));
    // Asked again (a second drop), the scene's own material is taken, not read again.
    const size_t materials = scene->materials.size();
    std::string oakPath;
    ASSERT_TRUE(LibraryHelper::getLoadPath(oak, oakPath));
    // Compares pointers and then the count: an equal material read again from the file would fail
    // the first check.
    EXPECT_EQ(LibraryLoad::sceneMaterial(*scene, oakPath, "Oak").get(), scene->materials.get("Oak"));
    EXPECT_EQ(scene->materials.size(), materials);

    Library::Node* broken = scope.library().getTree()->getNodeFromPath("Materials/Broken", true);
    ASSERT_TRUE(broken);
    // Starts as true, so the false expected below has to come from the load.
    bool loaded = true;
    const std::string error = importErrorOf([&] { loaded = LibraryLoad::load(broken); });
    LayerProject::selected = nullptr;
    EXPECT_FALSE(loaded);
    EXPECT_NE(error.find("unable to load material"), std::string::npos) << error;
    // Still the one layer from Oak: the failed load added none.
    EXPECT_EQ(project.getRootLayer()->colorChildren.size(), 1u);
}

}  // namespace
}  // namespace qorv
