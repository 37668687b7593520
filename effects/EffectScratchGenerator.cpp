/*
 * Builds a wear mask from ambient occlusion, curvature and optional scratch and grunge maps, and
 * blends it into a layer through per-channel gradients. setupTile declares the pass for one tile
 * and packs the attachments and maps into a payload; render later draws the raw mask into an
 * intermediate and hands it on to be blurred or sharpened, mapped and blended. Which maps take
 * part is fixed in the payload at setup, while the numeric settings are read from the effect when
 * the pass runs. The hash has to cover the settings that change the picture, and write and read
 * must keep the same sequence of blocks.
 */
#include "effects/EffectScratchGenerator.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectDirtGenerator.h"
#include "effects/InputMapPrepass.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Carries what one tile needs from setupTile to render. The smart references keep the input maps
// alive between the two.
struct EffectScratchGeneratorPayload : Effect3DPayload {
    using Effect3DPayload::Effect3DPayload;
    // Holds the raw mask between the two steps; render does nothing without it.
    GraphRender::Handle intermediate;
    // The processor's blur of the intermediate (along x, then y), when it blurs.
    GraphRender::Handle blurAcross;
    GraphRender::Handle blurTarget;
    // The input maps found for this tile. Either can be empty, and render then passes a black
    // texture and a flag of 0.
    SmartReference<TextureResource> ao;
    SmartReference<TextureResource> curvature;
    // True when the map is set and also enabled, decided once at setup so that the mode, texture
    // and flag bound in render agree.
    bool scratchActive = false;
    bool grungeActive = false;
};

namespace {

constexpr uint32_t kScratchNormalChannel = 1;
constexpr uint32_t kScratchAnisotropicDirChannel = 16;
// These are input map ids, a separate numbering from the channels above: 1 is the curvature map
// here and the Normal channel there.
constexpr uint32_t kScratchAO = 0;
constexpr uint32_t kScratchCurvature = 1;

// A missing map is replaced by black, so the sampler does not keep a texture from an earlier draw.
void scratchBindMap(uint64_t name, const TextureResource* map)
{
    rux::Render::setParamTex(name, map ? &map->getTexture() : LayerUtil::getBlackTexture());
}

} // namespace

EffectScratchGenerator::EffectScratchGenerator()
    : mScratchLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectscratchgenerator.frag"),
      mPostLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectpostprocessor.frag")
{
    // The mask is finished before gradients.init and resetDefaults, as both take it; the two
    // channels switched off here carry directions rather than plain colour or value.
    channelMask.set(int32_t(kScratchNormalChannel), false);
    channelMask.set(int32_t(kScratchAnisotropicDirChannel), false);
    gradients.init(channelMask);
    resetDefaults();
    // The variables are tracked by address, so they must be members that live as long as the
    // effect.
    pyVars.trackValue("grunge intensity", &grungeIntensity);
    pyVars.trackValue("grunge contrast", &grungeContrast);
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("grunge rotation", &grungeRotation);
    pyVars.trackValue("scratch rotation", &scratchRotation);
    // Set after resetDefaults, which resets the projector's values and would otherwise have the
    // last word.
    projector.mode = Projector::TriPlanar;
    projector.triplanarFade = 0.5f;
}

uint32_t EffectScratchGenerator::getType() const { return effectTypeCode("SCRT"); }

// Maps are reported whenever they are set, even when disabled, because a disabled map still
// belongs to the effect and is saved with it.
void EffectScratchGenerator::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    if (grungeMap)
        textures.push_back(grungeMap);
    if (scratchMap)
        textures.push_back(scratchMap);
}

void EffectScratchGenerator::stasisGather() const { gradients.stasisGather(getProject(), getEffectStasisToken()); }

