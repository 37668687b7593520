/*
 * Checks the three emission classes, SREmissiveMap, SREmissiveHeat and SREmissiveFluorescent,
 * through materials parsed from short text blocks. Most tests build a material, take the
 * subroutine in the emission slot and compare what it produces with fixed tables: packed record
 * words, shader entries per pass, field descriptions, saved text or bound uniforms. Records are
 * compared as raw 32-bit words, so a float has to match bit for bit. The tests share no state,
 * since each builds its own materials, and only the weight arithmetic is called directly, without
 * a material.
 */
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SREmissive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

constexpr uint32_t F1 = 0x3f800000;  // 1.0f

struct RecordCase {
    const char* name;
    const char* className;
    std::string lines;
    MaterialRenderer renderer;
    // The whole record in order, with floats given as bit patterns. The vectors are compared as a
    // whole, so a record of the wrong length fails too.
    std::vector<uint32_t> words;
};

}  // namespace

TEST(EmissionRecords, BytesPerClassAndRenderer)
{
    // Word 0 holds flags, with bit 28 for "Under Clearcoat". A map record goes on with glow times
    // intensity, then colour times intensity: intensity 2 with glow 0.5 0.25 0 and colour 1 0 0.5
    // gives 1 0.5 0 and 2 0 1. The web export and paint fill cases expect intensity to count as 1.
    // A heat record holds the minimum temperature, the temperature and 25 times the intensity, and
    // a fluorescent record holds colour times strength.
    const std::vector<RecordCase> cases = {
        {"map defaults", "SREmissiveMap", "", MaterialRenderer::Raster, {0, 0, 0, 0, F1, F1, F1}},
        {"map intensity 5 raster", "SREmissiveMap", "    Intensity = 5\n", MaterialRenderer::Raster,
         {0, 0, 0, 0, bitsOf(5), bitsOf(5), bitsOf(5)}},
        {"map intensity 5 web export", "SREmissiveMap", "    Intensity = 5\n", MaterialRenderer::WebExport,
         {0, 0, 0, 0, F1, F1, F1}},
        {"map intensity 5 paint fill", "SREmissiveMap", "    Intensity = 5\n    Glow = 0.5 0.25 0\n",
         MaterialRenderer::PaintFill, {0, bitsOf(0.5f), bitsOf(0.25f), 0, F1, F1, F1}},
        {"map glow scaled", "SREmissiveMap", "    Intensity = 2\n    Glow = 0.5 0.25 0\n    Color = 1 0 0.5\n",
         MaterialRenderer::Hybrid, {0, F1, bitsOf(0.5f), 0, bitsOf(2), 0, F1}},
        {"map under clearcoat", "SREmissiveMap", "    Under Clearcoat = 1\n", MaterialRenderer::Raster,
         {0x10000000, 0, 0, 0, F1, F1, F1}},
        {"map intensity above range", "SREmissiveMap", "    Intensity = 500\n", MaterialRenderer::Raster,
         {0, 0, 0, 0, bitsOf(10), bitsOf(10), bitsOf(10)}},
        {"map negative colour", "SREmissiveMap", "    Color = -1 2 1\n", MaterialRenderer::Raster,
         {0, 0, 0, 0, 0, bitsOf(2), F1}},
        {"heat defaults", "SREmissiveHeat", "", MaterialRenderer::Raster, {0, 0, bitsOf(2000), bitsOf(25)}},
        {"heat minimum above maximum", "SREmissiveHeat", "    Minimum Temperature (K) = 3000\n",
         MaterialRenderer::Raster, {0, bitsOf(2000), bitsOf(2000), bitsOf(25)}},
        {"heat ranges", "SREmissiveHeat",
         "    Temperature (K) = 99999\n    Minimum Temperature (K) = -5\n    Intensity = 0.5\n",
         MaterialRenderer::Raster, {0, 0, bitsOf(10000), bitsOf(12.5f)}},
        {"heat under clearcoat", "SREmissiveHeat", "    Under Clearcoat = 1\n", MaterialRenderer::Raster,
         {0x10000000, 0, bitsOf(2000), bitsOf(25)}},
        {"fluorescent defaults", "SREmissiveFluorescent", "", MaterialRenderer::Raster,
         {0, bitsOf(0.8f), bitsOf(2.0f), bitsOf(0.1f)}},
        {"fluorescent strength", "SREmissiveFluorescent", "    Strength = 10\n    Color = 1 0.5 0\n",
         MaterialRenderer::Raster, {0, bitsOf(10), bitsOf(5), 0}},
    };
    for (const RecordCase& c : cases) {
        SmartReference<Material> m = materialFromText(subBlock(SlotEmission, c.className, c.lines));
        // A failed parse gives a null material, so the test has to stop here before the subroutine
        // is fetched from it.
        ASSERT_TRUE(m) << c.name;
        EXPECT_EQ(recordWords(m->getSubroutine(SlotEmission), c.renderer), c.words) << c.name;
    }
}

