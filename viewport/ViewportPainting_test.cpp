// The 3D viewport's texture displays: a texture project's channel or a baked map shown
// in place of the render pass, the steps through them, their caption and list, the
// project selection's effect on them, what they make the frame update do, and the
// hotkey editor following the list's hotkeys.
#include "viewport/ViewportScene.h"

#include "app/UserKeys.h"
#include "bake/BakerSceneObjects.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "image/texture/TextureResourceSet.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/VPGuides.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/UserKeysEditor.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "viewport/ViewportTestSupport.h"

#include <string>
#include <vector>

namespace qorv {
namespace {

// No painting display at all. It is a different value from -1, which shows the current map, and
// from 0, which shows the mask.
constexpr int32_t kNone = ViewportScene::kNoChannel;
// Channel indices, used as bit positions in project.channels. Metalness stays out of the fixture's
// project, so asking for it exercises the fallback to the current map (-1).
constexpr int32_t kNormal = 1, kAlbedo = 2, kRoughness = 5, kMetalness = 6;

// Renders nothing; lets update() run without a device.
class NullRenderer : public SceneRenderer {
public:
    // The kind must match the slot SetUp installs it in: a renderer that reports another kind than
    // the one chosen would be replaced at the next update.
    Type getType() const override { return Raster; }
    void update(const Scene& scene, const SceneRenderOptions& o) override { onUpdate(scene, o, false); }
};

// Sets up a viewport over a raster creator that needs no device, and a project that stays
// unselected until a test points LayerProject::selected at it. The selection, the guide list, the
// hotkeys and the creators are static, so TearDown has to undo them or they reach the next test.
class ViewportPaintingTest : public test::ViewportFixture {
protected:
    void beforeEditor() override
    {
        test::ViewportFixture::beforeEditor();
        UserKeysEditor::registerWithEditor();
    }
    void SetUp() override
    {
        // Building the viewport below fills its mode list, which also registers the render pass
        // hotkeys; the table starts empty so that leftovers cannot mix in.
        UserKeys::clear();
        test::ViewportFixture::SetUp();
        oldRaster = SceneRenderer::setCreator(SceneRenderer::Raster, [](const SceneRendererDesc&) {
            return static_cast<SceneRenderer*>(new NullRenderer());
        });
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
        // Albedo, Roughness and Normal, in display order Albedo, Roughness, Normal.
        project.channels = ChannelBitmask((1u << kAlbedo) | (1u << kRoughness) | (1u << kNormal));
        // A separate set per channel lets the tests tell by pointer which channel is shown.
        for (int32_t c : {kAlbedo, kRoughness, kNormal})
            project.setChannelSet(c, TextureResourceSet::create());
        project.meshObjectIds = {11, 12};
    }
    void TearDown() override
    {
        // The selection points at a member of this fixture and must not outlive it.
        LayerProject::selected = nullptr;
        VPGuide::sceneGuides().clear();
        // The viewport goes while the base fixture still stands, because its destructor may detach
        // a virtual camera from the scene.
        view = nullptr;
        SceneRenderer::setCreator(SceneRenderer::Raster, oldRaster);
        test::ViewportFixture::TearDown();
        UserKeys::clear();
    }

