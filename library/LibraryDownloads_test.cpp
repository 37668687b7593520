/*
 * Runs downloads from a loopback https service into a library folder on disk and checks what the
 * jobs leave behind. The fixture builds a small tree by hand and serves archives and preview files
 * to match it. A download test starts jobs, drains them with waitForTransactions, then reads node
 * flags, counters, request totals and the files written. Callbacks capture locals by reference, so
 * the wait has to come before those locals go out of scope. The rounding of the progress bar is
 * tested apart, on a bare node without the service.
 */
#include "library/Library.h"

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/Compression.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include "library/LibraryAssetJob.h"
#include "library/LibraryControls.h"
#include "library/LibraryServedTestSupport.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using LibraryJob = Library::AssetJob;
using nettest::LoopbackService;

// A library below this process's XDG_DATA_HOME, served by its own https loopback
// service; every test leaves no job behind.
class LibraryDownloadsTest : public test::LibraryServedTest {
protected:
    void SetUp() override
    {
        startServedLibrary("downloads", true);
        // A fatal assertion inside a helper ends only that helper, so SetUp has to look for the
        // failure itself before it goes on.
        if (HasFatalFailure())
            return;
        mLibrary.setAuthenticationToken("");
        // A and B both hold Wood/Oak, which gives the pending check two nodes with the same name
        // and parent name. Only the Oak under A lists a dependency. Moss names an archive that is
        // never written to the served folder, so its request ends in a 404. Paths use the "name"
        // value: the key is "o", the lookup says Oak.
        mTree = Library::nodeFromJSON(R"({
            "A":{"Wood":{"o":{"name":"Oak","contents":{"main":"Oak.tgz"},"preview":{"small":"s.png"},
                              "dependencies":["%ZARUDIDEDIZ%/T/Bark/"]}}},
            "B":{"Wood":{"o":{"name":"Oak","contents":{"main":"Oak.tgz"}}}},
            "T":{"Bark":{"name":"Bark","contents":{"main":"Bark.tgz"},"preview":{"small":"s.png"}},
                 "Moss":{"name":"Moss","contents":{"main":"Missing.tgz"}}},
            "U":{"Mine":{"name":"Mine"}}})");
        ASSERT_TRUE(mTree);
        mTree->getNodeFromPath("U/Mine", false)->isUser = true;
        servePayload("A/Wood/Oak/Oak.tgz", "Oak.lqmat", "oak");
        servePayload("T/Bark/Bark.tgz", "Bark.png", "bark");
        tartest::writeFile(mRoot + "/served/A/Wood/Oak/s.png", "oak preview");
        tartest::writeFile(mRoot + "/served/T/Bark/s.png", "bark preview");
    }
    void TearDown() override
    {
        // Jobs are drained while the service and folders of the fixture still stand; the base
        // class takes them down next.
        mLibrary.waitForTransactions();
        LibraryServedTest::TearDown();
    }

    void servePayload(const std::string& path, const std::string& name, const std::string& text)
    {
        const std::string source = mRoot + "/source";
        // The scratch folder is shared by all calls. Without this removal the second archive,
        // Bark.tgz, would also carry Oak.lqmat from the first.
        fs::remove_all(source);
        tartest::writeFile(source + "/" + name, text);
        fs::create_directories(fs::path(mRoot + "/served/" + path).parent_path());
        ASSERT_TRUE(Compression::tgzFolder(source.c_str(), (mRoot + "/served/" + path).c_str()));
    }

    Library::Node* node(const char* path, bool user = false) { return mTree->getNodeFromPath(path, user); }
    std::string libraryText(const std::string& path) const { return tartest::readText(mRoot + "/library/" + path); }

    // node() returns raw pointers into this tree. They last only as long as the tree, or another
    // holder of a reference such as a running job, keeps the node.
    SmartReference<Library::Node> mTree;
};