// Covers the numeric settings, modes and gradients. The two maps, their enabled flags and the
// tri-planar flags are left as they are.
void EffectScratchGenerator::resetDefaults()
{
    invert = false;
    intensity = contrast = 1.0f;
    // The selection is a position in the blend list and the mode is the value used for rendering.
    // They are separate fields, so they are always reset as a pair, here and for the grunge map
    // below.
    mScratchModeSelection = 1;
    scratchMode = 2;
    scratchInvert = false;
    scratchIntensity = scratchContrast = scratchScale = 1.0f;
    scratchRotation = 0.0f;
    mGrungeModeSelection = 2;
    grungeMode = 5;
    grungeInvert = false;
    grungeIntensity = grungeContrast = grungeScale = 1.0f;
    grungeRotation = 0.0f;
    occlusionMode = 5;
    occlusionIntensity = occlusionContrast = 1.0f;
    edgeIntensity = 1.0f;
    edgeThickness = 0.0f;
    edgeContrast = 1.3f;
    processor.sharpen = 0.0f;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

// A position outside the list is ignored and leaves both fields unchanged. The negative test comes
// first because the cast to size_t would turn -1 into a very large number.
void EffectScratchGenerator::onSelectScratchBlendMode(int32_t position)
{
    if (position < 0 || size_t(position) >= EffectDirtGenerator::kBlendModes.size())
        return;
    mScratchModeSelection = position;
    scratchMode = EffectDirtGenerator::kBlendModes[size_t(position)];
}

void EffectScratchGenerator::onSelectGrungeBlendMode(int32_t position)
{
    if (position < 0 || size_t(position) >= EffectDirtGenerator::kBlendModes.size())
        return;
    mGrungeModeSelection = position;
    grungeMode = EffectDirtGenerator::kBlendModes[size_t(position)];
}

// An empty reference removes the map. The enabled flag is stored separately, so a map can be kept
// but switched off.
void EffectScratchGenerator::setScratchMap(const SmartReference<TextureResource>& texture, bool enabled)
{
    scratchMap = texture;
    if (scratchMap)
        scratchMap->setDebugName("Scratch Map");
    scratchEnabled = enabled;
    // The hash includes this counter and not the texture itself, so a map change that skipped it
    // would leave old tiles in use. Both maps share the counter; setting the same map again also
    // raises it.
    ++mapChanges;
}

void EffectScratchGenerator::setGrungeMap(const SmartReference<TextureResource>& texture, bool enabled)
{
    grungeMap = texture;
    if (grungeMap)
        grungeMap->setDebugName("Grunge Map");
    grungeEnabled = enabled;
    ++mapChanges;
}

// Gives the extra pixels the post step may read around a sparse region, taken from the larger
// side. At 2048 pixels a sharpen of -1 reaches 2048 / 256 = 8 pixels, and +1 reaches 2048 * 9 /
// 4096 = 4.5, cut to 4.
uint32_t EffectScratchGenerator::sparsePadding(uint32_t width, uint32_t height) const
{
    const float s = std::fabs(processor.sharpen);
    const float reach = processor.sharpen < 0.0f ? s / 256.0f : s * 9.0f / 4096.0f;
    const float padding = std::max(float(width) * reach, float(height) * reach);
    // Converting a float that is NaN or out of range to an integer is undefined, so such values,
    // and anything from 65536 up, give 0 before the cast.
    return std::isfinite(padding) && padding < 65536.0f ? uint32_t(padding) : 0u;
}

// The list selections are left out because the modes they stand for are mixed in.
uint64_t EffectScratchGenerator::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(invert).mix(intensity).mix(contrast).mix(processor.sharpen).mix(triplanarGrunge).mix(triplanarScratch);
    h.mix(scratchMode).mix(scratchInvert).mix(scratchEnabled).mix(scratchIntensity).mix(scratchContrast);
    h.mix(scratchScale).mix(scratchRotation);
    h.mix(grungeMode).mix(grungeInvert).mix(grungeEnabled).mix(grungeIntensity).mix(grungeContrast);
    h.mix(grungeScale).mix(grungeRotation);
    h.mix(occlusionMode).mix(occlusionIntensity).mix(occlusionContrast);
    h.mix(edgeIntensity).mix(edgeThickness).mix(edgeContrast).mix(mapChanges);
    // The baked maps can change without any setting moving, so their tile hashes are mixed in. A
    // missing map counts as 0, which makes the hash change when one appears.
    if (LayerProject* project = getProject())
        for (uint32_t id : {kScratchAO, kScratchCurvature}) {
            const InputMap* map = project->getInputMap(id, false);
            h.mix(map ? map->getTileHash(tile) : uint64_t(0));
        }
    // The gradients come last and take the hash so far as their start, adding what concerns this
    // channel.
    return gradients.getHash(channel, h.value);
}

