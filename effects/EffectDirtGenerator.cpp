/*
 * Builds a dirt mask for each tile from the mesh's ambient occlusion, curvature and normal maps
 * plus an optional grunge texture, then maps it through gradients and blends it into the layer.
 * The work is split in two: setupTile declares the pass, its scratch targets and its inputs in the
 * render graph, and packs what the drawing needs into a payload, which render uses when the pass
 * runs. Render first draws the raw mask into the scratch, then compositeMask blurs or sharpens it
 * and writes the layer. The settings are members read at draw time, so one that changes the
 * picture also belongs in getHash, and one that is saved belongs in both write and read.
 */
#include "effects/EffectDirtGenerator.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/InputMapPrepass.h"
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

// Carries one tile's targets and maps from setupTile to render. The references keep the maps alive
// until the pass has run.
struct EffectDirtGeneratorPayload : Effect3DPayload {
    using Effect3DPayload::Effect3DPayload;
    GraphRender::Handle scratch;
    // The processor's blur of the scratch (along x, then y), when it blurs.
    GraphRender::Handle blurAcross;
    GraphRender::Handle blurTarget;
    SmartReference<TextureResource> ao;
    SmartReference<TextureResource> curvature;
    // Holds the object-space map when the tile has one, otherwise the other normal map. The two
    // flags below record which maps were found, and both can be set although one texture is bound.
    SmartReference<TextureResource> normal;
    bool hasNormal = false;
    bool hasNormalObject = false;
    // True only when a grunge map is set and enabled at the time the pass is declared.
    bool grungeActive = false;
};

namespace {

// The constructor switches this channel and the next one off in channelMask, so by default the
// dirt does not write them.
constexpr uint32_t kDirtNormalChannel = 1;
constexpr uint32_t kDirtAnisotropicDirChannel = 16;
// The ids from here to kDirtNormalObject are the project's input map numbers, used both to request
// the maps and to fetch them from the stage.
constexpr uint32_t kDirtAO = 0;
constexpr uint32_t kDirtCurvature = 1;
constexpr uint32_t kDirtNormal = 2;
constexpr uint32_t kDirtNormalObject = 3;
// Pi / 180, so 90 degrees become about 1.5708 radians.
constexpr float kDirtDegrees = 0.017453292f;

// A null map binds the black texture, so the sampler has a defined input even when the tile lacks
// that map.
void dirtBindMap(uint64_t name, const TextureResource* map)
{
    rux::Render::setParamTex(name, map ? &map->getTexture() : LayerUtil::getBlackTexture());
}

} // namespace

EffectDirtGenerator::EffectDirtGenerator()
    : mDirtLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectdirtgenerator.frag"),
      mPostLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectpostprocessor.frag")
{
    // The channel mask has to be final before the next steps: gradients.init and resetDefaults
    // both set up the gradients from it.
    channelMask.set(int32_t(kDirtNormalChannel), false);
    channelMask.set(int32_t(kDirtAnisotropicDirChannel), false);
    gradients.init(channelMask);
    resetDefaults();
    // Some script names differ from the members behind them: "brightness" drives intensity and
    // "sharpness" drives the processor's sharpen.
    pyVars.trackValue("brightness", &intensity);
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("sharpness", &processor.sharpen);
    pyVars.trackValue("contrast", &contrast);
    pyVars.trackValue("grunge contrast", &grungeContrast);
    pyVars.trackValue("grunge intensity", &grungeIntensity);
    pyVars.trackValue("grunge scale", &grungeScale);
    pyVars.trackValue("grunge rotation", &grungeRotation);
    pyVars.trackValue("direction contrast", &directionContrast);
    pyVars.trackValue("direction intensity", &directionIntensity);
    pyVars.trackValue("crevice thickness", &creviceThickness);
    pyVars.trackValue("crevice contrast", &creviceContrast);
    pyVars.trackValue("crevice intensity", &creviceIntensity);
    pyVars.trackValue("occlusion contrast", &occlusionContrast);
    pyVars.trackValue("occlusion intensity", &occlusionIntensity);
    // Set after resetDefaults, which resets the projector's values, so that these are the ones in
    // force once the effect is built.
    projector.mode = Projector::TriPlanar;
    projector.triplanarFade = 0.5f;
}

