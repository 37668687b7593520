/*
 * Drives the missing-resource window without a real screen: each test fills the resource locator's
 * static list with records, shows a window and checks the row texts, the button states and the
 * records afterwards. The window is stepped by hand, with onShow() building the rows and
 * animateSelf() standing for one frame. File panel and download transport are replaced by
 * functions that read the static members sAnswer and sDone, so a test decides what the user picks
 * and when a download ends. Locator, library index and file system hooks are shared static state,
 * which the fixture resets around each test.
 */
#include "image/ui/ResourceLocatorWindow.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/StreamTestFolder_test.h"
#include "gui/Buttons.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Text.h"
#include "library/LibraryControls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qorv {
namespace {

using Record = ResourceLocator::MissingResource;

// Records have to be added before show(), because the rows are built from the locator's list at
// that moment.
class ResourceLocatorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The paths below are built on this folder, so the test stops here if it could not be
        // made.
        ASSERT_FALSE(mFolder.path().empty());
        mRoot = mFolder.path() + "/";
        mLibrary = mRoot + "library";
        // The variable outlives a single test: changing it succeeds once it exists, and only
        // otherwise is it added.
        if (!FileSystem::changePathVariable("ZARUDIDEDIZ", mLibrary.c_str())) {
            ASSERT_TRUE(FileSystem::addPathVariable("ZARUDIDEDIZ", mLibrary.c_str()));
        }
        WindowSystem::setHeadless(true);
        FileSystem::setHeadless(false);
        ResourceLocator::reset();
        Library::clearIndex();
        sDone.clear();
        sAnswer.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the records and the library index its rows refer to are
        // still there.
        mWindow = nullptr;
        ResourceLocator::reset();
        Library::clearIndex();
        Library::transport = nullptr;
        FileSystem::setPanelFunction(nullptr);
        FileSystem::setHeadless(true);
    }

    // Use the returned reference at once: the next add() appends to the same list and may move the
    // records.
    Record& add(const std::string& path, bool library = false)
    {
        Record r;
        r.path = path;
        r.fileTypes = FileType::IMAGE_ALL;
        r.libraryAsset = library;
        ResourceLocator::getMissingResources().push_back(r);
        return ResourceLocator::getMissingResources().back();
    }
    void writeFile(const std::string& path)
    {
        FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
        std::ofstream(path) << "x";
    }
    // onShow() is called directly, so no window system has to open the window. The fixture keeps
    // the reference that holds the window for the rest of the test.
    ResourceLocatorWindow& show()
    {
        mWindow = new ResourceLocatorWindow();
        mWindow->onShow();
        return *mWindow;
    }
    ResourceRow& row(size_t i) { return *mWindow->table->getRows().at(i); }
    // Plays the user's choice in the file panel. The same function serves for a single file and
    // for a search folder, as it hands back whatever path sAnswer holds.
    static bool answer(const FileSystem::PanelRequest&, std::vector<std::string>& chosen)
    {
        chosen.push_back(sAnswer);
        return true;
    }

    testing::StreamTestFolder mFolder;
    std::string mRoot, mLibrary;
    SmartReference<ResourceLocatorWindow> mWindow;
    static inline std::set<std::string> sDone;  // library paths the transport has finished
    static inline std::string sAnswer;          // what the file panel picks
};

TEST_F(ResourceLocatorWindowTest, RowsShowStatusButtonAndPath)
{
    // Only steel enters the index, so the two library records differ in nothing but whether the
    // library knows them: one is downloadable, the other unavailable.
    Library::addAsset("materials/steel", 1);
    add(mRoot + "gone/wood.png");
    add("%ZARUDIDEDIZ%/materials/steel", true);
    add("%ZARUDIDEDIZ%/materials/unknown", true);
    // A record that already has a newPath when the window opens has to show as found and dimmed,
    // with the new path instead of the lost one.
    add(mRoot + "gone/found.png").newPath = mRoot + "here/found.png";
    ResourceLocatorWindow& window = show();
    ASSERT_EQ(4u, window.table->getRows().size());

    struct Expect {
        const char* status;
        bool downloadable;
        const char* path;
        bool dimmed;
    } expected[] = {
        {"Lost", false, "gone/wood.png", false},
        {"Downloadable", true, "Library/materials/steel", false},
        {"Unavailable", false, "Library/materials/unknown", false},
        {"Found", false, "here/found.png", true},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(expected[i].status, row(i).statusText->getText());
        EXPECT_EQ(expected[i].downloadable, row(i).isDownloadable());
        // Rows for files show a path that may carry the test folder in front, so only its end is
        // searched for. Library rows carry no folder and are compared whole below.
        EXPECT_NE(std::string::npos, std::string(row(i).pathText->getText()).find(expected[i].path));
        EXPECT_EQ(expected[i].dimmed, row(i).isDimmed());
    }
    EXPECT_STREQ("Library/materials/steel", row(1).pathText->getText());
    ASSERT_TRUE(row(1).progressBar->getNode());
    // The node's path is the record path after the first slash: "%ZARUDIDEDIZ%/materials/steel"
    // gives "materials/steel".
    EXPECT_EQ("materials/steel", row(1).progressBar->getNode()->path);
    EXPECT_TRUE(row(1).progressBar->getHidden());
    EXPECT_STREQ("wood.png", row(0).fileNameText->getText());
}

