#pragma once

// The Ogawa container: a 16-byte header ("Ogawa", a frozen flag, a 16-bit version and
// the offset of the root group), then groups (a u64 count and that many u64
// references) and data blocks (a u64 size and that many bytes). A reference with its
// top bit set names a data block, otherwise a group; offset 0 is an empty one.
//
// Every offset and size is checked in 64 bits against the file's length before it is
// read or allocated, so a damaged file gives an error, never a read past its end or an
// allocation larger than the file. Main thread only, like the stream it reads.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
class Stream;
}

namespace qorv::abc {

class OgawaFile {
public:
    static constexpr uint64_t kDataBit = 1ull << 63;

    static bool isData(uint64_t ref) { return (ref & kDataBit) != 0; }
    static uint64_t offsetOf(uint64_t ref) { return ref & ~kDataBit; }

    // Reads and checks the header. The stream is not owned and must stay open and
    // alive for as long as this object reads from it. False with error() set when the
    // stream is not an Ogawa file or its root group lies outside it.
    bool open(Stream* stream);
    bool isOpen() const { return mStream != nullptr; }
    // Empty while open and nothing failed; the first failure's text otherwise.
    const std::string& error() const { return mError; }

    uint64_t rootGroup() const { return mRoot; }
    uint16_t version() const { return mVersion; }
    bool frozen() const { return mFrozen; }
    int64_t length() const { return mLength; }

    // The references of the group at a reference (a data reference is refused).
    // Offset 0 gives an empty group. False when the group or its count runs past the
    // end of the file.
    bool readGroup(uint64_t ref, std::vector<uint64_t>& children);
    // The size of the data block a reference names; offset 0 is an empty block.
    bool dataSize(uint64_t ref, uint64_t& size);
    // The whole data block, or its bytes [from, from + count) when count is given.
    bool readData(uint64_t ref, std::vector<uint8_t>& out);
    bool readDataRange(uint64_t ref, uint64_t from, uint64_t count, void* out);

private:
    bool fail(const char* what, uint64_t offset);
    bool readAt(uint64_t offset, void* out, uint64_t count);

    Stream* mStream = nullptr;
    int64_t mLength = 0;
    uint64_t mRoot = 0;
    uint16_t mVersion = 0;
    bool mFrozen = false;
    std::string mError;
};

}  // namespace qorv::abc
