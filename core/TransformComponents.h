#pragma once
// Splitting a placement matrix into the editable components of a transform:
// translation, rotation angles in degrees around X, Y and Z (applied as
// Ry * Rx * Rz), per-axis scale and a pivot, where the matrix the components
// describe is T(translation) * Ry * Rx * Rz * S(scale) * T(-pivot).

namespace qorv {

struct matrix;
struct vec3;

// Derives translation, rotation and scale from `transform` for the given pivot.
// `rotation` and `scale` are read first as the previous values: each angle is
// moved by whole turns to lie nearest the previous one (choosing between the
// two equivalent angle sets the one closer to it), and a scale that moved by
// no more than 2e-7 keeps its previous value, so repeated conversions neither
// jump nor drift. A mirroring matrix gives a negative X scale (a mirror on Y or
// Z comes back as one on X with a half turn added). Shear is dropped.
//
// A matrix holding a non-finite element leaves all three outputs unchanged,
// logs an error and returns false.
bool extractTransformComponents(const matrix& transform, vec3& translation, vec3& rotation, vec3& scale,
                                const vec3& pivot);

} // namespace qorv
