#include "effects/EffectFill.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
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

struct EffectFillPayload : RenderPassPayload {
    EffectFillPayload(const LayerRenderConfig& c, GraphRender::Handle o, const vec4& col)
        : config(c), output(std::move(o)), color(col) {}
    LayerRenderConfig config;
    GraphRender::Handle output;
    vec4 color;
};

struct EffectFillMaterialPayload : RenderPassPayload {
    EffectFillMaterialPayload(const LayerRenderConfig& c, GraphRender::Handle o,
                              const MaterialSurface::MaterialPaint& paint, int32_t comp, bool inv)
        : config(c), output(std::move(o)), surface(paint.surface), coverage(paint.color), component(comp),
          invert(inv)
    {
    }
    LayerRenderConfig config;
    GraphRender::Handle output;
    // Held so a paint re-rendered meanwhile cannot free what the pass samples.
    SmartReference<TextureResource> surface;
    SmartReference<TextureResource> coverage;
    int32_t component;
    bool invert;
};

EffectFill::EffectFill()
    : mMaterialChannelLibrary("data/shader/paint/layer/effectbase.vert",
                              "data/shader/paint/layer/effectfillmaterial.frag"),
      mTextureLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectfilltexture.frag")
{
    mSurface.projector.mode = Projector::TriPlanar;
    for (int32_t c = 0; c < kChannelCount; ++c)
        mSurface.setColor(c, LayerProject::getDefaultChannelColor(c, true));
}

uint32_t EffectFill::getType() const { return effectTypeCode("FILL"); }

bool EffectFill::isSolidColor(uint32_t channel) const
{
    if (channel >= uint32_t(kChannelCount) || mSurface.getMaterial().get())
        return false;
    const MaterialSurface::Channel& ch = mSurface.channel(int32_t(channel));
    if (ch.textures.get() || !ch.descriptorText.empty())
        return false;
    const Layer* owner = getOwner();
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
    WriteBlock block("EfFill", serializer);
    block.commit();
    mSurface.write(serializer);
}

void EffectFill::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (serializer.nextBlockIs("EfFill"))
        ReadBlock block("EfFill", serializer);
    if (serializer.nextBlockIs("MatSrf")) {
        mSurface.read(serializer, false);
        mSurface.load();
    }
}

void EffectFill::sceneReadFinalize(uint16_t hint)
{
    Effect::sceneReadFinalize(hint);
    const LayerProject* project = getProject();
    if (const Scene* scene = project && project->owner ? project->owner->scene : nullptr)
        mSurface.resolveMaterial(scene->materials);
}

uint32_t EffectFill::materialChanged(Material* material, bool deleted)
{
    if (!deleted || !material || mSurface.getMaterial().get() != material)
        return 0;
    mSurface.setMaterial(SmartReference<Material>(), true);
    return 0xFFFFFFu;
}

