#pragma once
// The flood fill tool's settings window ("filleditor"): the tool fills it with its panel
// when it places its controls; the window gives its size from the window hosting it and
// tells which channels a fill applies to. Main thread only.

#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "texproject/Channels.h"

namespace qorv {

class Drawer;

class FillEditor : public AutoWindow {
public:
    static constexpr const char* kWindowId = "filleditor";
    static constexpr float kMinWidth = 300.0f;
    static constexpr float kMinHeight = 600.0f;

    FillEditor();
    ~FillEditor() override;

    // The window hosting the editor and the padding it keeps around it (x on both
    // sides, y once), which the editor leaves free.
    void setHost(const SmartReference<AutoWindow>& host, float padX, float padY);
    // Without a host: the minimum size, fixed in x. With one: the host's inner size less
    // a 32-point title, at least the minimum. Always stretchable in y.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override {}
    void globalInputKey(const Input&) override {}

    // Rebuilds the panel from the fill tool's settings when the fill tool is the active
    // tool; nothing otherwise.
    void syncUI();
    // The selected project's channels (all 24 without a project).
    ChannelBitmask getSelectedChannels() const;

    Drawer* fillSettingsDrawer = nullptr;  // not owned; the fill tool's "Fill Settings"
    SmartReference<AutoWindow> hostWindow;

private:
    float mHostPadX = 0.0f, mHostPadY = 0.0f;
};

}  // namespace qorv
