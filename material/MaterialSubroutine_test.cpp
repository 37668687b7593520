/*
 * Checks how subroutine classes are looked up, made and renamed, and how a subroutine's per-layer
 * data hashes itself and reports edits. Most tests build a Material and hand a factory a material
 * and slot pair, so the owner and slot of the result can be checked. Tests that need fields first
 * create a TestDataClasses, because the fields come from factories that must be registered at the
 * moment of allocation. Event and log captures are built just before the calls under test, since
 * they see only what comes after them.
 */
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace qorv;
using qorv::testing::AllFieldsData;
using qorv::testing::EventCapture;
using qorv::testing::LogLines;
using qorv::testing::TestDataClasses;

// Walks the 16 rows of the class table, skipping null entries, and makes each named class in the
// slot of its row. The set counts a name once even if more than one row lists it, so 40 is the
// number of classes, not of table entries.
TEST(MaterialSubroutineRegistry, FortyDistinctClassesEachCreatable)
{
    SmartReference<Material> material(new Material());
    std::set<std::string> names;
    for (uint32_t slot = 0; slot < 16; ++slot)
        for (const char* name : MaterialSubroutine::ClassNames[slot])
            if (name) {
                names.insert(name);
                SmartReference<MaterialSubroutine> sub = MaterialSubroutine::allocByName({material.get(), slot}, name);
                // A fatal check, because the lines below dereference the result.
                ASSERT_TRUE(sub) << name;
                EXPECT_EQ(sub->getClassName(), name);
                EXPECT_EQ(sub->getSlot(), slot);
                // A new material has a single layer, so a new subroutine starts with one data
                // object.
                EXPECT_EQ(sub->getLayerDataCount(), 1u);
            }
    EXPECT_EQ(names.size(), 40u);
}

TEST(MaterialSubroutineRegistry, FactoriesRefuseWhatTheyCannotMake)
{
    SmartReference<Material> material(new Material());
    // Slots run from 0 to 15, so 16 is the first index out of range. Each of these four calls has
    // one bad input and is otherwise well formed, which ties a refusal to that input.
    EXPECT_FALSE(MaterialSubroutine::allocByName({material.get(), 16}, "SRMerge"));
    EXPECT_FALSE(MaterialSubroutine::allocByName({material.get(), 3}, nullptr));
    EXPECT_FALSE(MaterialSubroutine::allocByName({nullptr, 3}, "SRMerge"));
    EXPECT_FALSE(MaterialSubroutine::allocByName({material.get(), 3}, "SRNoSuchClass"));
    // The class name alone chooses: any class may sit in any slot.
    SmartReference<MaterialSubroutine> merge = MaterialSubroutine::allocByName({material.get(), 3}, "SRMerge");
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->getSlot(), 3u);

    struct Case {
        uint32_t slot;
        const char* display;
        const char* expected;  // null: refused
    };
    // Display names are looked up within the given slot, unlike class names. Glint is known in
    // slot 5 but refused in 8, and Newton's Rings is the other way round. The last two rows cover
    // a slot past the end and a null name.
    const Case cases[] = {
        {5, "Glint", "SRReflectionGlints"},
        {8, "Glint", nullptr},
        {8, "Newton's Rings", "SRReflectionNewtonsRings"},
        {5, "Newton's Rings", nullptr},
        {10, "Specular", "SRReflectivitySpecularMap"},
        {10, "Metalness", nullptr},
        {4, "Subsurface Scattering", "SRTransmissionSubsurfaceDiffusion"},
        {4, "Volumetric Scattering", "SRTransmissionSubsurfaceScatter"},
        {16, "GGX", nullptr},
        {5, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SmartReference<MaterialSubroutine> sub = MaterialSubroutine::allocByDisplayName({material.get(), c.slot}, c.display);
        if (!c.expected) {
            EXPECT_FALSE(sub) << c.slot << " " << (c.display ? c.display : "null");
            // A refused case has no object, so it must not reach the dereference below.
            continue;
        }
        ASSERT_TRUE(sub) << c.display;
        EXPECT_EQ(sub->getClassName(), c.expected);
    }
}