uint32_t EffectDirtGenerator::getType() const { return effectTypeCode("DIRT"); }

// Lists just the grunge map, the one texture the effect holds itself; the other maps come from the
// project.
void EffectDirtGenerator::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    if (grungeMap)
        textures.push_back(grungeMap);
}

// Restores what stasisGather put aside. Both sides have to use the same project and token, or the
// gradients will not find their data.
void EffectDirtGenerator::readFinalize() { gradients.stasisRestore(getProject(), getEffectStasisToken()); }

void EffectDirtGenerator::stasisGather() const { gradients.stasisGather(getProject(), getEffectStasisToken()); }

// Leaves the grunge map, its enabled flag and the triplanar choice as they are.
void EffectDirtGenerator::resetDefaults()
{
    invert = false;
    intensity = contrast = 1.0f;
    // This is a position in kBlendModes, while grungeMode below is the mode itself. They describe
    // one choice, so a change to one needs the matching change to the other.
    mGrungeModeSelection = 2;
    grungeMode = 5;
    grungeInvert = false;
    grungeIntensity = grungeContrast = grungeScale = 1.0f;
    grungeRotation = 0.0f;
    directionMode = 2;
    directionInvert = true;
    directionIntensity = 0.5f;
    directionContrast = 1.0f;
    creviceMode = 2;
    creviceInvert = false;
    creviceIntensity = 0.5f;
    creviceThickness = 0.75f;
    creviceContrast = 1.3f;
    occlusionInvert = true;
    occlusionIntensity = occlusionContrast = 1.0f;
    processor.sharpen = 0.0f;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

// A null texture clears the map.
void EffectDirtGenerator::setGrungeMap(const SmartReference<TextureResource>& texture, bool enabled)
{
    grungeMap = texture;
    if (grungeMap)
        grungeMap->setDebugName("Grunge Map");
    grungeEnabled = enabled;
    // The hash mixes this counter, not the texture, so every call changes the hash, even one that
    // sets the same texture again.
    ++grungeChanges;
}

// Takes a position in the list, not a mode. A position outside the list changes nothing, so the
// selection and the mode stay in step.
void EffectDirtGenerator::onSelectGrungeBlendMode(int32_t position)
{
    if (position < 0 || size_t(position) >= kBlendModes.size())
        return;
    mGrungeModeSelection = position;
    grungeMode = kBlendModes[size_t(position)];
}

// A mode that is not in the list, for instance one read from a file, is drawn as off. The stored
// value itself is not altered.
uint32_t EffectDirtGenerator::shaderBlendMode(uint32_t mode)
{
    return blendListIndex(mode) >= 0 ? mode : kBlendOff;
}

// Returns -1 for a mode that is not in the list; callers test for that before using the result as
// an index.
int32_t EffectDirtGenerator::blendListIndex(uint32_t mode)
{
    const auto* found = std::find(kBlendModes.begin(), kBlendModes.end(), mode);
    return found == kBlendModes.end() ? -1 : int32_t(found - kBlendModes.begin());
}

// Rotates about the centre (0.5, 0.5), moves back, then scales about the origin, so a scale other
// than 1 also moves the centre. With scale 2 and 90 degrees, (1, 0) becomes (0.5, -0.5) from the
// centre, turns to (0.5, 0.5), moves back to (1, 1) and ends at (2, 2).
vec2 EffectDirtGenerator::textureTransform(float scale, float degrees, const vec2& p)
{
    const float a = degrees * kDirtDegrees;
    const float x = p.x - 0.5f, y = p.y - 0.5f;
    return vec2(scale * (std::cos(a) * x - std::sin(a) * y + 0.5f), scale * (std::sin(a) * x + std::cos(a) * y + 0.5f));
}

// Turns the transform into a 2 × 2 matrix and an offset by transforming the origin and the two
// unit points. This works because the transform is affine, and it leaves textureTransform as the
// single place where the formula lives.
void EffectDirtGenerator::bindTextureTransform(uint64_t axesName, uint64_t offsetName, float scale, float degrees)
{
    const vec2 origin = textureTransform(scale, degrees, vec2(0.0f, 0.0f));
    const vec2 ux = textureTransform(scale, degrees, vec2(1.0f, 0.0f));
    const vec2 uy = textureTransform(scale, degrees, vec2(0.0f, 1.0f));
    // Stored row by row: the first two values give the new x, the last two the new y. Scale 2 and
    // 90 degrees give {0, -2, 2, 0} with offset (2, 0), which sends (1, 0) to (2, 2) as above.
    const float axes[4] = {ux.x - origin.x, uy.x - origin.x, ux.y - origin.y, uy.y - origin.y};
    rux::Render::setParam4f(axesName, axes);
    // Passes the address of x for two floats, which relies on y following x directly in vec2.
    rux::Render::setParam2f(offsetName, &origin.x);
}

// Estimates how many texels beyond its own area the processor's filter reads. Negative values blur
// and reach further than positive ones, which sharpen: at 2048 texels, -1 gives 2048 / 256 = 8,
// and +1 gives 2048 * 9 / 4096 = 4.5, cut to 4. The larger of the two sides decides.
uint32_t EffectDirtGenerator::sparsePadding(uint32_t width, uint32_t height) const
{
    const float s = std::fabs(processor.sharpen);
    const float reach = processor.sharpen < 0.0f ? s / 256.0f : s * 9.0f / 4096.0f;
    const float padding = std::max(float(width) * reach, float(height) * reach);
    // A NaN, infinite or huge result becomes 0. The test must come before the cast, because
    // converting a float that does not fit an unsigned integer is undefined in C++.
    return std::isfinite(padding) && padding < 65536.0f ? uint32_t(padding) : 0u;
}

// Two equal hashes stand for the same picture, so a new setting that render uses has to be mixed
// in here, or changing it would go unnoticed.
uint64_t EffectDirtGenerator::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(invert).mix(intensity).mix(contrast).mix(processor.sharpen);
    h.mix(grungeMode).mix(grungeInvert).mix(grungeEnabled).mix(grungeIntensity).mix(grungeContrast);
    h.mix(grungeScale).mix(grungeRotation);
    h.mix(directionMode).mix(directionInvert).mix(directionIntensity).mix(directionContrast);
    h.mix(creviceMode).mix(creviceInvert).mix(creviceIntensity).mix(creviceThickness).mix(creviceContrast);
    h.mix(occlusionInvert).mix(occlusionIntensity).mix(occlusionContrast).mix(triplanarGrunge).mix(grungeChanges);
    if (LayerProject* project = getProject())
        for (uint32_t id : {kDirtNormal, kDirtNormalObject, kDirtCurvature}) {
            const InputMap* map = project->getInputMap(id, false);
            h.mix(map ? map->getTileHash(tile) : uint64_t(0));
        }
    // The gradients take the value so far as their seed, so the result depends on both the
    // settings and this channel's gradient.
    return gradients.getHash(channel, h.value);
}

