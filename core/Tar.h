#pragma once

// Archives in the POSIX ustar layout over any Stream: writing entries (whole buffers,
// the rest of a stream, or data streamed through a TarStreamProxy) and unpacking an
// archive into a folder.
//
// Written entries are regular files with mode 0644, group "users" and the time the
// header was made; names are at most 99 bytes. An archive ends with two empty blocks
// (finish). One TAR object is used by one thread at a time.

#include <cstdint>

#include "core/Stream.h"

namespace qorv {

class TarStreamProxy;

class TAR {
public:
    static constexpr int64_t kBlockSize = 512;
    // The size field holds 11 octal digits.
    static constexpr uint64_t kMaxEntrySize = 077777777777ull;

    // One 512-byte header block, field by field as it is stored.
    struct Header {
        char name[100];
        char mode[8];
        char uid[8];
        char gid[8];
        char size[12];
        char mtime[12];
        char checksum[8];
        char typeFlag;
        char linkName[100];
        char magic[6];
        char version[2];
        char userName[32];
        char groupName[32];
        char devMajor[8];
        char devMinor[8];
        char prefix[155];
        char padding[12];

        // A regular-file header: mode 0644, mtime now, magic "ustar", group "users";
        // name, size and checksum empty.
        Header();

        // Stores name: up to 99 bytes in the name field; longer names are split at a '/'
        // into the prefix field (up to 155 bytes) and the name field. False (logged) for a
        // null or empty name and for a name that cannot be stored whole.
        bool setFileName(const char* name);
        // False (logged) when the size does not fit the field (kMaxEntrySize).
        bool setFileSize(uint64_t size);
        // Sum of all bytes with the checksum field counted as spaces; call last.
        void calcChecksum();
    };
    static_assert(sizeof(Header) == kBlockSize, "a header is one block");

    // Writes to output, which is not owned and must outlive the TAR.
    explicit TAR(Stream& output);
    virtual ~TAR();
    TAR(const TAR&) = delete;
    TAR& operator=(const TAR&) = delete;

    // Adds one entry holding count bytes of data. Ignored (false) while a file begun
    // with beginFile is open. False when the output refused bytes.
    bool addFile(const char* name, const void* data, uint64_t count);
    // The same with a NUL-terminated text.
    bool addFile(const char* name, const char* text);
    // Adds the rest of source (its position to its length), copied in 4 MiB chunks.
    // When the source delivers less than it announced, the entry is filled up with
    // NUL bytes so the archive stays well-formed, and false is returned (logged).
    bool addFile(const char* name, Stream& source);

    // Starts an entry whose data the caller writes through the returned proxy; then
    // call endFile and delete the proxy. Null while another file is open. The output
    // must be able to change position (endFile rewrites the header).
    TarStreamProxy* beginFile(const char* name);
    // Completes the open entry: its size is the furthest its data reached (through
    // the proxy, or written to the output directly). False when no file is open or
    // the header cannot be rewritten (logged).
    bool endFile(TarStreamProxy* proxy);

    // Writes NUL bytes until count reaches a multiple of 512.
    bool writePadding(uint64_t count);
    // Writes the two empty end blocks and flushes the output.
    bool finish();

    // Unpacks an archive into targetFolder (path variables in it are expanded; the
    // entry names never are). Regular-file entries are written below the target
    // (created when needed); entries of size 0, links, folders and other kinds are not
    // created, and entries whose name leaves the target ("..") are skipped. Nothing is
    // ever written through a symbolic link below the target. Headers are checked
    // against their checksum.
    // False at a damaged or cut-short header, at a file that cannot be written, and
    // when an entry's data was cut short (the file keeps what arrived).
    static bool unpack(const char* targetFolder, Stream& source);

    // Bounds of unpackStrict, checked from each header before anything of the entry
    // is written.
    struct StrictLimits {
        uint64_t maxEntries = 50000;   // headers of every kind
        uint64_t maxBytes = 4ull << 30;  // sum of the file sizes
        uint64_t maxPathBytes = 1024;  // a whole entry name
        uint64_t maxDepth = 32;        // folder levels of a name
    };
    // Unpacks an archive made of regular files and folders only, for data from outside
    // (downloaded payloads). targetFolder must not exist yet; it is created, and
    // removed again with everything below it when the archive is refused, so a failure
    // leaves nothing behind. Refused (false, logged): links, devices, FIFOs and other
    // kinds; an empty or absolute name or one with a ".." step; any bound exceeded;
    // damaged or cut-short headers and data. Files get mode 0644 and folders 0755
    // whatever the archive says. Long names of the PAX ("path") and GNU forms are
    // read; an archive may end without its end blocks.
    static bool unpackStrict(const char* targetFolder, Stream& source, const StrictLimits& limits);

private:
    bool writeBytes(const void* data, int64_t n);
    bool writeZeros(uint64_t n);

    Stream* mOutput;
    Header* mOpenHeader = nullptr;  // file begun with beginFile and not yet ended
    TarStreamProxy* mOpenProxy = nullptr;  // its proxy (owned by the caller)
    int64_t mOpenHeaderPosition = 0;
};

// The data of an entry begun with TAR::beginFile: writes go straight to the archive
// stream; positions are relative to the start of the entry's data and the length is
// the furthest written so far. Reads give nothing.
class TarStreamProxy : public Stream {
public:
    TarStreamProxy(Stream& archive, int64_t start);
    ~TarStreamProxy() override;

    bool valid() const override;
    int64_t read(void* destination, int64_t n) override;
    int64_t write(const void* source, int64_t n) override;
    void flush() override;
    int64_t length() const override;
    int64_t getPosition() const override;
    // False below 0 or beyond length.
    bool setPosition(int64_t position) override;

private:
    Stream* mArchive;
    int64_t mStart;
    int64_t mEnd = 0;
};

}  // namespace qorv
