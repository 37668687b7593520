/*
 * Exercises the create-asset window without an editor, by constructing it directly, driving its
 * lists and its save handler, and reading back details and the error text. The fixed placements
 * from createAssetPlacements give the expected folder and category names. The last test covers the
 * refusals of open.
 */
#include "library/ui/CreateAssetWindow.h"

#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// folders and subfolders are parallel: only "Materials", at index 1, has sub-folders. That gives
// one type with categories and two that offer nothing but "(None)".
LibraryHelper::UserAssetPlacements createAssetPlacements()
{
    LibraryHelper::UserAssetPlacements placements;
    placements.folders = {"Brushes", "Materials", "Skies"};
    placements.subfolders = {{}, {"Metal", "Wood"}, {}};
    placements.defaultFolder = "Materials";
    return placements;
}

std::vector<std::string> createAssetItems(const ListBox& list)
{
    std::vector<std::string> items;
    for (unsigned i = 0; i < list.getItemCount(); ++i)
        items.push_back(list.getMenu()->getItem(int(i))->caption);
    return items;
}

TEST(CreateAssetWindowTest, TypeAndCategoryFollowThePlacements)
{
    SmartReference<CreateAssetWindow> window(new CreateAssetWindow(createAssetPlacements()));
    EXPECT_EQ(window->getId(), "createasset");
    EXPECT_STREQ(window->getText(), "Asset Properties");
    EXPECT_EQ(window->getTypeList()->getSelectedItemName(), "Materials");
    EXPECT_EQ(createAssetItems(*window->getCategoryList()), (std::vector<std::string>{"(None)", "Metal", "Wood"}));
    // The first real sub-folder is preselected, not "(None)" at index 0.
    EXPECT_EQ(window->getCategoryList()->getSelectedItemName(), "Metal");
    EXPECT_EQ(window->details.assetFolder, "Materials");
    EXPECT_EQ(window->details.category, "Metal");

    window->setDefaultFolder("Wood");
    EXPECT_EQ(window->details.category, "Wood");
    // An unknown name must leave the earlier choice alone, so "Wood" stays.
    window->setDefaultFolder("Nowhere");
    EXPECT_EQ(window->details.category, "Wood");
    // Selecting "(None)" stores an empty string, not its caption.
    window->getCategoryList()->selectItem(0, true);
    EXPECT_EQ(window->details.category, "");

    // Another type: its sub-folders, none here, and an empty category.
    window->getCategoryList()->selectItem(2, true);
    // A category other than the first was chosen just before, so this shows that a change of type
    // drops the old one.
    window->getTypeList()->selectItemByName("Skies", true);
    EXPECT_EQ(window->details.assetFolder, "Skies");
    EXPECT_EQ(window->details.category, "");
    EXPECT_EQ(createAssetItems(*window->getCategoryList()), (std::vector<std::string>{"(None)"}));

    EXPECT_STREQ(CreateAssetWindow::titleOf(Library::AssetType::Sky), "Skybox Properties");
    EXPECT_STREQ(CreateAssetWindow::titleOf(Library::AssetType::Unknown), "Asset Properties");
}

TEST(CreateAssetWindowTest, SaveReportsWhatTheActionReturns)
{
    SmartReference<CreateAssetWindow> window(new CreateAssetWindow(createAssetPlacements()));
    std::vector<Library::UserAssetDetails> saved;
    Library::Result answer = Library::Result::Success;
    // Captures by reference, so changing answer later changes what the same action returns, and
    // each call that gets through leaves a copy of the details in saved.
    window->saveAction = [&](const Library::UserAssetDetails& details) {
        saved.push_back(details);
        return answer;
    };
    // No name: an error line and no save.
    window->handleSaveClicked();
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(window->getErrorText()->getHidden());
    EXPECT_STREQ(window->getErrorText()->getText(), "ERROR: Enter an asset name!");

    window->setDefaultName("Oak");
    struct Case {
        Library::Result result;
        const char* message;
    };
    // The results that must produce a message, each with its exact text.
    const Case cases[] = {
        {Library::Result::NameExists, "ERROR: Asset name already exists in selected category!"},
        {Library::Result::Error, "INTERNAL ERROR: Invalid arguments"},
    };
    for (const Case& c : cases) {
        answer = c.result;
        window->handleSaveClicked();
        EXPECT_STREQ(window->getErrorText()->getText(), c.message);
    }
    // Declined at the override question: no new message, another Save asks again.
    window->getErrorText()->setText("");
    answer = Library::Result::Cancelled;
    window->handleSaveClicked();
    window->handleSaveClicked();
    EXPECT_STREQ(window->getErrorText()->getText(), "");
    // The save without a name never reached the action; NameExists, Error and the two Cancelled
    // saves did, which makes four.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.back().name, "Oak");
    EXPECT_EQ(saved.back().assetFolder, "Materials");
    EXPECT_EQ(saved.back().category, "Metal");
}

TEST(CreateAssetWindowTest, OpeningNeedsBothFunctionsAndALibrary)
{
    const Library::SerializeFunction serialize = [](const std::string&, const std::string&,
                                                    std::vector<std::string>&) { return true; };
    // Cleared so that the message read below can only come from this call to open.
    Log::clearLastError();
    EXPECT_FALSE(CreateAssetWindow::open(Library::AssetType::Sky, "Dawn", serialize, nullptr));
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "a valid serialize function and thumbnail function are mandatory");
    // Both functions are given this time, so the refusal comes from the second check: the test
    // sets up neither an editor nor a library.
    EXPECT_FALSE(CreateAssetWindow::open(Library::AssetType::Sky, "Dawn", serialize,
                                         [](int32_t, int32_t) { return SmartReference<Image>(); }));
}

}  // namespace
}  // namespace qorv
