/*
 * Turns viewport mouse and key events into changes to a camera: dragging its orbit-limit handles,
 * focusing, stepping the aperture or centring. Presses, drags and moves are first read through a
 * hook into a CameraToolEvent, then handled here or passed on to another hook with the raw params.
 * The camera tool works on the selected camera and keeps hover and drag state on it, while the
 * aperture step finds its camera by id. buildDrawing() asks the camera for that state again, so
 * the glow of lines and handles follows the mouse.
 */
#include "scene/camera/VPToolCamera.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "scene/Editor.h"
#include "scene/RenderSceneObject.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/ToolBar.h"
#include "scene/camera/CameraSceneObject.h"

#include <cmath>
#include <vector>

namespace qorv {

// Constant initialisation makes these null before any other start-up code runs, so a hook can be
// installed at any point and callers test for null.
bool (*CameraToolHooks::read)(const VPInputParams&, CameraToolEvent&) = nullptr;
void (*CameraToolHooks::orbitAt)(const VPInputParams&) = nullptr;
void (*CameraToolHooks::focusAt)(const VPInputParams&) = nullptr;
void (*CameraToolHooks::drawOverlay)(const VPDrawParams&) = nullptr;

namespace {

constexpr int32_t kCameraToolCrosshairCursor = 2;

// Without a reader the event keeps its defaults, and a click has no effect: button 0 fails the
// test in press(), and clickHeld false holds back focusing and centring.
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

// Returns true only when a handle was grabbed. Otherwise draggedHandle is left as it was, though
// mirrorEdit has already taken the state of Ctrl.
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

// mirrorEdit is refreshed on each drag event, so Ctrl can be pressed or let go in the middle of a
// drag. The previous and the current ray together give dragHandle() the movement since the last
// event.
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

// The grabbed handle is stored on the camera, not in the tool, so ending the drag means resetting
// it there.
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
    // When the pointer is over no handle this stores None, which also ends an earlier hover.
    camera->hoveredHandle = camera->overHandle(event.view, event.rayOrigin, event.rayDirection, true);
    camera->mirrorEdit = event.ctrl;
}

bool VPToolCamera::mouseDown(const VPInputParams& params) { return press(readCameraToolEvent(params)); }
void VPToolCamera::mouseDrag(const VPInputParams& params) { drag(readCameraToolEvent(params)); }
void VPToolCamera::mouseUp(const VPInputParams&) { release(); }
void VPToolCamera::mouseMove(const VPInputParams& params) { move(readCameraToolEvent(params)); }

namespace {

constexpr vec4 kCameraLimitLine(0.075f, 1.0f, 0.15f, 1.0f);
constexpr vec4 kCameraLimitGlow(0.5f, 1.0f, 0.5f, 1.0f);
constexpr vec4 kCameraRing(0.5f, 0.5f, 0.5f, 0.35f);
constexpr vec4 kCameraHandleGlow(0.75f, 1.0f, 0.75f, 1.0f);
constexpr float kCameraDegrees = 3.14159265358979f / 180.0f;
constexpr int kCameraArcSegments = 50;

// The point at pitch p and yaw y (degrees) on the sphere of radius r about the pivot.
vec3 cameraLimitPoint(const vec3& pivot, float r, float p, float y)
{
    p *= kCameraDegrees;
    y *= kCameraDegrees;
    return pivot + vec3(std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)) * r;
}

// An arc of constant pitch (a parallel, over the yaw range) or of constant yaw (a
// meridian, over the pitch range) as straight segments.
void cameraLimitArc(const vec3& pivot, float r, bool parallel, float at, float from, float to, const vec4& color,
                    float width, std::vector<CameraToolLine>& out)
{
    for (int k = 0; k < kCameraArcSegments; ++k) {
        const float u0 = from + (to - from) * float(k) / kCameraArcSegments;
        const float u1 = from + (to - from) * float(k + 1) / kCameraArcSegments;
        const vec3 a = parallel ? cameraLimitPoint(pivot, r, at, u0) : cameraLimitPoint(pivot, r, u0, at);
        const vec3 b = parallel ? cameraLimitPoint(pivot, r, at, u1) : cameraLimitPoint(pivot, r, u1, at);
        out.push_back({a, b, color, width});
    }
}

// The outline of a square of half size h about the position, in the plane of right and up.
void cameraToolSquare(const vec3& centre, const vec3& right, const vec3& up, float h, const vec4& color, float scale,
                      std::vector<CameraToolLine>& out)
{
    // The corners run round the square, so joining each to the next gives the outline; the modulo
    // links corner 3 back to corner 0. `right` and `up` must have unit length for h to be the half
    // size.
    const vec3 c[4] = {centre + (right + up) * h, centre + (up - right) * h, centre - (right + up) * h,
                       centre + (right - up) * h};
    for (int i = 0; i < 4; ++i)
        out.push_back({c[i], c[(i + 1) % 4], color, scale});
}

vec3 cameraToolXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// Axis 1 is read from elements 4, 5 and 6, and scaling is taken out by normalising. A zero axis is
// returned unchanged, which avoids a division by zero.
vec3 cameraToolAxis(const matrix& m, int axis)
{
    const vec3 v(m.m[axis * 4], m.m[axis * 4 + 1], m.m[axis * 4 + 2]);
    const float l = length(v);
    return l > 0.0f ? v * (1.0f / l) : v;
}

}  // namespace

