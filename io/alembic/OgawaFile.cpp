/*
 * Reads groups and data blocks of an Ogawa container by reference, with open checking the header
 * before any other read can work. References come from rootGroup and from the children readGroup
 * returns; isData tells which of the read methods takes them. File reads go through readAt, which
 * checks the range, and failures go through fail, which keeps the first message until the next
 * open.
 */
#include "io/alembic/OgawaFile.h"

#include "core/Stream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace qorv::abc {

namespace {
constexpr uint64_t kHeaderSize = 16;
}

// Returns false so that a caller can report and leave in one statement. A later failure does not
// replace the text of the first.
bool OgawaFile::fail(const char* what, uint64_t offset) {
    char text[160];
    std::snprintf(text, sizeof(text), "Ogawa: %s at offset %" PRIu64, what, offset);
    if (mError.empty())
        mError = text;
    return false;
}

bool OgawaFile::readAt(uint64_t offset, void* out, uint64_t count) {
    // Subtracting instead of adding keeps a huge offset or count from wrapping: with a length of
    // 100 and offset 10, count may be at most 90.
    if (offset > uint64_t(mLength) || count > uint64_t(mLength) - offset)
        return fail("read past the end of the file", offset);
    if (count == 0)
        return true;
    if (!mStream->setPosition(int64_t(offset)) || mStream->read(out, int64_t(count)) != int64_t(count))
        return fail("short read", offset);
    return true;
}

bool OgawaFile::open(Stream* stream) {
    mStream = nullptr;
    mError.clear();
    if (!stream || !stream->valid()) {
        mError = "Ogawa: no readable stream";
        return false;
    }
    // Set before the header is read because readAt uses both members; the failure paths below
    // reset mStream, so isOpen is false again.
    mStream = stream;
    mLength = stream->length();
    uint8_t header[kHeaderSize];
    if (mLength < int64_t(kHeaderSize) || !readAt(0, header, kHeaderSize) || std::memcmp(header, "Ogawa", 5) != 0) {
        mStream = nullptr;
        mError = "Ogawa: not an Ogawa file";
        return false;
    }
    mFrozen = header[5] == 0xFF;
    // The high byte comes first: 0 and 1 give version 1.
    mVersion = uint16_t(header[6] << 8 | header[7]);
    std::memcpy(&mRoot, header + 8, 8);
    // The root's 8-byte count must fit: in a file of 100 bytes the offset may run from 16 to 92.
    // The length check above keeps the subtraction from going below zero.
    if (isData(mRoot) || mRoot < kHeaderSize || mRoot > uint64_t(mLength) - 8) {
        fail("root group outside the file", mRoot);
        mStream = nullptr;
        return false;
    }
    return true;
}

bool OgawaFile::readGroup(uint64_t ref, std::vector<uint64_t>& children) {
    children.clear();
    if (!mStream)
        return fail("file not open", 0);
    if (isData(ref))
        return fail("data block where a group was expected", offsetOf(ref));
    if (ref == 0)
        return true;
    uint64_t count = 0;
    if (!readAt(ref, &count, 8))
        return false;
    // Each child takes 8 bytes, so a count larger than the rest of the file is damage,
    // and checking it first keeps the allocation within the file's size.
    if (count > (uint64_t(mLength) - ref - 8) / 8)
        return fail("group counts more children than the file holds", ref);
    children.resize(count);
    return readAt(ref + 8, children.data(), count * 8);
}

bool OgawaFile::dataSize(uint64_t ref, uint64_t& size) {
    size = 0;
    if (!mStream)
        return fail("file not open", 0);
    if (!isData(ref))
        return fail("group where a data block was expected", ref);
    const uint64_t offset = offsetOf(ref);
    if (offset == 0)
        return true;
    if (!readAt(offset, &size, 8))
        return false;
    if (size > uint64_t(mLength) - offset - 8) {
        size = 0;
        return fail("data block runs past the end of the file", offset);
    }
    return true;
}

bool OgawaFile::readData(uint64_t ref, std::vector<uint8_t>& out) {
    out.clear();
    uint64_t size = 0;
    if (!dataSize(ref, size))
        return false;
    out.resize(size);
    // For an empty block at offset 0 this asks for zero bytes at offset 8, which readAt accepts
    // without touching the stream.
    return readAt(offsetOf(ref) + 8, out.data(), size);
}

bool OgawaFile::readDataRange(uint64_t ref, uint64_t from, uint64_t count, void* out) {
    uint64_t size = 0;
    if (!dataSize(ref, size))
        return false;
    // Written without from + count, which could wrap; in a block of 10 bytes, from 4 allows a
    // count up to 6.
    if (from > size || count > size - from)
        return fail("read past the end of a data block", offsetOf(ref));
    return readAt(offsetOf(ref) + 8 + from, out, count);
}

}  // namespace qorv::abc
