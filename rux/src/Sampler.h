#pragma once

// How a texture is filtered and addressed. Every texture description embeds one; a
// free-standing Sampler serves shaders that bind a sampler apart from a texture.

#include <cstdint>

#include "rux/src/Backend.h"

namespace rux {

class VulkanSampler;

struct SamplerDesc {
    uint8_t minifyFilter = 1; // 0 nearest, 1 linear
    uint8_t magnifyFilter = 1;
    uint8_t mipFilter = 1; // there is no value that turns mipmapping off
    uint8_t wrap[3] = {1, 1, 1}; // u, v, w: 0 clamp to edge, 1 repeat, 2 and 3 mirrored repeat
    uint8_t maxAnisotropy = 1; // 1 to 16
    // 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal,
    // 7 always; anything but "never" makes a comparison sampler.
    uint8_t compareFunction = 0;
    float lodBias = 0.0f;
    float lodMin = -3.4028235e38f;
    float lodMax = 3.4028235e38f;

    bool valid(bool report) const;
    bool operator==(const SamplerDesc& other) const;
    bool operator!=(const SamplerDesc& other) const { return !(*this == other); }
};

class Sampler {
public:
    Sampler() = default;
    ~Sampler() { destroy(); }
    Sampler(Sampler&& other) noexcept;
    Sampler& operator=(Sampler&& other) noexcept;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    // Replaces the previous state. False (after reporting) for an invalid description.
    bool create(const SamplerDesc& desc);
    bool valid() const;
    void destroy();
    void setDebugName(const char* name);

    const SamplerDesc& getDesc() const { return mDesc; }
    const VulkanSampler& getDelegate() const { return *mDelegate; }

private:
    SamplerDesc mDesc;
    Backend<VulkanSampler> mDelegate;
};

} // namespace rux
