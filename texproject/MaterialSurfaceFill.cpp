/*
 * Draws a surface's material flat into two textures with a compute shader. The targets are made
 * first, then the parameters of the visible layers are gathered into one raw buffer, and the
 * shader, buffers and samplers are bound for a single dispatch. The device is made to finish
 * before the local buffers go out of scope. The result comes back through the MaterialPaint
 * argument, which is reset at the start and again on failure, so a false return leaves no
 * half-made pair of targets behind.
 */
#include "texproject/MaterialSurface.h"

#include "core/Log.h"
#include "image/BufferDesc.h"
#include "image/texture/TextureResource.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/ShaderPermutation.h"
#include "rux/src/Buffer.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"

#include <memory>

namespace qorv {

namespace {

// The material's paint pass.
constexpr MaterialPass kSurfacePaintPass = 19;

const ShaderPermutation& surfacePaintComputePermutation()
{
    // Built once, on the first call. bindShader is handed its address, so it has to be an object
    // that outlives the call.
    static const DefineShaderPermutation permutation = [] {
        DefineShaderPermutation p;
        p.add("LAYER_COMPUTE");
        return p;
    }();
    return permutation;
}

// The records of every visible layer, one stride per layer; never an empty buffer.
void bindSurfacePaintLayers(Material& material, SceneRenderer& renderer, const RenderState& state, Binder& binder)
{
    for (uint32_t layer = 0; layer < material.getLayerCount(); ++layer) {
        if (!material.getLayerVisibility(layer))
            continue;
        // The first layer that writes anything sets the stride. If layer 0 is hidden and layer 1
        // takes binder.used from 0 to 64, the stride becomes 64 and later layers leave it alone.
        // The value is narrowed to 16 bits, so one layer's record has to fit in that.
        const uint32_t before = binder.used;
        material.bindParams(&renderer, binder, &state, layer, 0);
        if (binder.stride == 0 && binder.used > before)
            binder.stride = uint16_t(binder.used - before);
    }
    // Reached when no layer is visible or none of them wrote anything. A placeholder of 16 is
    // committed so that the parameter buffer made next still has contents.
    if (binder.used == 0) {
        binder.reserve(16);
        binder.pending = 16;
        binder.commit();
    }
}

SmartReference<TextureResource> makeSurfacePaintTarget(uint32_t width, uint32_t height)
{
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(width, height, false, false);
    // The shader writes these textures as load/store attachments, so they must be created with
    // that use enabled.
    desc.loadStore = true;
    return TextureResource::create(desc, nullptr, 0, 1001);
}

}  // namespace

bool MaterialSurface::renderMaterialPaint(uint32_t width, uint32_t height, MaterialPaint& paint) const
{
    using namespace rux::literals;
    paint = MaterialPaint();
    Material* material = mMaterial.get();
    if (!material || width == 0 || height == 0)
        return false;
    material->build();
    paint.color = makeSurfacePaintTarget(width, height);
    paint.surface = makeSurfacePaintTarget(width, height);
    rux::OutputDesc od;
    // Both targets are dereferenced here, so the description is filled in when both exist. The
    // test below repeats the check first, which keeps output.create from running on an empty
    // description.
    if (paint.color && paint.surface) {
        od.loadStoreAttachments[0].texture = &paint.color->getTexture();
        od.loadStoreAttachments[1].texture = &paint.surface->getTexture();
    }
    rux::Output output;
    if (!paint.color || !paint.surface || !output.create(od)) {
        Log::error("Material surface: cannot make the %ux%u targets of material '%s'", width, height,
                   material->name.c_str());
        paint = MaterialPaint();
        return false;
    }

    SceneRenderer renderer(MaterialRenderer::Raster);
    SceneRenderOptions options;
    RenderState state(options);
    Binder binder;
    bindSurfacePaintLayers(*material, renderer, state, binder);
    std::unique_ptr<rux::Buffer> params =
        binder.createParamBufferGPU("Material Surface Params", false, rux::BUFFER_SHADER_RAW);
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    std::unique_ptr<rux::GlobalBindingSet> bindingSet = binder.createBindingSet();
    rux::SamplerDesc sd;
    sd.minifyFilter = sd.magnifyFilter = sd.mipFilter = 1;
    sd.wrap[0] = sd.wrap[1] = sd.wrap[2] = 1;
    sd.maxAnisotropy = 1;
    rux::Sampler sampler;
    // A failure here does not return at once. It makes bound false further down, so the matrix
    // stacks and the output are still restored before the one failure exit at the end.
    const bool inputs =
        params && params->valid(false) && tiles && tiles->valid(false) && sampler.create(sd);

    // Both matrix stacks are saved and set to identity for the pass. No path returns between here
    // and the matching pops, so keep any new early exit out of this stretch.
    for (int mode : {rux::Mat::PROJECTION, rux::Mat::MODEL}) {
        rux::Mat::setMode(mode);
        rux::Mat::push();
        rux::Mat::loadIdentity();
    }
    rux::Render::setOutput(&output);
    const bool bound = inputs && material->bindShader(kSurfacePaintPass, &surfacePaintComputePermutation());
    if (bound) {
        if (bindingSet)
            bindingSet->bind();
        material->bindUniforms(kSurfacePaintPass, &state, 0);
        material->bindRayTracing(kSurfacePaintPass);
        rux::Render::setParamBuf("bTileDescs"_sp, tiles.get());
        rux::Render::setParamBuf("bMaterialParams"_sp, params.get());
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParamSamp("sMaterialSampler"_sp, &sampler);
        rux::Render::setParamSamp("sMaterialClampSampler"_sp, &sampler);
        const int32_t rect[4] = {int32_t(width), int32_t(height), 0, 0};
        rux::Render::setParam4i("uLayerRect"_sp, rect);
        // Rounds up to whole groups of eight pixels. A width of 100 gives 107 / 8 = 13 groups,
        // which span 104 pixels; uLayerRect carries the true size.
        rux::Render::dispatch((width + 7) / 8, (height + 7) / 8, 1);
        if (bindingSet)
            bindingSet->unbind();
    }
    // The output is a local object, so the device must stop referring to it before the function
    // ends.
    rux::Render::setOutput(nullptr);
    // The local buffers and output go away here: the work must be done first.
    rux::Render::finish();
    for (int mode : {rux::Mat::MODEL, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::pop();
    }
    // The pops end on the projection stack, so the mode is set back to MODEL explicitly.
    rux::Mat::setMode(rux::Mat::MODEL);
    if (!bound) {
        Log::warning("Material surface: the paint shader of material '%s' did not bind; its channels fill nothing",
                     material->name.c_str());
        paint = MaterialPaint();
        return false;
    }
    return true;
}

}  // namespace qorv
