#pragma once

// Casting a 3D ray onto the meshes the paint engine may paint: the surface point a
// spline, decal or stroke re-cast lands on, described as a surface contact.
//
// Main thread only.

#include "paint/StrokePoint.h"

#include <vector>

namespace qorv {

class Brush;
class SubMeshSceneObject;
class ViewportScene;

// Casts the ray from `origin` along `direction` (world space) onto `only`, or onto every
// sub-mesh the engine paints; the nearest front face wins (distances are compared in
// each mesh's own space). A miss returns false and clears only the contact's sub-mesh.
// A hit fills the contact's UV, world position, face and surface normal, barycentric
// weights, whole-mesh triangle and the ray from the origin to the hit; the UV is
// wrapped into 0..1 unless the paint target's project paints UDIM tiles. A brush that
// orients by the face takes the face normal as its reference.
bool raycast(const vec4& origin, const vec4& direction, SurfaceContact& contact, const Brush* brush,
             SubMeshSceneObject* only = nullptr);

// The world ray through the viewport-local point (x, y) (points, origin lower left):
// the view's ray origin and its unit direction. Nothing for a null viewport.
void getRayFromLocalPixel(ViewportScene* viewport, float x, float y, vec4& origin, vec4& direction);

// The surface point of the listed sub-meshes the ray meets first: through the editor's
// current scene viewport when it has one (its pick, so the point is the one the user
// sees; a point on a sub-mesh not listed gives the empty contact), else cast on the CPU
// over the list. The empty contact (no sub-mesh, triangle -1) when nothing is met.
SurfaceContact whichOne(std::vector<SubMeshSceneObject*> subMeshes, const vec4& origin, const vec4& direction);

}  // namespace qorv
