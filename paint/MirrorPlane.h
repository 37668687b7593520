#pragma once

// What every symmetry-aware tool shows of a brush symmetry in the 3D viewport: a
// translucent plane (mirror) or disc (radial) through the symmetry origin sized to the
// selected project's meshes, and for a mirror the lines where the plane cuts the
// paintable meshes. This file works the shapes out; the viewport's immediate drawer
// draws them. The cut lines are kept in one cache for the whole program and rebuilt
// only when the symmetry settings or the project's meshes change.
//
// Main (render) thread only.

#include "core/Vector.h"
#include "paint/BrushSymmetrySettings.h"

#include <cstdint>
#include <vector>

namespace qorv {

class LayerProject;
class SubMeshSceneObject;

struct SymmetryPlaneColors {
    vec3 hiddenLineColor{0.5f, 0.2f, 0.2f};    // cut lines behind other geometry
    vec3 lineColor{1.0f, 1.0f, 0.7f};          // cut lines in view
    vec4 outlineColor{0.2f, 1.0f, 0.5f, 1.0f};  // alpha scaled by the opacity
    vec4 fillColor{0.2f, 1.0f, 0.7f, 0.5f};     // alpha scaled by the opacity
};

// One cut segment in world space.
struct MirrorPlaneLine {
    vec4 start;
    vec4 end;
};

// The plane's in-plane directions for axis `a`: u = normalise(a x r), v = normalise(u x
// a), r = (0, 1, 0) unless |a.y| is 0.95 or more, then (0, 0, 1). A zero vector stays
// zero.
void mirrorPlaneFrame(const vec3& a, vec3& u, vec3& v);

// The shape to draw: a mirror's four corners (to be filled, then outlined closed) or a
// radial disc's 129 rim points round `centre` (the last meets the first; filled as a
// fan from the centre, outlined as an open strip), with the colours at the opacity.
struct MirrorPlaneShape {
    bool radial = false;
    vec3 centre{0, 0, 0};
    std::vector<vec3> points;
    vec4 fill{0, 0, 0, 0};
    vec4 outline{0, 0, 0, 0};
};

// The shape for `settings` over a project whose linked meshes span boundsMin..boundsMax.
MirrorPlaneShape mirrorPlaneShape(const BrushSymmetrySettings& settings, const vec3& boundsMin,
                                  const vec3& boundsMax, float opacity, const SymmetryPlaneColors& colors);

// The cut lines of a mirror `settings` through `meshes` (hidden ones and non-sub-mesh
// objects skipped), from the cache while the key of the settings and `meshesHash` is
// the one it was built for. Empty for radial symmetry (the cache is kept).
const std::vector<MirrorPlaneLine>& mirrorPlaneCutLines(const BrushSymmetrySettings& settings, uint64_t meshesHash,
                                                        const std::vector<SubMeshSceneObject*>& meshes);
// The cache key: FNV-1a over a zero byte, the settings' hash and the meshes' hash, low
// bytes first.
uint64_t mirrorPlaneCacheKey(uint64_t settingsHash, uint64_t meshesHash);
// Times the cache was rebuilt since start-up.
uint64_t mirrorPlaneCacheBuilds();

}  // namespace qorv
