/*
 * Draws a pattern of bricks, grout, bevels and shadows as a projected layer effect, with settings
 * that also go to scripts, files and the hash. setupTile declares a graph pass and stores its
 * configuration in a payload; when the pass runs, render fetches the shader, turns the settings
 * into shader values through derive and blockTilt, and draws. The settings are read at that point,
 * not when the pass is declared. A new setting has to be added to resetDefaults, getHash, write
 * and read as well as render, and write and read must keep the same block order.
 */
#include "effects/EffectTiles.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectBlocks.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {

namespace {

constexpr uint32_t kTilesNormalChannel = 1;
constexpr uint32_t kTilesAnisotropicDirChannel = 16;
// Just under half a brick: a bevel or corner of one half would meet its opposite edge.
constexpr float kTilesHalfLimit = 0.49999f;

// Values from 0.5 up become 0.49999, while 0.3 stays 0.3. NaN fails the comparison and comes back
// unchanged.
float tilesBelowHalf(float v) { return v >= 0.5f ? kTilesHalfLimit : v; }

} // namespace

EffectTiles::EffectTiles()
    : mLibrary("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effecttiles.frag")
{
    // The two bits have to be cleared first: gradients.init and resetDefaults both work from
    // channelMask and would otherwise set up ramps for channels this effect does not write.
    channelMask.set(int32_t(kTilesNormalChannel), false);
    channelMask.set(int32_t(kTilesAnisotropicDirChannel), false);
    gradients.init(channelMask);
    projector.mode = Projector::UV;
    resetDefaults();
    // Each name is bound to a member's address rather than to a copy, so later changes to the
    // setting stay visible under it. Scripts depend on the spelling.
    pyVars.trackValue("tile colors", &tileColors);
    pyVars.trackValue("bevel colors", &bevelColors);
    pyVars.trackValue("grout colors", &groutColors);
    pyVars.trackValue("shadow colors", &shadowColors);
    pyVars.trackValue("gradient", &gradients);
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("tile count", &tileCount);
    pyVars.trackValue("tile offset", &tileOffset);
    pyVars.trackValue("tile width", &tileWidth);
    pyVars.trackValue("tile height", &tileHeight);
    pyVars.trackValue("tile depth", &tileDepth);
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("grout width", &groutWidth);
    pyVars.trackValue("grout x", &groutX);
    pyVars.trackValue("grout y", &groutY);
    pyVars.trackValue("grout depth", &groutDepth);
    pyVars.trackValue("shadow depth", &shadowDepth);
    pyVars.trackValue("shadow width", &shadowWidth);
    pyVars.trackValue("bevel width", &bevelWidth);
    pyVars.trackValue("bevel depth", &bevelDepth);
    pyVars.trackValue("bevel roundness", &bevelRoundness);
    pyVars.trackValue("corner roundness", &cornerRoundness);
    pyVars.trackValue("random rotation", &randomRotation);
    pyVars.trackValue("random depth", &randomDepth);
    pyVars.trackValue("max x", &maxRotation.x);
    pyVars.trackValue("max y", &maxRotation.y);
    pyVars.trackValue("max z", &maxRotation.z);
    pyVars.trackValue("random seed", &seed);
}

uint32_t EffectTiles::getType() const { return effectTypeCode("TILE"); }

// Counterpart of stasisGather: both pass the same project and token, so the ramps put aside there
// are found again here.
void EffectTiles::readFinalize() { gradients.stasisRestore(getProject(), getEffectStasisToken()); }

void EffectTiles::stasisGather() const { gradients.stasisGather(getProject(), getEffectStasisToken()); }

// Shared by the constructor and onResetDefaults. It only assigns values; telling the project about
// the change is left to the caller. The numbers repeat the initialisers in the class and should
// change together with them.
void EffectTiles::resetDefaults()
{
    intensity = 1.0f;
    tileCount = 8;
    tileOffset = 0.5f;
    tileWidth = 2.0f;
    tileHeight = 1.0f;
    tileDepth = 0.5f;
    invert = false;
    groutWidth = 0.1f;
    groutX = groutY = 1.0f;
    groutDepth = 0.3f;
    shadowDepth = 0.1f;
    shadowWidth = 0.1f;
    bevelWidth = 0.1f;
    bevelDepth = 1.0f;
    bevelRoundness = 0.0f;
    cornerRoundness = 0.1f;
    randomRotation = randomScale = randomDepth = 0.0f;
    blockRotation = vec3(0.0f, 1.0f, 0.0f);
    maxRotation = vec3(5.0f, 5.0f, 5.0f);
    seed = 0;
    gradients.resetDefaults(channelMask);
    gradients.invert.fill(false);
    tileColors.fill(vec4(1.0f, 1.0f, 1.0f, 1.0f));
    bevelColors.fill(vec4(0.75f, 0.75f, 0.75f, 1.0f));
    groutColors.fill(vec4(0.5f, 0.5f, 0.5f, 1.0f));
    shadowColors.fill(vec4(0.25f, 0.25f, 0.25f, 1.0f));
    projector.resetValues();
}

