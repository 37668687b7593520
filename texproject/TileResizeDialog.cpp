#include "texproject/TileResizeDialog.h"

#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

TileResizeDialog::TileResizeDialog(uint32_t width, uint32_t height)
    : SizeDialog("Resize Tile", "Enter Tile Size", kWindowId, width, height)
{
}

void TileResizeDialog::accept()
{
    if (mClosed)
        return;
    // A typed size beyond the device's textures is brought back into range.
    mWidth = std::clamp<uint32_t>(mWidth, 1, PaintingTileDesc::kMaxSize);
    mHeight = std::clamp<uint32_t>(mHeight, 1, PaintingTileDesc::kMaxSize);
    if (acceptCallback.function || acceptCallback.action || acceptCallback.controlAction)
        acceptCallback(this);
    onHide();
}

}  // namespace qorv
