/*
 * Checks the reflectivity classes from outside: the parameter words they pack, the shader entries
 * and defines they request, the uniforms they bind, their field tables and their text form. The
 * tests put a class into slot 7 or slot 10, the clearcoat slot, or parse a whole material from
 * text, and then read the result back. Table cases set the layer data first and call recordWords
 * afterwards, because the words reflect the values held at that moment. The expected numbers spell
 * out the defaults, clamps and NaN fallbacks that the packed records must keep.
 */
#include "material/subroutines/ReflectionTestSupport.h"
#include "material/subroutines/SRReflectivity.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// NaN needs cases of its own: it compares false with both ends of a range, so a clamp that handles
// 80 or -1 can still let it through.
constexpr float kReflectivityNaN = std::numeric_limits<float>::quiet_NaN();

TEST(ReflectivityRecords, Specular)
{
    struct Case {
        const char* what;
        int channel;
        float intensity;
        float color[3];
        float fresnel;
        bool conserve;
        float f0[3];
        uint32_t flags;
        float f90;
    };
    // The last case covers bad input. NaN intensity falls back to 0.04 and a NaN colour channel to
    // 1, while 2 clamps to 1, -1 to 0 and fresnel 3 to 1, so f0 comes out as (0.04, 0.04, 0).
    // Channel 9 must yield the same flags as the default channel 4.
    const Case cases[] = {
        {"defaults", 4, 0.04f, {1, 1, 1}, 1.0f, true, {0.04f, 0.04f, 0.04f}, 3u, 1.0f},
        {"coloured, one channel, no conservation", 1, 0.5f, {1, 0.5f, 0.25f}, 0.5f, false, {0.5f, 0.25f, 0.125f},
         0u, 0.5f},
        {"NaN and out of range", 9, kReflectivityNaN, {kReflectivityNaN, 2.0f, -1.0f}, 3.0f, true, {0.04f, 0.04f, 0.0f}, 3u, 1.0f},
    };
    for (const Case& c : cases) {
        // This class packs the same record in both slots, unlike SRReflectivityIOR, whose
        // clearcoat form drops the metalness.
        for (uint32_t slot : {7u, 10u}) {
            SmartReference<Material> m = materialWith(slot, "SRReflectivitySpecularMap");
            auto* d = layerData<SRReflectivitySpecularMapData>(m.get(), slot);
            ASSERT_TRUE(d);
            d->channel = c.channel;
            d->intensity = c.intensity;
            std::copy(c.color, c.color + 3, d->color);
            d->fresnel = c.fresnel;
            d->conserveEnergy = c.conserve;
            const std::vector<uint32_t> w = recordWords(m->getSubroutine(slot));
            // The size check is an ASSERT because the lines below index up to word 7.
            ASSERT_EQ(w.size(), 8u);
            EXPECT_EQ(w[0], 0u);
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(wordFloat(w[1 + i]), c.f0[i]) << c.what << " " << i;
                EXPECT_FLOAT_EQ(wordFloat(w[5 + i]), c.f90) << c.what << " " << i;
            }
            EXPECT_EQ(w[4], c.flags) << c.what;
        }
    }
}

