#pragma once

// What a viewport tool is told about one mouse event in a 3D viewport: the view it was
// seen through, the rays under the pointer now and one delta earlier, the button and
// modifiers, and a copy of the frame's input state. Built by the viewport
// (ViewportScene::getVPToolInputParams for the current event, getWSInputParams for any
// point); a plain value.

#include "app/Input.h"
#include "core/Vector.h"
#include "render/View.h"

#include <cstdint>

namespace qorv {

class Scene;
class Viewport;

struct VPInputParams {
    // The current camera's view in render pixels, with the safe frame's widened lens.
    View view;
    // The viewport's size in points (truncated) and its render pixels per point.
    float viewWidth = 0.0f, viewHeight = 0.0f;
    float pixelScale = 1.0f;
    Viewport* viewport = nullptr;
    Scene* scene = nullptr;
    Input input;
    bool guidesShown = true;
    // World rays under the pointer (current) and under the pointer minus the delta
    // (previous); directions without and with the camera's lens distortion.
    vec4 rayOrigin, rayOriginPrev;
    vec4 rayDirection, rayDirectionPrev;
    vec4 rayDirectionDistorted, rayDirectionDistortedPrev;
    // 0 none, 1 left, 2 middle, 3 right.
    uint32_t button = 0;
    // The pointer relative to the viewport's lower-left corner, and its movement.
    float x = 0.0f, y = 0.0f;
    float dx = 0.0f, dy = 0.0f;
    // Bit 0 Shift, 1 Control, 2 Alt, 3 Meta, each held.
    uint32_t modifiers = 0;
    // Buttons held: bit 0 left, 1 middle, 2 right.
    uint32_t buttons = 0;
};

}  // namespace qorv
