// The turbulence effect without a device: defaults, the values its passes use (pass
// count, weights, scale, seed), its hashes and the stored "EfTURB" block.
#include "effects/EffectFactory.h"
#include "effects/EffectTurbulence.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Goes through the virtual write, so the bytes are the effect's whole stored form and two effects
// can be compared without listing their fields. The result is a copy of the first length() bytes,
// since the stream's buffer is gone when the function returns.
std::vector<uint8_t> turbulenceTestBytes(const LayerEffect& effect)
{
    MemoryWriteStream out(8192, 8192);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

// The counterpart of turbulenceTestBytes. The reader must be given the same hint as the writer,
// and fields that the bytes lack keep whatever the effect already held.
void turbulenceTestRead(LayerEffect& effect, const std::vector<uint8_t>& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer reader(&in, Serializer::HintSceneFile);
    effect.read(reader);
}

TEST(EffectTurbulence, DefaultsAndTheFactory)
{
    // The factory hands back the base type, so the cast below is what proves that the code makes
    // this class. The reference must outlive the raw pointer taken from it.
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("TURB"), nullptr);
    auto* turbulence = dynamic_cast<EffectTurbulence*>(made.get());
    ASSERT_NE(turbulence, nullptr);
    EXPECT_EQ(turbulence->getLayerBaseName(), "Turbulence");
    EXPECT_EQ(turbulence->scale, 75);
    EXPECT_EQ(turbulence->passes, 3u);
    EXPECT_TRUE(turbulence->proportionalWarp);
    EXPECT_EQ(turbulence->mathCacheFormat, EffectMapped::kPixelFormatR16);
    EXPECT_FALSE(turbulence->relevant(1)) << "Normal";
    EXPECT_TRUE(turbulence->relevant(16));
    // An exact count, so tracking one more value or dropping one fails here until the test is
    // updated.
    EXPECT_EQ(turbulence->pyVars.vars.size(), 15u);
    // Comparing addresses shows that the script name reaches this instance's own field, which a
    // check of the name alone would miss.
    EXPECT_EQ(turbulence->pyVars.vars.at("macro warp amount").member, &turbulence->macroWarpAmount);
}

// Each octave's pass values: t = k / (N - 1) of the stored pass count, the scale
// doubling; the chain stops at the last octave a tile can hold.
TEST(EffectTurbulence, OctaveValuesAndTheChainsLength)
{
    // The projector stays in its default placement, where the scale is used undivided; the
    // expected scales below start from 75 for that reason.
    EffectTurbulence e;
    e.macroWarpAmount = 0.4f;
    e.microWarpAmount = 0.2f;
    e.macroWarpDetail = 0.3f;
    e.microWarpDetail = 0.7f;
    e.macroContrast = 0.8f;
    e.microContrast = 0.2f;
    e.frequency = 1.0f;
    e.passes = 5;
    struct Case {
        uint32_t octave;
        float warpAmount, warpDetail, contrast, scale, weight;
    };
    // Warp detail reaches the shader ten times as large as the setting, so 0.3 and 0.7 become 3
    // and 7, with 5 halfway. At octave 2 the scale is 75 x 4 = 300 and the weight 2^-2 = 0.25.
    const Case cases[] = {{0, 0.4f, 3.0f, 0.8f, 75.0f, 1.0f},
                          {2, 0.3f, 5.0f, 0.5f, 300.0f, 0.25f},  // t = 0.5: the means, 4 s
                          {4, 0.2f, 7.0f, 0.2f, 1200.0f, 0.0625f}};
    for (const Case& c : cases) {
        const EffectTurbulence::OctaveValues v = e.octaveValues(c.octave);
        EXPECT_FLOAT_EQ(v.warpAmount, c.warpAmount) << c.octave;
        EXPECT_FLOAT_EQ(v.warpDetail, c.warpDetail) << c.octave;
        EXPECT_FLOAT_EQ(v.contrast, c.contrast) << c.octave;
        EXPECT_FLOAT_EQ(v.scale, c.scale) << c.octave;
        EXPECT_FLOAT_EQ(v.warpScale, 1.0f) << "proportional warp";
        EXPECT_FLOAT_EQ(v.weight, c.weight) << c.octave;
    }
    e.proportionalWarp = false;
    // The divisor is the octave's own scale, 300 at octave 2, not the 75 of the first octave.
    EXPECT_FLOAT_EQ(e.octaveValues(2).warpScale, 1.0f / 300.0f);
    struct Length {
        uint32_t passes;
        int32_t scale;
        uint32_t drawn;
    };
    // 75 2^k stays within 65536 up to k = 9; scale 10000 only for k <= 2.
    const Length lengths[] = {{1, 75, 1}, {5, 75, 5}, {40, 75, 10}, {0, 75, 1}, {40, 10000, 3}, {1000, 1, 17}};
    // The limit itself still counts: scale 1 reaches exactly 65536 at k = 16, giving 17 octaves
    // out of the 100 that 1000 is clamped to. Scale 75 gives 38400 at k = 9 and 76800 at k = 10,
    // so it stops after 10. A stored 0 still draws one.
    for (const Length& c : lengths) {
        e.passes = c.passes;
        e.scale = c.scale;
        EXPECT_EQ(e.octaveCount(), c.drawn) << c.passes << " passes at scale " << c.scale;
    }
}

