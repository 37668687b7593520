/*
 * Turns one set of map adjustments into shader uniforms, tap kernels, a hash and stored fields.
 * The sign of sharpen picks the path: a positive amount puts its taps into the uniforms through
 * bindCustom and fillBlurKernel, while a negative one needs a separate pass, which setup and
 * preRender hand to two static hooks shared by all processors. Both bind overloads end in
 * bindCustom or bindDefault. A setting added to the class has to join resetToDefaults, getHash,
 * read and write together.
 */
#include "texproject/InputMapProcessor.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qorv {

namespace {

// Below this the Gaussian's spread is zero or nearly so, and its weights are NaN.
constexpr float kProcessorMinBlurVariance = 1e-6f;

// Multiplies before the xor, one byte at a time. The raw bytes are hashed, so 0.0f and -0.0f give
// different results, and a T with padding would bring in indeterminate bytes.
template <class T>
uint64_t processorHashBytes(uint64_t hash, const T& value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (uint8_t byte : bytes)
        hash = (hash * 0x100000001b3ull) ^ byte;
    return hash;
}

// The suffix is joined on before hashing: "uInvert" with suffix "Curv" gives the id of
// "uInvertCurv".
uint64_t processorParam(const char* name, const std::string& suffix)
{
    return rux::hashShaderParamName((std::string(name) + suffix).c_str());
}

}  // namespace

void InputMapProcessor::bindCustom() const
{
    // NaN compares false, so it takes the sharpening side, with the zero sharpness and radius
    // chosen below.
    const bool blur = sharpen < 0.0f;
    rux::Render::setParam1f(processorParam("uIntensity", suffix), std::max(intensity, 0.0f));
    rux::Render::setParam1i(processorParam("uInvert", suffix), invert ? 1 : 0);
    rux::Render::setParam1f(processorParam("uContrast", suffix), contrast);
    rux::Render::setParam1f(processorParam("uContrastCenter", suffix), contrastCenter);
    rux::Render::setParam1f(processorParam("uBlurOrSharp", suffix), blur ? 0.0f : 1.0f);
    const bool finite = std::isfinite(sharpen);
    // A sharpen of 0.5 is sent as 1.5, while -0.5 is sent unchanged.
    rux::Render::setParam1f(processorParam("uSharpness", suffix), !finite ? 0.0f : blur ? sharpen : 3.0f * sharpen);
    rux::Render::setParam1f(processorParam("uBlurRadius", suffix), finite ? getBlurRadius() : 0.0f);
    // Zeroed because all eight entries are uploaded even when no taps are filled in.
    vec4 taps[8] = {};
    if (sharpen > 0.0f && finite) {
        uint32_t count = 0;
        vec2 offsets[kMaxTaps];
        float weights[kMaxTaps];
        // The sharpening branch does not read the source size, so an empty description is enough.
        fillBlurKernel(rux::TextureDesc(), count, offsets, weights);
        for (uint32_t i = 0; i < 8 && i < count; ++i)
            taps[i] = vec4(offsets[i].x, offsets[i].y, 0.0f, 0.0f);
    }
    rux::Render::setParam4f(processorParam("uSharpOffsets", suffix), &taps[0].x, 8);
}

void InputMapProcessor::bindDefault() const
{
    rux::Render::setParam1f(processorParam("uIntensity", suffix), 1.0f);
    rux::Render::setParam1i(processorParam("uInvert", suffix), 0);
    rux::Render::setParam1f(processorParam("uContrast", suffix), 1.0f);
    rux::Render::setParam1f(processorParam("uContrastCenter", suffix), 0.5f);
    rux::Render::setParam1f(processorParam("uBlurOrSharp", suffix), 1.0f);
    rux::Render::setParam1f(processorParam("uSharpness", suffix), 0.0f);
    rux::Render::setParam1f(processorParam("uBlurRadius", suffix), 0.0f);
    const vec4 none[8] = {};
    rux::Render::setParam4f(processorParam("uSharpOffsets", suffix), &none[0].x, 8);
    rux::Render::setParam1f(processorParam("uLOD", suffix), 0.0f);
}

