#pragma once
// Previews of brush presets: a short S-shaped stroke of the preset's brush, pressure and
// tilt rising along it, painted by the stroke engine on a private buffer (never the
// user's stroke or layer), over a dark rough base in the surface's colour; or, for a
// surface alone, the surface's colour. Used for the previews beside a saved preset and
// the library's brush thumbnails.
//
// Main thread.

#include "core/JSONObject.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "texproject/Channels.h"

namespace qorv {

class Brush;
class MaterialSurface;

namespace BrushExport {

// The preset document at `presetPath`, its references resolved beside it; null when the
// file is not a JSON object.
SmartReference<Image> createToolThumbnail(const char* presetPath, int width, int height);
// Either part may be null (a default brush strokes a plain coverage picture; no brush
// shows the surface everywhere). 8-bit BGRA, width x height; null for sizes outside
// 1..16384.
SmartReference<Image> createToolThumbnail(const Brush* brush, const MaterialSurface* surface, ChannelBitmask channels,
                                          int width, int height);
// A vector preset: its brush's stroke (the spline previewer's drawing of the stroke
// style is not part of this program yet); null for an invalid document.
SmartReference<Image> createSplineThumbnail(const JSONObject& document, ChannelBitmask channels, int width,
                                            int height);

// The fraction across the picture the stroke spans for a brush of thumbnail size s
// (the preset's size times ten, at most 300): 0.9 at s = 0 down to 0.6 at 300.
float thumbnailCurveScale(float s);

}  // namespace BrushExport

}  // namespace qorv
