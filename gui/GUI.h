#pragma once

// The GUI of one frame: its root control and the routing of the frame's mouse input to
// the controls under the pointer. Stand-in of the toolkit's GUI: it routes presses,
// drags and releases of the three buttons to the control that was pressed, and drops
// of files onto the root to the editor.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Control.h"

namespace qorv {

class Input;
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
    // The root's background.
    void drawSelf() const override;

private:
    UIFrame* mFrame = nullptr;
    SmartReference<UIFrameBar> mFrameBar;
    SmartReference<GUITexture> mBackground;
    bool mResizeable = true;
    float mMinWidth = 200.0f;
    float mMinHeight = 150.0f;
};

class GUI {
public:
    explicit GUI(UIFrame* frame);
    ~GUI();
    GUI(const GUI&) = delete;
    GUI& operator=(const GUI&) = delete;

    // Once, with the first frame's pixels per point.
    static void init(float pixelsPerPoint);
    static bool isInitialized();
    static void setTooltipDisplay(bool display);

    // One tick of the frame's controls with its input.
    void update(Input& input);
    // Draws the frame's control tree into the current output (the drawing layer is set
    // up at the first draw, when the device exists).
    static void draw(GUI* gui);
    GUIRoot* getRoot() const { return mRoot.get(); }
    // The topmost control at a world point (points), or null.
    Control* pick(float x, float y) const;

private:
    UIFrame* mFrame = nullptr;
    SmartReference<GUIRoot> mRoot;
    SmartReference<Control> mCaptured[4];  // by Input::MouseButton
};

}  // namespace qorv
