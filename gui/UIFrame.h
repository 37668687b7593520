#pragma once

// A top-level frame: one borderless platform window with its GUI, its input record and
// its GPU frame timer. The main application frame is the first one created; later
// frames (undocked tool windows, menus, tooltips, overlays) float above it.
//
// This holds the frame list and its per-tick maintenance, and the interface every
// platform implementation provides. Frame positions are in points with the origin at
// the bottom left of the main screen, y up; the platform converts to and from its own
// desktop coordinates. The static operations marked "platform" are implemented by the
// platform layer (platform/linux/frames/UIFrameLinux.cpp).
//
// Main thread only.

#include "app/FrameTimer.h"
#include "app/Input.h"
#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/Workspace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class GUI;
class GUIRoot;
class UIFrame;
class Window;
class WindowStack;

// An optional object drawn over a frame's GUI, updated with the frame.
class UIFrameHUD {
public:
    virtual ~UIFrameHUD() = default;
    virtual void update() {}
    virtual void draw() {}
};

// What a frame is created from; the frame keeps a copy.
struct UIFrameDesc {
    int32_t x = 0;  // window position in screen points, bottom-left origin
    int32_t y = 0;
    int32_t width = 0;  // content size in points
    int32_t height = 0;
    // Frame options of the window layer (the main frame uses 1, 0, 1, 1).
    bool options[4] = {true, false, true, false};
    bool frameBar = true;  // the GUI root gives the frame a title bar of its own
    int32_t borderWidth = 3;  // resize border in points
    int32_t borderHeight = 3;
    bool option = true;
    bool activate = true;  // make the window key when created
    bool transparent = false;  // presents a transparent clear instead of its GUI
    // The pointer's presses, wheel and motion over the window go to the window beneath:
    // a tooltip, which shows while the pointer rests and must not take the click after.
    bool passesPointer = false;
};

// The desktop under the frame list: it creates frames and answers about screens and
// the pointer. The platform layer (or the headless frames) registers one before boot;
// without one no frame can be created and the screens answer zeros.
class UIFramePlatform {
public:
    virtual ~UIFramePlatform() = default;
    virtual void boot() = 0;
    virtual UIFrame* create(const UIFrameDesc& desc) = 0;
    virtual void getMousePos(int32_t& x, int32_t& y) = 0;
    virtual int32_t numMonitors() = 0;
    virtual void monitorRect(int32_t index, float out[4]) = 0;
    virtual float monitorPPM(int32_t index) = 0;
    virtual void getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
    virtual bool insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                            float& pixelsPerPoint, int32_t px, int32_t py) = 0;
};

// Edge flags of resizing.
enum UIFrameEdge : int32_t { EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };

class UIFrame {
public:
    UIFrame();
    virtual ~UIFrame();
    UIFrame(const UIFrame&) = delete;
    UIFrame& operator=(const UIFrame&) = delete;

    // Copies the description and creates the frame's GUI.
    void init(const UIFrameDesc& desc);

    // ---- Platform operations (a frame without a window answers zeros) ----

