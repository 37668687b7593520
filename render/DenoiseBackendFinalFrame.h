#pragma once

// The targets a final render draws its tiles into before denoising: colour, depth,
// two feature textures (albedo and normal, made only with features), an alpha
// texture (made only for depth of field on a transparent render) and one output over
// colour, depth and the features. Main thread only.

#include "rux/src/Output.h"
#include "rux/src/Texture.h"

namespace qorv {

struct DenoiseBackendFinalFrame {
    rux::Texture color;
    rux::Texture depth;
    rux::Texture features0;
    rux::Texture features1;
    rux::Texture alpha;
    rux::Output output;

    // Makes every texture `width` x `height`: colour RGBA half float (or the tiles' own
    // colour format, which tiles are copied in without conversion), depth R float,
    // with `features` R11G11B10 and RGBA half features, with `alpha` an R8 alpha;
    // textures not asked for are destroyed. False when a size is 0 or above what a
    // texture holds, or when a texture or the output cannot be made (the final
    // render then reports running out of memory).
    bool resize(unsigned width, unsigned height, bool features, bool alpha,
                uint8_t colorFormat = rux::PIXEL_FORMAT_RGBA_FLOAT16);
};

}  // namespace qorv
