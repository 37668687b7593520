#include "texproject/compositor/LayerShaderParams.h"

#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"

#include <memory>

namespace qorv {

namespace {

std::unique_ptr<rux::Sampler>& layerSamplerSlot()
{
    static std::unique_ptr<rux::Sampler> sLayerSampler;
    return sLayerSampler;
}

} // namespace

void bindIdentityViewportParams()
{
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
}

void bindTextureSamplerParams()
{
    std::unique_ptr<rux::Sampler>& sampler = layerSamplerSlot();
    if (!sampler) {
        sampler = std::make_unique<rux::Sampler>();
        // The defaults are the layer sampler's description.
        sampler->create(rux::SamplerDesc());
        sampler->setDebugName("Layer Sampler");
        // The sampler goes with the device; a later device makes it again.
        RenderDevice::addReleaseHook([] { layerSamplerSlot().reset(); });
    }
    rux::Render::setParamSamp(RUX_PARAM("uBufferSampler"), sampler.get());
}

const rux::Sampler* getLayerSampler()
{
    return layerSamplerSlot().get();
}

} // namespace qorv
