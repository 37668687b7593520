#include "library/Library.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "library/LibraryHelper.h"
#include "library/LibraryTestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using Result = Library::Result;

bool sUserAssetOverrideAnswer = true;
bool answerUserAssetOverride() { return sUserAssetOverrideAnswer; }

// The names in a folder on disk.
std::set<std::string> userAssetFolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

// A user library below this process's XDG_DATA_HOME, indexed (no service), with a
// canary folder beside it.
class LibraryUserAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolders.emplace("userassets");
        mRoot = mFolders->root();
        ASSERT_FALSE(mRoot.empty()) << "XDG_DATA_HOME is not set";
        Library::boot(false);
        Library::setServiceHost("");
        tartest::writeFile(mRoot + "/canary/keep.txt", "keep");
        mLibrary.buildIndex();
        sUserAssetOverrideAnswer = true;
        Library::AskOverride = answerUserAssetOverride;
    }
    void TearDown() override
    {
        Library::AskOverride = nullptr;
        mFolders.reset();
    }

    // Writes "<name>.lqmat" holding text and records what it was given.
    Library::SerializeFunction writer(const std::string& text, bool ok = true)
    {
        return [this, text, ok](const std::string& folder, const std::string& name, std::vector<std::string>& deps) {
            mSerializedFolder = folder;
            mSerializedName = name;
            std::string expanded = folder;
            FileSystem::expandPathVariables(expanded);
            tartest::writeFile(expanded + name + ".lqmat", text);
            deps.push_back("%QORVUSERLIBRARY%/Materials/Base/");
            return ok;
        };
    }
    // An image at every size but those listed.
    static Library::ThumbnailFunction thumbnails(std::set<int32_t> missing = {})
    {
        return [missing](int32_t width, int32_t height) {
            if (missing.count(width))
                return SmartReference<Image>();
            return SmartReference<Image>(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::BGRA8)));
        };
    }
    static Library::UserAssetDetails details(const char* name, const char* folder = "", const char* category = "",
                                             const char* tags = "")
    {
        Library::UserAssetDetails d;
        d.name = name;
        d.author = "me";
        d.assetFolder = folder;
        d.category = category;
        d.tags = tags;
        return d;
    }
    Library::Node* node(const char* path) const
    {
        return mLibrary.getTree() ? mLibrary.getTree()->getNodeFromPath(path, true) : nullptr;
    }
    std::string user(const std::string& path) const { return mRoot + "/userlibrary/" + path; }

    std::string mRoot;
    std::optional<test::LibraryTestFolders> mFolders;
    std::string mSerializedFolder;
    std::string mSerializedName;
    Library mLibrary;
};

TEST_F(LibraryUserAssetsTest, AnAssetIsWrittenWholeAndJoinsTheTree)
{
    const uint64_t version = Library::getVersion();
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("oak"), thumbnails(),
                                       details("Oak", "", "", "oak,, dark   wood")),
              Result::Success);
    EXPECT_GT(Library::getVersion(), version);
    EXPECT_EQ(mSerializedFolder, "%QORVUSERLIBRARY%/Materials/Oak/contents/");
    EXPECT_EQ(mSerializedName, "Oak");
    EXPECT_EQ(userAssetFolderEntries(user("Materials/Oak")),
              (std::set<std::string>{"contents", "info.json", "preview1024.png", "preview256.png"}));
    EXPECT_EQ(tartest::readText(user("Materials/Oak/contents/Oak.lqmat")), "oak");

    Library::Node* oak = node("Materials/Oak");
    ASSERT_TRUE(oak);
    EXPECT_TRUE(oak->isUser && oak->isLocal);
    EXPECT_EQ(oak->version, 100);
    EXPECT_EQ(oak->requiredClient, 4000);
    EXPECT_EQ(oak->author, "me");
    EXPECT_EQ(oak->contentsMain, "contents");
    EXPECT_EQ(oak->previewSmall, "preview256.png");
    EXPECT_EQ(oak->previewLarge, "preview1024.png");
    EXPECT_EQ(oak->tags, (std::vector<std::string>{"oak", "", "dark wood"}));
    EXPECT_EQ(oak->dependencies, (std::vector<std::string>{"%QORVUSERLIBRARY%/Materials/Base/"}));
    EXPECT_TRUE(oak->parent->isUser);
    EXPECT_EQ(oak->parent->type, Library::AssetType::Folder);

    // The description reads back as the node.
    SmartReference<Library::Node> read = Library::nodeFromFile(user("Materials/Oak/info.json").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Oak");
    EXPECT_EQ(read->tags, oak->tags);
    EXPECT_EQ(read->type, Library::AssetType::Material);

    // Categories nest, existing folder nodes are reused, empty pieces make no folder.
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("a"), thumbnails(),
                                       details("Ash", "", "Wood//Dark/")),
              Result::Success);
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("e"), thumbnails(),
                                       details("Elm", "", "Wood")),
              Result::Success);
    EXPECT_TRUE(fs::is_regular_file(user("Materials/Wood/Dark/Ash/info.json")));
    ASSERT_TRUE(node("Materials/Wood/Dark/Ash"));
    ASSERT_TRUE(node("Materials/Wood/Elm"));
    EXPECT_EQ(node("Materials")->getChildCount(), 2u);
    EXPECT_EQ(node("Materials/Wood")->getChildCount(), 2u);

    // An object: its own client version; no large preview when none was made.
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Object, writer("o"), thumbnails({1024}),
                                       details("Chair", "", "Meshes")),
              Result::Success);
    Library::Node* chair = node("Objects/Meshes/Chair");
    ASSERT_TRUE(chair);
    EXPECT_EQ(chair->requiredClient, 4006);
    EXPECT_EQ(chair->previewLarge, "");
    EXPECT_EQ(chair->previewSmall, "preview256.png");
    EXPECT_FALSE(fs::exists(user("Objects/Meshes/Chair/preview1024.png")));
}

