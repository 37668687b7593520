// The Input Maps section on the toolkit's headless controls: which maps get a box and
// which go to "Add New", the drawer's title and visibility per tile mode, and what the
// add menu, a dropped file, the clear buttons and the boxes' toggles do to the project.
#include "texproject/panels/PainterInputMapsPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragPayloadFiles.h"
#include "gui/Drawer.h"
#include "gui/MenuButton.h"
#include "image/ui/TextureBox.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "render/VPGuides.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Each test gets its own scene, painter object and project, but the code under test also keeps
// process-wide state: section builders, the selected project, the recomposite pile, the event
// queue, the undo hint and the texture windows. SetUp and TearDown reset it, so that a test does
// not start from what another left behind. A test prepares its project, calls place(), and then
// looks its controls up afresh after an edit, because an edit can rebuild the section and replace
// them.
class InputMapsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Needed before each test, since TearDown empties the static array of builders.
        PainterInputMapsPanel::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        painter->name = "Crate";
        scene->root->addChild(painter.get(), false);
        // Drops any undo name left by building the object, so the first hint a test reads comes
        // from its own edit.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // The GUI goes first, while the object and the project its boxes are bound to still exist.
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        EventQueue::clearEvents();
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        TextureBox::releaseWindows();
        History::getAndClearHint();
    }
    LayerProject& project() { return *painter->getProject(); }
    void place()
    {
        // A new window per call lets a test place the object again after changing options that are
        // read while the section is built.
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
    }
    Drawer* drawer() const { return painter->getSectionDrawer(PainterSceneObject::kSectionInputMaps); }
    // The boxes' titles in order.
    std::vector<std::string> boxes() const
    {
        // A box that matches no slot still yields an entry, named after INPUT_MAP_MAX_ENUM, so it
        // spoils a comparison instead of vanishing from the list.
        std::vector<std::string> titles;
        for (auto* box : controls<TextureBox>())
            titles.push_back(getInputMapName(mapOf(box)));
        return titles;
    }
    template <typename Kind>
    std::vector<Kind*> controls() const
    {
        // Walks the direct elements of the section's contents and returns an empty list when there
        // are none. The dynamic_cast also accepts derived classes, so asking for Button returns
        // the "Add New" MenuButton together with the clear buttons. The pointers own nothing and
        // are stale after the next rebuild.
        std::vector<Kind*> found;
        AutoWindow* contents = PainterInputMapsPanel::contents();
        for (size_t i = 0; contents && i < contents->getElementCount(); ++i)
            if (auto* control = dynamic_cast<Kind*>(contents->getElement(i).get()))
                found.push_back(control);
        return found;
    }
    static uint32_t mapOf(const TextureBox* box)
    {
        // A box carries its name either as a label override or as its own text, so both are
        // compared. INPUT_MAP_MAX_ENUM stands for no match.
        for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id)
            if (box->labelOverride == getInputMapName(id) || std::string(box->getText()) == getInputMapName(id))
                return id;
        return INPUT_MAP_MAX_ENUM;
    }
    MenuButton* addButton() const
    {
        const auto found = controls<MenuButton>();
        // Null is a normal answer here: the button is absent once every listable map is shown.
        return found.empty() ? nullptr : found.front();
    }
    // The captions of a menu, "-" for a separator.
    static std::vector<std::string> captions(const Menu& menu)
    {
        std::vector<std::string> found;
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            found.push_back(menu.getItem(int(i))->caption.empty() ? "-" : menu.getItem(int(i))->caption);
        return found;
    }
    static void choose(const Menu& menu, const std::string& caption)
    {
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            if (menu.getItem(int(i))->caption == caption) {
                // The callback can rebuild the section, and with it the menu being walked, so the
                // function returns straight after it without touching the menu again.
                menu.getItem(int(i))->callback(nullptr);
                return;
            }
        ADD_FAILURE() << "no menu entry " << caption;
    }
    // The input-map events queued, by slot.
    static std::vector<uint32_t> queuedMapEvents()
    {
        // Empties the whole queue: events of other types are taken out and dropped, and a second
        // call reports only what was queued since the first. Repeated slots stay in the list, so
        // comparing it with a single slot also checks that the event was queued once.
        std::vector<uint32_t> slots;
        while (SmartReference<Event> event = EventQueue::nextEvent())
            if (const auto* changed = dynamic_cast<const EventLayerProjectInputMapChanged*>(event.get()))
                slots.push_back(changed->inputMap);
        return slots;
    }

    // Members are destroyed in reverse order, so the window goes before the painter object and
    // both go before the scene the object was made in.
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    SmartReference<AutoWindow> window;
};

