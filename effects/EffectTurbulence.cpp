#include "effects/EffectTurbulence.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>

namespace qorv {

namespace {

const std::array<float, 30> kTurbulencePassWeights = {
    1.0f,  1.05f, 1.1f,  1.2f,  1.35f, 1.7f,  2.1f,  2.6f,  3.4f,  4.4f,  5.6f,  7.0f,   8.6f,   10.0f,  12.0f,
    14.0f, 17.0f, 21.0f, 25.0f, 35.0f, 45.0f, 55.0f, 65.0f, 75.0f, 90.0f, 120.0f, 150.0f, 200.0f, 300.0f, 500.0f};

} // namespace

EffectTurbulence::EffectTurbulence()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectturbulence.frag")
{
    resetDefaults();
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("noise passes", &passes);
    pyVars.trackValue("frequency", &frequency);
    pyVars.trackValue("amplitude", &amplitude);
    pyVars.trackValue("macro contrast", &macroContrast);
    pyVars.trackValue("micro contrast", &microContrast);
    pyVars.trackValue("macro warp amount", &macroWarpAmount);
    pyVars.trackValue("macro warp detail", &macroWarpDetail);
    pyVars.trackValue("micro warp amount", &microWarpAmount);
    pyVars.trackValue("micro warp detail", &microWarpDetail);
    pyVars.trackValue("seed", &seed);
    pyVars.trackValue("projection", &projector);
    pyVars.trackValue("material properties", &gradients);
}

uint32_t EffectTurbulence::getType() const { return effectTypeCode("TURB"); }

void EffectTurbulence::resetDefaults()
{
    invert = false;
    intensity = 1.0f;
    storedScale = 1.0f;
    scale = 75;
    passes = 3;
    frequency = 1.0f;
    amplitude = 10.0f;
    macroContrast = 0.8f;
    microContrast = 0.2f;
    macroWarpAmount = 0.0f;
    macroWarpDetail = 0.5f;
    microWarpAmount = 0.0f;
    microWarpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

uint32_t EffectTurbulence::passCount() const { return std::clamp(passes, kMinPasses, kMaxPasses); }

float EffectTurbulence::passWeight(uint32_t n)
{
    return kTurbulencePassWeights[std::clamp<uint32_t>(n, 1, 30) - 1];
}

float EffectTurbulence::noiseScale() const { return placedScale(scale); }

uint64_t EffectTurbulence::hashSettings(uint64_t from) const
{
    Hash h(from);
    h.mix(invert).mix(intensity).mix(storedScale).mix(scale).mix(passes);
    h.mix(frequency).mix(amplitude).mix(macroContrast).mix(microContrast);
    h.mix(macroWarpAmount).mix(macroWarpDetail).mix(microWarpAmount).mix(microWarpDetail);
    h.mix(proportionalWarp).mix(seed);
    return h.value;
}

uint64_t EffectTurbulence::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradients.getHash(channel, hashSettings(Effect3D::getHash(channel, tile)));
}

bool EffectTurbulence::forbidsCacheCompression() const { return ownerWritesDirections(); }

uint64_t EffectTurbulence::getMathHash(const UDIMTile& tile) const
{
    const bool compress = LayerProject::perf[kPerfCompressMathCache] != 0 && !forbidsCacheCompression();
    return mathHashTail(hashSettings(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{})), compress ? 1 : 0, tile);
}

void EffectTurbulence::write(Serializer& serializer) const
{
    Effect3D::write(serializer);
    {
        WriteBlock block("EfTURB", serializer);
        block.write("briteinv", invert);
        block.write("contrast", intensity);
        block.write("scale", storedScale);
        block.write("unitcnt", scale);
        block.write("passes", passes);
        block.write("tfreq", frequency);
        block.write("tampl", amplitude);
        block.write("tcntA", macroContrast);
        block.write("tcntB", microContrast);
        block.write("wrpampA", macroWarpAmount);
        block.write("wrpfreqA", macroWarpDetail);
        block.write("wrpampB", microWarpAmount);
        block.write("wrpfreqB", microWarpDetail);
        block.write("propwarp", proportionalWarp);
        block.write("seed", seed);
        block.commit();
    }
    gradients.write(serializer, channelMask);
}

void EffectTurbulence::read(Serializer& serializer)
{
    Effect3D::read(serializer);
    if (!serializer.nextBlockIs("EfTURB"))
        return;
    {
        ReadBlock block("EfTURB", serializer);
        if (!block.found())
            return;
        block.read("briteinv", &invert);
        block.read("contrast", &intensity);
        block.read("scale", &storedScale);
        block.read("unitcnt", &scale);
        block.read("passes", &passes);
        block.read("tfreq", &frequency);
        block.read("tampl", &amplitude);
        block.read("tcntA", &macroContrast);
        block.read("tcntB", &microContrast);
        block.read("wrpampA", &macroWarpAmount);
        block.read("wrpfreqA", &macroWarpDetail);
        block.read("wrpampB", &microWarpAmount);
        block.read("wrpfreqB", &microWarpDetail);
        block.read("propwarp", &proportionalWarp);
        block.read("seed", &seed);
    }
    gradients.read(serializer);
    proportionalWarp = true;
}

void EffectTurbulence::bindFieldParams(bool, bool) const
{
    const uint32_t n = passCount();
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uScale"), noiseScale());
    rux::Render::setParam1i(RUX_PARAM("uPasses"), int32_t(n));
    rux::Render::setParam1f(RUX_PARAM("uPassWeight"), passWeight(n));
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
    rux::Render::setParam1f(RUX_PARAM("uWarpAmountA"), macroWarpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmountB"), microWarpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetailA"), macroWarpDetail * 10.0f);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetailB"), microWarpDetail * 10.0f);
    rux::Render::setParam1f(RUX_PARAM("uContrastA"), macroContrast);
    rux::Render::setParam1f(RUX_PARAM("uContrastB"), microContrast);
    rux::Render::setParam1i(RUX_PARAM("uPropWarp"), proportionalWarp ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uFrequency"), frequency);
    rux::Render::setParam1f(RUX_PARAM("uAmplitude"), amplitude);
}

} // namespace qorv
