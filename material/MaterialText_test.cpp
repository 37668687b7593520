/*
 * Feeds material texts to fromString and reads back the slots, layers and compositor settings that
 * result, and builds materials through calls and compares what toString writes. Most tests start
 * from the default text or from the short SRMerge text, and select a composition mode before
 * adding layers. expectInStep is the shared check that layer data and settings match the layer
 * count. Tests that read fields such as Scale or Count keep a TestDataClasses object alive for
 * their whole body, and a LogLines object is created before the read whose messages are counted.
 */
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "core/StringParse.h"

#include <gtest/gtest.h>

using namespace qorv;
using qorv::testing::AllFieldsData;
using qorv::testing::EventCapture;
using qorv::testing::LogLines;
using qorv::testing::TestDataClasses;

namespace {

// A default material made layered with a mask compositor, as the program writes it.
const char* const kTwoLayerMask = 
R"TXT(@Sub SRSurface = SRSurfaceNormalMap
    material_layer_blending_mode = 1
    Normal Map = nil
@TexSet
nil
@EndTexSet

    Scale & Bias = 1
    Flip X = 0
    Flip Y = 1
    Flip Z = 0
    Generate Z = 0
    Object Space = 0
@End

@Sub SRAlbedo = SRAlbedoMap
    material_layer_blending_mode = 1
    Albedo Map = nil
@TexSet
nil
@EndTexSet

    Color = 1 1 1
@End

@Sub SRDiffusion = SRDiffusionLambertian
    material_layer_blending_mode = 1
@End

@Sub SRReflection = SRReflectionGGX
    material_layer_blending_mode = 1
@End

@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap
    material_layer_blending_mode = 1
    Roughness Map = nil
@TexSet
nil
@EndTexSet

    Channel = 0
    Roughness = 0.3
    Invert;roughness = 0
@End

@Sub SRReflectivity = SRReflectivityMetalnessMap
    material_layer_blending_mode = 1
    Metalness Map = nil
@TexSet
nil
@EndTexSet

    Channel = 0
    Metalness = 0
    Invert = 0
@End

@Sub SRTexture = SRTextureUv
    material_layer_blending_mode = 1
    UV = 0
    Texture Tiling = 1
    Tile U = 1
    Offset U = 0
    Tile V = 1
    Offset V = 0
    Rotation = 0
    Wrap = 1
    Aniso = 4
    Filter = 1
@End

@Sub SRMerge = SRMerge
    material_layer_blending_mode = 1
@End

@LayerCompositor Mask
@LayerSettings
    @Settings
    MaskIndex = 0
    Channel = 0
    UVChannel = 0
    Brightness = 0
    Contrast = 1
    @SettingsEnd
@LayerSettingsEnd
@Masks
Mask 1 = nil
@MasksEnd
@End

@MaterialLayer

@Meta
    Name = Material Layer 1
    Visible = 1
@End

@LayerSub SRSurface = SRSurfaceNormalMap
    material_layer_blending_mode = 1
    Normal Map = nil
@TexSet
nil
@EndTexSet

    Scale & Bias = 1
    Flip X = 0
    Flip Y = 1
    Flip Z = 0
    Generate Z = 0
    Object Space = 0
@End

@LayerSub SRAlbedo = SRAlbedoMap
    material_layer_blending_mode = 1
    Albedo Map = nil
@TexSet
nil
@EndTexSet

    Color = 1 1 1
@End

@LayerSub SRDiffusion = SRDiffusionLambertian
    material_layer_blending_mode = 1
@End

@LayerSub SRReflection = SRReflectionGGX
    material_layer_blending_mode = 1
@End

@LayerSub SRMicrosurface = SRMicrosurfaceRoughnessMap
    material_layer_blending_mode = 1
    Roughness Map = nil
@TexSet
nil
@EndTexSet

    Channel = 0
    Roughness = 0.3
    Invert;roughness = 0
@End

@LayerSub SRReflectivity = SRReflectivityMetalnessMap
    material_layer_blending_mode = 1
    Metalness Map = nil
@TexSet
nil
@EndTexSet

