/*
 * Checks the microfiber, shadow catcher, Lambertian and unlit diffusion classes from the outside.
 * Most tests build a material from a few text lines, take the subroutine in slot 3, and look at
 * one product of it: the packed record words, the shader entries and defines chosen for a pass, or
 * the text it writes back. The sampling table and the sky light factor are tested directly. The
 * sky test swaps in a global callback, which it has to clear before it ends.
 */
#include "material/subroutines/AlbedoRecord.h"
#include "material/subroutines/AlbedoTestSupport.h"
#include "material/subroutines/SRDiffusion.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The lines go in as the body of the class's text block, so each needs its own indentation and
// newline. With no lines the material keeps the class defaults.
SmartReference<Material> diffusion(const char* className, const std::string& lines = "")
{
    return materialWith("SRDiffusion", className, lines);
}

}  // namespace

TEST(DiffusionSubroutines, MicrofiberSampleTable)
{
    // The table is flat with four floats per entry, so entry n starts at t[4 * n]. An entry holds
    // sqrt(u), sqrt(1 - u), cos(2 pi v) and sin(2 pi v), where u = n / 32 and v is the reversed
    // index.
    const float* t = SRDiffusionMicrofiber::sampleTable();
    // Entry 1: u = 1/32, v = 32768/65535 (the 16-bit reversal of 1 over 65535).
    EXPECT_NEAR(t[4], 0.1767767f, 1e-6f);
    // sqrt(1 - 1/32) = sqrt(0.96875) = 0.98425, so the squares of the first two floats add up to
    // 1.
    EXPECT_NEAR(t[5], 0.9842509f, 1e-6f);
    EXPECT_NEAR(t[6], -1.0f, 1e-6f);
    // Dividing by 65535 and not 65536 puts v slightly above one half. The angle is therefore just
    // past pi and the sine is a small negative number, not zero; this pins down the divisor.
    EXPECT_NEAR(t[7], -0.0000479f, 1e-6f);
    // Entry 0 and entry 3 (reversal 0xC000).
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1], 1.0f);
    EXPECT_EQ(t[2], 1.0f);
    // Index 3 is binary 11, which reversed over 16 bits gives 0xC000 = 49152.
    const double v3 = 49152.0 / 65535.0;
    EXPECT_NEAR(t[12], std::sqrt(3.0 / 32.0), 1e-6);
    EXPECT_NEAR(t[14], std::cos(2.0 * M_PI * v3), 1e-6);
    EXPECT_NEAR(t[15], std::sin(2.0 * M_PI * v3), 1e-6);
}

