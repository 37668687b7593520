// The selected project's layer commands and their rules, merging and rasterising masks,
// adjustments above a layer, pixel selections and the sync point a layer reads.
#include "texproject/LayerUtil.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;

// The cast is unchecked, so it holds only for layers whose effect really is a RecordingEffect,
// which the fixture's scoped effects are there to provide. A null effect comes back as null.
RecordingEffect* recordingOf(const Layer* layer) { return static_cast<RecordingEffect*>(layer->effect.get()); }

// The commands under test find their project through the static LayerProject::selected, so the
// fixture points it at its own project for the length of one test. Each test gets a fresh fixture,
// and with it a fresh tree and selection.
class LayerCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0x6 sets bits 1 and 2. The root layer already exists by now, so it is given the same
        // mask explicitly.
        project.channels = ChannelBitmask(0x6u);
        project.getRootLayer()->channels = project.channels;
        LayerProject::selected = &project;
        // Reading the hint also clears it, so text left by an earlier test cannot be taken for
        // this one's.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // The project is a member and dies with the fixture, while the pointer is static and would
        // dangle into the next test.
        LayerProject::selected = nullptr;
        History::getAndClearHint();
    }
    // The returned pointer is borrowed: the project's tree keeps the layer. With mask set, the
    // layer joins the parent's mask children instead of its colour children.
    Layer* add(Layer* parent, const char* name, uint32_t type, bool mask = false)
    {
        Layer* layer = project.addChild(parent, type, mask);
        layer->name = name;
        return layer;
    }
    void selectOnly(std::initializer_list<Layer*> layers)
    {
        project.clearSelection();
        for (Layer* l : layers)
            project.select(l);
    }

    // Members are built in order and destroyed in reverse, so the recording effects are in place
    // before the project is made and stay until it is gone.
    testing::ScopedRecordingEffects effects{true};
    LayerProject project;
};

TEST_F(LayerCommands, RulesOfTheCommandsTable)
{
    Layer* root = project.getRootLayer();
    Layer* paint = add(root, "Paint", kEffectTypePaint);
    Layer* fill = add(root, "Fill", kEffectTypeFill);
    Layer* group = add(root, "Group", 0);
    Layer* adjust = add(root, "Adjust", 0x424c5552);
    // The flag is set by hand on the recording effect. It is what makes this layer count as an
    // adjustment, which neither rasterise command accepts on its own.
    recordingOf(adjust)->adjustment = true;
    Layer* maskOwner = add(root, "Masked", kEffectTypeFill);
    add(maskOwner, "PaintMask", kEffectTypePaint, true);

    struct CommandRuleCase {
        std::vector<Layer*> selection;
        bool solo, withChildren, merge, mask;
    };
    // Columns are solo, with children, merge and mask. A fill can be rasterised either way, a
    // group only with its children, and a childless paint layer not at all. Two siblings can be
    // merged, yet the rasterise commands refuse them because they want a single layer.
    const CommandRuleCase cases[] = {
        {{}, false, false, false, false},
        {{paint}, false, false, false, false},
        {{fill}, true, true, false, false},
        {{group}, false, true, false, false},
        {{adjust}, false, false, false, false},
        {{fill, group}, false, false, true, false},
        {{maskOwner}, true, true, false, false},  // its only mask child is a paint layer
    };
    for (const CommandRuleCase& c : cases) {
        project.clearSelection();
        for (Layer* l : c.selection)
            project.select(l);
        // The empty selection needs its own label, since reading element 0 of it would be out of
        // range.
        SCOPED_TRACE(c.selection.empty() ? std::string("nothing") : c.selection[0]->name);
        EXPECT_EQ(LayerUtil::canRasterizeSolo(), c.solo);
        EXPECT_EQ(LayerUtil::canRasterizeWithChildren(), c.withChildren);
        EXPECT_EQ(LayerUtil::canMergeSelected(), c.merge);
        EXPECT_EQ(LayerUtil::canRasterizeMask(), c.mask);
    }
    // A paint layer with a colour child rasterises with it; a second mask child makes
    // the mask stack worth rasterising.
    add(paint, "Under", kEffectTypeFill);
    add(maskOwner, "Second", kEffectTypeFill, true);
    selectOnly({paint});
    EXPECT_TRUE(LayerUtil::canRasterizeWithChildren());
    selectOnly({maskOwner});
    EXPECT_TRUE(LayerUtil::canRasterizeMask());
    // With a masked layer selected, the editor keeps the owner as its layer but works on the
    // owner's mask effect.
    EXPECT_EQ(LayerUtil::getEditorLayer(), maskOwner);
    EXPECT_EQ(LayerUtil::getEditorEffect(), maskOwner->maskEffect.get());
    // Without a selected project the queries must answer false or null instead of following the
    // pointer.
    LayerProject::selected = nullptr;
    EXPECT_FALSE(LayerUtil::canRasterizeSolo());
    EXPECT_EQ(LayerUtil::getEditorLayer(), nullptr);
}