    // Exactly one of render pass, painting display and baked-map display.
    void expectOneDisplay() const
    {
        const bool pass = view->getPaintingDisplayChannel() == kNone && view->getBakerPreviewMap().empty();
        const bool painting = view->getPaintingDisplayChannel() != kNone;
        const bool baking = view->getPaintingDisplayChannel() == kNone && !view->getBakerPreviewMap().empty();
        EXPECT_EQ(int(pass) + int(painting) + int(baking), 1);
        // A channel together with a map name counts as painting above, so this is the check that
        // rejects the pair.
        EXPECT_TRUE(painting ? view->getBakerPreviewMap().empty() : true);
    }
    std::string caption() const { return view->getViewModeList()->getText(); }
    // The returned pointer is borrowed: the local reference ends here and the scene's keeps the
    // baker alive.
    BakerSceneObject* addBaker(std::vector<BakerSceneObject::Map> maps)
    {
        SmartReference<BakerSceneObject> baker(new BakerSceneObject(editor->getScene()));
        baker->maps = std::move(maps);
        editor->getScene()->addObject(SmartReference<SceneObject>(baker.get()));
        return baker.get();
    }
    static BakerSceneObject::Map map(const char* name, bool enabled = true, bool exported = true)
    {
        BakerSceneObject::Map m;
        m.name = name;
        m.enabled = enabled;
        m.exported = exported;
        return m;
    }
    // Hands the report straight to the viewport instead of queueing it, so a test decides whether
    // a frame update runs before or after it. This does not change LayerProject::selected; the
    // caller sets that first. A null requester reports a deselection.
    static void post(ViewportScene& v, LayerProject* requester, bool selection, bool channels)
    {
        SmartReference<EventLayerProjectRequest> event(new EventLayerProjectRequest(requester));
        event->flags[LayerProject::kRequestSelectionChanged] = selection;
        event->flags[LayerProject::kRequestChannels] = channels;
        v.handleEvent(event.get());
    }
    // Captions of the items of a submenu (separators as "-").
    std::vector<std::string> submenu(const char* name, std::vector<bool>* checked = nullptr) const
    {
        std::vector<std::string> out;
        const Menu* menu = view->getViewModeList()->getMenu().get();
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const Menu::MenuItem* item = menu->getItem(int(i));
            if (!item->submenu || item->caption != name)
                continue;
            for (unsigned j = 0; j < item->submenu->getItemCount(); ++j) {
                const Menu::MenuItem* sub = item->submenu->getItem(int(j));
                out.push_back(sub->caption.empty() ? "-" : sub->caption);
                // Appended without clearing, so a caller that reuses its vector has to clear it
                // first.
                if (checked)
                    checked->push_back(sub->checked);
            }
        }
        return out;
    }

    LayerProject project;
    SmartReference<ViewportScene> view;
    SceneRenderer::Creator oldRaster = nullptr;
};

TEST_F(ViewportPaintingTest, DisplaysReplaceEachOtherAndARenderPassEndsThem)
{
    LayerProject::selected = &project;
    enum Op { Paint, Bake, Pass };
    struct Step {
        const char* what;
        Op op;
        int32_t value;     // channel or pass
        const char* name;  // baked map
        int32_t channel;   // expected painting display channel
        const char* shown; // expected baker preview map
    } steps[] = {
        {"a channel of the project", Paint, kRoughness, "", kRoughness, ""},
        {"a channel it lacks is its current map", Paint, kMetalness, "", -1, ""},
        {"the mask is always offered", Paint, 0, "", 0, ""},
        {"the current map", Paint, -1, "", -1, ""},
        {"a baked map ends the painting display", Bake, 0, "AO", kNone, "AO"},
        {"a channel ends the baked map", Paint, kAlbedo, "", kAlbedo, ""},
        {"a render pass ends the painting display", Pass, 3, "", kNone, ""},
        {"a baked map over a pass", Bake, 0, "Normal", kNone, "Normal"},
        {"a render pass ends the baked map", Pass, 0, "", kNone, ""},
    };
    // The steps share one viewport, and each begins on the display the one before it left, so
    // their order matters. The project holds channels 1, 2 and 5: asking for 6 is expected to give
    // -1, while 0 is accepted although its bit is not set.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.op) {
        case Paint: view->setViewportModeForPainting(step.value); break;
        case Bake: view->setViewportModeForBaking(step.name); break;
        case Pass: view->setViewportMode(step.value); break;
        }
        EXPECT_EQ(view->getPaintingDisplayChannel(), step.channel);
        EXPECT_EQ(view->getBakerPreviewMap(), step.shown);
        expectOneDisplay();
    }
    // The pass under a painting display is kept: it picks full or draft quality.
    view->setViewportMode(3);
    view->setViewportModeForPainting(kAlbedo);
    EXPECT_EQ(view->getViewportMode(), 3);
    // Under a painting display getViewMode reduces the kept pass to two values: pass 3 gives 1 and
    // pass 0, below, gives 0.
    EXPECT_EQ(view->getViewMode(), 1);
    view->setViewportMode(0);
    view->setViewportModeForPainting(kAlbedo);
    EXPECT_EQ(view->getViewMode(), 0);

    // Without a project there is nothing to paint.
    view->setViewportMode(2);
    LayerProject::selected = nullptr;
    view->setViewportModeForPainting(kAlbedo);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
}

