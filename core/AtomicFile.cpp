/*
 * Replaces a file in one step: data goes to a uniquely named temporary beside the target, and
 * commit flushes, syncs and closes it before renaming it over the target. Until that rename the
 * target keeps its old contents. A failure to create, write or replace sets mFailed, which nothing
 * here clears, so later writes are refused and commit gives up. The destructor discards whatever
 * was not committed.
 */
#include "core/AtomicFile.h"

#include "core/FileSystem.h"
#include "core/Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {

namespace {

// Keeps names apart between streams of one process, across threads too; the process id separates
// processes.
std::atomic<uint32_t> sTemporaryCounter{0};

// "a/b" gives "a", "b" gives "." and "/b" gives "/", where a plain cut would leave an empty
// string.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The rename is only durable once the folder entry is on disk too.
bool syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

AtomicFileStream::AtomicFileStream(const char* path) {
    if (!path || !*path) {
        Log::error("AtomicFileStream - no path");
        mFailed = true;
        return;
    }
    mTarget = FileSystem::diskPath(path);

    // Created with 0666 so the umask applies as it would to a new file; an existing
    // file's permissions are carried over below.
    int fd = -1;
    int error = 0;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp%ld-%u", (long)::getpid(), sTemporaryCounter.fetch_add(1));
        // Same folder as the target, because rename cannot cross file systems.
        mTemporary = mTarget + suffix;
        fd = ::open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = errno;
        // Only a name already taken is worth another try with the next counter value.
        if (fd < 0 && error != EEXIST)
            break;
    }
    if (fd < 0) {
        // Cleared so that discard does not delete a file this stream did not create.
        mTemporary.clear();
        fail("cannot create a temporary file beside", error);
        return;
    }
    struct stat existing;
    if (::stat(mTarget.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    mFile = ::fdopen(fd, "wb");
    if (!mFile) {
        // Saved before close and unlink can overwrite errno.
        error = errno;
        ::close(fd);
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
        fail("cannot open a temporary file beside", error);
    }
}

AtomicFileStream::~AtomicFileStream() {
    discard();
}

void AtomicFileStream::fail(const char* what, int error) {
    mFailed = true;
    Log::error("AtomicFileStream - %s \"%s\": %s", what, mTarget.c_str(), std::strerror(error));
}

bool AtomicFileStream::valid() const {
    return mFile && !mFailed;
}

int64_t AtomicFileStream::read(void*, int64_t) {
    return 0;
}

int64_t AtomicFileStream::write(const void* source, int64_t n) {
    if (!mFile || mFailed || n <= 0)
        return 0;
    size_t written = std::fwrite(source, 1, (size_t)n, mFile);
    if (written != (size_t)n) {
        fail("cannot write", errno);
        return (int64_t)written;
    }
    // Writing 10 bytes, seeking to 4 and writing 3 ends at position 7, and the length stays 10.
    int64_t position = getPosition();
    if (position > mLength)
        mLength = position;
    return n;
}

int64_t AtomicFileStream::length() const {
    return mLength;
}

int64_t AtomicFileStream::getPosition() const {
    if (!mFile)
        return 0;
    off_t p = ftello(mFile);
    return p < 0 ? 0 : (int64_t)p;
}

bool AtomicFileStream::setPosition(int64_t position) {
    if (!mFile || position < 0 || position > mLength)
        return false;
    return fseeko(mFile, (off_t)position, SEEK_SET) == 0;
}

bool AtomicFileStream::commit() {
    if (!mFile) {
        if (!mFailed)
            Log::error("AtomicFileStream::commit - \"%s\" is already committed or discarded", mTarget.c_str());
        discard();
        return false;
    }
    if (mFailed) {
        Log::error("AtomicFileStream::commit - \"%s\" not replaced: an earlier write failed", mTarget.c_str());
        discard();
        return false;
    }
    FILE* file = mFile;
    // From here on the local owns the handle, so discard cannot close it a second time.
    mFile = nullptr;
    // Must come before the rename, or a crash could leave the target's name on incomplete data.
    // Buffered write errors may also first show up here.
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) {
        int error = errno;
        std::fclose(file);
        fail("cannot write", error);
        discard();
        return false;
    }
    if (std::fclose(file) != 0) {
        fail("cannot write", errno);
        discard();
        return false;
    }
    if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0) {
        fail("cannot replace", errno);
        discard();
        return false;
    }
    // The temporary name is gone, so the destructor has nothing to delete.
    mTemporary.clear();
    // Only a warning, since the target has already been replaced.
    if (!syncFolder(folderOf(mTarget)))
        Log::warning("AtomicFileStream::commit - could not sync the folder of \"%s\"", mTarget.c_str());
    return true;
}

void AtomicFileStream::discard() {
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (!mTemporary.empty()) {
        ::unlink(mTemporary.c_str());
        mTemporary.clear();
    }
}

bool writeFileAtomic(const char* path, const void* data, uint64_t size) {
    AtomicFileStream file(path);
    if (!file.valid())
        return false;
    // Size 0 skips the write and commits an empty file.
    if (size && file.write(data, (int64_t)size) != (int64_t)size) {
        file.discard();
        return false;
    }
    return file.commit();
}

}  // namespace qorv
