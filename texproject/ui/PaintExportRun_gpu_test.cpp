// The export run on the device: channel textures read back, packed into output maps,
// written and read again; materials made of the written files.
#include "texproject/ui/PaintExportRun.h"

#include "app/Progress.h"
#include "core/FileSystem.h"
#include "core/JSONWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/PainterExportPanels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

// These numbers index finalFormats, the linker's swizzle and textures arrays, and name bits in a
// call's channel mask: 5, 6 and 7 together give 32 + 64 + 128 = 224.
constexpr int32_t kExportRoughness = 5, kExportMetalness = 6, kExportOcclusion = 7;
// The small square keeps read-backs short: 64 texels, so index 9 is the second texel of the second
// row (9 = 1 x 8 + 1). The size-limit case depends on it too, since 8 x 4096 = 32768 must be above
// 16384.
constexpr uint32_t kExportSide = 8;

// Gives each case a fresh project of 8 x 8 texels whose export folder lies under $HOME. Cases fill
// channels with uniform values, run the export and read the files or the recorded linker calls
// back. Cases in one process share that folder on disk, so files of an earlier case may still be
// there.
class PaintExportRunGpu : public rux::test::GpuTest {
protected:
    // Needs $HOME to be set, as a std::string cannot be built from a null pointer. The base class
    // goes first here and last in TearDown, so the fixture's own work lies between its two halves.
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The project's name does not appear in the expected file names: those start with the
        // settings' base name, "output".
        project.name = "Helmet";
        project.options.width = project.options.height = kExportSide;
        // Builds the painting tiles from the options, so the size has to be set before it. Cases
        // that change the tile mode or the tile list call it again for the same reason.
        project.buildPaintingTiles();
        // The trailing slash matters: the cases form expected paths by joining a file name
        // straight to this string.
        folder = std::string(std::getenv("HOME")) + "/export/";
        project.getExportSettings().setPath(folder);
    }
    void TearDown() override
    {
        // A case that installs a progress listener over its own locals and stops at a
        // failed assertion would leave it writing into its finished body.
        Progress::setListener(nullptr);
        // Needs the project's tiles, settings and channels, so it runs before anything is torn
        // down. GoogleTest calls TearDown after a failed assertion too, so the files of a failed
        // case are kept as well.
        keepExportImages();
        // The recorded calls and the recomposite pile are static and outlive the fixture; emptying
        // both keeps this case's entries from reaching the next one.
        MaterialLinker::clearCalls();
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }

    // With $LANTRIX_TEST_IMAGES set, the case's files go to export/<case>/ there for
    // outside readers, and what made them to export/<case>.json.
    void keepExportImages() const
    {
        const char* root = std::getenv("LANTRIX_TEST_IMAGES");
        // An unset and an empty variable mean the same: nothing is copied and no JSON is made.
        if (!root || !*root)
            return;
        // GoogleTest gives the current test's info only while a test is running, which includes
        // its TearDown.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string out = std::string(root) + "/export/" + name + "/";
        // The error_code overloads report failures without throwing. The code is not looked at, so
        // a copy that fails leaves the case's result alone.
        std::error_code failed;
        std::filesystem::create_directories(out, failed);
        // Recursive, because a case may export into a subfolder such as "sets/"; overwriting,
        // because a repeated run finds its own older copies in place.
        std::filesystem::copy(folder, out,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              failed);
        JSONWrite json;
        json.beginObject(nullptr, true);
        json.value("width", project.options.width);
        json.value("height", project.options.height);
        json.value("tileMode", uint32_t(project.options.tmode));
        json.beginArray("tiles");
        for (const PaintingTile& tile : project.getPaintingTiles()) {
            json.beginObject();
            // Written as the tile number found in file names, for example 1002 for the tile right
            // after 1001.
            json.value("udim", tile.tile.toUDIMIndex());
            json.value("name", tile.matname);
            json.value("width", tile.width);
            json.value("height", tile.height);
            json.end();
        }
        json.end();
        const PaintExport::Settings& settings = project.getExportSettings();
        json.value("base", settings.expBase);
        json.value("multiplier", settings.expMult);
        // The separator is one character; the string of length 1 makes it text in the JSON.
        json.value("separator", std::string(1, settings.separat));
        json.value("tileBeforeMap", settings.tileBef);
        json.beginArray("maps", true);
        for (const PaintExport::Asset& asset : settings.assets) {
            json.beginObject();
            json.value("suffix", asset.suffix);
            json.value("format", asset.format);
            json.value("sixteenBit", asset.sixteenBit);
            json.value("type", asset.type);
            // The four component slots as raw channel numbers; a slot without a channel holds
            // kNoChannel, which a reader has to tell from a real channel.
            json.arrayWithValues("channels", asset.channels, 4);
            json.end();
        }
        json.end();
        json.beginArray("channels", true);
        // Has to cover as many channels as kAssetSourceChannels in the header, or channels at the
        // end would be missing from the JSON.
        for (int32_t c = 0; c < 24; ++c)
            if (project.channels.has(c)) {
                const uint32_t format = project.options.finalFormats[c];
                json.beginObject();
                json.value("channel", c);
                json.value("finalFormat", format);
                // Even formats below 8 count as perceptual: 6 gives true, 7 false because it is
                // odd, and 8 false because it is not below 8. The rule rests on the numbering of
                // the format constants, so renumbering them changes the result.
                json.value("perceptual", format % 2 == 0 && format < 8);
                json.end();
            }
        json.end();
        // Each end() closes the innermost open level: the one before closed the channel list, this
        // one the root object, after which the text is complete.
        json.end();
        // The JSON goes beside the case's folder, not into it. If the folder could not be made the
        // file does not open either, and the record is skipped.
        if (FILE* file = std::fopen((std::string(root) + "/export/" + name + ".json").c_str(), "w")) {
            std::fputs(json.stream.str().c_str(), file);
            std::fclose(file);
        }
    }

    // A gray channel whose texture holds one value.
    void addGrayChannel(int32_t channel, uint8_t value)
    {
        // The format is set first because the texture description below is asked for with
        // kUseFinal. Calling the helper again for a channel that already exists is allowed; the
        // re-export case does so to change the value.
        project.options.finalFormats[channel] = LayerProject::kGray8Linear;
        project.addChannel(channel);
        const rux::TextureDesc desc = project.getChannelTextureDesc(channel, {0, 0}, LayerProject::kUseFinal);
        SmartReference<Image> image(Image::create(ImageDesc(kExportSide, kExportSide, ImageFormat::R8), "test"));
        // R8 has one byte per texel, so filling bytes fills texels, and any texel can be checked
        // later.
        std::memset(image->getData(), value, size_t(image->getDataSize()));
        // The texture is made for tile 1001, the first tile. In a project with more tiles the
        // others get no texture from this helper, and their files come out white.
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
        // A fatal assertion returns from this helper alone: the calling case goes on, with the
        // channel added but no texture set for it.
        ASSERT_TRUE(texture);
        // Takes the place of the set from an earlier call, so the next export reads the new value.
        project.setChannelSet(channel, TextureResourceSet::create(texture));
    }

    // GoogleTest makes a new fixture object for every case, so channels, settings and linked
    // materials start from their defaults.
    LayerProject project;
    std::string folder;
};

