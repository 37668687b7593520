#pragma once

// Placing a decal layer's plane: the target through which the decal tool and the
// transform gizmo edit a projected spline's plane (its placement, size, depth, falloff,
// offset and UV transform), the decal tool on that target, and the plane tool (the
// gizmo alone: move, turn and resize the plane, never scale it along its normal). The
// vector layer makes one of each, with a target of its own, for a decal-space spline.
//
// Main thread only.

#include "paint/viewtools/DecalTarget.h"
#include "paint/viewtools/VPToolDecal.h"
#include "viewport/SplineToolShared.h"
#include "viewport/VPToolTransform.h"

namespace qorv {

class ProjectedSpline;

class ToolTargetDecalSpline : public ToolTargetDecalBase {
public:
    // Holds a reference on the spline: the tool bar keeps its tools (and their targets)
    // until it is rebuilt, which may come after the layer replaced its spline.
    explicit ToolTargetDecalSpline(ProjectedSpline* spline);
    ~ToolTargetDecalSpline() override;

    bool empty() const override { return false; }
    bool locked() const override { return false; }
    void prepareForDrawOverlay() override {}
    vec4 getBoundsCenter() override { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    vec4 getBoundsExtents() override { return {1.0f, 1.0f, 0.000001f, 0.0f}; }
    Slice<float> getTranslation() override;
    Slice<float> getRotation() override;
    Slice<float> getScale() override;
    // The plane takes the placement; its size goes into the UV scale (a 3D scale of 1
    // stays), and the undo step is text followed by " Transform".
    void setTransform(const matrix& m, const char* text) override;

    // Depth and offset are kept relative to the plane's scale factor, so they follow
    // the size of the model; NaN without a spline.
    float getDepth() override;
    // At least 0.
    void setDepth(float depth) override;
    // The depth at which the fade begins.
    float getDepthFalloff() override;
    // Nothing while the depth is 0; at or beyond the depth: no falloff.
    void setDepthFalloff(float depth) override;
    float getOffset() override;
    // Never positive: the plane only ever moves back.
    void setOffset(float offset) override;
    void replaceTransform(const matrix& m, const char* text) override { setTransform(m, text); }
    // The plane's extent in world units.
    vec2 getTransformScale() override;
    vec4 getTransformRotation() override;
    vec4 getTransformPosition() override;
    // The spline keeps its symmetry in a record of its own, which the decal tool does
    // not draw: none here.
    const BrushSymmetrySettings* getSymmetry() override { return nullptr; }
    matrix getUVTransform() override;
    matrix getUVRotation() override;
    void multiplyUVRotation(float degrees) override;
    void multiplyUVScale(const vec2& factors) override;
    bool isDepthSliderGrabbed() override;
    bool isDepthFalloffSliderGrabbed() override;
    float getMeshesBoundsSize() override;

    ProjectedSpline* getSpline() const { return mSpline; }

private:
    ProjectedSpline* mSpline;
    SmartReference<ProjectedSpline> mHeld;
};

// The plane's outline over a viewport that edits a decal-space spline.
void drawSplinePlaneOutline(const VPDrawParams& params);

// The decal tool on a spline's plane: the decal tool's handles over the plane's outline.
class VPToolSplineDecal : public VPToolDecal, public SplineToolShared {
public:
    explicit VPToolSplineDecal(ToolTargetDecalSpline* target) : VPToolDecal(target) {}
    void drawOverlay(const VPDrawParams& params) override;
};

// The transform gizmo on a spline's plane ("Plane Transform").
class VPToolSplinePlane : public VPToolTransform, public SplineToolShared {
public:
    static constexpr uint32_t kType = makeToolCode('P', 'S', 'P', 'L');
    // The axis arrows, the rings, the axis scale cubes, the planar handles and the
    // centre scale cube.
    static constexpr uint32_t kModeFlags = 0x37;

    explicit VPToolSplinePlane(ToolTargetDecalSpline* target);

    uint32_t getType() const override { return kType; }
    const char* getName() const override { return "Plane Transform"; }
    // The left button only.
    bool mouseDown(const VPInputParams& params) override;
    // The gizmo's hover highlight only over a viewport that edits a decal-space spline.
    void mouseMove(const VPInputParams& params) override;
    int32_t getMouseCursor(Viewport*, float, float) override { return 0; }
    void drawInterface(const VPDrawParams&) override {}
    void drawOverlay(const VPDrawParams& params) override;
    // Every handle but the z-axis scale: the plane is flat along its normal.
    bool handleAvailable(SubHandle handle) const override { return handle != ScaleZ; }
};

}  // namespace qorv
