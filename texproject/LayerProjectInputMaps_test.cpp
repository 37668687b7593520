/*
 * Exercises the input-map slots of a project: what they hold after construction, how textures and
 * whole maps get in and out, and which map a reader is given when a sync map is bound. Further
 * tests cover the curvature parameters, property pasting, the padding query and the colour
 * analysis of the ID maps. Textures are empty objects told apart by their address, so no image
 * files are read. The performance switches and the palette hooks belong to the class and not to a
 * project, so a test that replaces them saves the old value first and puts it back at its end.
 */
#include "texproject/LayerProject.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace qorv {
namespace {

// A G-buffer whose first level has seam data or not.
class PaddingProbeGBuffer : public GBuffer {
public:
    State getState() const override { return kInflated; }
    // Answers for level 0 alone, so a query for another level would fail the padded case.
    bool seamlessAvailable(uint32_t level) const override { return seams && level == 0; }
    // This and the empty overrides below only make the class complete; the padding query needs
    // none of them.
    bool inflate() override { return false; }
    void deflate(State) override {}
    void refreshGBufferSamples(uint32_t, uint32_t, bool) override {}
    void unloadSkirtsSDFBuffer() override {}
    rux::Texture* getTexture(uint32_t) const override { return nullptr; }
    rux::Texture* getSkirtTexture(uint32_t) const override { return nullptr; }
    rux::Buffer* getSkirtBuffer(uint32_t, uint32_t) const override { return nullptr; }
    bool seams = true;
};

// Each call makes a new object without file or pixels, so a test can tell by pointer which texture
// a slot holds.
SmartReference<TextureResource> makeInputMapTexture()
{
    return SmartReference<TextureResource>(new TextureResource());
}

TEST(ProjectInputMaps, SlotsAtConstruction)
{
    LayerProject project;
    for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(project.inputMaps[id].id, id);
        EXPECT_EQ(project.inputMaps[id].project, &project);
        EXPECT_TRUE(project.inputMaps[id].enabled);
        // Slots 0 to 3 and 15, the material ID map, start out shown; the rest are enabled but
        // hidden.
        EXPECT_EQ(project.inputMaps[id].shown, id <= 3 || id == 15);
        EXPECT_FALSE(project.syncMaps[id].textureSet);
    }
}

TEST(ProjectInputMaps, HandednessFollowsTheOptionForTheNormalSlotOnly)
{
    LayerProject project;
    project.options.thands = 1;
    EXPECT_TRUE(project.getInputMap(INPUT_NORMAL, false)->leftHanded);
    // Written by hand to show that getInputMap sets the flag anew: the option is still 1, yet it
    // applies to the normal slot alone.
    project.inputMaps[INPUT_AO].leftHanded = true;
    EXPECT_FALSE(project.getInputMap(INPUT_AO, false)->leftHanded);
    project.options.thands = 0;
    EXPECT_FALSE(project.getInputMap(INPUT_NORMAL, false)->leftHanded);
    testing::LogCapture errors;
    // 30 lies past the last slot. The capture has to exist before this call to catch its error.
    EXPECT_EQ(project.getInputMap(30, false), nullptr);
    EXPECT_TRUE(errors.contains("Input map id 30 names no input map"));
}

TEST(ProjectInputMaps, ABoundSyncMapIsPreferredAndEnabled)
{
    LayerProject project;
    project.options.thands = 1;
    // With the slot disabled, an enabled result can only come from the sync map's own rule, while
    // shown and leftHanded are taken from the slot.
    project.setInputMapEnabled(INPUT_NORMAL, false);
    project.bindSyncMap(INPUT_NORMAL, TextureResourceSet::create(makeInputMapTexture()));
    InputMap* sync = project.getInputMap(INPUT_NORMAL, true);
    ASSERT_EQ(sync, &project.syncMaps[INPUT_NORMAL]);
    EXPECT_TRUE(sync->enabled);
    EXPECT_TRUE(sync->leftHanded);
    EXPECT_EQ(sync->shown, project.inputMaps[INPUT_NORMAL].shown);
    // Without preferSync the bound map is passed over.
    EXPECT_EQ(project.getInputMap(INPUT_NORMAL, false), &project.inputMaps[INPUT_NORMAL]);
    project.unbindAllSyncMaps();
    EXPECT_EQ(project.getInputMap(INPUT_NORMAL, true), &project.inputMaps[INPUT_NORMAL]);
}

