// Library browsers in the editor's workspaces, on headless frames.
#include "library/ui/LibraryWindow.h"

#include "gui/DragPayloadFiles.h"
#include "library/ui/AssetPropertiesWindow.h"
#include "library/ui/ImportAssetWindow.h"
#include "library/ui/LibraryItem.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "core/TarTestSupport.h"
#include "gui/SearchBar.h"
#include "gui/UIFrameHeadless.h"
#include "gui/docking/DockTestKit.h"
#include "image/ImageTestSupport.h"
#include "library/LibraryHelper.h"
#include "library/LibraryTestFolders.h"
#include "scene/Editor.h"
#include "scene/EditorTestSupport.h"
#include "scene/EditorWindows.h"

#include <gtest/gtest.h>

#include <optional>

namespace qorv {
namespace {

// Gives each test an editor with the browser registered, a headless desktop and a user library
// holding one material, Materials/Wood/Oak. What beforeEditor installs is global, so afterEditor
// takes it out again.
class LibraryWorkspaceTest : public testing::EditorFixture {
protected:
    void beforeEditor() override
    {
        mFolders.emplace("browserworkspace");
        const std::string user = mFolders->root() + "/userlibrary/Materials/Wood/Oak";
        // The asset is on disk before the library boots, so the browsers made later find it.
        tartest::writeFile(user + "/info.json", R"({"name":"Oak","type":"material","extension":".lqmat"})");
        tartest::writeFile(user + "/contents/Oak.lqmat", "oak");
        Library::boot(false);
        docktest::setUpArt();
        UIFrame::setPlatform(&desktop);
        const std::string folder = Workspace::getFolder();
        FileSystem::createFolder(folder.c_str());
        LibraryWindow::registerWithEditor();
    }
    void afterEditor() override
    {
        // The factory and the hooks are shared by all editors of the process; null takes them out
        // for the tests that follow. The frames are destroyed while their platform is still set,
        // and the folders go last.
        EditorWindows::setFactory("library", nullptr);
        EditorWindows::setLibraryWindowStateHooks(nullptr, nullptr);
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        mFolders.reset();
    }