// Follows one project through the image run, the material copies, the collapse and the empty run.
// The steps build on one another: later ones use the paths in `written` and the settings made
// here.
TEST_F(PaintExportRunGpu, OutputMapsArePackedWrittenAndLinked)
{
    addGrayChannel(kExportOcclusion, 40);
    addGrayChannel(kExportRoughness, 120);
    // Metalness is listed by the mixmap but the project lacks it: its component stays white.
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset gray;
    gray.suffix = "rough";
    gray.format = "png";
    gray.type = PaintExport::kAssetGrayscale;
    gray.channels[0] = uint32_t(kExportRoughness);
    // The third map of the default list is the mixmap: occlusion, roughness and metalness in red,
    // green and blue. The braces copy it into a temporary list before the old list is replaced, so
    // reading from the list being assigned is fine.
    settings.assets = {settings.assets[2], gray};
    settings.assets[0].format = "png";

    // A copy with equal contents at another address. The run records lastFolder and lastFile when
    // it is handed the project's own settings, and leaves them empty for this copy.
    PaintExport::Settings callers = settings;
    ASSERT_EQ(PaintExportRun::exportAllAssets(project, callers).size(), 2u);
    EXPECT_EQ(settings.assets[1].lastFile, "") << "a caller's copy records nothing in the project";
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings);
    // The paths come in the order of the map list, each made of folder, base name, separator,
    // suffix and format: "output" + "_" + "mixmap" + ".png".
    ASSERT_EQ(written, (std::vector<std::string>{folder + "output_mixmap.png", folder + "output_rough.png"}));
    // The project's own run records where each map went.
    EXPECT_EQ(settings.assets[1].lastFolder, folder);
    EXPECT_EQ(settings.assets[1].lastFile, "output_rough.png");
    SmartReference<Image> mixmap = ImageLoader::readFile(written[0].c_str());
    ASSERT_TRUE(mixmap);
    ASSERT_EQ(mixmap->getDesc().width, kExportSide);
    ASSERT_EQ(mixmap->getDesc().format, ImageFormat::BGRA8);
    // Four bytes a pixel in the order blue, green, red, alpha, which is why red is looked up at
    // index 2 and blue at 0.
    const uint8_t* p = mixmap->getData() + 4 * 9;  // any pixel
    EXPECT_EQ(p[2], 40);    // red: occlusion
    EXPECT_EQ(p[1], 120);   // green: roughness
    EXPECT_EQ(p[0], 255);   // blue: metalness, absent
    EXPECT_EQ(p[3], 255);   // opaque
    SmartReference<Image> rough = ImageLoader::readFile(written[1].c_str());
    ASSERT_TRUE(rough);
    // A grayscale map is stored with a single component, so the pixel index below is also the byte
    // index.
    EXPECT_EQ(rough->getDesc().format, ImageFormat::R8);
    EXPECT_EQ(rough->getData()[5], 120);

    // A material copy per linked material, linked to the files with the components
    // they hold.
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> owner(new MeshSceneObject(scene.get()));
    // The owner ties the project to a scene, which is where the material copies are created;
    // without it this kind of export fails.
    project.owner = owner.get();
    SmartReference<Material> metal = scene->materials.create("Metal");
    // The list takes plain pointers, so `metal` has to stay alive for as long as the project may
    // export to it.
    project.linkedMaterials = {metal.get()};
    MaterialLinker::clearCalls();
    ASSERT_TRUE(PaintExportRun::exportAllMaterials(project, settings, false));
    Material* copy = scene->materials.get("Metal_export");
    ASSERT_NE(copy, nullptr);
    // One linked material gives two recorded calls, and the link is the second. The count is
    // asserted first so that index 1 exists.
    ASSERT_EQ(MaterialLinker::sCalls.size(), 2u);
    const MaterialLinker::Call& link = MaterialLinker::sCalls[1];
    EXPECT_EQ(link.operation, "linkCustomTextures");
    EXPECT_EQ(link.material, copy);
    // Metalness is in the mask although the project lacks the channel: the mixmap lists it, so the
    // material reads that component's white. Bits 7, 5 and 6 make 224.
    EXPECT_EQ(link.channels, (1u << kExportOcclusion) | (1u << kExportRoughness) | (1u << kExportMetalness));
    // A swizzle entry is the component of the file that holds the channel: 0 red, 1 green, 2 blue.
    // Occlusion is in the mixmap's red.
    EXPECT_EQ(link.swizzle[kExportOcclusion], 0u);
    // The grayscale map came later: roughness is read from its only component.
    EXPECT_EQ(link.swizzle[kExportRoughness], 0u);
    EXPECT_EQ(link.swizzle[kExportMetalness], 2u);
    EXPECT_NE(link.textures[kExportRoughness], nullptr);

    // A collapse writes the images again and links the project's own materials to them.
    MaterialLinker::clearCalls();
    // The file is deleted so that reading it at the end of this step proves the collapse wrote it
    // anew.
    std::remove(written[0].c_str());
    EXPECT_TRUE(PaintExportRun::exportAllMaterials(project, settings, true));
    ASSERT_EQ(MaterialLinker::sCalls.size(), 2u);
    EXPECT_EQ(MaterialLinker::sCalls[1].operation, "linkCustomTextures");
    // The target is the linked material itself, where the run before this one linked the "_export"
    // copy.
    EXPECT_EQ(MaterialLinker::sCalls[1].material, metal.get());
    EXPECT_TRUE(ImageLoader::readFile(written[0].c_str()));

    // Nothing written: no material, and a failure the collapse can see.
    settings.assets.clear();
    MaterialLinker::clearCalls();
    // An empty map list writes no file. The run then returns false before any linker call, so a
    // collapse leaves the project's materials untouched.
    EXPECT_FALSE(PaintExportRun::exportAllMaterials(project, settings, true));
    EXPECT_TRUE(MaterialLinker::sCalls.empty());
}

