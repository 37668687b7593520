#include "paint/viewtools/VPToolDecal.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/Quat.h"
#include "effects/EffectDecal.h"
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
    // The centre follows the surface under the pointer; its orientation eases.
    if (grabbedHandle == HandleCenter)
        relocate(params, "Center", 0.01f);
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
