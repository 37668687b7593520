/*
 * Lets the decal tool and the transform gizmo edit a projected spline's plane, and draws that
 * plane's outline under their handles. The target turns world sizes into the plane's stored form:
 * depth and offset are divided by the scale factor, and the gizmo's size goes into the UV scale.
 * Its getters undo the same steps, so a change to one side needs the matching change on the other.
 * With a null spline the setters do nothing and the getters return neutral values, NaN or an empty
 * slice. The drawing code looks the spline up anew through the layer editor on each call,
 * independently of the target.
 */
#include "spline/tools/SplineDecalTools.h"

#include "scene/History.h"
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "viewport/QuickDraw.h"
#include "render/VPDrawParams.h"
#include "viewport/VPInputParams.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

// Length of one axis of the matrix: the first three of the four floats that start at row * 4. A
// row of (0, 4, 0) gives 4.
float splineDecalLength3(const matrix& m, int row)
{
    return std::sqrt(m[row * 4] * m[row * 4] + m[row * 4 + 1] * m[row * 4 + 1] + m[row * 4 + 2] * m[row * 4 + 2]);
}

// The decal-space spline of the edited vector layer, if that is what is edited.
ProjectedSpline* editedPlaneSpline()
{
    // Null when the editor's effect is no spline layer, when it has no spline yet, or when its
    // spline is not a projected one.
    auto* effect = dynamic_cast<EffectSpline*>(LayerUtil::getEditorEffect());
    return effect && effect->spline ? dynamic_cast<ProjectedSpline*>(effect->spline.get()) : nullptr;
}

}  // namespace

ToolTargetDecalSpline::ToolTargetDecalSpline(ProjectedSpline* spline) : mSpline(spline), mHeld(spline) {}

ToolTargetDecalSpline::~ToolTargetDecalSpline() = default;

