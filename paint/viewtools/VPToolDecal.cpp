/*
 * Lets the user move, turn, scale and deepen a decal with handles in the viewport, and draws those
 * handles. A press or a hover goes through grab, which builds the view and a neighbouring ray and
 * lets pickHandle march the mouse ray through the handles' distance shapes in decal space. The
 * grabbed handle then decides how drag turns each pair of mouse rays into a change of the target,
 * until mouseUp closes the edit. Picking and drawing share sizeFunction, so a change to a handle's
 * size must be made in both handleDistance and drawHandles. Moves over the surface go through
 * relocate, which animate continues between events.
 */
#include "paint/viewtools/VPToolDecal.h"

#include "app/Input.h"
#include "app/KeyBind.h"
#include "app/WindowSystem.h"
#include "core/Quat.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"  // the panel controls' texture references
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "effects/EffectDecal.h"
#include "geometry/GeomUtil.h"
#include "render/View.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "render/VPDrawParams.h"
#include "paint/viewtools/VPToolBrushSymmetry.h"
#include "viewport/QuickDraw.h"
#include "viewport/VPProjectorTools.h"
#include "viewport/VPCast.h"
#include "viewport/Viewport.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportScene.h"
#include "viewport/VPGuideStates.h"
#include "rux/src/DeviceResident.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <limits>