    Channel = 0
    Metalness = 0
    Invert = 0
@End

@LayerSub SRTexture = SRTextureUv
    material_layer_blending_mode = 1
    UV = 0
    Texture Tiling = 1
    Tile U = 1
    Offset U = 0
    Tile V = 1
    Offset V = 0
    Rotation = 0
    Wrap = 1
    Aniso = 4
    Filter = 1
@End

@LayerSub SRMerge = SRMerge
    material_layer_blending_mode = 1
@End

@End

)TXT";

// A text with just an SRAlbedo section is rejected below, while this one is accepted, so cases
// that need an otherwise plain material start from it or append to it.
const char* const kMerge = "@Sub SRMerge = SRMerge\n@End\n";

// An empty slot gives an empty string. That keeps the vector at 16 entries, so an entry's index is
// its slot number and a class in the wrong slot shows as a mismatch.
std::vector<std::string> classes(const Material& m)
{
    std::vector<std::string> out;
    for (uint32_t slot = 0; slot < 16; ++slot)
        out.push_back(m.getSubroutine(slot) ? m.getSubroutine(slot)->getClassName() : "");
    return out;
}

// Every subroutine holds one data per layer; the compositor one settings per layer above the base.
void expectInStep(const Material& m)
{
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (const MaterialSubroutine* sub = m.getSubroutine(slot)) {
            EXPECT_EQ(sub->getLayerDataCount(), m.getLayerCount());
        }
    // Compositors without multi-layer support are left out, as the one-less rule isn't asked of
    // them. With four layers, three settings are expected. The unsigned subtraction needs a layer
    // count of at least one.
    if (m.getCompositor()->supportsMultipleLayers()) {
        EXPECT_EQ(m.getCompositor()->getSettingCount(), m.getLayerCount() - 1);
    }
}

}  // namespace

TEST(MaterialText, GoldenTwoLayerMaskMaterial)
{
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(getDefaultMaterialText()));
    // The mode is set before the layer is added, and the expected text holds one settings block
    // for that layer.
    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    EXPECT_EQ(m->toString(), kTwoLayerMask);

    SmartReference<Material> back(new Material());
    ASSERT_TRUE(back->fromString(kTwoLayerMask));
    EXPECT_EQ(back->getLayerCount(), 2u);
    EXPECT_EQ(back->getLayerName(1), "Material Layer 1");
    EXPECT_EQ(back->getCompositor()->getCompositionMode(), LayeringMask);
    // Writing the read material again compares the values that the getters above don't look at,
    // such as flips, tiling and roughness.
    EXPECT_EQ(back->toString(), m->toString());
}

TEST(MaterialText, RejectedTextsAndTheDefaultMaterial)
{
    SmartReference<Material> m(new Material());
    EXPECT_FALSE(m->fromString(nullptr));
    EXPECT_FALSE(m->fromString(""));
    EXPECT_FALSE(m->fromString("@Sub SRAlbedo = SRAlbedoMap\n@End\n"));
    // A failed read isn't rolled back: the albedo subroutine made before the rejection remains in
    // slot 2, while the compositor is still the single-layer one.
    EXPECT_EQ(m->getSubroutine(2)->getClassName(), "SRAlbedoMap");  // what was made stays
    EXPECT_EQ(m->getCompositor()->getCompositionMode(), LayeringNone);

    ASSERT_TRUE(m->fromString(getDefaultMaterialText()));
    // Position is the slot number: the surface class stands at 1, the texture class at 14 and the
    // merge class at 15. Slots 0, 4 and 8 to 13 stay empty in the default material.
    const std::vector<std::string> expected = {"",
                                               "SRSurfaceNormalMap",
                                               "SRAlbedoMap",
                                               "SRDiffusionLambertian",
                                               "",
                                               "SRReflectionGGX",
                                               "SRMicrosurfaceRoughnessMap",
                                               "SRReflectivityMetalnessMap",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "",
                                               "SRTextureUv",
                                               "SRMerge"};
    EXPECT_EQ(classes(*m), expected);
    for (uint32_t slot = 0; slot < 16; ++slot)
        if (m->getSubroutine(slot)) {
            EXPECT_EQ(m->getSubroutine(slot)->getBlendMode(0), 1u);
        }
    EXPECT_EQ(m->getTextureMode(), TextureModeUV);
    EXPECT_EQ(m->getLayerCount(), 1u);

    SmartReference<Material> bare(new Material());
    // No texture section is given here, yet slot 14 ends up with SRTextureUv: a successful read
    // fills the texture slot when the text leaves it out.
    ASSERT_TRUE(bare->fromString(kMerge));
    ASSERT_TRUE(bare->getSubroutine(14));
    EXPECT_EQ(bare->getSubroutine(14)->getClassName(), "SRTextureUv");
}

