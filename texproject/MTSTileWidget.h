#pragma once

// One row of the Tiles section while the project keeps a texture set per tile: the
// tile's picture, its material's name, its size, the toggle that links the size to the
// project's and the button that opens the tile resize dialog (the UDIM row's controls),
// plus the click that makes the tile the current one and the highlight of the current
// tile. The row edits the panel's working copy of the options.
//
// Main thread only.

#include "core/Function.h"
#include "texproject/UDIMTileWidget.h"

namespace qorv {

class MTSTileWidget : public UDIMTileWidget {
public:
    MTSTileWidget(PainterSceneObject* painter, LayerProject::ProjectOptions& options);

    // Binds the descriptor (owned by the panel) and builds the row; once.
    void trackValue(PaintingTileDesc& desc);
    PaintingTileDesc* getDescriptor() const { return mDesc; }

    // What a left press does (the panel makes the tile current).
    Function<void()> clickAction;
    // Whether the row's tile is the current one; unset: none is.
    Function<bool()> isCurrent;

    void drawSelf() const override;
    void drawSelfPost() const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;

private:
    PaintingTileDesc* mDesc = nullptr;  // owned by the panel
};

}  // namespace qorv
