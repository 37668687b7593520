// The layers editor of the Materials window without a device: "No Selection" until a
// material comes, the layering mode's drop-down and drawer, the stack's operations with
// their undo names, and what re-selecting a material keeps.
#include "scene/MaterialLayersWindow.h"

#include "core/StringParse.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/History.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qorv {
namespace {

class MaterialLayersWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        MaterialLayersWindow::sLayersDrawerOpen = true;
        scene = new Scene(nullptr, true);
        window = new MaterialLayersWindow();
        History::getAndClearHint();
    }
    void TearDown() override { window = nullptr; }

    SmartReference<Material> layered(const char* name, uint32_t extraLayers)
    {
        SmartReference<Material> m = scene->materials.create(name, MaterialSet::getDefaultMaterial(), true);
        EXPECT_TRUE(m);
        if (!m)
            return m;
        m->setCompositionMode(LayeringHeight);
        for (uint32_t i = 0; i < extraLayers; ++i)
            m->addLayer(m->getLayerCount());
        return m;
    }

    SmartReference<Scene> scene;
    SmartReference<MaterialLayersWindow> window;
};

TEST_F(MaterialLayersWindowTest, ModesDrawerAndNoSelection)
{
    EXPECT_TRUE(window->showsNoSelection());
    SmartReference<Material> plain = scene->materials.create("Plain", MaterialSet::getDefaultMaterial(), true);
    window->setMaterial(scene.get(), plain.get());
    EXPECT_FALSE(window->showsNoSelection());
    EXPECT_FALSE(window->getLayersDrawer().getEnabled()) << "a material of one layer: closed and disabled";
    EXPECT_FALSE(window->getLayersDrawer().getOpen());
    EXPECT_EQ(window->getStack().getRowCount(), 1u);

    window->switchLayerMode(LayeringNone);
    EXPECT_EQ(History::getAndClearHint(), "") << "the mode in use changes nothing";
    window->switchLayerMode(LayeringHeight);
    EXPECT_EQ(History::getAndClearHint(), "Switch Material Layer Mode");
    EXPECT_TRUE(window->getLayersDrawer().getEnabled());
    EXPECT_TRUE(window->getLayersDrawer().getOpen());
    EXPECT_EQ(window->getModeList().getSelectedItemName(), "Height");
    ASSERT_GE(window->addMaterialLayer(1), 1);
    window->getStack().clearStack();
    EXPECT_EQ(window->getStack().getRowCount(), 2u);

    // Back to None: the base layer alone, its row selected, the drawer shut.
    window->switchLayerMode(LayeringNone);
    EXPECT_EQ(plain->getLayerCount(), 1u);
    EXPECT_EQ(window->getStack().getRowCount(), 1u);
    EXPECT_EQ(window->getStack().getSelectedIndex(), 0);
    EXPECT_FALSE(window->getLayersDrawer().getEnabled());

    window->clearMaterial();
    EXPECT_TRUE(window->showsNoSelection());
    EXPECT_FALSE(plain->previewsCallback) << "the callbacks leave with the material";
    EXPECT_FALSE(plain->layerAddedCallback);
}

TEST_F(MaterialLayersWindowTest, StackOperationsNameTheirUndoSteps)
{
    SmartReference<Material> m = layered("Layered", 1);
    window->setMaterial(scene.get(), m.get());
    struct OperationCase {
        const char* hint;
        std::function<bool()> run;
        uint32_t layers;
    } cases[] = {
        {"Add material layer", [&] { return window->addMaterialLayer(2) == 2; }, 3},
        {"Duplicate material layer", [&] { return window->duplicateMaterialLayer(1) >= 0; }, 4},
        {"Reorder material layers", [&] { return window->moveMaterialLayer(1, 2); }, 4},
        {"Remove material layer", [&] { return window->removeMaterialLayer(3); }, 3},
        {"Set material layer visibility",
         [&] {
             window->setMaterialLayerVisibilityIncremental(1, false);
             return !m->getLayerVisibility(1);
         },
         3},
    };
    for (const OperationCase& c : cases) {
        const uint64_t changes = scene->changeCount;
        EXPECT_TRUE(c.run()) << c.hint;
        EXPECT_EQ(History::getAndClearHint(), c.hint);
        EXPECT_EQ(m->getLayerCount(), c.layers) << c.hint;
        if (std::string(c.hint) == "Set material layer visibility") {
            EXPECT_GT(scene->changeCount, changes) << "the scene counts the change";
        }
    }
    window->sanityCheckMaterialLayerData();
    EXPECT_EQ(window->getStack().getRowCount(), 3u) << "the rows follow the material";

    // Pasting a layer's text into the base keeps the base's name.
    window->setMaterialLayerName(1, "Rust");
    EXPECT_EQ(window->getStack().getRowNames()[1], "Rust");
    const std::string baseName = m->getLayerName(0);
    StringParse text;
    window->materialLayerToString(text, 1);
    StringParse paste(text.str().c_str());
    window->materialLayerFromString(paste, 0);
    EXPECT_EQ(History::getAndClearHint(), "Paste material layer");
    EXPECT_EQ(m->getLayerName(0), baseName);
    EXPECT_EQ(window->getMaterialLayerPreviewOutput(m.get(), 0), nullptr);
}

TEST_F(MaterialLayersWindowTest, ReselectingKeepsTheRowAndTheDrawerRemembersItsState)
{
    SmartReference<Material> three = layered("Three", 2);
    SmartReference<Material> one = layered("One", 0);
    window->setMaterial(scene.get(), three.get());
    window->getStack().selectRow(2);
    window->setMaterial(scene.get(), three.get());
    EXPECT_EQ(window->getStack().getSelectedIndex(), 2) << "the same material keeps its row";
    window->setMaterial(scene.get(), one.get());
    EXPECT_EQ(window->getStack().getSelectedIndex(), 0) << "fewer layers: the base row";

    // Closing the drawer on one layered material keeps it closed for the next.
    window->setMaterial(scene.get(), three.get());
    window->getLayersDrawer().setOpen(false);
    window->getLayersDrawer().callback(&window->getLayersDrawer());
    EXPECT_FALSE(MaterialLayersWindow::sLayersDrawerOpen);
    window->setMaterial(scene.get(), one.get());
    EXPECT_TRUE(window->getLayersDrawer().getEnabled());
    EXPECT_FALSE(window->getLayersDrawer().getOpen());

    // The palette hands its selection on.
    MaterialPalette palette(scene.get());
    palette.layersWindow = window.get();
    palette.select(three.get());
    palette.editSelected();
    EXPECT_EQ(window->getMaterial(), three.get());
    palette.select(nullptr);
    palette.editSelected();
    EXPECT_TRUE(window->showsNoSelection());
}

}  // namespace
}  // namespace qorv