TEST(MaterialText, BlendModeGapBothWays)
{
    // Written: 0..4 as they are, 5..9 one higher.
    const uint32_t written[10] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
    // The text skips the value 5, so mode 5 is written as 6 and mode 9 as 10.
    for (uint32_t mode = 0; mode < 10; ++mode) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(kMerge));
        m->getSubroutine(15)->setBlendMode(mode, 0);
        // The newline closes the number. Without it a search for the line with 1 would also accept
        // a line with 10.
        const std::string line = "material_layer_blending_mode = " + std::to_string(written[mode]) + "\n";
        EXPECT_NE(m->toString().find(line), std::string::npos) << mode;
    }
    // Read: 0..4 as they are, 5..10 one lower; values outside 0..10 leave the mode.
    struct Case {
        const char* word;
        uint32_t mode;
    };
    // Text 5 lies in the gap and reads as 4, the same as text 4; 6 becomes 5 and 10 becomes 9. For
    // 11, 98 and -1 the expected 1 is the mode the slot already had, so an invalid number neither
    // fails the read nor clamps to the nearest end.
    const Case cases[] = {{"0", 0}, {"4", 4}, {"5", 4}, {"6", 5}, {"10", 9}, {"11", 1}, {"98", 1}, {"-1", 1}};
    for (const Case& c : cases) {
        SmartReference<Material> m(new Material());
        const std::string text = std::string("@Sub SRMerge = SRMerge\n    material_layer_blending_mode = ") + c.word + "\n@End\n";
        ASSERT_TRUE(m->fromString(text.c_str()));
        EXPECT_EQ(m->getSubroutine(15)->getBlendMode(0), c.mode) << c.word;
    }
}