TEST(DiffusionSubroutines, Records)
{
    // Expected microfiber words: 0 to 2 are the colour times the sheen, 3 the tint, 5 the flags
    // and 6 the roughness pair as two halves. In the third case sheen 0.5 times colour (0.5, 1, 0)
    // gives 0.25, 0.5, 0. The shadow catcher has one word, with sky shadow in bit 0 (on by
    // default) and indirect shadow in bit 1. Lambertian and unlit write no words.
    struct Case {
        const char* className;
        std::string lines;
        std::vector<uint32_t> words;
    };
    const uint32_t one = bitsOf(1.0f);
    const std::vector<Case> cases = {
        {"SRDiffusionMicrofiber", "", {one, one, one, bitsOf(0.5f), 0, 0, Binder::packedVec2(0.5f, 0.0f), 0}},
        // Sheen 0 zeroes the colour whatever it holds.
        {"SRDiffusionMicrofiber", "    Sheen = 0\n    Sheen Color = 0.5 0.75 1\n",
         {0, 0, 0, bitsOf(0.5f), 0, 0, Binder::packedVec2(0.5f, 0.0f), 0}},
        // Inverted roughness 0.25 is the half pair (-0.25, 1); "Use Microsurface" is bit 27.
        {"SRDiffusionMicrofiber",
         "    Sheen = 0.5\n    Sheen Color = 0.5 1 0\n    Sheen Tint = 0.25\n    Sheen Roughness = 0.25\n"
         "    Invert;roughness = 1\n    Use Microsurface = 1\n",
         {bitsOf(0.25f), bitsOf(0.5f), 0, bitsOf(0.25f), 0, 1u << 27, Binder::packedVec2(-0.25f, 1.0f), 0}},
        // Out-of-range values typed into the text are clamped to the fields' ranges.
        {"SRDiffusionMicrofiber", "    Sheen = 3\n    Sheen Tint = -2\n    Sheen Roughness = 9\n",
         {one, one, one, 0, 0, 0, Binder::packedVec2(1.0f, 0.0f), 0}},
        {"SRDiffusionShadowCatcher", "", {1}},
        {"SRDiffusionShadowCatcher", "    Sky Shadow = 1\n    Indirect Shadow = 1\n", {3}},
        {"SRDiffusionShadowCatcher", "    Sky Shadow = 0\n    Indirect Shadow = 1\n", {2}},
        {"SRDiffusionLambertian", "", {}},
        {"SRDiffusionUnlit", "", {}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = diffusion(c.className, c.lines);
        ASSERT_TRUE(m) << c.className;
        RenderState state(SceneRenderOptions{});
        // Whole vectors are compared, so a record of the wrong length fails as well as one with a
        // wrong word.
        EXPECT_EQ(recordWords(m->getSubroutine(3), MaterialRenderer::Raster, &state), c.words)
            << c.className << "\n" << c.lines;
    }
}

TEST(DiffusionSubroutines, MicrofiberNaNTakesTheDefaults)
{
    SmartReference<Material> m = diffusion("SRDiffusionMicrofiber");
    ASSERT_TRUE(m);
    MaterialSubroutine* sub = m->getSubroutine(3);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The setter has to accept NaN and return true; what is tested is that the NaN never gets as
    // far as the record.
    for (const char* name : {"Sheen", "Sheen Tint", "Sheen Roughness"})
        ASSERT_TRUE(sub->setValueFloat(name, nan, 0)) << name;
    RenderState state(SceneRenderOptions{});
    const std::vector<uint32_t> w = recordWords(sub, MaterialRenderer::Raster, &state);
    // This check must be fatal, because the lines after it index the vector up to word 6.
    ASSERT_EQ(w.size(), 8u);
    // Word 0 is sheen times red, so 1.0 shows that the sheen fell back to 1 and did not spread NaN
    // into the colour.
    EXPECT_EQ(w[0], bitsOf(1.0f));
    EXPECT_EQ(w[3], bitsOf(0.5f));
    EXPECT_EQ(w[6], Binder::packedVec2(0.5f, 0.0f));
}

TEST(DiffusionSubroutines, EntriesAndDefinesPerPass)
{
    // Both lists are compared in order, so moving an entry or a define within a build also fails
    // the test. An entry's position can matter: the microfiber lighting or sampling entry is
    // expected before the sheen map.
    struct Case {
        const char* className;
        MaterialPass pass;
        std::vector<std::string> entries;
        std::vector<std::string> defines;
    };
    const std::vector<std::string> none;
    const std::vector<Case> cases = {
        {"SRDiffusionUnlit", 0, none, {"DIFFUSION", "DiffusionUnlit"}},
        {"SRDiffusionUnlit", 5, {"diffusion/lightUnlit"}, {"DIFFUSION", "DiffusionUnlit"}},
        {"SRDiffusionUnlit", 16, none, {"DIFFUSION", "DiffusionUnlit"}},
        {"SRDiffusionUnlit", 18, none, none},
        {"SRDiffusionLambertian", 4, none, {"DIFFUSION", "DiffusionWantsPrepassAlbedoOutput"}},
        {"SRDiffusionLambertian", 5, {"diffusion/lightLambertian"}, {"DIFFUSION"}},
        {"SRDiffusionLambertian", 13, {"diffusion/sampleLambertian"}, {"DIFFUSION"}},
        {"SRDiffusionLambertian", 17, {"diffusion/sampleLambertian"}, {"DIFFUSION"}},
        {"SRDiffusionLambertian", 16, none, {"DIFFUSION"}},
        {"SRDiffusionLambertian", 20, none, {"DIFFUSION"}},
        {"SRDiffusionLambertian", 1, none, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 0, {"sheen/sheenMap"}, {"DIFFUSION", "DiffusionWantsPrepassAlbedoOutput"}},
        {"SRDiffusionMicrofiber", 5, {"diffusion/lightMicrofiber", "sheen/sheenMap"}, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 11, {"diffusion/sampleMicrofiber", "sheen/sheenMap"}, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 14, {"diffusion/sampleMicrofiber", "sheen/sheenMap"}, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 20, {"diffusion/exportMicrofiber", "sheen/sheenMap"}, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 16, {"sheen/sheenMap"}, {"DIFFUSION"}},
        {"SRDiffusionMicrofiber", 18, none, none},
        {"SRDiffusionShadowCatcher", 0, {"albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 5, {"diffusion/lightShadowCatcher", "albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 12,
         {"diffusion/sampleLambertian", "albedo/shadowCatcher", "albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 13, {"albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 15,
         {"diffusion/sampleLambertian", "albedo/shadowCatcher", "albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 17, {"albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 16, {"albedo/shadowCatcherParams"}, {"DIFFUSION"}},
        {"SRDiffusionShadowCatcher", 18, none, none},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = diffusion(c.className);
        ASSERT_TRUE(m);
        // A fresh material is built for each row, so nothing a build leaves behind can reach the
        // next pass.
        const BuiltNames b = buildNames(m->getSubroutine(3), c.pass);
        EXPECT_EQ(b.entries, c.entries) << c.className << " pass " << c.pass;
        EXPECT_EQ(b.defines, c.defines) << c.className << " pass " << c.pass;
    }
}

TEST(DiffusionSubroutines, TextRoundTripsNonDefaultValues)
{
    // The text form of a map field with no texture, spelled exactly as the writer prints it,
    // including the blank line at the end.
    const char* const emptyMap = "nil\n@TexSet\nnil\n@EndTexSet\n\n";
    struct Case {
        const char* className;
        std::string lines;
    };
    // The values differ from the defaults, so a field that is not read, or not written, shows up
    // as a changed line. The lines also have to stand in the order in which the writer emits the
    // fields, since the result is compared as one string.
    for (const Case& c : {
             Case{"SRDiffusionMicrofiber", std::string("    Sheen Map = ") + emptyMap +
                                               "    Sheen = 0.25\n    Sheen Color = 0.5 0.75 1\n    Sheen Tint = 0.125\n"
                                               "    Roughness Map = " + emptyMap +
                                               "    Channel;roughness = 2\n    Sheen Roughness = 0.75\n"
                                               "    Invert;roughness = 1\n    Use Microsurface = 1\n"},
             Case{"SRDiffusionShadowCatcher", "    Sky Shadow = 0\n    Indirect Shadow = 1\n"},
             Case{"SRDiffusionLambertian", ""},
             Case{"SRDiffusionUnlit", ""},
         }) {
        // The blending mode line comes first because the writer puts it ahead of the class's own
        // fields, even for a class that has none.
        const std::string block = "    material_layer_blending_mode = 1\n" + c.lines;
        SmartReference<Material> m = diffusion(c.className, block);
        ASSERT_TRUE(m) << c.className;
        StringParse out;
        m->getSubroutine(3)->toString(out, Serializer::HintSceneFile, 0);
        EXPECT_EQ(out.str(), std::string("SRDiffusion = ") + c.className + "\n" + block) << c.className;
    }
}

TEST(DiffusionSubroutines, OldFuzzNamesReadIntoTheSheenFields)
{
    // The old map spans several lines and "Fuzzy" matches no field. The reader has to get past
    // both and still be at the right place for "Sheen Tint", which is why that line comes last.
    SmartReference<Material> m = diffusion(
        "SRDiffusionMicrofiber",
        "    Fuzz Map = nil\n@TexSet\nnil\n@EndTexSet\n\n    Fuzz = 0.25\n    Fuzz Color = 0.5 0.25 1\n    Fuzzy = 3\n"
        "    Sheen Tint = 0.75\n");
    ASSERT_TRUE(m);
    MaterialSubroutine* sub = m->getSubroutine(3);
    float sheen = 0, tint = 0, color[3] = {};
    ASSERT_TRUE(sub->getValueFloat("Sheen", sheen, 0));
    ASSERT_TRUE(sub->getValueFloat("Sheen Tint", tint, 0));
    ASSERT_TRUE(sub->getValueColor("Sheen Color", color, 0));
    EXPECT_EQ(sheen, 0.25f);
    EXPECT_EQ(tint, 0.75f);  // read after an unknown name and the old multi-line map
    EXPECT_EQ(color[0], 0.5f);
    EXPECT_EQ(color[1], 0.25f);
    EXPECT_EQ(color[2], 1.0f);
    // Both lookups must return the same field pointer, so the old name is an alias and not a
    // second field.
    EXPECT_EQ(sub->getDeprecatedField("Fuzz Map", 0), sub->getField("Sheen Map", 0));
}

TEST(DiffusionSubroutines, ShadowCatcherCapsTheSkyLightFactorByTheSkyBrightness)
{
    SmartReference<Material> m = diffusion("SRDiffusionShadowCatcher");
    ASSERT_TRUE(m);
    MaterialSubroutine* sub = m->getSubroutine(3);
    struct Case {
        bool hasSky;
        float brightness;
        float expected;
    };
    // An address that only serves as an identity. The callback below compares it and never reads
    // through it, and it must not be dereferenced.
    auto* fakeSky = reinterpret_cast<SkyBoxResource*>(uintptr_t(0x10));
    for (const Case& c : {Case{true, 0.4f, 0.4f}, Case{true, 3.0f, 1.0f}, Case{false, 0.2f, 0.0f}}) {
        // The callback captures the loop's case by reference, so it is valid only during this
        // iteration and is replaced in the next.
        matrecord::gSkyLighting = [&](const SkyBoxResource* sky, matrecord::SkyLighting& out) {
            if (sky != fakeSky)
                return false;
            out.brightness = c.brightness;
            return true;
        };
        SceneRenderOptions options;
        RenderState state(options);
        state.skyResource = c.hasSky ? fakeSky : nullptr;
        state.skyLightFactor = 0.0f;  // what the traced renderers set before binding
        // All three passes bind into the same state, so repeated binds must keep giving the
        // result. Brightness 0.4 gives 0.4, 3.0 is capped at 1.0, and without a sky the factor
        // stays 0 whatever the brightness.
        for (MaterialPass pass : {0u, 5u, 13u})
            sub->bindUniforms(pass, &state, sub->getLayerData(0));
        EXPECT_EQ(state.skyLightFactor, c.expected) << c.brightness;
    }
    // The callback is global and the stored one refers to locals that are gone, so leaving it set
    // would break whatever calls it next.
    matrecord::gSkyLighting = nullptr;
}