// EXR maps hold linear half floats; a map that cannot be written fails the run while the
// others are written; a multiplier giving sizes past the device's writes nothing.
TEST_F(PaintExportRunGpu, ExrMapsFailedMapsAndTheSizeLimit)
{
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset exr;
    exr.suffix = "rough";
    exr.format = "exr";
    exr.type = PaintExport::kAssetGrayscale;
    exr.channels[0] = uint32_t(kExportRoughness);
    // Copied from the plain map, so the first slot still names roughness; the suffix and type are
    // what differ.
    PaintExport::Asset withAlpha = exr;
    withAlpha.suffix = "alpha";
    withAlpha.type = PaintExport::kAssetRGBA;
    PaintExport::Asset unknown = exr;
    unknown.suffix = "bad";
    unknown.format = "xyz";
    // The map with the unknown format stands between two good ones, which shows that a failure
    // does not stop the maps after it.
    settings.assets = {exr, unknown, withAlpha};

    // Starts as true, so the false checked below can come only from the run.
    bool allWritten = true;
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings, &allWritten);
    // The failed map leaves no gap or empty entry: two paths for three maps, still in list order.
    ASSERT_EQ(written, (std::vector<std::string>{folder + "output_rough.exr", folder + "output_alpha.exr"}));
    EXPECT_FALSE(allWritten);
    EXPECT_FALSE(FileSystem::fileExists((folder + "output_bad.xyz").c_str()));
    SmartReference<Image> read = ImageLoader::readFile(written[0].c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getDesc().width, kExportSide);
    // Widened to 32-bit floats so that the values can be read through a plain float pointer, four
    // to a pixel.
    SmartReference<Image> floats = ImageEditor::convertPixelFormat(read.get(), ImageFormat::RGBA_FLOAT32);
    ASSERT_TRUE(floats);
    const float* pixel = reinterpret_cast<const float*>(floats->getData()) + 4 * 9;
    // 120 / 255 is about 0.4706 and is stored as it is; read as sRGB and made linear it would be
    // about 0.19. Half floats near this value are about 0.00024 apart, well inside the tolerance.
    EXPECT_NEAR(pixel[0], 120.0f / 255.0f, 1e-3f);
    EXPECT_NEAR(pixel[1], 120.0f / 255.0f, 1e-3f);
    // A map that packs alpha keeps it.
    SmartReference<Image> alphaRead = ImageLoader::readFile(written[1].c_str());
    ASSERT_TRUE(alphaRead);
    SmartReference<Image> alphaFloats = ImageEditor::convertPixelFormat(alphaRead.get(), ImageFormat::RGBA_FLOAT32);
    ASSERT_TRUE(alphaFloats);
    // Float 4 x 9 + 3 = 39 is the alpha of pixel 9. A component without a channel would give 1.0
    // here, so 0.4706 shows that the channel reached alpha.
    EXPECT_NEAR(reinterpret_cast<const float*>(alphaFloats->getData())[4 * 9 + 3], 120.0f / 255.0f, 1e-3f);
    EXPECT_FALSE(PaintExportRun::exportAllMaterials(project, settings, false)) << "one map was not written";

    // 8 x 4096 is past 16384: refused before anything is written or replaced.
    std::remove(written[0].c_str());
    settings.expMult = 4096.0f;
    EXPECT_TRUE(PaintExportRun::exportAllAssets(project, settings, &allWritten).empty());
    EXPECT_FALSE(allWritten);
    EXPECT_FALSE(FileSystem::fileExists(written[0].c_str()));
}

