/*
 * Checks the CPU side of the reflection subroutines: the packed half pairs, random tables,
 * parameter records, shader entries and defines, bound uniforms, field tables and text form. Most
 * tests put one class into a material slot, 5 for the primary lobe or 8 for the clearcoat, change
 * its layer data, and read back what the class emits as record words, built names or a uniform
 * trace. Expected values are literals, or are recomputed beside the assertion so that the two can
 * disagree. The sky reader is a global shared with other tests, so whoever sets it has to clear it
 * again.
 */
#include "material/subroutines/ReflectionTestSupport.h"
#include "material/subroutines/SRReflectionHair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Fed in as a bad input. NaN is unequal to itself, so the assertions branch on isnan and compare
// against the fallback value.
constexpr float kReflectionNaN = std::numeric_limits<float>::quiet_NaN();

// The first float lands in the low 16 bits and the second in the high 16. For (-1, 2) the halves
// are 0xBC00 and 0x4000, which gives 0x4000BC00.
TEST(PackedVec2, TruncatesLikeTheReference)
{
    struct Case {
        float a, b;
        uint32_t expected;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0x00003C00u},
        {-1.0f, 2.0f, 0x4000BC00u},
        {0.0f, -0.0f, 0x80000000u},
        // cos 90 degrees in float is about -4.4e-8: a negative zero; sin packs to 1.
        {std::cos(90.0f * 0.017453292f), std::sin(90.0f * 0.017453292f), 0x3C008000u},
        // Truncation, not rounding: 0.1 is 0x2E66 (rounding would give 0x2E67).
        {0.1f, 0.0f, 0x00002E66u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Binder::packedVec2(c.a, c.b), c.expected) << c.a << ", " << c.b;
    // From 65536 up the exponent saturates and the truncated mantissa stays.
    EXPECT_EQ(Binder::packedVec2(65536.0f, 0.0f) & 0xffffu, 0x7C00u);
    // 1.0e6 is 0x49742400 as a float. Its top ten mantissa bits are 0x3A1, so the expected half is
    // 0x7C00 | 0x3A1 = 0x7FA1 and not a plain infinity. The mask drops the second half, which is
    // zero here.
    EXPECT_EQ(Binder::packedVec2(1.0e6f, 0.0f) & 0xffffu, 0x7C00u | ((0x49742400u >> 13) & 0x3ffu));

    // Every range the conversion distinguishes: normal, the subnormal band (biased
    // exponents 103 to 112), below it, the largest finite halves and beyond.
    const float values[] = {0.5f,       0.333333f,  -0.7f,      1.0e-3f,   6.1035156e-5f, 6.0e-5f,  3.0e-5f,
                            1.2e-6f,    -4.0e-7f,   6.0e-8f,    5.9604645e-8f, 5.0e-8f, 1.0e-9f, 65504.0f,
                            65519.0f,   -70000.0f,  1.0e30f,    std::nextafter(1.0f, 2.0f), 2047.75f, -0.0f};
    // Packing v with -v sends each magnitude through both halves with opposite signs. The list
    // steps across the boundaries: 6.1035156e-5 is 2^-14, the smallest normal half, 6.0e-5 falls
    // just below it, and 5.9604645e-8 is 2^-24, the smallest subnormal.
    for (float v : values)
        EXPECT_EQ(Binder::packedVec2(v, -v), pairReference(v, -v)) << v;
}

