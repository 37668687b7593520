#pragma once

// The brush scenes of gui_gallery (see scenes_brush.cpp).

#include "gui/gallery/scenes_compound.h"

namespace qorv {
namespace gallery {

// "brusheditor": the brush editor ("brusheditor", its "preview", "load_preset" and
// sliders "slider_<label>") over a tool palette of its own, as a paint layer holds one;
// a loaded preset's "Brush" goes into that palette. Its value "brush" is the palette's
// painting brush as preset JSON, printed after every write-back.
void buildBrushEditorScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named,
                           const WatchValue& watch);
void brushSceneQuit();

}  // namespace gallery
}  // namespace qorv
