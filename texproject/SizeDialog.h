#pragma once

// The frame the resize dialogs share: a modal window with a prompt, a width and height
// editor (at most 8192 each, the arrows stepping through powers of two) and Cancel and
// Resize. Resize (or Return) runs accept(); Cancel (or Escape) only closes. Closing
// always ends the dialog: the editor destroys it under its window id after the
// current frame, since the dialog may be inside its own button's callback.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>

namespace qorv {

class Button;
class SizeEditor;

class SizeDialog : public AutoWindow {
public:
    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    SizeEditor* getSizeEditor() const { return mSizeEditor; }
    // Set once the dialog was hidden (it is then on its way out).
    bool isClosed() const { return mClosed; }

    void onHide() override;
    // Escape hides the dialog, Return accepts; both are consumed.
    bool focusedInputKey(const Input& input) override;

protected:
    // The editor starts at (width, height) and writes mWidth and mHeight as it changes.
    SizeDialog(const char* title, const char* prompt, const char* windowId, uint32_t width, uint32_t height);

    // What Resize does; it ends with onHide().
    virtual void accept() = 0;

    uint32_t mWidth;
    uint32_t mHeight;
    SizeEditor* mSizeEditor = nullptr;  // held as an element
    Button* mResizeButton = nullptr;  // held as an element
    bool mClosed = false;

private:
    const char* mWindowId;
};

}  // namespace qorv
