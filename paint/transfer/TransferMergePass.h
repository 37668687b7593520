#pragma once
// The stack merge of a transfer stroke on the device: while the viewport shows the
// project reduced, a clone or smudge stroke that takes "All Layers" samples a stack made
// of what lies under the painted layer with the layer's own channel blended over it by
// its blend mode and opacity, weighted by its mask, as the compositor would blend it.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "paint/OverwriteStates.h"
#include "rux/src/States.h"

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

class ShaderResource;

class TransferMergePass {
public:
    TransferMergePass();
    ~TransferMergePass();

    // Draws into `stack` (a render target) `target` blended over `under` with the blend
    // mode (0-16; 14, a group's Pass-Thru, is never a painted layer's and draws as
    // Standard) and opacity, weighted by the first channel of `mask` (null: unmasked).
    // The textures are the stack's size; a 1 x 1 `under` or `mask` counts for every
    // texel; the opacity is kept within 0 to 1. False, drawing nothing, when the program
    // or the stack's output cannot be made (logged once), for a mode past 16 or an
    // opacity that is no number.
    bool merge(rux::Texture& stack, const rux::Texture& under, const rux::Texture& target, const rux::Texture* mask,
               uint32_t blendMode, float opacity);

private:
    SmartReference<ShaderResource> program(bool masked);

    SmartReference<ShaderResource> mPlain;
    SmartReference<ShaderResource> mMasked;
    OverwriteStates mStates;
    bool mReported = false;
};

}  // namespace qorv
