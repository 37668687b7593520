/*
 * Checks that installing an asset archive either replaces the asset folder as a whole or changes
 * nothing. The fixture boots the library on fresh folders below one root; the tests pack small
 * source folders into archives in memory, hand the bytes to Library::installPayload() and compare
 * the disk with what it should hold. Broken and crafted archives go through the same call. The
 * canary folder beside the library shows whether a write escaped.
 */
#include "library/Library.h"

#include "app/Preferences.h"
#include "core/Compression.h"
#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"
#include "core/TarTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <zlib.h>

namespace qorv {
namespace {

namespace fs = std::filesystem;
using tartest::Bytes;

// A library below this process's XDG_DATA_HOME, with a canary folder beside it.
class LibraryPayloadTest : public ::testing::Test {
protected:
    // Saves the preferences before the assertion can stop the set-up, because TearDown() runs even
    // then and writes the saved values back. The folder preferences must be set before boot(), so
    // that the library starts on them.
    void SetUp() override
    {
        mSavedLocal = Preferences::Global.libraryLocalPath;
        mSavedUser = Preferences::Global.libraryUserPath;
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(data && *data);
        mRoot = std::string(data) + "/payload";
        fs::remove_all(mRoot);
        Preferences::Global.libraryLocalPath = mRoot + "/library";
        Preferences::Global.libraryUserPath = mRoot + "/userlibrary";
        Library::boot(false);
        tartest::writeFile(mRoot + "/canary/keep.txt", "keep");
        mOak.name = "Oak";
        mOak.type = Library::AssetType::Material;
        // The payloads carry no version, so reading 4 back from info.json shows that the file was
        // written from this node.
        mOak.version = 4;
    }
    void TearDown() override
    {
        Preferences::Global.libraryLocalPath = mSavedLocal;
        Preferences::Global.libraryUserPath = mSavedUser;
    }

    // Entries of the asset folder, sorted.
    std::vector<std::string> assetFolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(mRoot + "/library/Materials/Oak"))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Lists the root as well as the canary: a working folder left beside the library, or a user
    // library folder made by mistake, fails the check too.
    void expectCanaryUntouched() const
    {
        EXPECT_EQ(tartest::filesBelow(mRoot + "/canary"),
                  (std::vector<std::pair<std::string, Bytes>>{{"keep.txt", tartest::bytesOf("keep")}}));
        std::vector<std::string> top;
        for (const auto& e : fs::directory_iterator(mRoot))
            top.push_back(e.path().filename().string());
        std::sort(top.begin(), top.end());
        EXPECT_EQ(top, (std::vector<std::string>{"canary", "library"}));
    }

    // Packs a small asset folder and returns the archive bytes. The source folder lies beside the
    // root and is deleted after packing, so expectCanaryUntouched() does not see it. The root must
    // exist already for the path through ".." to resolve.
    Bytes payloadOfFolder(const std::string& name, const std::string& text)
    {
        const std::string folder = mRoot + "/../src-" + name;
        fs::remove_all(folder);
        tartest::writeFile(folder + "/Oak.lqmat", text);
        tartest::writeFile(folder + "/maps/albedo.png", "png");
        MemoryWriteStream out(1024, 1 << 20);
        EXPECT_TRUE(Compression::tgzFolder(folder.c_str(), out));
        fs::remove_all(folder);
        return tartest::bytesOf(out);
    }

    std::string mRoot;
    std::string mSavedLocal;
    std::string mSavedUser;
    Library::Node mOak;
};

// A gzip-compressed archive of one crafted entry, of any kind and name.
Bytes hostilePayloadOf(const std::string& name, const std::string& data, char type, const char* link = "")
{
    TAR::Header h;
    std::memcpy(h.name, name.data(), std::min(name.size(), sizeof(h.name)));
    h.setFileSize(data.size());
    h.typeFlag = type;
    std::strncpy(h.linkName, link, sizeof(h.linkName) - 1);
    // The checksum covers the other header fields, so it is computed after the last of them is
    // set.
    h.calcChecksum();
    // One 512-byte header, the data rounded up to whole 512-byte blocks, and two zero blocks that
    // end the archive. One byte of data gives 512 + 512 + 1024 = 2048 bytes; no data gives 1536.
    Bytes tar(512 + (data.size() + 511) / 512 * 512 + 1024, 0);
    std::memcpy(tar.data(), &h, sizeof(h));
    if (!data.empty())
        std::memcpy(tar.data() + 512, data.data(), data.size());
    z_stream z{};
    // 31 is the largest window, 15 bits, plus 16, which makes zlib write a gzip header and
    // trailer.
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, (uLong)tar.size()) + 64);
    z.next_in = tar.data();
    z.avail_in = (uInt)tar.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    // The output buffer is sized from deflateBound(), so a single call with Z_FINISH takes all the
    // input; what is left in avail_out is then trimmed off.
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

