/*
 * Loads a block into memory and looks up its fields by label. The ReadBlock constructor does all
 * the stream reading and records how many field headers and data bytes really arrived; lookups
 * afterwards rely on those counts, not on the sizes the header claims. ReadRawBlock loads no data:
 * it checks the claimed size and leaves the stream at the first data byte. Constructing either one
 * moves the stream it shares with its parent.
 */
#include "core/SerializerRead.h"

#include "core/Log.h"
#include "core/Stream.h"

namespace qorv {

// ---- ReadBlock ----

ReadBlock::ReadBlock(FieldLabel label, Serializer& serializer) : Serializer(BlockOf{serializer}) {
    BlockHeader found;
    if (!findBlock(label, found))
        return;
    mFound = true;
    header = found;

    // Sizes come from the stream and are untrusted: never allocate more than the
    // bytes that are actually left.
    uint64_t left = (uint64_t)bytesLeft();
    uint64_t wantedHeaders = (uint64_t)header.fieldCount * sizeof(FieldHeader);
    uint32_t fields = header.fieldCount;
    // Only whole headers count: a claim of 10 with 40 bytes left is cut to 2.
    if (wantedHeaders > left)
        fields = (uint32_t)(left / sizeof(FieldHeader));
    if (fields > fieldHeaders.size)
        fieldHeaders.resize(fields, false);
    if (fields) {
        int64_t got = stream->read(fieldHeaders.data, (int64_t)fields * (int64_t)sizeof(FieldHeader));
        mFieldsHeld = got > 0 ? (uint32_t)(got / (int64_t)sizeof(FieldHeader)) : 0;
    }

    // The data starts after the last field header, so its position is only reached when every
    // header was read.
    if (mFieldsHeld == header.fieldCount) {
        left = (uint64_t)bytesLeft();
        uint32_t bytes = header.dataSize;
        if (bytes > left)
            bytes = (uint32_t)left;
        if (bytes > data.size)
            data.resize(bytes, false);
        if (bytes) {
            int64_t got = stream->read(data.data, bytes);
            mDataHeld = got > 0 ? (uint32_t)got : 0;
        }
    }

    // A truncated block still counts as found, and fields lying wholly within the held bytes stay
    // readable.
    if (mFieldsHeld != header.fieldCount || mDataHeld != header.dataSize) {
        mTruncated = true;
        Log::error("ReadBlock - block '%s' is truncated: %u of %u field headers and %u of %u data bytes could be read",
                   FieldLabel(header.label).toPrintable().c_str(), mFieldsHeld, header.fieldCount, mDataHeld,
                   header.dataSize);
    }
}

// The first field with the label wins. An absent field gives null silently, while one outside the
// data also logs an error.
const Serializer::FieldHeader* ReadBlock::findField(FieldLabel fieldLabel) const {
    for (uint32_t i = 0; i < mFieldsHeld; ++i) {
        const FieldHeader& field = fieldHeaders.data[i];
        if (field.label != fieldLabel)
            continue;
        // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 plus size 0x20 would
        // give 0x10 and pass.
        if ((uint64_t)field.offset + field.size > mDataHeld) {
            Log::error("ReadBlock - field '%s' of block '%s' lies outside the block's %u data bytes (offset %u, size %u)",
                       fieldLabel.toPrintable().c_str(), FieldLabel(header.label).toPrintable().c_str(), mDataHeld,
                       field.offset, field.size);
            return nullptr;
        }
        return &field;
    }
    return nullptr;
}

bool ReadBlock::read(FieldLabel fieldLabel, std::string* destination, uint32_t count) const {
    const FieldHeader* field = findField(fieldLabel);
    if (!field)
        return false;
    uint32_t decoded = 0;
    // The decoder may run to the end of the held data, beyond this field, so the size check below
    // is what ties the result to the field.
    uint64_t consumed = Serializable<std::string>::read(reinterpret_cast<const uint8_t*>(data.data) + field->offset,
                                                        mDataHeld - (uint64_t)field->offset, destination, count,
                                                        decoded);
    // Asking for one string from a field holding "ab" and "c" consumes 6 of its 11 bytes and
    // fails. Strings decoded before a failure stay assigned in destination.
    if (decoded != count || consumed != field->size) {
        readSizeError(consumed, *field);
        return false;
    }
    return true;
}

void ReadBlock::readSizeError(uint64_t requestedBytes, const FieldHeader& field) const {
    unsigned requested = requestedBytes > UINT32_MAX ? UINT32_MAX : (unsigned)requestedBytes;
    Log::error("ReadBlock read size error, field '%s' expected %u bytes, read %u. Check that this is a valid file, "
               "and that types are not mis-matched.",
               FieldLabel(field.label).toPrintable().c_str(), field.size, requested);
}

// ---- ReadRawBlock ----

ReadRawBlock::ReadRawBlock(FieldLabel label, Serializer& serializer) : Serializer(BlockOf{serializer}) {
    BlockHeader header;
    if (!findBlock(label, header))
        return;
    const std::string name = FieldLabel(header.label).toPrintable();
    // A block written with fields can be read raw as well: its field headers are skipped, 32 bytes
    // for two fields, to reach the data.
    if (header.fieldCount != 0) {
        uint64_t skip = (uint64_t)header.fieldCount * sizeof(FieldHeader);
        if (skip > (uint64_t)bytesLeft() || !stream->seek((int64_t)skip)) {
            Log::error("ReadRawBlock - block '%s' is truncated", name.c_str());
            return;
        }
    }
    // found is set only after this check, so a reported size was available in the stream at that
    // moment.
    if (header.dataSize > (uint64_t)bytesLeft()) {
        Log::error("ReadRawBlock - block '%s' claims %u bytes but the stream has %lld left", name.c_str(),
                   header.dataSize, (long long)bytesLeft());
        return;
    }
    found = true;
    size = header.dataSize;
}

}  // namespace qorv