// With the defaults (width 2, height 1, grout 0.1) groutX is 0.1 * 0.5 / 2 = 0.025 and groutY
// 0.05, so ax is 0.95 and ay 0.9. The smaller scales bevel and corner to 0.1 * 0.9 * 0.5 = 0.045;
// the larger gives a shadow width of 0.1 * (1 - 0.475) = 0.0525.
EffectTiles::Derived EffectTiles::derive() const
{
    Derived d;
    d.tileCount = float(std::max(tileCount, 1));
    if (projector.isMeshDependent())
        d.tileCount *= projector.mode == Projector::TriPlanar ? 0.5f : 0.25f;
    // NaN fails both comparisons of max: it takes the minimum too.
    d.tileWidth = tileWidth >= kMinTileSide ? tileWidth : kMinTileSide;
    d.tileHeight = tileHeight >= kMinTileSide ? tileHeight : kMinTileSide;
    // Half the grout goes to each side of the brick, as a fraction of the brick's own side; the
    // side was raised to its minimum above, so the division is by at least 0.001.
    d.groutX = groutX * groutWidth * 0.5f / d.tileWidth;
    d.groutY = groutWidth * groutY * 0.5f / d.tileHeight;
    const float ax = 1.0f - 2.0f * d.groutX;
    const float ay = 1.0f - 2.0f * d.groutY;
    const float m = std::min(std::min(ax, ay), 1.0f);
    // The floor of 0 keeps the shadow factor below from exceeding 1 when the grout covers the
    // whole brick; it runs from 1 there down to 0.5 without grout.
    const float big = std::max(ay, std::max(ax, 0.0f));
    d.bevel = tilesBelowHalf(bevelWidth * m * 0.5f);
    d.corner = tilesBelowHalf(cornerRoundness * m * 0.5f);
    d.shadowWidth = shadowWidth * (1.0f - 0.5f * big);
    return d;
}

// All channels' colours and ramps enter, so editing one channel changes the hash of the others
// too. Raw settings are mixed rather than the derived ones: tile counts 0 and 1 draw alike but
// hash differently.
uint64_t EffectTiles::getHash(uint32_t channel, const UDIMTile& tile) const
{
    Hash h(Effect3D::getHash(channel, tile));
    h.mix(intensity).mix(tileCount).mix(tileOffset).mix(tileWidth).mix(tileHeight).mix(tileDepth).mix(invert);
    h.mix(groutWidth).mix(groutX).mix(groutY).mix(groutDepth).mix(shadowDepth).mix(shadowWidth);
    h.mix(bevelWidth).mix(bevelDepth).mix(bevelRoundness).mix(cornerRoundness);
    h.mix(randomRotation).mix(randomScale).mix(randomDepth);
    h.mix(blockRotation.x).mix(blockRotation.y).mix(blockRotation.z);
    h.mix(maxRotation.x).mix(maxRotation.y).mix(maxRotation.z).mix(seed);
    for (uint32_t c = 0; c < kEffectChannels; ++c) {
        h.mix(gradients.gradients[c].getHash(Hash::Basis)).mix(gradients.invert[c]);
        for (const auto* colors : {&tileColors, &bevelColors, &groutColors, &shadowColors})
            h.mix((*colors)[c].x).mix((*colors)[c].y).mix((*colors)[c].z);
    }
    return h.value;
}

