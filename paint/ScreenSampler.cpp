/*
 * Keeps one shot per monitor in a single shared list and answers colour lookups from it.
 * createScreenBuffer fills the list with rectangles and scales, validateScreenBuffer or
 * refreshScreenBuffer then captures the pixels, and getScreenColorAt picks a shot and reads it. A
 * lookup before the capture gives opaque black. Each capture takes the whole desktop and crops out
 * its own monitor's part.
 */
#include "paint/ScreenSampler.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/UIFrame.h"
#include "paint/ColorSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

std::vector<SmartReference<ScreenShot>>& desktopScreenshots()
{
    // Made on first use; the functions below all reach the list through this reference, so filling
    // or clearing it in one is seen by the others.
    static std::vector<SmartReference<ScreenShot>> sShots;
    return sShots;
}

}  // namespace

void ScreenSampler::monitorDisplayRect(int32_t index, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (index < 0 || index >= UIFrame::numMonitors())
        return;
    float main[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float frame[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    UIFrame::monitorRect(0, main);
    UIFrame::monitorRect(index, frame);
    // Frame coordinates grow upwards from the main monitor's bottom edge; display
    // coordinates grow downwards from its top edge.
    out[0] = frame[0];
    out[1] = frame[1];
    // The top and bottom edges swap places as the axis flips: with the main top edge at 1080, a
    // monitor reaching from 1080 to 2160 in frame coordinates gets top -1080 and bottom 0.
    out[2] = main[3] - frame[3];
    out[3] = main[3] - frame[2];
}

bool ScreenSampler::cropCapture(const uint8_t* screen, uint32_t screenWidth, uint32_t screenHeight, int64_t left,
                                int64_t top, int64_t width, int64_t height, std::unique_ptr<uint8_t[]>& out,
                                uint32_t& outWidth, uint32_t& outHeight)
{
    // Cleared before any check, so each false return leaves an empty image of size 0 x 0.
    out.reset();
    outWidth = outHeight = 0;
    if (!screen || screenWidth == 0 || screenHeight == 0 || width <= 0 || height <= 0)
        return false;
    // The rectangle may start before the capture or run past it: left -10 and width 100 on a 50
    // pixel wide screen become columns 0 to 50. 64-bit sums leave room that 32-bit ones would not.
    const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(left + width, screenWidth);
    const int64_t y1 = std::min<int64_t>(top + height, screenHeight);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const uint64_t w = uint64_t(x1 - x0), h = uint64_t(y1 - y0);
    // A failed allocation gives null here and a false return, not an exception.
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[w * h * 3]);
    if (!pixels)
        return false;
    // Both buffers store the bottom row first: row r from the top is row (height-1-r).
    for (uint64_t r = 0; r < h; ++r) {
        // With a 100 row screen, y0 = 10 and h = 20, the crop's top row (r = 0) is read from
        // stored row 89 and written to stored row 19.
        const uint64_t sourceRow = uint64_t(screenHeight) - 1 - (uint64_t(y0) + r);
        const uint64_t destRow = h - 1 - r;
        std::memcpy(pixels.get() + destRow * w * 3, screen + (sourceRow * screenWidth + uint64_t(x0)) * 3, w * 3);
    }
    out = std::move(pixels);
    outWidth = uint32_t(w);
    outHeight = uint32_t(h);
    return true;
}

bool ScreenShot::getScreenshot()
{
    uint8_t* screen = nullptr;
    uint32_t screenWidth = 0, screenHeight = 0;
    if (!WindowSystem::getDesktopScreenshot(screen, screenWidth, screenHeight, 0)) {
        Log::error("ScreenShot::getScreenshot - !WindowSystem::getScreenshot");
        pixels.reset();
        width = height = 0;
        return false;
    }
    // Takes over the captured buffer, so it is freed on both returns below.
    std::unique_ptr<uint8_t[]> whole(screen);
    // The X screen spans every monitor; its origin is their bounding box's top-left.
    float originX = rect[0], originY = rect[2];
    const int32_t count = UIFrame::numMonitors();
    for (int32_t i = 0; i < count; ++i) {
        float r[4];
        ScreenSampler::monitorDisplayRect(i, r);
        // A monitor left of or above the main one has a negative corner. Taking off the smallest
        // corner turns display points into offsets within the capture: with left edges at -1920
        // and 0, the main monitor starts 1920 points in.
        originX = std::min(originX, r[0]);
        originY = std::min(originY, r[2]);
    }
    const double s = double(scale);
    // The corner rounds down and the size rounds up, so 100.5 points at scale 1.5 ask for 151
    // pixels; cropCapture clips what passes the screen's edge. On failure it has already emptied
    // pixels, width and height.
    const bool cropped = ScreenSampler::cropCapture(
        whole.get(), screenWidth, screenHeight, int64_t(std::floor((rect[0] - originX) * s)),
        int64_t(std::floor((rect[2] - originY) * s)), int64_t(std::ceil((rect[1] - rect[0]) * s)),
        int64_t(std::ceil((rect[3] - rect[2]) * s)), pixels, width, height);
    if (!cropped) {
        Log::error("ScreenShot::getScreenshot - monitor %u lies outside the captured screen", monitor);
        return false;
    }
    return true;
}

vec4 ScreenShot::getPixel(int32_t x, int32_t y) const
{
    if (width == 0 || height == 0 || !pixels)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    // The check above makes both sides at least 1, so the upper bound is never below the lower
    // one, as std::clamp requires.
    const uint64_t cx = uint64_t(std::clamp<int64_t>(x, 0, int64_t(width) - 1));
    const uint64_t cy = uint64_t(std::clamp<int64_t>(y, 0, int64_t(height) - 1));
    // Rows are counted from the bottom in memory: in a 4 x 3 image pixel (1, 0) starts at byte 3 *
    // (4 * 2 + 1) = 27. The bytes are then read in reverse to give red, green, blue.
    const uint8_t* p = pixels.get() + 3 * (uint64_t(width) * (uint64_t(height) - 1 - cy) + cx);
    return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, 1.0f};
}