namespace qorv {

// When set, it replaces the viewport cast in castSurface completely, so surface hits can be
// supplied without a ViewportScene.
Function<bool(const VPInputParams& params, vec4& point, vec4& normal)> VPToolDecal::SurfaceHook;
// Static, so the settings drawer's open state is shared by all decal tools; placeUI hands out its
// address.
bool VPToolDecal::sToolSettingsOpenClose = true;

namespace {

// Polled in globalInputKey, where it flips the same setting as the panel's check box.
constexpr KeyBind kDecalShowFalloffPlanes("decal_show_falloff_planes");
// Where the depth line's arrow image starts its head, as a fraction of its u.
constexpr float kDepthArrowHeadU = 0.91015625f;

// Nothing of the device may outlive it; the next draw on a new device reads it again.
struct DepthLineTexture {
    SmartReference<TextureResource> texture;
    // Tells "not tried yet" from "tried and failed", which a null texture alone could not.
    bool loaded = false;
};

// The depth line's arrow image, read once per device; null (the line draws plain) when
// it cannot be read.
SmartReference<TextureResource> depthLineTexture()
{
    DepthLineTexture& slot = DeviceResident<DepthLineTexture>::instance();
    if (!slot.loaded) {
        // Set before the read, so an image that cannot be loaded is tried once per device and not
        // again on each draw.
        slot.loaded = true;
        slot.texture = loadGuideImage("data/gui/viewport/handleaxisfull.tga", rux::TextureDesc());
    }
    return slot.texture;
}

}  // namespace

VPToolDecal::VPToolDecal(ToolTargetDecalBase* decalTarget) : VPTool(kType, "Decal"), target(decalTarget)
{
    loadSettings();
}

VPToolDecal::~VPToolDecal() = default;

void VPToolDecal::loadSettings()
{
    _loadSettings<DecalSettings>();
    // The cast holds because the line above loads the record as DecalSettings. The pointer is
    // shared with the panel's controls, so edits there are seen by the next drag.
    settings = static_cast<DecalSettings*>(getToolSettings());
}

// Keeps the stored angle at 1 degree or more, which drag relies on when it divides by it. NaN,
// infinity and values such as 0.5 are ignored and the old angle stays.
void VPToolDecal::setRotationSnapAngle(float degrees)
{
    if (!settings || std::isnan(degrees))
        return;
    // A value a hair under the limit is taken as 1 instead of being refused: 0.995 becomes 1,
    // while 0.99 is still ignored.
    if (degrees > 0.99f && degrees < 1.0f)
        degrees = 1.0f;
    if (degrees >= 1.0f && std::isfinite(degrees))
        settings->rotationSnapAngle = degrees;
}

// Finds the surface under the mouse. When the viewport is no ViewportScene or the cast misses, it
// returns false and leaves point and normal as they were, so callers must test the result before
// using them.
bool VPToolDecal::castSurface(const VPInputParams& params, vec4& point, vec4& normal) const
{
    if (SurfaceHook)
        return SurfaceHook(params, point, normal);
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    SurfaceContact contact;
    if (!viewport || !VPCast(viewport, params.x, params.y, contact, nullptr, false))
        return false;
    point = contact.hitPos;
    normal = contact.normal;
    return true;
}

namespace {

// The point at distance t along direction b from a. Its w is set to 1 whatever the inputs hold, so
// the result can go through mulPoint as a position.
vec4 decalAdd(const vec4& a, const vec4& b, float t)
{
    return {a.x + b.x * t, a.y + b.y * t, a.z + b.z * t, 1.0f};
}

float decalDistance(const vec4& a, const vec4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Turns a direction by the matrix without its translation and makes it unit length again. A scale
// in the matrix therefore does not change what a step of t along the ray measures. A zero vector
// comes back as zero rather than as NaN.
vec4 decalTurn(const matrix& m, const vec4& d)
{
    const vec4 v(m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
                 m[2] * d.x + m[6] * d.y + m[10] * d.z, 0.0f);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? vec4(v.x / length, v.y / length, v.z / length, 0.0f) : v;
}

}  // namespace

float VPToolDecal::getSize(const View& view, const vec4& p) const
{
    if (view.height == 0 || !target)
        return 1.0f;
    const vec4 q = target->getTransform(false).mulPoint(vec4(p.x, p.y, p.z, 1.0f));
    float g;
    if (view.projection == 1) {
        g = 0.5f * view.orthoHeight;
    } else {
        const vec4 camera(view.transform[12], view.transform[13], view.transform[14], 1.0f);
        // The field of view is in degrees, and 0.01745329 turns it into radians. The distance runs
        // from the camera to the point itself, not along the viewing axis.
        g = decalDistance(camera, q) * std::tan(view.fieldOfView * 0.01745329f * 0.5f);
    }
    return 320.0f / float(view.height) * g;
}

// Corner i of the scale frame, in decal space at the offset plane. Edge j runs from corner j to
// corner j + 1: 0 is the +Y edge, 1 is +X, 2 is -Y and 3 is -X. Picking and highlighting both
// depend on this order.
vec4 VPToolDecal::getScaleSegment(int32_t i) const
{
    static constexpr float kCorners[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    const vec2 half = target ? target->getTransformScale() : vec2(1.0f, 1.0f);
    const float offset = target ? target->getOffset() : 0.0f;
    // Wraps any index, negative ones too: 4 gives corner 0 and -1 gives corner 3. Callers can
    // therefore ask for edge + 1 on the last edge.
    const int32_t c = ((i % 4) + 4) % 4;
    return {kCorners[c][0] * half.x, kCorners[c][1] * half.y, std::isfinite(offset) ? -offset : 0.0f, 1.0f};
}

// Signed distance from a decal-space point to one handle's shape. The shapes repeat the sizes used
// in drawHandles, so what is picked is what is seen. The target must not be null here; pickHandle
// checks it first. Without a sizeFunction the sizes are 0 and the solid handles shrink to a point
// or a bare circle.
float VPToolDecal::handleDistance(int32_t handle, const vec4& p) const
{
    const auto size = [this](const vec4& at) { return sizeFunction ? sizeFunction(at) : 0.0f; };
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    // Offset, depth and falloff are measured into the surface, along the decal's -Z, hence the
    // minus signs below. A value that is not finite counts as 0, so it cannot spoil the distances
    // with NaN.
    const float o = finite(target->getOffset()), depth = finite(target->getDepth());
    const float falloff = finite(target->getDepthFalloff());
    const vec4 offsetPoint(0.0f, 0.0f, -o, 1.0f), falloffPoint(0.0f, 0.0f, -falloff, 1.0f);
    const vec4 depthPoint(0.0f, 0.0f, -depth, 1.0f);
    switch (handle) {
    case HandleOffset:
        return GeomUtil::sdf::sphere(vec4(p.x, p.y, p.z + o, 1.0f), 0.05f * size(offsetPoint));
    case HandleCenter: {
        const float h = 0.04f * size(vec4(0.0f, 0.0f, 0.0f, 1.0f));
        return GeomUtil::sdf::box(p, vec3(h, h, h));
    }
    case HandleFalloff: {
        const float s = size(falloffPoint);
        return GeomUtil::sdf::torus(vec4(p.x, p.y, p.z + falloff, 1.0f), 0.06f * s, 0.0225f * s);
    }
    case HandleRotate: {
        const vec2 half = target->getTransformScale();
        // The ring has no thickness of its own; the pixel tolerance at the end of pickHandle is
        // what makes it possible to hit. The same goes for the depth line and the frame's edges.
        return GeomUtil::sdf::torus(vec4(p.x, p.y, p.z + o, 1.0f), 0.8f * std::min(half.x, half.y), 0.0f);
    }
    case HandleDepth:
        // Covers the stretch from the falloff ring to the depth. The line drawn between the offset
        // and the falloff is not part of this handle.
        return GeomUtil::sdf::capsule(p, falloffPoint, depthPoint, 0.0f);
    case HandleScalePosY:
    case HandleScalePosX:
    case HandleScaleNegY:
    case HandleScaleNegX: {
        const int32_t edge = handle == HandleScalePosY ? 0 : handle == HandleScalePosX ? 1 : handle == HandleScaleNegY ? 2 : 3;
        return GeomUtil::sdf::capsule(p, getScaleSegment(edge), getScaleSegment(edge + 1), 0.0f);
    }
    default:
        // An unknown handle is infinitely far away, so it cannot win the comparison in pickHandle.
        return std::numeric_limits<float>::infinity();
    }
}

// Picks the handle nearest to the mouse ray. a0 and a1 are the origin and direction of that ray,
// b0 and b1 those of a ray one pixel away, which tells how wide a pixel is at each distance. All
// are in world space and are brought into the decal's frame first. Returns HandleNone for an empty
// target, a frame that cannot be inverted, or a miss by more than kPickPixels.
int32_t VPToolDecal::pickHandle(const matrix& frame, const View& view, const vec4& a0, const vec4& a1, const vec4& b0,
                                const vec4& b1, float nearDistance, float farDistance, float pixelScale) const
{
    if (!target || target->empty())
        return HandleNone;
    matrix inverse = frame;
    if (!inverse.invertAffine())
        return HandleNone;
    const vec4 p0 = inverse.mulPoint(decalAdd(a0, a1, nearDistance));
    const vec4 u = decalTurn(inverse, a1);
    const vec4 q0 = inverse.mulPoint(decalAdd(b0, b1, nearDistance));
    const vec4 w = decalTurn(inverse, b1);
    // The ray's length is measured again in decal units, since the march below steps in those.
    const float tmax = decalDistance(inverse.mulPoint(decalAdd(a0, a1, farDistance)), p0);
    // Written as a negation so that a NaN length also ends the pick.
    if (!(tmax >= 0.0f))
        return HandleNone;

    // Sphere tracing: step by the nearest shape's distance, never less than the ray's
    // pixel footprint, so thin shapes (the ring, the edges) are not stepped over.
    float best = std::numeric_limits<float>::infinity();
    int32_t candidate = HandleNone;
    float tBest = 0.0f;
    float t = 0.0f;
    for (int32_t evaluation = 0; evaluation < 100; ++evaluation) {
        const vec4 p = decalAdd(p0, u, t);
        float nearest = std::numeric_limits<float>::infinity();
        for (int32_t handle : kPickOrder) {
            const float d = handleDistance(handle, p);
            // The best distance is kept over the whole march, not just the last step, so a ray
            // that passes a thin handle still remembers it. The test is strict, so on an exact tie
            // the handle earlier in kPickOrder wins.
            if (d < best) {
                best = d;
                candidate = handle;
                tBest = t;
            }
            nearest = std::min(nearest, d);
        }
        // Close enough to count as a hit, relative to the ray's length: with tmax at 1000 the
        // limit is 0.01. Marching on could not improve the pick in a useful way.
        if (best <= 0.00001f * tmax)
            break;
        // The gap between the two rays at the same t, which is the width of a pixel there.
        const float footprint = decalDistance(decalAdd(q0, w, t), p);
        // Five pixel widths are added to the nearest distance, so a ray that grazes a shape does
        // not use up its 100 evaluations on tiny steps. With nearest at 2 and a pixel of 0.01 the
        // step is 2.05.
        const float advance = std::max(nearest + 5.0f * footprint, footprint);
        // Ends the march on a zero or NaN step, which would otherwise repeat the same point.
        if (!(advance > 0.0f))
            break;
        t += advance;
        if (t > tmax)
            break;
    }
    if (candidate == HandleNone)
        return HandleNone;

    // How far the shape's surface lies from the ray on screen.
    const vec4 at = decalAdd(p0, u, tBest);
    // The distance function's gradient is taken by forward differences, with a tenth of the
    // remaining distance as the step, so that it fits the scale of the miss.
    const float h = 0.1f * best;
    vec4 g(0.0f, 0.0f, 0.0f, 0.0f);
    // With a distance of exactly 0 there is no step to take. The gradient stays zero, both
    // projected points coincide, and the handle counts as hit.
    if (h != 0.0f && std::isfinite(h)) {
        g.x = handleDistance(candidate, vec4(at.x + h, at.y, at.z, 1.0f)) - best;
        g.y = handleDistance(candidate, vec4(at.x, at.y + h, at.z, 1.0f)) - best;
        g.z = handleDistance(candidate, vec4(at.x, at.y, at.z + h, 1.0f)) - best;
    }
    const float length = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    const vec4 n = length > 0.0f ? vec4(g.x / length, g.y / length, g.z / length, 0.0f) : g;
    const vec4 onRay = view.project(frame.mulPoint(at));
    // Moves by the remaining distance along the gradient and measures that move on screen, which
    // turns a miss in decal units into one in pixels.
    const vec4 onShape = view.project(frame.mulPoint(decalAdd(at, n, best)));
    const float dx = onRay.x - onShape.x, dy = onRay.y - onShape.y;
    // Divided by the pixel scale so the tolerance feels the same on dense displays: at a scale of
    // 2, a gap of 8 device pixels counts as 4.
    const float gap = std::sqrt(dx * dx + dy * dy) / (pixelScale > 0.0f ? pixelScale : 1.0f);
    return gap <= kPickPixels ? candidate : HandleNone;
}

// Picks under the mouse and stores the result as the hovered or the grabbed handle. Both are
// cleared first, so calling it for a hover would drop a drag in progress; mouseMove returns early
// for that reason.
int32_t VPToolDecal::grab(const VPInputParams& params, bool hover)
{
    grabbedHandle = hoveredHandle = HandleNone;
    // Each grab starts its own rotation count, so snapping is measured from where the drag began.
    rotationTotal = rotationSnapped = 0.0f;
    auto* viewport = dynamic_cast<ViewportScene*>(params.viewport);
    if (!viewport || !target)
        return HandleNone;
    // A copy, because the clipping planes and the size are changed for the pick alone.
    View view = params.view;
    if (params.scene)
        params.scene->findOptimalZPlanes(view);
    // A negative size is raised to 0 first, as converting a negative float to an unsigned integer
    // is undefined.
    view.width = uint32_t(std::max(params.viewWidth, 0.0f));
    view.height = uint32_t(std::max(params.viewHeight, 0.0f));
    // Until the decal's overlay draws and sizes its handles for its view, size them for
    // this one.
    if (!sizeFunction)
        sizeFunction = [this, view](const vec4& p) { return getSize(view, p); };
    // The neighbouring ray goes through the point one pixel over in x and y. makeWorldSpace
    // changes both coordinates in place, so it has to come before the two ray calls.
    float bx = params.x + 1.0f, by = params.y + 1.0f;
    viewport->makeWorldSpace(bx, by);
    const vec4 b0 = viewport->screenCoordsToRayOrigin(bx, by);
    const vec4 b1 = viewport->screenCoordsToRayDirection(bx, by, true);
    const int32_t handle = pickHandle(target->getTransform(false), view, params.rayOrigin, params.rayDirection, b0, b1,
                                      view.nearPlane * view.nearScale, view.farPlane, viewport->getPixelScale());
    if (hover)
        hoveredHandle = handle;
    else
        grabbedHandle = handle;
    // Opens the target's sequence, so the many small steps of a drag belong together; ungrab
    // closes it. The center handle is left out on both sides, because it moves the decal through
    // relocate.
    if (handle != HandleNone && !hover && !target->empty() && handle != HandleCenter)
        target->multiplySequenceStarted();
    return handle;
}

bool VPToolDecal::mouseDown(const VPInputParams& params)
{
    if (params.button != 1)
        return false;
    // The condition works because HandleNone is zero. A press on a handle is taken whatever
    // modifiers are held, since Ctrl changes how the edges scale.
    if (const int32_t handle = grab(params, false)) {
        grabbedHandle = handle;
        return true;
    }
    if (params.modifiers != 0)
        return false;
    // Away from the handles, a plain click puts the decal where it hits the surface. A step of 1
    // does the whole move and turn at once.
    if (!relocate(params, "Center", 1.0f))
        return false;
    // grab found no handle, so this is set by hand; further dragging then moves the decal as if
    // its center had been grabbed.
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

// One of the matrix's axes as a unit vector, flipped when sign is -1. Axis n sits in elements 4n
// to 4n + 2, so row 2 is the decal's Z.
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

// Applies the change between two mouse rays to the grabbed handle's value. Each call is an
// increment on the target's present state, so nothing has to be remembered from the start of the
// drag except the rotation totals. params may be null, in which case a center drag moves nothing.
// A locked target is left alone.
void VPToolDecal::drag(const View& view, const vec4& previousOrigin, const vec4& currentOrigin,
                       const vec4& previousDirection, const vec4& currentDirection, const VPInputParams* params)
{
    if (!target || target->locked())
        return;
    const matrix frame = target->getTransform(false);
    const vec4 centre(frame[12], frame[13], frame[14], 1.0f);
    const vec4 axis = decalAxis(frame, 2, -1.0f);  // into the surface
    // Ctrl snaps the rotation for as long as it is held, even with the setting off. For the edge
    // handles the same key means scaling a single axis.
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
        // The movement is taken between the points on the mouse rays that lie nearest to the axis,
        // and not between the points on the axis itself.
        const vec4 d(currentOnRay.x - previousOnRay.x, currentOnRay.y - previousOnRay.y,
                     currentOnRay.z - previousOnRay.z, 0.0f);
        const float distance = std::sqrt(decalDot(d, d));
        // Movement into the surface counts as positive: with the axis at (0, 0, -1), a move of (0,
        // 0, -0.2) gives +0.2 and makes the depth larger.
        return decalDot(d, axis) < 0.0f ? -distance : distance;
    };
    const auto scaleStep = [&](const char* stepText, const vec4* scaleAxis, bool x, bool y) {
        // The plane faces the camera and passes through the offset plane's centre, so both rays
        // meet it even when the decal is seen edge on.
        const vec4 viewing = decalUnit(vec4(-view.transform[8], -view.transform[9], -view.transform[10], 0.0f));
        vec4 previousHit, currentHit;
        if (!GeomUtil::rayPlaneIntersect(previousHit, previousOrigin, previousDirection, viewing, planeCentre) ||
            !GeomUtil::rayPlaneIntersect(currentHit, currentOrigin, currentDirection, viewing, planeCentre))
            return;
        const vec4 p(previousHit.x - planeCentre.x, previousHit.y - planeCentre.y, previousHit.z - planeCentre.z, 0.0f);
        const vec4 c(currentHit.x - planeCentre.x, currentHit.y - planeCentre.y, currentHit.z - planeCentre.z, 0.0f);
        // Without an axis the full distance from the centre counts, which scales both ways alike;
        // with one, just the part along it.
        const float vp = scaleAxis ? decalDot(p, *scaleAxis) : std::sqrt(decalDot(p, p));
        const float vc = scaleAxis ? decalDot(c, *scaleAxis) : std::sqrt(decalDot(c, c));
        // The mouse on the centre (or on the line across the axis): a ray hits the plane
        // there only up to rounding, and the ratio would be noise.
        constexpr float kOnCentre = 1e-6f;
        if (!(std::fabs(vp) > kOnCentre) || !(std::fabs(vc) > kOnCentre) || !std::isfinite(vp) || !std::isfinite(vc))
            return;
        text = stepText;
        // Previous over current, because the result multiplies the UV scale: dragging from 1.0 out
        // to 1.25 gives 0.8. The absolute value keeps a drag across the centre from flipping the
        // sign, and the clamp limits what a single event can do.
        const float r = std::clamp(std::fabs(vp / vc), 1.0f / kMaxScaleStep, kMaxScaleStep);
        factorX = x ? r : 1.0f;
        factorY = y ? r : 1.0f;
        changed = true;
    };

    const int32_t handle = grabbedHandle;
    // Relies on the four scale handles having consecutive values, with HandleScalePosX first and
    // HandleScaleNegY last.
    const bool edge = handle >= HandleScalePosX && handle <= HandleScaleNegY;
    if (edge && !ctrlHeld) {
        scaleStep("Scale", nullptr, true, true);
    } else if (handle == HandleCenter) {
        // The small step turns the decal a little per event, while its position follows the mouse
        // in full; animate does the rest of the turn.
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
        // The direction of the axis does not affect the factor, since scaleStep uses the absolute
        // ratio. This holds for the Y edges as well.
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
            // The angle between the two hits as seen from the centre, in degrees. Rounding can
            // take the dot product just outside -1 to 1, where acos would give NaN.
            const float theta = std::acos(std::clamp(decalDot(vp, vc), -1.0f, 1.0f)) * 57.29578f;
            const vec4 cross(vp.y * vc.z - vp.z * vc.y, vp.z * vc.x - vp.x * vc.z, vp.x * vc.y - vp.y * vc.x, 0.0f);
            // acos has no sign, so the cross product supplies it: a turn that is right-handed
            // about the axis into the surface is negative.
            turn = decalDot(cross, axis) > 0.0f ? -theta : theta;
            rotationTotal += turn;
            if (snapping && snapStep > 0.0f) {
                // Snaps the total and applies what is new since the last snap. With a step of 15,
                // a total of 5 rounds to 0, a total of 8 rounds to 15 and turns by 15, and a total
                // of 20 still rounds to 15 and turns by 0. Snapping each event alone would lose
                // slow movements.
                const float snapped = snapStep * std::round(rotationTotal / snapStep);
                turn = snapped - rotationSnapped;
                rotationSnapped = snapped;
            }
            // Turns of 0.01 degrees or less are not applied, which covers the snapped events that
            // reach no new step.
            changed = std::fabs(turn) > 0.01f;
        }
    }

    if (changed) {
        // One event either turns or scales, so a nonzero turn is enough to tell the two apart.
        if (turn != 0.0f)
            target->multiplyUVRotation(turn);
        else
            target->multiplyUVScale(vec2(factorX, factorY));
    } else {
        // Center, depth, falloff and offset also end up here: they have already edited the target
        // and leave changed false, so just the name for the undo step remains to be set.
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
    // Over a handle a click would grab it, so no placement preview is shown.
    if (grab(params, true) != HandleNone)
        return;
    vec4 point, normal;
    if (!castSurface(params, point, normal) || !target)
        return;
    // The preview stays hidden within this distance of the decal's position, where it would crowd
    // the center handle. The distance scales with the handle size, so it is steady on screen.
    const float r = sizeFunction ? kHoverClearance * sizeFunction(vec4(0.0f, 0.0f, 0.0f, 1.0f)) : 0.0f;
    const vec4 at = target->getTransformPosition();
    const float dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
    if (dx * dx + dy * dy + dz * dz > r * r) {
        hoverNormal = normal;
        hoverPoint = point;
        hoverValid = true;
    }
}

// Carries on a turn that a center drag has begun, even when the mouse rests. It stops once
// relocate clears the flag.
void VPToolDecal::animate()
{
    if (relocating)
        relocate("Center", 0.15f);
}

void VPToolDecal::globalInputKey(const Input& input)
{
    // The key states are stored because drawing, dragging and the panel read them later, outside
    // this event.
    shiftHeld = input.keys[Input::Shift].down;
    ctrlHeld = input.keys[Input::Ctrl].down;
    altHeld = input.keys[Input::Alt].down;
    if (settings && input.hasNewShortcut(kDecalShowFalloffPlanes, false, false, true))
        settings->showFalloffPlanes = !settings->showFalloffPlanes;
}

// Orders the three solid handles from farthest to nearest. If the target is empty or the camera
// cannot be inverted, they come back in their fixed order, so the caller still gets all three.
std::vector<int32_t> VPToolDecal::solidHandleOrder(const View& view) const
{
    std::vector<int32_t> order{HandleOffset, HandleCenter, HandleFalloff};
    if (!target || target->empty())
        return order;
    matrix toCamera = view.transform;
    if (!toCamera.invertAffine())
        return order;
    toCamera = toCamera.mul44(target->getTransform(false));
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    // Must list the handles in the same order as the vector above, since the sorted indices point
    // into both.
    const float heights[3] = {-finite(target->getOffset()), 0.0f, -finite(target->getDepthFalloff())};
    float distance[3];
    for (int i = 0; i < 3; ++i) {
        const vec4 c = toCamera.mulPoint(vec4(0.0f, 0.0f, heights[i], 1.0f));
        // In camera space the camera is at the origin, so this is the squared distance to it,
        // which sorts the same as the distance.
        distance[i] = c.x * c.x + c.y * c.y + c.z * c.z;
    }
    std::vector<int> index{0, 1, 2};
    // Distances of 4, 9 and 1 give the indices 1, 0, 2, that is center, offset, falloff.
    std::sort(index.begin(), index.end(), [&](int a, int b) { return distance[a] > distance[b]; });
    return {order[size_t(index[0])], order[size_t(index[1])], order[size_t(index[2])]};
}

void VPToolDecal::drawOverlay(const VPDrawParams& params)
{
    View view = params.view;
    if (params.viewport) {
        const GUIRect& bounds = params.viewport->getBounds();
        const float scale = params.viewport->getPixelScale();
        // The bounds are multiplied by the pixel scale because getSize works from the view's
        // height in device pixels.
        view.width = uint32_t(std::max(bounds.getWidth() * scale, 0.0f));
        view.height = uint32_t(std::max(bounds.getHeight() * scale, 0.0f));
    }
    if (params.drawGuides)
        drawSymmetryInterface(params.viewport);
    BrushSymmetrySettings plane;
    bool falloff = false;
    if (params.viewport && activeDepthPlane(plane, falloff)) {
        SymmetryPlaneColors colors;
        // Magenta marks the falloff plane and yellow the depth plane.
        colors.outlineColor = falloff ? vec4(1, 0, 1, 1) : vec4(1, 1, 0, 1);
        colors.fillColor = falloff ? vec4(1, 0, 1, 0.5f) : vec4(1, 1, 0, 0.5f);
        VPToolBrushSymmetry::drawMirrorPlane(plane, params.viewport, 0.05f, colors);
    }
    QuickDraw draw(QuickDraw::World);
    drawHandles(draw, view);
}

void VPToolDecal::drawSymmetryInterface(const Viewport* viewport) const
{
    const BrushSymmetrySettings* symmetry = target && !target->empty() ? target->getSymmetry() : nullptr;
    // The cast gives null for a null viewport too, so that case draws nothing.
    const auto* scene = dynamic_cast<const ViewportScene*>(viewport);
    if (symmetry && symmetry->enabled && scene && scene->areGuidesDisplayed())
        VPToolBrushSymmetry::drawMirrorPlane(*symmetry, viewport, 0.125f, SymmetryPlaneColors());
}

// Builds the plane to show while the depth or the falloff is being changed, by its viewport handle
// or by its panel slider. The falloff wins if both are held. plane is filled in only when the
// result is true.
bool VPToolDecal::activeDepthPlane(BrushSymmetrySettings& plane, bool& falloff) const
{
    if (!settings || !settings->showFalloffPlanes || !target || target->empty())
        return false;
    falloff = target->isDepthFalloffSliderGrabbed() || grabbedHandle == HandleFalloff;
    const bool depth = target->isDepthSliderGrabbed() || grabbedHandle == HandleDepth;
    if (!falloff && !depth)
        return false;
    const float v = falloff ? target->getDepthFalloff() : target->getDepth();
    matrix frame = target->getTransform(false);
    const vec4 at = frame.mulPoint(vec4(0.0f, 0.0f, std::isfinite(v) ? -v : 0.0f, 1.0f));
    // Moves the frame's origin to the decal-space point (0, 0, -v), leaving its axes as they are.
    frame.m[12] = at.x, frame.m[13] = at.y, frame.m[14] = at.z;
    frame.rotate(90.0f, 1);
    plane = BrushSymmetrySettings();
    plane.enabled = true;
    plane.radialCount = 1;
    plane.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
    plane.attachment[0] = frame;
    return true;
}

void VPToolDecal::drawHandles(QuickDraw& draw, const View& view)
{
    // Sizes for the view drawn, so picking matches what the user sees.
    sizeFunction = [this, view](const vec4& p) { return getSize(view, p); };
    // By now sizeFunction is set, so a view drawn with an empty target still gives later picks
    // their sizes.
    if (!target || target->empty())
        return;
    const matrix frame = target->getTransform(false);
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const float o = finite(target->getOffset()), depth = finite(target->getDepth());
    const float falloff = finite(target->getDepthFalloff());
    const vec2 half = target->getTransformScale();
    const vec4 highlight(kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
    // Hovered and grabbed handles light up alike.
    const auto active = [this](int32_t handle) { return grabbedHandle == handle || hoveredHandle == handle; };
    const auto put = [&](float x, float y, float z) { draw.vertex(frame.mulPoint(vec4(x, y, z, 1.0f))); };
    const auto setColor = [&](const vec4& c) { draw.color4(c); draw.dualColor = c; };
    const float pi = 3.14159265f;

    const auto cube = [&](const matrix& at, float edge) {
        // Each row lists one face by its corner indices. Cubes are drawn with culling on, so the
        // order within a row decides which side is visible.
        static constexpr int kFaces[6][4] = {{2, 6, 5, 1}, {4, 7, 3, 0}, {7, 6, 2, 3}, {1, 5, 4, 0}, {5, 6, 7, 4}, {3, 2, 1, 0}};
        const float h = edge / 2.0f;
        const float corners[8][3] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                     {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
        draw.begin(QuickDraw::Quads);
        for (const auto& face : kFaces)
            for (int corner : face)
                draw.vertex(at.mulPoint(vec4(corners[corner][0], corners[corner][1], corners[corner][2], 1.0f)));
        draw.end();
    };

    // A 20 x 20 grid of filled quadrilaterals over a surface parameterised by (i, j).
    const auto quadGrid = [&](const auto& at) {
        draw.begin(QuickDraw::Quads);
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                // i and j reach 20 here, so the last cells end on the parameter's full range and
                // close the sphere or the torus.
                at(i, j);
                at(i + 1, j);
                at(i + 1, j + 1);
                at(i, j + 1);
            }
        draw.end();
    };

    // Solid handles, farthest first, so nearer ones cover them.
    draw.cull = true;
    for (int32_t handle : solidHandleOrder(view)) {
        if (handle == HandleOffset) {
            setColor(active(handle) ? highlight : vec4(1.0f, 0.0f, 0.0f, 1.0f));
            // The same 0.05 as the sphere in handleDistance.
            const float r = sizeFunction(vec4(0.0f, 0.0f, -o, 1.0f)) * 0.05f;
            const auto at = [&](int lat, int lon) {
                const float theta = pi * float(lat) / 20.0f, phi = 2.0f * pi * float(lon) / 20.0f;
                put(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), -o + r * std::cos(theta));
            };
            quadGrid(at);
        } else if (handle == HandleCenter) {
            setColor(active(handle) ? highlight : vec4(0.0f, 1.0f, 1.0f, 1.0f));
            // The edge is twice the half extent of 0.04 that handleDistance gives its box.
            cube(frame, 0.08f * sizeFunction(vec4(0.0f, 0.0f, 0.0f, 1.0f)));
        } else {
            setColor(active(handle) ? highlight : vec4(1.0f, 1.0f, 1.0f, 1.0f));
            const float s = sizeFunction(vec4(0.0f, 0.0f, -falloff, 1.0f));
            // Both radii match the torus in handleDistance.
            const float major = 0.06f * s, tube = 0.0225f * s;
            const auto at = [&](int i, int j) {
                const float a = 2.0f * pi * float(i) / 20.0f, b = 2.0f * pi * float(j) / 20.0f;
                const float ring = major + tube * std::cos(b);
                put(ring * std::cos(a), ring * std::sin(a), -falloff + tube * std::sin(b));
            };
            quadGrid(at);
        }
    }
    draw.cull = false;

    // The depth line, dark where its arrow head begins: the arrow image's shaft runs to
    // the head's base, its head over the last stretch of u.
    draw.lineWidth = 10.0f;
    draw.texture = depthLineTexture();
    const auto putU = [&](float u, float z) {
        draw.texCoord[0] = u;
        draw.texCoord[1] = 0.0f;
        put(0.0f, 0.0f, z);
    };
    draw.begin(QuickDraw::LineStrip);
    setColor(vec4(1.0f, 1.0f, 1.0f, 1.0f));
    // u stays at 0 down to the falloff, so this stretch shows the plain start of the image and no
    // part of the arrow.
    putU(0.0f, -o);
    putU(0.0f, -falloff);
    setColor(active(HandleDepth) ? highlight : vec4(0.0f, 0.0f, 0.0f, 1.0f));
    // The head's base lies a fixed screen length before the tip, about 21.6 of the 160 pixels that
    // a size spans. The head therefore keeps its shape however deep the decal goes.
    putU(kDepthArrowHeadU, -depth + 0.134765625f * sizeFunction(vec4(0.0f, 0.0f, -depth, 1.0f)));
    putU(1.0f, -depth);
    draw.end();
    // The lines drawn after this would otherwise pick up the arrow image.
    draw.texture = nullptr;
    draw.texCoord[0] = draw.texCoord[1] = 0.0f;

    // The scale frame: all yellow while an edge scales both ways (no Ctrl).
    const bool edgeActive = active(HandleScalePosX) || active(HandleScalePosY) || active(HandleScaleNegX) ||
                            active(HandleScaleNegY);
    const bool wholeFrame = !ctrlHeld && edgeActive;
    draw.lineWidth = 1.5f;
    setColor(wholeFrame ? highlight : vec4(0.0f, 0.0f, 1.0f, 1.0f));
    draw.begin(QuickDraw::LineLoop);
    for (int32_t i = 0; i < 4; ++i)
        draw.vertex(frame.mulPoint(getScaleSegment(i)));
    draw.end();

    // The rotation ring.
    const float r = 0.8f * std::min(half.x, half.y);
    setColor(active(HandleRotate) ? highlight : vec4(0.0f, 1.0f, 0.0f, 1.0f));
    draw.begin(QuickDraw::LineLoop);
    // 64 steps of 0.0981747 radians make one full turn, and the line loop joins the last point to
    // the first.
    for (int k = 0; k < 64; ++k)
        put(r * std::cos(float(k) * 0.0981747f), r * std::sin(float(k) * 0.0981747f), -o);
    draw.end();

    // With Ctrl an edge scales alone: only that edge lights up, fading at its corners.
    if (!wholeFrame) {
        // Listed in the order of the edges in getScaleSegment, so j serves both as the handle's
        // index and as the edge's first corner.
        static constexpr int32_t kEdgeHandles[4] = {HandleScalePosY, HandleScalePosX, HandleScaleNegY, HandleScaleNegX};
        for (int32_t j = 0; j < 4; ++j) {
            if (!active(kEdgeHandles[j]))
                continue;
            const vec4 a = getScaleSegment(j), b = getScaleSegment(j + 1);
            const auto mix = [](const vec4& p, const vec4& q, float t) {
                return vec4(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, 1.0f);
            };
            draw.begin(QuickDraw::LineStrip);
            // The alpha rises from 0 at the corner to 1 a twentieth of the way in. An edge from -1
            // to 1 is thus in full colour between -0.9 and 0.9.
            setColor(vec4(1.0f, 1.0f, 0.0f, 0.0f));
            draw.vertex(frame.mulPoint(a));
            setColor(vec4(1.0f, 1.0f, 0.0f, 1.0f));
            draw.vertex(frame.mulPoint(mix(a, b, 0.05f)));
            draw.vertex(frame.mulPoint(mix(b, a, 0.05f)));
            setColor(vec4(1.0f, 1.0f, 0.0f, 0.0f));
            draw.vertex(frame.mulPoint(b));
            draw.end();
        }
    }

    // Where a click would put the decal.
    if (hoverValid) {
        draw.cull = true;
        setColor(vec4(0.0f, 1.0f, 1.0f, 0.7f));
        // Made by the same call as in relocate, so the cube shows the orientation a click would
        // give. Its size is taken at the decal's center, not at the hovered point.
        const matrix at = EffectDecal::computeTransformAtPoint(hoverPoint, hoverNormal, false);
        cube(at, 0.08f * sizeFunction(vec4(0.0f, 0.0f, 0.0f, 1.0f)));
        draw.cull = false;
    }
}

void VPToolDecal::placeUI(Window& window, bool mini)
{
    auto* outer = dynamic_cast<AutoWindow*>(&window);
    if (!outer || !settings)
        return;
    DecalSettings* record = settings;  // kept for the run by the settings store
    // In the mini form the controls go straight into the window, without a drawer and without the
    // angle fields.
    AutoWindow* panel = outer;
    if (!mini) {
        const std::string title = std::string(getName()) + " Settings";
        panel = outer->placeGUIDrawer(title.c_str(), &sToolSettingsOpenClose, nullptr, nullptr);
        if (!panel)
            return;
    }
    auto* snapping = panel->emplaceElement<CheckBox>("Rotation Snapping");
    // The box shows as ticked while Ctrl is held, as snapping is then in effect, but just a click
    // on it changes the stored setting.
    snapping->trackLambda<bool>([this, record] { return record->rotationSnapping || ctrlHeld; },
                                [record](bool v) { record->rotationSnapping = v; });
    snapping->setTooltip("objecttransform_rotation_snapping", false);
    if (!mini) {
        auto* field = panel->emplaceElement<TextBox>();
        auto* spinner = panel->emplaceElement<Spinner>(nullptr);
        // The text box and the spinner edit the same angle. Both go through setRotationSnapAngle,
        // so a refused value leaves the old one showing.
        for (ValueTracker* control : {(ValueTracker*)field, (ValueTracker*)spinner})
            control->trackLambda<float>([record] { return record->rotationSnapAngle; },
                                        [this](float v) { setRotationSnapAngle(v); });
        panel->addReturn();
    }
    auto* planes = panel->emplaceElement<CheckBox>("Show Falloff Planes");
    planes->trackLambda<bool>([record] { return record->showFalloffPlanes; },
                              [record](bool v) { record->showFalloffPlanes = v; });
    planes->setTooltip("painttool_decal_falloff_planes", false);
    if (!mini) {
        panel->addReturn();
        panel->arrangeElements();
    }
    outer->arrangeElements();
}

// Starts a move to the surface under the mouse. On a miss it returns false and keeps the earlier
// goal, so a drag that slips off the mesh leaves the decal at its last hit.
bool VPToolDecal::relocate(const VPInputParams& params, const char* text, float step)
{
    vec4 point, normal;
    if (!castSurface(params, point, normal))
        return false;
    relocateNormal = normal;
    relocatePoint = point;
    // Set before the call, because relocate clears it when the step completes the turn.
    relocating = true;
    relocate(text, step);
    return true;
}

// Puts the decal at the stored point and turns it toward the stored normal. The position is taken
// over in full at any step; a step below 1 spreads just the turn over several calls.
void VPToolDecal::relocate(const char* text, float step)
{
    if (!target || target->empty())
        return;
    matrix frame = EffectDecal::computeTransformAtPoint(relocatePoint, relocateNormal, false);
    if (step < 1.0f) {
        matrix current = target->getTransform(false);
        // Removes any scale from the axes, so that the quaternion made from them is a pure
        // rotation.
        current.orthoNormalize();
        const float length = std::sqrt(relocateNormal.x * relocateNormal.x + relocateNormal.y * relocateNormal.y +
                                       relocateNormal.z * relocateNormal.z);
        float cosine = 1.0f;
        if (length > 0.0f)
            cosine = (current[8] * relocateNormal.x + current[9] * relocateNormal.y + current[10] * relocateNormal.z) /
                     length;
        // Rounding can push the cosine just past 1, where acos gives NaN.
        const float angle = std::acos(std::clamp(std::isfinite(cosine) ? cosine : 1.0f, -1.0f, 1.0f));
        // The smaller the angle left, the larger the share turned, so the motion does not creep at
        // the end. With a step of 0.15, 90 degrees left gives 0.15 / 0.6 = 0.25, and 9 degrees
        // left gives 0.15 / 0.15 = 1, which finishes. With the drag's 0.01 the share is at most
        // 0.1.
        const float k = std::min(step / (angle / 3.14159265f + 0.1f), 1.0f);
        if (k < 0.99f) {
            Quat blended = Quat::pearlQuat(Quat::fromMatrix(current), Quat::fromMatrix(frame), k);
            const matrix turned = blended.asMatrix();
            // Replaces the nine rotation elements and leaves the rest of the frame alone.
            for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
                frame[i] = turned[i];
        } else {
            // Nearly the whole turn is due, so the goal's own axes are used and the move is marked
            // as finished for the test at the end.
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
    // The counterpart of the sequence start in grab. It reads grabbedHandle, so the handle must
    // not be cleared before this.
    if (target && !target->empty() && grabbedHandle != HandleCenter)
        target->multiplySequenceFinished();
    // Completes a turn still under way, so that releasing the mouse leaves the decal fully aligned
    // with the surface.
    if (relocating)
        relocate("Center", 1.0f);
    grabbedHandle = HandleNone;
}

// Installs the hooks through which decal effects get their tools and measurements. It has to run
// before an effect uses them.
void registerDecalTools()
{
    // The decal tool, then the gizmos that move, turn or do both to the decal's box, each
    // over its own target holding the effect, then the paint selection tools.
    EffectDecal::PlaceToolsHook = [](EffectDecal& effect, std::vector<SmartReference<VPTool>>& tools) {
        // Makes a fresh target for each call, so no two tools share one, and each target holds the
        // effect.
        const auto heldTarget = [&effect] {
            auto* target = new ToolTargetDecal(&effect);
            target->holdEffect();
            return target;
        };
        tools.emplace_back(new VPToolDecal(heldTarget()));
        tools.emplace_back(new VPToolProjectorTranslationOnly(heldTarget()));
        tools.emplace_back(new VPToolProjectorRotationOnly(heldTarget()));
        tools.emplace_back(new VPToolProjectorTranslationRotationOnly(heldTarget()));
        // A code for which no tool can be made is skipped, so the list gets no null entries.
        for (uint32_t code : VPTool::getSortedPaintSelectionTools())
            if (VPTool* tool = VPTool::allocByType(code))
                tools.emplace_back(tool);
    };
    ToolTargetDecal::ScalingFactorHook = [](const EffectDecal& effect) {
        const LayerProject* project = effect.getProject();
        // Acts as a switch: 1 when the project has linked meshes, 0 without a project or without
        // meshes.
        return project && !project->linkedMeshes.meshes.empty() ? 1.0f : 0.0f;
    };
    ToolTargetDecal::MeshesBoundsSizeHook = [](const EffectDecal& effect) {
        const LayerProject* project = effect.getProject();
        if (!project || project->linkedMeshes.meshes.empty())
            return 0.0f;
        const vec3 size = project->linkedMeshes.boundsMax - project->linkedMeshes.boundsMin;
        // The diagonal of the meshes' bounding box: sides of 2, 3 and 6 give 7. Bounds that are
        // not finite give 0, the same as having no meshes.
        const float length = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
        return std::isfinite(length) ? length : 0.0f;
    };
}

}  // namespace qorv
