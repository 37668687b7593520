/*
 * Turns a reprojection setting into the program's define list, the output set it writes and the
 * history cap. The functions keep no state; output relies on runs to reject settings that do
 * nothing.
 */
#include "render/hybrid/TemporalReprojection.h"

#include "render/hybrid/FrameBackingHybrid.h"

#include <algorithm>

namespace qorv {

ShaderResourceDesc TemporalReprojection::programDesc(const Setting& s)
{
    ShaderResourceDesc d;
    if (s.antiLag)
        d.defines.emplace_back("ANTI_LAG");
    if (s.hasRefraction)
        d.defines.emplace_back("HAS_REFRACTION");
    if (s.advancedBlending)
        d.defines.emplace_back("ADVAMCED_FILTER_BLENDING");
    // Called between the option and the type defines, so what the backing adds lands in the middle
    // of the list; the tests expect that order.
    FrameBackingHybrid::prepareShader(d);
    switch (s.type) {
    case Direct:
        d.defines.emplace_back("DIRECT_REPROJECTION");
        break;
    case DiffuseGI:
        d.defines.emplace_back("DIFFUSE_GI_REPROJECTION");
        d.defines.emplace_back("NEIGHBORHOOD_CLAMPING");
        break;
    case Specular:
        d.defines.emplace_back("SPECULAR_REPROJECTION");
        d.defines.emplace_back("NEIGHBORHOOD_CLAMPING");
        d.defines.emplace_back("BILINEAR_FILTER");
        break;
    default:
        break;
    }
    return d;
}

rux::Output* TemporalReprojection::output(FrameBackingHybrid& backing, const Setting& s)
{
    if (!runs(s))
        return nullptr;
    return &backing.temporalReprojectionOutput[s.type == Specular ? 1 : 0];
}

float TemporalReprojection::historyCap(int32_t accumulationFrames)
{
    // Integer division rounds toward zero before the clamp: 49 gives 24, 1 gives 0, and -4 gives
    // -2 and then 0.
    return float(std::clamp(accumulationFrames / 2, 0, 24));
}

}  // namespace qorv
