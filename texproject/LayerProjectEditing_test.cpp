// The project's selection, active channel and integrity check, and the tree edits of the
// layer window and the menus with the undo steps they name.
#include "texproject/LayerProject.h"

#include "app/WindowSystem.h"
#include "core/Log.h"
#include "material/Material.h"
#include "scene/History.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::RecordingEffect;
using testing::ScopedRecordingEffects;

constexpr uint32_t kEditPaint = kEffectTypePaint;
constexpr uint32_t kEditFill = kEffectTypeFill;
constexpr uint32_t kEditRefused = 0x3f3f3f3f;

std::string editLogSince(size_t mark)
{
    std::string log;
    Log::getBuffer(log, false);
    return mark < log.size() ? log.substr(mark) : std::string();
}

size_t editLogMark() { return editLogSince(0).size(); }

std::vector<std::string> namesOf(const std::vector<SmartReference<Layer>>& layers)
{
    std::vector<std::string> names;
    for (const SmartReference<Layer>& l : layers)
        names.push_back(l->name);
    return names;
}

RecordingEffect* recording(const SmartReference<LayerEffect>& e) { return static_cast<RecordingEffect*>(e.get()); }

class ProjectEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        History::getAndClearHint();
        project.channels = ChannelBitmask(0x6u);
        project.getRootLayer()->channels = project.channels;
    }
    void TearDown() override { History::getAndClearHint(); }

    // A layer of the kind at the top of the root, named.
    Layer* top(const char* name, uint32_t type = kEditFill)
    {
        Layer* layer = project.addChild(project.getRootLayer(), type, false);
        layer->name = name;
        History::getAndClearHint();
        return layer;
    }
    void selectOnly(Layer* layer)
    {
        project.clearSelection();
        project.select(layer);
    }

    ScopedRecordingEffects effects{true, kEditRefused};
    LayerProject project;
};