// Two tiles and two maps: the files tile by tile, each tile's maps in list order, and
// the progress bar moves through 2 x 2 x 2 + 12 = 20 steps to its end.
TEST_F(PaintExportRunGpu, TwoTilesAndTwoMapsTakeTwentySteps)
{
    // The mode and the tile list both have to be in place before buildPaintingTiles. A description
    // whose tile is not set stands for 1001, as the file names below show.
    project.options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc first;
    first.width = first.height = kExportSide;
    PaintingTileDesc second = first;
    second.tile = PaintingTileDesc::tileFromUDIMIndex(1002);
    project.options.tiles = {first, second};
    project.buildPaintingTiles();
    ASSERT_EQ(project.getPaintingTiles().size(), 2u);
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    PaintExport::Asset white = rough;
    white.suffix = "white";
    // The one slot a grayscale map reads is empty, so the map packs white; it still counts as a
    // map and gets a file per tile.
    white.channels[0] = PaintExport::kNoChannel;
    settings.assets = {rough, white};

    std::vector<float> heard;
    // Bars can be nested, each on a row of its own; row 0 is the outermost, here the image run's.
    // The listener holds a reference to `heard`, so it is removed before the case can end.
    Progress::setListener([&heard](uint32_t row, float value) {
        if (row == 0)
            heard.push_back(value);
    });
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings);
    Progress::setListener(nullptr);
    // Two tiles times two maps, in the order 1001 rough, 1001 white, 1002 rough, 1002 white.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_NE(written[0].find("1001"), std::string::npos) << written[0];
    EXPECT_NE(written[1].find("1001"), std::string::npos) << written[1];
    EXPECT_NE(written[1].find("white"), std::string::npos) << written[1];
    EXPECT_NE(written[2].find("1002"), std::string::npos) << written[2];
    ASSERT_FALSE(heard.empty());
    EXPECT_FLOAT_EQ(heard.front(), 0.0f);
    EXPECT_FLOAT_EQ(heard.back(), 1.0f);
    for (const float value : heard) {
        // A bar of 20 steps reports multiples of 0.05: 0.35 gives 7, while a bar with another step
        // count would give fractions here.
        const float steps = value * 20.0f;
        EXPECT_NEAR(steps, std::round(steps), 1e-4f) << "a whole step of 20";
    }
    EXPECT_FALSE(Progress::isOpen());
    // The map without channels is white.
    SmartReference<Image> blank = ImageLoader::readFile(written[1].c_str());
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->getData()[3], 255);
}

