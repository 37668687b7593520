#include "effects/EffectBlur.h"

#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/Averager.h"
#include "texproject/GBuffer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>

namespace qorv {

struct EffectBlurPayload : RenderPassPayload {
    EffectBlurPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o, float r)
        : config(c), input(std::move(i)), output(std::move(o)), radius(r)
    {
    }
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
    GraphRender::Handle firstAxis;  // the input blurred along x
    // The input padded across the tile's UV seams, which the blur reads in its place;
    // empty when the tile is not blurred seamlessly.
    GraphRender::Handle padded;
    // With the padded input: the scatter mask (1 on the islands and the skirt texels the
    // padding filled from them, 0 beyond) and a second target that first holds the
    // islands alone, then the mask blurred along x.
    GraphRender::Handle scatterMask, maskWork;
    // From a normalised radius of 8 on, without a scatter mask: two half-size targets the
    // chain runs in (the input halved, blurred along x, then along y) before the last
    // pass scales the result back up.
    GraphRender::Handle half0, half1;
    float radius;
};

namespace {

// Taps within 3 sigma, at most this many a side (wider kernels space them out).
constexpr int32_t kBlurMaxTapsASide = 48;

void bindBlurAxis(float sigma, int32_t dx, int32_t dy, const rux::Texture* source)
{
    const int32_t reach = int32_t(std::ceil(3.0f * sigma));
    const int32_t stride = std::max(1, (reach + kBlurMaxTapsASide - 1) / kBlurMaxTapsASide);
    const int32_t direction[2] = {dx, dy};
    rux::Render::setParam1f(RUX_PARAM("uBlurSigma"), sigma);
    rux::Render::setParam2i(RUX_PARAM("uBlurDirection"), direction, 1);
    rux::Render::setParam1i(RUX_PARAM("uBlurReach"), reach - reach % stride);
    rux::Render::setParam1i(RUX_PARAM("uBlurStride"), stride);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
}

}  // namespace

EffectBlur::EffectBlur()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectblurscatterall2d.frag"),
      mNormalsLibrary("data/shader/paint/layer/effectbase.vert",
                      "data/shader/paint/layer/effectblurscatternormalsall.frag")
{
    projector.resetValues();
    pyVars.trackValue("size", &size);
    pyVars.trackValue("px", &pixelSize);
}

uint32_t EffectBlur::getType() const { return effectTypeCode("BLUR"); }

bool EffectBlur::paddedFor(const GraphRender& context, const UDIMTile& tile) const
{
    // With Seamless off too: the padding only fills texels off the islands, which a
    // plain blur would otherwise pull the background from.
    const LayerProject* project = getProject();
    if (!project || (context.mConfig.flags & GraphRender::kFlagLive))
        return false;
    const GBuffer* gbuffer = project->linkedMeshes.getGBuffer(tile);
    return gbuffer && gbuffer->seamlessAvailable(0);
}

uint64_t EffectBlur::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return Hash(Effect::getHash(channel, tile)).mix(size).mix(seamless).value;
}

void EffectBlur::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfBLUR", serializer);
    block.write("size", size);
    block.write("scatter", seamless);
    block.commit();
}

void EffectBlur::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (!serializer.nextBlockIs("EfBLUR"))
        return;
    ReadBlock block("EfBLUR", serializer);
    if (!block.found())
        return;
    block.read("size", &size);
    block.read("scatter", &seamless);
}

