// Sync points without the device: the stored block, staleness and what the hashes
// see beneath the sync point, the undo handover, the normal encodings, and the
// effect's factory entry.
#include "effects/SyncPoint.h"

#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "effects/EffectFactory.h"
#include "effects/EffectSharpen.h"
#include "effects/EffectSyncPoint.h"
#include "effects/SyncMapBox.h"
#include "render/VPGuides.h"
#include "effects/SyncPointSettingsWindow.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "scene/StasisLocker.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/SurfaceReconstruction.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>

namespace qorv {
namespace {

// The count written to "NumInpts" and the number of flags really stored are separate arguments, so
// a test can make them disagree: (12, 8) announces twelve flags and stores eight. `stored` must
// not exceed the 300 flags of the local array.
std::string syncTestBlock(uint32_t count, uint32_t stored, bool isolate)
{
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    WriteBlock block("SncPnt", serializer);
    block.write("NumInpts", count);
    std::array<bool, 300> flags{};  // every stored flag off
    block.write("enabled", flags.data(), stored);
    block.write("isolate", isolate);
    block.commit();
    return std::string((const char*)out.data, size_t(out.length()));
}

void syncTestRead(SyncPoint& point, const std::string& bytes)
{
    MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
    Serializer serializer(&in, Serializer::HintSceneFile);
    point.read(serializer);
}

TEST(SyncPoint, StoredBlockTakesTheFlagsItCanTrust)
{
    // Pins the defaults that the later comparisons lean on: since some flags start on and the test
    // block stores only off, a flag taken from the block shows as a difference.
    const SyncPoint defaults;
    EXPECT_TRUE(defaults.enabled[0] && defaults.enabled[1] && defaults.enabled[2] && defaults.enabled[13]);
    EXPECT_FALSE(defaults.enabled[20]);

    SyncPoint twelve;
    syncTestRead(twelve, syncTestBlock(12, 12, true));
    // Twelve stored flags replace ids 0 to 11, and ids 12 to 29 keep their defaults, so id 13
    // stays on although nothing was stored for it.
    for (uint32_t id = 0; id < SyncPoint::kMaps; ++id)
        EXPECT_EQ(twelve.enabled[id], id < 12 ? false : defaults.enabled[id]) << id;
    EXPECT_TRUE(twelve.isolate);

    // 300 is above kMaxStoredInputs (256), so the flags are left alone, yet "isolate" after them
    // is still read: rejecting one field does not end the read.
    SyncPoint tooMany;
    syncTestRead(tooMany, syncTestBlock(300, 300, true));
    EXPECT_EQ(tooMany.enabled, defaults.enabled);
    EXPECT_TRUE(tooMany.isolate);

    SyncPoint short12;  // a field shorter than its count is not taken
    syncTestRead(short12, syncTestBlock(12, 8, false));
    EXPECT_EQ(short12.enabled, defaults.enabled);

    // One flag that defaults to on is turned off and one that defaults to off is turned on, so a
    // read that changed nothing would fail the comparison.
    SyncPoint source;
    source.enabled[13] = false;
    source.enabled[20] = true;
    source.isolate = true;
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintSceneFile);
    source.write(serializer);
    SyncPoint back;
    syncTestRead(back, std::string((const char*)out.data, size_t(out.length())));
    EXPECT_EQ(back.enabled, source.enabled);
    EXPECT_TRUE(back.isolate);
}

// A project with one 64 by 64 tile and an initially empty root layer. Tests build the tree from
// the bottom up: a layer added later to the same parent lies above the earlier ones.
class SyncPointTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0x1006 sets bits 1, 2 and 12. Bits 1 and 12 are the same indices the group test uses in
        // Layer::blend for Normal and Bump.
        project.channels = ChannelBitmask(0x1006u);  // Normal, Albedo, Bump
        project.getRootLayer()->channels = project.channels;
        PaintingTileDesc desc;
        desc.width = desc.height = 64;
        project.paintingTiles.assign(1, PaintingTile(desc, true, &project));
    }
    // The stasis store is switched on through static calls, so it is switched off here after each
    // test, even when an ASSERT leaves the test body early.
    void TearDown() override { StasisLocker::disable(); }

    // The parent's child list keeps the layer alive, which is why a raw pointer can be returned. A
    // null effect gives a plain layer, used as a group or as a reader above a sync point.
    Layer* addSyncTestLayer(Layer* parent, SmartReference<LayerEffect> effect)
    {
        SmartReference<Layer> layer(new Layer);
        if (effect)
            effect->setOwner(layer.get());
        layer->effect = effect;
        layer->channels = project.channels;
        layer->parent = parent;
        parent->colorChildren.push_back(layer);
        return layer.get();
    }
    EffectSharpen* addSharpen(Layer* parent)
    {
        SmartReference<EffectSharpen> e(new EffectSharpen());
        addSyncTestLayer(parent, e);
        return e.get();
    }
    // A sync point layer carries two objects: the EffectSyncPoint as its effect, and the SyncPoint
    // with the maps and hashes in its syncPoint member. The returned pointer is owned by the
    // layer.
    SyncPoint* addSync(Layer* parent)
    {
        Layer* layer = addSyncTestLayer(parent, SmartReference<LayerEffect>(new EffectSyncPoint()));
        layer->syncPoint = SmartReference<LayerEffect>(new SyncPoint(layer));
        return dynamic_cast<SyncPoint*>(layer->syncPoint.get());
    }

    LayerProject project;
};