TEST(EffectTurbulence, PassValuesFromStoredSettings)
{
    EffectTurbulence e;
    struct PassCase {
        uint32_t stored;
        uint32_t used;
        float weight;
    };
    // Out-of-range counts from a file or a script stay stored but render clamped.
    const PassCase passes[] = {{0, 1, 1.0f}, {1, 1, 1.0f}, {2, 2, 1.05f}, {5, 5, 1.35f},
                               {40, 40, 500.0f}, {1000, 100, 500.0f}, {4000000000u, 100, 500.0f}};
    for (const PassCase& c : passes) {
        e.passes = c.stored;
        EXPECT_EQ(e.passCount(), c.used) << c.stored;
        // The weight is asked for with the clamped count, so 0 and 1 share a weight, and so do
        // 1000 and 4000000000.
        EXPECT_EQ(EffectTurbulence::passWeight(e.passCount()), c.weight) << c.stored;
        // Asking for the count must not write the clamped value back, or saving would change what
        // was read.
        EXPECT_EQ(e.passes, c.stored);
    }
    struct ScaleCase {
        Projector::Mode mode;
        int32_t scale;
        float used;
    };
    // Tri-Planar halves 75 to 37.5 and the positional mode quarters it to 18.75. Zero and negative
    // scales are raised to 1, which also keeps the reciprocal used for the warp scale finite.
    const ScaleCase scales[] = {{Projector::UV, 75, 75.0f},        {Projector::TriPlanar, 75, 37.5f},
                                {Projector::Positional, 75, 18.75f}, {Projector::UV, 0, 1.0f},
                                {Projector::UV, -3, 1.0f}};
    for (const ScaleCase& c : scales) {
        e.projector.mode = c.mode;
        e.scale = c.scale;
        EXPECT_EQ(e.noiseScale(), c.used) << uint32_t(c.mode) << " " << c.scale;
    }
    struct SeedCase {
        int32_t seed;
        uint32_t used;
    };
    // seed x 100 wraps in 64 bits instead of overflowing a signed int.
    const SeedCase seeds[] = {{7, 700u}, {0, 0u}, {-1, uint32_t(-100)}, {INT32_MAX, uint32_t(int64_t(INT32_MAX) * 100)}};
    // INT32_MAX x 100 is 50 x 2^32 - 100, so it wraps to 4294967196, the same value that -1 gives.
    for (const SeedCase& c : seeds) {
        e.seed = c.seed;
        EXPECT_EQ(e.shaderSeed(), c.used) << c.seed;
    }
}

