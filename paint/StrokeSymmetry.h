#pragma once

// The symmetric copies of a stroke's dabs on the surface: after each dab come its copies
// 1 to n - 1, each moved by its copy's transform (a reflection across the mirror plane or
// a turn about the radial axis), its frame, normals and directions turned with it. Copies
// keep the dab's brush values; their hit is unknown (no triangle), as they lie where the
// symmetry puts them, not where a cast found them.
//
// Plain functions.

#include "core/Matrix.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SubMeshSceneObject;
struct BrushSymmetrySettings;

// `dabs` with their copies interleaved (dab 0, its copies, dab 1, ...); `dabs` alone when
// the symmetry is off or has one copy.
std::vector<StrokePoint> symmetricStrokePoints(const std::vector<StrokePoint>& dabs,
                                               const BrushSymmetrySettings& symmetry);

// The view a symmetric copy reads the brush stencil through: the stroke's view after the
// copy's transform is undone (VP x inverse(P_copy)), so each copy lets paint through where
// the stencil lies over the brush itself. Copy 0, symmetry off or a copy out of range:
// the stroke's view.
matrix symmetryStencilView(const matrix& viewProjection, const BrushSymmetrySettings& symmetry, int32_t copy);

// Canvas (UV) strokes: the symmetric copies that symmetricStrokePoints placed in the world
// (every `count`-th point is a stroke's own dab, kept as it is) are cast back onto
// `meshes` along their mirrored normal, from 0.05 above their mirrored surface point; a
// copy that hits takes the hit's UV as its canvas position, the hit's position, sub-mesh
// and triangle, and keeps its dab's canvas axes; a copy that misses is dropped.
std::vector<StrokePoint> recastCanvasCopies(const std::vector<StrokePoint>& withCopies, int32_t count,
                                            const std::vector<SubMeshSceneObject*>& meshes);

// The first dab seed of a batch: the stroke's random base (mod 1000) and the dabs it has
// committed, in 32-bit unsigned arithmetic; each dab of the batch takes the next.
uint32_t firstDabSeed(uint32_t randomBase, uint64_t committedDabs);

}  // namespace qorv
