#pragma once

// The flat maps of one material for the web viewer: the material's export pass drawn
// without a mesh over eight BGRA8 targets of one size (texture space, tangent frame equal
// to the world axes), read back into images whose row 0 is texture coordinate v = 0.
// Target contents are listed in data/shader/mat/merge/exportMerge.frag. Needs the
// device; main thread only.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class Image;
class Material;

class ViewerMaterialMaps {
public:
    static constexpr uint32_t kTargetCount = 8;

    // Asks for the pass's shader, so all materials' shaders build before the first draw.
    static void requestShader(Material& material);
    // Fills targets[0..7] with new images of width x height. When the shader does not
    // bind, nothing is drawn and the images hold the cleared targets (all bytes 0);
    // false only when the targets or the read-back cannot be made.
    static bool render(Material& material, uint32_t width, uint32_t height, SmartReference<Image> targets[kTargetCount]);
};

}  // namespace qorv
