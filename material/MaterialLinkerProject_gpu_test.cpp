// The linker's project side on real textures: which field ends up with which of the
// project's textures, which of the user's survive, and the events a link posts.
#include "material/MaterialLinker.h"

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

// Runs MaterialLinker on real materials and textures and checks the fields, slots and events it
// leaves behind. LinkProject plays the project: it makes flagged textures and hands them to the
// linker through callbacks, while textures made with flags 0 play the user's. LinkEvents hooks
// into the static event and refresh callbacks for as long as it lives. The tests compare texture
// pointers, so each one shows exactly whose texture, and which tile's, ended up in a field.
constexpr uint32_t kLinkAlbedo = 2, kLinkSpecular = 3, kLinkGloss = 4, kLinkRoughness = 5, kLinkMetalness = 6;
constexpr uint32_t kLinkDisplacement = 10;

// `flags` decides whose texture this is: 0 for the user's, kProjectTextureFlag for the project's.
// That flag is what clearing and unlinking go by.
SmartReference<TextureResource> makeLinkTexture(uint32_t flags, uint32_t tile = 1001)
{
    SmartReference<TextureResource> texture =
        TextureResource::create(defaultCompositorTextureDesc(), nullptr, flags, tile);
    EXPECT_TRUE(texture);
    return texture;
}

// Starts from the default material, which already has an "Albedo Map" in slot 2; some tests fill
// that field before any link.
SmartReference<Material> makeLinkMaterial()
{
    SmartReference<Material> material(new Material());
    EXPECT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
    return material;
}

// A stand-in project: one project texture per channel and tile.
struct LinkProject {
    explicit LinkProject(uint32_t channelWord, uint32_t workflow = MaterialLinker::kWorkflowMetalness)
    {
        options.channels = channelWord;
        options.workflow = workflow;
        // Two tiles for each channel bit, so Albedo and Roughness (mask 36) make four textures.
        // The second tile exists so that a test can tell which tile was picked.
        for (uint32_t c = 0; c < MaterialLinker::kChannelCount; ++c)
            if ((channelWord >> c) & 1u)
                for (uint32_t tile : {1001u, 1002u})
                    textures[{c, tile}] = makeLinkTexture(MaterialLinker::kProjectTextureFlag, tile);
    }
    TextureResource* texture(uint32_t channel, uint32_t tile = 1001) const
    {
        // A channel outside the channel word has no texture and gives null, as does a tile other
        // than the two made above.
        auto it = textures.find({channel, tile});
        return it == textures.end() ? nullptr : it->second.get();
    }
    // The callbacks capture `this`, so the project has to outlive each linker made from it and
    // must not move in the meantime.
    MaterialLinker linker()
    {
        MaterialLinker::ProjectTextures source;
        source.channelTexture = [this](uint32_t channel, const UDIMTile& tile) {
            // The linker speaks of tiles as {u, v}, the map of UDIM numbers: {0, 0} is 1001 and
            // {1, 0} is 1002.
            return SmartReference<TextureResource>(texture(channel, tile.toUDIMIndex()));
        };
        // The single-set modes link the first tile's set, one set per channel as a
        // project keeps it.
        source.channelSet = [this](uint32_t channel) {
            TextureResource* first = texture(channel);
            // A reference into the map, so the set made below is kept there. Later calls hand out
            // the same set object, and a channel without a texture keeps a null one.
            SmartReference<TextureResourceSet>& set = sets[channel];
            if (first && !set)
                set = TextureResourceSet::create(SmartReference<TextureResource>(first));
            return set;
        };
        source.tileOf = [this](const Material*) { return materialTile; };
        return MaterialLinker(identity(), options, std::move(source));
    }
    // The linker only names its project in events: this stand-in's address will do.
    const LayerProject* identity() const { return reinterpret_cast<const LayerProject*>(this); }
    MaterialLinker::ProjectOptions options;
    // UDIM 1002, on purpose not the first tile: a link that goes by the material's tile then gives
    // another texture than one that takes the first.
    UDIMTile materialTile{1, 0};
    // Keyed by channel, then UDIM number.
    std::map<std::pair<uint32_t, uint32_t>, SmartReference<TextureResource>> textures;
    std::map<uint32_t, SmartReference<TextureResourceSet>> sets;
};