TEST(ProjectInputMaps, TileTexturesSetEraseAndClear)
{
    LayerProject project;
    // A texture the program made has no file: the slot keeps it.
    SmartReference<TextureResource> texture = makeInputMapTexture();
    // Tile (1, 0) is UDIM 1001 + 1 = 1002, the number the texture must carry afterwards.
    project.setInputMap(INPUT_HEIGHT, texture, UDIMTile{1, 0});
    // Clearing assigns into the same array element, so this reference still names the slot at the
    // end of the test.
    InputMap& slot = project.inputMaps[INPUT_HEIGHT];
    ASSERT_TRUE(slot.textureSet);
    EXPECT_TRUE(slot.shown && slot.enabled);
    EXPECT_EQ(slot.getValidTexture(UDIMTile{1, 0}), texture.get());
    EXPECT_EQ(texture->getTile(), 1002u);
    // The second texture joins the set made by the first call, so tile (1, 0) keeps its own.
    project.setInputMap(INPUT_HEIGHT, makeInputMapTexture(), UDIMTile{0, 0});
    EXPECT_TRUE(slot.getValidTexture(UDIMTile{0, 0}));
    EXPECT_EQ(slot.getValidTexture(UDIMTile{1, 0}), texture.get());
    // In a slot that has a set, a null texture erases the one tile.
    project.setInputMap(INPUT_HEIGHT, SmartReference<TextureResource>(), UDIMTile{1, 0});
    EXPECT_FALSE(slot.getValidTexture(UDIMTile{1, 0}));

    // Without a set a null texture clears the slot.
    project.setInputMap(INPUT_BUMP, SmartReference<TextureResource>(), UDIMTile{0, 0});
    EXPECT_FALSE(project.inputMaps[INPUT_BUMP].textureSet);
    // The slot is switched to shown before the null texture is looked at, and clearing the map
    // leaves that as it is.
    EXPECT_TRUE(project.inputMaps[INPUT_BUMP].shown);

    // Clearing keeps the slot's id and project, which readers ask it.
    project.clearInputMap(INPUT_HEIGHT);
    EXPECT_FALSE(slot.textureSet);
    EXPECT_EQ(slot.id, uint32_t(INPUT_HEIGHT));
    EXPECT_EQ(slot.project, &project);
    EXPECT_FALSE(slot.enabled || slot.shown);
}

TEST(ProjectInputMaps, AMapWithoutTexturesIsNotTaken)
{
    LayerProject project;
    project.setInputMap(INPUT_AO, makeInputMapTexture(), UDIMTile{0, 0});
    // Has no textures even after its pending load, so the slot must keep those set above.
    InputMap empty;
    project.setInputMap(INPUT_AO, empty);
    EXPECT_TRUE(project.inputMaps[INPUT_AO].textureSet);
    InputMap given;
    given.id = INPUT_AO;
    given.shown = true;
    given.generatedHash = 77;
    given.textureSet = TextureResourceSet::create(makeInputMapTexture());
    project.setInputMap(INPUT_AO, given);
    // The same pointer shows that the copy shares the texture set; the hash of the generated map
    // travels with it.
    EXPECT_EQ(project.inputMaps[INPUT_AO].textureSet.get(), given.textureSet.get());
    EXPECT_EQ(project.inputMaps[INPUT_AO].generatedHash, 77u);
}

