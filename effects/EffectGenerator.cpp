/*
 * Renders one input map per tile through a shared generator pass and defines the concrete
 * generators built on it. configureInputs registers the map chosen by generatorInputMap in the
 * configuration, setupTile looks it up there, declares an optional blur and the result pass, and
 * leaves a payload that renderGenerator draws from. Derived effects add their values through the
 * own-field hooks for reset, write, read and binding. A value that reaches the shader also has to
 * enter getHash, or an edit to it would leave the hash unchanged. Reading follows the order of
 * writing: base effect, labelled block, gradient map.
 */
#include "effects/EffectGenerator.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/Effect3D.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "scene/History.h"
#include "rux/src/ShaderParam.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cmath>
#include <string>

namespace qorv {

// Carries what setupTile settled on over to renderGenerator. It holds a counted reference to the
// map, so the texture stays alive until the pass has drawn.
struct EffectGenerator::MainPayload : EffectPayload {
    MainPayload(const LayerRenderConfig& c, GraphRender::Handle i, GraphRender::Handle o,
                SmartReference<TextureResource> m)
        : EffectPayload(c, std::move(i), std::move(o)), map(std::move(m)) {}
    SmartReference<TextureResource> map; // null: no map on the tile
    // The prepass's blur of the map, read in its place; null without a prepass.
    GraphRender::Handle blurred;
};

namespace {

constexpr uint32_t kGeneratorAO = 0;
constexpr uint32_t kGeneratorCurvature = 1;
constexpr uint32_t kGeneratorThickness = 4;
constexpr uint32_t kGeneratorHeight = 13;
// Stands for "no map": chooseInputMap returns it, and configureInputs tests for it before asking
// the project for a map.
constexpr uint32_t kGeneratorNoMap = 26;
// Degrees to radians: 90 becomes about 1.5708.
constexpr float kGeneratorDegrees = 0.017453292f;

} // namespace

// The mask has to be final before gradientMap.init takes it, so the two direction-valued channels
// are cleared first. resetDefaults is left to the derived constructors: called from here, the
// virtual resetOwnDefaults would reach the empty base version and not the derived one.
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

// The base hash is handed to the processor as its starting value. EffectCurvature extends this
// result, while EffectDirection bypasses it because it may read either of two maps.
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
        // The inner scope closes this block before the gradient map writes to the same serializer.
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
    // The label is checked before a block is opened, so data without this block goes straight on
    // to the gradient map's read.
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
    // EffectDirection answers true to dependsOnMesh in all cases, so it gets Positional whatever
    // its projector's mode.
    config.projectorMode = dependsOnMesh() ? uint32_t(Projector::Positional) : uint32_t(Projector::UV);
}

void EffectGenerator::bindShaderParams(const LayerRenderConfig& config, uint32_t channel) const
{
    EffectSimple::bindShaderParams(config, channel);
    // The processor's uniforms for the project's map (the pass binds its texture again
    // with the map it settled on); its defaults without a project or map.
    if (LayerProject* project = getProject())
        processor.bind(*project, processor.inputMap, RUX_PARAM("tGeneratorMap"), false);
    else
        processor.bindDefault();
    bindOwnParams();
}

uint32_t EffectGenerator::generatorInputMap(const UDIMTile&) const { return processor.inputMap; }

void EffectGenerator::configureInputs(LayerRenderConfig& config) const
{
    EffectSimple::configureInputs(config);
    // setupTile looks the texture up under the id added here. Both ask generatorInputMap, so an
    // override changes the two together; with different ids the pass would miss its map.
    const uint32_t id = generatorInputMap(config.tile.tile);
    LayerProject* project = getProject();
    if (project && id != kGeneratorNoMap)
        config.inputMapStage.add(id, project->getInputMap(id, true), config.tile.tile);
}