// A table entry is three floats: a radius, then the cosine and sine of an angle. The angle is a
// full turn times the 16-bit reversal of the index over 65535, so index 1 reverses to 32768 and
// index 3 to 49152.
TEST(ReflectionRandomTables, EntriesFollowTheBitReversal)
{
    const std::vector<float> ggx = SRReflectionGGX::buildRandomValueTable(24);
    // 24 entries of three floats.
    ASSERT_EQ(ggx.size(), 72u);
    // Entry 0: radius 0, angle 0. Entry 1: v = 32768 / 65535.
    EXPECT_FLOAT_EQ(ggx[0], 0.0f);
    EXPECT_FLOAT_EQ(ggx[1], 1.0f);
    EXPECT_NEAR(ggx[2], 0.0f, 1e-7f);
    // The GGX radius is sqrt(i / n), here sqrt(1 / 24).
    EXPECT_NEAR(ggx[3], 0.2041241f, 1e-6f);
    EXPECT_NEAR(ggx[4], -1.0f, 1e-6f);
    // The divisor is 65535 and not 65536, so half a turn overshoots pi by pi / 65535, about
    // 4.8e-5, and the sine comes out slightly negative. Dividing by 65536 would give about zero
    // and miss this tolerance.
    EXPECT_NEAR(ggx[5], -0.000048f, 1e-6f);
    // Entry 2: v = 16384 / 65535, a quarter turn; entry 3: three quarters.
    EXPECT_NEAR(ggx[7], 0.0f, 1e-3f);
    EXPECT_NEAR(ggx[8], 1.0f, 1e-6f);
    EXPECT_NEAR(ggx[11], -1.0f, 1e-6f);
    // The last radius stays below 1 because the index is divided by the entry count, not by the
    // count minus one.
    EXPECT_NEAR(ggx[23 * 3], std::sqrt(23.0f / 24.0f), 1e-6f);

    // The radius depends on the table size, so a shorter table is not a prefix of a longer one:
    // the last entry is now sqrt(33 / 34).
    const std::vector<float> merge = SRReflectionGGX::buildRandomValueTable(34);
    ASSERT_EQ(merge.size(), 102u);
    EXPECT_NEAR(merge[33 * 3], std::sqrt(33.0f / 34.0f), 1e-6f);

    SmartReference<Material> m = materialWith(5, "SRReflectionAnisotropic");
    auto* aniso = dynamic_cast<SRReflectionAnisotropic*>(m->getSubroutine(5));
    ASSERT_TRUE(aniso);
    // 32 entries of three floats, kept in the object, unlike the GGX table that is returned by
    // value.
    ASSERT_EQ(aniso->randomValues.size(), 96u);
    // The anisotropic radius is linear in the index, 5 / 32 = 0.15625, with no square root as in
    // the GGX table. The angle part follows the same bit reversal.
    EXPECT_FLOAT_EQ(aniso->randomValues[5 * 3], 5.0f / 32.0f);
    EXPECT_NEAR(aniso->randomValues[1 * 3 + 1], -1.0f, 1e-6f);
    // BuiltNames once: a second request keeps the table.
    aniso->randomValues[0] = 7.0f;
    aniso->buildRandomValueTable();
    // A rebuild would put the radius of entry 0 back to 0, so the planted 7 survives only if the
    // second call leaves the table alone.
    EXPECT_EQ(aniso->randomValues[0], 7.0f);
}

// The first value is the low byte of the random word as a float from 0 to 255. The second comes
// from one step of a linear congruential generator and lies in [0, 1/32), one radius step of the
// 32-entry table.
TEST(ReflectionAnisotropic, DitherValue)
{
    for (uint32_t w : {0u, 0x12345678u, 0xffffffffu}) {
        float d[2];
        SRReflectionAnisotropic::ditherValue(w, d);
        EXPECT_EQ(d[0], float(w & 0xffu));
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on: for 0xffffffff the
        // product wraps and next is 2316998.
        const uint32_t next = w * 214013u + 2531011u;
        // The shift and mask keep the upper 16 bits of next as a 23-bit fraction, so this equals
        // (next >> 16) / 65536 / 32. For w = 0, next is 2531011, its upper half is 38, and the
        // result is about 1.8e-5.
        EXPECT_FLOAT_EQ(d[1], float((next >> 9) & 0x7fff80u) / 8388608.0f / 32.0f) << w;
        EXPECT_GE(d[1], 0.0f);
        EXPECT_LT(d[1], 1.0f / 32.0f);
    }
}

