#pragma once

// The GUI's 2D drawing: solid and textured rectangles, lines, outlines and nine-slice
// frames, batched 16 rectangles to a draw, inside a stack of scissor rectangles; and
// the GUI's images (GUI textures) from "data/gui/control/", preferring "_2x" files when a
// screen is dense.
//
// Coordinates are points (y up); the scissor stack converts them to device pixels with
// the pixel ratio of the frame being drawn. What reaches the device goes through a
// GUIDrawBackend: the device layer's (GUIDrawDevice.cpp) or a recorder (tests and
// headless runs without a device). All state is process-wide. Main thread only.

#include "core/SmartReference.h"
#include "gui/GUIRect.h"
#include "rux/src/Rect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rux {
class Texture;
}

namespace qorv {

class TextureResource;

// A GUI image. Its size in points is its pixel size, halved for double-resolution art.
class GUITexture : public SmartReferenceObject {
public:
    // Load flag of images read from a "_2x" file.
    static constexpr uint32_t kDoubleResolution = 0x100;

    GUITexture();
    ~GUITexture() override;

    std::string name;  // the path it was loaded from (registry key)
    uint32_t width = 0;  // pixels
    uint32_t height = 0;
    bool doubleResolution = false;
    // The device texture; null without a device (the image is then only measured).
    const rux::Texture* texture = nullptr;
    std::unique_ptr<rux::Texture> owned;
    // The texture resource holding `texture`, when one does (kept alive with the image).
    SmartReference<TextureResource> resource;

    float pointWidth() const { return doubleResolution ? float(width >> 1) : float(width); }
    float pointHeight() const { return doubleResolution ? float(height >> 1) : float(height); }
};

// What the drawing layer drives. Scissor rectangles are device pixels, origin bottom
// left; the backend clamps them to its target as the device does.
class GUIDrawBackend {
public:
    virtual ~GUIDrawBackend() = default;
    // Creates the fill shaders, states and buffers; false when they cannot be made.
    virtual bool init() = 0;
    virtual void destroy() = 0;
    // Pushes the premultiplied blend state, no depth and no culling; sets the layout.
    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    virtual void setBlend(int mode) = 0;
    virtual rux::Rect getViewRect() const = 0;
    virtual rux::Rect getScissor() const = 0;
    virtual void setScissor(const rux::Rect& rect) = 0;
    // Binds the fill shader of mode with texture (null: the white texture); channel is
    // already -1 or 0..4.
    virtual void begin(const GUITexture* texture, int mode, int channel, float zCoordinate, float mipLod) = 0;
    // Draws count (1..16) rectangles with the state of the last begin.
    virtual void drawRects(const GUIRect* rects, int count) = 0;
};

class GUIDraw {
public:
    // Index of the fill shader.
    enum FillMode : int {
        FillStandard = 0,
        FillSRGB = 1,
        FillGray = 2,
        FillSRGBGray = 3,
        FillGrayAlpha = 4,
        FillLatLong = 5,
        FillTexture3D = 6,
        kFillModeCount = 7
    };
    // 1 premultiplied over (the scene's state), 2 straight alpha; others: no blending.
    enum BlendMode : int { BlendPremultiplied = 1, BlendStraight = 2 };
    // Edge bits of outlineRect.
    enum Edge : unsigned { EdgeTop = 1, EdgeRight = 2, EdgeBottom = 4, EdgeLeft = 8, EdgeAll = 15 };

    static constexpr int kMaxRects = 16;
    static constexpr int kMaxScissors = 16;

    // The backend used from the next init on; null restores the device layer's. The
    // drawing layer owns it.
    static void setBackend(std::unique_ptr<GUIDrawBackend> backend);
    static GUIDrawBackend* getBackend();

    // Once per process (later calls do nothing until destroy).
    static void init(float pixelRatio);
    static bool isInitialized();
    static void destroy();
    static void setPixelRatio(float pixelsPerPoint);
    static float getPixelRatio();
    static void setZCoordinate(float z);
    static float* getZCoordinateSetting();
    static void setMipLOD(float lod);
    static float* getMipLod();

    // Around one frame's drawing: states, and the view as the outermost scissor.
    static void beginScene(bool intersect);
    static void endScene();
    static void setBlend(int mode);

    // rect in points; converted to pixels (truncated), intersected with the current
    // scissor when asked. A 17th nested push is logged and not saved.
    static void pushScissor(const rux::Rect& rect, bool intersect);
    static void pushScissor(const GUIRect& rect, bool intersect);
    static void pushScissorNone();
    static void popScissor();
    static int getScissorDepth();
    // The current scissor in points.
    static void getScissor(rux::Rect& rect);
    // Whether rows y0..y1 (model space) reach the scissor's rows under the current
    // model-view-projection; x is not tested.
    static bool rectIsVisible(const GUIRect& rect);
    // The scissor rectangle in the current model space.
    static void getVisibleRect(float& x0, float& y0, float& x1, float& y1);

    // A batch: every begin is closed by end before the next.
    static void begin(const GUITexture* texture, FillMode mode = FillStandard, int channel = -1);
    static void rect(const GUIRect& rect);
    // The next slot, for the caller to fill (not cleared).
    static GUIRect* inlineRect();
    static void end();
    static void line(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
    static void outlineRect(const GUIRect& rect, float width, float r, float g, float b, float a,
                            unsigned edges = EdgeAll);
    // Nine-slice frame: corners from the texture's quadrants, middle row and column
    // stretched; textureWidth and textureHeight in points.
    static void stretchedFrameRect(const GUIRect& rect, float textureWidth, float textureHeight, bool fillCenter);
    // One nine-slice frame of texture over rect in a batch of its own; nothing without
    // a texture.
    static void frame(const GUITexture* texture, const GUIRect& rect, bool fillCenter = true);

    // A GUI image by name ("data/gui/control/" + name unless absolute), shared by path;
    // the "_2x" file first when a screen's multiplier is above 1. A missing file is
    // logged and gives null. wrap: 0 clamp to edge, 1 repeat; filter: 0 nearest, 1 linear.
    static SmartReference<GUITexture> createTexture(const char* name, int wrap = 0, int filter = 1);
    static SmartReference<GUITexture> createIcon(const char* name) { return createTexture(name, 0, 1); }
    // A GUI image showing a texture resource (kept alive with it); null for null.
    static SmartReference<GUITexture> wrapTexture(const SmartReference<TextureResource>& resource);
    // Reads the image file into texture (its size, and a device texture when a device
    // exists); false (logged when reportMissing) when it cannot be read.
    static bool loadImage(GUITexture& texture, const char* path, int wrap, int filter, bool reportMissing);
    // Gives an image a size without a file (tests, and images the toolkit makes).
    static void setTextureSize(const char* name, uint32_t width, uint32_t height, bool doubleResolution);
    // Switches the skin folder; with reload, images loaded from the old folder are
    // looked up again in the new one.
    static void setImagePath(const char* folder, bool reload);
    static const char* getImagePath();

    // Until fonts draw, text is measured as nothing and drawn as nothing.
    static void drawText(const char* text, float x, float y);
};

}  // namespace qorv