GraphRender::Handle EffectGenerator::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                               const PaintingTile& tile, uint32_t channel,
                                               const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    LayerRenderConfig config = createConfig(context, channel, stage, tile);
    // A null map does not stop the setup: the pass is still declared, and renderGenerator fills it
    // with black.
    SmartReference<TextureResource> map(config.inputMapStage.getTexture(generatorInputMap(tile.tile)));
    // A blur runs first, in a pass of its own that the generator pass waits for; nothing
    // reads it when the generator pass is not declared.
    GraphRender::Handle blurred;
    // The last argument is an output: it stays null unless the processor declares a blur.
    if (map)
        processor.setup(context, tile, channel, generatorInputMap(tile.tile), blurred);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    if (blurred)
        out.pass->addInput(blurred);
    SmartReference<MainPayload> payload(new MainPayload(config, input, out.result, map));
    payload->blurred = blurred;
    setPassRender(*out.pass, this, &EffectGenerator::renderGenerator, payload);
    return out.result;
}

void EffectGenerator::renderGenerator(const GraphRender* context, const MainPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig config = payload->config;
    // The shader is looked up just for tiles with a map, so the one null test below covers both a
    // missing map and a missing shader.
    rux::Shader* shader = payload->map ? getShader(config) : nullptr;
    if (!shader) {
        // No map baked for the tile (or no shader): opaque black, as an unbaked map reads
        // (composited as the channel stores a colour: a grey channel's is value, alpha).
        const vec4 black(0.0f, 0.0f, 0.0f, 1.0f);
        // With an input below, black goes through the layer's compositing; without one it is
        // written straight to the output. An output format of 1 or 2 components asks for the
        // one-component form of the colour, one of 3 or 4 for the four-component form.
        if (payload->input)
            context->compositeColor(
                payload->output,
                EffectBaseColor::clearColorForComponents(black, config.formatStage.outputFormat.components < 3 ? 1 : 4),
                config);
        else
            context->renderColor(payload->output, black);
        rux::Render::setOutput(nullptr);
        return;
    }
    context->setOutput(payload->output, config);
    context->setCompositeShader(shader, config);
    bindShaderParams(config, config.channel);
    const rux::Texture* map = &payload->map->getTexture();
    const rux::Texture* blurred = payload->blurred ? payload->blurred->getTexture() : nullptr;
    // If the blur's texture is not valid at this point, the pass falls back to the unblurred map.
    if (blurred && blurred->valid(false))
        map = blurred;
    // map is the address of an existing texture, so without a blur the comparison with null gives
    // false. Storing false as well lets a later unblurred pass overwrite an earlier true.
    mReadBlurred[config.tile.tile] = map == blurred;
    // Must come after bindShaderParams, which bound the processor's fixed map id. For a direction
    // effect that is map 3, even on a tile where chooseInputMap picked 2.
    processor.bind(map, RUX_PARAM("tGeneratorMap"), false);
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

bool EffectGenerator::readBlurredMap(const UDIMTile& tile) const
{
    // Uses find so that a query adds no entry; a tile with no record answers false.
    const auto found = mReadBlurred.find(tile);
    return found != mReadBlurred.end() && found->second;
}

// Occlusion, thickness and height keep no values of their own: they differ in the constructor
// arguments and names, and the base does the rest.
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

// Mixes the four own values on top of the generator's hash; together they are what
// bindShaderUniforms sends.
uint64_t EffectCurvature::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(EffectGenerator::getHash(channel, tile));
    return h.mix(edgeIntensity).mix(edgeThickness).mix(cavityIntensity).mix(cavityThickness).value;
}

// Repeats the member initialisers in the class, so the two places have to change together.
void EffectCurvature::resetOwnDefaults()
{
    edgeIntensity = cavityIntensity = 1.0f;
    edgeThickness = cavityThickness = 0.0f;
}

// The short keys are part of the stored form. readOwnFields asks for the same strings, so renaming
// one would lose that value from data already written.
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

