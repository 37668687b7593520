// The layers editor of the Materials window without a device: "No Selection" until a
// material comes, the layering mode's drop-down and drawer, the stack's operations with
// their undo names, and what re-selecting a material keeps.
#include "scene/MaterialLayersWindow.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/StringParse.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DoubleClickText.h"
#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/History.h"
#include "scene/MaterialLayerRowItem.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // A material of one layer: the drawer shut and refusing to open, its mode drop-down
    // still in reach.
    EXPECT_FALSE(window->getLayersDrawer().getOpen());
    EXPECT_TRUE(window->getLayersDrawer().getEnabled());
    window->getLayersDrawer().setOpen(true);
    window->getLayersDrawer().callback(&window->getLayersDrawer());
    EXPECT_FALSE(window->getLayersDrawer().getOpen());
    EXPECT_TRUE(MaterialLayersWindow::sLayersDrawerOpen) << "a refused opening is no choice of the user's";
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
    EXPECT_FALSE(window->getLayersDrawer().getOpen());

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
    EXPECT_EQ(History::getAndClearHint(), "Rename material layer");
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

namespace qorv {
namespace {

// The stack's row commands: duplicate, delete (never the base), moves by drop halves,
// copy and paste of a layer through the clipboard, visibility drags and the row menu.
TEST_F(MaterialLayersWindowTest, RowCommandsGoThroughTheWindow)
{
    WindowSystem::clearClipboard();
    SmartReference<Material> m = layered("Rows", 2);
    window->setMaterial(scene.get(), m.get());
    MaterialLayerStack& stack = window->getStack();
    ASSERT_EQ(stack.getRowCount(), 3u);
    window->setMaterialLayerName(1, "One");
    window->setMaterialLayerName(2, "Two");
    History::getAndClearHint();

    EXPECT_FALSE(stack.removeItem(0)) << "the base row stays";
    EXPECT_EQ(MaterialLayerStack::dropIndexFor(0, true), -1);
    // Drops in turn; the rows above the base afterwards, bottom first.
    struct DropCase {
        const char* what;
        uint32_t from, onto;
        bool upper;
        std::vector<std::string> after;
    } drops[] = {
        {"the top row onto row 1's lower half: directly above the base", 2, 1, false, {"Two", "One"}},
        {"row 1 onto the top row's upper half: to the top", 1, 2, true, {"One", "Two"}},
        {"the top row onto the upper half of the row below it: where it was", 2, 1, true, {"One", "Two"}},
    };
    for (const DropCase& d : drops) {
        stack.dropRow(d.from, MaterialLayerStack::dropIndexFor(d.onto, d.upper));
        EXPECT_EQ(std::vector<std::string>(stack.getRowNames().begin() + 1, stack.getRowNames().end()), d.after)
            << d.what;
    }

    // Copy One, paste it onto Two: Two takes the name; the base keeps its own.
    EXPECT_FALSE(MaterialLayerStack::canPaste());
    ASSERT_TRUE(stack.copyItem(1));
    EXPECT_TRUE(MaterialLayerStack::canPaste());
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("Material-Layer");
    ASSERT_TRUE(payload);
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        ReadBlock block("MatLayer", serializer);
        std::string text;
        ASSERT_TRUE(block.read("str", &text));
        EXPECT_EQ(text.rfind("@MaterialLayer\n\n@Meta\n    Name = One\n    Visible = 1\n@End\n\n", 0), 0u) << text;
    }
    ASSERT_TRUE(stack.pasteItem(2));
    EXPECT_EQ(m->getLayerName(2), "One");
    EXPECT_EQ(stack.getRowNames()[2], "One");
    const std::string base = m->getLayerName(0);
    ASSERT_TRUE(stack.pasteItem(0));
    EXPECT_EQ(m->getLayerName(0), base);

    // A visibility drag over rows 2, 1 and the base: both upper rows hidden, base kept.
    stack.startVisibilityDragging(2);
    stack.visibilityDragging(1);
    stack.visibilityDragging(0);
    stack.stopVisibilityDragging();
    EXPECT_FALSE(m->getLayerVisibility(2));
    EXPECT_FALSE(m->getLayerVisibility(1));
    EXPECT_TRUE(m->getLayerVisibility(0));