TEST_F(InputMapsPanel, ShownMapsGetBoxesTheOthersAreOfferedByCategoryAndHiddenOnesNever)
{
    place();
    // A new project shows AO, Curvature, Normal, Normal Object and Material ID.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Curvature", "Normal", "Normal Object", "Material ID", "AO"}));
    // A MenuButton counts as a Button, so five boxes give six matches, and one is taken off for
    // "Add New".
    EXPECT_EQ(controls<Button>().size() - 1, 5u) << "one clear button per box besides Add New";
    ASSERT_TRUE(addButton());
    const std::vector<std::string> offered = captions(*addButton()->getMenu());
    // Three groups of 3, 11 and 9 maps remain, with a separator only between neighbours. The first
    // category is fully on show, so the menu opens with the IDs and has no leading separator.
    EXPECT_EQ(offered, (std::vector<std::string>{"Group ID", "Object ID", "UV Island", "-", "Anisotropic Dir.",
                                                 "Cavity", "Custom", "Fuzz", "Glint", "Glint Roughness",
                                                 "Refraction Depth", "Sheen", "Sheen Roughness", "Thickness",
                                                 "Transmission Mask", "-", "Albedo", "Bump", "Emissive", "Gloss",
                                                 "Height", "Metalness", "Roughness", "Specular", "Transparency"}));

    // Every listable map shown: no "Add New"; the deprecated slot 19 and "Generic" stay out.
    for (uint32_t id = 0; id < LayerProject::kInputMapCount; ++id)
        project().inputMaps[id].shown = true;
    // The flags were written straight into the slots, past any call that would refresh the
    // section, so it is rebuilt by hand.
    painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
    EXPECT_EQ(addButton(), nullptr);
    // The 5 maps shown at first and the 23 offered then add up to 28.
    EXPECT_EQ(boxes().size(), 28u);
    for (const std::string& title : boxes())
        EXPECT_TRUE(title != "Generic" && title != "Invalid Input Enum") << title;

    // None shown: only "Add New".
    for (InputMap& slot : project().inputMaps)
        slot.shown = false;
    painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
    EXPECT_TRUE(boxes().empty());
    ASSERT_TRUE(addButton());
    // All four categories have entries now, which takes three separators and makes 31 items.
    EXPECT_EQ(addButton()->getMenu()->getItemCount(), 28u + 3u);
}