TEST(ReflectionRecords, Anisotropic)
{
    struct Case {
        const char* what;
        float anisotropy, direction;
        bool scaleBias, swap;
        std::vector<uint32_t> expected;
    };
    // Marks word 3 in the table. The loop below compares just the first three words with the table
    // and computes word 3 from the anisotropy.
    const uint32_t half = 0xffffffffu;  // checked against the reference instead
    // Word 1 packs a scale and a bias: 0xBC004000 is (2, -1), and 0x00003C00 is (1, 0) when the
    // option is off. Word 2 packs the cosine and sine of the direction, so -40 degrees clamped to
    // 0 gives (1, 0) again.
    const Case cases[] = {
        {"defaults", 0.5f, 0.0f, true, false, {0, 0xBC004000u, 0x00003C00u, half}},
        {"anisotropy 1", 1.0f, 0.0f, true, false, {0, 0xBC004000u, 0x00003C00u, half}},
        {"anisotropy 0", 0.0f, 0.0f, true, false, {0, 0xBC004000u, 0x00003C00u, 0x3F800000u}},
        {"90 degrees", 0.5f, 90.0f, true, false, {0, 0xBC004000u, 0x3C008000u, half}},
        {"scale and bias off, swapped", 0.5f, 0.0f, false, true, {0x08000000u, 0x00003C00u, 0x00003C00u, half}},
        {"NaN falls back to the defaults", kReflectionNaN, kReflectionNaN, true, false, {0, 0xBC004000u, 0x00003C00u, half}},
        {"out of range clamps", 7.0f, -40.0f, true, false, {0, 0xBC004000u, 0x00003C00u, half}},
    };
    for (const Case& c : cases) {
        // A new material per case, so that no value set for one case leaks into the next.
        SmartReference<Material> m = materialWith(5, "SRReflectionAnisotropic");
        auto* d = layerData<SRReflectionAnisotropicData>(m.get(), 5);
        ASSERT_TRUE(d);
        d->anisotropy = c.anisotropy;
        d->direction = c.direction;
        d->scaleBias = c.scaleBias;
        d->swapXY = c.swap;
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(5));
        ASSERT_EQ(w.size(), 4u) << c.what;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(w[i], c.expected[i]) << c.what << " word " << i;
        // NaN has to be caught before the clamp: both comparisons inside std::clamp are false for
        // it, and it would come back unchanged.
        const float a = std::isnan(c.anisotropy) ? 0.5f : std::clamp(c.anisotropy, 0.0f, 1.0f);
        // The default 0.5 gives sqrt(1 - 0.475), about 0.7246. The factor 0.95 keeps the root
        // above zero even at full anisotropy.
        EXPECT_FLOAT_EQ(wordFloat(w[3]), std::sqrt(1.0f - 0.95f * a)) << c.what;
    }
    SmartReference<Material> m = materialWith(5, "SRReflectionAnisotropic");
    layerData<SRReflectionAnisotropicData>(m.get(), 5)->anisotropy = 1.0f;
    // A literal for anisotropy 1, sqrt(0.05), so that the formula above is not the only witness.
    EXPECT_NEAR(wordFloat(recordWords(m->getSubroutine(5))[3]), 0.2236068f, 1e-6f);
}

// Words 1 and 2 hold the film thickness minus the minimum, and the minimum itself, both divided by
// 390. With the defaults they add up to 1.
TEST(ReflectionRecords, NewtonsRings)
{
    SmartReference<Material> m = materialWith(8, "SRReflectionNewtonsRings");
    auto* d = layerData<SRReflectionNewtonsRingsData>(m.get(), 8);
    ASSERT_TRUE(d);
    std::vector<uint32_t> w = recordWords(m->getSubroutine(8));
    ASSERT_EQ(w.size(), 4u);
    EXPECT_FLOAT_EQ(wordFloat(w[0]), 0.75f);
    EXPECT_FLOAT_EQ(wordFloat(w[1]), 389.0f / 390.0f);
    EXPECT_FLOAT_EQ(wordFloat(w[2]), 1.0f / 390.0f);
    EXPECT_EQ(w[3], 0u);

    // One bad value per field: NaN strength returns to the default 0.75, the film thickness is
    // capped at 39000, and the minimum thickness is raised to 1.
    d->strength = kReflectionNaN;
    d->filmThickness = 1.0e9f;
    d->minimumThickness = -5.0f;
    w = recordWords(m->getSubroutine(8));
    EXPECT_FLOAT_EQ(wordFloat(w[0]), 0.75f);
    EXPECT_FLOAT_EQ(wordFloat(w[1]), (39000.0f - 1.0f) / 390.0f);
    EXPECT_FLOAT_EQ(wordFloat(w[2]), 1.0f / 390.0f);
}