GraphRender::Handle EffectBlur::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                          const PaintingTile& tile, uint32_t channel,
                                          const LayerBlendStage& stage) const
{
    if (!relevant(channel))
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!input)
        return GraphRender::Handle();
    if ((context.mConfig.flags & GraphRender::kFlagThumbnail) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    const EffBlurKernel kernel(tile.width, tile.height, size, EffBlurKernel::Plain2D);
    if (kernel.radius < 1.0f || (input->width() <= 1 && input->height() <= 1))
        return Effect::setupTile(context, input, tile, channel, stage);

    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    GraphRender::Handle output = declareAttachment(context, config);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addInput(input);
    pass->addOutput(output);
    SmartReference<EffectBlurPayload> payload(new EffectBlurPayload(config, input, output, kernel.radius));
    payload->firstAxis = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
    pass->addOutput(payload->firstAxis);
    const bool padded = paddedFor(context, tile.tile);
    const bool masked = padded && seamless;
    if (padded) {
        payload->padded = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
        pass->addOutput(payload->padded);
    }
    if (masked) {
        payload->scatterMask = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
        pass->addOutput(payload->scatterMask);
        payload->maskWork = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
        pass->addOutput(payload->maskWork);
    }
    if (kernel.half && !masked && kernel.workingSize[0] >= 1 && kernel.workingSize[1] >= 1) {
        const ChannelFormat format = context.requestFormat(channel);
        payload->half0 = context.requestAttachment(kernel.workingSize[0], kernel.workingSize[1], format);
        payload->half1 = context.requestAttachment(kernel.workingSize[0], kernel.workingSize[1], format);
        if (payload->half0 && payload->half1) {
            pass->addOutput(payload->half0);
            pass->addOutput(payload->half1);
        } else {
            payload->half0 = payload->half1 = GraphRender::Handle();
        }
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectBlur, GraphRender, EffectBlurPayload>(
            this, masked ? &EffectBlur::renderScatterGraph : &EffectBlur::renderScatter2DGraph)),
        payload);
    return output;
}

bool EffectBlur::padInputGraph(const GraphRender& context, uint32_t channel, const UDIMTile& tile,
                               const GraphRender::Handle& padded, const rux::Texture& source) const
{
    LayerProject* project = getProject();
    if (!project || !padded || !padded->getTexture())
        return false;
    // Texels beyond an island's border take what lies across its seam (or the islands'
    // average colour farther out) instead of the background; without the tile's
    // average buffer the padding is a plain copy.
    rux::Texture* target = const_cast<rux::Texture*>(padded->getTexture());
    const Averager::AverageBuffer* average = project->getAverageBuffer(int32_t(channel), tile);
    context.applyPadding(target, ChannelFormat(target->getDesc()), &source, ChannelFormat(source.getDesc()), tile,
                         average && average->buffer.valid(false) ? &average->buffer : nullptr);
    return true;
}

bool EffectBlur::generateScatterMaskWithPaddedInputGraph(const GraphRender& context, const UDIMTile& tile,
                                                         const GraphRender::Handle& scatterMask,
                                                         const GraphRender::Handle& work) const
{
    if (!scatterMask || !scatterMask->getTexture() || !work || !work->getTexture())
        return false;
    const rux::Buffer* black = mMaskAverage.get();
    if (!black)
        return false;
    // The islands white on black, then padded as the input is: the skirt texels the
    // padding fills from an island count, the islands' average beyond (black) does not.
    context.renderColor(work, vec4(1.0f, 1.0f, 1.0f, 1.0f));
    rux::Texture* islands = const_cast<rux::Texture*>(work->getTexture());
    context.maskTextureToUVArea(islands, tile, vec4(0.0f, 0.0f, 0.0f, 1.0f));
    rux::Texture* mask = const_cast<rux::Texture*>(scatterMask->getTexture());
    context.applyPadding(mask, ChannelFormat(mask->getDesc()), islands, ChannelFormat(islands->getDesc()), tile, black);
    return true;
}

void EffectBlur::renderScatterGraph(const GraphRender* context, const EffectBlurPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    // Padded across the seams first, so the blur reaches over them; the scatter mask
    // keeps what lies beyond the padding's reach (the islands' average) out of it.
    const rux::Texture* source = payload->input->getTexture();
    const UDIMTile& tile = payload->config.tile.tile;
    if (padInputGraph(*context, payload->config.channel, tile, payload->padded, *source)) {
        source = payload->padded->getTexture();
        if (generateScatterMaskWithPaddedInputGraph(*context, tile, payload->scatterMask, payload->maskWork)) {
            renderChain(context, payload, source, true);
            return;
        }
    }
    renderChain(context, payload, source);
}

void EffectBlur::renderScatter2DGraph(const GraphRender* context, const EffectBlurPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->input->getTexture())
        return;
    // Padded across the seams where the tile has seam data (no scatter mask: that is
    // the seamless path's); a tile without it is blurred as it is.
    const rux::Texture* source = payload->input->getTexture();
    if (payload->padded &&
        padInputGraph(*context, payload->config.channel, payload->config.tile.tile, payload->padded, *source))
        source = payload->padded->getTexture();
    renderChain(context, payload, source);
}

