#pragma once

// The transparency atlas's reading of materials (render/TransparencyAtlas.h): layers,
// texture mode, the transparency subroutine's kind, cutoff, blend mode and opacity
// program, the layer compositor's blend weights. Installed at start-up.

namespace qorv {

void registerTransparencyAtlasMaterials();

}  // namespace qorv