    EXPECT_EQ(stack.duplicateItem(1), 2);
    EXPECT_EQ(stack.getRowCount(), 4u);
    EXPECT_EQ(stack.getSelectedIndex(), 2);
    EXPECT_TRUE(stack.removeItem(3));
    EXPECT_EQ(m->getLayerCount(), 3u);

    // The rows' own buttons: the top row's eye shows its layer again (the button lives
    // through the rebuild its callback makes), the remove button takes the layer away.
    ASSERT_FALSE(m->getLayerVisibility(2));
    EXPECT_EQ(stack.getEyeButton(0), nullptr);
    EXPECT_EQ(stack.getRemoveButton(0), nullptr);
    Button* eye = stack.getEyeButton(2);
    ASSERT_TRUE(eye);
    eye->callback(eye);
    EXPECT_TRUE(m->getLayerVisibility(2));
    stack.animateSelf();
    Button* remove = stack.getRemoveButton(2);
    ASSERT_TRUE(remove);
    remove->callback(remove);
    EXPECT_EQ(m->getLayerCount(), 2u);
    EXPECT_EQ(stack.getRowCount(), 2u);
    ASSERT_TRUE(stack.copyItem(1));

    SmartReference<ContextMenu> menu(stack.buildRowMenu(0));
    ASSERT_EQ(menu->getItemCount(), 4u);
    EXPECT_EQ(menu->getItem(2)->caption, "Paste Layer Settings");
    EXPECT_EQ(menu->getItem(3)->caption, "Delete");
    WindowSystem::clearClipboard();
}

// A world point inside a row: fx, fy from its left and bottom edges, as fractions.
void rowPoint(const MaterialLayerRowItem& row, float fx, float fy, float& x, float& y)
{
    const GUIRect b = row.getWorldBounds();
    x = b.getX0() + fx * b.getWidth();
    y = b.getY0() + fy * b.getHeight();
}

TEST_F(MaterialLayersWindowTest, RowsRenameInPlaceDragToAnInsertionLineAndTakeLibraryMaterials)
{
    SmartReference<Material> m = layered("Rows", 2);
    window->setMaterial(scene.get(), m.get());
    window->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 900.0f));
    window->arrangeElements();
    MaterialLayerStack& stack = window->getStack();
    ASSERT_EQ(stack.getRowCount(), 3u);
    window->setMaterialLayerName(1, "One");
    window->setMaterialLayerName(2, "Two");
    History::getAndClearHint();

    // The top layer is drawn at the top, the base at the bottom, rows one below another.
    MaterialLayerRowItem* rows[3] = {stack.getRow(0), stack.getRow(1), stack.getRow(2)};
    for (MaterialLayerRowItem* row : rows)
        ASSERT_TRUE(row);
    EXPECT_TRUE(rows[0]->isBase());
    EXPECT_FALSE(rows[1]->isBase());
    EXPECT_GE(rows[1]->getWorldBounds().getY0(), rows[0]->getWorldBounds().getY1() - 0.01f);
    EXPECT_GE(rows[2]->getWorldBounds().getY0(), rows[1]->getWorldBounds().getY1() - 0.01f);
    EXPECT_GT(rows[1]->getBounds().getHeight(), 24.0f) << "the preview is at least 24 high";
    // The name stretches between the preview and the remove button.
    const GUIRect name = rows[1]->getNameText()->getBounds();
    EXPECT_EQ(name.getX0(), rows[1]->getPreview()->getBounds().getX1() + MaterialLayerRowItem::kGap);
    EXPECT_EQ(name.getX1(), rows[1]->getRemoveButton()->getBounds().getX0() - MaterialLayerRowItem::kGap);
    EXPECT_EQ(rows[0]->getBaseNameText()->getBounds().getX0(), name.getX0() + MaterialLayerRowItem::kBaseIndent);
    EXPECT_TRUE(rows[0]->getNameText()->getHidden());
    EXPECT_FALSE(rows[0]->getBaseNameText()->getHidden());

    // Rename in place: the first click selects the row without rebuilding it, so the
    // second one (inside the double-click window) edits the same name.
    DoubleClickText* text = rows[1]->getNameText();
    text->setFocused(true);
    EXPECT_EQ(stack.getSelectedIndex(), 1);
    EXPECT_EQ(stack.getRow(1), rows[1]) << "selecting keeps the row";
    text->animateBy(0.1f);
    text->setFocused(true);
    ASSERT_TRUE(text->getFocused());
    text->focusedInputText("Rust");
    text->setFocused(false);
    EXPECT_EQ(m->getLayerName(1), "Rust");
    EXPECT_EQ(stack.getRowNames()[1], "Rust");
    EXPECT_EQ(History::getAndClearHint(), "Rename material layer");
    // Two focusing clicks within one frame (a fast double click on a slow frame) open an
    // edit like any other, and its end renames: the typed name is not dropped.
    text->animateBy(1.0f);  // long after the last click
    text->setFocused(true);
    text->setFocused(true);
    ASSERT_TRUE(text->getFocused());
    text->focusedInputText("Zap");
    text->setFocused(false);
    EXPECT_EQ(m->getLayerName(1), "Zap");
    EXPECT_EQ(text->getValue(), "Zap");
    EXPECT_EQ(History::getAndClearHint(), "Rename material layer");
    // Named back for the steps below.
    text->animateBy(1.0f);
    text->setFocused(true);
    text->animateBy(0.1f);
    text->setFocused(true);
    ASSERT_TRUE(text->getFocused());
    text->focusedInputText("Rust");
    text->setFocused(false);
    EXPECT_EQ(m->getLayerName(1), "Rust");
    History::getAndClearHint();

    // Where a row can be picked up: not the base, not by its eye nor its remove button.
    float x = 0.0f, y = 0.0f;
    rowPoint(*rows[2], 0.5f, 0.5f, x, y);
    EXPECT_TRUE(rows[2]->isDraggable(x, y));
    rowPoint(*rows[0], 0.5f, 0.5f, x, y);
    EXPECT_FALSE(rows[0]->isDraggable(x, y));
    const GUIRect eye = rows[2]->getEyeButton()->getWorldBounds();
    EXPECT_FALSE(rows[2]->isDraggable(eye.getCenterX(), eye.getCenterY()));
    EXPECT_TRUE(rows[2]->shouldHandleVisibilityDragging(eye.getCenterX(), eye.getCenterY()));
    const GUIRect remove = rows[2]->getRemoveButton()->getWorldBounds();
    EXPECT_FALSE(rows[2]->isDraggable(remove.getCenterX(), remove.getCenterY()));

    // The top row over row 1's lower half: the line sits on the base row's top edge and
    // the drop puts it directly above the base.
    SmartReference<DragPayload> top = rows[2]->getDragPayload(0.0f, 0.0f);
    ASSERT_TRUE(top);
    rowPoint(*rows[1], 0.5f, 0.25f, x, y);
    EXPECT_FALSE(rows[1]->dragHover(x, y, top)) << "a row payload goes on to the stack";
    EXPECT_TRUE(stack.dragHover(x, y, top));
    EXPECT_EQ(stack.getDropIndex(), 1);
    EXPECT_EQ(stack.getDropLineOffset(), rows[0]->getBounds().getHeight());
    // Over the add button nothing changes; leaving clears the line.
    const GUIRect add = stack.getAddButton().getWorldBounds();
    EXPECT_TRUE(stack.dragHover(add.getCenterX(), add.getCenterY(), top));
    EXPECT_EQ(stack.getDropIndex(), 1);
    stack.dragExit(x, y, top);
    EXPECT_EQ(stack.getDropIndex(), -1);
    EXPECT_TRUE(std::isinf(stack.getDropLineOffset()));
    ASSERT_TRUE(stack.dragHover(x, y, top));
    EXPECT_TRUE(stack.dragDropped(x, y, top));
    EXPECT_EQ(std::vector<std::string>(stack.getRowNames().begin() + 1, stack.getRowNames().end()),
              (std::vector<std::string>{"Two", "Rust"}));
    EXPECT_EQ(stack.getDropIndex(), -1);
    EXPECT_TRUE(std::isinf(stack.getDropLineOffset()));

    // Row 1 onto the top row's upper half: to the top, the line above every row.
    MaterialLayerRowItem* two = stack.getRow(1);
    MaterialLayerRowItem* rust = stack.getRow(2);
    SmartReference<DragPayload> lower = two->getDragPayload(0.0f, 0.0f);
    rowPoint(*rust, 0.5f, 0.75f, x, y);
    ASSERT_TRUE(stack.dragHover(x, y, lower));
    EXPECT_EQ(stack.getDropIndex(), 3);
    EXPECT_FLOAT_EQ(stack.getDropLineOffset(), stack.getRow(0)->getBounds().getHeight() +
                                                   two->getBounds().getHeight() + rust->getBounds().getHeight());
    {
        GUIDrawRecorder* recorder = static_cast<GUIDrawRecorder*>(GUIDraw::getBackend());
        const size_t before = recorder->draws.size();
        stack.drawSelfPost();
        ASSERT_GT(recorder->draws.size(), before) << "the insertion line is drawn";
        ASSERT_FALSE(recorder->draws.back().rects.empty());
        const GUIRect& line = recorder->draws.back().rects.back();
        // Drawn in the stack's parent space, 1.5 above the boundary it marks.
        const float boundary = stack.getBounds().getY0() + stack.getRowsWindow().getBounds().getY0() +
                               stack.getRow(0)->getBounds().getY0() + stack.getDropLineOffset();
        EXPECT_FLOAT_EQ(0.5f * (line.vertex(0).y + line.vertex(1).y), boundary + 1.5f);
        EXPECT_FLOAT_EQ(std::fabs(line.vertex(0).y - line.vertex(1).y), 3.0f);
        EXPECT_FLOAT_EQ(line.vertex(2).x - line.vertex(0).x, stack.getRowsWindow().getBounds().getWidth());
    }
    EXPECT_TRUE(stack.dragDropped(x, y, lower));
    EXPECT_EQ(std::vector<std::string>(stack.getRowNames().begin() + 1, stack.getRowNames().end()),
              (std::vector<std::string>{"Rust", "Two"}));
    EXPECT_EQ(History::getAndClearHint(), "Reorder material layers");

    // A library material dropped on a row comes in as layers above it; other kinds of
    // library item are refused.
    SmartReference<Material> source(new Material());
    ASSERT_TRUE(source->fromString(MaterialSet::getDefaultMaterial()));
    source->setCompositionMode(LayeringHeight);
    source->addLayer(1);
    const std::string path = ::testing::TempDir() + "material_layers_window_drop.lqmat";
    {
        std::ofstream out(path, std::ios::binary);
        out << source->toString();
    }
    SmartReference<DragPayloadLibrary> library(new DragPayloadLibrary());
    library->nodeKind = DragPayloadLibrary::kKindTexture;
    library->path = path;
    MaterialLayerRowItem* target = stack.getRow(1);
    rowPoint(*target, 0.5f, 0.5f, x, y);
    EXPECT_FALSE(target->dragHover(x, y, SmartReference<DragPayload>(library.get())));
    EXPECT_FALSE(target->dragDropped(x, y, SmartReference<DragPayload>(library.get())));
    EXPECT_FALSE(stack.dragHover(x, y, SmartReference<DragPayload>(library.get())));
    library->nodeKind = DragPayloadLibrary::kKindMaterial;
    EXPECT_TRUE(target->dragHover(x, y, SmartReference<DragPayload>(library.get())));
    EXPECT_TRUE(target->dragDropped(x, y, SmartReference<DragPayload>(library.get())));
    EXPECT_EQ(History::getAndClearHint(), "Import material as layers");
    EXPECT_EQ(m->getLayerCount(), 5u);
    EXPECT_EQ(stack.getRowCount(), 5u) << "the rows follow the imported layers";
    std::remove(path.c_str());

    // A stack of the base row alone takes a row payload but shows no line and moves
    // nothing.
    SmartReference<Material> single = layered("Single", 0);
    window->setMaterial(scene.get(), single.get());
    window->arrangeElements();
    ASSERT_EQ(stack.getRowCount(), 1u);
    rowPoint(*stack.getRow(0), 0.5f, 0.75f, x, y);
    EXPECT_TRUE(stack.dragHover(x, y, lower));
    EXPECT_EQ(stack.getDropIndex(), -1);
    EXPECT_TRUE(std::isinf(stack.getDropLineOffset()));
    EXPECT_TRUE(stack.dragDropped(x, y, lower));
    EXPECT_EQ(single->getLayerCount(), 1u);
}

