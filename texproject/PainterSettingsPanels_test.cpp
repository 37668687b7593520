// The Project Settings and Tiles sections of the texture-project panel on the toolkit's
// headless controls: what each shows for each tile mode, what each list hands the
// project, the padding limit, the linked tiles and the resize dialog they open.
#include "texproject/PainterSettingsPanels.h"

#include "material/DragPayloadMaterial.h"
#include "material/Material.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/SmartText.h"
#include "gui/Text.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/MTSTileWidget.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ProjectResizeDialog.h"
#include "texproject/TileResizeDialog.h"
#include "texproject/UDIMTileWidget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// As the user's click does: through the list's menu.
void settingsChoose(ListBox* list, int index)
{
    // ASSERT_NE returns from this helper only, so a null list marks the test as failed but the
    // test body still carries on after the call.
    ASSERT_NE(list, nullptr);
    list->getMenu()->selectItem(index, true);
}

// Each test gets its own scene with one painter object, and changes the options of the project
// that object holds. The usual order is to set the options, call place() to build the panel from
// them, then work a control and check the project, the composite request and the history hint. The
// request pile, the hint, the selected project, the question hook and the section builders are
// static, so they are reset around each test.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The request pile and the hint outlive a single test. Leftovers from an earlier one would
        // otherwise be taken for the effect of this test's first action.
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
        // TearDown empties the static builder table, so the panels have to be installed again for
        // each test. A test that wants its own builder sets it after this point and before
        // place().
        PainterSettingsPanels::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        scene->root->addChild(painter.get(), false);
        // Borrowed from the painter, which keeps the project alive for as long as the fixture
        // holds the painter.
        project = painter->getProject();
    }
    void TearDown() override
    {
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        // Tests put lambdas here that capture their local variables by reference. Those locals are
        // already gone when TearDown runs, so a hook left in place would reach dead stack memory
        // if a later test triggered it. The same holds for the section builders below.
        PainterSceneObject::askOkCancel = nullptr;
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        History::getAndClearHint();
    }
    // Builds the panel in a new window from the project's current options. A test may call it
    // again after changing options directly, but control pointers taken from the earlier window
    // should then be fetched anew.
    void place()
    {
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
        // Placing the panel may leave requests of its own. Clearing them here means that
        // requestFlags() afterwards reports only what the test's own action asked for.
        LayerProject::clearRecompositePile();
    }
    // Null when the section has no drawer, and also when the drawer holds something other than an
    // AutoWindow, so callers check it before use.
    AutoWindow* settingsContents() const
    {
        Drawer* drawer = painter->getSectionDrawer(PainterSceneObject::kSectionProjectSettings);
        return drawer ? dynamic_cast<AutoWindow*>(drawer->getContainedWindow()) : nullptr;
    }
    // Zero stands both for no request and for a request without flags; the tests use it to mean
    // that nothing was asked for.
    uint32_t requestFlags() const
    {
        const LayerProject::CompositeRequest* request = LayerProject::findRequest(project);
        return request ? request->flags : 0u;
    }
    // Collects the direct elements of type T in window order, without descending into nested
    // windows. A null window gives an empty list, and null elements are skipped because
    // dynamic_cast of a null pointer is null. The pointers are borrowed from the window.
    template <typename T>
    static std::vector<T*> settingsElementsOf(const AutoWindow* window)
    {
        std::vector<T*> found;
        for (size_t i = 0; window && i < window->getElementCount(); ++i)
            if (auto* c = dynamic_cast<T*>(window->getElement(i).get()))
                found.push_back(c);
        return found;
    }

    // Declared first and therefore destroyed last, so the recording effects are still in place
    // while the window, the painter and the scene are torn down.
    testing::ScopedRecordingEffects effects{true};
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    LayerProject* project = nullptr;
    SmartReference<AutoWindow> window;
};

// A material dropped on the Project Settings links to the project; other payloads are
// not taken.
TEST_F(SettingsPanel, AMaterialDroppedOnTheSettingsLinks)
{
    place();
    SmartReference<Material> wood = scene->materials.create("Wood", nullptr, true);
    AutoWindow* contents = settingsContents();
    ASSERT_TRUE(contents);
    // The plain payload goes first, while the material is still unlinked. The check after it can
    // then tell a refused drop from one that returned false but linked anyway.
    EXPECT_FALSE(contents->dragDropped(0.0f, 0.0f, SmartReference<DragPayload>(new DragPayload())));
    EXPECT_FALSE(project->hasLinkedMaterial("Wood"));
    EXPECT_TRUE(contents->dragDropped(0.0f, 0.0f, SmartReference<DragPayload>(new DragPayloadMaterial(wood.get()))));
    EXPECT_TRUE(project->hasLinkedMaterial("Wood"));
    EXPECT_EQ(History::getAndClearHint(), "Link Material To Texture Project");
}