void ScreenSampler::createScreenBuffer()
{
    auto& shots = desktopScreenshots();
    if (!shots.empty())
        return;
    const int32_t count = UIFrame::numMonitors();
    for (int32_t i = 0; i < count; ++i) {
        SmartReference<ScreenShot> shot(new ScreenShot());
        shot->monitor = uint32_t(i);
        monitorDisplayRect(i, shot->rect);
        const float ppm = UIFrame::monitorPPM(i);
        // A zero, negative, infinite or NaN density falls back to 1, since the scale multiplies
        // every offset into the image.
        shot->scale = ppm > 0.0f && std::isfinite(ppm) ? ppm : 1.0f;
        shots.push_back(shot);
    }
}

void ScreenSampler::validateScreenBuffer()
{
    for (SmartReference<ScreenShot>& shot : desktopScreenshots())
        if (!shot->pixels)
            shot->getScreenshot();
}

void ScreenSampler::refreshScreenBuffer()
{
    for (SmartReference<ScreenShot>& shot : desktopScreenshots()) {
        shot->getScreenshot();
        const float ppm = UIFrame::monitorPPM(int32_t(shot->monitor));
        shot->scale = ppm > 0.0f && std::isfinite(ppm) ? ppm : 1.0f;
    }
}

void ScreenSampler::freeScreenBuffer()
{
    // Drops the list's references only; a shot still referenced elsewhere lives on.
    desktopScreenshots().clear();
}

const std::vector<SmartReference<ScreenShot>>& ScreenSampler::getScreenBuffer()
{
    return desktopScreenshots();
}

vec4 ScreenSampler::getScreenColorAt(int32_t x, int32_t y)
{
    const auto& shots = desktopScreenshots();
    if (shots.empty())
        return {0.0f, 0.0f, 0.0f, 1.0f};
    // The monitor containing the point on both axes: x alone picks the wrong one of
    // two stacked monitors.
    const ScreenShot* picked = shots[0].get();
    for (const SmartReference<ScreenShot>& shot : shots) {
        // Left and top edges belong to the monitor, right and bottom ones do not, so x = 1920
        // between two side by side monitors matches the right one alone.
        if (float(x) >= shot->rect[0] && float(x) < shot->rect[1] && float(y) >= shot->rect[2] &&
            float(y) < shot->rect[3]) {
            picked = shot.get();
            break;
        }
    }
    // Points become pixels of the shot: x = 2000 on a monitor starting at 1920 with scale 2 is
    // column 160.
    const double localX = (double(x) - double(int32_t(picked->rect[0]))) * double(picked->scale);
    const double localY = (double(y) - double(int32_t(picked->rect[2]))) * double(picked->scale);
    // Converting a double outside the int32_t range is undefined, so the value is bounded first;
    // getPixel then clamps it to the image.
    return picked->getPixel(int32_t(std::clamp(localX, -1.0e9, 1.0e9)), int32_t(std::clamp(localY, -1.0e9, 1.0e9)));
}

vec4 ScreenSampler::getScreenColor()
{
    int32_t x = 0, y = 0;
    ColorSampler::get().getSampleWindowMouse(x, y);
    return getScreenColorAt(x, y);
}

}  // namespace qorv