TEST(EmissionRecords, NonFiniteValuesPackTheFieldDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SmartReference<Material> m = materialFromText(subBlock(SlotEmission, "SREmissiveMap"));
    MaterialSubroutine* sub = m->getSubroutine(SlotEmission);
    // With NaN replaced by the default intensity of 1, the colour words below show the cleaned
    // colour alone, not a scaled one.
    sub->setValueFloat("Intensity", nan, 0);
    const float color[3] = {nan, inf, -inf};
    sub->setValueColor("Color", color, 0);
    const std::vector<uint32_t> words = recordWords(sub);
    // Fatal, because the lines below index up to word 6.
    ASSERT_EQ(words.size(), 7u);
    EXPECT_EQ(words[4], F1);                    // NaN: the default
    EXPECT_EQ(words[5], bitsOf(65504.0f));      // +inf: the largest half-range value
    EXPECT_EQ(words[6], 0u);                    // -inf: 0
    // The flag word goes through the same check; its bits are 0 here, which read as the finite
    // float 0.
    for (uint32_t w : words) {
        float f;
        std::memcpy(&f, &w, 4);
        EXPECT_TRUE(std::isfinite(f));
    }

    // A NaN temperature falls back to its default of 2000, while an infinite intensity is held at
    // the top of its range: 10 times 25 gives 250.
    SmartReference<Material> heat = materialFromText(subBlock(SlotEmission, "SREmissiveHeat"));
    heat->getSubroutine(SlotEmission)->setValueFloat("Temperature (K)", nan, 0);
    heat->getSubroutine(SlotEmission)->setValueFloat("Intensity", inf, 0);
    EXPECT_EQ(recordWords(heat->getSubroutine(SlotEmission)),
              (std::vector<uint32_t>{0, 0, bitsOf(2000), bitsOf(250)}));
}

// "Under Clearcoat" is one value for the material: a layer's own line is not read and
// the base layer's value decides every layer's record.
TEST(EmissionRecords, UnderClearcoatIsTheBaseLayers)
{
    SmartReference<Material> m(new Material());
    // The base layer leaves "Under Clearcoat" at its default and the added layer sets it to 1, so
    // the two disagree and the record shows which one was used.
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n@Sub SREmission = SREmissiveMap\n@End\n"
                              "@MaterialLayer\n@Meta\n    Name = Top\n@End\n"
                              "@LayerSub SREmission = SREmissiveMap\n    Under Clearcoat = 1\n    Intensity = 3\n"
                              "@End\n@End\n"));
    MaterialSubroutine* sub = m->getSubroutine(SlotEmission);
    ASSERT_EQ(sub->getLayerDataCount(), 2u);
    // The last argument picks layer 1. Its own line asks for the flag, yet word 0 stays 0 because
    // the base layer has it off.
    EXPECT_EQ(recordWords(sub, MaterialRenderer::Raster, nullptr, 1)[0], 0u);
    // Intensity does remain per layer: 3 times the default colour of 1.
    EXPECT_EQ(recordWords(sub, MaterialRenderer::Raster, nullptr, 1)[4], bitsOf(3));
    // Changing only layer 0 has to switch on bit 28 in the record of layer 1.
    sub->setValueBool("Under Clearcoat", true, 0);
    EXPECT_EQ(recordWords(sub, MaterialRenderer::Raster, nullptr, 1)[0], 0x10000000u);
}

