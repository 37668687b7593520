/*
 * Runs AssetJob::execute against a loopback service and judges it by the requests received, the
 * files below the library folder, the job's result and the last logged error. Each test places
 * files below "served", builds a node and a job by hand and calls execute on its own thread, so
 * neither the queues nor finalize take part. Requests are compared by position, which works
 * because execute blocks on each one before sending the next.
 */
#include "library/LibraryAssetJob.h"

#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/Compression.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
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

// A library below this process's XDG_DATA_HOME and an https loopback service serving
// the folder "served" as the library service.
class LibraryAssetJobTest : public test::LibraryServedTest {
protected:
    void SetUp() override { startServedLibrary("jobs", false); }
    void serveFile(const std::string& path, const std::string& text)
    {
        tartest::writeFile(mRoot + "/served/" + path, text);
    }
    void servePayload(const std::string& path, const std::string& mainText)
    {
        const std::string source = mRoot + "/payload-source";
        // Emptied first so that the archive holds just this call's Oak.lqmat. The file is named
        // after the asset because that is the main file expected inside "contents".
        fs::remove_all(source);
        tartest::writeFile(source + "/Oak.lqmat", mainText);
        fs::create_directories(fs::path(mRoot + "/served/" + path).parent_path());
        ASSERT_TRUE(Compression::tgzFolder(source.c_str(), (mRoot + "/served/" + path).c_str()));
    }

    // Fills the fields by hand that execute reads. One urlPath serves as both the service folder
    // and the library folder, and it needs its closing slash because file names are appended
    // directly: "Materials/Oak/" and "Oak.tgz" give "/Materials/Oak/Oak.tgz".
    SmartReference<Library::AssetJob> jobFor(const SmartReference<Library::Node>& node, const std::string& urlPath,
                                             uint32_t flags, const std::string& token = "")
    {
        SmartReference<Library::AssetJob> job(new Library::AssetJob());
        job->node = node;
        job->host = mService->host();
        job->urlPath = urlPath;
        job->assetPath = "%ZARUDIDEDIZ%/" + urlPath;
        job->contentsPath = job->assetPath + "contents/";
        job->authToken = token;
        job->flags = flags;
        return job;
    }

    // remoteVersion stays 0, so a job for this node requests no description unless the test raises
    // it.
    static SmartReference<Library::Node> oakNode(int32_t version, const std::string& payload)
    {
        SmartReference<Library::Node> oak(new Library::Node());
        oak->name = "Oak";
        oak->type = Library::AssetType::Material;
        oak->version = version;
        oak->contentsMain = payload;
        oak->previewSmall = "thumb.png";
        return oak;
    }

    std::string libraryText(const std::string& path) const { return tartest::readText(mRoot + "/library/" + path); }

};

std::string lastLibraryError()
{
    std::string e;
    Log::getLastError(e);
    return e;
}