TEST_F(ViewportPaintingTest, ARenderPassReleasesTheDisplayTexturesAndClearsThePreview)
{
    LayerProject::selected = &project;
    view->setViewportModeForPainting(kAlbedo);
    // animateSelf runs updatePaintingDisplay, which hands the channel's textures to the preview;
    // without it the checks below would have nothing to see released.
    view->animateSelf();
    ASSERT_TRUE(view->getTextureSetPreview()->isActive());
    ASSERT_NE(view->getDisplayTextureSet(), nullptr);
    // No frame update follows, so the release has to happen inside this call.
    view->setViewportMode(4);
    EXPECT_FALSE(view->getTextureSetPreview()->isActive());
    EXPECT_EQ(view->getDisplayTextureSet(), nullptr);
    // The key went back too: showing the channel again makes its textures again.
    view->setViewportModeForPainting(kAlbedo);
    view->animateSelf();
    EXPECT_EQ(view->getDisplayTextureSet(), project.getChannelSet(kAlbedo));
}

TEST_F(ViewportPaintingTest, CaptionNamesThePassTheChannelOrTheMap)
{
    struct Case {
        bool selected;
        int32_t paint;
        const char* bake;
        const char* caption;
    } cases[] = {
        {true, kNone, nullptr, "Wireframe"}, {true, -1, nullptr, "Current Map"},
        {true, kRoughness, nullptr, "Roughness"}, {true, 0, nullptr, "Mask"},
        {true, kMetalness, nullptr, "Current Map"}, {false, kNone, "Curvature", "Curvature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        LayerProject::selected = c.selected ? &project : nullptr;
        // Pass 4 is set anew for each case: it ends the display of the case before and supplies
        // the caption, Wireframe, when neither a channel nor a map follows.
        view->setViewportMode(4);
        if (c.paint != kNone)
            view->setViewportModeForPainting(c.paint);
        if (c.bake)
            view->setViewportModeForBaking(c.bake);
        EXPECT_EQ(caption(), c.caption);
    }
    // The last case left no project selected, and that outranks the valid channel passed in.
    EXPECT_STREQ(LayerUtil::getDisplayModeText(kAlbedo), "No Project Selected");
}

TEST_F(ViewportPaintingTest, SteppingWithAProjectWalksItsChannelsInDisplayOrder)
{
    LayerProject::selected = &project;
    // Pass 7 is not restored after the round: stepping past the last channel ends on pass 0.
    // Normal has the lowest index, 1, yet comes last, because the walk follows the display order
    // and not the bit order.
    view->setViewportMode(7);
    // Forward: pass -> current map -> Albedo, Roughness, Normal -> the pass shown under them.
    const int32_t forward[] = {-1, kAlbedo, kRoughness, kNormal, kNone};
    for (int32_t expected : forward) {
        view->setNextViewportMode();
        EXPECT_EQ(view->getPaintingDisplayChannel(), expected);
        expectOneDisplay();
    }
    EXPECT_EQ(view->getViewportMode(), 0);
    EXPECT_EQ(caption(), "Full Quality");

    // Back from Full Quality: the last channel, then each before it, then the current
    // map, then Full Quality.
    const int32_t back[] = {kNormal, kRoughness, kAlbedo, -1, kNone};
    for (int32_t expected : back) {
        view->setPreviousViewportMode();
        EXPECT_EQ(view->getPaintingDisplayChannel(), expected);
    }
    EXPECT_EQ(view->getViewportMode(), 0);
    // From another pass back is the pass cycle; with no channels Full Quality steps to
    // the last pass.
    view->setViewportMode(3);
    // Stepping forward left pass 7 for the channels, but stepping back enters them from pass 0;
    // from pass 3 it goes to 2 with the same project selected.
    view->setPreviousViewportMode();
    EXPECT_EQ(view->getViewportMode(), 2);
    // With no channels even the current map is skipped, so back from 0 wraps to 20. The wrap does
    // not land on modes 21 to 30, which the viewport treats as lit views.
    project.channels = ChannelBitmask();
    view->setViewportMode(0);
    view->setPreviousViewportMode();
    EXPECT_EQ(view->getViewportMode(), 20);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
}

TEST_F(ViewportPaintingTest, SteppingWithOneBakerSelectedWalksItsEnabledMaps)
{
    // A and B qualify, Off is disabled, NoOut is not exported, the second baker's B repeats a name
    // already listed, and C fails both conditions. That leaves the two names expected below.
    BakerSceneObject* baker = addBaker({map("A"), map("Off", false, true), map("NoOut", true, false), map("B")});
    addBaker({map("B"), map("C", false, false)});
    std::vector<std::string> names;
    view->buildBakerMapList(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));

    // Without exactly one baker selected the pass cycle runs.
    view->setViewportMode(5);
    view->setNextViewportMode();
    EXPECT_EQ(view->getViewportMode(), 6);
    EXPECT_TRUE(view->getBakerPreviewMap().empty());

    editor->selectObject(baker, false);
    view->setViewportMode(5);
    const char* forward[] = {"A", "B", ""};
    for (const char* expected : forward) {
        view->setNextViewportMode();
        EXPECT_EQ(view->getBakerPreviewMap(), expected);
        expectOneDisplay();
    }
    EXPECT_EQ(view->getViewportMode(), 0);
    view->setPreviousViewportMode();
    EXPECT_EQ(view->getBakerPreviewMap(), "B");
    EXPECT_EQ(caption(), "B");
    view->setPreviousViewportMode();
    view->setPreviousViewportMode();
    EXPECT_EQ(view->getBakerPreviewMap(), "");
    EXPECT_EQ(view->getViewportMode(), 0);

    // A shown map that is no longer listed: both steps do nothing.
    view->setViewportModeForBaking("Gone");
    view->setNextViewportMode();
    EXPECT_EQ(view->getBakerPreviewMap(), "Gone");
    view->setPreviousViewportMode();
    EXPECT_EQ(view->getBakerPreviewMap(), "Gone");
}

