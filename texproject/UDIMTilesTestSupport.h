#pragma once

// Test support: a project painted on UDIM tiles of one size.

#include "texproject/LayerProject.h"

#include <cstdint>
#include <initializer_list>

namespace qorv {

// Tile mode UDIM, the given tiles `side` texels square, painting tiles built.
inline void useUDIMTiles(LayerProject& project, uint32_t side, std::initializer_list<UDIMTile> tiles)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    project.options.width = project.options.height = side;
    for (UDIMTile tile : tiles) {
        PaintingTileDesc d;
        d.tile = tile;
        d.width = d.height = side;
        project.options.tiles.push_back(d);
    }
    project.buildPaintingTiles();
}

}  // namespace qorv
