// Keeping something in view while the camera moves: the depth of field's focus (a fixed
// distance, or with sticky focus a world point whose distance follows the camera) and
// the look-at target the camera turns towards every tick.
#include "scene/camera/CameraSceneObject.h"

#include "gui/ValueTracker.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"
#include "scene/camera/VPToolCamera.h"

namespace qorv {

namespace {

float focusDot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// The distance is measured along the view direction, which is minus viewAxis, not straight to the
// point. With the camera at the origin and an axis of (0, 0, 1), the point (3, 0, -5) gives 5, not
// about 5.83.
void CameraSceneObject::setFocusPoint(const vec4& point)
{
    dofFocusPoint = point;
    const float d = -focusDot3(point - viewPosition(), viewAxis());
    dofFocusDistance = dofAutoFocusDistance = d;
    // Sticky focus keeps the point on the centre line at that depth, (0, 0, -5) in the example, so
    // sideways offsets are dropped.
    if (dofAutoFocus)
        dofFocusPoint = viewPosition() - viewAxis() * d;
}

void CameraSceneObject::onToggleAutoFocus(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    ValueTracker* slider = camera->focusDistanceSlider.get();
    ValueTracker* text = camera->focusDistanceText.get();
    if (slider && text) {
        float& shown = camera->dofAutoFocus ? camera->dofAutoFocusDistance : camera->dofFocusDistance;
        slider->trackValue(shown);
        text->trackValue(shown);
    }
    // dofAutoFocus already holds the new state here. The distance used until now is copied to the
    // one used from now on, so the focus does not jump.
    if (camera->dofAutoFocus) {
        camera->dofAutoFocusDistance = camera->dofFocusDistance;
        if (!camera->view.isOrthographic())
            camera->dofFocusPoint = camera->viewPosition() - camera->viewAxis() * camera->dofFocusDistance;
    } else {
        camera->dofFocusDistance = camera->dofAutoFocusDistance;
    }
    // In sticky mode the distance results from the focus point, so it is not recorded as a key
    // frame of its own.
    camera->setKeyFrameRecording("Focus Distance", !camera->dofAutoFocus);
}

void CameraSceneObject::onChangeFocalDist(Control*, CameraSceneObject* camera)
{
    if (!camera || !camera->dofAutoFocus || camera->view.isOrthographic())
        return;
    camera->dofFocusPoint = camera->viewPosition() - camera->viewAxis() * camera->dofAutoFocusDistance;
    camera->dofFocusDistance = camera->dofAutoFocusDistance;
}

void CameraSceneObject::onFocusPoint(Control*, CameraSceneObject* camera)
{
    if (!camera)
        return;
    // The tool bar's focus tool when it offers one (the camera is selected), else one of
    // its own; either way for one click.
    ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr;
    if (bar && bar->hasToolType(VPToolFocus::kType)) {
        bar->selectTool(VPToolFocus::kType);
    } else {
        SmartReference<VPToolFocus> tool(new VPToolFocus(camera->id));
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
    }
    if (auto* active = dynamic_cast<VPToolFocus*>(ToolState::editor().getActiveTool()))
        active->oneShot = true;
}

SmartReference<SceneObject> CameraSceneObject::getLookAtTargetObject() const
{
    if (!scene || lookAtTargetId == 0)
        return nullptr;
    return scene->findObjectByID(lookAtTargetId);
}

void CameraSceneObject::setLookAtTarget(SceneObject* target, bool takeAimPoint)
{
    if (target == this)
        target = nullptr;
    // Keeps checkFollowTarget from treating an id set here as one just read that still has to be
    // resolved.
    mTargetResolved = true;
    if (target) {
        lookAtTargetId = target->id;
        if (takeAimPoint) {
            const matrix w = target->getWorldTransform();
            // Elements 12 to 14 hold the world position. Starting the lag from it avoids a sweep
            // from an older aim point.
            lastAimPoint = vec4(w[12], w[13], w[14], w[15]);
        }
    } else {
        lookAtTargetId = 0;
    }
    // A look-at target drives the rotation, so rotation key frames are recorded just while there
    // is none.
    for (const char* name : {"Rotation X", "Rotation Y", "Rotation Z"})
        setKeyFrameRecording(name, !target);
}

void CameraSceneObject::checkFollowTarget()
{
    SmartReference<SceneObject> target = getLookAtTargetObject();
    if (lookAtTargetId != 0 && !mTargetResolved) {
        // The first tick after reading: the id names the object to follow.
        if (target && target.get() != this) {
            setLookAtTarget(target.get(), true);
            target->setCameraTarget = true;
        } else {
            lookAtTargetId = 0;
            target = nullptr;
        }
        mTargetResolved = true;
    } else if (lookAtTargetId != 0 && !target) {
        lookAtTargetId = 0;  // deleted since
    }
    if (!target || !followTarget)
        return;
    const matrix w = target->getWorldTransform();
    vec4 aim(w[12], w[13], w[14], w[15]);
    // A mesh is aimed at by the centre of its bounds, as its origin may lie elsewhere; without
    // valid bounds the origin stays in use.
    if (target->getType() == MeshSceneObject::kType) {
        const AxisBounds* bounds = target->getBounds();
        if (bounds && bounds->isValid())
            aim = vec4(bounds->getCenter(), 1.0f);
    }
    // Each tick covers 1/lookLag of the remaining way. With a lag of 4, a last aim of 0 and a
    // target at 8, the aim goes to 2 and then to 3.5. At 1 or below the aim follows at once.
    if (lookLag > 1.0f)
        aim = aim / lookLag + lastAimPoint * (1.0f - 1.0f / lookLag);
    matrix m = getLocalTransform();
    m.lookAt(vec3(aim.x, aim.y, aim.z));
    setLocalTransform(m);
    lastAimPoint = aim;
}

}  // namespace qorv
