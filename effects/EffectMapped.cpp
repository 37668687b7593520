/*
 * Declares and draws the render-graph passes of an effect whose pattern is a math field, placed by
 * a projector and then coloured for each channel through gradients. setupTile first asks
 * checkMathCache for the field, which may be a stored one, one declared earlier in this frame, or
 * new passes that draw, pad and optionally compress it. Without a cache, the octaves are drawn
 * inside the tile's own pass. The setup methods only declare attachments and passes; the render
 * methods run later from callbacks and work from the payload, so both halves must agree on the
 * octave count and target order.
 */
#include "effects/EffectMapped.h"

#include "image/compression/TextureCompressor.h"
#include "rux/src/Render.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>

namespace qorv {

namespace {

constexpr uint32_t kMappedNormalChannel = 1;
constexpr uint32_t kMappedAnisotropicDirChannel = 16;

} // namespace

EffectMapped::EffectMapped(const char* vertexPath, const char* fragmentPath) : mLibrary(vertexPath, fragmentPath)
{
    projector.mode = Projector::UV;
    // Has to come before gradients.init, which is handed the mask as it stands at that moment.
    channelMask.set(int32_t(kMappedNormalChannel), false);
    gradients.init(channelMask);
}

EffectMapped::~EffectMapped() = default;

// Clears the caches and their hashes together, so that no hash remains for a cache that is gone.
void EffectMapped::cleanUpCaches()
{
    keptCacheA = SmartReference<SmartReferenceObject>();
    keptCacheB = SmartReference<SmartReferenceObject>();
    keptHashA = keptHashB = 0;
}

// Puts the ramps' state and the kept caches into the stasis locker under this effect's token.
// readFinalize takes them out under the same token, so a member added to one must be added to the
// other.
void EffectMapped::stasisGather() const
{
    const uint64_t token = getEffectStasisToken();
    gradients.stasisGather(getProject(), token);
    MathCachePayload kept;
    kept.keptHashA = keptHashA;
    kept.keptHashB = keptHashB;
    kept.keptCacheA = keptCacheA;
    kept.keptCacheB = keptCacheB;
    StasisLocker::store(kept, token);
}

void EffectMapped::readFinalize()
{
    const uint64_t token = getEffectStasisToken();
    gradients.stasisRestore(getProject(), token);
    MathCachePayload kept;
    // When nothing was stored under the token, the members keep what they hold.
    if (StasisLocker::retrieve(kept, token, true)) {
        keptHashA = kept.keptHashA;
        keptHashB = kept.keptHashB;
        keptCacheA = kept.keptCacheA;
        keptCacheB = kept.keptCacheB;
    }
}

// Picks the shader permutation for a config. The flags become defines: one for reading the field
// from a cache, one for writing the bare field, one for a compressed cache. Returns null when the
// shader cannot be had, and the callers test for that.
rux::Shader* EffectMapped::getShader(const LayerRenderConfig& config, bool readCache, bool writeCache,
                                     bool compressedCache) const
{
    LayerShaderLibrary::Permutation permutation(config);
    if (readCache)
        permutation.extraDefines.push_back({"CACHE_READ", ""});
    if (writeCache)
        permutation.extraDefines.push_back({"CACHE_WRITE", ""});
    // Compression matters only to a shader that reads the cache, so the flag has no effect without
    // readCache.
    if (readCache && compressedCache)
        permutation.extraDefines.push_back({"BCJOR_CACHE", ""});
    const SmartReference<ShaderResource> shader = mLibrary.get(permutation, true);
    if (!shader || !shader->finalize())
        return nullptr;
    // A raw pointer into the resource: the local reference ends here, and the caller does not own
    // the shader.
    return &shader->getShader();
}

// False for an effect that has no owner layer, as well as for an owner without that channel.
bool EffectMapped::ownerWritesDirections() const
{
    const Layer* owner = getOwner();
    return owner && owner->channels.has(int32_t(kMappedAnisotropicDirChannel));
}

// Counts below 1 are treated as 1, so the scale is never zero. Mesh-dependent projections shrink
// it: a count of 8 gives 4 for tri-planar, 2 for the other mesh-dependent modes, and 8 for the
// rest.
float EffectMapped::placedScale(int32_t count) const
{
    float s = float(std::max(count, 1));
    if (projector.isMeshDependent())
        s *= projector.mode == Projector::TriPlanar ? 0.5f : 0.25f;
    return s;
}

// Finishes a field's hash with what affects the stored texels beyond the effect's own settings.
// Compression is mixed in so that a compressed and a plain cache do not stand in for each other.
// The mesh and the tile are added only when the field depends on the mesh.
uint64_t EffectMapped::mathHashTail(uint64_t hash, uint8_t compression, const UDIMTile& tile) const
{
    Hash h(hash);
    h.mix(compression);
    if (dependsOnMesh()) {
        const LayerProject* project = getProject();
        // An effect without a project still gets a defined hash, with 0 in place of the mesh hash.
        h.mix(project ? project->linkedMeshes.meshesHash : uint64_t(0));
        h.mix(tile.u).mix(tile.v);
    }
    return h.value;
}

// BC formats store blocks of 4 x 4 texels, so both sides must divide by 4: 1024 x 512 qualifies,
// 1022 x 512 does not.
bool EffectMapped::compressesMathCache(uint32_t width, uint32_t height) const
{
    return LayerProject::perf[kPerfCompressMathCache] != 0 && width % 4 == 0 && height % 4 == 0;
}

// Config for drawing the bare field: channel 0, no backing and replace blending, so what is
// written does not depend on the channel or on the layers below.
LayerRenderConfig EffectMapped::mathConfig(const PaintingTile& tile) const
{
    LayerRenderConfig config(0, ChannelFormat(kPixelFormatRG16, false, false), tile, getUID());
    config.blendStage.setBacking(GraphRender::Handle(), 0);
    config.blendStage.setBlendMode(kBlendModeReplace);
    config.projectorMode = uint32_t(projector.mode);
    placeTransform(config);
    configureInputs(config);
    return config;
}

LayerRenderConfig EffectMapped::tileConfig(GraphRender& context, uint32_t channel, const LayerBlendStage& stage,
                                           const PaintingTile& tile) const
{
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.projectorMode = uint32_t(projector.mode);
    placeTransform(config);
    configureInputs(config);
    // The mask's coverage belongs to the channel's result alone. mathConfig leaves it out, so the
    // field is drawn without it.
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    return config;
}

// Finds or declares the field for a tile. An empty handle is a normal answer and not an error:
// setupTile then draws the octaves directly. The order matters, with stored caches first, then
// this frame's declarations, and new passes last.
GraphRender::Handle EffectMapped::checkMathCache(GraphRender& context, const PaintingTile& tile) const
{
    if (!context.mRenderGraph || LayerProject::perf[kPerfMathCache] == 0 || isMaskDescendant() ||
        (context.mConfig.flags & kNoMathCacheFlags) != 0)
        return GraphRender::Handle();
    // Taken for channel 0 whichever channel is asking, so the channels of a tile share one field.
    const uint64_t key = getKey(0, tile.tile);
    const uint64_t hash = getMathHash(tile.tile);
    if (GraphRender::Handle cached = context.mRenderGraph->getCachedAttachment(key, hash))
        return cached;
    // Another channel of this frame declared the same math already: the graph stores
    // caches only when it builds, so look among this frame's declarations too.
    for (const GraphRender::Handle& declared : context.mRenderGraph->getAttachments())
        if (declared && declared->getCacheMode() == 1 && declared->getKey() == key && declared->getHash() == hash)
            return declared;
    // A live pass may use a cache found above but does not start a new one.
    if (context.mConfig.flags & kLivePassFlag)
        return GraphRender::Handle();

    // A field to be compressed is drawn as RG16 first, and the blocks are made from that;
    // otherwise it is drawn in the cache's own format.
    const bool compress = compressesMathCache(tile.width, tile.height);
    const ChannelFormat format(compress ? kPixelFormatRG16 : mathCacheFormat, false, false);
    GraphRender::Handle target = context.requestAttachment(tile, format);
    ++mMathPassesDeclared;
    // The returned handle may be the second ping-pong target and not the one passed in, so from
    // here on source is used and not target.
    GraphRender::Handle source = setupMathCache(context, tile, target);
    if (!source)
        return GraphRender::Handle();

    SmartReference<PostCachePayload> post(new PostCachePayload);
    post->tile = tile.tile;
    post->source = source;
    post->sourceFormat = format;
    // Padding reads one texture and writes another, so it needs an attachment separate from the
    // source.
    post->padded = context.requestAttachment(tile, format);
    post->paddedFormat = format;
    post->compress = compress;
    if (compress) {
        GraphAttachment::CreateInfo info =
            context.requestAttachmentCreateInfo(tile, ChannelFormat(kPixelFormatBC5, false, false));
        // Blocks are neither drawn nor stored into: the compressor copies them in.
        info.desc.renderTarget = false;
        info.desc.loadStore = false;
        post->compressed = context.requestAttachment(info);
    }
    // One pass pads and compresses, as both happen in the same callback; it therefore lists both
    // attachments as outputs.
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    pass->addInput(source);
    pass->addOutput(post->padded);
    if (post->compressed)
        pass->addOutput(post->compressed);
    GraphRender::Handle result = compress ? post->compressed : post->padded;
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectMapped, GraphRender, PostCachePayload>(
            this, &EffectMapped::postMathCacheRender)),
        SmartReference<PostCachePayload>(post.get()));
    // The key and hash go on the finished attachment, padded or compressed, and not on the raw
    // source. A later lookup therefore finds the version that is ready to be sampled.
    result->cache(key, hash);
    return result;
}

