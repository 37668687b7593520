// gzip-compressed TAR archives of Compression (the LZW codec is in LZW.cpp).

#include "core/Compression.h"

#include "core/AtomicFile.h"
#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/GZIP.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Tar.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <zlib.h>

namespace qorv {

namespace {

// Archives are assembled in memory and compressed in one pass; the buffer starts
// large and grows in large steps so that big assets reallocate rarely.
constexpr int64_t kArchiveCapacity = 16ll << 20;
constexpr int64_t kFileArchiveGrowStep = 16ll << 20;
constexpr int64_t kFolderArchiveGrowStep = 64ll << 20;
constexpr int kDefaultLevel = -1;  // zlib's default

const char* const kCompressionInflateFailed = "gzip inflate could not complete (file may be corrupt or truncated)";

bool compressArchive(const MemoryWriteStream& archive, Stream& destination) {
    GZIP gzip(destination, kDefaultLevel);
    MemoryReadStream input(archive.data, archive.length());
    if (!gzip.write(input))
        return false;
    return gzip.finalize();
}

// Inflates a gzip member while it is read, so that unpacking needs a fixed amount of
// memory whatever the archive inflates to. Reads only forward.
class InflatingReader : public Stream {
public:
    explicit InflatingReader(Stream& source) : mSource(&source) {
        mReady = inflateInit2(&mZ, 15 + 16) == Z_OK;  // 15-bit window, gzip wrapper only
        if (!mReady)
            Log::error("Compression::tgzUnpack - cannot start inflating");
    }
    ~InflatingReader() override {
        if (mReady)
            inflateEnd(&mZ);
    }

    // True when the member was damaged or cut short (already logged).
    bool failed() const { return mFailed || !mReady; }
    // True once the whole member has been inflated and its checksum verified.
    bool complete() const { return mEnded; }

    // Inflates and drops whatever is left, which verifies the member's checksum.
    void drain() {
        while (fill())
            mOutBegin = mOutEnd;
    }

    bool valid() const override { return !failed(); }
    int64_t read(void* destination, int64_t n) override {
        int64_t total = 0;
        while (total < n && fill()) {
            const int64_t piece = std::min<int64_t>(n - total, (int64_t)(mOutEnd - mOutBegin));
            std::memcpy((uint8_t*)destination + total, mOut + mOutBegin, (size_t)piece);
            mOutBegin += (size_t)piece;
            total += piece;
        }
        mPosition += total;
        return total;
    }
    int64_t write(const void*, int64_t) override { return 0; }
    int64_t length() const override { return mPosition + (int64_t)(mOutEnd - mOutBegin); }
    int64_t getPosition() const override { return mPosition; }
    bool setPosition(int64_t position) override { return position == mPosition; }
    bool reachedEnd() const override {
        // Answering needs a look ahead: inflate the next piece if none is waiting.
        return !const_cast<InflatingReader*>(this)->fill();
    }

private:
    // Makes sure inflated bytes are waiting; false when there are no more.
    bool fill() {
        while (mOutBegin == mOutEnd) {
            if (mEnded || failed())
                return false;
            // zlib may hold output back when the last call filled the buffer; that
            // comes out of the next call without new input.
            if (mZ.avail_in == 0 && !mOutputPending) {
                const int64_t got = mSource->reachedEnd() ? 0 : mSource->read(mIn, sizeof(mIn));
                if (got <= 0)
                    return fail();
                mZ.next_in = mIn;
                mZ.avail_in = (uInt)got;
            }
            mZ.next_out = mOut;
            mZ.avail_out = sizeof(mOut);
            const int ret = inflate(&mZ, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
                return fail();
            mOutBegin = 0;
            mOutEnd = sizeof(mOut) - mZ.avail_out;
            mOutputPending = mZ.avail_out == 0;
            if (ret == Z_STREAM_END)
                mEnded = true;
        }
        return true;
    }

    bool fail() {
        if (!mFailed)
            Log::error("%s", kCompressionInflateFailed);
        mFailed = true;
        return false;
    }

    Stream* mSource;
    z_stream mZ{};
    bool mReady = false;
    bool mEnded = false;
    bool mFailed = false;
    bool mOutputPending = false;
    int64_t mPosition = 0;
    size_t mOutBegin = 0;
    size_t mOutEnd = 0;
    uint8_t mIn[16384];
    uint8_t mOut[32768];
};

// Adds the files below a folder, named relative to the packed folder.
class TarRecurse {
public:
    explicit TarRecurse(TAR& tar) : mTar(tar) {}

    // folder is a path on disk (variables already expanded); prefix is the archive
    // name of that folder ("" for the packed folder itself, else ending in "/").
    bool addFolder(const std::string& folder, const std::string& prefix) {
        struct stat folderStat;
        if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
            Log::error("Compression::tgzFolder - \"%s\" is not a folder", folder.c_str());
            return false;
        }
        return addEntries(folder, prefix, folderStat);
    }

private:
    bool addEntries(const std::string& folder, const std::string& prefix, const struct stat& folderStat) {
        // Folder links can form loops; a folder already open further up is skipped.
        for (const auto& id : mOpenFolders) {
            if (id.first == folderStat.st_dev && id.second == folderStat.st_ino) {
                Log::warning("Compression::tgzFolder - skipped \"%s\": it links back to a folder above it",
                             folder.c_str());
                return true;
            }
        }
        std::vector<std::string> entries;
        {
            FileSystem::LiteralPathScope literal;
            if (!FileSystem::listDirectory(entries, folder.c_str(), FileType::ANY)) {
                Log::error("Compression::tgzFolder - cannot read the folder \"%s\"", folder.c_str());
                return false;
            }
        }
        mOpenFolders.emplace_back(folderStat.st_dev, folderStat.st_ino);
        bool ok = true;
        for (const std::string& path : entries) {
            const std::string name = prefix + path.substr(path.find_last_of('/') + 1);
            struct stat st;
            if (::stat(path.c_str(), &st) != 0) {
                Log::warning("Compression::tgzFolder - skipped \"%s\": %s", path.c_str(), std::strerror(errno));
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                if (!addEntries(path, name + "/", st)) {
                    ok = false;
                    break;
                }
            } else if (S_ISREG(st.st_mode)) {
                FileStream file;
                {
                    FileSystem::LiteralPathScope literal;
                    file.open(path.c_str(), FileStream::Read);
                }
                if (!file.valid()) {
                    Log::warning("Compression::tgzFolder - skipped \"%s\": cannot be opened", path.c_str());
                    continue;
                }
                if (!mTar.addFile(name.c_str(), file)) {
                    ok = false;
                    break;
                }
            }
            // Devices, pipes and sockets hold no file data to pack.
        }
        mOpenFolders.pop_back();
        return ok;
    }