TEST(MaterialSubroutineRegistry, FindSlotByNameDisplayNameAndRetiredName)
{
    // The number is the slot expected for the text, with -1 for text that must not be found.
    // Several spellings may lead to one slot: Diffusion and Diffuse Light both give 3.
    const std::pair<const char*, int> cases[] = {
        {"SRMerge", 15}, {"Microsurface", 6}, {"Diffuse", 2},       {"Diffusion", 3},      {"Diffuse Light", 3},
        {"Specular", 7}, {"Specular Light", 5}, {"SREmissive", 11}, {"SRReflection2", 8}, {"Foo", -1},
        {"", -1},
    };
    for (const auto& [text, expected] : cases) {
        // 99 is no valid slot, so it shows whether a failed lookup wrote to the output. For Foo
        // the call must return false and leave 99 in place.
        uint32_t slot = 99;
        const bool found = MaterialSubroutine::findSlot(text, slot);
        EXPECT_EQ(found, expected >= 0) << text;
        EXPECT_EQ(slot, expected >= 0 ? uint32_t(expected) : 99u) << text;
    }
    uint32_t slot = 7;
    EXPECT_FALSE(MaterialSubroutine::findSlot(nullptr, slot));
}

TEST(MaterialSubroutineRegistry, RetiredClassNamesAndTheirWarnings)
{
    // One old name and what it must turn into. The pairs are slot and class in the order expected,
    // and a null warning means that no retirement message may be logged.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, const char*>> pairs;
        const char* warning;
    };
    const Case cases[] = {
        {"SRDiffusionSkin", {{4, "SRTransmissionSubsurfaceDiffusion"}}, nullptr},
        {"SRDiffusionScatter", {{4, "SRTransmissionSubsurfaceDiffusion"}}, nullptr},
        {"SRTransparencyAdd", {{4, "SRTransmissionRefraction"}}, nullptr},
        {"SRAlbedoDota", {{2, "SRAlbedoMap"}}, "Dota Albedo shader no longer supported; converting to Albedo Map"},
        {"SRDiffusionDota", {{3, "SRDiffusionLambertian"}}, "Dota Diffusion shader no longer supported; converting to Lambertian"},
        {"SRReflectivityDota", {{7, "SRReflectivitySpecularMap"}}, "Dota Specular shader no longer supported; converting to Specular Map"},
        {"SRReflectionMirror", {{5, "SRReflectionGGX"}}, "Mirror shader no longer supported; converting to GGX"},
        {"SRReflectionBlinnPhong", {{5, "SRReflectionGGX"}}, "Blinn-Phong shader no longer supported; converting to GGX"},
        {"SROcclusionMapAdvanced", {{12, "SROcclusionMap"}}, "Advanced Occlusion no longer supported; converting to Occlusion"},
        {"SRSurfaceParallaxMap", {{0, "SRDisplacementParallaxMap"}, {1, "SRSurfaceNormalMap"}}, nullptr},
        {"SRAlbedoMap", {{9, "SRAlbedoMap"}}, nullptr},
        {"Whatever", {{9, "Whatever"}}, nullptr},
    };
    SmartReference<Material> material(new Material());
    for (const Case& c : cases) {
        // Made anew for each case, so a warning logged by an earlier name is not counted again.
        LogLines log;
        // Slot 9 is passed in for each name, which shows who picks the slot. A retired name brings
        // its own, as SRAlbedoDota moves to 2, while SRAlbedoMap and the unknown Whatever keep
        // both the 9 and their name. SRSurfaceParallaxMap splits in two, slot 0 first and then
        // slot 1.
        const auto result = MaterialSubroutine::remapSlotAndNameForBackwardsCompatibility({material.get(), 9}, c.name);
        // Sizes must match before the loop uses the same index in both lists.
        ASSERT_EQ(result.size(), c.pairs.size()) << c.name;
        for (size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].first.slot, c.pairs[i].first) << c.name;
            EXPECT_EQ(result[i].first.material, material.get());
            EXPECT_EQ(result[i].second, c.pairs[i].second) << c.name;
        }
        if (c.warning)
            EXPECT_EQ(log.count(c.warning), 1u) << c.name;
        else
            EXPECT_EQ(log.count("no longer supported"), 0u) << c.name;
    }
}