TEST(EffectTurbulence, TheMathHashFollowsTheFieldNotTheRamps)
{
    EffectTurbulence e;
    const UDIMTile tile{};
    // Both baselines are taken before any edit, because the later checks compare against them.
    const uint64_t math = e.getMathHash(tile);
    const uint64_t channel = e.getHash(2, tile);
    // A ramp changes the channel's hash only: the cached field stays valid.
    e.gradients.gradients[2].getColor(1)->position = 0.5f;
    EXPECT_EQ(e.getMathHash(tile), math);
    EXPECT_NE(e.getHash(2, tile), channel);
    // Every field setting changes both.
    const uint64_t ramped = e.getHash(2, tile);
    // The seed stands in for the field settings here. The channel is compared with the hash taken
    // after the ramp edit, so the difference can come only from the seed.
    e.seed = 1;
    EXPECT_NE(e.getMathHash(tile), math);
    EXPECT_NE(e.getHash(2, tile), ramped);
    e.seed = 0;
    // Block compression allowed or not makes another cache.
    const uint8_t compress = LayerProject::perf[EffectMapped::kPerfCompressMathCache];
    // Flipping the switch, not setting it to a fixed value, makes the check work whichever way it
    // stood. The switch is shared by the whole process, so it is put back afterwards.
    LayerProject::perf[EffectMapped::kPerfCompressMathCache] = compress ? 0 : 1;
    EXPECT_NE(e.getMathHash(tile), math);
    LayerProject::perf[EffectMapped::kPerfCompressMathCache] = compress;
    // With the seed and the switch restored the first hash returns: it depends on current values,
    // not on the edits made in between.
    EXPECT_EQ(e.getMathHash(tile), math);
    EXPECT_EQ(e.getMathHash(UDIMTile{1, 0}), math) << "in UV mode the field is the same on every tile";

    // Block compression needs whole 4 x 4 blocks and the switch.
    struct CompressCase {
        uint32_t width, height;
        uint8_t perf;
        bool compressed;
    };
    // Each failing row breaks one condition: 1022 leaves 2 over in the width, 6 leaves 2 over in
    // the height, and the last row has a fitting size with the switch off.
    const CompressCase sizes[] = {{1024, 1024, 1, true}, {1022, 1024, 1, false}, {1024, 6, 1, false},
                                  {1024, 1024, 0, false}};
    for (const CompressCase& c : sizes) {
        LayerProject::perf[EffectMapped::kPerfCompressMathCache] = c.perf;
        EXPECT_EQ(e.compressesMathCache(c.width, c.height), c.compressed) << c.width << " x " << c.height;
    }
    // The loop ends with the switch at 0, which would otherwise carry over into later tests.
    LayerProject::perf[EffectMapped::kPerfCompressMathCache] = compress;
}

TEST(EffectTurbulence, StoredFormRoundTripsAndForcesProportionalWarp)
{
    EffectTurbulence e;
    e.invert = true;
    e.passes = 0; // as a script may leave it: kept as stored
    e.scale = 12;
    e.seed = 42;
    e.microWarpDetail = 0.125f;
    e.proportionalWarp = false;
    e.gradients.gradients[3].getColor(1)->position = 0.75f;
    const std::vector<uint8_t> bytes = turbulenceTestBytes(e);
    EffectTurbulence back;
    turbulenceTestRead(back, bytes);
    EXPECT_TRUE(back.proportionalWarp) << "always on after a read";
    // The read turned the flag on although e was written with it off. Putting it back gives both
    // effects equal settings, which the byte comparison needs.
    back.proportionalWarp = false;
    EXPECT_EQ(turbulenceTestBytes(back), bytes);
    EXPECT_EQ(back.passes, 0u);
    EXPECT_EQ(back.seed, 42);
    // Channel 3 is the one whose ramp was moved, so equal hashes show that the ramp came back
    // along with the settings.
    EXPECT_EQ(back.getHash(3, UDIMTile{}), e.getHash(3, UDIMTile{}));

    // Without "EfTURB" the settings and the ramps keep their values.
    MemoryWriteStream out(4096, 4096);
    {
        Serializer writer(&out, Serializer::HintSceneFile);
        // The qualified call bypasses the override, so only the base's blocks are written,
        // followed by the gradient map, with the effect's own block left out between them.
        e.Effect3D::write(writer);
        e.gradients.write(writer, e.channelMask);
    }
    EffectTurbulence bare;
    turbulenceTestRead(bare, std::vector<uint8_t>(out.data, out.data + out.length()));
    // The source held scale 12 and a ramp position of 0.75, so finding 75 and 1.0 shows that even
    // the gradient blocks present in the stream were ignored.
    EXPECT_EQ(bare.scale, 75);
    EXPECT_EQ(bare.gradients.gradients[3].getColor(1)->position, 1.0f);
}

} // namespace
} // namespace qorv