// Reached through bindOwnParams as the last step of bindShaderParams. The names have to match the
// uniforms declared in the fragment shader.
void EffectCurvature::bindShaderUniforms() const
{
    rux::Render::setParam1f(RUX_PARAM("uEdgeIntensity"), edgeIntensity);
    rux::Render::setParam1f(RUX_PARAM("uEdgeThickness"), edgeThickness);
    rux::Render::setParam1f(RUX_PARAM("uCavityIntensity"), cavityIntensity);
    rux::Render::setParam1f(RUX_PARAM("uCavityThickness"), cavityThickness);
}

EffectDirection::EffectDirection()
    : EffectGenerator(kNormalObjectMap, "DIR", "data/shader/paint/layer/effectdirection.frag", "gDIR")
{
    // The base constructor switched this channel off and set up the ramps without it, so the
    // gradient map is initialised a second time before the reset reads the mask.
    channelMask.set(int32_t(kAnisotropicDirChannel), true);
    gradientMap.init(channelMask);
    resetDefaults();
}

uint32_t EffectDirection::getType() const { return effectTypeCode("gDIR"); }

void EffectDirection::setupCustomDirectionTool()
{
    LayerProject* project = getProject();
    if (!project)
        return;
    // The target gets the address of customRotation, so turning the gizmo changes the member
    // itself and no copy back is needed.
    mDirectionTarget = new ToolTargetDirection(project, &customRotation);
    mDirectionTool = new VPToolDirection(mDirectionTarget.get());
    // Setting the new gizmo to the stored angles is no edit: it names no undo step.
    const std::string pending = History::nextFieldTag;
    mDirectionTool->setUserRotation(customRotation.x, customRotation.y, customRotation.z);
    History::nextFieldTag = pending;
    mDirectionTarget->mLocked = directionType != Custom;
    mDirectionTarget->mEnabled = directionType == Custom;
}

void EffectDirection::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    Effect::placeTools(tools);
    setupCustomDirectionTool();
    // The tool is tested too, because without a project setupCustomDirectionTool makes none.
    if (directionType == Custom && mDirectionTool) {
        tools.insert(tools.begin(), SmartReference<VPTool>(mDirectionTool.get()));
        VPTool::requestTool(VPToolRotationOnly::kType);
    }
}

void EffectDirection::onChangeDirection()
{
    if (mDirectionTool)
        mDirectionTool->setUserRotation(effectiveRotation.x, effectiveRotation.y, effectiveRotation.z);
}

