/*
 * Draws a material's export pass once into offscreen targets and copies each target into a CPU
 * image. Both methods use the same pass number and permutation, so the shader requested early is
 * the one bound at draw time. Rendering changes global matrix, state and output settings, which
 * are put back before the normal return. Failing to create the targets returns before any of that
 * is touched, while a failed bind still runs the read-back and clean-up.
 */
#include "io/viewer/ViewerMaterialMaps.h"

#include "core/Log.h"
#include "image/Image.h"
#include "material/Material.h"
#include "material/MaterialLayerParams.h"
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
#include "rux/src/States.h"
#include "rux/src/Texture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qorv {

namespace {

constexpr MaterialPass kViewerMapsPass = 20;

const ShaderPermutation& viewerMapsPermutation()
{
    // Built on the first call and kept, so the address handed to the material stays valid and is
    // the same for request and bind.
    static const DefineShaderPermutation permutation = [] {
        DefineShaderPermutation p;
        p.add("MATERIAL_EXPORT_MAPS");
        return p;
    }();
    return permutation;
}

}  // namespace

void ViewerMaterialMaps::requestShader(Material& material)
{
    material.build();
    material.buildShader(kViewerMapsPass, &viewerMapsPermutation());
}

bool ViewerMaterialMaps::render(Material& material, uint32_t width, uint32_t height,
                                SmartReference<Image> targets[kTargetCount])
{
    using namespace rux::literals;
    // Declared before the output that points at them, so they are destroyed after it.
    rux::Texture textures[kTargetCount];
    rux::OutputDesc od;
    for (uint32_t t = 0; t < kTargetCount; ++t) {
        rux::TextureDesc d;
        d.width = uint16_t(width);
        d.height = uint16_t(height);
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.renderTarget = true;
        d.global = false;
        if (!textures[t].create(d)) {
            Log::error("ViewerExport - cannot make the %ux%u map targets of material '%s'", width, height,
                       material.name.c_str());
            return false;
        }
        od.attachments[t].texture = &textures[t];
    }
    rux::Output output;
    if (!output.create(od)) {
        Log::error("ViewerExport - cannot make the map output of material '%s'", material.name.c_str());
        return false;
    }

    SceneRenderer renderer(MaterialRenderer::Raster);
    SceneRenderOptions renderOptions;
    RenderState state(renderOptions);
    Binder binder;
    // Must come before the buffers below are created, since they are made from what this puts into
    // the binder.
    bindVisibleLayerParams(material, renderer, state, binder);
    std::unique_ptr<rux::Buffer> params = binder.createParamBufferGPU("Material Params", false, rux::BUFFER_SHADER_RAW);
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    std::unique_ptr<rux::GlobalBindingSet> bindingSet = binder.createBindingSet();
    rux::SamplerDesc sd;
    sd.minifyFilter = sd.magnifyFilter = sd.mipFilter = 1;
    sd.wrap[0] = sd.wrap[1] = sd.wrap[2] = 1;
    sd.maxAnisotropy = 1;
    rux::Sampler sampler;
    rux::RasterStateDesc rd;
    rd.cullMode = 0;
    rux::RasterState raster;
    rux::DepthStencilStateDesc dd;
    dd.depthTest = 0;
    dd.depthWrite = 0;
    rux::DepthStencilState depth;
    // A failure here does not return: it skips the draw and takes the same path as a shader that
    // did not bind. The binding set is left out because it may be null.
    const bool inputs = params && params->valid(false) && tiles && tiles->valid(false) && sampler.create(sd) &&
                        raster.create(rd) && depth.create(dd);

    for (int mode : {rux::Mat::PROJECTION, rux::Mat::VIEW, rux::Mat::MODEL}) {
        rux::Mat::setMode(mode);
        rux::Mat::push();
        rux::Mat::loadIdentity();
    }
    rux::Render::pushRasterState(&raster);
    rux::Render::pushDepthStencilState(&depth);
    rux::Render::setOutput(&output);
    // Cleared before the bind is tried, so a skipped draw reads back zeros, not leftover memory.
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
    if (inputs && material.bindShader(kViewerMapsPass, &viewerMapsPermutation())) {
        if (bindingSet)
            bindingSet->bind();
        rux::Render::setViewRect(rux::Render::getOutputRect());
        material.bindUniforms(kViewerMapsPass, &state, 0);
        rux::Render::setParamBuf("bTileDescs"_sp, tiles.get());
        rux::Render::setParamBuf("bMaterialParams"_sp, params.get());
        rux::Render::setParam1i("uMaterialRecord"_sp, 0);
        rux::Render::setParamSamp("sMaterialSampler"_sp, &sampler);
        rux::Render::setParamSamp("sMaterialClampSampler"_sp, &sampler);
        // No vertex data is supplied, so the vertex shader has to produce the three positions
        // itself.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(3);
        if (bindingSet)
            bindingSet->unbind();
    } else {
        Log::warning("ViewerExport - the export shader of material '%s' did not bind; its maps stay empty",
                     material.name.c_str());
    }
    // The read-back comes bottom row first; images keep row 0 at v = 0, as the
    // material's own textures do.
    bool ok = true;
    const size_t rowBytes = size_t(width) * 4;
    std::vector<uint8_t> bottomUp(rowBytes * height);
    // Stops at the first failure: earlier entries keep their finished images and later ones are
    // left as the caller passed them.
    for (uint32_t t = 0; t < kTargetCount && ok; ++t) {
        targets[t] = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "viewer material map");
        ok = targets[t] && targets[t]->getData() &&
             rux::Render::copyOutputToMemory(bottomUp.data(), rux::Rect{0, 0, width, height}, t);
        // Flips the rows: with height 4, image row 0 comes from read-back row 3 and row 3 from row
        // 0.
        for (uint32_t y = 0; ok && y < height; ++y)
            std::memcpy(targets[t]->getData() + rowBytes * y, bottomUp.data() + rowBytes * (height - 1 - y), rowBytes);
    }
    // Reached after a failed read-back too. The output and both states are locals, so they must be
    // detached before they go out of scope.
    rux::Render::setOutput(nullptr);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::finish();
    for (int mode : {rux::Mat::MODEL, rux::Mat::VIEW, rux::Mat::PROJECTION}) {
        rux::Mat::setMode(mode);
        rux::Mat::pop();
    }
    // The pops end in projection mode, so model mode is selected again for later matrix calls.
    rux::Mat::setMode(rux::Mat::MODEL);
    if (!ok)
        Log::error("ViewerExport - cannot read back the maps of material '%s'", material.name.c_str());
    return ok;
}

}  // namespace qorv
