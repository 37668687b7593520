#pragma once

// The tagged block format of scene files, undo snapshots, clipboard payloads and
// presets: a stream of labelled blocks, each holding labelled fields.
//
// Stream layout (little-endian, no file header, no gaps between blocks):
//   block header   16 bytes   u64 label, u32 field count, u32 data size
//   field headers  16 bytes each: u64 label, u32 offset (from the first data byte), u32 size
//   data           data size bytes
// A raw block is a block header with field count 0 followed directly by its bytes.
//
// Readers find blocks by scanning forward only, so blocks must be asked for in the
// order they were written; an absent field leaves the caller's default in place.
//
// Writing: WriteBlock / WriteRawBlock (SerializerWrite.h).
// Reading: ReadBlock / ReadRawBlock (SerializerRead.h).

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>

namespace qorv {

class Stream;

static_assert(std::endian::native == std::endian::little,
              "the block format stores values in their in-memory form, which must be little-endian");

// Where the blocks being written belong: writers push an entry around the blocks of
// one object, so a history can tell which objects a step changed.
struct SerializerScope {
    static constexpr uint32_t kMaxEntries = 32;

    struct Entry {
        uint8_t kind = 0;    // 1 scene object, 2 material
        uint32_t value = 0;  // object type code; 0 for materials
        uint64_t key = 0;    // object id; hash of a material's name
    };

    // Deeper pushes than kMaxEntries are counted but not recorded.
    void push(uint8_t kind, uint32_t value, uint64_t key);
    void pop();

    uint32_t depth = 0;
    Entry entries[kMaxEntries] = {};
};

class Serializer {
public:
    // Up to 8 ASCII characters packed little-endian into 64 bits: character i in bits
    // 8i..8i+7, unused bytes zero, so a stored label reads as its own text. 0 = no label.
    class FieldLabel {
    public:
        constexpr FieldLabel() = default;
        template <class I>
            requires std::is_integral_v<I>
        constexpr FieldLabel(I packed) : value((uint64_t)packed) {}
        // A text longer than 8 characters gives label 0 and an error (and does not
        // compile when the label is a compile-time constant).
        constexpr FieldLabel(const char* text) : value(pack(text)) {}

        constexpr operator uint64_t() const { return value; }
        // The label's characters up to the first zero byte.
        std::string toString() const;
        // The label for messages: printable characters as they are, others as \xNN
        // (a damaged file's labels are arbitrary bytes).
        std::string toPrintable() const;

        uint64_t value = 0;

    private:
        static constexpr uint64_t pack(const char* text) {
            if (!text)
                return 0;
            uint64_t packed = 0;
            for (unsigned i = 0; text[i]; ++i) {
                if (i == 8) {
                    reportTooLong(text);
                    return 0;
                }
                packed |= (uint64_t)(uint8_t)text[i] << (8 * i);
            }
            return packed;
        }
        static void reportTooLong(const char* text);
    };

    // What a pass is for. The serializer never interprets it; object writers and
    // readers consult it to decide which optional blocks to write and expect.
    enum Hint : uint16_t {
        HintSceneFile = 0,
        HintUndoHistory = 1,
        HintSecondaryHistoryA = 2,
        HintSecondaryHistoryB = 3,
        HintCopyPaste = 4,
    };

    struct BlockHeader {
        uint64_t label = 0;
        uint32_t fieldCount = 0;
        uint32_t dataSize = 0;
    };
    struct FieldHeader {
        uint64_t label = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    static_assert(sizeof(BlockHeader) == 16 && sizeof(FieldHeader) == 16);

    // A block header with more fields or data than this is not taken as "the next
    // block" when reading with label 0.
    static constexpr uint32_t kAnyBlockMaxFields = 10000;
    static constexpr uint32_t kAnyBlockMaxData = 1000000;

    Serializer() = default;
    explicit Serializer(Stream* stream, Hint hint = HintSceneFile) : stream(stream), hint(hint) {}

    // Scans forward from the stream's position for a block with this label (0: the
    // next block, if its sizes are plausible). On success the header is in `out` and
    // the stream stands at the block's field headers. A block that is not there
    // consumes the rest of the stream.
    bool findBlock(FieldLabel label, BlockHeader& out);
    // Whether the block at the stream's position carries this label; the stream stays
    // where it was. Readers of blocks in a fixed order look ahead with it instead of
    // scanning, so a missing block cannot swallow the blocks of whatever follows.
    bool nextBlockIs(FieldLabel label) const;

    // 64-bit FNV-1 as used by the block format: multiply, then XOR each byte.
    static constexpr uint64_t kHashBase = 0xcbf29ce484222325ull;
    static uint64_t hash64(const void* bytes, uint64_t size, uint64_t hash = kHashBase);

    SerializerScope scope;
    Stream* stream = nullptr;
    uint16_t noFlush = 0;  // non-zero: committing a block does not flush the stream
    Hint hint = HintSceneFile;

protected:
    // The serializer part of a block object: a fresh scope, the parent's stream,
    // no-flush flag and hint.
    struct BlockOf {
        const Serializer& parent;
    };
    explicit Serializer(BlockOf block)
        : stream(block.parent.stream), noFlush(block.parent.noFlush), hint(block.parent.hint) {}

    // Bytes between the stream's position and its end (0 when unknown or past it).
    int64_t bytesLeft() const;
};

// How a type is stored inside a field when it is not stored as its raw bytes.
template <class T>
struct Serializable;

// Each string is a u32 length and that many bytes, no terminator.
template <>
struct Serializable<std::string> {
    // Bytes the strings take when stored.
    static uint64_t size(const std::string* strings, uint32_t count);
    // Writes the strings to destination (which has room for size() bytes); returns the bytes written.
    static uint64_t write(uint8_t* destination, const std::string* strings, uint32_t count);
    // Decodes up to count strings from `available` bytes, stopping at the first one
    // that runs past them; returns the bytes consumed and, in decoded, how many
    // strings were assigned.
    static uint64_t read(const uint8_t* source, uint64_t available, std::string* strings, uint32_t count,
                         uint32_t& decoded);
};

}  // namespace qorv