TEST_F(SettingsPanel, TheResolutionRowAndTheTilesSectionFollowTheTileMode)
{
    struct Case {
        int32_t mode;
        bool resolutionRow;
        bool tilesHidden;
    };
    const Case cases[] = {{LayerProject::kTileModeSingle, true, true},
                          {LayerProject::kTileModeMultipleSets, false, false},
                          {LayerProject::kTileModeUDIM, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is written straight into the options, without the list, so this covers only how
        // a newly placed panel reads them. Changing the mode through the list is covered by later
        // tests.
        project->options.tmode = c.mode;
        place();
        const AutoWindow* contents = settingsContents();
        ASSERT_NE(contents, nullptr);
        const auto buttons = settingsElementsOf<Button>(contents);
        // The resize button is the only Button directly in this window, so counting buttons tells
        // whether the resolution row was built.
        EXPECT_EQ(buttons.size(), c.resolutionRow ? 1u : 0u);
        if (c.resolutionRow) {
            EXPECT_STREQ(buttons[0]->getText(), "Resize...");
            // The test sets no size, so 4096 x 4096 is what a new project starts with. The
            // trailing spaces are part of the compared text.
            EXPECT_EQ(PainterSettingsPanels::projectResolutionText(), "Project Resolution: 4096 x 4096    ");
        }
        // The position of an item in this list equals the tile mode's value, which is why
        // settingsChoose can be given a kTileMode constant as its index.
        EXPECT_EQ(PainterSettingsPanels::tileModeList()->getSelectedItem(), c.mode);
        EXPECT_EQ(painter->getSectionDrawer(PainterSceneObject::kSectionTiles)->getHidden(), c.tilesHidden);
        EXPECT_STREQ(painter->getSectionDrawer(PainterSceneObject::kSectionProjectSettings)->getUndoTag(),
                     "Modify Project Settings");
    }
    // The resolution text takes no argument and goes by the selected project, so with none
    // selected it has to be empty instead of showing the last one.
    LayerProject::setSelectedProject(nullptr);
    EXPECT_EQ(PainterSettingsPanels::projectResolutionText(), "");
}

// Each list is worked by item name, and then three things are checked: the option it writes, the
// exact request flags and the history hint. The flags are compared for equality, so a control that
// starts asking for more work than it needs fails here too.
TEST_F(SettingsPanel, ResolutionListsQualityAndTangentsReachTheProject)
{
    place();
    // "1:4" for the viewport: usampP 4 and a full recomposite with sync points and masks.
    ListBox* viewport = PainterSettingsPanels::viewportResolutionList();
    ASSERT_NE(viewport, nullptr);
    viewport->selectItemByName("1:4", true);
    EXPECT_EQ(project->options.usampP, 4u);
    EXPECT_EQ(requestFlags(), 0xB0u);
    EXPECT_EQ(History::getAndClearHint(), "Set Viewport Resolution");
    // Without this the viewport's request would still be found, and the preview's expected zero
    // could not be told from it.
    LayerProject::clearRecompositePile();

    // The same for the preview: usampL 4 and no request.
    PainterSettingsPanels::previewResolutionList()->selectItemByName("1:4", true);
    EXPECT_EQ(project->options.usampL, 4u);
    EXPECT_EQ(requestFlags(), 0u);
    EXPECT_EQ(History::getAndClearHint(), "Set Preview Resolution");

    // "Fast" makes both compositors the key-image one; the list follows the project.
    PainterSettingsPanels::qualityList()->selectItemByName("Fast", true);
    EXPECT_EQ(project->getLiveCompositorType(), Compositor::kQuantum);
    EXPECT_EQ(requestFlags(), uint32_t(LayerProject::RequestFull));
    EXPECT_EQ(History::getAndClearHint(), "Set Viewport Quality");
    // "Fast" is the first item, so the selection has to read 0 after the project has taken the new
    // compositor type.
    EXPECT_EQ(PainterSettingsPanels::qualityList()->getSelectedItem(), 0);
    PainterSettingsPanels::qualityList()->selectItemByName("Full", true);
    EXPECT_EQ(project->getLiveCompositorType(), Compositor::kGraph);
    // The quality changes left a full request behind. It has to go so that the tangent list can be
    // seen to ask for a partial one only.
    LayerProject::clearRecompositePile();

    PainterSettingsPanels::tangentList()->selectItemByName("Left-Handed", true);
    EXPECT_EQ(project->options.thands, 1u);
    EXPECT_EQ(requestFlags(), uint32_t(LayerProject::RequestPartial));

}

TEST_F(SettingsPanel, PaddingIsLimitedByTheProjectSizeAndTheLimitMovesWithAResize)
{
    // Set before place(), because the slider is given its upper limit from the project size when
    // it is built.
    project->options.width = project->options.height = 4096;
    place();
    Slider* padding = PainterSettingsPanels::paddingSlider();
    ASSERT_NE(padding, nullptr);
    EXPECT_EQ(padding->getMax(), float(LayerPaddingLUT::getPaddingLimit(4096, 4096)));
    padding->setValue(8.0f);
    // Calls the callback by hand, as letting go of the slider would. The checks that follow look
    // at the project only after this release.
    padding->releaseCallback(padding);
    EXPECT_EQ(project->options.uvpad, 8u);
    EXPECT_EQ(requestFlags(), uint32_t(LayerProject::RequestFull | LayerProject::RequestClearMasks));
    LayerProject::clearRecompositePile();

    // The Project Settings "Resize..." opens the dialog; its Resize applies the size.
    auto buttons = settingsElementsOf<Button>(settingsContents());
    // Only the presence of the button is checked. The dialog is opened through openResizeDialog
    // directly, which also hands back the reference needed to work its size editor.
    ASSERT_EQ(buttons.size(), 1u);
    SmartReference<ProjectResizeDialog> dialog = PainterSettingsPanels::openResizeDialog(*painter, true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getWidth(), 4096u);
    // Only the width is typed. The project was square, so with the aspect lock 4096 x 4096 becomes
    // 256 x 256.
    dialog->getSizeEditor()->setWidth(256.0f, true);
    dialog->goResize();
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(project->options.width, 256u);
    EXPECT_EQ(project->options.height, 256u) << "aspect lock";
    EXPECT_EQ(History::getAndClearHint(), "Adjust Texture Project Resolution");
    // This is the slider pointer taken before the resize. The resize therefore has to move the
    // limit on the existing control; replacing the control would leave this pointer dangling.
    EXPECT_EQ(padding->getMax(), float(LayerPaddingLUT::getPaddingLimit(256, 256)));
    // A padding chosen under the larger limit must not stay above the smaller one. The check
    // allows 8 to be kept if it still fits or lowered if it does not.
    EXPECT_LE(project->options.uvpad, LayerPaddingLUT::getPaddingLimit(256, 256));

    // Cancel leaves the project alone.
    dialog = PainterSettingsPanels::openResizeDialog(*painter, true);
    dialog->getSizeEditor()->setWidth(1024.0f, true);
    // Hiding the dialog without goResize is the cancel path. The typed 1024 is dropped and the
    // width stays at the 256 applied before.
    dialog->onHide();
    EXPECT_EQ(project->options.width, 256u);
}

// Twelve tiles need a second UDIM row, and one unlinked tile among them shows which sizes follow
// the project. The panel layout is checked first, then a change of the global size.
TEST_F(SettingsPanel, TilesShowTwoToARowAndOnlyLinkedTilesFollowTheGlobalSize)
{
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->options.tiles.clear();
    for (int32_t i = 0; i < 12; ++i) {
        PaintingTileDesc desc;
        // Ten tiles go in a UDIM row: tile 9 is (9, 0), tile 10 is (0, 1), and tile 11 is (1, 1),
        // which is number 1001 + 1 + 10 = 1012.
        desc.tile = UDIMTile{i % 10, i / 10};
        desc.width = desc.height = 512;
        // Tile 3 alone keeps its own size. All twelve start at 512 while the project is 1024, so
        // after placing, the linked ones must show 1024 and tile 3 still 512.
        desc.link = i != 3;
        project->options.tiles.push_back(desc);
    }
    project->options.width = project->options.height = 1024;
    place();
    AutoWindow* tiles = PainterSettingsPanels::tilesWindow();
    ASSERT_NE(tiles, nullptr);
    EXPECT_FALSE(painter->getSectionDrawer(PainterSceneObject::kSectionTiles)->getHidden());
    // Rows holding tile widgets, each with its count.
    std::vector<int> rows(1, 0);
    // A null element in the window marks the end of a row, so each one opens a new counter, and
    // tile widgets add to the newest. Other controls are passed over.
    for (size_t i = 0; i < tiles->getElementCount(); ++i) {
        const SmartReference<Control> element = tiles->getElement(i);
        if (!element)
            rows.push_back(0);
        else if (dynamic_cast<UDIMTileWidget*>(element.get()))
            ++rows.back();
    }
    // Rows without tile widgets, such as those with other controls, are removed before comparing.
    // What stays must be six rows of two for the twelve tiles.
    std::erase(rows, 0);
    EXPECT_EQ(rows, std::vector<int>(6, 2));
    const auto widgets = settingsElementsOf<UDIMTileWidget>(tiles);
    ASSERT_EQ(widgets.size(), 12u);
    EXPECT_STREQ(widgets[0]->getResolutionText()->getText(), "1024 x 1024");
    EXPECT_STREQ(widgets[3]->getResolutionText()->getText(), "512 x 512");
    EXPECT_STREQ(widgets[11]->getTileNumberText()->getText(), "1012");

    // A new global size reaches the linked tiles only.
    SmartReference<ProjectResizeDialog> dialog = PainterSettingsPanels::openResizeDialog(*painter, false);
    dialog->getSizeEditor()->setWidth(2048.0f, true);
    // The action alone: the dialog's composite would sync the tiles with the (absent)
    // meshes.
    dialog->resizeAction(dialog.get());
    ASSERT_EQ(project->options.tiles.size(), 12u);
    EXPECT_EQ(project->options.width, 2048u);
    EXPECT_EQ(project->options.tiles[0].width, 2048u);
    // Both sides of the unlinked tile are checked, since a resize that reached only one of them
    // would also be wrong.
    EXPECT_EQ(project->options.tiles[3].width, 512u);
    EXPECT_EQ(project->options.tiles[3].height, 512u);
}

// With a texture set per tile, pressing a tile's row makes it the tile whose input maps
// the panel shows, and rebuilds that section.
TEST_F(SettingsPanel, APressedTileRowBecomesTheInputMapsTile)
{
    project->options.tmode = LayerProject::kTileModeMultipleSets;
    project->options.tiles.clear();
    for (const char* material : {"Rock", "Moss"}) {
        PaintingTileDesc desc;
        // The list size before the push serves as the tile's column, so Rock gets (0, 0) and Moss
        // gets (1, 0).
        desc.tile = UDIMTile{int32_t(project->options.tiles.size()), 0};
        desc.matname = material;
        project->options.tiles.push_back(desc);
    }
    int inputMapBuilds = 0;
    // Replaces the installed builder with a counter, so the test sees when the section is rebuilt
    // without building its real contents. It has to be in place before place(), which makes the
    // first call.
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionInputMaps] = [&](PainterSceneObject&,
                                                                                     AutoWindow&) { ++inputMapBuilds; };
    place();
    ASSERT_EQ(inputMapBuilds, 1);
    const auto rows = settingsElementsOf<MTSTileWidget>(PainterSettingsPanels::tilesWindow());
    ASSERT_EQ(rows.size(), 2u);
    // isCurrent is a callable that the panel sets and that may be empty, so it is tested before
    // its first call. Rock at (0, 0) is current before any press.
    EXPECT_TRUE(rows[0]->isCurrent && rows[0]->isCurrent());
    EXPECT_FALSE(rows[1]->isCurrent());

    rows[1]->mouseDown(Input::LMB, 1.0f, 1.0f, Input());
    EXPECT_EQ(painter->currentTile, (UDIMTile{1, 0}));
    // The row pointers date from before the press. The rows must therefore survive it and look up
    // the current tile when asked, while only the input maps section is built again.
    EXPECT_TRUE(rows[1]->isCurrent());
    EXPECT_FALSE(rows[0]->isCurrent());
    EXPECT_EQ(inputMapBuilds, 2);

    // A tile-mode change rebuilds it too.
    settingsChoose(PainterSettingsPanels::tileModeList(), LayerProject::kTileModeSingle);
    // One build each for placing the panel, pressing the row and changing the mode.
    EXPECT_EQ(inputMapBuilds, 3);
}

