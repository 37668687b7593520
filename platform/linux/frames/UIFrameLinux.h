#pragma once

// A UI frame on the Linux desktop: one borderless window whose content is a LinuxView.
// The program's own frame arithmetic lives here: border hover and resize by the
// frame's borders, moving by its frame bar, maximise and full screen (a maximised frame
// with a flag; the desktop's own full-screen mode is not used), drag hover and drop
// across frames.
//
// Coordinates are frame coordinates (bottom-left origin of the main screen, points)
// unless a name says otherwise. A frame without a window (no display) answers zeros and
// ignores commands.
//
// Main thread only.

#include "gui/UIFrame.h"
#include "platform/linux/frames/ScreenSpace.h"

#include <memory>

namespace qorv {
class Control;
}

namespace qorv::platform {

class LinuxView;
class LinuxWindow;

// The Linux desktop's UIFramePlatform (SDL windows); the program registers it with
// UIFrame::setPlatform before booting the frames.
UIFramePlatform* framePlatform();

class UIFrameLinux final : public UIFrame {
public:
    // window may be null (no display); the frame owns both.
    UIFrameLinux(std::unique_ptr<LinuxWindow> window, std::unique_ptr<LinuxView> view);
    ~UIFrameLinux() override;

    int32_t getViewPosX() const override;
    int32_t getViewPosY() const override;
    int32_t getViewWidth() const override;
    int32_t getViewHeight() const override;
    void getPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height, bool& maximised) const override;
    void setPlacement(int32_t x, int32_t y, int32_t width, int32_t height, bool maximised) override;
    void getRestorePlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
    void setRestorePlacement(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void setTitle(const char* title) override;
    void setHidden(bool hidden) override;
    void setTransparency(int32_t value) override;
    void minimize() override;
    void maximize() override;
    bool isMaximized() const override;
    void restore() override;
    void toggleMaximizeRestore() override;
    void toggleFullScreen() override;
    void setActive() override;
    bool isActive() const override;
    void beginReposition() override;
    void endReposition() override;
    bool userIsPositioning() const override { return mRepositioning; }
    void reposition() override;
    void getPosition(int32_t& x, int32_t& y) const override;
    void forceReposition() override;
    void bindBuffers() override;
    void swapBuffers() override;
    bool mouseOverFrame() const override;
    void setKeyboardFocus() override { setActive(); }
    void convertWorldToFrameCoords(int32_t& x, int32_t& y) const override;
    bool belowWorkArea(int32_t y) const override;
    void convertScreenToFrameCoords(int32_t& x, int32_t& y) const override;
    void getVirtualScreenDimensions(int32_t& width, int32_t& height) const override;
    void update() override;
    void forceImmediateDraw() override;
    void checkDragHover(int32_t x, int32_t y) override;
    void checkDragDrop(int32_t x, int32_t y, bool includeSelf) override;
    bool checkDragHover(UIFrame* target, int32_t x, int32_t y) override;
    bool checkDragDrop(UIFrame* target, int32_t x, int32_t y) override;
    void prepareDestroy() override;
    int32_t calculatePositionY(int32_t y, int32_t height) const override;
    void setHiddenTemporarily(bool hidden) override;
    void setDimensions(int32_t x, int32_t y, int32_t width, int32_t height, bool floating) override;
    void endResizing() override;
    void resize() override;

    // The window is the key window: newly focused when it was not at the last tick.
    void signalKey(bool isKey);
    void signalClose() { mCloseRequested = true; }
    // The close request (from the window manager), cleared once taken.
    bool takeCloseRequest()
    {
        const bool requested = mCloseRequested;
        mCloseRequested = false;
        return requested;
    }
    LinuxView* getView() const { return mView.get(); }
    LinuxWindow* getWindow() const { return mWindow.get(); }
    static bool getBorderHover();
    static void setBorderHover(bool hover);
    // Tests the pointer (view points) against the resize borders and shows the cursor.
    void checkBorderHover(int32_t x, int32_t y);
    // Starts a resize when a left press (view points) lies on a border.
    void beginResizing(int32_t x, int32_t y);
    static void setFocused() { sMainFocused = true; }
    // The view of the first frame in the list, or null.
    static LinuxView* getMainView();
    // A frame with its window and view; the main frame when it is the first.
    static UIFrame* createFrame(const UIFrameDesc& desc);
    // Places this frame beside a control of another frame, kept on the screen.
    void repositionRelative(Control* control, int32_t dx, int32_t dy);

    // ---- Pure arithmetic, exposed for tests ----

    // Edge flags a pointer at view point (x, y) hovers in a view of size (w, h).
    static int32_t borderHoverEdges(int32_t x, int32_t y, int32_t width, int32_t height, int32_t borderWidth,
                                    int32_t borderHeight, bool isMain);
    // The cursor kind of a set of hovered edges, or -1 for none.
    static int32_t borderCursor(int32_t edges);
    // Edge flags a left press starts: pointer (mx, my) in frame coordinates, the press
    // at view x, y; window frame (wx, wy, w, h); borders in pixels.
    static int32_t resizeStartEdges(double mx, double my, int32_t viewX, int32_t viewY, int32_t wx, int32_t wy,
                                    int32_t width, int32_t height, int32_t borderPixelsX, int32_t borderPixelsY,
                                    bool isMain);
    // The window frame after dragging edges to the pointer (mx, my).
    static FrameRect resizedFrame(const FrameRect& window, int32_t edges, double mx, double my, double minWidth,
                                  double minHeight);

    int32_t getResizeEdges() const { return mResizeEdges; }
    const FrameRect& getRestoreRect() const { return mRestoreRect; }

private:
    // The main screen's visible area in frame coordinates (zeros without one).
    static FrameRect mainVisibleFrame();
    // The global pointer in frame coordinates.
    static void mousePosition(double& x, double& y);
    // Sets the window frame, the view size and (with resizeRoot) lays the root out.
    void applyFrame(const FrameRect& rect, bool resizeRoot, bool immediate, int32_t edges);

    std::unique_ptr<LinuxWindow> mWindow;
    std::unique_ptr<LinuxView> mView;
    FrameRect mRestoreRect;
    bool mWasKey = true;
    int32_t mRepositionOffsetX = 0;
    int32_t mRepositionOffsetY = 0;
    // Where the pointer grabbed the frame; the frame moves once the pointer has left it.
    int32_t mRepositionGrabX = 0;
    int32_t mRepositionGrabY = 0;
    bool mRepositionMoved = false;
    double mResizeAnchorX = 0.0;
    double mResizeAnchorY = 0.0;
    int32_t mResizeEdges = 0;

};

}  // namespace qorv::platform