// A 16-bit channel keeps its 16 bits in a 16-bit PNG (not widened from 8), and is
// dithered down to 8 bits in an 8-bit one.
TEST_F(PaintExportRunGpu, SixteenBitChannelsKeepTheirPrecisionInSixteenBitMaps)
{
    constexpr int32_t kDisplacement = 10;
    // The two bytes differ on purpose. Had the value gone through 8 bits, 0x12 would have widened
    // to 0x1212 and the exact comparison below would fail.
    constexpr uint16_t kValue = 0x1234;
    project.options.finalFormats[kDisplacement] = LayerProject::kGray16Linear;
    project.addChannel(kDisplacement);
    const rux::TextureDesc desc = project.getChannelTextureDesc(kDisplacement, {0, 0}, LayerProject::kUseFinal);
    SmartReference<Image> image(Image::create(ImageDesc(kExportSide, kExportSide, ImageFormat::R16), "test"));
    // Filled word by word, since memset could only repeat one byte and the value has two different
    // ones.
    auto* words = reinterpret_cast<uint16_t*>(image->getData());
    for (uint32_t i = 0; i < kExportSide * kExportSide; ++i)
        words[i] = kValue;
    SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
    ASSERT_TRUE(texture);
    project.setChannelSet(kDisplacement, TextureResourceSet::create(texture));

    PaintExport::Asset deep;
    deep.suffix = "height16";
    deep.format = "png";
    deep.type = PaintExport::kAssetGrayscale;
    deep.sixteenBit = true;
    deep.channels[0] = uint32_t(kDisplacement);
    PaintExport::Asset shallow = deep;
    shallow.suffix = "height8";
    shallow.sixteenBit = false;
    PaintExport::Asset colour = deep;
    colour.suffix = "height16rgb";
    colour.type = PaintExport::kAssetRPlusGPlusB;
    // With the second and third slots empty, green and blue come out white while red keeps the
    // channel. The map is a copy of the deep one, so it is 16-bit as well.
    colour.channels[1] = colour.channels[2] = PaintExport::kNoChannel;
    PaintExport::Settings& settings = project.getExportSettings();
    settings.assets = {deep, shallow, colour};
    const std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings);
    ASSERT_EQ(written.size(), 3u);

    SmartReference<Image> read16 = ImageLoader::readFile(written[0].c_str());
    ASSERT_TRUE(read16);
    // Asserted before the cast: the buffer may be read as 16-bit words only when the image really
    // holds them.
    ASSERT_EQ(read16->getDesc().format, ImageFormat::R16);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(read16->getData())[9], kValue);
    SmartReference<Image> read8 = ImageLoader::readFile(written[1].c_str());
    ASSERT_TRUE(read8);
    ASSERT_EQ(read8->getDesc().format, ImageFormat::R8);
    // 0x1234 is 4660, and 4660 / 257 is about 18.1, so the byte is 18 (0x12). Dithering may move a
    // pixel to the next value, hence the tolerance of 1.
    EXPECT_NEAR(read8->getData()[9], 0x12, 1);
    SmartReference<Image> rgb = ImageLoader::readFile(written[2].c_str());
    ASSERT_TRUE(rgb);
    // The colour file has no alpha of its own but is read as four words per pixel, with the fourth
    // filled as opaque.
    ASSERT_EQ(rgb->getDesc().format, ImageFormat::RGBA16);
    const uint16_t* pixel = reinterpret_cast<const uint16_t*>(rgb->getData()) + 4 * 9;
    EXPECT_EQ(pixel[0], kValue) << "red: the channel";
    EXPECT_EQ(pixel[1], 0xFFFF) << "green: none, white";
    EXPECT_EQ(pixel[3], 0xFFFF) << "opaque";
}

// The exported material reads a perceptual map as sRGB and a data map linear, and a
// second export links the new files' pixels, not those of the first export's.
TEST_F(PaintExportRunGpu, ExportedMaterialsReadTheNewFilesInTheirColourSpace)
{
    constexpr int32_t kAlbedo = 2;
    // Replaces the albedo channel's texture each time it is called, which is how the two exports
    // below come to write different pixels under the same file name.
    auto setAlbedo = [this](uint8_t value) {
        project.options.finalFormats[kAlbedo] = LayerProject::kColor8Perceptual;
        project.addChannel(kAlbedo);
        const rux::TextureDesc desc = project.getChannelTextureDesc(kAlbedo, {0, 0}, LayerProject::kUseFinal);
        SmartReference<Image> image(Image::create(ImageDesc(kExportSide, kExportSide, ImageFormat::BGRA8), "test"));
        // Gives all four bytes of a pixel the same value, alpha included, so the order of the
        // components plays no part in the input.
        std::memset(image->getData(), value, size_t(image->getDataSize()));
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
        ASSERT_TRUE(texture);
        project.setChannelSet(kAlbedo, TextureResourceSet::create(texture));
    };
    setAlbedo(60);
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset albedo;
    albedo.suffix = "albedo";
    albedo.format = "png";
    // This type takes its three colour components from the one channel in the first slot, so the
    // other slots need no setting.
    albedo.type = PaintExport::kAssetRGB;
    albedo.channels[0] = uint32_t(kAlbedo);
    PaintExport::Asset rough = albedo;
    rough.suffix = "rough";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    settings.assets = {albedo, rough};
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> owner(new MeshSceneObject(scene.get()));
    project.owner = owner.get();
    SmartReference<Material> metal = scene->materials.create("Metal");
    project.linkedMaterials = {metal.get()};

    // Returns the red byte of pixel 9 in the albedo texture linked last, or -1 when there is none.
    // It reads the last recorded call, so it has to run after an export that linked something and
    // before the calls are cleared. EXPECT is used inside because ASSERT cannot return from a
    // function with a result.
    auto linkedAlbedoByte = [&]() -> int {
        const MaterialLinker::Call& link = MaterialLinker::sCalls.back();
        EXPECT_EQ(link.operation, "linkCustomTextures");
        const TextureResource* texture = link.textures[kAlbedo];
        if (!texture)
            return -1;
        // The colour space follows the channel's final format, not the file: both maps are 8-bit
        // PNGs, yet only the perceptual one is linked as sRGB.
        EXPECT_TRUE(texture->issRGB()) << "albedo is perceptual";
        EXPECT_NE(link.textures[kExportRoughness], nullptr);
        if (link.textures[kExportRoughness]) {
            EXPECT_FALSE(link.textures[kExportRoughness]->issRGB()) << "roughness is data";
        }
        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(const_cast<TextureResource*>(texture), false);
        return back ? back->getData()[4 * 9 + 2] : -1;
    };
    MaterialLinker::clearCalls();
    ASSERT_TRUE(PaintExportRun::exportAllMaterials(project, settings, false));
    const int first = linkedAlbedoByte();

    // The settings stay the same, so the second run writes over the first run's files. A texture
    // kept from the first run under the same path would still give the old byte.
    setAlbedo(200);
    MaterialLinker::clearCalls();
    ASSERT_TRUE(PaintExportRun::exportAllMaterials(project, settings, false));
    const int second = linkedAlbedoByte();
    SmartReference<Image> file = ImageLoader::readFile((folder + "output_albedo.png").c_str());
    ASSERT_TRUE(file);
    EXPECT_NE(first, second);
    // Compared with the byte in the file and not with 200, so the check is about the link matching
    // the file, whatever the packing did to the value.
    EXPECT_EQ(second, file->getData()[4 * 9 + 2]) << "the linked texture holds the newest file";
}