// The order is the format: base block, "EfDIRT", gradients, grunge texture. The read below takes
// them in the same sequence, so a new part has to be added at the same place in both.
void EffectDirtGenerator::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        // The inner scope ends the block before the gradients write to the same serializer.
        WriteBlock block("EfDIRT", serializer);
        block.write("brite", intensity);
        block.write("briteinv", invert);
        block.write("contrast", contrast);
        block.write("sharp", processor.sharpen);
        block.write("grgmode", grungeMode);
        block.write("grginvrt", grungeInvert);
        block.write("grgenble", grungeEnabled);
        block.write("grgintns", grungeIntensity);
        block.write("grgctrst", grungeContrast);
        block.write("grgscale", grungeScale);
        block.write("grgrot", grungeRotation);
        block.write("dirmode", directionMode);
        block.write("dirinvrt", directionInvert);
        block.write("dirintns", directionIntensity);
        block.write("dirctrst", directionContrast);
        block.write("crvmode", creviceMode);
        block.write("crvinvrt", creviceInvert);
        block.write("crvintns", creviceIntensity);
        block.write("crvthick", creviceThickness);
        block.write("crvctrst", creviceContrast);
        block.write("occinvrt", occlusionInvert);
        block.write("occintns", occlusionIntensity);
        block.write("occctrst", occlusionContrast);
        block.write("trplngrg", triplanarGrunge);
        block.commit();
    }
    gradients.write(serializer, channelMask);
    emulateMatSurfTextureWrite(grungeMap.get(), "GrungSrf", serializer);
}