    virtual int32_t getViewPosX() const = 0;
    virtual int32_t getViewPosY() const = 0;
    virtual int32_t getViewWidth() const = 0;
    virtual int32_t getViewHeight() const = 0;
    // Window frame; maximised is always reported false.
    virtual void getPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height, bool& maximised) const = 0;
    virtual void setPlacement(int32_t x, int32_t y, int32_t width, int32_t height, bool maximised) = 0;
    virtual void getRestorePlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
    virtual void setRestorePlacement(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void setTitle(const char* title) = 0;
    virtual void setHidden(bool hidden) = 0;
    virtual void setTransparency(int32_t value) = 0;  // 0 opaque .. 255 invisible
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual bool isMaximized() const = 0;
    virtual void restore() = 0;
    virtual void toggleMaximizeRestore() = 0;
    virtual void toggleFullScreen() = 0;
    virtual void setActive() = 0;
    virtual bool isActive() const = 0;
    virtual void beginReposition() = 0;
    virtual void endReposition() = 0;
    virtual bool userIsPositioning() const = 0;
    virtual void reposition() = 0;
    virtual void getPosition(int32_t& x, int32_t& y) const = 0;
    virtual void forceReposition() = 0;
    virtual void bindBuffers() = 0;
    virtual void swapBuffers() = 0;
    virtual bool mouseOverFrame() const = 0;
    virtual void setKeyboardFocus() = 0;
    virtual void convertWorldToFrameCoords(int32_t& x, int32_t& y) const = 0;
    virtual bool belowWorkArea(int32_t y) const = 0;
    virtual void convertScreenToFrameCoords(int32_t& x, int32_t& y) const = 0;
    virtual void getVirtualScreenDimensions(int32_t& width, int32_t& height) const = 0;
    virtual void update() = 0;
    // Applies a pending size change of the GUI root.
    virtual void performResize();
    virtual void forceImmediateDraw() = 0;
    virtual void checkDragHover(int32_t x, int32_t y) = 0;
    virtual void checkDragDrop(int32_t x, int32_t y, bool includeSelf) = 0;
    virtual bool checkDragHover(UIFrame* target, int32_t x, int32_t y) = 0;
    virtual bool checkDragDrop(UIFrame* target, int32_t x, int32_t y) = 0;
    virtual void prepareDestroy() = 0;
    virtual int32_t calculatePositionY(int32_t y, int32_t height) const = 0;
    virtual void onHUDChanged() {}
    virtual void setHiddenTemporarily(bool hidden) = 0;
    virtual void setDimensions(int32_t x, int32_t y, int32_t width, int32_t height, bool floating) = 0;
    virtual void endResizing() = 0;
    virtual void resize() = 0;

    // ---- Accessors of the frame record ----

    const std::string& getName() const { return mName; }
    void setName(const char* name) { mName = name ? name : ""; }
    const UIFrameDesc& getDesc() const { return mDesc; }
    Input& getInput() { return mInput; }
    GUI* getGUI() const { return mGUI.get(); }
    GUIRoot* getRoot() const;
    FrameTimer& getGPUTimer() { return mGPUTimer; }
    float getPointToPixelMultiplier() const { return mPointToPixel; }
    bool getEnabled() const { return mEnabled; }
    // Passes the flag to the root; a frame being disabled while shown draws its dimming
    // overlay at once (the editor disables the main frame while a scene loads).
    void setEnabled(bool enabled);
    bool isHidden() const { return mHidden; }
    bool isResizing() const { return mResizing; }
    bool isRepositioning() const { return mRepositioning; }
    bool isFullScreen() const { return mFullScreen; }
    bool getCloseRequested() const { return mCloseRequested; }
    bool getNewlyFocused() const { return mNewlyFocused; }
    bool getIgnoreModal() const { return mIgnoreModal; }
    void setIgnoreModal(bool ignore) { mIgnoreModal = ignore; }

    // Hover and drop of this frame, moved by the user, over the frames below it, with
    // the pointer at (x, y) in screen units: the topmost frame under the pointer is
    // offered this frame's dock. checkDrop docks it and destroys this frame.
    void checkHover(int32_t x, int32_t y);
    void checkDrop(int32_t x, int32_t y);

    // Run first by close, with the frame as sender.
    ControlCallback closeCallback;
    // Tells the content it is hidden; a frame holding tool windows that workspaces keep
    // is only hidden (showWindow brings it back), any other frame is destroyed.
    void close();
    // Dialog frames (content not dockable): the frame takes the content size (at least
    // the title bar's width) plus border and title strip; width and height may grow.
    void setDimensions(float& width, float& height);
    // The frame's placement, view size, visibility and docked columns.
    void serialize(Workspace::FrameDesc& desc) const;
    void attachHUD(UIFrameHUD* hud);
    UIFrameHUD* getHUD() const { return mHUD; }
    void drawHUD();
    // What the base update does: the attached HUD's update. Platform updates call it.
    void updateHUD()
    {
        if (mHUD)
            mHUD->update();
    }

    // ---- The frame list ----

    // A new frame from a description (through the platform; null without one). The first frame becomes the main frame;
    // later ones join the list at the next updateAll.
    static UIFrame* create(const UIFrameDesc& desc);
    // Queued frames join the list; frames queued for destruction are destroyed (unless
    // that was delayed one tick); then every frame updates.
    static void updateAll();
    static UIFrame* getMainFrame() { return sMainFrame; }
    static const std::vector<UIFrame*>& getFrames() { return sFrames; }
    // Each frame's number, never reused; with the pointer it tells a frame a holder kept
    // from a later frame that happens to live at the same address.
    uint64_t getSerial() const { return mSerial; }
    // The frame is listed or waiting to join the list, and is the one numbered serial.
    // False from the moment its destruction starts (its window tree goes after it left
    // the lists).
    static bool isAlive(const UIFrame* frame, uint64_t serial);
    // The frame whose platform window has focus, or null.
    static UIFrame* getActive();
    // The main frame while it has the focus; otherwise the topmost frame not about to be
    // destroyed (frames are raised when they gain focus).
    static UIFrame* getFocused();
    static bool isModalOpen() { return sModalFrame != nullptr; }
    static UIFrame* getModalFrame() { return sModalFrame; }
    static void setModalFrame(UIFrame* frame) { sModalFrame = frame; }
    // Queues the frame's destruction (once); a frame still waiting to join the list
    // leaves the queue. Destroying the modal frame re-enables every root and keeps the
    // frames one more tick.
    static void destroy(UIFrame* frame);
    // Destroys the frame holding the window, if any.
    static void destroy(const std::string& windowId);
    static void close(UIFrame* frame);
    // Moves the frame to the top of the list (the main frame stays first).
    static void sortZOrder(UIFrame* frame);
    // Keeps the frames queued for destruction one more tick.
    static void delayDestruction() { sDelayDestroy = true; }
    static void destroyAll();

    // ---- Windows across frames ----

    // A new floating frame holding the stack (in a column and a row of its own). The
    // content is the stack's default size (useDefaultSize) or its minimum size; the frame
    // opens at the pointer or centred on the main frame, extending right of that point
    // or left of it. border adds 3 points on each side, below and (without the title
    // strip) above. The frame joins the list at the next updateAll.
    static UIFrame* create(const SmartReference<WindowStack>& stack, bool useDefaultSize, bool atMouse, bool extendRight,
                           bool titleStrip, bool border, bool overlay);
    // The stack at its current size, with title strip and border.
    static UIFrame* create(const SmartReference<WindowStack>& stack, bool atMouse);
    // The first frame (of the list, then of the creation queue) holding the window,
    // shown or not; null when none.
    static UIFrame* getFrame(const std::string& windowId);
    // A frame that is not hidden holds the window, shown.
    static bool isWindowVisible(const std::string& windowId);
    // Shows the window in the frame holding it (brought back from destruction if it
    // was queued), or in a new floating frame.
    static void showWindow(const SmartReference<Window>& window);
    // showWindow, and every other frame's root is disabled until the window's frame is
    // destroyed or the window hidden.
    static void showModalWindow(const SmartReference<Window>& window);
    // showWindow into a borderless overlay frame when no frame holds the window.
    static void showOverlayWindow(const SmartReference<Window>& window);
    // Hides the window; a frame left without visible columns is hidden.
    static void hideWindow(const std::string& windowId);
    static void toggleWindow(const SmartReference<Window>& window);
    // Before a workspace is loaded: every frame but the main one is queued for
    // destruction and every root is cleared.
    static void resetUI();

    // ---- Platform statics (answered by the registered UIFramePlatform) ----

    static void setPlatform(UIFramePlatform* platform) { sPlatform = platform; }
    static UIFramePlatform* getPlatform() { return sPlatform; }

    // Scans the screens: the largest pixels-per-point factor of all of them.
    static void boot();
    // Global pointer, top-left origin at the main screen's top-left corner.
    static void getMousePos(int32_t& x, int32_t& y);
    static int32_t numMonitors();
    // x, x + width, y, y + height of the screen's frame; zeros beyond the count.
    static void monitorRect(int32_t index, float out[4]);
    static float monitorPPM(int32_t index);
    static int32_t calculateWindowYPos(int32_t a, int32_t b) { return a - b; }
    static void centerFrameInMain(int32_t& x, int32_t& y, int32_t width, int32_t height);
    static void getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height);
    static bool insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height);
    static void getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                           float& pixelsPerPoint, int32_t px, int32_t py);

    static int32_t ForceUpdate;
    static bool VerticalSync;
    static bool VerticalSyncForceOff;
    static bool sMainFocused;
    static bool mUserIsResizingAny;
    static float sMaxPointToPixelMultiplier;

