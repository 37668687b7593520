/*
 * Tests the update check from the status text up to the packages and pictures stored on disk. The
 * plain tests cover parsing, file storage and link opening by direct calls; the fixture serves a
 * scratch folder over a loopback https service and polls a real check until it is over. Results
 * are judged three ways: the returned UpdateStatus, the bytes in the user data folder and the
 * service's request log. The service host, CA bundle and log callback are set through static
 * calls, so tests that change them put them back to empty or null.
 */
#include "app/brevel/Update.h"

#include "app/brevel/Platform.h"
#include "app/brevel/UpdateStatusFile.h"
#include "tests/net/LoopbackService.h"
#include "tests/net/OpenerStub.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using brevel::HTTP;
using brevel::Update;
using brevel::UpdateStatus;
using brevel::UpdateStatusFile;
using qorv::nettest::LoopbackService;

// Global because the log callback is a plain function pointer and cannot carry a capture.
std::vector<std::string> sUpdateLogLines;
void recordUpdateLogLine(const char* text) { sUpdateLogLines.push_back(text); }

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison with the expected bytes.
std::string readUpdateTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeUpdateTestFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The quotes on both sides make the whole path match: counting "/p.pkg" does not count a request
// for "/x/p.pkg".
size_t countUpdateRequests(const LoopbackService& service, const std::string& path)
{
    size_t count = 0;
    for (const std::string& line : service.requests())
        count += line.find("\"path\": \"" + path + "\"") != std::string::npos;
    return count;
}

TEST(UpdateStatusFileReading, TokensKeysAndNumbers)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t news;
        int32_t version;
        const char* host;
        const char* link;
    };
    const Case cases[] = {
        {"across lines, tabs and runs of spaces", "News\t7\n\n  UpdateVersion   5023\r\nUpdateHost h\n", 7, 5023, "h", ""},
        {"a later key overrides", "News 3 News 4", 4, 0, "", ""},
        {"lower case is no key", "news 7 updateversion 9", 0, 0, "", ""},
        {"an unknown token is skipped alone", "Foo News 5", 5, 0, "", ""},
        {"a value read as a key in turn", "Foo Bar UpdateHost x", 0, 0, "x", ""},
        {"no number sets 0 and stops", "UpdateVersion 5023 News abc NewsLink https://n", 0, 5023, "", ""},
        {"out of range is no number", "UpdateVersion 99999999999 News 5", 0, 0, "", ""},
        {"negative numbers read", "News -2", -2, 0, "", ""},
        {"a trailing key without value", "NewsLink https://n UpdateHost", 0, 0, "", "https://n"},
        {"the first zero byte ends the text", std::string("News 5\0News 6", 13), 5, 0, "", ""},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, since read() keeps the fields that a text does not
        // mention.
        UpdateStatusFile file;
        file.read(c.text.data(), c.text.size());
        EXPECT_EQ(file.news, c.news) << c.name;
        EXPECT_EQ(file.updateVersion, c.version) << c.name;
        EXPECT_EQ(file.updateHost, c.host) << c.name;
        EXPECT_EQ(file.newsLink, c.link) << c.name;
    }
}