TEST_F(ViewportPaintingTest, ProjectRequestsMoveAndKeepThePaintingChannel)
{
    LayerProject::selected = &project;
    view->setViewportModeForPainting(kRoughness);

    // Roughness removed: the current map shows instead.
    project.channels.set(kRoughness, false);
    post(*view, &project, false, true);
    EXPECT_EQ(view->getPaintingDisplayChannel(), -1);
    EXPECT_EQ(caption(), "Current Map");
    // Another project's channel list is not this display's business.
    LayerProject other;
    view->setViewportModeForPainting(kNormal);
    project.channels.set(kNormal, false);
    post(*view, &other, false, true);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNormal);
    // Both bits return before the next part; without its bit, choosing Roughness below would fall
    // back to the current map.
    project.channels.set(kNormal, true);
    project.channels.set(kRoughness, true);

    // Deselected and selected again: Roughness shows again.
    view->setViewportModeForPainting(kRoughness);
    LayerProject::selected = nullptr;
    post(*view, nullptr, true, false);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
    EXPECT_EQ(view->getDisplayTextureSet(), nullptr);
    EXPECT_EQ(caption(), "Full Quality");
    view->animateSelf();
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
    LayerProject::selected = &project;
    post(*view, &project, true, false);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kRoughness);
    EXPECT_EQ(caption(), "Roughness");
    // Put aside once: a later selection change does not bring it back again.
    view->setViewportMode(0);
    post(*view, &project, true, false);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
}

TEST_F(ViewportPaintingTest, ChannelSurvivesADeselectionTheFrameSeesBeforeTheEvent)
{
    LayerProject::selected = &project;
    view->setViewportModeForPainting(kRoughness);
    view->animateSelf();
    // The frame update runs before the queued selection report is delivered.
    LayerProject::selected = nullptr;
    // This frame already ends the display because the project is gone, so it has to put Roughness
    // aside just as the report would.
    view->animateSelf();
    EXPECT_EQ(view->getPaintingDisplayChannel(), kNone);
    EXPECT_FALSE(view->getTextureSetPreview()->isActive());
    // The late report finds no channel on display. Storing that as the channel to return to would
    // lose Roughness.
    post(*view, nullptr, true, false);
    LayerProject::selected = &project;
    post(*view, &project, true, false);
    EXPECT_EQ(view->getPaintingDisplayChannel(), kRoughness);
}

