// The channel walk in display order and the display textures of the selected project.
#include "texproject/Channels.h"

#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// kNone equals kChannelCount, the value the walks return when there is no further channel.
constexpr int32_t kChannelsMask = 0, kChannelsNormal = 1, kChannelsAlbedo = 2, kCustom = 20, kGlintRoughness = 23, kNone = 24;

TEST(ChannelBitmaskTest, WalksSetChannelsInDisplayOrder)
{
    // Both steps, forward and backward, start at `from`, which does not have to be in the set. The
    // first row starts at Albedo in an empty set and expects 24 from each.
    struct Case {
        uint32_t word;
        int32_t first;
        int32_t from;
        int32_t next;
        int32_t previous;
    } cases[] = {
        {0, kNone, kChannelsAlbedo, kNone, kNone},
        // Mask is last in display order, Albedo first.
        {1u << kChannelsMask, kChannelsMask, kChannelsMask, kNone, kNone},
        {(1u << kChannelsMask) | (1u << kChannelsAlbedo), kChannelsAlbedo, kChannelsAlbedo, kChannelsMask, kNone},
        {(1u << kChannelsAlbedo) | (1u << kChannelsNormal), kChannelsAlbedo, kChannelsAlbedo, kChannelsNormal, kNone},
        {(1u << kChannelsAlbedo) | (1u << kChannelsNormal), kChannelsAlbedo, kChannelsNormal, kNone, kChannelsAlbedo},
        // Custom comes after the glint channels.
        {(1u << kCustom) | (1u << kGlintRoughness), kGlintRoughness, kGlintRoughness, kCustom, kNone},
        // Out of range: no next, no previous; bits above 23 do not count.
        {0xFF000000u | (1u << kChannelsNormal), kChannelsNormal, 25, kNone, kNone},
        {1u << kChannelsNormal, kChannelsNormal, -1, kNone, kNone},
        {1u << kChannelsNormal, kChannelsNormal, kNone, kNone, kNone},
    };
    for (const Case& c : cases) {
        // The word is printed in hex, then the stream is put back to decimal, because otherwise
        // the starting channel would come out in hex too.
        SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " from " << c.from);
        const ChannelBitmask mask(c.word);
        EXPECT_EQ(mask.firstOrdered(), c.first);
        EXPECT_EQ(mask.nextOrdered(c.from), c.next);
        EXPECT_EQ(mask.prevOrdered(c.from), c.previous);
    }
    // The last in display order, as the backward walk from "none" starts.
    EXPECT_EQ(ChannelBitmask(0).lastOrdered(), kNone);
    EXPECT_EQ(ChannelBitmask((1u << kChannelsMask) | (1u << kChannelsAlbedo)).lastOrdered(), kChannelsMask);
    EXPECT_EQ(ChannelBitmask((1u << kChannelsAlbedo) | (1u << kChannelsNormal)).lastOrdered(), kChannelsNormal);
    // The bits above 23 must not win over Custom, which is last here because its position 22
    // follows 21 for Glint Roughness.
    EXPECT_EQ(ChannelBitmask((1u << kCustom) | (1u << kGlintRoughness) | 0xFF000000u).lastOrdered(), kCustom);
    EXPECT_EQ(ChannelBitmask(0xFF000003u).count(), 2);
    EXPECT_STREQ(getChannelName(kChannelsMask), "Mask");
    EXPECT_STREQ(getChannelName(kNone), "None");
    EXPECT_STREQ(getChannelName(-1), "None");
    EXPECT_TRUE(channelIsPerceptualColor(kChannelsAlbedo));
    EXPECT_FALSE(channelIsPerceptualColor(kChannelsNormal));
}

