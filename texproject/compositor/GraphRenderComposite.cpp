// The geometry of composite draws: the whole tile, the covered 16 x 16 sectors, and the
// texture and solid-colour composites built on them.
#include "texproject/compositor/GraphRender.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "image/texture/SparseTextureArray.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerShaderParams.h"

namespace qorv {

namespace {

// The composite shader's "uLayerContentLayout": 1 for a texture of two components
// (value, alpha), which the shader reads as a grey colour with that alpha.
void bindContentLayout(const rux::Texture* texture)
{
    // A null texture gives false and so 0, which means the parameter is written on either path and
    // no value from an earlier composite stays in force.
    const bool valueAlpha =
        texture && rux::TextureDesc::getPixelFormatChannelCount(texture->getDesc().format) == 2;
    rux::Render::setParam1i(RUX_PARAM("uLayerContentLayout"), valueAlpha ? 1 : 0);
}

} // namespace

// Chooses the geometry for a composite whose output and shader the caller has already bound. A
// positional mode that does not generate its own geometry goes to the meshes, sparse or whole;
// everything else becomes quads, either one per covered sector or one for the tile. A positional
// variant that generates its geometry still takes the quad branch, with the depth state below
// applied if it is rasterised in place.
void GraphRender::compositeAuto(const LayerRenderConfig& config) const
{
    // All four conditions must hold. Coverage that is not partial turns sparse drawing off here,
    // so an empty or full coverage ends in a whole-tile draw rather than in the sector loop.
    const bool sparse = !(mConfig.flags & kFlagNoSparse) && config.sparse && config.coverage.partial &&
                        LayerProject::perf[kPerfSparse] != 0;
    const bool positional = (config.projectorMode & kPositionalModes) != 0;
    const bool depth = config.rasterInPlace && LayerProject::perf[kPerfRasterDepth] != 0 && positional;
    if (depth) {
        // The push is matched by the pop at the end of the method under the same flag, so no
        // return may be added between them. The clear sets depth to 1 for this composite, which
        // keeps depth left by an earlier one out of the test.
        rux::Render::pushDepthStencilState(const_cast<rux::DepthStencilState*>(&mDepthTestState));
        rux::Render::clear(0x100, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    // A variant that generates its own geometry reads no mesh: it is drawn as quads.
    if (positional && !config.generateGeometry) {
        if (sparse)
            compositeSparseMeshes(config);
        else
            compositeMeshes(config);
    } else if (sparse) {
        compositeSparseQuads(config);
    } else {
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        compositeQuadSection(config, whole);
    }
    if (depth)
        rux::Render::popDepthStencilState();
}

void GraphRender::compositeQuad(const LayerRenderConfig& config) const
{
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    compositeQuadSection(config, whole);
}

// Draws one quad of two triangles over the given region, where {0, 0, 1, 1} is the whole tile. It
// relies on the shader that is bound on entry and leaves it bound.
void GraphRender::compositeQuadSection(const LayerRenderConfig& config, const float region[4]) const
{
    config.bindShaderParamsNoTransform();
    // This has to follow the configuration's parameters: they bind an identity viewport, which
    // would replace the region if the two calls were swapped.
    bindCompositeViewportRegionParams(region, config);
    bindTextureSamplerParams();
    setMeshDraw(false);
    rux::Render::setVertexLayout(nullptr);
    drawVertices(6);
}

// Walks the mask row by row and sends the covered sectors as quads in batches of up to 16,
// returning the number of draws. With 17 covered sectors it draws 96 vertices, then 6, and returns
// 2; with an empty mask it draws nothing and returns 0. Shader, output and viewport must be bound
// beforehand.
uint32_t GraphRender::doSparseQuadRender(const SparseData_t<16, 16>& coverage) const
{
    setMeshDraw(false);
    rux::Render::setVertexLayout(nullptr);
    float batch[16][4] = {};
    uint32_t count = 0;
    uint32_t draws = 0;
    for (uint32_t row = 0; row < 16; ++row)
        for (uint32_t column = 0; column < 16; ++column) {
            // The mask is stored row by row. Row 2, column 3 is entry 35 and gives the rectangle
            // {0.1875, 0.125, 0.0625, 0.0625}: origin first, then size, in fractions of the tile.
            if (!coverage.mask[row * 16 + column])
                continue;
            float* rect = batch[count % 16];
            rect[0] = float(column) / 16.0f;
            rect[1] = float(row) / 16.0f;
            rect[2] = rect[3] = 1.0f / 16.0f;
            ++count;
            // A full batch is sent at once, because the next covered sector wraps round to slot 0
            // and overwrites it.
            if (count % 16 == 0) {
                rux::Render::setParam4f(RUX_PARAM("uQuads"), &batch[0][0], 16);
                drawVertices(96);
                ++draws;
            }
        }
    // The remainder: slots past count % 16 may still hold rectangles of the previous batch, so
    // both the upload and the vertex count stop before them. A multiple of 16 has already been
    // sent in full and is not drawn twice.
    if (count % 16 != 0) {
        rux::Render::setParam4f(RUX_PARAM("uQuads"), &batch[0][0], count % 16);
        drawVertices(6 * (count % 16));
        ++draws;
    }
    return draws;
}

void GraphRender::compositeSparseQuads(const LayerRenderConfig& config) const
{
    config.bindShaderParamsNoTransform();
    // A zero here means that no sector is covered, so nothing is drawn. The configuration's
    // parameters have been bound by then all the same.
    if (config.coverage.bounds[2] == 0.0f)
        return;
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // compositeAuto comes here with partial coverage; the other branch covers direct callers whose
    // coverage is the full tile, where one quad replaces 256.
    if (config.coverage.partial) {
        bindCompositeViewportRegionParams(whole, config);
        bindTextureSamplerParams();
        doSparseQuadRender(config.coverage);
    } else {
        compositeQuadSection(config, whole);
    }
}

// Binds its own output and shader and draws the whole tile. The coverage argument is unnamed
// because it is not used: passing a partial coverage does not narrow the draw.
void GraphRender::compositeTexture(const Handle& target, const rux::Texture* texture, const LayerRenderConfig& config,
                                   const SparseData_t<16, 16>*) const
{
    setOutput(target, config);
    const SmartReference<ShaderResource> shader = mCompositeLibrary.get(config, true);
    if (!shader || !shader->finalize())
        return;
    rux::Render::setShader(&shader->getShader());
    bindTextureSamplerParams();
    rux::Render::setParamTex(RUX_PARAM("tTexture"), texture);
    bindContentLayout(texture);
    config.bindShaderParamsNoTransform();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bindCompositeViewportRegionParams(whole, config);
    // The caller's vertex layout is kept and put back after the draw, since the quad needs a null
    // layout: its vertices come from the shader alone.
    rux::VertexLayout* layout = rux::Render::getVertexLayout();
    setMeshDraw(false);
    rux::Render::setVertexLayout(nullptr);
    drawVertices(6);
    rux::Render::setVertexLayout(layout);
    rux::Render::setShader(nullptr);
}

void GraphRender::compositeSparseTexture(const Handle& target, const SparseTextureArray& array,
                                         const LayerRenderConfig& config, const SparseData_t<16, 16>* coverage) const
{
    // Both the array texture and its atlas are needed to sample. The test comes before any state
    // is changed, so a failed call leaves the bound output and shader as they were.
    if (!array.getArrayTexture() || !array.getAtlas())
        return;
    // Sector edges fall on texel borders only if both sides are multiples of 16. A 32 texel side
    // has sectors of 2 texels; a 40 texel side would have sectors of 2.5, so such a target is
    // drawn whole.
    const bool sectors = config.sparse && target->width() % 16 == 0 && target->height() % 16 == 0;
    setOutput(target, config);
    // The extra define makes this a different variant from the one compositeTexture gets for the
    // same configuration, as the content is found through the atlas instead of directly.
    LayerShaderLibrary::Permutation permutation(config);
    permutation.extraDefines.emplace_back("SPARSE_TEXTURE_INPUT");
    const SmartReference<ShaderResource> shader = mCompositeLibrary.get(permutation, true);
    if (!shader || !shader->finalize())
        return;
    setCompositeShader(&shader->getShader(), config);
    config.bindShaderParamsNoTransform();
    rux::Render::setParamTex(RUX_PARAM("tTexture"), &array.getArrayTexture()->getTexture());
    bindContentLayout(&array.getArrayTexture()->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tTexAtlas"), &array.getAtlas()->getTexture());
    bindCompositeViewportParams(config);
    setMeshDraw(false);
    rux::Render::setVertexLayout(nullptr);
    if (coverage && sectors && coverage->partial && LayerProject::perf[kPerfSparse])
        doSparseQuadRender(*coverage);
    else
        drawVertices(6);
    rux::Render::setShader(nullptr);
}

void GraphRender::compositeAttachment(const Handle& target, const Handle& source, const LayerRenderConfig& config,
                                      const SparseData_t<16, 16>* coverage) const
{
    compositeTexture(target, source->getTexture(), config, coverage);
}

void GraphRender::compositeColor(const Handle& target, const vec4& color, const LayerRenderConfig& config) const
{
    // A copy is changed, so the caller's configuration keeps its projection and its compute
    // setting. Forcing UV projection means the colour is laid over the tile whatever the layer's
    // projector is.
    LayerRenderConfig uv = config;
    uv.projectorMode = LayerRenderConfig::kProjectorUV;
    // The layer sources have no compute entry point: a compute variant would not
    // compile and the composite would silently draw nothing. Compute composites are
    // drawn, sparse ones as their sector quads.
    const bool sectorQuads = uv.compute && uv.sparse;
    // sectorQuads has already read the compute setting, so this line must stay below it. It must
    // also stay above the library lookup, which picks the variant from this copy.
    uv.compute = false;
    const SmartReference<ShaderResource> shader = mColorLibrary.get(uv, true);
    if (!shader || !shader->finalize())
        return;
    setOutput(target, uv);
    setCompositeShader(&shader->getShader(), uv);
    uv.bindShaderParamsNoTransform();
    // The configuration's parameters bind the identity viewport: the tile's goes after.
    bindCompositeViewportParams(uv);
    const float rgba[4] = {color.x, color.y, color.z, color.w};
    rux::Render::setParam4f(RUX_PARAM("uColor"), rgba);
    rux::Render::setVertexLayout(nullptr);
    if (sectorQuads)
        doSparseQuadRender(uv.coverage);
    else
        // The colour shader's vertices build the rectangles of "uQuads": one quad
        // covers the tile.
        drawVertices(6);
    rux::Render::setShader(nullptr);
}

} // namespace qorv