TEST_F(ViewportPaintingTest, FrameUpdateShowsTheChannelOnTheProjectMeshes)
{
    LayerProject::selected = &project;
    // Normal gets a perceptual format, so its data is expected as not linear, like Albedo's;
    // Roughness keeps its default format and is expected linear.
    project.options.finalFormats[kNormal] = LayerProject::kColor8Perceptual;
    struct Case {
        int32_t channel;
        bool linear;
    } cases[] = {{kAlbedo, false}, {kRoughness, true}, {kNormal, false}};
    VPGuideTextureSetPreview* preview = view->getTextureSetPreview();
    EXPECT_TRUE(preview->getPaintingMode());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        view->setViewportModeForPainting(c.channel);
        view->animateSelf();
        EXPECT_EQ(preview->getPreviewedTextures(), project.getChannelSet(c.channel));
        EXPECT_EQ(preview->getPreviewedMeshes(), project.meshObjectIds);
        EXPECT_EQ(preview->getLinearData(), c.linear);
    }
    // New textures of the shown channel reach the preview; a channel with none clears it.
    SmartReference<TextureResourceSet> repainted = TextureResourceSet::create();
    // The channel stays the same and its set alone changes, so comparing channel numbers would
    // miss this.
    project.setChannelSet(kNormal, repainted);
    view->animateSelf();
    EXPECT_EQ(preview->getPreviewedTextures(), repainted.get());
    // Here the channel exists and its set is null, which clears the preview; the next test covers
    // a request that resolves to no channel, which does not.
    project.setChannelSet(kNormal, nullptr);
    view->animateSelf();
    EXPECT_FALSE(preview->isActive());

    // The current map follows the active channel.
    project.activeChannel = kAlbedo;
    view->setViewportModeForPainting(-1);
    view->animateSelf();
    EXPECT_EQ(preview->getPreviewedTextures(), project.getChannelSet(kAlbedo));
}

TEST_F(ViewportPaintingTest, AProjectWithNothingToShowLeavesThePreviewAsItWas)
{
    LayerProject::selected = &project;
    view->setViewportModeForPainting(kAlbedo);
    view->animateSelf();
    TextureResourceSet* shown = view->getTextureSetPreview()->getPreviewedTextures();
    ASSERT_NE(shown, nullptr);
    // No channels and no active channel: the current map resolves to nothing.
    project.channels = ChannelBitmask();
    view->setViewportModeForPainting(-1);
    view->animateSelf();
    EXPECT_EQ(view->getPaintingDisplayChannel(), -1);
    EXPECT_EQ(view->getTextureSetPreview()->getPreviewedTextures(), shown);
}

TEST_F(ViewportPaintingTest, FrameUpdateShowsTheBakedMapOfEveryBaker)
{
    SmartReference<TextureResource> a1(new TextureResource()), a2(new TextureResource()), b(new TextureResource());
    BakerSceneObject::Map first = map("AO"), other = map("Normal");
    first.baked = {{21, a1}};
    // Same mesh as the AO map but another name and texture: a lookup by mesh alone could pick up
    // the wrong picture.
    other.baked = {{21, b}};
    BakerSceneObject::Map second = map("AO");
    // Mesh 23 has an entry without a texture and must give no pair, so three AO entries yield two
    // pairs, in the order the bakers were added.
    second.baked = {{22, a2}, {23, nullptr}};
    addBaker({first, other});
    addBaker({second});
    view->setViewportModeForBaking("AO");
    view->animateSelf();
    VPGuideTextureSetPreview* preview = view->getTextureSetPreview();
    const std::vector<TexturePreviewPair>& pairs = preview->getPreviewedPairs();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].meshObjectId, 21u);
    EXPECT_EQ(pairs[0].texture.get(), a1.get());
    EXPECT_EQ(pairs[1].meshObjectId, 22u);
    EXPECT_EQ(pairs[1].texture.get(), a2.get());
    EXPECT_FALSE(preview->getUseAlphaBackground());
    EXPECT_TRUE(view->previewActive());

    // Back to a pass: the next frame shows nothing.
    view->setViewportMode(0);
    view->animateSelf();
    EXPECT_FALSE(preview->isActive());
    EXPECT_FALSE(view->previewActive());
}

