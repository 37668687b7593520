#pragma once

// The title bar of a floating frame: frames are borderless platform windows, so a frame
// whose description asks for a bar gets this control along the top of its GUI root.
// It shows the frame's title (the control's text), moves the frame while the left
// button drags it and closes the frame with its close button. The main frame has none.
//
// Points, in the root's space. Main thread only.

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"

namespace qorv {

class GUITexture;
class UIFrame;

class UIFrameBar : public Control {
public:
    explicit UIFrameBar(UIFrame* frame);
    ~UIFrameBar() override;

    // Takes a strip as tall as the bar image along the top of the rectangle, over its
    // full width; the close strip sits at its right end, as wide as the close icon.
    void setBounds(const GUIRect& rect) override;
    // The title's width plus the close button's.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    // The left button starts moving the frame; the other buttons do not.
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    // Ends a move; the frame then delivers a drop of what it carried.
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;

    // The close button's handler; user is the frame.
    static void onClose(Control* control, void* user);

    UIFrame* getFrame() const override { return mFrame; }
    // Height of the bar in points.
    float getBarHeight() const;
    // The strip that holds the close button (world space).
    GUIRect getControlsBounds() const { return mControls ? mControls->getWorldBounds() : GUIRect(-1.0f, -1.0f); }
    // Where the title may draw: the bar without the close strip (world space).
    GUIRect getTitleClip() const;
    float getTextWidth() const { return getFont().getStringWidth(getText()); }
    Button* getCloseButton() const { return mCloseButton.get(); }

private:
    UIFrame* mFrame = nullptr;
    SmartReference<AutoWindow> mControls;
    SmartReference<Button> mCloseButton;
    SmartReference<GUITexture> mBarTexture;
    SmartReference<GUITexture> mCloseIcon;
};

}  // namespace qorv
