#pragma once

// The "Ambient Occlusion" maps (a second one, "Ambient Occlusion (2)", with its own
// settings): per texel the weighted share of hemisphere rays from the hit on the high
// surface, about its interpolated normal, that meet no high mesh. A bake runs at least
// 16 sample iterations and each traces its share of the rays; the engine keeps the
// map the mean of its iterations. The family traces its rays in compute, in tiles the
// budget can split (an iteration of a big map may then span several calls), into a
// scratch that a blit brings into the map.

#include "bake/engine/BakerPassSimpleIntersect.h"
#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"

#include <cstdint>

namespace qorv {

class BakerPassAO : public BakerPassSimpleIntersect {
public:
    BakerPassAO();
    // Out of line: the tile programs' type is only declared here.
    ~BakerPassAO() override;
    void loadResources(BakerState& state) override;
    uint32_t minSamples() const override { return 16; }
    void process(BakerState& state) override;
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // Work units of one iteration: costPerMap x sampleStep x rays / (8 x iterations), at least 1.
    int64_t costEstimate(const BakerState& state) const;
    // (first ray, ray count) of the state's current iteration, over max(16, samples)
    // iterations of max(1, min(rayCount, 4096)) rays.
    static void rayRange(int32_t rayCount, uint32_t samples, uint32_t sampleIndex, uint32_t sampleStep,
                         int32_t range[2]);
    // (-w, clamp(w + 1, 0, 1)): 0 weighs rays equally, -1 by their cosine.
    static void cosineScaleBias(float cosineWeight, float out[2]);
    // The settings panel of both occlusion maps: the ray rows, the cavity weight, the
    // floor, ignore groups and two-sided.
    static void bakerPassSettings(BakerPass* pass, AutoWindow* panel);
    // What the shader takes for the floor: the strength (within 0 to 1) when the floor
    // occludes, else 0.
    float floorParameter() const;
    // Tiles per side for an iteration's cost: 1, then the next even count until a tile
    // costs at most 16 (a bake at once) or 1 (interactive) budget units; never tiles
    // narrower than 8 texels.
    static uint32_t tilesPerSide(int64_t cost, bool atOnce, uint32_t width, uint32_t height);

    int32_t rayCount = 256;
    float searchDistance = 0.0f;  // 0: unlimited
    float cosineWeight = 0.0f;
    float floorStrength = 0.8f;   // how much a ray that reaches the floor counts as blocked
    bool floorOcclusion = false;  // a floor below the model (the bounds' bottom) occludes
    bool ignoreGroups = true;     // rays meet every group's high meshes
    bool twoSided = false;        // rays also meet back faces

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
    // The program that brings an iteration's scratch into the map (made once).
    virtual SmartReference<ShaderResource> createBlit() const;
    // After the last tile of an iteration: the scratch into the current map through the
    // engine's running mean; `target` is the map's output with depth (bound again after).
    virtual void blitScratchToMain(BakerState& state, rux::Output* target);
    // Whether the tiles dither what they write (a blit that changes the values after
    // them dithers itself).
    virtual bool dithersInTiles() const { return true; }

    rux::Buffer mTileScratch;  // one float4 a texel of the map, row by row
    SmartReference<ShaderResource> mTileBlit;

private:
    // One iteration in compute tiles, as far as the budget goes.
    void processInTiles(BakerState& state);
    bool prepareTileScratch(uint64_t texels);
    // The trace programs: [0] culls back faces, [1] meets them (twoSided). Each is made
    // when a bake first asks for it, so the setting can change between bakes.
    SmartReference<ShaderResource> mTileShaders[2];
    rux::Output mTileScratchOutput;
};

class BakerPassAO2 : public BakerPassAO {
public:
    BakerPassAO2();
};

// "Thickness": from just below each hit, rays about the inward normal (back faces
// count) meet the far side of the high mesh; the mean distance over the scale's
// share of the bake's largest extent, through the gamma curve. Groups are not
// ignored by default.
class BakerPassThickness : public BakerPassAO {
public:
    BakerPassThickness();
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // The ray rows, the scale, ignore groups, gamma and dither.
    static void mapSettings(BakerPass* pass, AutoWindow* panel);

    bool thicknessGamma = true;
    float thicknessScale = 0.5f;  // the thickness mapping to 1, as a share of the largest extent

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    // uThicknessScale = 1 / (extent x scale), sent as computed (flat bounds or a scale
    // of 0 give infinity: such texels end as background); uThicknessGamma 2.2 or 1.
    void bindForPass(BakerState& state) override;
};

}  // namespace qorv