// Choosing "Multiple Texture Sets" shows a row per linked material at once, not only
// once the object is selected again.
TEST_F(SettingsPanel, ChoosingMultipleSetsShowsTheTileRowsAtOnce)
{
    // The names are written directly, without materials in the scene, as the tile rows are made
    // from the names alone.
    project->linkedMaterialNames = {"Rock", "Moss"};
    place();
    // Shows that the descriptors found below come from choosing the mode and were not there after
    // placing.
    ASSERT_TRUE(project->options.tiles.empty());
    settingsChoose(PainterSettingsPanels::tileModeList(), LayerProject::kTileModeMultipleSets);
    ASSERT_EQ(project->options.tiles.size(), 2u);
    EXPECT_EQ(project->options.tiles[0].matname, "Rock");
    EXPECT_EQ(project->options.tiles[1].matname, "Moss");
    EXPECT_EQ(project->getPaintingTiles().size(), 2u) << "the painting tiles follow the layout";
    EXPECT_FALSE(painter->getSectionDrawer(PainterSceneObject::kSectionTiles)->getHidden());
    EXPECT_EQ(settingsElementsOf<MTSTileWidget>(PainterSettingsPanels::tilesWindow()).size(), 2u);
}

TEST_F(SettingsPanel, LeavingUDIMWithLayersAsksFirstAndCancelKeepsUDIM)
{
    int asked = 0;
    bool answer = false;
    // Takes the place of the question box. It captures answer by reference, so setting the
    // variable later changes the reply without installing a new hook.
    PainterSceneObject::askOkCancel = [&](const char* heading, const std::string& question) {
        ++asked;
        EXPECT_STREQ(heading, "Warning");
        EXPECT_EQ(question, "Switching from UDIM will mean losing your UDIM content. Are you sure?");
        return answer;
    };
    // Without layers nothing is asked.
    project->options.tmode = LayerProject::kTileModeUDIM;
    place();
    settingsChoose(PainterSettingsPanels::tileModeList(), LayerProject::kTileModeSingle);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(project->options.tmode, LayerProject::kTileModeSingle);
    EXPECT_EQ(History::getAndClearHint(), "Set Tile Mode");

    project->options.tmode = LayerProject::kTileModeUDIM;
    // One layer under the root is enough to count as content that would be lost, and so to bring
    // up the question.
    project->getRootLayer()->colorChildren.push_back(SmartReference<Layer>(new Layer()));
    place();
    settingsChoose(PainterSettingsPanels::tileModeList(), LayerProject::kTileModeSingle);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(project->options.tmode, LayerProject::kTileModeUDIM);
    // The pick had already moved the list to the single mode. After the refusal it must be put
    // back, or the panel would show a mode the project does not have.
    EXPECT_EQ(PainterSettingsPanels::tileModeList()->getSelectedItem(), LayerProject::kTileModeUDIM);
    answer = true;
    settingsChoose(PainterSettingsPanels::tileModeList(), LayerProject::kTileModeMultipleSets);
    // The refused attempt left the project in UDIM, so this second try has to ask again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(project->options.tmode, LayerProject::kTileModeMultipleSets);
    EXPECT_TRUE(painter->getSectionDrawer(PainterSceneObject::kSectionProjectSettings) != nullptr);
}

