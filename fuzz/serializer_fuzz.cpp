// Reads arbitrary bytes as a block stream the way object readers do: every block in
// turn, every field as several types, raw blocks, and the change description.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Silence {
    Silence() {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

void readEveryField(const qorv::ReadBlock& block) {
    for (uint32_t i = 0; i < block.fieldsHeld(); ++i) {
        qorv::Serializer::FieldLabel label(block.fieldHeaders.data[i].label);
        uint8_t bytes[64];
        block.read(label, bytes, sizeof bytes);
        bool flags[8];
        block.read(label, flags, 8);
        uint32_t word;
        block.read(label, &word);
        double number;
        block.read(label, &number);
        std::string strings[3];
        block.read(label, strings, 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    qorv::MemoryReadStream in(data, (int64_t)size);
    qorv::Serializer serializer(&in);

    // The first byte picks how the stream is read: by label 0, by the label of the
    // first block (so searches skip), or as raw blocks.
    uint8_t mode = size ? data[0] % 3 : 0;
    in.setPosition(size ? 1 : 0);
    qorv::Serializer::FieldLabel wanted;
    if (mode == 1 && size >= 9) {
        uint64_t label = 0;
        for (int i = 0; i < 8; ++i)
            label |= (uint64_t)data[1 + i] << (8 * i);
        wanted = label;
    }

    std::vector<std::string> dumps;
    for (int blocks = 0; blocks < 64 && !in.reachedEnd(); ++blocks) {
        if (mode == 2) {
            qorv::ReadRawBlock raw(wanted, serializer);
            if (!raw.found)
                break;
            std::vector<uint8_t> bytes(raw.size);  // checked against the bytes left
            if (in.read(bytes.data(), (int64_t)raw.size) != (int64_t)raw.size)
                __builtin_trap();
            continue;
        }
        qorv::ReadBlock a(wanted, serializer);
        if (!a.found())
            break;
        readEveryField(a);
        dumps.push_back(qorv::ReadBlock::compare(a, a, true));
        qorv::ReadBlock b(wanted, serializer);
        if (b.found()) {
            readEveryField(b);
            dumps.push_back(qorv::ReadBlock::compare(a, b, true));
            dumps.push_back(qorv::ReadBlock::compare(b, a, false));
        }
    }
    return 0;
}
