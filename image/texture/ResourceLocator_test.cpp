/*
 * Runs the locator against real files in a temporary tree with its own project folder. The fixture
 * turns the locator on before a test and puts the process-wide state back afterwards, so that one
 * test does not affect the next. The cases go from direct checks and the two switches to records,
 * tree walks, tile sets and link loops. A last test without the fixture covers trimLostPath, which
 * uses none of the shared state.
 */
#include "image/texture/ResourceLocator.h"

#include "core/FileSystem.h"
#include "core/StreamTestFolder_test.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace qorv {
namespace {

class ResourceLocatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(mFolder.path().empty());
        mRoot = mFolder.path();
        folder("project");
        mProjectScope = std::make_unique<FileSystem::ProjDirectoryScope>((mRoot + "/project/").c_str());
        ResourceLocator::reset();
        ResourceLocator::pushEnable();
    }
    void TearDown() override
    {
        // Depth 1 goes to 0, then to -1, and the push brings it back to 0. Left at -1, the next
        // SetUp would only reach 0 and its locate calls would return Unchanged.
        ResourceLocator::popEnable();
        ResourceLocator::popEnable(); // at depth 0: forgets the alternate folders
        ResourceLocator::pushEnable();
        ResourceLocator::reset();
        ResourceLocator::setBrowseForMissingFiles(true);
        mProjectScope.reset();
    }

    std::string folder(const std::string& relative)
    {
        const std::string path = mRoot + "/" + relative;
        FileSystem::createFolder(path.c_str());
        return path;
    }
    std::string file(const std::string& relative)
    {
        const std::string path = mRoot + "/" + relative;
        FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
        // One byte is enough, because the locator tests only whether a file exists. The stream is
        // a temporary, so the file is closed before its path is returned.
        std::ofstream(path) << "x";
        return path;
    }

    testing::StreamTestFolder mFolder;
    std::string mRoot;
    std::unique_ptr<FileSystem::ProjDirectoryScope> mProjectScope;
};

TEST_F(ResourceLocatorTest, DirectChecksAndTheirOrder)
{
    const std::string byName = file("old/project/wood.png");
    file("old/project/tex/wood.png");
    ResourceLocator::registerAlternatePath((mRoot + "/old/project/").c_str());

    struct Case {
        std::string path;
        uint32_t result;
        std::string after;
    };
    const std::string existing = file("project/here.png");
    const Case cases[] = {
        {"", ResourceLocator::Missing, ""},
        {existing, ResourceLocator::Unchanged, existing},
        {"mesh.abc::/root/shape", ResourceLocator::Unchanged, "mesh.abc::/root/shape"},
        // The file name in the alternate folder wins over the whole relative path.
        {"tex/wood.png", ResourceLocator::Located, byName},
        {"/gone/away/here.png", ResourceLocator::Located, existing},  // by name in the project folder
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(c.result, ResourceLocator::locate(path, FileType::IMAGE_ALL, true, std::string())) << c.path;
        // Both sides are made absolute, so relative and absolute spellings of a path compare
        // equal.
        EXPECT_EQ(FileSystem::makeAbsolutePath(c.after.c_str()), FileSystem::makeAbsolutePath(path.c_str()))
            << c.path;
    }
    // Recording was asked for each time, yet direct hits return before the record step, and so do
    // the empty and unchanged references.
    EXPECT_TRUE(ResourceLocator::getMissingResources().empty());

    // locateRelative keeps the found file relative to the project folder when asked.
    file("project/maps/rock.png");
    ResourceLocator::registerAlternatePath((mRoot + "/project/maps/").c_str());
    // Made absolute this is project/textures/rock.png, which does not exist. The bare name hits in
    // project/maps/, and the result is cut back to maps/rock.png.
    std::string relative = "textures/rock.png";
    EXPECT_EQ(ResourceLocator::Located,
              ResourceLocator::locateRelative(relative, FileType::IMAGE_ALL, false, true));
    EXPECT_EQ("maps/rock.png", relative);
}

TEST_F(ResourceLocatorTest, OffMeansNeitherSearchedNorRecorded)
{
    // A tree walk would find this file, so Unchanged shows that none took place.
    file("project/deep/a.png");
    // Pass 0 turns the preference off at depth 1; pass 1 turns it on at depth 0. Either switch
    // alone must stop the locator.
    for (int pass = 0; pass < 2; ++pass) {
        std::string path = mRoot + "/gone/a.png";
        if (pass == 0)
            ResourceLocator::setBrowseForMissingFiles(false);
        else {
            ResourceLocator::setBrowseForMissingFiles(true);
            ResourceLocator::popEnable();
        }
        EXPECT_EQ(ResourceLocator::Unchanged, ResourceLocator::locate(path, FileType::IMAGE_ALL, true, "a.png"));
        EXPECT_TRUE(ResourceLocator::getMissingResources().empty());
        // Restores depth 1, which TearDown counts on.
        if (pass == 1)
            ResourceLocator::pushEnable();
    }
}