// The selected row above the base shows its layer's compositor settings under its
// header; the base row and unselected rows show none.
TEST_F(MaterialLayersWindowTest, TheSelectedRowShowsItsLayersSettings)
{
    SmartReference<Material> m = layered("Settings", 2);
    window->setMaterial(scene.get(), m.get());
    window->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 900.0f));
    window->arrangeElements();
    MaterialLayerStack& stack = window->getStack();
    ASSERT_EQ(stack.getRowCount(), 3u);
    const float plain = stack.getRow(1)->getBounds().getHeight();
    stack.selectRow(1);
    MaterialLayerRowItem* row = stack.getRow(1);
    ASSERT_TRUE(row->getSettingsArea());
    EXPECT_FALSE(row->getSettingsArea()->getHidden());
    EXPECT_GT(row->getSettingsArea()->getElementCount(), 0u) << "the height compositor's per-layer fields";
    EXPECT_GT(row->getBounds().getHeight(), plain + 10.0f);
    EXPECT_LE(row->getSettingsArea()->getBounds().getY1(),
              row->getNameText()->getBounds().getY0() + 0.01f) << "under the header";
    EXPECT_TRUE(stack.getRow(2)->getSettingsArea()->getHidden());
    stack.selectRow(0);
    EXPECT_TRUE(stack.getRow(0)->getSettingsArea()->getHidden()) << "never on the base row";
    EXPECT_TRUE(row->getSettingsArea()->getHidden());
    EXPECT_EQ(row->getBounds().getHeight(), plain);
}

