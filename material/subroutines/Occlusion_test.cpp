/*
 * Checks the occlusion map subroutine through material text: the four packed record words, the
 * shader entry per pass, the field names and labels, the alias for a retired class name, and
 * saving and reloading. Most tests build a material with one occlusion block, so parsing is
 * exercised together with packing.
 */
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/SROcclusionMap.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qorv;
using namespace qorv::testing;

TEST(OcclusionRecords, BytesFromTheFields)
{
    struct Case {
        const char* name;
        std::string lines;
        std::vector<uint32_t> words;
    };
    // Word 1 holds occlusion as a half float in its low bits and the vertex channel above it.
    // Channels 1 to 4 are stored as 0 to 3, with the flag 0x10000000 in word 0 telling red from
    // none. Word 3 holds diffuse cavity low and specular cavity high, so 0.5 and 0.25 give
    // 0x34003800.
    const std::vector<Case> cases = {
        {"defaults", "", {0x00000000, 0x00003c00, 0x00000000, 0x3c003c00}},
        {"vertex alpha, no map", "    Vertex Channel = 4\n", {0x10000000, 0x00033c00, 0, 0x3c003c00}},
        {"vertex red", "    Vertex Channel = 1\n", {0x10000000, 0x00003c00, 0, 0x3c003c00}},
        {"vertex none", "    Vertex Channel = 0\n    Channel;occlusion = 2\n", {0, 0x00003c00, 0, 0x3c003c00}},
        {"occlusion half", "    Occlusion = 0.5\n", {0, 0x00003800, 0, 0x3c003c00}},
        {"cavities", "    Diffuse Cavity = 0.5\n    Specular Cavity = 0.25\n", {0, 0x00003c00, 0, 0x34003800}},
        {"out of range", "    Occlusion = 4\n    Diffuse Cavity = -2\n    Specular Cavity = 9\n",
         {0, 0x00003c00, 0, 0x3c000000}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(subBlock(SlotOcclusion, "SROcclusionMap", c.lines));
        ASSERT_TRUE(m && m->getSubroutine(SlotOcclusion)) << c.name;
        EXPECT_EQ(recordWords(m->getSubroutine(SlotOcclusion)), c.words) << c.name;
    }
}

// NaN passes through ordinary comparisons unnoticed, so it has its own rule and packs the default
// 1 (0x3c00). Negative infinity is an ordinary out-of-range value and is limited to 0, which
// leaves the low half of word 3 empty.
TEST(OcclusionRecords, NaNPacksTheDefault)
{
    SmartReference<Material> m = materialFromText(subBlock(SlotOcclusion, "SROcclusionMap"));
    MaterialSubroutine* sub = m->getSubroutine(SlotOcclusion);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    sub->setValueFloat("Occlusion", nan, 0);
    sub->setValueFloat("Specular Cavity", nan, 0);
    sub->setValueFloat("Diffuse Cavity", -std::numeric_limits<float>::infinity(), 0);
    EXPECT_EQ(recordWords(sub), (std::vector<uint32_t>{0, 0x00003c00, 0, 0x3c000000}));
}

TEST(OcclusionBuild, EntryFieldsAndRetiredName)
{
    SmartReference<Material> m = materialFromText(subBlock(SlotOcclusion, "SROcclusionMap"));
    MaterialSubroutine* sub = m->getSubroutine(SlotOcclusion);
    // Pass 18 is the one pass in this range that must get no entry.
    for (MaterialPass pass = 0; pass < 24; ++pass) {
        const BuiltNames b = buildNames(sub, pass);
        EXPECT_TRUE(b.defines.empty());
        EXPECT_EQ(b.entries, pass == 18 ? std::vector<std::string>{}
                                        : std::vector<std::string>{"occlusion/occlusionMap"})
            << pass;
    }
    EXPECT_TRUE(entryResolves("occlusion/occlusionMap"));

    const char* const names[] = {"Occlusion Map", "Channel;occlusion", "Occlusion", "Vertex Channel",
                                 "Cavity Map", "Channel;cavity", "Diffuse Cavity", "Specular Cavity"};
    ASSERT_EQ(sub->getFieldCount(0), 8u);
    // The order is part of the check. Stored names need a suffix to tell the two channel fields
    // apart, and the label drops the part from the semicolon on.
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(sub->getField(i, 0)->name, names[i]);
    EXPECT_EQ(sub->getField("Vertex Channel", 0)->label(), "Vertex Channel");
    EXPECT_EQ(sub->getField("Channel;cavity", 0)->label(), "Channel");

    // Files naming the retired advanced class get this one.
    SmartReference<Material> old = materialFromText("@Sub SROcclusion = SROcclusionMapAdvanced\n"
                                                    "    Occlusion = 0.5\n@End\n");
    ASSERT_TRUE(old && old->getSubroutine(SlotOcclusion));
    EXPECT_EQ(old->getSubroutine(SlotOcclusion)->getClassName(), "SROcclusionMap");
    EXPECT_EQ(recordWords(old->getSubroutine(SlotOcclusion))[1], 0x00003800u);
}

TEST(OcclusionText, NonDefaultValuesRoundTrip)
{
    const std::string lines = "    Channel;occlusion = 2\n    Occlusion = 0.75\n    Vertex Channel = 3\n"
                              "    Channel;cavity = 1\n    Diffuse Cavity = 0.5\n    Specular Cavity = 0.25\n";
    SmartReference<Material> m = materialFromText(subBlock(SlotOcclusion, "SROcclusionMap", lines));
    const std::string text = m->toString();
    // Looks for each input line in the saved text, including its indent and newline, so a value
    // that merely starts with the expected digits does not match.
    for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_NE(text.find(lines.substr(at, end + 1 - at)), std::string::npos) << lines.substr(at, end - at);
    SmartReference<Material> copy(new Material());
    ASSERT_TRUE(copy->fromString(text.c_str()));
    EXPECT_EQ(copy->toString(), text);
    // Vertex channel 3 is stored as 2 and occlusion 0.75 is 0x3a00, which together make
    // 0x00023a00.
    EXPECT_EQ(recordWords(copy->getSubroutine(SlotOcclusion)),
              (std::vector<uint32_t>{0x10000000, 0x00023a00, 0, 0x34003800}));
}
