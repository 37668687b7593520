#include "texproject/compositor/LayerShaderParams.h"

#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"

#include <memory>

namespace qorv {

namespace {

// The sampler goes with the device; a later device makes it again.
struct LayerSampler {
    rux::Sampler sampler;
};

} // namespace

void bindIdentityViewportParams()
{
    const float identity[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uViewportScaleBias"), identity);
}

void bindTextureSamplerParams()
{
    LayerSampler* held = DeviceResident<LayerSampler>::get([] {
        auto made = std::make_unique<LayerSampler>();
        // The defaults are the layer sampler's description.
        made->sampler.create(rux::SamplerDesc());
        made->sampler.setDebugName("Layer Sampler");
        return made;
    });
    rux::Render::setParamSamp(RUX_PARAM("uBufferSampler"), &held->sampler);
}

const rux::Sampler* getLayerSampler()
{
    LayerSampler* held = DeviceResident<LayerSampler>::peek();
    return held ? &held->sampler : nullptr;
}

} // namespace qorv
