#pragma once

// The painting tools' look at the 3D viewport: the point of a paintable mesh under a
// viewport pixel, as a surface contact the stroke engine walks in UV.
//
// Main thread only.

#include "app/Input.h"
#include "paint/StrokePoint.h"

namespace qorv {

class Brush;
class ViewportScene;
struct VPInputParams;
class ViewportCanvas;

// Casts the viewport-local point (x, y) (points, origin lower left) onto the mesh the
// viewport shows there. False when no sub-mesh is there, or when a texture project is
// selected and does not paint that sub-mesh (neither among its meshes nor, while it
// knows its linked materials only by name, of a material so named). A hit fills the contact's UV (wrapped into
// 0..1 when the selected project has a single texture set), world position, face
// normal and whole-mesh triangle. `keepPickImage` reuses the viewport's pick image
// even when the scene changed since it was made (a stroke changes the textures, not
// what lies where). The brush is not read yet.
bool VPCast(ViewportScene* viewport, float x, float y, SurfaceContact& contact, const Brush* brush,
            bool keepPickImage);

// The texture coordinate the 2D canvas shows at its own point (x, y) (points, origin
// lower left), in the UV range it shows; false when it is not a number.
bool canvasUVAt(const ViewportCanvas& canvas, float x, float y, float& u, float& v);

// Installs the painting tools' cast: VPCast at the event's point, with the event's
// stylus state (full pressure for a mouse).
void registerPaintToolCast();

}  // namespace qorv
