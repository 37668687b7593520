#pragma once

// The paint window's and canvas's device objects: programs, states and targets. Made on
// first use; a window or canvas without a device paints and picks nothing.

#include "bake/BakerPaintWindow.h"
#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <memory>

namespace qorv {

struct BakerPaintWindow::Device {
    // False (logged once) when a program or state cannot be made.
    bool prepare();
    // An output drawing into a texture; null (logged) when it cannot be made.
    static std::unique_ptr<rux::Output> outputOn(rux::Texture& texture);
    // The coverage target of the target's size, made again when the size differs.
    bool prepareScratch(uint32_t width, uint32_t height);

    bool prepared = false;
    bool ready = false;
    SmartReference<ShaderResource> paintShader;
    SmartReference<ShaderResource> paint3DShader;
    SmartReference<ShaderResource> compositeShader;
    rux::BlendState blend;      // colour mixed in by source alpha, destination alpha kept
    rux::RasterState raster;    // solid, no culling, counter-clockwise front faces
    rux::DepthStencilState noDepth;
    std::unique_ptr<rux::Output> mainOutput;  // on the current target's texture
    rux::Texture scratchTexture;
    std::unique_ptr<rux::Output> scratchOutput;
};

struct BakerPaintSurface::Device {
    bool prepare();
    // The wireframe and brush preview programs and states; false (logged once) when they
    // cannot be made.
    bool prepareOverlay();
    // The ID target of the canvas's size, made again when the size differs.
    bool prepareIDs(uint32_t width, uint32_t height);

    bool prepared = false;
    bool ready = false;
    SmartReference<ShaderResource> idShader;
    rux::RasterState raster;
    rux::DepthStencilState noDepth;
    bool overlayPrepared = false;
    bool overlayReady = false;
    SmartReference<ShaderResource> wireShader;
    SmartReference<ShaderResource> previewShader;
    rux::RasterState wireRaster;
    rux::BlendState over;  // premultiplied
    rux::Texture idTexture;     // object id and triangle, two 32-bit integers a pixel
    std::unique_ptr<rux::Output> idOutput;
};

// Binds an output over its whole rectangle for its lifetime; the output, view and
// scissor rectangles bound before come back after.
class BakerPaintBinding {
public:
    explicit BakerPaintBinding(rux::Output& output);
    ~BakerPaintBinding();
    BakerPaintBinding(const BakerPaintBinding&) = delete;
    BakerPaintBinding& operator=(const BakerPaintBinding&) = delete;

private:
    rux::Output* mPrevious;
    rux::Rect mView;
    rux::Rect mScissor;
};

}  // namespace qorv