TEST_F(ResourceLocatorWindowTest, PickingAFileByHandLowersTheSkipCount)
{
    add(mRoot + "gone/a.png");
    add(mRoot + "gone/b.png");
    add(mRoot + "gone/c.png");
    ResourceLocatorWindow& window = show();
    EXPECT_STREQ("Continue (Skip 3 Files)", window.continueButton->getText());

    sAnswer = mRoot + "here/b.png";
    FileSystem::setPanelFunction(&answer);
    row(1).button->click();
    // Rows stand in the order of the records, so row 1 and record 1 are the same resource.
    EXPECT_EQ(sAnswer, ResourceLocator::getMissingResources()[1].newPath);
    EXPECT_STREQ("Found", row(1).statusText->getText());
    EXPECT_TRUE(row(1).isDimmed());
    // One frame brings the caption up to date: three records less the one just resolved leave 2.
    window.animateSelf();
    EXPECT_STREQ("Continue (Skip 2 Files)", window.continueButton->getText());
}

TEST_F(ResourceLocatorWindowTest, FolderSearchReportsDuplicatesAndKeepsThemSkipped)
{
    // The same file name in two subfolders gives the search no single answer, while once.png has
    // exactly one match.
    writeFile(mRoot + "search/one/twice.png");
    writeFile(mRoot + "search/two/twice.png");
    writeFile(mRoot + "search/two/once.png");
    add(mRoot + "gone/twice.png");
    add(mRoot + "gone/once.png");
    ResourceLocatorWindow& window = show();
    sAnswer = mRoot + "search";
    FileSystem::setPanelFunction(&answer);
    window.searchFolder();
    EXPECT_STREQ("Duplicates Found", row(0).statusText->getText());
    // The folder search writes "Found " with a trailing space, unlike the "Found" of a file picked
    // by hand, and the comparison is exact.
    EXPECT_STREQ("Found ", row(1).statusText->getText());
    EXPECT_TRUE(row(1).isDimmed());
    window.animateSelf();
    // The record with duplicates got no new path and still counts as unresolved, so 2 records less
    // 1 found leave 1.
    EXPECT_STREQ("Continue (Skip 1 Files)", window.continueButton->getText());
}

TEST_F(ResourceLocatorWindowTest, DownloadAllSkipsAssetsOnDiskAndPendingJobs)
{
    for (const char* asset : {"mats/a", "mats/b", "mats/c", "mats/d"})
        Library::addAsset(asset, 1);
    // A job counts as finished as soon as its path is in sDone. The set is static, so the lambda
    // needs no capture.
    Library::transport = [](const std::string& path) { return sDone.count(path) != 0; };
    writeFile(mLibrary + "/mats/a/info.json");  // already downloaded
    ASSERT_TRUE(Library::download("mats/b", nullptr));  // someone else's job
    for (const char* asset : {"a", "b", "c", "d"})
        add(std::string("%ZARUDIDEDIZ%/mats/") + asset, true);
    ResourceLocatorWindow& window = show();

    window.downloadLibraryAssets();
    // Of four assets, a is on disk and b already has a job, which leaves c and d for the window to
    // start.
    EXPECT_EQ(2, ResourceLocatorWindow::currentDownloads());
    EXPECT_STREQ("Downloadable", row(0).statusText->getText());
    EXPECT_STREQ("Downloadable", row(1).statusText->getText());
    EXPECT_STREQ("Downloading...", row(2).statusText->getText());
    EXPECT_FALSE(row(2).button->getEnabled());
    EXPECT_FALSE(row(2).progressBar->getHidden());
    EXPECT_FALSE(window.continueButton->getEnabled());

    sDone.insert("mats/c");
    // The frame after the transport reports c as done must update its row and its record, while
    // the window keeps waiting for d.
    window.animateSelf();
    EXPECT_STREQ("Downloaded", row(2).statusText->getText());
    EXPECT_TRUE(ResourceLocator::getMissingResources()[2].downloaded);
    EXPECT_FALSE(window.continueButton->getEnabled());  // d is still on its way
    sDone.insert("mats/d");
    window.animateSelf();
    EXPECT_EQ(0, ResourceLocatorWindow::currentDownloads());
    EXPECT_TRUE(window.continueButton->getEnabled());
    // Only c and d were marked as downloaded. The records of a and b were left alone and make up
    // the 2 skipped files.
    EXPECT_STREQ("Continue (Skip 2 Files)", window.continueButton->getText());
}

