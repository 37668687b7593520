#pragma once

// The 24 channels of a texture project: their names, the colour question the viewport
// asks of them, and the bitmask of a project's channels with its walk in display order
// (Albedo first, Mask last). Only what the viewports use of the channel table so far.

#include <cstdint>

namespace qorv {

constexpr int32_t kChannelCount = 24;

// The display name; "None" outside 0 to 23.
const char* getChannelName(int32_t channel);
// Whether the channel holds a colour that is edited and blended perceptually (it may be
// stored sRGB-encoded); false outside 0 to 23.
bool channelIsPerceptualColor(int32_t channel);

class ChannelBitmask {
public:
    ChannelBitmask() = default;
    explicit ChannelBitmask(uint32_t word) : mWord(word) {}

    // Bits above 23 are ignored everywhere.
    uint32_t word() const { return mWord & 0xFFFFFFu; }
    bool has(int32_t channel) const { return channel >= 0 && channel < kChannelCount && (mWord >> channel) & 1u; }
    void set(int32_t channel, bool on = true);
    int32_t count() const;

    // The walk in display order; 24 means none (no first, no next, no previous). Any
    // channel may be given, set or not; 24, negative values and values above 24 give 24.
    int32_t firstOrdered() const;
    int32_t nextOrdered(int32_t channel) const;
    int32_t prevOrdered(int32_t channel) const;
    // The last set channel in display order (24 when none is set).
    int32_t lastOrdered() const;

private:
    uint32_t mWord = 0;
};

}  // namespace qorv
