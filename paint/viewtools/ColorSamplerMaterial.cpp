#include "paint/viewtools/ColorSamplerMaterial.h"

#include "image/BufferDesc.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialLayerParams.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/ShaderPermutation.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "texproject/LayerProject.h"

#include <cfloat>
#include <cstdio>
#include <memory>

namespace qorv::colorsampler {

namespace {

constexpr MaterialPass kColorSamplePass = 23;

// The colour-sample pass for one texture-project channel: the material keeps one
// shader per channel under the channel's index.
class ColorPickerShaderPermutation : public ShaderPermutation {
public:
    explicit ColorPickerShaderPermutation(uint32_t channel) : mChannel(channel) {}
    void makeDesc(ShaderResourceDesc& desc) const override
    {
        char text[16];
        std::snprintf(text, sizeof text, "%u", mChannel);
        desc.defines.emplace_back("LAYER_OUTPUT", text);
    }
    uint64_t getHash() const override { return mChannel; }

private:
    uint32_t mChannel;
};

// What every sample draw shares: no culling and no depth (the draw covers the target
// whichever way the triangle faced), the material's sampler. Let go with the device.
struct SampleDrawStates {
    rux::RasterState raster;
    rux::DepthStencilState depth;
    rux::Sampler sampler;
    bool ready = false;
};

std::unique_ptr<SampleDrawStates>& samplerDrawStateStore()
{
    static std::unique_ptr<SampleDrawStates> sStates;
    return sStates;
}

SampleDrawStates* samplerDrawStates()
{
    std::unique_ptr<SampleDrawStates>& states = samplerDrawStateStore();
    if (!states) {
        states = std::make_unique<SampleDrawStates>();
        RenderDevice::addReleaseHook([] { samplerDrawStateStore().reset(); });
        rux::RasterStateDesc rd;
        rd.cullMode = 0;
        rux::DepthStencilStateDesc dd;
        dd.depthTest = 0;
        dd.depthWrite = 0;
        rux::SamplerDesc sd;
        sd.minifyFilter = sd.magnifyFilter = sd.mipFilter = 1;
        sd.wrap[0] = sd.wrap[1] = sd.wrap[2] = 1;
        sd.maxAnisotropy = 1;
        states->ready = states->raster.create(rd) && states->depth.create(dd) && states->sampler.create(sd);
    }
    return states->ready ? states.get() : nullptr;
}

// The 1 x 1 target: four 16-bit components whatever the channel stores, so a grey
// channel's value and alpha both come back (a two-component target would keep the
// value twice).
bool samplerTarget(SmartReference<TextureResource>& texel)
{
    const rux::TextureDesc wanted = ChannelFormat(4, 16, false).getTextureDesc(1, 1, false, false);
    if (texel && LayerPaintSupport::checkTDMatch(texel.get(), wanted) && texel->getDesc().renderTarget)
        return true;
    texel = TextureResource::create(wanted, SmartReference<Image>(), 0, 1001);
    return bool(texel);
}

// The material's layer records, their tile tables and bindings, as the colour-sample
// pass reads them.
struct SamplerMaterialParams {
    std::unique_ptr<rux::Buffer> params;
    std::unique_ptr<rux::Buffer> tiles;
    std::unique_ptr<rux::GlobalBindingSet> bindingSet;
};

bool samplerCollectParams(Material& material, const RenderState& state, SamplerMaterialParams& out)
{
    SceneRenderer renderer(MaterialRenderer::Raster);
    Binder binder;
    bindVisibleLayerParams(material, renderer, state, binder);
    out.params = binder.createParamBufferGPU("Material Surface Params", false, rux::BUFFER_SHADER_RAW);
    out.tiles = binder.createTileDescBufferGPU();
    out.bindingSet = binder.createBindingSet();
    return out.params && out.tiles;
}

void samplerDrawPoint(Material& material, RenderState& state, const SamplerMaterialParams& params,
                     const SampleDrawStates& states, uint32_t triangle, const float weights[2])
{
    using namespace rux::literals;
    material.bindUniforms(kColorSamplePass, &state, 0);
    material.bindRayTracing(kColorSamplePass);
    rux::Render::setParamBuf("bTileDescs"_sp, params.tiles.get());
    rux::Render::setParamBuf("bMaterialParams"_sp, params.params.get());
    rux::Render::setParam1i("uMaterialRecord"_sp, 0);
    rux::Render::setParamSamp("sMaterialSampler"_sp, &states.sampler);
    rux::Render::setParamSamp("sMaterialClampSampler"_sp, &states.sampler);
    rux::Render::setParam2f(RUX_PARAM("uSampleWeights"), weights);
    if (params.bindingSet)
        params.bindingSet->bind();
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // Unindexed: the vertex ID names the index of each corner in the mesh.
    rux::Render::draw(3, triangle * 3);
    if (params.bindingSet)
        params.bindingSet->unbind();
    material.unbind(kColorSamplePass, 0);
}

}  // namespace

bool renderMaterialTexel(Material& material, const SubMeshRenderable& renderable, uint32_t triangle,
                         const float weights[2], uint32_t channel, const Scene* scene,
                         SmartReference<TextureResource>& texel, float out[4])
{
    using namespace rux::literals;
    const MeshRenderable* mesh = renderable.meshRenderable;
    MeshBuffer* buffer = mesh ? mesh->meshBuffer.get() : nullptr;
    const uint64_t first = renderable.range.firstIndex, count = renderable.range.indexCount;
    // The hit triangle belongs to the hit sub-mesh; anything else is a stale hit.
    if (!buffer || channel >= ColorSampler::kChannels || uint64_t(triangle) * 3 < first ||
        uint64_t(triangle) * 3 + 3 > first + count)
        return false;
    SampleDrawStates* states = samplerDrawStates();
    if (!states || !samplerTarget(texel))
        return false;

    material.build();
    SceneRenderOptions options;
    // The finest level of the maps: the value at the point, not a blur around it.
    options.textureLodBias = 0.0f;
    options.textureMaxLod = FLT_MAX;
    RenderState state(options, scene, 0, 0);
    state.setMeshRenderable(mesh);
    SamplerMaterialParams params;
    const ColorPickerShaderPermutation permutation(channel);
    if (!samplerCollectParams(material, state, params))
        return false;

    // Asked for from the editor's update, maybe while a window draws: whatever was
    // bound carries on afterwards.
    LayerPaintSupport::OutputKeeper keep(true);
    rux::Output output;
    if (!output.create(&texel->getTexture(), nullptr))
        return false;
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::load(mesh->transform.m);
    rux::Render::pushRasterState(&states->raster);
    rux::Render::pushDepthStencilState(&states->depth);
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    const bool drawn = material.bindShader(kColorSamplePass, &permutation) && buffer->bindPulled();
    if (drawn) {
        const vec4 fallback = LayerProject::getDefaultChannelColor(int32_t(channel), true);
        rux::Render::setParam4f(RUX_PARAM("uSampleDefault"), &fallback.x);
        samplerDrawPoint(material, state, params, *states, triangle, weights);
    }
    uint16_t raw[4] = {0, 0, 0, 0};
    const bool read = drawn && rux::Render::copyOutputToMemory(raw, rux::Rect{0, 0, 1, 1}, 0);
    rux::Render::setOutput(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::pop();
    // The output goes away here: the draw must be done first.
    rux::Render::finish();
    if (!read)
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = float(raw[i]) / 65535.0f;
    return true;
}

void gatherMaterialSamples(ColorSampler::ColorSamples& samples, const ColorSampler::ColorSource& source,
                           const ColorSampler::ColorTarget& target, const LayerProject* project)
{
    for (ColorSampler::ColorSample& sample : samples)
        sample.valid = false;
    const auto* renderable = static_cast<const SubMeshRenderable*>(source.renderable);
    if (!source.material || !renderable)
        return;
    // Normal maps are vectors, not colours.
    const uint32_t mask = target.channelMask & source.channelMask & ~(1u << ColorSampler::kNormalChannel);
    std::array<SmartReference<TextureResource>, ColorSampler::kChannels>& texels = ColorSampler::sampleResources();
    for (uint32_t j = 0; j < ColorSampler::kChannels; ++j) {
        if (!(mask >> j & 1u))
            continue;
        float texel[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (!renderMaterialTexel(*source.material, *renderable, source.triangle, source.barycentric, j, source.scene,
                                 texels[j], texel))
            continue;
        const ChannelFormat format = project ? project->getCompoChannelFormat(int32_t(j))
                                             : LayerProject::getDefaultCompoChannelFormat(int32_t(j));
        ColorSampler::ColorSample& sample = samples[j];
        sample.isSingleChannel = format.components < 3;
        sample.hasAlpha = format.components == 2 || format.components == 4;
        // The target is linear: the pass writes the values as the material evaluates them.
        sample.isSRGB = false;
        // A grey channel hands over its value and alpha; the sampler spreads the value.
        sample.color = sample.isSingleChannel ? vec4(texel[0], texel[3], 0.0f, 0.0f)
                                              : vec4(texel[0], texel[1], texel[2], texel[3]);
        sample.valid = true;
    }
}

}  // namespace qorv::colorsampler