TEST_F(ResourceLocatorWindowTest, WithoutATransportNothingStartsAndContinueStaysOn)
{
    Library::addAsset("mats/a", 1);
    add("%ZARUDIDEDIZ%/mats/a", true);
    ResourceLocatorWindow& window = show();
    // No transport is set here, so neither the button for all assets nor the row's own button may
    // leave a job counted, or Continue would stay disabled for good.
    window.downloadLibraryAssets();
    row(0).button->click();
    EXPECT_EQ(0, ResourceLocatorWindow::currentDownloads());
    EXPECT_STREQ("Downloadable", row(0).statusText->getText());
    window.animateSelf();
    EXPECT_TRUE(window.continueButton->getEnabled());
}

TEST_F(ResourceLocatorWindowTest, ContinueAndCancelRunTheirCallbacksOnce)
{
    add(mRoot + "gone/a.png");
    ResourceLocatorWindow& window = show();
    std::vector<std::string> calls;
    window.continueCallback = [&calls](const std::string& path, bool flag) {
        calls.push_back("continue " + path + (flag ? " 1" : " 0"));
    };
    window.cancelCallback = [&calls]() { calls.push_back("cancel"); };
    window.setSceneInfo("/scenes/bike.lqscene", true);
    window.onContinue();
    window.onHide();  // already closed: no cancel
    EXPECT_EQ(std::vector<std::string>{"continue /scenes/bike.lqscene 1"}, calls);
    EXPECT_TRUE(window.table->getRows().empty());

    calls.clear();
    // The same window opens again with the callbacks it had. Its record is still in the locator
    // after continuing, so one row comes back.
    window.onShow();
    EXPECT_EQ(1u, window.table->getRows().size());
    window.onHide();
    // The second call finds the window closed and must not report another cancel.
    window.onHide();
    EXPECT_EQ(std::vector<std::string>{"cancel"}, calls);
}

TEST_F(ResourceLocatorWindowTest, RowsDrawTheirBackgroundAndDividers)
{
    auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 1000, 400});
    // The recorder is moved into GUIDraw on the next line, so the plain pointer for reading its
    // draws has to be taken before.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    for (const char* name : {"locatorrowbg.tga", "locatordivider.tga", "locatorheader.tga", "locatoraction.tga"})
        GUIDraw::setTextureSize(name, 4, 4, false);
    GUIDraw::beginScene(false);
    {
        // The inner block ends the row's life, and with it the row's texture references, before
        // GUIDraw::destroy() runs.
        Record& record = add(mRoot + "gone/a.png");
        SmartReference<ResourceRow> row(new ResourceRow(record));
        row->setBounds(GUIRect(0, 0, 600, ResourceRow::kHeight));
        row->drawSelf();
        // The draws are told apart by texture pointer, which relies on createTexture() giving the
        // row and the test the same object for one name.
        const GUITexture* divider = GUIDraw::createTexture("locatordivider.tga").get();
        const GUITexture* background = GUIDraw::createTexture("locatorrowbg.tga").get();
        std::vector<float> verticals;
        size_t backgrounds = 0;
        for (const GUIDrawRecorder::Draw& d : rec->draws) {
            backgrounds += d.texture == background ? d.rects.size() : 0;
            if (d.texture == divider)
                for (const GUIRect& r : d.rects)
                    if (r.getHeight() > 1.0f)
                        verticals.push_back(r.getX0());
        }
        EXPECT_EQ(1u, backgrounds);
        // Path ends at 600 - 103 = 497; the status starts 4 right of it, its divider 5 left of that.
        EXPECT_EQ((std::vector<float>{30, 260, 496}), verticals);
    }
    GUIDraw::endScene();
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
