#pragma once

// The GUI of one frame: its root control and the routing of the frame's mouse input to
// the controls under the pointer. Stand-in of the toolkit's GUI: it routes presses,
// drags and releases of the three buttons to the control that was pressed, and drops
// of files onto the root to the editor.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/Window.h"

#include <string>
#include <vector>

namespace qorv {

class Input;
class TooltipWindow;
class UIFrame;
class UIFrameBar;

class GUIRoot : public Control {
public:
    // Gives the frame a frame bar when its description asks for one.
    explicit GUIRoot(UIFrame* frame);
    ~GUIRoot() override;

    UIFrame* getFrame() const override { return mFrame; }
    UIFrameBar* getFrameBar() const { return mFrameBar.get(); }

    // True when the frame may be resized by its borders.
    bool isResizeable() const { return mResizeable; }
    UIFrame* getRootFrame() const { return mFrame; }
    void setResizeable(bool resizeable) { mResizeable = resizeable; }
    // The title-bar buttons (frame pixels); presses and hover there never resize.
    GUIRect getFrameControlBounds() const;
    // Lays the root out for a new size; rect in points (0, 0, width, height).
    void resize(const GUIRect& rect, bool immediate, int32_t edges);
    // The smallest size the root accepts for a resize by these edges, in points.
    float getMinWidth(int32_t edges) const;
    float getMinHeight(int32_t edges) const;
    void setMinimumSize(float width, float height);

    // Files dropped on a frame go to the handler the application installs (the editor
    // opens or imports each); without one a drop is refused.
    using FileDropHandler = bool (*)(const char* path);
    static void setFileDropHandler(FileDropHandler handler);
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    // Bar windows along the top (below the title bar, 3 points apart with gap) and the
    // bottom; toggleBar flips one by id and moves the top bars below it.
    void addTopBar(const SmartReference<Window>& bar, bool gap);
    void addBottomBar(const SmartReference<Window>& bar);
    bool toggleBar(const std::string& id);
    bool isGuiBarVisible(const char* id) const;
    // Where the frame's controls (title bar, dock) may go once the bars are placed.
    const GUIRect& getDockBounds() const { return mDockBounds; }
    void setEnabled(bool enabled) override { Control::setEnabled(enabled); }

    // The background (also where the dock goes until frames hold docks), the strips
    // between bars, and the frame border with its edges.
    void drawSelf() const override;
    // The dimming overlay of a disabled frame.
    void drawSelfPost() const override;

private:
    UIFrame* mFrame = nullptr;
    SmartReference<UIFrameBar> mFrameBar;
    SmartReference<GUITexture> mBackground, mBorder, mWindowBg, mEdge, mDisabled;
    std::vector<SmartReference<Window>> mTopBars, mBottomBars;
    GUIRect mDockBounds{0.0f, 0.0f};
    float titleHeight() const;
    float borderWidth() const;
    float borderHeight() const;
    bool borderless() const;
    bool mResizeable = true;
    float mMinWidth = 200.0f;
    float mMinHeight = 150.0f;
};

// The GUI of one frame: routes the frame's per-tick input to its control tree. The
// focus, the mouse-over control, the holders of the mouse buttons and the tooltip state
// are process-wide, shared by every frame, so that a press in one frame can drag into
// another and at most one control has focus.
class GUI {
public:
    // What the GUI asks of the editor, which sits above it: its undo history check and
    // its hotkeys. Unset entries are skipped.
    struct EditorHooks {
        void (*historyCheck)(const Input& input) = nullptr;
        void (*checkGlobalInput)(const Input& input) = nullptr;
        // A menu closed: the editor records a pending undo step.
        void (*menuClosed)() = nullptr;
    };
    static void setEditorHooks(const EditorHooks& hooks);
    static const EditorHooks& getEditorHooks();
    // The clock tooltips measure rest with, in seconds (the application clock unless
    // set; tests set their own).
    using Clock = double (*)();
    static void setClock(Clock clock);
    // Seconds the pointer rests before a tooltip opens (strictly more than this).
    static constexpr double kTooltipDelay = 0.5;

    explicit GUI(UIFrame* frame);
    ~GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // Once, with the first frame's pixels per point: loads the tooltip texts. The drawing
    // layer is set up at the first draw, when the device exists.
    static void init(float pixelsPerPoint);
    static bool isInitialized();
    static void setTooltipDisplay(bool display);
    static bool getTooltipDisplay();

    // One tick of the frame's controls with its input.
    void update(const Input& input);
    static void draw(GUI* gui);
    GUIRoot* getRoot() const { return mRoot.get(); }
    // The topmost control at a world point (points), high-priority controls first.
    Control* pick(float x, float y) const;

    static void setFocus(const SmartReference<Control>& control, const SmartReference<Control>& previous);
    static SmartReference<Control> getFocus();
    static SmartReference<Control> getPreviousFocus();
    static SmartReference<Control> getMouseOver();
    static SmartReference<Control> getMouseDown(MouseButton button);
    // Hands a running press to another control (which also takes the focus).
    static void forceMouseDown(MouseButton button, const SmartReference<Control>& control);
    static void clearMouseDown();
    static void releaseMouseOver();
    static void reset();
    static void skipContextMenu();
    static ContextMenu* getActiveContextMenu();  // the context menu opened last (non-owning)
    // Whether a tooltip is showing, and its text.
    static bool isTooltipOpen();
    static const std::string& getTooltipText();
    // The open tooltip window, or null.
    static TooltipWindow* getTooltipWindow();
    // Forgets the frame wherever the shared state points at it (a frame being deleted).
    static void forgetFrame(UIFrame* frame);

private:
    void pressCheck(MouseButton button, const Input& input, float x, float y);
    void releaseCheck(MouseButton button, const Input& input, float x, float y);
    void openContextMenu(Control* holder, const Input& input, float x, float y);
    void updateTooltip(const Input& input, float y);
    void routeKeys(const Input& input);

    UIFrame* mFrame = nullptr;
    SmartReference<GUIRoot> mRoot;
    double mHoverStart = 0.0;
};

}  // namespace qorv
