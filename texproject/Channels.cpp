#include "texproject/Channels.h"

#include <bit>

namespace qorv {

namespace {

constexpr const char* kNames[kChannelCount] = {
    "Mask", "Normal", "Albedo", "Specular", "Gloss", "Roughness", "Metalness", "Ambient Occlusion",
    "Cavity", "Transparency", "Displacement", "Albedo (Metal)", "Bump", "Emissive", "Scatter",
    "Transmission Mask", "Anisotropic Dir.", "Fuzz", "Sheen", "Sheen Roughness", "Custom", "Refraction Depth",
    "Glint", "Glint Roughness"};

// Channel ids by display position, and the position of each channel.
constexpr int32_t kOrdered[kChannelCount] = {2,  11, 5,  4,  3,  6,  1,  12, 7,  10, 8,  9,
                                             13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 20, 0};
constexpr int32_t kPosition[kChannelCount] = {23, 6,  0,  4,  3,  2,  5,  8,  10, 11, 9,  1,
                                              7,  12, 13, 14, 15, 16, 17, 18, 22, 19, 20, 21};

constexpr bool positionsInvertOrder()
{
    for (int32_t p = 0; p < kChannelCount; ++p)
        if (kPosition[kOrdered[p]] != p)
            return false;
    return true;
}
static_assert(positionsInvertOrder(), "kPosition must be the inverse of kOrdered");

bool inRange(int32_t channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

const char* getChannelName(int32_t channel) { return inRange(channel) ? kNames[channel] : "None"; }

bool channelIsPerceptualColor(int32_t channel)
{
    switch (channel) {
    case 2: case 3: case 11: case 13: case 14: case 17: case 18: case 20: return true;
    default: return false;
    }
}

void ChannelBitmask::set(int32_t channel, bool on)
{
    if (!inRange(channel))
        return;
    if (on)
        mWord |= 1u << channel;
    else
        mWord &= ~(1u << channel);
}

int32_t ChannelBitmask::count() const { return std::popcount(word()); }

int32_t ChannelBitmask::firstOrdered() const
{
    for (int32_t c : kOrdered)
        if (has(c))
            return c;
    return kChannelCount;
}

int32_t ChannelBitmask::nextOrdered(int32_t channel) const
{
    if (!inRange(channel))
        return kChannelCount;
    for (int32_t p = kPosition[channel] + 1; p < kChannelCount; ++p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

int32_t ChannelBitmask::prevOrdered(int32_t channel) const
{
    if (!inRange(channel))
        return kChannelCount;
    for (int32_t p = kPosition[channel] - 1; p >= 0; --p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

int32_t ChannelBitmask::lastOrdered() const
{
    for (int32_t p = kChannelCount - 1; p >= 0; --p)
        if (has(kOrdered[p]))
            return kOrdered[p];
    return kChannelCount;
}

}  // namespace qorv