void EffectMapped::postMathCacheRender(const GraphRender* context, const PostCachePayload* payload) const
{
    if (!context || !payload || !payload->source || !payload->padded)
        return;
    auto* padded = const_cast<rux::Texture*>(payload->padded->getTexture());
    const rux::Texture* source = payload->source->getTexture();
    if (!padded || !source)
        return;
    // Padded across the tile's UV seams (where its G-buffer has seam data), so the
    // filtered reads of the cache at an island's border find the math across the seam.
    context->applyPadding(padded, payload->paddedFormat, source, payload->sourceFormat, payload->tile,
                          mMathPaddingAverage.get());
    if (!payload->compress || !payload->compressed)
        return;
    // Made at the first compressed tile and kept for the following ones.
    if (!mCompressor)
        mCompressor = std::make_unique<TextureCompressor>(false, false);
    TextureCompressor::Location destination;
    destination.texture = const_cast<rux::Texture*>(payload->compressed->getTexture());
    TextureCompressor::Location from;
    // Compresses the padded copy and not the source, so the blocks include the texels from across
    // the seams.
    from.texture = padded;
    mCompressor->compressBCJOR(destination, from, -1, -1);
}

// Declares the passes for one channel of a tile. Channels the effect does not handle, and failures
// to get an attachment or shader, go to the base class.
GraphRender::Handle EffectMapped::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                const PaintingTile& tile, uint32_t channel,
                                                const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config = tileConfig(context, channel, stage, tile);
    // The switch is shared by all projects' effects, and compressesMathCache reads it inside
    // checkMathCache. It is saved, turned off for this one call and put back; a return added
    // between these lines would leave it off for everything else.
    const uint8_t compressSwitch = LayerProject::perf[kPerfCompressMathCache];
    if (forbidsCacheCompression())
        LayerProject::perf[kPerfCompressMathCache] = 0;
    GraphRender::Handle cache = checkMathCache(context, tile);
    LayerProject::perf[kPerfCompressMathCache] = compressSwitch;

    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    GraphRender::Handle result =
        declareResultAttachment(context, input, *pass, config, getDefaultClearColor(channel), false);
    // Judged by the format of the attachment actually returned and not by the switch, so the
    // shader matches the texture it will read.
    const bool compressed = cache && cache->getDesc().format == kPixelFormatBC5;
    rux::Shader* shader = getShader(config, bool(cache), false, compressed);
    if (!result || !shader)
        return Effect::setupTile(context, input, tile, channel, stage);
    if (input)
        pass->addInput(input);
    if (cache)
        pass->addInput(cache);
    pass->addOutput(result);
    SmartReference<EffectOctavePayload> payload(new EffectOctavePayload(config, input, result, shader));
    payload->mathCache = cache;
    // Without a cache the inner octaves go through 16-bit attachments of the tile, as a
    // cache's passes do: a channel's own 8-bit format would round every running sum.
    const uint32_t octaves = octaveCount();
    // With a cache, or with a single octave, the final draw is enough and no inner targets are
    // needed.
    if (!cache && octaves > 1) {
        LayerRenderConfig inner = mathConfig(tile);
        rux::Shader* innerShader = getShader(inner, false, true, false);
        if (!innerShader)
            return Effect::setupTile(context, input, tile, channel, stage);
        const ChannelFormat partial(mathCacheFormat, false, false);
        // Two octaves have one inner draw and need one target. From three on, two targets
        // alternate: with five octaves the inner draws write 0, 1, 0, 1 and the fifth goes to the
        // result.
        for (uint32_t i = 0; i < (octaves > 2 ? 2u : 1u); ++i) {
            payload->pingPong[i] = context.requestAttachment(tile, partial);
            if (!payload->pingPong[i])
                return Effect::setupTile(context, input, tile, channel, stage);
            // Temporary, since these are written and read within this pass and nothing after it
            // uses them.
            pass->addTemporary(payload->pingPong[i]);
        }
        payload->innerShader = innerShader;
        payload->innerConfig = inner;
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectMapped, GraphRender, EffectOctavePayload>(
            this, &EffectMapped::render)),
        SmartReference<EffectOctavePayload>(payload.get()));
    // Directions take one more pass, so the handle returned is the smoothed copy and not the drawn
    // result.
    if (channel == kMappedAnisotropicDirChannel)
        return setupFXAA(context, tile, channel, result);
    return result;
}