TEST(MaterialText, RetiredNamesUnknownTokensAndWarnings)
{
    TestDataClasses dataClasses;
    SmartReference<Material> m(new Material());
    // One section with the class name SRSurfaceParallaxMap fills two slots: displacement at 0 and
    // normal map at 1, and its Scale reaches both. The slot word Diffuse leads to slot 2, the same
    // slot as SRAlbedo.
    ASSERT_TRUE(m->fromString("@Sub SRSurface = SRSurfaceParallaxMap\n    Scale = 0.75\n@End\n"
                              "@Sub Diffuse = SRAlbedoMap\n    Count = 7\n@End\n"
                              "@Sub SRMerge = SRMerge\n@End\n"));
    ASSERT_TRUE(m->getSubroutine(0) && m->getSubroutine(1) && m->getSubroutine(2));
    EXPECT_EQ(m->getSubroutine(0)->getClassName(), "SRDisplacementParallaxMap");
    EXPECT_EQ(m->getSubroutine(1)->getClassName(), "SRSurfaceNormalMap");
    float scale = 0;
    EXPECT_TRUE(m->getSubroutine(0)->getValueFloat("Scale", scale, 0));
    EXPECT_EQ(scale, 0.75f);
    // The return value matters here: scale still holds 0.75 from the read of slot 0, so the
    // comparison alone would pass even if this call wrote nothing.
    EXPECT_TRUE(m->getSubroutine(1)->getValueFloat("Scale", scale, 0));
    EXPECT_EQ(scale, 0.75f);
    EXPECT_EQ(m->getSubroutine(2)->getClassName(), "SRAlbedoMap");
    EXPECT_EQ(static_cast<AllFieldsData*>(m->getSubroutine(2)->getLayerData(0))->count, 7);

    LogLines log;
    SmartReference<Material> unknown(new Material());
    ASSERT_TRUE(unknown->fromString("@Sub SREmission = SRNoSuchClass\n    Scale = 1\n@End\n"
                                    "@Sub NoSuchSlot = SRAlbedoMap\n@End\n"
                                    "@LayerCompositor Sideways\n@End\n"
                                    "@MaterialLayer\n@Meta\n    Name = Top\n    Colour = 3\n@End\n@End\n"
                                    "@Sub SRMerge = SRMerge\n@End\n"));
    // The class name is reported twice because the reader goes over the subroutine sections in two
    // passes, one that creates the subroutines and one that fills in their values.
    EXPECT_EQ(log.count("Unknown token 'SRNoSuchClass' found in Material file while creating subroutines"), 1u);
    EXPECT_EQ(log.count("Unknown token 'SRNoSuchClass' found in Material file while populating subroutines"), 1u);
    EXPECT_EQ(log.count("Unknown token 'NoSuchSlot' found in Material file while creating subroutines"), 1u);
    EXPECT_EQ(log.count("Unknown token 'Sideways' found in Material file while reading compositor data"), 1u);
    EXPECT_EQ(log.count("Unknown token 'Colour' found in Material file while populating metadata"), 1u);
    // An unknown key doesn't take its value along: Colour is reported, then its 3 is met as a
    // token of its own and reported as well.
    EXPECT_EQ(log.count("Unknown token '3' found in Material file while populating metadata"), 1u);
    EXPECT_EQ(unknown->getSubroutine(11), nullptr);
    EXPECT_EQ(unknown->getLayerName(1), "Top");
}

TEST(MaterialText, LayerSubCreatesSlotTheBaseLeavesEmpty)
{
    TestDataClasses dataClasses;
    SmartReference<Material> m(new Material());
    // Only the upper layer names SREmission. A subroutine belongs to the whole material, so slot
    // 11 is made with data for both layers and the 0.125 goes to layer 1 alone.
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n@LayerCompositor Height\n@End\n"
                              "@MaterialLayer\n@Meta\n    Name = Rust\n    Visible = 0\n@End\n"
                              "@LayerSub SREmission = SREmissiveMap\n    Scale = 0.125\n@End\n@End\n"));
    ASSERT_TRUE(m->getSubroutine(11));
    float base = 0, top = 0;
    m->getSubroutine(11)->getValueFloat("Scale", base, 0);
    m->getSubroutine(11)->getValueFloat("Scale", top, 1);
    EXPECT_EQ(base, 0.5f);  // the base keeps its defaults
    EXPECT_EQ(top, 0.125f);
    EXPECT_FALSE(m->getLayerVisibility(1));
    EXPECT_EQ(m->getLayerName(1), "Rust");
    EXPECT_EQ(m->getCompositor()->getSettingCount(), 1u);  // Height without settings: finalize fills
    expectInStep(*m);
}

TEST(MaterialText, CollisionFlagsOnPastedBlocks)
{
    TestDataClasses dataClasses;
    const char* pasted = "@Sub SRAlbedo = SRAlbedoVertex\n    Count = 9\n@End\n@Sub SREmission = SREmissiveMap\n@End\n";
    struct Case {
        uint32_t flags;
        const char* albedo;
        bool emission;
        bool surfaceKept;
    };
    // The rows show the bits apart and together. Bit 2 fills slots that are empty, here emission;
    // bit 4 removes slots the block doesn't name, here surface; bit 8 lets the block replace the
    // class in an occupied slot, here albedo. So 10 replaces and adds, and 14 does all three,
    // while plain 4 adds nothing and keeps SRAlbedoMap.
    const Case cases[] = {
        {2, "SRAlbedoMap", true, true},      {4, "SRAlbedoMap", false, false}, {8, "SRAlbedoVertex", false, true},
        {10, "SRAlbedoVertex", true, true},  {14, "SRAlbedoVertex", true, false},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(getDefaultMaterialText()));
        m->subroutineFromString(pasted, 0, c.flags);
        ASSERT_TRUE(m->getSubroutine(2)) << c.flags;
        EXPECT_EQ(m->getSubroutine(2)->getClassName(), c.albedo) << c.flags;
        EXPECT_EQ(m->getSubroutine(11) != nullptr, c.emission) << c.flags;
        EXPECT_EQ(m->getSubroutine(1) != nullptr, c.surfaceKept) << c.flags;
        // The block's values reach whatever subroutine the slot holds afterwards.
        EXPECT_EQ(static_cast<AllFieldsData*>(m->getSubroutine(2)->getLayerData(0))->count, 9) << c.flags;
    }
}

