/*
 * Drives the asset window as a user would: tests set details or choose list entries, call the
 * handlers, and read back the widgets, the nodes and the files on disk. The fixture writes a small
 * user library into a test folder, indexes it and makes that library the main one, which the
 * window reaches through Library::get. The tag test stands apart and needs only a window.
 */
#include "library/ui/AssetPropertiesWindow.h"

#include "core/TarTestSupport.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "library/LibraryTestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace qorv {
namespace {

namespace fs = std::filesystem;

class AssetPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolders.emplace("assetproperties");
        mRoot = mFolders->root();
        ASSERT_FALSE(mRoot.empty());
        Library::boot(false);
        Library::setServiceHost("");
        for (const char* path : {"Materials/Wood/Oak", "Materials/Wood/Ash", "Materials/Metal/Steel"}) {
            const std::string folder = mRoot + "/userlibrary/" + path;
            const std::string name = fs::path(path).filename().string();
            tartest::writeFile(folder + "/info.json", "{\"name\":\"" + name +
                                                          "\",\"type\":\"material\",\"author\":\"me\",\"tags\":[\"dark\","
                                                          "\"wood\"],\"extension\":\".lqmat\"}");
            tartest::writeFile(folder + "/contents/" + name + ".lqmat", "material");
        }
        // The index is built from the files on disk, so it comes after them.
        mLibrary.buildIndex();
        Library::setMain(&mLibrary);
        mWindow = SmartReference<AssetPropertiesWindow>(new AssetPropertiesWindow());
    }
    void TearDown() override
    {
        // The window may hold a counted node, so it goes before the library is unset and the
        // folders are removed; the main pointer must not outlive mLibrary.
        mWindow = SmartReference<AssetPropertiesWindow>();
        Library::setMain(nullptr);
        mFolders.reset();
    }
    Library::Node* user(const char* path) const { return mLibrary.getTree()->getNodeFromPath(path, true); }

    std::string mRoot;
    std::optional<test::LibraryTestFolders> mFolders;
    Library mLibrary;
    SmartReference<AssetPropertiesWindow> mWindow;
};

TEST_F(AssetPropertiesTest, AUserAssetShowsItsPlaceAndSavesAMove)
{
    Library::Node* oak = user("Materials/Wood/Oak");
    ASSERT_TRUE(oak);
    mWindow->setCurrentAsset(oak);
    EXPECT_EQ(mWindow->details.name, "Oak");
    EXPECT_EQ(mWindow->details.author, "me");
    // The path has three parts: the first is the type, the middle one the category, the last the
    // name.
    EXPECT_EQ(mWindow->details.assetFolder, "Materials");
    EXPECT_EQ(mWindow->details.category, "Wood");
    EXPECT_EQ(mWindow->details.tags, "dark, wood");
    EXPECT_EQ(mWindow->typeList->getSelectedItemName(), "Materials");
    EXPECT_EQ(mWindow->categoryList->getSelectedItemName(), "Wood");
    EXPECT_STREQ(mWindow->tagsLabel->getText(), "Tags (comma separated):");
    EXPECT_FALSE(mWindow->saveButton->getHidden());
    EXPECT_FALSE(mWindow->loadButton->getHidden());
    EXPECT_TRUE(mWindow->downloadButton->getHidden());

    // An empty name and a taken name are refused with their messages.
    mWindow->details.name = "";
    mWindow->onSaveAsset();
    EXPECT_STREQ(mWindow->errorText->getText(), "ERROR: Enter an asset name!");
    mWindow->details.name = "Ash";
    // Ash stands beside Oak in Wood, so the move is refused and Oak's files stay.
    mWindow->onSaveAsset();
    EXPECT_STREQ(mWindow->errorText->getText(), "ERROR: Asset name already exists in selected category!");
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/Materials/Wood/Oak/info.json"));

    // A new name, category and tags move the asset and rewrite its description.
    mWindow->details.name = "Old Oak";
    // Passing true runs the window's own handler, which puts Metal into details.category.
    mWindow->categoryList->selectItemByName("Metal", true);
    // The parts are rough, blank, dark, empty, rough again and old grain; blanks and the repeat
    // go, and inner spaces stay.
    mWindow->details.tags = " Rough, ,dark,, ROUGH ,old grain ";
    mWindow->details.author = "you";
    mWindow->onSaveAsset();
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/Materials/Metal/Old Oak/info.json"));
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/Materials/Wood/Oak"));
    EXPECT_EQ(oak->tags, (std::vector<std::string>{"rough", "dark", "old grain"}));
    EXPECT_EQ(oak->author, "you");
    EXPECT_EQ(mWindow->details.category, "Metal");
    EXPECT_EQ(mWindow->details.tags, "rough, dark, old grain");
}