// The record has twelve words: the strand flag, three sines, three cosines, a zero, the roughness
// pair, a zero, the map flags and the direction pair.
TEST(ReflectionRecords, Hair)
{
    struct Case {
        const char* what;
        uint32_t slot;
        bool strand, invert;
        float shift, roughness, direction;
        bool scaleBias, swap;
    };
    const Case cases[] = {
        {"clearcoat defaults", 8, false, false, 2.0f, 0.3f, 0.0f, true, false},
        {"primary ignores the shift", 5, false, false, 9.0f, 0.3f, 0.0f, true, false},
        {"strand, inverted, swapped", 8, true, true, -10.0f, 0.3f, 90.0f, false, true},
        {"NaN and out of range", 8, false, false, kReflectionNaN, 3.0f, 500.0f, true, false},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slot, "SRReflectionHair");
        auto* d = layerData<SRHairData>(m.get(), c.slot);
        ASSERT_TRUE(d) << c.what;
        // The data knows which slot it serves. The highlight shift counts only in the clearcoat
        // slot.
        EXPECT_EQ(d->secondary, c.slot == 8);
        d->invert = c.invert;
        d->highlightShift = c.shift;
        d->radialRoughness = c.roughness;
        d->direction = c.direction;
        d->scaleBias = c.scaleBias;
        d->swapXY = c.swap;
        SceneRenderOptions options;
        RenderState state(options);
        // Whether the mesh is a hair strand comes from the render state and not from the layer
        // data, so the record has to be built with this state.
        state.meshIsHair = c.strand;
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(c.slot), MaterialRenderer::Raster, &state);
        ASSERT_EQ(w.size(), 12u) << c.what;
        EXPECT_EQ(w[0], c.strand ? 0u : 1u) << c.what;
        // Sine 0 and cosine 1 mean no tilt. The primary slot must write these even though its case
        // sets a shift of 9.
        float s[3] = {0, 0, 0}, co[3] = {1, 1, 1};
        if (c.slot == 8)
            SRReflectionHair::alphaScaleFromAlpha(std::isnan(c.shift) ? 2.0f : c.shift, s, co);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(wordFloat(w[1 + i]), s[i]) << c.what;
            EXPECT_FLOAT_EQ(wordFloat(w[4 + i]), co[i]) << c.what;
        }
        EXPECT_EQ(w[7], 0u);
        const float r = std::clamp(c.roughness, 0.0f, 1.0f);
        // The sign runs against the name: without inversion the pair is (-r, 1), and with it (r,
        // 0). A roughness of 0.3 gives (-0.3, 1) or (0.3, 0), and the input 3 is clamped to 1
        // first.
        EXPECT_EQ(w[8], c.invert ? pairReference(r, 0.0f) : pairReference(-r, 1.0f)) << c.what;
        EXPECT_EQ(w[9], 0u);
        // Scale and bias is bit 0 and the swap is bit 1: the defaults give 1, the strand case
        // gives 2.
        EXPECT_EQ(w[10], uint32_t(c.scaleBias) | (uint32_t(c.swap) << 1)) << c.what;
        // Directions are limited to half a turn, so 500 becomes 180 degrees and the pair is close
        // to (-1, 0).
        const float angle = std::clamp(c.direction, 0.0f, 180.0f) * 0.017453292f;
        EXPECT_EQ(w[11], pairReference(std::cos(angle), std::sin(angle))) << c.what;
    }
    // The default 2 degrees in the clearcoat slot, and the default roughness pair.
    SmartReference<Material> m = materialWith(8, "SRReflectionHair");
    const std::vector<uint32_t> w = recordWords(m->getSubroutine(8));
    // Sines, then cosines, of 2, 4 and 8 degrees: the angle doubles from one element to the next.
    const float expected[6] = {0.0348995f, 0.0697565f, 0.1391731f, 0.9993908f, 0.9975641f, 0.9902682f};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(wordFloat(w[1 + i]), expected[i], 2e-7f) << i;
    EXPECT_EQ(w[8], pairReference(-0.3f, 1.0f));
}