void EffectTiles::write(Serializer& serializer) const
{
    Effect3D::write(serializer);
    {
        WriteBlock block("EfTILE", serializer);
        block.write("chanmax", kEffectChannels);
        // The labels are the file format and differ from the member names in places, such as
        // contrast for intensity and border for groutWidth. read looks up the same strings, so a
        // label changed on one side loses the setting.
        block.write("contrast", intensity);
        block.write("tilecnt", tileCount);
        block.write("offset", tileOffset);
        block.write("width", tileWidth);
        block.write("height", tileHeight);
        block.write("depth", tileDepth);
        block.write("invert", invert);
        block.write("border", groutWidth);
        block.write("borderU", groutX);
        block.write("borderV", groutY);
        block.write("borderD", groutDepth);
        block.write("shddepth", shadowDepth);
        block.write("shdlenth", shadowWidth);
        block.write("bvlwidth", bevelWidth);
        block.write("bvldepth", bevelDepth);
        block.write("bvlrnd", bevelRoundness);
        block.write("crnrnd", cornerRoundness);
        block.write("rndrot", randomRotation);
        block.write("rndscale", randomScale);
        block.write("rnddpth", randomDepth);
        block.write("blkrotx", blockRotation.x);
        block.write("blkroty", blockRotation.y);
        block.write("blkrotz", blockRotation.z);
        block.write("blkrollx", maxRotation.x);
        block.write("blkrolly", maxRotation.y);
        block.write("blkrollz", maxRotation.z);
        block.write("seed", seed);
        block.write("tilcolor", tileColors.data(), kEffectChannels);
        block.write("bvlcolor", bevelColors.data(), kEffectChannels);
        block.write("grtcolor", groutColors.data(), kEffectChannels);
        block.write("shdcolor", shadowColors.data(), kEffectChannels);
        block.commit();
    }
    gradients.write(serializer, channelMask);
}

void EffectTiles::read(Serializer& serializer)
{
    Effect3D::read(serializer);
    if (!serializer.nextBlockIs("EfTILE"))
        return;
    {
        ReadBlock block("EfTILE", serializer);
        if (!block.found())
            return;
        uint32_t count = 0;
        block.read("chanmax", &count);
        // The cap keeps count within the 256 entries of scratch, whatever number the file holds.
        count = std::min(count, kMaxStoredColors);
        block.read("contrast", &intensity);
        block.read("tilecnt", &tileCount);
        block.read("offset", &tileOffset);
        block.read("width", &tileWidth);
        block.read("height", &tileHeight);
        block.read("depth", &tileDepth);
        block.read("invert", &invert);
        block.read("border", &groutWidth);
        block.read("borderU", &groutX);
        block.read("borderV", &groutY);
        block.read("borderD", &groutDepth);
        block.read("shddepth", &shadowDepth);
        block.read("shdlenth", &shadowWidth);
        block.read("bvlwidth", &bevelWidth);
        block.read("bvldepth", &bevelDepth);
        block.read("bvlrnd", &bevelRoundness);
        block.read("crnrnd", &cornerRoundness);
        block.read("rndrot", &randomRotation);
        block.read("rndscale", &randomScale);
        block.read("rnddpth", &randomDepth);
        block.read("blkrotx", &blockRotation.x);
        block.read("blkroty", &blockRotation.y);
        block.read("blkrotz", &blockRotation.z);
        block.read("blkrollx", &maxRotation.x);
        block.read("blkrolly", &maxRotation.y);
        block.read("blkrollz", &maxRotation.z);
        block.read("seed", &seed);
        // One scratch table for all four fields: a missing field repeats the colours of
        // the one before it, as files written without bevel colours expect. Before any
        // field was read there is nothing to repeat: the colours stay as they are
        // rather than turn transparent black.
        std::vector<vec4> scratch(kMaxStoredColors, vec4(0.0f, 0.0f, 0.0f, 0.0f));
        // A file with 40 entries gives its first 24; one with 16 fills 16 and leaves the remaining
        // 8 colours as they were.
        const uint32_t taken = std::min(count, kEffectChannels);
        // The order decides what a missing field repeats: without bvlcolor the bevels take the
        // tile colours just read.
        const std::pair<const char*, std::array<vec4, kEffectChannels>*> fields[] = {
            {"tilcolor", &tileColors}, {"bvlcolor", &bevelColors}, {"grtcolor", &groutColors},
            {"shdcolor", &shadowColors}};
        bool anyRead = false;
        for (const auto& [label, colors] : fields) {
            // The call stands left of the || so that it runs for each field; the other way round,
            // the first success would short-circuit it and later fields would go unread.
            anyRead = readEffectArray(block, label, count, scratch.data(), kMaxStoredColors) >= 0 || anyRead;
            if (anyRead)
                std::copy(scratch.begin(), scratch.begin() + taken, colors->begin());
        }
    }
    gradients.read(serializer);
}

GraphRender::Handle EffectTiles::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                           const PaintingTile& tile, uint32_t channel,
                                           const LayerBlendStage& stage) const
{
    // A channel this effect does not write, or a context without a render graph, gets the base
    // class's result, as does a failed pass declaration below.
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    // The configuration has to be complete before declareResultPass, because the pass is declared
    // from it and the payload hands it on to render, where it selects the shader and the placement
    // parameters.
    LayerRenderConfig config(channel, context.requestFormat(channel), tile, getUID());
    config.blendStage = stage;
    config.projectorMode = uint32_t(projector.mode);
    placeTransform(config);
    configureInputs(config);
    config.coverage = getEffectiveMaskCoverage(&context, tile.tile);
    const ResultPass out = declareResultPass(context, input, config, getDefaultClearColor(channel));
    if (!out)
        return Effect::setupTile(context, input, tile, channel, stage);
    setPassRender(*out.pass, this, &EffectTiles::render,
                  SmartReference<EffectTilesPayload>(new EffectTilesPayload(config, input, out.result, nullptr)));
    return out.result;
}

