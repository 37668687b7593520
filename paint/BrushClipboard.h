#pragma once
// A brush on the clipboard (kind "Brush"): its blocks and, when copied from a paint
// layer, that tool's channels ("ProjMaps") and material surface. Another program's
// payload is outside input: it is read within its bytes, and relative texture names
// resolve only against a copying program's folder that exists here.
//
// Main thread.

#include "paint/ToolPalette.h"

namespace qorv {

namespace BrushClipboard {

constexpr const char* kKind = "Brush";

// Replaces the clipboard; `tool` (may be null) adds its channels and surface.
bool copy(const Brush& brush, const PaintToolSettings* tool);
// Whether the clipboard holds a brush.
bool available();
// The pasted brush into `brush` and, with a palette, the channels and surface into its
// current tool. False (nothing changed) when the clipboard holds no brush.
bool paste(Brush& brush, ToolPalette* palette);

}  // namespace BrushClipboard

}  // namespace qorv
