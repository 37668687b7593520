// The Export Settings and Output Maps sections of the texture-project panel on the
// toolkit's headless controls: the lists show and store the project's settings, the
// path box splits folder and base name, and the output maps offer what their type and
// format allow.
#include "texproject/ui/PainterExportPanels.h"

#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Text.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "texproject/ui/ExportMapFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The controls of type T under a control, depth first in placing order (each output
// map is a block of windows).
template <typename T>
void exportPanelFind(const Control* control, std::vector<T*>& found)
{
    // A null control fails the loop condition at once, so a window that was not placed gives an
    // empty result instead of a crash.
    for (unsigned i = 0; control && i < control->getChildCount(); ++i) {
        Control* child = control->getChild(i).get();
        // A match is recorded before its children are searched, and the search goes on below it. A
        // window nested in another window therefore comes after its parent, which keeps indices
        // into the result predictable.
        if (auto* t = dynamic_cast<T*>(child))
            found.push_back(t);
        exportPanelFind(child, found);
    }
}

// The result holds plain pointers into the control tree. They keep nothing alive, so a caller has
// to search again once the section has been rebuilt.
template <typename T>
std::vector<T*> exportPanelAll(const Control* control)
{
    std::vector<T*> found;
    exportPanelFind(control, found);
    return found;
}

std::vector<ListBox*> exportPanelLists(const AutoWindow* window) { return exportPanelAll<ListBox>(window); }

// Captions in menu order with duplicates kept, so a depth list that offers the same depth twice
// shows up as two equal entries.
std::vector<std::string> exportPanelItems(const ListBox& list)
{
    std::vector<std::string> items;
    const SmartReference<Menu> menu = list.getMenu();
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        items.push_back(menu->getItem(int(i))->caption);
    return items;
}

// The first button in placing order with exactly this caption, or null. Wrapping the text in a
// string compares the characters rather than two addresses.
Button* exportPanelButton(const AutoWindow* window, const char* caption)
{
    for (Button* b : exportPanelAll<Button>(window))
        if (std::string(b->getText()) == caption)
            return b;
    return nullptr;
}

// Each test gets its own scene, painter object and project. The panel also works on statics
// (section builders, selected project, recomposite pile, history hint), so TearDown has to reset
// these or they would leak into the next test.
class ExportPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before any placing, since the section builders are what fill the panel.
        // TearDown nulls them, so they are installed again for every test.
        PainterExportPanels::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        scene->root->addChild(painter.get(), false);
        project = painter->getProject();
    }
    void TearDown() override
    {
        // Runs while the builders and the selected project are still set; the statics are reset
        // only afterwards.
        painter->flushGUI();
        // The selection is static and would otherwise outlive the project that this test's scene
        // holds.
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        // Called only for its clearing effect; the returned hint is dropped.
        History::getAndClearHint();
    }
    // Builds the panel in a new window and lets go of the previous one, so a test may call it
    // repeatedly. Tests write the project's settings first and place afterwards, because the
    // controls are built from those settings.
    void place()
    {
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
    }
    // The lists of the one output map in the Output Maps section: type, format, depth,
    // then one per slot.
    std::vector<ListBox*> mapLists() const { return exportPanelLists(PainterExportPanels::outputMapsWindow()); }

    // Members go in reverse order after TearDown: the window first, then the painter, then the
    // scene.
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    LayerProject* project = nullptr;
    SmartReference<AutoWindow> window;
};

