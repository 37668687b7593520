/*
 * Checks the material linker from the channel-to-slot table up to textures placed in real
 * materials. The first tests build linkers from a channel mask and a workflow and compare the
 * slots and names they answer with; later ones run links on a default material and read classes,
 * settings and textures back. Channel masks and slot masks are both plain bit masks but number
 * different things, so expected values are written as shifts. The call record is static and
 * shared, which is why the test that reads it clears it before and after.
 */
#include "material/MaterialLinker.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(MaterialLinker, SlotOfEachChannelByWorkflowAndChannels)
{
    // The input channel, the project's channel mask, the workflow number and the slot expected
    // from them.
    struct Row {
        int32_t channel;
        uint32_t channels;
        uint32_t workflow;
        uint32_t slot;
    };
    // Channels 3 and 6 depend on the mask and the workflow. Under workflow 0 either bit sends
    // channel 6 to slot 7, and with neither bit both channels have no slot. Under workflow 1
    // channel 3 keeps slot 7 while channel 6 loses it.
    constexpr uint32_t kSpecularBit = 1u << 3, kMetalnessBit = 1u << 6;
    const Row rows[] = {
        {0, 0, 0, MaterialLinker::kNoSlot},   {1, 0, 0, 1},   {2, 0, 0, 2},
        {3, kSpecularBit, 0, 7},              {6, kSpecularBit, 0, 7},
        {6, kMetalnessBit, 0, 7},             {3, 0, 0, MaterialLinker::kNoSlot},
        {6, 0, 0, MaterialLinker::kNoSlot},   {3, kSpecularBit, 1, 7},
        {6, kMetalnessBit, 1, MaterialLinker::kNoSlot},
        {4, 0, 0, 6},                         {5, 0, 0, 6},   {7, 0, 0, 12},
        {8, 0, 0, 12},                        {9, 0, 0, 13},  {10, 0, 0, 0},
        {11, 0, 0, MaterialLinker::kNoSlot},  {12, 0, 0, MaterialLinker::kNoSlot},
        {13, 0, 0, 11},                       {14, 0, 0, 4},  {15, 0, 0, 4},
        {16, 0, 0, 5},                        {17, 0, 0, 4},  {18, 0, 0, 3},
        {19, 0, 0, 3},                        {20, 0, 0, MaterialLinker::kNoSlot},
        {21, 0, 0, 4},                        {22, 0, 0, 5},  {23, 0, 0, 5},
        {24, 0xFFFFFF, 0, MaterialLinker::kNoSlot}, {-1, 0, 0, MaterialLinker::kNoSlot},
    };
    for (const Row& row : rows) {
        // The linker is rebuilt for each row because mask and workflow are given at construction.
        // The streamed values identify the row, since the failure would otherwise show just two
        // slot numbers.
        const MaterialLinker linker(nullptr, row.channels, row.workflow);
        EXPECT_EQ(linker.getChannelSubroutineSlot(row.channel), row.slot)
            << "channel " << row.channel << " channels " << row.channels << " workflow " << row.workflow;
    }
}

}  // namespace
}  // namespace qorv

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"

