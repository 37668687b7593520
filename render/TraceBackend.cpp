#include "render/TraceBackend.h"

#include "rux/src/ShaderResource.h"

namespace qorv {

const char* const TraceBackend::FeatureDefines[ShaderFeatures::Count] = {
    "TraceAcceptFirstHit",       "TraceCullBackFaces",         "TraceObject",
    "TraceTransparencyCutout",   "TraceTransparencyDither",    "TraceTransparencyUDIM",
    "TraceTransparencyTriplanar", "TraceTransparencyLayers",   "TraceLayersMask",
    "TraceLayersHeight",         "TraceLayersVertexColor"};

void TraceBackend::prepareShader(ShaderResourceDesc& desc, const ShaderFeatures& features) const
{
    if (!mHardware)
        desc.defines.emplace_back("TraceBackendGeneric");
    bool transparency = false;
    for (uint32_t i = 0; i < ShaderFeatures::Count; ++i) {
        if (!features.flags[i])
            continue;
        desc.defines.emplace_back(FeatureDefines[i]);
        transparency |= i >= ShaderFeatures::TransparencyCutout && i <= ShaderFeatures::TransparencyLayers;
    }
    if (transparency)
        desc.defines.emplace_back("TraceTransparency");
}

}  // namespace qorv