TEST_F(SyncPointTree, NewIsStaleAndMapFlagsDoNotChangeIt)
{
    addSharpen(project.getRootLayer());
    SyncPoint* sync = addSync(project.getRootLayer());
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->isUpToDate()) << "every stored hash starts at the basis";
    // Copying the current hashes into the stored ones stands in for a finished reconstruction,
    // which would need the device. Only the supported maps matter, since isUpToDate looks at no
    // others.
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps())
        sync->hashes[id] = sync->getHash(uint32_t(id));
    EXPECT_TRUE(sync->isUpToDate());
    // The enabled flags decide which maps are handed to the layers above and are no part of the
    // hash, so flipping them must not trigger a recompute.
    sync->enabled[INPUT_CURVATURE] = false;
    sync->enabled[INPUT_BUMP] = true;
    EXPECT_TRUE(sync->isUpToDate());
    project.syncPointOptions.heightContrast = 2.0f;
    EXPECT_FALSE(sync->isUpToDate()) << "a contrast change makes the final map stale";
    EXPECT_EQ(sync->getIntermediateHash(INPUT_HEIGHT), sync->getIntermediateHash(INPUT_HEIGHT));
}

// root: [below-group sharpen, group G [inner sharpen, sync]]
TEST_F(SyncPointTree, TheHashSeesThroughPassThruGroupsUnlessIsolated)
{
    // This sharpen lies beneath the group, outside it. Whether the sync point's hash notices it
    // depends on the group's blend modes and on the isolation switch.
    EffectSharpen* outside = addSharpen(project.getRootLayer());
    Layer* group = addSyncTestLayer(project.getRootLayer(), SmartReference<LayerEffect>());
    group->channels = project.channels;
    EffectSharpen* inside = addSharpen(group);
    SyncPoint* sync = addSync(group);

    // Blend value 14 is Pass-Thru. One of the two channels in Pass-Thru is enough to let the walk
    // leave the group, and isolation wins even when both are.
    const struct {
        const char* what;
        uint32_t normalBlend, bumpBlend;
        bool isolate;
        bool seesOutside;
    } cases[] = {
        {"normal group", 0, 0, false, false},
        {"Pass-Thru for Normal", 14, 0, false, true},
        {"Pass-Thru for Bump", 0, 14, false, true},
        {"Pass-Thru but isolated", 14, 14, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        group->blend[1] = c.normalBlend;
        group->blend[12] = c.bumpBlend;
        sync->isolate = c.isolate;
        // Taken after the group's blends and the isolation switch are set, so that only the radius
        // edits below can move the hash.
        const uint64_t before = sync->getIntermediateHash(INPUT_CURVATURE);
        inside->radius += 1.0f;
        const uint64_t afterInside = sync->getIntermediateHash(INPUT_CURVATURE);
        EXPECT_NE(afterInside, before) << "a layer beneath in the same group always counts";
        outside->radius += 1.0f;
        // Compared with afterInside rather than before, because the inner edit has already changed
        // the hash. The radii keep growing from case to case and need no reset: every step is a
        // new value.
        EXPECT_EQ(sync->getIntermediateHash(INPUT_CURVATURE) != afterInside, c.seesOutside);
    }
}

// root: [bottom sharpen, lower sync, middle sharpen, upper sync]
TEST_F(SyncPointTree, ALowerSyncPointEndsTheWalkUnlessIsolated)
{
    // All four layers are siblings under the root, so no group blend plays a part and only the
    // lower sync point can end the walk.
    EffectSharpen* bottom = addSharpen(project.getRootLayer());
    SyncPoint* lower = addSync(project.getRootLayer());
    addSharpen(project.getRootLayer());
    SyncPoint* upper = addSync(project.getRootLayer());
    // Not isolated: the lower sync point stands for everything beneath it.
    const uint64_t withLower = upper->getIntermediateHash(INPUT_AO);
    // Once isolated, the lower sync point no longer ends the walk, so the upper hash now folds in
    // the layers beneath it one by one.
    lower->isolate = true;
    EXPECT_NE(upper->getIntermediateHash(INPUT_AO), withLower) << "an isolated one is walked past as a layer";
    lower->isolate = false;
    // Switching back must give exactly the former value: the hash depends on the tree's present
    // state and not on the path that led there.
    EXPECT_EQ(upper->getIntermediateHash(INPUT_AO), withLower);
    // A change beneath the lower one still reaches the upper one, through its hash.
    const uint64_t lowerBefore = lower->getIntermediateHash(INPUT_AO);
    bottom->radius = 3.0f;
    EXPECT_NE(lower->getIntermediateHash(INPUT_AO), lowerBefore);
    EXPECT_NE(upper->getIntermediateHash(INPUT_AO), withLower);
}

// A layer above a sync point reads its maps: the enabled ones that have their sets go
// into the project's sync-map slots (what getInputMap prefers), the others stay out.
TEST_F(SyncPointTree, ItsEnabledMapsFeedTheLayerAbove)
{
    SyncPoint* sync = addSync(project.getRootLayer());
    sync->layer->visible = true;
    sync->layer->uid = Layer::generateUID();
    Layer* above = addSyncTestLayer(project.getRootLayer(), SmartReference<LayerEffect>());
    above->uid = Layer::generateUID();
    const SmartReference<TextureResourceSet> curvature = TextureResourceSet::create();
    const SmartReference<TextureResourceSet> ao = TextureResourceSet::create();
    sync->syncMaps[INPUT_CURVATURE] = curvature;
    sync->syncMaps[INPUT_AO] = ao;
    // Clears the flags that default to on, so only the two set below count. AO then has a set but
    // no flag, and Height a flag but no set; each fails one of the two conditions for binding.
    sync->enabled.fill(false);
    sync->enabled[INPUT_CURVATURE] = true;
    sync->enabled[INPUT_HEIGHT] = true;  // enabled, but no set yet
    // The argument is the reading layer, not the sync point; the binding has to find the sync
    // point beneath it.
    project.bindSyncMapsForLayer(above);
    EXPECT_EQ(project.syncMaps[INPUT_CURVATURE].textureSet.get(), curvature.get());
    // The address is compared, so the project must return the sync slot itself and not a baked map
    // that happens to hold the same set.
    EXPECT_EQ(project.getInputMap(INPUT_CURVATURE, true), &project.syncMaps[INPUT_CURVATURE]);
    EXPECT_FALSE(project.syncMaps[INPUT_AO].textureSet) << "not enabled";
    EXPECT_FALSE(project.syncMaps[INPUT_HEIGHT].textureSet) << "no set";
    project.unbindAllSyncMaps();
    EXPECT_FALSE(project.syncMaps[INPUT_CURVATURE].textureSet);
}

// Gathers from one sync point and takes the result back in a second one on the same layer, as an
// undo step does when it rebuilds the object.
TEST_F(SyncPointTree, UndoHandsOverFinalMapsButNotIntermediates)
{
    StasisLocker::enable();
    SyncPoint* sync = addSync(project.getRootLayer());
    const SmartReference<TextureResourceSet> curvature = TextureResourceSet::create();
    sync->syncMaps[INPUT_CURVATURE] = curvature;
    for (InputMapID id : SurfaceReconstruction::getSupportedInputMaps()) {
        sync->hashes[id] = sync->getHash(uint32_t(id));
        // The intermediate hashes are filled as well, so finding them at the basis later shows
        // that the handover drops them and not that they were never set.
        sync->intermediateHashes[id] = sync->getIntermediateHash(uint32_t(id));
    }
    sync->stasisGather();

    SyncPoint restored(sync->layer);
    // The copied id is what lets the restored object find the gathered payload. The object `fresh`
    // below has the same layer but not this id, gets a different token and finds nothing.
    restored.uid = sync->uid;
    restored.readFinalize();
    EXPECT_EQ(restored.syncMaps[INPUT_CURVATURE].get(), curvature.get());
    EXPECT_EQ(restored.hashes, sync->hashes);
    // Up to date although its intermediate hashes are at the basis: isUpToDate compares the final
    // hashes only.
    EXPECT_TRUE(restored.isUpToDate());
    for (uint64_t h : restored.intermediateHashes)
        EXPECT_EQ(h, Hash::Basis) << "intermediate results are recomputed at the next sync";

    // Nothing gathered (another id): stale, maps empty.
    SyncPoint fresh(sync->layer);
    fresh.readFinalize();
    EXPECT_FALSE(fresh.isUpToDate());
    EXPECT_FALSE(fresh.syncMaps[INPUT_CURVATURE]);
    EXPECT_NE(fresh.getStasisToken(), sync->getStasisToken());
}

// Row by row, a or c alone negates y (0.5 becomes -0.5), and both together cancel out: c makes s =
// -1, a applies -s = 1, and y is back at 0.5. The b and d flags negate x and z independently of
// that.
TEST(SyncPoint, NormalEncodings)
{
    const struct {
        bool a, b, c, d;
        std::array<float, 4> scale;
    } encodes[] = {
        {false, false, false, false, {0.5f, 0.5f, 0.5f, 0.0f}},
        {true, false, false, false, {0.5f, -0.5f, 0.5f, 0.0f}},
        {false, false, true, false, {0.5f, -0.5f, 0.5f, 0.0f}},
        {true, false, true, false, {0.5f, 0.5f, 0.5f, 0.0f}},
        {false, true, false, true, {-0.5f, 0.5f, -0.5f, 0.0f}},
    };
    for (const auto& e : encodes) {
        float scale[4], bias[4];
        getScaleBiasEncode(scale, bias, e.a, e.b, e.c, e.d);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(scale[i], e.scale[i]) << i;
            // The bias is checked against the scale table on purpose: encoding gives both the same
            // values, signs included.
            EXPECT_EQ(bias[i], e.scale[i]) << i;
        }
    }
    float scale[4], bias[4];
    getScaleBiasDecode(scale, bias, false);
    EXPECT_EQ(std::to_array(scale), (std::array<float, 4>{2, 2, 2, 0}));
    EXPECT_EQ(std::to_array(bias), (std::array<float, 4>{-1, -1, -1, 0}));
    // With flip, y is the exact negative of the plain decode. A stored 0.75 gives 0.75 * 2 - 1 =
    // 0.5 without it and 0.75 * -2 + 1 = -0.5 with it.
    getScaleBiasDecode(scale, bias, true);
    EXPECT_EQ(scale[1], -2.0f);
    EXPECT_EQ(bias[1], 1.0f);
}