// A layer is hidden by its own eye or any group's above it, however deep.
TEST_F(LayerCommands, AnEffectIsHiddenByItsLayerOrAnyGroupAbove)
{
    Layer* root = project.getRootLayer();
    Layer* outer = add(root, "Outer", 0);
    Layer* inner = add(outer, "Inner", 0);
    Layer* paint = add(inner, "Paint", kEffectTypePaint);
    struct Case {
        const char* what;
        Layer* hidden;  // null: all shown
        bool expected;
    } cases[] = {
        {"all shown", nullptr, false},
        {"the layer", paint, true},
        {"its group", inner, true},
        {"the group's group", outer, true},
    };
    for (const Case& c : cases) {
        // Visibility is set afresh on all three layers, so nothing hidden by the previous case
        // carries over. For the null case the comparison is true for each layer, and all are
        // shown.
        for (Layer* l : {outer, inner, paint})
            l->visible = l != c.hidden;
        EXPECT_EQ(LayerUtil::effectIsHidden(paint), c.expected) << c.what;
    }
    EXPECT_FALSE(LayerUtil::effectIsHidden(nullptr)) << "an effect without a layer";
}

TEST_F(LayerCommands, MergingNamesTheResultAfterTheShallowestLayer)
{
    Layer* root = project.getRootLayer();
    Layer* group = add(root, "Group", 0);
    Layer* deep = add(group, "Deep", kEffectTypeFill);
    Layer* top = add(root, "Top", kEffectTypeFill);
    Layer* other = add(root, "Other", kEffectTypeFill);
    selectOnly({deep, top});
    // Different parents: no merge, and the group made stays empty.
    EXPECT_FALSE(LayerUtil::canMergeSelected());
    selectOnly({top, other});
    // Clearing just before the merge ensures that the hint read next was set by the merge itself.
    History::getAndClearHint();
    Layer* merged = LayerUtil::mergeSelectedLayers();
    EXPECT_EQ(History::getAndClearHint(), "Merge Layers");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->name, "Top");
    EXPECT_EQ(merged->getType(), kEffectTypePaint);
    EXPECT_TRUE(merged->colorChildren.empty());
    EXPECT_EQ(project.getActiveLayer(), merged);
    EXPECT_EQ(top->parent, nullptr);
    EXPECT_TRUE(project.checkIntegrity(true));

    // A mask stack becomes its first mask child, a paint mask.
    Layer* owner = add(root, "Owner", kEffectTypeFill);
    Layer* first = add(owner, "M1", kEffectTypeFill, true);
    add(owner, "M2", kEffectTypeFill, true);
    History::getAndClearHint();
    LayerUtil::rasterizeLayerMask(owner);
    EXPECT_EQ(History::getAndClearHint(), "Rasterize Mask");
    ASSERT_EQ(owner->maskChildren.size(), 1u);
    // The surviving mask is the same Layer object turned into a paint layer in place, so pointers
    // to it stay good; M2 is folded into it and leaves the list.
    EXPECT_EQ(owner->maskChildren[0].get(), first);
    EXPECT_EQ(first->getType(), kEffectTypePaint);
    EXPECT_EQ(static_cast<RecordingEffect*>(owner->maskEffect.get())->colorResets, 1);
    EXPECT_TRUE(project.checkIntegrity(true));
}

TEST_F(LayerCommands, AdjustmentsReadingNeighboursAboveALayer)
{
    Layer* root = project.getRootLayer();
    Layer* group = add(root, "Group", 0);
    Layer* base = add(group, "Base", kEffectTypePaint);
    Layer* hiddenBlur = add(group, "HiddenBlur", 0x424c5552);
    Layer* sharpen = add(group, "Sharpen", 0x53485250);
    Layer* levels = add(group, "Levels", 0x4c45564c);
    Layer* outerBlur = add(root, "OuterBlur", 0x424c5552);
    for (Layer* l : {hiddenBlur, sharpen, levels, outerBlur})
        recordingOf(l)->adjustment = true;
    // Levels is left out here: it is an adjustment that does not read neighbouring texels, so it
    // must be missing from the result below.
    for (Layer* l : {hiddenBlur, sharpen, outerBlur})
        recordingOf(l)->neighbours = true;
    hiddenBlur->visible = false;
    // The walk goes up from Base through its own group and then past the group in the root, which
    // gives Sharpen before OuterBlur. HiddenBlur is dropped for being invisible.
    EXPECT_EQ(LayerUtil::getNonatomicAdjustments(base), (std::vector<Layer*>{sharpen, outerBlur}));
    // OuterBlur is the topmost layer, and a layer does not list itself.
    EXPECT_EQ(LayerUtil::getNonatomicAdjustments(outerBlur), (std::vector<Layer*>{}));
    EXPECT_TRUE(LayerUtil::getNonatomicAdjustments(nullptr).empty());
}