TEST_F(LibraryDownloadsTest, APayloadBringsItsDependencyAndCompletes)
{
    Library::Node* oak = node("A/Wood/Oak");
    Library::Node* bark = node("T/Bark");
    int completions = 0;
    Library::Node* completed = nullptr;
    const uint64_t downloads = mLibrary.getDownloadCount();
    ASSERT_TRUE(mLibrary.download(oak, LibraryJob::Contents, [&](Library::Node* n) {
        ++completions;
        completed = n;
    }));
    // Checked before the wait: download itself has already queued the dependency along with the
    // asset asked for.
    EXPECT_TRUE(oak->isQueued);
    EXPECT_TRUE(bark->isQueued);
    // Pending: the same name in a folder of the same name counts, other kinds do not.
    EXPECT_TRUE(mLibrary.checkJobPending(node("B/Wood/Oak"), LibraryJob::Contents));
    EXPECT_FALSE(mLibrary.checkJobPending(oak, LibraryJob::SmallPreviewRefresh));
    EXPECT_FALSE(mLibrary.checkJobPending(oak, LibraryJob::SmallPreview));
    // While the first job is pending a repeat is refused, both for the same node and for its
    // namesake under B.
    EXPECT_FALSE(mLibrary.download(oak, LibraryJob::Contents, nullptr));
    EXPECT_FALSE(mLibrary.download(node("B/Wood/Oak"), LibraryJob::Contents, nullptr));

    mLibrary.waitForTransactions();
    // Two archives arrive but the callback runs once, for the node that was requested; the
    // dependency does not trigger it.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completed, oak);
    // One download for Oak.tgz and one for Bark.tgz, counted from the value read at the start of
    // the test.
    EXPECT_EQ(mLibrary.getDownloadCount(), downloads + 2);
    EXPECT_TRUE(oak->isLocal);
    EXPECT_FALSE(oak->isQueued);
    EXPECT_TRUE(bark->isLocal);
    EXPECT_EQ(libraryText("A/Wood/Oak/contents/Oak.lqmat"), "oak");
    EXPECT_EQ(libraryText("T/Bark/contents/Bark.png"), "bark");
    EXPECT_TRUE(oak->verifyContents());

    // Queued without a job: true, and nothing is queued.
    const size_t requests = mService->requests().size();
    Library::Node* otherOak = node("B/Wood/Oak");
    // The flag is set by hand, so the node looks queued although no job exists for it. The
    // unchanged request total then shows that download started nothing.
    otherOak->isQueued = true;
    EXPECT_TRUE(mLibrary.download(otherOak, LibraryJob::Contents, nullptr));
    mLibrary.waitForTransactions();
    EXPECT_EQ(mService->requests().size(), requests);
}

TEST_F(LibraryDownloadsTest, FailedAndKeptBackJobs)
{
    // A 404 calls back, counts, and leaves the node queued.
    Library::Node* moss = node("T/Moss");
    bool called = false;
    const uint64_t downloads = mLibrary.getDownloadCount();
    ASSERT_TRUE(mLibrary.download(moss, LibraryJob::Contents, [&](Library::Node*) { called = true; }));
    mLibrary.waitForTransactions();
    EXPECT_TRUE(called);
    EXPECT_EQ(mLibrary.getDownloadCount(), downloads + 1);
    EXPECT_TRUE(moss->isQueued);
    EXPECT_FALSE(moss->isLocal);

    // A dependency missing from the tree keeps the payload job; waiting still returns.
    Library::Node* oak = node("A/Wood/Oak");
    oak->dependencies = {"%ZARUDIDEDIZ%/Nowhere/Gone/"};
    // Clears what the 404 above may have logged, so the text read back can only come from the
    // download that follows.
    Log::clearLastError();
    called = false;
    ASSERT_TRUE(mLibrary.download(oak, LibraryJob::Contents, [&](Library::Node*) { called = true; }));
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "Unable to find an asset dependency in the tree");
    mLibrary.waitForTransactions();
    EXPECT_FALSE(called);
    EXPECT_TRUE(mLibrary.checkJobPending(oak, LibraryJob::Contents));
    // Let it go so the test leaves no job behind.
    oak->dependencies.clear();
    // The kept job still holds a callback that refers to the local variable called, so it has to
    // finish before the test returns. With the dependency list empty, this wait completes it.
    mLibrary.waitForTransactions();
    EXPECT_TRUE(called);
}

TEST_F(LibraryDownloadsTest, JobsKeepTheirNodesWhenTheTreeIsReplaced)
{
    SmartReference<Library::Node> bark(node("T/Bark"));
    Library::Node* seen = nullptr;
    // Both requests are expected to be accepted although they overlap: the flags differ, whereas
    // the first test repeats identical flags and is refused.
    ASSERT_TRUE(mLibrary.download(bark.get(), LibraryJob::Contents | LibraryJob::SmallPreview, nullptr));
    ASSERT_TRUE(mLibrary.download(bark.get(), LibraryJob::Contents, [&](Library::Node* n) { seen = n; }));
    // The address is kept for comparison only; this pointer does not hold the node.
    const Library::Node* barkAddress = bark.get();
    bark = SmartReference<Library::Node>();
    // With this and the reference above gone, the test holds nothing on the node, so the running
    // jobs have to keep it alive until the callback.
    mTree = SmartReference<Library::Node>();  // the tree goes while its jobs run
    mLibrary.buildIndex();
    mLibrary.waitForTransactions();
    // A fatal check, because the next line reads through seen, which stays null if the callback
    // never ran.
    ASSERT_EQ(seen, barkAddress);
    EXPECT_TRUE(seen->isLocal);
    EXPECT_EQ(libraryText("T/Bark/contents/Bark.png"), "bark");
}

