#pragma once

// A tile's UV padding look-up at any size, made from its sub-meshes' UV triangles
// without a G-buffer, and the padding of a texture through it: texels of the islands
// keep their colour, texels a few steps outside take the nearest island texel's, the
// rest keep theirs. Scaling a texture up after this keeps the filter from mixing the
// colour beyond an island into its border. Main thread (device calls).

#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class SubMeshSceneObject;
class TextureResource;
struct UDIMTile;

namespace PaddingLookup {

// The look-up of `width` x `height`: per texel the texel it copies (two 16-bit
// channels, as the limiter masks hold), after `passes` smear steps outward from the
// islands. Tile mode as the project's "tmode". Null for a size of 0 or above 32768, no
// pass, or sub-meshes with no triangle over the tile. Drawn on the device
// (PaddingLookupDevice.h) where it can be, else made on the CPU.
SmartReference<TextureResource> computePaddingLUT(uint32_t width, uint32_t height, uint32_t passes,
                                                  const std::vector<SubMeshSceneObject*>& subMeshes,
                                                  const UDIMTile& tile, int32_t tileMode);
// The CPU form: null as above, and for sub-meshes that cover no texel centre of the tile.
SmartReference<TextureResource> computePaddingLUTOnCPU(uint32_t width, uint32_t height, uint32_t passes,
                                                       const std::vector<SubMeshSceneObject*>& subMeshes,
                                                       const UDIMTile& tile, int32_t tileMode);
// Writes `source` into `destination` (a render target of the same size) through the
// look-up. Logs and draws nothing on a null argument or a destination that is not a
// render target; false then and when a size differs or the program is missing.
bool padTexture(const rux::Texture* source, rux::Texture* destination, const TextureResource* lookup);

}  // namespace PaddingLookup
}  // namespace qorv
