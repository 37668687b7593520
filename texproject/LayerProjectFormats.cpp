/*
 * Turns the final format chosen for a channel into the component count, bit depth and encoding of
 * its buffers, and from there into buffer and texture sizes. The static defaults derive the format
 * from what the channel supports, while the member versions read the project's options and
 * painting tiles. Both go through the same conversion, so a format rule changed there reaches
 * final, compositing and paint buffers alike.
 */
#include "texproject/LayerProject.h"

#include "rux/src/TextureDesc.h"

#include <algorithm>

namespace qorv {

// Formats past the last grey one yield a default-constructed ChannelFormat. The comparisons rely
// on the enum listing the colour formats before the grey ones.
ChannelFormat LayerProject::_FFToCF(uint32_t finalFormat, uint32_t use)
{
    ChannelFormat format;
    if (finalFormat > kGray16Linear)
        return format;
    const bool compo = use == kUseCompositing;
    const bool wide = compo && (perf[6] || perf[13]);
    const bool deep = compo && perf[7];
    const bool color = finalFormat <= kColor16Linear;
    // Only the final use drops the extra component: colour has 3 there and 4 elsewhere, grey 1 and
    // 2.
    format.components = color ? (use == kUseFinal ? 3 : 4) : (use == kUseFinal ? 1 : 2);
    format.isFloat = false;
    format.srgb = false;
    format.perceptual = false;
    switch (finalFormat) {
    case kColor8Perceptual:
        // With perf[6] set, compositing gets 16 bits and the perceptual flag, while the final use
        // stays at 8 bits with srgb.
        format.bits = wide || deep ? 16 : 8;
        // Without hardware decoding at 16 bits, shaders encode perceptual values.
        format.srgb = format.bits == 8;
        format.perceptual = format.bits == 16;
        break;
    case kColor8Linear:
    case kGray8Linear: format.bits = deep ? 16 : 8; break;
    case kColor16Perceptual:
        format.bits = 16;
        format.perceptual = compo;
        break;
    case kGray8Perceptual:
    case kGray16Perceptual:
        // Perceptual grey takes 16 bits in every use, even when the final format is the 8-bit one.
        format.bits = 16;
        format.perceptual = true;
        break;
    default: format.bits = 16; break;
    }
    return format;
}

uint32_t LayerProject::getDefaultFinalFormat(int32_t channel)
{
    const bool color = channelSupportsColor(channel);
    const uint32_t base = channelSupports8bit(channel) ? (color ? kColor8Linear : kGray8Linear)
                                                       : (color ? kColor16Linear : kGray16Linear);
    // Flipping the lowest bit relies on each linear format and its perceptual partner differing in
    // that bit alone.
    return channelIsPerceptualColor(channel) ? base ^ 1u : base;
}

ChannelFormat LayerProject::getDefaultFinalChannelFormat(int32_t channel)
{
    return _FFToCF(getDefaultFinalFormat(channel), kUseFinal);
}

ChannelFormat LayerProject::getDefaultCompoChannelFormat(int32_t channel)
{
    return _FFToCF(getDefaultFinalFormat(channel), kUseCompositing);
}

ChannelFormat LayerProject::getChannelFormat(int32_t channel, uint32_t use) const
{
    // The range check comes first because the channel indexes finalFormats.
    if (!inRange(channel))
        return _FFToCF(getDefaultFinalFormat(channel), use);
    ChannelFormat format = _FFToCF(options.finalFormats[channel], use);
    format.flipY = channel == 1 && options.thands == 1;
    return format;
}

BufferDesc LayerProject::getChannelBufferDesc(int32_t channel, uint32_t use) const
{
    // Paint buffers keep the full size and other uses are divided: width 4096 with usampP 2 gives
    // 2048. A usampP of 0 counts as 1, which avoids dividing by zero.
    const uint32_t divisor = use == kUsePaint ? 1 : std::max(options.usampP, 1u);
    return BufferDesc(options.width / divisor, options.height / divisor, getChannelFormat(channel, use));
}

rux::TextureDesc LayerProject::getChannelTextureDesc(int32_t channel, const UDIMTile& tile, uint32_t use) const
{
    rux::TextureDesc desc = getChannelBufferDesc(channel, use).getTextureDesc();
    for (const PaintingTile& painting : paintingTiles)
        if (painting.tile == tile) {
            // Tile sizes are scaled up for painting only, so 1024 with usampP 2 becomes 2048. The
            // 64-bit product is capped at 65535 before it narrows to 16 bits. A tile not found
            // keeps the project's size.
            const uint64_t factor = use == kUsePaint ? std::max(options.usampP, 1u) : 1;
            desc.width = uint16_t(std::min<uint64_t>(painting.width * factor, 65535));
            desc.height = uint16_t(std::min<uint64_t>(painting.height * factor, 65535));
            break;
        }
    return desc;
}

BufferDesc LayerProject::getDefaultChannelDesc(int32_t channel)
{
    return BufferDesc(4096, 4096, getDefaultCompoChannelFormat(channel));
}

rux::TextureDesc LayerProject::getDefaultTextureDesc(int32_t channel)
{
    return getDefaultChannelDesc(channel).getTextureDesc();
}

vec4 LayerProject::getDefaultChannelColor(int32_t channel, bool keepComponents)
{
    vec4 color(1, 1, 1, 1);
    switch (channel) {
    case 1: color = vec4(0.5f, 0.5f, 1, 1); break;
    case 3: color = vec4(0.04f, 0.04f, 0.04f, 1); break;
    case 4: color = vec4(0.7f, 0.7f, 0.7f, 1); break;
    case 5: color = vec4(0.3f, 0.3f, 0.3f, 1); break;
    case 6: case 13: case 14: case 17: case 18: color = vec4(0, 0, 0, 1); break;
    case 10: case 12: case 19: case 23: color = vec4(0.5f, 0.5f, 0.5f, 1); break;
    case 16: color = vec4(0.5f, 1, 0.5f, 1); break;
    default: break;
    }
    // Without colour support only the first component carries the value: (0.3, 0.3, 0.3, 1)
    // becomes (0.3, 1, 1, 1).
    if (!channelSupportsColor(channel) && !keepComponents)
        color = vec4(color.x, 1, 1, 1);
    return color;
}

bool LayerProject::channelIsGrayscale(int32_t channel) const
{
    return getChannelFormat(channel, kUseFinal).components < 3;
}

bool LayerProject::channelIsGrayscale(const LayerProject* project, int32_t channel)
{
    // With no project, what the channel supports decides instead of a chosen format.
    return project ? project->channelIsGrayscale(channel) : !channelSupportsColor(channel);
}

BufferDesc LayerProject::getDefaultThumbnailDesc() { return BufferDesc(128, 128, ChannelFormat(4, 8, false)); }

BufferDesc LayerProject::getThumbnailBufferDesc(bool forMask) const
{
    BufferDesc desc = thumbnailDesc;
    if (forMask)
        desc.format.components = 2;
    return desc;
}

}  // namespace qorv