// Null for an empty slot, an unknown field name or a field of another type, so a failed lookup
// shows up as a mismatch and not as a bad cast.
MatFieldTextures* linkField(const Material& material, uint32_t slot, const char* name)
{
    MaterialSubroutine* subroutine = material.getSubroutine(slot);
    MatField* field = subroutine ? subroutine->getField(name, 0) : nullptr;
    return field && field->getType() == MatField::kTextures ? static_cast<MatFieldTextures*>(field) : nullptr;
}

TextureResource* linkFieldTexture(const Material& material, uint32_t slot, const char* name)
{
    MatFieldTextures* field = linkField(material, slot, name);
    const TextureResourceSet* set = field ? field->getTextures() : nullptr;
    // Null covers both a missing field and an empty one; a test that must tell them apart asks
    // linkField.
    return set ? set->firstValidOrDefault(nullptr) : nullptr;
}

std::string linkClass(const Material& material, uint32_t slot)
{
    MaterialSubroutine* subroutine = material.getSubroutine(slot);
    // An empty slot is answered without touching the null subroutine, so a class check there fails
    // as an ordinary mismatch.
    return subroutine ? subroutine->getClassName() : "";
}

// Captures the material events the linker posts, in order.
struct LinkEvents {
    LinkEvents()
    {
        // Both ways of posting end in the same list, which keeps the overall order. Events posted
        // without a description get an empty one.
        MaterialEvents::post = [this](const SmartReference<Event>& event) { take(event, ""); };
        MaterialEvents::postDescribed = [this](const SmartReference<Event>& event, const char* description) {
            take(event, description);
        };
        MaterialLinker::refreshEditor = [this] { ++refreshes; };
    }
    ~LinkEvents()
    {
        // The callbacks are static and hold `this`, so leaving them set would let a later test
        // call into a destroyed object. They are reset to null, not to earlier values, so only one
        // LinkEvents should be alive at a time.
        MaterialEvents::post = nullptr;
        MaterialEvents::postDescribed = nullptr;
        MaterialLinker::refreshEditor = nullptr;
    }
    void take(const SmartReference<Event>& event, const char* description)
    {
        // Events of other types are dropped, so the counts in the tests are of material changes
        // alone.
        if (auto* change = dynamic_cast<EventMaterialChange*>(event.get())) {
            posted.push_back(SmartReference<EventMaterialChange>(change));
            // Assignment rather than insertion matters: once `posted` is cleared, a new event may
            // get the address of an old one, and its text must replace the old text.
            descriptions[change] = description;
        }
    }
    std::string description(const EventMaterialChange& event) const
    {
        const auto it = descriptions.find(&event);
        // "(none)" marks an event that was never captured, as opposed to one posted without text.
        return it == descriptions.end() ? "(none)" : it->second;
    }
    std::vector<SmartReference<EventMaterialChange>> posted;
    std::map<const EventMaterialChange*, std::string> descriptions;
    int refreshes = 0;
};

using MaterialLinkerProjectGpu = rux::test::GpuTest;