// The plain class packs two words and the advanced one four, of which the first two must match the
// plain layout. One material is repacked after each change, which shows that the words follow the
// data and are not kept from an earlier call.
TEST(ReflectivityRecords, MetalnessAndAdvanced)
{
    SmartReference<Material> m = materialWith(7, "SRReflectivityMetalnessMap");
    auto* d = layerData<SRReflectivityMetalnessMapData>(m.get(), 7);
    ASSERT_TRUE(d);
    EXPECT_EQ(recordWords(m->getSubroutine(7)), (std::vector<uint32_t>{0u, 0u}));
    d->metalness = 0.6f;
    d->invert = true;
    // Inverting stores the pair (-value, 1) in place of (value, 0), so 0.6 becomes (-0.6, 1).
    EXPECT_EQ(recordWords(m->getSubroutine(7)), (std::vector<uint32_t>{pairReference(-0.6f, 1.0f), 0u}));
    d->metalness = kReflectivityNaN;
    d->invert = false;
    // NaN metalness falls back to 0, and with the inversion off again the pair is (0, 0), which
    // packs to 0.
    EXPECT_EQ(recordWords(m->getSubroutine(7))[0], 0u);

    struct Case {
        const char* what;
        float metalness, specular;
        bool invertSpecular, curve, conserve;
        uint32_t word2, word3;
    };
    // Word 2 is the specular pair and word 3 carries the switches: conservation is bit 27 and the
    // curve bit 28, so both together give 3u << 27. Specular is limited to 0.16, which turns the
    // inverted 0.5 into (-0.16, 1), and NaN falls back to 0.04.
    const Case cases[] = {
        {"defaults", 0.0f, 0.04f, false, false, true, pairReference(0.04f, 0.0f), 1u << 27},
        // Both bits without a specular map.
        {"curve and conservation", 1.0f, 0.04f, false, true, true, pairReference(0.04f, 0.0f), 3u << 27},
        {"inverted, past the range", 0.5f, 0.5f, true, false, false, pairReference(-0.16f, 1.0f), 0u},
        {"NaN", kReflectivityNaN, kReflectivityNaN, false, true, false, pairReference(0.04f, 0.0f), 1u << 28},
    };
    for (const Case& c : cases) {
        SmartReference<Material> a = materialWith(7, "SRReflectivityMetalnessAdvanced");
        auto* ad = layerData<SRReflectivityMetalnessAdvancedData>(a.get(), 7);
        ASSERT_TRUE(ad);
        ad->metalness = c.metalness;
        ad->specular = c.specular;
        ad->invertSpecular = c.invertSpecular;
        ad->specularCurve = c.curve;
        ad->conserveEnergy = c.conserve;
        const std::vector<uint32_t> w = recordWords(a->getSubroutine(7));
        ASSERT_EQ(w.size(), 4u) << c.what;
        // The metalness bytes come first, as the plain class writes them.
        const float metal = std::isnan(c.metalness) ? 0.0f : c.metalness;
        // None of the cases inverts the metalness, so the second half of the pair stays 0 even
        // where the specular is inverted.
        EXPECT_EQ(w[0], pairReference(metal, 0.0f)) << c.what;
        EXPECT_EQ(w[1], 0u);
        EXPECT_EQ(w[2], c.word2) << c.what;
        EXPECT_EQ(w[3], c.word3) << c.what;
    }
}

// The index is held between 1 and 5, so 0.5 becomes 1 and 80 becomes 5, and NaN falls back to 1.5.
// Metalness shares the record as its last word.
TEST(ReflectivityRecords, RefractiveIndex)
{
    struct Case {
        uint32_t slot;
        float index, metalness;
        bool invert;
        float indexOut;
        uint32_t metalWord;
    };
    // In the third case 0x3C00 is 1.0 as a 16-bit float, so the word holds the pair (1, 0) with
    // the first value in the low half.
    const Case cases[] = {
        {7, 1.5f, 0.0f, false, 1.5f, 0u},
        {7, 0.5f, 0.25f, true, 1.0f, pairReference(-0.25f, 1.0f)},
        {7, 80.0f, 1.0f, false, 5.0f, 0x00003C00u},
        {7, kReflectivityNaN, kReflectivityNaN, false, 1.5f, 0u},
        // The clearcoat slot writes no metalness.
        {10, 2.5f, 1.0f, false, 2.5f, 0u},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slot, "SRReflectivityIOR");
        auto* d = layerData<SRReflectivityIORData>(m.get(), c.slot);
        ASSERT_TRUE(d);
        d->index = c.index;
        d->metalness = c.metalness;
        d->invertMetalness = c.invert;
        const std::vector<uint32_t> w = recordWords(m->getSubroutine(c.slot));
        ASSERT_EQ(w.size(), 4u);
        EXPECT_FLOAT_EQ(wordFloat(w[0]), c.indexOut) << c.index;
        // No case sets a texture, so words 1 and 2 must stay 0.
        EXPECT_EQ(w[1], 0u);
        EXPECT_EQ(w[2], 0u);
        EXPECT_EQ(w[3], c.metalWord) << c.index;
    }
}