bool InputMapProcessor::bind(const rux::Texture* texture, uint64_t textureParam, bool force) const
{
    if (!texture && !force) {
        bindDefault();
        return false;
    }
    bindCustom();
    // With force and no texture the result is still true, but textureParam keeps whatever it held.
    if (texture)
        rux::Render::setParamTex(textureParam, texture);
    return true;
}

bool InputMapProcessor::bind(LayerProject& project, uint32_t id, uint64_t textureParam, bool force) const
{
    InputMap* map = project.getInputMap(id, true);
    // Loading comes before the lookup, since the texture may not exist until then. The id goes to
    // the project as given; kOwnInputMap is translated in setup, not here.
    if (map)
        map->loadJustInTime();
    TextureResource* texture = map ? map->getValidTexture(UDIMTile{0, 0}) : nullptr;
    return bind(texture ? &texture->getTexture() : nullptr, textureParam, force);
}

InputMapProcessor::PrepassRecorder InputMapProcessor::prepassRecorder = nullptr;

// An early return leaves `blurred` as it came, so the caller passes it in null.
void InputMapProcessor::setup(GraphRender& context, const PaintingTile& tile, uint32_t channel, uint32_t id,
                              SmartReference<GraphAttachment>& blurred) const
{
    // Sharpening (and no change) read the map directly; a NaN from a file blurs nothing.
    if (!(sharpen < 0.0f) || !std::isfinite(sharpen) || !prepassRecorder)
        return;
    prepassRecorder(*this, context, tile, channel, id == kOwnInputMap ? inputMap : id, blurred);
}

InputMapProcessor::PrepassRunner InputMapProcessor::prepassRunner = nullptr;

bool InputMapProcessor::preRender(const rux::Texture& source, rux::Texture* across, rux::Texture* target) const
{
    // Written as a negated comparison so that NaN is refused along with zero and positive amounts;
    // isfinite then catches minus infinity.
    if (!(sharpen < 0.0f) || !std::isfinite(sharpen) || !prepassRunner || !across || !target)
        return false;
    return prepassRunner(*this, source, across, target);
}

InputMapProcessor::InputMapProcessor(uint32_t id, const char* suffixText)
    : inputMap(id), suffix(suffixText ? suffixText : "")
{
    // The uniform names are formatted into 264-character buffers with room for the base.
    if (suffix.size() > 255)
        suffix.resize(255);
}

void InputMapProcessor::resetToDefaults()
{
    intensity = 1.0f;
    invert = false;
    contrast = 1.0f;
    contrastCenter = 0.5f;
    sharpen = 0.0f;
}

float InputMapProcessor::getBlurRadius() const
{
    // For example -0.5 gives about 0.00195 and 0.5 about 0.0011. The blurring case must stay equal
    // to `s` in fillBlurKernel.
    return sharpen < 0.0f ? std::fabs(sharpen) * (1.0f / 256.0f) : std::fabs(sharpen) * (9.0f / 4096.0f);
}

