#pragma once
// The symmetry widget of a decal-space vector layer places its symmetry with the 2D
// symmetry tool: the widget starts its tool through a process-wide hook, which the brush
// tools fill; the vector layer's panel puts this one in front of theirs, and it takes the
// requests of the widget it names (its settings' address), passing every other on.
//
// Main thread only.

namespace qorv {

struct BrushSymmetrySettings;

// Puts the hook in front of the current one (once; later calls keep it).
void installSplineSymmetryToolHook();
// The widget whose requests start the 2D tool (its settings' address, never read
// through); null: none.
void setSplineSymmetryWidgetSettings(const BrushSymmetrySettings* settings);

} // namespace qorv
