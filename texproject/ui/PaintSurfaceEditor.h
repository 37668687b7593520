#pragma once

// The material surface editor of a paint layer's panel, for the painter and the fill:
// the panel sits below this library, so the program hands this function to it. Tube
// strokes get the stroke mask's "Alpha" row among the editor's custom rows. The preview
// box goes to the setup's preview window; drops on it the editor does not take go to
// the panel.
//
// Main thread only.

#include "paint/PaintEffectEditor.h"

namespace qorv {

// Places the editor into setup.into and returns it; null without a surface, channel
// set or window to place into.
AutoWindow* placePaintSurfaceEditor(const PaintEffectEditor::SurfaceEditorSetup& setup);

}  // namespace qorv