void InputMapProcessor::fillBlurKernel(const rux::TextureDesc& source, uint32_t& count, vec2 offsets[kMaxTaps],
                                       float weights[kMaxTaps]) const
{
    // At zero nothing is written, not even `count`, so callers initialise it themselves.
    if (sharpen == 0.0f)
        return;
    for (uint32_t i = 0; i < kMaxTaps; ++i) {
        offsets[i] = vec2(0.0f, 0.0f);
        weights[i] = 0.0f;
    }
    if (sharpen > 0.0f) {
        static const vec2 kHexagon[6] = {{1.0f, 0.0f},   {0.5f, 0.866f},   {-0.5f, 0.866f},
                                         {-1.0f, 0.0f},  {-0.5f, -0.866f}, {0.5f, -0.866f}};
        const float r = getBlurRadius();
        count = 8;
        for (uint32_t i = 0; i < 8; ++i)
            weights[i] = 0.125f;
        for (uint32_t i = 0; i < 6; ++i) {
            // With `count` at 8, the weighted taps are the whole half-radius ring and the first
            // two of the swapped ring, (0, r) and (0.866r, 0.5r).
            offsets[i] = vec2(kHexagon[i].x * r * 0.5f, kHexagon[i].y * r * 0.5f);
            offsets[6 + i] = vec2(kHexagon[i].y * r, kHexagon[i].x * r);
            offsets[12 + i] = vec2(kHexagon[i].x * r, kHexagon[i].y * r);
        }
        return;
    }
    count = 15;
    const float s = std::fabs(sharpen) / 256.0f;
    const float m = float(std::min(source.width, source.height));
    // m * s is the radius in texels of the shorter side. Sharpen -0.5 on 1024 texels gives 2, so x
    // is 0.5 and the variance about 0.054.
    const float x = (m * s - 1.0f) * 0.5f;
    const float variance = x * x * 0.21714723f;
    for (int i = 0; i < 15; ++i)
        offsets[i] = vec2(s * float(i - 7) / 7.0f, 0.0f);
    if (variance < kProcessorMinBlurVariance) {
        // A blur one texel wide: the centre alone, where the weights would be NaN.
        weights[7] = 1.0f;
        return;
    }
    float sum = 0.0f;
    for (int i = 0; i < 15; ++i) {
        const float t = float(i - 7);
        weights[i] = std::exp(-t * t / (2.0f * variance));
        sum += weights[i];
    }
    // The centre tap adds exp(0) = 1, so the sum is at least 1 and never divides by zero.
    for (int i = 0; i < 15; ++i)
        weights[i] /= sum;
}

// The suffix is left out, so equal settings hash alike whatever their uniforms are called.
uint64_t InputMapProcessor::getHash(uint64_t seed, const UDIMTile& tile) const
{
    uint64_t hash = seed;
    hash = processorHashBytes(hash, intensity);
    hash = processorHashBytes(hash, uint8_t(invert ? 1 : 0));
    hash = processorHashBytes(hash, contrast);
    hash = processorHashBytes(hash, contrastCenter);
    hash = processorHashBytes(hash, sharpen);
    hash = processorHashBytes(hash, inputMap);
    hash = processorHashBytes(hash, tile.u);
    hash = processorHashBytes(hash, tile.v);
    return hash;
}

uint64_t InputMapProcessor::getHash(LayerProject& project, uint64_t seed, const UDIMTile& tile) const
{
    uint64_t hash = getHash(seed, tile);
    InputMap* slot = project.getInputMap(inputMap, false);
    return processorHashBytes(hash, slot ? slot->getTileHash(tile) : uint64_t(0));
}

// Values arrive as stored, without clamping, so sharpen may be NaN or infinite; bindCustom, setup
// and preRender test for that.
void InputMapProcessor::read(const ReadBlock& block)
{
    uint8_t id = uint8_t(inputMap);
    if (block.read("input", &id))
        inputMap = id;
    block.read("int", &intensity);
    uint8_t inverted = invert ? 1 : 0;
    if (block.read("inv", &inverted))
        invert = inverted != 0;
    block.read("cont", &contrast);
    block.read("cent", &contrastCenter);
    block.read("sharp", &sharpen);
}

void InputMapProcessor::write(WriteBlock& block) const
{
    // The id is kept in one byte, so only values up to 255 survive: 300 would come back as 44.
    block.write("input", uint8_t(inputMap));
    block.write("int", intensity);
    block.write("inv", uint8_t(invert ? 1 : 0));
    block.write("cont", contrast);
    block.write("cent", contrastCenter);
    block.write("sharp", sharpen);
}

}  // namespace qorv