void VPToolCamera::limitLines(const CameraSceneObject& camera, bool ring, const vec4* color, float r, float w,
                              std::vector<CameraToolLine>& out)
{
    const CameraSceneObject::CameraLimits& limits = camera.limits;
    const bool pitchOn = limits.angleOn[0], yawOn = limits.angleOn[1];
    // A camera that does not orbit has no sphere to draw on.
    if ((!pitchOn && !yawOn && !limits.nearOn && !limits.farOn) || !(r > 0.0f))
        return;
    // The faint colour keeps the line's hue but has a low alpha, for the arcs inside the limited
    // area.
    const vec4 line = color ? *color : kCameraLimitLine;
    const vec4 faint(line.x, line.y, line.z, 0.125f);
    // The offset moves both ends of a limited range: pitch -20 to 40 with an offset of 5 becomes
    // -15 to 45. A free axis spans the whole sphere, so the arcs of the other axis still have ends
    // to run between.
    const float p0 = pitchOn ? limits.minAngle[0] + limits.offset[0] : -90.0f;
    const float p1 = pitchOn ? limits.maxAngle[0] + limits.offset[0] : 90.0f;
    const float y0 = yawOn ? limits.minAngle[1] + limits.offset[1] : 0.0f;
    const float y1 = yawOn ? limits.maxAngle[1] + limits.offset[1] : 360.0f;

    using H = CameraSceneObject::HandleType;
    // Only the main drawing glows; for a ring these flags all stay false. In limit edit mode the
    // camera's near-limit tests decide, otherwise its glowing handles do. A glowing centre handle
    // lights the middle parallel, or the inner meridians when mirrorEdit is set.
    bool glowBoundary[4] = {false, false, false, false};  // pitch min, max, yaw min, max
    bool glowMiddle = false, glowInner = false;
    if (!ring) {
        if (camera.limitEditMode) {
            glowBoundary[0] = camera.nearMinAngleLimit(0);
            glowBoundary[1] = camera.nearMaxAngleLimit(0);
            glowBoundary[2] = camera.nearMinAngleLimit(1);
            glowBoundary[3] = camera.nearMaxAngleLimit(1);
            glowMiddle = camera.nearAngleLimitCenter();
        } else {
            const H boundaries[4] = {H::PitchMin, H::PitchMax, H::YawMin, H::YawMax};
            for (int i = 0; i < 4; ++i)
                glowBoundary[i] = camera.isGlowingHandle(boundaries[i]);
            const bool centre = camera.isGlowingHandle(H::Center);
            glowMiddle = centre && !camera.mirrorEdit;
            glowInner = centre && camera.mirrorEdit;
        }
    }
    // A glowing boundary changes colour and is drawn at twice the line scale.
    const auto boundary = [&](int i, bool parallel, float at, float from, float to) {
        cameraLimitArc(cameraToolXYZ(camera.getPivotPoint()), r, parallel, at, from, to,
                       glowBoundary[i] ? kCameraLimitGlow : line, glowBoundary[i] ? 2.0f * w : w, out);
    };
    const vec3 pivot = cameraToolXYZ(camera.getPivotPoint());
    if (pitchOn) {
        boundary(0, true, p0, y0, y1);
        boundary(1, true, p1, y0, y1);
    }
    // The middle parallel; with pitch free it lies at 0.5 * (-90 + 90) = 0, the equator. A ring
    // needs it only when it has no pitch boundaries to show.
    if (!ring || !pitchOn)
        cameraLimitArc(pivot, r, true, 0.5f * (p0 + p1), y0, y1, glowMiddle ? kCameraLimitGlow : faint, w, out);
    if (yawOn) {
        boundary(2, false, y0, p0, p1);
        boundary(3, false, y1, p0, p1);
    }
    // Three meridians divide the yaw range into quarters: -20 to 70 gives 2.5, 25 and 47.5. A ring
    // with limited yaw leaves them out and shows just its two boundaries.
    const vec4 inner = glowInner ? kCameraLimitGlow : faint;
    if (!(ring && yawOn))
        for (const float f : {0.25f, 0.5f, 0.75f})
            cameraLimitArc(pivot, r, false, y0 + (y1 - y0) * f, p0, p1, inner, w, out);
    if (!ring && !pitchOn)
        cameraLimitArc(pivot, r, false, 0.5f * (y0 + y1), p0, p1, inner, w, out);
    // With yaw free the quarters fall at 90, 180 and 270. This adds the missing fourth at 180 +
    // 180 = 360, the same direction as 0.
    if (!ring && !yawOn)
        cameraLimitArc(pivot, r, false, 0.5f * (y0 + y1) + 180.0f, p0, p1, inner, w, out);
}

