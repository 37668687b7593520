#pragma once

// 2D drawing of the GUI. What exists here is what the frames and the frame bar need:
// GUI images by file name from "data/gui/" (their sizes), the pixel ratio, and the
// drawing calls the frame bar makes, which draw nothing until the toolkit's renderer
// exists.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

struct GUIRect;

class GUITexture : public SmartReferenceObject {
public:
    std::string name;
    uint32_t width = 0;  // pixels
    uint32_t height = 0;
    bool doubleResolution = false;  // halves the size in points

    float pointWidth() const { return doubleResolution ? width * 0.5f : float(width); }
    float pointHeight() const { return doubleResolution ? height * 0.5f : float(height); }
};

class GUIDraw {
public:
    // An image from "data/gui/" by file name, shared by name. A missing or unreadable
    // file gives a texture of size 0 (logged once).
    static SmartReference<GUITexture> createTexture(const char* name, int flags, bool filtered);
    static SmartReference<GUITexture> createIcon(const char* name);
    // Gives an image a size without a file (tests, and images the toolkit makes).
    static void setTextureSize(const char* name, uint32_t width, uint32_t height, bool doubleResolution);

    static void setPixelRatio(float pixelsPerPoint);
    static float getPixelRatio();
    // Releases the drawing state (the shared images).
    static void destroy();

    static void drawFrameRect(const GUITexture* texture, const GUIRect& rect, float cornerWidth, float cornerHeight);
    static void pushClip(const GUIRect& rect);
    static void popClip();
    static void drawText(const char* text, float x, float y);
};

}  // namespace qorv