TEST(ReflectionBuild, EntriesAndDefinesPerClassSlotAndPass)
{
    // The order counts, because the define lists built from these names are compared as whole
    // vectors.
    const std::vector<std::string> lightGGX = {"ReflectionGGXEnv", "ReflectionGGXLight", "ReflectionGGXFresnel"};
    const std::vector<std::string> sampleGGX = {"ReflectionGGXEvaluate", "ReflectionGGXSample",
                                                "ReflectionGGXFresnel"};
    struct Case {
        const char* className;
        uint32_t slot;
        MaterialPass pass;
        std::vector<std::string> entries;
        std::vector<std::string> defines;
    };
    // The sampling, hybrid and export passes differ by class: pass 15 gives Newton's rings a
    // sample entry but hair a hybrid one. GGX in passes 0 and 9 adds its define without an entry,
    // and pass 18 yields neither entries nor defines. Where a class has a parameter entry, it
    // follows the function entry.
    const Case cases[] = {
        {"SRReflectionGGX", 5, 5, {"reflection/lightGGX"}, {"REFLECTION"}},
        {"SRReflectionGGX", 8, 5, {"reflection/lightGGX"}, {"REFLECTION_SECONDARY"}},
        {"SRReflectionGGX", 5, 0, {}, {"REFLECTION"}},
        {"SRReflectionGGX", 5, 9, {}, {"REFLECTION"}},
        {"SRReflectionGGX", 5, 12, {"reflection/sampleGGX"}, {"REFLECTION"}},
        {"SRReflectionGGX", 8, 17, {"reflection/hybridGGX"}, {"REFLECTION_SECONDARY"}},
        {"SRReflectionGGX", 5, 18, {}, {}},
        {"SRReflectionAnisotropic", 5, 5, {"reflection/lightAnisotropic", "reflection/paramsAnisotropic"},
         {"REFLECTION"}},
        {"SRReflectionAnisotropic", 5, 11, {"reflection/sampleAnisotropic", "reflection/paramsAnisotropic"},
         {"REFLECTION", "RT_TRANSMISSION_ANISO"}},
        {"SRReflectionAnisotropic", 8, 13, {"reflection/sampleAnisotropic", "reflection/paramsAnisotropic"},
         {"REFLECTION_SECONDARY"}},
        {"SRReflectionAnisotropic", 5, 14, {"reflection/hybridAnisotropic", "reflection/paramsAnisotropic"},
         {"REFLECTION"}},
        {"SRReflectionAnisotropic", 5, 20, {"reflection/exportAnisotropic", "reflection/paramsAnisotropic"},
         {"REFLECTION"}},
        {"SRReflectionAnisotropic", 5, 1, {"reflection/paramsAnisotropic"}, {"REFLECTION"}},
        {"SRReflectionAnisotropic", 8, 18, {}, {}},
        {"SRReflectionNewtonsRings", 8, 5, {"reflection/lightNewtonsrings", "reflection/paramsNewtonsrings"}, {}},
        {"SRReflectionNewtonsRings", 8, 15, {"reflection/sampleNewtonsrings", "reflection/paramsNewtonsrings"}, {}},
        {"SRReflectionNewtonsRings", 8, 16, {"reflection/paramsNewtonsrings"}, {}},
        {"SRReflectionNewtonsRings", 8, 18, {}, {}},
        {"SRReflectionHair", 5, 5, {"reflection/lightBCSDF", "reflection/paramsBCSDF"},
         {"REFLECTION", "REFLECTION_HAIR"}},
        {"SRReflectionHair", 8, 12, {"reflection/sampleBCSDF", "reflection/paramsBCSDF"},
         {"REFLECTION_SECONDARY", "REFLECTION_HAIR"}},
        {"SRReflectionHair", 5, 15, {"reflection/hybridBCSDF", "reflection/paramsBCSDF"},
         {"REFLECTION", "REFLECTION_HAIR"}},
        {"SRReflectionHair", 5, 0, {"reflection/paramsBCSDF"}, {"REFLECTION", "REFLECTION_HAIR"}},
        {"SRReflectionHair", 8, 18, {}, {}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slot, c.className);
        ASSERT_TRUE(m->getSubroutine(c.slot)) << c.className;
        const BuiltNames b = buildNames(m->getSubroutine(c.slot), c.pass);
        const std::string what = std::string(c.className) + " slot " + std::to_string(c.slot) + " pass " +
                                 std::to_string(c.pass);
        EXPECT_EQ(b.entries, c.entries) << what;
        EXPECT_EQ(b.defines, c.defines) << what;
        // One list of defines per entry, so cases without entries skip this loop.
        for (const auto& defines : b.entryDefines) {
            const bool secondaryNames =
                std::find(defines.begin(), defines.end(), "SUBROUTINE_SECONDARY") != defines.end();
            // Newton's rings names nothing; the others rename exactly in the clearcoat slot.
            if (std::string(c.className) == "SRReflectionNewtonsRings") {
                EXPECT_TRUE(defines.empty()) << what;
            } else {
                EXPECT_EQ(secondaryNames, c.slot == 8) << what;
            }
        }
    }

    // The whole define lists of the GGX entries.
    SmartReference<Material> primary = materialWith(5, "SRReflectionGGX");
    SmartReference<Material> secondary = materialWith(8, "SRReflectionGGX");
    // In the primary slot the macro maps a name to itself. In the clearcoat slot it appends a
    // suffix, so both lobes can live in one program without clashing names.
    EXPECT_EQ(buildNames(primary->getSubroutine(5), 5).entryDefines[0], std::vector<std::string>{"_p(name)=name"});
    EXPECT_EQ(buildNames(secondary->getSubroutine(8), 5).entryDefines[0], secondaryDefines(lightGGX));
    EXPECT_EQ(buildNames(secondary->getSubroutine(8), 12).entryDefines[0], secondaryDefines(sampleGGX));
    SmartReference<Material> aniso = materialWith(8, "SRReflectionAnisotropic");
    // Index 1 is the parameter entry, which comes after the light entry and renames a single
    // function.
    EXPECT_EQ(buildNames(aniso->getSubroutine(8), 5).entryDefines[1], secondaryDefines({"ReflectionAnisoGGXParams"}));
    // Two fixed defines plus one rename for each of eight functions.
    EXPECT_EQ(buildNames(aniso->getSubroutine(8), 15).entryDefines[0].size(), 2u + 8u);
}

