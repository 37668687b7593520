/*
 * Loads the sampling tables and hands them, with three integers, to the shaders as rux::Render
 * parameters. The sample budget picks the scramble and rank tiles, while the sample index and
 * frame counter feed only the constants. bindRT does both jobs for the renderer in the options;
 * rasterConstants just fills an array and leaves the binding to its caller.
 */
#include "render/LDSampler.h"

#include "image/texture/TextureResource.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <cstdio>
#include <cstring>

namespace qorv {

const char* const LDSampler::kTableParam = "tLDSobolTable";
const char* const LDSampler::kScrambleParam = "tLDScrambleTile";
const char* const LDSampler::kRankParam = "tLDRankTile";
const char* const LDSampler::kConstantsParam = "uLDSamplerConstants";

namespace {

// Gives null when create returns nothing or a resource that is no texture; textureOf then hands a
// null texture to the binding.
SmartReference<TextureResource> load(const char* path)
{
    rux::TextureDesc desc;  // one mip level; the file decides size and format
    SmartReference<Resource> r = TextureResource::create(path, desc, 0, true);
    return SmartReference<TextureResource>(dynamic_cast<TextureResource*>(r.get()));
}

const rux::Texture* textureOf(const SmartReference<TextureResource>& r)
{
    return r ? &r->getTexture() : nullptr;
}

// The constants travel as an integer triple, so the float's bits are copied unchanged. A numeric
// conversion would lose the fraction: frame 7 gives about 4.326, which would arrive as 4.
int32_t goldenOffsetBits(uint32_t frame)
{
    const float v = float(frame) * 0.618034f;
    int32_t bits;
    memcpy(&bits, &v, sizeof(bits));
    return bits;
}

}  // namespace

LDSampler::LDSampler(int mode)
{
    mTable = load(mode == 1 ? "data/texture/noise/sobol256_hybrid.dds" : "data/texture/noise/sobol256.dds");
    char path[64];
    for (int i = 0; i < kTileCount; ++i) {
        // File names carry the budget, not the index: i = 3 loads scramble8.dds and rank8.dds.
        snprintf(path, sizeof(path), "data/texture/noise/scramble%d.dds", 1 << i);
        mScramble[i] = load(path);
        snprintf(path, sizeof(path), "data/texture/noise/rank%d.dds", 1 << i);
        mRank[i] = load(path);
    }
}

LDSampler::~LDSampler()
{
    for (int i = kTileCount - 1; i >= 0; --i)
        mRank[i] = nullptr;
    for (int i = kTileCount - 1; i >= 0; --i)
        mScramble[i] = nullptr;
    mTable = nullptr;
}

int LDSampler::tileIndex(uint32_t sampleCount)
{
    // The clamp keeps the index within the nine tiles and the loop finite: for counts above 2^31,
    // d would wrap to 0 and stay below n. A count of 5 steps d through 1, 2, 4 and gives 3.
    const uint32_t n = sampleCount < 256 ? sampleCount : 256;
    int index = 0;
    for (uint32_t d = 1; d < n; d <<= 1)
        ++index;
    return index;
}

void LDSampler::bindLUTs(uint32_t sampleCount) const
{
    const int i = tileIndex(sampleCount);
    rux::Render::setParamTex(rux::hashShaderParamName(kTableParam), textureOf(mTable));
    rux::Render::setParamTex(rux::hashShaderParamName(kScrambleParam), textureOf(mScramble[i]));
    rux::Render::setParamTex(rux::hashShaderParamName(kRankParam), textureOf(mRank[i]));
}

void LDSampler::rasterConstants(uint32_t frameIndex, uint32_t frameCounter, int32_t out[3])
{
    out[0] = frameIndex >= 256 ? 256 : 0;
    out[1] = int32_t(frameIndex);
    out[2] = goldenOffsetBits(frameCounter % 256u);
}

void LDSampler::rtConstants(const SceneRenderOptions& o, uint32_t sampleIndex, int32_t firstComponent, uint32_t period,
                            int32_t out[3])
{
    // The conditional binds looser than ||, so either condition selects 256.
    out[0] = sampleIndex > 255 || o.forceFullTiling ? 256 : firstComponent;
    out[1] = int32_t(sampleIndex);
    // A period of 0 would divide by zero: it counts as no period (the full counter).
    out[2] = goldenOffsetBits(period ? o.frameCounter % period : o.frameCounter);
}

uint32_t LDSampler::methodSampleCount(const SceneRenderOptions& o)
{
    int32_t n = 0;
    switch (o.renderer) {
    case 0: n = o.rasterSampleAccumulation; break;
    case 1: n = o.hAcm; break;
    case 2: n = o.raytraceAccumFrameCount; break;
    default: n = 0; break;
    }
    // A negative target must not reach the unsigned result: -1 would become 4294967295 and pick
    // the largest tiles instead of the smallest.
    return n > 0 ? uint32_t(n) : 0u;
}

void LDSampler::bindRT(const SceneRenderOptions& o, uint32_t sampleIndex, int32_t firstComponent, uint32_t period) const
{
    int32_t c[3];
    rtConstants(o, sampleIndex, firstComponent, period, c);
    rux::Render::setParam3i(rux::hashShaderParamName(kConstantsParam), c);
    // The tiles follow the target, not sampleIndex, so they stay the same while samples
    // accumulate: hAcm = 16 keeps tile 4 throughout.
    bindLUTs(methodSampleCount(o));
}

}  // namespace qorv
