#pragma once

// A format button of the exporter window: frameless, 64 x 64, the format's icon (tinted
// by the button's state, grey when disabled) and, while pressed or lit, the selection
// frame drawn over it.

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"

namespace qorv {

class ExportButton : public Button {
public:
    explicit ExportButton(const char* icon);
    void drawSelf() const override;

private:
    SmartReference<GUITexture> mSelected;
};

}  // namespace qorv
