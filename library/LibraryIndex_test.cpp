/*
 * Runs Library::buildIndex against a loopback service and real folders, and checks which requests
 * are sent, what is cached and how the trees are joined. The fixture starts the service and puts
 * an index into its served folder. A test then arranges files or the host, notes how many requests
 * there have been, builds, and compares the new requests and the resulting tree with what it
 * expects. Cases within a test share the disk and the library, so what one leaves behind is there
 * for the next.
 */
#include "library/Library.h"

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/Log.h"
#include "core/TarTestSupport.h"
#include "library/LibraryServedTestSupport.h"
#include "tests/net/LoopbackService.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using nettest::LoopbackService;

// The date the loopback service gives every served file.
constexpr const char* kServedDate = "Wed, 21 Oct 2026 07:28:00 GMT";

// The keys "o" and "a" differ from the names "Oak" and "Ash", and the tests look assets up by
// name. Oak stands before Ash so that a level left unsorted can be recognised. Listed sits under
// Skies, away from the local folder that holds an asset of that name.
constexpr const char* kServedIndex = R"({
    "Materials":{"Wood":{"o":{"_info":{"name":"Oak","version":5,"author":"service","tags":["new"]}},
                         "a":{"_info":{"name":"Ash","version":1}}}},
    "Skies":{"Elsewhere":{"_info":{"name":"Listed"}}}})";

class LibraryIndexTest : public test::LibraryServedTest {
protected:
    void SetUp() override
    {
        startServedLibrary("index", true);
        // A fatal assertion in a helper returns only from that helper, so the failure has to be
        // checked for here.
        if (HasFatalFailure())
            return;
        tartest::writeFile(mRoot + "/served/index.json", kServedIndex);
    }
    // Methods of the requests the service saw since `from`.
    std::vector<std::string> methodsSince(size_t from) const
    {
        std::vector<std::string> methods;
        const std::vector<std::string> requests = mService->requests();
        // Everything that is not recorded as HEAD is taken to be a GET.
        for (size_t i = from; i < requests.size(); ++i)
            methods.push_back(requests[i].find("\"method\": \"HEAD\"") != std::string::npos ? "HEAD" : "GET");
        return methods;
    }

};

TEST_F(LibraryIndexTest, TheCachedIndexIsUsedOnlyWhileItsDateHolds)
{
    const std::string cache = mRoot + "/library/index.json";
    const std::string date = mRoot + "/library/index_date.txt";
    // The setUp step runs just before the build, methods are the requests expected from it, and an
    // empty error means that nothing may be logged.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::string> methods;
        const char* error;
    };
    // The order of the cases counts. The first fills the cache, the second relies on it being
    // there, and the later ones spoil one file each. A wrong date or a missing index is repaired
    // without an error; only the garbage index is logged, and it is downloaded again all the same.
    const Case cases[] = {
        {"no cache", [] {}, {"HEAD", "GET"}, ""},
        {"the same date", [] {}, {"HEAD"}, ""},
        {"a new date", [&] { tartest::writeFile(date, "Tue, 20 Oct 2026 07:28:00 GMT"); }, {"HEAD", "GET"}, ""},
        {"the date holds but the index is gone", [&] { fs::remove(cache); }, {"HEAD", "GET"}, ""},
        {"a garbage cache", [&] { tartest::writeFile(cache, "{garbage"); }, {"HEAD", "GET"},
         "cached library index could not be loaded!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // The service's log keeps growing over the cases, so each one looks only at the requests
        // after this mark.
        const size_t before = mService->requests().size();
        Log::clearLastError();
        const uint64_t version = Library::getVersion();
        mLibrary.buildIndex();
        EXPECT_EQ(methodsSince(before), c.methods);
        std::string error;
        Log::getLastError(error);
        EXPECT_EQ(error, c.error);
        // Whatever state a case began with, the build must leave the served date and the served
        // index on disk. The exact comparison also shows that no terminator byte was written.
        EXPECT_EQ(tartest::readText(date), kServedDate);
        EXPECT_EQ(tartest::readText(cache), kServedIndex);
        // The version has to rise even when the new tree equals the old one.
        EXPECT_GT(Library::getVersion(), version);
        const SmartReference<Library::Node>& tree = mLibrary.getTree();
        ASSERT_TRUE(tree);
        EXPECT_TRUE(tree->getNodeFromPath("Materials/Wood/Oak", false));
    }

    // The service gone: no cached index is trusted, the tree holds local and user assets.
    fs::remove(mRoot + "/served/index.json");
    Log::clearLastError();
    // The last case left a cache with the right date, but a HEAD answer outside 200 to 299 does
    // not confirm it, so the build tries a download, which fails as well.
    mLibrary.buildIndex();
    std::string error;
    Log::getLastError(error);
    EXPECT_EQ(error, "library index could not be retrieved!");
    ASSERT_TRUE(mLibrary.getTree());
    // No assets were placed on disk in this test, so what remains is the bare root of the user
    // folder.
    EXPECT_EQ(mLibrary.getTree()->getChildCount(), 0u);
}