// The entry must be the same single name whatever the pass, with no defines of its own and no
// global ones. Pass 18 is the exception and must add no entry at all.
TEST(EmissionBuild, OneEntryInEveryPassButDeform)
{
    struct Case {
        const char* className;
        const char* entry;
    };
    for (const Case& c : {Case{"SREmissiveMap", "emissive/emissive"}, Case{"SREmissiveHeat", "emissive/heat"},
                          Case{"SREmissiveFluorescent", "emissive/fluorescent"}}) {
        SmartReference<Material> m = materialFromText(subBlock(SlotEmission, c.className));
        MaterialSubroutine* sub = m->getSubroutine(SlotEmission);
        ASSERT_TRUE(sub);
        EXPECT_FALSE(sub->isSecondary());
        EXPECT_EQ(sub->getClassHashName(0), c.className);
        for (MaterialPass pass = 0; pass < 24; ++pass) {
            const BuiltNames b = buildNames(sub, pass);
            // Checked before the branch for pass 18, so that pass is held to having no global
            // defines as well.
            EXPECT_TRUE(b.defines.empty()) << c.className << " pass " << pass;
            if (pass == 18) {
                EXPECT_TRUE(b.entries.empty()) << c.className;
                continue;
            }
            // Fatal, because the next line reads the defines of entry 0 and needs that entry to
            // exist.
            ASSERT_EQ(b.entries, std::vector<std::string>{c.entry}) << c.className << " pass " << pass;
            EXPECT_TRUE(b.entryDefines[0].empty());
        }
        // The entry is only a name until a shader is compiled, so a renamed or missing shader file
        // would otherwise go unnoticed by the comparisons above.
        EXPECT_TRUE(entryResolves(c.entry)) << c.entry;
    }
}

TEST(EmissionFields, TableOrderAndFlags)
{
    struct Row {
        const char* name;
        uint32_t type;
        const char* tooltip;
        // One digit per flag, 1 when set. "11101" means a line break, no label, animatable, no
        // stretch after, per-layer.
        const char* flags;  // line break, no label, animatable, stretch after, per-layer
    };
    struct Class {
        const char* className;
        std::vector<Row> rows;
    };
    // Rows stand in field order, because they are matched by index and not by name. "Under
    // Clearcoat" ends in 0 in all three classes, in line with its being one value for the whole
    // material.
    const std::vector<Class> classes = {
        {"SREmissiveMap",
         {{"Emissive Map", MatField::kTextures, "material_emissiveMap_emissive", "00111"},
          {"Color", MatField::kColor, "material_emissiveMap_color", "11101"},
          {"Intensity", MatField::kFloat, "material_emissiveMap_intensity", "10101"},
          {"Under Clearcoat", MatField::kBool, "material_emissive_underCoat", "00100"},
          {"Glow", MatField::kColor, "material_emissiveMap_glowColor", "10101"}}},
        {"SREmissiveHeat",
         {{"Heat Map", MatField::kTextures, "material_emissiveHeat_heat", "10101"},
          {"Intensity", MatField::kFloat, "material_emissiveHeat_intensity", "10101"},
          {"Temperature (K)", MatField::kFloat, "material_emissiveHeat_temperature", "10101"},
          {"Minimum Temperature (K)", MatField::kFloat, "material_emissiveHeat_minTemperature", "10101"},
          {"Under Clearcoat", MatField::kBool, "material_emissive_underCoat", "10100"}}},
        {"SREmissiveFluorescent",
         {{"Fluorescence Map", MatField::kTextures, "material_fluorescent_color", "00111"},
          {"Color", MatField::kColor, "material_fluorescent_color", "11101"},
          {"Strength", MatField::kFloat, "material_fluorescent_strength", "10101"},
          {"Under Clearcoat", MatField::kBool, "material_emissive_underCoat", "10100"}}},
    };
    for (const Class& c : classes) {
        SmartReference<Material> m = materialFromText(subBlock(SlotEmission, c.className));
        MaterialSubroutine* sub = m->getSubroutine(SlotEmission);
        // A field added to a class without a row here stops the test, and the loop cannot index
        // past either list.
        ASSERT_EQ(sub->getFieldCount(0), c.rows.size()) << c.className;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const MatField* f = sub->getField(i, 0);
            const Row& r = c.rows[i];
            EXPECT_EQ(f->name, r.name) << c.className;
            EXPECT_EQ(f->getType(), r.type) << r.name;
            EXPECT_EQ(f->tooltip, r.tooltip) << r.name;
            // Adding a flag of 0 or 1 to '0' gives the digit, so the five flags become one string
            // that a failure message shows whole.
            const std::string flags = {char('0' + f->newLine), char('0' + f->hideLabel), char('0' + f->animatable),
                                       char('0' + f->stretchAfter), char('0' + f->layered)};
            EXPECT_EQ(flags, r.flags) << c.className << " " << r.name;
        }
    }
}

