#include "texproject/TileResizeDialog.h"

#include "app/Input.h"
#include "gui/Buttons.h"
#include "gui/SizeEditor.h"
#include "gui/Text.h"
#include "scene/Editor.h"
#include "texproject/PaintingTile.h"

#include <algorithm>

namespace qorv {

TileResizeDialog::TileResizeDialog(uint32_t width, uint32_t height)
    : AutoWindow("Resize Tile"), mWidth(width), mHeight(height)
{
    setMinimumWidth(150.0f);
    setMinimumHeight(80.0f);
    setDefaultWidth(150.0f);
    setDefaultHeight(80.0f);
    setModal();
    addElement(SmartReference<Control>(new Text("Enter New Tile Size")));
    addReturn(1);
    SmartReference<SizeEditor> size(new SizeEditor(int(width), int(height)));
    size->setMaximums(int(PaintingTileDesc::kMaxSize), int(PaintingTileDesc::kMaxSize));
    size->trackValues(mWidth, mHeight);
    size->powerOfTwo = true;
    mSizeEditor = size.get();
    addElement(size);
    addReturn(1);
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [this] { onHide(); };
    SmartReference<Button> resize(new Button("Resize"));
    resize->callback = [this] { accept(); };
    addElement(cancel);
    addStretchSpace();
    addElement(resize);
    arrangeElements();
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

void TileResizeDialog::onHide()
{
    if (mClosed)
        return;
    mClosed = true;
    // Destroyed after this frame: the dialog may be inside its own button's callback.
    if (Editor::Main)
        Editor::Main->queueWindowDestroy(kWindowId);
}

bool TileResizeDialog::focusedInputKey(const Input& input)
{
    if (input.keys[Input::Escape].pressed) {
        onHide();
        return true;
    }
    if (input.keys[Input::Return].pressed) {
        accept();
        return true;
    }
    return false;
}

}  // namespace qorv
