#include "core/FileStream.h"

#include "core/FileSystem.h"
#include "core/StreamTestFolder_test.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace qorv {
namespace {

using testing::StreamTestFolder;

TEST(FileStream, FailedOpensLeaveTheStreamClosed) {
    StreamTestFolder folder;
    const std::string existing = folder.file("present.bin");
    StreamTestFolder::put(existing, "abc");

    struct Case {
        const char* what;
        const char* path;
        uint32_t mode;
    };
    const std::string missing = folder.file("missing/x.bin");
    // A named pipe nobody writes to: opening it to read would wait for a writer forever.
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const Case cases[] = {
        {"null path", nullptr, FileStream::Read},
        {"empty path", "", FileStream::Read},
        {"mode 0", existing.c_str(), 0},
        {"mode 3", existing.c_str(), 3},
        {"missing file", missing.c_str(), FileStream::Read},
        {"missing folder", missing.c_str(), FileStream::Write},
        // A folder opens for reading on Linux and reports a meaningless, huge length.
        {"folder", folder.path().c_str(), FileStream::Read},
        {"named pipe", pipe.c_str(), FileStream::Read},
    };
    for (const Case& c : cases) {
        FileStream s;
        ASSERT_TRUE(s.open(existing.c_str(), FileStream::Read));  // an open file is closed first
        EXPECT_FALSE(s.open(c.path, c.mode)) << c.what;
        EXPECT_FALSE(s.valid()) << c.what;
        EXPECT_EQ(s.getPosition(), 0) << c.what;
        EXPECT_EQ(s.length(), 0) << c.what;
        EXPECT_TRUE(s.reachedEnd()) << c.what;
        EXPECT_FALSE(s.seek(0)) << c.what;
        EXPECT_FALSE(s.setPosition(0)) << c.what;
        char byte;
        EXPECT_EQ(s.read(&byte, 1), 0) << c.what;
        EXPECT_EQ(s.write("x", 1), 0) << c.what;
    }
    EXPECT_EQ(StreamTestFolder::get(existing), "abc");  // a mode-3 open did not truncate it
}

TEST(FileStream, LengthIsMeasuredWhenOpened) {
    StreamTestFolder folder;
    const std::string path = folder.file("data.bin");
    {
        FileStream out(path.c_str(), FileStream::Write);
        ASSERT_TRUE(out.valid());
        EXPECT_EQ(out.write("hello world", 11), 11);
        EXPECT_EQ(out.length(), 0);
        EXPECT_EQ(out.getPosition(), 11);
    }
    FileStream in(path.c_str(), FileStream::Read);
    ASSERT_TRUE(in.valid());
    EXPECT_EQ(in.length(), 11);
    EXPECT_EQ(in.getPosition(), 0);
    EXPECT_FALSE(in.reachedEnd());

    char out[16] = {};
    EXPECT_TRUE(in.seek(6));
    EXPECT_EQ(in.read(out, 16), 5);
    EXPECT_EQ(std::string(out, 5), "world");
    EXPECT_TRUE(in.reachedEnd());
    EXPECT_TRUE(in.setPosition(2));
    EXPECT_FALSE(in.reachedEnd());
    EXPECT_TRUE(in.seek(-1));
    EXPECT_EQ(in.read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "ell");
    EXPECT_FALSE(in.seek(-100));  // before the start

    in.close();
    EXPECT_FALSE(in.valid());
    EXPECT_TRUE(in.reachedEnd());
}

TEST(FileStream, WriteModeTruncates) {
    StreamTestFolder folder;
    const std::string path = folder.file("t.bin");
    StreamTestFolder::put(path, "old content");
    {
        FileStream out(path.c_str(), FileStream::Write);
        out.write("new", 3);
    }
    EXPECT_EQ(StreamTestFolder::get(path), "new");
}

TEST(FileStream, ExpandsPathVariables) {
    StreamTestFolder folder;
    StreamTestFolder::put(folder.file("v.bin"), "var");
    ASSERT_TRUE(FileSystem::addPathVariable("QSTREAMTEST", folder.path().c_str()));
    FileStream in("%QSTREAMTEST%/v.bin", FileStream::Read);
    ASSERT_TRUE(in.valid());
    EXPECT_EQ(in.length(), 3);
}

TEST(FileStream, NullPathConstructsClosed) {
    FileStream s(nullptr, FileStream::Read);
    EXPECT_FALSE(s.valid());
}

}  // namespace
}  // namespace qorv