// Collects all the tool draws for the selected camera as seen through `viewing`. When it returns
// false, `out` is untouched and may still hold an earlier drawing. The pivot marker is left out
// when the selected camera is itself the one being looked through.
bool VPToolCamera::buildDrawing(const CameraSceneObject& viewing, CameraToolDrawing& out)
{
    const CameraSceneObject* camera = selectedCamera();
    if (!camera)
        return false;
    out.lines.clear();
    const matrix viewingWorld = viewing.getWorldTransform();
    const vec3 eye(viewingWorld.m[12], viewingWorld.m[13], viewingWorld.m[14]);
    const View& view = viewing.getView();
    const matrix world = camera->getWorldTransform();
    const vec3 position(world.m[12], world.m[13], world.m[14]);

    // The frustum to depth 1 in the final render's shape.
    const float t = std::tan(camera->getView().fieldOfView * 0.5f * kCameraDegrees);
    const Scene* scene = camera->scene;
    // Without a render object, or with an output height of 0, the shape falls back to 16:9. The
    // casts matter: 1920 / 1080 in integers would be 1, not 1.78.
    const RenderSceneObject* render = scene ? scene->render : nullptr;
    const float aspect =
        render && render->imageOutput.height ? float(render->imageOutput.width) / float(render->imageOutput.height) : 16.0f / 9.0f;
    out.frustum = world;
    // Widens the x axis by aspect * t and the y axis by t. The z axis and the position stay as
    // they are, so the depth is still 1.
    for (int k = 0; k < 3; ++k) {
        out.frustum.m[k] *= aspect * t;
        out.frustum.m[4 + k] *= t;
    }
    // Growing the scale with the distance from the eye offsets the shrinking by perspective. In an
    // orthographic view distance does not change the size, so the view's height is used.
    out.frustumScale = 0.2f * (view.isOrthographic() ? view.orthoHeight : length(position - eye));

    const vec3 pivot = cameraToolXYZ(camera->getPivotPoint());
    const float r = camera->getHandleDistance();
    float s;
    // The scale grows with the distance to the pivot and with the field of view: 50 degrees at
    // distance 10 gives 50 * 0.002 * 10 = 1.
    if (camera->orbit)
        s = view.fieldOfView * 0.002f * length(pivot - eye);
    else
        s = view.isOrthographic() ? 0.2f * view.orthoHeight : 2.0f * std::tan(view.fieldOfView * kCameraDegrees);
    const CameraSceneObject::CameraLimits& limits = camera->limits;
    limitLines(*camera, false, nullptr, r, s, out.lines);
    // The near and far rings reuse the angle limits at their own radius, in grey and without glow.
    if (limits.nearOn)
        limitLines(*camera, true, &kCameraRing, camera->getHandleDistance(limits.minRadius), s, out.lines);
    if (limits.farOn)
        limitLines(*camera, true, &kCameraRing, camera->getHandleDistance(limits.maxRadius), s, out.lines);

    // The axes come from the viewing camera, so the squares face the viewer whichever way the
    // selected camera points.
    const vec3 right = cameraToolAxis(viewingWorld, 0), up = cameraToolAxis(viewingWorld, 1);
    using H = CameraSceneObject::HandleType;
    if ((limits.angleOn[0] || limits.angleOn[1]) && r > 0.0f) {
        // The centre handle is there as soon as one angle is limited, and each limited angle adds
        // its own pair. Near and far limits alone bring no handles.
        std::vector<H> handles{H::Center};
        if (limits.angleOn[0])
            handles.insert(handles.end(), {H::PitchMin, H::PitchMax});
        if (limits.angleOn[1])
            handles.insert(handles.end(), {H::YawMin, H::YawMax});
        for (const H h : handles)
            cameraToolSquare(pivot + cameraToolXYZ(camera->getHandlePosition(h)), right, up, 0.5f * camera->getHandleSize(h),
                             camera->isGlowingHandle(h) ? kCameraHandleGlow : kCameraLimitLine, s, out.lines);
    }
    // The pivot, a little square as wide as the lines are scaled.
    if (&viewing != camera)
        cameraToolSquare(pivot, right, up, 0.025f * s, vec4(1, 1, 1, 1), s, out.lines);
    return true;
}

