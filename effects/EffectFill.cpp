/*
 * Chooses, for each channel and tile, the cheapest way to turn the surface's settings into pixels.
 * setupTile() makes that choice while the graph is being built and declares the passes; render()
 * later carries out the in-place clear from a payload prepared then. Cases that have nothing to
 * draw fall through to the base class's setupTile(). Whatever affects that choice or its pixels
 * must also reach getHash(), or a tile may keep an outdated result. After loading, read() restores
 * the surface first and sceneReadFinalize() then connects its material.
 */
#include "effects/EffectFill.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "effects/SurfaceFillPass.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphEffect.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/LayerRenderConfig.h"

namespace qorv {

// Holds the resolved colour and the output handle by value, because the pass callback runs after
// setupTile() has returned and its locals are gone.
struct EffectFillPayload : RenderPassPayload {
    EffectFillPayload(const LayerRenderConfig& c, GraphRender::Handle o, const vec4& col)
        : config(c), output(std::move(o)), color(col) {}
    LayerRenderConfig config;
    GraphRender::Handle output;
    vec4 color;
};

EffectFill::EffectFill()
    : mTextureLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectfilltexture.frag")
{
    mSurface.projector.mode = Projector::TriPlanar;
    for (int32_t c = 0; c < kChannelCount; ++c)
        mSurface.setColor(c, LayerProject::getDefaultChannelColor(c, true));
}

uint32_t EffectFill::getType() const { return effectTypeCode("FILL"); }

// Selects the branch in setupTile(). The range test comes first because the channel is used as an
// index right after it.
bool EffectFill::isSolidColor(uint32_t channel) const
{
    if (channel >= uint32_t(kChannelCount) || mSurface.getMaterial().get())
        return false;
    const MaterialSurface::Channel& ch = mSurface.channel(int32_t(channel));
    // A descriptor without a loaded texture also counts as textured. Such a channel then reaches
    // the Color case of setupTile(), which draws nothing, instead of being painted with the plain
    // colour.
    if (ch.textures.get() || !ch.descriptorText.empty())
        return false;
    const Layer* owner = getOwner();
    // A layer without an owner or a parent counts as being outside a carve group.
    return !(owner && owner->parent && owner->parent->isCarveGroup());
}

uint64_t EffectFill::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect::getHash(channel, tile));
    h.mix(mSurface.getHash(channel));
    // A tri-planar texture tilted by the Normal map changes with that map.
    if (textureNormalInfluence(tile) > 0.0f)
        if (const InputMap* normal = getProject()->getInputMap(kFillNormalMap, true))
            h.mix(normal->getTileHash(tile));
    return h.value;
}

void EffectFill::write(Serializer& serializer) const
{
    Effect::write(serializer);
    // The block has no fields; it only marks the place that read() steps over before the surface's
    // own blocks.
    WriteBlock block("EfFill", serializer);
    block.commit();
    mSurface.write(serializer);
}

void EffectFill::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Must be consumed before the test for "MatSrf", which looks only at the next block in the
    // stream.
    if (serializer.nextBlockIs("EfFill"))
        ReadBlock block("EfFill", serializer);
    if (serializer.nextBlockIs("MatSrf")) {
        mSurface.read(serializer, false);
        // Loading follows reading, since it works from the settings just read. Without a surface
        // block neither happens, and the textures already held stay.
        mSurface.load();
    }
}

void EffectFill::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    // Empty entries of a set are skipped. A texture used by two channels is listed twice, so
    // callers that need unique entries must filter them.
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = mSurface.getTextures(c))
            for (const SmartReference<TextureResource>& t : set->getEntries())
                if (t)
                    textures.push_back(t);
}

void EffectFill::collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool) const
{
    if (const SmartReference<Material>& material = mSurface.getMaterial())
        materials.push_back(material);
}

void EffectFill::sceneReadFinalize(uint16_t hint)
{
    Effect::sceneReadFinalize(hint);
    const LayerProject* project = getProject();
    // Any missing link from project to scene leaves the material unresolved and does not count as
    // an error.
    if (const Scene* scene = project && project->owner ? project->owner->scene : nullptr)
        mSurface.resolveMaterial(scene->materials);
}

uint32_t EffectFill::materialChanged(Material* material, bool deleted)
{
    // The null test matters: a surface without a material holds null too, so a null argument would
    // otherwise match it. Returning 0 reports that no channel changed.
    if (!deleted || !material || mSurface.getMaterial().get() != material)
        return 0;
    mSurface.setMaterial(SmartReference<Material>(), true);
    return 0xFFFFFFu;
}

