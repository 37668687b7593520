/*
 * Sizes the textures of a final render and rebuilds the output over them. The output refers to the
 * textures, so it is destroyed before they change and made again last. If a step fails after the
 * size check, the frame is left without an output.
 */
#include "render/DenoiseBackendFinalFrame.h"

#include "render/FrameBacking.h"

#include <cstdint>

namespace qorv {

bool DenoiseBackendFinalFrame::resize(unsigned width, unsigned height, bool features, bool withAlpha,
                                      uint8_t colorFormat)
{
    // Texture sizes are 16-bit: a larger request would silently wrap.
    if (width == 0 || height == 0 || width > UINT16_MAX || height > UINT16_MAX)
        return false;
    // A rejected size returns before this point, so the previous frame stays usable.
    output.destroy();
    if (!color.create(FrameBacking::targetDesc(width, height, colorFormat, false)))
        return false;
    if (!depth.create(FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_R_FLOAT32, false)))
        return false;
    if (features) {
        if (!features0.create(FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_R11G11B10_FLOAT, false)))
            return false;
        if (!features1.create(FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, false)))
            return false;
    } else {
        features0.destroy();
        features1.destroy();
    }
    if (withAlpha) {
        if (!alpha.create(FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_R8, false)))
            return false;
    } else
        alpha.destroy();

    // A slot is filled only if its texture is valid: without features, slots 2 and 3 stay empty.
    // Alpha is not attached.
    rux::OutputDesc desc;
    rux::Texture* targets[4] = { &color, &depth, &features0, &features1 };
    for (int slot = 0; slot < 4; ++slot)
        if (targets[slot]->valid(false))
            desc.attachments[slot].texture = targets[slot];
    return output.create(desc);
}

}  // namespace qorv
