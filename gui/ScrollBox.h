#pragma once

// ScrollBox shows one tall control through a window of its own height with a vertical
// scroll bar at its right edge (arrows, gutter, draggable bar, paging, auto-scroll while
// an arrow is held, the wheel); the minimal style drops the arrows. Separator is a thin
// draggable bar that moves the boundary between two controls, keeping each at least a
// minimum size.

#include "gui/AutoWindow.h"
#include "gui/Control.h"

namespace qorv {

class ScrollBox : public Control {
public:
    // Points per second while an arrow is held.
    static constexpr float kAutoScrollSpeed = 500.0f;

    ScrollBox();

    void setContainedControl(const SmartReference<Control>& content);
    Control* getContainedControl() const { return mContent.get(); }
    void setMinimalStyle(bool minimal);
    // offset -= amount, clamped to [0, content height - box height].
    virtual void scroll(float amount);
    virtual void scrollTo(float offset);
    void scrollHome();
    void scrollEnd();
    float getOffset() const { return mOffset; }
    // The bar's position (from the bottom of the track) and size; false without a bar.
    bool computeSliderPosition(float& position, float& size) const;
    // One tick of auto-scroll with an explicit step (tests); animateSelf uses the clock's.
    void animateBy(float step);

    void setBounds(const GUIRect& rect) override;
    void checkResize() override;
    void animateSelf() override;
    void drawSelf() const override;
    bool getChildScissor(rux::Rect& rect) const override;
    void mouseDown(MouseButton button, float x, float y, const Input& input) override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    bool scrollWheel(float amount, const Input& input) override;

private:
    void fitContent();
    float gutterWidth() const;
    float upHeight() const;
    float downHeight() const;

    SmartReference<Control> mContent;
    float mAutoScroll = 0.0f;
    float mOffset = 0.0f;
    bool mDraggingBar = false;
    bool mMinimal = false;
    SmartReference<GUITexture> mFrame, mGutter, mBar, mUp, mUpPressed, mDown, mDownPressed;
};

class Separator : public Control {
public:
    Separator();

    void setSeparatedControls(const SmartReference<Control>& first, const SmartReference<Control>& second,
                              float minSize);
    void setParentLayout(AutoWindow* layout) { mLayout = layout; }
    void setHorizontal(bool horizontal) { mHorizontal = horizontal; }
    // Moves the boundary by d points (rounded down), clamped so neither control falls
    // below the minimum size; re-lays out the parent layout; tells onShift.
    void shift(float d);

    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;
    void mouseDrag(MouseButton button, float x, float y, float dx, float dy, const Input& input) override;
    void setMouseOver(bool over) override;

    Function<void(float)> onShift;

private:
    SmartReference<GUITexture> mArt;
    SmartReference<Control> mFirst, mSecond;
    AutoWindow* mLayout = nullptr;
    float mMinSize = 0.0f;
    bool mHorizontal = false;
    bool mCursorPushed = false;
};

}  // namespace qorv
