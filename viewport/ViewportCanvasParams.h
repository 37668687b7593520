#pragma once

// What the 2D canvas hands to viewport tools for input and to tools and guides for
// overlay drawing. Plain values; the canvas is their only writer.

#include "gui/CanvasSurfaceRecords.h"

#include <cstdint>

namespace qorv {

class Scene;
class ViewportCanvas;

struct CanvasInputParams {
    CanvasView view;
    ViewportCanvas* viewport = nullptr;
    Scene* scene = nullptr;
    // This event's and the previous event's buttons and keys, as the surface kept them.
    CanvasKeyState firstKeyState;
    CanvasKeyState secondKeyState;
    int32_t button = 0;
    // The pointer relative to the canvas viewport's lower-left corner, and the last
    // event's movement, in points.
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;
    // The UV under the pointer, and the movement as a fraction of the canvas
    // rectangle's width and height.
    float canvasU = 0.0f, canvasV = 0.0f;
    float canvasDX = 0.0f, canvasDY = 0.0f;
    // Navigation keys held on the surface.
    uint32_t heldKeys = 0;
    // The pen at the event (a mouse: kind 0, full pressure).
    CanvasPen pen;
};

struct CanvasDrawParams {
    CanvasView view;
    ViewportCanvas* viewport = nullptr;
    Scene* scene = nullptr;
    float scale = 1.0f;
};

}  // namespace qorv