// Works the widget without a panel or a scene. A callback counter tells whether an edit was
// reported, which should happen only when the tile's size really changes.
TEST(UDIMTileWidgetTest, LinkAndResizeEditTheTileAndReportOnlyRealChanges)
{
    History::getAndClearHint();
    LayerProject::ProjectOptions options;
    options.width = options.height = 2048;
    PaintingTileDesc tile;
    tile.tile = UDIMTile{1, 0};
    tile.width = tile.height = 2048;
    tile.link = true;
    SmartReference<UDIMTileWidget> widget(new UDIMTileWidget(nullptr, options));
    // The widget keeps hold of this very tile and does not copy it. The test changes the tile
    // behind the widget and reads the widget's edits back from it, so the tile has to outlive its
    // use.
    widget->trackValue(tile);
    int reported = 0;
    widget->resolutionCallback = [&] { ++reported; };
    EXPECT_EQ(widget->getBounds().getWidth(), UDIMTileWidget::kWidth);
    EXPECT_STREQ(widget->getTileNumberText()->getText(), "1002");
    EXPECT_FALSE(widget->getResolutionText()->getEnabled()) << "greyed while linked";
    EXPECT_FALSE(widget->getEditButton()->getEnabled());
    EXPECT_TRUE(widget->getLinkToggle()->isToggledOn());

    // tileSize is the tile's size before the toggle and sizeAfter the size expected on both sides
    // after it; reports is the number of callbacks that one toggle may cause.
    struct Step {
        const char* what;
        bool link;
        uint32_t tileSize;
        int reports;
        uint32_t sizeAfter;
    };
    const Step steps[] = {
        {"unlinking keeps the size", false, 2048, 0, 2048},
        {"linking at the project size reports nothing", true, 2048, 0, 2048},
        {"linking a tile of its own size takes the project's, once", true, 512, 1, 2048},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        reported = 0;
        // Starts from the opposite link state, so each step is a real change whatever the previous
        // step left. In the last one an unlinked 512 tile is linked to a 2048 project: the size
        // becomes 2048 with one report.
        tile.link = !step.link;
        tile.width = tile.height = step.tileSize;
        widget->getLinkToggle()->setToggleState(step.link);
        // Setting the toggle's state is followed by calling its callback by hand, which stands for
        // the user's click.
        widget->getLinkToggle()->callback(widget->getLinkToggle());
        EXPECT_EQ(tile.link, step.link);
        EXPECT_EQ(reported, step.reports);
        EXPECT_EQ(tile.width, step.sizeAfter);
        EXPECT_EQ(tile.height, step.sizeAfter);
        EXPECT_EQ(widget->getEditButton()->getEnabled(), !step.link);
        EXPECT_EQ(widget->getResolutionText()->getEnabled(), !step.link);
    }

    // The tile resize dialog: the same size only names the step; another is reported.
    tile.link = false;
    reported = 0;
    SmartReference<TileResizeDialog> dialog = widget->openResizeDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->getWidth(), 2048u);
    dialog->accept();
    EXPECT_TRUE(dialog->isClosed());
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(History::getAndClearHint(), "Adjust Tile Resolution");
    dialog = widget->openResizeDialog();
    dialog->getSizeEditor()->setWidth(1024.0f, true);
    // Width and height are set apart and both hold, giving 1024 x 256. Accepting reports once for
    // the pair, not once per side.
    dialog->getSizeEditor()->setHeight(256.0f, true);
    dialog->accept();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(tile.width, 1024u);
    EXPECT_EQ(tile.height, 256u);
    EXPECT_STREQ(widget->getResolutionText()->getText(), "1024 x 256");
    // Cancel changes nothing.
    dialog = widget->openResizeDialog();
    dialog->getSizeEditor()->setWidth(64.0f, true);
    dialog->onHide();
    EXPECT_EQ(tile.width, 1024u);
    EXPECT_EQ(reported, 1);
}