// Metalness with both channels: "Adv. Metalness" with both maps; Gloss beside Roughness
// links as Roughness; the project's textures land in the fields the table names.
TEST_F(MaterialLinkerProjectGpu, ALinkPutsEachChannelsTextureWhereTheTableSays)
{
    struct Row {
        const char* what;
        uint32_t channels;
        uint32_t workflow;
        const char* reflectivity;
        // Each pair names a map in slot 7 and the channel whose texture is expected there.
        std::vector<std::pair<const char*, uint32_t>> reflectivityMaps;  // field, channel
        std::vector<std::pair<const char*, float>> reflectivityFloats;
    };
    // Gloss and Roughness are both in every row, so each row also checks that Roughness wins in
    // slot 6.
    const uint32_t base = (1u << kLinkAlbedo) | (1u << kLinkGloss) | (1u << kLinkRoughness);
    // The first and last rows have the same channels and differ only in workflow, so the change
    // from the advanced metalness class to the specular one comes from the workflow alone.
    const Row rows[] = {
        {"metalness, both", base | (1u << kLinkSpecular) | (1u << kLinkMetalness), MaterialLinker::kWorkflowMetalness,
         "SRReflectivityMetalnessAdvanced",
         {{"Specular Map", kLinkSpecular}, {"Metalness Map", kLinkMetalness}},
         {{"Specular", 0.04f}, {"Metalness", 1.0f}}},
        {"metalness only", base | (1u << kLinkMetalness), MaterialLinker::kWorkflowMetalness,
         "SRReflectivityMetalnessMap", {{"Metalness Map", kLinkMetalness}}, {{"Metalness", 1.0f}}},
        {"specular", base | (1u << kLinkSpecular) | (1u << kLinkMetalness), MaterialLinker::kWorkflowSpecular,
         "SRReflectivitySpecularMap", {{"Specular Map", kLinkSpecular}}, {{"Intensity", 1.0f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Project and material are new for each row, so no row sees what an earlier one linked.
        LinkProject project(row.channels, row.workflow);
        SmartReference<Material> material = makeLinkMaterial();
        project.linker().linkMaterial(material.get(), row.channels, false);
        EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), project.texture(kLinkAlbedo));
        EXPECT_EQ(linkClass(*material, 6), "SRMicrosurfaceRoughnessMap");
        EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), project.texture(kLinkRoughness));
        EXPECT_EQ(linkClass(*material, 7), row.reflectivity);
        for (const auto& [field, channel] : row.reflectivityMaps)
            EXPECT_EQ(linkFieldTexture(*material, 7, field), project.texture(channel)) << field;
        for (const auto& [name, value] : row.reflectivityFloats) {
            // No row expects -1, so a value that was never written can't pass the comparison.
            float got = -1.0f;
            EXPECT_TRUE(material->getSubroutine(7)->getLayerData(0)->getValueFloat(name, got)) << name;
            EXPECT_FLOAT_EQ(got, value) << name;
        }
        // The project's tile mode was left at its default here, and that must not switch the
        // material to UDIM.
        EXPECT_EQ(material->getTextureMode(), MaterialTextureMode::UV);
    }
}

// The user's texture stays through a relink, a clear and an unlink; a fresh link
// (forced) replaces it, and from then on it is the project's to take out.
TEST_F(MaterialLinkerProjectGpu, TheUsersAlbedoMapSurvivesRelinkAndUnlink)
{
    const uint32_t channels = (1u << kLinkAlbedo) | (1u << kLinkRoughness);
    LinkProject project(channels);
    MaterialLinker linker = project.linker();
    SmartReference<Material> material = makeLinkMaterial();
    SmartReference<TextureResource> user = makeLinkTexture(0);
    // Stops the test here if the field is missing, since the next line dereferences it.
    ASSERT_TRUE(linkField(*material, 2, "Albedo Map"));
    linkField(*material, 2, "Albedo Map")->setTexture(user, false);

    // The last two arguments are fireEvents and force. Unforced, the call fills "Roughness Map"
    // but leaves the user's "Albedo Map" alone.
    linker.assignTextures(material.get(), channels, false, false);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), user.get());
    EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), project.texture(kLinkRoughness));
    linker.clearTextures(material.get(), false);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), user.get());
    EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), nullptr);
    // Clearing emptied slot 6, so the project's texture is put back first; otherwise the unlink
    // would have nothing to take out.
    linker.assignTextures(material.get(), channels, false, false);
    linker.unlinkMaterial(material.get(), false);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), user.get());
    EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), nullptr);

    // linkMaterial forces its textures in, so the project's now takes the place of the user's.
    linker.linkMaterial(material.get(), channels, false);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), project.texture(kLinkAlbedo));
    linker.unlinkMaterial(material.get(), false);
    // Null, not the user's texture: the linker doesn't remember what a forced link replaced.
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), nullptr);
    // Subroutines and settings stay as the link left them.
    EXPECT_EQ(linkClass(*material, 6), "SRMicrosurfaceRoughnessMap");
}

