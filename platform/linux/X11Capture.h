#pragma once

// Captures of the desktop, one X screen at a time.

#include <cstdint>
#include <vector>

namespace qorv::platform {

// Screens of the display; 0 without a display.
int32_t screenCount();

// The whole of screen `index` as blue, green, red bytes per pixel, rows bottom-up.
// False when the screen does not exist or its image cannot be read.
bool captureScreen(int32_t index, std::vector<uint8_t>& bgr, uint32_t& width, uint32_t& height);

}  // namespace qorv::platform
