// The cellular effect without a device: defaults, seed routing, its hashes and the
// stored "EfCELL" block.
#include "effects/EffectCellular.h"
#include "effects/EffectFactory.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Uses the same serializer hint as cellularTestRead, so both directions handle the same form. The
// bytes are copied out, since the stream ends with the function.
std::vector<uint8_t> cellularTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

void cellularTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

// Checks the defaults through the factory, so the "CELL" registration is covered too, then the
// seed pair and scale for each placement.
TEST(EffectCellular, DefaultsSeedRoutingAndScale)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("CELL"), nullptr);
    auto* cellular = dynamic_cast<EffectCellular*>(made.get());
    ASSERT_NE(cellular, nullptr);
    EXPECT_EQ(cellular->getLayerBaseName(), "Cellular");
    EXPECT_EQ(cellular->scale, 75);
    EXPECT_EQ(cellular->jitter, 1.0f);
    EXPECT_FALSE(cellular->proportionalWarp);
    EXPECT_EQ(cellular->pyVars.vars.size(), 10u);
    EXPECT_EQ(cellular->pyVars.vars.count("gradient"), 1u);

    cellular->seed = 7;
    struct Case {
        Projector::Mode mode;
        bool cached;
        uint32_t primary, secondary;
        float scale;
    };
    // Seed 7 gives 7 * 100 = 700. Scale 75 stays whole in UV, is quartered to 18.75 by position
    // and halved to 37.5 in Tri-Planar; these are exact as floats, so plain equality works. The
    // third row shows that a cache moves the seed but leaves the scale alone.
    const Case cases[] = {
        {Projector::UV, false, 0, 700, 75.0f},
        {Projector::Positional, false, 700, 0, 18.75f},
        {Projector::Positional, true, 0, 700, 18.75f},
        {Projector::TriPlanar, false, 700, 0, 37.5f},
    };
    for (const Case& c : cases) {
        cellular->projector.mode = c.mode;
        const auto seeds = cellular->routedSeeds(c.cached);
        EXPECT_EQ(seeds.first, c.primary) << uint32_t(c.mode) << c.cached;
        EXPECT_EQ(seeds.second, c.secondary) << uint32_t(c.mode) << c.cached;
        EXPECT_EQ(cellular->cellScale(), c.scale);
    }
    cellular->projector.mode = Projector::UV;
    cellular->scale = 0;
    EXPECT_EQ(cellular->cellScale(), 1.0f) << "a stored 0 would divide the warp scale by zero";
}

// Changes one setting at a time against two reference hashes: the image hash must move while the
// field's hash stays.
TEST(EffectCellular, InvertAndBrightnessStayOutOfTheMathHash)
{
    EffectCellular e;
    const uint64_t math = e.getMathHash(UDIMTile{});
    const uint64_t tile = e.getHash(2, UDIMTile{});
    e.invert = true;
    EXPECT_EQ(e.getMathHash(UDIMTile{}), math);
    EXPECT_NE(e.getHash(2, UDIMTile{}), tile);
    e.invert = false;
    e.brightness = 0.5f;
    EXPECT_EQ(e.getMathHash(UDIMTile{}), math);
    EXPECT_NE(e.getHash(2, UDIMTile{}), tile);
    // Brightness goes back to its default first, so jitter is the one difference behind the
    // changed hash.
    e.brightness = 1.0f;
    e.jitter = 0.5f;
    EXPECT_NE(e.getMathHash(UDIMTile{}), math);
}

TEST(EffectCellular, StoredFormRoundTripsAndForcesProportionalWarpOff)
{
    EffectCellular e;
    e.brightness = 0.75f;
    e.invert = true;
    e.scale = 9;
    e.phase = 0.25f;
    e.seed = 99;
    e.proportionalWarp = true;
    const std::vector<uint8_t> bytes = cellularTestBytes(e);
    EffectCellular back;
    cellularTestRead(back, bytes);
    EXPECT_FALSE(back.proportionalWarp);
    // Reading cleared the flag that was written as true. Setting it again lets the byte comparison
    // check the other stored values, without the flag causing a mismatch.
    back.proportionalWarp = true;
    EXPECT_EQ(cellularTestBytes(back), bytes);
    EXPECT_EQ(back.seed, 99);

    // Without "EfCELL" neither the settings nor the ramps are read.
    EffectCellular ramped;
    ramped.gradients.gradients[3].getColor(1)->position = 0.5f;
    MemoryWriteStream out(4096, 4096);
    {
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call bypasses the override, so the base blocks and the ramps are written
        // without "EfCELL" between them.
        ramped.Effect3D::write(writer);
        ramped.gradients.write(writer, ramped.channelMask);
    }
    EffectCellular bare;
    cellularTestRead(bare, std::vector<uint8_t>(out.data, out.data + out.length()));
    // The stream holds 0.5 for this position; finding the default 1.0 shows that the ramps were
    // left unread.
    EXPECT_EQ(bare.gradients.gradients[3].getColor(1)->position, 1.0f);
}

} // namespace
} // namespace qorv
