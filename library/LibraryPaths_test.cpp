/*
 * Runs the library's folder setup, node paths and disk checks against real files. The fixture
 * clears both path preferences, removes the application folder below XDG_DATA_HOME and boots the
 * library, so that a test starts from the default folders with nothing on disk. The trees come
 * from Library::nodeFromJSON and the files from writeLibraryFile, which resolves the same path
 * variables that the boot has set. XDG_DATA_HOME must therefore name a folder whose contents may
 * be deleted.
 */
#include "library/Library.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qorv {
namespace {

namespace fs = std::filesystem;

// Boots the library folders below this test's own XDG_DATA_HOME and puts the
// preferences back afterwards.
class LibraryPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the assertion below can end SetUp, because TearDown runs even then and
        // writes these values back.
        mSavedLocal = Preferences::Global.libraryLocalPath;
        mSavedUser = Preferences::Global.libraryUserPath;
        Preferences::Global.libraryLocalPath.clear();
        Preferences::Global.libraryUserPath.clear();
        const char* data = std::getenv("XDG_DATA_HOME");
        // Without this stop mData would stay empty and remove_all would work on a path directly
        // below "/".
        ASSERT_TRUE(data && *data);
        mData = data;
        fs::remove_all(mData + "/Quorvane Lantrix 5");
        Library::boot(false);
    }
    void TearDown() override
    {
        // Needed even for tests that set no preference, since booting writes the default folders
        // into them.
        Preferences::Global.libraryLocalPath = mSavedLocal;
        Preferences::Global.libraryUserPath = mSavedUser;
    }

    // Expands the variables itself, as std::filesystem does not know them, and creates the missing
    // parent folders.
    static void writeLibraryFile(const std::string& path, const std::string& text)
    {
        std::string expanded = path;
        FileSystem::expandPathVariables(expanded);
        fs::create_directories(fs::path(expanded).parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the next check reads it.
        std::ofstream(expanded, std::ios::binary) << text;
    }

    std::string mData;
    std::string mSavedLocal;
    std::string mSavedUser;
};

TEST_F(LibraryPathsTest, FoldersDefaultBelowThePerUserFolderAndFollowThePreferences)
{
    const std::string local = mData + "/Quorvane Lantrix 5/library";
    EXPECT_EQ(Library::getLocalDir(), local + "/");
    EXPECT_EQ(Library::getUserDir(), mData + "/Quorvane Lantrix 5/userlibrary/");
    // The preference was empty, so the boot has stored the default here, without a closing slash.
    EXPECT_EQ(Preferences::Global.libraryLocalPath, local);
    std::string expanded = "%ZARUDIDEDIZ%/Materials/Oak";
    FileSystem::expandPathVariables(expanded);
    EXPECT_EQ(expanded, local + "/Materials/Oak");
    EXPECT_FALSE(fs::exists(local)) << "folders come with their first file";

    // A second boot has to replace the variable's value. The closing slash given here is dropped
    // from the variable, while getUserDir still ends in exactly one.
    Preferences::Global.libraryUserPath = mData + "/elsewhere/";
    Library::boot(false);
    expanded = "%QORVUSERLIBRARY%/Mine";
    FileSystem::expandPathVariables(expanded);
    EXPECT_EQ(expanded, mData + "/elsewhere/Mine");
    EXPECT_EQ(Library::getUserDir(), mData + "/elsewhere/");

    struct Case {
        std::string path;
        bool inside;
    };
    // The library folder itself is not inside, only what lies below it. "libraryx" shares its
    // first letters with "library" and must not pass for it.
    const Case cases[] = {
        {"%ZARUDIDEDIZ%/Materials/Oak/contents/", true},
        {"%QORVUSERLIBRARY%/Mine/info.json", true},
        {local + "/Oak", true},
        {"%ZARUDIDEDIZ%/", false},
        {"%ZARUDIDEDIZ%/../x", false},
        {"%ZARUDIDEDIZ%/Oak/../../x", false},
        {mData + "/Quorvane Lantrix 5/libraryx/Oak", false},
        {mData + "/canary", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Library::isInsideLibraryFolders(c.path), c.inside);
    }
}

