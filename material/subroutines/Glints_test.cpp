/*
 * Checks SRReflectionGlints without a device: its packed record, scale and size arithmetic, shader
 * entries and defines, saved text, dictionary file reading, field table and per-pass uniforms.
 * Materials come from a small helper that puts the class into the reflection slot or, when asked,
 * the clearcoat reflection slot. Record words depend on the render state and on the current model
 * matrix, so the record test sets both before it packs. The dictionary test writes its own files
 * to a temporary folder and removes them at the end.
 */
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SRReflectionGlints.h"
#include "rux/src/Mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Expected unchanged in word 5 of every record below, whatever the fields are set to.
constexpr uint32_t kMagic = 0x51861E9D;

SmartReference<Material> glints(const std::string& lines = "", uint32_t slot = SlotReflection)
{
    return materialFromText(subBlock(slot, "SRReflectionGlints", lines));
}

}  // namespace

// After word 0 come the intensity, the flags, the packed roughness, the density, the fixed word,
// the glint scale times the screen scale, and the inverse object size. A view of 1920 by 1080
// gives a screen scale of 1, so word 6 shows the field's own value.
TEST(GlintsRecords, WordsFromFieldsAndRenderState)
{
    SceneRenderOptions options;
    options.view.width = 1920;
    options.view.height = 1080;
    RenderState state(options);
    state.meshWorldBounds.max = {3.0f, 0.0f, 4.0f};  // length 5: half 2.5
    const float invSize = 1.0f / 2.5f;
    struct Case {
        const char* name;
        std::string lines;
        std::vector<uint32_t> words;
    };
    // Word 3 packs two halves. The low one is the roughness, negated when inverted, and the high
    // one is 1 when inverted: the default 0.5 gives 0x3800 with a zero high half. "Use
    // Microsurface" sets bit 27 of word 2, and an intensity of 1.5 is held at 1.
    const std::vector<Case> cases = {
        {"defaults", "",
         {0, bitsOf(1), 0, 0x00003800, bitsOf(1), kMagic, bitsOf(1), bitsOf(invSize)}},
        {"intensity above range", "    Glint Intensity = 1.5\n",
         {0, bitsOf(1), 0, 0x00003800, bitsOf(1), kMagic, bitsOf(1), bitsOf(invSize)}},
        {"inverted roughness", "    Glint Roughness = 0.3\n    Invert;roughness = 1\n",
         {0, bitsOf(1), 0, Binder::packedVec2(-0.3f, 1.0f), bitsOf(1), kMagic, bitsOf(1), bitsOf(invSize)}},
        {"use microsurface", "    Use Microsurface = 1\n    Glint Density = 0.25\n    Glint Scale = 4\n",
         {0, bitsOf(1), 1u << 27, 0x00003800, bitsOf(0.25f), kMagic, bitsOf(4), bitsOf(invSize)}},
    };
    // The object size is measured through the current model matrix, so an identity is loaded on a
    // pushed level. Without it, whatever matrix was current would change word 7.
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push();
    rux::Mat::loadIdentity();
    for (const Case& c : cases) {
        SmartReference<Material> m = glints(c.lines);
        ASSERT_TRUE(m && m->getSubroutine(SlotReflection)) << c.name;
        EXPECT_EQ(recordWords(m->getSubroutine(SlotReflection), MaterialRenderer::Raster, &state), c.words)
            << c.name;
    }
    // Gives back the matrix that was current before the test.
    rux::Mat::pop();
    // Pins the packed value used in the table to a literal. 0.3 is 1.2 * 2^-2, and 0.2 * 1024 =
    // 204.8 is cut to 204, or 0xcc, which gives 0xb4cc with the sign; rounding would have given
    // 0xb4cd.
    EXPECT_EQ(Binder::packedVec2(-0.3f, 1.0f), 0x3c00b4ccu);
}

