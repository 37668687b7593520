#pragma once

// The least a tile of the Tiles section needs until the layer stack UI brings its own
// widget: the tile's name (its material for texture sets, its UDIM number otherwise)
// as a button that selects the tile, whether its size follows the project's, and its
// size. The widget edits the descriptor it is bound to and reports a change of the link
// through resolutionCallback.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class CheckBox;
class PainterSceneObject;
struct PaintingTileDesc;

class MTSTileWidget : public AutoWindow {
public:
    // `udim`: names the tile by its UDIM number.
    MTSTileWidget(PainterSceneObject* painter, bool udim);

    // The descriptor must outlive the widget (the panel's working copy).
    void trackValue(PaintingTileDesc& desc);
    PaintingTileDesc* getDescriptor() const { return mDesc; }
    // "<width> x <height>" of the bound descriptor.
    std::string sizeText() const;

    ControlCallback selectionCallback;
    ControlCallback resolutionCallback;

private:
    void rebuild();

    PainterSceneObject* mPainter;  // not owned
    PaintingTileDesc* mDesc = nullptr;
    bool mUDIM;
};

}  // namespace qorv
