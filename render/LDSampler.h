#pragma once

// Per-pixel low-discrepancy samples for the shaders: the first 256 points of a Sobol
// sequence, with per-pixel scrambling and ranking tiles in nine sizes for sample
// budgets of 1, 2, 4 ... 256, so a renderer that takes few samples gets tiles made
// for that count. The tables are data files loaded once per path.

#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class TextureResource;
struct SceneRenderOptions;

class LDSampler {
public:
    static constexpr int kTileCount = 9;
    // Shader parameters: the table, the two tiles and the integer triple of constants.
    static const char* const kTableParam;
    static const char* const kScrambleParam;
    static const char* const kRankParam;
    static const char* const kConstantsParam;

    // Mode 1: the hybrid renderer's table; any other: the common one.
    explicit LDSampler(int mode);
    ~LDSampler();
    LDSampler(const LDSampler&) = delete;
    LDSampler& operator=(const LDSampler&) = delete;

    // Binds the table and the tiles that suit the sample count.
    void bindLUTs(uint32_t sampleCount) const;
    // Binds the constants (sample index, first component, golden-ratio offset over
    // `period` frames) and the tables for the target of the options' method.
    void bindRT(const SceneRenderOptions& options, uint32_t sampleIndex, int32_t firstComponent, uint32_t period) const;

    // The tile index for a sample count: log2 of the smallest power of two not below
    // min(count, 256); 0 for counts 0 and 1.
    static int tileIndex(uint32_t sampleCount);
    // The constants of the raster screen-space passes for a state's frame index and the
    // options' frame counter.
    static void rasterConstants(uint32_t frameIndex, uint32_t frameCounter, int32_t out[3]);
    // The constants bindRT writes.
    static void rtConstants(const SceneRenderOptions& options, uint32_t sampleIndex, int32_t firstComponent,
                            uint32_t period, int32_t out[3]);
    // The sample count whose tiles a method uses: its sample target, 0 for other values.
    static uint32_t methodSampleCount(const SceneRenderOptions& options);

    const TextureResource* getTable() const { return mTable.get(); }
    const TextureResource* getScramble(int i) const { return mScramble[i].get(); }
    const TextureResource* getRank(int i) const { return mRank[i].get(); }

private:
    SmartReference<TextureResource> mTable;
    SmartReference<TextureResource> mScramble[kTileCount];
    SmartReference<TextureResource> mRank[kTileCount];
};

}  // namespace qorv