TEST(ReflectionUniforms, NamesValuesAndSecondaryNaming)
{
    SceneRenderOptions options;
    RenderState state(options);
    // The low byte is 0x17 = 23, the expected dither value. The top bit is set, so the signed view
    // tested further down is negative.
    state.frameRandom = 0xABCDEF17u;

    SmartReference<Material> secondary = materialWith(8, "SRReflectionGGX");
    {
        // The scopes give each bindUniforms call its own trace, so that absent names can be tested
        // as well as present ones.
        sruniform::Trace trace;
        secondary->getSubroutine(8)->bindUniforms(5, &state, secondary->getSubroutine(8)->getLayerData(0));
        for (const char* n : {"uReflectionBrightness", "uGGXDither", "uGGXRands"}) {
            EXPECT_FALSE(trace.find(n)) << n;
            EXPECT_TRUE(trace.find(std::string(n) + "Secondary")) << n;
        }
        EXPECT_EQ(trace.find("uGGXDitherSecondary")->floats, std::vector<float>{float(0x17)});
        EXPECT_EQ(trace.find("uGGXRandsSecondary")->floats, SRReflectionGGX::buildRandomValueTable(24));
        // No sky reader: brightness 1 and no cube.
        EXPECT_EQ(trace.find("uReflectionBrightnessSecondary")->floats, std::vector<float>{1.0f});
        EXPECT_FALSE(trace.find("tReflectionCubeMap"));
        // What did not load binds nothing: every bound texture is a real one.
        for (const auto& e : trace.entries) {
            if (e.kind == 't') {
                EXPECT_TRUE(e.object) << e.name;
            }
        }
    }
    {
        sruniform::Trace trace;
        // Pass 0 binds nothing at all, and null layer data is accepted.
        secondary->getSubroutine(8)->bindUniforms(0, &state, nullptr);
        EXPECT_TRUE(trace.entries.empty());
    }

    // Caustics: by quality in the ray-traced hit passes, fixed in the hybrid ones.
    struct Caustics {
        int32_t quality;
        MaterialPass pass;
        float expected;
    };
    // Quality 0, 1 and 2 give 0.1, 0.05 and 0 in passes 11 to 13, while passes 14 and 17 stay at
    // 0.1 whatever the quality. Qualities outside the range act like the nearest end: -3 as 0 and
    // 9 as 2.
    const Caustics caustics[] = {{0, 11, 0.1f}, {1, 12, 0.05f}, {2, 13, 0.0f}, {2, 14, 0.1f},
                                 {0, 17, 0.1f}, {-3, 12, 0.1f}, {9, 12, 0.0f}};
    SmartReference<Material> primary = materialWith(5, "SRReflectionGGX");
    for (const Caustics& c : caustics) {
        // Changed after the state was built from these options, so the cases depend on the state
        // seeing later changes to them.
        options.raytraceCaustics = c.quality;
        sruniform::Trace trace;
        primary->getSubroutine(5)->bindUniforms(c.pass, &state, nullptr);
        ASSERT_TRUE(trace.find("uReflectionCaustics")) << c.pass;
        EXPECT_EQ(trace.find("uReflectionCaustics")->floats, std::vector<float>{c.expected}) << c.quality;
    }

    // A sky reader supplies the brightness; a NaN brightness binds 1.
    gSkyReflectionReader = [](const SkyBoxResource*) { return SkyReflection{nullptr, 2.5f}; };
    // Just a non-null token that makes the binding ask the reader. It points to no sky box and
    // must not be dereferenced; the readers here ignore it.
    state.skyResource = reinterpret_cast<SkyBoxResource*>(&state);
    for (float brightness : {2.5f, kReflectionNaN}) {
        // Captured by value because the global reader outlives the loop iteration that set it.
        gSkyReflectionReader = [brightness](const SkyBoxResource*) { return SkyReflection{nullptr, brightness}; };
        sruniform::Trace trace;
        primary->getSubroutine(5)->bindUniforms(9, &state, nullptr);
        ASSERT_TRUE(trace.find("uReflectionBrightness"));
        EXPECT_EQ(trace.find("uReflectionBrightness")->floats[0], std::isnan(brightness) ? 1.0f : brightness);
    }
    // The reader is global and would answer in later tests too. The state is used again below and
    // goes back to having no sky.
    gSkyReflectionReader = nullptr;
    state.skyResource = nullptr;

    SmartReference<Material> aniso = materialWith(8, "SRReflectionAnisotropic");
    {
        sruniform::Trace trace;
        aniso->getSubroutine(8)->bindUniforms(5, &state, nullptr);
        ASSERT_TRUE(trace.find("uAnisoDitherSecondary"));
        float d[2];
        // Recomputed from the same random word, so the uniform must carry both dither values in
        // order.
        SRReflectionAnisotropic::ditherValue(state.frameRandom, d);
        EXPECT_EQ(trace.find("uAnisoDitherSecondary")->floats, std::vector<float>(d, d + 2));
        EXPECT_EQ(trace.find("uAnisoRandsSecondary")->floats.size(), 96u);
    }

    SmartReference<Material> hair = materialWith(8, "SRReflectionHair");
    {
        sruniform::Trace trace;
        hair->getSubroutine(8)->bindUniforms(15, &state, nullptr);
        ASSERT_TRUE(trace.find("uBCSDF_SeedSecondary"));
        // The seed is bound with all 32 bits, reinterpreted as signed: 0xABCDEF17 becomes
        // -1412567273.
        EXPECT_EQ(trace.find("uBCSDF_SeedSecondary")->ints, std::vector<int32_t>{int32_t(0xABCDEF17u)});
        // The hybrid pass needs the seed but no brightness, whereas the light pass below binds
        // both.
        EXPECT_FALSE(trace.find("uBCSDF_ReflectionBrightnessSecondary"));
    }
    {
        sruniform::Trace trace;
        hair->getSubroutine(8)->bindUniforms(5, &state, nullptr);
        EXPECT_TRUE(trace.find("uBCSDF_ReflectionBrightnessSecondary"));
        EXPECT_TRUE(trace.find("uBCSDF_SeedSecondary"));
    }
}

