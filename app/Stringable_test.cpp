#include "app/Stringable.h"

#include "core/FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qorv {
namespace {

class Note : public Stringable {
public:
    bool toString(std::string& out) const override
    {
        out = text;
        return writable;
    }
    bool fromString(const std::string& in) override
    {
        text = in;
        ++parses;
        return in != "reject";
    }
    std::string text;
    bool writable = true;
    int parses = 0;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class StringableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = testing::TempDir() + "stringable_" + std::to_string(getpid());
        FileSystem::createFolder(mFolder.c_str());
        mPath = mFolder + "/note.txt";
    }
    void TearDown() override { FileSystem::deleteFolder(mFolder.c_str()); }
    std::string mFolder;
    std::string mPath;
};

TEST_F(StringableTest, ReadingStopsAtTheFirstZeroByte)
{
    std::ofstream(mPath, std::ios::binary).write("abc\0def", 7);
    Note note;
    EXPECT_TRUE(note.fromFile(mPath.c_str()));
    EXPECT_EQ(note.text, "abc");

    std::ofstream(mPath, std::ios::binary | std::ios::trunc) << "reject";
    EXPECT_FALSE(note.fromFile(mPath.c_str()));  // the parser's answer
}

TEST_F(StringableTest, MissingFileChangesNothing)
{
    Note note;
    note.text = "kept";
    EXPECT_FALSE(note.fromFile((mFolder + "/absent.txt").c_str()));
    EXPECT_EQ(note.text, "kept");
    EXPECT_EQ(note.parses, 0);
}

TEST_F(StringableTest, WritingReplacesTheFileWholeOrNotAtAll)
{
    std::ofstream(mPath, std::ios::binary) << "a much longer previous content";
    Note note;
    note.text = "new";
    ASSERT_TRUE(note.toFile(mPath.c_str()));
    EXPECT_EQ(readFile(mPath), "new");

    // A text form that fails, or a folder that does not exist, leaves the old file.
    note.text = "half";
    note.writable = false;
    EXPECT_FALSE(note.toFile(mPath.c_str()));
    EXPECT_EQ(readFile(mPath), "new");
    note.writable = true;
    EXPECT_FALSE(note.toFile((mFolder + "/missing/note.txt").c_str()));
    EXPECT_EQ(readFile(mPath), "new");
}

}  // namespace
}  // namespace qorv