void EffectTiles::render(const GraphRender* context, const EffectTilesPayload* payload) const
{
    if (!context || !payload)
        return;
    const LayerRenderConfig& config = payload->config;
    const SmartReference<ShaderResource> shader = mLibrary.get(config, true);
    if (!shader || !shader->finalize())
        return;
    const Derived d = derive();
    // Keeps the colour lookups inside the 24 entries: a channel of 30 would use entry 23.
    const uint32_t c = std::min(config.channel, kEffectChannels - 1);
    context->setOutput(payload->output, config);
    // The parameters that follow belong to the shader set here, so they have to come after it and
    // before compositeAuto draws.
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uTileCount"), d.tileCount);
    rux::Render::setParam1f(RUX_PARAM("uTileOffset"), tileOffset);
    rux::Render::setParam1f(RUX_PARAM("uTileWidth"), d.tileWidth);
    rux::Render::setParam1f(RUX_PARAM("uTileHeight"), d.tileHeight);
    // Shifts the 0 to 1 setting to -0.5 to 0.5, so the default of 0.5 arrives as 0.
    rux::Render::setParam1f(RUX_PARAM("uTileDepth"), tileDepth - 0.5f);
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uBevel"), d.bevel);
    rux::Render::setParam1f(RUX_PARAM("uBevelDepth"), bevelDepth);
    rux::Render::setParam1f(RUX_PARAM("uBevelRound"), bevelRoundness);
    rux::Render::setParam1f(RUX_PARAM("uCorner"), d.corner);
    rux::Render::setParam1f(RUX_PARAM("uGroutX"), d.groutX);
    rux::Render::setParam1f(RUX_PARAM("uGroutY"), d.groutY);
    rux::Render::setParam1f(RUX_PARAM("uGroutDepth"), groutDepth);
    rux::Render::setParam1f(RUX_PARAM("uShadowDepth"), shadowDepth);
    rux::Render::setParam1f(RUX_PARAM("uShadowWidth"), d.shadowWidth);
    rux::Render::setParam1f(RUX_PARAM("uRandomRotation"), randomRotation);
    const float maxRot[4] = {maxRotation.x, maxRotation.y, maxRotation.z, 0.0f};
    rux::Render::setParam4f(RUX_PARAM("uMaxRotation"), maxRot);
    rux::Render::setParam1f(RUX_PARAM("uRandomDepth"), 0.5f * randomDepth);
    rux::Render::setParam1f(RUX_PARAM("uRandomScale"), randomScale);
    const vec2 tilt = blockTilt();
    rux::Render::setParam2f(RUX_PARAM("uBlockTilt"), &tilt.x);
    rux::Render::setParam4f(RUX_PARAM("uColorTile"), &tileColors[c].x);
    rux::Render::setParam4f(RUX_PARAM("uColorGrout"), &groutColors[c].x);
    rux::Render::setParam4f(RUX_PARAM("uColorShadow"), &shadowColors[c].x);
    // shaderSeed multiplies in 64 bits, so a large seed wraps instead of overflowing: 30000000
    // becomes 3000000000, which arrives in the shader as -1294967296.
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
    gradients.bindShaderParams(config.channel);
    bindPlacementParams(config);
    context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

vec2 EffectTiles::blockTilt() const
{
    // The vector is the blocks' up axis (y) in the plane of u (x) and v (z); leaning
    // toward +u lowers the +u side. An angle of a degrees tilts as the random tilt does:
    // a / 45 of height across a brick.
    const vec3 b = blockRotation;
    const float length = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    // The negated comparison also catches NaN. Large finite components can overflow the squares to
    // infinity, and those too count as no lean.
    if (!(length > 0.0f) || !std::isfinite(length))
        return vec2(0.0f, 0.0f);
    constexpr float kDegrees = 57.295776f;
    // Upside down a brick's face is as flat as upright.
    const float alongU = std::atan2(b.x, std::abs(b.y)) * kDegrees;
    const float alongV = std::atan2(b.z, std::abs(b.y)) * kDegrees;
    // A vector of (1, 1, 0) leans 45 degrees toward +u and gives (-1, 0). Taking the size of y
    // limits the angles to 90 degrees, hence the result to 2 either way.
    return vec2(-alongU / 45.0f, -alongV / 45.0f);
}

} // namespace qorv