// A removed channel takes out only its own texture; Displacement also its slot. An
// added channel links the first tile's texture whatever the tile mode.
TEST_F(MaterialLinkerProjectGpu, ChannelsComeAndGoOneByOne)
{
    const uint32_t channels = (1u << kLinkAlbedo) | (1u << kLinkRoughness) | (1u << kLinkDisplacement);
    LinkProject project(channels);
    // Set before linker() is called, as the options are handed over there.
    project.options.tileMode = MaterialLinker::kTileModeMultipleSets;
    MaterialLinker linker = project.linker();
    SmartReference<Material> material = makeLinkMaterial();
    linker.linkChannel(material.get(), int32_t(kLinkDisplacement), false);
    EXPECT_EQ(linkClass(*material, 0), "SRDisplacementHeight");
    // Tile 1001, though the material's own tile is 1002 and the mode is multiple sets. A full link
    // in this mode would have picked 1002.
    EXPECT_EQ(linkFieldTexture(*material, 0, "Displacement Map"), project.texture(kLinkDisplacement, 1001));
    linker.linkChannel(material.get(), int32_t(kLinkRoughness), false);
    SmartReference<TextureResource> user = makeLinkTexture(0);
    linkField(*material, 2, "Albedo Map")->setTexture(user, false);

    // The field holds the user's texture and not the project's Albedo, so the comparison by
    // pointer finds nothing to remove. Roughness must stay too, although it carries the project
    // flag.
    linker.unlinkChannel(material.get(), int32_t(kLinkAlbedo), false);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), user.get());
    EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), project.texture(kLinkRoughness));
    linker.unlinkChannel(material.get(), int32_t(kLinkRoughness), false);
    EXPECT_EQ(linkFieldTexture(*material, 6, "Roughness Map"), nullptr);
    // Only the texture is gone; the Roughness subroutine keeps its slot.
    EXPECT_EQ(linkClass(*material, 6), "SRMicrosurfaceRoughnessMap");
    linker.unlinkChannel(material.get(), int32_t(kLinkDisplacement), false);
    // Displacement is the exception: its slot is emptied as well.
    EXPECT_EQ(material->getSubroutine(0), nullptr);
}

// The tile modes: "Multiple Texture Sets" links the material's own tile; UDIM switches
// the material to UDIM texturing.
TEST_F(MaterialLinkerProjectGpu, TheTileModeChoosesWhatIsLinked)
{
    const uint32_t channels = 1u << kLinkAlbedo;
    LinkProject project(channels);
    project.options.tileMode = MaterialLinker::kTileModeMultipleSets;
    SmartReference<Material> material = makeLinkMaterial();
    project.linker().linkMaterial(material.get(), channels, false);
    // materialTile {1, 0} is UDIM 1002, and this mode asks the project for that tile.
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), project.texture(kLinkAlbedo, 1002));

    // The mode is changed on the project, so a new linker is made from it for the second link.
    project.options.tileMode = MaterialLinker::kTileModeUDIM;
    project.linker().linkMaterial(material.get(), channels, false);
    EXPECT_EQ(material->getTextureMode(), MaterialTextureMode::UDIM);
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), project.texture(kLinkAlbedo, 1001));
}