TEST_F(LibraryPayloadTest, PayloadsInstallAndReplaceWholeContents)
{
    const Bytes first = payloadOfFolder("one", "first");
    ASSERT_TRUE(Library::installPayload("%ZARUDIDEDIZ%/Materials/Oak/", first.data(), first.size(), mOak));
    EXPECT_EQ(tartest::readText(mRoot + "/library/Materials/Oak/contents/Oak.lqmat"), "first");
    // The exact list also proves that no working file or folder stays in the asset folder after a
    // successful install.
    EXPECT_EQ(assetFolderEntries(), (std::vector<std::string>{"contents", "info.json"}));
    SmartReference<Library::Node> written =
        Library::nodeFromFile((mRoot + "/library/Materials/Oak/info.json").c_str());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->version, 4);

    // A later payload replaces the whole folder: files it lacks are gone.
    tartest::writeFile(mRoot + "/library/Materials/Oak/contents/stale.txt", "stale");
    const Bytes second = payloadOfFolder("two", "second");
    // The asset path has no trailing slash this time; both forms must lead to the same folder.
    ASSERT_TRUE(Library::installPayload("%ZARUDIDEDIZ%/Materials/Oak", second.data(), second.size(), mOak));
    EXPECT_EQ(tartest::readText(mRoot + "/library/Materials/Oak/contents/Oak.lqmat"), "second");
    EXPECT_FALSE(fs::exists(mRoot + "/library/Materials/Oak/contents/stale.txt"));
    EXPECT_EQ(assetFolderEntries(), (std::vector<std::string>{"contents", "info.json"}));
    expectCanaryUntouched();
}

TEST_F(LibraryPayloadTest, FailuresKeepTheOldContentsAndLeaveNothingBehind)
{
    const Bytes good = payloadOfFolder("good", "good");
    ASSERT_TRUE(Library::installPayload("%ZARUDIDEDIZ%/Materials/Oak/", good.data(), good.size(), mOak));
    // Names and bytes of the installed asset, info.json included; each failing case below is
    // compared with this one snapshot.
    const auto before = tartest::filesBelow(mRoot + "/library/Materials/Oak");

    const std::string longText(20001, 'c');
    Bytes cut = payloadOfFolder("cut", longText);
    cut.resize(cut.size() / 2);
    Bytes damaged = payloadOfFolder("damaged", "damaged");
    // A gzip stream ends in four bytes of CRC and four of length, so the sixth byte from the end
    // belongs to the CRC. The compressed data stays whole and the damage shows only when the
    // checksum is compared.
    damaged[damaged.size() - 6] ^= 0x40;  // gzip checksum
    const std::string canaryPath = "../../../canary/x.txt";
    struct Case {
        const char* what;
        std::string assetPath;
        Bytes payload;
    };
    // The last three cases pass the good payload, so the asset path alone must cause the refusal.
    const std::vector<Case> cases = {
        {"a payload cut short", "%ZARUDIDEDIZ%/Materials/Oak/", cut},
        {"a damaged payload", "%ZARUDIDEDIZ%/Materials/Oak/", damaged},
        {"no payload", "%ZARUDIDEDIZ%/Materials/Oak/", Bytes{}},
        {"not an archive", "%ZARUDIDEDIZ%/Materials/Oak/", tartest::bytesOf("<html>not found</html>")},
        {"an entry leaving the asset", "%ZARUDIDEDIZ%/Materials/Oak/", hostilePayloadOf(canaryPath, "x", '0')},
        {"a link out of the library", "%ZARUDIDEDIZ%/Materials/Oak/",
         hostilePayloadOf("Oak.lqmat", "", '2', "../../../canary/keep.txt")},
        {"an asset path leaving the library", "%ZARUDIDEDIZ%/../canary/", good},
        {"an asset path elsewhere", mRoot + "/canary/", good},
        {"the library folder itself", "%ZARUDIDEDIZ%/", good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Library::installPayload(c.assetPath, c.payload.data(), c.payload.size(), mOak));
        EXPECT_EQ(tartest::filesBelow(mRoot + "/library/Materials/Oak"), before);
        EXPECT_EQ(assetFolderEntries(), (std::vector<std::string>{"contents", "info.json"}));
        expectCanaryUntouched();
        // An install into the library folder itself would put its contents here, where the other
        // checks do not look.
        EXPECT_FALSE(fs::exists(mRoot + "/library/contents"));
    }
}

}  // namespace
}  // namespace qorv
