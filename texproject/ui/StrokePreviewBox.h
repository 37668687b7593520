#pragma once

// A surface editor's preview box showing strokes instead of the surface on the ball:
// the project's stroke previewer draws the layer's strokes at the box's pixel size and
// the box shows that picture. It is drawn again only when the box's width or the hash
// of what the strokes look like moved since the last picture.
//
// Main thread only.

#include "core/Function.h"

#include <cstdint>

namespace qorv {

class LayerEffect;
class MaterialSurfaceEditor;
class StrokePreviewer;

struct StrokePreviewHooks {
    // The project's previewer; null draws an empty box.
    Function<StrokePreviewer*()> previewer;
    // The layer whose strokes it shows.
    Function<const LayerEffect*()> source;
    // What the strokes look like (surface, brush, style, channels).
    Function<uint64_t()> inputs;
};

// Turns the editor's own surface preview off and gives its box the stroke preview; the
// editor's destructor takes the actions back from the box.
void showStrokePreview(MaterialSurfaceEditor& editor, StrokePreviewHooks hooks);

}  // namespace qorv
