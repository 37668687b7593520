/*
 * Implements a Stream on a C library FILE, opened either for reading or for writing. Opening
 * checks the file and measures its length before any member is set, so the stream is either fully
 * open or closed. Reads, writes and positioning then work on the one position that the FILE keeps,
 * and do nothing on a closed stream.
 */
#include "core/FileStream.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/FileSystem.h"

namespace qorv {

// The result of open is not passed on here, so callers find out through valid().
FileStream::FileStream(const char* path, uint32_t mode) {
    if (path)
        open(path, mode);
}

FileStream::~FileStream() {
    close();
}

bool FileStream::open(const char* path, uint32_t mode) {
    // Comes before the checks, so even a call that fails has closed the previous file.
    close();
    if (!path || !*path)
        return false;
    const char* cmode = nullptr;
    // The modes are compared as whole values, not as flags: Read | Write is 3 and is refused.
    if (mode == Read)
        cmode = "rb";
    else if (mode == Write)
        cmode = "wb";
    else
        return false;

    const std::string expanded = FileSystem::diskPath(path);
    FILE* f = nullptr;
    if (mode == Read) {
        // Only regular files are read: a folder opens too, and its length means nothing;
        // a named pipe or a device would block the open (and the program) until some
        // other process wrote to it. So the file is opened without waiting and checked
        // before it is read.
        const int fd = ::open(expanded.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // From here on the FILE owns the descriptor and fclose closes both. Only when fdopen fails
        // must the descriptor be closed by hand.
        f = ::fdopen(fd, cmode);
        if (!f) {
            ::close(fd);
            return false;
        }
    } else {
        f = std::fopen(expanded.c_str(), cmode);
        if (!f)
            return false;
    }
    // The length is the position at the end of the file; the seek back to 0 then lets reading or
    // writing start at the beginning.
    if (fseeko(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return false;
    }
    off_t end = ftello(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return false;
    }
    mFile = f;
    mLength = end;
    mMode = mode;
    return true;
}

void FileStream::close() {
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    mLength = 0;
    mMode = 0;
}

bool FileStream::valid() const {
    // Equivalent to testing mFile, since open and close set the two together.
    return mMode != 0;
}

int64_t FileStream::read(void* destination, int64_t n) {
    if (!mFile || n <= 0)
        return 0;
    return (int64_t)std::fread(destination, 1, (size_t)n, mFile);
}

int64_t FileStream::write(const void* source, int64_t n) {
    if (!mFile || n <= 0)
        return 0;
    return (int64_t)std::fwrite(source, 1, (size_t)n, mFile);
}

int64_t FileStream::length() const {
    return mLength;
}

int64_t FileStream::getPosition() const {
    if (!mFile)
        return 0;
    off_t p = ftello(mFile);
    return p < 0 ? 0 : (int64_t)p;
}

bool FileStream::setPosition(int64_t position) {
    if (!mFile)
        return false;
    return fseeko(mFile, (off_t)position, SEEK_SET) == 0;
}

bool FileStream::seek(int64_t offset) {
    if (!mFile)
        return false;
    return fseeko(mFile, (off_t)offset, SEEK_CUR) == 0;
}

bool FileStream::reachedEnd() const {
    if (!mFile)
        return true;
    // The indicator is set only once a read has run into the end. The position test below already
    // reports the end when the last byte has been read exactly.
    if (std::feof(mFile))
        return true;
    // Opening for writing truncates the file, so its measured length is 0 and this holds from the
    // start.
    return getPosition() >= mLength;
}

}  // namespace qorv
