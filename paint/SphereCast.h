#pragma once

// Turns a dab's frame to the average normal of the surfaces inside a sphere round the
// dab, so a wrapped brush lies smoothly over creases and small bumps instead of taking
// the normal of the one triangle the cast hit. The meshes are drawn round the sphere
// along three axes into a small target that sums weighted, encoded normals; the sum is
// read back and averaged here.
//
// Main thread only; renders and reads back within the call.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

namespace qorv {

class Brush;
class SubMeshSceneObject;

// `frame` stores the axes in floats 0..11 (4 each) and the dab's position in 12..14;
// the axes are replaced when the surfaces inside the sphere give an average normal, the
// position never. The sphere's radius is half the brush's size at the active stroke's
// scale (0.1 without a brush). `direction` points away from the side that counts (the
// negated surface normal; surfaces facing along it add nothing); `subMesh` restricts
// the cast to one sub-mesh, null for every paintable mesh of the selected project.
// `reference` is the vector the new first axis is built from.
void doSpherecast(matrix& frame, vec4 direction, const Brush* brush, SubMeshSceneObject* subMesh,
                  const vec4& reference);

// The averaging step: channel sums of normals encoded as n * 0.5 + 0.5 and weighted by
// alpha (each channel 0..65535 a texel). With an average normal n the frame's axes
// become normalise(reference x n), normalise(n x that), n, orthonormalised; false, with
// the frame untouched, when the weight is 0 or the average normal is zero.
bool sphereCastFrameFromSums(matrix& frame, uint64_t r, uint64_t g, uint64_t b, uint64_t a, const vec4& reference);

}  // namespace qorv
