// Library assets and the editor's scene, on headless frames with the device: a sky dropped
// on the 3D viewport reaches the library's loader through the scene's command and the
// editor's scene takes the sky the user library holds; a material file imported through
// the scene becomes a user asset with its textures.
#include "library/ui/LibraryImports.h"
#include "library/ui/LibraryLoad.h"
#include "library/LibraryHelper.h"
#include "library/ui/CreateAssetWindow.h"
#include "library/ui/LibraryEntry.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryWindow.h"
#include "material/DragPayloadMaterial.h"
#include "gui/GUIRect.h"

#include "core/FileSystem.h"
#include "core/Resource.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/FrameBacking.h"
#include "scene/MaterialWindow.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include <fstream>
#include <sstream>
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"
#include "gui/DragDrop.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "library/Library.h"
#include "render/SkyBoxResource.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/ViewportScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

// One packed R11G11B10 float texel as red, green and blue.
void dropViewportTexel(const uint8_t* texel, float rgb[3])
{
    uint32_t packed = 0;
    std::memcpy(&packed, texel, 4);
    const auto unpack = [](uint32_t bits, int mantissaBits) {
        const uint32_t mantissa = bits & ((1u << mantissaBits) - 1u), exponent = bits >> mantissaBits;
        if (exponent == 0)
            return std::ldexp(float(mantissa), -14 - mantissaBits);
        return std::ldexp(1.0f + float(mantissa) / float(1u << mantissaBits), int(exponent) - 15);
    };
    rgb[0] = unpack(packed & 0x7FFu, 6);
    rgb[1] = unpack((packed >> 11) & 0x7FFu, 6);
    rgb[2] = unpack(packed >> 22, 5);
}

class LibraryViewportDropTest : public test::GpuEditorTest {
protected:
    // One tick as the program runs it for a viewport, then its presented picture: the
    // backing's main colour as bytes, rows packed.
    std::vector<uint8_t> tickAndRead(ViewportScene& view)
    {
        ++mFrame;
        view.animateSelf();
        view.update(mFrame);
        view.renderScene();
        FrameBacking* backing = view.getFrameBacking();
        EXPECT_NE(backing, nullptr);
        if (!backing)
            return {};
        rux::Texture& color = backing->mainColor;
        const rux::TextureDesc& d = color.getDesc();
        mFormat = d.format;
        const size_t row = size_t(d.width) * rux::TextureDesc::getPixelFormatBitSize(d.format) / 8;
        std::vector<uint8_t> bytes(row * d.height);
        const rux::MappedTexture m = color.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return {};
        for (uint32_t y = 0; y < d.height; ++y)
            std::memcpy(&bytes[row * y], static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * y, row);
        color.unmap();
        return bytes;
    }

    uint64_t mFrame = 0;
    uint8_t mFormat = 0;
};

