#pragma once

// The texts under the image viewer's canvas: the texture's details, the cursor's UV and
// pixel, and the values under the cursor in a chosen number format; and SillyName, a
// short readable name made from a pointer so that two textures can be told apart.
//
// Bits per channel are the format's bits per pixel over its channel count (the RGBA8
// and float formats print their own width, not a fixed 16).
//
// Any thread; no state.

#include <cstdint>
#include <string>

namespace qorv {

// Value display formats, in the viewer's list order.
enum ImageValueFormat : int32_t {
    kImageValueUnsignedByte = 0,
    kImageValueFloat = 1,
    kImageValueHex = 2,
    kImageValueInt = 3,
    kImageValueBinary = 4,
    kImageValueFollowTexture = 5,
};

// "<null>" for null; else two pairs of three-letter words from the pointer's 64-bit
// FNV-1 hash ("JetJob-RanKim").
std::string SillyName(const void* pointer);
// The 256 words, each capitalised.
extern const char* const SillyNameBits[256];

// The value format that suits a pixel format: Float for the float formats, Unsigned Byte
// for the 8-bit colour formats (and format 0 and unknown formats), Int otherwise.
int32_t getDisplayFormatFromPixelFormat(uint8_t pixelFormat);

// What the readouts need of the displayed texture.
struct ImageReadoutTexture {
    std::string path;
    uint32_t width = 0, height = 0, depth = 1;
    bool cube = false;
    bool volume = false;
    uint8_t pixelFormat = 0;
    const void* deviceObject = nullptr;
};

// 4 for the formats of three or four channels (and unknown ones), else 1 or 2.
uint32_t imageReadoutChannels(uint8_t pixelFormat);
uint32_t imageReadoutBitsPerChannel(uint8_t pixelFormat);

// "name:  W x H | C x B = P bpp | S MB\t\t\t\tPtr: <silly name>".
std::string imageDetailLine(const ImageReadoutTexture& texture);
// "Cursor UV:  u, v (x, y)" with the pixel of the pick image (0, 0 without one).
std::string imageCursorLine(float u, float v, uint32_t pickWidth, uint32_t pickHeight);
// "Values:  " and the texture's channels of rgba in the format (Follow Texture resolved
// from pickFormat; with no pick image, hasPick false, nothing is printed).
std::string imageValuesLine(const float* rgba, uint8_t displayedFormat, int32_t format, bool hasPick,
                            uint8_t pickFormat);

// The line as the control font shows it: each tab as four spaces (it has no tab glyph).
std::string imageReadoutShown(const std::string& line);

}  // namespace qorv
