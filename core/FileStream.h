#pragma once

// A stream over a file of the C library. Failures show only in results: open
// returns false, counts come back short, positioning returns false. Nothing is logged.

#include "core/Stream.h"

#include <cstdio>

namespace qorv {

class FileStream : public Stream {
public:
    enum OpenMode : uint32_t {
        Read = 1,   // "rb"
        Write = 2,  // "wb": creates or truncates
    };

    FileStream() = default;
    // An unopened stream when path is null; otherwise open(path, mode).
    FileStream(const char* path, uint32_t mode);
    ~FileStream() override;

    // Closes any open file first. False for a null or empty path, a mode other than
    // Read or Write, or a file that cannot be opened (the stream then stays closed).
    // Path variables ("%NAME%") are expanded first; a relative path is taken relative
    // to the application folder (FileSystem::setAppDirectory).
    bool open(const char* path, uint32_t mode);
    void close();

    bool valid() const override;
    int64_t read(void* destination, int64_t n) override;
    int64_t write(const void* source, int64_t n) override;
    // The length measured when the file was opened; writes do not change it.
    int64_t length() const override;
    // 0 when closed.
    int64_t getPosition() const override;
    bool setPosition(int64_t position) override;
    bool seek(int64_t offset) override;
    // True when closed, at the end-of-file indicator, or at or past the measured length.
    bool reachedEnd() const override;

private:
    FILE* mFile = nullptr;
    int64_t mLength = 0;
    uint32_t mMode = 0;
};

}  // namespace qorv
