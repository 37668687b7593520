#pragma once
// The spline of a vector space, made from the space's stored number: 0 "Decal" (on a
// projection plane), 1 "3D" (on the mesh surface), 2 a plain UV spline.

#include "core/SmartReference.h"
#include "spline/SplineBase.h"

namespace qorv {

// Null for a number that names no space.
SmartReference<SplineBase> allocSplineOfType(SplineType type);

}  // namespace qorv
