#pragma once

// Gives the eyedropper its input frame on X11 and its view of the viewports: while a
// sampling run may take clicks (any desktop pixel, or a viewport under the pointer) the
// frame sits under the pointer and its clicks preview and select; elsewhere it waits
// beside the pointer and the program gets its clicks as usual. Installed at start-up.

namespace qorv {

void installColorSamplerInputFrame();

}  // namespace qorv
