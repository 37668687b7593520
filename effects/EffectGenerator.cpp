#include "effects/EffectGenerator.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/Effect3D.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <string>

namespace qorv {

struct EffectGeneratorPayload : RenderPassPayload {
    EffectGeneratorPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o,
                           SmartReference<TextureResource> m)
        : config(c), input(std::move(i)), output(std::move(o)), map(std::move(m)) {}
    LayerRenderConfig config;
    GraphRender::Handle input;
    GraphRender::Handle output;
    SmartReference<TextureResource> map; // null: no map on the tile
};

namespace {

constexpr uint32_t kGeneratorAO = 0;
constexpr uint32_t kGeneratorCurvature = 1;
constexpr uint32_t kGeneratorThickness = 4;
constexpr uint32_t kGeneratorHeight = 13;

// A uniform named at run time: the processor's name completed by the suffix.
uint64_t generatorParamName(const char* name, const std::string& suffix)
{
    const std::string full = std::string(name) + suffix;
    return rux::hashShaderParamName(full.c_str());
}

} // namespace

EffectGenerator::EffectGenerator(uint32_t inputMap, const char* suffix, const char* fragmentPath,
                                 const char* blockLabel)
    : EffectSimple("data/shader/paint/layer/effectbase.vert", fragmentPath), processor(inputMap, suffix),
      mBlockLabel(blockLabel)
{
    channelMask.set(int32_t(kNormalChannel), false);
    channelMask.set(int32_t(kAnisotropicDirChannel), false);
    gradientMap.init(channelMask);
    pyVars.trackValue("material properties", &gradientMap);
    pyVars.trackValue("intensity", &processor.intensity);
    pyVars.trackValue("invert", &processor.invert);
    pyVars.trackValue("contrast", &processor.contrast);
    pyVars.trackValue("contrast center", &processor.contrastCenter);
    pyVars.trackValue("sharpen", &processor.sharpen);
}

void EffectGenerator::resetDefaults()
{
    processor.resetToDefaults();
    gradientMap.resetDefaults(channelMask);
    projector.resetValues();
    resetOwnDefaults();
}

uint64_t EffectGenerator::getHash(uint32_t channel, const UDIMTile& tile) const
{
    const uint64_t h = EffectSimple::getHash(channel, tile);
    if (LayerProject* project = getProject())
        return processor.getHash(*project, h, tile);
    return processor.getHash(h, tile);
}

void EffectGenerator::write(Serializer& serializer) const
{
    Effect::write(serializer);
    {
        WriteBlock block(mBlockLabel, serializer);
        processor.write(block);
        writeOwnFields(block);
        block.commit();
    }
    gradientMap.write(serializer, channelMask);
}

void EffectGenerator::read(Serializer& serializer)
{
    Effect::read(serializer);
    if (serializer.nextBlockIs(mBlockLabel)) {
        ReadBlock block(mBlockLabel, serializer);
        if (block.found()) {
            processor.read(block);
            readOwnFields(block);
        }
    }
    gradientMap.read(serializer);
}

void EffectGenerator::configureProjection(LayerRenderConfig& config) const
{
    config.projectorMode = dependsOnMesh() ? uint32_t(Projector::Positional) : uint32_t(Projector::UV);
}

void EffectGenerator::bindShaderParams(const LayerRenderConfig& config, uint32_t channel) const
{
    EffectSimple::bindShaderParams(config, channel);
    rux::Render::setParam1f(generatorParamName("uIntensity", processor.suffix), processor.intensity);
    rux::Render::setParam1i(generatorParamName("uInvert", processor.suffix), processor.invert ? 1 : 0);
    rux::Render::setParam1f(generatorParamName("uContrast", processor.suffix), processor.contrast);
    rux::Render::setParam1f(generatorParamName("uContrastCenter", processor.suffix), processor.contrastCenter);
    bindOwnParams();
}

TextureResource* EffectGenerator::inputMapTexture(const UDIMTile& tile) const
{
    LayerProject* project = getProject();
    InputMap* map = project ? project->getInputMap(processor.inputMap, true) : nullptr;
    return map ? map->getValidTexture(tile) : nullptr;
}