TEST_F(AssetPropertiesTest, LibraryAssetsOfferDownloadOrLoad)
{
    // These nodes are made by hand and belong to no index. The folder has no parent, so the walk
    // up in setCurrentAsset stops at once and finds neither type nor category.
    SmartReference<Library::Node> folder(new Library::Node());
    folder->type = Library::AssetType::Folder;
    folder->name = "Skies";
    SmartReference<Library::Node> sky(new Library::Node());
    sky->type = Library::AssetType::Sky;
    sky->name = "Dawn";
    sky->tags = {"warm"};
    sky->parent = folder.get();
    folder->children.push_back(sky);
    struct Case {
        bool local, queued;
        Library::AssetType type;
        bool download, progress, load;
    };
    // With both flags false the download is offered; queued alone shows the bar; local offers
    // loading, but not for a texture, which the window does not count as loadable.
    const Case cases[] = {
        {false, false, Library::AssetType::Sky, true, false, false},
        {false, true, Library::AssetType::Sky, false, true, false},
        {true, false, Library::AssetType::Sky, false, false, true},
        {true, false, Library::AssetType::Texture, false, false, false},
    };
    for (const Case& c : cases) {
        sky->isLocal = c.local;
        sky->isQueued = c.queued;
        sky->type = c.type;
        mWindow->setCurrentAsset(sky.get());
        EXPECT_EQ(!mWindow->downloadButton->getHidden(), c.download);
        EXPECT_EQ(!mWindow->loadButton->getHidden(), c.load);
        EXPECT_TRUE(mWindow->saveButton->getHidden());
        EXPECT_FALSE(mWindow->nameBox->getEnabled()) << "a library asset is not edited";
        EXPECT_STREQ(mWindow->tagsLabel->getText(), "Tags:");
    }
    // Saving a library asset does nothing.
    mWindow->details.name = "Dusk";
    // onSaveAsset returns at the isUser check, so the new name stays in details and the node keeps
    // Dawn.
    mWindow->onSaveAsset();
    EXPECT_EQ(sky->name, "Dawn");
    // A null node makes the window drop its reference to sky.
    mWindow->setCurrentAsset(nullptr);
    EXPECT_FALSE(mWindow->getCurrentAsset());
    folder->children.clear();
}

TEST(AssetPropertiesTags, TagTextBecomesUniqueLowerCaseTags)
{
    SmartReference<AssetPropertiesWindow> window(new AssetPropertiesWindow());
    struct Case {
        const char* text;
        std::vector<std::string> tags;
    };
    // A comma at the end adds no empty tag, and case is ignored in finding repeats.
    const Case cases[] = {
        {"", {}},
        {"Wood", {"wood"}},
        {"a, b ,a", {"a", "b"}},
        {" , ,, ", {}},
        {"Dark Wood,dark wood", {"dark wood"}},
        {"x,", {"x"}},
    };
    for (const Case& c : cases) {
        window->details.tags = c.text;
        // Starts with an entry so that the test fails if the list is not cleared first.
        std::vector<std::string> tags = {"stale"};
        window->parseTagList(tags);
        EXPECT_EQ(tags, c.tags) << c.text;
    }
}

}  // namespace
}  // namespace qorv