// Copies need a scene to live in: a project in none writes its images and leaves the
// linked material as it was.
TEST_F(PaintExportRunGpu, CopiesOfAProjectInNoSceneLeaveTheLinkedMaterial)
{
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    project.getExportSettings().assets = {rough};
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<Material> metal = scene->materials.create("Metal");
    // The material lives in a scene, but the project's owner is never set, and it is the owner
    // that decides whether copies can be made.
    project.linkedMaterials = {metal.get()};

    MaterialLinker::clearCalls();
    EXPECT_FALSE(PaintExportRun::exportAllMaterials(project, project.getExportSettings(), false));
    EXPECT_TRUE(FileSystem::fileExists((folder + "output_rough.png").c_str()));
    // Other recorded calls are tolerated; what counts is that none of them has the linked material
    // as its target.
    for (const MaterialLinker::Call& call : MaterialLinker::sCalls)
        EXPECT_NE(call.material, metal.get()) << call.operation;
}

// With a texture set per material, each material's copy links the files of its own
// tile; a material without a tile links none.
TEST_F(PaintExportRunGpu, EachTextureSetsMaterialLinksItsOwnTilesFiles)
{
    project.options.tmode = LayerProject::kTileModeMultipleSets;
    PaintingTileDesc metalTile;
    metalTile.width = metalTile.height = kExportSide;
    // The tile's material name is what pairs it with a linked material: "Metal" takes this tile's
    // files and "Paint" the second one's.
    metalTile.matname = "Metal";
    PaintingTileDesc paintTile = metalTile;
    paintTile.matname = "Paint";
    paintTile.tile = PaintingTileDesc::tileFromUDIMIndex(1002);
    project.options.tiles = {metalTile, paintTile};
    project.buildPaintingTiles();
    ASSERT_EQ(project.getPaintingTiles().size(), 2u);
    // Only the first tile has a texture: the second tile's file is white.
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    settings.assets = {rough};
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> owner(new MeshSceneObject(scene.get()));
    project.owner = owner.get();
    SmartReference<Material> metal = scene->materials.create("Metal");
    SmartReference<Material> paint = scene->materials.create("Paint");
    SmartReference<Material> loose = scene->materials.create("Loose");
    // The order given here is the order of the link calls. "Loose" matches no tile's name, so it
    // stands for a material without a tile.
    project.linkedMaterials = {metal.get(), paint.get(), loose.get()};

    MaterialLinker::clearCalls();
    // The material bar: 1 to start, 4 for the one map, 1 per material (3): 8 steps.
    std::vector<float> heard;
    Progress::setListener([&heard](uint32_t row, float value) {
        if (row == 0)
            heard.push_back(value);
    });
    ASSERT_TRUE(PaintExportRun::exportAllMaterials(project, settings, false));
    Progress::setListener(nullptr);
    EXPECT_FALSE(Progress::isOpen());
    // The bar opens at 0, goes to 1/8, jumps by four steps to 5/8 for the map, then takes one step
    // per material up to 8/8. Closing it reports 1 once more, so 1 appears twice at the end.
    // Eighths are exact in binary, so the floats can be compared for equality.
    std::vector<float> expectedBar = {0.0f};
    for (const float step : {1.0f, 5.0f, 6.0f, 7.0f, 8.0f})
        expectedBar.push_back(step / 8.0f);
    expectedBar.push_back(1.0f);
    EXPECT_EQ(heard, expectedBar);
    std::vector<int> linked;  // the roughness byte each copy links, in material order
    for (const MaterialLinker::Call& call : MaterialLinker::sCalls) {
        if (call.operation != "linkCustomTextures")
            continue;
        const TextureResource* texture = call.textures[kExportRoughness];
        SmartReference<Image> back =
            texture ? LayerPaintSupport::downloadTexture(const_cast<TextureResource*>(texture), false) : nullptr;
        // -1 marks a copy without a roughness texture, which keeps it apart from any real byte (0
        // to 255).
        linked.push_back(back ? back->getData()[9] : -1);
        if (texture) {
            EXPECT_EQ(texture->getTile(), 0u) << "a set of its own, not a UDIM tile";
        }
    }
    // Metal gets its tile's 120, Paint the white file of the tile without a texture, and Loose
    // nothing.
    EXPECT_EQ(linked, (std::vector<int>{120, 255, -1}));
}

