/*
 * Translates ray-tracing switches into shader defines and binds the tables that traced shaders
 * read. The defines are fixed when prepareShader runs, whereas bindRayTracing looks at the scene
 * structure on each call, so it picks up whichever one is held at that moment.
 */
#include "render/TraceBackend.h"

#include "render/RayTracingFeatures.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

const char* const TraceBackend::FeatureDefines[11] = {
    "TraceAcceptFirstHit",        "TraceCullBackFaces",      "TraceObject",
    "TraceTransparencyCutout",    "TraceTransparencyDither", "TraceTransparencyUDIM",
    "TraceTransparencyTriplanar", "TraceTransparencyLayers", "TraceLayersMask",
    "TraceLayersHeight",          "TraceLayersVertexColor"};

bool TraceBackend::deviceOffersHardware()
{
    const rux::Context& context = rux::Render::getContext();
    return DeviceHasHardware || (context.rayTracing && context.argumentBuffersTier2);
}

void TraceBackend::prepareShader(ShaderResourceDesc& desc, const RayTracingFeatures& f) const
{
    if (!mHardware)
        desc.defines.emplace_back("TraceBackendGeneric");
    // Has to keep the order of FeatureDefines, since the loop pairs the two arrays by index.
    // Positions 3 to 7 count as transparency: transparencyDither alone (i = 4) adds its own define
    // and then TraceTransparency, while layersMask alone (i = 8) adds just its own.
    const bool flags[11] = {f.acceptFirstHit,        f.cullBackFaces,       f.traceObject,
                            f.transparencyCutout,    f.transparencyDither,  f.transparencyUDIM,
                            f.transparencyTriplanar, f.transparencyLayers,  f.layersMask,
                            f.layersHeight,          f.layersVertexColor};
    bool transparency = false;
    for (uint32_t i = 0; i < 11; ++i) {
        if (!flags[i])
            continue;
        desc.defines.emplace_back(FeatureDefines[i]);
        transparency |= i >= 3 && i <= 7;
    }
    if (transparency)
        desc.defines.emplace_back("TraceTransparency");
    SceneAccelerationStructure::prepareShader(desc);
}

void TraceBackend::bindRayTracing(const RayTracingFeatures& features, uint32_t) const
{
    if (mSceneAS)
        mSceneAS->bind(features, mEmptyTables);
    else
        mEmptyTables.bind(features);
}

}  // namespace qorv