TEST(ProjectInputMaps, CurvatureParamsFollowALoadedMap)
{
    LayerProject project;
    // Another id gives four zeros, while curvature without a map still gets factor 1.
    EXPECT_EQ(project.getInputMapParams(INPUT_AO), vec4(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(project.getInputMapParams(INPUT_CURVATURE), vec4(0.0f, 1.0f, 0.0f, 0.0f));
    // An empty texture object is enough here, as the parameters depend on whether there is a valid
    // description, not on pixels.
    project.setInputMap(INPUT_CURVATURE, makeInputMapTexture(), UDIMTile{0, 0});
    const vec4 params = project.getInputMapParams(INPUT_CURVATURE);
    EXPECT_FLOAT_EQ(params.x, 4.0f / 255.0f);
    EXPECT_FLOAT_EQ(params.y, 255.0f / 251.0f);
}

TEST(ProjectInputMaps, PropertyPasteTakesTheChannelsAndListedMapsNotTheirContents)
{
    LayerProject source, target;
    source.inputMaps[INPUT_HEIGHT].shown = true;
    source.inputMaps[INPUT_AO].shown = false;
    source.setInputMap(INPUT_CURVATURE, makeInputMapTexture(), UDIMTile{0, 0});
    // A channel the new project lacks.
    int32_t added = 0;
    // Searches for a free channel, so the test does not depend on which ones a new project starts
    // with; the assertion after the loop covers the case that none is free.
    while (added < kChannelCount && source.channels.has(added))
        ++added;
    ASSERT_LT(added, kChannelCount);
    source.addChannel(added);
    // Without a difference at the start, the comparison of the channel words after the paste would
    // prove nothing.
    ASSERT_NE(source.channels.word(), target.channels.word());
    target.copyProperties(source);
    EXPECT_TRUE(target.inputMaps[INPUT_HEIGHT].shown);
    EXPECT_FALSE(target.inputMaps[INPUT_AO].shown);
    // The paste takes the slot's switches but not its textures.
    EXPECT_FALSE(target.inputMaps[INPUT_CURVATURE].textureSet);
    EXPECT_EQ(target.channels.word(), source.channels.word());
    // The pile is reached through the class and outlives both projects, so it is emptied before
    // later tests run.
    LayerProject::clearRecompositePile();
}

TEST(ProjectInputMaps, PaddingNeedsTheSwitchAndSeamData)
{
    LayerProject project;
    SmartReference<PaddingProbeGBuffer> seamed(new PaddingProbeGBuffer()), plain(new PaddingProbeGBuffer());
    // The G-buffers are told apart by their tile, so it has to be set before the query.
    seamed->tile = UDIMTile{0, 0};
    plain->tile = UDIMTile{1, 0};
    plain->seams = false;
    project.linkedMeshes.gbuffers = {SmartReference<GBuffer>(seamed.get()), SmartReference<GBuffer>(plain.get())};
    // The switches are shared by the process and this suite has no fixture to restore them.
    const LayerProject::PerfOptions saved = LayerProject::perf;
    // In turn: seam data, no seam data, no G-buffer for the tile, no tile at all, and the switch
    // off although there is seam data.
    struct Case {
        uint8_t switch11;
        UDIMTile tile;
        bool padded;
    } cases[] = {
        {1, {0, 0}, true}, {1, {1, 0}, false}, {1, {2, 0}, false}, {1, UDIMTile::npos, false}, {0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.switch11) << " " << c.tile.u << "," << c.tile.v);
        LayerProject::perf[11] = c.switch11;
        // A failing EXPECT does not leave the loop, so the saved switches are still put back
        // below.
        EXPECT_EQ(project.needsPadding(c.tile), c.padded);
    }
    LayerProject::perf = saved;
}

// The ID maps' colour lists are made again for a tile only when its map hash changed,
// only where the slot holds a load result for the tile and only for the maps something
// asked for (none at first: a project without a colour selection pays nothing); the
// analysis is what the colour selection installs.
TEST(ProjectInputMaps, IDMapColoursAreAnalysedWhenATilesMapHashChanges)
{
    LayerProject project;
    project.buildPaintingTiles();
    // The rest of the test relies on a single tile, so it stops here if there are more.
    ASSERT_EQ(project.paintingTiles.size(), 1u);
    const UDIMTile tile = project.paintingTiles[0].tile;
    InputMapLoadJobResult result;
    result.udim = 0;  // no tile named: the first tile
    project.inputMaps[INPUT_MATERIAL_ID].loadResults = {result};
    result.udim = 1002;  // another tile only
    project.inputMaps[INPUT_GROUP_ID].loadResults = {result};

    std::map<uint32_t, uint64_t> hashes;
    std::vector<uint32_t> analysed;
    // The hooks set below refer to local variables of this test, so the saved ones must be back
    // before it ends.
    const LayerProject::InputMapPaletteHooks saved = LayerProject::inputMapPalettes;
    LayerProject::inputMapPalettes.hash = [&](const LayerProject&, uint32_t id, const UDIMTile&) { return hashes[id]; };
    LayerProject::inputMapPalettes.analyse = [&](LayerProject&, uint32_t id, const UDIMTile& t) {
        EXPECT_EQ(t, tile);
        analysed.push_back(id);
        return true;
    };
    for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id)
        hashes[id] = 7;
    testing::LogCapture log(false);
    // Nothing asked for the colours yet (a project without a colour selection): no map
    // is hashed, loaded or analysed.
    uint32_t hashed = 0;
    // Copied before the counting hook is installed; a wrapper that looked up the installed hook
    // would call itself.
    const auto hash = LayerProject::inputMapPalettes.hash;
    LayerProject::inputMapPalettes.hash = [&](const LayerProject& p, uint32_t id, const UDIMTile& t) {
        ++hashed;
        return hash(p, id, t);
    };
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(hashed, 0u);
    EXPECT_TRUE(analysed.empty());
    // These are the four ID maps: no list is made for a map nobody asked for.
    for (uint32_t id : {15u, 16u, 17u, 18u})
        EXPECT_TRUE(project.inputMapColors[id].empty()) << id;
    project.wantInputMapColors(INPUT_AO);  // no ID map: ignored
    EXPECT_FALSE(project.inputMapColorsWanted(INPUT_AO));
    // An id far outside the slots must be ignored too, and not be used as a shift.
    project.wantInputMapColors(LayerProject::kInputMapCount + 40);
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(hashed, 0u);

    for (uint32_t id : {15u, 16u, 17u, 18u})
        project.wantInputMapColors(id);
    // All four maps are hashed now, but only the material map has a result for this tile: its udim
    // 0 counts as 1001, while the group map's result is for 1002.
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(analysed, std::vector<uint32_t>{INPUT_MATERIAL_ID});
    EXPECT_TRUE(log.contains("LayerProject computeColorsFromInputMap id 15 1 tiles")) << log.text();
    for (uint32_t id : {15u, 16u, 17u, 18u}) {
        EXPECT_EQ(project.inputMapHashes[id].at(tile), 7u) << id;
        EXPECT_EQ(project.inputMapColors[id].count(tile), 1u) << "a list for every ID map's tile";
    }
    EXPECT_EQ(project.inputMapHashes[INPUT_AO].count(tile), 0u) << "only the ID maps";

    // Unchanged hashes: nothing again; a changed one: that map again.
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(analysed.size(), 1u);
    // One hash goes from 7 to 8, so one map is analysed again and the list grows to two.
    hashes[INPUT_MATERIAL_ID] = 8;
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(analysed, (std::vector<uint32_t>{INPUT_MATERIAL_ID, INPUT_MATERIAL_ID}));

    // Without the colour selection's hooks nothing is done.
    LayerProject::inputMapPalettes = LayerProject::InputMapPaletteHooks();
    // A new hash would set off a third analysis if the hooks were installed; the count stays at
    // two.
    hashes[INPUT_MATERIAL_ID] = 9;
    project.computeColorsFromInputMap(false);
    EXPECT_EQ(analysed.size(), 2u);
    LayerProject::inputMapPalettes = saved;
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST(ProjectInputMaps, EnabledMapTexturesOnly)
{
    LayerProject project;
    SmartReference<TextureResource> texture = makeInputMapTexture();
    project.setInputMap(INPUT_HEIGHT, texture, UDIMTile{0, 0});
    EXPECT_EQ(project.getEnabledInputMapPtrPlease(INPUT_HEIGHT), texture.get());
    // The texture stays in the slot; the switch alone hides it.
    project.setInputMapEnabled(INPUT_HEIGHT, false);
    EXPECT_EQ(project.getEnabledInputMapPtrPlease(INPUT_HEIGHT), nullptr);
    EXPECT_EQ(project.getEnabledInputMapPtrPlease(INPUT_BUMP), nullptr);  // nothing in it
    // An id past the last slot gives null before an array is indexed.
    EXPECT_EQ(project.getEnabledInputMapPtrPlease(30), nullptr);
}

}  // namespace
}  // namespace qorv