// A UDIM project's materials link every tile's file of a channel as one set read by
// tile number, the copies and, in a collapse, the linked materials themselves.
TEST_F(PaintExportRunGpu, UDIMMaterialsLinkEveryTilesFile)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc first;
    first.width = first.height = kExportSide;
    PaintingTileDesc second = first;
    second.tile = PaintingTileDesc::tileFromUDIMIndex(1002);
    project.options.tiles = {first, second};
    project.buildPaintingTiles();
    ASSERT_EQ(project.getPaintingTiles().size(), 2u);
    project.options.finalFormats[kExportRoughness] = LayerProject::kGray8Linear;
    project.addChannel(kExportRoughness);
    // Starts empty and is filled tile by tile, because addGrayChannel can give a channel one
    // texture for one tile only.
    SmartReference<TextureResourceSet> channel = TextureResourceSet::create();
    // The two values differ, so tiles that were swapped, or one tile shown twice, would be seen in
    // the bytes read back.
    for (const auto& [tile, value] : {std::pair<uint32_t, uint8_t>{1001, 120}, {1002, 80}}) {
        // The description for the first tile serves both entries, as the tiles share their size
        // and the channel's format.
        const rux::TextureDesc desc = project.getChannelTextureDesc(kExportRoughness, {0, 0}, LayerProject::kUseFinal);
        SmartReference<Image> image(Image::create(ImageDesc(kExportSide, kExportSide, ImageFormat::R8), "test"));
        std::memset(image->getData(), value, size_t(image->getDataSize()));
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, tile);
        ASSERT_TRUE(texture);
        ASSERT_TRUE(channel->setEntry(texture, tile));
    }
    project.setChannelSet(kExportRoughness, channel);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    settings.assets = {rough};
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> owner(new MeshSceneObject(scene.get()));
    project.owner = owner.get();
    SmartReference<Material> metal = scene->materials.create("Metal");
    SmartReference<Material> paint = scene->materials.create("Paint");
    project.linkedMaterials = {metal.get(), paint.get()};

    // A base name with a number of four digits puts a second tile-like number in the names.
    for (const auto& [base, collapse] : {std::pair<const char*, bool>{"output", false}, {"output", true},
                                         {"crate2048", false}}) {
        SCOPED_TRACE(std::string(base) + (collapse ? " collapse" : " copies"));
        // With "crate2048" every file name holds two numbers of four digits. The entries must
        // still come out as 1001 and 1002, so the tile has to be taken from the right one.
        settings.expBase = base;
        MaterialLinker::clearCalls();
        ASSERT_TRUE(PaintExportRun::exportAllMaterials(project, settings, collapse));
        // Collected in call order, which is the order of linkedMaterials, so the checks at the end
        // can go by index.
        std::vector<const Material*> targets;
        for (const MaterialLinker::Call& call : MaterialLinker::sCalls) {
            EXPECT_NE(call.operation, "linkCustomTextures") << "one texture would show tile 1001 everywhere";
            if (call.operation != "linkCustomTextureSets")
                continue;
            targets.push_back(call.material);
            EXPECT_EQ(call.material->getTextureMode(), MaterialTextureMode::UDIM);
            const TextureResourceSet* set = call.sets[kExportRoughness];
            // A fatal check, since the entries are read through this pointer right after it.
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->getEntries().size(), 2u);
            std::vector<int> bytes;  // tile number and roughness byte of each entry
            for (const SmartReference<TextureResource>& entry : set->getEntries()) {
                SmartReference<Image> back = LayerPaintSupport::downloadTexture(entry.get(), false);
                // Tile number and byte go in as a pair, so a single comparison checks the count,
                // the order and the contents: 1001 with 120, then 1002 with 80.
                bytes.insert(bytes.end(), {int(entry->getTile()), back ? back->getData()[9] : -1});
            }
            EXPECT_EQ(bytes, (std::vector<int>{1001, 120, 1002, 80}));
        }
        ASSERT_EQ(targets.size(), 2u);
        // A collapse has to reach the project's own materials; the other runs have to leave those
        // alone and link copies named after them.
        if (collapse) {
            EXPECT_EQ(targets[0], metal.get());
            EXPECT_EQ(targets[1], paint.get());
        } else {
            EXPECT_EQ(targets[0]->name, "Metal_export");
            EXPECT_EQ(targets[1]->name, "Paint_export");
        }
    }
}

// A texture already showing a written file (the user loaded it from the export folder)
// shows the new image after the next export.
TEST_F(PaintExportRunGpu, TexturesShowingAWrittenFileShowTheNewOne)
{
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    settings.assets = {rough};
    std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings);
    ASSERT_EQ(written.size(), 1u);
    // Loading by path gives a general resource, so its type is checked before the cast. `loaded`
    // is the owner and has to outlive the plain pointer `shown`.
    SmartReference<Resource> loaded = TextureResource::create(written[0].c_str(), rux::TextureDesc(), 0, false);
    ASSERT_TRUE(loaded && loaded->getType() == TextureResource::kType);
    auto* shown = static_cast<TextureResource*>(loaded.get());

    // Same channel, same settings, new value: the next run writes to the path that the loaded
    // texture already shows.
    addGrayChannel(kExportRoughness, 30);
    written = PaintExportRun::exportAllAssets(project, settings);
    ASSERT_EQ(written.size(), 1u);
    // Reads the very object loaded before the second export. The case never reloads it, so the new
    // value can have come only from the export itself.
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(shown, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getData()[0], 30);
}

