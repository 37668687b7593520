// The tile selector of the layer settings.
#include "texproject/ui/TileSelector.h"

#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <cmath>
#include <iterator>

namespace qorv {

TileSelector::TileSelector(bool namedTiles) : ToggleGrid("Tile"), mNamedTiles(namedTiles) {}

// Turns a grid position into a tile by walking the ordered set, so the cost grows with the index.
// Positions outside the set, including the grid's -1, give npos, which callers treat as no tile.
UDIMTile TileSelector::tileAt(int32_t index) const
{
    if (index < 0 || index >= int32_t(tiles.size()))
        return UDIMTile::npos;
    return *std::next(tiles.begin(), index);
}

// Only the tiles turned off are stored, so a newly offered tile starts on. mUnselected may also
// hold tiles that are not offered; they have no effect here.
std::set<UDIMTile> TileSelector::getSelectedTiles() const
{
    std::set<UDIMTile> selected;
    for (const UDIMTile& tile : tiles)
        if (!mUnselected.count(tile))
            selected.insert(tile);
    return selected;
}

void TileSelector::setUnselectedTiles(const std::set<UDIMTile>& unselected, bool notify)
{
    mUnselected = unselected;
    if (notify)
        callback(this);
}

bool TileSelector::isOn(int32_t index) const
{
    const UDIMTile tile = tileAt(index);
    return tile != UDIMTile::npos && !mUnselected.count(tile);
}

void TileSelector::setOn(int32_t index, bool on)
{
    const UDIMTile tile = tileAt(index);
    if (tile == UDIMTile::npos)
        return;
    if (on)
        mUnselected.erase(tile);
    else
        mUnselected.insert(tile);
}

// Replaces the whole unselected set, so entries for tiles that are not offered are lost, while
// setOn leaves them alone. With index -1 there is nothing to keep and every offered tile goes off.
void TileSelector::isolate(int32_t index)
{
    const UDIMTile keep = tileAt(index);
    mUnselected = tiles;
    mUnselected.erase(keep);
}

std::string TileSelector::label(int32_t index, float width) const
{
    const UDIMTile tile = tileAt(index);
    std::string text = tile.toString();
    const LayerProject* project = LayerProject::selected;
    if (project && project->options.tmode == LayerProject::kTileModeMultipleSets)
        for (const PaintingTileDesc& desc : project->options.tiles)
            if (desc.tile == tile)
                text = desc.matname;
    return getFont().createTruncatedString(text, width);
}

// A named tile gets at least twice the room of a numbered one. At width 248 this gives 6 numbered
// columns or 3 named ones; a width below one column gives 0, which getColumns raises to 1.
int32_t TileSelector::columnsFor(float width) const { return int32_t(std::floor(width / (mNamedTiles ? 72.0f : 36.0f))); }

// Shares out what is left after a margin of 4 on both sides and gaps of 4: at width 248 with 6
// columns, (248 - 8 - 20) / 6 is about 36.7.
float TileSelector::buttonWidthFor(float width, int32_t columns) const
{
    return (width - 8.0f - 4.0f * float(columns - 1)) / float(columns);
}

void TileSelector::hoverChanged()
{
    const LayerProject* project = LayerProject::selected;
    const UDIMTile tile = tileAt(getHoverButton());
    if (project && tile != UDIMTile::npos && project->options.tmode == LayerProject::kTileModeMultipleSets)
        for (const PaintingTile& painting : project->getPaintingTiles())
            if (painting.tile == tile) {
                setTooltip(painting.matname.c_str(), true);
                return;
            }
    // Reached whenever no named tile is under the pointer, so a name from the previous button does
    // not linger.
    clearTooltip();
}

}  // namespace qorv
