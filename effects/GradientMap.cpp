#include "effects/GradientMap.h"

#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"

namespace qorv {

bool GradientMap::init(ChannelBitmask mask)
{
    for (uint32_t c = 0; c < kChannels; ++c) {
        invert[c] = false;
        GradientData& ramp = gradients[c];
        if (mask.has(int32_t(c))) {
            ramp.addColor(0.0f, 0.5f, vec4(0, 0, 0, 1), false);
            ramp.addColor(1.0f, 0.5f, vec4(1, 1, 1, 1), false);
            ramp.validateCurrentTexture();
        }
        ramp.hsv = false;
        ramp.smooth = true;
    }
    channelMask = mask;
    return true;
}

uint64_t GradientMap::getHash(uint32_t channel, uint64_t seed) const
{
    if (channel >= kChannels)
        return seed;
    return Hash(gradients[channel].getHash(seed)).byte(invert[channel] ? 1 : 0).value;
}

void GradientMap::convertChannelGradients(uint32_t channel, bool toGrayscale)
{
    if (channel >= kChannels)
        return;
    GradientData& ramp = gradients[channel];
    for (unsigned i = 0; i < ramp.numColors(); ++i) {
        float* c = ramp.getColor(i)->color;
        if (toGrayscale) {
            const float y = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            c[0] = c[1] = c[2] = y;
        } else {
            c[1] = c[2] = c[0];
        }
    }
}

void GradientMap::resetDefaults(ChannelBitmask mask)
{
    channelMask = mask;
    for (uint32_t c = 0; c < kChannels; ++c) {
        invert[c] = false;
        if (!mask.has(int32_t(c)))
            continue;
        GradientData& ramp = gradients[c];
        if (ramp.numColors() != 2)
            ramp.resetDefaultColors();
        const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            ramp.getColor(0)->color[k] = black[k];
            ramp.getColor(1)->color[k] = white[k];
        }
        ramp.validateCurrentTexture();
    }
}

void GradientMap::cloneFrom(const GradientMap& other)
{
    invert = other.invert;
    for (uint32_t c = 0; c < kChannels; ++c)
        gradients[c].cloneFrom(other.gradients[c]);
}

void GradientMap::write(Serializer& serializer, ChannelBitmask mask) const
{
    {
        WriteBlock block("GradMap", serializer);
        block.write("chanmax", kChannels);
        uint8_t bytes[kChannels];
        for (uint32_t c = 0; c < kChannels; ++c)
            bytes[c] = invert[c] ? 1 : 0;
        block.write("invgrads", bytes, kChannels);
        block.write("selchan", mask.word());
        block.commit();
    }
    for (uint32_t c = 0; c < kChannels; ++c)
        if (mask.has(int32_t(c)))
            gradients[c].write(serializer);
}

void GradientMap::read(Serializer& serializer)
{
    uint32_t count = 0;
    uint32_t selected = 0xFFFFFF;
    {
        ReadBlock block("GradMap", serializer);
        if (!block.found())
            return;
        block.read("chanmax", &count);
        uint8_t bytes[kChannels];
        const int64_t taken = readEffectArray(block, "invgrads", count, bytes, kChannels);
        for (int64_t c = 0; c < taken; ++c)
            invert[size_t(c)] = bytes[c] != 0;
        block.read("selchan", &selected);
    }
    const uint32_t channels = count < kChannels ? count : kChannels;
    for (uint32_t c = 0; c < channels; ++c)
        if ((selected >> c) & 1u)
            gradients[c].read(serializer);
}

} // namespace qorv