// The items run from 0 for 1/8 to 4 for 2x, so an item is the multiplier's power of two plus 3:
// 0.5 gives 2 and 1.0 gives 3. A multiplier of 4.0 would give 5, past the end, and has to show as
// 2x.
TEST_F(ExportPanel, ExportSizeShowsTheMultiplierClampedAndStoresItsPowerOfTwo)
{
    struct Case {
        float multiplier;
        const char* shown;
    };
    for (const Case& c : {Case{1.0f, "1x"}, Case{0.125f, "1/8"}, Case{4.0f, "2x"}, Case{0.5f, "1/2"}}) {
        SCOPED_TRACE(c.shown);
        // Written straight to the project, so that the list has to pick the value up when the
        // panel is placed again.
        project->getExportSettings().expMult = c.multiplier;
        place();
        ASSERT_NE(PainterExportPanels::exportSizeList(), nullptr);
        EXPECT_EQ(PainterExportPanels::exportSizeList()->getSelectedItemName(), c.shown);
    }
    // A list reloads the working copy from the project before it sets its one field.
    PainterSceneObject::localExportSettings().expBase = "stale";
    // Item 1 turns back into a multiplier as two to the power of 1 minus 3, which is 0.25.
    PainterExportPanels::exportSizeList()->selectItemByName("1/4", true);
    EXPECT_EQ(project->getExportSettings().expMult, 0.25f);
    // The project's own base name must survive. If the list passed on the working copy as it
    // stood, this would read "stale".
    EXPECT_EQ(project->getExportSettings().expBase, "output");
    PainterExportPanels::separatorList()->selectItemByName(".", true);
    EXPECT_EQ(project->getExportSettings().separat, '.');
    PainterExportPanels::tilePlacementList()->selectItemByName("Before Map", true);
    EXPECT_TRUE(project->getExportSettings().tileBef);
}

// Three inputs are typed in turn: one with a folder, one without, and one while no project is
// selected. Each step relies on what the step before it left in the project.
TEST_F(ExportPanel, ThePathBoxSplitsFolderAndBaseName)
{
    place();
    PainterExportPanels::setPathText("textures/Rock_maps.png");
    // The expected folder is computed with the same helpers because it depends on the project
    // directory of the machine running the test.
    EXPECT_EQ(project->getExportSettings().expPath,
              PaintExport::sanitizePath(
                  FileSystem::makeRelativePath("textures/", FileSystem::getProjectDirectory().c_str())));
    EXPECT_EQ(project->getExportSettings().expPath.back(), '/');
    EXPECT_EQ(project->getExportSettings().expBase, "Rock_maps");
    PainterExportPanels::setPathText("helmet.tga");
    // A bare file name clears the folder of the previous input, and an empty folder stays empty
    // instead of becoming "/", which would mean the root.
    EXPECT_EQ(project->getExportSettings().expPath, "");
    EXPECT_EQ(project->getExportSettings().expBase, "helmet");
    EXPECT_EQ(PainterExportPanels::getPathText(), "helmet");

    // Without a selected project only the working copy changes.
    LayerProject::setSelectedProject(nullptr);
    // The fixture's pointer still reaches the project after it is deselected, so the test can see
    // that "helmet" was left alone.
    PainterExportPanels::setPathText("other/name.png");
    EXPECT_EQ(project->getExportSettings().expBase, "helmet");
}

