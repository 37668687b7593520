/*
 * Walks a scene stream from header to header to tell a complete file from one cut short. Each
 * header gives the distance to the next block, and once "SObjList" has been seen the walk balances
 * object records against the children announced so far. A stream that fails gets a reason, and the
 * start position is restored before returning either way.
 */
#include "scene/SceneFileWhole.h"

#include "core/SerializerRead.h"
#include "core/Stream.h"

namespace qorv {

namespace {

constexpr uint64_t wholeLabel(const char* text) { return Serializer::FieldLabel(text).value; }

// The "count" of the "SChilds" block at `position`; 0 when it has none.
uint32_t childCountAt(Stream& stream, int64_t position)
{
    // Moves the stream, so the caller has to seek again before it reads its next header.
    stream.setPosition(position);
    Serializer serializer(&stream);
    ReadBlock block("SChilds", serializer);
    uint32_t count = 0;
    block.read("count", &count);
    return count;
}

}  // namespace

bool sceneStreamIsWhole(Stream& stream, std::string& reason)
{
    const int64_t start = stream.getPosition();
    const int64_t end = stream.length();
    uint64_t first = 0;
    if (stream.read(&first, sizeof first) != (int64_t)sizeof first || first != wholeLabel("SHeader")) {
        // Not a scene file at all: the reader reports that itself.
        stream.setPosition(start);
        return true;
    }
    bool inObjects = false;
    bool recordOpen = false;  // an "SObjHdr" whose "SChilds" has not come yet
    uint64_t pending = 0;     // records the counts so far announce and that have not come
    bool whole = true;
    for (int64_t at = start; at < end && whole;) {
        Serializer::BlockHeader header;
        if (end - at < (int64_t)sizeof header || !stream.setPosition(at) ||
            stream.read(&header, sizeof header) != (int64_t)sizeof header) {
            reason = "ends early or is damaged (it stops inside a block header)";
            whole = false;
            break;
        }
        // The casts keep the sum in 64 bits. With 16-byte headers, two fields and 12 bytes of data
        // give 16 + 32 + 12 = 60.
        const uint64_t size = sizeof header + (uint64_t)header.fieldCount * sizeof(Serializer::FieldHeader) +
                              (uint64_t)header.dataSize;
        if (size > (uint64_t)(end - at)) {
            reason = "ends early or is damaged (block '" + Serializer::FieldLabel(header.label).toPrintable() +
                     "' runs past the end of the file)";
            whole = false;
            break;
        }
        if (header.label == wholeLabel("SObjList")) {
            inObjects = true;
            // The root, which no count announces. A root with two children takes this 1 to 0 at
            // its "SObjHdr" and then to 2 at its "SChilds".
            pending = 1;
        } else if (inObjects && header.label == wholeLabel("SObjHdr")) {
            recordOpen = true;
            // A surplus record leaves this at 0 instead of wrapping the unsigned count.
            pending = pending > 0 ? pending - 1 : 0;
        } else if (inObjects && header.label == wholeLabel("SChilds")) {
            recordOpen = false;
            pending += childCountAt(stream, at);
        }
        at += (int64_t)size;
    }
    if (whole && !inObjects) {
        reason = "ends early or is damaged (it has no object list)";
        whole = false;
    } else if (whole && (recordOpen || pending > 0)) {
        // A record still open counts as one more.
        reason = "ends early or is damaged (" + std::to_string(pending + (recordOpen ? 1 : 0)) +
                 " object records are missing or cut short)";
        whole = false;
    }
    stream.setPosition(start);
    return whole;
}

}  // namespace qorv