TEST(MaterialSubroutineRegistry, DisplayNamesMultiLayerAndSecondarySlots)
{
    SmartReference<Material> material(new Material());
    // The same class is secondary in slot 8 and not in slot 5, so the answer depends on the slot
    // as well as the class.
    SmartReference<MaterialSubroutine> ggx8 = MaterialSubroutine::allocByName({material.get(), 8}, "SRReflectionGGX");
    EXPECT_EQ(ggx8->getClassDisplayName(), "GGX");
    EXPECT_TRUE(ggx8->isSecondary());
    SmartReference<MaterialSubroutine> ggx5 = MaterialSubroutine::allocByName({material.get(), 5}, "SRReflectionGGX");
    EXPECT_FALSE(ggx5->isSecondary());
    SmartReference<MaterialSubroutine> rings =
        MaterialSubroutine::allocByName({material.get(), 8}, "SRReflectionNewtonsRings");
    // 16 lies outside the slot range 0 to 15, and it goes with isSecondary being false although
    // the subroutine sits in slot 8. The gloss map in 9 and the IOR class in 10 report their own
    // slot instead.
    EXPECT_EQ(rings->getSecondarySlot(), 16u);
    EXPECT_FALSE(rings->isSecondary());
    EXPECT_EQ(MaterialSubroutine::allocByName({material.get(), 9}, "SRMicrosurfaceGlossMap")->getSecondarySlot(), 9u);
    EXPECT_EQ(MaterialSubroutine::allocByName({material.get(), 10}, "SRReflectivityIOR")->getSecondarySlot(), 10u);

    SmartReference<MaterialSubroutine> detail =
        MaterialSubroutine::allocByName({material.get(), 1}, "SRSurfaceDetailNormalMap");
    EXPECT_FALSE(detail->hasMultiLayerSupport());
    EXPECT_TRUE(ggx5->hasMultiLayerSupport());
    EXPECT_FALSE(MaterialSubroutine::checkMultiLayerSupportByDisplayName(1, "Detail Normals"));
    EXPECT_TRUE(MaterialSubroutine::checkMultiLayerSupportByDisplayName(1, "Bevel"));
    // GGX does support layers, as checked above, so false here comes from its not being a display
    // name of slot 1. An unknown name, a null name and a bad slot all answer false.
    EXPECT_FALSE(MaterialSubroutine::checkMultiLayerSupportByDisplayName(1, "GGX"));
    EXPECT_FALSE(MaterialSubroutine::checkMultiLayerSupportByDisplayName(1, nullptr));
    EXPECT_FALSE(MaterialSubroutine::checkMultiLayerSupportByDisplayName(16, "Bevel"));
}

