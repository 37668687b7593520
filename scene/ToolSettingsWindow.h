#pragma once

// The "Tool Settings" window (registered as "toolsettings"): the tool bar clears it and
// has the newly active tool place its settings panel into it. It takes no global input
// and accepts only brushes dragged from the content library (so a brush can be dropped
// on a painting tool's panel); it drops nothing itself.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class ToolSettingsWindow : public AutoWindow {
public:
    ToolSettingsWindow();
    bool receivesGlobalInput() const override { return false; }
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
};

}  // namespace qorv