namespace qorv {
namespace {

// Uses EXPECT because the fatal ASSERT macros need a function returning void. A failed parse is
// reported, but the caller still gets a material and goes on.
SmartReference<Material> makeLinkerDefaultMaterial()
{
    SmartReference<Material> material(new Material());
    EXPECT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
    return material;
}

// An empty slot gives an empty string, so a missing subroutine shows up as a mismatch in the
// comparison and not as a null access.
std::string linkerClassIn(const Material& material, uint32_t slot)
{
    MaterialSubroutine* subroutine = material.getSubroutine(slot);
    return subroutine ? subroutine->getClassName() : "";
}

float linkerFloatIn(const Material& material, uint32_t slot, const char* name)
{
    // The start value of -1 matches none of the settings expected in these tests, so a failed read
    // cannot pass for a good one.
    float value = -1.0f;
    MaterialSubroutine* subroutine = material.getSubroutine(slot);
    EXPECT_TRUE(subroutine && subroutine->getLayerData(0)->getValueFloat(name, value)) << slot << " " << name;
    return value;
}

// The record the project's link decisions are checked by: calls in order, none for a
// null material or a channel out of range.
TEST(MaterialLinker, RecordsCallsInOrderAndNothingForANullMaterial)
{
    // Records from earlier tests would shift the indices checked below.
    MaterialLinker::clearCalls();
    SmartReference<Material> material = makeLinkerDefaultMaterial();
    MaterialLinker linker(nullptr, 0x6, 0);
    linker.linkChannel(material.get(), 2, false);
    linker.unlinkChannel(nullptr, 2, true);
    linker.assignTextures(material.get(), 0x6, false, true);
    linker.unlinkChannel(material.get(), 30, false);
    // Four calls were made and three are expected: the one with a null material leaves no entry.
    // ASSERT stops the test here, since the lines below index the record.
    ASSERT_EQ(MaterialLinker::sCalls.size(), 3u);
    EXPECT_EQ(MaterialLinker::sCalls[0].operation, "linkChannel");
    // The record holds a mask, so channel 2 appears as 1 << 2 = 4.
    EXPECT_EQ(MaterialLinker::sCalls[0].channels, 1u << 2);
    EXPECT_FALSE(MaterialLinker::sCalls[0].fireEvents);
    EXPECT_EQ(MaterialLinker::sCalls[1].operation, "assignTextures");
    EXPECT_TRUE(MaterialLinker::sCalls[1].force);
    // The last entry is the unlink of channel 30. It has no bit to name, so its mask is 0.
    EXPECT_EQ(MaterialLinker::sCalls[2].channels, 0u);
    MaterialLinker::clearCalls();
}

// Every kind, field and setting the table names exists in the subroutine registry under
// every option that changes the table, with the type the linker gives it.
TEST(MaterialLinker, TableNamesExistInTheRegistry)
{
    // The second variant drops channels 3 and 5, giving the mask 0xFFFFD7. Without 5 beside it
    // channel 4 links as Gloss, and without 3 the reflectivity comes from metalness alone, so
    // names the full mask hides are reached as well.
    const MaterialLinker::ProjectOptions variants[] = {
        {0xFFFFFF, MaterialLinker::kWorkflowMetalness, false, false},
        {0xFFFFFF & ~(1u << 3) & ~(1u << 5), MaterialLinker::kWorkflowMetalness, true, true},
        {0xFFFFFF, MaterialLinker::kWorkflowSpecular, false, false},
    };
    for (const MaterialLinker::ProjectOptions& options : variants) {
        const MaterialLinker linker(nullptr, options);
        for (int32_t channel = 0; channel < 24; ++channel) {
            const MaterialLinker::ChannelSlotLink link = linker.getChannelSlotLink(channel, nullptr);
            // A channel without a slot under this variant has no names to look up.
            if (link.slot == MaterialLinker::kNoSlot)
                continue;
            SCOPED_TRACE(testing::Message() << "channel " << channel << " kind " << link.subroutineName
                                            << " workflow " << options.workflow);
            // A new material for each channel, so that a subroutine plugged for an earlier channel
            // cannot stand in for a kind the registry lacks.
            SmartReference<Material> material(new Material());
            bool changed = false;
            material->setSubroutine(link.subroutineName.c_str(), link.slot, &changed, false);
            MaterialSubroutine* subroutine = material->getSubroutine(link.slot);
            // The null checks here and on the field are fatal because the lines after them use the
            // pointers. Either one ends the whole test, not just this channel.
            ASSERT_TRUE(subroutine);
            MatField* field = subroutine->getField(link.fieldName.c_str(), 0);
            ASSERT_TRUE(field);
            EXPECT_EQ(field->getType(), MatField::kTextures);
            MaterialSubroutineData* data = subroutine->getLayerData(0);
            // The setters' return value is the check: true is expected when the subroutine has a
            // setting of that name and type. The four loops differ in the value type alone.
            for (const auto& [name, value] : link.floatValues)
                EXPECT_TRUE(data->setValueFloat(name.c_str(), value)) << name;
            for (const auto& [name, value] : link.boolValues)
                EXPECT_TRUE(data->setValueBool(name.c_str(), value)) << name;
            for (const auto& [name, value] : link.colorValues)
                EXPECT_TRUE(data->setValueColor(name.c_str(), value.data())) << name;
            for (const auto& [name, value] : link.enumValues)
                EXPECT_TRUE(data->setValueEnum(name.c_str(), value)) << name;
        }
    }
    // The kinds the finalize step fills in.
    for (const auto& [slot, kind] : std::vector<std::pair<uint32_t, const char*>>{
             {0, "Height"}, {12, "Occlusion"}, {2, "Albedo"}, {3, "Lambertian"}, {5, "GGX"}, {7, "Specular"},
             {6, "Roughness"}, {3, "Unlit"}}) {
        // Slot 3 occurs twice in the list, so a shared material could hide a failure of the second
        // kind behind the first.
        SmartReference<Material> material(new Material());
        material->setSubroutine(kind, slot, nullptr, false);
        EXPECT_TRUE(material->getSubroutine(slot)) << kind;
    }
}

TEST(MaterialLinker, SlotMaskCarriesTheNoSlotBit)
{
    // Channel 2 goes to slot 2 and channel 5 to slot 6, so the input mask 0x24 becomes the slot
    // mask 0x44.
    const MaterialLinker linker(nullptr, (1u << 2) | (1u << 5), MaterialLinker::kWorkflowMetalness);
    EXPECT_EQ(linker.getChannelSubroutineSlotMask((1u << 2) | (1u << 5)), (1u << 2) | (1u << 6));
    // Channel 0 has no slot. It is not dropped from the mask but shows as bit 16, the value of
    // kNoSlot, so code shifting through the 16 real slots must allow for it.
    EXPECT_EQ(linker.getChannelSubroutineSlotMask(1u << 0), 1u << 16);
    EXPECT_EQ(linker.getChannelSubroutineSlotMask(0), 0u);
}

TEST(MaterialLinker, LinksSubroutinesAndSettingsPerWorkflow)
{
    // The project's channels and the channels being linked are separate inputs: the first builds
    // the linker, the second is the mask handed to addSubroutinesForChannels.
    struct Row {
        const char* what;
        uint32_t projectChannels;
        uint32_t workflow;
        uint32_t linked;
        const char* reflectivityClass;
        std::vector<std::pair<const char*, float>> reflectivityFloats;
    };
    constexpr uint32_t kSpec = 1u << 3, kMetal = 1u << 6;
    // Both reflectivity channels share slot 7, so one class has to serve them. With both present
    // in the metalness workflow the advanced class is expected with Specular 0.04 and Metalness 1;
    // with metalness alone, the map class.
    const Row rows[] = {
        {"metalness, both channels", kSpec | kMetal, MaterialLinker::kWorkflowMetalness, kSpec | kMetal,
         "SRReflectivityMetalnessAdvanced", {{"Specular", 0.04f}, {"Metalness", 1.0f}}},
        {"metalness, metalness only", kMetal, MaterialLinker::kWorkflowMetalness, kMetal,
         "SRReflectivityMetalnessMap", {{"Metalness", 1.0f}}},
        {"specular, specular", kSpec | kMetal, MaterialLinker::kWorkflowSpecular, kSpec,
         "SRReflectivitySpecularMap", {{"Intensity", 1.0f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SmartReference<Material> material = makeLinkerDefaultMaterial();
        const MaterialLinker linker(nullptr, row.projectChannels, row.workflow);
        EXPECT_TRUE(linker.addSubroutinesForChannels(material.get(), row.linked));
        EXPECT_EQ(linkerClassIn(*material, 7), row.reflectivityClass);
        for (const auto& [name, value] : row.reflectivityFloats)
            EXPECT_FLOAT_EQ(linkerFloatIn(*material, 7, name), value) << name;
    }

    // Specular workflow: the Metalness channel alone links nothing.
    SmartReference<Material> untouched = makeLinkerDefaultMaterial();
    // The full text of the material is compared, so a change in a slot nobody thought to check
    // would also fail the test.
    const std::string before = untouched->toString();
    const MaterialLinker specular(nullptr, kSpec | kMetal, MaterialLinker::kWorkflowSpecular);
    EXPECT_FALSE(specular.addSubroutinesForChannels(untouched.get(), kMetal));
    EXPECT_EQ(untouched->toString(), before);

    // Gloss beside Roughness links as Roughness; alone, as Gloss.
    const MaterialLinker both(nullptr, (1u << 4) | (1u << 5), MaterialLinker::kWorkflowMetalness);
    // The choice follows the mask the linker was built with. Here it holds bits 4 and 5, further
    // down bit 4 alone, and the same channel number gets another kind.
    const MaterialLinker::ChannelSlotLink glossAsRoughness = both.getChannelSlotLink(4, nullptr);
    EXPECT_EQ(glossAsRoughness.subroutineName, "Roughness");
    EXPECT_EQ(glossAsRoughness.fieldName, "Roughness Map");
    const MaterialLinker glossOnly(nullptr, 1u << 4, MaterialLinker::kWorkflowMetalness);
    EXPECT_EQ(glossOnly.getChannelSlotLink(4, nullptr).subroutineName, "Gloss");

    // Left-handed tangents flip the normal map's Y; parallax displacement.
    MaterialLinker::ProjectOptions options;
    options.leftHandedTangents = true;
    options.heightAsParallax = true;
    const MaterialLinker leftHanded(nullptr, options);
    SmartReference<Material> material = makeLinkerDefaultMaterial();
    // Channel 1 lands in slot 1 and channel 10 in slot 0, the two slots read back below.
    leftHanded.addSubroutinesForChannels(material.get(), (1u << 1) | (1u << 10));
    // Starts as the opposite of the expected value, so a read that leaves it alone cannot pass.
    bool flipY = false;
    ASSERT_TRUE(material->getSubroutine(1)->getLayerData(0)->getValueBool("Flip Y", flipY));
    EXPECT_TRUE(flipY);
    EXPECT_EQ(linkerClassIn(*material, 0), "SRDisplacementParallaxMap");
    EXPECT_FLOAT_EQ(linkerFloatIn(*material, 0, "Depth"), 0.01f);

    // Clearing empties the slots; finalizing fills what shading needs.
    EXPECT_TRUE(leftHanded.clearSubroutinesForChannels(material.get(), (1u << 2) | (1u << 10) | (1u << 0)));
    EXPECT_FALSE(material->getSubroutine(2));
    EXPECT_FALSE(material->getSubroutine(0));
    // With no channels named, finalizing still puts the albedo class back into slot 2. Slot 0
    // stays empty because the third argument is false.
    EXPECT_TRUE(leftHanded.finalizeSubroutinesForChannels(material.get(), 0, false, false));
    EXPECT_EQ(linkerClassIn(*material, 2), "SRAlbedoMap");
    EXPECT_FALSE(material->getSubroutine(0));
    // The return value tells whether something was filled in, so repeating the same call gives
    // false.
    EXPECT_FALSE(leftHanded.finalizeSubroutinesForChannels(material.get(), 0, false, false));
    // The same call with the third argument true now has slot 0 to fill, and so reports a change
    // again.
    EXPECT_TRUE(leftHanded.finalizeSubroutinesForChannels(material.get(), 0, true, false));
    EXPECT_EQ(linkerClassIn(*material, 0), "SRDisplacementHeight");
    EXPECT_FLOAT_EQ(linkerFloatIn(*material, 0, "Scale"), 0.01f);
    EXPECT_EQ(linkerClassIn(*material, 12), "SROcclusionMap");

    // Out of range and null materials are ignored.
    EXPECT_EQ(leftHanded.getChannelSlotLink(24, material.get()).slot, MaterialLinker::kNoSlot);
    EXPECT_FALSE(leftHanded.addSubroutinesForChannel(material.get(), 24));
    EXPECT_FALSE(leftHanded.addSubroutinesForChannels(nullptr, 0xFFFFFF));
    EXPECT_EQ(leftHanded.setTexturesForChannels(nullptr, 0xFFFFFF, nullptr, nullptr, true, false), 0u);
}

TEST(MaterialLinker, TransmissionChannelsKeepAFittingKind)
{
    // Slot 4 is filled by hand first, so the answers below show how an existing kind sways the
    // link.
    const MaterialLinker linker(nullptr, 0xFFFFFF, MaterialLinker::kWorkflowMetalness);
    SmartReference<Material> material = makeLinkerDefaultMaterial();
    material->setSubroutine("Thin Surface", 4, nullptr, false);
    // Asked of the registry at run time, so the expectation for channel 14 holds whether or not
    // the kind has that field. The kind is kept if it can take the scatter map and replaced
    // otherwise.
    const bool thinHasScatter = material->getSubroutine(4)->getField("Scatter Map", 0) != nullptr;
    EXPECT_EQ(linker.getChannelSlotLink(14, material.get()).subroutineName,
              thinHasScatter ? "Thin Surface" : "Subsurface Scattering");
    // The mask keeps whatever Transmission kind there is.
    EXPECT_EQ(linker.getChannelSlotLink(15, material.get()).subroutineName, "Thin Surface");
    // Without a material there is nothing to keep, and the link falls back to its default kind.
    EXPECT_EQ(linker.getChannelSlotLink(15, nullptr).subroutineName, "Subsurface Scattering");
}

// A texture of the user (no project flag): kept without force, replaced with it.
TEST(MaterialLinker, UserTexturesSurviveUnforcedAssignment)
{
    const MaterialLinker linker(nullptr, 1u << 2, MaterialLinker::kWorkflowMetalness);
    SmartReference<Material> material = makeLinkerDefaultMaterial();
    SmartReference<TextureResource> user(new TextureResource());
    SmartReference<TextureResource> incoming(new TextureResource());
    // One entry for each channel, because the setter indexes by channel number. Entries left null
    // matter only if their bit is set in the mask.
    std::vector<SmartReference<TextureResource>> textures(24);

    // An empty field takes the texture and keeps its toggle; quiet leaves the toggle.
    auto* albedo = static_cast<MatFieldTextures*>(material->getSubroutine(2)->getField("Albedo Map", 0));
    ASSERT_TRUE(albedo);
    // Switched off on purpose, so the quiet call can be seen to leave it off and the next call to
    // turn it on.
    albedo->setToggle(false);
    textures[2] = user;
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, true),
              1u << 2);
    EXPECT_FALSE(albedo->getToggle());
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), user.get());
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 2, "Albedo Map"), user.get());

    // The same texture again changes nothing but the toggle when not quiet.
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, false), 0u);
    EXPECT_TRUE(albedo->getToggle());

    textures[2] = incoming;
    // The field now shows the user texture and another one comes in. Without the project flag or
    // force it is kept, so the mask of changed slots is 0.
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, false), 0u);
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), user.get());
    // Indexed by channel: entry 2 is for channel 2 and the entries not written out are 0.
    const uint32_t swizzle[24] = {0, 0, 2};
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), swizzle, true, false),
              1u << 2);
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), incoming.get());

    // An Emission kind without "Emissive Map" takes the channel in its fallback field.
    material->setSubroutine("Heat", 11, nullptr, false);
    const MaterialLinker emissive(nullptr, 1u << 13, MaterialLinker::kWorkflowMetalness);
    textures[13] = user;
    EXPECT_EQ(emissive.setTexturesForChannels(material.get(), 1u << 13, textures.data(), nullptr, false, false),
              1u << 11);
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 11, "Heat Map"), user.get());

    // Lookups of empty slots and missing fields.
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 16, "Albedo Map"), nullptr);
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 2, "Nothing"), nullptr);
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 0, "Displacement Map"), nullptr);

    // Sets: an empty field takes even no set, counted as assigned only when it differs.
    std::vector<SmartReference<TextureResourceSet>> sets(24);
    // The field shows the incoming texture, which has no project flag. The unforced call must
    // leave it there and return 0; the forced one replaces it and returns 1 << 2 = 4.
    sets[2] = TextureResourceSet::create(user);
    EXPECT_EQ(linker.setSetsForChannels(material.get(), 1u << 2, sets.data(), nullptr, false, false), 0u);
    EXPECT_EQ(linker.setSetsForChannels(material.get(), 1u << 2, sets.data(), nullptr, true, false), 1u << 2);
    // The query looks at the first valid texture of the field's set, here the one the set was
    // created from.
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), user.get());
}

}  // namespace
}  // namespace qorv
