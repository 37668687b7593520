#pragma once
// A table of per-tile textures one draw reads by index, so a pass over one tile reaches
// every other tile's texture without binding it: for each tile its texture's index in
// the device's global table and its size, at the tile's slot t mod 10 + (t div 10) x n
// (t = u + 10 v, n the grid's columns). Slots without a tile, or whose texture has no
// global index, hold -1 and a size of 0 x 0. The table ends at 256 slots: a tile past
// it has no slot, and a table holding one is refused.

#include "rux/src/AccelerationStructure.h"
#include "rux/src/ShaderParam.h"
#include "image/texture/TextureResourceSet.h"

#include <array>
#include <cstdint>
#include <map>

namespace rux {
class Texture;
}

namespace qorv {

struct BindlessTextures {
    static constexpr uint32_t kSlots = 256;
    struct Desc {
        std::map<UDIMTile, const rux::Texture*> textures;
        uint32_t columns = 0;
    };

    // The tile's slot for a grid of `columns` columns, or -1 when it lies past the table.
    static int32_t slot(const UDIMTile& tile, uint32_t columns);

    // Fills the table from the tiles' textures (null ones leave their slot empty); false,
    // with the table empty, when a tile has no slot.
    bool build(const Desc& desc);
    // The indices (256 integers) under `name` and the sizes (512: width and height of
    // each slot) under `sizesName`.
    void bind(rux::ShaderParamName name, rux::ShaderParamName sizesName);
    void unbind() { mSet.unbind(); }

    std::array<int32_t, kSlots> indices = emptyIndices();
    std::array<int32_t, 2 * kSlots> sizes{};

private:
    static std::array<int32_t, kSlots> emptyIndices();
    rux::GlobalBindingSet mSet;
};

}  // namespace qorv
