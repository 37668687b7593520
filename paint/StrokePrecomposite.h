#pragma once

// Folds a tile's stroke coverage into the two-channel mask the paint compositor lays:
// the coverage limited by the pixel selection, then the coverage as it is. One target
// texture serves every tile and stroke; it is made again only when the size or the
// precision it needs changes (16 bits a channel for compositing, 8 for previews).
//
// Main (render) thread only.

#include "core/SmartReference.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/States.h"

namespace qorv {

class ShaderResource;

class StrokePrecomposite {
public:
    // What limits the stroke.
    enum class Selection {
        kNone,       // everything may be painted
        kTexture,    // the tile's selection texture (first channel)
        kElsewhere,  // the project selects texels, none of them in this tile
    };

    StrokePrecomposite();
    ~StrokePrecomposite();
    StrokePrecomposite(const StrokePrecomposite&) = delete;
    StrokePrecomposite& operator=(const StrokePrecomposite&) = delete;

    // The mask of `stroke` (coverage in its first channel), or null with an error logged
    // when the device refuses the target or the program. `selection` is read only for
    // Selection::kTexture, where a null texture selects nothing. With a `region` (x, y,
    // width, height, y counting texel rows as the textures keep them; width 0: all) only
    // its texels are written: the rest of the mask keeps what earlier runs left.
    // With `sparseness` (the stroke buffer's 32 x 32 block marks) and a reference value
    // 1..254, only the blocks marked with it carry the stroke; the mask is empty in the
    // others (the stroke's passes touched nothing there). With `coverageSummed` the
    // stroke's red holds -ln(1 - coverage) (StrokeBufferGpu::coverageSummed).
    // With `into` (a render target of the stroke's size) the mask is laid there instead
    // of the own target, which is not touched: with block marks only the marked blocks are
    // written and the rest keeps what it held, so passes accumulate. Null with an error
    // logged when it has another size.
    rux::Texture* precompositeStrokeBuffer(const rux::Texture& stroke, Selection limit, const rux::Texture* selection,
                                           bool compositing, const rux::Rect& region = rux::Rect(),
                                           const rux::Texture* sparseness = nullptr, uint8_t sparseRef = 0,
                                           rux::Texture* into = nullptr, bool coverageSummed = false);
    // Clears the target to transparent black.
    void clearPrecompositeBuffer();
    // The target of the last run, null before the first.
    rux::Texture* target() { return mPrecompositedStrokeBuffer ? &mPrecompositedStrokeBuffer->getTexture() : nullptr; }

private:
    bool ready();

    bool mTriedProgram = false;
    SmartReference<ShaderResource> mPrecompositeShader;
    SmartReference<TextureResource> mWhiteTex;
    SmartReference<TextureResource> mBlackTex;
    SmartReference<TextureResource> mPrecompositedStrokeBuffer;
    rux::Output mOutput;
    rux::BlendState mNoBlend;
    rux::RasterState mNoCull;
    rux::RasterState mNoCullScissor;
};

}  // namespace qorv