TEST_F(LibraryViewportDropTest, ASkyDroppedOnTheViewportBecomesTheScenesSky)
{
    Library* library = Library::get();
    ASSERT_TRUE(library) << "the editor owns the program's library";
    // The program boots the library folders at start; this test's are below its own home.
    Library::boot(false);
    Library::setServiceHost("");
    library->buildIndex();

    // A user sky asset made from a picture, as the import window makes it.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::string picture = std::string(data) + "/dropsource/Evening.png";
    std::filesystem::create_directories(std::string(data) + "/dropsource");
    SmartReference<Image> evening(Image::create(ImageDesc(64, 32, ImageFormat::BGRA8)));
    ASSERT_TRUE(evening);
    for (uint64_t i = 0; i + 3 < evening->getDataSize(); i += 4) {
        uint8_t* p = evening->getData() + i;
        p[0] = 60, p[1] = 120, p[2] = 200, p[3] = 255;
    }
    ASSERT_TRUE(ImageLoader::writeFile(evening.get(), picture.c_str()));
    ImportAssetData import;
    import.path = picture;
    import.importAsSkybox = true;
    import.details.name = "Dusk";
    import.details.assetFolder = "Skies";
    importLibrarySkyBox(import);
    ASSERT_TRUE(library->getTree());
    const Library::Node* dusk = library->getTree()->getNodeFromPath("Skies/Dusk", true);
    ASSERT_TRUE(dusk) << "the import made the asset";

    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, 64.0f, 64.0f));
    view->getSettings().antiAliasing = 0;
    const std::vector<uint8_t> before = tickAndRead(*view);
    ASSERT_FALSE(before.empty());
    SceneCommands::loadLibraryAsset = &LibraryLoad::loadDropped;
    SmartReference<DragPayloadLibrary> payload(new DragPayloadLibrary());
    payload->nodeKind = DragPayloadLibrary::kKindSky;
    payload->path = "%QORVUSERLIBRARY%/Skies/Dusk/contents/Dusk.lqsky";
    EXPECT_TRUE(view->dragHover(32.0f, 32.0f, SmartReference<DragPayload>(payload.get())));
    EXPECT_TRUE(view->dragDropped(32.0f, 32.0f, SmartReference<DragPayload>(payload.get())));
    SceneCommands::reset();

    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene && scene->sky);
    const SkyBoxResource* sky = scene->sky->getSkyBox();
    ASSERT_TRUE(sky);
    // Stored under the library reference, so the scene file names the asset, not a folder.
    EXPECT_EQ(Resource::get(payload->path.c_str()), static_cast<const Resource*>(sky))
        << "the scene shows the dropped sky";
    // The next frame shows it: the background is the dropped sky's, not the default's.
    const std::vector<uint8_t> after = tickAndRead(*view);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(mFormat, rux::PIXEL_FORMAT_R11G11B10_FLOAT) << "the test reads the viewport's packed float colour";
    EXPECT_NE(after, before);
    // The middle of the view: the sky is orange (red over blue); the default one is not.
    const size_t middle = (after.size() / 4 / 2 + 32) * 4;
    float was[3], now[3];
    dropViewportTexel(&before[middle], was);
    dropViewportTexel(&after[middle], now);
    EXPECT_GT(now[0], 1.5f * now[2]) << "after " << now[0] << " " << now[1] << " " << now[2];
    EXPECT_LT(was[0], 1.5f * was[2]) << "before " << was[0] << " " << was[1] << " " << was[2];
    view = nullptr;
}

// The first texture field of a material (null when it has none).
MatFieldTextures* firstTextureField(Material& material)
{
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (const MaterialSubroutine* subroutine = material.getSubroutine(slot))
            for (size_t f = 0; f < subroutine->getFieldCount(0); ++f)
                if (auto* field = dynamic_cast<MatFieldTextures*>(subroutine->getField(f, 0)))
                    return field;
    return nullptr;
}

std::string importedMaterialText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LibraryMaterialImportTest : public test::GpuEditorTest {};

TEST_F(LibraryMaterialImportTest, AMaterialFileBecomesAUserAssetWithItsTexturesOrWithout)
{
    Library* library = Library::get();
    ASSERT_TRUE(library);
    Library::boot(false);
    Library::setServiceHost("");
    library->buildIndex();
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::string source = std::string(data) + "/materialsource/";
    std::filesystem::create_directories(source);

    // A material whose first texture field holds a picture beside its file.
    Scene* scene = editor->getScene();
    SmartReference<Material> oak = scene->materials.create("Oak", MaterialSet::getDefaultMaterial(), true);
    ASSERT_TRUE(oak);
    MatFieldTextures* field = firstTextureField(*oak);
    ASSERT_TRUE(field) << "the default material has a texture field";
    SmartReference<Image> bark(Image::create(ImageDesc(4, 4, ImageFormat::BGRA8)));
    ASSERT_TRUE(bark && ImageLoader::writeFile(bark.get(), (source + "bark.png").c_str()));
    SmartReference<Resource> texture = TextureResource::create((source + "bark.png").c_str(), field->desc, field->loadFlags, true);
    ASSERT_TRUE(texture && texture->getType() == TextureResource::kType);
    field->setTexture(SmartReference<TextureResource>(static_cast<TextureResource*>(texture.get())), true);
    ASSERT_TRUE(MaterialPalette::exportMaterial(oak.get(), (source + "Oak.lqmat").c_str()));
    // Texture files are named relative to the material file.
    ASSERT_NE(importedMaterialText(source + "Oak.lqmat").find("file \"bark.png\""), std::string::npos);
    MaterialPalette::deleteMaterial(*scene, oak.get());
    oak = nullptr;
    const size_t materials = scene->materials.size();

    const std::string user = std::string(data) + "/Quorvane Lantrix 5/userlibrary/Materials/";
    for (const bool copy : {true, false}) {
        ImportAssetData import;
        import.path = source + "Oak.lqmat";
        import.details.name = copy ? "Copied" : "Kept";
        import.details.assetFolder = "Materials";
        import.copyDependencies = copy;
        importLibraryMaterial(import);
        const std::string contents = user + import.details.name + "/contents/";
        const std::string text = importedMaterialText(contents + import.details.name + ".lqmat");
        ASSERT_FALSE(text.empty()) << contents;
        EXPECT_EQ(std::filesystem::exists(contents + "bark.png"), copy);
        // The copy sits beside the asset's file; without it the file names the source's.
        EXPECT_EQ(text.find("file \"bark.png\"") != std::string::npos, copy) << text;
        EXPECT_EQ(text.find("materialsource/bark.png") != std::string::npos, !copy) << text;
        EXPECT_FALSE(scene->materials.get("importassetmat")) << "the imported material leaves the scene";
        EXPECT_EQ(scene->materials.size(), materials);
    }

    // A file that is no material: logged, nothing written.
    ImportAssetData broken;
    broken.path = source + "Broken.lqmat";
    tartest::writeFile(broken.path, "not a material");
    broken.details.name = "Broken";
    broken.details.assetFolder = "Materials";
    Log::clearLastError();
    importLibraryMaterial(broken);
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "unable to load material (" + broken.path + ")");
    EXPECT_FALSE(std::filesystem::exists(user + "Broken"));
}