TEST_F(LibraryUserAssetsTest, NamesThatCannotBeFoldersAreRefusedAndNothingIsTouched)
{
    struct Case {
        const char* what;
        Library::UserAssetDetails details;
    };
    const Case cases[] = {
        {"an empty name", details("")},
        {"one dot", details(".")},
        {"two dots", details("..")},
        {"a variable token", details("%HOME%")},
        {"a 300-byte name", details(std::string(300, 'n').c_str())},
        {"two dots as the folder", details("Oak", "..")},
        {"two dots in the category", details("Oak", "", "Wood/../..")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("x"), thumbnails(), c.details),
                  Result::Error);
        EXPECT_FALSE(fs::exists(mRoot + "/userlibrary"));
        EXPECT_EQ(userAssetFolderEntries(mRoot + "/canary"), (std::set<std::string>{"keep.txt"}));
        EXPECT_EQ(userAssetFolderEntries(mRoot), (std::set<std::string>{"canary"}));
    }
    // Separators become part of one name.
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("x"), thumbnails(),
                                       details("A/B\\C", "My:Stuff")),
              Result::Success);
    EXPECT_TRUE(node("My_Stuff/A_B_C"));
    EXPECT_TRUE(fs::is_directory(user("My_Stuff/A_B_C/contents")));

    Log::clearLastError();
    EXPECT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, nullptr, thumbnails(), details("Oak")),
              Result::Error);
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "a valid serialize function and thumbnail function are mandatory");
}

TEST_F(LibraryUserAssetsTest, DeviceDrawnRgbaPreviewsAreWrittenWithTheirColours)
{
    // The device's previews are RGBA: orange must not come out blue, nor be refused.
    const auto orange = [](int32_t width, int32_t height) {
        SmartReference<Image> image(Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::RGBA8)));
        for (uint64_t i = 0; image && i + 3 < image->getDataSize(); i += 4) {
            uint8_t* p = image->getData() + i;
            p[0] = 250, p[1] = 120, p[2] = 10, p[3] = 255;
        }
        return image;
    };
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("rgba"), orange, details("Rust")),
              Result::Success);
    for (const char* file : {"preview256.png", "preview1024.png"}) {
        SmartReference<Image> read = ImageLoader::readFile(user(std::string("Materials/Rust/") + file).c_str());
        ASSERT_TRUE(read) << file;
        ASSERT_EQ(read->getFormat(), ImageFormat::BGRA8) << file;
        const uint8_t* p = read->getData();
        EXPECT_EQ(int(p[2]), 250) << file;
        EXPECT_EQ(int(p[1]), 120) << file;
        EXPECT_EQ(int(p[0]), 10) << file;
    }
}