// Each class must request exactly one shader entry, with its defines attached to that entry and
// none set for the whole shader. In slot 10 the function names go through secondaryDefines, so
// that the clearcoat's copy of an entry can sit beside the primary one.
TEST(ReflectivityBuild, EntriesPerClass)
{
    struct Case {
        const char* className;
        uint32_t slot;
        const char* entry;
        std::vector<std::string> defines;
    };
    // Both metalness classes use the same entry, and METALNESS_ADVANCED alone tells them apart.
    const Case cases[] = {
        {"SRReflectivitySpecularMap", 7, "reflectivity/specularMap", {"_p(name)=name"}},
        {"SRReflectivitySpecularMap", 10, "reflectivity/specularMap",
         secondaryDefines({"ReflectivitySpecularMap", "ReflectivitySpecularMapParams", "ReflectivitySpecularMapMerge"})},
        {"SRReflectivityMetalnessMap", 7, "reflectivity/metalnessMap", {"_p(name)=name"}},
        {"SRReflectivityMetalnessAdvanced", 7, "reflectivity/metalnessMap", {"_p(name)=name", "METALNESS_ADVANCED"}},
        {"SRReflectivityIOR", 7, "reflectivity/refractiveIndex", {"_p(name)=name"}},
        {"SRReflectivityIOR", 10, "reflectivity/refractiveIndex",
         secondaryDefines({"ReflectivityRefractiveIndex", "ReflectivityRefractiveIndexParams",
                           "ReflectivityRefractiveIndexMerge"})},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialWith(c.slot, c.className);
        MaterialSubroutine* s = m->getSubroutine(c.slot);
        ASSERT_TRUE(s) << c.className;
        // These passes must all give the same entry and defines; a sample is enough, as the
        // expectation doesn't depend on the pass.
        for (MaterialPass pass : {0u, 5u, 13u, 19u, 23u}) {
            const BuiltNames b = buildNames(s, pass);
            ASSERT_EQ(b.entries, std::vector<std::string>{c.entry}) << c.className;
            EXPECT_TRUE(b.defines.empty()) << c.className;
            EXPECT_EQ(b.entryDefines[0], c.defines) << c.className << " slot " << c.slot;
        }
        // Pass 18 takes no reflectivity code at all, in either slot.
        EXPECT_TRUE(buildNames(s, 18).entries.empty());
    }
    // Advanced metalness in the clearcoat slot (not offered, but any class may sit
    // anywhere): its own define still follows the renamed functions.
    SmartReference<Material> m = materialWith(10, "SRReflectivityMetalnessAdvanced");
    const BuiltNames b = buildNames(m->getSubroutine(10), 5);
    std::vector<std::string> expected = secondaryDefines(
        {"ReflectivityMetalness", "ReflectivityMetalnessParams", "ReflectivityMetalnessMerge"});
    // The order matters, because the vectors are compared element by element: the renames come
    // first and the class's own define last.
    expected.push_back("METALNESS_ADVANCED");
    EXPECT_EQ(b.entryDefines[0], expected);
}