// A material dragged from the materials window onto the browser's tiles opens the
// create-asset window under its name, placed in the shown folder of "Materials"; Save
// writes it through the payload's own functions. Other payloads are refused.
TEST_F(LibraryMaterialImportTest, AMaterialDroppedOnTheTilesBecomesAUserMaterial)
{
    Library* library = Library::get();
    ASSERT_TRUE(library);
    Library::boot(false);
    Library::setServiceHost("");
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::string user = std::string(data) + "/Quorvane Lantrix 5/userlibrary/Materials/";
    tartest::writeFile(user + "Wood/Oak/info.json", R"({"name":"Oak","type":"material","extension":".lqmat"})");
    tartest::writeFile(user + "Wood/Oak/contents/Oak.lqmat", "material");
    tartest::writeFile(user + "Wood/Oak/preview256.png", "preview");
    library->buildIndex();
    LibraryHelper::openCreateWindow = [](Library::AssetType type, const std::string& name,
                                         const LibraryHelper::Serialize& serialize,
                                         const LibraryHelper::Thumbnail& thumbnail, AutoWindow* extra) {
        return CreateAssetWindow::open(type, name, serialize, thumbnail, extra);
    };

    SmartReference<LibraryWindow> browser(new LibraryWindow(library));
    browser->setBounds(GUIRect(0, 0, 900, 500));
    ASSERT_TRUE(browser->navigateTo("Materials"));
    SmartReference<LibraryEntry> wood = browser->getCurrent()->findChild("Wood", LibraryEntry::kAnySource);
    ASSERT_TRUE(wood);
    browser->openFolder(wood.get());

    // The materials window's own payload, as a drag from its palette makes it.
    SmartReference<MaterialWindow> materials(new MaterialWindow());
    SmartReference<Material> walnut =
        editor->getScene()->materials.create("Walnut", MaterialSet::getDefaultMaterial(), true);
    ASSERT_TRUE(walnut);
    materials->getMaterialPalette().select(walnut.get());
    SmartReference<DragPayload> payload = materials->getMaterialPalette().getDragPayload(0, 0);
    ASSERT_TRUE(dynamic_cast<DragPayloadMaterial*>(payload.get()));
    EXPECT_FALSE(browser->getItemWindow()->dragDropped(0, 0, SmartReference<DragPayload>(new DragPayload())));
    EXPECT_TRUE(browser->getItemWindow()->dragDropped(0, 0, payload));
    LibraryHelper::openCreateWindow = nullptr;

    auto* window = editor->getWindow<CreateAssetWindow>(CreateAssetWindow::kWindowId);
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->getText(), "Material Properties");
    EXPECT_EQ(window->details.name, "Walnut");
    EXPECT_EQ(window->details.assetFolder, "Materials");
    EXPECT_EQ(window->details.category, "Wood");
    window->handleSaveClicked();
    EXPECT_NE(tartest::readText(user + "Wood/Walnut/contents/Walnut.lqmat"), "");
    EXPECT_TRUE(library->getTree()->getNodeFromPath("Materials/Wood/Walnut", true));
    browser = SmartReference<LibraryWindow>();
}

}  // namespace
}  // namespace qorv
