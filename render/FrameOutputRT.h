#pragma once

// The ray-traced frame output as material shaders see it: the defines that say where the
// traced passes write their radiance. The path tracer's frame backing completes it.

#include "rux/src/ShaderResource.h"

namespace qorv {

class FrameOutputRT {
public:
    // Whether radiance lives in a half-float texture (the device writes RGBA16F from
    // shaders) rather than in a buffer.
    bool radianceTexture = true;

    // Adds "RT_RADIANCE_TEXTURE" when radiance is a texture.
    void prepareShader(ShaderResourceDesc& desc) const;
};

}  // namespace qorv