TEST_F(ViewportPaintingTest, AnActivePreviewRendersUnlitWithoutDepthOfFieldOrRayTracing)
{
    CameraSceneObject* camera = view->getCurrentCamera();
    ASSERT_NE(camera, nullptr);
    camera->dofMode = 1;
    // Without a preview dofMode 1 must come through, or the zeros below would prove nothing.
    // update does some work once per frame number, so each call gets a new one.
    view->update(1);
    EXPECT_EQ(view->getRenderOptions().dofMode, 1);

    // The scene's single-texture preview counts as well as the viewport's own.
    SmartReference<VPGuideTexturePreview> guide(new VPGuideTexturePreview());
    // The viewport was built before this guide existed; it finds it because the guide is looked up
    // in the scene's list again when the remembered one is not listed.
    VPGuide::sceneGuides() = {SmartReference<VPGuide>(guide.get())};
    guide->previewMaterialTexture(nullptr, new TextureResource(), nullptr);
    EXPECT_TRUE(view->previewActive());
    view->update(2);
    EXPECT_EQ(view->getRenderOptions().dofMode, 0);
    // An active preview turns lighting off in update, which zeroes shadows and occlusion and
    // forces the raster renderer (0) whatever the tool bar asks for.
    EXPECT_EQ(view->getRenderOptions().shadowQuality, 0);
    EXPECT_EQ(view->getRenderOptions().renderer, 0);
    guide->clearPreview(false);

    LayerProject::selected = &project;
    view->setViewportModeForPainting(kAlbedo);
    view->animateSelf();
    EXPECT_TRUE(view->previewActive());
    view->update(3);
    EXPECT_EQ(view->getRenderOptions().dofMode, 0);
    EXPECT_EQ(view->getRenderOptions().componentViewMode, 0);
}

TEST_F(ViewportPaintingTest, ViewModeListOffersTheProjectChannelsAndTheBakedMaps)
{
    addBaker({map("AO"), map("Off", false, true)});
    // The menu is a snapshot: after the bakers or the selection change it has to be built again,
    // which the list's openCallback does when a user opens it.
    view->onBuildComponentViewList();
    EXPECT_TRUE(submenu("Texture Project").empty());
    EXPECT_EQ(submenu("Bake Project"), (std::vector<std::string>{"AO"}));

    LayerProject::selected = &project;
    view->setViewportModeForPainting(kRoughness);
    view->onBuildComponentViewList();
    std::vector<bool> checked;
    EXPECT_EQ(submenu("Texture Project", &checked),
              (std::vector<std::string>{"Current Map", "Albedo", "Roughness", "Normal", "Mask", "-",
                                        "Selected Layer", "Composite"}));
    // Two independent marks: index 2 is the shown channel, Roughness, and index 7 the Composite
    // choice. The separator at index 5 counts as an unmarked entry.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false, false, false, false, true}));
    EXPECT_EQ(caption(), "Roughness");

    // "Selected Layer" keeps the channel and shows the layer.
    const Menu* menu = view->getViewModeList()->getMenu().get();
    // Index 6 is Selected Layer, counted with the separator at 5.
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        if (const Menu::MenuItem* item = menu->getItem(int(i)); item->submenu && item->caption == "Texture Project")
            item->submenu->selectItem(6, true);
    EXPECT_FALSE(view->getShowComposite());
    EXPECT_EQ(view->getPaintingDisplayChannel(), kRoughness);

    view->setViewportModeForBaking("AO");
    view->onBuildComponentViewList();
    checked.clear();
    submenu("Bake Project", &checked);
    EXPECT_EQ(checked, (std::vector<bool>{true}));
    EXPECT_EQ(caption(), "AO");
    // A render pass takes every mark away.
    view->setViewportMode(2);
    // The list is not built again here, so setViewportMode itself has to update the marks.
    checked.clear();
    submenu("Bake Project", &checked);
    EXPECT_EQ(checked, (std::vector<bool>{false}));
}

TEST_F(ViewportPaintingTest, AnOpenHotkeyEditorListsTheRenderPassHotkeys)
{
    auto* keys = editor->getWindow<UserKeysEditor>(UserKeysEditor::kId);
    ASSERT_NE(keys, nullptr);
    const auto passRows = [&] {
        int n = 0;
        for (const KeybindUIData& row : keys->getRows())
            n += row.id.rfind("view_renderpass_", 0) == 0;
        return n;
    };
    // Hidden, it is left alone.
    UserKeys::clear();
    // The viewport's constructor registered the hotkeys already, so the rows are emptied first.
    // The build then registers them again, and a count still at 0 shows that the hidden editor was
    // not refreshed.
    keys->refresh();
    view->onBuildComponentViewList();
    EXPECT_EQ(passRows(), 0);

    editor->showWindow(UserKeysEditor::kId);
    ASSERT_TRUE(editor->isWindowVisible(UserKeysEditor::kId));
    UserKeys::clear();
    keys->refresh();
    ASSERT_EQ(passRows(), 0);
    view->onBuildComponentViewList();
    EXPECT_EQ(passRows(), 29);
}

}  // namespace
}  // namespace qorv