// A UDIM set shown from the export folder takes the tile a later export added.
TEST_F(PaintExportRunGpu, AUDIMSetShowingTheExportFolderTakesNewTiles)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    PaintingTileDesc first;
    first.width = first.height = kExportSide;
    project.options.tiles = {first};
    project.buildPaintingTiles();
    addGrayChannel(kExportRoughness, 120);
    PaintExport::Settings& settings = project.getExportSettings();
    // A folder of its own: the set scans it, and runs in one process share the home.
    settings.setPath(folder + "sets/");
    PaintExport::Asset rough;
    rough.suffix = "rough";
    rough.format = "png";
    rough.type = PaintExport::kAssetGrayscale;
    rough.channels[0] = uint32_t(kExportRoughness);
    settings.assets = {rough};
    std::vector<std::string> written = PaintExportRun::exportAllAssets(project, settings);
    ASSERT_EQ(written.size(), 1u);
    // Given the path of one tile's file, the set collects the tiles it finds on disk, at this
    // point 1001 alone.
    SmartReference<TextureResourceSet> shown =
        TextureResourceSet::createFromPath(written[0].c_str(), rux::TextureDesc(), 0);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->getEntries().size(), 1u);

    PaintingTileDesc second = first;
    second.tile = PaintingTileDesc::tileFromUDIMIndex(1002);
    project.options.tiles = {first, second};
    project.buildPaintingTiles();
    // The added tile has no channel texture, so its file is white; what matters here is that a
    // file with the number 1002 now exists.
    written = PaintExportRun::exportAllAssets(project, settings);
    ASSERT_EQ(written.size(), 2u);
    // The set was not touched by the case in between, so its second entry comes from the export.
    // The count is asserted before index 1 is used.
    ASSERT_EQ(shown->getEntries().size(), 2u);
    EXPECT_EQ(shown->getEntries()[1]->getTile(), 1002u);
}

// "Export All" of the panel writes the files the settings name: the panel's path (folder
// relative to the project folder and base name), each output map's format and depth.
TEST_F(PaintExportRunGpu, ThePanelsExportAllWritesTheFilesItsSettingsName)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    scene->root->addChild(painter.get(), false);
    // The painter object brings its own project; the fixture's project and export folder play no
    // part in what is written here.
    LayerProject& painted = *painter->getProject();
    painted.options.width = painted.options.height = kExportSide;
    painted.buildPaintingTiles();
    PaintExport::Asset deep;
    deep.suffix = "rough16";
    deep.format = "png";
    deep.sixteenBit = true;
    deep.type = PaintExport::kAssetGrayscale;
    deep.channels[0] = uint32_t(kExportRoughness);
    PaintExport::Asset photo;
    photo.suffix = "albedo";
    photo.format = "jpg";
    photo.sixteenBit = true;  // JPEG holds 8 bits whatever the flag says
    // No channels are given to this project, so the checks below are about names, sizes and
    // formats and not about pixel values.
    painted.getExportSettings().assets = {deep, photo};

    // The section builders are static and have to be in place before placeGUI, which makes the
    // sections the case looks into.
    PainterExportPanels::install();
    SmartReference<AutoWindow> window(new AutoWindow());
    // While this object lives, relative paths are taken from $HOME, so "textures/" below means
    // $HOME/textures/.
    const FileSystem::ProjDirectoryScope projectFolder(std::getenv("HOME"));
    painter->placeGUI(window.get());
    // The text splits into the folder "textures/" and the base name "Rock_maps". Its ".png" is
    // dropped and each map uses its own format, which is why the second file ends in ".jpg".
    PainterExportPanels::setPathText("textures/Rock_maps.png");
    AutoWindow* settings = dynamic_cast<AutoWindow*>(
        painter->getSectionDrawer(PainterSceneObject::kSectionExportSettings)->getContainedWindow());
    ASSERT_NE(settings, nullptr);
    Button* exportAll = nullptr;
    // The button is found by its label, so changing the text on the panel breaks this search and
    // the assertion after it.
    for (size_t i = 0; i < settings->getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(settings->getElement(i).get()); b && std::string(b->getText()) == "Export All")
            exportAll = b;
    ASSERT_NE(exportAll, nullptr);
    // Calls the handler the way a click would, with the button itself as the argument.
    exportAll->callback(exportAll);

    const std::string textures = std::string(std::getenv("HOME")) + "/textures/";
    SmartReference<Image> rough = ImageLoader::readFile((textures + "Rock_maps_rough16.png").c_str());
    ASSERT_TRUE(rough) << "16-bit PNG";
    EXPECT_EQ(rough->getDesc().width, kExportSide);
    // The depth chosen for the map has to survive the way through the panel: R16 here, where an
    // 8-bit map would read back as R8.
    EXPECT_EQ(rough->getDesc().format, ImageFormat::R16);
    SmartReference<Image> albedo = ImageLoader::readFile((textures + "Rock_maps_albedo.jpg").c_str());
    ASSERT_TRUE(albedo) << "JPEG";
    EXPECT_EQ(albedo->getDesc().height, kExportSide);
    painter->flushGUI();
    // The selected project and the section builders are static. The painter and its project go
    // away with this case, so both are reset before a later case can meet them.
    LayerProject::setSelectedProject(nullptr);
    for (auto& builder : PainterSceneObject::sectionBuilders)
        builder = nullptr;
}

}  // namespace
}  // namespace qorv
