#pragma once

// One captured image per monitor, so the colour sampler can read any desktop pixel
// under the mouse. Images are captured when sampling starts, when its source type
// changes and when it invalidates its background; never per tick. The captures stay
// in memory only: they are never logged or written anywhere.
//
// Coordinates: the sampler's desktop mouse is in display coordinates (origin at the
// main monitor's top-left corner, y down). The monitors' rectangles come from the frames
// layer in frame coordinates (y up) and are turned into display coordinates once, when
// the list is built. On X11 the capture is of the one X screen, whose origin is the
// top-left of the monitors' bounding box; each image is its monitor's part of it.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qorv {

class ScreenShot : public SmartReferenceObject {
public:
    // Blue, green, red bytes per pixel, bottom row first; null until captured.
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t monitor = 0;
    float scale = 1.0f;  // pixels per point of the monitor
    // Display coordinates (y down): left, right, top, bottom.
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Captures the monitor, replacing any earlier pixels. False (logged) when the
    // desktop gives no image; the image is then left without pixels.
    bool getScreenshot();
    // The sRGB-encoded colour at pixel (x, y), y counted from the top row; positions past
    // an edge clamp to it. (0, 0, 0, 1) without pixels.
    vec4 getPixel(int32_t x, int32_t y) const;
};

class ScreenSampler {
public:
    // One image per monitor, not captured yet; nothing when the list exists.
    static void createScreenBuffer();
    // Captures the images that have no pixels yet.
    static void validateScreenBuffer();
    // Captures every image again and refreshes its scale.
    static void refreshScreenBuffer();
    static void freeScreenBuffer();
    static const std::vector<SmartReference<ScreenShot>>& getScreenBuffer();

    // The colour under the colour sampler's desktop mouse.
    static vec4 getScreenColor();
    // The colour at a display point: the image of the monitor containing it (both axes;
    // image 0 when none does), offset by that monitor's top-left corner and scaled.
    // (0, 0, 0, 1) without images.
    static vec4 getScreenColorAt(int32_t x, int32_t y);

    // Monitor index's rectangle in display coordinates (left, right, top, bottom);
    // zeros beyond the monitor count.
    static void monitorDisplayRect(int32_t index, float out[4]);
    // Crops a whole-screen capture (bottom row first) to a rectangle given in pixels
    // from the capture's top-left corner, clipped to the capture. False when nothing
    // of the rectangle lies inside.
    static bool cropCapture(const uint8_t* screen, uint32_t screenWidth, uint32_t screenHeight, int64_t left,
                            int64_t top, int64_t width, int64_t height, std::unique_ptr<uint8_t[]>& out,
                            uint32_t& outWidth, uint32_t& outHeight);
};

}  // namespace qorv
