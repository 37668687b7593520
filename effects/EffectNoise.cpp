#include "effects/EffectNoise.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "rux/src/Render.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

const std::array<float, 30> kNoisePassGains = {
    1.0f,   1.1f,   1.5f,   2.0f,   2.75f,  3.7f,   5.0f,   6.8f,   9.0f,   12.0f,
    16.0f,  21.0f,  27.5f,  38.0f,  52.0f,  70.0f,  95.0f,  125.0f, 170.0f, 220.0f,
    290.0f, 360.0f, 450.0f, 580.0f, 680.0f, 780.0f, 890.0f, 980.0f, 1080.0f, 1200.0f};

} // namespace

EffectNoise::EffectNoise()
    : EffectMapped("data/shader/paint/layer/effectbase.vert", "data/shader/paint/layer/effectnoise.frag")
{
    resetDefaults();
    pyVars.trackValue("invert", &invert);
    pyVars.trackValue("intensity", &intensity);
    pyVars.trackValue("unit count", &unitCount);
    pyVars.trackValue("scale", &scale);
    pyVars.trackValue("sampling", &sampling);
    pyVars.trackValue("macro contrast", &macroContrast);
    pyVars.trackValue("micro contrast", &microContrast);
    pyVars.trackValue("macro warp amount", &macroWarpAmount);
    pyVars.trackValue("macro warp detail", &macroWarpDetail);
    pyVars.trackValue("micro warp amount", &microWarpAmount);
    pyVars.trackValue("micro warp detail", &microWarpDetail);
    pyVars.trackValue("seed", &seed);
    pyVars.trackValue("noise passes", &passes);
    pyVars.trackValue("gradient", &gradients);
}

uint32_t EffectNoise::getType() const { return effectTypeCode("PRLN"); }

void EffectNoise::resetDefaults()
{
    invert = false;
    intensity = 1.0f;
    unitCount = 75;
    scale = 1.0f;
    sampling = 0;
    macroContrast = 0.8f;
    microContrast = 0.2f;
    macroWarpAmount = 0.0f;
    macroWarpDetail = 0.5f;
    microWarpAmount = 0.0f;
    microWarpDetail = 0.5f;
    proportionalWarp = true;
    seed = 0;
    passes = 1;
    gradients.resetDefaults(channelMask);
    projector.resetValues();
}

float EffectNoise::passGain(uint32_t n)
{
    if (n == 0)
        return 0.0f;
    return kNoisePassGains[std::min<uint32_t>(n, 30) - 1];
}

uint64_t EffectNoise::hashSettings(uint64_t from) const
{
    Hash h(from);
    h.mix(invert).mix(intensity).mix(macroContrast).mix(microContrast).mix(unitCount).mix(scale).mix(sampling);
    h.mix(macroWarpAmount).mix(macroWarpDetail).mix(microWarpAmount).mix(microWarpDetail);
    h.mix(proportionalWarp).mix(passes).mix(seed);
    return h.value;
}

uint64_t EffectNoise::getHash(uint32_t channel, const UDIMTile& tile) const
{
    return gradients.getHash(channel, hashSettings(Effect3D::getHash(channel, tile)));
}

uint64_t EffectNoise::getMathHash(const UDIMTile& tile) const
{
    const bool compress = LayerProject::perf[kPerfCompressMathCache] != 0 && !forbidsCacheCompression();
    return mathHashTail(hashSettings(Effect3D::getHash(0xFFFFFFFFu, UDIMTile{})), compress ? 1 : 0, tile);
}

void EffectNoise::write(Serializer& serializer) const
{
    Effect3D::write(serializer);
    {
        WriteBlock block("EfPRLN", serializer);
        block.write("invert", invert);
        block.write("contrast", intensity);
        block.write("cntrastA", macroContrast);
        block.write("cntrastB", microContrast);
        block.write("unitcnt", unitCount);
        block.write("scale", scale);
        block.write("sampling", sampling);
        block.write("wrpampA", macroWarpAmount);
        block.write("wrpfreqA", macroWarpDetail);
        block.write("wrpampB", microWarpAmount);
        block.write("wrpfreqB", microWarpDetail);
        block.write("propwarp", proportionalWarp);
        block.write("passes", passes);
        block.write("seed", seed);
        block.commit();
    }
    gradients.write(serializer, channelMask);
}

void EffectNoise::read(Serializer& serializer)
{
    Effect3D::read(serializer);
    if (!serializer.nextBlockIs("EfPRLN"))
        return;
    {
        ReadBlock block("EfPRLN", serializer);
        if (!block.found())
            return;
        block.read("invert", &invert);
        block.read("contrast", &intensity);
        block.read("cntrastA", &macroContrast);
        block.read("cntrastB", &microContrast);
        block.read("unitcnt", &unitCount);
        block.read("scale", &scale);
        block.read("sampling", &sampling);
        block.read("wrpampA", &macroWarpAmount);
        block.read("wrpfreqA", &macroWarpDetail);
        block.read("wrpampB", &microWarpAmount);
        block.read("wrpfreqB", &microWarpDetail);
        block.read("propwarp", &proportionalWarp);
        block.read("passes", &passes);
        block.read("seed", &seed);
    }
    gradients.read(serializer);
    proportionalWarp = true;
}

void EffectNoise::bindFieldParams(bool, bool) const
{
    const uint32_t n = passCount();
    rux::Render::setParam1i(RUX_PARAM("uInvert"), invert ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uIntensity"), intensity);
    rux::Render::setParam1f(RUX_PARAM("uScale"), noiseScale());
    rux::Render::setParam1i(RUX_PARAM("uSampling"), samplingMode());
    rux::Render::setParam1i(RUX_PARAM("uPassCount"), int32_t(n));
    rux::Render::setParam1i(RUX_PARAM("uSeed"), int32_t(shaderSeed()));
    rux::Render::setParam1f(RUX_PARAM("uWarpAmountA"), 10.0f * macroWarpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpAmountB"), 10.0f * microWarpAmount);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetailA"), macroWarpDetail);
    rux::Render::setParam1f(RUX_PARAM("uWarpDetailB"), microWarpDetail);
    rux::Render::setParam1f(RUX_PARAM("uWarpScale"), 1.0f);
    rux::Render::setParam1f(RUX_PARAM("uContrastA"), macroContrast);
    rux::Render::setParam1f(RUX_PARAM("uContrastB"), microContrast);
}

} // namespace qorv
