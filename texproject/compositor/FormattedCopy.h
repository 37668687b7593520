#pragma once
// Texture copies that convert channel formats, and thumbnail previews, for callers
// without a compositing frame (paint tools, picture windows, sync points). They use
// process-wide shaders made on first use and released with the device.
//
// Main thread only.

#include "image/BufferDesc.h"

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

enum FormattedCopyMode : uint32_t {
    kFormattedCopyPlain = 0,
    kFormattedCopyAlphaToRed = 1,
    kFormattedCopyRGBToRed = 2, // the mean of red, green and blue
    // As plain, but a narrowing copy dithers, on the encoded form of the values when
    // the destination is 8-bit sRGB (which encodes them on store) and the source is not.
    // The graph compositor's push into a channel texture copies so.
    kFormattedCopyStoredValues = 3,
};

// Draws the source into the destination converting between the formats; a plain copy
// between a render-target source and a destination of the same size and pixel format
// is a device copy without a draw. Answers whether it drew; nothing happens for a null
// texture.
bool formattedCopy(rux::Texture* destination, const ChannelFormat& destinationFormat, const rux::Texture* source,
                   const ChannelFormat& sourceFormat, uint32_t mode);

// The source drawn for display into the destination, as stored or (linear) encoded to
// sRGB. Nothing happens, not even an output bound, when either texture is null.
void compositeTexturePreview(rux::Texture* destination, const rux::Texture* source, bool linear);

} // namespace qorv