// Walks through the stored files in one order: the news file is first absent, then written by
// stashNewsVersion, then overwritten with odd contents. The first expectation needs a user data
// folder without a .news file.
TEST(UpdateFiles, NewsVersionPatchPathAndStash)
{
    brevel::Platform::init("lantrix5");
    std::string folder;
    ASSERT_TRUE(brevel::Platform::getUserDataDirectory(folder));
    // 99 is a marker: the failing load must overwrite it with 0, not leave it alone.
    int32_t version = 99;
    EXPECT_FALSE(Update::loadNewsVersion(version)) << "no news file yet";
    EXPECT_EQ(version, 0);
    ASSERT_TRUE(Update::stashNewsVersion(6));
    EXPECT_EQ(readUpdateTestFile(folder + "/.news"), "newsVersion 6\n");
    EXPECT_TRUE(Update::loadNewsVersion(version));
    EXPECT_EQ(version, 6);
    // A file that exists loads with true even when its text is no use; the version is then 0. The
    // last entry shows that the closing line break is not needed: "newsVersion 12" still gives 12.
    const std::pair<const char*, int32_t> unreadable[] = {
        {"newsVersion 99999999999\n", 0}, {"newsVersion x\n", 0}, {"other 5\n", 0}, {"newsVersion 12", 12}};
    for (const auto& [text, expected] : unreadable) {
        writeUpdateTestFile(folder + "/.news", text);
        EXPECT_TRUE(Update::loadNewsVersion(version)) << text;
        EXPECT_EQ(version, expected) << text;
    }

    std::string patch;
    ASSERT_TRUE(Update::getPatchPath(5023, patch));
    EXPECT_EQ(patch, folder + "/patch_5023.pkg");

    // A stored file is the result's size bytes: the body and its zero byte.
    HTTP::Result result;
    const uint8_t body[] = {'a', 'b', 0};
    result.status = 200;
    result.data = body;
    result.size = 3;
    ASSERT_TRUE(Update::stashFile((folder + "/image0.jpg").c_str(), &result));
    // The length is given because the expected bytes include the closing zero byte, which a plain
    // literal comparison would drop.
    EXPECT_EQ(readUpdateTestFile(folder + "/image0.jpg"), std::string("ab\0", 3));
    EXPECT_FALSE(Update::stashFile(nullptr, &result));
    EXPECT_FALSE(Update::stashFile("/x", nullptr));

    sUpdateLogLines.clear();
    brevel::Platform::setLogCallback(&recordUpdateLogLine);
    // The folder in the middle does not exist, so opening the file fails and the error line with
    // the full path can be checked.
    const std::string blocked = folder + "/no-such-folder/image0.jpg";
    EXPECT_FALSE(Update::stashFile(blocked.c_str(), &result));
    ASSERT_FALSE(sUpdateLogLines.empty());
    EXPECT_EQ(sUpdateLogLines.back(), "cannot write file '" + blocked + "'");
    // The callback is removed so that later tests do not add lines to the list.
    brevel::Platform::setLogCallback(nullptr);
}

// An empty status opens nothing, and links with another scheme or a bare path are refused. The
// opener's record proves the refusals: after the https link it holds that one line and none of the
// four tried before it.
TEST(UpdateLinks, OnlyWebLinksOpenAndPackagesShowTheirFolder)
{
    qorv::nettest::OpenerStub opener;
    UpdateStatus status;
    EXPECT_FALSE(Update::openLink(status));
    EXPECT_FALSE(Update::runPatch(status));
    for (const char* link : {"file:///etc/passwd", "javascript:x", "/usr/bin/xterm", "ftp://h/x"}) {
        status.link = link;
        EXPECT_FALSE(Update::openLink(status)) << link;
    }
    status.link = "https://news.example/item";
    EXPECT_TRUE(Update::openLink(status));
    EXPECT_EQ(opener.opened(1), "https://news.example/item\n");
    // For a package the opener gets the path cut after its last slash, so
    // /data/Brevel/lantrix5/patch_5023.pkg becomes /data/Brevel/lantrix5/.
    status.patchPath = "/data/Brevel/lantrix5/patch_5023.pkg";
    EXPECT_TRUE(Update::runPatch(status));
    EXPECT_EQ(opener.opened(2), "https://news.example/item\n/data/Brevel/lantrix5/\n")
        << "the package's folder, never the package";
}

// A status file on a loopback service over https, and the check polled to its end.
class UpdateCheckTest : public testing::Test {
protected:
    // Builds the service's folder tree, starts the service on it and points the client there. The
    // service must exist before the last two calls, which take the certificate file and the host
    // from it.
    void SetUp() override
    {
        brevel::Platform::init("lantrix5");
        ASSERT_TRUE(brevel::Platform::getUserDataDirectory(mFolder));
        mRoot = qorv::nettest::scratchFolder("service");
        const std::string files = mRoot + "/qorv/autoupdate/lantrix5";
        // mkdir makes one level at a time, so the folders are listed from the outside in.
        for (const std::string& folder : {mRoot + "/qorv", mRoot + "/qorv/autoupdate", files})
            mkdir(folder.c_str(), 0700);
        // Each picture's text holds its own name, so a test can tell from the stored bytes which
        // one was fetched.
        for (const char* picture : {"news.jpg", "patch.jpg", "patchBeta.jpg"})
            writeUpdateTestFile(files + "/" + picture, std::string("picture ") + picture);
        writeUpdateTestFile(mRoot + "/p.pkg", "package");
        writeUpdateTestFile(mRoot + "/b.pkg", "beta package");
        mService = std::make_unique<LoopbackService>(LoopbackService::Options::secure(mRoot));
        ASSERT_TRUE(mService->ok()) << mService->error();
        HTTP::setCABundle(mService->caFile());
        Update::setServiceHost(mService->host());
    }