TEST_F(LibraryUserAssetsTest, OverridingKeepsTheOldAssetUntilTheNewIsWhole)
{
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("old"), thumbnails(), details("Oak")),
              Result::Success);
    const std::string info = tartest::readText(user("Materials/Oak/info.json"));

    // No: nothing changes.
    sUserAssetOverrideAnswer = false;
    EXPECT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("new"), thumbnails(),
                                       details("Oak", "", "", "changed")),
              Result::Cancelled);
    EXPECT_EQ(tartest::readText(user("Materials/Oak/contents/Oak.lqmat")), "old");
    EXPECT_EQ(tartest::readText(user("Materials/Oak/info.json")), info);

    // Yes, but the new contents fail: the old asset stays whole and nothing is left beside it.
    sUserAssetOverrideAnswer = true;
    EXPECT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("broken", false), thumbnails(),
                                       details("Oak")),
              Result::Error);
    EXPECT_EQ(tartest::readText(user("Materials/Oak/contents/Oak.lqmat")), "old");
    EXPECT_EQ(tartest::readText(user("Materials/Oak/info.json")), info);
    EXPECT_EQ(userAssetFolderEntries(user("Materials")), (std::set<std::string>{"Oak"}));
    ASSERT_TRUE(node("Materials/Oak"));

    // Yes: the new asset replaces the old, on disk and as the one node of that name.
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("new"), thumbnails({1024}),
                                       details("Oak", "", "", "changed")),
              Result::Success);
    EXPECT_EQ(tartest::readText(user("Materials/Oak/contents/Oak.lqmat")), "new");
    EXPECT_FALSE(fs::exists(user("Materials/Oak/preview1024.png")));
    EXPECT_EQ(userAssetFolderEntries(user("Materials")), (std::set<std::string>{"Oak"}));
    ASSERT_EQ(node("Materials")->getChildCount(), 1u);
    EXPECT_EQ(node("Materials/Oak")->tags, (std::vector<std::string>{"changed"}));

    // A failed new asset leaves no folder and no node.
    EXPECT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("x", false), thumbnails(),
                                       details("Ash")),
              Result::Error);
    EXPECT_FALSE(fs::exists(user("Materials/Ash")));
    EXPECT_FALSE(node("Materials/Ash"));
}

TEST_F(LibraryUserAssetsTest, FoldersAreMadeRenamedMovedAndDeletedOnDiskAndInTheTree)
{
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("oak"), thumbnails(),
                                       details("Oak", "", "Wood")),
              Result::Success);
    SmartReference<Library::Node> materials(node("Materials"));
    SmartReference<Library::Node> wood(node("Materials/Wood"));
    SmartReference<Library::Node> oak(node("Materials/Wood/Oak"));
    ASSERT_TRUE(materials && wood && oak);

    // createUserFolder
    SmartReference<Library::Node> made;
    EXPECT_EQ(mLibrary.createUserFolder(materials.get(), "A/B", made), Result::Success);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "A_B");
    EXPECT_TRUE(fs::is_directory(user("Materials/A_B")));
    SmartReference<Library::Node> again;
    EXPECT_EQ(mLibrary.createUserFolder(materials.get(), "A/B", again), Result::NameExists);
    EXPECT_EQ(again.get(), made.get());
    for (const char* bad : {"", ".", "..", "%HOME%"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(mLibrary.createUserFolder(materials.get(), bad, again), Result::Error);
        EXPECT_FALSE(again);
    }
    EXPECT_EQ(mLibrary.createUserFolder(nullptr, "X", again), Result::Error);

    // renameUserAsset
    EXPECT_FALSE(mLibrary.renameUserAsset(oak.get(), "Oak"));
    EXPECT_FALSE(mLibrary.renameUserAsset(oak.get(), ".."));
    EXPECT_TRUE(mLibrary.renameUserAsset(oak.get(), "Old Oak"));
    EXPECT_EQ(oak->name, "Old Oak");
    EXPECT_TRUE(fs::is_regular_file(user("Materials/Wood/Old Oak/contents/Oak.lqmat")));
    EXPECT_FALSE(fs::exists(user("Materials/Wood/Oak")));
    EXPECT_FALSE(mLibrary.renameUserAsset(wood.get(), "A_B"));  // a sibling's name

    // moveUserFolder
    EXPECT_TRUE(mLibrary.moveUserFolder(wood, oak));  // already there
    EXPECT_FALSE(mLibrary.moveUserFolder(made, materials));  // into its own sub-folder
    EXPECT_FALSE(mLibrary.moveUserFolder(wood, wood));
    EXPECT_FALSE(mLibrary.moveUserFolder(oak, made));  // into an asset
    EXPECT_EQ(wood->parent, materials.get());
    EXPECT_TRUE(mLibrary.moveUserFolder(made, wood));
    EXPECT_EQ(wood->parent, made.get());
    EXPECT_TRUE(fs::is_regular_file(user("Materials/A_B/Wood/Old Oak/info.json")));
    EXPECT_FALSE(fs::exists(user("Materials/Wood")));

    // moveUserAsset: the folder must exist; a rename and a move, then the description.
    Library::UserAssetDetails to = details("Oak", "Materials", "Nowhere");
    EXPECT_FALSE(mLibrary.moveUserAsset(oak, to));
    EXPECT_EQ(oak->name, "Old Oak");
    oak->author = "someone";
    to.category = "";
    EXPECT_TRUE(mLibrary.moveUserAsset(oak, to));
    EXPECT_EQ(oak->parent, materials.get());
    SmartReference<Library::Node> read = Library::nodeFromFile(user("Materials/Oak/info.json").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->author, "someone");

    // deleteUserAsset
    EXPECT_TRUE(mLibrary.deleteUserAsset(made.get()));
    EXPECT_FALSE(fs::exists(user("Materials/A_B")));
    EXPECT_FALSE(materials->findChild("A_B"));
    EXPECT_TRUE(mLibrary.deleteUserAsset(oak.get()));
    EXPECT_FALSE(fs::exists(user("Materials/Oak")));
    EXPECT_EQ(materials->getChildCount(), 0u);
    Library::Node library;
    library.name = "NotMine";
    EXPECT_FALSE(mLibrary.deleteUserAsset(&library));
    EXPECT_EQ(userAssetFolderEntries(mRoot + "/canary"), (std::set<std::string>{"keep.txt"}));
}

