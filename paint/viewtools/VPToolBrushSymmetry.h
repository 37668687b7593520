#pragma once

// The temporary viewport tool that places a brush symmetry's plane or radial axis: the
// symmetry widget starts it in one of three click modes over a getter of the settings it
// edits, and it stands in for the active tool until the placement is done or cancelled.
//
//   FineTune   the transform gizmo moves and turns the symmetry's attachment frame;
//   PickObject a click on a paintable mesh attaches the symmetry to that object;
//   Align      the symmetry follows the cursor (an object's pivot frame, or the surface
//              averaged over 9 x 9 pixels or snapped to the polygon under the cursor)
//              and a click keeps it there.
//
// Escape, or the symmetry being switched off, restores the settings as they were when
// the tool became active. While active the tool draws the symmetry plane, a shading of
// the symmetry on the paintable meshes and the highlight of the object under the cursor.
// drawMirrorPlane is the one routine every symmetry-aware tool shows its plane with.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Control.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/MirrorPlane.h"
#include "paint/SymmetryAlign.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPToolTransform.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SceneObject;
class SubMeshSceneObject;
class VPToolBrushSymmetry;
class Viewport;
class ViewportScene;

// The gizmo's view of the edited symmetry: its attachment frame as seen through the
// tracked transform. A drag's matrix is applied in world space and the result stored
// back in the tracked frame.
class TargetSymmetry : public VPToolTransform::Target {
public:
    explicit TargetSymmetry(VPToolBrushSymmetry* tool) : mTool(tool) {}
    bool empty() const override { return false; }
    bool locked() const override { return false; }
    matrix getTransform(bool worldSpace) override;
    void multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text) override;
    matrix getLocalTransform() const;

private:
    friend class VPToolBrushSymmetry;
    VPToolBrushSymmetry* mTool;
};

class VPToolBrushSymmetry : public VPToolTransform {
public:
    static constexpr uint32_t kType = makeToolCode('B', 'S', 'Y', 'M');
    static constexpr uint32_t kHandleFlags = 19;

    enum ClickMode : int { FineTune = 0, PickObject = 1, Align = 2 };
    enum Alignment : uint8_t { AlignObject = 0, AlignGeometry = 1 };

    struct SymmetryToolSettings : TransformSettings {
        // Geometry alignment snaps to the polygon under the cursor; Shift inverts it.
        bool polygonSnap = true;
        uint8_t alignment = AlignObject;
    };

    // What the tool reads of a viewport, replaceable by tests. `surface` samples the
    // viewport-local pixel (x, y) (from the lower left); `object` gives the paintable
    // object under a viewport-local point (0 for none) and its pivot frame.
    struct Sampling {
        Function<SymmetryPixelSample(Viewport* viewport, int x, int y)> surface;
        Function<uint64_t(Viewport* viewport, float x, float y, matrix& pivot)> object;
    };
    static Sampling& sampling();

    explicit VPToolBrushSymmetry(ClickMode mode);

    const char* getName() const override { return "Symmetry"; }
    void loadSettings() override;
    // The "BSYM" record, made with its defaults when missing.
    static SymmetryToolSettings& getSettings();
    // What the getter yields, else the tool's own default settings.
    BrushSymmetrySettings& getSymmetrySettings();
    ClickMode clickMode() const { return mClickMode; }

    void setActive(bool active) override;
    // Only while standing in for a suspended tool: unless `keep`, the settings go back to
    // how they were at activation; then the suspended tool comes back.
    void quitTool(bool keep);
    void animate() override;
    void globalInputKey(const Input& input) override;

    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void viewportGettingDeleted(Viewport* viewport) override;
    // Moves and turns only; the mirror's plane also by its free move handle.
    bool handleAvailable(SubHandle handle) const override;

    // The placement under the event's pointer by the settings' alignment; true when a
    // paintable mesh was hit there. A preview changes nothing (and, for a polygon
    // snap, draws the snapped polygon).
    bool screenSelect(const VPInputParams& params, bool preview);
    uint64_t getObjectIDUnderMouse(const VPInputParams& params) const;
    // The paintable meshes of the selected project (none without one).
    static std::vector<SubMeshSceneObject*> getClickableObjects();

