#pragma once

// The render pass settings window: one window of the editor, refilled with the options
// of one pass mode each time a pass's settings button opens it.

#include "gui/AutoWindow.h"

namespace qorv {

class ComponentViewSettingsWindow : public AutoWindow {
public:
    // Titled "Render Pass Settings", 225 wide, modal.
    ComponentViewSettingsWindow();
    ~ComponentViewSettingsWindow() override;
};

}  // namespace qorv
