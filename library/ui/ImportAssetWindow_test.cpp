/*
 * Checks how the import window turns a list of paths into rows, and rows into assets on disk. The
 * fixture makes a small user library with two texture categories, indexes it and installs it as
 * the main library before a test builds its window. The first test looks at row order, defaults
 * and the controls shown for the selected row, the second writes real files, imports them and
 * reads the results back.
 */
#include "library/ui/ImportAssetWindow.h"

#include "core/TarTestSupport.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "library/LibraryTestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace qorv {
namespace {

namespace fs = std::filesystem;

class ImportAssetWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolders.emplace("importassets");
        mRoot = mFolders->root();
        // With an empty root the paths below would start at the top of the file system, so set-up
        // stops here.
        ASSERT_FALSE(mRoot.empty());
        Library::boot(false);
        Library::setServiceHost("");
        fs::create_directories(mRoot + "/userlibrary/Textures/Stone");
        fs::create_directories(mRoot + "/userlibrary/Textures/Metal");
        fs::create_directories(mRoot + "/userlibrary/Skies");
        fs::create_directories(mRoot + "/userlibrary/Materials");
        // The folders have to exist by now: the tests expect Stone and Metal to be offered as
        // categories.
        mLibrary.buildIndex();
        Library::setMain(&mLibrary);
    }
    void TearDown() override
    {
        // The main library pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes.
        Library::setMain(nullptr);
        mFolders.reset();
    }
    std::vector<std::string> fileNames(const ImportAssetWindow& window) const
    {
        std::vector<std::string> names;
        for (const ImportAssetData& row : window.rows)
            names.push_back(row.fileName);
        return names;
    }

    std::string mRoot;
    std::optional<test::LibraryTestFolders> mFolders;
    Library mLibrary;
};

TEST_F(ImportAssetWindowTest, RowsAreTheImportableFilesInNameOrderWithTheirDefaults)
{
    SmartReference<ImportAssetWindow> window(
        new ImportAssetWindow({"/in/b.png", "/in/A.lqmat", "/in/a.png", "/in/notes.txt", "/in/Sunset.hdr"}));
    // The order ignores case: by plain byte values Sunset.hdr would come before a.png. The text
    // file gets no row.
    EXPECT_EQ(fileNames(*window), (std::vector<std::string>{"A.lqmat", "a.png", "b.png", "Sunset.hdr"}));
    ASSERT_EQ(window->current, &window->rows[0]);
    const ImportAssetData& material = window->rows[0];
    EXPECT_EQ(material.details.name, "A");
    EXPECT_EQ(material.details.assetFolder, "Materials");
    EXPECT_EQ(material.details.category, "") << "Materials has no sub-folders";
    EXPECT_FALSE(window->copyDependenciesBox->getHidden());
    EXPECT_TRUE(window->importAsSkyboxBox->getHidden());
    // One item without any sub-folder and three with two sub-folders: the list holds one item
    // besides the categories.
    EXPECT_EQ(window->categoryList->getItemCount(), 1u);
    EXPECT_TRUE(window->applyToAllBox->getHidden()) << "the rows go to different folders";

    // A texture's folder offers its sub-folders; the first is chosen for it.
    window->outline->select({nullptr, nullptr, {}, uint64_t(uintptr_t(&window->rows[1]))}, false, false);
    ASSERT_EQ(window->current, &window->rows[1]);
    EXPECT_EQ(window->rows[1].details.assetFolder, "Textures");
    EXPECT_EQ(window->rows[1].details.category, "Metal");
    EXPECT_EQ(window->categoryList->getItemCount(), 3u);
    EXPECT_TRUE(window->copyDependenciesBox->getHidden());
    EXPECT_FALSE(window->importAsSkyboxBox->getHidden());

    const ImportAssetData& sunset = window->rows[3];
    EXPECT_EQ(sunset.details.name, "Sunset");
    EXPECT_EQ(sunset.details.assetFolder, "Skies");
    EXPECT_TRUE(sunset.importAsSkybox);
}

TEST_F(ImportAssetWindowTest, ImportAllAppliesTheCurrentRowAndImportsTextures)
{
    const std::string in = mRoot + "/in";
    tartest::writeFile(in + "/one.png", "png one");
    tartest::writeFile(in + "/two.png", "png two");
    SmartReference<ImportAssetWindow> window(new ImportAssetWindow({in + "/two.png", in + "/one.png"}));
    ASSERT_FALSE(window->applyToAllBox->getHidden()) << "all rows go to Textures";
    // two.png was passed first, but the rows are sorted, so one.png is current.
    ASSERT_EQ(window->current->fileName, "one.png");
    window->categoryList->selectItemByName("Stone", true);
    // Category and author are set for one.png alone; both must reach two.png through the
    // apply-to-all box.
    window->current->details.author = "me";
    window->applyToAllBox->setChecked(true);
    window->importAll();
    for (const char* name : {"one", "two"}) {
        EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/Textures/Stone/" + std::string(name) + "/info.json")) << name;
        EXPECT_EQ(tartest::readText(mRoot + "/userlibrary/Textures/Stone/" + std::string(name) + "/contents/" +
                                    name + ".png"),
                  std::string("png ") + name);
    }
    EXPECT_EQ(window->rows[1].details.name, "two") << "names stay their own";
    EXPECT_EQ(window->rows[1].details.author, "me");
}

}  // namespace
}  // namespace qorv