TEST(MTSTileWidgetTest, ARowNamesItsMaterialAndAPressMakesItCurrent)
{
    LayerProject::ProjectOptions options;
    options.width = options.height = 2048;
    PaintingTileDesc tile;
    tile.matname = "Body";
    tile.width = tile.height = 512;
    tile.link = false;
    SmartReference<MTSTileWidget> widget(new MTSTileWidget(nullptr, options));
    widget->trackValue(tile);
    // Compares addresses: the row points at the caller's descriptor, so edits made through the row
    // land in it.
    EXPECT_EQ(widget->getDescriptor(), &tile);
    EXPECT_STREQ(widget->getTileNumberText()->getText(), "Body");
    // An unlinked tile shows its own 512, not the project's 2048, and its edit button can be used
    // from the start.
    EXPECT_STREQ(widget->getResolutionText()->getText(), "512 x 512");
    EXPECT_TRUE(widget->getEditButton()->getEnabled());
    int clicks = 0, reported = 0;
    widget->clickAction = [&clicks] { ++clicks; };
    widget->resolutionCallback = [&reported] { ++reported; };
    // The right button comes first, while the count is still zero, to show that only a left press
    // selects the row.
    widget->mouseDown(Input::RMB, 5.0f, 5.0f, Input());
    EXPECT_EQ(clicks, 0);
    widget->mouseDown(Input::LMB, 5.0f, 5.0f, Input());
    EXPECT_EQ(clicks, 1);
    // Linking takes the project's size and reports it.
    widget->getLinkToggle()->setToggleState(true);
    widget->getLinkToggle()->callback(widget->getLinkToggle());
    EXPECT_EQ(tile.width, 2048u);
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(widget->getEditButton()->getEnabled());
}

}  // namespace
}  // namespace qorv
