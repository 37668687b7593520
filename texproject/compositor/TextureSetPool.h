#pragma once
// Output texture sets rebuilt without reallocating: the textures of old sets go into a
// pool keyed by texture description, and new sets take a pooled texture of an equal
// description before they make a new one. A pooled texture keeps its old content.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/TextureDesc.h"
#include "texproject/PaintingTile.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace qorv {

struct TextureSetPoolDescHash {
    size_t operator()(const rux::TextureDesc& desc) const;
};

// Holds references: a pooled texture lives until a new set takes it or the pool goes.
using TextureSetPool = std::unordered_multimap<rux::TextureDesc, SmartReference<TextureResource>, TextureSetPoolDescHash>;

// Adds every texture resource of the set, in order, under its texture's description;
// the set is not changed.
void recycleTextureSet(TextureSetPool& pool, const TextureResourceSet& set);
TextureSetPool recycleTextureSet(const TextureResourceSet& set);

// One render-target texture per tile (active or not) in the format at the tile's size,
// with mip levels when asked; a pooled texture of an equal description is taken (and
// leaves the pool) before a new one is made. Each carries its tile's UDIM number.
SmartReference<TextureResourceSet> createTextureSet(const std::vector<PaintingTile>& tiles, const ChannelFormat& format,
                                                    bool mips, TextureSetPool& pool);
SmartReference<TextureResourceSet> createTextureSet(const std::vector<PaintingTile>& tiles, const ChannelFormat& format,
                                                    bool mips);

} // namespace qorv
