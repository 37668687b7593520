#pragma once

// Writing blocks of the tagged block format (layout in Serializer.h).
//
// A WriteBlock collects one block in memory and writes it on commit(); a block that
// is never committed is lost. A WriteRawBlock writes a header whose size is patched
// on commit() after the owner has streamed the bytes itself (the stream must support
// positioning); WriteRawBlock::writeWhole writes a raw block in one call without
// positioning.
//
// Sizes are stored as 32 bits: a block whose data would reach 4 GiB is refused with
// an error, never written with a wrapped size.

#include "core/AutoBuffer.h"
#include "core/Serializer.h"

#include <string>
#include <type_traits>

namespace qorv {

class WriteBlock : public Serializer {
public:
    // An empty block; nothing is written yet. Label 0 makes a block that writes nothing.
    WriteBlock(FieldLabel label, Serializer& serializer);
    WriteBlock(const WriteBlock&) = delete;
    WriteBlock& operator=(const WriteBlock&) = delete;

    // Appends a field header. Callers pass the current dataLength as the offset and
    // then reserveData() the same size and fill it.
    void addField(const FieldHeader& header);
    // The same with the offset taken from dataLength.
    void addField(FieldLabel fieldLabel, uint32_t size) { addField(FieldHeader{fieldLabel, dataLength, size}); }
    // Grows the data by n bytes and returns them, valid until the next reserveData.
    // Null (logged) when the data would reach 4 GiB; the block then refuses to commit.
    uint8_t* reserveData(uint64_t n);

    // Typed fields: the value's in-memory bytes (bool one byte 0/1, numbers
    // little-endian, vec4 and matrix as their floats), count values back to back.
    template <class T>
        requires std::is_trivially_copyable_v<T>
    bool write(FieldLabel fieldLabel, const T* values, uint32_t count) {
        return writeBytes(fieldLabel, values, (uint64_t)sizeof(T) * count);
    }
    template <class T>
        requires std::is_trivially_copyable_v<T> && (!std::is_pointer_v<T>) && (!std::is_array_v<T>)
    bool write(FieldLabel fieldLabel, const T& value) {
        return writeBytes(fieldLabel, &value, sizeof(T));
    }
    // String fields: each string as a u32 length and its bytes.
    bool write(FieldLabel fieldLabel, const std::string* strings, uint32_t count);
    bool write(FieldLabel fieldLabel, const std::string& text) { return write(fieldLabel, &text, 1); }
    bool write(FieldLabel fieldLabel, const char* text) { return write(fieldLabel, std::string(text ? text : "")); }

    // Writes the block (header, field headers, data) and flushes unless noFlush is
    // set. Label 0, or a second commit, writes nothing and returns true. False
    // (logged) for a block that grew too large or a stream that refused bytes.
    bool commit();

    // Writes a complete block in one go, then flushes unless noFlush is set.
    static bool writeExplicit(Serializer& serializer, FieldLabel label, const FieldHeader* fieldHeaders,
                              uint32_t fieldCount, const void* data, uint64_t dataSize);

    // FNV-1 hash of the data bytes so far; kHashBase when there are none.
    uint64_t debugHash() const;

    FieldLabel label;
    uint32_t fieldCount = 0;
    AutoBuffer<16, FieldHeader> fieldHeaders;
    uint32_t dataLength = 0;
    AutoBuffer<256, char> data;

private:
    bool writeBytes(FieldLabel fieldLabel, const void* bytes, uint64_t size);
    void reset();

    bool mTooLarge = false;
};

class WriteRawBlock : public Serializer {
public:
    // Records the stream position and writes a placeholder header {label, 0, 0xFFFFFFFF}.
    // The owner then writes the raw bytes to serializer.stream.
    WriteRawBlock(FieldLabel label, Serializer& serializer);
    WriteRawBlock(const WriteRawBlock&) = delete;
    WriteRawBlock& operator=(const WriteRawBlock&) = delete;

    // Patches the header with the number of bytes written since, returns to the end
    // and flushes unless noFlush is set. A second commit does nothing. False (logged)
    // when 4 GiB or more were written (the placeholder stays) or positioning fails.
    bool commit();

    // Flushes, writes the header {label, 0, size}, flushes again, then hands the bytes
    // to the stream's writeAndFlush, which stores the chunk id in *chunkId (0 for
    // streams that do not share chunks). False (logged, nothing written) for 4 GiB or
    // more, or when the stream refused bytes.
    static bool writeWhole(FieldLabel label, Serializer& serializer, const void* data, uint64_t size,
                           uint64_t* chunkId = nullptr);

    int64_t headerPosition = 0;
    BlockHeader header;

private:
    bool mCommitted = false;
};

}  // namespace qorv
