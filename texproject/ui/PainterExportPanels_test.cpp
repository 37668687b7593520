// The Export Settings and Output Maps sections of the texture-project panel on the
// toolkit's headless controls: the lists show and store the project's settings, the
// path box splits folder and base name, and the output maps offer what their type and
// format allow.
#include "texproject/ui/PainterExportPanels.h"

#include "core/FileSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

std::vector<ListBox*> exportPanelLists(const AutoWindow* window)
{
    std::vector<ListBox*> lists;
    for (size_t i = 0; window && i < window->getElementCount(); ++i)
        if (auto* list = dynamic_cast<ListBox*>(window->getElement(i).get()))
            lists.push_back(list);
    return lists;
}

std::vector<std::string> exportPanelItems(const ListBox& list)
{
    std::vector<std::string> items;
    const SmartReference<Menu> menu = list.getMenu();
    for (unsigned i = 0; i < menu->getItemCount(); ++i)
        items.push_back(menu->getItem(int(i))->caption);
    return items;
}

Button* exportPanelButton(const AutoWindow* window, const char* caption)
{
    for (size_t i = 0; window && i < window->getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(window->getElement(i).get()); b && std::string(b->getText()) == caption)
            return b;
    return nullptr;
}

class ExportPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        PainterExportPanels::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        scene->root->addChild(painter.get(), false);
        project = painter->getProject();
    }
    void TearDown() override
    {
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        History::getAndClearHint();
    }
    void place()
    {
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
    }
    // The lists of the one output map in the Output Maps section: type, format, depth,
    // then one per slot.
    std::vector<ListBox*> mapLists() const { return exportPanelLists(PainterExportPanels::outputMapsWindow()); }

    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    LayerProject* project = nullptr;
    SmartReference<AutoWindow> window;
};

TEST_F(ExportPanel, ExportSizeShowsTheMultiplierClampedAndStoresItsPowerOfTwo)
{
    struct Case {
        float multiplier;
        const char* shown;
    };
    for (const Case& c : {Case{1.0f, "1x"}, Case{0.125f, "1/8"}, Case{4.0f, "2x"}, Case{0.5f, "1/2"}}) {
        SCOPED_TRACE(c.shown);
        project->getExportSettings().expMult = c.multiplier;
        place();
        ASSERT_NE(PainterExportPanels::exportSizeList(), nullptr);
        EXPECT_EQ(PainterExportPanels::exportSizeList()->getSelectedItemName(), c.shown);
    }
    // A list reloads the working copy from the project before it sets its one field.
    PainterSceneObject::localExportSettings().expBase = "stale";
    PainterExportPanels::exportSizeList()->selectItemByName("1/4", true);
    EXPECT_EQ(project->getExportSettings().expMult, 0.25f);
    EXPECT_EQ(project->getExportSettings().expBase, "output");
    PainterExportPanels::separatorList()->selectItemByName(".", true);
    EXPECT_EQ(project->getExportSettings().separat, '.');
    PainterExportPanels::tilePlacementList()->selectItemByName("Before Map", true);
    EXPECT_TRUE(project->getExportSettings().tileBef);
}

TEST_F(ExportPanel, ThePathBoxSplitsFolderAndBaseName)
{
    place();
    PainterExportPanels::setPathText("textures/Rock_maps.png");
    EXPECT_EQ(project->getExportSettings().expPath,
              PaintExport::sanitizePath(
                  FileSystem::makeRelativePath("textures/", FileSystem::getProjectDirectory().c_str())));
    EXPECT_EQ(project->getExportSettings().expPath.back(), '/');
    EXPECT_EQ(project->getExportSettings().expBase, "Rock_maps");
    PainterExportPanels::setPathText("helmet.tga");
    EXPECT_EQ(project->getExportSettings().expPath, "");
    EXPECT_EQ(project->getExportSettings().expBase, "helmet");
    EXPECT_EQ(PainterExportPanels::getPathText(), "helmet");

    // Without a selected project only the working copy changes.
    LayerProject::setSelectedProject(nullptr);
    PainterExportPanels::setPathText("other/name.png");
    EXPECT_EQ(project->getExportSettings().expBase, "helmet");
}

TEST_F(ExportPanel, OutputMapsOfferWhatTheirTypeAndFormatAllow)
{
    PaintExport::Asset jpg;
    jpg.suffix = "newmap4";
    jpg.format = "jpg";
    jpg.sixteenBit = true;
    jpg.type = PaintExport::kAssetRPlusGPlusBPlusA;
    project->getExportSettings().assets = {jpg};
    place();
    std::vector<ListBox*> lists = mapLists();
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
            for (int32_t c = 1; c < 24; ++c)
                if (item == getChannelName(c))
                    singleComponent = project->getFinalChannelFormat(c).components == 1;
            EXPECT_TRUE(singleComponent) << item;
        }
    EXPECT_EQ(exportPanelItems(*lists[3]).front(), "None");
    EXPECT_EQ(lists[3]->getSelectedItemName(), "None");

    // PNG offers 16 bits again.
    lists[1]->selectItemByName("PNG", true);
    EXPECT_EQ(project->getExportSettings().assets[0].format, "png");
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
    EXPECT_EQ(project->getExportSettings().assets[0].channels[0], 2u);

    // Add New after newmap4 makes newmap5 as an 8-bit RGB TGA.
    Button* add = exportPanelButton(PainterExportPanels::outputMapsWindow(), "Add New");
    ASSERT_NE(add, nullptr);
    add->callback(add);
    ASSERT_EQ(project->getExportSettings().assets.size(), 2u);
    const PaintExport::Asset& made = project->getExportSettings().assets[1];
    EXPECT_EQ(made.suffix, "newmap5");
    EXPECT_EQ(made.format, "tga");
    EXPECT_FALSE(made.sixteenBit);
    EXPECT_EQ(made.channels[3], PaintExport::kNoChannel);
}

TEST_F(ExportPanel, AnUnofferedFormatShowsAsPNGAndRemovingTheLastMapLeavesAddNew)
{
    PaintExport::Asset odd;
    odd.suffix = "x";
    odd.format = "bmp";
    project->getExportSettings().assets = {odd};
    place();
    EXPECT_EQ(mapLists()[1]->getSelectedItemName(), "PNG");
    EXPECT_EQ(PainterSceneObject::localExportSettings().assets[0].format, "png");

    AutoWindow* maps = PainterExportPanels::outputMapsWindow();
    Button* remove = nullptr;
    // The first empty-caption button is the export one; the second removes.
    size_t emptyButtons = 0;
    for (size_t i = 0; i < maps->getElementCount(); ++i)
        if (auto* b = dynamic_cast<Button*>(maps->getElement(i).get()); b && std::string(b->getText()).empty())
            if (++emptyButtons == 2)
                remove = b;
    ASSERT_NE(remove, nullptr);
    remove->callback(remove);
    EXPECT_TRUE(project->getExportSettings().assets.empty());
    maps = PainterExportPanels::outputMapsWindow();
    ASSERT_NE(maps, nullptr);
    size_t controls = 0;
    for (size_t i = 0; i < maps->getElementCount(); ++i)
        if (maps->getElement(i))
            ++controls;
    EXPECT_EQ(controls, 1u);
    EXPECT_NE(exportPanelButton(maps, "Add New"), nullptr);
}

}  // namespace
}  // namespace qorv
