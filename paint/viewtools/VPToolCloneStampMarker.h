#pragma once
// The clone stamp's source marker: the sample-point sprite, tinted, drawn over the view
// or the canvas where the copy comes from.

#include "core/SmartReference.h"
#include "core/Vector.h"

namespace qorv {

class QuickDraw;
class TextureResource;

// Installs the marker as the clone stamp's source drawer.
void registerCloneStampMarker();

// The sample-point sprite, read on first use and kept while the device lives; null when
// it cannot be read.
TextureResource* cloneStampMarkerSprite();

// Lays the tinted sprite at `at` (a point of the drawer's raster space) into the drawer.
void drawCloneStampMarkerAt(QuickDraw& draw, const vec4& at, const SmartReference<TextureResource>& sprite);

}  // namespace qorv