TEST_F(InputMapsPanel, TheDrawerFollowsTheTileMode)
{
    struct Case {
        int32_t mode;
        std::vector<std::pair<uint32_t, const char*>> tiles;  // UDIM number, material
        uint32_t current;
        bool hidden;
        const char* title;
    };
    // In the fourth case no descriptor names the current tile, 1005, so the title falls back to
    // the plain one while the drawer stays visible. The last case shows that a UDIM project keeps
    // the plain title too.
    const Case cases[] = {
        {LayerProject::kTileModeSingle, {}, 1001, false, "Input Maps"},
        {LayerProject::kTileModeMultipleSets, {}, 1001, true, "Input Maps"},
        {LayerProject::kTileModeMultipleSets, {{1001, "Rock"}, {1002, "Moss"}}, 1002, false, "Input Maps (Moss)"},
        {LayerProject::kTileModeMultipleSets, {{1001, "Rock"}}, 1005, false, "Input Maps"},
        {LayerProject::kTileModeUDIM, {{1001, ""}}, 1001, false, "Input Maps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        project().options.tmode = c.mode;
        // The project lives through all the cases, so the tiles of the one before must go first.
        project().options.tiles.clear();
        for (const auto& [udim, material] : c.tiles) {
            PaintingTileDesc desc;
            // UDIM numbers count columns from 1001, so 1002 becomes tile {1, 0} and 1005 becomes
            // tile {4, 0}.
            desc.tile = PaintingTileDesc::tileFromUDIMIndex(udim);
            desc.matname = material;
            project().options.tiles.push_back(desc);
        }
        painter->currentTile = PaintingTileDesc::tileFromUDIMIndex(c.current);
        // Placed only after the options and the current tile are set, because visibility, title
        // and boxes all come out of this build.
        place();
        ASSERT_TRUE(drawer());
        EXPECT_EQ(drawer()->getHidden(), c.hidden);
        EXPECT_EQ(std::string(drawer()->getText()), c.title);
        // This holds for the hidden case as well: a hidden drawer still has its contents built.
        EXPECT_EQ(controls<TextureBox>().size(), 5u);
        // A box takes a whole texture set only in UDIM mode; in the other modes it holds one
        // texture.
        EXPECT_EQ(controls<TextureBox>().front()->isSet, c.mode == LayerProject::kTileModeUDIM);
    }
}

TEST_F(InputMapsPanel, AddClearAndToggleEditTheProjectUnderTheirUndoNames)
{
    place();
    choose(*addButton()->getMenu(), "Thickness");
    EXPECT_TRUE(project().inputMaps[4].shown);
    EXPECT_EQ(History::getAndClearHint(), "Set Input Map: Thickness");
    EXPECT_EQ(queuedMapEvents(), std::vector<uint32_t>{4});
    // Thickness is in the same category as AO and sorts after it, so its box comes last.
    EXPECT_EQ(boxes().back(), "Thickness");

    // The second clear button belongs to Normal.
    const std::vector<Button*> clears = controls<Button>();
    ASSERT_GE(clears.size(), 3u);
    // The callback rebuilds the section that holds this very button. The extra reference keeps the
    // button alive until its callback has returned.
    const SmartReference<Control> hold(clears[1]);
    clears[1]->callback(clears[1]);
    EXPECT_FALSE(project().inputMaps[INPUT_NORMAL].shown);
    EXPECT_EQ(History::getAndClearHint(), "Clear Input Map: Normal");
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Curvature", "Normal Object", "Material ID", "AO", "Thickness"}));
    // The cleared map goes back to the menu and brings its category with it, ahead of the IDs.
    EXPECT_EQ(captions(*addButton()->getMenu())[0], "Normal");

    // Switching a box off disables its map and tells the object, which recomposites.
    TextureBox* ao = controls<TextureBox>()[3];
    // With Normal gone the order is Curvature, Normal Object, Material ID, AO, which puts AO at
    // index 3; the check guards that count.
    ASSERT_EQ(mapOf(ao), uint32_t(INPUT_AO));
    // Passing true makes the box report the change as a user's click would, which runs the
    // section's callback.
    ao->setToggle(false, true);
    EXPECT_FALSE(project().inputMaps[INPUT_AO].enabled);
    // Switching off is not clearing: the slot keeps its box and only its enabled flag changes.
    EXPECT_TRUE(project().inputMaps[INPUT_AO].shown);
    EXPECT_EQ(History::getAndClearHint(), "Modify Input Map: AO");
    EXPECT_EQ(queuedMapEvents(), std::vector<uint32_t>{INPUT_AO});
    painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
    // The rebuild replaced the box, so it is fetched again; the new one must take its switch from
    // the project.
    EXPECT_FALSE(controls<TextureBox>()[3]->enabled[0]);
}

TEST_F(InputMapsPanel, OnlyADroppedImageOpensTheChoiceOfMaps)
{
    place();
    MenuButton* add = addButton();
    ASSERT_TRUE(add);
    const auto dropped = [](const char* path) {
        SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
        files->paths.push_back(path);
        return SmartReference<DragPayload>(files);
    };
    EXPECT_FALSE(add->dragDropped(0.0f, 0.0f, dropped("/tmp/notes.txt")));
    // A payload of the base type carries no file list and is refused as well.
    EXPECT_FALSE(add->dragDropped(0.0f, 0.0f, SmartReference<DragPayload>(new DragPayload())));
    EXPECT_FALSE(PainterInputMapsPanel::dropMenu(*painter, "/tmp/notes.txt"));

    // The file need not exist: dropMenu accepts the path by its name, and choosing a map shows
    // that map even without pixels to load.
    SmartReference<ContextMenu> menu = PainterInputMapsPanel::dropMenu(*painter, "/nowhere/rock_height.png");
    ASSERT_TRUE(menu);
    EXPECT_EQ(captions(*menu), captions(*add->getMenu()));
    choose(*menu, "Height");
    // A dropped file is recorded as "Add", whereas an entry of the add menu itself is recorded as
    // "Set".
    EXPECT_EQ(History::getAndClearHint(), "Add Input Map: Height");
    EXPECT_TRUE(project().inputMaps[INPUT_HEIGHT].shown);
    EXPECT_EQ(boxes().back(), "Height");
}

// A texture with a file name and no pixels: the boxes and menus only pass it on.
SmartReference<TextureResource> inputPanelTexture(const char* path, uint32_t udim)
{
    SmartReference<TextureResource> texture(new TextureResource());
    // The resource's name doubles as its file path, which the file menu shortens to a caption and
    // the launcher receives in full.
    Resource::rename(texture.get(), path);
    texture->setTile(udim);
    return texture;
}

// With a texture set per tile the box holds the current tile's texture, takes a new one
// for that tile alone, and its open-file action lists the set's files; with no current
// tile only the toggle reaches the map. A single texture set opens its file directly.
TEST_F(InputMapsPanel, BoxesEditTheCurrentTilesTextureAndOpenTheMapsFiles)
{
    std::vector<std::string> opened;
    // The launcher is static, so the present one is kept and put back on the test's last line; the
    // replacement writes to a local vector.
    const Function<bool(const char*)> launcher = PainterInputMapsPanel::openFile;
    PainterInputMapsPanel::openFile = [&](const char* path) {
        opened.emplace_back(path);
        return true;
    };
    project().options.tmode = LayerProject::kTileModeMultipleSets;
    for (const char* material : {"Rock", "Moss"}) {
        PaintingTileDesc desc;
        // The size before the push gives the column: Rock lands on {0, 0} and Moss on {1, 0},
        // which match the UDIM numbers 1001 and 1002 used for the set.
        desc.tile = UDIMTile{int32_t(project().options.tiles.size()), 0};
        desc.matname = material;
        project().options.tiles.push_back(desc);
    }
    SmartReference<TextureResource> rock = inputPanelTexture("/maps/crate_ao.1001.png", 1001);
    SmartReference<TextureResource> moss = inputPanelTexture("/maps/crate_ao.1002.png", 1002);
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    ASSERT_TRUE(set->setEntry(rock, 1001));
    ASSERT_TRUE(set->setEntry(moss, 1002));
    project().setInputMap(INPUT_AO, set);
    // Set before place(), since the box takes the current tile's texture as it is built.
    painter->currentTile = UDIMTile{1, 0};
    place();
    EXPECT_STREQ(drawer()->getText(), "Input Maps (Moss)");
    TextureBox* box = controls<TextureBox>()[4];
    ASSERT_EQ(mapOf(box), uint32_t(INPUT_AO));
    EXPECT_EQ(box->getTexture().get(), moss.get());

    // With two files in the set this action offers a menu and launches nothing. The check on
    // opened below relies on that, as it allows exactly one path.
    box->editCallback(box);
    SmartReference<ContextMenu> files = PainterInputMapsPanel::fileMenu(*painter, INPUT_AO);
    ASSERT_TRUE(files);
    EXPECT_EQ(captions(*files), (std::vector<std::string>{"crate_ao.1001.png", "crate_ao.1002.png"}));
    choose(*files, "crate_ao.1002.png");
    EXPECT_EQ(opened, std::vector<std::string>{"/maps/crate_ao.1002.png"});
    EXPECT_FALSE(PainterInputMapsPanel::fileMenu(*painter, INPUT_CURVATURE)) << "a slot without a set";

    SmartReference<TextureResource> lichen = inputPanelTexture("/maps/lichen.png", 0);
    // Replaces the entry of the current tile {1, 0}, which is Moss's; Rock's entry at {0, 0} must
    // stay as it is.
    box->setTexture(lichen, true);
    EXPECT_EQ(History::getAndClearHint(), "Modify Input Map: AO");
    // A reference to the project's own slot, not a copy, so the later checks see through it what
    // each further edit left.
    const InputMap& ao = project().inputMaps[INPUT_AO];
    ASSERT_TRUE(ao.textureSet);
    EXPECT_EQ(ao.textureSet->at(UDIMTile{1, 0}), lichen.get());
    EXPECT_EQ(ao.textureSet->at(UDIMTile{0, 0}), rock.get());
    // The handle the painter object keeps for the box has to follow the edit along with the
    // project's set.
    EXPECT_EQ(painter->inputMapTextures[INPUT_AO].get(), lichen.get());
    EXPECT_EQ(queuedMapEvents(), std::vector<uint32_t>{INPUT_AO});

    // No current tile: the texture goes nowhere, the toggle still does.
    painter->currentTile = UDIMTile::npos;
    // The boxes were built for Moss's tile, so they are built again before the case without a tile
    // is tried.
    painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
    box = controls<TextureBox>()[4];
    box->setTexture(rock, true);
    box->setToggle(false, true);
    EXPECT_EQ(ao.textureSet->at(UDIMTile{1, 0}), lichen.get());
    EXPECT_EQ(ao.textureSet->at(UDIMTile{0, 0}), rock.get());
    EXPECT_FALSE(ao.enabled);

    // One texture set: its first file opens at once.
    project().options.tmode = LayerProject::kTileModeSingle;
    opened.clear();
    painter->rebuildSection(PainterSceneObject::kSectionInputMaps);
    box = controls<TextureBox>()[4];
    box->editCallback(box);
    // The set still has two entries and there is no current tile, yet the first entry's file opens
    // without a menu.
    EXPECT_EQ(opened, std::vector<std::string>{"/maps/crate_ao.1001.png"});
    PainterInputMapsPanel::openFile = launcher;
}

// A box's preview action shows its map on the project's paintable meshes (handed
// without a material, the guide drew it nowhere) and lights the button; pressed again
// it stops. A UDIM project's box goes through the set guide; with a texture set per
// material only the shown tile's meshes get the tile's texture.
TEST_F(InputMapsPanel, ThePreviewActionShowsTheMapOnTheProjectsMeshesUntilPressedAgain)
{
    SmartReference<VPGuideTexturePreview> guide(new VPGuideTexturePreview());
    SmartReference<VPGuideTextureSetPreview> sets(new VPGuideTextureSetPreview());
    // Guides are looked up in a process-wide list, so both are entered here and the list is
    // cleared at the end.
    VPGuide::sceneGuides() = {guide, sets};
    SmartReference<Material> rockMaterial(new Material());
    rockMaterial->name = "Rock";
    SmartReference<Material> mossMaterial(new Material());
    mossMaterial->name = "Moss";
    SmartReference<SubMeshSceneObject> rock(new SubMeshSceneObject(nullptr));
    rock->setMaterial(rockMaterial, true);
    SmartReference<SubMeshSceneObject> moss(new SubMeshSceneObject(nullptr));
    moss->setMaterial(mossMaterial, true);
    // Answers for any project with the two local meshes, which it captures by reference; it is
    // reset before they go out of scope.
    LinkedMeshes::paintableMeshes = [&](LayerProject&) {
        return std::vector<SubMeshSceneObject*>{rock.get(), moss.get()};
    };
    for (const char* material : {"Rock", "Moss"}) {
        PaintingTileDesc desc;
        desc.tile = UDIMTile{int32_t(project().options.tiles.size()), 0};
        // Tiles meet meshes by material name, so these strings must equal the names given to the
        // two materials above.
        desc.matname = material;
        project().options.tiles.push_back(desc);
    }
    SmartReference<TextureResource> ao = inputPanelTexture("/maps/crate_ao.1001.png", 1001);
    SmartReference<TextureResource> aoMoss = inputPanelTexture("/maps/crate_ao.1002.png", 1002);
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    ASSERT_TRUE(set->setEntry(ao, 1001));
    ASSERT_TRUE(set->setEntry(aoMoss, 1002));
    project().setInputMap(INPUT_AO, set);
    painter->currentTile = UDIMTile{1, 0};
    struct Case {
        int32_t mode;
        TextureResource* shown;  // on the plain guide; null: the set guide
        std::vector<uint64_t> meshes;
    };
    // Single mode takes the set's first texture for both meshes, although the current tile is
    // Moss's. With a set per material the tile decides, so texture and mesh are both Moss's.
    const Case cases[] = {
        {LayerProject::kTileModeSingle, ao.get(), {rock->id, moss->id}},
        {LayerProject::kTileModeMultipleSets, aoMoss.get(), {moss->id}},
        {LayerProject::kTileModeUDIM, nullptr, {rock->id, moss->id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        project().options.tmode = c.mode;
        place();
        TextureBox* box = nullptr;
        for (TextureBox* candidate : controls<TextureBox>())
            if (mapOf(candidate) == uint32_t(INPUT_AO))
                box = candidate;
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->previewViewportButton);
        TextureBox::onPreviewViewport(box->previewViewportButton, box);
        if (c.shown) {
            ASSERT_EQ(guide->getPreviewedPairs().size(), 1u);
            EXPECT_EQ(guide->getPreviewedPairs()[0].texture.get(), c.shown);
            EXPECT_EQ(guide->getPreviewedPairs()[0].subMeshObjectIds, c.meshes);
            EXPECT_FALSE(sets->isActive()) << "the plain guide, not the set guide";
        } else {
            // Compares pointers: the guide must show the project's own set and not a copy of it.
            EXPECT_EQ(sets->getPreviewedTextures(), project().inputMaps[INPUT_AO].textureSet.get());
            EXPECT_EQ(sets->getPreviewedMeshes(), c.meshes);
            EXPECT_FALSE(guide->isActive()) << "the set guide, not the plain guide";
        }
        EXPECT_TRUE(box->previewViewportButton->getLit());
        TextureBox::onPreviewViewport(box->previewViewportButton, box);
        // Ending the preview also leaves both guides idle for the next case, whose first press has
        // to start one.
        EXPECT_FALSE(guide->isActive()) << "a second press ends the preview";
        EXPECT_FALSE(sets->isActive());
        EXPECT_FALSE(box->previewViewportButton->getLit());
    }
    // The watched button is static state as well and must not outlast the box it belongs to.
    VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    LinkedMeshes::paintableMeshes = nullptr;
    VPGuide::sceneGuides().clear();
}

// A material linked with its own textures brings them in as input maps, and the
// section shows them at once.
TEST_F(InputMapsPanel, AMaterialsOwnTexturesShowAsTheyAreLinkedIn)
{
    // Placed before the linking, because the point is a section that is already on screen.
    place();
    SmartReference<Material> rock = scene->materials.create("Rock", nullptr, true);
    MaterialSubroutine* albedo = rock->getSubroutine(2);
    MatField* field = albedo ? albedo->getField("Albedo Map", 0) : nullptr;
    // The type check is what makes the static_cast below valid.
    ASSERT_TRUE(field && field->getType() == MatField::kTextures);
    SmartReference<TextureResource> user = inputPanelTexture("/maps/rock_albedo.png", 0);
    static_cast<MatFieldTextures*>(field)->setTexture(user, false);
    const std::vector<std::string> before = boxes();
    EXPECT_EQ(std::count(before.begin(), before.end(), "Albedo"), 0);

    ASSERT_TRUE(painter->linkMaterial(rock.get(), LayerProject::kLinkInputs));
    EXPECT_TRUE(project().inputMaps[6].shown);
    // No rebuild is requested in between, so linkMaterial has to refresh the section by itself.
    const std::vector<std::string> shown = boxes();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Albedo"), 1);
}

}  // namespace
}  // namespace qorv