    std::optional<test::LibraryTestFolders> mFolders;
    UIFrameHeadlessPlatform desktop;
};

// Saves a browser's state under one name, moves its record into a hand-made layout, changes the
// browser, then loads that layout and compares. The second half fills the editor up to its limit
// of browsers.
TEST_F(LibraryWorkspaceTest, BrowsersComeBackWithTheirStateAndTheLimitIsEight)
{
    auto* browser = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    ASSERT_TRUE(browser) << "the editor makes browsers once they are registered";
    EXPECT_EQ(browser->getId(), "library0");
    EXPECT_EQ(browser->getLibrary(), Library::get());
    ASSERT_TRUE(browser->navigateTo("Materials"));
    LibraryEntry* materials = browser->getCurrent();
    materials->mCollapsed = false;
    // The chosen folder is what the record keeps as activeFolder, so navigating to Materials alone
    // would not give "Materials/Wood" below.
    browser->folderChosen(materials->findChild("Wood", LibraryEntry::kAnySource).get());
    browser->mLocalFilter = true;
    browser->getSearchBar()->forceTags("oak");
    browser->setItemSize(3);
    ASSERT_TRUE(editor->saveWorkspace("Browsers"));
    Workspace saved;
    ASSERT_TRUE(saved.loadFromFile("Browsers"));
    ASSERT_EQ(saved.libraries.size(), 1u);
    EXPECT_EQ(saved.libraries[0].id, "library0");
    EXPECT_EQ(saved.libraries[0].activeFolder, "Materials/Wood");
    EXPECT_EQ(saved.libraries[0].searchTags, (std::vector<std::string>{"oak"}));

    // A layout whose floating frame holds the browser brings it back with its record.
    Workspace layout;
    layout.loadDefault();
    // One column with one row with one stack, each as large as the frame: 700 x 400. Every level
    // has its own visible flag and all of them are set.
    Workspace::FrameDesc& frame = layout.frames.emplace_back();
    frame.x = 40, frame.y = 40, frame.width = 700, frame.height = 400, frame.visible = true;
    Workspace::StackDesc& stack = frame.columns.emplace_back().rows.emplace_back().stacks.emplace_back();
    frame.columns[0].width = frame.columns[0].rows[0].width = stack.width = 700;
    frame.columns[0].height = frame.columns[0].rows[0].height = stack.height = 400;
    frame.columns[0].visible = frame.columns[0].rows[0].visible = stack.visible = true;
    // The id ties the two halves together: the stack says where "library0" sits, and the entry in
    // libraries with the same id holds its state.
    stack.active = "library0";
    stack.windows.push_back({"library0", true, {}});
    layout.libraries = std::move(saved.libraries);
    ASSERT_TRUE(layout.writeToFile("Browsers2"));
    // The live browser is taken away from the saved state first, so size 3, the local filter, the
    // tag and the Wood folder can only come back from the record.
    browser->onClearFilters();
    browser->setItemSize(0);
    browser->goToRoot();
    ASSERT_TRUE(editor->loadWorkspace("Browsers2"));
    UIFrame::updateAll();
    auto* loaded = dynamic_cast<LibraryWindow*>(editor->getWindow("library0"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->getAppliedItemSize(), 3u);
    EXPECT_TRUE(loaded->mLocalFilter);
    ASSERT_EQ(loaded->getSearchBar()->getTags().size(), 1u);
    ASSERT_TRUE(loaded->getCurrent());
    EXPECT_EQ(loaded->getCurrent()->mNode->name, "Wood");
    EXPECT_FALSE(loaded->getRoot()->findChild("Materials", LibraryEntry::kAnySource)->mCollapsed);
    // Oak lies below Wood, is on disk and has the tag's word as its name, so it passes both the
    // local filter and the search.
    ASSERT_EQ(loaded->getItems().size(), 1u);

    // Seven more fit; the ninth is refused, and a closed one frees its id.
    for (int i = 1; i < Editor::kMaxLibraryWindows; ++i)
        ASSERT_TRUE(editor->createLibraryWindow()) << i;
    testing::LogCapture log(false);
    EXPECT_EQ(editor->createLibraryWindow(), nullptr);
    EXPECT_TRUE(log.contains("cannot create additional library window (limit of 8)")) << log.text();
    editor->getWindow("library3")->onDestroy();
    EXPECT_FALSE(editor->getWindow("library3"));
    Window* again = editor->createLibraryWindow();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getId(), "library3");
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Stands in for the deletion dialog and agrees at once, so the test does not wait for an answer.
bool libraryWorkspaceTestAgree(const char*, const char*) { return true; }

// Opens the properties of a tile and then deletes its asset. The properties window must be one per
// editor, and must not outlive the asset it shows.
TEST_F(LibraryWorkspaceTest, PropertiesShowTheSelectedAssetUntilItIsDeleted)
{
    auto* browser = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    ASSERT_TRUE(browser);
    ASSERT_TRUE(browser->navigateTo("Materials"));
    // A folder below the root shows the assets under it, not its subfolders, so the one tile is
    // Oak and not Wood.
    ASSERT_EQ(browser->getItems().size(), 1u);
    LibraryItem* oak = browser->getItems()[0].get();
    browser->select(oak, false);
    browser->onViewProperties();
    auto* properties = editor->getWindow<AssetPropertiesWindow>(AssetPropertiesWindow::kWindowId);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->getCurrentAsset(), oak->getNode());
    EXPECT_EQ(properties->details.category, "Wood");
    // Asked again, the same window shows the asset.
    browser->onViewProperties();
    EXPECT_EQ(editor->getWindow<AssetPropertiesWindow>(AssetPropertiesWindow::kWindowId), properties);

    EXPECT_TRUE(editor->isWindowVisible(AssetPropertiesWindow::kWindowId));

    // The hook is static and shared by all browsers, so it is put back to null right after its one
    // use.
    LibraryWindow::AskDeletion = libraryWorkspaceTestAgree;
    browser->onDeleteSelected();
    LibraryWindow::AskDeletion = nullptr;
    EXPECT_FALSE(editor->getWindow(AssetPropertiesWindow::kWindowId)) << "the deleted asset's properties close";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A drop is taken when at least one file can be imported. A payload that holds no files, or only
// files of other kinds, is refused and opens nothing.
TEST_F(LibraryWorkspaceTest, DroppedFilesOpenTheImportWindowWhenOneCanBeImported)
{
    auto* browser = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    ASSERT_TRUE(browser);
    SmartReference<DragPayloadFiles> none(new DragPayloadFiles());
    none->paths = {"/in/notes.txt", "/in/readme.md"};
    EXPECT_FALSE(browser->dragDropped(0, 0, none));
    EXPECT_FALSE(editor->getWindow(ImportAssetWindow::kWindowId));
    SmartReference<DragPayload> other(new DragPayload());
    EXPECT_FALSE(browser->dragDropped(0, 0, other));

    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    // Two of the three paths can be imported, so the text file is left out and the window gets two
    // rows.
    files->paths = {"/in/a.png", "/in/notes.txt", "/in/b.lqmat"};
    EXPECT_TRUE(browser->dragDropped(0, 0, files));
    auto* import = editor->getWindow<ImportAssetWindow>(ImportAssetWindow::kWindowId);
    ASSERT_TRUE(import);
    EXPECT_EQ(import->rows.size(), 2u);
    EXPECT_TRUE(editor->isWindowVisible(ImportAssetWindow::kWindowId));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The command is chosen in the first browser's menu and its effect is checked on the second, which
// had Materials open, so the reset has to reach more than the window it was called from.
TEST_F(LibraryWorkspaceTest, TheUserHardResetWipesTheUserLibraryAndResetsTheBrowsers)
{
    auto* first = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    auto* second = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(second->navigateTo("Materials"));
    const std::string oak = mFolders->root() + "/userlibrary/Materials/Wood/Oak/info.json";
    ASSERT_TRUE(FileSystem::fileExists(oak.c_str()));
    ASSERT_TRUE(WindowSystem::getHeadless()) << "the dialog answers OK at once only headless";

    Menu* menu = first->getMenuButton()->getMenu().get();
    // The entry is looked up by its caption, so its place in the menu may change. If it is gone,
    // reset stays -1 and the next assertion stops the test.
    int reset = -1;
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        if (menu->getItem(int(i))->caption == "User Hard Reset...")
            reset = int(i);
    ASSERT_GE(reset, 0);
    first->getMenuButton()->selectItem(reset, true);
    EXPECT_FALSE(FileSystem::fileExists(oak.c_str()));
    EXPECT_EQ(second->getCurrent(), second->getRoot()) << "every browser shows its root again";
    EXPECT_TRUE(second->getItems().empty());
}

TEST_F(LibraryWorkspaceTest, NewLibraryFoldersReachTheLibraryAndEveryBrowser)
{
    auto* first = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    auto* second = dynamic_cast<LibraryWindow*>(editor->createLibraryWindow());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(second->navigateTo("Materials"));
    // The helper calls back through this hook. True means the folder paths changed, false a plain
    // reset of the windows. It is cleared again once the paths are reset.
    LibraryHelper::resetBrowsers = [](bool folderPaths) {
        if (folderPaths)
            LibraryWindow::resetAllFolderPaths();
        else
            LibraryWindow::resetAllWindows();
    };

    // Another user folder, holding a sky and no materials, as a script would set it.
    const std::string other = mFolders->root() + "/otheruser";
    tartest::writeFile(other + "/Skies/Dawn/info.json", R"({"name":"Dawn","type":"sky"})");
    tartest::writeFile(other + "/Skies/Dawn/contents/Dawn.lqsky", "sky");
    // The preference has to be set before resetFolderPaths, which takes the new folder from it.
    Preferences::Global.libraryUserPath = other;
    LibraryHelper::resetFolderPaths();
    LibraryHelper::resetBrowsers = nullptr;

    // The variable must now expand to the new folder, and the library's tree must hold Skies/Dawn
    // and no longer Oak.
    std::string expanded = "%QORVUSERLIBRARY%/";
    FileSystem::expandPathVariables(expanded);
    EXPECT_EQ(expanded, other + "/");
    ASSERT_TRUE(Library::get() && Library::get()->getTree());
    EXPECT_TRUE(Library::get()->getTree()->getNodeFromPath("Skies/Dawn", true));
    EXPECT_FALSE(Library::get()->getTree()->getNodeFromPath("Materials/Wood/Oak", true));
    for (LibraryWindow* browser : {first, second}) {
        EXPECT_EQ(browser->getCurrent(), browser->getRoot()) << "every browser shows its root again";
        ASSERT_TRUE(browser->getRoot());
        EXPECT_TRUE(browser->getRoot()->findChild("Skies", LibraryEntry::kAnySource)) << "the new folder's assets show";
        EXPECT_FALSE(browser->getRoot()->findChild("Materials", LibraryEntry::kAnySource));
    }
}

}  // namespace
}  // namespace qorv