Slice<float> ToolTargetDecalSpline::getTranslation()
{
    // The slice points into the plane itself, so writing through it changes the plane without the
    // clamping or UV work the setters do.
    return mSpline ? Slice<float>(&mSpline->plane.translation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetDecalSpline::getRotation()
{
    return mSpline ? Slice<float>(&mSpline->plane.rotation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetDecalSpline::getScale()
{
    return mSpline ? Slice<float>(&mSpline->plane.scale.x, 3) : Slice<float>();
}

void ToolTargetDecalSpline::setTransform(const matrix& m, const char* text)
{
    if (!mSpline)
        return;
    Projector& plane = mSpline->plane;
    // The whole matrix goes in first, size included; the next line then puts the 3D scale back to
    // 1. The size is not lost, as it is measured from m below.
    plane.setTransform(m);
    plane.scale = vec3{1.0f, 1.0f, 1.0f};
    const float x = splineDecalLength3(m, 0), y = splineDecalLength3(m, 1);
    // A collapsed or non-finite axis leaves the UV scale alone, since 1 / 0 would destroy it.
    // Otherwise axis lengths 2 and 4 turn a UV scale of (1, 2) into (0.5, 0.5): a larger plane
    // tiles less.
    if (x > 0.0f && y > 0.0f && std::isfinite(x) && std::isfinite(y))
        multiplyUVScale(vec2(1.0f / x, 1.0f / y));
    mSpline->updateProjectedPoints(false);
    History::setUndoHint((std::string(text ? text : "") + " Transform").c_str());
}

float ToolTargetDecalSpline::getDepth()
{
    return mSpline ? mSpline->plane.decalDepth * mSpline->plane.scaleFactor : std::nanf("");
}

void ToolTargetDecalSpline::setDepth(float depth)
{
    const float s = mSpline ? mSpline->plane.scaleFactor : 0.0f;
    // Written as !(s > 0) so that a NaN scale factor is refused along with zero and negative ones.
    if (!mSpline || !(s > 0.0f) || std::isnan(depth))
        return;
    // With a scale factor of 2, a depth of 3 is stored as 1.5 and a depth of -1 as 0.
    mSpline->plane.decalDepth = std::max(0.0f, depth) / s;
}

float ToolTargetDecalSpline::getDepthFalloff()
{
    // The stored falloff is the fraction of the depth that fades: a depth of 3 with falloff 0.5
    // begins to fade at 1.5.
    return mSpline ? getDepth() * (1.0f - mSpline->plane.decalDepthFalloff) : std::nanf("");
}

void ToolTargetDecalSpline::setDepthFalloff(float depth)
{
    if (!mSpline || !(mSpline->plane.decalDepth > 0.0f) || std::isnan(depth))
        return;
    // The stored depth can be positive while the world depth is not, when the scale factor is 0 or
    // less; the division below needs this second check.
    const float whole = getDepth();
    if (!(whole > 0.0f))
        return;
    // Fading from 1.5 in a depth of 3 gives a = 0.5 and a falloff of 0.5. A negative start counts
    // as 0, so the whole depth fades.
    const float a = std::max(0.0f, depth / whole);
    mSpline->plane.decalDepthFalloff = a < 1.0f ? 1.0f - a : 0.0f;
}

float ToolTargetDecalSpline::getOffset()
{
    return mSpline ? mSpline->plane.decalOffset * mSpline->plane.scaleFactor : std::nanf("");
}

void ToolTargetDecalSpline::setOffset(float offset)
{
    const float s = mSpline ? mSpline->plane.scaleFactor : 0.0f;
    if (!mSpline || !(s > 0.0f) || std::isnan(offset))
        return;
    // With a scale factor of 2, -1 is stored as -0.5, and 0.5 is clamped to 0.
    mSpline->plane.decalOffset = std::min(0.0f, offset) / s;
}

vec2 ToolTargetDecalSpline::getTransformScale()
{
    if (!mSpline)
        return {1.0f, 1.0f};
    const float s = mSpline->plane.scaleFactor;
    const vec2 uv = mSpline->plane.uvScale;
    // Inverse of the tiling, matching setTransform: scale factor 1 and tiling 0.5 give an extent
    // of 2. A zero or non-finite tiling falls back to the scale factor alone.
    const auto extent = [s](float tiling) { return std::isfinite(tiling) && tiling != 0.0f ? s / tiling : s; };
    return {extent(uv.x), extent(uv.y)};
}

vec4 ToolTargetDecalSpline::getTransformRotation()
{
    if (!mSpline)
        return {};
    const vec3& r = mSpline->plane.rotation;
    return {r.x, r.y, r.z, 0.0f};
}

vec4 ToolTargetDecalSpline::getTransformPosition()
{
    if (!mSpline)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const matrix t = mSpline->plane.getTransform();
    return {t[12], t[13], t[14], 1.0f};
}

matrix ToolTargetDecalSpline::getUVTransform()
{
    if (!mSpline)
        return matrix();
    const vec2 uv = mSpline->plane.uvScale;
    matrix scale;
    // The matrix is the inverse of the plane's UV mapping, hence the reciprocals; a zero tiling
    // counts as 1 to avoid dividing by it.
    scale[0] = uv.x != 0.0f ? 1.0f / uv.x : 1.0f;
    scale[5] = uv.y != 0.0f ? 1.0f / uv.y : 1.0f;
    return mSpline->plane.getUVOrientationInv().mul44(scale);
}

matrix ToolTargetDecalSpline::getUVRotation()
{
    return mSpline ? mSpline->plane.getUVOrientationInv() : matrix();
}

void ToolTargetDecalSpline::multiplyUVRotation(float degrees)
{
    if (mSpline && std::isfinite(degrees))
        mSpline->plane.setUVRotation(mSpline->plane.uvRotation - degrees);
}

void ToolTargetDecalSpline::multiplyUVScale(const vec2& factors)
{
    // One bad factor rejects both, so (2, NaN) leaves x unchanged too.
    if (!mSpline || !std::isfinite(factors.x) || !std::isfinite(factors.y))
        return;
    const vec2 uv = mSpline->plane.uvScale;
    mSpline->plane.setUVScale(vec2(uv.x * factors.x, uv.y * factors.y));
}

bool ToolTargetDecalSpline::isDepthSliderGrabbed() { return ProjectedSpline::depthSliderGrabbed; }

bool ToolTargetDecalSpline::isDepthFalloffSliderGrabbed() { return ProjectedSpline::falloffSliderGrabbed; }

float ToolTargetDecalSpline::getMeshesBoundsSize()
{
    const LayerProject* project = LayerProject::selected;
    if (!project)
        return 0.0f;
    const vec3 size = project->linkedMeshes.boundsMax - project->linkedMeshes.boundsMin;
    // The diagonal of the bounds: a size of (3, 4, 12) gives 13. Bounds whose diagonal is not
    // finite count as 0, like no project.
    const float length = std::sqrt(size.x * size.x + size.y * size.y + size.z * size.z);
    return std::isfinite(length) ? length : 0.0f;
}

void drawSplinePlaneOutline(const VPDrawParams& params)
{
    const ProjectedSpline* spline = editedPlaneSpline();
    if (!spline || !params.viewport)
        return;
    const matrix m = spline->getTransform();
    const vec2 lo = spline->planeExtentMin, hi = spline->planeExtentMax;
    QuickDraw draw(QuickDraw::World);
    draw.depthMode = 0;
    // The wide black loop comes first and the thin grey one over it, which leaves a dark rim on
    // both sides; in the other order the black would cover the grey.
    for (int pass = 0; pass < 2; ++pass) {
        draw.lineWidth = pass == 0 ? 3.0f : 1.0f;
        draw.color4(pass == 0 ? vec4(0.0f, 0.0f, 0.0f, 1.0f) : vec4(0.8f, 0.8f, 0.8f, 1.0f));
        draw.begin(QuickDraw::LineLoop);
        // The corners run round the rectangle, since the loop joins neighbours and closes itself;
        // swapping two would draw a crossed shape.
        for (const vec2& c : {vec2(lo.x, lo.y), vec2(hi.x, lo.y), vec2(hi.x, hi.y), vec2(lo.x, hi.y)}) {
            const vec4 w = m * vec4(c.x, c.y, 0.0f, 1.0f);
            draw.vertex(w.x, w.y, w.z);
        }
        draw.end();
    }
}

void VPToolSplineDecal::drawOverlay(const VPDrawParams& params)
{
    // The outline goes first so that the decal tool's handles are drawn after it.
    drawSplinePlaneOutline(params);
    VPToolDecal::drawOverlay(params);
}

VPToolSplinePlane::VPToolSplinePlane(ToolTargetDecalSpline* target)
    : VPToolTransform(target, kModeFlags, kType, "Plane Transform")
{
}

bool VPToolSplinePlane::mouseDown(const VPInputParams& params)
{
    // The button is tested first, so the gizmo never sees another button's press and cannot grab a
    // handle with it.
    return params.button == 1 && VPToolTransform::mouseDown(params);
}

void VPToolSplinePlane::mouseMove(const VPInputParams& params)
{
    if (editedPlaneSpline())
        VPToolTransform::mouseMove(params);
}

void VPToolSplinePlane::drawOverlay(const VPDrawParams& params)
{
    if (!editedPlaneSpline())
        return;
    drawSplinePlaneOutline(params);
    VPToolTransform::drawOverlay(params);
}

}  // namespace qorv
