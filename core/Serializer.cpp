/*
 * Finds labelled blocks in a stream and converts labels and strings to and from their stored
 * bytes. findBlock moves forward past blocks with other labels and stops just after the matching
 * header, while nextBlockIs reads a header and puts the position back. Scan progress lives in the
 * stream's own position, so serializers sharing a stream continue from each other. The string
 * functions work on plain memory: size() gives the room that write() fills, and read() reverses it
 * within a byte limit.
 */
#include "core/Serializer.h"

#include "core/Log.h"
#include "core/Stream.h"

#include <cstring>

namespace qorv {

// ---- FieldLabel ----

std::string Serializer::FieldLabel::toString() const {
    std::string text;
    for (unsigned i = 0; i < 8; ++i) {
        char c = (char)((value >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

std::string Serializer::FieldLabel::toPrintable() const {
    std::string text;
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned char c = (unsigned char)((value >> (8 * i)) & 0xFF);
        if (c == 0)
            break;
        // The backslash is escaped too, as \x5c, so one in a label cannot be mistaken for the
        // start of an escape.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text.push_back((char)c);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text.push_back(digits[c >> 4]);
            text.push_back(digits[c & 15]);
        }
    }
    return text;
}

void Serializer::FieldLabel::reportTooLong(const char* text) {
    Log::error("String constant %s too long; limit is 8 characters.", text);
}

// ---- SerializerScope ----

void SerializerScope::push(uint8_t kind, uint32_t value, uint64_t key) {
    // depth goes on counting past the limit so that pushes and pops stay paired: after 33 pushes,
    // one pop gives depth 32 with all recorded entries intact. Code that walks entries must cap
    // depth at kMaxEntries.
    if (depth < kMaxEntries)
        entries[depth] = Entry{kind, value, key};
    ++depth;
}

void SerializerScope::pop() {
    if (depth > 0)
        --depth;
}

// ---- Serializer ----

uint64_t Serializer::hash64(const void* bytes, uint64_t size, uint64_t hash) {
    // Passing an earlier result as hash continues it, so hashing two pieces in turn equals hashing
    // them joined.
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (uint64_t i = 0; i < size; ++i) {
        hash *= 0x100000001b3ull;
        hash ^= p[i];
    }
    return hash;
}

int64_t Serializer::bytesLeft() const {
    if (!stream)
        return 0;
    int64_t left = stream->length() - stream->getPosition();
    // Never negative, so callers can cast the result to uint64_t before comparing sizes.
    return left > 0 ? left : 0;
}

bool Serializer::nextBlockIs(FieldLabel label) const {
    if (!stream)
        return false;
    const int64_t start = stream->getPosition();
    BlockHeader header;
    const bool got = stream->read(&header, sizeof header) == (int64_t)sizeof header;
    stream->setPosition(start);
    return got && header.label == (uint64_t)label;
}

bool Serializer::findBlock(FieldLabel label, BlockHeader& out) {
    if (!stream)
        return false;
    for (;;) {
        if (stream->reachedEnd())
            return false;
        BlockHeader header;
        int64_t got = stream->read(&header, sizeof header);
        if (got != (int64_t)sizeof header) {
            // Zero bytes is an ordinary end of the stream; only a partial header is reported.
            if (got > 0)
                Log::error("Serializer::findBlock - truncated block header (%lld of 16 bytes)", (long long)got);
            return false;
        }
        if (label == 0) {
            if (header.fieldCount < kAnyBlockMaxFields && header.dataSize < kAnyBlockMaxData) {
                out = header;
                return true;
            }
            return false;
        }
        if (header.label == label) {
            out = header;
            return true;
        }
        // Computed in 64 bits because a large field count times 16 overflows 32. A block with 2
        // fields and 8 data bytes skips 40.
        uint64_t skip = (uint64_t)header.fieldCount * sizeof(FieldHeader) + header.dataSize;
        if (skip > (uint64_t)bytesLeft()) {
            Log::error("Serializer::findBlock - block '%s' runs past the end of the stream",
                       FieldLabel(header.label).toPrintable().c_str());
            // Going to the end keeps a later search from taking bytes inside this block for a
            // header.
            stream->setPosition(stream->length());
            return false;
        }
        if (!stream->seek((int64_t)skip))
            return false;
    }
}

// ---- Serializable<std::string> ----

uint64_t Serializable<std::string>::size(const std::string* strings, uint32_t count) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += 4 + (uint64_t)strings[i].size();
    return total;
}

uint64_t Serializable<std::string>::write(uint8_t* destination, const std::string* strings, uint32_t count) {
    uint8_t* p = destination;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length = (uint32_t)strings[i].size();
        std::memcpy(p, &length, 4);
        std::memcpy(p + 4, strings[i].data(), length);
        p += 4 + (uint64_t)length;
    }
    return (uint64_t)(p - destination);
}

uint64_t Serializable<std::string>::read(const uint8_t* source, uint64_t available, std::string* strings,
                                          uint32_t count, uint32_t& decoded) {
    uint64_t consumed = 0;
    decoded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // consumed never exceeds available, so the subtraction cannot wrap. This check also
        // guarantees the 4 bytes that the length check below subtracts.
        if (available - consumed < 4)
            break;
        uint32_t length;
        std::memcpy(&length, source + consumed, 4);
        if (length > available - consumed - 4)
            break;
        strings[i].assign(reinterpret_cast<const char*>(source + consumed + 4), length);
        consumed += 4 + (uint64_t)length;
        ++decoded;
    }
    return consumed;
}

}  // namespace qorv
