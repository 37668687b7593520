#pragma once

// The viewport tool that places a decal layer's decal: a left click on a mesh moves the
// decal there and stands it on the surface at once; dragging from there keeps its
// centre under the mouse while its orientation turns toward each new surface
// gradually (and keeps easing for a few frames after the mouse stops), so the decal
// does not flicker across small bumps. Moving the mouse over the mesh away from the
// decal shows where a click would put it.
//
// The settings record (rotation snapping, snap angle, falloff planes) is shared by
// every decal tool of the run and never saved.
//
// Main thread only.

#include "core/Function.h"
#include "core/Vector.h"
#include "paint/viewtools/DecalTarget.h"
#include "render/ToolState.h"

#include <cstdint>
#include <vector>

namespace qorv {

class QuickDraw;
struct VPDrawParams;
struct VPInputParams;
struct View;

class VPToolDecal : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('D', 'E', 'C', 'L');

    struct DecalSettings : Settings {
        bool rotationSnapping = false;
        float rotationSnapAngle = 15.0f;  // degrees, never below 1
        bool showFalloffPlanes = true;
    };

    enum DecalHandle : int32_t {
        HandleNone = 0, HandleCenter = 1, HandleDepth = 2, HandleFalloff = 3, HandleScalePosX = 4,
        HandleScalePosY = 5, HandleScaleNegX = 6, HandleScaleNegY = 7, HandleRotate = 8, HandleOffset = 9,
    };

    // The fraction of a handle's on-screen size within which the placement preview is
    // not shown (the decal itself is there).
    static constexpr float kHoverClearance = 0.16f;

    explicit VPToolDecal(ToolTargetDecalBase* target);
    ~VPToolDecal() override;

    void loadSettings() override;
    bool mouseDown(const VPInputParams& params) override;
    void mouseDrag(const VPInputParams& params) override;
    void mouseUp(const VPInputParams& params) override;
    void mouseMove(const VPInputParams& params) override;
    void animate() override;
    void globalInputKey(const Input& input) override;
    // The handles over the viewport, drawn each frame; also sizes them for this view, so
    // the next pointer event picks what was drawn.
    void drawOverlay(const VPDrawParams& params) override;
    // The target's symmetry plane, where the viewport shows guides.
    void drawSymmetryInterface(const Viewport* viewport) const;
    // The plane a depth or falloff drag moves (the falloff one while both are held), as a
    // mirror through the decal's axis at that height: false while neither is held.
    bool activeDepthPlane(BrushSymmetrySettings& plane, bool& falloff) const;
    // The same into a drawer (world space) for a view; handles are given in decal space
    // and drawn through the decal's frame.
    void drawHandles(QuickDraw& draw, const View& view);
    // The three solid handles (offset, centre, falloff), farthest from the camera first.
    std::vector<int32_t> solidHandleOrder(const View& view) const;
    static constexpr float kHighlight[4] = {1.0f, 1.0f, 0.0f, 1.0f};

    // The settings panel: a "Decal Settings" drawer (full) or the bare rows (mini, without
    // the snap-angle fields).
    void placeUI(Window& window) override { placeUI(window, false); }
    void placeMiniUI(Window& window) override { placeUI(window, true); }
    void placeUI(Window& window, bool mini);
    // Whether the settings drawer was left open; kept for the next panel.
    static bool sToolSettingsOpenClose;

    // Casts the pointer onto the meshes; on a hit remembers the surface point and normal
    // as the relocation target and moves the decal toward it by step (1: at once).
    // False on a miss, which changes nothing.
    bool relocate(const VPInputParams& params, const char* text, float step);
    // Moves the decal toward the remembered target: the position at once, the
    // orientation by a step that shrinks with the angle left; the undo step is text
    // followed by " Transform".
    void relocate(const char* text, float step);
    void ungrab();
    // The handle under the pointer, stored as grabbedHandle (or hoveredHandle with
    // hover); none hit gives HandleNone. Grabbing any handle but the centre opens a
    // transform sequence on the target that ungrab closes.
    virtual int32_t grab(const VPInputParams& params, bool hover);
    // The handle hit by a mouse ray (a0, a1) in decal frame T, ray B (b0, b1) passing one
    // pixel further on: the handle shapes are traced in decal space between the near and
    // far distances, and the nearest shape counts when its surface lies within 10 pixels
    // (times the pixel scale) of the ray on screen.
    int32_t pickHandle(const matrix& frame, const View& view, const vec4& a0, const vec4& a1, const vec4& b0,
                       const vec4& b1, float nearDistance, float farDistance, float pixelScale) const;
    // Distance from a decal-space point to a handle's picking shape.
    float handleDistance(int32_t handle, const vec4& p) const;
    // The world length of 160 pixels at decal-space point p in this view (1 for a view
    // without height): handles sized by it keep their size on screen.
    float getSize(const View& view, const vec4& p) const;
    // The handles in the order the picking visits them (earlier wins a tie).
    static constexpr int32_t kPickOrder[9] = {HandleOffset, HandleCenter, HandleFalloff, HandleRotate, HandleDepth,
                                              HandleScalePosY, HandleScalePosX, HandleScaleNegY, HandleScaleNegX};
    // Corner i of the scale frame in the offset plane; edge i runs from corner i to i + 1.
    vec4 getScaleSegment(int32_t i) const;
    // How close on screen, in pixels, the pointer must come to a handle.
    static constexpr float kPickPixels = 10.0f;

    // One drag event of the grabbed handle between the previous and the current mouse
    // ray: the centre follows the surface (params carries the pointer for its cast), the
    // depth, falloff and offset move along the decal's axis, the ring turns the decal
    // (in snap steps while snapping is on or Ctrl is held), the frame's edges scale it by
    // at most 1.3 per event (one direction only with Ctrl held).
    void drag(const View& view, const vec4& previousOrigin, const vec4& currentOrigin, const vec4& previousDirection,
              const vec4& currentDirection, const VPInputParams* params = nullptr);
    // Most one drag event scales by, either way.
    static constexpr float kMaxScaleStep = 1.3f;

    // The snap-angle field: values just under 1 become 1, smaller ones are refused.
    void setRotationSnapAngle(float degrees);
    // The "Rotation Snapping" box shows ticked while Ctrl is held.
    bool rotationSnappingShown() const { return settings && (settings->rotationSnapping || ctrlHeld); }

    // The surface under the pointer: world point and normal. Tests replace it; empty,
    // the painting tools' cast runs.
    static Function<bool(const VPInputParams& params, vec4& point, vec4& normal)> SurfaceHook;

    DecalSettings* settings = nullptr;
    bool shiftHeld = false, ctrlHeld = false, altHeld = false;
    int32_t grabbedHandle = HandleNone;
    int32_t hoveredHandle = HandleNone;
    SmartReference<ToolTargetDecalBase> target;
    // World size that keeps a handle a constant size on screen at a decal-space point;
    // set by the overlay's draw, empty until then.
    Function<float(const vec4&)> sizeFunction;
    vec4 relocateNormal, relocatePoint;
    bool relocating = false;
    float rotationTotal = 0.0f, rotationSnapped = 0.0f;
    vec4 hoverNormal, hoverPoint;
    bool hoverValid = false;

private:
    bool castSurface(const VPInputParams& params, vec4& point, vec4& normal) const;
};

// Gives every decal layer its tool (this tool over a target that holds the effect) and
// the target its scaling factor and mesh size from the effect's project: f is 1 while
// the project has meshes (the decal draws its depth and offset in scene units) and 0
// without them.
void registerDecalTools();


}  // namespace qorv
