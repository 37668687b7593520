/*
 * Checks the gloss, roughness and advanced microsurface subroutines: the packed record words, the
 * shader entries and renamed functions, the shared class hash, the field tables and the text form.
 * The record tests put one class into a slot, write raw values straight into its layer data and
 * compare what recordWords returns, so range limits and NaN handling are observed at packing time.
 * Slot 6 holds the primary microsurface and slot 9 the secondary, clearcoat one. Gloss and
 * roughness are tested from one table because their records share a layout.
 */
#include "material/subroutines/ReflectionTestSupport.h"
#include "material/subroutines/SRMicrosurface.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

constexpr float kMicrosurfaceNaN = std::numeric_limits<float>::quiet_NaN();

// Word 0 holds two half floats, the first in the low 16 bits, and word 1 holds flag bits.
// Inverting negates the value and puts 1 in the second half, so gloss 0.7 becomes the pair (-0.7,
// 1), which is 1 - 0.7 * x when read as scale and offset.
TEST(MicrosurfaceRecords, GlossAndRoughness)
{
    struct Case {
        const char* className;
        float value;
        bool invert;
        uint32_t word0, word1;
    };
    // Values are limited to 0..1 before packing, and NaN falls back to the class default, 0.7 for
    // gloss and 0.3 for roughness. Gloss -2 inverted is limited to 0 and then negated, so its low
    // half carries the sign bit of -0. Roughness 1.5 is limited to 1, which is 0x3C00 as a half
    // float.
    const Case cases[] = {
        {"SRMicrosurfaceGlossMap", 0.7f, false, pairReference(0.7f, 0.0f), 0u},
        {"SRMicrosurfaceGlossMap", 0.7f, true, pairReference(-0.7f, 1.0f), 0u},
        {"SRMicrosurfaceGlossMap", kMicrosurfaceNaN, false, pairReference(0.7f, 0.0f), 0u},
        {"SRMicrosurfaceGlossMap", -2.0f, true, pairReference(-0.0f, 1.0f), 0u},
        // The roughness bit is set even without a map.
        {"SRMicrosurfaceRoughnessMap", 0.3f, false, pairReference(0.3f, 0.0f), 0x10000000u},
        {"SRMicrosurfaceRoughnessMap", 0.3f, true, pairReference(-0.3f, 1.0f), 0x10000000u},
        {"SRMicrosurfaceRoughnessMap", 1.5f, false, 0x00003C00u, 0x10000000u},
        {"SRMicrosurfaceRoughnessMap", kMicrosurfaceNaN, false, pairReference(0.3f, 0.0f), 0x10000000u},
    };
    for (const Case& c : cases) {
        for (uint32_t slot : {6u, 9u}) {
            SmartReference<Material> m = materialWith(slot, c.className);
            MaterialSubroutine* s = m->getSubroutine(slot);
            ASSERT_TRUE(s);
            // The cast decides the branch: a layer that is not gloss data yields null here and
            // must then be roughness data, which the assertion below confirms.
            if (auto* g = layerData<SRMicrosurfaceGlossMapData>(m.get(), slot)) {
                g->gloss = c.value;
                g->invert = c.invert;
            } else {
                auto* r = layerData<SRMicrosurfaceRoughnessMapData>(m.get(), slot);
                ASSERT_TRUE(r);
                r->roughness = c.value;
                r->invert = c.invert;
            }
            const std::vector<uint32_t> w = recordWords(s);
            ASSERT_EQ(w.size(), 2u);
            EXPECT_EQ(w[0], c.word0) << c.className << " " << c.value << " " << c.invert;
            EXPECT_EQ(w[1], c.word1) << c.className;
        }
    }
}

