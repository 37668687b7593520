/*
 * Turns labelled values into blocks on a stream. WriteBlock gathers field headers and data in two
 * growing buffers; each write adds a header whose offset is the current dataLength, then extends
 * the data, and commit sends the block header, field headers and data in that order. Once
 * mTooLarge is set, the block takes no more data and commit refuses it. WriteRawBlock buffers
 * nothing: it notes its position, writes a provisional header and computes the real size from the
 * stream position at commit. The static functions write a finished block in one call.
 */
#include "core/SerializerWrite.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <cstring>

namespace qorv {

namespace {

// The largest size a 32-bit field can hold, 4 GiB - 1.
constexpr uint64_t kMaxBlockData = 0xFFFFFFFFull;
constexpr uint32_t kRawPlaceholderSize = 0xFFFFFFFFu;
// Spare room added when the data outgrows its buffer, so that a run of small fields does not
// resize each time: reaching 300 bytes in a 256-byte buffer makes it 300 + 2048 = 2348.
constexpr uint32_t kDataSlack = 2048;

// A short write counts as failure. Size 0 succeeds without touching the stream, so bytes may then
// be null.
bool writeAll(Stream& stream, const void* bytes, uint64_t size) {
    if (size == 0)
        return true;
    return stream.write(bytes, (int64_t)size) == (int64_t)size;
}

}  // namespace

// ---- WriteBlock ----

WriteBlock::WriteBlock(FieldLabel label_, Serializer& serializer) : Serializer(BlockOf{serializer}), label(label_) {}

void WriteBlock::addField(const FieldHeader& header) {
    // Checked before the increment, which would otherwise wrap the count to 0. Marking the block
    // makes the following reserveData fail and commit refuse.
    if (fieldCount == UINT32_MAX) {
        Log::error("WriteBlock::addField - too many fields in block '%s'", label.toString().c_str());
        mTooLarge = true;
        return;
    }
    if (fieldCount == fieldHeaders.size) {
        // Computed in 64 bits so that adding 16 near the limit is clamped instead of wrapping to a
        // tiny buffer.
        uint64_t grown = (uint64_t)fieldHeaders.size + 16;
        fieldHeaders.resize(grown > UINT32_MAX ? UINT32_MAX : (uint32_t)grown, true);
    }
    fieldHeaders.data[fieldCount++] = header;
}

uint8_t* WriteBlock::reserveData(uint64_t n) {
    // Comparing n with the room left avoids the sum dataLength + n, which could overflow;
    // dataLength never exceeds the limit, so the subtraction cannot go below 0. The error is
    // logged on the first refusal only.
    if (mTooLarge || n > kMaxBlockData - dataLength) {
        if (!mTooLarge)
            Log::error("WriteBlock::reserveData - block '%s' would reach 4 GiB (%u + %llu bytes)",
                       label.toString().c_str(), dataLength, (unsigned long long)n);
        mTooLarge = true;
        return nullptr;
    }
    uint32_t start = dataLength;
    dataLength += (uint32_t)n;
    if (dataLength > data.size) {
        if (dataLength <= 255) {
            data.resize(256, true);
        } else {
            uint64_t grown = (uint64_t)dataLength + kDataSlack;
            data.resize(grown > kMaxBlockData ? (uint32_t)kMaxBlockData : (uint32_t)grown, true);
        }
    }
    // The pointer is formed after any resize, because growing may move the buffer; start still
    // holds the old length.
    return reinterpret_cast<uint8_t*>(data.data) + start;
}

bool WriteBlock::writeBytes(FieldLabel fieldLabel, const void* bytes, uint64_t size) {
    // Checked ahead of addField so that a refused value leaves no field header without data behind
    // it.
    if (mTooLarge || size > kMaxBlockData - dataLength) {
        reserveData(size);  // reports and marks the block
        return false;
    }
    // The header must come before reserveData, which advances dataLength. With 5 bytes stored, an
    // 8-byte value gets offset 5 and dataLength becomes 13.
    addField(FieldHeader{fieldLabel, dataLength, (uint32_t)size});
    uint8_t* dst = reserveData(size);
    // The size was checked above, so null here means that addField ran out of field numbers.
    if (!dst)
        return false;
    if (size)
        std::memcpy(dst, bytes, size);
    return true;
}

bool WriteBlock::write(FieldLabel fieldLabel, const std::string* strings, uint32_t count) {
    // The size includes a 4-byte length per string: "a" and "bcd" need 5 + 7 = 12 bytes. It must
    // match what Serializable writes below, since only that much is reserved.
    uint64_t size = Serializable<std::string>::size(strings, count);
    if (mTooLarge || size > kMaxBlockData - dataLength) {
        reserveData(size);
        return false;
    }
    addField(FieldHeader{fieldLabel, dataLength, (uint32_t)size});
    uint8_t* dst = reserveData(size);
    if (!dst)
        return false;
    Serializable<std::string>::write(dst, strings, count);
    return true;
}

// Passes false to resize because the old contents are no longer needed. mTooLarge is left as it
// is, so an oversized block goes on refusing data.
void WriteBlock::reset() {
    fieldHeaders.resize(16, false);
    data.resize(256, false);
    fieldCount = 0;
    dataLength = 0;
}

// Every path past the first check clears the label, so a second call returns true even after a
// failure; the first result is the one to keep. The name is copied beforehand for the messages.
bool WriteBlock::commit() {
    if (label == 0)
        return true;
    const std::string name = label.toString();
    if (mTooLarge) {
        Log::error("WriteBlock::commit - block '%s' is too large to store (4 GiB or more); not written",
                   name.c_str());
        reset();
        label = FieldLabel();
        return false;
    }
    if (!stream) {
        Log::error("WriteBlock::commit - no stream for block '%s'", name.c_str());
        label = FieldLabel();
        return false;
    }
    BlockHeader header{label, fieldCount, dataLength};
    bool ok = writeAll(*stream, &header, sizeof header);
    // The data follows the header whatever the field count: the header announces it,
    // so leaving it out would make readers swallow the next block.
    if (fieldCount != 0 || dataLength != 0) {
        // ok comes last, so the remaining parts are still sent after a refusal and the failure is
        // remembered.
        ok = writeAll(*stream, fieldHeaders.data, (uint64_t)fieldCount * sizeof(FieldHeader)) && ok;
        ok = writeAll(*stream, data.data, dataLength) && ok;
        reset();
    }
    if (!noFlush)
        stream->flush();
    label = FieldLabel();
    if (!ok)
        Log::error("WriteBlock::commit - the stream refused bytes of block '%s'", name.c_str());
    return ok;
}

// The field headers are written as given, so the caller must supply offsets and sizes that fit the
// data. Either pointer may be null when its count or size is 0.
bool WriteBlock::writeExplicit(Serializer& serializer, FieldLabel label, const FieldHeader* fieldHeaders,
                               uint32_t fieldCount, const void* data, uint64_t dataSize) {
    const std::string name = label.toString();
    if (dataSize > kMaxBlockData) {
        Log::error("WriteBlock::writeExplicit - block '%s' is too large to store (%llu bytes); not written",
                   name.c_str(), (unsigned long long)dataSize);
        return false;
    }
    if (!serializer.stream) {
        Log::error("WriteBlock::writeExplicit - no stream for block '%s'", name.c_str());
        return false;
    }
    Stream& stream = *serializer.stream;
    BlockHeader header{label, fieldCount, (uint32_t)dataSize};
    bool ok = writeAll(stream, &header, sizeof header);
    ok = writeAll(stream, fieldHeaders, (uint64_t)fieldCount * sizeof(FieldHeader)) && ok;
    ok = writeAll(stream, data, dataSize) && ok;
    if (!serializer.noFlush)
        stream.flush();
    if (!ok)
        Log::error("WriteBlock::writeExplicit - the stream refused bytes of block '%s'", name.c_str());
    return ok;
}

// Covers the values only: the same bytes under other labels or field boundaries hash alike, and
// after a commit the data counts as empty.
uint64_t WriteBlock::debugHash() const {
    return hash64(data.data, dataLength);
}

// ---- WriteRawBlock ----

WriteRawBlock::WriteRawBlock(FieldLabel label, Serializer& serializer) : Serializer(BlockOf{serializer}) {
    header = BlockHeader{label, 0, kRawPlaceholderSize};
    if (!stream) {
        Log::error("WriteRawBlock - no stream for block '%s'", label.toString().c_str());
        return;
    }
    // Taken before the header is written, because commit returns here to overwrite it.
    headerPosition = stream->getPosition();
    if (!writeAll(*stream, &header, sizeof header))
        Log::error("WriteRawBlock - the stream refused the header of block '%s'", label.toString().c_str());
}

bool WriteRawBlock::commit() {
    if (mCommitted)
        return true;
    // Set before the work, so a failed commit is not retried and a later call returns true.
    mCommitted = true;
    const std::string name = FieldLabel(header.label).toString();
    if (!stream) {
        Log::error("WriteRawBlock::commit - no stream for block '%s'", name.c_str());
        return false;
    }
    int64_t end = stream->getPosition();
    // The size is the distance from the header's end to the current position: a header at 100 and
    // an end at 126 give 126 - 100 - 16 = 10. The stream must therefore stand behind the last raw
    // byte; a position before the header's end gives a negative size, refused below.
    int64_t size = end - headerPosition - (int64_t)sizeof(BlockHeader);
    if (size < 0 || (uint64_t)size > kMaxBlockData) {
        Log::error("WriteRawBlock::commit - block '%s' holds %lld bytes, which cannot be stored (limit 4 GiB - 1)",
                   name.c_str(), (long long)size);
        return false;
    }
    header.dataSize = (uint32_t)size;
    if (!stream->setPosition(headerPosition)) {
        Log::error("WriteRawBlock::commit - cannot return to the header of block '%s'", name.c_str());
        return false;
    }
    bool ok = writeAll(*stream, &header, sizeof header);
    // Done even when the header was refused, so that the next block is appended instead of
    // overwriting these bytes.
    if (!stream->setPosition(end)) {
        Log::error("WriteRawBlock::commit - cannot return to the end of block '%s'", name.c_str());
        return false;
    }
    if (!noFlush)
        stream->flush();
    if (!ok)
        Log::error("WriteRawBlock::commit - the stream refused the header of block '%s'", name.c_str());
    return ok;
}

bool WriteRawBlock::writeWhole(FieldLabel label, Serializer& serializer, const void* data, uint64_t size,
                               uint64_t* chunkId) {
    // The key comes in as the id of the chunk that held these bytes last time (0:
    // none) and goes out as the id of the chunk that holds them now.
    const std::string name = label.toString();
    if (size > kMaxBlockData) {
        // An id from an earlier save must not survive a failure, or the caller would take it for
        // the place of these bytes.
        if (chunkId)
            *chunkId = 0;
        Log::error("WriteRawBlock::writeWhole - block '%s' is too large to store (%llu bytes); not written",
                   name.c_str(), (unsigned long long)size);
        return false;
    }
    if (!serializer.stream) {
        if (chunkId)
            *chunkId = 0;
        Log::error("WriteRawBlock::writeWhole - no stream for block '%s'", name.c_str());
        return false;
    }
    Stream& stream = *serializer.stream;
    // Flushing before and after the header keeps it apart from the data handed to writeAndFlush,
    // whose chunk id stands for the data. These flushes happen whatever noFlush says.
    stream.flush();
    BlockHeader header{label, 0, (uint32_t)size};
    bool ok = writeAll(stream, &header, sizeof header);
    stream.flush();
    ok = stream.writeAndFlush(data, (int64_t)size, chunkId) == (int64_t)size && ok;
    if (!ok)
        Log::error("WriteRawBlock::writeWhole - the stream refused bytes of block '%s'", name.c_str());
    return ok;
}

}  // namespace qorv
