#pragma once

// The ray-traced renderers' shared pair of outputs: radiance and the denoiser's
// features (albedo and normal). Radiance is an RGBA16F array texture (one layer per
// channel) on devices whose shaders write it there, else a buffer indexed by pixel
// (8 bytes per pixel and channel, addressed through "uRadianceStride"); prepareShader
// tells the shaders which. Main thread only.

#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <cstdint>

namespace qorv {

class FrameOutputRT {
public:
    struct Desc {
        uint32_t radianceChannels = 0;  // 0: no radiance
        bool features = false;          // full-size features; else 1 x 1
        uint8_t featureFlags = 0;       // bit 0 becomes the feature texture's user flag
    };

    // Adds "RT_RADIANCE_TEXTURE" when the device writes radiance to textures.
    static void prepareShader(ShaderResourceDesc& desc);

    FrameOutputRT() = default;
    FrameOutputRT(const FrameOutputRT&) = delete;
    FrameOutputRT& operator=(const FrameOutputRT&) = delete;

    // Makes the outputs for the size. False, with an error and nothing held, for an
    // empty size, one past the device's textures, or a radiance buffer larger than one
    // binding reaches (the device would clip it silently).
    bool resize(uint32_t width, uint32_t height, const Desc& desc);
    void destroy();

    // Sets "uRadianceStride" = (width * height, width) when radiance is a buffer.
    void bind() const;
    // bind, then "tRadiance" (texture) or "bRadiance" (buffer).
    void bindRadianceBuffer() const;
    void bindFeaturesBuffer() const;
    // Puts the radiance into load/store slot `slot`; false when there is none.
    bool attachRadianceBuffer(rux::OutputDesc& desc, uint32_t slot) const;
    void attachFeaturesBuffer(rux::OutputDesc& desc, uint32_t slot) const;

    const rux::Buffer& getRadianceBuffer() const { return mRadianceBuffer; }
    const rux::Texture& getRadianceTexture() const { return mRadianceTexture; }
    const rux::Texture& getFeatureTexture() const { return mFeatureTexture; }
    // The outputs whose colour target is feature layer 1 (index 0) and layer 0 (index 1).
    rux::Output& getFeatureOutput(uint32_t index) { return mFeatureOutputs[index & 1]; }
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }

private:
    mutable rux::Buffer mRadianceBuffer;  // attached to outputs, which take it writable
    mutable rux::Texture mRadianceTexture;
    mutable rux::Texture mFeatureTexture;
    rux::Output mFeatureOutputs[2];
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
};

}  // namespace qorv