// Declares a smoothing pass from input to a new attachment. If the graph or the attachment is
// missing it hands the input back, so the chain goes on unsmoothed.
GraphRender::Handle EffectMapped::setupFXAA(GraphRender& context, const PaintingTile& tile, uint32_t channel,
                                            const GraphRender::Handle& input) const
{
    if (!input || !context.mRenderGraph)
        return input;
    const ChannelFormat format = context.requestFormat(channel);
    GraphRender::Handle output = context.requestAttachment(tile, format);
    if (!output)
        return input;
    LayerRenderConfig config(channel, format, tile, getUID());
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    pass->addInput(input);
    pass->addOutput(output);
    // The payload's shader stays null because renderFXAA uses its own, loaded when first needed.
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectMapped, GraphRender, Effect3DPayload>(
            this, &EffectMapped::renderFXAA)),
        SmartReference<Effect3DPayload>(new Effect3DPayload(config, input, output, nullptr)));
    return output;
}

void EffectMapped::renderFXAA(const GraphRender* context, const Effect3DPayload* payload) const
{
    if (!context || !payload || !payload->input || !payload->output || !payload->input->getTexture())
        return;
    if (!fxaaShader)
        fxaaShader = ShaderResource::create("data/shader/paint/layer/effectbase.vert",
                                             "data/shader/paint/layer/fxaa.frag", ShaderResourceDesc());
    if (!fxaaShader || !fxaaShader->finalize())
        return;
    const LayerRenderConfig& config = payload->config;
    context->setOutput(payload->output, config);
    context->setCompositeShader(&fxaaShader->getShader(), config);
    config.bindShaderParamsNoTransform();
    rux::Render::setParamTex(RUX_PARAM("tFxaaInput"), payload->input->getTexture());
    // The tile's size in texels is handed to the shader along with the fixed settings.
    const float size[2] = {float(config.tile.width), float(config.tile.height)};
    rux::Render::setParam2f(RUX_PARAM("uFxaaSize"), size);
    rux::Render::setParam4f(RUX_PARAM("uFxaaParams"), kFxaaParams);
    rux::Render::setParam1i(RUX_PARAM("uFxaaSpan"), kFxaaSpan);
    context->compositeQuad(config);
    rux::Render::setShader(nullptr);
}