bool EffectBlur::renderHalfChain(const GraphRender* context, const EffectBlurPayload* payload,
                                 const rux::Texture* source) const
{
    if (!payload->half0 || !payload->half1 || !payload->half0->getTexture() || !payload->half1->getTexture())
        return false;
    LayerRenderConfig first = payload->config;
    first.blendStage = LayerBlendStage();
    const LayerShaderLibrary& library = libraryFor(payload->config.channel);
    auto shaderOf = [&](const LayerRenderConfig& config, std::initializer_list<const char*> defines) {
        LayerShaderLibrary::Permutation permutation(config);
        for (const char* d : defines)
            permutation.extraDefines.emplace_back(d);
        SmartReference<ShaderResource> shader = library.get(permutation, true);
        return shader && shader->finalize() ? shader : SmartReference<ShaderResource>();
    };
    const SmartReference<ShaderResource> down = shaderOf(first, {"PREPASS", "BLUR_DOWNSAMPLE"});
    const SmartReference<ShaderResource> axis = shaderOf(first, {"PREPASS"});
    const SmartReference<ShaderResource> up = shaderOf(payload->config, {"BLUR_UPSAMPLE"});
    if (!down || !axis || !up)
        return false;
    ++mHalfSizeChains;
    // Texels of the half-size targets are two a side: half the sigma there.
    const float sigma = payload->radius / 4.0f;
    context->setOutput(payload->half0, first);
    context->setCompositeShader(&down->getShader(), first);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), source);
    context->compositeQuad(first);

    context->setOutput(payload->half1, first);
    context->setCompositeShader(&axis->getShader(), first);
    bindBlurAxis(sigma, 1, 0, payload->half0->getTexture());
    context->compositeQuad(first);

    context->setOutput(payload->half0, first);
    context->setCompositeShader(&axis->getShader(), first);
    bindBlurAxis(sigma, 0, 1, payload->half1->getTexture());
    context->compositeQuad(first);

    context->setOutput(payload->output, payload->config);
    context->setCompositeShader(&up->getShader(), payload->config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->half0->getTexture());
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
    return true;
}

void EffectBlur::renderChain(const GraphRender* context, const EffectBlurPayload* payload,
                             const rux::Texture* source, bool masked) const
{
    if (!masked && renderHalfChain(context, payload, source))
        return;
    if (!payload->firstAxis)
        return;
    const float sigma = payload->radius / 2.0f;
    // First axis: written as it is, no blending, no mask.
    LayerRenderConfig first = payload->config;
    first.blendStage = LayerBlendStage();
    LayerShaderLibrary::Permutation prepass(first);
    prepass.extraDefines.emplace_back("PREPASS");
    LayerShaderLibrary::Permutation prepassMasked = prepass;
    prepassMasked.extraDefines.emplace_back("SCATTER_MASK");
    LayerShaderLibrary::Permutation last(payload->config);
    if (masked)
        last.extraDefines.emplace_back("SCATTER_MASK");
    const LayerShaderLibrary& library = libraryFor(payload->config.channel);
    const SmartReference<ShaderResource> firstShader = library.get(masked ? prepassMasked : prepass, true);
    const SmartReference<ShaderResource> secondShader = library.get(last, true);
    if (!firstShader || !firstShader->finalize() || !secondShader || !secondShader->finalize())
        return;
    const rux::Texture* mask = masked ? payload->scatterMask->getTexture() : nullptr;
    const rux::Texture* maskAlongX = masked ? payload->maskWork->getTexture() : nullptr;
    if (masked) {
        // The mask blurred along x (into the work target, free again): the second axis
        // weighs each row's sum by how much of it the mask let through, so the two
        // passes give the 2D mask-weighted mean.
        const SmartReference<ShaderResource> maskShader = mLibrary.get(prepass, true);
        if (!maskShader || !maskShader->finalize())
            return;
        context->setOutput(payload->maskWork, first);
        context->setCompositeShader(&maskShader->getShader(), first);
        bindBlurAxis(sigma, 1, 0, mask);
        context->compositeQuad(first);
    }
    context->setOutput(payload->firstAxis, first);
    context->setCompositeShader(&firstShader->getShader(), first);
    bindBlurAxis(sigma, 1, 0, source);
    if (masked)
        rux::Render::setParamTex(RUX_PARAM("tScatterMask"), mask);
    context->compositeQuad(first);

    context->setOutput(payload->output, payload->config);
    context->setCompositeShader(&secondShader->getShader(), payload->config);
    bindBlurAxis(sigma, 0, 1, payload->firstAxis->getTexture());
    if (masked)
        rux::Render::setParamTex(RUX_PARAM("tScatterMask"), maskAlongX);
    context->compositeQuad(payload->config);
    rux::Render::setShader(nullptr);
}


