/*
 * Checks the static asset index: paths added as nodes, lookups by path, downloads that finish on
 * an update, and the lifetime of the root node. The tests share one index and one transport hook,
 * both static, so the fixture empties them after each test. A download needs the hook to start,
 * and its callback runs from updatePathIndex.
 */
#include "library/Library.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qorv {
namespace {

class LibraryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Library::clearIndex();
        Library::transport = nullptr;
    }
};

TEST_F(LibraryTest, IndexLookUps)
{
    Library::addAsset("materials/metal/steel", 1);
    Library::addAsset("textures/wood", 4);
    EXPECT_TRUE(Library::checkAssetExists("materials/metal/steel"));
    // Empty path parts are skipped, so a leading, doubled or trailing slash finds the same node.
    EXPECT_TRUE(Library::checkAssetExists("/textures//wood/"));
    EXPECT_FALSE(Library::checkAssetExists("materials/metal"));  // a folder, not an asset
    EXPECT_FALSE(Library::checkAssetExists("materials/metal/iron"));
    EXPECT_FALSE(Library::checkAssetExists(nullptr));
    Library::Node* wood = Library::getRoot()->getNodeFromPath("textures/wood", false);
    ASSERT_TRUE(wood);
    EXPECT_EQ(4, wood->kind);
    EXPECT_EQ("textures/wood", wood->path);
    EXPECT_FALSE(Library::getRoot()->getNodeFromPath("textures/wood", true));
    // A lookup starts at the node it is called on, so two short steps reach the same node.
    EXPECT_EQ(wood, Library::getRoot()->getNodeFromPath("textures", false)->getNodeFromPath("wood", false));
}

TEST_F(LibraryTest, DownloadsRunThroughTheTransportAndCompleteOnUpdate)
{
    Library::addAsset("textures/wood", 4);
    EXPECT_FALSE(Library::download("textures/wood", nullptr));  // no transport: nothing starts
    EXPECT_FALSE(Library::checkJobPending("textures/wood"));

    // The lambda below captures nothing, so the set has to be static; it then outlives the test
    // and is emptied first.
    static std::set<std::string> sDone;
    sDone.clear();
    Library::transport = [](const std::string& path) { return sDone.count(path) != 0; };
    int completed = 0;
    Library::Node* finished = nullptr;
    // An unknown path is refused and its callback does not run: the count is still 0 after the
    // next update.
    EXPECT_FALSE(Library::download("textures/stone", [&](Library::Node*) { ++completed; }));
    ASSERT_TRUE(Library::download("textures/wood", [&](Library::Node* node) {
        ++completed;
        finished = node;
    }));
    EXPECT_FALSE(Library::download("textures/wood", nullptr));  // already pending
    EXPECT_TRUE(Library::checkJobPending("textures/wood"));
    Library::updatePathIndex();
    EXPECT_EQ(0, completed);
    sDone.insert("textures/wood");
    Library::updatePathIndex();
    EXPECT_EQ(1, completed);
    ASSERT_TRUE(finished);
    EXPECT_EQ(1.0f, finished->progress);
    EXPECT_FALSE(Library::checkJobPending("textures/wood"));
}

TEST_F(LibraryTest, TheIndexRootSurvivesCountedHolders)
{
    Library::addAsset("textures/wood", 4);
    // remove holds the node it is given; the index root must not be freed by that.
    EXPECT_TRUE(Library::remove(Library::getRoot(), 0));
    {
        // The release at the end of this block would bring the count to zero if nothing else kept
        // the root.
        SmartReference<Library::Node> held(Library::getRoot());
    }
    EXPECT_TRUE(Library::checkAssetExists("textures/wood"));
    EXPECT_EQ(Library::getRoot()->findChild("textures")->parent, Library::getRoot());
}

}  // namespace
}  // namespace qorv