TEST(MaterialSubroutine, SecondaryDefinesAndParameterNames)
{
    SmartReference<Material> material(new Material());
    SmartReference<MaterialSubroutine> primary = MaterialSubroutine::allocByName({material.get(), 5}, "SRReflectionGGX");
    SmartReference<MaterialSubroutine> secondary = MaterialSubroutine::allocByName({material.get(), 8}, "SRReflectionGGX");

    ShaderResourceDesc::Subroutine entry;
    // A primary subroutine gets one macro that returns its argument unchanged, so the function
    // names passed in add nothing to the list.
    primary->createDefines(entry, {"ReflectionGGX", "ReflectionGGXEnv"});
    ASSERT_EQ(entry.defines.size(), 1u);
    EXPECT_EQ(entry.defines[0].name, "_p");
    EXPECT_EQ(entry.defines[0].parameters, "name");
    EXPECT_EQ(entry.defines[0].value, "name");

    ShaderResourceDesc::Subroutine second;
    secondary->createDefines(second, {"ReflectionGGX", "ReflectionGGXEnv"});
    // Four is the name macro, the SUBROUTINE_SECONDARY flag and one rename for each of the two
    // functions passed in. The renames follow the order of that list and keep the two GGX
    // instances from defining the same function twice in one shader.
    ASSERT_EQ(second.defines.size(), 4u);
    EXPECT_EQ(second.defines[0].value, "name##Secondary");
    EXPECT_EQ(second.defines[1].name, "SUBROUTINE_SECONDARY");
    EXPECT_EQ(second.defines[1].value, "");
    EXPECT_EQ(second.defines[2].name, "ReflectionGGX");
    EXPECT_EQ(second.defines[2].value, "ReflectionGGXSecondary");
    EXPECT_EQ(second.defines[3].value, "ReflectionGGXEnvSecondary");

    EXPECT_EQ(primary->pname("uRoughness"), "uRoughness");
    EXPECT_EQ(secondary->pname("uRoughness"), "uRoughnessSecondary");
    // No fixed buffer: a long name keeps every byte.
    const std::string longName(1000, 'x');
    EXPECT_EQ(secondary->pname(longName.c_str()), longName + "Secondary");
}

TEST(MaterialSubroutine, LayerDataFollowsMaterialLayersAndFirstLayerFlag)
{
    std::vector<bool> firstFlags;
    // The factory records the flag it is given for each layer and returns plain data without
    // fields.
    MaterialSubroutine::registerDataClass("SRMerge", [&](MaterialSubroutine& s, bool first) {
        firstFlags.push_back(first);
        return SmartReference<MaterialSubroutineData>(new MaterialSubroutineData(&s));
    });
    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    material->setCompositionMode(LayeringMask);
    material->addLayer(1);
    material->addLayer(2);
    // Loading the text above already ran this factory for the material's own SRMerge, so those
    // flags are dropped before the allocation being tested.
    firstFlags.clear();
    SmartReference<MaterialSubroutine> sub = MaterialSubroutine::allocByName({material.get(), 15}, "SRMerge");
    // The factory holds a reference to firstFlags and must leave the registry before that vector
    // goes out of scope.
    MaterialSubroutine::unregisterDataClass("SRMerge");
    EXPECT_EQ(sub->getLayerDataCount(), 3u);
    // One call per layer, in layer order: the base layer gets true and the two added layers get
    // false.
    EXPECT_EQ(firstFlags, (std::vector<bool>{true, false, false}));
}

TEST(MaterialSubroutineData, NewDataHashAndBlendMode)
{
    MaterialSubroutineData data(nullptr);
    EXPECT_EQ(data.getFieldCount(), 0u);
    EXPECT_EQ(data.blendMode, 1u);
    // With no fields nothing is mixed in, so the hash is still its start value, the same one the
    // subroutine hash below begins with.
    EXPECT_EQ(data.getHash(), 0xcbf29ce484222325ull);
    EXPECT_FALSE(data.getVolumetricHint());
}