void VPToolCamera::drawOverlay(const VPDrawParams& params)
{
    if (CameraToolHooks::drawOverlay && selectedCamera())
        CameraToolHooks::drawOverlay(params);
}

// ---- The focus tool ----------------------------------------------------------------

int32_t VPToolFocus::getMouseCursor(Viewport*, float, float) { return kCameraToolCrosshairCursor; }

// The key state is kept from the last key event, because stepAperture() and release() run on mouse
// events and consult it there.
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
    // The press counts as taken even when nothing was focused, unlike in the camera tool, where a
    // miss returns false.
    return true;
}

void VPToolFocus::mouseDrag(const VPInputParams& params)
{
    const CameraToolEvent event = readCameraToolEvent(params);
    if (event.clickHeld && event.fromSceneViewport && CameraToolHooks::focusAt)
        CameraToolHooks::focusAt(params);
    // Runs after the focus and does not depend on clickHeld, so the aperture can step on a drag
    // that moves no focus.
    stepAperture(event);
}

// The camera is looked up by id at each step, so a deleted one is simply not found and no pointer
// is kept between events.
void VPToolFocus::stepAperture(const CameraToolEvent& event)
{
    if (!mApertureKey)
        return;
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    SceneObject* object = scene ? scene->findObjectByID(cameraId) : nullptr;
    if (!object || object->getType() != CameraSceneObject::kType)
        return;
    auto* camera = static_cast<CameraSceneObject*>(object);
    // The hint is set before setAperture() makes the change it describes.
    History::setUndoHint("Modify Aperture");
    const uint64_t tick = camera->getSelectedApertureTick();
    // Only the sign of dx counts: from tick 5, a movement of 3 or of 30 both give 6. At tick 0 a
    // step down is refused, since the unsigned value would wrap round to its maximum. A purely
    // vertical drag changes nothing.
    if (event.dx > 0.0f)
        camera->setAperture(tick + 1);
    else if (event.dx < 0.0f && tick > 0)
        camera->setAperture(tick - 1);
}

void VPToolFocus::mouseUp(const VPInputParams&) { release(); }

void VPToolFocus::release()
{
    // While the aperture key is held the tool stays active and oneShot stays set, so a later
    // release without the key still ends it.
    if (mApertureKey || !oneShot)
        return;
    // Cleared before the switch, so a release() that arrives while the tools change returns at
    // once.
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

// Without oneShot the tool stays active, and further clicks can centre again.
void VPToolCenterCamera::release()
{
    if (!oneShot)
        return;
    oneShot = false;
    returnToSelectionTool();
}

}  // namespace qorv
