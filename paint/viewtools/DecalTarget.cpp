/*
 * Adapts one decal effect to the viewport tools: queries are answered from the effect's projector
 * and edits are written straight back, so no placement is cached between calls. Depth and offset
 * pass through readRelative and storeRelative, which multiply and divide by scalingFactor, while
 * the half sizes come from that factor and the UV tiling. Falloff is kept as a fraction of the
 * depth, so setDepthFalloff depends on the depth already stored. Of the edits, only setTransform
 * names an undo step.
 */
#include "paint/viewtools/DecalTarget.h"

#include "effects/EffectDecal.h"
#include "scene/History.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

Function<float(const EffectDecal&)> ToolTargetDecal::ScalingFactorHook;
Function<float(const EffectDecal&)> ToolTargetDecal::MeshesBoundsSizeHook;

namespace {

// Smallest depth in scene units, and also the smallest divisor setDepthFalloff uses.
constexpr float kDecalMinDepth = 0.000001f;

}  // namespace

ToolTargetDecal::ToolTargetDecal(EffectDecal* effect) : mEffect(effect) {}

ToolTargetDecal::~ToolTargetDecal() = default;

// The other methods go on using mEffect; mHeld only prolongs the effect's life. Until this is
// called, the owner must keep the effect alive.
void ToolTargetDecal::holdEffect() { mHeld = SmartReference<EffectDecal>(mEffect); }

float ToolTargetDecal::scalingFactor() const
{
    if (!mEffect)
        return 0.0f;
    if (!ScalingFactorHook)
        return 1.0f;
    const float f = ScalingFactorHook(*mEffect);
    // NaN, infinite and negative results all become 0, so callers have a single "no factor" value
    // to test.
    return std::isfinite(f) && f > 0.0f ? f : 0.0f;
}

matrix ToolTargetDecal::getTransform(bool translationOnly)
{
    if (!mEffect)
        return matrix();
    const matrix frame = buildTransform(0).mul44(mEffect->surface.projector.getUVOrientationInv());
    if (!translationOnly)
        return frame;
    // Elements 12 to 14 carry the translation.
    matrix position;
    position[12] = frame[12];
    position[13] = frame[13];
    position[14] = frame[14];
    return position;
}