void EffectDirtGenerator::read(Serializer& serializer)
{
    Effect::read(serializer);
    // Looks ahead without opening the block. If it is not next, the settings, the gradients and
    // the grunge map all keep their present values.
    if (!serializer.nextBlockIs("EfDIRT"))
        return;
    {
        ReadBlock block("EfDIRT", serializer);
        if (!block.found())
            return;
        block.read("brite", &intensity);
        block.read("briteinv", &invert);
        block.read("contrast", &contrast);
        block.read("sharp", &processor.sharpen);
        block.read("grgmode", &grungeMode);
        block.read("grginvrt", &grungeInvert);
        block.read("grgenble", &grungeEnabled);
        block.read("grgintns", &grungeIntensity);
        block.read("grgctrst", &grungeContrast);
        block.read("grgscale", &grungeScale);
        block.read("grgrot", &grungeRotation);
        block.read("dirmode", &directionMode);
        block.read("dirinvrt", &directionInvert);
        block.read("dirintns", &directionIntensity);
        block.read("dirctrst", &directionContrast);
        block.read("crvmode", &creviceMode);
        block.read("crvinvrt", &creviceInvert);
        block.read("crvintns", &creviceIntensity);
        block.read("crvthick", &creviceThickness);
        block.read("crvctrst", &creviceContrast);
        block.read("occinvrt", &occlusionInvert);
        block.read("occintns", &occlusionIntensity);
        block.read("occctrst", &occlusionContrast);
        block.read("trplngrg", &triplanarGrunge);
    }
    gradients.read(serializer);
    // Assigned directly, which keeps the enabled flag just read from the block; setGrungeMap would
    // replace it with its own argument.
    grungeMap = emulateMatSurfTextureRead("GrungSrf", serializer);
    if (grungeMap)
        grungeMap->setDebugName("Grunge Map");
    // The list position is not stored, so it is found again from the mode. For a mode not in the
    // list the position stays as it was, and shaderBlendMode later draws that mode as off.
    const int32_t index = blendListIndex(grungeMode);
    if (index >= 0)
        mGrungeModeSelection = index;
}

// Declares the work for one tile and draws nothing itself. A channel the effect does not touch, a
// context without a graph, or a result that cannot be declared is handed to the base class.
GraphRender::Handle EffectDirtGenerator::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                                   const PaintingTile& tile, uint32_t channel,
                                                   const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    // Applies to the first step, where the grunge may be projected from three sides; compositeMask
    // replaces it with plain texture coordinates.
    config.projectorMode = uint32_t(triplanarGrunge ? Projector::TriPlanar : Projector::UV);
    // The four maps the dirt reads, through the stage (a map missing on the tile leaves
    // its entry empty).
    configureInputs(config);
    LayerProject* project = getProject();
    for (uint32_t id : {kDirtAO, kDirtCurvature, kDirtNormal, kDirtNormalObject})
        if (project)
            config.inputMapStage.add(id, project->getInputMap(id, true), tile.tile);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    // Needs the size of the result, so it comes after declareResultPass, and it has to be set
    // before the payload below takes the config that render will use.
    config.sparsePadding = sparsePadding(out.result->width(), out.result->height());
    GraphRender::Handle scratch = context.requestAttachment(context.requestAttachmentCreateInfo(tile, channel));
    // Makes the scratch an output of the same pass, so the graph knows that this pass writes it.
    out.pass->addOutput(scratch);
    SmartReference<EffectDirtGeneratorPayload> payload(new EffectDirtGeneratorPayload(config, input, out.result, nullptr));
    payload->scratch = scratch;
    // May leave both blur handles empty, in which case compositeMask uses the scratch as it is.
    declareMaskBlur(processor, context, *out.pass, out.result->width(), out.result->height(), payload->blurAcross,
                    payload->blurTarget);
    const InputMapStage& maps = config.inputMapStage;
    payload->ao = SmartReference<TextureResource>(maps.getTexture(kDirtAO));
    payload->curvature = SmartReference<TextureResource>(maps.getTexture(kDirtCurvature));
    TextureResource* object = maps.getTexture(kDirtNormalObject);
    TextureResource* normal = maps.getTexture(kDirtNormal);
    payload->hasNormalObject = object != nullptr;
    payload->hasNormal = normal != nullptr;
    // Object-space normals win when the tile has both kinds.
    payload->normal = SmartReference<TextureResource>(object ? object : normal);
    payload->grungeActive = grungeMap && grungeEnabled;
    // Hands the payload to the graph, which calls render with it when the pass executes.
    setPassRender(*out.pass, this, &EffectDirtGenerator::render, payload);
    return out.result;
}