void EffectScratchGenerator::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        // The inner scope closes the block before the gradients and maps are written after it. The
        // keys are the stored format: a renamed key here needs the same name in read and loses the
        // value from existing files.
        WriteBlock block("EfSCRT", serializer);
        block.write("brite", intensity);
        block.write("briteinv", invert);
        block.write("contrast", contrast);
        block.write("sharp", processor.sharpen);
        block.write("trplngrg", triplanarGrunge);
        block.write("trplnscr", triplanarScratch);
        block.write("sctmode", scratchMode);
        block.write("sctinvrt", scratchInvert);
        block.write("sctenble", scratchEnabled);
        block.write("sctintns", scratchIntensity);
        block.write("sctctrst", scratchContrast);
        block.write("sctscale", scratchScale);
        block.write("sctrot", scratchRotation);
        block.write("grgmode", grungeMode);
        block.write("grginvrt", grungeInvert);
        block.write("grgenble", grungeEnabled);
        block.write("grgintns", grungeIntensity);
        block.write("grgctrst", grungeContrast);
        block.write("grgscale", grungeScale);
        block.write("grgrot", grungeRotation);
        block.write("occmode", occlusionMode);
        block.write("occintns", occlusionIntensity);
        block.write("occctrst", occlusionContrast);
        block.write("edgintns", edgeIntensity);
        block.write("edgthick", edgeThickness);
        block.write("edgctrst", edgeContrast);
        block.commit();
    }
    gradients.write(serializer, channelMask);
    // Both records are written even when a map is empty, scratch before grunge, so the sequence
    // that read follows does not depend on which maps are set.
    emulateMatSurfTextureWrite(scratchMap.get(), "ScrtcSrf", serializer);
    emulateMatSurfTextureWrite(grungeMap.get(), "GrungSrf", serializer);
}

void EffectScratchGenerator::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Without the block the read stops here, so settings, gradients and maps all keep their
    // current values.
    if (!serializer.nextBlockIs("EfSCRT"))
        return;
    {
        ReadBlock block("EfSCRT", serializer);
        if (!block.found())
            return;
        block.read("brite", &intensity);
        block.read("briteinv", &invert);
        block.read("contrast", &contrast);
        block.read("sharp", &processor.sharpen);
        block.read("trplngrg", &triplanarGrunge);
        block.read("trplnscr", &triplanarScratch);
        block.read("sctmode", &scratchMode);
        block.read("sctinvrt", &scratchInvert);
        block.read("sctenble", &scratchEnabled);
        block.read("sctintns", &scratchIntensity);
        block.read("sctctrst", &scratchContrast);
        block.read("sctscale", &scratchScale);
        block.read("sctrot", &scratchRotation);
        block.read("grgmode", &grungeMode);
        block.read("grginvrt", &grungeInvert);
        block.read("grgenble", &grungeEnabled);
        block.read("grgintns", &grungeIntensity);
        block.read("grgctrst", &grungeContrast);
        block.read("grgscale", &grungeScale);
        block.read("grgrot", &grungeRotation);
        block.read("occmode", &occlusionMode);
        block.read("occintns", &occlusionIntensity);
        block.read("occctrst", &occlusionContrast);
        block.read("edgintns", &edgeIntensity);
        block.read("edgthick", &edgeThickness);
        block.read("edgctrst", &edgeContrast);
    }
    // Runs after the block's scope has ended, as the gradients and then the two maps follow it in
    // the stream.
    gradients.read(serializer);
    scratchMap = emulateMatSurfTextureRead("ScrtcSrf", serializer);
    if (scratchMap)
        scratchMap->setDebugName("Scratch Map");
    grungeMap = emulateMatSurfTextureRead("GrungSrf", serializer);
    if (grungeMap)
        grungeMap->setDebugName("Grunge Map");
    // The list position is not stored and is worked out again from the mode. A mode that is not in
    // the list gives a negative index; the mode is then kept as read and the position stays where
    // it was.
    if (EffectDirtGenerator::blendListIndex(scratchMode) >= 0)
        mScratchModeSelection = EffectDirtGenerator::blendListIndex(scratchMode);
    if (EffectDirtGenerator::blendListIndex(grungeMode) >= 0)
        mGrungeModeSelection = EffectDirtGenerator::blendListIndex(grungeMode);
}

