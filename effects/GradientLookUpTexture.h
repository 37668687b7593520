#pragma once

// The look-up texture the effects' shaders sample a ramp through.

#include "core/SmartReference.h"

namespace qorv {

class GradientData;
class TextureResource;

// The ramp's look-up texels (GradientData::lookUpTexels, blended over sRGB values when
// srgb) as a 512 x 1 texture (1 x 512 when the ramp is vertical), RGBA16 unorm. The
// default colour and alpha ramps share one pair of textures per device: a new gradient
// map gives every channel of its mask default ramps, and each would otherwise upload
// textures of its own. Null when the device refuses the texture.
SmartReference<TextureResource> gradientLookUpTexture(const GradientData& ramp, bool srgb);

} // namespace qorv
