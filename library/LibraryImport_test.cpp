/*
 * Checks how library imports classify files and what one imported image leaves behind. Two table
 * tests call LibraryHelper directly with file and folder names and touch no library. The last test
 * works on real folders below XDG_DATA_HOME: it points the global preferences there, boots the
 * library, imports a picture and then looks at both the disk and the tree. That order matters,
 * because the import is tried once before a main library is set and once after.
 */
#include "library/LibraryHelper.h"

#include "app/Preferences.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;

TEST(LibraryImportTypes, ExtensionsAndFolderNamesGiveAssetTypes)
{
    // Extensions match without regard to case, and the list is exact: .usdc is an Object while its
    // neighbour .usdz is Unknown. A path without an extension and an empty path give Unknown as
    // well.
    const std::pair<const char*, Library::AssetType> files[] = {
        {"/a/b.png", Library::AssetType::Texture},      {"/a/B.PNG", Library::AssetType::Texture},
        {"x.qimg", Library::AssetType::Texture},        {"x.exr", Library::AssetType::Texture},
        {"x.lqmat", Library::AssetType::Material},      {"x.lqsky", Library::AssetType::Sky},
        {"x.smartmat", Library::AssetType::SmartMaterial}, {"x.smartmask", Library::AssetType::SmartMask},
        {"x.lqtool", Library::AssetType::Brush},        {"x.usdc", Library::AssetType::Object},
        {"x.jpeg", Library::AssetType::Unknown},        {"x.usdz", Library::AssetType::Unknown},
        {"noextension", Library::AssetType::Unknown},   {"", Library::AssetType::Unknown},
    };
    for (const auto& [file, type] : files) {
        SCOPED_TRACE(file);
        EXPECT_EQ(LibraryHelper::getDefaultAssetType(file), type);
        // Support is tied to the type in both directions, so a new extension must be known to both
        // functions or this line fails.
        EXPECT_EQ(LibraryHelper::isSupportedImportType(file), type != Library::AssetType::Unknown);
    }
    // The whole name has to match apart from case: "SKIES" is found, but the singular "Material"
    // is not.
    const std::pair<const char*, Library::AssetType> names[] = {
        {"Materials", Library::AssetType::Material},  {"SKIES", Library::AssetType::Sky},
        {"textures", Library::AssetType::Texture},    {"Smart Materials", Library::AssetType::SmartMaterial},
        {"smart masks", Library::AssetType::SmartMask}, {"Brushes", Library::AssetType::Brush},
        {"Objects", Library::AssetType::Object},      {"Scenes", Library::AssetType::Unknown},
        {"", Library::AssetType::Unknown},            {"Material", Library::AssetType::Unknown},
    };
    for (const auto& [name, type] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LibraryHelper::getAssetTypeFromName(name), type);
    }
}

TEST(LibraryImportTypes, FrameStripNamesGiveTheirFrameCount)
{
    // The count is the number between an underscore in the file name and a closing x; without that
    // pattern the result is -1. Base prefixes count, so "0x10" gives 16 and "010" gives 8. Zero
    // and negative numbers come back as they are, and a number too large for int32_t gives
    // INT32_MAX.
    const std::pair<const char*, int32_t> cases[] = {
        {"Dots_8x.png", 8},       {"Dots_8X.png", 8},          {"Dots.png", -1},
        {"Dots_x.png", -1},       {"Dots8x.png", -1},          {"Dots_0x10x.png", 16},
        {"Dots_010x.png", 8},     {"Dots_0x.png", 0},          {"Dots_-3x.png", -3},
        {"", -1},                 {"/a/b_4x.png", 4},          {"/a_4/Dotsx.png", -1},
        {"Dots_99999999999x.png", INT32_MAX},
    };
    for (const auto& [path, count] : cases)
        EXPECT_EQ(LibraryHelper::getImageFrameCount(path), count) << path;
}

TEST(LibraryImportTexture, AnImageBecomesAUserTextureWithPreviews)
{
    // The preferences are global to the process, so both paths are kept here and put back at the
    // end for the tests that follow.
    const std::string savedLocal = Preferences::Global.libraryLocalPath;
    const std::string savedUser = Preferences::Global.libraryUserPath;
    const char* data = std::getenv("XDG_DATA_HOME");
    // The tree below root is deleted next, so the test stops here if the variable is unset or
    // empty.
    ASSERT_TRUE(data && *data);
    const std::string root = std::string(data) + "/import";
    fs::remove_all(root);
    Preferences::Global.libraryLocalPath = root + "/library";
    Preferences::Global.libraryUserPath = root + "/userlibrary";
    Library::boot(false);
    // Cleared after boot, which sets the host from the preferences. With an empty host buildIndex
    // sends no request.
    Library::setServiceHost("");

    SmartReference<Image> picture(Image::create(ImageDesc(8, 4, ImageFormat::BGRA8)));
    ASSERT_TRUE(picture);
    fs::create_directories(root + "/source");
    ASSERT_TRUE(ImageLoader::writeFile(picture.get(), (root + "/source/Bricks.png").c_str()));
    tartest::writeFile(root + "/source/odd.longextension", "x");

    ImportAssetData import;
    import.path = root + "/source/Bricks.png";
    import.details.name = "Bricks";
    import.details.assetFolder = "Textures";
    // No library: logged, nothing written.
    Log::clearLastError();
    // Has to run before setMain below, since this call covers the case of no main library.
    LibraryHelper::importTexture(import);
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("no content library"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root + "/userlibrary"));

    Library library;
    library.buildIndex();
    Library::setMain(&library);
    LibraryHelper::importTexture(import);
    // The import writes the extension back into the caller's details.
    EXPECT_EQ(import.details.extension, ".png");
    const std::string folder = root + "/userlibrary/Textures/Bricks/";
    EXPECT_TRUE(fs::is_regular_file(folder + "contents/Bricks.png"));
    EXPECT_TRUE(fs::is_regular_file(folder + "preview256.png"));
    SmartReference<Image> preview = ImageLoader::readFile((folder + "preview1024.png").c_str());
    ASSERT_TRUE(preview);
    // The source is only 8 pixels wide, so the preview is scaled up to its nominal width.
    EXPECT_EQ(preview->getWidth(), 1024u);
    ASSERT_TRUE(library.getTree());
    // The test does not rebuild the index after the import, so the import itself has to bring the
    // tree up to date.
    Library::Node* bricks = library.getTree()->getNodeFromPath("Textures/Bricks", true);
    ASSERT_TRUE(bricks);
    EXPECT_EQ(bricks->extension, ".png");
    EXPECT_TRUE(bricks->verifyContents());

    // An extension that could not name the asset's main file is refused.
    ImportAssetData odd = import;
    // The copy still carries ".png" in its details from the import above; only the path and the
    // name change.
    odd.path = root + "/source/odd.longextension";
    odd.details.name = "Odd";
    LibraryHelper::importTexture(odd);
    EXPECT_FALSE(fs::exists(root + "/userlibrary/Textures/Odd"));

    // The library is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    Library::setMain(nullptr);
    Preferences::Global.libraryLocalPath = savedLocal;
    Preferences::Global.libraryUserPath = savedUser;
}

}  // namespace
}  // namespace qorv