// One map is taken from R+G+B+A as JPG to PNG, then to RGB, and finally gets a neighbour through
// Add New. The steps build on each other and cannot be reordered.
TEST_F(ExportPanel, OutputMapsOfferWhatTheirTypeAndFormatAllow)
{
    PaintExport::Asset jpg;
    jpg.suffix = "newmap4";
    jpg.format = "jpg";
    // Deliberately at odds with JPG: the depth list must offer 8 bits only, even though the asset
    // asks for 16.
    jpg.sixteenBit = true;
    jpg.type = PaintExport::kAssetRPlusGPlusBPlusA;
    project->getExportSettings().assets = {jpg};
    place();
    std::vector<ListBox*> lists = mapLists();
    // Three fixed lists plus one for each of the four slots. After the switch to RGB below the
    // same sum is three plus one.
    ASSERT_EQ(lists.size(), 3u + 4u);
    EXPECT_EQ(lists[1]->getSelectedItemName(), "JPG");
    EXPECT_EQ(exportPanelItems(*lists[2]), (std::vector<std::string>{"8-Bit", "8-Bit"}));
    EXPECT_FALSE(lists[2]->getEnabled());
    // Every slot of R+G+B+A takes single-component channels only, never the Mask.
    for (size_t k = 3; k < lists.size(); ++k)
        for (const std::string& item : exportPanelItems(*lists[k])) {
            if (item == "None")
                continue;
            EXPECT_NE(item, getChannelName(0));
            bool singleComponent = false;
            // Finds the channel behind an item by its name. An item that matches no channel leaves
            // the flag false, so an unknown entry fails the test too.
            for (int32_t c = 1; c < 24; ++c)
                if (item == getChannelName(c))
                    singleComponent = project->getFinalChannelFormat(c).components == 1;
            EXPECT_TRUE(singleComponent) << item;
        }
    EXPECT_EQ(exportPanelItems(*lists[3]).front(), "None");
    // The asset was given no channels, so its first slot has to start out unassigned.
    EXPECT_EQ(lists[3]->getSelectedItemName(), "None");

    // PNG offers 16 bits again.
    lists[1]->selectItemByName("PNG", true);
    EXPECT_EQ(project->getExportSettings().assets[0].format, "png");
    // The lists are fetched again after a change because the section's contents are rebuilt;
    // pointers from before the change must not be used.
    lists = mapLists();
    EXPECT_EQ(exportPanelItems(*lists[2]), (std::vector<std::string>{"8-Bit", "16-Bit"}));
    EXPECT_TRUE(lists[2]->getEnabled());

    // An RGB map's first slot takes colour channels.
    lists[0]->selectItemByName("RGB", true);
    lists = mapLists();
    ASSERT_EQ(lists.size(), 3u + 1u);
    const std::vector<std::string> colour = exportPanelItems(*lists[3]);
    EXPECT_NE(std::find(colour.begin(), colour.end(), std::string(getChannelName(2))), colour.end())
        << "the new project's active (colour) channel";
    lists[3]->selectItemByName(getChannelName(2), true);
    // The slot stores the channel's number, not the position of the item in the list, which also
    // holds "None" and leaves out unsuitable channels.
    EXPECT_EQ(project->getExportSettings().assets[0].channels[0], 2u);

    // Add New after newmap4 makes newmap5 as an 8-bit RGB TGA.
    Button* add = exportPanelButton(PainterExportPanels::outputMapsWindow(), "Add New");
    ASSERT_NE(add, nullptr);
    // Presses the button without any mouse event by calling its callback with the button itself.
    add->callback(add);
    ASSERT_EQ(project->getExportSettings().assets.size(), 2u);
    // A reference into the asset vector, good only as long as no further map is added or removed.
    const PaintExport::Asset& made = project->getExportSettings().assets[1];
    EXPECT_EQ(made.suffix, "newmap5");
    EXPECT_EQ(made.format, "tga");
    EXPECT_FALSE(made.sixteenBit);
    EXPECT_EQ(made.channels[3], PaintExport::kNoChannel);
}

// Covers a format the list does not offer, then the empty state of the section, reached by
// removing the only map.
TEST_F(ExportPanel, AnUnofferedFormatShowsAsPNGAndRemovingTheLastMapLeavesAddNew)
{
    PaintExport::Asset odd;
    odd.suffix = "x";
    odd.format = "bmp";
    project->getExportSettings().assets = {odd};
    place();
    EXPECT_EQ(mapLists()[1]->getSelectedItemName(), "PNG");
    // Placing corrects the working copy itself, not just the shown name, so a later change hands
    // "png" to the project.
    EXPECT_EQ(PainterSceneObject::localExportSettings().assets[0].format, "png");

    AutoWindow* maps = PainterExportPanels::outputMapsWindow();
    Button* remove = nullptr;
    // The first empty-caption button is the export one; the second removes.
    size_t emptyButtons = 0;
    // The count goes up only for empty captions, so captioned buttons in between do not shift it.
    // It passes 2 once, and later empty buttons leave the choice alone.
    for (Button* b : exportPanelAll<Button>(maps))
        if (std::string(b->getText()).empty() && ++emptyButtons == 2)
            remove = b;
    ASSERT_NE(remove, nullptr);
    remove->callback(remove);
    EXPECT_TRUE(project->getExportSettings().assets.empty());
    // Fetched again because removing the map rebuilds the section; the earlier pointer is not
    // relied on.
    maps = PainterExportPanels::outputMapsWindow();
    ASSERT_NE(maps, nullptr);
    size_t controls = 0;
    // An element may hold no control, as with a row break, so only the non-null ones are counted.
    for (size_t i = 0; i < maps->getElementCount(); ++i)
        if (maps->getElement(i))
            ++controls;
    EXPECT_EQ(controls, 1u);
    EXPECT_NE(exportPanelButton(maps, "Add New"), nullptr);
}

