/*
 * Builds the window once, in the constructor, with Cancel wired to onHide() and Resize to the
 * derived class's accept(). The keyboard takes the same two routes through focusedInputKey(). Both
 * end in onHide(), where mClosed makes sure the window is queued for destruction once.
 */
#include "texproject/SizeDialog.h"

#include "app/Input.h"
#include "gui/Buttons.h"
#include "gui/SizeEditor.h"
#include "gui/Text.h"
#include "scene/Editor.h"
#include "texproject/PaintingTile.h"

namespace qorv {

SizeDialog::SizeDialog(const char* title, const char* prompt, const char* windowId, uint32_t width, uint32_t height)
    : AutoWindow(title), mWidth(width), mHeight(height), mWindowId(windowId)
{
    setMinimumWidth(150.0f);
    setMinimumHeight(80.0f);
    setDefaultWidth(150.0f);
    setDefaultHeight(80.0f);
    setModal();
    addElement(SmartReference<Control>(new Text(prompt)));
    addReturn(1);
    SmartReference<SizeEditor> size(new SizeEditor(int(width), int(height)));
    size->setMaximums(int(PaintingTileDesc::kMaxSize), int(PaintingTileDesc::kMaxSize));
    // From here on the editor writes into the two members, so getWidth() and getHeight() follow
    // the user's typing before accept() runs.
    size->trackValues(mWidth, mHeight);
    size->powerOfTwo = true;
    mSizeEditor = size.get();
    addElement(size);
    addReturn(1);
    SmartReference<Button> cancel(new Button("Cancel"));
    cancel->callback = [this] { onHide(); };
    SmartReference<Button> resize(new Button("Resize"));
    resize->callback = [this] { accept(); };
    mResizeButton = resize.get();
    addElement(cancel);
    addStretchSpace();
    addElement(resize);
    arrangeElements();
}

void SizeDialog::onHide()
{
    // A second call, such as Escape after Cancel within one frame, stops here.
    if (mClosed)
        return;
    mClosed = true;
    if (Editor::Main)
        Editor::Main->queueWindowDestroy(mWindowId);
}

bool SizeDialog::focusedInputKey(const Input& input)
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
