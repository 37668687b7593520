/*
 * Checks the library browser on user assets written to a test folder, with its outline, tiles,
 * labels and menus. Most tests share a fixture: they write materials, call open() to index them
 * and build the window, then call the window's own methods and look tiles and folders up by name.
 * The files have to come before open(), since the index is built there. Deletion questions and the
 * double-click clock go through static hooks, which tests replace with functions of their own.
 * Tests that open menus also put the window in a headless frame and must take it out before that
 * frame goes.
 */
#include "library/ui/LibraryWindow.h"

#include "core/Resource.h"
#include "core/TarTestSupport.h"
#include "image/ImageTestSupport.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/GuiTestSupport.h"
#include "gui/ScrollBox.h"
#include "gui/SearchBar.h"
#include "library/LibraryTestFolders.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryItemLabel.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Runs one table through both orders. Equal strings give false in both, as a strict ordering for
// sorting has to.
TEST(LibraryEntryOrderTest, FolderAndTileOrders)
{
    struct Case {
        const char* a;
        const char* b;
        bool folderFirst;  // a before b in the folder tree
        bool tileFirst;    // a before b among the tiles
    };
    // The "_misc" row shows the difference: "_" is 0x5F, between "M" (0x4D) and "m" (0x6D). With
    // case ignored as lower case it comes before Materials; with the bytes as they are it comes
    // after. "A1" and "a1" are likewise equal in the folder order, while the tile order puts the
    // capital first.
    const Case cases[] = {
        {"Alpha", "alpha2", true, true},  {"alpha2", "beta", true, true}, {"beta", "Alpha", false, false},
        {"A1", "a1", false, true},        {"a1", "A1", false, false},     {"_misc", "Materials", true, false},
        {"\xC3\xA9t\xC3\xA9", "a", true, true},  // bytes of 0x80 and up are below every ASCII byte
        {"", "a", true, true},            {"ab", "ab", false, false},     {"ab", "abc", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryEntry::stringCompare(c.a, c.b), c.folderFirst) << c.a << " / " << c.b;
        EXPECT_EQ(LibraryEntry::tileCompare(c.a, c.b), c.tileFirst) << c.a << " / " << c.b;
    }
}

// Tile sizes depend on the pane's width, the size index and the number of tiles, so the table
// needs no window.
TEST(LibraryItemSizeTest, TilesFillThePaneByTheLayoutRules)
{
    struct Case {
        float pane;
        uint64_t size;
        size_t tiles;
        float width;
        float height;
    };
    // Except for list rows, which are 18 high, a tile is 36 higher than it is wide: 168 gives 204,
    // 69 gives 105. In the first row the limit is 1.33 x 128 = 170.24, so 168 stays; in the
    // second, 1.11 x 128 = 142.08 gives 142.
    const Case cases[] = {
        {520, 3, 10, 168, 204},  // three columns, 40 spare: 168 is not above 1.33 x 128
        {520, 3, 2, 142, 178},   // a row that is not full: 1.11 x 128
        {520, 1, 20, 69, 105},   // seven columns of 64 with 5 spare
        {526, 0, 10, 170, 18},   // list rows: three columns
        {520, 9, 10, 99, 135},   // an unknown size is size 2 (96): five columns with 3 spare
        {100, 0, 3, 94, 18},     // narrower than one row: the row takes the pane
    };
    for (const Case& c : cases) {
        float w = 0, h = 0;
        LibraryItem::tileSize(c.pane, c.size, c.tiles, w, h);
        EXPECT_FLOAT_EQ(w, c.width) << c.pane << " " << c.size << " " << c.tiles;
        EXPECT_FLOAT_EQ(h, c.height) << c.pane << " " << c.size << " " << c.tiles;
    }
}

// A user library on disk (no service), indexed, and one browser window over it.
class LibraryWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolders.emplace("browser");
        mRoot = mFolders->root();
        ASSERT_FALSE(mRoot.empty()) << "XDG_DATA_HOME is not set";
        Library::boot(false);
        Library::setServiceHost("");
    }
    // The window goes while its library and its folders are still there. The outline's question is
    // a static hook, so it is cleared for the next test.
    void TearDown() override
    {
        mWindow = SmartReference<LibraryWindow>();
        LibraryOutline::AskDeletion = nullptr;
        mFolders.reset();
    }

    // A user material at the folder path, with tags and a marker.
    void writeMaterial(const std::string& path, const std::vector<std::string>& tags = {}, int filter = 0)
    {
        const std::string folder = mRoot + "/userlibrary/" + path;
        // The last step of the path names the asset, its JSON record and its file alike: "M/Oak"
        // gives contents/Oak.lqmat.
        const std::string name = fs::path(path).filename().string();
        std::string tagList;
        // Quotes and joins the tags for the JSON array, with a comma before each one but the
        // first; no tags give an empty array.
        for (const std::string& t : tags)
            tagList += (tagList.empty() ? "\"" : ",\"") + t + "\"";
        tartest::writeFile(folder + "/info.json", "{\"name\":\"" + name + "\",\"type\":\"material\",\"tags\":[" + tagList +
                                                      "],\"filter\":" + std::to_string(filter) +
                                                      ",\"extension\":\".lqmat\"}");
        tartest::writeFile(folder + "/contents/" + name + ".lqmat", "material");
    }
    // Indexes what is on disk now and builds the window over it. A material written later needs
    // another buildIndex. Tests that count on positions rely on the size of 900 x 500.
    void open()
    {
        mLibrary.buildIndex();
        mWindow = SmartReference<LibraryWindow>(new LibraryWindow(&mLibrary));
        mWindow->setBounds(GUIRect(0, 0, 900, 500));
    }
    // The names of the tiles in display order, so a comparison checks the sorting as well as the
    // filtering.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (const SmartReference<LibraryItem>& item : mWindow->getItems())
            names.push_back(item->getNode()->name);
        return names;
    }
    // Follows the path from the root by name, whatever the source of each folder. The walk ends
    // with null at the first step that is not found, so a deleted folder can be asked for as well.
    LibraryEntry* entry(const std::string& path) const
    {
        LibraryEntry* e = mWindow->getRoot();
        size_t start = 0;
        while (e && start <= path.size()) {
            const size_t slash = path.find('/', start);
            const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            e = e->findChild(step, LibraryEntry::kAnySource).get();
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        return e;
    }
    // Finds a tile among those shown, or null. A rebuilt display makes new tiles, so the pointer
    // has to be asked for again after one.
    LibraryItem* tile(const std::string& name) const
    {
        for (const SmartReference<LibraryItem>& item : mWindow->getItems())
            if (item->getNode()->name == name)
                return item.get();
        return nullptr;
    }

    std::string mRoot;
    std::optional<test::LibraryTestFolders> mFolders;
    // The window keeps a pointer to this library. Members are destroyed in reverse order, so
    // mWindow stays declared below it.
    Library mLibrary;
    SmartReference<LibraryWindow> mWindow;
};

