#pragma once

// A direction of a texture-project effect edited with the rotation gizmo: the target
// turns the effect's Euler angles (degrees, applied Y, then X, then Z) into the gizmo's
// frame and back, and the tool draws the direction as a line through the world origin,
// white ahead and black behind. The effect owns the angles and must outlive the tool.
//
// Main thread only.

#include "core/Vector.h"
#include "gui/Control.h"
#include "viewport/VPToolTransform.h"

namespace qorv {

class Drawer;
class LayerProject;

class ToolTargetDirection : public VPToolTransform::Target {
public:
    // `direction` (may be null) holds the angles X, Y, Z; a fourth component of exactly
    // -1 marks the direction inverted.
    ToolTargetDirection(LayerProject* project, vec4* direction) : mProject(project), mDirection(direction) {}

    bool empty() const override { return !mDirection || !mEnabled; }
    bool locked() const override { return mLocked; }
    bool invert() const { return mDirection && mDirection->w == -1.0f; }
    // The rotation by the angles: Y, then X, then Z (no translation).
    matrix getTransform(bool worldSpace) override;
    // Stores (x, y, z, 0).
    void setEulerValues(float x, float y, float z);
    // Stores the rotation of m as angles in [0, 360) degrees, clearing the inverted mark.
    void setTransform(const matrix& m);
    // Turns the direction by m (in its own frame when local) as the step "Change Direction".
    void multiply(const matrix& m, bool local, bool pivot, bool scaleOnly, const char* text) override;

    LayerProject* getProject() const { return mProject; }
    vec4* getDirection() const { return mDirection; }

    bool mLocked = false;
    bool mEnabled = true;

private:
    LayerProject* mProject;
    vec4* mDirection;
};

class VPToolDirection : public VPToolRotationOnly {
public:
    explicit VPToolDirection(ToolTargetDirection* target) : VPToolRotationOnly(target) {}

    // Sets the gizmo's typed rotation to the angles and applies it.
    void setUserRotation(float x, float y, float z);
    // A drawer "Custom Direction" with one row: "Rotation", then for X, Y and Z a text
    // box and a spinner (after the letter) over one of the three floats, in
    // degrees; an edit of any calls `changed`. The floats must outlive the drawer.
    static SmartReference<Drawer> getDirectionPicker(const ControlCallback& changed, float* rotation);
    // The gizmo's typed transform, then its rotation stored into the direction as is.
    void applyUserTransform(TypedGroup group) override;
    void drag(const View& view, const vec4& previousOrigin, const vec4& origin, const vec4& previousDirection,
              const vec4& direction) override;
    // The gizmo, then the direction line through the origin (nothing for an empty target).
    void drawOverlay(const VPDrawParams& params) override;
    bool selectionAvailable() const override { return false; }

private:
    void storeUserRotation();
};

}  // namespace qorv