GraphRender::Handle EffectFill::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                          const PaintingTile& tile, uint32_t channel,
                                          const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    if (!isSolidColor(channel)) {
        GraphEffectWork work(channel, tile);
        work.below = input;
        work.stage = stage;
        const MaterialSurface::Channel& ch = mSurface.channel(int32_t(channel));
        switch (mSurface.whatMethod(int32_t(channel))) {
        case MaterialSurface::Channel::Texture: {
            // A UDIM set gives each tile its own texture; a single texture serves every
            // tile. A tile without one is left as it was.
            const TextureResourceSet* set = mSurface.getEnabledTextures(int32_t(channel));
            const TextureResource* texture = nullptr;
            if (set && ch.UDIMTex)
                texture = set->at(tile.tile);
            else if (set && !set->getEntries().empty())
                texture = set->getEntries().front().get();
            if (!texture)
                break;
            if (textureAdjusted(channel) || textureUVPlaced() || texturePositional())
                return setupAdjustedTexture(context, tile, channel, stage, &texture->getTexture());
            return compositeGraphEffectWork(context, work, vec4(1.0f, 1.0f, 1.0f, 1.0f), &texture->getTexture(),
                                            getUID());
        }
        case MaterialSurface::Channel::MaterialValue:
            if (channel == kFillAlbedoChannel) {
                // Albedo with coverage: composited like a texture. (The surface output
                // carries emission where coverage would be, so it cannot be composited
                // as it stands.)
                const MaterialSurface::MaterialPaint* paint = materialPaint(tile);
                if (!paint)
                    break;
                return compositeGraphEffectWork(context, work, vec4(1.0f, 1.0f, 1.0f, 1.0f),
                                                &paint->color->getTexture(), getUID());
            }
            int32_t component;
            bool invert;
            if (materialPaintComponent(channel, component, invert)) {
                const MaterialSurface::MaterialPaint* paint = materialPaint(tile);
                if (!paint)
                    break;
                LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
                config.blendStage = stage;
                config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
                const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
                if (!out)
                    break;
                setPassRender(*out.pass, this, &EffectFill::renderMaterialChannel,
                              SmartReference<EffectFillMaterialPayload>(
                                  new EffectFillMaterialPayload(config, out.result, *paint, component, invert)));
                return out.result;
            }
            reportUndrawable(channel);
            break;
        case MaterialSurface::Channel::SolidMaterial:
            reportUndrawable(channel);
            break;
        case MaterialSurface::Channel::Color:
            // A texture that did not load fills nothing (the surface said so once).
            if (!ch.descriptorText.empty() && !ch.hasTextures())
                break;
            return compositeGraphEffectWork(context, work,
                                            EffectBaseColor::clearColorForComponents(
                                                mSurface.getColor(int32_t(channel)),
                                                context.requestFormat(channel).components < 3 ? 1 : 4),
                                            nullptr, getUID());
        }
        return Effect::setupTile(context, input, tile, channel, stage);
    }
    const ChannelFormat format = context.requestFormat(channel);
    const vec4 color = EffectBaseColor::clearColorForComponents(mSurface.getColor(int32_t(channel)),
                                                                format.components < 3 ? 1 : 4);
    if (input && stage.yieldsOpaque(true)) {
        // The fill covers what lies below completely: clear that attachment in place.
        LayerRenderConfig config(channel, format, tile, getUID());
        SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
        config.registerRenderPassDependencies(*pass);
        pass->addInput(input);
        GraphRender::Handle alias =
            context.mRenderGraph->declareAttachmentAlias(input, getHash(channel, UDIMTile{0, 0}));
        pass->addOutput(alias);
        pass->setExecuteCallback(
            SmartReference<RenderMethod>(new RenderMethodFunction<EffectFill, GraphRender, EffectFillPayload>(
                this, &EffectFill::render)),
            SmartReference<EffectFillPayload>(new EffectFillPayload(config, alias, color)));
        return alias;
    }
    GraphEffectWork work(channel, tile);
    work.below = input;
    work.stage = stage;
    return compositeGraphEffectWork(context, work, color, nullptr, getUID());
}

const MaterialSurface::MaterialPaint* EffectFill::materialPaint(const PaintingTile& tile) const
{
    const uint64_t key =
        Hash(mSurface.getHash(uint32_t(kChannelCount))).mix(tile.width).mix(tile.height).value;
    TileMaterialPaint& entry = mMaterialPaints[tile.tile];
    if (entry.key != key || !entry.paint.color) {
        // A set-up whose paint failed tries again next time.
        entry.key = key;
        if (!mSurface.renderMaterialPaint(tile.width, tile.height, entry.paint))
            return nullptr;
    }
    return &entry.paint;
}

void EffectFill::reportUndrawable(uint32_t channel) const
{
    if (mReportedUndrawable)
        return;
    mReportedUndrawable = true;
    Log::warning("Fill: channel %s cannot be drawn from the material; it is left as it was",
                 getChannelName(int32_t(channel)));
}

bool EffectFill::materialPaintComponent(uint32_t channel, int32_t& component, bool& invert)
{
    invert = false;
    switch (channel) {
    case 3:  // Specular
        component = 1;
        return true;
    case 4:  // Gloss
        component = 0;
        invert = true;
        return true;
    case 5:  // Roughness
        component = 0;
        return true;
    case 7:  // Ambient Occlusion
        component = 2;
        return true;
    case 13:  // Emissive
        component = 3;
        return true;
    default:
        component = -1;
        return false;
    }
}

void EffectFill::renderMaterialChannel(const GraphRender* context, const EffectFillMaterialPayload* payload) const
{
    if (!context || !payload || !payload->surface || !payload->coverage)
        return;
    const LayerRenderConfig& config = payload->config;
    const SmartReference<ShaderResource> shader = mMaterialChannelLibrary.get(config, true);
    if (!shader || !shader->finalize())
        return;
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParamTex(RUX_PARAM("tSurface"), &payload->surface->getTexture());
    rux::Render::setParamTex(RUX_PARAM("tCoverage"), &payload->coverage->getTexture());
    rux::Render::setParam1i(RUX_PARAM("uComponent"), payload->component);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), payload->invert ? 1 : 0);
    context->compositeQuad(config);
    rux::Render::setShader(nullptr);
}

void EffectFill::render(const GraphRender* context, const EffectFillPayload* payload) const
{
    if (!context || !payload)
        return;
    context->renderColor(payload->output, payload->color);
    rux::Render::setOutput(nullptr);
}

} // namespace qorv
