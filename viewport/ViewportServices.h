#pragma once

// Installs what the editor and its scene window ask of the viewports (the hooks of
// scene/EditorViewports.h): viewport containers, the viewport lookups, the viewports'
// render resources and cameras. The program calls it once at start-up, before the
// editor loads a workspace; test programs that open viewports through the editor call it
// the same way.

namespace qorv {

void registerViewportServices();

}  // namespace qorv