// The two thresholds are bound by the primary slot in passes 19 and 23. They are 0.9 and 0.1 while
// no project is selected, and come from the project's methc and methr options once there is one.
TEST(ReflectivityUniforms, MetalThresholdsInPaintAndColourSample)
{
    SceneRenderOptions options;
    RenderState state(options);
    SmartReference<Material> primary = materialWith(7, "SRReflectivitySpecularMap");
    SmartReference<Material> clearcoat = materialWith(10, "SRReflectivitySpecularMap");
    for (MaterialPass pass : {19u, 23u}) {
        // The trace is created before the bind it observes, and a new one for each pass keeps
        // values from the previous pass from satisfying the checks.
        sruniform::Trace trace;
        primary->getSubroutine(7)->bindUniforms(pass, &state, nullptr);
        ASSERT_TRUE(trace.find("uMetalCenter") && trace.find("uMetalRange"));
        EXPECT_EQ(trace.find("uMetalCenter")->floats, std::vector<float>{0.9f});
        EXPECT_EQ(trace.find("uMetalRange")->floats, std::vector<float>{0.1f});
    }
    {
        // Nothing may be bound in another pass, here 5, nor by the clearcoat slot even in pass 19.
        // One trace covers both calls, so an empty list proves both.
        sruniform::Trace trace;
        primary->getSubroutine(7)->bindUniforms(5, &state, nullptr);
        clearcoat->getSubroutine(10)->bindUniforms(19, &state, nullptr);
        EXPECT_TRUE(trace.entries.empty());
    }
    LayerProject project;
    project.options.methc = 0.5f;
    project.options.methr = 0.2f;
    // Selecting the project is what makes the next bind read 0.5 and 0.2 instead of the defaults.
    LayerProject::selected = &project;
    {
        sruniform::Trace trace;
        primary->getSubroutine(7)->bindUniforms(19, &state, nullptr);
        ASSERT_TRUE(trace.find("uMetalCenter"));
        EXPECT_EQ(trace.find("uMetalCenter")->floats, std::vector<float>{0.5f});
        EXPECT_EQ(trace.find("uMetalRange")->floats, std::vector<float>{0.2f});
    }
    // The project is a local, so the global pointer is cleared before it goes out of scope and
    // can't reach later tests.
    LayerProject::selected = nullptr;
}

// Field names double as keys in saved text, so the test pins both the spelling and the order. A
// suffix after a semicolon keeps repeated names apart, such as "Channel;index" and
// "Channel;metalness", and label() drops it for display.
TEST(ReflectivityFields, TablesAndSecondaryIOR)
{
    struct Expect {
        const char* className;
        uint32_t slot;
        std::vector<std::string> names;
    };
    const Expect expects[] = {
        {"SRReflectivitySpecularMap", 7,
         {"Specular Map", "Channel;specular", "Intensity", "Color", "Fresnel", "Color;fresnel", "Conserve Energy"}},
        {"SRReflectivityMetalnessMap", 7, {"Metalness Map", "Channel", "Metalness", "Invert"}},
        {"SRReflectivityMetalnessAdvanced", 7,
         {"Metalness Map", "Channel", "Metalness", "Invert", "Specular Map", "Channel;advMtlMask", "Specular",
          "Invert;advMtlSpec", "Specular Curve", "Conserve Energy"}},
        {"SRReflectivityIOR", 7,
         {"Refractive Index Map", "Channel;index", "Refractive Index", "Metalness Map", "Channel;metalness",
          "Metalness", "Invert;metalness"}},
        {"SRReflectivityIOR", 10, {"Refractive Index Map", "Channel;index", "Refractive Index"}},
    };
    // The IOR class has seven fields in slot 7 but three in slot 10: the set depends on the slot
    // its owner sits in.
    for (const Expect& e : expects) {
        SmartReference<Material> m = materialWith(e.slot, e.className);
        MaterialSubroutineData* d = m->getSubroutine(e.slot)->getLayerData(0);
        std::vector<std::string> names;
        for (size_t i = 0; i < d->getFieldCount(); ++i)
            names.push_back(d->getField(i)->name);
        EXPECT_EQ(names, e.names) << e.className << " slot " << e.slot;
    }
    SmartReference<Material> m = materialWith(7, "SRReflectivitySpecularMap");
    auto* d = layerData<SRReflectivitySpecularMapData>(m.get(), 7);
    EXPECT_EQ(d->channel, 4);
    EXPECT_EQ(d->getField("Channel;specular")->label(), "Channel");
    // Intensity and fresnel keep the colour well on their line.
    EXPECT_TRUE(d->getField("Intensity")->stretchAfter);
    EXPECT_TRUE(d->getField("Color")->hideLabel);
}