TEST(SyncPoint, TheEffectAndItsSyncPointComeFromTheFactory)
{
    SmartReference<Effect> made = allocateEffectByType(effectTypeCode("SYNC"), nullptr);
    ASSERT_TRUE(made);
    EXPECT_NE(dynamic_cast<EffectSyncPoint*>(made.get()), nullptr);
    EXPECT_EQ(made->getLayerBaseName(), "Sync Point");
    // The effect claims none of the channels 0 to 23 as its own.
    for (uint32_t c = 0; c < 24; ++c)
        EXPECT_FALSE(made->relevant(c)) << c;
}

// The panel: "Isolate" and a slot per sync map (Normal, Curvature, Height, AO). A map
// disabled on the sync point shows an empty, switched-off slot and opening the panel
// files no request; switching a map off and on restores the same set and asks for a
// recomposite that brings sync points up to date; the viewport preview toggles the
// slot's set on the meshes.
TEST_F(SyncPointTree, ThePanelSlotsFollowTheSyncPointsMaps)
{
    SyncPoint* sync = addSync(project.getRootLayer());
    ASSERT_NE(sync, nullptr);
    auto* effect = dynamic_cast<EffectSyncPoint*>(sync->layer->effect.get());
    ASSERT_NE(effect, nullptr);
    // A local reference to the normal set is kept so that its identity can be compared after the
    // map has been switched off and on.
    const SmartReference<TextureResourceSet> normals = TextureResourceSet::create();
    sync->syncMaps[INPUT_NORMAL] = normals;
    sync->syncMaps[INPUT_CURVATURE] = TextureResourceSet::create();
    for (uint32_t id : EffectSyncPoint::kPanelMaps)
        sync->enabled[id] = true;
    // Curvature has a set but is disabled, so an empty slot can only come from the flag and not
    // from a missing set.
    sync->enabled[INPUT_CURVATURE] = false;
    // Emptied so that a request found later can only come from the steps after this point.
    LayerProject::clearRecompositePile();

    SmartReference<AutoWindow> panel(new AutoWindow());
    effect->placeGUI(panel.get(), 0xFFFFFFu);
    std::vector<SyncMapBox*> boxes;
    CheckBox* isolate = nullptr;
    // The controls sit two levels down: the panel holds drawers, and each drawer's contained
    // window holds the slots and the check box. The boxes are gathered in panel order, which the
    // indices below rely on.
    for (size_t i = 0; i < panel->getElementCount(); ++i)
        if (auto* drawer = dynamic_cast<Drawer*>(panel->getElement(i).get()))
            if (auto* window = dynamic_cast<AutoWindow*>(drawer->getContainedWindow()))
                for (size_t j = 0; j < window->getElementCount(); ++j) {
                    if (auto* box = dynamic_cast<SyncMapBox*>(window->getElement(j).get()))
                        boxes.push_back(box);
                    else if (auto* check = dynamic_cast<CheckBox*>(window->getElement(j).get()))
                        isolate = check;
                }
    // Must stop the test on failure, because boxes[0], boxes[1] and isolate are used from here on.
    ASSERT_EQ(boxes.size(), 4u);
    ASSERT_NE(isolate, nullptr);
    EXPECT_STREQ(boxes[0]->getText(), "Normal");
    EXPECT_STREQ(boxes[1]->getText(), "Curvature");
    EXPECT_FALSE(boxes[1]->getEnabledState());
    EXPECT_FALSE(effect->mapRefs[INPUT_CURVATURE]) << "a disabled map shows an empty slot";
    EXPECT_EQ(LayerProject::findRequest(&project), nullptr) << "opening the panel asks for nothing";

    // Setting the state and calling onToggle by hand plays the part of a click. Both calls pass
    // true while the results differ, so the handler goes by the box's state and not by the
    // argument.
    boxes[0]->setEnabledState(false);
    boxes[0]->onToggle(true);
    EXPECT_FALSE(sync->enabled[INPUT_NORMAL]);
    EXPECT_FALSE(effect->mapRefs[INPUT_NORMAL]);
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->flags & LayerProject::RequestSyncRecompute);
    EXPECT_TRUE(request->flags & LayerProject::RequestFull);
    boxes[0]->setEnabledState(true);
    boxes[0]->onToggle(true);
    EXPECT_TRUE(sync->enabled[INPUT_NORMAL]);
    // Switching off emptied the slot's reference only. The sync point kept its set in syncMaps, so
    // switching on again can show it before any recompute.
    EXPECT_EQ(effect->mapRefs[INPUT_NORMAL].get(), normals.get()) << "the same set comes back";
    LayerProject::clearRecompositePile();

    // The viewport preview shows the slot's set on the project's meshes; again, it
    // takes the preview down.
    ASSERT_TRUE(boxes[0]->onPreviewInViewport);
    boxes[0]->onPreviewInViewport(); // no guide: nothing happens
    SmartReference<VPGuideTextureSetPreview> guide(new VPGuideTextureSetPreview());
    // The guide list is static, so the preview callback can find the guide without being handed
    // it. The list is cleared at the end so that no guide stays behind for other tests.
    VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));
    boxes[0]->onPreviewInViewport();
    EXPECT_EQ(guide->getPreviewedTextures(), normals.get());
    boxes[0]->onPreviewInViewport();
    EXPECT_EQ(guide->getPreviewedTextures(), nullptr);
    VPGuide::sceneGuides().clear();
}

