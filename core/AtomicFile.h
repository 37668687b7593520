#pragma once

// Rewriting a user file so that it is replaced whole or not at all.
//
// The bytes go to a temporary file in the target's folder; commit() flushes and
// syncs it and renames it over the target. Until then the previous file is never
// touched, so a failed write, a crash or an abandoned stream leaves it intact. An
// uncommitted stream removes its temporary file when destroyed.

#include "core/Stream.h"

#include <cstdio>
#include <string>

namespace qorv {

class AtomicFileStream : public Stream {
public:
    // Creates the temporary file beside FileSystem::diskPath(path). Check
    // valid(): false (logged) when the temporary file cannot be created.
    explicit AtomicFileStream(const char* path);
    // Discards the temporary file unless commit() succeeded.
    ~AtomicFileStream() override;

    // True while the temporary file is open and every write so far succeeded.
    bool valid() const override;
    // Nothing to read: returns 0.
    int64_t read(void* destination, int64_t n) override;
    // A short write marks the stream failed; commit() then refuses.
    int64_t write(const void* source, int64_t n) override;
    // The highest position written.
    int64_t length() const override;
    int64_t getPosition() const override;
    // Within [0, length()].
    bool setPosition(int64_t position) override;

    // Flushes, syncs to disk and renames the temporary file over the target.
    // False (logged) when anything failed; the target then keeps its previous
    // content and the temporary file is removed. Ends the stream either way.
    bool commit();
    // Abandons the write: closes and removes the temporary file.
    void discard();

    const std::string& targetPath() const { return mTarget; }
    const std::string& temporaryPath() const { return mTemporary; }

private:
    void fail(const char* what, int error);

    std::string mTarget;
    std::string mTemporary;
    FILE* mFile = nullptr;
    int64_t mLength = 0;
    bool mFailed = false;
};

// Replaces the file at path with size bytes (through AtomicFileStream).
// False (logged) on failure, with the previous file left as it was.
bool writeFileAtomic(const char* path, const void* data, uint64_t size);

}  // namespace qorv
