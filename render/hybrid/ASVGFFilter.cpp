/*
 * Holds the per-channel settings and texture schedule for denoising hybrid lighting. configure
 * rebuilds both sets of settings from the frame's choices, updateMinTemporalAlpha then adjusts the
 * reprojections, and level tells which textures each wavelet iteration reads and writes. Since
 * configure resets the blend bound to 0, updateMinTemporalAlpha has to come after it.
 */
#include "render/hybrid/ASVGFFilter.h"

namespace qorv {

namespace {

// Direct: ends in S2. Diffuse GI and specular: end in S1.
const ASVGFFilter::Level kAsvgfDirectLevels[AtrousWaveletFilter::kIterations] = {
    {1, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 2, 0}, {2, 0, 1, 1}, {1, 1, 2, 0}};
// The path is S1, S0, S2, S1, S2, S1. Each iteration reads what the previous one wrote and never
// writes the texture it reads. S0 is written only by the first iteration, so its result survives
// the rest.
const ASVGFFilter::Level kAsvgfIndirectLevels[AtrousWaveletFilter::kIterations] = {
    {1, 1, 0, 0}, {0, 0, 2, 1}, {2, 1, 1, 0}, {1, 0, 2, 1}, {2, 1, 1, 0}};

}  // namespace

const ASVGFFilter::Level& ASVGFFilter::level(uint32_t channel, uint32_t iteration)
{
    // Iterations past the end repeat the last entry instead of reading beyond the table.
    const uint32_t i = iteration < AtrousWaveletFilter::kIterations ? iteration : AtrousWaveletFilter::kIterations - 1;
    return channel == Direct ? kAsvgfDirectLevels[i] : kAsvgfIndirectLevels[i];
}

void ASVGFFilter::configure(const Choices& c)
{
    const int32_t types[3] = {TemporalReprojection::Direct, TemporalReprojection::DiffuseGI,
                              TemporalReprojection::Specular};
    for (uint32_t ch = 0; ch < 3; ++ch) {
        TemporalReprojection::Setting& r = reprojection[ch];
        // Starting from defaults keeps values of an earlier call from leaking through.
        r = TemporalReprojection::Setting();
        r.type = types[ch];
        r.antiLag = ch != DiffuseGI;  // GI is filtered before the frame's gradients exist
        r.hasRefraction = ch != Specular && c.refraction;
        r.advancedBlending = c.advancedBlending;
        r.sizeDivisor = 1;
        r.historyDivisor = -1;
        r.channel = 0;
        r.minTemporalAlpha = 0.0f;

        AtrousWaveletFilter::Setting& f = filter[ch];
        f = AtrousWaveletFilter::Setting();
        f.useVariance = f.useTexArray = f.varianceEstimation = true;
        f.gradientSize[0] = f.gradientSize[1] = -1;
        f.gradientValue = 3;
        f.filterRadius = 2;
        f.varianceRadius = 3;
        f.channel = 0;
        f.divisor = 1;
        f.guideDivisor = 1;
        f.finalRender = c.finalRender;
    }
    AtrousWaveletFilter::Setting& direct = filter[Direct];
    direct.type = AtrousWaveletFilter::DirectRadiance;
    direct.hasRefraction = c.refraction;
    direct.combineDirectSpecular = c.combineDirectSpecular;
    // Mode 0 turns on both reductions, mode 1 neither, and mode 2 only the high-resolution
    // normals.
    direct.radiusReduction = c.traceMode == 0;
    direct.lowResolution = c.traceMode == 0;
    direct.highResolutionNormals = c.traceMode == 2;
    // Needs both flags, because direct light carries specular only when the two are combined.
    direct.advancedBlending = c.combineDirectSpecular && c.advancedBlending;

    AtrousWaveletFilter::Setting& gi = filter[DiffuseGI];
    gi.type = AtrousWaveletFilter::IndirectRadiance;
    gi.hasRefraction = c.refraction;
    gi.combineDirectSpecular = true;
    gi.radiusReduction = true;
    gi.lowResolution = c.traceMode == 0;

    AtrousWaveletFilter::Setting& specular = filter[Specular];
    specular.type = AtrousWaveletFilter::SpecularRadiance;
    specular.combineDirectSpecular = true;
    specular.hairStrands = c.hairStrands;
    specular.highResolutionNormals = c.traceMode == 2;
    specular.advancedBlending = c.advancedBlending;
}

void ASVGFFilter::updateMinTemporalAlpha(float alpha)
{
    for (TemporalReprojection::Setting& r : reprojection)
        r.minTemporalAlpha = alpha;
}

}  // namespace qorv