// ---- Across UDIM tiles ----

// One tile of the all-tile path: its configuration and radius, the layers below, the
// padded input, its scatter mask and a second target that first holds the islands
// alone, then the mask blurred along x (the three empty without seam data), the input
// blurred along x and the result.
// At half size (no tile with seam data, a normalised radius of 8 and up) the two
// half-size targets take the place of the first axis: the input halved, then blurred
// along x, then along y, then scaled back up into the result.
struct BlurTile {
    explicit BlurTile(const LayerRenderConfig& c) : config(c) {}
    LayerRenderConfig config;
    float radius = 0.0f;
    GraphRender::Handle input, padded, scatterMask, maskWork, firstAxis, result;
    GraphRender::Handle half0, half1;
};

// Every tile of a channel blurred in one pass: each axis reads the other tiles through
// the global table.
struct EffectBlurSeamlessPayload : RenderPassPayload {
    std::map<UDIMTile, BlurTile> tiles;
    uint32_t channel = 0;
    uint32_t columns = 0;
    bool half = false;
};

bool EffectBlur::acrossTiles(const GraphRender& context, size_t tiles) const
{
    const LayerProject* project = getProject();
    return seamless && project && tiles >= 2 && project->options.tmode == LayerProject::kTileModeUDIM &&
           !(context.mConfig.flags & (GraphRender::kFlagLive | GraphRender::kFlagThumbnail)) && context.mRenderGraph;
}

