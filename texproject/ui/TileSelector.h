#pragma once

// One toggle button per UDIM tile of a texture project (the layer settings' "Tiles"
// drawer): the owner fills the offered tiles and the change callback; a tile is on
// when it is offered and not among the unselected tiles. Buttons follow the tiles'
// order (ascending UDIM number) and are labelled with the UDIM number, or with the
// tile's material name when the selected project names its tiles (tile mode 1).
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "texproject/ui/ToggleGrid.h"

#include <set>

namespace qorv {

class TileSelector : public ToggleGrid {
public:
    // `namedTiles`: the project names its tiles (wider buttons).
    explicit TileSelector(bool namedTiles);

    std::set<UDIMTile> tiles;

    std::set<UDIMTile> getSelectedTiles() const;
    const std::set<UDIMTile>& getUnselectedTiles() const { return mUnselected; }
    void setUnselectedTiles(const std::set<UDIMTile>& unselected, bool notify);

protected:
    int32_t buttonCount() const override { return int32_t(tiles.size()); }
    bool isOn(int32_t index) const override;
    void setOn(int32_t index, bool on) override;
    void isolate(int32_t index) override;
    std::string label(int32_t index, float width) const override;
    int32_t columnsFor(float width) const override;
    float buttonWidthFor(float width, int32_t columns) const override;
    void hoverChanged() override;

private:
    UDIMTile tileAt(int32_t index) const;

    std::set<UDIMTile> mUnselected;
    bool mNamedTiles;
};

}  // namespace qorv