protected:
    // Puts a newly created frame in the list (the first becomes the main frame) or the
    // creation queue.
    static void registerFrame(UIFrame* frame);
    static UIFrame* showInFrame(const SmartReference<Window>& window, bool overlay);
    // Creates the frame and docks the stack into it, content cw x ch points.
    static UIFrame* dockInNewFrame(const UIFrameDesc& desc, const SmartReference<WindowStack>& stack, float cw, float ch);
    // Offers this frame's content to the frames under the pointer; drop docks it.
    void offerTo(int32_t x, int32_t y, bool drop);

    std::string mName;
    FrameTimer mGPUTimer;
    UIFrameDesc mDesc;
    bool mCloseRequested = false;
    bool mNewlyFocused = false;
    bool mRepaintRequested = false;
    bool mHidden = false;
    bool mFullScreen = false;
    bool mRepositioning = false;
    bool mResizing = false;
    bool mIgnoreModal = false;
    bool mEnabled = true;
    float mPointToPixel = 1.0f;
    std::unique_ptr<GUI> mGUI;
    const uint64_t mSerial = ++sLastSerial;
    UIFrameHUD* mHUD = nullptr;
    Input mInput{};

    static std::vector<UIFrame*> sFrames;
    static std::vector<UIFrame*> sCreateQueue;
    static std::vector<UIFrame*> sDestroyQueue;
    static UIFrame* sMainFrame;
    static UIFrame* sModalFrame;
    static bool sDelayDestroy;
    static uint64_t sLastSerial;
    static UIFramePlatform* sPlatform;
};

}  // namespace qorv