    // Both settings are static and would outlive the fixture: a later test would otherwise use the
    // host and certificate of a service that is gone.
    void TearDown() override
    {
        HTTP::setCABundle("");
        Update::setServiceHost("");
    }

    void setStatusFile(const std::string& text)
    {
        writeUpdateTestFile(mRoot + "/qorv/autoupdate/lantrix5/status.txt", text);
    }

    // Drives a check as a caller would: send once, then poll until receiveResponse returns true.
    // The request is not touched after that. If 60 seconds pass, the test is marked failed and the
    // status comes back as far as it was filled, so the caller's expectations still run.
    UpdateStatus runCheck(int32_t build, bool beta)
    {
        brevel::UpdateRequest* request = Update::sendRequest(build, beta);
        UpdateStatus status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Update::receiveResponse(request, status)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the check did not end within 60 s";
                break;
            }
            // A short pause keeps the poll from using a whole core while the service answers.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status;
    }

    // mFolder is the user data folder where the check stores its files, mRoot the scratch folder
    // that the service serves. Keeping them apart lets a test tell a stored copy from its source.
    std::string mFolder;
    std::string mRoot;
    std::unique_ptr<LoopbackService> mService;
};

// Pairs a status text with a build and a beta choice, and checks which package and picture are
// fetched. A beta is taken only when it is allowed and has its own path: with version 5030 but no
// beta path, the check falls back to 5023 and /p.pkg.
TEST_F(UpdateCheckTest, OffersUpdatesAndBetas)
{
    const std::string host = mService->host();
    const std::string base = "UpdateVersion 5023\nUpdateHost " + host +
                             "\nUpdatePathMac /p.pkg\nUpdateNotesLink https://notes\nNewsLink https://news\n";
    struct Case {
        const char* name;
        std::string status;
        int32_t build;
        bool beta;
        int32_t version;
        const char* package;  // requested package path, or empty for none
        const char* picture;  // requested picture, or empty for none
        const char* content;  // the stored package's bytes
    };
    const std::string beta = base + "UpdateVersionBeta 5030 UpdatePathMacBeta /b.pkg\n";
    const Case cases[] = {
        {"newer build", base, 5022, false, 5023, "/p.pkg", "patch.jpg", "package"},
        {"beta allowed", beta, 5022, true, 5030, "/b.pkg", "patchBeta.jpg", "beta package"},
        {"beta not allowed", beta, 5022, false, 5023, "/p.pkg", "patch.jpg", "package"},
        {"beta without a path", base + "UpdateVersionBeta 5030\n", 5022, true, 5023, "/p.pkg", "patch.jpg",
         "package"},
    };
    for (const Case& c : cases) {
        // A package left on disk would be reused without a request. Three of the cases share
        // patch_5023.pkg, so it is removed before each.
        std::remove((mFolder + "/patch_" + std::to_string(c.version) + ".pkg").c_str());
        setStatusFile(c.status);
        // The service lives through all the cases and its request log grows, so only the
        // difference from this count says what one case fetched.
        const size_t packagesBefore = countUpdateRequests(*mService, c.package);
        const UpdateStatus status = runCheck(c.build, c.beta);
        EXPECT_EQ(status.version, c.version) << c.name;
        const std::string patch = mFolder + "/patch_" + std::to_string(c.version) + ".pkg";
        EXPECT_EQ(status.patchPath, patch) << c.name;
        // Stored files end in an extra zero byte: "package" is 7 bytes at the service and 8 on
        // disk.
        EXPECT_EQ(readUpdateTestFile(patch), std::string(c.content) + std::string(1, '\0')) << c.name;
        EXPECT_EQ(countUpdateRequests(*mService, c.package), packagesBefore + 1) << c.name;
        ASSERT_FALSE(status.imagePath.empty()) << c.name;
        EXPECT_EQ(readUpdateTestFile(status.imagePath), "picture " + std::string(c.picture) + std::string(1, '\0'))
            << c.name;
        EXPECT_EQ(status.notesLink, "https://notes") << c.name;
        EXPECT_EQ(status.link, "https://news") << c.name;
    }

    // The same build offers nothing.
    setStatusFile(base);
    // Build 5023 against UpdateVersion 5023 is no update, and the text has no News key to offer in
    // its place.
    const UpdateStatus none = runCheck(5023, false);
    EXPECT_TRUE(none.imagePath.empty());
    EXPECT_TRUE(none.patchPath.empty());
}

