#pragma once

// Lays a painted stroke onto a paint layer: the stroke buffer of one tile is composited
// onto the layer's surface of that channel and tile, and the surface is marked changed so
// the layer composites again. The surface gets a new texture rather than being written in
// place, so an undo snapshot sharing the old one keeps what it showed.
//
// Main thread only (device work).

#include "core/Vector.h"

#include <cstdint>

namespace qorv {

class EffectPaint;
class StrokeBuffer;
struct UDIMTile;

// Composites `stroke` in `colour` (linear RGBA) at `opacity` onto the surface. A surface
// without pixels starts transparent in the device's default paint format at the stroke
// buffer's size; a sparse surface is made whole first. False, with an error in the log
// and the surface unchanged, when the channel has no surface, the sizes differ, or the
// pixels cannot be read back or converted.
bool paintStrokeOnLayer(EffectPaint& paint, uint32_t channel, const UDIMTile& tile, const StrokeBuffer& stroke,
                        const vec4& colour, float opacity);

}  // namespace qorv
