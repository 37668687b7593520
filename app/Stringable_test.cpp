/*
 * Checks reading and writing of text forms through real files in a temporary folder, using a small
 * implementation that records what it was asked to parse. The tests separate refusals made before
 * parsing from the parser's own answer, and check that a failed write leaves the old content.
 */
#include "app/Stringable.h"

#include "core/FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <cstdint>
#include <unistd.h>

namespace qorv {
namespace {

// Keeps the text even when it answers false, and counts the calls, so a parse count of 0 proves
// that the file was refused earlier.
class Note : public Stringable {
public:
    bool toString(std::string& out) const override
    {
        // Fills out even when it then reports failure, so toFile has to go by the result and not
        // by the text.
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

std::string readStringableFile(const std::string& path)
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
        // The process id keeps test processes running at the same time out of each other's folder.
        mFolder = ::testing::TempDir() + "stringable_" + std::to_string(getpid());
        FileSystem::createFolder(mFolder.c_str());
        mPath = mFolder + "/note.txt";
    }
    void TearDown() override { FileSystem::deleteFolder(mFolder.c_str()); }
    std::string mFolder;
    std::string mPath;
};

TEST_F(StringableTest, ReadingStopsAtTheFirstZeroByte)
{
    // The explicit length of 7 writes the zero byte and the letters behind it; streaming the
    // literal would stop after "abc".
    std::ofstream(mPath, std::ios::binary).write("abc\0def", 7);
    Note note;
    EXPECT_TRUE(note.fromFile(mPath.c_str()));
    EXPECT_EQ(note.text, "abc");

    std::ofstream(mPath, std::ios::binary | std::ios::trunc) << "reject";
    EXPECT_FALSE(note.fromFile(mPath.c_str()));  // the parser's answer
}

TEST_F(StringableTest, FilesOverOneMebibyteAreRefusedUnread)
{
    Note note;
    note.text = "kept";
    struct Case {
        int64_t size;
        bool read;
    };
    // Creates the file, because truncate only resizes an existing one.
    std::ofstream(mPath, std::ios::binary).close();
    // A sparse file of 2 GB: refused from its length alone, without reading or allocating.
    for (const Case c : {Case{Stringable::kMaxFileSize, true}, Case{Stringable::kMaxFileSize + 1, false},
                         Case{int64_t(2) << 30, false}}) {
        SCOPED_TRACE(c.size);
        ASSERT_EQ(::truncate(mPath.c_str(), 0), 0);
        // Growing from zero length fills the file with zero bytes, so the accepted case of 1048576
        // bytes parses as an empty text, while 1048577 is refused.
        ASSERT_EQ(::truncate(mPath.c_str(), c.size), 0);
        note.parses = 0;
        EXPECT_EQ(note.fromFile(mPath.c_str()), c.read);
        EXPECT_EQ(note.parses, c.read ? 1 : 0);
    }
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
    // Longer than the new text, so overwriting in place would leave a visible tail.
    std::ofstream(mPath, std::ios::binary) << "a much longer previous content";
    Note note;
    note.text = "new";
    ASSERT_TRUE(note.toFile(mPath.c_str()));
    EXPECT_EQ(readStringableFile(mPath), "new");

    // A text form that fails, or a folder that does not exist, leaves the old file.
    note.text = "half";
    note.writable = false;
    EXPECT_FALSE(note.toFile(mPath.c_str()));
    EXPECT_EQ(readStringableFile(mPath), "new");
    note.writable = true;
    EXPECT_FALSE(note.toFile((mFolder + "/missing/note.txt").c_str()));
    EXPECT_EQ(readStringableFile(mPath), "new");
}

}  // namespace
}  // namespace qorv
