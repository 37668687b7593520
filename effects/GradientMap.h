#pragma once
// The "Material Properties" block of generator effects: one gradient ramp per channel
// through which the effect's grey result becomes the channel's values, and a per-channel
// invert switch. Stored as block "GradMap" ("chanmax", "invgrads", "selchan") followed by
// the "Gradient" blocks of the channels written.

#include "gui/GradientData.h"
#include "texproject/Channels.h"

#include <array>
#include <cstdint>

namespace qorv {

class Serializer;

class GradientMap {
public:
    static constexpr uint32_t kChannels = 24;

    // Every channel in the mask gets the default black-to-white pair appended (existing
    // stops are kept); every ramp interpolates without HSV and smoothly; inverts off.
    bool init(ChannelBitmask mask);
    // (ramp hash from the seed * FNV prime) XOR the channel's invert switch; the seed
    // for channels of 24 and above.
    uint64_t getHash(uint32_t channel, uint64_t seed) const;
    // A channel between colour and grey: grey takes the luminance, colour copies red
    // into green and blue. Channels of 24 and above are ignored.
    void convertChannelGradients(uint32_t channel, bool toGrayscale);
    // Inverts off; in the mask, ramps back to exactly two stops, black then white (an
    // existing pair keeps its positions and weight).
    void resetDefaults(ChannelBitmask mask);
    // The invert switches and the ramps' stops of the other map.
    void cloneFrom(const GradientMap& other);

    void write(Serializer& serializer, ChannelBitmask mask) const;
    // Without "GradMap" nothing changes. The invert bytes are taken only when the field
    // holds "chanmax" of them, and at most 24; ramps are read for the channels below
    // min("chanmax", 24) set in "selchan".
    void read(Serializer& serializer);

    std::array<GradientData, kChannels> gradients;
    std::array<bool, kChannels> invert{};
    ChannelBitmask channelMask{0xFFFFFFu};
};

} // namespace qorv