TEST_F(LayerCommands, SyncPointsALayerReads)
{
    // root → S1, G (S2 isolated, A), B; G's mask holds M.
    Layer* root = project.getRootLayer();
    Layer* s1 = add(root, "S1", kEffectTypeSyncPoint);
    Layer* g = add(root, "G", 0);
    Layer* s2 = add(g, "S2", kEffectTypeSyncPoint);
    Layer* a = add(g, "A", kEffectTypeFill);
    Layer* m = add(g, "M", kEffectTypeFill, true);
    Layer* b = add(root, "B", kEffectTypeFill);
    ASSERT_TRUE(s1->syncPoint && s2->syncPoint);
    // Isolation keeps S2 inside its group: layers in G read it, but layers after G do not.
    static_cast<RecordingEffect*>(s2->syncPoint.get())->isolated = true;

    struct SyncLookupCase {
        const Layer* layer;
        const Layer* source;  // null: none
    };
    // A and the mask M read S2 from within G. B and G itself lie outside the isolated group and
    // read S1. A sync point asked about itself gives its own.
    const SyncLookupCase cases[] = {{a, s2}, {b, s1}, {s2, s2}, {s1, s1}, {m, s2}, {g, s1}};
    for (const SyncLookupCase& c : cases)
        EXPECT_EQ(project.getSyncPointForLayer(c.layer), c.source ? c.source->syncPoint.get() : nullptr)
            << c.layer->name;

    // A hash asked with the sync point moves when the sync point a layer reads changes
    // (a mask's kept coverage depends on it); without it, it does not.
    Layer::HashOptions plain;
    plain.channel = 0;
    plain.withMasks = true;
    Layer::HashOptions withSync = plain;
    withSync.withSyncPoint = true;
    // Both baselines are taken before the seed changes, so that the two hashes can be compared
    // across the same edit.
    const uint64_t plainBefore = g->getHash(plain), syncBefore = g->getHash(withSync);
    // XOR with a non-zero value is certain to change the seed, whatever it held.
    static_cast<RecordingEffect*>(s1->syncPoint.get())->hashSeed ^= 0x99;
    EXPECT_EQ(g->getHash(plain), plainBefore);
    EXPECT_NE(g->getHash(withSync), syncBefore) << "G reads S1";

    // A hidden sync point is never found.
    s1->visible = false;
    EXPECT_EQ(project.getSyncPointForLayer(b), nullptr);
    EXPECT_EQ(project.getSyncPointForLayer(nullptr), nullptr);
}

TEST_F(LayerCommands, PixelSelectionsPerTile)
{
    project.options.tmode = LayerProject::kTileModeUDIM;
    project.options.tiles.resize(1);
    project.options.tiles[0].tile = UDIMTile{1, 0};
    // The tile list is edited directly in the options, so the painting tiles have to be rebuilt
    // before a lookup can find tile {1, 0}.
    project.buildPaintingTiles();
    ASSERT_NE(LayerUtil::getPaintingTileForUDIM(&project, UDIMTile{1, 0}), nullptr);
    EXPECT_EQ(LayerUtil::getPaintingTileForUDIM(&project, UDIMTile::npos), nullptr);

    const SmartReference<TextureResource> painted(new TextureResource());
    const SmartReference<TextureResource> outside(new TextureResource());
    project.pixelSelectionChanged = false;
    project.setPixelSelection(UDIMTile{1, 0}, painted);
    // Tile {5, 5} is not one of the project's tiles. Its selection is stored and numbered all the
    // same, but the set built below leaves it out.
    project.setPixelSelection(UDIMTile{5, 5}, outside);
    EXPECT_TRUE(project.pixelSelectionChanged);
    EXPECT_TRUE(project.hasPixelSelection());
    // UDIM numbers run ten to a row from 1001: 1001 + 5 + 10 * 5 = 1056.
    EXPECT_EQ(outside->getTile(), 1056u);
    const SmartReference<TextureResourceSet> set = project.getPixelSelectionSet();
    ASSERT_EQ(set->getEntries().size(), 1u);
    EXPECT_EQ(set->getEntries()[0].get(), painted.get());

    // The flag is lowered by hand, so the check below sees only what the two null calls do.
    project.pixelSelectionChanged = false;
    project.setPixelSelection(UDIMTile{1, 0}, nullptr);
    project.setPixelSelection(UDIMTile{5, 5}, nullptr);
    EXPECT_FALSE(project.pixelSelectionChanged);
    EXPECT_FALSE(project.hasPixelSelection());
    // Null empties an entry without removing it: both keys remain, while hasPixelSelection and the
    // set look at the textures and find none.
    EXPECT_EQ(project.pixelSelections.size(), 2u);
    EXPECT_TRUE(project.getPixelSelectionSet()->getEntries().empty());
}

}  // namespace
}  // namespace qorv