TEST(EmissionText, NonDefaultValuesRoundTrip)
{
    // The lines are spelled exactly as the writer must print them. 0.1, 0.2 and 0.3 have no exact
    // binary form, so they match only if they are printed back in their short form.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"SREmissiveMap", "    Color = 0.5 0.25 1\n    Intensity = 7.5\n    Under Clearcoat = 1\n"
                          "    Glow = 0.125 0 1\n"},
        {"SREmissiveHeat", "    Intensity = 3\n    Temperature (K) = 6500\n    Minimum Temperature (K) = 1200\n"
                           "    Under Clearcoat = 1\n"},
        {"SREmissiveFluorescent", "    Color = 0.1 0.2 0.3\n    Strength = 12\n    Under Clearcoat = 1\n"},
    };
    for (const auto& [className, lines] : cases) {
        SmartReference<Material> m = materialFromText(subBlock(SlotEmission, className, lines));
        const std::string text = m->toString();
        std::string pos = lines;
        // Looks for each line together with its line break, so "Intensity = 3" cannot be satisfied
        // by a longer number such as 30. The order of the lines in the saved text is not checked.
        for (size_t at = 0, end; (end = pos.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(text.find(pos.substr(at, end + 1 - at)), std::string::npos) << className << ": "
                                                                                   << pos.substr(at, end - at);
        SmartReference<Material> copy(new Material());
        ASSERT_TRUE(copy->fromString(text.c_str()));
        // Saving the copy must give the same text again, so a second save changes nothing.
        EXPECT_EQ(copy->toString(), text) << className;
        EXPECT_EQ(recordWords(copy->getSubroutine(SlotEmission)), recordWords(m->getSubroutine(SlotEmission)));
    }
}

TEST(EmissionUniforms, FluorescentSphereFavoursBlue)
{
    float coefficients[9][4];
    for (auto& c : coefficients) {
        c[0] = 0;
        c[1] = 0;
        c[2] = 1;
        c[3] = 7;  // the fourth component plays no part
    }
    float out[9];
    // Each output is a weighted sum of its row's first three components, times the scale. With 0 0
    // 1 in every row and a scale of 2.5, all nine come to 0.6 * 2.5 = 1.5.
    SREmissiveFluorescent::sphereWeights(coefficients, 2.5f, out);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 0.6f * 2.5f);
    // Red and green together weigh 0.3, half of what blue weighs alone. Only row 4 changes, so
    // only out[4] is compared.
    coefficients[4][0] = 1;
    coefficients[4][1] = 1;
    coefficients[4][2] = 0;
    SREmissiveFluorescent::sphereWeights(coefficients, 1.0f, out);
    EXPECT_FLOAT_EQ(out[4], 0.3f);
}

TEST(EmissionUniforms, TablesAndSkyPerClass)
{
    SceneRenderOptions options;
    RenderState state(options);
    for (MaterialPass pass : {0u, 5u, 12u}) {
        SmartReference<Material> map = materialFromText(subBlock(SlotEmission, "SREmissiveMap"));
        SmartReference<Material> fluo = materialFromText(subBlock(SlotEmission, "SREmissiveFluorescent"));
        // A new trace for each pass starts with no names, so uniforms bound in one pass cannot
        // satisfy the check of the next.
        sruniform::Trace trace;
        map->getSubroutine(SlotEmission)->bindUniforms(pass, &state, nullptr);
        // Must come before the fluorescent subroutine binds, since both report to the same trace.
        EXPECT_TRUE(trace.names().empty());
        fluo->getSubroutine(SlotEmission)->bindUniforms(pass, &state, nullptr);
        // Fatal, because the lookup below is dereferenced without a null check.
        ASSERT_EQ(trace.names(), std::vector<std::string>{"uFluorescentSphere"});
        // No sky: nothing to re-emit.
        EXPECT_EQ(trace.find("uFluorescentSphere")->floats, std::vector<float>(9, 0.0f));
    }
}
