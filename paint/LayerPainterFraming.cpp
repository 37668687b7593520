// Framing the brush: the brush editor's "center on brush" moves the current viewport's
// camera to look at the point under the brush from the distance it had.
#include "paint/LayerPainter.h"

#include "core/AxisBounds.h"
#include "scene/History.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>

namespace qorv {

CameraSceneObject* (*LayerPainter::FrameCameraHook)() = nullptr;

namespace {

float length3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

vec4 positionOf(const matrix& world) { return vec4(world.m[12], world.m[13], world.m[14], 1.0f); }

}  // namespace

bool LayerPainter::frameBrush()
{
    CameraSceneObject* camera = FrameCameraHook ? FrameCameraHook() : nullptr;
    if (!camera || (camera->flags & SceneObject::FlagLocked) != 0)
        return false;
    const vec4 target = mContact.frameRow(3);
    const vec4 eye = positionOf(camera->getWorldTransform());
    const vec4 away(target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f);
    const float distance = length3(away);
    // A contact or camera that is not a finite point gives no box to look at.
    if (!std::isfinite(distance))
        return false;
    const vec3 t(target.x, target.y, target.z);
    AxisBounds bounds(t, t);
    bounds.grow(vec3(t.x + 0.5f * away.x, t.y + 0.5f * away.y, t.z + 0.5f * away.z));
    bounds.grow(vec3(t.x - 0.5f * away.x, t.y - 0.5f * away.y, t.z - 0.5f * away.z));
    if (!bounds.isValid())
        return false;
    camera->frameBounds(bounds);
    // Framing picks its own distance from the box; keep the one the user had.
    matrix world = camera->getWorldTransform();
    const vec4 framed = positionOf(world);
    const vec4 view(target.x - framed.x, target.y - framed.y, target.z - framed.z, 0.0f);
    const float viewLength = length3(view);
    const float k = viewLength == 0.0f ? 1.0f : 1.0f / viewLength;
    world.m[12] = target.x - view.x * k * distance;
    world.m[13] = target.y - view.y * k * distance;
    world.m[14] = target.z - view.z * k * distance;
    camera->setWorldTransform(world);
    camera->setOrbitRadius(distance);
    History::setUndoHint("Frame Brush");
    return true;
}

}  // namespace qorv