TEST_F(LibraryDownloadsTest, FoldersUsersAndPreviews)
{
    struct Case {
        const char* what;
        const char* path;
        uint32_t flags;
        size_t requests;
    };
    // T holds Bark and Moss, and only Bark names a small preview, so the recursive row expects one
    // request, not two.
    const Case cases[] = {
        {"a folder without Recurse", "T", LibraryJob::SmallPreview, 0},
        {"a folder with Recurse: one preview job per asset with a preview", "T", LibraryJob::SmallPreview | LibraryJob::Recurse, 1},
        {"a large preview the asset does not name", "T/Bark", LibraryJob::LargePreview, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service's request list keeps growing, so each row takes its own baseline and waits
        // before it subtracts; otherwise one row's requests would count towards the next.
        const size_t before = mService->requests().size();
        EXPECT_TRUE(mLibrary.download(node(c.path), c.flags, nullptr));
        mLibrary.waitForTransactions();
        EXPECT_EQ(mService->requests().size() - before, c.requests);
    }
    EXPECT_EQ(libraryText("T/Bark/s.png"), "bark preview");

    // A user asset with its description: local and queued, no job, no callback.
    tartest::writeFile(mRoot + "/userlibrary/U/Mine/info.json", "{}");
    Library::Node* mine = mTree->findChild("U")->findChild("Mine");
    ASSERT_TRUE(mine);
    bool called = false;
    const size_t before = mService->requests().size();
    EXPECT_TRUE(mLibrary.download(mine, LibraryJob::Contents, [&](Library::Node*) { called = true; }));
    EXPECT_TRUE(mine->isLocal);
    EXPECT_TRUE(mine->isQueued);
    mLibrary.waitForTransactions();
    EXPECT_FALSE(called);
    EXPECT_EQ(mService->requests().size(), before);
}

TEST_F(LibraryDownloadsTest, ThePathFormsAskTheProgramsLibrary)
{
    // This test takes its tree from a served index instead of the hand-built one. In the index an
    // asset's description sits under "_info".
    tartest::writeFile(mRoot + "/served/index.json",
                       R"({"A":{"Wood":{"o":{"_info":{"name":"Oak","contents":{"main":"Oak.tgz"},
                                                      "preview":{"small":"s.png"}}}}}})");
    mLibrary.buildIndex();
    // The static path forms take no library argument and work on the main one, so it has to be set
    // before the first of them is called.
    Library::setMain(&mLibrary);
    Library::Node* oak = mLibrary.getTree()->getNodeFromPath("A/Wood/Oak", false);
    ASSERT_TRUE(oak);
    EXPECT_EQ(Library::getRoot(), mLibrary.getTree().get());
    EXPECT_TRUE(Library::checkAssetExists("A/Wood/Oak"));
    EXPECT_TRUE(Library::checkAssetExists("%ZARUDIDEDIZ%/Wood/Oak"));  // the nearest folders agree
    EXPECT_FALSE(Library::checkAssetExists("A/Wood/Elm"));
    EXPECT_FALSE(Library::download("A/Wood/Elm", nullptr));

    Library::Node* completed = nullptr;
    ASSERT_TRUE(Library::download("A/Wood/Oak", [&](Library::Node* n) { completed = n; }));
    EXPECT_TRUE(Library::checkJobPending("A/Wood/Oak"));
    EXPECT_FALSE(Library::download("A/Wood/Oak", nullptr));
    // The bar gets its node while the job is still pending, so it is attached throughout the
    // download.
    LibraryProgressBar bar;
    bar.setNode(oak);
    mLibrary.waitForTransactions();
    EXPECT_EQ(completed, oak);
    EXPECT_FALSE(Library::checkJobPending("A/Wood/Oak"));
    EXPECT_TRUE(oak->isLocal);
    // No flags were passed, yet both the payload and the small preview are expected: the archive
    // unpacked under contents, the preview beside that folder.
    EXPECT_EQ(libraryText("A/Wood/Oak/contents/Oak.lqmat"), "oak");
    EXPECT_EQ(libraryText("A/Wood/Oak/s.png"), "oak preview");

    // The bar keeps its node through a rebuild of the tree.
    mLibrary.buildIndex();
    EXPECT_EQ(bar.getNode(), oak);
    EXPECT_EQ(bar.getNode()->name, "Oak");
    // mLibrary belongs to the fixture, so the global pointer is cleared before the fixture goes.
    Library::setMain(nullptr);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// Fractions are rounded to the nearest hundredth, halves upward: 1 of 200 is 0.5 percent and shows
// 0.01, while 1 of 201 is just under half a percent and shows 0. A total of 0 gives an empty bar,
// and 9 bytes of 3 stop at 1.
TEST(LibraryProgressBarTest, TheFillIsWholePercentOfTheBytesReceived)
{
    struct Case {
        uint64_t received, total;
        float fill;
    };
    const Case cases[] = {{0, 3, 0.0f}, {1, 3, 0.33f}, {2, 3, 0.67f}, {1, 200, 0.01f}, {1, 201, 0.0f},
                          {5, 0, 0.0f}, {3, 3, 1.0f},  {9, 3, 1.0f}};
    Library::Node node;
    for (const Case& c : cases) {
        node.bytesReceived = c.received;
        node.bytesTotal = c.total;
        EXPECT_FLOAT_EQ(LibraryProgressBar::fillFraction(node), c.fill) << c.received << "/" << c.total;
    }
}

}  // namespace
}  // namespace qorv
