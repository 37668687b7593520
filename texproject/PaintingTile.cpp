/*
 * Converts tiles between the descriptor that is saved, the painting tile used while painting, and
 * their place on the canvas. A descriptor is read field by field over its existing values, and a
 * PaintingTile is then copied from it with a borrowed project pointer. Hashing a painting tile
 * goes back through a descriptor, so both hashes share the same inputs. Volumetric data and canvas
 * position are looked up in the project on each call and not stored.
 */
#include "texproject/PaintingTile.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"

#include <cmath>

namespace qorv {

uint64_t PaintingTileDesc::getHash() const
{
    Hash h;
    // The order of the inputs is part of the result, so moving one changes each hash even when the
    // same fields go in.
    h.mix(link).mix(height).mix(tile.u).mix(tile.v).bytes(matname.data(), matname.size()).mix(active);
    return h.value;
}

void PaintingTileDesc::write(Serializer& serializer) const
{
    WriteBlock block("TileOpt", serializer);
    block.write("width", width);
    block.write("height", height);
    block.write("tileIdx", tile.toUDIMIndex());
    block.write("link", uint8_t(link ? 1 : 0));
    block.write("active", uint8_t(active ? 1 : 0));
    block.write("matname", matname);
    block.commit();
}

UDIMTile PaintingTileDesc::tileFromUDIMIndex(uint32_t index)
{
    if (index == 0)
        return UDIMTile{};
    if (index <= 1000)
        return UDIMTile::npos;
    // The check above keeps this subtraction from wrapping. For 1012, n is 11, which gives column
    // 1 and row 1.
    const uint32_t n = index - 1001u;
    return UDIMTile{int32_t(n % 10u), int32_t(n / 10u)};
}

namespace {

void readTileSize(const ReadBlock& block, const char* label, uint32_t& size)
{
    uint32_t value = 0;
    if (!block.read(label, &value))
        return;
    if (value < 1 || value > PaintingTileDesc::kMaxSize) {
        Log::warn("Tile options: %s %u is outside 1..%u, kept %u", label, value, PaintingTileDesc::kMaxSize, size);
        return;
    }
    size = value;
}

}  // namespace

bool PaintingTileDesc::read(Serializer& serializer)
{
    ReadBlock block("TileOpt", serializer);
    if (!block.found())
        return false;
    readTileSize(block, "width", width);
    readTileSize(block, "height", height);
    uint32_t index = 0;
    if (block.read("tileIdx", &index))
        tile = tileFromUDIMIndex(index);
    // One variable serves both flags. That works because each is used only after its own read has
    // succeeded.
    uint8_t flag = 0;
    if (block.read("link", &flag))
        link = flag != 0;
    if (block.read("active", &flag))
        active = flag != 0;
    block.read("matname", &matname);
    return true;
}

PaintingTile::PaintingTile(const PaintingTileDesc& d, bool udim, LayerProject* owner)
    : active(d.active), link(d.link), width(d.width), height(d.height), tile(d.tile), matname(d.matname),
      project(owner), isUDIM(udim)
{
}

PaintingTileDesc PaintingTile::desc() const
{
    PaintingTileDesc d;
    d.active = active;
    d.link = link;
    d.width = width;
    d.height = height;
    d.tile = tile;
    d.matname = matname;
    return d;
}

uint64_t PaintingTile::getHash() const
{
    Hash h;
    h.mix(desc().getHash()).mix(isUDIM);
    for (float f : uvScaleBias)
        h.mix(f);
    return h.value;
}

TileVolumetricData* PaintingTile::getVolumetricData() const
{
    return project ? project->getVolumetricData(tile) : nullptr;
}

std::pair<vec2, vec2> PaintingTile::getUVScaleBias() const
{
    const vec2 scale(uvScaleBias[0], uvScaleBias[1]);
    vec2 offset;
    // A zero bias means no offset and is handled apart, since the formula would give the full
    // scale for it. With scale 0.5 and bias 0.25 the offset is (1 - 0.5) * 0.5 = 0.25.
    offset.x = uvScaleBias[2] != 0.0f ? (1.0f - 2.0f * uvScaleBias[2]) * scale.x : 0.0f;
    offset.y = uvScaleBias[3] != 0.0f ? (1.0f - 2.0f * uvScaleBias[3]) * scale.y : 0.0f;
    return {scale, offset};
}

UDIMTile gridCell(uint32_t index, uint32_t count)
{
    // Rounding up makes room for all cells: 5 tiles have a root of about 2.24 and get 3 columns,
    // so index 4 lands in (1, 1).
    const auto columns = uint32_t(std::ceil(std::sqrt(double(count))));
    if (columns == 0)
        return UDIMTile{};
    return UDIMTile{int32_t(index % columns), int32_t(index / columns)};
}

UDIMTile PaintingTile::getUITile() const
{
    if (!project || project->options.tmode != LayerProject::kTileModeMultipleSets)
        return tile;
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
    // Matches by address, so a copy of a painting tile finds its place too. The first match wins,
    // and a tile not in the list keeps its own address.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].tile == tile)
            return gridCell(uint32_t(i), uint32_t(tiles.size()));
    return tile;
}

}  // namespace qorv