TEST(MaterialText, RoundTripKeepsNamesVisibilityBlendValuesAndSettings)
{
    TestDataClasses dataClasses;
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(getDefaultMaterialText()));
    m->setCompositionMode(LayeringVertexColor);
    m->addLayer(1);
    m->addLayer(2);
    m->setLayerName(2, "Top Coat");
    m->setMaterialLayerVisibilityIncremental(1, false);
    m->getSubroutine(2)->setBlendMode(6, 2);
    // The number has more digits than the text keeps. It is written as 0.123457, which is what the
    // read returns below; from then on the text is stable, so the second write can still match the
    // first.
    m->getSubroutine(2)->setValueFloat("Scale", 0.123456789f, 1);
    m->getSubroutine(2)->setValueEnum("Channel", 3, 2);
    m->getSubroutine(2)->setValueFloat("Global", 0.75f, 0);
    // This call takes the layer index, while getBrightness below takes the index among the
    // settings, which start above the base. Layer 2 is therefore setting 1.
    m->getCompositor()->getLayerSettings(2)->brightness = -0.5f;
    const std::string text = m->toString();

    SmartReference<Material> back(new Material());
    ASSERT_TRUE(back->fromString(text.c_str()));
    EXPECT_EQ(back->getLayerName(2), "Top Coat");
    EXPECT_FALSE(back->getLayerVisibility(1));
    EXPECT_EQ(back->getSubroutine(2)->getBlendMode(2), 6u);
    float f = 0;
    back->getSubroutine(2)->getValueFloat("Scale", f, 1);
    EXPECT_EQ(f, 0.123457f);
    int channel = 0;
    back->getSubroutine(2)->getValueEnum("Channel", channel, 2);
    EXPECT_EQ(channel, 3);
    back->getSubroutine(2)->getValueFloat("Global", f, 0);
    EXPECT_EQ(f, 0.75f);
    EXPECT_EQ(back->getCompositor()->getBrightness(1), -0.5f);
    EXPECT_EQ(back->toString(), text);
    EXPECT_EQ(text.find("@Meta\n    Name = Base Material"), std::string::npos)
        << "an unrenamed base writes no name of its own";

    // A renamed base (only a script can) keeps its name through the text, stays
    // visible whatever the text says, and pasting a layer into it still keeps it.
    back->setLayerName(0, "Wood Base");
    std::string renamed = back->toString();
    const size_t at = renamed.find("@Meta\n    Name = Wood Base\n@End");
    ASSERT_NE(at, std::string::npos);
    // The first @End after the match closes the base's @Meta block, so the added line lands inside
    // that block and not in a later layer's.
    renamed.insert(renamed.find("@End", at), "    Visible = 0\n");
    SmartReference<Material> again(new Material());
    ASSERT_TRUE(again->fromString(renamed.c_str()));
    EXPECT_EQ(again->getLayerName(0), "Wood Base");
    EXPECT_TRUE(again->getLayerVisibility(0));
    EXPECT_EQ(again->getLayerName(2), "Top Coat");
    StringParse layer;
    again->layerToString(layer, 2, Serializer::HintCopyPaste);
    StringParse paste(layer.str().c_str());
    // The copied layer carries the name Top Coat and is pasted over the base with 14, the value
    // that adds, removes and replaces in the paste test above.
    again->layerFromString(paste, 0, 14);
    EXPECT_EQ(again->getLayerName(0), "Wood Base");
}