GraphRender::Handle EffectGenerator::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config = createConfig(context, channel, stage, tile);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    config.registerRenderPassDependencies(*pass);
    GraphRender::Handle result =
        declareResultAttachment(context, input, *pass, config, getDefaultClearColor(channel), false);
    if (!result)
        return Effect::setupTile(context, input, tile, channel, stage);
    pass->addOutput(result);
    if (input)
        pass->addInput(input);
    pass->setExecuteCallback(
        SmartReference<RenderMethod>(new RenderMethodFunction<EffectGenerator, GraphRender, EffectGeneratorPayload>(
            this, &EffectGenerator::renderGenerator)),
        SmartReference<EffectGeneratorPayload>(new EffectGeneratorPayload(
            config, input, result, SmartReference<TextureResource>(inputMapTexture(tile.tile)))));
    return result;
}

void EffectGenerator::renderGenerator(const GraphRender* context, const EffectGeneratorPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig config = payload->config;
    rux::Shader* shader = payload->map ? getShader(config) : nullptr;
    if (!shader) {
        // No map baked for the tile (or no shader): opaque black, as an unbaked map reads.
        const vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
        if (payload->input)
            context->compositeColor(payload->output, black, config);
        else
            context->renderColor(payload->output, black);
        rux::Render::setOutput(nullptr);
        return;
    }
    context->setOutput(payload->output, config);
    context->setCompositeShader(shader, config);
    bindShaderParams(config, config.channel);
    rux::Render::setParamTex(RUX_PARAM("tGeneratorMap"), &payload->map->getTexture());
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

EffectOcclusion::EffectOcclusion()
    : EffectGenerator(kGeneratorAO, "AO", "data/shader/paint/layer/effectocclusion.frag", "gDIR")
{
    resetDefaults();
}

uint32_t EffectOcclusion::getType() const { return effectTypeCode("gOCC"); }

EffectThickness::EffectThickness()
    : EffectGenerator(kGeneratorThickness, "THICC", "data/shader/paint/layer/effectthickness.frag", "gTHK")
{
    resetDefaults();
}

uint32_t EffectThickness::getType() const { return effectTypeCode("gTHK"); }

EffectHeight::EffectHeight()
    : EffectGenerator(kGeneratorHeight, "HEIGHT", "data/shader/paint/layer/effectheight.frag", "gHEI")
{
    resetDefaults();
}

uint32_t EffectHeight::getType() const { return effectTypeCode("gHEI"); }

EffectCurvature::EffectCurvature()
    : EffectGenerator(kGeneratorCurvature, "CURVE", "data/shader/paint/layer/effectcurvature.frag", "gDIR")
{
    resetDefaults();
    pyVars.trackValue("edge intensity", &edgeIntensity);
    pyVars.trackValue("edge thickness", &edgeThickness);
    pyVars.trackValue("cavity intensity", &cavityIntensity);
    pyVars.trackValue("cavity thickness", &cavityThickness);
}

uint32_t EffectCurvature::getType() const { return effectTypeCode("gCUR"); }

uint64_t EffectCurvature::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(EffectGenerator::getHash(channel, tile));
    return h.mix(edgeIntensity).mix(edgeThickness).mix(cavityIntensity).mix(cavityThickness).value;
}

void EffectCurvature::resetOwnDefaults()
{
    edgeIntensity = cavityIntensity = 1.0f;
    edgeThickness = cavityThickness = 0.0f;
}

void EffectCurvature::writeOwnFields(WriteBlock& block) const
{
    block.write("edgeInt", edgeIntensity);
    block.write("edgeThik", edgeThickness);
    block.write("cavInt", cavityIntensity);
    block.write("cavThik", cavityThickness);
}

void EffectCurvature::readOwnFields(const ReadBlock& block)
{
    block.read("edgeInt", &edgeIntensity);
    block.read("edgeThik", &edgeThickness);
    block.read("cavInt", &cavityIntensity);
    block.read("cavThik", &cavityThickness);
}

void EffectCurvature::bindOwnParams() const
{
    rux::Render::setParam1f(RUX_PARAM("uEdgeIntensity"), edgeIntensity);
    rux::Render::setParam1f(RUX_PARAM("uEdgeThickness"), edgeThickness);
    rux::Render::setParam1f(RUX_PARAM("uCavityIntensity"), cavityIntensity);
    rux::Render::setParam1f(RUX_PARAM("uCavityThickness"), cavityThickness);
}

} // namespace qorv
