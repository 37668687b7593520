#pragma once

// The base of every viewport (the 3D scene view and the 2D UV canvas): the controls bar
// along its top (camera settings, camera list, view-mode list, a slot for one button of
// the subclass, options, split menu, maximize, pop-out) that wraps into further rows
// when the viewport is narrow, the active marker in the lower right corner, the input
// surface under everything, the editor's current and mouse-over viewport, the tool's
// cursor, and the handlers through which the split tree that holds the viewport is
// asked to split, remove, maximize, pop out or replace it.
//
// Coordinates are viewport-local points, origin lower left, y up, unless said world.
// Main thread only.

#include "core/Function.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"  // windows hold texture references
#include "gui/Workspace.h"

#include <cstdint>

namespace qorv {

class Button;
class InputSurface;
class ListBox;
class MenuButton;
class SceneObject;

class Viewport : public AutoWindow {
public:
    // What samplePixel finds under a point; the defaults are the "nothing hit" values.
    struct MouseOverSample {
        SceneObject* hitObject = nullptr;
        int32_t triangle = -1;
        float point[2] = {-1.0f, -1.0f};
        vec4 barycentric{0, 0, 0, 0};
        vec4 uv{0, 0, 0, 0};
        vec4 textureUV{0, 0, 0, 0};
        vec4 position{0, 0, 0, 0};
    };

    Viewport();
    ~Viewport() override;

    // ---- Overrides of the control and window ----
    void setBounds(const GUIRect& rect) override;
    // A control of the bar changed size: the bar is laid out again (the viewport places
    // its children itself; it has no rows to arrange).
    void checkResize() override { setBounds(getBounds()); }
    void animateSelf() override;
    void drawSelfPost() const override;
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;
    void setMouseOver(bool over) override;

    // ---- Operations every viewport offers ----
    virtual int32_t getMouseCursor() const;
    virtual void openSettingsWindow(AutoWindow* window) { (void)window; }
    virtual void setNextViewportMode() {}
    virtual void setPreviousViewportMode() {}
    virtual void setDefaultViewportMode() {}
    virtual void serialize(Workspace::ViewportNodeDesc* desc) const { (void)desc; }
    virtual void deserialize(const Workspace::ViewportNodeDesc* desc) { (void)desc; }
    virtual void frameSelected() {}
    virtual void frameAll() {}
    virtual matrix getViewMatrix() const;
    virtual matrix getProjectionMatrix() const;
    // (x, y) in world points.
    virtual MouseOverSample samplePixel(float x, float y, bool refresh) const;
    virtual bool getSceneObjectAt(float x, float y, bool refresh, vec4& position) const;
    virtual MouseOverSample samplePixel(const vec4& point, bool refresh) const;
    // point in viewport-local points.
    virtual MouseOverSample samplePixelLocal(const vec4& point, bool refresh) const;
    virtual float getPixelScale() const;
    virtual void updateDefaultCameraName() {}
    virtual void updateLookups(bool, bool) const {}
    // Re-seats the left-side slot with getDesiredLeftSideButton().
    virtual void refreshControls();
    virtual Control* getDesiredLeftSideButton() const { return nullptr; }
    // True for the 2D canvas; the split tree clones a viewport by kind.
    virtual bool isCanvas() const { return false; }

    // ---- Editor-wide state ----
    // The mouse-over viewport refreshes its cursor when the pointer is over it.
    static void syncCursor();
    static void setCurrentViewport(Viewport* viewport);
    static void setMouseOverViewport(Viewport* viewport);
    // Every viewport re-seats its left-side button at its next animate.
    static void postGUIRefrseh();
    // "viewport0", then "viewport1", ... up to the first id not registered.
    static int32_t getViewportCount();

    // Shows the tool's cursor while the pointer is over the viewport.
    void updateCursor();

    // ---- Handlers installed by the split tree (unset: the control does nothing) ----
    Function<void(Viewport*)> setViewportHandler;
    Function<void()> splitVerticalHandler;
    Function<void()> splitHorizontalHandler;
    Function<void()> maximizeHandler;
    Function<void()> removeHandler;
    Function<void()> popOutHandler;

    // The controls, for subclasses and tests.
    Button* getCameraSettingsButton() const { return mCameraSettings.get(); }
    ListBox* getCameraList() const { return mCameraList.get(); }
    ListBox* getViewModeList() const { return mViewModeList.get(); }
    InputSurface* getInputSurface() const { return mInputSurface.get(); }
    Button* getOptionsButton() const { return mOptions.get(); }
    MenuButton* getSplitMenu() const { return mSplitMenu.get(); }
    Button* getMaximizeButton() const { return mMaximize.get(); }
    Button* getPopOutButton() const { return mPopOut.get(); }
    Control* getLeftSideSlot() const { return mLeftSlot.get(); }
    Button* getActiveMarker() const { return mActiveMarker.get(); }
    void setContextMenuBlock(bool block) { mContextMenuBlock = block; }
    bool isCursorPushed() const { return mCursorPushed; }

    // Runs the split menu's item as choosing it does (0 split vertical, 1 split
    // horizontal, 2 remove).
    void runSplitMenuItem(int32_t item);
    // The options button's action: opens "vpsettings" for this viewport, or closes it.
    void toggleSettingsWindow();

    // Services of neighbouring subsystems the viewport asks; unset means "no".
    // Whether a layer paint stroke is in progress.
    static Function<bool()> PaintStrokeActive;
    // The selected texture project's context menu (null for none).
    static Function<ContextMenu*()> ProjectContextMenu;
    // The colour sampler's guide while it waits for input.
    static Function<void(const Viewport&)> DrawColorSamplerGuide;

protected:
    // Puts a subclass's surface in the plain one's place among the children. The
    // surface's callbacks are the subclass's to set.
    void replaceInputSurface(const SmartReference<InputSurface>& surface);
    // Pops the cursor the viewport pushed, if it did.
    void releaseCursor();

    // The pick image of the subclasses: 8 bytes a pixel (object id, triangle), top row first.
    SmartReference<SmartReferenceObject> mPickImage;
    uint64_t mPickKey[2] = {0, 0};
    SmartReference<SmartReferenceObject> mPickShader;

private:
    SmartReference<Button> mCameraSettings;
    SmartReference<ListBox> mCameraList;
    SmartReference<ListBox> mViewModeList;
    SmartReference<InputSurface> mInputSurface;
    SmartReference<Button> mOptions;
    SmartReference<MenuButton> mSplitMenu;
    SmartReference<Button> mMaximize;
    SmartReference<Button> mPopOut;
    bool mContextMenuBlock = false;
    SmartReference<Control> mLeftSlot;
    SmartReference<Button> mActiveMarker;
    int32_t mCursorKind = 0;
    bool mCursorPushed = false;
    uint32_t mSeenRefreshCount = 0;
};

}  // namespace qorv
