#pragma once
// Parameters every layer shader shares and that need no compositing context: the
// identity viewport and the one sampler of all layer shaders.
//
// Main thread only.

namespace rux {
class Sampler;
}

namespace qorv {

// "uViewportScaleBias" = (1, 1, 0, 0): where no tile applies (copies, previews).
void bindIdentityViewportParams();
// Binds the layer sampler to "uBufferSampler", making it on first use: linear filters
// and mips, repeat addressing, no anisotropy or comparison, no level-of-detail clamp.
// It lives as long as the device.
void bindTextureSamplerParams();
// The layer sampler; null before the first bind or after the device was released.
const rux::Sampler* getLayerSampler();

} // namespace qorv
