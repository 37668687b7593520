/*
 * Checks on real files that removing, saving and wiping touch what the library owns and nothing
 * else. The fixture boots the library on fresh folders, and makeTree() builds a node tree together
 * with matching files on disk. The tests call Library, then compare the remaining file names with
 * an expected list, and the node state where it matters. A canary folder outside both library
 * folders must come through unchanged.
 */
#include "library/Library.h"

#include "app/Preferences.h"
#include "core/TarTestSupport.h"
#include "library/LibraryAssetJob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using LibraryJob = Library::AssetJob;

// Both library folders below this process's XDG_DATA_HOME, a canary folder beside.
class LibraryRemoveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSavedLocal = Preferences::Global.libraryLocalPath;
        mSavedUser = Preferences::Global.libraryUserPath;
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(data && *data);
        mRoot = std::string(data) + "/remove";
        fs::remove_all(mRoot);
        Preferences::Global.libraryLocalPath = mRoot + "/library";
        Preferences::Global.libraryUserPath = mRoot + "/userlibrary";
        Library::boot(false);
        tartest::writeFile(mRoot + "/canary/keep.txt", "keep");
        // Looks like an asset on purpose: a wipe that followed a link into the canary folder would
        // take it for one and delete it.
        tartest::writeFile(mRoot + "/canary/Asset/info.json", "{}");
    }
    void TearDown() override
    {
        Preferences::Global.libraryLocalPath = mSavedLocal;
        Preferences::Global.libraryUserPath = mSavedUser;
    }

    // A tree with the library assets M/Oak and M/Ash and the user asset M/Mine, all on disk.
    SmartReference<Library::Node> makeTree()
    {
        // The keys "o", "a" and "m" differ from the names, and the lookups go by name. Ash gets no
        // preview names here, although picture files are written for it below.
        SmartReference<Library::Node> root = Library::nodeFromJSON(
            R"({"M":{"o":{"name":"Oak","preview":{"small":"s.png","large":"l.png"}},"a":{"name":"Ash"},
                     "m":{"name":"Mine"}}})");
        // Looked up before isUser is set; the later checks for Mine pass true as the second
        // argument.
        root->getNodeFromPath("M/Mine", false)->isUser = true;
        for (const char* asset : {"Oak", "Ash"}) {
            const std::string folder = mRoot + "/library/M/" + asset;
            for (const char* file : {"/info.json", "/contents/x.lqmat", "/s.png", "/l.png"})
                tartest::writeFile(folder + file, "x");
            Library::Node* node = root->getNodeFromPath((std::string("M/") + asset).c_str(), false);
            node->isLocal = true;
            // Any value but 0 would do, so that the reset by Library::remove() can be seen.
            node->filter = 3;
        }
        tartest::writeFile(mRoot + "/userlibrary/M/Mine/info.json", "{}");
        tartest::writeFile(mRoot + "/userlibrary/M/Mine/contents/Mine.lqmat", "m");
        return root;
    }

    std::vector<std::string> filesOnDisk() const
    {
        std::vector<std::string> names;
        for (const char* top : {"/library", "/userlibrary"}) {
            if (!fs::exists(mRoot + top))
                continue;
            // Each name is prefixed with its top folder, and `top + 1` skips the slash, giving
            // names such as "library/M/Oak/info.json". A top folder that is gone adds nothing.
            for (const auto& f : tartest::filesBelow(mRoot + top))
                names.push_back(std::string(top + 1) + "/" + f.first);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void expectCanaryUntouched() const
    {
        EXPECT_EQ(tartest::filesBelow(mRoot + "/canary"),
                  (std::vector<std::pair<std::string, tartest::Bytes>>{{"Asset/info.json", tartest::bytesOf("{}")},
                                                                        {"keep.txt", tartest::bytesOf("keep")}}));
    }

    std::string mRoot;
    std::string mSavedLocal;
    std::string mSavedUser;
    // Constructed with the fixture, before SetUp() sets the folders. The reset calls and getTree()
    // go through it; the other calls are made on the class.
    Library mLibrary;
};

TEST_F(LibraryRemoveTest, LocalCopiesAreRemovedByTheirFlags)
{
    const std::vector<std::string> all = {
        "library/M/Ash/contents/x.lqmat", "library/M/Ash/info.json", "library/M/Ash/l.png",
        "library/M/Ash/s.png", "library/M/Oak/contents/x.lqmat", "library/M/Oak/info.json",
        "library/M/Oak/l.png", "library/M/Oak/s.png", "userlibrary/M/Mine/contents/Mine.lqmat",
        "userlibrary/M/Mine/info.json"};
    // Returns the full list less the files whose names start with one of the given prefixes.
    // rfind(g, 0) can match at position 0 alone, so a prefix "library/M/" leaves
    // "userlibrary/M/Mine/info.json" in.
    auto without = [&all](std::initializer_list<const char*> gone) {
        std::vector<std::string> left;
        for (const std::string& f : all) {
            bool drop = false;
            for (const char* g : gone)
                drop = drop || f.rfind(g, 0) == 0;
            if (!drop)
                left.push_back(f);
        }
        return left;
    };
    struct Case {
        const char* what;
        const char* path;
        uint32_t flags;
        std::vector<std::string> left;
        bool mineInTree;
    };
    // In the last case 255 includes Recurse, so the removal descends from M to all three assets.
    // Ash keeps s.png and l.png because its node does not name them.
    const Case cases[] = {
        {"contents keep the previews", "M/Oak", LibraryJob::Contents,
         without({"library/M/Oak/contents", "library/M/Oak/info.json"}), true},
        {"contents and both previews", "M/Oak", LibraryJob::Contents | LibraryJob::SmallPreview | LibraryJob::LargePreview,
         without({"library/M/Oak/"}), true},
        {"a user asset goes whole whatever the flags", "M/Mine", LibraryJob::SmallPreview, without({"userlibrary/"}), false},
        {"a folder without Recurse", "M", 255u & ~LibraryJob::Recurse, all, true},
        {"everything below a folder (Ash names no previews)", "M", 255,
         without({"library/M/Oak/", "library/M/Ash/contents", "library/M/Ash/info.json", "userlibrary/"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case changes both the disk and the tree, so both are built anew.
        fs::remove_all(mRoot + "/library");
        fs::remove_all(mRoot + "/userlibrary");
        SmartReference<Library::Node> root = makeTree();
        Library::Node* node = root->getNodeFromPath(c.path, false);
        // A user asset may not be found with false, so the lookup is repeated with true and then
        // from the folder M.
        if (!node)
            node = root->getNodeFromPath(c.path, true);
        if (!node && std::string(c.path) == "M/Mine")
            node = root->findChild("M")->getNodeFromPath("Mine", true);
        ASSERT_TRUE(node);
        const uint64_t version = Library::getVersion();
        EXPECT_TRUE(Library::remove(node, c.flags));
        // One step per call, also for the folder M with several assets below it and for the case
        // that deletes nothing.
        EXPECT_EQ(Library::getVersion(), version + 1);
        EXPECT_EQ(filesOnDisk(), c.left);
        EXPECT_EQ(root->findChild("M")->getNodeFromPath("Mine", true) != nullptr, c.mineInTree);
        expectCanaryUntouched();
    }

    // The state of a removed library asset.
    SmartReference<Library::Node> root = makeTree();
    Library::Node* oak = root->getNodeFromPath("M/Oak", false);
    ASSERT_TRUE(Library::remove(oak, LibraryJob::Contents));
    EXPECT_FALSE(oak->isLocal);
    EXPECT_EQ(oak->filter, 0u);
    EXPECT_EQ(root->getNodeFromPath("M/Oak", false), oak) << "a library asset stays in the tree";

    // A queued asset keeps its files.
    Library::Node* ash = root->getNodeFromPath("M/Ash", false);
    // Set by hand, with no job running; the flag alone must make remove() pass the asset over,
    // even with all the bits of 255.
    ash->isQueued = true;
    EXPECT_TRUE(Library::remove(ash, 255));
    EXPECT_TRUE(fs::exists(mRoot + "/library/M/Ash/contents/x.lqmat"));
}

TEST_F(LibraryRemoveTest, LocalChangesAreSavedInsideTheLibraryOnly)
{
    SmartReference<Library::Node> root = makeTree();
    Library::Node* oak = root->getNodeFromPath("M/Oak", false);
    // Differs from the 3 set by makeTree(), and the info.json on disk holds just "x", so reading 6
    // back proves that the file was rewritten.
    oak->filter = 6;
    const uint64_t version = Library::getVersion();
    Library::saveLocalChanges(oak);
    EXPECT_EQ(Library::getVersion(), version + 1);
    SmartReference<Library::Node> saved = Library::nodeFromFile((mRoot + "/library/M/Oak/info.json").c_str());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->filter, 6u);

    // A detached node with an unsafe name (made by hand) writes nothing outside.
    SmartReference<Library::Node> stray(new Library::Node());
    // With this name the metadata path would step out of the library folder and end at info.json
    // in the root, which is the file looked for below.
    stray->name = "..";
    Library::saveLocalChanges(stray.get());
    EXPECT_FALSE(fs::exists(mRoot + "/info.json"));
    Library::saveLocalChanges(nullptr);
    expectCanaryUntouched();
}

TEST_F(LibraryRemoveTest, WipingDeletesOnlyWhatTheLibraryOwns)
{
    // Called for the files it writes; the returned tree is not needed here.
    makeTree();
    tartest::writeFile(mRoot + "/library/index.json", "{}");
    tartest::writeFile(mRoot + "/library/index_date.txt", "date");
    tartest::writeFile(mRoot + "/library/notes.txt", "the user's");
    // This folder has no info.json, so it does not count as an asset and the file in it keeps it
    // from being removed.
    tartest::writeFile(mRoot + "/library/Mine/photo.jpg", "the user's");
    // Nested empty folders: the inner one has to go before the outer one counts as empty.
    fs::create_directories(mRoot + "/library/Empty/Deeper");
    // A linked folder is neither entered nor deleted, so both the link and the canary's Asset
    // folder must remain.
    fs::create_directory_symlink(mRoot + "/canary", mRoot + "/library/Linked");
    fs::create_symlink(mRoot + "/canary/keep.txt", mRoot + "/library/index_date.txt.link");

    ASSERT_TRUE(Library::wipeLibraryFolder("%ZARUDIDEDIZ%"));
    EXPECT_EQ(filesOnDisk(), (std::vector<std::string>{"library/Mine/photo.jpg", "library/notes.txt",
                                                       "userlibrary/M/Mine/contents/Mine.lqmat",
                                                       "userlibrary/M/Mine/info.json"}));
    EXPECT_FALSE(fs::exists(mRoot + "/library/Empty"));
    EXPECT_TRUE(fs::is_symlink(mRoot + "/library/Linked"));
    expectCanaryUntouched();

    ASSERT_TRUE(Library::wipeLibraryFolder(Library::getUserDir()));
    // With the asset Mine deleted, M is left empty and goes as well.
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/M"));

    const char* home = std::getenv("HOME");
    // None of these is a library folder, not even the root that holds both. HOME must be set,
    // since a string is made from it.
    for (const std::string& refused : {mRoot + "/canary", std::string("/"), std::string("~"), std::string(home),
                                       mRoot, std::string("")}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(Library::wipeLibraryFolder(refused));
    }
    expectCanaryUntouched();

    // A reset wipes and rebuilds; the tree then holds what is left on disk.
    makeTree();
    // Works on the user folder alone; the library assets that makeTree() wrote again stay until
    // resetContents() below.
    mLibrary.resetUserContents();
    EXPECT_FALSE(fs::exists(mRoot + "/userlibrary/M"));
    ASSERT_TRUE(mLibrary.getTree());
    EXPECT_FALSE(mLibrary.getTree()->doesChildExist("Mine"));
    mLibrary.resetContents();
    EXPECT_FALSE(fs::exists(mRoot + "/library/M"));
    expectCanaryUntouched();

    // A library folder set to "~" is never wiped.
    Preferences::Global.libraryLocalPath = "~";
    // Boots again, as SetUp() does after changing the folder preferences.
    Library::boot(false);
    EXPECT_FALSE(Library::wipeLibraryFolder("%ZARUDIDEDIZ%"));
    EXPECT_FALSE(Library::wipeLibraryFolder("~"));
}

}  // namespace
}  // namespace qorv
