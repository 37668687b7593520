/*
 * Builds a table of global texture indices and sizes keyed by tile slot, then hands both arrays to
 * the shader. build places each tile through slot and gathers the textures that have a global
 * index into the binding set; bind makes that set current and passes the arrays, so build comes
 * first. A tile without a slot ends the build before the set is created.
 */
#include "effects/BindlessTextures.h"

#include "rux/src/Render.h"
#include "rux/src/Texture.h"

#include <vector>

namespace qorv {

std::array<int32_t, BindlessTextures::kSlots> BindlessTextures::emptyIndices()
{
    std::array<int32_t, kSlots> empty;
    empty.fill(-1);
    return empty;
}

int32_t BindlessTextures::slot(const UDIMTile& tile, uint32_t columns)
{
    const uint64_t t = tile.toTileIndex();
    // With 5 columns, u = 3 and v = 2 give t = 23, so the slot is 3 + 2 x 5 = 13.
    const uint64_t slot = t % 10 + (t / 10) * uint64_t(columns);
    return slot < kSlots ? int32_t(slot) : -1;
}

bool BindlessTextures::build(const Desc& desc)
{
    indices = emptyIndices();
    sizes.fill(0);
    std::vector<rux::Texture*> held;
    for (const auto& [tile, texture] : desc.textures) {
        const int32_t s = slot(tile, desc.columns);
        if (s < 0) {
            indices = emptyIndices();
            return false;
        }
        const int32_t index = texture ? texture->getGlobalResourceIndex() : -1;
        // A missing texture is no failure: its slot keeps -1 and 0 x 0.
        if (index < 0)
            continue;
        indices[size_t(s)] = index;
        sizes[2 * size_t(s)] = int32_t(texture->getDesc().width);
        sizes[2 * size_t(s) + 1] = int32_t(texture->getDesc().height);
        held.push_back(const_cast<rux::Texture*>(texture));
    }
    rux::GlobalBindingSetDesc setDesc;
    setDesc.textures = held.data();
    setDesc.textureCount = uint32_t(held.size());
    if (!held.empty())
        mSet.create(setDesc);
    return true;
}

void BindlessTextures::bind(rux::ShaderParamName name, rux::ShaderParamName sizesName)
{
    mSet.bind();
    rux::Render::setParam1i(name, indices.data(), kSlots);
    rux::Render::setParam1i(sizesName, sizes.data(), 2 * kSlots);
}

}  // namespace qorv