GraphRender::Handle EffectScratchGenerator::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                      const PaintingTile& tile, uint32_t channel,
                                                      const LayerBlendStage& stage) const
{
    // A channel this effect does not touch, or a context without a render graph, is left to the
    // base class.
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.projectorMode = uint32_t(projector.mode);
    // The Normal map under a tri-planar projection, then AO and Curvature, through the
    // stage (a map missing on the tile leaves its entry empty).
    configureInputs(config);
    // Without a project neither map is added, and the payload's references for them stay empty.
    LayerProject* project = getProject();
    for (uint32_t id : {kScratchAO, kScratchCurvature})
        if (project)
            config.inputMapStage.add(id, project->getInputMap(id, true), tile.tile);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    // If no result pass could be declared, the tile falls back to the base class as well.
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    // The padding needs the size of the result, so it can be set only after the pass is declared,
    // and it must be set before the payload is built from this config.
    config.sparsePadding = sparsePadding(out.result->width(), out.result->height());
    GraphRender::Handle intermediate = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
    // The same pass writes both the intermediate and the result, so the intermediate has to be
    // declared as an output too.
    out.pass->addOutput(intermediate);
    SmartReference<EffectScratchGeneratorPayload> payload(new EffectScratchGeneratorPayload(config, input, out.result, nullptr));
    payload->intermediate = intermediate;
    // Fills the payload's two blur handles through reference parameters; they stay empty when no
    // blur is needed.
    declareMaskBlur(processor, context, *out.pass, out.result->width(), out.result->height(), payload->blurAcross,
                    payload->blurTarget);
    payload->ao = SmartReference<TextureResource>(config.inputMapStage.getTexture(kScratchAO));
    payload->curvature = SmartReference<TextureResource>(config.inputMapStage.getTexture(kScratchCurvature));
    payload->scratchActive = scratchMap && scratchEnabled;
    payload->grungeActive = grungeMap && grungeEnabled;
    // render is only registered here and runs when the graph executes the pass, which is why it
    // gets everything tied to the tile from the payload.
    setPassRender(*out.pass, this, &EffectScratchGenerator::render, payload);
    return out.result;
}

