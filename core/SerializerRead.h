#pragma once

// Reading blocks of the tagged block format (layout in Serializer.h).
//
// A ReadBlock finds its block by scanning forward, loads it whole, and answers field
// requests by label in any order. What a block claims about itself is untrusted:
// nothing larger than the bytes left in the stream is allocated, a truncated block
// keeps only what was actually read (and says so in the log), and no lookup ever
// reads outside the data held.

#include "core/AutoBuffer.h"
#include "core/Serializer.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace qorv {

class ReadBlock : public Serializer {
public:
    // Finds the next block with this label (0: the next block) and loads it. When it
    // is not found the block is empty and every read returns false. Either way the
    // stream has moved past what was scanned.
    ReadBlock(FieldLabel label, Serializer& serializer);
    ReadBlock(const ReadBlock&) = delete;
    ReadBlock& operator=(const ReadBlock&) = delete;

    // Whether the block was found (it may still have been truncated).
    bool found() const { return mFound; }
    // Whether the stream ended inside the block.
    bool truncated() const { return mTruncated; }

    // Copies count values of the first field with this label into destination.
    // Absent field: false, no message, destination untouched. A field of another
    // size than count values: the size error is logged, false returned and the
    // destination left untouched. A field cut short by the end of the block's data
    // (a truncated stream) is refused the same way, without the size message.
    template <class T>
        requires std::is_trivially_copyable_v<T>
    bool read(FieldLabel fieldLabel, T* destination, uint32_t count = 1) const {
        const FieldHeader* field = findField(fieldLabel);
        if (!field)
            return false;
        uint64_t requested = (uint64_t)sizeof(T) * count;
        // A field of another size is not this value: leave the destination as it was
        // rather than fill part of it with bytes of some other type.
        if (field->size != requested) {
            readSizeError(requested, *field);
            return false;
        }
        // A field cut short by the end of the data held is refused whole as well.
        if (copyableBytes(*field, requested) != requested)
            return false;
        const char* source = data.data + field->offset;
        if constexpr (std::is_same_v<T, bool>) {
            for (uint64_t i = 0; i < requested; ++i)
                destination[i] = source[i] != 0;
        } else if (requested) {
            std::memcpy(static_cast<void*>(destination), source, requested);
        }
        return true;
    }
    // Strings: count records of a u32 length and its bytes. Decoding stops at the end
    // of the data; a field whose records do not add up to its size is a size error.
    bool read(FieldLabel fieldLabel, std::string* destination, uint32_t count = 1) const;

    // Logs the size error for a field read with the wrong size or type.
    void readSizeError(uint64_t requestedBytes, const FieldHeader& field) const;

    // The differences of two loaded blocks as text; empty when nothing changed.
    static std::string compare(const ReadBlock& a, const ReadBlock& b, bool verbose);
    // A field's bytes as text: a stored string, floats, integers or bytes.
    static std::string dataToString(const void* bytes, uint64_t length);

    // The first field with this label that lies within the data held, or null.
    const FieldHeader* findField(FieldLabel fieldLabel) const;

    BlockHeader header;                       // as read from the stream
    AutoBuffer<16, FieldHeader> fieldHeaders; // fieldsHeld() of them are valid
    AutoBuffer<256, char> data;               // dataHeld() bytes are valid

    uint32_t fieldsHeld() const { return mFieldsHeld; }
    uint32_t dataHeld() const { return mDataHeld; }

private:
    // Bytes a read may copy from a field: the request, cut at the end of the data held.
    uint64_t copyableBytes(const FieldHeader& field, uint64_t requested) const {
        uint64_t available = mDataHeld - (uint64_t)field.offset;
        return requested < available ? requested : available;
    }

    uint32_t mFieldsHeld = 0;
    uint32_t mDataHeld = 0;
    bool mFound = false;
    bool mTruncated = false;
};

class ReadRawBlock : public Serializer {
public:
    // Finds the next raw block with this label. When found, the stream stands at its
    // first byte and the owner reads `size` bytes itself. A block that claims more
    // bytes than the stream has left is reported and not found.
    ReadRawBlock(FieldLabel label, Serializer& serializer);
    ReadRawBlock(const ReadRawBlock&) = delete;
    ReadRawBlock& operator=(const ReadRawBlock&) = delete;

    bool found = false;
    uint64_t size = 0;
};

}  // namespace qorv