void EffectBlur::setupTiles(GraphRender& context, uint32_t channel, const std::vector<GraphEffectWork*>& tiles) const
{
    if (!relevant(channel) || !acrossTiles(context, tiles.size())) {
        Effect::setupTiles(context, channel, tiles);
        return;
    }
    // The grid's columns, at least those of the tiles at hand: every tile needs a slot
    // of its own.
    uint32_t columns = getProject()->getTileColumns();
    for (const GraphEffectWork* item : tiles)
        columns = std::max(columns, uint32_t(std::max(item->tile.tile.u, 0)) + 1u);
    SmartReference<EffectBlurSeamlessPayload> payload(new EffectBlurSeamlessPayload());
    payload->channel = channel;
    payload->columns = columns;
    std::map<UDIMTile, GraphEffectWork*> items;
    std::vector<GraphEffectWork*> alone;
    for (GraphEffectWork* item : tiles) {
        const PaintingTile& tile = item->tile;
        const EffBlurKernel kernel(tile.width, tile.height, size, EffBlurKernel::Plain2D);
        // A tile past the table's slots cannot be read by the others: the whole channel
        // goes tile by tile.
        if (BindlessTextures::slot(tile.tile, columns) < 0) {
            Effect::setupTiles(context, channel, tiles);
            return;
        }
        if (!item->below || kernel.radius < 1.0f || (item->below->width() <= 1 && item->below->height() <= 1)) {
            alone.push_back(item);
            continue;
        }
        LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
        config.blendStage = item->stage;
        config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
        BlurTile entry(config);
        entry.radius = kernel.radius;
        entry.input = item->below;
        if (paddedFor(context, tile.tile))
            for (GraphRender::Handle* made : {&entry.padded, &entry.scatterMask, &entry.maskWork})
                *made = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
        payload->tiles.emplace(tile.tile, entry);
        items[tile.tile] = item;
    }
    // A tile with no other to read is blurred on its own.
    if (payload->tiles.size() < 2) {
        for (const auto& [tile, item] : items)
            alone.push_back(item);
        payload->tiles.clear();
    }
    // Without seam data anywhere the tiles run at half size, as one tile's plain blur
    // does; one tile with a scatter mask keeps them all at full size, so that every
    // neighbour is read at the size of the tile reading it.
    payload->half = !payload->tiles.empty();
    for (const auto& [tile, entry] : payload->tiles) {
        const PaintingTile& painting = items[tile]->tile;
        const EffBlurKernel kernel(painting.width, painting.height, size, EffBlurKernel::Plain2D);
        if (entry.padded || !kernel.half || kernel.workingSize[0] < 1 || kernel.workingSize[1] < 1)
            payload->half = false;
    }
    for (auto& [tile, entry] : payload->tiles) {
        const PaintingTile& painting = items[tile]->tile;
        if (!payload->half) {
            entry.firstAxis = context.requestAttachment(context.requestAttachmentCreateInfo(painting, channel));
            continue;
        }
        const EffBlurKernel kernel(painting.width, painting.height, size, EffBlurKernel::Plain2D);
        const ChannelFormat format = context.requestFormat(channel);
        entry.half0 = context.requestAttachment(kernel.workingSize[0], kernel.workingSize[1], format);
        entry.half1 = context.requestAttachment(kernel.workingSize[0], kernel.workingSize[1], format);
    }
    for (GraphEffectWork* item : alone)
        item->result = setupTile(context, item->below, item->tile, channel, item->stage);
    if (payload->tiles.empty())
        return;
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    for (auto& [tile, entry] : payload->tiles) {
        entry.config.registerRenderPassDependencies(*pass);
        entry.result = declareAttachment(context, entry.config);
        pass->addInput(entry.input);
        for (const GraphRender::Handle* out : {&entry.padded, &entry.scatterMask, &entry.maskWork, &entry.firstAxis,
                                               &entry.half0, &entry.half1, &entry.result})
            if (*out)
                pass->addOutput(*out);
        items[tile]->result = entry.result;
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectBlur, GraphRender, EffectBlurSeamlessPayload>(
            this, &EffectBlur::renderScatterSeamless)),
        payload);
}

