/*
 * Checks how painting tiles follow from the options, how descriptors are looked up, and what
 * adding and removing channels does to the bitmask, the active channel, the dirty flag, the
 * composite requests and the material links. The projects are built in code without an owner. The
 * composite requests and the recorded linker calls are static state shared between tests, so the
 * tests that cause them also clear them.
 */
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Channel indices, which are bit positions in the channel word: albedo alone is 1 << 2 = 4.
constexpr int32_t kTilesNormal = 1, kTilesAlbedo = 2, kTilesRoughness = 5;

PaintingTileDesc tileDesc(UDIMTile tile, uint32_t size, const char* material = "")
{
    PaintingTileDesc d;
    d.tile = tile;
    d.width = d.height = size;
    d.matname = material;
    return d;
}

// Each row sets mode, undersampling and descriptors on a fresh project and gives the tiles
// expected in descriptor order. In the "UDIM" row usampP is 2, so the first tile's 2048 is halved
// to 1024, and the tile at v = 2 makes 3 rows although there are two tiles. With usampP 3 the 4096
// of the options is shifted by two, to 1024.
TEST(PaintingTiles, BuiltFromTheOptionsPerMode)
{
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t usampP;
        std::vector<PaintingTileDesc> descs;
        std::vector<UDIMTile> tiles;
        uint32_t firstWidth;
        bool udim;
        uint32_t rows, columns;
    } cases[] = {
        {"single ignores descriptors", 0, 1, {tileDesc({3, 1}, 512)}, {{0, 0}}, 4096, false, 1, 1},
        {"UDIM without descriptors", 2, 1, {}, {{0, 0}}, 4096, true, 1, 1},
        {"UDIM undersample 3", 2, 3, {}, {{0, 0}}, 1024, true, 1, 1},
        {"UDIM", 2, 2, {tileDesc({1, 0}, 2048), tileDesc({0, 2}, 1024)}, {{1, 0}, {0, 2}}, 1024, true, 3, 2},
        {"sets", 1, 1, {tileDesc({0, 0}, 512, "A"), tileDesc({1, 0}, 256, "B")}, {{0, 0}, {1, 0}}, 512, false, 1, 2},
        {"no such mode", 7, 1, {tileDesc({0, 0}, 512)}, {}, 0, false, 0, 0},
        {"unaddressable left out", 2, 1, {tileDesc(UDIMTile::npos, 512), tileDesc({0, 300}, 512), tileDesc({2, 0}, 64)},
         {{2, 0}}, 64, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject project;
        project.name = "Helmet";
        project.options.tmode = c.mode;
        project.options.usampP = c.usampP;
        project.options.tiles = c.descs;
        project.buildPaintingTiles();
        std::vector<UDIMTile> tiles;
        for (const PaintingTile& t : project.getPaintingTiles()) {
            tiles.push_back(t.tile);
            // Tiles point back at the project that built them.
            EXPECT_EQ(t.project, &project);
            EXPECT_EQ(t.isUDIM, c.udim);
        }
        EXPECT_EQ(tiles, c.tiles);
        // A mode that yields no tiles has no first width to compare, and indexing the empty list
        // would be invalid.
        if (!tiles.empty()) {
            EXPECT_EQ(project.getPaintingTiles()[0].width, c.firstWidth);
        }
        EXPECT_EQ(project.getTileRows(), c.rows);
        EXPECT_EQ(project.getTileColumns(), c.columns);
    }
}

// Sets the two lookups side by side: for the unlisted tile (5,5) getTileDesc() falls back to the
// first descriptor "A", while getTileDescOptional() reports nothing. Without descriptors both come
// back empty.
TEST(PaintingTiles, DescriptorLookups)
{
    LayerProject::ProjectOptions o;
    EXPECT_EQ(o.getTileDesc({0, 0}), nullptr);
    EXPECT_FALSE(o.getTileDescOptional({0, 0}).has_value());
    o.tiles = {tileDesc({1, 0}, 512, "A"), tileDesc({2, 0}, 256, "B")};
    EXPECT_EQ(o.getTileDesc({2, 0})->matname, "B");
    EXPECT_EQ(o.getTileDesc({5, 5})->matname, "A");
    EXPECT_EQ(o.getTileDescOptional({2, 0})->matname, "B");
    EXPECT_FALSE(o.getTileDescOptional({5, 5}).has_value());
    EXPECT_FALSE(o.getTileDescOptional(UDIMTile::npos).has_value());
}

