// Describing how two stored states of a block differ, for showing what an undo step
// or a reload changed.

#include "core/SerializerRead.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

using FieldHeader = Serializer::FieldHeader;

// Looks only at the headers actually held, so a field lost to truncation counts as absent.
bool hasField(const ReadBlock& block, uint64_t label) {
    for (uint32_t i = 0; i < block.fieldsHeld(); ++i)
        if (block.fieldHeaders.data[i].label == label)
            return true;
    return false;
}

// The bytes of field i, cut to the data actually held.
void fieldBytes(const ReadBlock& block, uint32_t i, const char*& bytes, uint64_t& length) {
    const FieldHeader& field = block.fieldHeaders.data[i];
    uint64_t held = block.dataHeld();
    // Offsets come from the stream and may point past the data. Such a field gets a null pointer
    // and length 0, which dataToString turns into empty text.
    if (field.offset >= held) {
        bytes = nullptr;
        length = 0;
        return;
    }
    bytes = block.data.data + field.offset;
    uint64_t available = held - field.offset;
    // Compares against the remainder instead of adding offset and size, which could wrap in 32
    // bits. With 8 bytes held, offset 4 and size 10 give length 4.
    length = field.size < available ? field.size : available;
}

void appendf(std::string& out, const char* fmt, auto value) {
    char text[64];
    int n = std::snprintf(text, sizeof text, fmt, value);
    // snprintf returns the length the full text would have had, so a cut result is limited to the
    // 63 characters really in the buffer.
    if (n > 0)
        out.append(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

}  // namespace

// Tries answers in order: different labels, identical content (empty text), a field present on one
// side only, then values pair by pair.
std::string ReadBlock::compare(const ReadBlock& a, const ReadBlock& b, bool verbose) {
    const std::string labelA = FieldLabel(a.header.label).toString();
    const std::string labelB = FieldLabel(b.header.label).toString();
    if (a.header.label != b.header.label) {
        if (verbose)
            return "Unrelated Blocks:  " + labelA + " and " + labelB;
        return "Added Block " + labelB;
    }

    // The held sizes are compared before the memcmp calls, so both buffers have the bytes being
    // compared. Checking the header's claimed sizes as well keeps a truncated block from passing
    // as equal to a complete smaller one.
    if (a.mDataHeld == b.mDataHeld && a.mFieldsHeld == b.mFieldsHeld && a.header.dataSize == b.header.dataSize &&
        a.header.fieldCount == b.header.fieldCount &&
        std::memcmp(a.data.data, b.data.data, a.mDataHeld) == 0 &&
        std::memcmp(a.fieldHeaders.data, b.fieldHeaders.data, (size_t)a.mFieldsHeld * sizeof(FieldHeader)) == 0)
        return std::string();

    for (uint32_t i = 0; i < a.mFieldsHeld; ++i) {
        uint64_t label = a.fieldHeaders.data[i].label;
        if (!hasField(b, label))
            return "Field " + labelA + "." + FieldLabel(label).toString() + " not found in block 2";
    }
    for (uint32_t i = 0; i < b.mFieldsHeld; ++i) {
        uint64_t label = b.fieldHeaders.data[i].label;
        if (!hasField(a, label))
            return "Field " + labelA + "." + FieldLabel(label).toString() + " not found in block 1";
    }

    std::string text = labelA + ":\n";
    uint32_t pairs = a.mFieldsHeld < b.mFieldsHeld ? a.mFieldsHeld : b.mFieldsHeld;
    // Fields are paired by position, not by label, and the label shown is the one from a.
    for (uint32_t i = 0; i < pairs; ++i) {
        const char* bytesA;
        const char* bytesB;
        uint64_t lengthA, lengthB;
        fieldBytes(a, i, bytesA, lengthA);
        fieldBytes(b, i, bytesB, lengthB);
        uint64_t common = lengthA < lengthB ? lengthA : lengthB;
        // common is 0 when either side has no bytes, which also keeps null pointers away from
        // memcmp.
        bool differ = common && std::memcmp(bytesA, bytesB, common) != 0;
        const std::string fieldLabel = FieldLabel(a.fieldHeaders.data[i].label).toString();
        // The short form stops at the first changed value. Without verbose, the full listing is
        // therefore returned only when no pair was found to differ.
        if (differ && !verbose)
            return labelA + "." + fieldLabel + " changed";
        if (i > 0)
            text += "\n";
        text += fieldLabel;
        text += " \t";
        text += dataToString(bytesA, lengthA);
        text += differ ? " ---diff---> " : "     ";
        text += dataToString(bytesB, lengthB);
    }
    return text;
}

// Fields carry no type, so the form is guessed from the bytes: a stored string first, then floats,
// then integers.
std::string ReadBlock::dataToString(const void* bytes, uint64_t length) {
    if (!bytes || length == 0)
        return std::string();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);

    if (length > 4) {
        uint32_t stored;
        std::memcpy(&stored, p, 4);
        // A single stored string starts with the count of the bytes after it: "Cube" takes 8 bytes
        // and starts with 4, which equals 8 - 4.
        if (stored == length - 4) {
            bool printable = true;
            // Only texts of 5 or more characters are checked for printable bytes; shorter ones are
            // returned as they are.
            if (length >= 9) {
                for (uint64_t i = 4; i < length && printable; ++i) {
                    uint8_t c = p[i];
                    printable = (c >= ' ' && c <= '~') || c == '\t' || c == '\n';
                }
            }
            // 2051 is the 4 length bytes plus at most 2047 characters.
            if (printable && length <= 2051)
                return std::string(reinterpret_cast<const char*>(p + 4), (size_t)(length - 4));
        }
    }
    if (length > 64)
        return "<Too much to print>";

    std::string text;
    if (length % 4 != 0) {
        for (uint64_t i = 0; i < length; ++i)
            appendf(text, "%i ", (int)(int8_t)p[i]);
        return text;
    }

    uint64_t count = length / 4;
    // One implausible value switches the whole field to integers. Small integers end up there by
    // themselves: the bits of 5 read as a float are about 7e-45, below the 1e-12 limit.
    bool asFloats = true;
    for (uint64_t i = 0; i < count && asFloats; ++i) {
        float v;
        std::memcpy(&v, p + 4 * i, 4);
        if (std::isinf(v) || std::isnan(v) || v < -32000.0f || v > 32000.0f || (v != 0.0f && std::fabs((double)v) < 1e-12))
            asFloats = false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        if (asFloats) {
            float v;
            std::memcpy(&v, p + 4 * i, 4);
            appendf(text, "%f ", (double)v);
        } else {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            appendf(text, "%i ", (int)v);
        }
    }
    return text;
}

}  // namespace qorv