TEST_F(LibraryIndexTest, TheServiceHostComesFromThePreferencesAndIsNoneByDefault)
{
    const std::string served = mService->host();
    struct Case {
        const char* what;
        std::string host;
        std::string stagingHost;
        bool staging;
        std::vector<std::string> methods;
    };
    // Neither host stands in for the other: staging with only a production host set sends nothing,
    // and so does production with only a staging host.
    const Case cases[] = {
        {"the defaults", "", "", false, {}},
        {"staging without a staging host", served, "", true, {}},
        {"the production host", served, "", false, {"HEAD", "GET"}},
        {"the staging host", "", served, true, {"HEAD", "GET"}},
        {"production while a staging host is set", "", served, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With the cache gone, a case that has a host must send both HEAD and GET; a cache left by
        // the case before would save the GET.
        fs::remove(mRoot + "/library/index.json");
        fs::remove(mRoot + "/library/index_date.txt");
        Preferences::Global.libraryHost = c.host;
        Preferences::Global.libraryStagingHost = c.stagingHost;
        // The host is picked during boot, so the preferences have to be set before it.
        Library::boot(c.staging);
        // An empty list of methods also stands for a case in which no host is expected.
        EXPECT_EQ(Library::getServiceHost(), c.methods.empty() ? std::string() : served);
        const size_t before = mService->requests().size();
        mLibrary.buildIndex();
        EXPECT_EQ(methodsSince(before), c.methods);
        ASSERT_TRUE(mLibrary.getTree());
        // Oak exists only in the served index, so finding it shows that the service was used.
        EXPECT_EQ((bool)mLibrary.getTree()->getNodeFromPath("Materials/Wood/Oak", false), !c.methods.empty());
    }
}

TEST_F(LibraryIndexTest, LocalUserAndServiceTreesMerge)
{
    // A downloaded Oak at version 3, a local asset the service no longer lists, one it
    // lists elsewhere, a folder with a dot, and a link to a folder outside.
    tartest::writeFile(mRoot + "/library/Materials/Wood/Oak/info.json",
                       R"({"name":"Oak","version":3,"author":"mine","tags":["old"],"preview":{"small":"s.png"}})");
    tartest::writeFile(mRoot + "/library/Materials/Wood/Gone/info.json", R"({"name":"Gone"})");
    tartest::writeFile(mRoot + "/library/Materials/Listed/info.json", R"({"name":"Listed"})");
    tartest::writeFile(mRoot + "/library/Other/Ash/info.json", R"({"name":"Ash"})");
    tartest::writeFile(mRoot + "/library/Materials/v1.0/Hidden/info.json", R"({"name":"Hidden"})");
    tartest::writeFile(mRoot + "/canary/Linked/info.json", R"({"name":"Linked"})");
    fs::create_directory_symlink(mRoot + "/canary", mRoot + "/library/Materials/Link");
    // User assets: one in a folder the library has too, one beside a library asset.
    tartest::writeFile(mRoot + "/userlibrary/Materials/Wood/Ash/info.json", R"({"name":"Ash"})");
    tartest::writeFile(mRoot + "/userlibrary/Materials/Mine/info.json", R"({"name":"Mine"})");
    fs::create_directories(mRoot + "/userlibrary/Empty");

    mLibrary.buildIndex();
    const SmartReference<Library::Node>& tree = mLibrary.getTree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name, "");

    Library::Node* oak = tree->getNodeFromPath("Materials/Wood/Oak", false);
    ASSERT_TRUE(oak);
    // Local version 3 meets service version 5: the node keeps its own author and preview, takes
    // the service's tags and is marked as outdated.
    EXPECT_EQ(oak->remoteVersion, 5);
    EXPECT_TRUE(oak->isOutdated);
    EXPECT_TRUE(oak->isLocal);
    EXPECT_EQ(oak->author, "mine");
    EXPECT_EQ(oak->previewSmall, "s.png");
    EXPECT_EQ(oak->tags, (std::vector<std::string>{"new"}));

    EXPECT_FALSE(tree->doesChildExist("Gone")) << "unlisted local assets are hidden";
    EXPECT_TRUE(fs::exists(mRoot + "/library/Materials/Wood/Gone/info.json")) << "but stay on disk";
    EXPECT_TRUE(tree->getNodeFromPath("Materials/Listed", false)) << "listed anywhere is enough";
    // Ash is listed but its folder "Other" is not, so the folder goes and takes the local Ash with
    // it.
    EXPECT_FALSE(tree->findChild("Other")) << "names are pruned, folders too";
    EXPECT_FALSE(tree->doesChildExist("Hidden"));
    EXPECT_FALSE(tree->doesChildExist("Linked"));
    EXPECT_FALSE(tree->doesChildExist("Link"));

    Library::Node* materials = tree->findChild("Materials");
    ASSERT_TRUE(materials);
    // Merging moves the user folder's children over and leaves the library folder's own flags
    // alone.
    EXPECT_FALSE(materials->isUser) << "a folder on both sides is the library's";
    Library::Node* wood = materials->findChild("Wood");
    ASSERT_TRUE(wood);
    std::vector<std::string> woodChildren;
    for (const auto& child : wood->children)
        woodChildren.push_back(child->name + (child->isUser ? " (user)" : ""));
    // This level is not sorted and shows the order of merging: Oak from disk, Ash added from the
    // service, then the user's Ash beside it instead of merged into it.
    EXPECT_EQ(woodChildren, (std::vector<std::string>{"Oak", "Ash", "Ash (user)"}));
    Library::Node* mine = materials->getNodeFromPath("Mine", true);
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->isLocal);
    EXPECT_TRUE(tree->getNodeFromPath("Empty", true)) << "every user folder shows";

    std::vector<std::string> top;
    for (const auto& child : tree->children)
        top.push_back(child->name);
    // The top level is sorted, so "Empty" comes first although the user tree is merged last.
    EXPECT_EQ(top, (std::vector<std::string>{"Empty", "Materials", "Skies"}));
}

TEST_F(LibraryIndexTest, NothingAnywhereGivesAnEmptyUserRoot)
{
    // The loopback service keeps running, so an unchanged request count proves that none was sent.
    Library::setServiceHost("");
    const size_t before = mService->requests().size();
    mLibrary.buildIndex();
    EXPECT_EQ(mService->requests().size(), before) << "no host, no request";
    const SmartReference<Library::Node>& tree = mLibrary.getTree();
    // A library folder without assets gives no node, but a user folder does, so the user root
    // becomes the whole tree.
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name, "");
    // The marking of user nodes starts at the root itself.
    EXPECT_TRUE(tree->isUser);
    EXPECT_TRUE(tree->isLocal);
    EXPECT_EQ(tree->getChildCount(), 0u);
}

}  // namespace
}  // namespace qorv