TEST(GlintsRecords, ScreenScaleAndObjectSize)
{
    struct ScaleCase {
        float scale;
        uint32_t width, height;
        float expected;
    };
    // The expected values fit the scale times the mean of width and height over 1500: 3 * 750 /
    // 1500 = 1.5. A scale of 50 is held to 10, and an empty view counts as a mean of 1, so the
    // result never becomes 0 here.
    for (const ScaleCase& c : {ScaleCase{1, 1920, 1080, 1}, ScaleCase{1, 3840, 2160, 2}, ScaleCase{3, 960, 540, 1.5f},
                               ScaleCase{50, 1920, 1080, 10}, ScaleCase{1, 0, 0, 1.0f / 1500.0f}})
        EXPECT_FLOAT_EQ(SRReflectionGlints::screenScale(c.scale, c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    // A NaN scale counts as 1, leaving 750 / 1500 = 0.5.
    EXPECT_FLOAT_EQ(SRReflectionGlints::screenScale(std::numeric_limits<float>::quiet_NaN(), 960, 540), 0.5f);

    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};  // translation plays no part
    const float scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const float zero[3] = {0, 0, 0}, corner[3] = {0, 3, 4};
    // A zero size gives a large finite number in place of a division by zero.
    EXPECT_EQ(SRReflectionGlints::inverseObjectSize(zero, identity), 1000000000.0f);
    // The corner 0 3 4 has length 5, and half of that is 2.5, so the inverse is 0.4. Under the
    // doubled matrix the half becomes 5 and the inverse 0.2.
    EXPECT_FLOAT_EQ(SRReflectionGlints::inverseObjectSize(corner, identity), 0.4f);
    EXPECT_FLOAT_EQ(SRReflectionGlints::inverseObjectSize(corner, scaled), 0.2f);
    const float nanCorner[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    // A NaN corner is treated like a zero size, so no NaN reaches the record.
    EXPECT_EQ(SRReflectionGlints::inverseObjectSize(nanCorner, identity), 1000000000.0f);
}

TEST(GlintsBuild, EntriesDefinesAndSecondaryNames)
{
    const std::vector<std::string> common = {"glint/glintMap", "reflection/paramsGlints"};
    // Puts the pass's own entry ahead of the two common ones; the order counts, because the lists
    // are compared element by element.
    auto with = [&](const char* first) {
        std::vector<std::string> v = {first};
        v.insert(v.end(), common.begin(), common.end());
        return v;
    };
    struct Case {
        MaterialPass pass;
        std::vector<std::string> entries;
        bool rtDefine;
    };
    // Pass 5 takes the light entry, 11 to 13 the sampling one, and 14, 15 and 17 the hybrid one.
    // Passes 0 and 16 get just the common pair, and 18 gets nothing.
    const std::vector<Case> cases = {
        {5, with("reflection/lightGlints"), false},   {11, with("reflection/sampleGlints"), true},
        {12, with("reflection/sampleGlints"), true},  {13, with("reflection/sampleGlints"), true},
        {14, with("reflection/hybridGlints"), true},  {15, with("reflection/hybridGlints"), true},
        {17, with("reflection/hybridGlints"), true},  {16, common, false},
        {0, common, false},                           {18, {}, false},
    };
    for (uint32_t slot : {uint32_t(SlotReflection), uint32_t(SlotClearcoatReflection)}) {
        SmartReference<Material> m = glints("", slot);
        MaterialSubroutine* sub = m->getSubroutine(slot);
        ASSERT_TRUE(sub);
        const bool secondary = slot == SlotClearcoatReflection;
        EXPECT_EQ(sub->isSecondary(), secondary);
        EXPECT_EQ(sub->getDifferentials(), 2u);
        for (const Case& c : cases) {
            const BuiltNames b = buildNames(sub, c.pass);
            EXPECT_EQ(b.entries, c.entries) << "slot " << slot << " pass " << c.pass;
            // Built in the order the subroutine must add them: the define for the slot first, then
            // the ray tracing one. Pass 18 expects neither.
            std::vector<std::string> defines;
            if (c.pass != 18)
                defines.push_back(secondary ? "REFLECTION_SECONDARY" : "REFLECTION");
            if (c.rtDefine)
                defines.push_back("RT_TRANSMISSION_GLINTS");
            EXPECT_EQ(b.defines, defines) << "slot " << slot << " pass " << c.pass;
            // Entries in the clearcoat slot get their names suffixed, so ReflectionGlints becomes
            // ReflectionGlintsSecondary. Both slots can hold this class, and without the suffix
            // their shader code would define the same names twice.
            const std::vector<std::string> own =
                secondary ? std::vector<std::string>{"_p(name)=name##Secondary", "SUBROUTINE_SECONDARY",
                                                     "ReflectionGlints=ReflectionGlintsSecondary",
                                                     "ReflectionGlintsLight=ReflectionGlintsLightSecondary",
                                                     "ReflectionGlintsEnv=ReflectionGlintsEnvSecondary"}
                          : std::vector<std::string>{"_p(name)=name"};
            // Every entry carries the same defines, the common ones included. For pass 18 the list
            // is empty and nothing is checked.
            for (size_t i = 0; i < b.entries.size(); ++i) {
                EXPECT_EQ(b.entryDefines[i], own) << b.entries[i];
                EXPECT_TRUE(entryResolves(b.entries[i])) << b.entries[i];
            }
        }
    }
}

TEST(GlintsText, NonDefaultValuesRoundTrip)
{
    // "Channel" belongs to the glint map and "Channel;roughness" to the roughness map. Giving them
    // different values, 2 and 1, shows that neither is read or written in place of the other.
    const std::string lines = "    Channel = 2\n    Glint Intensity = 0.5\n    Glint Density = 0.25\n"
                              "    Glint Scale = 3\n    Channel;roughness = 1\n    Glint Roughness = 0.125\n"
                              "    Invert;roughness = 1\n    Use Microsurface = 1\n";
    SmartReference<Material> m = glints(lines);
    const std::string text = m->toString();
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(text.find(lines.substr(at, end + 1 - at)), std::string::npos) << lines.substr(at, end - at);
    SmartReference<Material> copy(new Material());
    ASSERT_TRUE(copy->fromString(text.c_str()));
    EXPECT_EQ(copy->toString(), text);
    // A checked cast, so layer data of another type gives null and stops the test at the next
    // line.
    const auto* d = dynamic_cast<const SRReflectionGlintsData*>(copy->getSubroutine(SlotReflection)->getLayerData(0));
    ASSERT_TRUE(d);
    // None of the lines above sets this size, so 64 and 16 are the class's defaults.
    EXPECT_EQ(d->dictionarySize[0], 64);
    EXPECT_EQ(d->dictionarySize[1], 16);
}

// The dictionary files: read whole into zeroed tables of the fixed sizes; a missing
// file is an error naming it.
TEST(GlintsDictionary, ReadsFilesIntoFixedTables)
{
    char folder[] = "/tmp/lantrix_glints_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string pdf = std::string(folder) + "/pdf.bin", cdf = std::string(folder) + "/cdf.bin";
    // Fills a file with one repeated byte value, so the tests below can tell file bytes from the
    // zeros used for padding.
    auto write = [](const std::string& path, size_t bytes, uint8_t value) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::vector<uint8_t> data(bytes, value);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    };
    write(pdf, 1000, 7);                                    // short: the rest stays zero
    write(cdf, SRReflectionGlints::kCumulativeBytes + 99, 9);  // long: cut to the table
    std::vector<uint8_t> density, cumulative;
    ASSERT_TRUE(SRReflectionGlints::readDictionary(pdf.c_str(), cdf.c_str(), density, cumulative));
    // The size must be the fixed one although the file had only 1000 bytes. Bytes 999 and 1000
    // then sit on either side of the point where the file data ended.
    ASSERT_EQ(density.size(), 524288u);
    ASSERT_EQ(cumulative.size(), 262144u);
    EXPECT_EQ(density[999], 7);
    EXPECT_EQ(density[1000], 0);
    EXPECT_EQ(cumulative.back(), 9);

    // Only the cumulative file goes, so the density file still opens and the failure must come
    // from the second one.
    std::remove(cdf.c_str());
    // Created after the successful read, so its count covers the failing call alone.
    LogLines log;
    EXPECT_FALSE(SRReflectionGlints::readDictionary(pdf.c_str(), cdf.c_str(), density, cumulative));
    EXPECT_EQ(log.count("SRReflectionGlints::buildDictionaryTexture - Error opening file " + cdf), 1u);
    std::remove(pdf.c_str());
    rmdir(folder);
}

TEST(GlintsFields, TableAndNewMapHandlers)
{
    SmartReference<Material> m = glints();
    MaterialSubroutine* sub = m->getSubroutine(SlotReflection);
    const char* const names[] = {"Glint Map",       "Channel",           "Glint Intensity", "Glint Density",
                                 "Glint Scale",     "Roughness Map",     "Channel;roughness", "Glint Roughness",
                                 "Invert;roughness", "Use Microsurface"};
    // The same digit order as the string built below: line break, no label, animatable, stretch
    // after, per-layer. "Use Microsurface" is the only field that is not per-layer.
    const char* const flags[] = {"00101", "10101", "10101", "10101", "10101",
                                 "00101", "10101", "10101", "00001", "10000"};
    // Fatal, so that the loop over ten rows does not ask for fields that are not there.
    ASSERT_EQ(sub->getFieldCount(0), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const MatField* f = sub->getField(i, 0);
        EXPECT_EQ(f->name, names[i]);
        const std::string got = {char('0' + f->newLine), char('0' + f->hideLabel), char('0' + f->animatable),
                                 char('0' + f->stretchAfter), char('0' + f->layered)};
        EXPECT_EQ(got, flags[i]) << names[i];
    }
}

TEST(GlintsUniforms, PassInputsAndCausticsPerPass)
{
    SceneRenderOptions options;
    // Turns ray traced caustics on, the setting under which the caustics values in the table are
    // expected.
    options.raytraceCaustics = 1;
    RenderState state(options);
    state.passContext.value = 0.75f;
    state.passInteger = 3;
    struct Case {
        MaterialPass pass;
        std::vector<std::string> names;
        float caustics;
    };
    // Pass 5 receives the pass value and integer, while 12 and 15 receive a caustics value, 0.05
    // and 0.1. Where no caustics uniform is listed, the 0 is a filler that is not compared.
    const std::vector<Case> cases = {
        {5, {"uGlintsPassValue", "uGlintsPassInteger"}, 0},
        {12, {"uReflectionCaustics"}, 0.05f},
        {15, {"uReflectionCaustics"}, 0.1f},
        {16, {}, 0},
        {0, {}, 0},
    };
    SmartReference<Material> m = glints();
    MaterialSubroutine* sub = m->getSubroutine(SlotReflection);
    for (const Case& c : cases) {
        sruniform::Trace trace;
        sub->bindUniforms(c.pass, &state, sub->getLayerData(0));
        // No device: the tables did not load and bind nothing.
        EXPECT_EQ(trace.names(), c.names) << c.pass;
        // The name check above is not fatal, so a uniform may be absent here and is looked at only
        // when it was bound.
        if (const sruniform::Entry* e = trace.find("uReflectionCaustics")) {
            EXPECT_EQ(e->floats, std::vector<float>{c.caustics});
        }
        if (const sruniform::Entry* e = trace.find("uGlintsPassValue")) {
            EXPECT_EQ(e->floats, std::vector<float>{0.75f});
        }
        if (const sruniform::Entry* e = trace.find("uGlintsPassInteger")) {
            EXPECT_EQ(e->ints, std::vector<int32_t>{3});
        }
    }
}