// Order, names, tooltips and layout flags are compared row by row, so inserting or moving a field
// in a class means editing its table here.
TEST(ReflectionFields, TablesInOrder)
{
    struct Row {
        const char* name;
        const char* tooltip;
        const char* flags;  // line break, no label, animatable, stretch after, per-layer
    };
    // The assertions return from the lambda only, so a mismatch in one class does not stop the
    // checks of the next. The count is asserted first because the loop indexes both lists.
    auto check = [](MaterialSubroutineData* d, const std::vector<Row>& rows, const char* what) {
        ASSERT_TRUE(d) << what;
        ASSERT_EQ(d->getFieldCount(), rows.size()) << what;
        for (size_t i = 0; i < rows.size(); ++i) {
            const MatField* f = d->getField(i);
            EXPECT_EQ(f->name, rows[i].name) << what;
            EXPECT_EQ(f->tooltip, rows[i].tooltip) << what;
            // Each flag becomes the character 0 or 1, which lets one string comparison show all
            // five in a failure message.
            const std::string flags = {char('0' + f->newLine), ' ', char('0' + f->hideLabel), ' ',
                                       char('0' + f->animatable), ' ', char('0' + f->stretchAfter), ' ',
                                       char('0' + f->layered)};
            EXPECT_EQ(flags, rows[i].flags) << what << ": " << rows[i].name;
        }
    };
    SmartReference<Material> aniso = materialWith(5, "SRReflectionAnisotropic");
    check(aniso->getSubroutine(5)->getLayerData(0),
          {{"Direction Map", "material_reflectionAniso_direction", "1 0 1 0 1"},
           {"Scale & Bias", "material_reflectionAniso_scaleBias", "0 0 0 0 1"},
           {"Swap X/Y Direction", "material_reflectionAniso_swapXYDir", "1 0 0 0 1"},
           {"Anisotropy", "material_reflectionAniso_anisotropy", "1 0 1 0 1"},
           {"Anisotropy Direction", "material_reflectionAniso_direction", "1 0 1 0 1"}},
          "anisotropic");
    SmartReference<Material> rings = materialWith(8, "SRReflectionNewtonsRings");
    check(rings->getSubroutine(8)->getLayerData(0),
          {{"Thickness Map", "material_reflNewtonsRings_thickness", "0 0 1 0 1"},
           {"Channel", "material_reflNewtonsRings_channel", "1 0 1 0 1"},
           {"Strength", "material_reflNewtonsRings_strength", "1 0 1 0 1"},
           {"Film Thickness (nm)", "material_reflNewtonsRings_filmThickness", "1 0 1 0 1"},
           {"Minimum Thickness (nm)", "material_reflNewtonsRings_minThickness", "1 0 1 0 1"}},
          "Newton's rings");
    const std::vector<Row> hairRows = {
        {"Radial Roughness Map", "material_hair_radialRoughnessMap", "0 0 1 0 1"},
        {"Channel", "material_hair_radialRoughnessChannel", "1 0 1 0 1"},
        {"Highlight Shift", "material_hair_highlightShift", "1 0 1 0 1"},
        {"Radial Roughness", "material_hair_radialRoughness", "1 0 1 0 1"},
        {"Invert;roughness", "material_hair_radialRoughnessInvert", "1 0 0 0 1"},
        {"Direction Map", "material_hair_directionMap", "1 0 1 0 1"},
        {"Scale & Bias", "material_hair_directionMapScaleBias", "0 0 1 0 1"},
        {"Swap X/Y Direction", "material_reflectionAniso_swapXYDir", "1 0 1 0 1"},
        {"Anisotropy Direction", "material_reflectionAniso_direction", "1 0 1 0 1"}};
    SmartReference<Material> hair8 = materialWith(8, "SRReflectionHair");
    check(hair8->getSubroutine(8)->getLayerData(0), hairRows, "hair, clearcoat");
    std::vector<Row> primaryRows = hairRows;
    // Row 2 is the highlight shift, the one field the primary slot lacks, which leaves eight of
    // the nine rows.
    primaryRows.erase(primaryRows.begin() + 2);
    SmartReference<Material> hair5 = materialWith(5, "SRReflectionHair");
    check(hair5->getSubroutine(5)->getLayerData(0), primaryRows, "hair, primary");
    // GGX has layer data but no fields. The temporary material lives until the end of the full
    // expression, so the pointer chain stays valid.
    EXPECT_EQ(materialWith(5, "SRReflectionGGX")->getSubroutine(5)->getLayerData(0)->getFieldCount(), 0u);
}

