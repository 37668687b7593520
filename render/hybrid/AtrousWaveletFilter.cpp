/*
 * Turns a filter Setting into the shader source and define list of its programs. filterProgram and
 * varianceProgram both start from atrousCommonDesc, then append their own radius and, for
 * variance, two more conditional defines. The order of the defines is fixed by the code path, so
 * equal settings give equal lists.
 */
#include "render/hybrid/AtrousWaveletFilter.h"

namespace qorv {

namespace {

// The defines filter and variance programs share, in their fixed order.
ShaderResourceDesc atrousCommonDesc(const AtrousWaveletFilter::Setting& s)
{
    using F = AtrousWaveletFilter;
    ShaderResourceDesc d;
    // The radiance type comes first. Specular radiance leaves out HAS_REFRACTION here even when
    // the setting has it; varianceProgram adds it later for that type, so the filter program never
    // sees it. Generic and Gradient fall to default and add no type define.
    switch (s.type) {
    case F::DirectRadiance:
        d.defines.emplace_back("DIRECT_RADIANCE");
        if (s.hasRefraction)
            d.defines.emplace_back("HAS_REFRACTION");
        if (s.combineDirectSpecular)
            d.defines.emplace_back("COMBINE_DIRECT_SPECULAR");
        break;
    case F::IndirectRadiance:
        d.defines.emplace_back("INDIRECT_RADIANCE");
        if (s.hasRefraction)
            d.defines.emplace_back("HAS_REFRACTION");
        break;
    case F::SpecularRadiance:
        d.defines.emplace_back("SPECULAR_RADIANCE");
        break;
    default:
        break;
    }
    // Radiance is traced with one jittered sample a pixel; the filter follows the jitter.
    if (s.type >= F::DirectRadiance && s.type <= F::SpecularRadiance)
        d.defines.emplace_back("JITTERING");
    const std::pair<bool, const char*> flags[] = {
        {s.grayscale, "GRAYSCALE"},
        {s.useTexArray, "USE_TEXARRAY"},
        {s.useVariance, "USE_VARIANCE"},
        {s.radiusReduction, "RADIUS_REDUCTION"},
        {s.hairStrands, "HAIR_STRANDS"},
        {s.highResolutionNormals, "HIGH_RESOLUTION_NORMAL_GBUFFER"},
        {s.advancedBlending, "ADVAMCED_FILTER_BLENDING"},
    };
    for (const auto& [on, name] : flags)
        if (on)
            d.defines.emplace_back(name);
    return d;
}

}  // namespace

AtrousWaveletFilter::Program AtrousWaveletFilter::filterProgram(const Setting& s)
{
    Program p;
    // Types 1 to 3 share the radiance source, type 4 has its own, and any other value falls back
    // to the generic one.
    p.path = s.type >= DirectRadiance && s.type <= SpecularRadiance ? "data/shader/post/atrousWaveletFilterRadiance.comp"
             : s.type == Gradient                                   ? "data/shader/post/atrousWaveletFilterGradient.comp"
                                                                    : "data/shader/post/atrousWaveletFilter.comp";
    p.desc = atrousCommonDesc(s);
    const std::string radius = std::to_string(s.type == Gradient ? 2 : s.filterRadius);
    p.desc.defines.emplace_back("FILTER_RADIUS", radius.c_str());
    return p;
}

bool AtrousWaveletFilter::varianceProgram(const Setting& s, Program& out)
{
    // Returns before out is touched, so on false the caller still holds whatever it passed in.
    if (!s.varianceEstimation)
        return false;
    out.path = "data/shader/post/varianceEstimation.comp";
    out.desc = atrousCommonDesc(s);
    const std::string radius = std::to_string(s.varianceRadius);
    out.desc.defines.emplace_back("VARIANCE_RADIUS", radius.c_str());
    // Direct and indirect radiance carry the define already; a second copy would be a
    // redefinition.
    if (s.hasRefraction && s.type != DirectRadiance && s.type != IndirectRadiance)
        out.desc.defines.emplace_back("HAS_REFRACTION");
    // Direct radiance and gradients go without this define even when noVarianceFilter is false.
    if (!s.noVarianceFilter && (s.type == Generic || s.type == IndirectRadiance || s.type == SpecularRadiance))
        out.desc.defines.emplace_back("VARIANCE_ESTIMATE_FILTER");
    return true;
}

}  // namespace qorv