// The pair in word 1 is the span and offset of the output range. Smoothness gives (maximum -
// minimum, minimum). Roughness gives the complement, so 0.25..0.75 becomes (-0.5, 0.75), because 1
// - (0.25 + 0.5 * x) equals 0.75 - 0.5 * x.
TEST(MicrosurfaceRecords, Advanced)
{
    struct Case {
        const char* what;
        int mode;
        float minimum, maximum, exponent, horizon;
        MaterialRenderer renderer;
        float pairA, pairB, exponentOut, horizonOut;
    };
    // A minimum above the maximum wins: 0.8 and 0.2 collapse to span 0 at 0.8, or at 1 - 0.8 = 0.2
    // for roughness. In the NaN case the minimum falls back to 0, the maximum 4 is limited to 1,
    // the exponent 100 to 8, and mode 7 packs like roughness. The last case shows the lower
    // exponent limit, 0.1.
    const Case cases[] = {
        {"defaults", 0, 0.0f, 1.0f, 1.0f, 0.0f, MaterialRenderer::Raster, 1.0f, 0.0f, 1.0f, 0.0f},
        {"crossed range, smoothness", 0, 0.8f, 0.2f, 1.0f, 0.0f, MaterialRenderer::Raster, 0.0f, 0.8f, 1.0f, 0.0f},
        {"crossed range, roughness", 1, 0.8f, 0.2f, 1.0f, 0.0f, MaterialRenderer::Raster, -0.0f, 0.2f, 1.0f, 0.0f},
        {"roughness range", 1, 0.25f, 0.75f, 2.0f, 0.5f, MaterialRenderer::Raster, -0.5f, 0.75f, 2.0f, 0.5f},
        {"web export drops horizon smoothing", 0, 0.0f, 1.0f, 1.0f, 0.9f, MaterialRenderer::WebExport, 1.0f, 0.0f,
         1.0f, 0.0f},
        {"NaN and out of range", 7, kMicrosurfaceNaN, 4.0f, 100.0f, kMicrosurfaceNaN, MaterialRenderer::Raster, -1.0f, 1.0f, 8.0f, 0.0f},
        {"exponent below its range", 0, 0.0f, 1.0f, 0.0f, 2.0f, MaterialRenderer::Hybrid, 1.0f, 0.0f, 0.1f, 1.0f},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(6, "SRMicrosurfaceAdvancedMap");
        auto* d = layerData<SRMicrosurfaceAdvancedMapData>(m.get(), 6);
        ASSERT_TRUE(d);
        d->mode = c.mode;
        d->minimum = c.minimum;
        d->maximum = c.maximum;
        d->exponent = c.exponent;
        d->horizonSmoothing = c.horizon;
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(6), c.renderer);
        ASSERT_EQ(w.size(), 4u);
        // No map is assigned in these cases, and unlike the roughness class this one sets no flag
        // in the first word.
        EXPECT_EQ(w[0], 0u) << c.what;
        EXPECT_EQ(w[1], pairReference(c.pairA, c.pairB)) << c.what;
        EXPECT_FLOAT_EQ(wordFloat(w[2]), c.exponentOut) << c.what;
        EXPECT_FLOAT_EQ(wordFloat(w[3]), c.horizonOut) << c.what;
    }
}

// The same shader code can be included for both slots, so slot 9 expects its functions under
// secondary names while slot 6 expects the plain pass-through macro.
TEST(MicrosurfaceBuild, OneEntryPerPassAndSecondaryNamesInSlot9)
{
    // These lists hold the function names that must be renamed. A function added to the shader
    // needs an entry here as well, since the defines are compared as whole vectors.
    const std::vector<std::string> gloss = {"MicrosurfaceGlossMap", "MicrosurfaceGlossMapParams",
                                            "MicrosurfaceGlossMapMerge"};
    const std::vector<std::string> advanced = {"MicrosurfaceAdvancedMap", "MicrosurfaceAdvancedMapMerge",
                                               "MicrosurfaceAdvancedMapParams"};
    struct Case {
        const char* className;
        const char* entry;
        const std::vector<std::string>* functions;
    };
    const Case cases[] = {{"SRMicrosurfaceGlossMap", "microsurface/glossMap", &gloss},
                          {"SRMicrosurfaceRoughnessMap", "microsurface/glossMap", &gloss},
                          {"SRMicrosurfaceAdvancedMap", "microsurface/advancedMap", &advanced}};
    for (const Case& c : cases) {
        for (uint32_t slot : {6u, 9u}) {
            SmartReference<Material> m = materialWith(slot, c.className);
            MaterialSubroutine* s = m->getSubroutine(slot);
            EXPECT_EQ(s->isSecondary(), slot == 9);
            // A sample of passes that must each add exactly one entry and no top-level define.
            // Pass 18 is tested apart because it must add nothing.
            for (MaterialPass pass : {0u, 5u, 12u, 19u, 20u}) {
                const BuiltNames b = buildNames(s, pass);
                ASSERT_EQ(b.entries, std::vector<std::string>{c.entry}) << c.className << " pass " << pass;
                EXPECT_TRUE(b.defines.empty());
                EXPECT_EQ(b.entryDefines[0],
                          slot == 9 ? secondaryDefines(*c.functions) : std::vector<std::string>{"_p(name)=name"});
            }
            EXPECT_TRUE(buildNames(s, 18).entries.empty());
        }
    }
}

