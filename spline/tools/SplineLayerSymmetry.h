#pragma once
// The vector layer's symmetry: the brush symmetry settings the symmetry widget edits,
// turned into what the spline core keeps (its copies' transforms, axis and hash, and
// the settings' stored fields) and back. Main thread.

#include "paint/BrushSymmetrySettings.h"
#include "spline/SplineSymmetry.h"

namespace qorv {

// Radial copies a spline takes, the shape itself included: instance ids are the
// source's id plus the copy's number, and ordinary ids step by 100.
constexpr int32_t kSplineMaxSymmetryCount = 100;

SplineSymmetry splineSymmetryFrom(const BrushSymmetrySettings& settings);
// The settings the spline's stored fields describe.
BrushSymmetrySettings brushSymmetryFrom(const SplineSymmetry& symmetry);

}  // namespace qorv
