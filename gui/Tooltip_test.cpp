/*
 * Feeds small text files to the static tooltip database and checks what its lookups return.
 * writeDatabase puts a file in the test's own folder, load parses it and text looks a key up. The
 * database and the working folder belong to the whole process, so both have to be reset after each
 * test.
 */
#include "gui/Tooltip.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace qorv {
namespace {

// Runs each test in a private working folder holding data/text/english.txt.
class TooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getcwd(mPrevious, sizeof(mPrevious)), nullptr);
        mFolder = testing::TempDir() + "tooltip_" + std::to_string(getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        FileSystem::createFolder((mFolder + "/data/text").c_str());
        ASSERT_EQ(chdir(mFolder.c_str()), 0);
    }
    void TearDown() override
    {
        // The entries are static and would otherwise still answer in the next test.
        Tooltip::destroy();
        EXPECT_EQ(chdir(mPrevious), 0);
        FileSystem::deleteFolder(mFolder.c_str());
    }
    void writeDatabase(const std::string& text)
    {
        // The temporary stream closes at the end of the statement, so the text is written out
        // before load reads it.
        std::ofstream("data/text/english.txt", std::ios::binary | std::ios::trunc) << text;
    }
    static std::string text(const char* key)
    {
        SmartReference<TooltipString> entry = Tooltip::getEntry(key);
        return entry ? entry->getText() : "<none>";
    }

    char mPrevious[4096];
    std::string mFolder;
};

TEST_F(TooltipTest, LineForms)
{
    // The first separator ends the key, so a;b;c gives a the text b;c, while a leading one is
    // skipped and ;x;y gives x the text y. The first of two equal keys wins, a carriage return is
    // dropped, spaces count, and a last line without a line end is ignored.
    writeDatabase("a;b;c\n"
                  ";x;y\n"
                  "no separator\n"
                  "dup;first\r\n"
                  "dup;second\n"
                  " spaced key;text with ; inside\r\n"
                  "empty;\n"
                  "keybind_name_file_save_scene;Save Scene\n"
                  "last;without line end");
    ASSERT_TRUE(Tooltip::load(0));
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"a", "b;c"},
        {"x", "y"},
        {"no separator", "<none>"},
        {"dup", "first"},
        {" spaced key", "text with ; inside"},
        {"spaced key", "<none>"},
        {"empty", ""},
        {"keybind_name_file_save_scene", "Save Scene"},
        {"last", "<none>"},
        {"A", "<none>"},
        {"", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.key), c.text) << c.key;
    EXPECT_FALSE(Tooltip::getEntry(nullptr));
}

TEST_F(TooltipTest, ReloadKeepsEntriesOfHolders)
{
    writeDatabase("kept;old\nvanishes;soon\n");
    ASSERT_TRUE(Tooltip::load(0));
    SmartReference<TooltipString> kept = Tooltip::getEntry("kept");
    SmartReference<TooltipString> vanishes = Tooltip::getEntry("vanishes");
    writeDatabase("kept;new\nadded;here\n");
    ASSERT_TRUE(Tooltip::load(0));
    // The reload writes into the existing entry, so a holder sees the new text without another
    // lookup.
    EXPECT_EQ(Tooltip::getEntry("kept").get(), kept.get());
    EXPECT_STREQ(kept->getText(), "new");
    EXPECT_STREQ(vanishes->getText(), "");
    EXPECT_EQ(text("added"), "here");
    // Holders outlive the database safely.
    Tooltip::destroy();
    EXPECT_STREQ(kept->getText(), "");
    EXPECT_FALSE(Tooltip::getEntry("kept"));
}

TEST_F(TooltipTest, MissingFileKeepsTheLoadedEntries)
{
    // With no file and no entries yet, load fails; further down, with k loaded, a missing file
    // still returns true.
    EXPECT_FALSE(Tooltip::load(1));
    writeDatabase("k;v\n");
    ASSERT_TRUE(Tooltip::load(0));
    FileSystem::deleteFile("data/text/english.txt");
    std::string before;
    Log::getBuffer(before, true);
    EXPECT_TRUE(Tooltip::load(0));
    std::string after;
    Log::getBuffer(after, true);
    // The search starts at the old length, so an earlier message of the same wording doesn't
    // count.
    EXPECT_NE(after.find("failed to read tooltip database", before.size()), std::string::npos);
    EXPECT_EQ(text("k"), "v");
}

}  // namespace
}  // namespace qorv