TEST_F(LibraryAssetJobTest, PayloadsAndPreviewsAreFetchedAndInstalled)
{
    servePayload("Materials/Oak/Oak.tgz", "oak v2");
    serveFile("Materials/Oak/thumb.png", "small preview");

    struct Case {
        const char* what;
        std::string token;
        const char* sentToken;
    };
    // An empty token must still send the header, with the word "nil" as its value.
    const Case cases[] = {
        {"no token", "", "\"quorvane-auth\": \"nil\""},
        {"a token", "t0k3n", "\"quorvane-auth\": \"t0k3n\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the second case could pass on files that the first one installed.
        fs::remove_all(mRoot + "/library");
        // The service keeps its request list across cases, so each case looks only at the entries
        // after this count.
        const size_t before = mService->requests().size();
        SmartReference<Library::Node> oak = oakNode(2, "Oak.tgz");
        SmartReference<Library::AssetJob> job =
            jobFor(oak, "Materials/Oak/", Library::AssetJob::Contents | Library::AssetJob::SmallPreview, c.token);
        job->execute();
        ASSERT_TRUE(job->result);
        EXPECT_EQ(job->result->name, "Oak");
        EXPECT_EQ(job->result->version, 2);
        EXPECT_EQ(libraryText("Materials/Oak/contents/Oak.lqmat"), "oak v2");
        EXPECT_EQ(libraryText("Materials/Oak/thumb.png"), "small preview");
        ASSERT_TRUE(Library::nodeFromFile((mRoot + "/library/Materials/Oak/info.json").c_str()));
        // The payload request is no longer published once execute returns, so nothing is reported
        // as running.
        EXPECT_EQ(job->progress(), (std::pair<uint64_t, uint64_t>(0, 0)));

        const std::vector<std::string> requests = mService->requests();
        // Exactly two: the preview, then the payload. No description is fetched because
        // remoteVersion 0 is not above version 2.
        ASSERT_EQ(requests.size(), before + 2);
        const std::string& preview = requests[before];
        const std::string& payload = requests[before + 1];
        EXPECT_NE(preview.find("\"path\": \"/Materials/Oak/thumb.png?v=2\""), std::string::npos) << preview;
        EXPECT_EQ(preview.find("quorvane-auth"), std::string::npos) << "the token goes with payloads only";
        EXPECT_NE(payload.find("\"path\": \"/Materials/Oak/Oak.tgz?v=2\""), std::string::npos) << payload;
        EXPECT_NE(payload.find(c.sentToken), std::string::npos) << payload;
        EXPECT_NE(payload.find("\"quorvane-product\": \"lantrix5\""), std::string::npos) << payload;
    }
}

TEST_F(LibraryAssetJobTest, OutdatedAssetsTakeTheFreshDescription)
{
    serveFile("Materials/Oak/info.json", R"({"name":"Oak","type":"material","version":5,"contents":{"main":"Oak5.tgz"}})");
    servePayload("Materials/Oak/Oak5.tgz", "oak v5");
    SmartReference<Library::Node> oak = oakNode(3, "Oak3.tgz");
    // 5 is above the node's version 3, which makes execute fetch "info.json" first. The payload
    // name must then change from Oak3.tgz, which is not served, to Oak5.tgz.
    oak->remoteVersion = 5;
    SmartReference<Library::AssetJob> job = jobFor(oak, "Materials/Oak/", Library::AssetJob::Contents);
    job->execute();
    ASSERT_TRUE(job->result);
    EXPECT_EQ(job->result->version, 5);
    EXPECT_EQ(job->result->contentsMain, "Oak5.tgz");
    EXPECT_EQ(libraryText("Materials/Oak/contents/Oak.lqmat"), "oak v5");
    const std::vector<std::string> requests = mService->requests();
    // The node also names thumb.png, but the flags hold only Contents, so no preview request may
    // appear.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find("\"path\": \"/Materials/Oak/info.json?v=5\""), std::string::npos) << requests[0];
    EXPECT_NE(requests[1].find("\"path\": \"/Materials/Oak/Oak5.tgz?v=5\""), std::string::npos) << requests[1];

    // A fresh description naming another asset is not taken: the node's own is used.
    fs::remove_all(mRoot + "/library");
    serveFile("Materials/Oak/info.json", R"({"name":"../../Elsewhere","version":6,"contents":{"main":"Oak5.tgz"}})");
    // The node itself names the served Oak5.tgz, so the install succeeds from its own description
    // and version 3 in the result shows which of the two was used.
    SmartReference<Library::Node> again = oakNode(3, "Oak5.tgz");
    again->remoteVersion = 6;
    SmartReference<Library::AssetJob> second = jobFor(again, "Materials/Oak/", Library::AssetJob::Contents);
    second->execute();
    ASSERT_TRUE(second->result);
    EXPECT_EQ(second->result->version, 3) << "the node's own description";
    EXPECT_EQ(libraryText("Materials/Oak/contents/Oak.lqmat"), "oak v5");
}

TEST_F(LibraryAssetJobTest, FailedPayloadsKeepWhatWasThere)
{
    servePayload("Materials/Oak/Oak.tgz", "kept");
    SmartReference<Library::AssetJob> first = jobFor(oakNode(1, "Oak.tgz"), "Materials/Oak/", Library::AssetJob::Contents);
    first->execute();
    ASSERT_TRUE(first->result);
    // Taken after one good install; every failing case below must leave this state unchanged.
    const auto before = tartest::filesBelow(mRoot + "/library");

    struct Case {
        const char* what;
        std::string urlPath;
        std::string payload;
        std::string message;
    };
    // Each case fails at a different point, and urlPath plus payload selects the service's answer,
    // as in "status/" and "500". The short and empty bodies arrive with status 200 and yet count
    // as not retrieved. The bytes that are no archive are retrieved, so there the message comes
    // from installPayload instead.
    const Case cases[] = {
        {"404", "Materials/Oak/", "Missing.tgz", "cannot retrieve asset payload (HTTP 404) (/Materials/Oak/Missing.tgz)"},
        {"500", "status/", "500", "cannot retrieve asset payload (HTTP 500) (/status/500)"},
        {"cut short", "lying/", "40000", "cannot retrieve asset payload (HTTP 200) (/lying/40000)"},
        {"not an archive", "bytes/", "3000", "asset contents failed to unpack to "},
        {"empty", "empty/", "x", "cannot retrieve asset payload (HTTP 200) (/empty/x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<Library::AssetJob> job = jobFor(oakNode(1, c.payload), c.urlPath, Library::AssetJob::Contents);
        // jobFor derived this from urlPath, which would aim a case such as "status/" at another
        // folder. Pointing it at the installed Oak makes the comparison below show that the old
        // contents survive.
        job->assetPath = "%ZARUDIDEDIZ%/Materials/Oak/";
        job->contentsPath = job->assetPath + "contents/";
        // Cleared so that a message left by an earlier case cannot satisfy the check.
        Log::clearLastError();
        job->execute();
        EXPECT_FALSE(job->result);
        // rfind from position 0 matches only at the start, which lets the expected unpacking
        // message leave out the path that follows it.
        EXPECT_EQ(lastLibraryError().rfind(c.message, 0), 0u) << lastLibraryError();
        EXPECT_EQ(tartest::filesBelow(mRoot + "/library"), before);
    }

    // Without a host nothing is requested.
    const size_t requestsBefore = mService->requests().size();
    SmartReference<Library::AssetJob> offline = jobFor(oakNode(1, "Oak.tgz"), "Materials/Oak/", Library::AssetJob::Contents);
    // The same payload installed at the start of this test, so the missing host alone accounts for
    // the empty result.
    offline->host.clear();
    offline->execute();
    EXPECT_FALSE(offline->result);
    EXPECT_EQ(mService->requests().size(), requestsBefore);
}

}  // namespace
}  // namespace qorv
