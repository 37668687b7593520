#include "core/AtomicFile.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/StreamTestFolder_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qorv {
namespace {

using testing::StreamTestFolder;

TEST(AtomicFile, WritesNewAndReplacesExistingFiles) {
    StreamTestFolder folder;
    const std::string path = folder.file("prefs.txt");
    ASSERT_TRUE(writeFileAtomic(path.c_str(), "first", 5));
    EXPECT_EQ(StreamTestFolder::get(path), "first");
    ASSERT_TRUE(writeFileAtomic(path.c_str(), "second version", 14));
    EXPECT_EQ(StreamTestFolder::get(path), "second version");
    ASSERT_TRUE(writeFileAtomic(path.c_str(), nullptr, 0));
    EXPECT_EQ(StreamTestFolder::get(path), "");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"prefs.txt"});  // no temporary left behind
}

TEST(AtomicFile, StreamReplacesOnlyOnCommit) {
    StreamTestFolder folder;
    const std::string path = folder.file("scene.bin");
    StreamTestFolder::put(path, "old");
    {
        AtomicFileStream s(path.c_str());
        ASSERT_TRUE(s.valid());
        EXPECT_EQ(s.write("new content", 11), 11);
        EXPECT_EQ(StreamTestFolder::get(path), "old");  // untouched while writing
        EXPECT_EQ(folder.entries().size(), 2u);
        // Patching an earlier position, as raw serializer blocks do.
        EXPECT_TRUE(s.setPosition(0));
        EXPECT_EQ(s.write("N", 1), 1);
        EXPECT_EQ(s.length(), 11);
        EXPECT_TRUE(s.setPosition(11));
        EXPECT_FALSE(s.setPosition(12));
        ASSERT_TRUE(s.commit());
        EXPECT_FALSE(s.valid());
        EXPECT_FALSE(s.commit());  // a second commit is refused
    }
    EXPECT_EQ(StreamTestFolder::get(path), "New content");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"scene.bin"});
}

TEST(AtomicFile, UncommittedOrDiscardedWriteLeavesTheOldFile) {
    StreamTestFolder folder;
    const std::string path = folder.file("scene.bin");
    StreamTestFolder::put(path, "old");
    {
        AtomicFileStream s(path.c_str());
        s.write("half a scene", 12);
    }  // destroyed without commit
    EXPECT_EQ(StreamTestFolder::get(path), "old");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"scene.bin"});

    AtomicFileStream s(path.c_str());
    s.write("other", 5);
    s.discard();
    EXPECT_FALSE(s.commit());
    EXPECT_EQ(StreamTestFolder::get(path), "old");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"scene.bin"});
}

// Makes writes beyond `bytes` fail with EFBIG (instead of a signal) while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld;
    void (*mOldHandler)(int);
};

TEST(AtomicFile, FailedWriteLeavesTheOldFileAndIsReported) {
    StreamTestFolder folder;
    const std::string path = folder.file("big.bin");
    StreamTestFolder::put(path, "previous");
    const std::string big(256 * 1024, 'x');
    bool stream, oneCall;
    {
        FileSizeLimit limit(4096);
        Log::clearLastError();
        oneCall = writeFileAtomic(path.c_str(), big.data(), big.size());

        AtomicFileStream s(path.c_str());
        for (int i = 0; i < 64; ++i)
            s.write(big.data(), 4096);
        stream = s.commit();
    }
    EXPECT_FALSE(oneCall);
    EXPECT_FALSE(stream);
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("big.bin"), std::string::npos) << error;
    EXPECT_EQ(StreamTestFolder::get(path), "previous");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"big.bin"});
}

TEST(AtomicFile, FailedRenameLeavesTheTargetAndNoTemporary) {
    StreamTestFolder folder;
    // A non-empty folder where the file should go cannot be replaced by a file.
    const std::string path = folder.file("taken");
    std::filesystem::create_directory(path);
    StreamTestFolder::put(path + "/inside", "keep");
    EXPECT_FALSE(writeFileAtomic(path.c_str(), "data", 4));
    EXPECT_EQ(StreamTestFolder::get(path + "/inside"), "keep");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, MissingFolderIsReported) {
    StreamTestFolder folder;
    const std::string path = folder.file("no/such/file.txt");
    Log::clearLastError();
    AtomicFileStream s(path.c_str());
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(s.write("x", 1), 0);
    EXPECT_FALSE(s.commit());
    std::string error;
    Log::getLastError(error);
    EXPECT_NE(error.find("AtomicFileStream"), std::string::npos);
    EXPECT_FALSE(writeFileAtomic(path.c_str(), "x", 1));
    EXPECT_FALSE(writeFileAtomic(nullptr, "x", 1));
    EXPECT_FALSE(writeFileAtomic("", "x", 1));
}

TEST(AtomicFile, KeepsTheReplacedFilesPermissions) {
    StreamTestFolder folder;
    const std::string path = folder.file("mode.txt");
    StreamTestFolder::put(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomic(path.c_str(), "new", 3));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, ExpandsPathVariables) {
    StreamTestFolder folder;
    ASSERT_TRUE(FileSystem::addPathVariable("QATOMICTEST", folder.path().c_str()));
    ASSERT_TRUE(writeFileAtomic("%QATOMICTEST%/v.txt", "var", 3));
    EXPECT_EQ(StreamTestFolder::get(folder.file("v.txt")), "var");
}

}  // namespace
}  // namespace qorv