// A package already stored under the offered version is handed out as it is. Its bytes, "kept",
// differ from the served "package", so a second download would show both in the contents and in
// the request count. The picture is still fetched.
TEST_F(UpdateCheckTest, ReusesAPackageOnDisk)
{
    setStatusFile("UpdateVersion 5023 UpdateHost " + mService->host() + " UpdatePathMac /p.pkg");
    writeUpdateTestFile(mFolder + "/patch_5023.pkg", "kept");
    const UpdateStatus status = runCheck(5022, false);
    EXPECT_EQ(status.patchPath, mFolder + "/patch_5023.pkg");
    EXPECT_EQ(countUpdateRequests(*mService, "/p.pkg"), 0u);
    EXPECT_EQ(readUpdateTestFile(status.patchPath), "kept");
    EXPECT_FALSE(status.imagePath.empty());
}

// The package path leads to an error answer. The offer then loses its patchPath but keeps its
// picture and news link, so there is still something to show.
TEST_F(UpdateCheckTest, PackageThatDoesNotArriveIsShownAsNews)
{
    setStatusFile("UpdateVersion 5023 UpdateHost " + mService->host() +
                  " UpdatePathMac /status/404 UpdateNotesLink https://notes NewsLink https://news");
    const UpdateStatus status = runCheck(5022, false);
    EXPECT_TRUE(status.patchPath.empty());
    EXPECT_FALSE(status.imagePath.empty());
    EXPECT_EQ(status.link, "https://news");
}

// Runs the same check twice. With 6 stored, News 7 is offered and the stored version becomes 7;
// the second check then finds its own number and offers nothing.
TEST_F(UpdateCheckTest, NewsIsOfferedOnce)
{
    // Without an update host an update falls through to the news test.
    setStatusFile("UpdateVersion 5023 UpdatePathMac /p.pkg News 7 NewsLink https://news/7");
    Update::stashNewsVersion(6);
    const UpdateStatus first = runCheck(5022, false);
    ASSERT_FALSE(first.imagePath.empty());
    EXPECT_EQ(readUpdateTestFile(first.imagePath), std::string("picture news.jpg") + std::string(1, '\0'));
    EXPECT_EQ(first.link, "https://news/7");
    EXPECT_TRUE(first.patchPath.empty());
    EXPECT_TRUE(first.notesLink.empty());
    EXPECT_EQ(readUpdateTestFile(mFolder + "/.news"), "newsVersion 7\n");
    // The service is new for this test, so the log starts empty and the count can be compared
    // directly. It must still be 1 after the second check, which shows that the picture is not
    // even asked for.
    EXPECT_EQ(countUpdateRequests(*mService, "/qorv/autoupdate/lantrix5/news.jpg"), 1u);

    const UpdateStatus second = runCheck(5022, false);
    EXPECT_TRUE(second.imagePath.empty());
    EXPECT_TRUE(second.link.empty());
    EXPECT_EQ(countUpdateRequests(*mService, "/qorv/autoupdate/lantrix5/news.jpg"), 1u);
}

TEST_F(UpdateCheckTest, NewsFileIsRewrittenBeforeThePictureArrives)
{
    // The picture never arrives; the news item is still not offered again.
    std::remove((mRoot + "/qorv/autoupdate/lantrix5/news.jpg").c_str());
    setStatusFile("News 7");
    // Storing 6 first makes News 7 new, whatever an earlier test left in the file.
    Update::stashNewsVersion(6);
    const UpdateStatus status = runCheck(5022, false);
    EXPECT_TRUE(status.imagePath.empty());
    EXPECT_EQ(readUpdateTestFile(mFolder + "/.news"), "newsVersion 7\n");
}

// With no service host the check is over at the first poll, so no waiting loop is needed. A null
// request returns false, the same answer as a check that is still running.
TEST(UpdateCheckOffline, NoHostNoRequestNothingOffered)
{
    brevel::Platform::init("lantrix5");
    Update::setServiceHost("");
    brevel::UpdateRequest* request = Update::sendRequest(5022, false);
    UpdateStatus status;
    EXPECT_TRUE(Update::receiveResponse(request, status)) << "over in the first step";
    EXPECT_TRUE(status.imagePath.empty());
    EXPECT_FALSE(Update::receiveResponse(nullptr, status));
}

}  // namespace
