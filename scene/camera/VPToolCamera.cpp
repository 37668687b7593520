#include "scene/camera/VPToolCamera.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"
#include "scene/camera/CameraSceneObject.h"

namespace qorv {

bool (*CameraToolHooks::read)(const VPInputParams&, CameraToolEvent&) = nullptr;
void (*CameraToolHooks::orbitAt)(const VPInputParams&) = nullptr;
void (*CameraToolHooks::focusAt)(const VPInputParams&) = nullptr;

namespace {

constexpr int32_t kCameraToolCrosshairCursor = 2;

CameraToolEvent readCameraToolEvent(const VPInputParams& params)
{
    CameraToolEvent event;
    if (CameraToolHooks::read)
        CameraToolHooks::read(params, event);
    return event;
}

// One click after a panel button: back to the selection tool.
void returnToSelectionTool()
{
    if (ToolBar* bar = Editor::Main ? Editor::Main->getWindow<ToolBar>("toolbar") : nullptr)
        bar->selectTool(makeToolCode('S', 'L', 'C', 'T'));
}

}  // namespace

// ---- The camera tool ---------------------------------------------------------------

CameraSceneObject* VPToolCamera::selectedCamera()
{
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || scene->selection.size() != 1 || !scene->selection.front())
        return nullptr;
    SceneObject* object = scene->selection.front().get();
    return object->getType() == CameraSceneObject::kType ? static_cast<CameraSceneObject*>(object) : nullptr;
}

bool VPToolCamera::press(const CameraToolEvent& event)
{
    CameraSceneObject* camera = selectedCamera();
    if (event.button != 1 || !camera)
        return false;
    camera->mirrorEdit = event.ctrl;
    const CameraSceneObject::HandleType handle =
        camera->overHandle(event.view, event.rayOrigin, event.rayDirection, false);
    if (handle == CameraSceneObject::None)
        return false;
    camera->draggedHandle = handle;
    return true;
}

void VPToolCamera::drag(const CameraToolEvent& event)
{
    CameraSceneObject* camera = selectedCamera();
    if (!camera)
        return;
    camera->mirrorEdit = event.ctrl;
    if (camera->draggedHandle != CameraSceneObject::None)
        camera->dragHandle(event.view, event.rayOriginPrev, event.rayOrigin, event.rayDirectionPrev,
                           event.rayDirection);
}

void VPToolCamera::release()
{
    if (CameraSceneObject* camera = selectedCamera())
        camera->draggedHandle = CameraSceneObject::None;
}

void VPToolCamera::move(const CameraToolEvent& event)
{
    CameraSceneObject* camera = selectedCamera();
    if (!camera)
        return;
    camera->hoveredHandle = camera->overHandle(event.view, event.rayOrigin, event.rayDirection, true);
    camera->mirrorEdit = event.ctrl;
}

bool VPToolCamera::mouseDown(const VPInputParams& params) { return press(readCameraToolEvent(params)); }
void VPToolCamera::mouseDrag(const VPInputParams& params) { drag(readCameraToolEvent(params)); }
void VPToolCamera::mouseUp(const VPInputParams&) { release(); }
void VPToolCamera::mouseMove(const VPInputParams& params) { move(readCameraToolEvent(params)); }

// ---- The focus tool ----------------------------------------------------------------

int32_t VPToolFocus::getMouseCursor(Viewport*, float, float) { return kCameraToolCrosshairCursor; }

void VPToolFocus::globalInputKey(const Input& input)
{
    VPTool::globalInputKey(input);
    static constexpr KeyBind kAperture("vpt_focus_aperture");
    mApertureKey = input.hasShortcut(kAperture, true, true, true);
}

bool VPToolFocus::mouseDown(const VPInputParams& params)
{
    const CameraToolEvent event = readCameraToolEvent(params);
    if (event.clickHeld && event.fromSceneViewport && CameraToolHooks::focusAt)
        CameraToolHooks::focusAt(params);
    return true;
}

void VPToolFocus::mouseDrag(const VPInputParams& params)
{
    const CameraToolEvent event = readCameraToolEvent(params);
    if (event.clickHeld && event.fromSceneViewport && CameraToolHooks::focusAt)
        CameraToolHooks::focusAt(params);
    stepAperture(event);
}

void VPToolFocus::stepAperture(const CameraToolEvent& event)
{
    if (!mApertureKey)
        return;
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    SceneObject* object = scene ? scene->findObjectByID(cameraId) : nullptr;
    if (!object || object->getType() != CameraSceneObject::kType)
        return;
    auto* camera = static_cast<CameraSceneObject*>(object);
    History::setUndoHint("Modify Aperture");
    const uint64_t tick = camera->getSelectedApertureTick();
    if (event.dx > 0.0f)
        camera->setAperture(tick + 1);
    else if (event.dx < 0.0f && tick > 0)
        camera->setAperture(tick - 1);
}

void VPToolFocus::mouseUp(const VPInputParams&) { release(); }

void VPToolFocus::release()
{
    if (mApertureKey || !oneShot)
        return;
    oneShot = false;
    returnToSelectionTool();
}

// ---- The centre tool ---------------------------------------------------------------

bool VPToolCenterCamera::mouseDown(const VPInputParams& params)
{
    const CameraToolEvent event = readCameraToolEvent(params);
    if (event.clickHeld && event.fromSceneViewport && CameraToolHooks::orbitAt)
        CameraToolHooks::orbitAt(params);
    return true;
}

void VPToolCenterCamera::mouseUp(const VPInputParams&) { release(); }

void VPToolCenterCamera::release()
{
    if (!oneShot)
        return;
    oneShot = false;
    returnToSelectionTool();
}

}  // namespace qorv
