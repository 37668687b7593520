#pragma once

// The GUI of one frame: its root control and the routing of the frame's mouse input to
// the controls under the pointer: it routes presses, drags and releases of the three
// buttons to the control that was pressed, and drops of files onto the root to the
// editor.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Control.h"
#include "gui/Window.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv {

class Input;
class TooltipWindow;
class UIFrame;
class UIFrameBar;
class WindowColumn;
class WindowDock;

class GUIRoot : public Control {
public:
    // Makes the frame's dock (asking the frame to resize when the dock needs it) and,
    // when the frame's description asks for one, a frame bar as title bar.
    explicit GUIRoot(UIFrame* frame);
    ~GUIRoot() override;

    UIFrame* getFrame() const override { return mFrame; }
    // The title bar when it is the frame bar of a floating frame, else null.
    UIFrameBar* getFrameBar() const;
    Control* getTitleBar() const { return mTitleBar.get(); }
    // Replaces the title bar (null: none) and lays the root out again.
    void setTitleBar(const SmartReference<Control>& bar);
    void setTitleText(const char* text);

    // True when the frame may be resized by its borders: its content is resizeable and
    // the frame allows it.
    bool isResizeable() const;
    UIFrame* getRootFrame() const { return mFrame; }
    void setResizeable(bool resizeable) { mResizeable = resizeable; }
    // The title-bar buttons (frame pixels); presses and hover there never resize.
    GUIRect getFrameControlBounds() const;
    // Lays the root out for a new size; rect in points (0, 0, width, height). relayout
    // and edges (the frame edges of a user resize) go to the dock.
    void resize(const GUIRect& rect, bool relayout, int32_t edges);
    // The smallest size the root accepts for a resize by these edges, in points: the
    // dock's minimum plus border, bars and title bar (and at least the floor set by
    // setMinimumSize).
    float getMinWidth(int32_t edges) const;
    float getMinHeight(int32_t edges) const;
    void setMinimumSize(float width, float height);
    // The dock asks the frame to grow by dw, dh points (fromLeft: its left edge moves).
    void onResizeRequested(float dw, float dh, bool fromLeft);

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
    // Stores the flag only: the children keep theirs.
    void setEnabled(bool enabled) override { Control::setEnabled(enabled); }

    // ---- The dock ----

    // Null after clear until a new dock is set.
    WindowDock* getDock() const { return mDock.get(); }
    // Installs a new dock (the bars and the title bar stay above it) and lays out.
    void setDock(WindowDock* dock);
    // The dock's bounds (where the dock sits once the bars are placed).
    GUIRect getDockBounds() const;
    // The dock's onDestroy; then the dock is removed and forgotten.
    void clear() override;
    // Forwarders to the dock: without one they answer false or 0, or do nothing.
    bool hasWindow(const std::string& id, bool visibleOnly) const;
    bool showWindow(const std::string& id);
    bool hideWindow(const std::string& id);
    bool isStackable() const;
    bool isDockable() const;
    bool isToolbar() const;
    int getColumnCount(bool visibleOnly) const;
    int getRowCount(bool visibleOnly) const;
    int getStackCount(bool visibleOnly) const;
    void clearHover();
    // The other frame's dock offered to this one at the root-space point: hover lights a
    // highlight, drop docks it. True when accepted.
    bool checkHover(int x, int y, GUIRoot& other);
    bool checkDrop(int x, int y, GUIRoot& other);
    void addToDock(WindowColumn* column, float x, float y, float w, float h);
    void onDestroy();
    void onHide();
    void onDpiChange();
    void resetPointToPixelMultiplier();
    bool canSerialize() const;
    void serialize(std::vector<Workspace::ColumnDesc>& columns) const;
    void createSeparators();

    // The background strips between bars, and the frame border with its edges.
    void drawSelf() const override;
    // The dimming overlay of a disabled frame.
    void drawSelfPost() const override;
    // The dimming overlay drawn at once, outside the frame's normal drawing.
    void drawDisabledOverlay();

private:
    UIFrame* mFrame = nullptr;
    SmartReference<Control> mTitleBar;
    SmartReference<WindowDock> mDock;
    SmartReference<GUITexture> mBackground, mBorder, mWindowBg, mEdge, mDisabled;
    std::vector<SmartReference<Window>> mTopBars, mBottomBars;
    float titleHeight() const;
    float borderWidth() const;
    float borderHeight() const;
    // The border above the content of a bordered frame without a title bar or top bar
    // (either is the top edge otherwise): the border height; else 0.
    float topBorder() const;
    bool borderless() const;
    bool mResizeable = true;
    float mMinWidth = 0.0f;
    float mMinHeight = 0.0f;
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
