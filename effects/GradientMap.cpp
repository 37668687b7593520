/*
 * Keeps one gradient ramp and one invert switch per channel, and turns each ramp into a pair of
 * look-up textures for the shaders. Edits touch only the ramps; validateTextures() later compares
 * each ramp's table key with the key its textures were built for and uploads again on a mismatch.
 * bindShaderParams() runs that check before a pass, so callers need not announce an edit. The
 * stasis pair hands built textures from one map to another under a shared token, and write() and
 * read() must walk the channels in the same ascending order.
 */
#include "effects/GradientMap.h"

#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Log.h"
#include "effects/EffectBlocks.h"
#include "effects/GradientLookUpTexture.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/StasisLocker.h"
#include "texproject/LayerProject.h"

namespace qorv {

bool GradientMap::init(ChannelBitmask mask)
{
    // Runs over all channels, not just the mask's, so controls of an earlier panel are dropped
    // everywhere and toggleGradient() can no longer match them.
    for (uint32_t c = 0; c < kChannels; ++c) {
        invert[c] = false;
        previews[c] = nullptr;
        invertButtons[c] = nullptr;
        GradientData& ramp = gradients[c];
        if (mask.has(int32_t(c))) {
            ramp.addColor(0.0f, 0.5f, vec4(0, 0, 0, 1), false);
            ramp.addColor(1.0f, 0.5f, vec4(1, 1, 1, 1), false);
            ramp.validateCurrentTexture();
        }
        // Set after the key was computed above; validateTextures() computes it again before use,
        // so the modes still count.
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
    if (toGrayscale)
        gradients[channel].rgbToGrayscale();
    else
        gradients[channel].grayscaleToRGB();
}

void GradientMap::resetDefaults(ChannelBitmask mask)
{
    // Must precede updateActiveTextures() below, which skips channels outside this mask.
    channelMask = mask;
    for (uint32_t c = 0; c < kChannels; ++c) {
        // Cleared ahead of the mask test: with mask 0x4 only channel 2 gets its ramp reset, but
        // all 24 inverts go off.
        invert[c] = false;
        if (!mask.has(int32_t(c)))
            continue;
        GradientData& ramp = gradients[c];
        // Guarantees that stops 0 and 1 exist, since getColor() is dereferenced unchecked below.
        // Colours are then written in place, which leaves an existing pair's positions alone.
        if (ramp.numColors() != 2)
            ramp.resetDefaultColors();
        const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        for (int k = 0; k < 4; ++k) {
            ramp.getColor(0)->color[k] = black[k];
            ramp.getColor(1)->color[k] = white[k];
        }
        ramp.validateCurrentTexture();
    }
    // The panel is not rebuilt by a reset: the previews would keep the old ramps'
    // textures and a pressed invert button its "on" icon.
    updateActiveTextures();
    for (uint32_t c = 0; c < kChannels; ++c)
        showInvert(c);
}

// Textures, their keys, the channel mask and the panel controls stay this map's own; the next
// validateTextures() sees the copied ramp's key and rebuilds if it differs.
void GradientMap::cloneFrom(const GradientMap& other)
{
    invert = other.invert;
    for (uint32_t c = 0; c < kChannels; ++c)
        gradients[c].cloneFrom(other.gradients[c]);
}

namespace {

// Without a project there is no output format to ask, so a channel counts as grey when it cannot
// carry colour.
bool gradientMapChannelIsGrey(const LayerProject* project, uint32_t channel)
{
    return project ? project->channelIsGrayscale(int32_t(channel)) : !channelSupportsColor(int32_t(channel));
}

} // namespace

void GradientMap::validateTextures(uint32_t channel) const
{
    if (channel >= kChannels)
        return;
    // Keyed on the ramp's table key, not on its stored hash alone: that leaves out the
    // interpolation modes and the layout, and a toggle of those left the shaders the old
    // ramp.
    const GradientData& ramp = gradients[channel];
    ramp.validateCurrentTexture();
    const uint64_t h = ramp.textureHash;
    // The null tests matter beside the key: after a refused upload the key is already recorded,
    // and they make the next call try again.
    if (h == mTextureHashes[channel] && mTextures[channel] && mTexturesSRGB[channel])
        return;
    mTextureHashes[channel] = h;
    mTextures[channel] = gradientLookUpTexture(ramp, false);
    mTexturesSRGB[channel] = gradientLookUpTexture(ramp, true);
}

void GradientMap::bindShaderParams(uint32_t channel) const
{
    if (channel >= kChannels)
        return;
    validateTextures(channel);
    const SmartReference<TextureResource>& texture =
        channelIsPerceptualColor(int32_t(channel)) ? mTexturesSRGB[channel] : mTextures[channel];
    rux::Render::setParamTex(RUX_PARAM("uGradientMap"), texture ? &texture->getTexture() : nullptr);
    rux::Render::setParam1i(RUX_PARAM("uGradientInvert"), invert[channel] ? 1 : 0);
}

// Static and dependent on the token alone, so the map that restores finds what another map
// gathered. The products wrap modulo 2^64.
uint64_t GradientMap::stasisKey(uint64_t token)
{
    return ((token * Hash::Prime) ^ 0x2Aull) * 0x08A97B0004E7FEABull;
}

void GradientMap::stasisGather(const LayerProject* project, uint64_t token) const
{
    GradientStasisPayload payload;
    for (uint32_t c = 0; c < kChannels; ++c) {
        // A channel never validated leaves its entry empty, which stasisRestore() recognises by
        // the null texture.
        if (!mTextures[c])
            continue;
        GradientStasisPayload::Entry& entry = payload.entries[c];
        entry.grayscale = gradientMapChannelIsGrey(project, c);
        entry.texture = mTextures[c];
        entry.textureSRGB = mTexturesSRGB[c];
        // The key the textures were built for: the stops and the modes.
        entry.hash = mTextureHashes[c];
    }
    StasisLocker::store(payload, stasisKey(token));
}

void GradientMap::stasisRestore(const LayerProject* project, uint64_t token)
{
    GradientStasisPayload payload;
    if (!StasisLocker::retrieve(payload, stasisKey(token), true))
        return;
    for (uint32_t c = 0; c < kChannels; ++c) {
        const GradientStasisPayload::Entry& entry = payload.entries[c];
        if (!entry.texture)
            continue;
        // Brings the key up to date first, as the stops may have changed since it was last
        // computed.
        gradients[c].validateCurrentTexture();
        if (entry.hash != gradients[c].textureHash)
            continue;
        if (entry.grayscale != gradientMapChannelIsGrey(project, c)) {
            Log::warning("channel output color option changed - not restoring from stasis");
            continue;
        }
        mTextures[c] = entry.texture;
        mTexturesSRGB[c] = entry.textureSRGB;
        // Recording the key with the textures lets the next validateTextures() return early
        // instead of uploading.
        mTextureHashes[c] = entry.hash;
    }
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
        // Tells read() which ramps follow: mask 0x24 means two ramp blocks, channel 2 and then
        // channel 5.
        block.write("selchan", mask.word());
        block.commit();
    }
    for (uint32_t c = 0; c < kChannels; ++c)
        if (mask.has(int32_t(c)))
            gradients[c].write(serializer);
}

void GradientMap::read(Serializer& serializer)
{
    // Starting values count if a field is not filled in: a count of 0 reads no ramps, while
    // 0xFFFFFF selects all 24 channels.
    uint32_t count = 0;
    uint32_t selected = 0xFFFFFF;
    {
        if (!serializer.nextBlockIs("GradMap"))
            return;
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
    // Keeps the index inside the arrays: a stored 30 becomes 24. With a count of 8 and "selchan"
    // 0x104, channel 2 is read and channel 8 is not.
    const uint32_t channels = count < kChannels ? count : kChannels;
    for (uint32_t c = 0; c < channels; ++c)
        if ((selected >> c) & 1u)
            gradients[c].read(serializer);
}

} // namespace qorv
