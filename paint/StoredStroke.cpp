/*
 * Saves a frozen stroke to a serializer and reads it back. The samples are split into one array
 * per field, and a single table of labels and element sizes drives both directions. Reading checks
 * the stored array sizes against the sample count before it makes a sample, then spreads each
 * array back over the samples. The brush and the surface come after the stroke's own block, so
 * both sides must handle them in that order.
 */
#include "paint/StoredStroke.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cstddef>
#include <cstring>

namespace qorv {

namespace {

// The per-sample arrays of "StrkData" with their element sizes.
struct StoredStrokeArray {
    const char* label;
    // Bytes copied straight to or from the field, so it must match the size of what
    // storedStrokeField returns for this row.
    uint32_t elementSize;
};
// A row's position is the `array` number storedStrokeField switches on; a new or moved row needs
// its case changed too.
constexpr StoredStrokeArray kStoredStrokeArrays[] = {
    {"uv", 16}, {"norm", 16}, {"tang", 16}, {"bit", 16}, {"hitPos", 16},
    {"hitRay", 16}, {"refNorm", 16}, {"mat", 64}, {"dyna", 12},
};

// The field of one sample an array holds.
void* storedStrokeField(InputStrokePoint& p, int array)
{
    switch (array) {
    case 0: return &p.contact.uv;
    case 1: return &p.contact.normal;
    case 2: return &p.contact.tangent;
    case 3: return &p.contact.bitang;
    case 4: return &p.contact.hitPos;
    case 5: return &p.contact.hitRay;
    case 6: return &p.contact.refNorm;
    case 7: return &p.contact.mat;
    default: return &p.dynamics;
    }
}

}  // namespace

void StoredStroke::write(Serializer& serializer) const
{
    WriteBlock block("StrkData", serializer);
    const uint32_t n = uint32_t(inputs.size());
    block.write("numPts", n);
    if (n > 0) {
        constexpr int kArrays = int(std::size(kStoredStrokeArrays));
        for (int a = 0; a < kArrays; ++a) {
            const uint32_t size = kStoredStrokeArrays[a].elementSize;
            std::vector<uint8_t> bytes(size_t(n) * size);
            // Packs one field tightly: the "mat" of sample 2 starts at byte 128. The const_cast
            // only serves the shared helper; nothing is written through it.
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(bytes.data() + size_t(i) * size, storedStrokeField(const_cast<InputStrokePoint&>(inputs[i]), a),
                            size);
            block.write(kStoredStrokeArrays[a].label, bytes.data(), uint32_t(bytes.size()));
        }
    }
    block.write("erase", erase);
    block.write("value", value);
    block.write("seed", seed);
    block.write("vpStroke", vpStroke);
    block.write("hasMat", true);
    block.commit();
    brush.write(serializer);
    surface.write(serializer);
}

void StoredStroke::read(Serializer& serializer)
{
    if (!serializer.nextBlockIs("StrkData"))
        return;
    ReadBlock block("StrkData", serializer);
    inputs.clear();
    points.clear();
    uint32_t n = 0;
    block.read("numPts", &n);
    if (n > 0) {
        // The count is outside input: nothing is made until the arrays prove it.
        bool present = false;
        bool sized = true;
        for (const StoredStrokeArray& a : kStoredStrokeArrays) {
            const Serializer::FieldHeader* field = block.findField(a.label);
            present = present || field;
            // Multiplied in 64 bits: in 32 bits, 268435456 samples of 16 bytes would wrap to 0 and
            // match an empty array.
            sized = sized && (!field || uint64_t(field->size) == uint64_t(n) * a.elementSize);
        }
        // `sized` stays true when no array is stored, so `present` is what rejects a bare count.
        if (!present || !sized) {
            Log::error("Stroke data: %u samples do not match the sample arrays stored; the stroke is read without "
                       "samples",
                       n);
        } else {
            inputs.resize(n);
            constexpr int kArrays = int(std::size(kStoredStrokeArrays));
            std::vector<uint8_t> bytes;
            for (int a = 0; a < kArrays; ++a) {
                const uint32_t size = kStoredStrokeArrays[a].elementSize;
                bytes.resize(size_t(n) * size);
                // An array that is not stored leaves its field at the new sample's default.
                if (!block.read(kStoredStrokeArrays[a].label, bytes.data(), uint32_t(bytes.size())))
                    continue;
                for (uint32_t i = 0; i < n; ++i)
                    std::memcpy(storedStrokeField(inputs[i], a), bytes.data() + size_t(i) * size, size);
            }
        }
    }
    block.read("erase", &erase);
    block.read("value", &value);
    block.read("seed", &seed);
    block.read("vpStroke", &vpStroke);
    // Stays false when the field is absent, and then no surface is read from the stream.
    bool hasMat = false;
    block.read("hasMat", &hasMat);
    brush.read(serializer);
    if (hasMat)
        surface.read(serializer, true);
}

}  // namespace qorv