// The result tells whether the set was made again, not whether a texture came out of it. `set` and
// `key` carry over from call to call, so each expectation depends on the calls before it and the
// steps cannot be reordered.
TEST(LayerUtilTest, DisplayTexturesAreMadeAgainOnlyWhenTheChannelChanged)
{
    LayerProject project;
    project.channels = ChannelBitmask((1u << kChannelsAlbedo) | (1u << kChannelsNormal));
    SmartReference<TextureResourceSet> albedo = TextureResourceSet::create();
    project.setChannelSet(kChannelsAlbedo, albedo);
    SmartReference<TextureResourceSet> set;
    uint64_t key = LayerUtil::kEmptyKey;
    // Nothing without a project, nor for "none" or the unresolved current map.
    EXPECT_FALSE(LayerUtil::updateDisplayTexture(set, key, kChannelsAlbedo, true, nullptr));
    LayerProject::selected = &project;
    // Refused requests leave the key empty, so the first real request afterwards still counts as a
    // change.
    EXPECT_FALSE(LayerUtil::updateDisplayTexture(set, key, -1, true, nullptr));
    EXPECT_FALSE(LayerUtil::updateDisplayTexture(set, key, kNone, true, nullptr));
    EXPECT_EQ(key, LayerUtil::kEmptyKey);

    // The channel has its own texture set in the project, and that same object is handed out
    // instead of a copy.
    EXPECT_TRUE(LayerUtil::updateDisplayTexture(set, key, kChannelsAlbedo, true, nullptr));
    EXPECT_EQ(set.get(), albedo.get());
    // The same request with the same textures matches the stored key, so nothing is made and the
    // set stays.
    EXPECT_FALSE(LayerUtil::updateDisplayTexture(set, key, kChannelsAlbedo, true, nullptr));
    // Another view of the channel, another channel, or new textures: made again. The
    // layer's own view renders, which a project without tiles cannot.
    EXPECT_TRUE(LayerUtil::updateDisplayTexture(set, key, kChannelsAlbedo, false, nullptr));
    // The call above returned true and still left no texture: the old one must not stay on show
    // when the new view cannot be made.
    EXPECT_EQ(set.get(), nullptr);
    EXPECT_TRUE(LayerUtil::updateDisplayTexture(set, key, kChannelsNormal, true, nullptr));
    EXPECT_EQ(set.get(), nullptr);
    // The channel and the view stay the same as in the last call. Only the project's textures
    // change, and that alone has to make the key differ.
    project.setChannelSet(kChannelsNormal, TextureResourceSet::create());
    EXPECT_TRUE(LayerUtil::updateDisplayTexture(set, key, kChannelsNormal, true, nullptr));
    EXPECT_EQ(set.get(), project.getChannelSet(kChannelsNormal));

    // The current map: the active channel, else the first in display order.
    EXPECT_EQ(LayerUtil::getDisplayChannel(-1), kChannelsAlbedo);
    // An active channel takes priority over display order, in which Albedo would still come first.
    project.activeChannel = kChannelsNormal;
    EXPECT_EQ(LayerUtil::getDisplayChannel(-1), kChannelsNormal);
    // Neither channel is in the project's set, so the two texts depend on the channel asked for.
    // Custom has no text of its own here and gets the general one.
    EXPECT_STREQ(LayerUtil::getDisplayModeText(kChannelsMask), "Mask");
    EXPECT_STREQ(LayerUtil::getDisplayModeText(kCustom), "Current Map");
    // The pointer is shared by all tests in the program, so it is cleared here. Without a selected
    // project, -1 has nothing to resolve to and comes back unchanged.
    LayerProject::selected = nullptr;
    EXPECT_EQ(LayerUtil::getDisplayChannel(-1), -1);
}

// The inner block ends the project's life before the check. If its destructor left the pointer
// alone, `selected` would point at a dead object.
TEST(LayerProjectTest, AProjectThatGoesIsNoLongerSelected)
{
    {
        LayerProject project;
        LayerProject::selected = &project;
    }
    EXPECT_EQ(LayerProject::selected, nullptr);
}

