// The generators' stored blocks under damage: each kind reads its own bytes cut short
// and with bytes changed without crashing, and whatever it took from them it writes
// out and reads back to the same bytes (the effects fuzz target's property, run here on
// a fixed set of damages).
#include "effects/Effect.h"
#include "effects/EffectFactory.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Writes through the scene file hint, the same one generatorBlocksRead uses, so both directions
// agree on the layout. The bytes are copied into a vector because the stream ends with this call.
std::vector<uint8_t> generatorBlocksBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(65536, 65536);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// Reports no success or failure: after a short or damaged input the effect simply holds whatever
// it took.
void generatorBlocksRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectGeneratorBlocks, DamagedBlocksReadToAStableForm)
{
    const uint32_t codes[] = {effectTypeCode("CXRD"), effectTypeCode("TURB"), effectTypeCode("CELL"),
                              effectTypeCode("PRLN"), effectTypeCode("CLDS"), effectTypeCode("VRNI"),
                              effectTypeCode("TILE"), effectTypeCode("GRPJ"), effectTypeCode("gOCC"),
                              effectTypeCode("gCUR"), effectTypeCode("gTHK"), effectTypeCode("gHEI"),
                              effectTypeCode("gDIR"), effectTypeCode("DIRT"), effectTypeCode("SCRT")};
    for (uint32_t code : codes) {
        SCOPED_TRACE(Effect::typeCodeText(code));
        SmartReference<Effect> source = allocateEffectByType(code, nullptr);
        ASSERT_TRUE(source);
        const std::vector<uint8_t> bytes = generatorBlocksBytes(*source);
        std::vector<std::vector<uint8_t>> damaged;
        // Prefixes, from the empty one up. A block of 100 bytes steps by 17 and is cut to 0, 17,
        // 34, 51, 68 and 85 bytes. The leading 1 keeps the step above zero for blocks under 6
        // bytes.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 6)
            damaged.emplace_back(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        // 100 bytes step by 9 here: 12 positions, two values each, 24 inputs.
        for (size_t at = 0; at < bytes.size(); at += 1 + bytes.size() / 12)
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
                std::vector<uint8_t> changed = bytes;
                changed[at] = value;
                damaged.push_back(std::move(changed));
            }
        for (const std::vector<uint8_t>& input : damaged) {
            // A fresh effect for each input, so no setting survives from the damage before.
            SmartReference<Effect> effect = allocateEffectByType(code, nullptr);
            generatorBlocksRead(*effect, input);
            ASSERT_FALSE(effect->relevant(24));
            // The input is not what gets compared, since a damaged block may be written out
            // differently. The first write has to equal the second.
            const std::vector<uint8_t> first = generatorBlocksBytes(*effect);
            SmartReference<Effect> again = allocateEffectByType(code, nullptr);
            generatorBlocksRead(*again, first);
            ASSERT_EQ(generatorBlocksBytes(*again), first) << "input of " << input.size() << " bytes";
        }
    }
}

} // namespace
} // namespace qorv
