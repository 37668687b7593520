#pragma once

// The modal dialog in which the user enters one tile's own texture size: a width and a
// height (at most 8192 each) with Cancel and Resize. Resize (or Return) runs the accept
// callback with the chosen size and closes; Cancel (or Escape) only closes. Applying
// the size is the creator's action. The editor destroys it under kWindowId after the
// current frame.
//
// Main thread only.

#include "texproject/SizeDialog.h"

#include <cstdint>

namespace qorv {

class TileResizeDialog : public SizeDialog {
public:
    static constexpr const char* kWindowId = "tileResize";

    TileResizeDialog(uint32_t width, uint32_t height);

    // Called with the dialog when Resize is chosen.
    ControlCallback acceptCallback;

    void accept() override;
};

}  // namespace qorv
