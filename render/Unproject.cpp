/*
 * Inverts the scale and offset terms of a projection so that a 0 to 1 target position leads back
 * to view x and y; the overloads without a flag read the orientation from the current device
 * context on each call.
 */
#include "render/Unproject.h"

#include "rux/src/Render.h"

namespace qorv {

namespace {

bool unprojectTargetsFlipped() { return rux::Render::getContext().textureOriginTopLeft; }

}  // namespace

// With clip w = -z the result comes out negated: multiply by signed view z for x and y, by
// positive depth for their negatives.
vec4 Unproject::getPerspectiveUnprojectVector(const matrix& p, bool flipped)
{
    const float s = flipped ? -1.0f : 1.0f;
    return {-2.0f / p.m[0], -2.0f * s / p.m[5], (1.0f - p.m[8]) / p.m[0], (s - p.m[9]) / p.m[5]};
}

vec4 Unproject::getOrthoUnprojectVector(const matrix& p, bool flipped)
{
    const float s = flipped ? -1.0f : 1.0f;
    return {2.0f / p.m[0], 2.0f * s / p.m[5], -(1.0f + p.m[12]) / p.m[0], -(s + p.m[13]) / p.m[5]};
}

vec4 Unproject::getUnprojectVector(bool perspective, const matrix& p, bool flipped)
{
    return perspective ? getPerspectiveUnprojectVector(p, flipped) : getOrthoUnprojectVector(p, flipped);
}

vec4 Unproject::getPerspectiveUnprojectVector(const matrix& p)
{
    return getPerspectiveUnprojectVector(p, unprojectTargetsFlipped());
}

vec4 Unproject::getOrthoUnprojectVector(const matrix& p) { return getOrthoUnprojectVector(p, unprojectTargetsFlipped()); }

vec4 Unproject::getUnprojectVector(bool perspective, const matrix& p)
{
    return getUnprojectVector(perspective, p, unprojectTargetsFlipped());
}

}  // namespace qorv
