#pragma once

// The brush stencil drawn translucently over the view the painting tools are used in, so
// the user sees what the brush will paint through. It fades in over 0.1 + 0.05 x opacity
// seconds whenever it appears in another viewport than last time or after a frame it was
// hidden (disabled, no image, or a stroke running with "hide when painting" on).
//
// Main thread only; the program and blend state are made on the first draw and let go
// with the device.

#include "paint/BrushStencilSettings.h"

namespace qorv {

struct StencilOverlayState {
    const void* lastViewport = nullptr;  // null after a call that found the overlay hidden
    double lastSwitchTime = 0.0;
};

// The overlay's strength at `now` seconds in `viewport` with opacity `opacity`; updates
// `state` (a new viewport restarts the fade). 0 when hidden.
float stencilOverlayAlpha(StencilOverlayState& state, const void* viewport, bool shown, float opacity, double now);

// Draws `settings`' stencil over the current output's view rectangle in `viewport` at the
// preferences' opacity; nothing while hidden. The output, view rectangle, shader and
// states are as they were afterwards. False when nothing was drawn.
bool drawStencilOverlay(const void* viewport, const BrushStencilSettings& settings, bool strokeActive, double now);

// The process-wide fade state drawStencilOverlay keeps.
StencilOverlayState& stencilOverlayState();

}  // namespace qorv