    uint64_t pressedObjectID() const { return mPressedObjectID; }
    uint64_t hoverObjectID() const { return mHoverObjectID; }
    const VPInputParams& lastInput() const { return mLastInput; }
    const BrushSymmetrySettings& backup() const { return mBackup; }

    // Drawing: the plane (not while aligning, when it follows the cursor), the shading
    // on the meshes, the polygon-snap preview, the gizmo and the object highlight (its
    // wireframe).
    void drawInterface(const VPDrawParams& params) override;
    void drawOverlay(const VPDrawParams& params) override;
    void drawSymmetryInterface(Viewport* viewport, bool flag);
    void drawSelectorOverlay(const VPDrawParams& params);
    // Whether the object under the cursor is highlighted: hovered with nothing pressed, or
    // pressed and still under the cursor.
    bool highlightsHover() const;
    // The world length of 160 pixels at the symmetry origin (1 for a view of no height).
    float getUIScale(const View& view);
    static float uiScaleFor(const View& view, const vec3& origin);
    // The shading's shader and states bound for `settings` at UI scale `scale` under the
    // current model-view-projection; the caller sets "uModel" and draws each mesh, then
    // ends. False (nothing bound) when the shader cannot be made.
    static bool beginSymmetryShading(const BrushSymmetrySettings& settings, float scale);
    static void endSymmetryShading();
    // The wireframe hint round the cursor at pixel (cursorX, cursorY) from the lower left
    // of a view of the given size, fading out over `fade` pixels: `drawLines` sets its
    // lines' "uModelViewProjectionMatrix" and draws them; it runs five times, sharp, then
    // softer one pixel to each side, or once in `colour` when one is given. False when the
    // shader cannot be made.
    static bool drawWireframeHint(float cursorX, float cursorY, float viewWidth, float viewHeight, float fade,
                                  const Function<void()>& drawLines, const vec4* colour = nullptr);

    // The plane or disc of `settings` over the selected project's meshes, with the cut
    // lines of a mirror; nothing without a selected project or a 3D scene viewport.
    static void drawMirrorPlane(const BrushSymmetrySettings& settings, const Viewport* viewport, float opacity,
                                const SymmetryPlaneColors& colors);

    // Set by the symmetry widget that starts the tool.
    ControlCallback mOnEnd;
    ControlCallback mOnAligned;
    ControlCallback mOnChanged;
    Function<BrushSymmetrySettings*()> mGetSettings;

private:
    SymmetryToolSettings& toolSettings();
    void alignToPosition(const vec3& position, const vec3& normal, const vec3& tangent);
    void restoreSuspended();
    void drawSymmetryOverlay(const VPDrawParams& params, const std::vector<SubMeshSceneObject*>& meshes);
    void drawWireframeHints(const VPDrawParams& params, const std::vector<SubMeshSceneObject*>& meshes);
    void drawPolygonPreview(const SymmetryPixelSample& sample, const SymmetryPolygonSnap& snap);

    ClickMode mClickMode;
    BrushSymmetrySettings mBackup;
    VPInputParams mLastInput;
    uint64_t mPressedObjectID = 0;
    uint64_t mHoverObjectID = 0;
    bool mSuspendedActivation = false;
};

// Starts the tool in `mode` over the settings `getter` yields, standing in for the active
// tool; null when the tool state refuses (a tool already stands in).
SmartReference<VPToolBrushSymmetry> startBrushSymmetryTool(VPToolBrushSymmetry::ClickMode mode,
                                                           Function<BrushSymmetrySettings*()> getter);

// Lets the painting tools show their brush's symmetry plane with drawMirrorPlane, and
// the preview of a Shift-click line; the symmetry widget's "Fine-Tune" and "Align"
// start this tool.
void registerBrushSymmetryDrawing();
// Installs the gradient tool's end-point drawing (VPToolGradientDraw.cpp).
void registerGradientDrawing();

}  // namespace qorv