// The root shows its direct children as long as nothing narrows the view. With a filter or a
// search tag it shows matching assets from all levels instead.
TEST_F(LibraryWindowTest, TheRootShowsFolderTilesUntilAFilterOrASearch)
{
    writeMaterial("Materials/Wood/Oak", {"Woodgrain"});
    writeMaterial("Materials/Metal/Steel", {"Metal"});
    writeMaterial("_misc/Thing");
    writeMaterial("Loose");
    open();
    EXPECT_STREQ(mWindow->getText(), "Library");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Loose", "Materials", "_misc"})) << "tile order puts _ after letters";
    ASSERT_EQ(mWindow->getRoot()->mChildren.size(), 3u);
    EXPECT_EQ(mWindow->getRoot()->mChildren[0]->mNode->name, "_misc") << "the folder order puts _ first";

    // The filter fields are plain data, so a change shows only after display(). The materials are
    // user assets, which count as third party, so all four pass.
    mWindow->mThirdPartyFilter = true;
    mWindow->display(mWindow->getCurrent());
    EXPECT_EQ(shown(), (std::vector<std::string>{"Loose", "Oak", "Steel", "Thing"})) << "every asset below, no folders";

    mWindow->mThirdPartyFilter = false;
    // forceTags refreshes the display by itself, which is why no display() call follows here.
    mWindow->getSearchBar()->forceTags("wood");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Oak"})) << "a tag that begins with the search tag";
    mWindow->getSearchBar()->clearSearchTags();
    mWindow->display(mWindow->getCurrent());
    EXPECT_EQ(shown().size(), 3u);

    // A folder shows every asset below it.
    mWindow->display(entry("Materials"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Oak", "Steel"}));
}

// A tag matches by its beginning only, a name also in the middle of a word, and case does not
// count.
TEST_F(LibraryWindowTest, SearchMatchesTagPrefixesAndNameWords)
{
    writeMaterial("M/Dark Oakwood");
    writeMaterial("M/Plank", {"Woodgrain"});
    writeMaterial("M/Grainy", {"grain"});
    writeMaterial("M/Old Pipe", {"Metal", "Worn"});
    writeMaterial("M/New Pipe", {"Metal"});
    open();
    mWindow->display(entry("M"));
    struct Case {
        const char* tags;
        std::vector<std::string> shown;
    };
    // "wood" finds Dark Oakwood by its name, where the text ends a word, and Plank by its tag
    // Woodgrain. "metal worn" is two search tags and both must match, which leaves out New Pipe.
    const Case cases[] = {
        {"wood", {"Dark Oakwood", "Plank"}},
        {"grain", {"Grainy"}},  // "Woodgrain" does not begin with it
        {"metal worn", {"Old Pipe"}},
        {"PIPE", {"New Pipe", "Old Pipe"}},
    };
    for (const Case& c : cases) {
        // The window is shared by the cases, so the tags of the one before have to go first.
        mWindow->getSearchBar()->clearSearchTags();
        mWindow->getSearchBar()->forceTags(c.tags);
        EXPECT_EQ(shown(), c.shown) << c.tags;
    }
}

// Suggestions list the matching tags first, the most used at the top with their counts, and then
// the matching asset names in order.
TEST_F(LibraryWindowTest, SuggestionsCountTagsThenListNames)
{
    writeMaterial("S/Rust", {"Metal"});
    writeMaterial("S/Chrome", {"Metal"});
    writeMaterial("S/Gold", {"Metal"});
    writeMaterial("S/Grid", {"Mesh"});
    writeMaterial("S/Metro Tiles");
    writeMaterial("S/Blue Mesa");
    open();
    mWindow->display(entry("S"));
    mWindow->updateSearchList("me");
    // Three materials carry Metal and one Mesh. Blue Mesa is found by its second word, and it
    // stands before Metro Tiles by its name although it was written later.
    EXPECT_EQ(mWindow->getSuggestions(),
              (std::vector<std::string>{"Metal (3)", "Mesh (1)", "Blue Mesa", "Metro Tiles"}));
    mWindow->updateSearchList("");
    EXPECT_TRUE(mWindow->getSuggestions().empty());
    EXPECT_TRUE(sSearchTags.empty());

    // Choosing a suggestion makes its words tags, without the count.
    mWindow->getSearchBar()->forceTags("Metal (3)");
    ASSERT_EQ(mWindow->getSearchBar()->getTags().size(), 1u);
    EXPECT_STREQ(mWindow->getSearchBar()->getTags()[0]->getText(), "Metal");
}

// Going back only moves the index. A folder chosen after that is added at the end, and the entries
// ahead of the index are kept.
TEST_F(LibraryWindowTest, HistoryKeepsTwentyAndAppendsAfterGoingBack)
{
    for (int i = 0; i < 4; ++i)
        writeMaterial("F" + std::to_string(i) + "/A");
    writeMaterial("Skies/Sunset");
    open();
    LibraryEntry* root = mWindow->getRoot();
    std::vector<LibraryEntry*> folders;
    for (int i = 0; i < 4; ++i)
        folders.push_back(entry("F" + std::to_string(i)));

    for (int i = 0; i < 3; ++i)
        mWindow->folderChosen(folders[size_t(i)]);
    // The root is the first entry, so three choices make four: root, F0, F1, F2, with the index at
    // 3. Two steps back lead to index 1, which is F0.
    ASSERT_EQ(mWindow->getHistory().size(), 4u);
    mWindow->moveHistoryBack();
    mWindow->moveHistoryBack();
    EXPECT_EQ(mWindow->getCurrent(), folders[0]);
    mWindow->folderChosen(folders[3]);
    // F3 joins behind F2 although the index stood at F0: root, F0, F1, F2, F3. One step back from
    // there is therefore F2.
    EXPECT_EQ(mWindow->getHistory().size(), 5u);
    EXPECT_EQ(mWindow->getHistoryIndex(), 4);
    mWindow->moveHistoryBack();
    EXPECT_EQ(mWindow->getCurrent(), folders[2]);
    mWindow->moveHistoryForward();
    mWindow->moveHistoryForward();
    EXPECT_EQ(mWindow->getCurrent(), folders[3]) << "forward stops at the last entry";

    // Five entries and 21 more make 26, so the six oldest drop out and the index ends at 19. The
    // last choice was i = 20, and 20 % 4 is 0, so F0 is shown.
    for (int i = 0; i < 21; ++i)
        mWindow->folderChosen(folders[size_t(i % 4)]);
    EXPECT_EQ(mWindow->getHistory().size(), LibraryWindow::kHistoryLimit);
    EXPECT_EQ(mWindow->getHistoryIndex(), 19);
    EXPECT_EQ(mWindow->getCurrent(), folders[20 % 4]);

    mWindow->goToParent();
    EXPECT_EQ(mWindow->getCurrent(), root);
    mWindow->goToParent();
    EXPECT_EQ(mWindow->getCurrent(), root) << "the root has no parent";
    mWindow->folderChosen(folders[1]);
    mWindow->goToRoot();
    EXPECT_EQ(mWindow->getCurrent(), root);

    const size_t before = mWindow->getHistory().size();
    EXPECT_TRUE(mWindow->navigateTo("Skies"));
    EXPECT_EQ(mWindow->getCurrent(), entry("Skies"));
    EXPECT_EQ(mWindow->getHistory().size(), before) << "navigateTo pushes nothing";
    // Sunset exists, but as an asset inside Skies. A failed navigateTo returns false and leaves
    // the shown folder alone.
    EXPECT_FALSE(mWindow->navigateTo("Sunset")) << "not a top-level folder";
    EXPECT_FALSE(mWindow->navigateTo("Nowhere"));
    EXPECT_EQ(mWindow->getCurrent(), entry("Skies"));
}

// A range runs from the first tile of the selection to the one clicked and adds what is missing.
// What was selected before stays in front.
TEST_F(LibraryWindowTest, SelectionRangesFollowTheDisplayOrder)
{
    // Numbers get two digits, Tile01 to Tile10, because the tiles are sorted as text: "Tile10"
    // would come before "Tile2".
    for (int i = 1; i <= 10; ++i)
        writeMaterial("T/Tile" + std::to_string(i < 10 ? 0 : 1) + std::to_string(i % 10));
    open();
    mWindow->display(entry("T"));
    ASSERT_EQ(mWindow->getItems().size(), 10u);
    // Looks the tile up by its place on each call, so the helper still works after the display was
    // rebuilt. Numbers start at 1 to match the names.
    auto item = [&](int n) { return mWindow->getItems()[size_t(n - 1)].get(); };
    auto selection = [&] {
        std::vector<int> numbers;
        for (const SmartReference<LibraryItem>& s : mWindow->getSelection())
            for (int n = 1; n <= 10; ++n)
                if (item(n) == s.get())
                    numbers.push_back(n);
        return numbers;
    };
    struct Case {
        std::vector<int> before;
        std::vector<int> after;
    };
    // Each case extends to tile 7. With {2, 9} the range starts at 2, selected first, and adds 3
    // to 7 and not 8. With {9} it runs backwards, but 7 and 8 are added in display order. With
    // nothing selected only 7 is taken.
    const Case cases[] = {
        {{2, 9}, {2, 9, 3, 4, 5, 6, 7}},
        {{9}, {9, 7, 8}},
        {{}, {7}},
        {{7}, {7}},
    };
    for (const Case& c : cases) {
        mWindow->select(nullptr, false);
        // Selecting one at a time fixes the order, and so which tile the range starts from.
        for (int n : c.before)
            mWindow->select(item(n), true);
        mWindow->selectRange(item(7));
        EXPECT_EQ(selection(), c.after);
    }
    mWindow->select(item(3), false);
    mWindow->select(item(5), true);
    mWindow->select(item(3), true);
    EXPECT_EQ(selection(), (std::vector<int>{5})) << "additive select takes a selected tile out";

    // A new display keeps the selected nodes selected.
    mWindow->select(item(4), true);
    // 5 was selected before 4, but they come back as 4, 5: the rebuilt selection follows the
    // display order.
    mWindow->display(mWindow->getCurrent());
    EXPECT_EQ(selection(), (std::vector<int>{4, 5}));
}

// filterNode is asked directly with nodes made by hand, so the window needs neither a library nor
// a file on disk.
TEST(LibraryFilterTest, SourceMarkerAndSceneFilters)
{
    LibraryWindow window(nullptr);
    auto node = [](bool user, bool local, bool outdated, uint32_t filter, Library::AssetType type) {
        SmartReference<Library::Node> n(new Library::Node());
        n->name = "n";
        n->isUser = user;
        n->isLocal = local;
        n->isOutdated = outdated;
        n->filter = filter;
        n->type = type;
        return n;
    };
    const auto M = Library::AssetType::Material;
    // One node for each kind the filters tell apart. The outdated one is also local, and two carry
    // markers, 2 and 5, for the marker case.
    const SmartReference<Library::Node> folder = node(false, false, false, 0, Library::AssetType::Folder);
    const SmartReference<Library::Node> remote = node(false, false, false, 0, M);
    const SmartReference<Library::Node> local = node(false, true, false, 2, M);
    const SmartReference<Library::Node> outdated = node(false, true, true, 5, M);
    const SmartReference<Library::Node> user = node(true, true, false, 0, M);
    struct Case {
        const char* what;
        std::function<void(LibraryWindow&)> set;
        std::vector<bool> pass;  // folder, remote, local, outdated, user
    };
    // Folders pass each of these filters. Two opposite toggles, both on, let through the same as
    // both off. mUserFilters starts at index 0 for marker 1, so indexes 1 and 4 stand for markers
    // 2 and 5; an asset needs only one of the markers that are on.
    const Case cases[] = {
        {"none", [](LibraryWindow&) {}, {true, true, true, true, true}},
        {"first party", [](LibraryWindow& w) { w.mFirstPartyFilter = true; }, {true, true, true, true, false}},
        {"third party", [](LibraryWindow& w) { w.mThirdPartyFilter = true; }, {true, false, false, false, true}},
        {"both parties", [](LibraryWindow& w) { w.mFirstPartyFilter = w.mThirdPartyFilter = true; },
         {true, true, true, true, true}},
        {"local", [](LibraryWindow& w) { w.mLocalFilter = true; }, {true, false, true, true, true}},
        {"remote", [](LibraryWindow& w) { w.mRemoteFilter = true; }, {true, true, false, false, false}},
        {"local and remote", [](LibraryWindow& w) { w.mLocalFilter = w.mRemoteFilter = true; },
         {true, true, true, true, true}},
        {"update", [](LibraryWindow& w) { w.mUpdateFilter = true; }, {true, false, false, true, false}},
        {"markers 2 and 5", [](LibraryWindow& w) { w.mUserFilters[1] = w.mUserFilters[4] = 1; },
         {true, false, true, true, false}},
        {"scene, nothing loaded", [](LibraryWindow& w) { w.mSceneFilter = true; }, {true, false, false, false, false}},
    };
    const Library::Node* nodes[] = {folder.get(), remote.get(), local.get(), outdated.get(), user.get()};
    for (const Case& c : cases) {
        // The cases share one window, so each starts from cleared filters.
        window.onClearFilters();
        c.set(window);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(window.filterNode(nodes[i]), c.pass[i]) << c.what << ", node " << i;
    }
}

// An empty result puts one text element in the pane in place of tiles, and a click on it clears
// all filters and shows the folder again.
TEST_F(LibraryWindowTest, NoResultsOffersToClearTheFilters)
{
    writeMaterial("M/Oak");
    open();
    // Oak is a local asset with no marker, so each of the two filters would hide it alone. The
    // click has to clear both.
    mWindow->mRemoteFilter = true;
    mWindow->mUserFilters[3] = 1;
    mWindow->display(mWindow->getCurrent());
    EXPECT_TRUE(shown().empty());
    ASSERT_EQ(mWindow->getItemWindow()->getElementCount(), 1u);
    auto* none = dynamic_cast<NoResultsText*>(mWindow->getItemWindow()->getElement(0).get());
    ASSERT_TRUE(none);
    ASSERT_TRUE(none->mOnClick);
    // The click rebuilds the pane that holds this element, so the pointer is not used after it.
    none->mOnClick();
    EXPECT_FALSE(mWindow->mRemoteFilter);
    EXPECT_EQ(mWindow->mUserFilters[3], 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"M"}));
}