void EffectDirtGenerator::render(const GraphRender* context, const EffectDirtGeneratorPayload* payload) const
{
    if (!context || !payload || !payload->scratch)
        return;
    // Step one: the raw mask into the scratch, replacing whatever it held.
    LayerRenderConfig mask = payload->config;
    // Works on a copy with a fresh blend stage, because the layer's own blending must be applied
    // once, in step two. The scratch is a target of its own, so in-place raster and compute are
    // switched off for it as well.
    mask.blendStage = LayerBlendStage();
    mask.blendStage.setBlendMode(kBlendModeReplace);
    mask.rasterInPlace = false;
    mask.compute = false;
    const SmartReference<ShaderResource> dirt = mDirtLibrary.get(mask, true);
    // Without a usable shader nothing is drawn, and step two is skipped too, since the scratch
    // would hold no mask.
    if (!dirt || !dirt->finalize())
        return;
    context->renderColor(payload->scratch, vec4(0.0f, 0.0f, 0.0f, 0.0f));
    context->setOutput(payload->scratch, mask);
    context->setCompositeShader(&dirt->getShader(), mask);
    const bool hasCurvature = bool(payload->curvature);
    const bool hasNormals = bool(payload->normal);
    // Without a curvature map or a project the remap is the range 0 to 1. Only the first two
    // components are sent to the shader.
    const vec4 remap = hasCurvature && getProject() ? getProject()->getInputMapParams(kDirtCurvature)
                                                    : vec4(0.0f, 1.0f, 0.0f, 0.0f);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uOcclusionContrast"), occlusionContrast);
    rux::Render::setParam1f(RUX_PARAM("uOcclusionIntensity"), occlusionIntensity);
    rux::Render::setParam1i(RUX_PARAM("uOcclusionInvert"), occlusionInvert ? 1 : 0);
    // A missing curvature map turns the crevice part off, so the black texture bound in its place
    // cannot darken or lighten the mask. The direction and grunge modes below follow the same
    // rule.
    rux::Render::setParam1i(RUX_PARAM("uCreviceMode"), int32_t(hasCurvature ? shaderBlendMode(creviceMode) : kBlendOff));
    rux::Render::setParam2f(RUX_PARAM("uCurvatureRemap"), &remap.x);
    rux::Render::setParam1f(RUX_PARAM("uCreviceContrast"), creviceContrast);
    rux::Render::setParam1f(RUX_PARAM("uCreviceThickness"), creviceThickness);
    rux::Render::setParam1i(RUX_PARAM("uCreviceInvert"), creviceInvert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uCreviceIntensity"), creviceIntensity);
    rux::Render::setParam1f(RUX_PARAM("uDirectionContrast"), directionContrast);
    rux::Render::setParam1i(RUX_PARAM("uDirectionMode"), int32_t(hasNormals ? shaderBlendMode(directionMode) : kBlendOff));
    // The direction is straight up or down along Y: (0, -1, 0) when inverted, which is the
    // default, and (0, 1, 0) otherwise.
    const float direction[3] = {0.0f, directionInvert ? -1.0f : 1.0f, 0.0f};
    rux::Render::setParam3f(RUX_PARAM("uDirection"), direction);
    rux::Render::setParam1f(RUX_PARAM("uDirectionIntensity"), directionIntensity);
    rux::Render::setParam1i(RUX_PARAM("uHasNormal"), payload->hasNormal ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasNormalObject"), payload->hasNormalObject ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasCurvature"), hasCurvature ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasAO"), payload->ao ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uHasGrunge"), payload->grungeActive ? 1 : 0);
    dirtBindMap(RUX_PARAM("tGrunge"), payload->grungeActive ? grungeMap.get() : nullptr);
    rux::Render::setParam1f(RUX_PARAM("uGrungeContrast"), grungeContrast);
    rux::Render::setParam1i(RUX_PARAM("uGrungeInvert"), grungeInvert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uDirtIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uDirtContrast"), contrast);
    rux::Render::setParam1i(RUX_PARAM("uGrungeMode"),
                            int32_t(payload->grungeActive ? shaderBlendMode(grungeMode) : kBlendOff));
    bindTextureTransform(RUX_PARAM("uGrungeAxes"), RUX_PARAM("uGrungeOffset"), grungeScale, grungeRotation);
    rux::Render::setParam1f(RUX_PARAM("uGrungeIntensity"), grungeIntensity);
    dirtBindMap(RUX_PARAM("tDirtAO"), payload->ao.get());
    dirtBindMap(RUX_PARAM("tDirtCurvature"), payload->curvature.get());
    dirtBindMap(RUX_PARAM("tDirtNormal"), payload->normal.get());
    context->compositeAuto(mask);
    // Shader and output are released before step two, which samples the scratch that was the
    // render target until now.
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(nullptr);

    // Step two: the mask, blurred or sharpened, mapped and blended into the layer.
    mBlurredMaskRead = compositeMask(*context, mPostLibrary, processor, gradients, payload->config, payload->output,
                                     payload->scratch, payload->blurAcross, payload->blurTarget);
}