void EffectBlur::renderScatterSeamless(const GraphRender* context, const EffectBlurSeamlessPayload* payload) const
{
    if (!context || !payload)
        return;
    if (payload->half) {
        renderAcrossTilesHalf(context, payload);
        return;
    }
    // Each tile's input padded across its seams first, where it has seam data, and its
    // scatter mask made: the taps are weighed by the mask of the tile they fall on.
    BindlessTextures::Desc sources, firstAxes, masks, masksAlongX;
    for (BindlessTextures::Desc* d : {&sources, &firstAxes, &masks, &masksAlongX})
        d->columns = payload->columns;
    rux::Render::pushProfileGroup("Scatter Mask / Padded Src");
    for (const auto& [tile, entry] : payload->tiles) {
        if (!entry.input || !entry.input->getTexture() || !entry.firstAxis || !entry.firstAxis->getTexture())
            continue;
        const rux::Texture* source = entry.input->getTexture();
        if (entry.padded && padInputGraph(*context, payload->channel, tile, entry.padded, *source)) {
            source = entry.padded->getTexture();
            if (generateScatterMaskWithPaddedInputGraph(*context, tile, entry.scatterMask, entry.maskWork)) {
                masks.textures[tile] = entry.scatterMask->getTexture();
                masksAlongX.textures[tile] = entry.maskWork->getTexture();
            }
        }
        sources.textures[tile] = source;
        firstAxes.textures[tile] = entry.firstAxis->getTexture();
    }
    rux::Render::popProfileGroup();
    BindlessTextures maskTable, maskAlongXTable;
    if (!maskTable.build(masks) || !maskAlongXTable.build(masksAlongX))
        return;
    // One draw of one axis of one tile: the textures in the table (the tile's own as
    // tTexture too) into `output`; `mask` the tile's own mask and `maskIndices` every
    // tile's, or null for an unweighed draw. A mask blurs as it is in every channel.
    const auto draw = [&](const UDIMTile& tile, const BlurTile& entry, int32_t axis, BindlessTextures& table,
                          const rux::Texture* texture, const GraphRender::Handle& output, const rux::Texture* mask,
                          BindlessTextures* maskIndices, bool ofMask) {
        LayerRenderConfig config = entry.config;
        if (axis == 0)
            config.blendStage = LayerBlendStage();  // written as it is, no blending, no mask
        LayerShaderLibrary::Permutation permutation(config);
        if (axis == 0)
            permutation.extraDefines.emplace_back("PREPASS");
        permutation.extraDefines.emplace_back("BLUR_ACROSS_TILES");
        if (mask)
            permutation.extraDefines.emplace_back("SCATTER_MASK");
        const LayerShaderLibrary& library = ofMask ? mLibrary : libraryFor(config.channel);
        const SmartReference<ShaderResource> shader = library.get(permutation, true);
        if (!shader || !shader->finalize())
            return;
        context->setOutput(output, config);
        context->setCompositeShader(&shader->getShader(), config);
        bindBlurAxis(entry.radius / 2.0f, axis == 0 ? 1 : 0, axis == 0 ? 0 : 1, texture);
        table.bind(RUX_PARAM("uTextures"), RUX_PARAM("uTexturesSizes"));
        if (mask) {
            rux::Render::setParamTex(RUX_PARAM("tScatterMask"), mask);
            rux::Render::setParam1i(RUX_PARAM("uScatterMasks"), maskIndices->indices.data(), BindlessTextures::kSlots);
        }
        const int32_t at[2] = {tile.u, tile.v};
        rux::Render::setParam2i(RUX_PARAM("uBlurTile"), at);
        rux::Render::setParam1i(RUX_PARAM("uBlurColumns"), int32_t(payload->columns));
        context->compositeQuad(config);
        table.unbind();
    };
    // Along x every tile first, the masks too: the y pass reads the other tiles' x
    // results, so the two axes together are the Gaussian over the neighbours' corners
    // too, and the mask blurred along x weighs each row's sum by how much of it the mask
    // let through, so the two passes give the 2D mask-weighted mean.
    BindlessTextures sourceTable, firstAxisTable;
    if (!sourceTable.build(sources) || !firstAxisTable.build(firstAxes))
        return;
    rux::Render::pushProfileGroup("Pass 0");
    for (const auto& [tile, mask] : masks.textures)
        draw(tile, payload->tiles.at(tile), 0, maskTable, mask, payload->tiles.at(tile).maskWork, nullptr, nullptr,
             true);
    for (const auto& [tile, texture] : sources.textures) {
        const auto own = masks.textures.find(tile);
        draw(tile, payload->tiles.at(tile), 0, sourceTable, texture, payload->tiles.at(tile).firstAxis,
             own != masks.textures.end() ? own->second : nullptr, &maskTable, false);
    }
    rux::Render::popProfileGroup();
    rux::Render::pushProfileGroup("Pass 1");
    for (const auto& [tile, texture] : firstAxes.textures) {
        const auto own = masksAlongX.textures.find(tile);
        draw(tile, payload->tiles.at(tile), 1, firstAxisTable, texture, payload->tiles.at(tile).result,
             own != masksAlongX.textures.end() ? own->second : nullptr, &maskAlongXTable, false);
    }
    rux::Render::popProfileGroup();
    rux::Render::setShader(nullptr);
}

