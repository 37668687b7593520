/*
 * Pins down how BrushParameter generates values, corrects its bounds, applies deltas, hashes and
 * stores itself. Most tests start from a default parameter, whose value is 0.5, and change just
 * the fields under test. The storage tests write through brushParamTestBytes or toJSON, read into
 * a second parameter and compare the two by hash, so the hash test also supports them. Fixed hash
 * constants guard the field layout.
 */
#include "paint/BrushParameter.h"

#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Tooltip.h"
#include "paint/BrushPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace qorv {
namespace {

TEST(BrushParameterTest, NamesAndTooltipsFollowTheType)
{
    EXPECT_STREQ(nameForBrushParam(BrushParamHardness), "Hardness");
    EXPECT_STREQ(tooltipForBrushParam(BrushParamTightness), "brusheditor_Tightness");
    EXPECT_STREQ(nameForBrushParam(BrushParamWarp), "Warp");
    // The casts make types above and below the named kinds; the lookups must answer these with
    // fixed text.
    EXPECT_STREQ(nameForBrushParam(static_cast<BrushParamType>(10)), "Invalid Brush Param");
    EXPECT_STREQ(tooltipForBrushParam(static_cast<BrushParamType>(10)), "");
    EXPECT_STREQ(nameForBrushParam(static_cast<BrushParamType>(-1)), "Invalid Brush Param");
    EXPECT_STREQ(PressureNames[3], "Fade");

    // Every slider row's tooltip has a text (tests run in the program's folder).
    ASSERT_TRUE(Tooltip::load(0));
    // Goes through the enum by number, so a kind added between these two is checked without
    // touching the test.
    for (int type = BrushParamHardness; type <= BrushParamTightness; ++type) {
        const char* key = tooltipForBrushParam(static_cast<BrushParamType>(type));
        SmartReference<TooltipString> entry = Tooltip::getEntry(key);
        // Has to be an ASSERT, since the next line dereferences the entry.
        ASSERT_TRUE(entry) << key;
        EXPECT_GT(std::strlen(entry->getText()), 0u) << key;
    }
    Tooltip::destroy();
}

TEST(BrushParameterTest, ValueGenerationFollowsLinksAndClamps)
{
    // Supplies the spacing and positionJitter cases with their real settings; the lambdas that use
    // it capture it by reference.
    const BrushPreset preset;
    struct Case {
        const char* what;
        std::function<void(BrushParameter&)> setup;
        StrokeDynamicState state;
        float random;
        float expected;
    };
    // In `state` the first number is the pressure and the second the tilt; `random` runs from -1
    // to 1. Pressure link at 0: 0.25 * 0.8 = 0.2. Multiplicative jitter: 0.5 * (1 + 0.5 * 1) =
    // 0.75. With the jitter link at pressure 0.5 and random -1: 0.5 * (1 - 0.25) = 0.375. For the
    // floor, full jitter would give 0, but customMin * value = 0.4 holds it up. On the high side
    // 0.8 * 2 = 1.6 is cut to 1.
    const Case cases[] = {
        {"no jitter, no link: the base value even outside the output range",
         [](BrushParameter& p) { p.value = 3.0f; }, {1, 0, 0}, 0.5f, 3.0f},
        {"pressure link at pressure 0 gives customMin * value",
         [](BrushParameter& p) { p.value = 0.8f; p.pressureMode = BrushLinkPressure; p.customMin = 0.25f; },
         {0, 0, 0}, 0.0f, 0.2f},
        {"a disabled value link keeps h at 1 and ignores the inversion",
         [](BrushParameter& p) {
             p.value = 0.8f; p.pressureMode = BrushLinkPressure; p.valueLinkEnabled = false; p.invertLink = 1;
         },
         {0, 0, 0}, 0.0f, 0.8f},
        {"spacing's inverted pressure link: full value at pressure 0",
         [&](BrushParameter& p) { p = preset.spacing; p.pressureMode = BrushLinkPressure; p.customMin = 0.5f; },
         {0, 0, 0}, 0.0f, 0.2f},
        {"spacing's inverted pressure link: customMin * value at full pressure",
         [&](BrushParameter& p) { p = preset.spacing; p.pressureMode = BrushLinkPressure; p.customMin = 0.5f; },
         {1, 0, 0}, 0.0f, 0.1f},
        {"fade link at the stroke's start gives factor 1",
         [](BrushParameter& p) { p.value = 0.6f; p.pressureMode = BrushLinkFade; }, {0, 0, 0}, 0.0f, 0.6f},
        {"tilt link scales the value",
         [](BrushParameter& p) { p.value = 0.6f; p.pressureMode = BrushLinkTilt; }, {1, 0.5f, 0}, 0.0f, 0.3f},
        {"multiplicative jitter",
         [](BrushParameter& p) { p.value = 0.5f; p.jitter = 0.5f; }, {1, 0, 0}, 1.0f, 0.75f},
        {"jitter scaled by its pressure link",
         [](BrushParameter& p) { p.value = 0.5f; p.jitter = 0.5f; p.jitterPressureMode = BrushLinkPressure; },
         {0.5f, 0, 0}, -1.0f, 0.375f},
        {"a disabled jitter link leaves the jitter whole",
         [](BrushParameter& p) {
             // Pressure is 0 in this case, yet the whole jitter of 0.5 applies: 0.5 * 1.5 = 0.75.
             p.value = 0.5f; p.jitter = 0.5f; p.jitterPressureMode = BrushLinkPressure; p.jitterLinkEnabled = false;
         },
         {0, 0, 0}, 1.0f, 0.75f},
        {"additive jitter, clamped to the output range",
         [&](BrushParameter& p) { p = preset.positionJitter; p.jitter = 1.0f; }, {1, 0, 0}, -1.0f, -1.0f},
        {"jitter never pushes below the link floor",
         [](BrushParameter& p) { p.value = 0.8f; p.jitter = 1.0f; p.customMin = 0.5f; }, {1, 0, 0}, -1.0f, 0.4f},
        {"output clamp on the high side",
         [](BrushParameter& p) { p.value = 0.8f; p.jitter = 1.0f; }, {1, 0, 0}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // A fresh parameter for each case, so that no setup carries over into the next.
        BrushParameter p;
        c.setup(p);
        EXPECT_NEAR(p.generateValue(c.state, c.random), c.expected, 1e-6f) << c.what;
    }
}

TEST(BrushParameterTest, GeneratorFormDrawsFromTheStrokeGenerator)
{
    BrushParameter p;
    p.jitter = 1.0f;
    // Additive jitter of 1 around 0.5 can reach -0.5 or 1.5. The wide output range keeps the clamp
    // from hiding what was drawn.
    p.additiveJitter = true;
    p.minOutput = -10.0f;
    p.maxOutput = 10.0f;
    // Two generators with one seed: `expected` replays by hand the draws that generateValue should
    // make on `random`.
    RandGenerator random(1234);
    RandGenerator expected(1234);
    const float u = expected.randomFloat();
    // The draw u is mapped to 2u - 1 before the jitter is added: u = 0.75 would give 0.5 + 0.5 =
    // 1.
    EXPECT_FLOAT_EQ(p.generateValue(StrokeDynamicState{}, random), 0.5f + 2.0f * u - 1.0f);
    // Equal states show that exactly as many numbers were drawn as in the replay, so later draws
    // of the stroke stay in step.
    EXPECT_EQ(random.state, expected.state);

    // Averaged jitter takes three draws instead of one. Both generators carry on from the states
    // just compared.
    p.averagedJitter = true;
    const float a = expected.randomFloat(), b = expected.randomFloat(), c = expected.randomFloat();
    EXPECT_NEAR(p.generateValue(StrokeDynamicState{}, random), 0.5f + 2.0f * ((a + b + c) / 3.0f) - 1.0f, 1e-6f);
    EXPECT_EQ(random.state, expected.state);
}

TEST(BrushParameterTest, BoundsAndDeltas)
{
    // One field above its range, one below and one NaN, so each way of being out of bounds is met
    // once.
    BrushParameter p;
    p.value = 2.0f;
    p.jitter = -1.0f;
    p.customMin = NAN;
    p.checkBounds();
    EXPECT_FLOAT_EQ(p.value, 1.0f);
    EXPECT_FLOAT_EQ(p.jitter, 0.0f);
    EXPECT_FLOAT_EQ(p.customMin, 0.0f);

    // The delta is `after` minus `before`: value +0.2, jitter +0.1 and a changed jitter link.
    // `target` differs from both, which shows that the change is applied to it and not the state
    // of `after`.
    BrushParameter before, after, target;
    after.value = 0.7f;
    after.jitter = 0.1f;
    after.jitterPressureMode = BrushLinkTilt;
    target.value = 0.9f;
    target.pressureMode = BrushLinkFade;
    target.applyDelta(before, after);
    EXPECT_FLOAT_EQ(target.value, 1.0f) << "0.9 + 0.2, clamped";
    EXPECT_FLOAT_EQ(target.jitter, 0.1f);
    EXPECT_EQ(target.pressureMode, BrushLinkFade) << "an unchanged link kind is not carried";
    EXPECT_EQ(target.jitterPressureMode, BrushLinkTilt);
}

// Comparing two live hashes would let a changed field order or width pass; constants do not.
TEST(BrushParameterTest, HashesMatchAnFnv1OverTheDeclaredFields)
{
    // Expected values from a Python FNV-1 over the little-endian field bytes.
    EXPECT_EQ(StrokeDynamicState({1, 0, 0}).getHash(), 0x6b1d938af963e78aull);
    EXPECT_EQ(StrokeDynamicState({0.25f, 0.5f, 0.75f}).getHash(), 0x2b3d24c97ec741fbull);
    EXPECT_EQ(BrushParameter().hash(Hash::Basis), 0x95c844363ca51c07ull);
    // Uses the size parameter with its own ranges and averaged jitter, changes both links, and
    // starts from 7 instead of Hash::Basis, so the seed's part is checked too.
    BrushParameter size = BrushPreset().size;
    size.jitter = 0.3f;
    size.pressureMode = BrushLinkPressure;
    size.jitterPressureMode = BrushLinkFade;
    size.customMin = 0.2f;
    EXPECT_EQ(size.hash(7), 0x0a14d8d62c02a285ull);
}

// Runs `write` on a serializer over memory and returns a copy of the bytes, made before the stream
// goes out of scope. The length is passed explicitly because binary data may contain zero bytes.
std::string brushParamTestBytes(const std::function<void(Serializer&)>& write)
{
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    write(serializer);
    return std::string((const char*)out.data, size_t(out.length()));
}

TEST(BrushParameterTest, BlockRoundTripAndMissingFields)
{
    BrushParameter source;
    source.value = 0.3f;
    source.jitter = 0.4f;
    source.pressureMode = BrushLinkTilt;
    source.jitterPressureMode = BrushLinkFade;
    source.customMin = 0.6f;
    const std::string bytes = brushParamTestBytes([&](Serializer& s) { source.write(s); });
    {
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer serializer(&in);
        BrushParameter read;
        EXPECT_TRUE(read.read(serializer));
        // Equal hashes stand in for comparing the fields one by one.
        EXPECT_EQ(read.hash(0), source.hash(0));
    }
    // Without "min", with a NaN value: both keep what the parameter held.
    const std::string partial = brushParamTestBytes([](Serializer& s) {
        // Written by hand with the parameter's own block tag and keys, which lets the test leave
        // out a field and store a NaN that source.write would not give here.
        WriteBlock block("BRPM", s);
        block.write("val", NAN);
        block.write("jitter", 0.25f);
        block.commit();
    });
    MemoryReadStream in(partial.data(), int64_t(partial.size()));
    Serializer serializer(&in);
    BrushParameter read;
    // Not the default, so that a kept value can be told from one reset by read().
    read.customMin = 0.125f;
    EXPECT_TRUE(read.read(serializer));
    EXPECT_FLOAT_EQ(read.customMin, 0.125f);
    EXPECT_FLOAT_EQ(read.value, 0.5f);
    EXPECT_FLOAT_EQ(read.jitter, 0.25f);
}

TEST(BrushParameterTest, ReadingNeverTakesALaterBlock)
{
    BrushParameter source;
    source.value = 0.9f;
    const std::string bytes = brushParamTestBytes([&](Serializer& s) {
        // A foreign block comes first and the parameter's own block second. read() must fail on
        // the first instead of searching ahead and finding the 0.9.
        WriteBlock other("ToolBits", s);
        other.write("x", 1);
        other.commit();
        source.write(s);
    });
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in);
    BrushParameter read;
    EXPECT_FALSE(read.read(serializer));
    // Still the default: a failed read leaves the parameter untouched.
    EXPECT_FLOAT_EQ(read.value, 0.5f);
}

TEST(BrushParameterTest, JsonRoundTripAndAbsentKeys)
{
    BrushParameter source;
    source.value = 0.3f;
    source.jitter = 0.4f;
    source.pressureMode = BrushLinkPressure;
    source.jitterPressureMode = BrushLinkTilt;
    source.customMin = 0.6f;
    const JSONObject json = source.toJSON();
    ASSERT_TRUE(json.isValid());
    BrushParameter read;
    read.fromJSON(json);
    EXPECT_EQ(read.hash(0), source.hash(0));

    // Has storage but a single key, unlike the bare JSONObject() further down, which has neither.
    JSONObject partial;
    partial.initStorage();
    partial.set("jitter", 0.5f);
    // Starts from `source`, whose 0.3 differs from the default 0.5, so a reset of the absent key
    // would show.
    BrushParameter kept = source;
    kept.fromJSON(partial);
    EXPECT_FLOAT_EQ(kept.value, 0.3f);
    EXPECT_FLOAT_EQ(kept.jitter, 0.5f);
    kept.fromJSON(JSONObject());
    EXPECT_FLOAT_EQ(kept.jitter, 0.5f);
}

}  // namespace
}  // namespace qorv