TEST_F(LibraryPathsTest, PathsOfNodesAndTheirResolution)
{
    // The node is named by its "name" value, Oak, and not by its key "o". Two branches end in
    // Wood/Oak, so the search has a choice to make.
    SmartReference<Library::Node> root = Library::nodeFromJSON(
        R"({"Materials":{"Wood":{"o":{"name":"Oak"}}},"B":{"Wood":{"o":{"name":"Oak"}}},"Skies":{}})");
    ASSERT_TRUE(root);
    Library::Node* oak = root->getNodeFromPath("Materials/Wood/Oak", false);
    ASSERT_TRUE(oak);
    EXPECT_EQ(Library::getRelativePath(oak), "Materials/Wood/Oak");
    EXPECT_EQ(Library::getAbsolutePath(oak), "%ZARUDIDEDIZ%/Materials/Wood/Oak");
    EXPECT_EQ(Library::getContentsPath(oak), "%ZARUDIDEDIZ%/Materials/Wood/Oak/contents/");
    EXPECT_EQ(Library::getRelativePath(nullptr), "");
    // The flag alone switches the variable; the relative path remains the same.
    oak->isUser = true;
    EXPECT_EQ(Library::getAbsolutePath(oak), "%QORVUSERLIBRARY%/Materials/Wood/Oak");
    oak->isUser = false;

    struct Case {
        const char* path;
        bool exact;
        Library::Node* expected;
    };
    Library::Node* materials = root->findChild("Materials");
    // A search for Wood/Oak meets the one under Materials before the one under B.
    // Extra/Materials/Wood/Oak fits because the comparison runs upward and stops at the root,
    // whereas Old/Wood/Oak fails, as neither parent is called Old. Oak and Skies are single steps,
    // too few for a search.
    const Case cases[] = {
        {"%ZARUDIDEDIZ%/Materials/Wood/Oak", true, oak},
        {"%QORVUSERLIBRARY%/Materials/Wood/Oak", true, oak},
        {"%ZARUDIDEDIZ%/", true, root.get()},
        {"%ZARUDIDEDIZ%/", false, nullptr},
        {"%ZARUDIDEDIZ%//Materials//", true, materials},
        {"%ZARUDIDEDIZ%/Materials/Nothing", true, nullptr},
        {"%ZARUDIDEDIZ%/Wood/Oak", false, oak},
        {"%ZARUDIDEDIZ%/Extra/Materials/Wood/Oak", false, oak},
        {"%ZARUDIDEDIZ%/Old/Wood/Oak", false, nullptr},
        {"%ZARUDIDEDIZ%/Oak", false, nullptr},
        {"%ZARUDIDEDIZ%/Skies", false, nullptr},
        {"/Materials/Wood/Oak", true, nullptr},
        {"/Materials/Wood/Oak", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.exact ? " exact" : " search"));
        EXPECT_EQ(Library::nodeFromPath(*root, c.path, c.exact), c.expected);
    }
}

TEST_F(LibraryPathsTest, ContentsAndDependenciesOnDisk)
{
    // Oak depends on T/Bark, which has no files yet; Fir has no dependencies and an unknown type.
    SmartReference<Library::Node> root = Library::nodeFromJSON(
        R"({"M":{"o":{"name":"Oak","type":"material","dependencies":["%ZARUDIDEDIZ%/T/Bark/"]},
                 "f":{"name":"Fir","type":"unknown"}},"T":{"b":{"name":"Bark"}}})");
    ASSERT_TRUE(root);
    Library::Node* oak = root->getNodeFromPath("M/Oak", false);
    Library::Node* fir = root->getNodeFromPath("M/Fir", false);
    ASSERT_TRUE(oak && fir);
    EXPECT_TRUE(root->verifyContents()) << "folders are always complete";

    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool complete;
    };
    // The rows build on each other and must keep their order. The info.json of the second row
    // serves the later ones, the fifth row fills the main file that was empty until then, and the
    // last one removes info.json again.
    const Case cases[] = {
        {"nothing on disk", [] {}, false},
        {"an empty main file",
         [] {
             writeLibraryFile("%ZARUDIDEDIZ%/M/Oak/info.json", "{}");
             writeLibraryFile("%ZARUDIDEDIZ%/M/Oak/contents/Oak.lqmat", "");
         },
         false},
        {"a name that differs in case", [] { writeLibraryFile("%ZARUDIDEDIZ%/M/Oak/contents/oak.lqmat", "m"); },
         false},
        {"another type of file", [] { writeLibraryFile("%ZARUDIDEDIZ%/M/Oak/contents/Oak.png", "m"); }, false},
        {"the main file", [] { writeLibraryFile("%ZARUDIDEDIZ%/M/Oak/contents/Oak.lqmat", "m"); }, true},
        {"without info.json",
         [] {
             std::string info = "%ZARUDIDEDIZ%/M/Oak/info.json";
             FileSystem::expandPathVariables(info);
             fs::remove(info);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        EXPECT_EQ(oak->verifyContents(), c.complete);
    }
    writeLibraryFile("%ZARUDIDEDIZ%/M/Fir/info.json", "{}");
    writeLibraryFile("%ZARUDIDEDIZ%/M/Fir/contents/Fir.anything", "f");
    // The extension does not matter here, but the stem must still be Fir.
    EXPECT_TRUE(fir->verifyContents()) << "unknown types take any file";

    // A dependency without its description makes the asset not local.
    oak->isLocal = true;
    fir->isLocal = true;
    // Bark has no info.json, so Oak loses its flag, while Fir has nothing to miss and keeps it.
    root->verifyDependencies();
    EXPECT_FALSE(oak->isLocal);
    EXPECT_TRUE(fir->isLocal);
    writeLibraryFile("%ZARUDIDEDIZ%/T/Bark/info.json", "{}");
    // Set by hand, because the check does not turn the flag on again for an asset of the local
    // library. Oak's own info.json is gone since the table above and is not asked for.
    oak->isLocal = true;
    root->verifyDependencies();
    EXPECT_TRUE(oak->isLocal);

    // User assets are local exactly when their description exists.
    fir->isUser = true;
    fir->isQueued = true;
    root->verifyDependencies();
    EXPECT_FALSE(fir->isLocal);
    // The queue flag is cleared although the description is missing.
    EXPECT_FALSE(fir->isQueued);
    writeLibraryFile("%QORVUSERLIBRARY%/M/Fir/info.json", "{}");
    root->verifyDependencies();
    EXPECT_TRUE(fir->isLocal);
}

}  // namespace
}  // namespace qorv