void EffectBlur::renderAcrossTilesHalf(const GraphRender* context, const EffectBlurSeamlessPayload* payload) const
{
    const LayerShaderLibrary& library = libraryFor(payload->channel);
    const auto shaderOf = [&](const LayerRenderConfig& config, std::initializer_list<const char*> defines) {
        LayerShaderLibrary::Permutation permutation(config);
        for (const char* d : defines)
            permutation.extraDefines.emplace_back(d);
        SmartReference<ShaderResource> shader = library.get(permutation, true);
        return shader && shader->finalize() ? shader : SmartReference<ShaderResource>();
    };
    // The halving and the two axes are written as they are, no blending, no mask.
    const auto unblended = [](const BlurTile& entry) {
        LayerRenderConfig config = entry.config;
        config.blendStage = LayerBlendStage();
        return config;
    };
    BindlessTextures::Desc halved, alongX;
    halved.columns = alongX.columns = payload->columns;
    for (const auto& [tile, entry] : payload->tiles) {
        if (!entry.input || !entry.input->getTexture() || !entry.half0 || !entry.half0->getTexture() ||
            !entry.half1 || !entry.half1->getTexture() || !entry.result)
            continue;
        halved.textures[tile] = entry.half0->getTexture();
        alongX.textures[tile] = entry.half1->getTexture();
    }
    BindlessTextures halvedTable, alongXTable;
    if (!halvedTable.build(halved) || !alongXTable.build(alongX))
        return;

    rux::Render::pushProfileGroup("Half Size");
    for (const auto& [tile, texture] : halved.textures) {
        const BlurTile& entry = payload->tiles.at(tile);
        const LayerRenderConfig config = unblended(entry);
        const SmartReference<ShaderResource> down = shaderOf(config, {"PREPASS", "BLUR_DOWNSAMPLE"});
        if (!down)
            return;
        context->setOutput(entry.half0, config);
        context->setCompositeShader(&down->getShader(), config);
        rux::Render::setParamTex(RUX_PARAM("tTexture"), entry.input->getTexture());
        context->compositeQuad(config);
    }
    rux::Render::popProfileGroup();
    // Along x every tile first (reading the neighbours' halved inputs), then along y
    // (reading their x results, so the corners come in too). Texels of the half-size
    // targets are two a side: half the sigma there.
    const auto axis = [&](int32_t dx, int32_t dy, BindlessTextures& table, const BindlessTextures::Desc& sources,
                          GraphRender::Handle BlurTile::*target) {
        for (const auto& [tile, texture] : sources.textures) {
            const BlurTile& entry = payload->tiles.at(tile);
            const LayerRenderConfig config = unblended(entry);
            const SmartReference<ShaderResource> shader = shaderOf(config, {"PREPASS", "BLUR_ACROSS_TILES"});
            if (!shader)
                return false;
            context->setOutput(entry.*target, config);
            context->setCompositeShader(&shader->getShader(), config);
            bindBlurAxis(entry.radius / 4.0f, dx, dy, texture);
            table.bind(RUX_PARAM("uTextures"), RUX_PARAM("uTexturesSizes"));
            const int32_t at[2] = {tile.u, tile.v};
            rux::Render::setParam2i(RUX_PARAM("uBlurTile"), at);
            rux::Render::setParam1i(RUX_PARAM("uBlurColumns"), int32_t(payload->columns));
            context->compositeQuad(config);
            table.unbind();
        }
        return true;
    };
    rux::Render::pushProfileGroup("Pass 0");
    const bool alongXDone = axis(1, 0, halvedTable, halved, &BlurTile::half1);
    rux::Render::popProfileGroup();
    if (!alongXDone)
        return;
    rux::Render::pushProfileGroup("Pass 1");
    const bool alongYDone = axis(0, 1, alongXTable, alongX, &BlurTile::half0);
    rux::Render::popProfileGroup();
    if (!alongYDone)
        return;
    // Scaled back up reading the neighbours' results beyond the edges, so no seam shows
    // where the tiles meet.
    for (const auto& [tile, texture] : halved.textures) {
        const BlurTile& entry = payload->tiles.at(tile);
        const SmartReference<ShaderResource> up = shaderOf(entry.config, {"BLUR_UPSAMPLE", "BLUR_ACROSS_TILES"});
        if (!up)
            return;
        ++mHalfSizeChains;
        context->setOutput(entry.result, entry.config);
        context->setCompositeShader(&up->getShader(), entry.config);
        rux::Render::setParamTex(RUX_PARAM("tTexture"), texture);
        halvedTable.bind(RUX_PARAM("uTextures"), RUX_PARAM("uTexturesSizes"));
        const int32_t at[2] = {tile.u, tile.v};
        rux::Render::setParam2i(RUX_PARAM("uBlurTile"), at);
        rux::Render::setParam1i(RUX_PARAM("uBlurColumns"), int32_t(payload->columns));
        context->compositeQuad(entry.config);
        halvedTable.unbind();
    }
    rux::Render::setShader(nullptr);
}

}  // namespace qorv