// Declares the pass that draws all octaves of the field and returns the attachment holding the
// last one, which need not be the target it was given.
GraphRender::Handle EffectMapped::setupMathCache(GraphRender& context, const PaintingTile& tile,
                                                     const GraphRender::Handle& target) const
{
    if (!target || !context.mRenderGraph)
        return GraphRender::Handle();
    LayerRenderConfig config = mathConfig(tile);
    rux::Shader* shader = getShader(config, false, true, false);
    if (!shader)
        return GraphRender::Handle();
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    pass->addOutput(target);
    SmartReference<EffectOctavePayload> payload(new EffectOctavePayload(config, GraphRender::Handle(), target, shader));
    const uint32_t octaves = octaveCount();
    if (octaves > 1) {
        // The second target keeps the first's format: either may be the one handed back.
        payload->pingPong[0] = context.requestAttachment(tile, ChannelFormat(uint8_t(target->getDesc().format), false, false));
        if (!payload->pingPong[0])
            return GraphRender::Handle();
        // An output and not a temporary, because with an even count this is the attachment the
        // padding pass reads.
        pass->addOutput(payload->pingPong[0]);
    }
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectMapped, GraphRender, EffectOctavePayload>(
            this, &EffectMapped::renderMathCache)),
        SmartReference<EffectOctavePayload>(payload.get()));
    // Must match renderMathCache, where octave k goes to target k % 2. Three octaves end at k = 2
    // in target; four end at k = 3 in pingPong[0].
    return octaves > 1 && octaves % 2 == 0 ? payload->pingPong[0] : target;
}