    TAR& mTar;
    std::vector<std::pair<dev_t, ino_t>> mOpenFolders;
};

}  // namespace

bool Compression::tgzFile(const char* sourcePath, const char* destinationPath) {
    FileStream source(sourcePath, FileStream::Read);
    if (!source.valid()) {
        Log::error("Compression::tgzFile - cannot open \"%s\"", sourcePath ? sourcePath : "(null)");
        return false;
    }
    if (!destinationPath || !*destinationPath) {
        Log::error("Compression::tgzFile - no destination path");
        return false;
    }
    AtomicFileStream destination(destinationPath);
    if (!destination.valid())
        return false;
    const std::string name = FileSystem::removeDirectory(sourcePath);
    return tgzFile(name.c_str(), source, destination) && destination.commit();
}

bool Compression::tgzFile(const char* entryName, Stream& source, Stream& destination) {
    if (!source.valid()) {
        Log::error("Compression::tgzFile - the source stream is not open");
        return false;
    }
    if (!entryName || !destination.valid()) {
        Log::error("Compression::tgzFile - %s", entryName ? "the destination stream is not open" : "no entry name");
        return false;
    }
    MemoryWriteStream archive(kArchiveCapacity, kFileArchiveGrowStep);
    TAR tar(archive);
    if (!tar.addFile(entryName, source) || !tar.finish())
        return false;
    return compressArchive(archive, destination);
}

bool Compression::tgzFolder(const char* folder, const char* destinationPath) {
    if (!folder || !destinationPath || !*destinationPath) {
        Log::error("Compression::tgzFolder - %s", folder ? "no destination path" : "no folder");
        return false;
    }
    AtomicFileStream destination(destinationPath);
    if (!destination.valid())
        return false;
    return tgzFolder(folder, destination) && destination.commit();
}

bool Compression::tgzFolder(const char* folder, Stream& destination) {
    if (!folder || !destination.valid()) {
        Log::error("Compression::tgzFolder - %s", folder ? "the destination stream is not open" : "no folder");
        return false;
    }
    std::string base(folder);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    FileSystem::expandPathVariables(base);

    MemoryWriteStream archive(kArchiveCapacity, kFolderArchiveGrowStep);
    TAR tar(archive);
    TarRecurse recurse(tar);
    if (!recurse.addFolder(base, ""))
        return false;
    if (!tar.finish())
        return false;
    return compressArchive(archive, destination);
}

bool Compression::tgzUnpack(const char* targetFolder, Stream& source) {
    if (!targetFolder || !source.valid()) {
        Log::error("Compression::tgzUnpack - %s", targetFolder ? "the source stream is not open" : "no target folder");
        return false;
    }
    InflatingReader archive(source);
    if (archive.reachedEnd()) {
        if (!archive.failed())
            Log::error("Compression::tgzUnpack - the archive is empty");
        return false;
    }
    if (!TAR::unpack(targetFolder, archive))
        return false;
    // Damage after the archive's end marker still means a damaged download.
    archive.drain();
    return !archive.failed() && archive.complete();
}

bool Compression::tgzUnpackStrict(const char* targetFolder, Stream& source) {
    if (!targetFolder || !*targetFolder || !source.valid()) {
        Log::error("Compression::tgzUnpackStrict - %s",
                   source.valid() ? "no target folder" : "the source stream is not open");
        return false;
    }
    // Real payloads inflate to a few times their size; far more is a bomb. Small
    // archives of text inflate far more than twenty times, so a floor keeps them.
    constexpr uint64_t kStrictRatio = 20;
    constexpr uint64_t kStrictFloorBytes = 16ull << 20;
    constexpr uint64_t kStrictMaxBytes = 4ull << 30;
    const int64_t compressed = std::max<int64_t>(0, source.length() - source.getPosition());
    TAR::StrictLimits limits;
    limits.maxBytes = std::min<uint64_t>(
        kStrictMaxBytes, std::max<uint64_t>(kStrictFloorBytes, (uint64_t)compressed * kStrictRatio));

    InflatingReader archive(source);
    if (archive.reachedEnd()) {
        if (!archive.failed())
            Log::error("Compression::tgzUnpackStrict - the archive is empty");
        return false;
    }
    if (!TAR::unpackStrict(targetFolder, archive, limits))
        return false;
    archive.drain();
    if (!archive.failed() && archive.complete())
        return true;
    Log::error("Compression::tgzUnpackStrict - the archive is damaged after its last entry");
    std::string target(targetFolder);
    FileSystem::expandPathVariables(target);
    FileSystem::LiteralPathScope literal;
    FileSystem::deleteFolder(target.c_str());
    return false;
}

}  // namespace qorv
