#pragma once

// Lets the camera tool draw over the 3D viewports (see VPToolCamera.h).

namespace qorv {

// Installs the drawing into the camera tool; called with the viewports' services.
void registerCameraToolDrawing();

}  // namespace qorv
