#pragma once
// The settings panel of a brush stencil: its tone (fade, brightness, contrast, blur,
// invert), wrapping, the overlay preferences and a "Transform" drawer with tiling,
// offset and rotation. The widget edits a copy of the stencil; its owner says where the
// real settings live, copies the widget's `settings` back after each edit (the change
// callback) and calls refresh when they changed elsewhere. The stencil texture arrives
// by a dropped image or library texture; the preprocessed stencil and its viewport
// overlay belong to the painting engine and are not part of the panel.
//
// Main thread.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "paint/BrushStencilSettings.h"

namespace qorv {

class Button;
class CheckBox;
class Drawer;

class StencilWidget : public AutoWindow {
public:
    static constexpr float kMinWidth = 273.0f;

    StencilWidget();

    // Copies the source's settings into the widget (nothing without a source or when it
    // gives null).
    void refresh();
    // A tiling value was typed: with the tiling linked the other follows at the kept
    // ratio, else the ratio is taken anew. Then notifies.
    void adjustScaling(bool fromU);
    // An image file or library texture becomes the stencil, with its placement and tone
    // reset (fade kept); anything else is refused.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool setStencilTexture(const std::string& path);
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;

    Function<BrushStencilSettings*()> settingsSource;
    Function<void()> changeCallback;
    // Whether the owner's tool is the one that paints with this stencil; kept for owners.
    Function<bool()> activityTest;
    BrushStencilSettings settings;
    bool linkTiling = true;

private:
    void notify();
    void showToggles();

    float mAspect = 1.0f;
    CheckBox* mEnabled = nullptr;
    Button* mInvert = nullptr;
    Button* mLink = nullptr;
    Drawer* mTransform = nullptr;
};

}  // namespace qorv