TEST_F(ResourceLocatorTest, RecordsAndFolderSearches)
{
    // Found by a recursive search of the project folder.
    file("project/deep/er/found.png");
    // project/found.png does not exist, so no direct check succeeds; the reference is recorded
    // first and then resolved by the walk. Its record stays in the list, which is why two are
    // counted below.
    std::string path = mRoot + "/gone/found.png";
    EXPECT_EQ(ResourceLocator::Located, ResourceLocator::locate(path, FileType::IMAGE_ALL, true, std::string()));
    EXPECT_EQ(mRoot + "/project/deep/er/found.png", path);

    // Two copies: ambiguous, left unresolved.
    file("project/a/twice.png");
    file("project/b/twice.png");
    path = mRoot + "/gone/twice.png";
    EXPECT_EQ(ResourceLocator::Missing, ResourceLocator::locate(path, FileType::IMAGE_ALL, true, std::string()));
    const auto& records = ResourceLocator::getMissingResources();
    ASSERT_EQ(2u, records.size());
    EXPECT_TRUE(records[1].duplicatesFound);
    EXPECT_TRUE(records[1].newPath.empty());

    // Library assets: one record per asset root, never searched on disk.
    for (const char* name : {"albedo.png", "normal.png"}) {
        std::string asset = std::string("%ZARUDIDEDIZ%/materials/steel/contents/") + name;
        EXPECT_EQ(ResourceLocator::Missing, ResourceLocator::locate(asset, FileType::IMAGE_ALL, true, std::string()));
    }
    // Both names are cut at "/contents" to one key, so the count goes from 2 to 3, not 4.
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("%ZARUDIDEDIZ%/materials/steel", records[2].path);
    EXPECT_TRUE(records[2].libraryAsset);
    EXPECT_TRUE(records[2].newPath.empty());
    EXPECT_TRUE(ResourceLocator::hasChanges()); // the first record was found

    // A backslash reference is recorded with forward slashes.
    std::string windows = "C:\\old\\nowhere.png";
    ResourceLocator::locate(windows, FileType::IMAGE_ALL, true, std::string());
    EXPECT_EQ("C:/old/nowhere.png", records.back().path);
}

TEST_F(ResourceLocatorTest, UDIMKeysAndSearchFolder)
{
    file("elsewhere/sets/wood.1001.png");
    file("elsewhere/sets/wood.1002.png");
    file("elsewhere/Bundle.app/wood.png");
    std::string key = mRoot + "/old/tex/wood.****.png";
    std::string plain = mRoot + "/old/tex/wood.png";
    // Both stay missing at first: the files lie outside the project folder, and the empty last
    // argument names no other folder to search.
    EXPECT_EQ(ResourceLocator::Missing, ResourceLocator::locate(key, FileType::IMAGE_ALL, true, std::string()));
    EXPECT_EQ(ResourceLocator::Missing, ResourceLocator::locate(plain, FileType::IMAGE_ALL, true, std::string()));
    ResourceLocator::searchFolder(mRoot + "/elsewhere/");
    const auto& records = ResourceLocator::getMissingResources();
    ASSERT_EQ(2u, records.size());
    // The pattern matches a tile's file, and the record receives the key of the whole set, not
    // wood.1001.png.
    EXPECT_EQ(mRoot + "/elsewhere/sets/wood.****.png", records[0].newPath);
    EXPECT_TRUE(records[1].newPath.empty()); // only inside an application bundle

    // Case matters on Linux: "Wood.PNG" is not "wood.png".
    file("elsewhere/lower/wood.png");
    std::string upper = mRoot + "/old/Wood.PNG";
    ResourceLocator::locate(upper, FileType::IMAGE_ALL, true, std::string());
    // The search retries records still open: records[1] now finds the new file, records[0] is
    // resolved and skipped, and records[2] has no exact match.
    ResourceLocator::searchFolder(mRoot + "/elsewhere");
    EXPECT_TRUE(records[2].newPath.empty());
    EXPECT_EQ(mRoot + "/elsewhere/lower/wood.png", records[1].newPath);
}

TEST_F(ResourceLocatorTest, SymlinkLoopEnds)
{
    folder("loop/a/b");
    // If followed, the links would lead to target.png again, for example as
    // loop/a/self/b/target.png, and set the duplicate flag.
    ASSERT_EQ(0, symlink((mRoot + "/loop").c_str(), (mRoot + "/loop/a/b/up").c_str()));
    ASSERT_EQ(0, symlink((mRoot + "/loop/a").c_str(), (mRoot + "/loop/a/self").c_str()));
    file("loop/a/b/target.png");
    std::string path = mRoot + "/gone/target.png";
    ResourceLocator::locate(path, FileType::IMAGE_ALL, true, std::string());
    ResourceLocator::searchFolder(mRoot + "/loop");
    ASSERT_EQ(1u, ResourceLocator::getMissingResources().size());
    const ResourceLocator::MissingResource& r = ResourceLocator::getMissingResources()[0];
    EXPECT_EQ(mRoot + "/loop/a/b/target.png", r.newPath);
    EXPECT_FALSE(r.duplicatesFound); // not found again through the links
}

TEST(ResourceLocatorTrim, BelowTheDeepestExistingFolder)
{
    testing::StreamTestFolder folder;
    FileSystem::createFolder((folder.path() + "/a/b").c_str());
    // Folder c does not exist, so the cut stops at a/b and the rest is returned.
    EXPECT_EQ("c/d.png", ResourceLocator::trimLostPath(folder.path() + "/a/b/c/d.png"));
    EXPECT_EQ("d.png", ResourceLocator::trimLostPath(folder.path() + "/a/b/d.png"));
    EXPECT_EQ("", ResourceLocator::trimLostPath("nothing.png"));
}

}  // namespace
}  // namespace qorv