// Roughness reports the gloss class as its hash name, so both resolve to the same shader
// signature. Its real class name has to stay distinct, because that is the name the registry and
// the text form use.
TEST(MicrosurfaceHash, GlossAndRoughnessShareTheShaderSignature)
{
    SmartReference<Material> gloss = materialWith(6, "SRMicrosurfaceGlossMap");
    SmartReference<Material> rough = materialWith(6, "SRMicrosurfaceRoughnessMap");
    SmartReference<Material> advanced = materialWith(6, "SRMicrosurfaceAdvancedMap");
    EXPECT_EQ(gloss->getSubroutine(6)->getClassHashName(0), "SRMicrosurfaceGlossMap");
    EXPECT_EQ(rough->getSubroutine(6)->getClassHashName(0), "SRMicrosurfaceGlossMap");
    EXPECT_EQ(advanced->getSubroutine(6)->getClassHashName(0), "SRMicrosurfaceAdvancedMap");
    EXPECT_EQ(rough->getSubroutine(6)->getClassName(), "SRMicrosurfaceRoughnessMap");
}

TEST(MicrosurfaceFields, TablesAndTheGlobalHorizonSmoothing)
{
    struct Expect {
        const char* className;
        std::vector<std::string> names;
    };
    const Expect expects[] = {
        {"SRMicrosurfaceGlossMap", {"Gloss Map", "Channel", "Gloss", "Invert"}},
        {"SRMicrosurfaceRoughnessMap", {"Roughness Map", "Channel", "Roughness", "Invert;roughness"}},
        {"SRMicrosurfaceAdvancedMap",
         {"Microsurface Map", "Channel", "Mode", "Maximum", "Minimum", "Exponent", "Horizon Smoothing"}},
    };
    for (const Expect& e : expects) {
        SmartReference<Material> m = materialWith(6, e.className);
        MaterialSubroutineData* d = m->getSubroutine(6)->getLayerData(0);
        std::vector<std::string> names;
        for (size_t i = 0; i < d->getFieldCount(); ++i) {
            names.push_back(d->getField(i)->name);
            // Only the horizon smoothing is one value for all layers.
            EXPECT_EQ(d->getField(i)->layered, names.back() != "Horizon Smoothing") << names.back();
        }
        EXPECT_EQ(names, e.names);
        EXPECT_FALSE(d->getField(size_t(0))->newLine) << e.className;
    }
}

TEST(MicrosurfaceText, RoundTripAndChannelSuffix)
{
    SmartReference<Material> m(new Material());
    // The slot names select slots 6 and 9. An unknown field inside a block must not make the parse
    // fail, and the lines around it must still take effect.
    ASSERT_TRUE(m->fromString("@Sub SRMicrosurface = SRMicrosurfaceAdvancedMap\n@End\n\n"
                              "@Sub SRClearcoatMicrosurface = SRMicrosurfaceRoughnessMap\n"
                              "    Channel = 2\n    Invert;roughness = 1\n    Roughness = 0.45\n"
                              "    No Such Field = 3\n@End\n\n"
                              "@Sub SRMerge = SRMerge\n@End\n"));
    auto* r = layerData<SRMicrosurfaceRoughnessMapData>(m.get(), 9);
    auto* a = layerData<SRMicrosurfaceAdvancedMapData>(m.get(), 6);
    ASSERT_TRUE(r && a);
    // The inversion field carries a suffix in the text, yet plain Channel still reaches the
    // channel of the roughness layer.
    EXPECT_EQ(r->channel, 2);
    EXPECT_TRUE(r->invert);
    EXPECT_EQ(r->roughness, 0.45f);
    // Each value differs from the default in the records test, so a field lost in saving shows up
    // after the reload.
    a->mode = 1;
    a->minimum = 0.125f;
    a->maximum = 0.875f;
    a->exponent = 2.5f;
    a->horizonSmoothing = 0.3f;
    const std::string text = m->toString();
    SmartReference<Material> again(new Material());
    ASSERT_TRUE(again->fromString(text.c_str()));
    // Saving the reloaded material must give identical text. The value checks below catch a field
    // that both saves would drop in the same way.
    EXPECT_EQ(again->toString(), text);
    auto* a2 = layerData<SRMicrosurfaceAdvancedMapData>(again.get(), 6);
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->mode, 1);
    EXPECT_EQ(a2->exponent, 2.5f);
    EXPECT_EQ(a2->horizonSmoothing, 0.3f);
}

}  // namespace