// The settings window edits the selected project's options; "Reset Defaults" brings all
// seven back and asks for the recomposite; without a project it has no rows.
TEST_F(SyncPointTree, TheSettingsWindowResetsSevenOptions)
{
    SyncPointSettingsWindow window;
    // The selection is a static shared by all projects, so it is saved here and put back at the
    // end, before the fixture's project is destroyed.
    LayerProject* before = LayerProject::selected;
    LayerProject::selected = nullptr;
    // The window starts without a project, so with nothing selected syncUI sees no change and
    // builds no rows.
    window.syncUI();
    EXPECT_EQ(window.getProject(), nullptr);
    EXPECT_EQ(window.getElementCount(), 0u);

    LayerProject::selected = &project;
    window.syncUI();
    EXPECT_EQ(window.getProject(), &project);
    // The three drawers alone would give three elements; more than three means that what follows
    // them, such as the reset button, was added too.
    EXPECT_GT(window.getElementCount(), 3u);
    // The reference stays valid across the reset, because resetDefaults assigns into the project's
    // existing options object.
    SyncPointOptions& o = project.syncPointOptions;
    o = {0.5f, 1.5f, 0.25f, 1.75f, 2.0f, 0.75f, 2u};
    // Drops earlier requests, so the one found below was filed by resetDefaults.
    LayerProject::clearRecompositePile();
    window.resetDefaults();
    const SyncPointOptions d;
    EXPECT_EQ(std::tie(o.curvatureContrast, o.curvatureScale, o.heightContrast, o.heightScale, o.occlusionContrast,
                       o.occlusionScale, o.occlusionQuality),
              std::tie(d.curvatureContrast, d.curvatureScale, d.heightContrast, d.heightScale, d.occlusionContrast,
                       d.occlusionScale, d.occlusionQuality));
    const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->flags & LayerProject::RequestInputMaps);
    LayerProject::clearRecompositePile();
    LayerProject::selected = before;
}

}  // namespace
}  // namespace qorv
