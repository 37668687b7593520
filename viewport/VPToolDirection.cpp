/*
 * Keeps an effect's Euler angles in step with the rotation gizmo and draws the direction they
 * describe. A gizmo turn reaches the target as a matrix, is combined with the frame built from the
 * stored angles and is turned back into degrees. The tool then overwrites that result with the
 * rotation of its own typed transform, so typed numbers survive unchanged. The order matters: the
 * base class has to update the transform before it is stored.
 */
#include "viewport/VPToolDirection.h"

#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "render/VPDrawParams.h"
#include "scene/History.h"
#include "viewport/QuickDraw.h"
#include "viewport/Viewport.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// An angle in [0, 2 pi) with no negative zero.
float directionAngleTurn(float radians)
{
    constexpr float kTwoPi = 6.283185307f;
    // Adds at most one turn, so the input must be above -2 pi. For example -pi/2 becomes 3 pi/2,
    // which setTransform() stores as 270 degrees.
    if (radians < 0.0f)
        radians += kTwoPi;
    // Negative zero compares equal to zero, so this returns the positive one.
    return radians == 0.0f ? 0.0f : radians;
}

}  // namespace

matrix ToolTargetDirection::getTransform(bool)
{
    matrix m;
    if (mDirection) {
        // The order Y, X, Z has to match getEulerAnglesYXZ() in setTransform(), or a stored
        // direction would not give back the same frame. Without a direction the result is the
        // identity.
        m.rotate(mDirection->y, 1);
        m.rotate(mDirection->x, 0);
        m.rotate(mDirection->z, 2);
    }
    return m;
}

void ToolTargetDirection::setEulerValues(float x, float y, float z)
{
    if (mDirection)
        *mDirection = vec4(x, y, z, 0.0f);
}

void ToolTargetDirection::setTransform(const matrix& m)
{
    if (!mDirection)
        return;
    matrix frame = m;
    // Takes scale and skew out first, so that the angles are read from a pure rotation.
    frame.orthoNormalize();
    float x = 0.0f, y = 0.0f, z = 0.0f;
    frame.getEulerAnglesYXZ(x, y, z);
    constexpr float kDegrees = 57.295776f;
    *mDirection = vec4(directionAngleTurn(x) * kDegrees, directionAngleTurn(y) * kDegrees,
                       directionAngleTurn(z) * kDegrees, 0.0f);
}

void ToolTargetDirection::multiply(const matrix& m, bool local, bool, bool, const char*)
{
    const matrix t = getTransform(false);
    setTransform(local ? t.mul44(m) : m.mul44(t));
    History::setUndoHint("Change Direction");
}

void VPToolDirection::storeUserRotation()
{
    // The cast holds because the constructor accepts no other kind of target.
    auto* target = static_cast<ToolTargetDirection*>(getTarget());
    if (target && target->getDirection()) {
        const vec3& r = getUserTransform().components.rotation;
        *target->getDirection() = vec4(r.x, r.y, r.z, 0.0f);
    }
}

void VPToolDirection::setUserRotation(float x, float y, float z)
{
    userTransform().components.rotation = vec3(x, y, z);
    applyUserTransform(TypedGroup::Rotate);
}

SmartReference<Drawer> VPToolDirection::getDirectionPicker(const ControlCallback& changed, float* rotation)
{
    SmartReference<AutoWindow> row(new AutoWindow());
    row->setVisibleFrame(false);
    row->emplaceElement<Text>("Rotation")->setFixedWidth(50.0f);
    row->addStretchSpace();
    static const char* const kAxes[3] = {"X", "Y", "Z"};
    static const char* const kTooltips[3] = {"vptooldirection_rotation_x", "vptooldirection_rotation_y",
        "vptooldirection_rotation_z"};
    // With a null rotation the row has just its label, and no control tracks a missing float.
    for (int axis = 0; rotation && axis < 3; ++axis) {
        if (axis > 0)
            row->addStretchSpace();
        // The letter shows once, before the box: a spinner draws its own label beside
        // its arrows, which would print it a second time.
        row->emplaceElement<Text>(kAxes[axis]);
        auto* text = row->emplaceElement<TextBox>(kAxes[axis]);
        auto* spinner = row->emplaceElement<Spinner>(nullptr);
        spinner->setDrag(0.1f, false);
        spinner->setDragExponent(2.0f);
        text->trackValue(rotation[axis]);
        spinner->trackValue(rotation[axis]);
        text->changeCallback = changed;
        spinner->changeCallback = changed;
        text->setTooltip(kTooltips[axis], false);
        spinner->setTooltip(kTooltips[axis], false);
    }
    row->addReturn();
    SmartReference<Drawer> drawer(new Drawer("Custom Direction"));
    drawer->setContainedWindow(row, false);
    return drawer;
}

void VPToolDirection::applyUserTransform(TypedGroup group)
{
    // The base call goes through multiply(), which stores angles recovered from a matrix.
    // storeUserRotation() then replaces them with the typed values.
    VPToolRotationOnly::applyUserTransform(group);
    storeUserRotation();
}

void VPToolDirection::drag(const View& view, const vec4& previousOrigin, const vec4& origin,
    const vec4& previousDirection, const vec4& direction)
{
    VPToolRotationOnly::drag(view, previousOrigin, origin, previousDirection, direction);
    storeUserRotation();
}

void VPToolDirection::drawOverlay(const VPDrawParams& params)
{
    VPToolRotationOnly::drawOverlay(params);
    Target* target = getTarget();
    if (!target || target->empty())
        return;
    View view = params.view;
    if (params.viewport) {
        // getSize() divides by the view height, so the viewport's real size is put in. Negative
        // bounds are cut to 0 before the unsigned conversion.
        view.width = uint32_t(std::max(0.0f, params.viewport->getBounds().getWidth()));
        view.height = uint32_t(std::max(0.0f, params.viewport->getBounds().getHeight()));
    }
    const matrix t = target->getTransform(false);
    const float s = getSize(view);
    // The line follows the frame's Y axis, elements 4 to 6, and reaches one gizmo size each way.
    const vec4 d(t.m[4] * s, t.m[5] * s, t.m[6] * s, 0.0f);
    QuickDraw draw(QuickDraw::World);
    draw.lineWidth = 20.0f;
    draw.begin(QuickDraw::Lines);
    draw.setColor(1, 1, 1, 1);
    draw.vertex(0, 0, 0);
    draw.vertex(d);
    draw.setColor(0, 0, 0, 1);
    draw.vertex(0, 0, 0);
    draw.vertex(-d.x, -d.y, -d.z);
    draw.end();
}

}  // namespace qorv
