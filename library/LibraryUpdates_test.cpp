#include "library/Library.h"

#include "core/Compression.h"
#include "core/TarTestSupport.h"
#include "image/texture/TextureResource.h"
#include "library/LibraryServedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qorv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdatesServedIndex = R"({
    "M":{"o":{"_info":{"name":"Oak","version":5,"contents":{"main":"Oak.tgz"},
                       "preview":{"small":"s.png","large":"l.png"}}},
         "a":{"_info":{"name":"Ash","version":1}}},
    "T":{"b":{"_info":{"name":"Bark","version":1,"contents":{"main":"Bark.tgz"}}}}})";

// A local Oak of version 3 that the service offers as version 5, which now needs Bark.
class LibraryUpdatesTest : public test::LibraryServedTest {
protected:
    void SetUp() override
    {
        startServedLibrary("updates", true);
        if (HasFatalFailure())
            return;
        const std::string served = mRoot + "/served/";
        tartest::writeFile(served + "index.json", kUpdatesServedIndex);
        tartest::writeFile(served + "M/Oak/info.json",
                           R"({"name":"Oak","version":5,"contents":{"main":"Oak.tgz"},"preview":{"small":"s.png",
                               "large":"l.png"},"dependencies":["%ZARUDIDEDIZ%/T/Bark/"]})");
        tartest::writeFile(served + "M/Oak/s.png", "new small");
        tartest::writeFile(served + "M/Oak/l.png", "new large");
        tartest::writeFile(served + "T/Bark/info.json", R"({"name":"Bark","version":1,"contents":{"main":"Bark.tgz"}})");
        serveUpdatePayload("M/Oak/Oak.tgz", "Oak.lqmat", "new oak");
        serveUpdatePayload("T/Bark/Bark.tgz", "Bark.png", "bark");

        const std::string local = mRoot + "/library/M/Oak/";
        tartest::writeFile(local + "info.json",
                           R"({"name":"Oak","version":3,"preview":{"small":"s.png","large":"l.png"}})");
        tartest::writeFile(local + "contents/Oak.lqmat", "old oak");
        tartest::writeFile(local + "s.png", "old small");
        tartest::writeFile(local + "l.png", "old large");
    }
    void TearDown() override
    {
        mLibrary.waitForTransactions();
        LibraryServedTest::TearDown();
    }
    void serveUpdatePayload(const std::string& path, const std::string& name, const std::string& text)
    {
        const std::string source = mRoot + "/source";
        fs::remove_all(source);
        tartest::writeFile(source + "/" + name, text);
        fs::create_directories(fs::path(mRoot + "/served/" + path).parent_path());
        ASSERT_TRUE(Compression::tgzFolder(source.c_str(), (mRoot + "/served/" + path).c_str()));
    }
    // The paths (with their queries) the service was asked for since `from`.
    std::vector<std::string> pathsSince(size_t from) const
    {
        std::vector<std::string> paths;
        const std::vector<std::string> requests = mService->requests();
        for (size_t i = from; i < requests.size(); ++i) {
            const size_t key = requests[i].find("\"path\": \"");
            if (key == std::string::npos)
                continue;
            const size_t start = key + 9;
            paths.push_back(requests[i].substr(start, requests[i].find('"', start) - start));
        }
        return paths;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
};

TEST_F(LibraryUpdatesTest, OutdatedAssetsComeAgainWithTheirNewDependencies)
{
    mLibrary.buildIndex();
    ASSERT_TRUE(mLibrary.getTree());
    Library::Node* oak = mLibrary.getTree()->getNodeFromPath("M/Oak", false);
    ASSERT_TRUE(oak);
    ASSERT_TRUE(oak->isOutdated);
    EXPECT_EQ(oak->remoteVersion, 5);

    const size_t before = mService->requests().size();
    mLibrary.updateLocalAssets();
    mLibrary.waitForTransactions();
    const std::vector<std::string> paths = pathsSince(before);
    ASSERT_FALSE(paths.empty());
    // The fresh description is asked first, with the offered version.
    EXPECT_EQ(paths.front(), "/M/Oak/info.json?v=5");
    EXPECT_TRUE(contains(paths, "/T/Bark/Bark.tgz?v=1") || contains(paths, "/T/Bark/Bark.tgz"));
    EXPECT_EQ(tartest::readText(mRoot + "/library/M/Oak/contents/Oak.lqmat"), "new oak");
    EXPECT_EQ(tartest::readText(mRoot + "/library/T/Bark/contents/Bark.png"), "bark");
    EXPECT_EQ(tartest::readText(mRoot + "/library/M/Oak/s.png"), "new small");
    EXPECT_EQ(tartest::readText(mRoot + "/library/M/Oak/l.png"), "new large");
    EXPECT_FALSE(oak->isOutdated);
    EXPECT_TRUE(oak->isLocal);
    EXPECT_EQ(oak->version, 5);

    // Nothing outdated: nothing asked.
    const size_t after = mService->requests().size();
    mLibrary.updateLocalAssets();
    mLibrary.waitForTransactions();
    EXPECT_TRUE(pathsSince(after).empty());
}

TEST_F(LibraryUpdatesTest, PreviewJobsNameTheAssetFolderFiles)
{
    mLibrary.buildIndex();
    Library::Node* oak = mLibrary.getTree()->getNodeFromPath("M/Oak", false);
    Library::Node* ash = mLibrary.getTree()->getNodeFromPath("M/Ash", false);
    ASSERT_TRUE(oak && ash);
    ASSERT_TRUE(Library::loadPreview(oak));
    ASSERT_TRUE(Library::loadLargePreview(oak));
    // Preview pictures are sRGB: read as plain values the GUI would show them washed out.
    EXPECT_TRUE(Library::loadPreview(oak)->desc.sRGB);
    EXPECT_TRUE(Library::loadLargePreview(oak)->desc.sRGB);
    EXPECT_FALSE(Library::loadPreview(ash));  // it names no preview
    EXPECT_FALSE(Library::loadPreview(nullptr));
}

}  // namespace
}  // namespace qorv