// Marking one tile also marks the selection, skips assets that are not ready for it, and writes
// the marker to the asset's record on disk.
TEST_F(LibraryWindowTest, MarkersGoToTheLocalSelectionAndLeaveFilteredViews)
{
    for (const char* name : {"A", "B", "C", "D", "E"})
        writeMaterial(std::string("K/") + name);
    open();
    mWindow->display(entry("K"));
    for (const char* name : {"A", "B", "C", "D", "E"})
        ASSERT_TRUE(tile(name) && tile(name)->getNode()->isLocal) << name;
    tile("D")->getNode()->isQueued = true;  // a running download takes no marker
    for (const char* name : {"A", "B", "C", "D"})
        mWindow->select(tile(name), true);
    // E is not in the selection. Its callback must mark E itself and the selected A, B and C,
    // while D keeps 0.
    ASSERT_TRUE(tile("E")->filterCallback);
    tile("E")->filterCallback(3);
    for (const char* name : {"A", "B", "C", "E"})
        EXPECT_EQ(tile(name)->getNode()->filter, 3u) << name;
    EXPECT_EQ(tile("D")->getNode()->filter, 0u);
    std::string saved = tartest::readText(mRoot + "/userlibrary/K/A/info.json");
    // White space is removed before the search, so the check does not depend on how the JSON is
    // laid out.
    saved.erase(std::remove_if(saved.begin(), saved.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; }),
                saved.end());
    EXPECT_NE(saved.find("\"filter\":3"), std::string::npos) << saved;

    // With marker 3's toggle on, a tile that gets another marker leaves the view.
    mWindow->mUserFilters[2] = 1;
    mWindow->display(mWindow->getCurrent());
    EXPECT_EQ(shown(), (std::vector<std::string>{"A", "B", "C", "E"}));
    // With the selection empty, the callback marks B alone. It also refreshes the display, so B
    // leaves without a display() call here.
    mWindow->select(nullptr, false);
    tile("B")->filterCallback(1);
    EXPECT_EQ(shown(), (std::vector<std::string>{"A", "C", "E"}));
}