// The linker's own events come last, after what the material posts of its fields and
// rebuild: on a link the subroutine, texture and assignment events, on an unlink the
// texture and unassignment events; scratch work (no events asked) posts none of them.
TEST_F(MaterialLinkerProjectGpu, LinkingPostsSubroutineTextureAndAssignmentEvents)
{
    const uint32_t channels = (1u << kLinkAlbedo) | (1u << kLinkRoughness);
    LinkProject project(channels);
    MaterialLinker linker = project.linker();
    LinkEvents events;
    // What the material itself posts for the same work.
    auto postedBy = [&](const std::function<void()>& work) {
        // Each measurement starts from an empty list. The returned copy holds its own references,
        // so those events outlive the next clear.
        events.posted.clear();
        work();
        return events.posted;
    };
    // Two equal materials: one is linked without events to count what the material posts by
    // itself, the other with events. The difference is the linker's share.
    SmartReference<Material> scratch = makeLinkMaterial(), fresh = makeLinkMaterial();
    const auto quiet = postedBy([&] { linker.linkMaterial(scratch.get(), channels, false); });
    const auto linked = postedBy([&] { linker.linkMaterial(fresh.get(), channels, true); });
    // An assertion, because the lines below index back from the end: with n events from the
    // material, the linker's are n, n + 1 and n + 2.
    ASSERT_EQ(linked.size(), quiet.size() + 3);
    const EventMaterialChange& subroutines = *linked[linked.size() - 3];
    const EventMaterialChange& textures = *linked[linked.size() - 2];
    const EventMaterialChange& assignment = *linked[linked.size() - 1];
    EXPECT_TRUE(subroutines.structureChanged);
    // Channels 2 and 5 became slots 2 and 6, giving 4 + 64 = 68. A mask of channel bits would have
    // been 36.
    EXPECT_EQ(subroutines.changeBits, (1u << 2) | (1u << 6));
    EXPECT_FALSE(textures.structureChanged);
    EXPECT_EQ(textures.changeBits, (1u << 2) | (1u << 6));
    EXPECT_EQ(assignment.layerProject, project.identity());
    for (const EventMaterialChange* event : {&subroutines, &textures, &assignment})
        EXPECT_EQ(event->material, fresh.get());
    // The queue's debugging text names each of the linker's events.
    EXPECT_EQ(events.description(subroutines), "Material linker subroutine change");
    EXPECT_EQ(events.description(textures), "Material linker texture change");
    EXPECT_EQ(events.description(assignment), "Material linker project assignment");
    // Only a lower bound, since one link may refresh more than once: for the subroutines and again
    // for the textures.
    EXPECT_GE(events.refreshes, 1);

    // Nothing to change still posts the texture event, with no slot.
    const auto relinked = postedBy([&] { linker.assignTextures(fresh.get(), channels, true, false); });
    // Exactly one event, so the material itself posted nothing for fields that stayed as they
    // were.
    ASSERT_EQ(relinked.size(), 1u);
    EXPECT_EQ(relinked[0]->changeBits, 0u);

    // `scratch` was linked in the same way as `fresh`, so unlinking it again gives the right count
    // to compare with.
    const auto quietUnlink = postedBy([&] { linker.unlinkMaterial(scratch.get(), false); });
    const auto unlinked = postedBy([&] { linker.unlinkMaterial(fresh.get(), true); });
    ASSERT_EQ(unlinked.size(), quietUnlink.size() + 2);
    // This mask comes from the project's channels, which here cover the same slots as the link
    // did.
    EXPECT_EQ(unlinked[unlinked.size() - 2]->changeBits, (1u << 2) | (1u << 6));
    // An unassignment fills only unassignedProject, so a receiver can tell the two directions
    // apart.
    EXPECT_EQ(unlinked.back()->layerProject, nullptr);
    EXPECT_EQ(unlinked.back()->unassignedProject, project.identity());
    EXPECT_EQ(events.description(*unlinked[unlinked.size() - 2]), "Material linker texture change");
    EXPECT_EQ(events.description(*unlinked.back()), "Material linker project unassignment");
}

// A mask preview shows the mask unlit in "Albedo Map", whatever the material held.
TEST_F(MaterialLinkerProjectGpu, AMaskPreviewIsUnlitWithTheMaskAsAlbedo)
{
    LinkProject project(1u << kLinkRoughness);
    SmartReference<Material> material = makeLinkMaterial();
    // Linked with Roughness first so that slot 6 is filled and the preview has something to clear.
    project.linker().linkMaterial(material.get(), 1u << kLinkRoughness, false);
    SmartReference<TextureResource> mask = makeLinkTexture(0);
    project.linker().linkMaskPreview(material.get(), mask.get());
    EXPECT_EQ(linkClass(*material, 3), "SRDiffusionUnlit");
    // The mask was made with flags 0, so the preview shows textures that don't belong to the
    // project as well.
    EXPECT_EQ(linkFieldTexture(*material, 2, "Albedo Map"), mask.get());
    // The preview clears the subroutines of all channels, so the Roughness one from the link is
    // gone and not merely without a texture.
    EXPECT_EQ(material->getSubroutine(6), nullptr);
}

}  // namespace
}  // namespace qorv
