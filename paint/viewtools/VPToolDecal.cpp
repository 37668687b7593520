#include "paint/viewtools/VPToolDecal.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/Quat.h"
#include "effects/EffectDecal.h"
#include "geometry/GeomUtil.h"
#include "render/View.h"
#include "scene/History.h"
#include "viewport/VPCast.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>

namespace qorv {

Function<bool(const VPInputParams& params, vec4& point, vec4& normal)> VPToolDecal::SurfaceHook;

namespace {

constexpr KeyBind kDecalShowFalloffPlanes("decal_show_falloff_planes");

}  // namespace

VPToolDecal::VPToolDecal(ToolTargetDecalBase* decalTarget) : VPTool(kType, "Decal"), target(decalTarget)
{
    loadSettings();
}

VPToolDecal::~VPToolDecal() = default;

void VPToolDecal::loadSettings()
{
    _loadSettings<DecalSettings>();
    settings = static_cast<DecalSettings*>(getToolSettings());
}

void VPToolDecal::setRotationSnapAngle(float degrees)
{
    if (!settings || std::isnan(degrees))
        return;
    if (degrees > 0.99f && degrees < 1.0f)
        degrees = 1.0f;
    if (degrees >= 1.0f && std::isfinite(degrees))
        settings->rotationSnapAngle = degrees;
}

bool VPToolDecal::castSurface(const VPInputParams& params, vec4& point, vec4& normal) const
{
    if (SurfaceHook)
        return SurfaceHook(params, point, normal);
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    SurfaceContact contact;
    if (!viewport || !VPCast(viewport, params.x, params.y, contact, nullptr, false))
        return false;
    point = contact.position;
    normal = contact.normal;
    return true;
}

int32_t VPToolDecal::grab(const VPInputParams&, bool hover)
{
    // The decal's handles are not drawn yet, so none can be hit.
    if (hover)
        hoveredHandle = HandleNone;
    return HandleNone;
}

bool VPToolDecal::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    if (const int32_t handle = grab(params, false)) {
        grabbedHandle = handle;
        return true;
    }
    if (params.modifiers != 0)
        return false;
    if (!relocate(params, "Center", 1.0f))
        return false;
    grabbedHandle = HandleCenter;
    return true;
}

void VPToolDecal::mouseDrag(const VPInputParams& params)
{
    hoverValid = false;
    View view = params.view;
    view.width = uint32_t(std::max(params.viewWidth, 0.0f));
    view.height = uint32_t(std::max(params.viewHeight, 0.0f));
    drag(view, params.rayOriginPrev, params.rayOrigin, params.rayDirectionPrev, params.rayDirection, &params);
}

namespace {

vec4 decalAxis(const matrix& m, int row, float sign)
{
    vec4 a(m[row * 4] * sign, m[row * 4 + 1] * sign, m[row * 4 + 2] * sign, 0.0f);
    const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length > 0.0f)
        a = vec4(a.x / length, a.y / length, a.z / length, 0.0f);
    return a;
}

