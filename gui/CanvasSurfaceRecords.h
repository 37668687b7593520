#pragma once

// The plain records of the 2D canvas's input surface: how the canvas is viewed, where
// it lies in the surface, and what the surface kept of the last mouse event. Plain
// values, copied into what the canvas hands to tools and guides.

#include <cstdint>

namespace qorv {

// How the surface shows the canvas: pan (points) and zoom, and the overlays.
struct CanvasView {
    float panX = 0.0f, panY = 0.0f, zoom = 1.0f;
    float wireframeR = 0.902f, wireframeG = 0.902f, wireframeB = 0.902f, wireframeStrength = 0.5f;
    bool wireframe = false;
    bool tileText = true;
    bool tileBorder = true;
};

// Where the canvas is drawn, in the surface's local points, and the UV shown at its
// lower-left (min) and upper-right (max) corners.
struct CanvasRect {
    float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    float minU = 0, minV = 0, maxU = 1, maxV = 1;
};

// Buttons and keys held at one mouse event: 16 flags and the modifier word.
struct CanvasKeyState {
    enum Flag : int { Left = 0, Middle, Right, Shift, Control, Alt, Meta, Space, kFlagCount = 16 };
    bool held[kFlagCount] = {};
    // Bit 0 Shift, bit 1 Control, bit 2 Alt, bit 3 Meta.
    uint32_t modifiers = 0;
};
static_assert(sizeof(CanvasKeyState) == 20, "two key-state records are handed to tools as 20 bytes each");

// The pen at a mouse event, as the platform reported it (Input::StylusState's values): a
// mouse is kind 0 at full pressure.
struct CanvasPen {
    int32_t type = 0;  // 0 no stylus, 1 pen, 2 eraser
    float pressure = 1.0f;
    float rotation = 0.0f;
    float tiltX = 0.0f, tiltY = 0.0f;
};

// What the surface kept of the last mouse event.
struct CanvasMouseRecord {
    int32_t button = 0;  // 0 none, 1 left, 2 middle, 3 right
    // This event's and the previous event's buttons and keys.
    CanvasKeyState keys[2];
    float x = 0.0f, y = 0.0f;  // GUI root coordinates
    float dx = 0.0f, dy = 0.0f;
    // Navigation keys held (bit 0: Space, which pans and zooms instead of reaching tools).
    uint32_t heldKeys = 0;
    CanvasPen pen;
};

// A mouse event as a fraction of the canvas rectangle: (0, 0) its lower-left corner,
// (1, 1) its upper-right; the movement divided by the rectangle's width and height.
struct CanvasLocalInput {
    CanvasMouseRecord record;
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;
};

}  // namespace qorv
