/*
 * Holds the state behind a recolouring: a block of 32-bit words that mixes integers and floats,
 * the settings of one colour, and the saving and loading of both those settings and the colour
 * analysis. Flags and negative values mark which parts of the settings count, and the hash and the
 * queries go by them. Writers and readers pair up by block name and field tag, so a tag changed on
 * one side must be changed on the other.
 */
#include "effects/CommonRecolor.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Theme.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace qorv::CommonRecolor {

void UIData::reset()
{
    // Clearing comes first, since the lines below set the words that must not start at zero.
    words.fill(0);
    words[3] = 3;
    words[kDetected] = 3;
    for (uint32_t s = 0; s < kMainColors; ++s)
        words[kSlotFresh + s] = 1;
    words[kHistogramFresh] = 0xFFFFFFFFu; // -1
    const vec4 background = Theme::windowBgColor;
    for (uint32_t s = 0; s < kMainColors; ++s) {
        // A swatch takes three consecutive words, so slot 2 starts at kSwatches + 6.
        setFloat(kSwatches + 3 * s, background.x);
        setFloat(kSwatches + 3 * s + 1, background.y);
        setFloat(kSwatches + 3 * s + 2, background.z);
    }
}

float UIData::getFloat(uint32_t word) const
{
    float v = 0.0f;
    // The bits are copied, not converted, because the array stores integers. A word out of range
    // reads as 0, and setFloat ignores it.
    if (word < kWords)
        std::memcpy(&v, &words[word], 4);
    return v;
}

void UIData::setFloat(uint32_t word, float value)
{
    if (word < kWords)
        std::memcpy(&words[word], &value, 4);
}

vec3 UIData::getSwatch(uint32_t slot) const
{
    // getFloat checks only the word's range, so a slot that is too large has to be stopped here
    // before it can reach words of another field.
    if (slot >= kMainColors)
        return vec3(0.0f, 0.0f, 0.0f);
    const uint32_t w = kSwatches + 3 * slot;
    return vec3(getFloat(w), getFloat(w + 1), getFloat(w + 2));
}

void ColorData::reset(bool customColor)
{
    // target and custom keep their old values; the cleared flags are what puts them out of use.
    tolerance = customColor ? 0.2f : 0.0f;
    contrast = 1.0f;
    hasTarget = 0;
    visible = 1;
    invert = 0;
    hasCustom = 0;
    // Negative means not measured yet, which averageDataInitialized tests for.
    reference[0] = reference[1] = reference[2] = -1.0f;
    referenceShare = -1.0f;
    referenceDistance = -1.0f;
}

bool ColorData::hasTargetColor() const
{
    // Inversion or a changed contrast also counts, even with no target colour set. A contrast
    // closer to 1 than FLT_EPSILON is taken as unchanged.
    return hasTarget != 0 || invert != 0 || std::fabs(contrast - 1.0f) >= FLT_EPSILON;
}

bool ColorData::averageDataInitialized() const
{
    return reference[0] >= 0.0f && reference[1] >= 0.0f && reference[2] >= 0.0f;
}

void ColorData::updateHash(Hash& h) const
{
    h.mix(tolerance).mix(contrast).mix(visible).mix(invert).mix(hasTarget).mix(hasCustom);
    // Colours enter the hash only while their flag is set, so leftover values behind a cleared
    // flag don't change it. The reference values are never mixed in.
    if (hasTarget)
        h.mix(target[0]).mix(target[1]).mix(target[2]);
    if (hasCustom)
        h.mix(custom[0]).mix(custom[1]).mix(custom[2]);
}

void ColorData::write(Serializer& serializer) const
{
    WriteBlock block("ColData", serializer);
    block.write("tol", tolerance);
    block.write("inv", invert);
    block.write("con", contrast);
    block.write("vis", visible);
    block.write("tar", target, 3);
    block.write("hast", hasTarget);
    block.write("cus", custom, 3);
    block.write("hasc", hasCustom);
    block.write("refc", reference, 3);
    block.write("refp", referenceShare);
    block.write("refd", referenceDistance);
    block.commit();
}

bool ColorData::read(Serializer& serializer)
{
    // The name is checked before a block is opened, so when another block comes next this returns
    // false with the fields untouched.
    if (!serializer.nextBlockIs("ColData"))
        return false;
    ReadBlock block("ColData", serializer);
    if (!block.found())
        return false;
    block.read("tol", &tolerance);
    block.read("inv", &invert);
    block.read("con", &contrast);
    block.read("vis", &visible);
    block.read("tar", target, 3);
    block.read("hast", &hasTarget);
    block.read("cus", custom, 3);
    block.read("hasc", &hasCustom);
    block.read("refc", reference, 3);
    block.read("refp", &referenceShare);
    block.read("refd", &referenceDistance);
    return true;
}

void writeAnalysis(Serializer& serializer, const MeanColor& mean, const std::array<MainColor, kMainColors>& main)
{
    {
        // The inner scope ends this block's object before the first MainCol block is begun.
        WriteBlock block("HistRec", serializer);
        block.write("mergb", mean.rgb, 3);
        block.write("meprgb", mean.perceptualRgb, 3);
        block.write("mehsv", mean.hsv, 3);
        block.write("metc", mean.tc);
        block.write("rmhsv", mean.refHsv, 3);
        block.write("rmprgb", mean.refPerceptualRgb, 3);
        block.commit();
    }
    // These blocks carry no index: their order alone tells which entry of main each belongs to.
    for (const MainColor& m : main) {
        WriteBlock block("MainCol", serializer);
        block.write("mrgb", m.rgb, 3);
        block.write("mp", m.p);
        block.write("mmaxp", m.maxP);
        block.write("mmean", m.mean);
        block.write("mfd", m.fd);
        block.write("mhsv", m.hsv, 3);
        block.write("mmaxd", m.maxD);
        block.write("mcth", m.cth);
        block.write("mmth", m.mth);
        block.write("malt", m.alt);
        block.commit();
    }
}

bool readAnalysis(Serializer& serializer, MeanColor& mean, std::array<MainColor, kMainColors>& main)
{
    if (!serializer.nextBlockIs("HistRec"))
        return false;
    {
        ReadBlock block("HistRec", serializer);
        if (!block.found())
            return false;
        block.read("mergb", mean.rgb, 3);
        block.read("meprgb", mean.perceptualRgb, 3);
        block.read("mehsv", mean.hsv, 3);
        block.read("metc", &mean.tc);
        block.read("rmhsv", mean.refHsv, 3);
        block.read("rmprgb", mean.refPerceptualRgb, 3);
    }
    for (MainColor& m : main) {
        // Fewer blocks than entries is accepted: with three present, main[0] to main[2] are read,
        // the rest keep their values and the result is still true. Only a missing HistRec block
        // gives false.
        if (!serializer.nextBlockIs("MainCol"))
            break;
        ReadBlock block("MainCol", serializer);
        if (!block.found())
            break;
        block.read("mrgb", m.rgb, 3);
        block.read("mp", &m.p);
        block.read("mmaxp", &m.maxP);
        block.read("mmean", &m.mean);
        block.read("mfd", &m.fd);
        block.read("mhsv", m.hsv, 3);
        block.read("mmaxd", &m.maxD);
        block.read("mcth", &m.cth);
        block.read("mmth", &m.mth);
        block.read("malt", &m.alt);
    }
    return true;
}

} // namespace qorv::CommonRecolor
