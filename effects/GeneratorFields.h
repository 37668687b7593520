#pragma once
// What the procedural generators share of their fields: the script attributes common
// to several of them, and the stored settings block, read and written from one list of
// fields so that the two directions cannot drift apart. A generator's list is a
// callable taking a visitor, which it calls as visit(label, member) for each field in
// stored order; the members are the effect's own, const when writing.

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

namespace qorv {

template <typename Fields>
void writeGeneratorBlock(Serializer& serializer, const char* tag, Fields&& fields)
{
    WriteBlock block(tag, serializer);
    fields([&block](const char* label, const auto& value) { block.write(label, value); });
    block.commit();
}

// False when the next block is not `tag` or cannot be opened: then nothing was read, and
// the caller reads nothing after it either.
template <typename Fields>
bool readGeneratorBlock(Serializer& serializer, const char* tag, Fields&& fields)
{
    if (!serializer.nextBlockIs(tag))
        return false;
    ReadBlock block(tag, serializer);
    if (!block.found())
        return false;
    fields([&block](const char* label, auto& value) { block.read(label, &value); });
    return true;
}

// The whole stored form of a generator: the base blocks, the settings block `tag`, then
// the ramps.
template <typename E, typename Fields>
void writeGenerator(const E& effect, Serializer& serializer, const char* tag, Fields&& fields)
{
    effect.Effect3D::write(serializer);
    writeGeneratorBlock(serializer, tag, fields);
    effect.gradients.write(serializer, effect.channelMask);
}

// False when the settings block is missing: then the ramps are not read either.
template <typename E, typename Fields>
bool readGenerator(E& effect, Serializer& serializer, const char* tag, Fields&& fields)
{
    effect.Effect3D::read(serializer);
    if (!readGeneratorBlock(serializer, tag, fields))
        return false;
    effect.gradients.read(serializer);
    return true;
}

// The warp pairs and the proportional-warp switch as turbulence and noise store them.
template <typename Self, typename Visit>
void generatorWarpPairFields(Self& effect, Visit&& field)
{
    field("wrpampA", effect.macroWarpAmount);
    field("wrpfreqA", effect.macroWarpDetail);
    field("wrpampB", effect.microWarpAmount);
    field("wrpfreqB", effect.microWarpDetail);
    field("propwarp", effect.proportionalWarp);
}

// Cellular and Voronoi store the same fields, but for Voronoi's value range between the
// phase and the warp; the cell count and the stored scale have other names in the two.
template <typename Self, typename Count, typename Scale, typename Visit>
void generatorCellFields(Self& effect, Count& cellCount, Scale& storedScale, Visit&& field)
{
    field("brite", effect.brightness);
    field("briteinv", effect.invert);
    field("contrast", effect.intensity);
    field("unitcnt", cellCount);
    field("scale", storedScale);
    field("jitter", effect.jitter);
    field("smooth", effect.smoothing);
    field("phase", effect.phase);
    if constexpr (requires { effect.startValue; }) {
        field("startv", effect.startValue);
        field("endv", effect.endValue);
    }
    field("warpamp", effect.warpAmount);
    field("warpfreq", effect.warpDetail);
    field("propwarp", effect.proportionalWarp);
    field("seed", effect.seed);
}

// The script attributes cellular and Voronoi share; "scale" is the cell count.
template <typename E, typename Count>
void trackGeneratorCellValues(E& effect, Count& cellCount)
{
    effect.pyVars.trackValue("invert", &effect.invert);
    effect.pyVars.trackValue("intensity", &effect.intensity);
    effect.pyVars.trackValue("scale", &cellCount);
    effect.pyVars.trackValue("jitter", &effect.jitter);
    effect.pyVars.trackValue("smoothing", &effect.smoothing);
    effect.pyVars.trackValue("phase", &effect.phase);
    effect.pyVars.trackValue("warp amount", &effect.warpAmount);
    effect.pyVars.trackValue("warp detail", &effect.warpDetail);
    effect.pyVars.trackValue("random seed", &effect.seed);
}

// The script attributes turbulence and noise share.
template <typename E>
void trackGeneratorContrastWarpValues(E& effect)
{
    effect.pyVars.trackValue("invert", &effect.invert);
    effect.pyVars.trackValue("intensity", &effect.intensity);
    effect.pyVars.trackValue("noise passes", &effect.passes);
    effect.pyVars.trackValue("macro contrast", &effect.macroContrast);
    effect.pyVars.trackValue("micro contrast", &effect.microContrast);
    effect.pyVars.trackValue("macro warp amount", &effect.macroWarpAmount);
    effect.pyVars.trackValue("macro warp detail", &effect.macroWarpDetail);
    effect.pyVars.trackValue("micro warp amount", &effect.microWarpAmount);
    effect.pyVars.trackValue("micro warp detail", &effect.microWarpDetail);
    effect.pyVars.trackValue("seed", &effect.seed);
}

}  // namespace qorv