// Loads text that uses older field names, then saves and reloads a changed material to show that
// nothing is lost on the way.
TEST(ReflectivityText, LegacyNamesAndRoundTrip)
{
    // Intensity and Color come before the mask line, so the mask has to override values that were
    // already read. It does so even though its texture set holds only nil.
    const char* const legacy = "@Sub SRReflectivity = SRReflectivitySpecularMap\n"
                               "    Intensity = 0.2\n    Color = 0.5 0.25 0.125\n"
                               "    Specular Mask = nil\n@TexSet\nnil\n@EndTexSet\n\n"
                               "@End\n\n"
                               "@Sub SRClearcoatReflectivity = SRReflectivityIOR\n"
                               "    Index = 2.25\n    Metalness = 0.5\n    Invert;metalness = 1\n@End\n\n"
                               "@Sub SRMerge = SRMerge\n@End\n";
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(legacy));
    auto* s = layerData<SRReflectivitySpecularMapData>(m.get(), 7);
    auto* ior = layerData<SRReflectivityIORData>(m.get(), 10);
    ASSERT_TRUE(s && ior);
    // The old mask becomes the map, which alone defines the colour.
    EXPECT_EQ(s->intensity, 1.0f);
    EXPECT_EQ(s->color[0], 1.0f);
    EXPECT_EQ(s->color[2], 1.0f);
    EXPECT_EQ(ior->index, 2.25f);
    // The clearcoat refractive index has no metalness: those lines are skipped.
    EXPECT_EQ(ior->metalness, 0.0f);
    EXPECT_FALSE(ior->invertMetalness);

    SmartReference<Material> adv(new Material());
    // A map line brings a texture set block with it, and the fields after the block must still be
    // read.
    ASSERT_TRUE(adv->fromString("@Sub SRReflectivity = SRReflectivityMetalnessAdvanced\n"
                                "    Specular Level Map = nil\n@TexSet\nnil\n@EndTexSet\n\n"
                                "    Specular = 0.08\n    Specular Curve = 1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"));
    auto* a = layerData<SRReflectivityMetalnessAdvancedData>(adv.get(), 7);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->specular, 0.08f);
    EXPECT_TRUE(a->specularCurve);
    // These values are changed after loading, so the round trip tests what toString writes and not
    // only what the first text contained.
    a->metalness = 0.75f;
    a->conserveEnergy = false;
    a->specularChannel = 3;
    const std::string text = adv->toString();
    SmartReference<Material> again(new Material());
    ASSERT_TRUE(again->fromString(text.c_str()));
    // Comparing the two texts covers every saved field at once; the checks below then confirm that
    // the changed values themselves survived.
    EXPECT_EQ(again->toString(), text);
    auto* a2 = layerData<SRReflectivityMetalnessAdvancedData>(again.get(), 7);
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->metalness, 0.75f);
    EXPECT_FALSE(a2->conserveEnergy);
    EXPECT_EQ(a2->specularChannel, 3);

    SmartReference<Material> index(new Material());
    // The older name "Index" must reach the field now called "Refractive Index", as it also does
    // for the clearcoat above.
    ASSERT_TRUE(index->fromString("@Sub SRReflectivity = SRReflectivityIOR\n"
                                  "    Index Map = nil\n@TexSet\nnil\n@EndTexSet\n\n"
                                  "    Index = 3\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"));
    EXPECT_EQ(layerData<SRReflectivityIORData>(index.get(), 7)->index, 3.0f);
}

}  // namespace