void EffectScratchGenerator::render(const GraphRender* context, const EffectScratchGeneratorPayload* payload) const
{
    if (!context || !payload || !payload->intermediate)
        return;
    // Step one: the raw mask into the intermediate, replacing whatever it held.
    LayerRenderConfig mask = payload->config;
    // mask is a copy, so the replace mode and the raster settings below apply to step one alone;
    // step two still uses the layer's own blend stage from payload->config.
    mask.blendStage = LayerBlendStage();
    mask.blendStage.setBlendMode(kBlendModeReplace);
    mask.rasterInPlace = false;
    mask.compute = false;
    const SmartReference<ShaderResource> wear = mScratchLibrary.get(mask, true);
    // If the shader is not ready, the function returns before anything is drawn, so no half-made
    // mask reaches the layer.
    if (!wear || !wear->finalize())
        return;
    context->renderColor(payload->intermediate, vec4(0.0f, 0.0f, 0.0f, 0.0f));
    context->setOutput(payload->intermediate, mask);
    context->setCompositeShader(&wear->getShader(), mask);
    // Without a curvature map the remap falls back to 0 and 1, and uHasCurvature tells the shader
    // that the map is absent.
    const bool hasCurvature = bool(payload->curvature);
    const vec4 remap = hasCurvature && getProject() ? getProject()->getInputMapParams(kScratchCurvature)
                                                    : vec4(0.0f, 1.0f, 0.0f, 0.0f);
    rux::Render::setParam1f(RUX_PARAM("uOcclusionContrast"), occlusionContrast);
    // The stored modes are the effect's own values and are translated to the shader's numbering
    // before they are bound.
    rux::Render::setParam1i(RUX_PARAM("uOcclusionMode"), int32_t(EffectDirtGenerator::shaderBlendMode(occlusionMode)));
    rux::Render::setParam1f(RUX_PARAM("uOcclusionIntensity"), occlusionIntensity);
    rux::Render::setParam1f(RUX_PARAM("uEdgeContrast"), edgeContrast);
    scratchBindMap(RUX_PARAM("tScratch"), payload->scratchActive ? scratchMap.get() : nullptr);
    rux::Render::setParam1f(RUX_PARAM("uScratchContrast"), scratchContrast);
    rux::Render::setParam1i(RUX_PARAM("uScratchInvert"), scratchInvert ? 1 : 0);
    scratchBindMap(RUX_PARAM("tGrunge"), payload->grungeActive ? grungeMap.get() : nullptr);
    rux::Render::setParam1f(RUX_PARAM("uGrungeContrast"), grungeContrast);
    rux::Render::setParam1i(RUX_PARAM("uGrungeInvert"), grungeInvert ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uWearIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uWearContrast"), contrast);
    // An inactive map gets black as its texture and also kBlendOff as its mode, so that the black
    // is not blended into the mask. The grunge map is handled the same way below.
    rux::Render::setParam1i(RUX_PARAM("uScratchMode"), int32_t(payload->scratchActive
                                                                    ? EffectDirtGenerator::shaderBlendMode(scratchMode)
                                                                    : EffectDirtGenerator::kBlendOff));
    EffectDirtGenerator::bindTextureTransform(RUX_PARAM("uScratchAxes"), RUX_PARAM("uScratchOffset"), scratchScale,
                                              scratchRotation);
    rux::Render::setParam1i(RUX_PARAM("uGrungeMode"), int32_t(payload->grungeActive
                                                                   ? EffectDirtGenerator::shaderBlendMode(grungeMode)
                                                                   : EffectDirtGenerator::kBlendOff));
    EffectDirtGenerator::bindTextureTransform(RUX_PARAM("uGrungeAxes"), RUX_PARAM("uGrungeOffset"), grungeScale,
                                              grungeRotation);
    rux::Render::setParam1f(RUX_PARAM("uEdgeThickness"), edgeThickness);
    rux::Render::setParam1f(RUX_PARAM("uEdgeIntensity"), edgeIntensity);
    rux::Render::setParam1i(RUX_PARAM("uHasScratch"), payload->scratchActive ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasGrunge"), payload->grungeActive ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uScratchIntensity"), scratchIntensity);
    rux::Render::setParam1f(RUX_PARAM("uGrungeIntensity"), grungeIntensity);
    // Passes two floats starting at x, so only the first two components of the remap reach the
    // shader.
    rux::Render::setParam2f(RUX_PARAM("uCurvatureRemap"), &remap.x);
    rux::Render::setParam1i(RUX_PARAM("uHasCurvature"), hasCurvature ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasAO"), payload->ao ? 1 : 0);
    scratchBindMap(RUX_PARAM("tWearAO"), payload->ao.get());
    scratchBindMap(RUX_PARAM("tWearCurvature"), payload->curvature.get());
    context->compositeAuto(mask);
    rux::Render::setShader(nullptr);
    // Shader and output are released before step two, because the intermediate is about to be read
    // as a texture and must not still be bound as the render target.
    rux::Render::setOutput(nullptr);

    // Step two: the mask, blurred or sharpened, mapped and blended into the layer.
    mBlurredMaskRead =
        EffectDirtGenerator::compositeMask(*context, mPostLibrary, processor, gradients, payload->config,
                                           payload->output, payload->intermediate, payload->blurAcross,
                                           payload->blurTarget);
}

} // namespace qorv