// Draws a channel's result. The inner octaves go through the temporaries with the inner shader,
// and the last one is drawn with the channel's shader, which also applies the gradients.
void EffectMapped::render(const GraphRender* context, const EffectOctavePayload* payload) const
{
    if (!context || !payload || !payload->shader)
        return;
    // A cache already holds the finished field, so one draw remains whatever the effect's octave
    // count is.
    const uint32_t octaves = payload->mathCache ? 1u : octaveCount();
    const GraphAttachment* previous = nullptr;
    if (octaves > 1) {
        if (!payload->innerShader || !payload->innerConfig || !payload->pingPong[0] ||
            (octaves > 2 && !payload->pingPong[1]))
            return;
        const LayerRenderConfig& inner = *payload->innerConfig;
        // Stops one short of the count, as the last octave belongs to the final draw. With three
        // octaves, k = 0 and 1 run here and k = 2 follows below.
        for (uint32_t k = 0; k + 1 < octaves; ++k) {
            const GraphAttachment* target = payload->pingPong[k % 2].get();
            context->setOutput(payload->pingPong[k % 2], inner);
            context->setCompositeShader(payload->innerShader, inner);
            bindFieldParams(false, false);
            bindPlacementParams(inner);
            bindOctave(k, octaves, previous);
            context->compositeAuto(inner);
            rux::Render::setShader(nullptr);
            // The next octave reads this target while writing the other one, so no draw samples
            // the texture it writes to.
            previous = target;
        }
    }
    const LayerRenderConfig& config = payload->config;
    context->setOutput(payload->output, config);
    context->setCompositeShader(const_cast<rux::Shader*>(payload->shader), config);
    bindFieldParams(true, bool(payload->mathCache));
    bindPlacementParams(config);
    bindMappedParams(config, payload->mathCache.get());
    // With a single draw this is octave 0 of 1: no previous texture, and marked as the final pass.
    bindOctave(octaves - 1, octaves, previous);
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

// Draws the octaves of a cached field, all with the same shader and config, switching between the
// two targets that setupMathCache declared.
void EffectMapped::renderMathCache(const GraphRender* context, const EffectOctavePayload* payload) const
{
    if (!context || !payload || !payload->shader)
        return;
    const uint32_t octaves = octaveCount();
    if (octaves > 1 && !payload->pingPong[0])
        return;
    const LayerRenderConfig& config = payload->config;
    const GraphRender::Handle targets[2] = {payload->output, payload->pingPong[0]};
    for (uint32_t k = 0; k < octaves; ++k) {
        context->setOutput(targets[k % 2], config);
        context->setCompositeShader(const_cast<rux::Shader*>(payload->shader), config);
        bindFieldParams(false, false);
        bindPlacementParams(config);
        // (k + 1) % 2 is the target of the draw before: octave 1 writes target 1 and reads target
        // 0. Octave 0 has nothing to read.
        bindOctave(k, octaves, k > 0 ? targets[(k + 1) % 2].get() : nullptr);
        context->compositeAuto(config);
        rux::Render::setShader(nullptr);
    }
    // Lets go of the last target, which the padding pass reads next as a texture.
    rux::Render::setOutput(nullptr);
}

// Tells the shader which octave it draws, whether it is the last, and where the sum so far is. For
// a count of 4, uFinalPass is 1 at octave 3 and 0 before it.
void EffectMapped::bindOctave(uint32_t octave, uint32_t count, const GraphAttachment* previous) const
{
    rux::Render::setParam1i(RUX_PARAM("uOctave"), int32_t(octave));
    rux::Render::setParam1i(RUX_PARAM("uFinalPass"), octave + 1 >= count ? 1 : 0);
    const rux::Texture* texture = previous ? previous->getTexture() : nullptr;
    // The first octave has no earlier sum, so a white texture is bound to give the sampler
    // something valid.
    rux::Render::setParamTex(RUX_PARAM("tPrevious"), texture ? texture : LayerUtil::getWhiteTexture());
    bindOctaveParams(octave, count);
}

void EffectMapped::bindMappedParams(const LayerRenderConfig& config, const GraphAttachment* mathCache) const
{
    gradients.bindShaderParams(config.channel);
    // Bound only when there is a cache. setupTile picks the reading shader by the same handle, so
    // the define and the texture go together.
    if (mathCache)
        rux::Render::setParamTex(RUX_PARAM("tMathCache"), mathCache->getTexture());
}

} // namespace qorv