TEST(MaterialSubroutineData, HashFollowsValuesNotBlendMode)
{
    TestDataClasses classes;
    SmartReference<Material> material(new Material());
    SmartReference<MaterialSubroutine> a = MaterialSubroutine::allocByName({material.get(), 2}, "SRAlbedoMap");
    SmartReference<MaterialSubroutine> b = MaterialSubroutine::allocByName({material.get(), 2}, "SRAlbedoMap");
    // Now b differs from a in blend mode alone, and both the layer hash and the subroutine hash
    // must ignore that.
    b->setBlendMode(4, 0);
    EXPECT_EQ(a->getLayerData(0)->getHash(), b->getLayerData(0)->getHash());
    EXPECT_EQ(a->getHash(), b->getHash());
    // Scale starts at 0.5 in the test data, so 0.75 is a real change of value.
    b->setValueFloat("Scale", 0.75f, 0);
    EXPECT_NE(a->getLayerData(0)->getHash(), b->getLayerData(0)->getHash());

    // The subroutine hash: FNV-1 over the class name, then each layer hash's bytes.
    uint64_t h = 0xcbf29ce484222325ull;
    // FNV-1 multiplies first and then mixes in the byte; swapping the two steps would give another
    // result. The cast keeps a negative char from spreading its sign over the upper bits.
    for (char c : std::string("SRAlbedoMap"))
        h = (h * 0x100000001b3ull) ^ uint8_t(c);
    const uint64_t layer = a->getLayerData(0)->getHash();
    // The layer hash goes in lowest byte first: i = 0 takes bits 0 to 7 and i = 7 takes bits 56 to
    // 63.
    for (int i = 0; i < 8; ++i)
        h = (h * 0x100000001b3ull) ^ ((layer >> (8 * i)) & 0xff);
    EXPECT_EQ(a->getHash(), h);
}

TEST(MaterialSubroutineData, FieldEditsPostSlotMaskAndReportLayer)
{
    TestDataClasses classes;
    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString("@Sub SREmission = SREmissiveMap\n@End\n@Sub SRMerge = SRMerge\n@End\n"));
    material->setCompositionMode(LayeringMask);
    material->addLayer(1);
    std::vector<uint32_t> reported;
    material->layerChangedCallback = [&](uint32_t layer) { reported.push_back(layer); };
    // Built after the material is set up, so events posted by loading or by adding the layer stay
    // out of the count.
    EventCapture events;
    MaterialSubroutineData* data = material->getSubroutine(11)->getLayerData(1);
    data->onFieldChange();
    data->onFieldPreviewChange();
    data->onFieldFinalize();
    const auto changes = events.changes();
    ASSERT_EQ(changes.size(), 2u);
    // The change mask has one bit per slot: slot 11 gives 1 << 11 = 2048.
    EXPECT_EQ(changes[0]->changeBits, 2048u);
    EXPECT_TRUE(changes[0]->valueChanged);
    EXPECT_FALSE(changes[0]->previewOnly);
    EXPECT_EQ(changes[1]->changeBits, 2048u);
    EXPECT_TRUE(changes[1]->previewOnly);
    EXPECT_EQ(changes[0]->material, material.get());
    // The edit and the preview each report layer 1, the layer that owns the data. Finalizing adds
    // no third entry.
    EXPECT_EQ(reported, (std::vector<uint32_t>{1, 1}));
    ASSERT_EQ(events.events.size(), 3u);
    auto* fin = dynamic_cast<EventMaterialFinalize*>(events.events[2].get());
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->data, data);
}

TEST(MaterialSubroutineData, TextureModeReachesOnlyTextureSets)
{
    TestDataClasses classes;
    SmartReference<Material> material(new Material());
    SmartReference<MaterialSubroutine> sub = MaterialSubroutine::allocByName({material.get(), 2}, "SRAlbedoMap");
    // The cast relies on TestDataClasses having supplied the data for SRAlbedoMap, which makes it
    // an AllFieldsData.
    auto* data = static_cast<AllFieldsData*>(sub->getLayerData(0));
    sub->textureModeChanged(TextureModeUDIM, 0);
    auto* set = static_cast<MatFieldTextures*>(data->getField("Map"));
    auto* single = static_cast<MatFieldTexture*>(data->getField("Mask"));
    EXPECT_TRUE(set->udimMode);
    EXPECT_EQ(single->textureMode, TextureModeUV);
    // Any mode other than UDIM must clear the flag again, not leave the last state standing.
    sub->textureModeChanged(TextureModeTriplanar, 0);
    EXPECT_FALSE(set->udimMode);
    // A bad layer index does nothing.
    sub->textureModeChanged(TextureModeUDIM, 7);
    EXPECT_FALSE(set->udimMode);
}
