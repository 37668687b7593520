#pragma once

// Small codecs used by the exporters, the content library and the scripting interface:
//  - gzip-compressed TAR archives ("tgz") of one file or a whole folder, and unpacking
//    them into a folder;
//  - the 12-bit LZW variant of the web viewer archive, which the viewer decodes with
//    the same rules (so the bit packing below is a stored format).
//
// All functions are static and keep no state between calls; any thread may call them.
// Failures are logged and reported as false or an empty result.

#include <cstdint>

#include "core/SmartReference.h"

namespace qorv {

class Stream;

class Compression {
public:
    // A C-heap block of encoded bytes; `size` of them are valid (the block may be larger).
    class Result : public SmartReferenceObject {
    public:
        // Allocates a block of `size` bytes (at least one), all of them counted as valid
        // until the producer sets size to what it wrote.
        explicit Result(uint64_t size);
        ~Result() override;
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;

        uint8_t* data = nullptr;
        uint64_t size = 0;
    };

    // ---- LZW ----
    //
    // Codes are 12 bits: 0..255 are the single bytes, new strings take 256 upwards and
    // the dictionary starts over right after code 4095 has been given. There are no
    // clear or end codes. Codes are packed two per three bytes, little-endian: the pair
    // (c0, c1) is the 24-bit value c0 + c1 * 4096; a last odd code takes two bytes
    // (c & 0xFF, c >> 8).

    // Encodes count bytes. An empty input gives a result of size 0. Never null.
    static SmartReference<Result> encodeLZW(const void* data, uint64_t count);
    // Decodes encodedSize bytes into output, which has room for expectedSize bytes.
    // True only when exactly expectedSize bytes were produced; never writes past
    // expectedSize. A bad code or a string that does not fit stops decoding (false).
    static bool decodeLZW(const uint8_t* encoded, uint8_t* output, uint64_t encodedSize,
                          uint64_t expectedSize);

    // ---- gzip-compressed TAR ----

    // Packs the file at sourcePath under its file name. The destination is replaced
    // only when the whole archive was written (an existing file survives a failure).
    static bool tgzFile(const char* sourcePath, const char* destinationPath);
    // Packs the rest of source (from its position to its end) as one entry.
    static bool tgzFile(const char* entryName, Stream& source, Stream& destination);
    // Packs every file below folder, named relative to it ("a.png", "maps/c.png").
    // Folders themselves get no entries. Files and folders are told apart by what they
    // are on disk; ".DS_Store" is left out. Same replacement rule as tgzFile.
    static bool tgzFolder(const char* folder, const char* destinationPath);
    // Writes nothing to destination when the folder cannot be packed.
    static bool tgzFolder(const char* folder, Stream& destination);
    // Inflates source and unpacks the archive into targetFolder (created when missing).
    // Works in bounded memory whatever the archive claims. False for an empty,
    // undecodable or truncated archive; entries already unpacked before a fault stay.
    static bool tgzUnpack(const char* targetFolder, Stream& source);
    // The strict form for archives from outside (TAR::unpackStrict): files and folders
    // only, targetFolder must not exist and is gone again after a failure. The sizes
    // of the files may sum to at most 20 × the compressed bytes left in source (but
    // always 16 MiB, and never over 4 GiB); the other bounds are TAR::StrictLimits'. The gzip checksum and size are
    // verified before success is reported.
    static bool tgzUnpackStrict(const char* targetFolder, Stream& source);
};

}  // namespace qorv