void EffectDirection::resetOwnDefaults()
{
    directionType = UpDown;
    effectiveRotation = customRotation = vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Fixed axes replace just the rotation in use; the custom angles survive, so switching to UpDown
// and back to Custom restores them. An unknown type is still stored in directionType, with the
// rotation left as it was.
void EffectDirection::setDirectionType(int32_t type)
{
    switch (type) {
    case UpDown:
        effectiveRotation = vec4(0.0f, 0.0f, 0.0f, effectiveRotation.w);
        break;
    case LeftRight:
        effectiveRotation = vec4(0.0f, 0.0f, 90.0f, effectiveRotation.w);
        break;
    case FrontBack:
        effectiveRotation = vec4(90.0f, 0.0f, 0.0f, effectiveRotation.w);
        break;
    case Custom:
        effectiveRotation = customRotation;
        break;
    default:
        break;
    }
    // The sign is taken from invert at the time of the call, so a later change of invert shows
    // here after the next call.
    effectiveRotation.w = customRotation.w = processor.invert ? -1.0f : 1.0f;
    directionType = type;
}

// Applies rotations alone, so the result has unit length up to rounding. (0, 0, 90) gives about
// (-1, 0, 0) and (90, 0, 0) about (0, 0, 1). With x and z at 0 the y angle has no effect, since
// the vector then lies on the axis it turns about.
vec3 EffectDirection::directionFromRotation(const vec3& degrees)
{
    const float rx = degrees.x * kGeneratorDegrees, ry = degrees.y * kGeneratorDegrees,
                rz = degrees.z * kGeneratorDegrees;
    // This is the Y axis already turned about Z, written out directly.
    vec3 v(-std::sin(rz), std::cos(rz), 0.0f);
    // The right side is built completely before the assignment, so both terms use the old y and z.
    v = vec3(v.x, v.y * std::cos(rx) - v.z * std::sin(rx), v.y * std::sin(rx) + v.z * std::cos(rx));
    return vec3(v.x * std::cos(ry) + v.z * std::sin(ry), v.y, -v.x * std::sin(ry) + v.z * std::cos(ry));
}

vec3 EffectDirection::directionVector() const
{
    // Custom reads the record the gizmo edits in place; effectiveRotation is a copy from the last
    // setDirectionType and may lag behind it. The sign in w is not applied to the vector.
    const vec4& r = directionType == Custom ? customRotation : effectiveRotation;
    return directionFromRotation(vec3(r.x, r.y, r.z));
}

uint32_t EffectDirection::chooseInputMap(const UDIMTile& tile) const
{
    LayerProject* project = getProject();
    if (!project)
        return kGeneratorNoMap;
    InputMap* normal = project->getInputMap(kNormalMap, true);
    InputMap* object = project->getInputMap(kNormalObjectMap, true);
    // Validity is asked per tile, so neighbouring tiles may read different maps. With both maps
    // valid, the tile reads 2 if the sync flag is set on the tangent-space map and 3 if not.
    if (normal && normal->valid(tile) && normal->hasFlag(kSyncProducedFlag))
        return kNormalMap;
    if (object && object->valid(tile))
        return kNormalObjectMap;
    if (normal && normal->valid(tile))
        return kNormalMap;
    return kGeneratorNoMap;
}

uint64_t EffectDirection::getHash(uint32_t channel, const UDIMTile& tile) const
{
    // Starts from EffectSimple and not from the generator base, whose processor hash would take in
    // just the processor's own map. Both candidates count here, since a change in either can alter
    // what chooseInputMap picks.
    Hash h(EffectSimple::getHash(channel, tile));
    if (LayerProject* project = getProject()) {
        const InputMap* object = project->getInputMap(kNormalObjectMap, false);
        const InputMap* normal = project->getInputMap(kNormalMap, false);
        // A missing map still mixes a 0, which keeps the two maps in fixed positions in the hash.
        h.mix(object ? object->getTileHash(tile) : uint64_t(0));
        h.mix(normal ? normal->getTileHash(tile) : uint64_t(0));
    }
    h = Hash(processor.getHash(h.value, tile));
    h.mix(effectiveRotation.x).mix(effectiveRotation.y).mix(effectiveRotation.z).mix(uint32_t(directionType));
    h.mix(customRotation.x).mix(customRotation.y).mix(customRotation.z);
    return h.value;
}

void EffectDirection::writeOwnFields(WriteBlock& block) const
{
    // Stores the type and the custom angles only. The rotation in use and the signs are worked out
    // again by setDirectionType on reading.
    block.write("dtype", uint32_t(directionType));
    const float dir[3] = {customRotation.x, customRotation.y, customRotation.z};
    block.write("dir", dir, 3);
}

void EffectDirection::readOwnFields(const ReadBlock& block)
{
    // Starts from the current type, so a missing key leaves it as it is.
    uint32_t type = uint32_t(directionType);
    block.read("dtype", &type);
    float dir[3] = {customRotation.x, customRotation.y, customRotation.z};
    if (block.read("dir", dir, 3))
        customRotation = vec4(dir[0], dir[1], dir[2], customRotation.w);
    // Has to come last: Custom copies the customRotation just read, and the signs need
    // processor.invert, which EffectGenerator::read loads before calling this method.
    setDirectionType(int32_t(type));
}

void EffectDirection::bindOwnParams() const
{
    // The angles are turned into a vector here once per bind, so the shader receives a direction
    // and no angles; FrontBack, for example, sends about (0, 0, 1).
    const vec3 d = directionVector();
    const float v[3] = {d.x, d.y, d.z};
    rux::Render::setParam3f(RUX_PARAM("uDirection"), v);
}

} // namespace qorv