// In mode 1 the grid side is the square root of the count, rounded up. Five sets need a side of 3,
// so index 4 lands at u = 4 % 3 = 1 and v = 4 / 3 = 1, and index 2 at (2, 0). An empty count or a
// negative index is refused.
TEST(ProjectTilesTest, SeveralSetsLieInASquareGridOtherModesKeepTheTile)
{
    struct Case {
        int32_t index, count, mode;
        bool valid;
        int32_t u, v;
    };
    // Differs from every grid result below, so the rows for modes 0 and 2 show that the tile
    // passed through. Their index 7 is beyond the count of 4 and is still accepted.
    const UDIMTile tile{3, 1};
    const Case cases[] = {
        {0, 4, 1, true, 0, 0}, {3, 4, 1, true, 1, 1}, {4, 5, 1, true, 1, 1}, {2, 5, 1, true, 2, 0},
        {0, 0, 1, false, 0, 0}, {-1, 4, 1, false, 0, 0}, {7, 4, 0, true, 3, 1}, {7, 4, 2, true, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index * 100 + c.count * 10 + c.mode);
        // Starts with values no case expects, so a refused call can be seen to leave the output
        // alone.
        UDIMTile out{-9, -9};
        EXPECT_EQ(UDIMTileToRenderUDIMTile(c.index, tile, c.count, c.mode, out), c.valid);
        if (c.valid) {
            EXPECT_EQ(out.u, c.u);
            EXPECT_EQ(out.v, c.v);
        } else {
            EXPECT_EQ(out.u, -9);
        }
    }

}

TEST(ChannelTiles, TileForMaterialPerMode)
{
    // Each material a descriptor names has its tile with several sets; one tile in a
    // single set; none from materials in UDIM mode, for a null material or for one no
    // descriptor names.
    LayerProject project;
    // `unlinked` and `preview` are both missing from the linked materials and the descriptors, yet
    // only `preview` gets tile (0, 0) in the modes where `unlinked` gets none.
    SmartReference<Material> a(new Material()), b(new Material()), unlinked(new Material()), preview(new Material());
    a->name = "A";
    b->name = "B";
    unlinked->name = "C";
    preview->name = "Preview Link Mat";
    project.linkedMaterials = {a.get(), b.get()};
    // A descriptor refers to its material by name. The first keeps its default tile, which the
    // cases expect to be (0, 0).
    PaintingTileDesc da, db;
    da.matname = "A";
    db.matname = "B";
    db.tile = UDIMTile{1, 0};
    project.options.tiles = {da, db};
    // Material B shows the difference between modes: its descriptor says (1, 0), which counts with
    // several sets, while a single set gives (0, 0).
    struct Case {
        int32_t mode;
        const Material* material;
        UDIMTile tile;
    } cases[] = {
        {LayerProject::kTileModeSingle, b.get(), {0, 0}},
        {LayerProject::kTileModeSingle, unlinked.get(), {0, 0}},
        {LayerProject::kTileModeMultipleSets, a.get(), {0, 0}},
        {LayerProject::kTileModeMultipleSets, b.get(), {1, 0}},
        {LayerProject::kTileModeMultipleSets, unlinked.get(), UDIMTile::npos},
        {LayerProject::kTileModeMultipleSets, preview.get(), {0, 0}},
        {LayerProject::kTileModeMultipleSets, nullptr, UDIMTile::npos},
        {LayerProject::kTileModeUDIM, a.get(), UDIMTile::npos},
        {LayerProject::kTileModeUDIM, unlinked.get(), UDIMTile::npos},
        {LayerProject::kTileModeUDIM, preview.get(), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << (c.material ? c.material->name : "null"));
        // The one project is reused and only its mode changes, so differing answers for a material
        // come from the mode alone.
        project.options.tmode = c.mode;
        EXPECT_EQ(project.getTileForMaterial(c.material), c.tile);
    }
}

}  // namespace
}  // namespace qorv