// The library is changed behind the window's back, and the window catches up in animate(), which
// stands for one frame.
TEST_F(LibraryWindowTest, TheEntryTreeFollowsUserAssetsMadeAndDeletedElsewhere)
{
    writeMaterial("Materials/Oak");
    writeMaterial("Materials/Pine");
    open();
    mWindow->folderChosen(entry("Materials"));
    LibraryEntry* materials = entry("Materials");
    ASSERT_TRUE(materials);

    SmartReference<Library::Node> made;
    ASSERT_EQ(mLibrary.createUserFolder(mLibrary.getTree()->findChild("Materials"), "Ash", made),
              Library::Result::Success);
    ASSERT_TRUE(mLibrary.deleteUserAsset(mLibrary.getTree()->getNodeFromPath("Materials/Pine", true)));
    mWindow->animate();
    // Keeping the entries matters because the shown folder, the history and the selection point to
    // them. Only Pine goes and only Ash comes, in sorted place.
    EXPECT_EQ(entry("Materials"), materials) << "entries that stay are kept";
    std::vector<std::string> children;
    for (const SmartReference<LibraryEntry>& c : materials->mChildren)
        children.push_back(c->mNode->name);
    EXPECT_EQ(children, (std::vector<std::string>{"Ash", "Oak"}));
    EXPECT_EQ(mWindow->getCurrent(), materials);

    // The shown folder leaving the tree empties the display; the history skips it.
    ASSERT_TRUE(mLibrary.deleteUserAsset(mLibrary.getTree()->findChild("Materials")));
    mWindow->animate();
    EXPECT_EQ(mWindow->getCurrent(), nullptr);
    EXPECT_TRUE(mWindow->getItems().empty());
    for (const SmartReference<LibraryEntry>& e : mWindow->getHistory())
        EXPECT_NE(e.get(), materials);
    // With no folder shown, both calls only have to come through without touching the entry that
    // was removed.
    mWindow->moveHistoryBack();
    mWindow->goToRoot();
}

// Rebuilding is costly and makes new tiles, so setting the size already in use must leave them
// alone. The first tile's address tells whether they were rebuilt.
TEST_F(LibraryWindowTest, TheSizeSliderRebuildsTilesOnlyOnAChange)
{
    for (int i = 0; i < 6; ++i)
        writeMaterial("Z/Asset" + std::to_string(i));
    open();
    mWindow->display(entry("Z"));
    const LibraryItem* first = mWindow->getItems()[0].get();
    mWindow->setItemSize(LibraryItem::sDefaultItemSize);
    EXPECT_EQ(mWindow->getItems()[0].get(), first) << "the same size keeps the tiles";
    mWindow->setItemSize(0);
    EXPECT_NE(mWindow->getItems()[0].get(), first);
    EXPECT_EQ(mWindow->getAppliedItemSize(), 0u);
    // Size 0 is the list layout, where tiles are rows of a fixed height.
    EXPECT_EQ(mWindow->getItems()[0]->sizeIndex, 0u);
    EXPECT_FLOAT_EQ(mWindow->getItems()[0]->getBounds().getHeight(), LibraryItem::kRowHeight);
}

// The separator keeps at least 160 on its left and 380 on its right, counted from the window's
// right edge.
TEST_F(LibraryWindowTest, SeparatorStaysBetweenItsLimits)
{
    open();
    mWindow->setBounds(GUIRect(0, 0, 900, 500));
    Separator* separator = mWindow->getSeparator();
    separator->onShift(-1000.0f);
    EXPECT_FLOAT_EQ(separator->getBounds().getX0(), 160.0f);
    separator->onShift(5000.0f);
    // 900 - 380 = 520, however far the pointer went. At a width of 400 the right limit would be
    // 20, below the left one, so the left limit of 160 wins.
    EXPECT_FLOAT_EQ(separator->getBounds().getX0(), 900.0f - 380.0f);
    mWindow->setBounds(GUIRect(0, 0, 400, 300));
    EXPECT_FLOAT_EQ(separator->getBounds().getX0(), 160.0f) << "a narrow window keeps 160";
    EXPECT_FLOAT_EQ(separator->getBounds().getY0(), 3.0f);
    EXPECT_FLOAT_EQ(separator->getBounds().getHeight(), 300.0f - 33.0f);
}

// Covers the ways a click changes the selection, with a clock that moves only when the test sets
// it.
TEST_F(LibraryWindowTest, ClicksSelectOpenFoldersAndDoubleClicksLoad)
{
    writeMaterial("C/Oak");
    writeMaterial("C/Pine");
    open();
    // The clock hook is a plain function pointer, so its lambda can capture nothing and the time
    // has to be static.
    static double sNow = 10.0;
    double (*const applicationClock)() = LibraryItem::clockSeconds;
    LibraryItem::clockSeconds = [] { return sNow; };
    Input input;
    LibraryItem* folderTile = tile("C");
    ASSERT_TRUE(folderTile);
    const GUIRect b = folderTile->getWorldBounds();
    folderTile->mouseUp(Input::LMB, b.getCenterX(), b.getY0() + 1.0f, input);
    EXPECT_EQ(mWindow->getCurrent(), entry("C")) << "one click opens a folder";
    EXPECT_EQ(mWindow->getActiveFolder(), entry("C"));

    LibraryItem* oak = tile("Oak");
    LibraryItem* pine = tile("Pine");
    // A tile takes the modifier keys from globalInputKey, not from the input of the click, so the
    // keys are sent first. Each click sends its own, which clears those of the one before.
    auto click = [&](LibraryItem* t, bool ctrl, bool shift) {
        Input keys;
        keys.keys[Input::Ctrl].down = ctrl;
        keys.keys[Input::Shift].down = shift;
        t->globalInputKey(keys);
        const GUIRect r = t->getWorldBounds();
        t->mouseUp(Input::LMB, r.getCenterX(), r.getCenterY(), input);
    };
    click(oak, false, false);
    EXPECT_TRUE(mWindow->selected(oak));
    click(pine, true, false);
    EXPECT_EQ(mWindow->getSelection().size(), 2u);
    oak->mouseDown(Input::RMB, 0, 0, input);
    EXPECT_EQ(mWindow->getSelection().size(), 2u) << "a right click on a selected tile keeps the selection";
    click(oak, true, false);
    EXPECT_FALSE(mWindow->selected(oak));
    EXPECT_EQ(oak->lastClickTime, 10.0) << "a Ctrl click is no click towards a double click";

    // Outside the tile nothing happens.
    const GUIRect r = oak->getWorldBounds();
    // The pointer is 50 to the right of the tile when the button comes up, so this is no click on
    // it.
    oak->mouseUp(Input::LMB, r.getX1() + 50.0f, r.getCenterY(), input);
    EXPECT_FALSE(mWindow->selected(oak));

    // A click on the name label counts as a click on its tile.
    const GUIRect pr = pine->getWorldBounds();
    // Pine still has Ctrl down from its last click. An empty input releases it, so the click on
    // the label is a plain one.
    pine->globalInputKey(Input());
    mWindow->select(nullptr, false);
    pine->label->mouseUp(Input::LMB, pr.getCenterX(), pr.getY0() + 2.0f, input);
    EXPECT_TRUE(mWindow->selected(pine));
    EXPECT_EQ(mWindow->getSelection().size(), 1u);

    // A double click on a local asset asks the loader, which needs a scene: it refuses,
    // and the tile survives the attempt.
    sNow = 20.0;
    click(oak, false, false);
    sNow = 20.3;
    click(oak, false, false);
    EXPECT_TRUE(mWindow->selected(oak));
    LibraryItem::clockSeconds = applicationClock;
}

// A loaded machine handles the second press of a double click seconds after it was made:
// the pair is judged by the presses' own times, not by when they were handled.
TEST_F(LibraryWindowTest, DoubleClicksAreJudgedByThePressesOwnTimes)
{
    writeMaterial("C/Oak");
    open();
    static double sNow = 10.0;
    // A double click reads the clock a second time, after it has loaded: the reads tell
    // a double click from a single one.
    static int sReads = 0;
    double (*const applicationClock)() = LibraryItem::clockSeconds;
    LibraryItem::clockSeconds = [] {
        ++sReads;
        return sNow;
    };
    LibraryItem* folderTile = tile("C");
    ASSERT_TRUE(folderTile);
    const GUIRect fb = folderTile->getWorldBounds();
    // Opens the folder first, since the root shows only C and the Oak tile does not exist yet.
    folderTile->mouseUp(Input::LMB, fb.getCenterX(), fb.getY0() + 1.0f, Input());
    LibraryItem* oak = tile("Oak");
    ASSERT_TRUE(oak);
    // Sets the two times apart from each other: handled is what the clock says when the press
    // arrives, made is the time carried by the press itself. A made time of 0 stands for a press
    // that carries none.
    auto click = [&](double handled, double made) {
        sNow = handled;
        Input input;
        input.mouse.pressSeconds[Input::LMB] = made;
        const GUIRect r = oak->getWorldBounds();
        oak->mouseUp(Input::LMB, r.getCenterX(), r.getCenterY(), input);
    };
    struct Case {
        const char* what;
        double handled[2], made[2];
        bool doubleClick;
    } cases[] = {
        {"made 0.2 s apart, handled 1 s apart", {20.0, 21.0}, {500.0, 500.2}, true},
        {"made 0.6 s apart, handled at once", {30.0, 30.01}, {600.0, 600.6}, false},
        {"no event times: the handling times", {40.0, 40.2}, {0.0, 0.0}, true},
    };
    for (const Case& c : cases) {
        click(c.handled[0], c.made[0]);
        ASSERT_EQ(oak->lastClickTime, c.handled[0]) << c.what << ": the first press is a click";
        // Counts the second press alone: two reads mean a double click, one a single click.
        sReads = 0;
        click(c.handled[1], c.made[1]);
        EXPECT_EQ(sReads == 2, c.doubleClick) << c.what;
        EXPECT_TRUE(mWindow->selected(oak)) << c.what;
        click(c.handled[1] + 5.0, 0.0);  // ends any pair before the next case
    }
    LibraryItem::clockSeconds = applicationClock;
}