TEST(ReflectionText, NonDefaultValuesRoundTrip)
{
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString("@Sub SRReflection = SRReflectionAnisotropic\n@End\n\n"
                              "@Sub SRClearcoatReflection = SRReflectionHair\n@End\n\n"
                              "@Sub SRMerge = SRMerge\n@End\n"));
    auto* a = layerData<SRReflectionAnisotropicData>(m.get(), 5);
    auto* h = layerData<SRHairData>(m.get(), 8);
    ASSERT_TRUE(a && h);
    // Every value differs from its default, since a field that was not written or not read would
    // otherwise come back right by accident.
    a->anisotropy = 0.25f;
    a->direction = 33.5f;
    a->scaleBias = false;
    a->swapXY = true;
    h->highlightShift = -3.5f;
    h->radialRoughness = 0.6f;
    h->channel = 2;
    h->invert = true;
    h->direction = 120.0f;
    const std::string text = m->toString();

    SmartReference<Material> again(new Material());
    ASSERT_TRUE(again->fromString(text.c_str()));
    // Writing the parsed material must reproduce the text exactly. This also covers the roughness
    // of 0.6, which is not compared on its own below.
    EXPECT_EQ(again->toString(), text);
    auto* a2 = layerData<SRReflectionAnisotropicData>(again.get(), 5);
    auto* h2 = layerData<SRHairData>(again.get(), 8);
    ASSERT_TRUE(a2 && h2);
    EXPECT_EQ(a2->anisotropy, 0.25f);
    EXPECT_EQ(a2->direction, 33.5f);
    EXPECT_FALSE(a2->scaleBias);
    EXPECT_TRUE(a2->swapXY);
    EXPECT_EQ(h2->highlightShift, -3.5f);
    EXPECT_EQ(h2->channel, 2);
    EXPECT_TRUE(h2->invert);
    EXPECT_EQ(h2->direction, 120.0f);

    // The primary hair lobe has no highlight shift: such a line is skipped.
    SmartReference<Material> primary(new Material());
    // Parsing still succeeds, and the line after the skipped one is read: the shift keeps its
    // default 2 while the roughness becomes 0.5.
    ASSERT_TRUE(primary->fromString("@Sub SRReflection = SRReflectionHair\n    Highlight Shift = 7\n"
                                    "    Radial Roughness = 0.5\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* p = layerData<SRHairData>(primary.get(), 5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->highlightShift, 2.0f);
    EXPECT_EQ(p->radialRoughness, 0.5f);
}

TEST(ReflectionBlendModes, AnisotropicAcceptsDisabledStandardAndOverlay)
{
    SmartReference<Material> m = materialWith(5, "SRReflectionAnisotropic");
    // Walks the whole range of modes, so a newly added mode counts as refused until this condition
    // names it.
    for (MaterialLayerBlendingMode mode = 0; mode < kBlendModeCount; ++mode)
        EXPECT_EQ(m->getSubroutine(5)->isLayerValidBlendMode(mode), mode == 0 || mode == 1 || mode == 4) << mode;
    // The limit belongs to the anisotropic class: GGX accepts mode 7, which the loop above expects
    // to be refused.
    EXPECT_TRUE(materialWith(5, "SRReflectionGGX")->getSubroutine(5)->isLayerValidBlendMode(7));
}

}  // namespace
