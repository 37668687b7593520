#pragma once

// What a texture project hands to the project that replaces it on an undo or redo step
// (through the stasis store, keyed by the owning object's id): the derived data that is
// slow to rebuild and still right for the snapshot read in its place.

#include "core/SmartReference.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/Averager.h"
#include "texproject/Channels.h"
#include "texproject/InputMap.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

struct LPStasisPayload : public SmartReferenceObject {
    static constexpr uint32_t kChannels = 24;
    static constexpr uint32_t kSlots = 30;

    // Per channel and tile: the content the channel textures show (the composite's hash
    // of layers and options); only channels whose textures were up to date.
    std::map<UDIMTile, uint64_t> shownContent[kChannels];
    ChannelBitmask shownChannels;
    // Moved out of the replaced project.
    std::map<UDIMTile, Averager::AverageBuffer> averages[kChannels];
    uint64_t averageLayoutHash = 0;
    uint32_t compositeCount = 0;
    // Per input-map slot: the slot's set, the results its files gave and its hashes.
    struct Slot {
        SmartReference<TextureResourceSet> set;
        std::vector<InputMapLoadJobResult> results;
        bool recorded = false;
        uint64_t generatedHash = 0;
        uint64_t intermediateHash = 0;
        uint64_t supplied = 0;  // InputMap::supplied: the set is a caller's map
        std::map<UDIMTile, uint64_t> tileHashes;
        std::map<UDIMTile, InputMap::InputMapColors> colors;  // ID-map slots only
    };
    Slot slots[kSlots];
};

// FNV-1 style fold of the bytes from the constant: the first byte b gives c ^ b, each
// further byte h x prime ^ b. Multi-byte values little-endian.
class StasisKey {
public:
    explicit StasisKey(uint64_t constant) : mValue(constant) {}
    StasisKey& byte(uint8_t b);
    template <class T>
    StasisKey& mix(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            byte(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    uint64_t get() const { return mValue; }

private:
    uint64_t mValue;
    bool mFirst = true;
};

}  // namespace qorv