// Follows the outline from the rows it reports to making a folder and deleting several, with the
// window's shown folder moving along.
TEST_F(LibraryWindowTest, TheOutlineMakesAndDeletesUserFolders)
{
    writeMaterial("U/New Folder 1/A");
    writeMaterial("U/New Folder 2/B");
    writeMaterial("U/New Folder 2/C");
    writeMaterial("U/Zed/D");
    open();
    LibraryOutline* outline = mWindow->getOutline();
    Outline::Entry rootRow;
    ASSERT_TRUE(outline->getRoot(rootRow));
    EXPECT_STREQ(rootRow.text, "Library");
    // The count is of the assets at any depth, here A, B, C and D, while childCount below is of
    // direct subfolders.
    EXPECT_EQ(rootRow.count, 4);
    EXPECT_FALSE(rootRow.collapsed);
    ASSERT_EQ(rootRow.childCount, 1u);
    Outline::Entry folderRow;
    ASSERT_TRUE(outline->getChild(rootRow, 0, folderRow));
    EXPECT_STREQ(folderRow.text, "U");
    EXPECT_EQ(folderRow.childCount, 3u) << "folders only";
    EXPECT_TRUE(folderRow.collapsed);
    EXPECT_TRUE(folderRow.notRenamable == false && folderRow.notDraggable == false) << "a user folder";
    Outline::Entry parentRow;
    ASSERT_TRUE(outline->getParent(folderRow, parentRow));
    EXPECT_TRUE(parentRow.sameItem(rootRow));
    EXPECT_FALSE(outline->getParent(rootRow, parentRow));
    EXPECT_EQ(LibraryOutline::countAssets(entry("U")->mNode.get()), 4);

    mWindow->folderChosen(entry("U"));
    EXPECT_TRUE(mWindow->getDeleteFolderButton()->getEnabled());
    // The folder is made inside the shown one, U, and opened at once. Numbers 1 and 2 are taken,
    // so it gets 3.
    ASSERT_TRUE(outline->newUserFolder());
    ASSERT_TRUE(mWindow->getCurrent());
    EXPECT_EQ(mWindow->getCurrent()->mNode->name, "New Folder 3");
    EXPECT_EQ(entry("U")->mChildren.back()->mNode->name, "New Folder 3") << "appended, not sorted";
    EXPECT_TRUE(fs::is_directory(mRoot + "/userlibrary/U/New Folder 3"));

    std::vector<std::string> asked;
    // The hook is a plain function pointer and its lambda cannot capture, so it reaches the test's
    // list and answer through statics.
    static std::vector<std::string>* sAsked = nullptr;
    static bool sAnswer = false;
    sAsked = &asked;
    LibraryOutline::AskDeletion = [](const std::string& text) {
        sAsked->push_back(text);
        return sAnswer;
    };
    // Cancelled: nothing goes.
    mWindow->folderChosen(entry("U/New Folder 2"));
    EXPECT_FALSE(outline->deleteUserSelection());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Are you sure you want to delete the user asset folder \"New Folder 2\", containing 2 items?");
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/U/New Folder 2/B/info.json"));

    // The open folder goes and its earlier sibling opens; an empty one is not asked about.
    sAnswer = true;
    // New Folder 2 is still open after the refusal, so the same call now deletes it with its two
    // assets.
    EXPECT_TRUE(outline->deleteUserSelection());
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/U/New Folder 2"));
    EXPECT_EQ(mWindow->getCurrent(), entry("U/New Folder 1"));
    EXPECT_EQ(LibraryOutline::deletionQuestion(*entry("U/New Folder 1")->mNode),
              "Are you sure you want to delete the user asset folder \"New Folder 1\", containing 1 item?");
    mWindow->folderChosen(entry("U/New Folder 3"));
    asked.clear();
    // The new folder holds no asset, so it goes without a question and the list of questions stays
    // empty.
    EXPECT_TRUE(outline->deleteUserSelection());
    EXPECT_TRUE(asked.empty());

    // The root cannot be deleted.
    mWindow->folderChosen(mWindow->getRoot());
    EXPECT_FALSE(outline->selectionIsDeletable());
    EXPECT_FALSE(mWindow->getDeleteFolderButton()->getEnabled());
    EXPECT_FALSE(outline->deleteUserSelection());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A long name is cut in the middle, so that names which differ only at the end can still be told
