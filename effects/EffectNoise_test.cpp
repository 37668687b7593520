// The noise effect without a device: defaults, the values its passes use, its hashes
// and the stored "EfPRLN" block.
#include "effects/EffectFactory.h"
#include "effects/EffectNoise.h"

#include <cmath>

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Returns just the bytes written, cut to the stream's length, so two effects can be compared by
// their stored form without naming each field.
std::vector<uint8_t> noiseTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(EffectNoise, DefaultsAndPassValues)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("PRLN"), nullptr);
    auto* noise = dynamic_cast<EffectNoise*>(made.get());
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->getLayerBaseName(), "Perlin");
    EXPECT_EQ(noise->passes, 1u);
    EXPECT_TRUE(noise->proportionalWarp);
    EXPECT_FALSE(noise->relevant(1));
    EXPECT_EQ(noise->pyVars.vars.size(), 14u);

    struct GainCase {
        uint32_t passes;
        float gain;
        uint32_t used;
    };
    // Gain and used count have different limits: 45 already has the last gain but still renders 45
    // passes, while 150 is cut to 100. A stored 0 has no gain yet counts as one pass.
    const GainCase gains[] = {{0, 0.0f, 1}, {1, 1.0f, 1}, {4, 2.0f, 4}, {30, 1200.0f, 30}, {45, 1200.0f, 45},
                              {150, 1200.0f, 100}};
    for (const GainCase& c : gains) {
        noise->passes = c.passes;
        EXPECT_EQ(EffectNoise::passGain(c.passes), c.gain) << c.passes;
        EXPECT_EQ(noise->passCount(), c.used) << c.passes;
    }
    // Octave values of five passes: the macro set, the means at t = 0.5, the micro set.
    noise->passes = 5;
    noise->unitCount = 75;
    noise->macroWarpAmount = 0.4f;
    noise->microWarpAmount = 0.2f;
    noise->macroContrast = 0.8f;
    noise->microContrast = 0.2f;
    // Columns are octave, warp amount, contrast and scale. For octave 2 of five, t = 2 / 4, so the
    // warp is 10 * (0.4 * 0.5 + 0.2 * 0.5) = 3 and the scale is 75 * 2^2 = 300.
    const float octaveCases[][4] = {{0, 4.0f, 0.8f, 75.0f}, {2, 3.0f, 0.5f, 300.0f}, {4, 2.0f, 0.2f, 1200.0f}};
    for (const auto& c : octaveCases) {
        const EffectNoise::OctaveValues v = noise->octaveValues(uint32_t(c[0]));
        EXPECT_FLOAT_EQ(v.warpAmount, c[1]) << c[0];
        EXPECT_FLOAT_EQ(v.contrast, c[2]) << c[0];
        EXPECT_FLOAT_EQ(v.scale, c[3]) << c[0];
        EXPECT_FLOAT_EQ(v.weight, std::ldexp(1.0f, -int(c[0]))) << c[0];
    }
    // More passes than the scale limit allows, so the limit and not the pass count ends the chain.
    noise->passes = 40;
    EXPECT_EQ(noise->octaveCount(), 10u) << "75 2^k stays within 65536 up to k = 9";
    noise->seed = 7;
    EXPECT_EQ(noise->shaderSeed(), 700u);
    const int32_t samplings[][2] = {{0, 0}, {1, 1}, {-4, 0}, {9, 1}};
    for (const auto& c : samplings) {
        noise->sampling = c[0];
        EXPECT_EQ(noise->samplingMode(), c[1]) << c[0];
    }
    // The same unit count of 75 is divided by 4, by 2 and by 1 according to the placement. These
    // quotients are exact in a float, so plain equality holds.
    const std::pair<Projector::Mode, float> scales[] = {
        {Projector::Positional, 18.75f}, {Projector::TriPlanar, 37.5f}, {Projector::UV, 75.0f}};
    for (const auto& [mode, scale] : scales) {
        noise->projector.mode = mode;
        EXPECT_EQ(noise->noiseScale(), scale);
    }
}

TEST(EffectNoise, StoredFormRoundTripsAndHashesFollowTheField)
{
    EffectNoise e;
    e.passes = 5;
    e.sampling = 1;
    e.seed = 3;
    e.proportionalWarp = false;
    const std::vector<uint8_t> bytes = noiseTestBytes(e);
    // Starts from the defaults, so the passes, sampling and seed that match below can only have
    // come from the bytes.
    EffectNoise back;
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer reader(&in, Serializer::HintSceneFile);
        back.read(reader);
    }
    EXPECT_TRUE(back.proportionalWarp) << "always on after a read";
    // The source was written with the flag off and the read turned it on; it is put back so that
    // the two stored forms can be compared.
    back.proportionalWarp = false;
    EXPECT_EQ(noiseTestBytes(back), bytes);

    const uint64_t math = e.getMathHash(UDIMTile{});
    const uint64_t tile = e.getHash(2, UDIMTile{});
    // Moves a stop in channel 2's ramp alone: the cached field does not depend on it, but that
    // channel's result does.
    e.gradients.gradients[2].getColor(1)->position = 0.5f;
    EXPECT_EQ(e.getMathHash(UDIMTile{}), math);
    EXPECT_NE(e.getHash(2, UDIMTile{}), tile);
    // One more pass changes the field itself, so a cache made for five must no longer match.
    e.passes = 6;
    EXPECT_NE(e.getMathHash(UDIMTile{}), math);
}

} // namespace
} // namespace qorv
