/*
 * Reads the root window of one X screen over the main-thread connection and repacks it into rows
 * without padding. The image's own colour masks give one shift per channel, worked out once and
 * then applied to each pixel.
 */
#include "platform/linux/X11Capture.h"

#include "platform/linux/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qorv::platform {

namespace {

// Shift that brings the top bit of mask to bit 7 (negative: shift left).
int shiftFor(unsigned long mask)
{
    int top = -1;
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (1ul << bit))
            top = bit;
    // A mask of 0xFF0000 has its top bit at 23 and gives 16; a 5-bit mask of 0x1F gives 4 - 7 =
    // -3.
    return top - 7;
}

uint8_t channel(unsigned long pixel, unsigned long mask, int shift)
{
    const unsigned long value = pixel & mask;
    // Channels narrower than eight bits get zeros below: 0x1F with shift -3 becomes 248.
    return (uint8_t)(shift >= 0 ? value >> shift : value << -shift);
}

}  // namespace

int32_t screenCount()
{
    Display* display = mainThreadDisplay();
    return display ? ScreenCount(display) : 0;
}

bool captureScreen(int32_t index, std::vector<uint8_t>& bgr, uint32_t& width, uint32_t& height)
{
    Display* display = mainThreadDisplay();
    if (!display || index < 0 || index >= ScreenCount(display))
        return false;
    const Window root = RootWindow(display, index);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, root, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long red = image->red_mask, green = image->green_mask, blue = image->blue_mask;
    // A zero mask has no top bit to align by, so no shift can be derived from it.
    if (!red || !green || !blue) {
        XDestroyImage(image);
        return false;
    }
    const int redShift = shiftFor(red), greenShift = shiftFor(green), blueShift = shiftFor(blue);
    // The outputs are first written here, so every false return leaves the caller's values
    // untouched.
    width = (uint32_t)image->width;
    height = (uint32_t)image->height;
    bgr.resize((size_t)width * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        // X images start at the top, so row 0 lands last in the buffer.
        uint8_t* out = bgr.data() + (size_t)(height - 1 - y) * width * 3;
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            const unsigned long pixel = XGetPixel(image, (int)x, (int)y);
            out[0] = channel(pixel, blue, blueShift);
            out[1] = channel(pixel, green, greenShift);
            out[2] = channel(pixel, red, redShift);
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace qorv::platform
