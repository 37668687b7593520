/*
 * Lets shaders look up a tile's skirt resources by a compact slot number. A fill writes the global
 * resource indices and sizes into fixed tables and builds one binding set from the same textures
 * and buffers, so tables and set stay in step. Binding then uploads whatever the last fill left,
 * so the fill has to come first.
 */
#include "core/Log.h"
#include "paint/transfer/SmudgeSkirtData.h"
#include "rux/src/Buffer.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/GBuffer.h"

#include <algorithm>

namespace qorv {

int32_t GBufferSkirtData::compactIndex(const UDIMTile& tile, int32_t columns)
{
    // Checked before the unsigned arithmetic, where a negative column count would turn into a huge
    // factor.
    if (tile.u < 0 || tile.v < 0 || columns <= 0)
        return -1;
    const uint64_t t = tile.toTileIndex();
    // Tile (3, 2) with 4 columns has t = 23, giving 2 * 4 + 3 = 11. Slots stay distinct while u is
    // below the column count.
    const uint64_t l = (t / 10) * uint64_t(columns) + t % 10;
    return l < kSlots ? int32_t(l) : -1;
}

void GBufferSkirtData::initialize(const std::vector<const GBuffer*>& gbuffers, int32_t rows, int32_t columns)
{
    // Index 0 passes the check below, so a zero size, not a zero index, marks an empty slot.
    skirtIndexMaps.fill(0);
    skirtPixels.fill(0);
    skirtReorientation.fill(0);
    sizes.fill(0);
    grid[0] = rows;
    grid[1] = columns;
    tiles = 0;
    std::vector<rux::Texture*> textures;
    std::vector<rux::Buffer*> buffers;
    bool warned = false;
    for (const GBuffer* g : gbuffers) {
        if (!g || !g->seamlessAvailable(0))
            continue;
        const int32_t l = compactIndex(g->tile, columns);
        if (l < 0) {
            if (!warned)
                Log::warning("Smudge: tile %s lies past the %u tiles whose seams a smudge reads; its seams are "
                             "read as unpainted texels",
                             g->tile.toString().c_str(), kSlots);
            warned = true;
            continue;
        }
        rux::Texture* indexMap = g->getRasterSkirtIndexMap(0);
        rux::Buffer* pixels = g->getRasterSkirtPixelsBuffer(0);
        rux::Buffer* reorientation = g->getRasterSkirtReorientationBuffer(0);
        // All three are checked before any table is written, so a slot is never half filled.
        if (!indexMap || !pixels || !reorientation || indexMap->getGlobalResourceIndex() < 0 ||
            pixels->getGlobalResourceIndex() < 0 || reorientation->getGlobalResourceIndex() < 0)
            continue;
        skirtIndexMaps[size_t(l)] = indexMap->getGlobalResourceIndex();
        skirtPixels[size_t(l)] = pixels->getGlobalResourceIndex();
        skirtReorientation[size_t(l)] = reorientation->getGlobalResourceIndex();
        // At least 1, since 0 would read as no skirt.
        sizes[2 * size_t(l)] = int32_t(std::max(1u, g->width / GBuffer::UNDERSAMPLE[0]));
        sizes[2 * size_t(l) + 1] = int32_t(std::max(1u, g->height / GBuffer::UNDERSAMPLE[0]));
        textures.push_back(indexMap);
        buffers.push_back(pixels);
        buffers.push_back(reorientation);
        ++tiles;
    }
    rux::GlobalBindingSetDesc desc;
    desc.textures = textures.data();
    desc.textureCount = uint32_t(textures.size());
    desc.buffers = buffers.data();
    desc.bufferCount = uint32_t(buffers.size());
    // Drops the previous fill's set; with no tiles listed the new one stays uncreated.
    set = rux::GlobalBindingSet();
    if (tiles)
        set.create(desc);
}

void GBufferSkirtData::bind()
{
    set.bind();
    rux::Render::setParam1i(RUX_PARAM("uSkirtIndexMaps"), skirtIndexMaps.data(), kSlots);
    rux::Render::setParam1i(RUX_PARAM("uSkirtPixels"), skirtPixels.data(), kSlots);
    rux::Render::setParam1i(RUX_PARAM("uSkirtReorientation"), skirtReorientation.data(), kSlots);
    rux::Render::setParam1i(RUX_PARAM("uSkirtSizes"), sizes.data(), 2 * kSlots);
    rux::Render::setParam2i(RUX_PARAM("uSkirtGrid"), grid);
}

}  // namespace qorv