TEST_F(LibraryUserAssetsTest, PlacementsListFoldersSortedCaseBlindAndPreselectByType)
{
    struct Case {
        const char* what;
        std::vector<const char*> folders;
        Library::AssetType type;
        std::vector<std::string> sorted;
        const char* preselected;
    };
    const Case cases[] = {
        {"the type's folder", {"Objects", "brushes", "Brushes", "Materials"}, Library::AssetType::Brush,
         {"brushes", "Brushes", "Materials", "Objects"}, "Brushes"},
        {"none of the type: the last", {"Objects", "Materials"}, Library::AssetType::Brush, {"Materials", "Objects"},
         "Objects"},
        {"a prefix first, high bytes before all", {"Skies2", "Skies", "\xc3\x9c"}, Library::AssetType::Sky,
         {"\xc3\x9c", "Skies", "Skies2"}, "Skies"},
        {"nothing", {}, Library::AssetType::Material, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library library;
        library.buildIndex();
        LibraryHelper::UserAssetPlacements placements;
        Library* saved = Library::get();
        SmartReference<Library::Node> made;
        for (const char* name : c.folders)
            ASSERT_EQ(library.createUserFolder(library.getTree().get(), name, made), Result::Success);
        Library::setMain(&library);
        EXPECT_TRUE(LibraryHelper::getUserAssetPlacements(c.type, placements));
        Library::setMain(saved);
        EXPECT_EQ(placements.folders, c.sorted);
        EXPECT_EQ(placements.defaultFolder, c.preselected);
        EXPECT_EQ(placements.subfolders.size(), c.sorted.size());
        fs::remove_all(mRoot + "/userlibrary");
    }

    // Sub-folders: every folder below, depth first, as paths, sorted; assets left out.
    ASSERT_EQ(mLibrary.createUserAsset(Library::AssetType::Material, writer("x"), thumbnails(),
                                       details("Oak", "", "Wood/Dark")),
              Result::Success);
    SmartReference<Library::Node> metal;
    ASSERT_EQ(mLibrary.createUserFolder(node("Materials"), "metal", metal), Result::Success);
    SmartReference<Library::Node> skies;
    ASSERT_EQ(mLibrary.createUserFolder(mLibrary.getTree().get(), "Skies", skies), Result::Success);
    LibraryHelper::UserAssetPlacements placements;
    EXPECT_TRUE(LibraryHelper::getUserAssetPlacements(&mLibrary, Library::AssetType::Sky, placements));
    EXPECT_EQ(placements.folders, (std::vector<std::string>{"Materials", "Skies"}));
    ASSERT_EQ(placements.subfolders.size(), 2u);
    EXPECT_EQ(placements.subfolders[0], (std::vector<std::string>{"metal", "Wood", "Wood/Dark"}));
    EXPECT_TRUE(placements.subfolders[1].empty());
    EXPECT_EQ(placements.defaultFolder, "Skies");
}

}  // namespace
}  // namespace qorv