float decalDot(const vec4& a, const vec4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

vec4 decalUnit(const vec4& v)
{
    const float length = std::sqrt(decalDot(v, v));
    return length > 0.0f ? vec4(v.x / length, v.y / length, v.z / length, 0.0f) : vec4(0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

void VPToolDecal::drag(const View& view, const vec4& previousOrigin, const vec4& currentOrigin,
                       const vec4& previousDirection, const vec4& currentDirection, const VPInputParams* params)
{
    if (!target || target->locked())
        return;
    const matrix frame = target->getTransform(false);
    const vec4 centre(frame[12], frame[13], frame[14], 1.0f);
    const vec4 axis = decalAxis(frame, 2, -1.0f);  // into the surface
    const bool snapping = (settings && settings->rotationSnapping) || ctrlHeld;
    const float snapStep = settings ? settings->rotationSnapAngle : 15.0f;
    const char* text = "";
    float factorX = 1.0f, factorY = 1.0f, turn = 0.0f;
    bool changed = false;
    // The offset plane's centre: the decal-space point (0, 0, -offset).
    const float offset = target->getOffset();
    const vec4 planeCentre = frame.mulPoint(vec4(0.0f, 0.0f, std::isfinite(offset) ? -offset : 0.0f, 1.0f));

    // How far the mouse moved along the decal's axis between the two rays.
    const auto alongAxis = [&]() {
        vec4 previousOnRay, previousOnLine, currentOnRay, currentOnLine;
        GeomUtil::rayRayNearestPoints(previousOrigin, previousDirection, centre, axis, previousOnRay, previousOnLine);
        GeomUtil::rayRayNearestPoints(currentOrigin, currentDirection, centre, axis, currentOnRay, currentOnLine);
        const vec4 d(currentOnRay.x - previousOnRay.x, currentOnRay.y - previousOnRay.y,
                     currentOnRay.z - previousOnRay.z, 0.0f);
        const float distance = std::sqrt(decalDot(d, d));
        return decalDot(d, axis) < 0.0f ? -distance : distance;
    };
    const auto scaleStep = [&](const char* stepText, const vec4* scaleAxis, bool x, bool y) {
        const vec4 viewing = decalUnit(vec4(-view.transform[8], -view.transform[9], -view.transform[10], 0.0f));
        vec4 previousHit, currentHit;
        if (!GeomUtil::rayPlaneIntersect(previousHit, previousOrigin, previousDirection, viewing, planeCentre) ||
            !GeomUtil::rayPlaneIntersect(currentHit, currentOrigin, currentDirection, viewing, planeCentre))
            return;
        const vec4 p(previousHit.x - planeCentre.x, previousHit.y - planeCentre.y, previousHit.z - planeCentre.z, 0.0f);
        const vec4 c(currentHit.x - planeCentre.x, currentHit.y - planeCentre.y, currentHit.z - planeCentre.z, 0.0f);
        const float vp = scaleAxis ? decalDot(p, *scaleAxis) : std::sqrt(decalDot(p, p));
        const float vc = scaleAxis ? decalDot(c, *scaleAxis) : std::sqrt(decalDot(c, c));
        // The mouse on the centre (or on the line across the axis): a ray hits the plane
        // there only up to rounding, and the ratio would be noise.
        constexpr float kOnCentre = 1e-6f;
        if (!(std::fabs(vp) > kOnCentre) || !(std::fabs(vc) > kOnCentre) || !std::isfinite(vp) || !std::isfinite(vc))
            return;
        text = stepText;
        const float r = std::clamp(std::fabs(vp / vc), 1.0f / kMaxScaleStep, kMaxScaleStep);
        factorX = x ? r : 1.0f;
        factorY = y ? r : 1.0f;
        changed = true;
    };

    const int32_t handle = grabbedHandle;
    const bool edge = handle >= HandleScalePosX && handle <= HandleScaleNegY;
    if (edge && !ctrlHeld) {
        scaleStep("Scale", nullptr, true, true);
    } else if (handle == HandleCenter) {
        text = "Center";
        if (params)
            relocate(*params, "Center", 0.01f);
    } else if (handle == HandleDepth) {
        text = "Depth";
        target->setDepth(target->getDepth() + alongAxis());
    } else if (handle == HandleFalloff) {
        text = "Falloff";
        target->setDepthFalloff(target->getDepthFalloff() + alongAxis());
    } else if (handle == HandleOffset) {
        text = "Offset";
        target->setOffset(target->getOffset() + alongAxis());
    } else if (handle == HandleScalePosX || handle == HandleScaleNegX) {
        const vec4 xAxis = decalAxis(frame, 0, handle == HandleScaleNegX ? -1.0f : 1.0f);
        scaleStep("Scale X", &xAxis, true, false);
    } else if (handle == HandleScalePosY || handle == HandleScaleNegY) {
        const vec4 yAxis = decalAxis(frame, 1, handle == HandleScalePosY ? -1.0f : 1.0f);
        scaleStep("Scale Y", &yAxis, false, true);
    } else if (handle == HandleRotate) {
        vec4 previousHit, currentHit;
        if (GeomUtil::rayPlaneIntersect(previousHit, previousOrigin, previousDirection, axis, planeCentre) &&
            GeomUtil::rayPlaneIntersect(currentHit, currentOrigin, currentDirection, axis, planeCentre)) {
            text = "Rotate";
            const vec4 vp = decalUnit(vec4(previousHit.x - planeCentre.x, previousHit.y - planeCentre.y,
                                           previousHit.z - planeCentre.z, 0.0f));
            const vec4 vc = decalUnit(vec4(currentHit.x - planeCentre.x, currentHit.y - planeCentre.y,
                                           currentHit.z - planeCentre.z, 0.0f));
            const float theta = std::acos(std::clamp(decalDot(vp, vc), -1.0f, 1.0f)) * 57.29578f;
            const vec4 cross(vp.y * vc.z - vp.z * vc.y, vp.z * vc.x - vp.x * vc.z, vp.x * vc.y - vp.y * vc.x, 0.0f);
            turn = decalDot(cross, axis) > 0.0f ? -theta : theta;
            rotationTotal += turn;
            if (snapping && snapStep > 0.0f) {
                const float snapped = snapStep * std::round(rotationTotal / snapStep);
                turn = snapped - rotationSnapped;
                rotationSnapped = snapped;
            }
            changed = std::fabs(turn) > 0.01f;
        }
    }

    if (changed) {
        if (turn != 0.0f)
            target->multiplyUVRotation(turn);
        else
            target->multiplyUVScale(vec2(factorX, factorY));
    } else {
        History::setUndoHint(text);
    }
}

void VPToolDecal::mouseUp(const VPInputParams&)
{
    ungrab();
    WindowSystem::lockMouse(false);
}

void VPToolDecal::mouseMove(const VPInputParams& params)
{
    hoverValid = false;
    if (grabbedHandle != HandleNone)
        return;
    if (grab(params, true) != HandleNone)
        return;
    vec4 point, normal;
    if (!castSurface(params, point, normal) || !target)
        return;
    const float r = sizeFunction ? kHoverClearance * sizeFunction(vec4(0.0f, 0.0f, 0.0f, 1.0f)) : 0.0f;
    const vec4 at = target->getTransformPosition();
    const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
    if (dx * dx + dy * dy + dz * dz > r * r) {
        hoverNormal = normal;
        hoverPoint = point;
        hoverValid = true;
    }
}

void VPToolDecal::animate()
{
    if (relocating)
        relocate("Center", 0.15f);
}

void VPToolDecal::globalInputKey(const Input& input)
{
    shiftHeld = input.keys[Input::Shift].down;
    ctrlHeld = input.keys[Input::Ctrl].down;
    altHeld = input.keys[Input::Alt].down;
    if (settings && input.hasNewShortcut(kDecalShowFalloffPlanes, false, false, true))
        settings->showFalloffPlanes = !settings->showFalloffPlanes;
}

bool VPToolDecal::relocate(const VPInputParams& params, const char* text, float step)
{
    vec4 point, normal;
    if (!castSurface(params, point, normal))
        return false;
    relocateNormal = normal;
    relocatePoint = point;
    relocating = true;
    relocate(text, step);
    return true;
}

void VPToolDecal::relocate(const char* text, float step)
{
    if (!target || target->empty())
        return;
    matrix frame = EffectDecal::computeTransformAtPoint(relocatePoint, relocateNormal, false);
    if (step < 1.0f) {
        matrix current = target->getTransform(false);
        current.orthoNormalize();
        const float length = std::sqrt(relocateNormal.x * relocateNormal.x + relocateNormal.y * relocateNormal.y +
                                       relocateNormal.z * relocateNormal.z);
        float cosine = 1.0f;
        if (length > 0.0f)
            cosine = (current[8] * relocateNormal.x + current[9] * relocateNormal.y + current[10] * relocateNormal.z) /
                     length;
        // Rounding can push the cosine just past 1, where acos gives NaN.
        const float angle = std::acos(std::clamp(std::isfinite(cosine) ? cosine : 1.0f, -1.0f, 1.0f));
        const float k = std::min(step / (angle / 3.14159265f + 0.1f), 1.0f);
        if (k < 0.99f) {
            Quat blended = Quat::pearlQuat(Quat::fromMatrix(current), Quat::fromMatrix(frame), k);
            const matrix turned = blended.asMatrix();
            for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
                frame[i] = turned[i];
        } else {
            step = 1.0f;
        }
    }
    frame[12] = relocatePoint.x;
    frame[13] = relocatePoint.y;
    frame[14] = relocatePoint.z;
    target->replaceTransform(frame, text);
    if (step >= 1.0f)
        relocating = false;
}

void VPToolDecal::ungrab()
{
    if (target && !target->empty() && grabbedHandle != HandleCenter)
        target->multiplySequenceFinished();
    if (relocating)
        relocate("Center", 1.0f);
    grabbedHandle = HandleNone;
}

}  // namespace qorv
