#pragma once

// The modal dialog in which the user enters one tile's own texture size: a width and a
// height (at most 8192 each) with Cancel and Resize. Resize (or Return) runs the accept
// callback with the chosen size and closes; Cancel (or Escape) only closes. Applying
// the size is the creator's action. The editor destroys it under kWindowId after the
// current frame.
//
// Main thread only.

#include "gui/AutoWindow.h"

#include <cstdint>

namespace qorv {

class SizeEditor;

class TileResizeDialog : public AutoWindow {
public:
    static constexpr const char* kWindowId = "tileResize";

    TileResizeDialog(uint32_t width, uint32_t height);

    // Called with the dialog when Resize is chosen.
    ControlCallback acceptCallback;

    uint32_t getWidth() const { return mWidth; }
    uint32_t getHeight() const { return mHeight; }
    SizeEditor* getSizeEditor() const { return mSizeEditor; }
    bool isClosed() const { return mClosed; }

    void accept();
    void onHide() override;
    bool focusedInputKey(const Input& input) override;

private:
    uint32_t mWidth;
    uint32_t mHeight;
    SizeEditor* mSizeEditor = nullptr;  // held as an element
    bool mClosed = false;
};

}  // namespace qorv
