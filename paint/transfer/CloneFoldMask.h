#pragma once
// A sticker's fold fade-out made on the device: the border edges where its triangles
// stop inside its square (CloneStickerStroke::foldFadeEdges) are marked into an edge mask
// by one compute pass, and a second pass turns that into the fold mask the dab passes
// read (a texel's distance from the nearest edge over the fade width, 1 from there out),
// the same profile as CloneStickerStroke::foldFadeMask, without a per-texel loop over
// every edge on the CPU and an upload per sticker.
//
// Main thread only (device work).

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Texture.h"

#include <cstdint>
#include <map>
#include <vector>

namespace qorv {

class ShaderResource;

class CloneFoldMask {
public:
    CloneFoldMask();
    ~CloneFoldMask();
    CloneFoldMask(const CloneFoldMask&) = delete;
    CloneFoldMask& operator=(const CloneFoldMask&) = delete;

    // The fold mask (one channel, side x side, read between texels and clamped at the
    // square's edges) of `edges` (a.u, a.v, b.u, b.v in the sticker's unit square); null
    // when there is no edge, `side` is 0, or the device refuses a texture or a program
    // (logged once). The device's bound output is kept.
    SmartReference<TextureResource> build(const std::vector<vec4>& edges, uint32_t side);

    // The fold mask of `edges` drawn into `mask` (a square one-channel load/store render
    // target the caller keeps, so a dab laid again redraws its own fade into it), through
    // `edgeMask` (a square RG32F load/store render target of the same side): 1 everywhere
    // when there is no edge. False, with `mask` as it was, when the textures do not fit or
    // a program does not compile (logged once). The device's bound output is kept.
    bool draw(const std::vector<vec4>& edges, rux::Texture& edgeMask, rux::Texture& mask);

    // The build program's edge capacity for `count` edges: the next power of two, at
    // least 16 (a stroke whose stickers have a few more or fewer edges compiles nothing).
    static uint32_t edgeCapacity(size_t count);

    // A fold mask `side` texels a side that draw can fill (one channel, 8 bits, read
    // between texels), and the edge mask it marks through (RG32F: up to two edge numbers
    // a texel, and a sticker's border may have more edges than 8 bits number); false when the
    // device refuses it or `side` is 0.
    static bool createMask(rux::Texture& mask, uint32_t side);
    static bool createEdgeMask(rux::Texture& edgeMask, uint32_t side);

private:
    bool prepareEdgeMask(uint32_t side);
    static rux::TextureDesc maskDesc(uint32_t side);
    ShaderResource* program(uint32_t capacity);
    ShaderResource* erosionProgram();
    void reportOnce(const char* what);
    // Marks `edges` into `edgeMask` (through `clear` and `store`, its outputs) and erodes
    // them into `fold`'s load/store target, `side` texels a side; false when the device
    // refuses the edges' buffer.
    bool run(const std::vector<vec4>& edges, ShaderResource& marking, ShaderResource& erosion, rux::Texture& edgeMask,
             rux::Output& clear, rux::Output& store, rux::Output& fold, uint32_t side);

    rux::Texture mEdgeMask;  // the marked edges, RG32F (0: none, else edge number + 1)
    rux::Output mEdgeClear;
    rux::Output mEdgeStore;
    std::map<uint32_t, SmartReference<ShaderResource>> mBuild;
    SmartReference<ShaderResource> mErosion;
    bool mReported = false;
};

}  // namespace qorv
