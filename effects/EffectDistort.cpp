/*
 * Hands each tile's input handle straight back, yet still mixes the stored settings into the hash,
 * so editing one changes the layer's key while its picture stays the same.
 */
#include "effects/EffectDistort.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"

namespace qorv {

uint32_t EffectDistort::getType() const { return effectTypeCode("DIST"); }

GraphRender::Handle EffectDistort::setupTile(GraphRender&, const GraphRender::Handle& input, const PaintingTile&,
                                             uint32_t, const LayerBlendStage&) const
{
    return input;
}

uint64_t EffectDistort::getHash(uint32_t channel, const UDIMTile& tile) const
{
    // The order of mixing is part of the key: swapping two settings here would change the hash of
    // existing layers.
    return curve.getHash(Hash(Effect::getHash(channel, tile)).mix(pad).mix(frequency).mix(amplitude).value);
}

void EffectDistort::write(Serializer& serializer) const
{
    Effect::write(serializer);
    WriteBlock block("EfDIST", serializer);
    block.write("pad", pad);
    block.write("freq", frequency);
    block.write("ampl", amplitude);
    block.commit();
}

void EffectDistort::read(Serializer& serializer)
{
    // Mirrors write(): the base block first, then the same three names.
    Effect::read(serializer);
    if (!serializer.nextBlockIs("EfDIST"))
        return;
    ReadBlock block("EfDIST", serializer);
    if (!block.found())
        return;
    block.read("pad", &pad);
    block.read("freq", &frequency);
    block.read("ampl", &amplitude);
}

} // namespace qorv