// Works from its arguments alone. Returns true only when a blurred mask was actually drawn; false
// covers both a plain mask and a step that could not run.
bool EffectDirtGenerator::compositeMask(const GraphRender& context, const LayerShaderLibrary& postLibrary,
                                        const InputMapProcessor& processor, const GradientMap& gradients,
                                        const LayerRenderConfig& payloadConfig, const GraphRender::Handle& output,
                                        const GraphRender::Handle& mask, const GraphRender::Handle& blurAcross,
                                        const GraphRender::Handle& blurTarget)
{
    const rux::Texture* source = mask ? mask->getTexture() : nullptr;
    if (!source || !output)
        return false;
    // Stays false when there are no blur targets or when preRender reports no blur, and the
    // binding below then falls back to the unblurred mask.
    bool blurred = false;
    if (blurAcross && blurTarget)
        blurred = processor.preRender(*source, const_cast<rux::Texture*>(blurAcross->getTexture()),
                                      const_cast<rux::Texture*>(blurTarget->getTexture()));
    // The mask covers the tile by its texture coordinates, whatever the first step's
    // projection was.
    LayerRenderConfig config = payloadConfig;
    config.projectorMode = uint32_t(Projector::UV);
    // The lookup goes by the config, so the projector mode has to be changed before it.
    const SmartReference<ShaderResource> post = postLibrary.get(config, true);
    if (!post || !post->finalize())
        return false;
    // The blend stage from the payload is still in this config, so this is where the layer's own
    // blend mode takes effect.
    context.setOutput(output, config);
    context.setCompositeShader(&post->getShader(), config);
    // The texture has to match the blurred flag: blurTarget holds a valid result only if preRender
    // filled it.
    processor.bind(blurred ? blurTarget->getTexture() : source, RUX_PARAM("tMask"), true);
    gradients.bindShaderParams(config.channel);
    context.compositeAuto(config);
    rux::Render::setShader(nullptr);
    return blurred;
}

} // namespace qorv