Slice<float> ToolTargetDecal::getTranslation()
{
    // Relies on x, y and z lying next to each other in memory.
    return mEffect ? Slice<float>(&mEffect->surface.projector.translation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetDecal::getRotation()
{
    return mEffect ? Slice<float>(&mEffect->surface.projector.rotation.x, 3) : Slice<float>();
}

Slice<float> ToolTargetDecal::getScale()
{
    return mEffect ? Slice<float>(&mEffect->surface.projector.scale.x, 3) : Slice<float>();
}

void ToolTargetDecal::setTransform(const matrix& m, const char* text)
{
    if (!mEffect)
        return;
    Projector& projector = mEffect->surface.projector;
    projector.setTransform(m);
    // A gizmo's scale is discarded: the decal's size lives in its UV scale only.
    projector.scale = vec3{1.0f, 1.0f, 1.0f};
    History::setUndoHint((std::string(text ? text : "") + " Transform").c_str());
}

float ToolTargetDecal::readRelative(float Projector::*field) const
{
    // NaN means "no effect", distinct from a real 0; the setters ignore NaN, so handing this
    // result back stores nothing.
    if (!mEffect)
        return std::nanf("");
    return mEffect->surface.projector.*field * scalingFactor();
}

void ToolTargetDecal::storeRelative(float Projector::*field, float value)
{
    // While f is 0 nothing sensible can be stored; an infinity would stay in the file.
    const float f = scalingFactor();
    if (!mEffect || f == 0.0f || std::isnan(value))
        return;
    // The inverse of readRelative: 2 with f = 4 is stored as 0.5. A tiny f can still overflow the
    // quotient, in which case the old value stays.
    const float stored = value / f;
    if (std::isfinite(stored))
        mEffect->surface.projector.*field = stored;
}

float ToolTargetDecal::getDepth()
{
    return readRelative(&Projector::decalDepth);
}

void ToolTargetDecal::setDepth(float depth)
{
    // The floor applies before the division by f: depth 0 with f = 4 stores 0.00000025.
    if (!std::isnan(depth))
        storeRelative(&Projector::decalDepth, std::max(depth, kDecalMinDepth));
}

float ToolTargetDecal::getDepthFalloff()
{
    if (!mEffect)
        return std::nanf("");
    // The stored value is the fraction that fades: depth 2 with falloff 0.25 starts fading at 1.5.
    return getDepth() * (1.0f - mEffect->surface.projector.decalDepthFalloff);
}

void ToolTargetDecal::setDepthFalloff(float depth)
{
    if (!mEffect || std::isnan(depth))
        return;
    // Set the depth first, since the ratio is taken against it: 1.5 of depth 2 gives 0.75 and
    // stores 0.25. A later depth change keeps the fraction and so moves the fade's start.
    const float ratio = std::max(depth / std::max(getDepth(), kDecalMinDepth), 0.0f);
    mEffect->surface.projector.decalDepthFalloff = ratio < 1.0f ? 1.0f - ratio : 0.0f;
}

float ToolTargetDecal::getOffset()
{
    return readRelative(&Projector::decalOffset);
}

void ToolTargetDecal::setOffset(float offset)
{
    if (!std::isnan(offset))
        storeRelative(&Projector::decalOffset, std::min(offset, 0.0f));
}

vec2 ToolTargetDecal::getTransformScale()
{
    const float f = scalingFactor();
    // Unlike the depth, the size falls back to 1 when f is 0, so the decal keeps an extent.
    const float g = f == 0.0f ? 1.0f : f;
    if (!mEffect)
        return {g, g};
    const vec2 uv = mEffect->surface.projector.uvScale;
    // A zero or broken tiling would make the decal infinitely large: show it at f.
    const auto half = [g](float tiling) { return std::isfinite(tiling) && tiling != 0.0f ? g / tiling : g; };
    // More tiling means a smaller decal: f = 4 with tiling 2 gives a half size of 2.
    return {half(uv.x), half(uv.y)};
}

vec4 ToolTargetDecal::getTransformRotation()
{
    if (!mEffect)
        return {};
    const vec3& r = mEffect->surface.projector.rotation;
    return {r.x, r.y, r.z, 0.0f};
}

vec4 ToolTargetDecal::getTransformPosition()
{
    if (!mEffect)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const vec3& t = mEffect->surface.projector.translation;
    return {t.x, t.y, t.z, 1.0f};
}

const BrushSymmetrySettings* ToolTargetDecal::getSymmetry()
{
    return mEffect ? &mEffect->symmetry : nullptr;
}

matrix ToolTargetDecal::getUVTransform()
{
    if (!mEffect)
        return matrix();
    const vec2 uv = mEffect->surface.projector.uvScale;
    matrix scale;
    // Holds the reciprocal tiling without f: tiling 2 gives 0.5, and 0 counts as 1.
    scale[0] = uv.x != 0.0f ? 1.0f / uv.x : 1.0f;
    scale[5] = uv.y != 0.0f ? 1.0f / uv.y : 1.0f;
    return mEffect->surface.projector.getUVOrientationInv().mul44(scale);
}

matrix ToolTargetDecal::getUVRotation()
{
    return mEffect ? mEffect->surface.projector.getUVOrientationInv() : matrix();
}

void ToolTargetDecal::multiplyUVRotation(float degrees)
{
    // Subtracted because the decal's frame turns by the inverse UV rotation: 30 turned by 10
    // stores 20.
    if (mEffect)
        mEffect->surface.projector.setUVRotation(mEffect->surface.projector.uvRotation - degrees);
}

void ToolTargetDecal::multiplyUVScale(const vec2& factors)
{
    // One non-finite factor drops the edit for both axes.
    if (!mEffect || !std::isfinite(factors.x) || !std::isfinite(factors.y))
        return;
    const vec2 uv = mEffect->surface.projector.uvScale;
    mEffect->surface.projector.setUVScale(vec2(uv.x * factors.x, uv.y * factors.y));
}

bool ToolTargetDecal::isDepthSliderGrabbed() { return mEffect && mEffect->depthSliderGrabbed; }

bool ToolTargetDecal::isDepthFalloffSliderGrabbed() { return mEffect && mEffect->depthFalloffSliderGrabbed; }

float ToolTargetDecal::getMeshesBoundsSize()
{
    return mEffect && MeshesBoundsSizeHook ? MeshesBoundsSizeHook(*mEffect) : 0.0f;
}

}  // namespace qorv