// Each output map is a block framed with "windowframefull.tga", its preview in a
// "windowframefull2.tga" well at the top left, and one row per slot label whose label
// sits on a dark tab with the list beside it; the blocks stretch with the section and
// grow by a row per label.
TEST_F(ExportPanel, EachOutputMapIsFramedWithItsPreviewWellAndSlotTabs)
{
    auto recorder = std::make_unique<GUIDrawRecorder>();
    // Taken before the recorder is moved into GUIDraw. It is usable until the destroy call at the
    // end of the test.
    GUIDrawRecorder* rec = recorder.get();
    GUIDraw::destroy();
    GUIDraw::setBackend(std::move(recorder));
    GUIDraw::init(1.0f);
    // Draws are matched by texture pointer, which works because asking for the same name and
    // arguments yields the texture the controls draw with.
    const SmartReference<GUITexture> frame = GUIDraw::createTexture("windowframefull.tga", 0, 1);
    const SmartReference<GUITexture> well = GUIDraw::createTexture("windowframefull2.tga", 0, 1);
    ASSERT_TRUE(frame && well);
    // The rectangles drawn with the texture while the control draws, in its parent's frame.
    auto drawnWith = [rec](const Control& control, const GUITexture* texture) {
        GUIDraw::beginScene(false);
        // Drops whatever was recorded earlier, so the result belongs to this control alone. The
        // draws are read only after the scene has ended.
        rec->draws.clear();
        control.draw();
        GUIDraw::begin(nullptr);
        GUIDraw::end();
        GUIDraw::endScene();
        std::vector<GUIRect> found;
        for (const GUIDrawRecorder::Draw& d : rec->draws)
            if (d.texture == texture)
                found.insert(found.end(), d.rects.begin(), d.rects.end());
        return found;
    };
    // The bounding box over all corners, since one frame may be drawn as several rectangles. With
    // no rectangles the inverted start values remain, and no expectation below accepts them.
    auto span = [](const std::vector<GUIRect>& rects) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const GUIRect& r : rects)
            for (int i = 0; i < 4; ++i) {
                x0 = std::min(x0, r.vertex(i).x), x1 = std::max(x1, r.vertex(i).x);
                y0 = std::min(y0, r.vertex(i).y), y1 = std::max(y1, r.vertex(i).y);
            }
        return GUIRect(x0, y0, x1, y1);
    };

    const struct {
        uint32_t type;
        std::vector<std::string> labels;
    } cases[] = {
        {PaintExport::kAssetRGB, {"RGB"}},
        {PaintExport::kAssetRGBPlusA, {"RGB", "Alpha"}},
        {PaintExport::kAssetRPlusGPlusBPlusA, {"Red", "Green", "Blue", "Alpha"}},
    };
    std::vector<PaintExport::Asset> assets;
    for (const auto& c : cases) {
        PaintExport::Asset asset;
        asset.suffix = "map" + std::to_string(assets.size());
        asset.type = c.type;
        assets.push_back(asset);
    }
    project->getExportSettings().assets = assets;
    place();
    AutoWindow* maps = PainterExportPanels::outputMapsWindow();
    ASSERT_NE(maps, nullptr);
    const float width = 340.0f;
    // Setting the bounds lays the section out at a known width, on which the expected widths below
    // depend.
    maps->setBounds(GUIRect(0.0f, 0.0f, width, 600.0f));
    // Three maps give 2 * 3 + 2 = 8 elements, with the block of map m at index 2 * m.
    ASSERT_EQ(maps->getElementCount(), 2 * std::size(cases) + 2) << "a block and a row break each, Add New";
    for (size_t m = 0; m < std::size(cases); ++m) {
        SCOPED_TRACE(cases[m].labels.size());
        auto* block = dynamic_cast<AutoWindow*>(maps->getElement(2 * m).get());
        ASSERT_NE(block, nullptr);
        EXPECT_NEAR(block->getBounds().getWidth(), width - 2.0f * LayoutWindow::kPadX, 0.5f) << "stretched";
        ASSERT_EQ(block->getChildCount(), 1u);
        auto* framed = dynamic_cast<AutoWindow*>(block->getChild(0).get());
        ASSERT_NE(framed, nullptr);
        const GUIRect f = framed->getBounds();
        EXPECT_NEAR(f.getWidth(), block->getBounds().getWidth(), 0.5f);
        const size_t n = cases[m].labels.size();
        // One pixel of border on both sides, the well, a first row of 30 and 29 for each further
        // one: 115 for one label, 144 for two, 202 for four.
        EXPECT_NEAR(f.getHeight(), 2.0f + 83.0f + 30.0f + 29.0f * float(n - 1), 0.5f);
        const GUIRect drawnFrame = span(drawnWith(*framed, frame.get()));
        EXPECT_NEAR(drawnFrame.getX0(), f.getX0(), 0.5f);
        EXPECT_NEAR(drawnFrame.getX1(), f.getX1(), 0.5f);
        EXPECT_NEAR(drawnFrame.getY1() - drawnFrame.getY0(), f.getHeight(), 0.5f);

        // The well: 83 square at the block's top left, the preview inside it.
        const std::vector<PainterExportPreview*> previews = exportPanelAll<PainterExportPreview>(framed);
        ASSERT_EQ(previews.size(), 1u);
        const Control* wellWindow = previews[0]->getParent();
        ASSERT_NE(wellWindow, nullptr);
        const GUIRect w = wellWindow->getBounds();
        EXPECT_NEAR(w.getWidth(), 83.0f, 0.5f);
        EXPECT_NEAR(w.getX0(), 1.0f, 0.5f);
        // Y grows upwards, so the top is the larger value. In a block 115 high the well spans 31
        // to 114, and the single row fills 1 to 31.
        EXPECT_NEAR(w.getY1(), f.getHeight() - 1.0f, 0.5f) << "at the top";
        const GUIRect drawnWell = span(drawnWith(*wellWindow, well.get()));
        EXPECT_NEAR(drawnWell.getX1() - drawnWell.getX0(), 83.0f, 0.5f);

        // One row per label, top to bottom under the well, each a tab and a list.
        const std::vector<ChannelWindow*> rows = exportPanelAll<ChannelWindow>(framed);
        ASSERT_EQ(rows.size(), n);
        // Starts at the well's lower edge and moves down row by row, so a gap or an overlap fails.
        // With four labels the edges are 118, 88, 59, 30 and 1.
        float above = w.getY0();
        for (size_t k = 0; k < n; ++k) {
            const ChannelWindow& row = *rows[k];
            const GUIRect r = row.getBounds();
            EXPECT_NEAR(r.getY1(), above, 0.5f) << k;
            EXPECT_NEAR(r.getHeight(), k == 0 ? 30.0f : 29.0f, 0.5f) << k;
            above = r.getY0();
            const TintedControl* tab = row.getTinted();
            EXPECT_EQ(std::string(tab->getLabel()->getText()), cases[m].labels[k]);
            EXPECT_NEAR(tab->getBounds().getWidth(), 82.0f, 0.5f);
            EXPECT_NEAR(tab->getBounds().getHeight(), 28.0f, 0.5f);
            EXPECT_EQ(tab->getTint(), vec4(0.07f, 0.07f, 0.07f, 1.0f));
            const GUIRect list = row.getList()->getBounds();
            EXPECT_GT(list.getX0(), tab->getBounds().getX1()) << "beside the tab";
            // The list takes what the tab's 82 and 11 of spacing leave over, so it grows with the
            // row while the tab keeps its width.
            EXPECT_NEAR(list.getWidth(), r.getWidth() - 82.0f - 11.0f, 0.5f);
        }
    }
    // Removes the recorder backend so that later tests do not draw into it; the raw recorder
    // pointer is dead from here on.
    GUIDraw::destroy();
}

}  // namespace
}  // namespace qorv