TEST_F(ProjectEditing, SelectionKeepsEachLayerOnceAndFollowsTheWalkWhenSorted)
{
    Layer* a = top("A");
    Layer* b = top("B");
    project.clearSelection();
    project.checkAndClearDirtyUI();
    EXPECT_TRUE(project.select(a));
    EXPECT_FALSE(project.select(a));
    EXPECT_TRUE(project.select(b));
    EXPECT_TRUE(project.checkAndClearDirtyUI());
    EXPECT_EQ(namesOf(project.getSelectedLayers()), (std::vector<std::string>{"A", "B"}));
    project.sortSelection();
    EXPECT_EQ(namesOf(project.getSelectedLayers()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(project.getActiveLayer(), b);
    EXPECT_TRUE(project.deselect(b));
    EXPECT_EQ(namesOf(project.getSelectedLayers()), (std::vector<std::string>{"A"}));
    project.clearSelection();
    EXPECT_EQ(project.getActiveLayer(), nullptr);
    EXPECT_EQ(project.getActiveEffect(), nullptr);
    EXPECT_EQ(project.getActiveBlendMode(), 17u);
}

TEST_F(ProjectEditing, ActiveChannelOfMasksAndBlendModesReadAndWritten)
{
    Layer* paint = top("P", kEditPaint);
    project.addChild(paint, kEditFill, true);  // a mask: the paint layer edits it
    selectOnly(paint);
    ASSERT_TRUE(paint->maskMode);
    EXPECT_EQ(project.getActiveChannel(), 2);
    EXPECT_EQ(project.getActiveChannelOrMask(), 0);
    EXPECT_EQ(project.getActiveEffect(), paint->maskEffect.get());
    paint->blend[0] = 3;
    paint->blend[2] = 5;
    EXPECT_EQ(project.getActiveBlendMode(), 3u);
    project.setActiveBlendMode(7);
    EXPECT_EQ(paint->blend[2], 7u);
    EXPECT_EQ(paint->blend[0], 3u);

    // A layer inside the mask stack works on the mask channel alone.
    selectOnly(paint->maskChildren[0].get());
    EXPECT_EQ(project.getActiveChannel(), 0);
    EXPECT_EQ(project.getActiveChannelOrMask(), 0);

    // Channel 0 is never made active, yet the panel refreshes; another channel renders
    // the root's thumbnail of it.
    project.checkAndClearDirtyUI();
    project.getFinalCompositor()->calls.clear();
    project.setActiveChannel(0);
    EXPECT_EQ(project.activeChannel, 2);
    EXPECT_TRUE(project.checkAndClearDirtyUI());
    EXPECT_TRUE(project.getFinalCompositor()->calls.empty());
    project.setActiveChannel(1);
    EXPECT_EQ(project.activeChannel, 1);
    ASSERT_EQ(project.getFinalCompositor()->calls.size(), 1u);
    EXPECT_EQ(project.getFinalCompositor()->calls[0],
              "renderThumb layer=" + std::to_string(project.getRootLayer()->uid) + " channel=1 flags=0x0");
}

TEST_F(ProjectEditing, IntegrityCheckReportsAndRepairs)
{
    EXPECT_TRUE(project.checkIntegrity(false));  // only the root

    Layer* a = top("A");
    Layer* b = top("B");
    Layer* mask = project.addChild(a, kEditFill, true);
    mask->channels = ChannelBitmask(0x6u);
    b->uid = a->uid;
    recording(b->effect)->effectUid = recording(a->effect)->effectUid;

    size_t mark = editLogMark();
    EXPECT_TRUE(project.checkIntegrity(false));
    const std::string reported = editLogSince(mark);
    EXPECT_NE(reported.find("Layer UID conflict!  Layer A has same ID as B"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Effect \"A Color Effect\" has same ID as \"B Color Effect\""), std::string::npos)
        << reported;
    EXPECT_EQ(mask->channels.word(), 0x6u);  // reported, not repaired

    // An effect may carry its own layer's id: layer and effect ids never conflict.
    Layer* c = top("C");
    recording(c->maskEffect = c->effect->clone())->effectUid = c->uid;
    recording(c->effect)->effectUid = c->uid + 0x1000000;
    mark = editLogMark();
    project.checkIntegrity(false);
    EXPECT_EQ(editLogSince(mark).find("C Mask Effect"), std::string::npos) << editLogSince(mark);
    EXPECT_EQ(editLogSince(mark).find("C Color Effect"), std::string::npos) << editLogSince(mark);
    c->maskEffect = nullptr;

    EXPECT_TRUE(project.checkIntegrity(true));
    EXPECT_NE(a->uid, b->uid);
    EXPECT_NE(recording(a->effect)->effectUid, recording(b->effect)->effectUid);
    EXPECT_EQ(mask->channels.word(), 1u);
    mark = editLogMark();
    EXPECT_TRUE(project.checkIntegrity(true));
    EXPECT_EQ(editLogSince(mark), "");

    // A selected layer outside the tree fails before the walk.
    project.name = "Proj";
    SmartReference<Layer> stray(new Layer());
    stray->name = "Stray";
    project.select(stray.get());
    mark = editLogMark();
    EXPECT_FALSE(project.checkIntegrity(true));
    EXPECT_NE(editLogSince(mark).find("Project Proj has an invalid layer (Stray) selected"), std::string::npos);
}

TEST_F(ProjectEditing, AddingLayersNamesTheStepAndSelectsTheResult)
{
    // The reference layer edits its mask after a mask child and its colour after a colour child.
    Layer* a = top("A");
    Layer* mask = project.addChild(a, kEditPaint, true);
    EXPECT_EQ(History::getAndClearHint(), "Add Layer");
    ASSERT_NE(mask, nullptr);
    EXPECT_TRUE(a->maskMode);
    EXPECT_TRUE(mask->isMaskChild());
    EXPECT_EQ(mask->name, "Paint Layer");
    EXPECT_EQ(namesOf(project.getSelectedLayers()), (std::vector<std::string>{"Paint Layer"}));
    Layer* child = project.addChild(a, kEditFill, false);
    EXPECT_FALSE(a->maskMode);
    EXPECT_EQ(child->parent, a);

    // A kind the effects cannot make adds nothing and keeps the selection.
    History::getAndClearHint();
    EXPECT_EQ(project.addChild(a, kEditRefused, false), nullptr);
    EXPECT_EQ(project.getActiveLayer(), child);
    EXPECT_EQ(project.addChild(nullptr, kEditFill, false), nullptr);

    // Content layers from the menu: forced names, placed after the active layer, unique.
    selectOnly(a);
    History::setUndoHint("Earlier");
    std::vector<uint32_t> tools;
    LayerProject::toolRequested = [&tools](uint32_t t) { tools.push_back(t); };
    Layer* paint = project.guiAddContentLayer(kEditPaint);
    LayerProject::toolRequested = nullptr;
    EXPECT_EQ(History::getAndClearHint(), "Add Paint Layer");
    EXPECT_EQ(tools, (std::vector<uint32_t>{0x4c504e54u}));
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->getPrevSibling(), a);
    Layer* fill = project.guiAddContentLayer(kEditFill);
    EXPECT_EQ(History::getAndClearHint(), "Add Fill Layer");
    EXPECT_EQ(fill->name, "Fill Layer 2");  // the fill under A is "Fill Layer"
    EXPECT_EQ(project.getActiveLayer(), fill);

    // A layer added from the window or a menu changes the stack: the whole stack
    // composites again (nothing else would ask, no layer's content changed).
    for (const bool asMask : {false, true}) {
        LayerProject::clearRecompositePile();
        Layer* made = asMask ? project.guiAddChild(kEditFill, true) : project.guiAddContentLayer(kEditFill);
        ASSERT_NE(made, nullptr) << asMask;
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(&project);
        EXPECT_TRUE(request && (request->flags & LayerProject::RequestFull)) << asMask;
    }
    LayerProject::clearRecompositePile();
}

TEST_F(ProjectEditing, FillLayersOfMaterialsNotLinkedHere)
{
    SmartReference<Material> wood(new Material());
    wood->name = "Wood";
    SmartReference<Material> own(new Material());
    own->name = "Body";
    project.linkedMaterials = {own.get()};
    project.linkedMaterialNames = {"Stored"};
    SmartReference<Material> stored(new Material());
    stored->name = "Stored";

    EXPECT_EQ(project.guiAddFillLayer(nullptr), nullptr);
    EXPECT_EQ(project.guiAddFillLayer(own.get()), nullptr);
    EXPECT_EQ(project.guiAddFillLayer(stored.get()), nullptr);
    EXPECT_EQ(History::getAndClearHint(), "");  // no step for what was refused
    Layer* fill = project.guiAddFillLayer(wood.get());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(History::getAndClearHint(), "Add Fill Layer: Wood");
    EXPECT_EQ(fill->name, "Wood");
    EXPECT_EQ(recording(fill->effect)->material, wood.get());
    EXPECT_EQ(project.getActiveLayer(), fill);
}

// A decal layer from a brush takes the brush's preset; one whose preset cannot be read
// is still added, with a warning naming the file.
TEST_F(ProjectEditing, DecalLayersFromABrushTakeItsPreset)
{
    struct Case {
        const char* path;
        bool warned;
    };
    const Case cases[] = {{"/brushes/leaf.json", false}, {"/brushes/broken.json", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t mark = editLogMark();
        Layer* decal = project.guiAddDecalLayer(c.path);
        ASSERT_NE(decal, nullptr);
        ASSERT_TRUE(decal->effect);
        EXPECT_EQ(decal->effect->getType(), kEffectTypeDecal);
        EXPECT_EQ(recording(decal->effect)->brushPaths, (std::vector<std::string>{c.path}));
        EXPECT_EQ(project.getActiveLayer(), decal);
        EXPECT_EQ(editLogSince(mark).find(c.path) != std::string::npos, c.warned);
        History::getAndClearHint();
    }
}

TEST_F(ProjectEditing, GroupsPassThroughUntilRasterized)
{
    Layer* a = top("A");
    Layer* b = top("B");
    Layer* c = top("C");
    project.clearSelection();
    project.select(c);
    project.select(a);
    Layer* group = project.guiAddGroup(true, false);
    EXPECT_EQ(History::getAndClearHint(), "Add Layer Group");
    ASSERT_NE(group, nullptr);
    // The grouped layers keep their order in the tree, whatever order they were selected in.
    ASSERT_EQ(group->colorChildren.size(), 2u);
    EXPECT_EQ(group->colorChildren[0].get(), a);
    EXPECT_EQ(group->colorChildren[1].get(), c);
    EXPECT_TRUE(group->groupExpanded);
    EXPECT_EQ(group->getPrevSibling(), b);
    for (int32_t ch = 0; ch < kChannelCount; ++ch)
        EXPECT_EQ(group->blend[ch], uint32_t(Layer::kBlendPassThru)) << ch;

    project.getFinalCompositor()->calls.clear();
    EXPECT_EQ(project.rasterizeToPaintLayer(group, {true, false, false}), group);
    EXPECT_EQ(History::getAndClearHint(), "Rasterize Layer");
    EXPECT_EQ(group->getType(), kEditPaint);
    EXPECT_TRUE(group->colorChildren.empty());
    EXPECT_EQ(group->blend[1], 0u);
    EXPECT_EQ(group->blend[2], 0u);
    EXPECT_EQ(group->blend[3], uint32_t(Layer::kBlendPassThru));  // a channel the project lacks
    EXPECT_EQ(project.getFinalCompositor()->calls,
              (std::vector<std::string>{
                  "renderLayer tiles=0 channel=1 layer=" + std::to_string(group->uid) + " flags=0x1",
                  "renderLayer tiles=0 channel=2 layer=" + std::to_string(group->uid) + " flags=0x1"}));
    EXPECT_TRUE(project.checkIntegrity(true));
}

// Records the cursor shown while each channel is rendered.
class CursorWatchingCompositor : public Compositor {
public:
    using Compositor::Compositor;
    using Compositor::renderLayer;
    bool renderLayer(const std::vector<PaintingTile>&, const TextureResourceSet*, SmartReference<TextureResourceSet>&,
                     Layer&, uint32_t, const Config&) override
    {
        cursors.push_back(WindowSystem::getMouseCursor());
        return false;
    }
    static inline std::vector<WindowSystem::MouseCursor> cursors;
};

TEST_F(ProjectEditing, RasterizingShowsTheBusyCursorWhileItRenders)
{
    Compositor::setFactory([](LayerProject* p, uint32_t type) {
        return SmartReference<Compositor>(new CursorWatchingCompositor(p, type));
    });
    LayerProject watched;
    Compositor::setFactory(nullptr);
    watched.channels = ChannelBitmask(0x6u);
    watched.getRootLayer()->channels = watched.channels;
    Layer* layer = watched.addChild(watched.getRootLayer(), kEditFill, false);
    ASSERT_NE(layer, nullptr);
    const WindowSystem::MouseCursor before = WindowSystem::getMouseCursor();
    CursorWatchingCompositor::cursors.clear();
    EXPECT_EQ(watched.rasterizeToPaintLayer(layer, {}), layer);
    EXPECT_EQ(CursorWatchingCompositor::cursors, (std::vector<WindowSystem::MouseCursor>{9, 9}));
    EXPECT_EQ(WindowSystem::getMouseCursor(), before) << "put back after";
    // Nothing to do: no cursor pushed and none left behind.
    EXPECT_EQ(watched.rasterizeToPaintLayer(layer, {false, false, true}), nullptr);
    EXPECT_EQ(WindowSystem::getMouseCursor(), before);
}

TEST_F(ProjectEditing, MaskKindsTable)
{
    struct MaskKindCase {
        LayerProject::MaskDefault kind;
        uint32_t madeType;  // 0: no layer returned
        const char* undo;
        float base;
        float fill;  // -1: no fill colour set
    };
    const MaskKindCase cases[] = {
        {LayerProject::kMaskPaintWhite, kEditPaint, "Add Mask (Paint)", 1, -1},
        {LayerProject::kMaskPaintBlack, kEditPaint, "Add Mask (Paint)", 0, -1},
        {LayerProject::kMaskColorWhite, 0, "Add Mask (Color)", 1, -1},
        {LayerProject::kMaskColorBlack, 0, "Add Mask (Color)", 0, -1},
        {LayerProject::kMaskFillWhite, kEditFill, "Add Mask (Fill)", 1, 1},
        {LayerProject::kMaskFillBlack, kEditFill, "Add Mask (Fill)", 0, 0},
    };
    EXPECT_EQ(project.guiAddMaskChild(LayerProject::kMaskPaintWhite), nullptr);  // no active layer
    EXPECT_EQ(History::getAndClearHint(), "");
    for (const MaskKindCase& c : cases) {
        SCOPED_TRACE(c.undo);
        Layer* target = top("T");
        selectOnly(target);
        Layer* made = project.guiAddMaskChild(c.kind);
        EXPECT_EQ(History::getAndClearHint(), c.undo);
        EXPECT_EQ(made ? made->getType() : 0u, c.madeType);
        EXPECT_TRUE(target->maskMode);
        ASSERT_TRUE(target->maskEffect);
        EXPECT_EQ(recording(target->maskEffect)->color0.x, c.base);
        if (made) {
            EXPECT_EQ(made->parent, target);
            EXPECT_TRUE(made->isMaskChild());
            EXPECT_EQ(recording(made->effect)->color0.x, c.fill);
        }
        EXPECT_TRUE(project.checkIntegrity(true));
    }
}

TEST_F(ProjectEditing, DeletingLayersAndMasks)
{
    // A layer whose mask is under edit loses only the mask.
    Layer* a = top("A");
    project.addChild(a, kEditPaint, true);
    History::getAndClearHint();
    project.guiRemoveLayer(a);
    EXPECT_EQ(History::getAndClearHint(), "Delete Mask");
    EXPECT_EQ(a->parent, project.getRootLayer());
    EXPECT_FALSE(a->maskMode);
    EXPECT_TRUE(a->maskChildren.empty());
    EXPECT_FALSE(a->maskEffect);

    // Deleting one selected layer in mask mode keeps it selected.
    project.addChild(a, kEditPaint, true);
    selectOnly(a);
    History::getAndClearHint();
    project.guiDeleteSelection();
    EXPECT_EQ(History::getAndClearHint(), "Delete Mask");
    EXPECT_EQ(project.getActiveLayer(), a);

    // Two layers go whole, one of them in mask mode; the neighbour left is selected.
    Layer* b = top("B");
    Layer* c = top("C");
    project.addChild(b, kEditPaint, true);
    project.clearSelection();
    project.select(b);
    project.select(c);
    History::getAndClearHint();
    project.guiDeleteSelection();
    EXPECT_EQ(History::getAndClearHint(), "Delete Layer (B)");
    EXPECT_EQ(namesOf(project.getRootLayer()->colorChildren), (std::vector<std::string>{"A"}));
    EXPECT_EQ(project.getActiveLayer(), a);
    EXPECT_TRUE(project.checkIntegrity(true));

    // Removing a group leaves nothing of it selected.
    Layer* g = top("G", 0);
    Layer* inner = project.addChild(g, kEditFill, false);
    selectOnly(inner);
    project.guiRemoveLayer(g);
    EXPECT_TRUE(project.getSelectedLayers().empty());
    EXPECT_TRUE(project.checkIntegrity(true));
}

// Whoever paints into a layer hears of its removal while it is still in the tree, for a
// layer and for a mask under edit alike.
TEST_F(ProjectEditing, ALayerIsAnnouncedBeforeItLeavesTheTree)
{
    Layer* a = top("A");
    Layer* b = top("B");
    project.addChild(b, kEditPaint, true);
    ASSERT_TRUE(b->maskMode);
    std::vector<std::pair<const Layer*, bool>> heard;  // the layer, and whether it was still placed
    LayerProject::layerRemoving = [&heard](const Layer& l) { heard.emplace_back(&l, l.parent != nullptr); };
    project.guiRemoveLayer(a);
    project.guiRemoveLayer(b);  // its mask goes, the layer stays
    project.guiRemoveLayer(nullptr);
    LayerProject::layerRemoving = nullptr;
    using Heard = std::vector<std::pair<const Layer*, bool>>;
    EXPECT_EQ(heard, (Heard{{a, true}, {b, true}}));
    EXPECT_FALSE(b->maskMode);
}

TEST_F(ProjectEditing, UngroupingAGroupWhoseMaskIsUnderEditRemovesTheGroup)
{
    Layer* g = top("G", 0);
    project.addChild(g, kEditFill, false)->name = "In";
    project.addChild(g, kEditPaint, true);
    ASSERT_TRUE(g->maskMode);
    selectOnly(g);
    project.guiUngroup();
    EXPECT_EQ(namesOf(project.getRootLayer()->colorChildren), (std::vector<std::string>{"In"}));
    EXPECT_EQ(g->parent, nullptr);
    EXPECT_TRUE(project.checkIntegrity(true));
}

TEST_F(ProjectEditing, CarveGroupsTakeMasksThroughAHiddenParent)
{
    Layer* a = top("A");
    Layer* b = top("B");
    selectOnly(a);
    Layer* carve = project.guiAddCarveGroup(true);
    EXPECT_EQ(History::getAndClearHint(), "Add Carve Group");
    ASSERT_NE(carve, nullptr);
    EXPECT_TRUE(carve->isCarveGroup());
    EXPECT_EQ(carve->name, "Carve Group");
    EXPECT_EQ(a->parent, carve);

    // Another selected layer under another parent does not move the carve group away
    // from its hidden parent.
    Layer* other = project.addChild(b, kEditFill, false);
    project.clearSelection();
    project.select(carve);
    project.select(other);
    History::getAndClearHint();
    Layer* mask = project.guiAddMaskChild(LayerProject::kMaskFillWhite);
    EXPECT_EQ(History::getAndClearHint(), "Add Mask (Fill)");
    Layer* hidden = carve->parent;
    ASSERT_NE(hidden, project.getRootLayer());
    EXPECT_EQ(hidden->name, "HiddenCarveParentGroup");
    EXPECT_EQ(project.getRootLayer()->name, "Root");
    EXPECT_TRUE(carve->hasCarveGroupRegularMask());
    EXPECT_TRUE(hidden->maskMode);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->parent, hidden);
    EXPECT_TRUE(project.checkIntegrity(true));

    // Back to a plain group: its layers stay in it and the mask is its own again.
    project.guiConvertGroup(carve);
    EXPECT_EQ(History::getAndClearHint(), "Convert to Group");
    EXPECT_FALSE(carve->isCarveGroup());
    EXPECT_EQ(carve->parent, project.getRootLayer());
    EXPECT_EQ(a->parent, carve);
    ASSERT_EQ(carve->maskChildren.size(), 1u);
    EXPECT_EQ(carve->maskChildren[0].get(), mask);
    EXPECT_EQ(hidden->parent, nullptr);
    EXPECT_TRUE(project.checkIntegrity(true));

    // And a carve group again: the mask moves to a new hidden parent.
    selectOnly(carve);
    project.guiConvertGroup(carve);
    EXPECT_EQ(History::getAndClearHint(), "Convert to Carve Group");
    EXPECT_TRUE(carve->hasCarveGroupRegularMask());
    EXPECT_EQ(carve->parent->name, "HiddenCarveParentGroup");
    EXPECT_EQ(mask->parent, carve->parent);
    EXPECT_EQ(a->parent, carve);
    EXPECT_TRUE(project.checkIntegrity(true));
}

TEST_F(ProjectEditing, DuplicatesGetFreshIdsAndNamesNextToTheirSources)
{
    Layer* a = top("A");
    project.addChild(a, kEditPaint, true);
    selectOnly(a);
    History::getAndClearHint();
    project.guiDuplicateSelection();
    EXPECT_EQ(History::getAndClearHint(), "Duplicate Layer");
    Layer* copy = project.getActiveLayer();
    ASSERT_NE(copy, a);
    EXPECT_EQ(copy->name, "A 2");
    EXPECT_EQ(copy->getPrevSibling(), a);
    EXPECT_NE(recording(copy->effect)->effectUid, recording(a->effect)->effectUid);
    EXPECT_NE(copy->maskChildren[0]->uid, a->maskChildren[0]->uid);
    const size_t mark = editLogMark();
    EXPECT_TRUE(project.checkIntegrity(true));
    EXPECT_EQ(editLogSince(mark), "");
}

TEST_F(ProjectEditing, RootHashesFollowWhatEachChannelDependsOn)
{
    Layer* fill = top("F");
    const auto rootHash = [this](uint32_t channel) {
        Layer::HashOptions o;
        o.channel = channel;
        return project.getRootHash(o);
    };
    struct RootHashCase {
        const char* what;
        std::function<void()> change;
        bool mask, albedo;
    };
    const RootHashCase cases[] = {
        {"padding", [this] { project.options.uvpad = 8; }, false, true},
        {"size", [this] { project.options.width = 2048; }, true, true},
        {"the fill's albedo opacity", [fill] { fill->opacity[2] = 0.5f; }, false, true},
        // Colour channels leave masks to the mask hierarchy's hash unless asked for them.
        {"a mask on the fill", [this, fill] { project.addChild(fill, kEditPaint, true); }, true, false},
    };
    for (const RootHashCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t mask = rootHash(0), albedo = rootHash(2);
        c.change();
        EXPECT_EQ(rootHash(0) != mask, c.mask);
        EXPECT_EQ(rootHash(2) != albedo, c.albedo);
    }
}

}  // namespace
}  // namespace qorv