GraphRender::Handle EffectFill::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                          const PaintingTile& tile, uint32_t channel,
                                          const LayerBlendStage& stage) const
{
    // Passes can only be declared on a render graph, so without one, or for a channel the layer
    // does not write, the base class decides.
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!isSolidColor(channel)) {
        GraphEffectWork work(channel, tile);
        work.below = input;
        work.stage = stage;
        const MaterialSurface::Channel& ch = mSurface.channel(int32_t(channel));
        // A case either returns its result or breaks to the shared fallback below the switch, so a
        // new case must do one of the two.
        switch (mSurface.whatMethod(int32_t(channel))) {
        case MaterialSurface::Channel::Texture: {
            // A UDIM set gives each tile its own texture; a single texture serves every
            // tile. A tile without one is left as it was.
            const TextureResourceSet* set = mSurface.getEnabledTextures(int32_t(channel));
            const TextureResource* texture = nullptr;
            // Looks up by tile number, and the result may be null; that tile then takes the
            // fallback while other tiles of the set are still drawn.
            if (set && ch.UDIMTex)
                texture = set->at(tile.tile);
            else if (set && !set->getEntries().empty())
                texture = set->getEntries().front().get();
            if (!texture)
                break;
            // A texture of another size than the tile lies larger or smaller than its
            // texels: the placed pass reads it filtered, where the plain composite would
            // take the texel under each pixel (steps between magnified texels).
            const bool resized = texture->getDesc().width != tile.width || texture->getDesc().height != tile.height;
            // For example, a 1024 by 1024 texture on a 2048 by 2048 tile spreads each texel over 2
            // by 2 pixels, so it takes the filtered pass. At equal size, with no adjustment or
            // placement, it is composited directly below.
            if (textureAdjusted(channel) || textureUVPlaced() || texturePositional() || resized)
                return setupAdjustedTexture(context, tile, channel, stage, &texture->getTexture());
            return compositeGraphEffectWork(context, work, vec4(1.0f, 1.0f, 1.0f, 1.0f), &texture->getTexture(),
                                            getUID());
        }
        case MaterialSurface::Channel::MaterialValue:
        case MaterialSurface::Channel::SolidMaterial:
            // A null handle means that no pass was declared, so the tile goes to the fallback.
            if (const GraphRender::Handle filled = setupSurfaceFill(context, input, tile, channel, stage))
                return filled;
            break;
        case MaterialSurface::Channel::Color:
            // A texture that did not load fills nothing (the surface said so once).
            if (!ch.descriptorText.empty() && !ch.hasTextures())
                break;
            return compositeGraphEffectWork(context, work,
                                            EffectBaseColor::clearColorForComponents(
                                                mSurface.getFilledColor(int32_t(channel)),
                                                context.requestFormat(channel).components < 3 ? 1 : 4),
                                            nullptr, getUID());
        }
        return Effect::setupTile(context, input, tile, channel, stage);
    }
    const ChannelFormat format = context.requestFormat(channel);
    // Formats with one or two components ask for a one-component colour, those with three or four
    // for a full one. The Color case above uses the same rule, so the two paths agree.
    const vec4 color = EffectBaseColor::clearColorForComponents(mSurface.getFilledColor(int32_t(channel)),
                                                                format.components < 3 ? 1 : 4);
    // Needs an input as well as an opaque result: without a layer below there is no attachment to
    // clear, and the composite at the end is used.
    if (input && stage.yieldsOpaque(true)) {
        // The fill covers what lies below completely: clear that attachment in place.
        LayerRenderConfig config(channel, format, tile, getUID());
        SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
        config.registerRenderPassDependencies(*pass);
        // The clear uses none of the input's pixels, but naming it as an input makes this pass
        // depend on the one that produced it.
        pass->addInput(input);
        GraphRender::Handle alias =
            context.mRenderGraph->declareAttachmentAlias(input, getHash(channel, UDIMTile{0, 0}));
        pass->addOutput(alias);
        pass->setExecuteCallback(
            SmartReference<RenderMethod>(new RenderMethodFunction<EffectFill, GraphRender, EffectFillPayload>(
                this, &EffectFill::render)),
            SmartReference<EffectFillPayload>(new EffectFillPayload(config, alias, color)));
        // Later layers must build on the alias, not on the input, so that they depend on the
        // clear.
        return alias;
    }
    GraphEffectWork work(channel, tile);
    work.below = input;
    work.stage = stage;
    return compositeGraphEffectWork(context, work, color, nullptr, getUID());
}

GraphRender::Handle EffectFill::setupSurfaceFill(GraphRender& context, const GraphRender::Handle& input,
                                                const PaintingTile& tile, uint32_t channel,
                                                const LayerBlendStage& stage) const
{
    SurfaceFillParams params = getSurfaceFillParams(int32_t(channel), 0, mSurface);
    // The material is laid in the tile's texture space whatever the projector says.
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    // Stage and coverage must be in the config before the two calls below, which both receive it.
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    // Measures a stale material mean now, outside the graph's passes: it waits for the
    // device once, and the pass then only binds.
    mSurface.getAdjustParams(config, params, int32_t(channel));
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    // Nothing of the tile is covered. The empty handle sends setupTile() to its fallback.
    if (!out)
        return GraphRender::Handle();
    // The parameters are moved into the pass, so they must not be used after this call.
    setSurfaceFillRender(*out.pass, mSurface, config, out.result, std::move(params));
    return out.result;
}

// Runs as the callback of the in-place clear only; the other paths declare their own passes. The
// colour was already fitted to the format in setupTile(), so it is used as it is.
void EffectFill::render(const GraphRender* context, const EffectFillPayload* payload) const
{
    if (!context || !payload)
        return;
    context->renderColor(payload->output, payload->color);
    // Unbinds the target, so that later drawing does not land in this attachment by accident.
    rux::Render::setOutput(nullptr);
}

} // namespace qorv