TEST(MaterialText, SettingsCountFollowsTheLayers)
{
    // Two "@Settings" blocks for one layer above the base are trimmed; none for three are padded.
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n@LayerCompositor VertexColor\n@LayerSettings\n"
                              "    @Settings\n    Channel = 2\n    @SettingsEnd\n    @Settings\n    @SettingsEnd\n"
                              "@LayerSettingsEnd\n@End\n@MaterialLayer\n@End\n"));
    // The text makes two layers, so one setting is kept. Channel 2 stands in the first block,
    // which shows that the surplus is dropped from the end.
    EXPECT_EQ(m->getCompositor()->getSettingCount(), 1u);
    EXPECT_EQ(m->getCompositor()->getChannel(0), 2);
    SmartReference<Material> more(new Material());
    ASSERT_TRUE(more->fromString("@Sub SRMerge = SRMerge\n@End\n@LayerCompositor Mask\n@End\n"
                                 "@MaterialLayer\n@End\n@MaterialLayer\n@End\n@MaterialLayer\n@End\n"));
    EXPECT_EQ(more->getLayerCount(), 4u);
    expectInStep(*more);
}

TEST(MaterialText, HostileTexts)
{
    // Many layer sections: at most kMaxLayers layers, one warning.
    std::string many = kMerge;
    // The count has to stay above kMaxLayers, or nothing is skipped and no warning is due.
    for (int i = 0; i < 1500; ++i)
        many += "@MaterialLayer\n@End\n";
    LogLines log;
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(many.c_str()));
    EXPECT_EQ(m->getLayerCount(), Material::kMaxLayers);
    EXPECT_EQ(log.count("layers; the rest are skipped"), 1u);
    expectInStep(*m);

    // 10^5 bare section words make one layer (the first section swallows the rest).
    std::string words = kMerge;
    for (int i = 0; i < 100000; ++i)
        words += "@MaterialLayer ";
    SmartReference<Material> w(new Material());
    ASSERT_TRUE(w->fromString(words.c_str()));
    EXPECT_LE(w->getLayerCount(), Material::kMaxLayers);

    // Megabyte names.
    const std::string big(1 << 20, 'n');
    // The name of 1,048,576 characters is used as slot word, class, compositor and layer name. The
    // first three are unknown words and fill no slot; the layer name is free text and is kept in
    // full.
    const std::string text = std::string(kMerge) + "@Sub " + big + " = " + big + "\n@End\n@Sub SRAlbedo = " + big +
                             "\n@End\n@LayerCompositor " + big + "\n@End\n@MaterialLayer\n@Meta\n    Name = " + big +
                             "\n@End\n@End\n";
    SmartReference<Material> b(new Material());
    ASSERT_TRUE(b->fromString(text.c_str()));
    EXPECT_EQ(b->getLayerName(1).size(), big.size());
    EXPECT_EQ(b->getSubroutine(2), nullptr);
}

// A three-layer mask material cut after every byte reads without harm, and whatever
// it reads keeps layers, layer data and settings in step.
TEST(MaterialText, CutAtEveryByte)
{
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString(getDefaultMaterialText()));
    m->setCompositionMode(LayeringMask);
    m->addLayer(1);
    m->addLayer(2);
    static_cast<MaskMaterialLayerCompositor*>(m->getCompositor())->addMask();
    const std::string text = m->toString();
    // The bound is inclusive: cut 0 gives the empty text, which is rejected, and cut size() gives
    // the whole text. Each pass uses its own material, so no prefix can lean on what a shorter one
    // left.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        SmartReference<Material> part(new Material());
        const std::string prefix = text.substr(0, cut);
        // A rejected prefix still has to leave a usable material: it keeps its single base layer.
        if (part->fromString(prefix.c_str()))
            expectInStep(*part);
        else
            EXPECT_EQ(part->getLayerCount(), 1u);
    }
}
