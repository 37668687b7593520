#pragma once

// A drawer: a title strip with an open/closed button over a contained window that it
// shows or hides. Drawers nest; each nesting level (up to the third) has its own art
// and title colour. A disabled open drawer lays a half-transparent cover over its
// contents.

#include "gui/Window.h"

namespace qorv {

class Drawer : public Control {
public:
    explicit Drawer(const char* title = nullptr);

    void setContainedWindow(const SmartReference<Window>& window, bool keepOpenWhenEmpty);
    Window* getContainedWindow() const { return mContents.get(); }
    void setSecondaryControl(const SmartReference<Control>& control);
    Control* getSecondaryControl() const { return mSecondary.get(); }
    bool getOpen() const { return mOpen; }
    void setOpen(bool open);
    void setLocked(bool locked) { mLocked = locked; }
    void setTitleTruncated(bool truncated) { mTitleTruncated = truncated; }
    // Drawer ancestors (0 for a top-level drawer).
    int getLevel() const;
    bool isCovered() const { return mCover && mCover->getParent() == this && !mCover->getHidden(); }

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void checkResize() override;
    void setEnabled(bool enabled) override;
    bool getChildScissor(rux::Rect& rect) const override;
    void animateSelf() override;
    void drawSelf() const override;
    void mouseUp(MouseButton button, float x, float y, const Input& input) override;

    ControlCallback callback;

private:
    void adjustCover();

    SmartReference<GUITexture> mTitleOpen[3], mTitleClosed[3], mButtonOpen[3], mButtonClosed[3], mBackground[3];
    SmartReference<GUITexture> mDisabledArt;
    SmartReference<Window> mContents;
    SmartReference<Control> mSecondary;
    SmartReference<Window> mCover;
    bool mOpen = true;
    bool mLocked = false;
    bool mTitleTruncated = false;
};

class ToggleButton;

// A top control always shown, and a bottom control that slides open or shut below it
// behind a small toggle button (animated over 0.1 s unless animation is off).
class Discloseable : public Control {
public:
    Discloseable();

    void setTopControl(const SmartReference<Control>& control);
    void setBottomControl(const SmartReference<Control>& control);
    void setOpen(bool open);
    bool getOpen() const { return mOpen; }
    void setAnimated(bool animated) { mAnimated = animated; }
    float getProgress() const { return mProgress; }
    GUIRect getButtonBounds() const;
    ToggleButton* getToggle() const;
    // One tick of the animation with an explicit step (tests).
    void animateBy(float step);

    void setBounds(const GUIRect& rect) override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void animateSelf() override;
    void drawSelf() const override;
    bool getChildScissor(rux::Rect& rect) const override;

    ControlCallback callback;

private:
    void arrangeElements();

    bool mAnimated = true;
    float mProgress = 0.0f;
    bool mOpen = false;
    SmartReference<Control> mTop, mBottom;
    SmartReference<Control> mToggle;
    SmartReference<GUITexture> mFrameArt;
};

}  // namespace qorv