// apart. The cut is marked with dots on both lines.
TEST(LibraryItemLabelTest, LongNamesKeepTheirBeginningAndEndOnTwoLines)
{
    struct Case {
        const char* name;
        uint64_t lines;
        bool marked;  // shortened with "...\n..."
    };
    // The last name is mostly one long word, which offers no space to break at, and it is
    // shortened all the same.
    const Case cases[] = {
        {"Oak", 1, false},
        {"Weathered Oak", 1, false},
        {"Very Old Weathered Dark Oak Planks With Moss And Nails", 5, true},
        {"Mossy Pneumonoultramicroscopicsilicovolcanoconiosis", 2, true},
    };
    for (const Case& c : cases) {
        SmartReference<LibraryItemLabel> label(new LibraryItemLabel(c.name, 3));
        label->setBounds(GUIRect(0, 0, 120, LibraryItem::kLabelHeight));
        // Only one line against several is compared, so the 5 and the 2 in the table both just
        // mean more than one. The exact count depends on the font's widths.
        EXPECT_EQ(label->lineCount >= 2, c.lines >= 2) << c.name << ": " << label->lineCount;
        EXPECT_EQ(label->displayText.find("...\n...") != std::string::npos, c.marked) << c.name << ": " << label->displayText;
        EXPECT_FLOAT_EQ(label->textBaseline(), label->lineCount == 1 ? 12.0f : 20.0f);
        // Every shown line fits the label.
        size_t start = 0;
        // Splits the text at the line breaks and measures each part. The loop ends after the part
        // that has no break behind it.
        while (start <= label->displayText.size()) {
            const size_t end = label->displayText.find('\n', start);
            const std::string line = label->displayText.substr(start, end == std::string::npos ? std::string::npos : end - start);
            EXPECT_LE(label->getFont().getStringWidth(line.c_str()), 120.0f) << c.name << ": " << line;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    // The list layout prints one line at draw time and prepares nothing.
    SmartReference<LibraryItemLabel> row(new LibraryItemLabel("Very Old Weathered Dark Oak Planks", 0));
    row->setBounds(GUIRect(22, 0, 100, 18));
    EXPECT_TRUE(row->displayText.empty());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// AskDeletion is a plain function pointer, so the questions and the answer to give are kept
// outside the test.
std::vector<std::string> sLibraryAsked;
bool sLibraryAnswer = false;
// Notes the question and returns the answer the test has set, in place of a dialog.
bool libraryWindowTestAsk(const char*, const char* text)
{
    sLibraryAsked.emplace_back(text);
    return sLibraryAnswer;
}

// The menu's entries and the effect of its commands depend on what kinds of assets are selected
// together.
TEST_F(LibraryWindowTest, ContextMenusAndDeletionFollowTheSelection)
{
    writeMaterial("D/Mine");
    writeMaterial("D/Yours");
    open();
    mWindow->display(entry("D"));
    // Library nodes stand in for downloaded and remote assets.
    SmartReference<Library::Node> remote(new Library::Node());
    remote->name = "Far";
    remote->type = Library::AssetType::Material;
    SmartReference<LibraryEntry> remoteEntry(new LibraryEntry(remote.get()));
    // This tile is made by hand and is never part of the display, but the window can select it
    // like the others.
    SmartReference<LibraryItem> remoteTile(new LibraryItem(remoteEntry.get(), mWindow.get()));
    SmartReference<Library::Node> scene(new Library::Node());
    scene->name = "Room";
    scene->type = Library::AssetType::Scene;
    scene->isLocal = true;
    SmartReference<LibraryEntry> sceneEntry(new LibraryEntry(scene.get()));
    SmartReference<LibraryItem> sceneTile(new LibraryItem(sceneEntry.get(), mWindow.get()));

    struct Case {
        std::vector<LibraryItem*> selection;
        std::vector<std::string> items;
    };
    // One remote asset is enough to offer Download, and one local asset to offer Delete.
    // Properties and Open Folder need a single tile. "Load Scene" is for a scene on its own;
    // together with a material the entry reads "Load in Scene".
    const Case cases[] = {
        {{}, {}},
        {{remoteTile.get()}, {"Download", "Properties..."}},
        {{tile("Mine")}, {"Delete", "Load in Scene", "Properties...", "Open Folder"}},
        {{sceneTile.get()}, {"Delete", "Load Scene", "Properties...", "Open Folder"}},
        {{tile("Mine"), remoteTile.get()}, {"Download", "Delete", "Load in Scene"}},
        {{tile("Mine"), sceneTile.get()}, {"Delete", "Load in Scene"}},
    };
    for (const Case& c : cases) {
        mWindow->select(nullptr, false);
        for (LibraryItem* t : c.selection)
            mWindow->select(t, true);
        EXPECT_EQ(mWindow->contextMenuItems(), c.items) << c.selection.size();
    }

    // Deleting asks first: nothing goes on Cancel; a remote asset alone asks nothing.
    sLibraryAsked.clear();
    LibraryWindow::AskDeletion = libraryWindowTestAsk;
    // A remote asset has nothing on disk to delete, so the command ends before any question.
    mWindow->select(remoteTile.get(), false);
    mWindow->onDeleteSelected();
    EXPECT_TRUE(sLibraryAsked.empty());
    mWindow->select(tile("Mine"), false);
    sLibraryAnswer = false;
    mWindow->onDeleteSelected();
    ASSERT_EQ(sLibraryAsked.size(), 1u);
    EXPECT_EQ(sLibraryAsked[0], "Are you sure you wish to delete these user assets? This operation cannot be undone.");
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/D/Mine/info.json"));
    sLibraryAnswer = true;
    mWindow->onDeleteSelected();
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/D/Mine"));
    // The deletion removes the files at once, but the tiles follow in the next frame.
    mWindow->animate();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Yours"})) << "the next frame drops the tile";
    LibraryWindow::AskDeletion = nullptr;

    // Two scenes are never opened together, and nothing else of the selection is either.
    SmartReference<LibraryItem> secondScene(new LibraryItem(sceneEntry.get(), mWindow.get()));
    mWindow->select(sceneTile.get(), false);
    mWindow->select(secondScene.get(), true);
    mWindow->select(tile("Yours"), true);
    testing::LogCapture log(false);
    mWindow->onOpenSelected();
    EXPECT_TRUE(log.contains("failed to load as multiple scenes are selected")) << log.text();
}

// A drag of one tile belongs to the tile, a drag of several to the window. Exactly one of the two
// may offer itself, or the same drag would start twice.
TEST_F(LibraryWindowTest, SeveralLocalAssetsDragTogether)
{
    writeMaterial("G/One");
    writeMaterial("G/Two");
    open();
    mWindow->display(entry("G"));
    mWindow->select(tile("One"), false);
    EXPECT_FALSE(mWindow->isDraggable(0, 0)) << "one tile drags itself";
    EXPECT_TRUE(tile("One")->isDraggable(0, 0));
    mWindow->select(tile("Two"), true);
    EXPECT_TRUE(mWindow->isDraggable(0, 0));
    EXPECT_FALSE(tile("One")->isDraggable(0, 0)) << "a tile leaves a multiple selection to the window";
    SmartReference<DragPayload> payload = mWindow->getDragPayload(0, 0);
    auto* multi = dynamic_cast<DragPayloadLibraryMulti*>(payload.get());
    ASSERT_TRUE(multi);
    ASSERT_EQ(multi->assets.size(), 2u);
    // The payload holds the kind and the path of each asset in selection order. The path keeps its
    // variable, so it does not depend on where the user library lies.
    EXPECT_EQ(multi->assets[0].nodeKind, int32_t(Library::AssetType::Material));
    EXPECT_EQ(multi->assets[0].path, "%QORVUSERLIBRARY%/G/One/contents/One.lqmat");
    EXPECT_EQ(multi->assets[1].path, "%QORVUSERLIBRARY%/G/Two/contents/Two.lqmat");
    EXPECT_TRUE(multi->dragImage);
    tile("Two")->getNode()->isLocal = false;
    EXPECT_FALSE(mWindow->isDraggable(0, 0)) << "a remote asset in the selection stops the drag";

    // A single tile's payload, and an asset needing a later program gives none.
    mWindow->select(tile("One"), false);
    SmartReference<DragPayload> single = tile("One")->getDragPayload(0, 0);
    ASSERT_TRUE(dynamic_cast<DragPayloadLibrary*>(single.get()));
    EXPECT_EQ(static_cast<DragPayloadLibrary*>(single.get())->path, "%QORVUSERLIBRARY%/G/One/contents/One.lqmat");
    // 5022 is the last requirement that still gives a payload; from 5023 on the asset is refused.
    tile("One")->getNode()->requiredClient = 5022;
    EXPECT_TRUE(tile("One")->getDragPayload(0, 0));
    tile("One")->getNode()->requiredClient = 5023;
    EXPECT_FALSE(tile("One")->getDragPayload(0, 0));
}

// Writes one window's state to a record and reads it into a second window over the same library,
// then feeds that window damaged records.
TEST_F(LibraryWindowTest, AWorkspaceKeepsTheBrowsersState)
{
    writeMaterial("Materials/Wood/Oak", {"Dark"});
    writeMaterial("Materials/Wood/Ash");
    writeMaterial("Materials/Metal/Steel");
    open();
    entry("Materials")->mCollapsed = false;
    entry("Materials/Wood")->mCollapsed = false;
    mWindow->folderChosen(entry("Materials/Wood"));
    mWindow->mLocalFilter = true;
    // The toggle is switched on and off again, so the saved list is all zeros but still has an
    // entry for each of the seven markers.
    mWindow->mUserFilters[1] = 1;
    mWindow->mUserFilters[1] = 0;
    mWindow->getSearchBar()->forceTags("dark");
    mWindow->setItemSize(4);
    mWindow->getSeparator()->onShift(25.0f);
    Workspace::LibraryDesc desc;
    mWindow->serialize(desc);
    EXPECT_EQ(desc.itemSize, 4);
    // A parent is listed before its child. Metal was left collapsed and is missing from the list.
    EXPECT_EQ(desc.openFolders,
              (std::vector<std::string>{"%QORVUSERLIBRARY%/Materials", "%QORVUSERLIBRARY%/Materials/Wood"}));
    EXPECT_EQ(desc.activeFolder, "Materials/Wood");
    EXPECT_TRUE(desc.localFilter);
    EXPECT_EQ(desc.userFilters, (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(desc.searchTags, (std::vector<std::string>{"dark"}));
    const float separator = desc.separatorOffset;

    SmartReference<LibraryWindow> again(new LibraryWindow(&mLibrary));
    again->setBounds(GUIRect(0, 0, 900, 500));
    // Marker 2 is switched on in the record only, so finding it on in the second window proves
    // that the markers were read.
    desc.userFilters = {0, 1, 0, 0, 0, 0, 0};
    again->deserialize(desc);
    EXPECT_EQ(again->getAppliedItemSize(), 4u);
    LibraryEntry* materials = again->getRoot()->findChild("Materials", LibraryEntry::kAnySource).get();
    ASSERT_TRUE(materials);
    EXPECT_FALSE(materials->mCollapsed);
    EXPECT_FALSE(materials->findChild("Wood", LibraryEntry::kAnySource)->mCollapsed);
    EXPECT_TRUE(materials->findChild("Metal", LibraryEntry::kAnySource)->mCollapsed);
    ASSERT_TRUE(again->getCurrent());
    EXPECT_EQ(again->getCurrent()->mNode->name, "Wood");
    EXPECT_EQ(again->getActiveFolder(), again->getCurrent());
    // The two entries are the root the window began with and Wood, chosen by the record.
    EXPECT_EQ(again->getHistory().size(), 2u) << "the chosen folder joins the history";
    EXPECT_TRUE(again->mLocalFilter);
    EXPECT_EQ(again->mUserFilters[1], 1);
    ASSERT_EQ(again->getSearchBar()->getTags().size(), 1u);
    EXPECT_FLOAT_EQ(again->getSeparator()->getBounds().getX0(), separator);
    // Oak carries the searched tag but no marker, and Ash has neither, so both drop out.
    EXPECT_TRUE(again->getItems().empty()) << "marker 2 and the tag leave nothing";

    // Out-of-range sizes, marker lists of another length and damaged offsets are ignored.
    struct Case {
        int size;
        uint64_t applied;
    };
    // 6 and -1 are out of range and give the default, 2. 5 is the largest valid size and 0 the
    // smallest.
    for (const Case& c : {Case{6, 2}, Case{-1, 2}, Case{5, 5}, Case{0, 0}}) {
        Workspace::LibraryDesc other;
        other.itemSize = c.size;
        // Six markers in place of seven: the list is ignored as a whole, so marker 2 stays on and
        // marker 1 off from the record before.
        other.userFilters = {1, 1, 1, 1, 1, 1};
        other.separatorOffset = std::nanf("");
        // The first path has no such folder and the second has no slash to split at; both are
        // passed over.
        other.openFolders = {"%QORVUSERLIBRARY%/Nowhere", "no variable"};
        other.activeFolder = "Nowhere/Else";
        again->deserialize(other);
        EXPECT_EQ(again->getAppliedItemSize(), c.applied) << c.size;
        EXPECT_EQ(again->mUserFilters[1], 1);
        EXPECT_EQ(again->mUserFilters[0], 0);
        EXPECT_FLOAT_EQ(again->getSeparator()->getBounds().getX0(), separator);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The suggestions need a frame to open their menu in, so this test puts the window in a headless
// one.
TEST_F(LibraryWindowTest, SuggestionsOpenUnderTheSearchBarInAFrame)
{
    writeMaterial("S/Rust", {"Metal"});
    writeMaterial("S/Chrome", {"Metal"});
    writeMaterial("S/Blue Mesa");
    test::HeadlessGui gui;
    UIFrameHeadless* frame = gui.start(900, 500);
    ASSERT_TRUE(frame);
    open();
    // The frame's root holds a reference to the window from here on, beside the one of the
    // fixture.
    frame->getRoot()->add(SmartReference<Control>(mWindow.get()));
    mWindow->setBounds(GUIRect(0, 0, 900, 500));
    mWindow->display(entry("S"));

    mWindow->updateSearchList("me");
    SearchMenu* menu = mWindow->getSearchPopup();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->getItemCount(), 2u);
    EXPECT_EQ(menu->getItem(0)->caption, "Metal (2)");
    EXPECT_EQ(menu->getItem(1)->caption, "Blue Mesa");
    // Typing more keeps one menu and refreshes it.
    mWindow->updateSearchList("mes");
    EXPECT_EQ(mWindow->getSearchPopup(), menu);
    EXPECT_EQ(menu->getItemCount(), 1u);

    // Escape with the menu open closes only the menu; then it clears the typed text.
    mWindow->getSearchBar()->forceString("mes");
    ASSERT_TRUE(mWindow->getSearchPopup());
    mWindow->getSearchBar()->escapeFunction();
    EXPECT_FALSE(mWindow->getSearchPopup());
    EXPECT_EQ(mWindow->getSearchBar()->getText(), "mes");
    mWindow->getSearchBar()->escapeFunction();
    EXPECT_EQ(mWindow->getSearchBar()->getText(), "");

    // Choosing a name makes its words the tags.
    mWindow->updateSearchList("blue");
    ASSERT_TRUE(mWindow->getSearchPopup());
    mWindow->chooseSuggestion("Blue Mesa");
    EXPECT_FALSE(mWindow->getSearchPopup());
    // The two words become two tags, and Blue Mesa is the one asset that matches both.
    ASSERT_EQ(mWindow->getSearchBar()->getTags().size(), 2u);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Blue Mesa"}));
    UIFrame::updateAll();
    // The window and the menus it opened go before the frames do.
    mWindow->removeSelf();
    mWindow = SmartReference<LibraryWindow>();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The badge on a tile opens a menu of markers, and picking one works like the tile's own callback:
// it marks this tile and the selection.
TEST_F(LibraryWindowTest, TheMarkerBadgeOffersTheEightMarkersOnDownloadedAssets)
{
    writeMaterial("K/Oak");
    writeMaterial("K/Ash");
    test::HeadlessGui gui;
    UIFrameHeadless* frame = gui.start(900, 500);
    ASSERT_TRUE(frame);
    open();
    frame->getRoot()->add(SmartReference<Control>(mWindow.get()));
    mWindow->setBounds(GUIRect(0, 0, 900, 500));
    mWindow->display(entry("K"));
    FilterDisplay* badge = tile("Oak")->filterDisplay;
    ASSERT_TRUE(badge);
    Input input;

    // Not while a download runs, nor on an asset that is not on disk.
    tile("Oak")->getNode()->isQueued = true;
    badge->mouseDown(Input::LMB, 0, 0, input);
    EXPECT_FALSE(badge->popup);
    tile("Oak")->getNode()->isQueued = false;
    tile("Oak")->getNode()->isLocal = false;
    badge->mouseDown(Input::LMB, 0, 0, input);
    EXPECT_FALSE(badge->popup);
    tile("Oak")->getNode()->isLocal = true;

    badge->mouseDown(Input::LMB, 0, 0, input);
    ASSERT_TRUE(badge->popup);
    EXPECT_EQ(badge->popup->getItemCount(), 8u);
    // The selection is moved to Ash, so Oak is marked for being the tile used and Ash for being
    // selected.
    mWindow->select(tile("Ash"), false);
    badge->pick(4);
    EXPECT_FALSE(badge->popup);
    EXPECT_EQ(tile("Oak")->getNode()->filter, 4u) << "the tile used is marked";
    EXPECT_EQ(tile("Ash")->getNode()->filter, 4u) << "and the selection";
    UIFrame::updateAll();
    // The window and the menus it opened go before the frames do.
    mWindow->removeSelf();
    mWindow = SmartReference<LibraryWindow>();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Uses an outline of its own over a second entry tree, so that the rows and their positions are
// known exactly.
TEST_F(LibraryWindowTest, UserAssetsDroppedOnAFolderRowMoveThere)
{
    writeMaterial("U/A/Oak");
    writeMaterial("U/A/Ash");
    writeMaterial("U/B/Elm");
    open();
    SmartReference<LibraryEntry> root = LibraryEntry::buildTree(mLibrary.getTree().get());
    // A collapsed folder shows no rows for its children, so U is expanded to give A and B a place
    // to drop on.
    root->findChild("U", LibraryEntry::kAnySource)->mCollapsed = false;
    SmartReference<LibraryOutline> outline(new LibraryOutline(&mLibrary, root.get()));
    // The outline asks for the open folder through this hook; null says that none is open.
    outline->getCurrentFolder = [] { return static_cast<LibraryEntry*>(nullptr); };
    outline->setBounds(GUIRect(0, 0, 200, 400));
    const float row = outline->getRowHeight();
    ASSERT_GT(row, 0.0f);
    // Rows from the top: Library, U, A, B.
    auto rowY = [&](int i) { return 400.0f - (float(i) + 0.5f) * row; };
    ASSERT_TRUE(outline->entryAt(40, rowY(3)));
    EXPECT_EQ(outline->entryAt(40, rowY(3))->mNode->name, "B");

    SmartReference<DragPayloadLibrary> oak(new DragPayloadLibrary());
    // A payload names the asset's file, but the drop moves the whole asset folder, as the checks
    // on info.json show.
    oak->path = "%QORVUSERLIBRARY%/U/A/Oak/contents/Oak.lqmat";
    EXPECT_TRUE(outline->dragHover(40, rowY(3), oak));
    // The target row holds the address of its entry, which is how it can be compared with the
    // entry under the pointer. Zero stands for no row.
    EXPECT_EQ(outline->getDropTarget().userData, uint64_t(uintptr_t(outline->entryAt(40, rowY(3)))))
        << "the row shows as the target";
    EXPECT_EQ(outline->getDropMode(), Outline::DropInto);
    // Four rows are shown, so row 12 lies in the empty part below them.
    EXPECT_TRUE(outline->dragHover(40, rowY(12), oak)) << "taken below the rows too";
    EXPECT_EQ(outline->getDropTarget().userData, 0u) << "with no row to show";
    EXPECT_TRUE(outline->dragHover(40, rowY(2), oak));
    outline->dragExit(40, rowY(2), oak);
    EXPECT_EQ(outline->getDropTarget().userData, 0u) << "the pointer left";
    EXPECT_TRUE(outline->dragHover(40, rowY(3), oak));
    EXPECT_TRUE(outline->dragDropped(40, rowY(3), oak));
    EXPECT_EQ(outline->getDropTarget().userData, 0u) << "cleared by the drop";
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/U/B/Oak/info.json"));
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/U/A/Oak"));

    // The root row takes nothing; other payloads are not taken.
    SmartReference<DragPayloadLibrary> ash(new DragPayloadLibrary());
    ash->path = "%QORVUSERLIBRARY%/U/A/Ash/contents/Ash.lqmat";
    // A drop on the root is answered with true, so it counts as handled, yet the asset stays where
    // it was.
    EXPECT_TRUE(outline->dragDropped(40, rowY(0), ash));
    EXPECT_TRUE(fs::exists(mRoot + "/userlibrary/U/A/Ash/info.json"));
    SmartReference<DragPayload> other(new DragPayload());
    EXPECT_FALSE(outline->dragHover(40, rowY(3), other));
    EXPECT_EQ(outline->getDropTarget().userData, 0u) << "a refused payload shows no target";
    EXPECT_FALSE(outline->dragDropped(40, rowY(3), other));

    // A move the library refuses (a sibling of that name) is logged.
    writeMaterial("U/B/Ash");
    mLibrary.buildIndex();
    root = LibraryEntry::buildTree(mLibrary.getTree().get());
    root->findChild("U", LibraryEntry::kAnySource)->mCollapsed = false;
    outline->setRoot(root.get());
    testing::LogCapture log(false);
    EXPECT_TRUE(outline->dragDropped(40, rowY(3), ash));
    EXPECT_TRUE(log.contains("failed to move user asset \"Ash\"")) << log.text();

    // Library folders give no context menu; user folders offer three items.
    Input input;
    // The caller owns the returned menu, so the test deletes it.
    ContextMenu* menu = outline->createContextMenu(40, rowY(3), input);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getItemCount(), 3u);
    EXPECT_EQ(menu->getItem(0)->caption, "Delete");
    delete menu;
    EXPECT_FALSE(outline->createContextMenu(40, rowY(0), input)) << "the root row";
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A menu can be held by others and live longer than the window that opened it. It must then be
// closed and emptied, so that a late choice calls nothing.
TEST_F(LibraryWindowTest, PopUpsCloseWithTheWindowThatOpenedThem)
{
    writeMaterial("S/Rust", {"Metal"});
    test::HeadlessGui gui;
    UIFrameHeadless* frame = gui.start(900, 500);
    ASSERT_TRUE(frame);
    open();
    frame->getRoot()->add(SmartReference<Control>(mWindow.get()));
    mWindow->setBounds(GUIRect(0, 0, 900, 500));
    mWindow->display(entry("S"));
    mWindow->updateSearchList("me");
    // The test's own references keep both menus alive, so they can still be asked after the window
    // is gone.
    SmartReference<SearchMenu> suggestions(mWindow->getSearchPopup());
    ASSERT_TRUE(suggestions);
    ASSERT_TRUE(suggestions->isOpen());
    FilterDisplay* badge = tile("Rust")->filterDisplay;
    ASSERT_TRUE(badge);
    badge->mouseDown(Input::LMB, 0, 0, Input());
    SmartReference<ContextMenu> markers = badge->popup;
    ASSERT_TRUE(markers && markers->isOpen());

    // The window goes with its tiles; the menus it opened must not call into them.
    mWindow->removeSelf();
    mWindow = SmartReference<LibraryWindow>();
    EXPECT_FALSE(suggestions->isOpen());
    // The callback leads into the window, so it has to be empty by now, just as the entries are.
    EXPECT_FALSE(suggestions->onText);
    EXPECT_EQ(suggestions->getItemCount(), 0u);
    EXPECT_FALSE(markers->isOpen());
    EXPECT_EQ(markers->getItemCount(), 0u);
    UIFrame::updateAll();
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A resource of no kind, registered under a library file's name.
class SceneFilterResource : public Resource {
public:
    uint32_t getType() const override { return 0x54534554; }
};

// An asset counts as used in the scene when a file below its contents folder is loaded and held by
// someone besides the registry.
TEST_F(LibraryWindowTest, TheSceneFilterKeepsTheAssetsWhoseFilesAreLoaded)
{
    writeMaterial("M/Oak");
    writeMaterial("M/Ash");
    open();
    mWindow->display(entry("M"));
    SmartReference<Resource> held(new SceneFilterResource());
    // The registry alone does not count as a user of the resource, so held has to keep its
    // reference for Oak to show.
    Resource::store(held.get(), "%QORVUSERLIBRARY%/M/Oak/contents/Oak.lqmat");
    SmartReference<Resource> unheld(new SceneFilterResource());
    Resource::store(unheld.get(), "%QORVUSERLIBRARY%/M/Ash/contents/Ash.lqmat");
    unheld = SmartReference<Resource>();  // only the registry holds it now
    SmartReference<Resource> elsewhere(new SceneFilterResource());
    Resource::store(elsewhere.get(), "%QORVUSERLIBRARY%/M/Ash/Ash.lqmat");  // not below "contents"

    mWindow->mSceneFilter = true;
    // The list holds asset folders, not files: the part from "/contents" on is cut off the
    // registered path. Ash has two files registered, but one is held by nobody and the other lies
    // outside contents.
    mWindow->updateSceneFilter();
    EXPECT_EQ(mWindow->getSceneAssets(), (std::vector<std::string>{"%QORVUSERLIBRARY%/M/Oak"}));
    EXPECT_EQ(shown(), (std::vector<std::string>{"Oak"})) << "a changed list rebuilds the display";

    // Released, the file no longer counts; the frame's refresh sees it.
    held = SmartReference<Resource>();
    mWindow->animate();
    EXPECT_TRUE(mWindow->getSceneAssets().empty());
    EXPECT_TRUE(shown().empty());
    // The registry is shared by the whole process, so the three names are taken out for the tests
    // that follow.
    Resource::remove("%QORVUSERLIBRARY%/M/Oak/contents/Oak.lqmat");
    Resource::remove("%QORVUSERLIBRARY%/M/Ash/contents/Ash.lqmat");
    Resource::remove("%QORVUSERLIBRARY%/M/Ash/Ash.lqmat");
}

}  // namespace
}  // namespace qorv