TEST(ChannelList, AddRemoveAndTheActiveChannel)
{
    LayerProject project;
    project.addChannel(kTilesAlbedo);
    project.addChannel(kTilesNormal);
    // Both are outside the channel range and must leave no bit behind, so the word stays (1 << 2)
    // | (1 << 1) = 6.
    project.addChannel(-1);
    project.addChannel(24);
    EXPECT_EQ(project.channels.word(), (1u << kTilesAlbedo) | (1u << kTilesNormal));
    EXPECT_TRUE(project.checkAndClearDirtyUI());
    // Reading the flag clears it, hence the second call returns false.
    EXPECT_FALSE(project.checkAndClearDirtyUI());
    // Adding a channel that is present returns before anything is marked dirty.
    project.addChannel(kTilesAlbedo);
    EXPECT_FALSE(project.checkAndClearDirtyUI());

    project.activeChannel = kTilesAlbedo;
    project.removeChannel(kTilesAlbedo);
    // Normal is the one channel left, so it takes over as the active one.
    EXPECT_EQ(project.activeChannel, kTilesNormal);
    // Requests are looked up by project in a static pile, which is why an explicit clear follows
    // further down.
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->flags, uint32_t(LayerProject::RequestFull));
    EXPECT_EQ(request->text, "Channel removed");
    // The last channel keeps the active channel as it was.
    project.removeChannel(kTilesNormal);
    EXPECT_EQ(project.activeChannel, kTilesNormal);
    EXPECT_EQ(project.channels.word(), 0u);
    // Removing an absent channel does nothing. The pile is then emptied, so that a request found
    // at the end could come from clearChannelList() alone.
    project.removeChannel(kTilesRoughness);
    LayerProject::clearRecompositePile();

    project.addChannel(kTilesRoughness);
    // Uses up the flag that addChannel() set, so the later check proves that clearChannelList()
    // sets it itself.
    project.checkAndClearDirtyUI();
    project.clearChannelList();
    EXPECT_EQ(project.channels.word(), 0u);
    EXPECT_TRUE(project.checkAndClearDirtyUI());
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr);
}

// Follows the linker's record of calls through a repeated add and a repeated remove.
TEST(ChannelList, ChannelsAreLinkedIntoAndUnlinkedFromEachLinkedMaterial)
{
    LayerProject project;
    // These references keep the materials alive, as the project is given raw pointers below.
    SmartReference<Material> held[2] = {SmartReference<Material>(new Material()),
                                        SmartReference<Material>(new Material())};
    for (SmartReference<Material>& material : held)
        ASSERT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
    const Material* first = held[0].get();
    const Material* second = held[1].get();
    project.linkedMaterials = {first, second};
    MaterialLinker::clearCalls();
    project.addChannel(kTilesAlbedo);
    project.addChannel(kTilesAlbedo);
    project.removeChannel(kTilesAlbedo);
    project.removeChannel(kTilesAlbedo);
    const std::vector<MaterialLinker::Call>& calls = MaterialLinker::sCalls;
    // Two materials times one effective add and one effective remove make 4 calls; without the
    // early returns for repeats there would be 8.
    ASSERT_EQ(calls.size(), 4u);
    const char* operations[] = {"linkChannel", "linkChannel", "unlinkChannel", "unlinkChannel"};
    const Material* materials[] = {first, second, first, second};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, operations[i]);
        EXPECT_EQ(calls[i].material, materials[i]);
        // The call names just the channel that changed, as a mask of one bit.
        EXPECT_EQ(calls[i].channels, 1u << kTilesAlbedo);
        EXPECT_EQ(calls[i].project, &project);
        // A project no editor scene holds links quietly.
        EXPECT_FALSE(calls[i].fireEvents);
    }
    MaterialLinker::clearCalls();
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