// A base layer renamed by a script (the rows cannot rename it) keeps its name through
// undo and redo and through a saved scene read back.
TEST_F(MaterialLayersWindowTest, ARenamedBaseKeepsItsNameThroughUndoAndFiles)
{
    SmartReference<Material> m = layered("Renamed", 1);
    window->setMaterial(scene.get(), m.get());
    History history(Serializer::HintUndoHistory, 200);
    ASSERT_TRUE(history.pushIfModified(scene.get()));
    window->setMaterialLayerName(0, "Wood Base");
    EXPECT_EQ(History::getAndClearHint(), "Rename material layer");
    ASSERT_TRUE(history.pushIfModified(scene.get())) << "the rename is a change of the scene";

    const auto revert = [&](int32_t offset) {
        HistoryReadStream* stream = history.revert(offset);
        ASSERT_TRUE(stream);
        Serializer serializer(stream, Serializer::HintUndoHistory);
        EXPECT_EQ(scene->read(serializer), 1);
        History::finishRevert(stream);
    };
    const auto baseName = [&] {
        Material* now = scene->materials.get("Renamed");
        return now ? now->getLayerName(0) : std::string("<none>");
    };
    revert(-1);
    EXPECT_EQ(baseName(), "Base Material");
    revert(1);
    EXPECT_EQ(baseName(), "Wood Base");
    EXPECT_EQ(scene->materials.get("Renamed")->getLayerName(1), "Material Layer 1");

    const std::string file = testing::writeScene(*scene);
    SmartReference<Scene> loaded(new Scene(nullptr, true));
    ASSERT_EQ(testing::readScene(*loaded, file), 1);
    Material* read = loaded->materials.get("Renamed");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getLayerName(0), "Wood Base");
}

}  // namespace
}  // namespace qorv
