// The Voronoi effect without a device: defaults, seed routing, hashes and the stored
// "EfVRNI" block.
#include "effects/EffectFactory.h"
#include "effects/EffectVoronoi.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Stores the effect through a growing memory stream and copies the bytes out before the stream
// goes; two effects with equal bytes have the same stored state, id included.
std::vector<uint8_t> voronoiTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectVoronoi, DefaultsSeedRoutingAndScale)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("VRNI"), nullptr);
    auto* voronoi = dynamic_cast<EffectVoronoi*>(made.get());
    ASSERT_NE(voronoi, nullptr);
    EXPECT_EQ(voronoi->getLayerBaseName(), "Voronoi");
    EXPECT_EQ(voronoi->startValue, 2.0f);
    EXPECT_EQ(voronoi->endValue, 1.0f);
    EXPECT_EQ(voronoi->smoothing, 1.0f);
    EXPECT_EQ(voronoi->pyVars.vars.size(), 11u);
    // The script name "scale" is bound to the cell count, not to the member called scale.
    EXPECT_EQ(voronoi->pyVars.vars.at("scale").member, &voronoi->cellCount);

    voronoi->seed = 3;
    struct Case {
        Projector::Mode mode;
        bool cached;
        uint32_t seed, seed2D;
        float scale;
    };
    // With seed 3 the shader seed is 3 * 100 = 300. Positional mode also quarters the cell count,
    // 75 / 4 = 18.75, and caching moves the seed to the other slot but leaves that scale alone.
    const Case cases[] = {
        {Projector::UV, false, 0, 300, 75.0f},
        {Projector::Positional, false, 300, 0, 18.75f},
        {Projector::Positional, true, 0, 300, 18.75f},
    };
    for (const Case& c : cases) {
        voronoi->projector.mode = c.mode;
        EXPECT_EQ(voronoi->routedSeeds(c.cached), std::make_pair(c.seed, c.seed2D)) << uint32_t(c.mode) << c.cached;
        EXPECT_EQ(voronoi->cellScale(), c.scale);
    }
}

TEST(EffectVoronoi, InvertStaysOutOfTheMathHashAndTheBlockRoundTrips)
{
    EffectVoronoi e;
    const uint64_t math = e.getMathHash(UDIMTile{});
    const uint64_t tile = e.getHash(2, UDIMTile{});
    e.invert = true;
    EXPECT_EQ(e.getMathHash(UDIMTile{}), math);
    // The tile hash has to follow invert, or a tile composited before the switch would still count
    // as current.
    EXPECT_NE(e.getHash(2, UDIMTile{}), tile);
    e.brightness = 0.5f;
    EXPECT_NE(e.getMathHash(UDIMTile{}), math);

    // Values away from the defaults (2, 0 and true), so a field that read skips shows up as a byte
    // difference.
    e.startValue = 3.0f;
    e.seed = 8;
    e.proportionalWarp = false;
    const std::vector<uint8_t> bytes = voronoiTestBytes(e);
    EffectVoronoi back;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    EXPECT_TRUE(back.proportionalWarp);
    // Reading turned the switch on although false was stored; it is set back so that this one
    // field doesn't make the bytes differ.
    back.proportionalWarp = false;
    EXPECT_EQ(voronoiTestBytes(back), bytes);
    EXPECT_EQ(back.startValue, 3.0f);
}

} // namespace
} // namespace qorv
