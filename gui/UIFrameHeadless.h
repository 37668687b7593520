#pragma once

// Frames without a desktop: for "-headless" runs and tests. Each frame is a rectangle
// on virtual screens (y up, each with a usable area and a point-to-pixel multiplier)
// with an input record the caller fills; focus and activation follow the GUI's own
// rules (the frame created with activate, or pressed in, becomes the key frame).
// Drawing goes wherever the caller binds an output (offscreen targets in tests).
//
// Main thread only.

#include "gui/UIFrame.h"

#include <vector>

namespace qorv {

class UIFrameHeadless final : public UIFrame {
public:
    UIFrameHeadless() = default;

    int32_t getViewPosX() const override { return mX; }
    int32_t getViewPosY() const override { return mY; }
    int32_t getViewWidth() const override { return mWidth; }
    int32_t getViewHeight() const override { return mHeight; }
    void getPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height, bool& maximised) const override;
    void setPlacement(int32_t x, int32_t y, int32_t width, int32_t height, bool maximised) override;
    void getRestorePlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
    void setRestorePlacement(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setTitle(const char* title) override { mTitle = title ? title : ""; }
    void setHidden(bool hidden) override { mHidden = hidden; }
    void setTransparency(int32_t value) override { mTransparency = value; }
    void minimize() override {}
    void maximize() override { mMaximised = true; }
    bool isMaximized() const override { return mMaximised; }
    void restore() override { mMaximised = false; }
    void toggleMaximizeRestore() override { mMaximised = !mMaximised; }
    void toggleFullScreen() override { mFullScreen = !mFullScreen; }
    void setActive() override;
    bool isActive() const override { return sKeyFrame == this; }
    void beginReposition() override { mRepositioning = true; }
    void endReposition() override { mRepositioning = false; }
    bool userIsPositioning() const override { return mRepositioning; }
    void reposition() override {}
    void getPosition(int32_t& x, int32_t& y) const override { x = mX, y = mY; }
    void forceReposition() override {}
    void bindBuffers() override {}
    void swapBuffers() override {}
    bool mouseOverFrame() const override { return !mInput.outsideView; }
    void setKeyboardFocus() override { setActive(); }
    void convertWorldToFrameCoords(int32_t& x, int32_t& y) const override { x += mX, y += mY; }
    bool belowWorkArea(int32_t y) const override;
    void convertScreenToFrameCoords(int32_t& x, int32_t& y) const override { x -= mX, y -= mY; }
    void getVirtualScreenDimensions(int32_t& width, int32_t& height) const override;
    // One tick: a left press makes this the key frame; then the GUI routes the input.
    void update() override;
    void forceImmediateDraw() override {}
    void checkDragHover(int32_t, int32_t) override {}
    void checkDragDrop(int32_t, int32_t, bool) override {}
    bool checkDragHover(UIFrame*, int32_t, int32_t) override { return false; }
    bool checkDragDrop(UIFrame*, int32_t, int32_t) override { return false; }
    void prepareDestroy() override;
    int32_t calculatePositionY(int32_t y, int32_t height) const override { return y - height; }
    void setHiddenTemporarily(bool hidden) override { mHidden = hidden; }
    void setDimensions(int32_t x, int32_t y, int32_t width, int32_t height, bool floating) override;
    void endResizing() override { mResizing = false; }
    void resize() override;

    const std::string& getTitle() const { return mTitle; }
    int32_t getTransparency() const { return mTransparency; }
    void setPointToPixelMultiplier(float multiplier) { mPointToPixel = multiplier; }
    static UIFrame* getKeyFrame() { return sKeyFrame; }
    // A frame at the description's place with the given multiplier, in the frame list.
    static UIFrameHeadless* createFrame(const UIFrameDesc& desc, float pointToPixel);

private:
    friend class UIFrameHeadlessPlatform;
    int32_t mX = 0, mY = 0, mWidth = 0, mHeight = 0;
    int32_t mRestore[4] = {0, 0, 0, 0};
    bool mMaximised = false;
    int32_t mTransparency = 0;
    std::string mTitle;
    static UIFrame* sKeyFrame;
};

// The virtual desktop of headless frames.
class UIFrameHeadlessPlatform final : public UIFramePlatform {
public:
    struct Screen {
        int32_t x = 0, y = 0, width = 1920, height = 1080;  // points, y up
        int32_t usableX = 0, usableY = 0, usableWidth = 1920, usableHeight = 1080;
        float multiplier = 1.0f;
    };
    std::vector<Screen> screens{Screen()};
    // Overrides every screen's multiplier when positive (exercises "_2x" art).
    float multiplierOverride = 0.0f;
    int32_t mouseX = 0, mouseY = 0;  // global pointer, points

    void boot() override;
    UIFrame* create(const UIFrameDesc& desc) override;
    void getMousePos(int32_t& x, int32_t& y) override { x = mouseX, y = mouseY; }
    int32_t numMonitors() override { return int32_t(screens.size()); }
    void monitorRect(int32_t index, float out[4]) override;
    float monitorPPM(int32_t index) override;
    void getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height, float& pixelsPerPoint,
                                    int32_t px, int32_t py) override;

private:
    float multiplier(const Screen& s) const { return multiplierOverride > 0.0f ? multiplierOverride : s.multiplier; }
};

}  // namespace qorv
