#pragma once

// The family of maps that trace many rays from each texel's hit: a compute program
// (data/shader/bake/multiIntersectProcess.comp, into which each pass plugs its
// subroutine) runs over the map in tiles the budget can split, so one iteration of a big
// map may span several calls; it writes a scratch of one float4 a texel, which the pass
// brings into the map after the last tile. Rays see the sources of one group, or with
// `ignoreGroups` those of every group not excluded from it.

#include "bake/engine/BakerPass.h"
#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"

#include <cstdint>

namespace qorv {

class ShaderResource;
struct ShaderResourceDesc;

class BakerPassMultiIntersect : public BakerPass {
public:
    BakerPassMultiIntersect();
    // Out of line: the programs' type is only declared here.
    ~BakerPassMultiIntersect() override;

    bool readsIntersections() const override { return true; }
    // The trace program of the current `twoSided` setting, made when a bake first asks
    // for it (so the setting can change between bakes).
    void loadResources(BakerState& state) override;
    // One iteration in compute tiles, as far as the budget goes.
    void process(BakerState& state) override;

    // Work units of one iteration traced without tiles.
    virtual int64_t costEstimate(const BakerState& state) const = 0;
    // Tiles per side for an iteration's cost: 1, then the next even count until a tile
    // costs at most 16 (a bake at once) or 1 (interactive) budget units; never tiles
    // narrower than 8 texels.
    static uint32_t tilesPerSide(int64_t cost, bool atOnce, uint32_t width, uint32_t height);

    bool ignoreGroups = true;  // rays meet every group's high meshes
    bool twoSided = false;     // rays also meet back faces
    // [0] culls back faces, [1] meets them (twoSided): back-face culling is compiled in.
    SmartReference<ShaderResource> traceShaders[2];

protected:
    // Adds the pass's subroutine and defines to the trace program.
    virtual void buildMainShader(ShaderResourceDesc& desc) const = 0;
    // The pass's parameters of each dispatch (the program is bound).
    virtual void bind(BakerState&) {}
    // Whether what blitScratchToMain draws with is ready (else the iteration is skipped).
    virtual bool blitReady() { return true; }
    // After the last tile of an iteration: the scratch into the current map; `target`
    // is the map's output with depth (bound again after).
    virtual void blitScratchToMain(BakerState& state, rux::Output* target) = 0;
    // Whether the tiles dither what they write (a blit that changes the values after
    // them dithers itself).
    virtual bool dithersInTiles() const { return true; }

    rux::Buffer mTileScratch;  // one float4 a texel of the map, row by row

private:
    bool prepareTileScratch(uint64_t texels);
    rux::Output mTileScratchOutput;
};

}  // namespace qorv
