// The palette control without a device: its lists and name order, the layout, mouse
// selection with renaming and double clicks, key navigation, the periodic check and
// drops onto groups. The clock is the test's.
#include "scene/MaterialPalette.h"

#include "app/WindowSystem.h"

#include "app/Input.h"
#include "gui/ContextMenu.h"
#include "gui/TextBox.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Event.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

double gPaletteTestNow = 100.0;
double paletteTestClock() { return gPaletteTestNow; }

class MaterialPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mClock = MaterialPalette::clock;
        MaterialPalette::clock = &paletteTestClock;
        gPaletteTestNow = 100.0;
        // The menus offer pastes by what the clipboard holds: none left by another case.
        WindowSystem::clearClipboard();
        scene = new Scene(nullptr, true);
        // Only the materials a case makes.
        if (Material* fallback = scene->materials.get("Default"))
            scene->materials.remove(fallback);
        palette = new MaterialPalette(scene.get());
        palette->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 400.0f));
    }
    void TearDown() override { MaterialPalette::clock = mClock; }

    Material* add(const char* name, MaterialGroup* group = nullptr)
    {
        SmartReference<Material> made = scene->materials.create(name, MaterialSet::getDefaultMaterial(), true);
        EXPECT_TRUE(made) << name;
        if (made && group)
            made->setGroup(group);
        return made.get();
    }
    MaterialGroup* addGroup(const char* name)
    {
        SmartReference<MaterialGroup> group(new MaterialGroup(name));
        scene->materialGroups.push_back(group);
        return group.get();
    }
    std::vector<std::string> rowNames(size_t row) const
    {
        std::vector<std::string> names;
        for (const auto& ref : palette->getGroupRefs().at(row)->materials)
            names.push_back(ref->name);
        return names;
    }
    int32_t indexOf(const char* name) const
    {
        const auto& refs = palette->getMaterialRefs();
        for (size_t i = 0; i < refs.size(); ++i)
            if (refs[i]->name == name)
                return int32_t(i);
        return -1;
    }
    // A click at the centre of a rectangle of the palette's local space.
    void clickAt(const GUIRect& r, MouseButton button = Input::LMB)
    {
        palette->mouseDown(button, r.getCenterX(), r.getCenterY(), input);
        palette->mouseUp(button, r.getCenterX(), r.getCenterY(), input);
    }
    GUIRect tileOf(const char* name, int part) const
    {
        GUIRect rects[3];
        EXPECT_TRUE(palette->findMaterialBounds(indexOf(name), rects[0], rects[1], rects[2])) << name;
        return rects[part];
    }

    SmartReference<Scene> scene;
    SmartReference<MaterialPalette> palette;
    Input input;
    double (*mClock)() = nullptr;
};

TEST_F(MaterialPaletteTest, NamesSortCaseBlindWithCapitalsFirst)
{
    for (const char* name : {"b", "B", "a", "A", "ab", "AC"})
        add(name);
    palette->rebuildList(false);
    // At the first difference case-blind first; a difference of case alone puts the
    // capital first (so "AC" before "a").
    EXPECT_EQ(rowNames(0), (std::vector<std::string>{"A", "AC", "a", "ab", "B", "b"}));
    EXPECT_FALSE(MaterialPalette::sortCompare("same", "same"));
    EXPECT_TRUE(MaterialPalette::sortCompare("ab", "abc"));
}

TEST_F(MaterialPaletteTest, GroupHeightsAndTileBounds)
{
    palette->rebuildList(false);
    ASSERT_EQ(palette->getGroupRefs().size(), 1u);
    const struct {
        int32_t viewMode;
        float emptyHeight;
    } empty[] = {{0, 8.0f}, {1, 4.0f}, {2, 4.0f}, {3, 4.0f}};
    for (const auto& c : empty) {
        palette->setViewMode(c.viewMode);
        EXPECT_FLOAT_EQ(palette->findGroupHeight(palette->getGroupRefs()[0].get()), c.emptyHeight) << c.viewMode;
    }

    MaterialGroup* metals = addGroup("Metals");
    MaterialGroup* woods = addGroup("Woods");
    for (const char* name : {"M1", "M2", "M3"})
        add(name, metals);
    add("W1", woods);
    add("Loose");
    palette->setViewMode(2);  // 86-point tiles: two columns of 90 in 200 points
    palette->rebuildList(false);
    const auto& rows = palette->getGroupRefs();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FLOAT_EQ(palette->findGroupHeight(rows[0].get()), 108.0f + 4.0f);
    EXPECT_FLOAT_EQ(palette->findGroupHeight(rows[1].get()), 16.0f + 108.0f * 2.0f + 4.0f);
    // Tiles run left to right, then down; the first row of a group sits under its header.
    EXPECT_FLOAT_EQ(tileOf("M1", 0).getX0(), 4.0f);
    EXPECT_FLOAT_EQ(tileOf("M2", 0).getX0(), 94.0f);
    EXPECT_FLOAT_EQ(tileOf("M3", 0).getX0(), 4.0f);
    EXPECT_FLOAT_EQ(tileOf("M1", 0).getY1(), 400.0f - 112.0f - 16.0f - 4.0f);
    EXPECT_FLOAT_EQ(tileOf("M1", 1).getY0(), tileOf("M1", 2).getY1()) << "the label sits under the thumbnail";

    // The offset a selection reports is the tile's distance below the top.
    float offset = -1.0f;
    palette->selectByName("M3", &offset);
    EXPECT_FLOAT_EQ(offset, 400.0f - tileOf("M3", 0).getY1());
    EXPECT_FLOAT_EQ(offset, 112.0f + 16.0f + 4.0f + 108.0f);

    // Collapsed: 20 points whatever it holds, and its materials have no tiles.
    metals->collapsed = true;
    EXPECT_FLOAT_EQ(palette->findGroupHeight(rows[1].get()), 20.0f);
    GUIRect a, b, c;
    EXPECT_FALSE(palette->findMaterialBounds(indexOf("M1"), a, b, c));
    EXPECT_FALSE(palette->findMaterialBounds(-1, a, b, c));
    metals->collapsed = false;

    // Narrower than one tile: still one column.
    palette->setBounds(GUIRect(0.0f, 0.0f, 40.0f, 400.0f));
    EXPECT_FLOAT_EQ(palette->findGroupHeight(rows[1].get()), 16.0f + 108.0f * 3.0f + 4.0f);
    // List rows: 18 points each.
    palette->setViewMode(0);
    EXPECT_FLOAT_EQ(palette->findGroupHeight(palette->getGroupRefs()[1].get()), 16.0f + 18.0f * 3.0f + 4.0f);

    // The desired height is the sum, so the scroll box scrolls over all of it.
    float w = 0, h = 0;
    bool sx = false, sy = false;
    palette->getDesiredSize(w, h, sx, sy);
    float sum = 0.0f;
    for (const auto& row : palette->getGroupRefs())
        sum += palette->findGroupHeight(row.get());
    EXPECT_FLOAT_EQ(h, sum);
    EXPECT_TRUE(sx && sy);
}

TEST_F(MaterialPaletteTest, ClicksSelectRenameAndDoubleClick)
{
    add("Oak");
    add("Pine");
    palette->rebuildList(false);
    int doubleClicks = 0;
    palette->doubleClickCallback = [&doubleClicks] { ++doubleClicks; };

    clickAt(tileOf("Oak", 1));
    EXPECT_EQ(palette->getSelected(), scene->materials.get("Oak"));
    EXPECT_TRUE(palette->getRenameBox()->getHidden());
    // Twice on the thumbnail within half a second: the double click.
    gPaletteTestNow += 0.3;
    clickAt(tileOf("Oak", 1));
    EXPECT_EQ(doubleClicks, 1);
    gPaletteTestNow += 0.6;
    clickAt(tileOf("Oak", 1));
    EXPECT_EQ(doubleClicks, 1) << "too slow for a double click";

    // The selected material's label opens the rename box; a taken name changes nothing.
    clickAt(tileOf("Oak", 2));
    TextBox* box = palette->getRenameBox();
    ASSERT_FALSE(box->getHidden());
    box->focusedInputText("Pine");
    box->textToValue();
    palette->onRename();
    EXPECT_TRUE(box->getHidden());
    EXPECT_TRUE(scene->materials.get("Oak"));
    EXPECT_EQ(rowNames(0), (std::vector<std::string>{"Oak", "Pine"}));

    // A free name renames it and keeps it selected.
    clickAt(tileOf("Oak", 2));
    box->focusedInputText("Walnut");
    box->textToValue();
    palette->onRename();
    EXPECT_FALSE(scene->materials.get("Oak"));
    ASSERT_TRUE(scene->materials.get("Walnut"));
    EXPECT_EQ(palette->getSelected(), scene->materials.get("Walnut"));
    EXPECT_STREQ(palette->getSelectedName(), "Walnut");
    EXPECT_EQ(rowNames(0), (std::vector<std::string>{"Pine", "Walnut"}));

    // Nowhere: no selection.
    palette->mouseDown(Input::LMB, 199.0f, 1.0f, input);
    EXPECT_EQ(palette->getSelected(), nullptr);
}

TEST_F(MaterialPaletteTest, GroupHeadersToggleSelectAndRename)
{
    MaterialGroup* group = addGroup("Stones");
    add("Granite", group);
    palette->rebuildList(false);
    GUIRect area, header, name;
    ASSERT_TRUE(palette->findGroupBounds(palette->getGroupRefs()[1].get(), area, header, name));
    // The expand icon toggles with either button and leaves the selection alone.
    const GUIRect icon(header.getX0(), header.getY0(), name.getX0() - 1.0f, header.getY1());
    clickAt(icon, Input::RMB);
    EXPECT_TRUE(group->collapsed);
    clickAt(icon);
    EXPECT_FALSE(group->collapsed);
    EXPECT_EQ(palette->getSelectedGroupIndex(), -1);

    // The name selects the group; a second click on it renames.
    clickAt(name);
    EXPECT_EQ(palette->getSelectedGroup(), group);
    EXPECT_EQ(palette->getSelected(), nullptr);
    clickAt(name);
    ASSERT_FALSE(palette->getRenameBox()->getHidden());
    palette->getRenameBox()->focusedInputText("Rocks");
    palette->getRenameBox()->textToValue();
    palette->onRename();
    EXPECT_EQ(group->name, "Rocks");
}

TEST_F(MaterialPaletteTest, KeysMoveAcrossOpenGroups)
{
    MaterialGroup* first = addGroup("First");
    MaterialGroup* shut = addGroup("Shut");
    MaterialGroup* last = addGroup("Last");
    for (const char* name : {"A1", "A2", "A3"})
        add(name, first);
    add("S1", shut);
    for (const char* name : {"C1", "C2"})
        add(name, last);
    add("Loose");
    shut->collapsed = true;
    palette->setViewMode(2);  // two columns
    palette->rebuildList(false);
    const auto selectedName = [this] { return std::string(palette->getSelectedName()); };

    palette->selectByName("A3", nullptr);
    palette->selectNeighborHorizontal(1);
    EXPECT_EQ(selectedName(), "C1") << "the collapsed group is passed over";
    palette->selectNeighborHorizontal(-1);
    EXPECT_EQ(selectedName(), "A3");
    palette->selectNeighborVertical(-1);
    EXPECT_EQ(selectedName(), "A1");
    palette->selectNeighborVertical(-1);
    EXPECT_EQ(selectedName(), "Loose") << "the lowest item of the group above in that column";
    palette->selectNeighborVertical(1);
    EXPECT_EQ(selectedName(), "A1");
    palette->selectByName("A2", nullptr);
    palette->selectNeighborVertical(1);
    EXPECT_EQ(selectedName(), "C2") << "column 1 of the next open group";

    // Inside a collapsed group left and right do nothing, up and down still move.
    palette->selectByName("S1", nullptr);
    palette->selectNeighborHorizontal(1);
    EXPECT_EQ(selectedName(), "S1");
    palette->selectNeighborVertical(1);
    EXPECT_EQ(selectedName(), "C1");
}

TEST_F(MaterialPaletteTest, ThePeriodicCheckFollowsTheSet)
{
    add("Keep");
    Material* doomed = add("Doomed");
    palette->rebuildList(false);
    palette->selectByName("Keep", nullptr);
    palette->animateSelf();
    ASSERT_EQ(palette->getMaterialRefs().size(), 2u);

    scene->materials.remove(doomed);
    add("Fresh");
    gPaletteTestNow += 0.1;
    palette->animateSelf();
    EXPECT_EQ(palette->getMaterialRefs().size(), 2u) << "not checked again before 0.125 s";
    gPaletteTestNow += 0.03;
    palette->animateSelf();
    EXPECT_EQ(rowNames(0), (std::vector<std::string>{"Fresh", "Keep"}));
    EXPECT_EQ(indexOf("Doomed"), -1);
    EXPECT_STREQ(palette->getSelectedName(), "Keep") << "the selection stays on the name";

    // A revert read without a scene-change event: the set holds new objects under the
    // old names. The old refs go, the selection moves to the new "Keep".
    Material* oldKeep = scene->materials.get("Keep");
    scene->materials.remove(oldKeep);
    Material* newKeep = add("Keep");
    ASSERT_NE(newKeep, oldKeep);
    palette->rebuildList(true);
    gPaletteTestNow += 0.2;
    palette->animateSelf();
    EXPECT_EQ(palette->getMaterialRefs().size(), 2u) << "one ref a material";
    EXPECT_EQ(palette->getSelected(), newKeep);

    // A script deletes the selected material (not yet in the palette's list) while
    // another is new: the selection goes with it rather than stay on a material the
    // set no longer holds.
    Material* pasted = add("Pasted");
    palette->select(pasted);
    scene->materials.remove(pasted);
    add("Other");
    gPaletteTestNow += 0.2;
    palette->animateSelf();
    EXPECT_EQ(palette->getSelected(), nullptr);
    EXPECT_EQ(indexOf("Pasted"), -1);
}

TEST_F(MaterialPaletteTest, ADroppedMaterialJoinsTheGroupUnderThePointer)
{
    MaterialGroup* group = addGroup("Bin");
    add("Inside", group);
    Material* outside = add("Outside");
    palette->rebuildList(false);
    palette->selectByName("Outside", nullptr);
    GUIRect area, header, name;
    ASSERT_TRUE(palette->findGroupBounds(palette->getGroupRefs()[1].get(), area, header, name));
    SmartReference<DragPayload> payload(new DragPayloadMaterial(outside));
    EXPECT_TRUE(palette->dragHover(area.getCenterX(), area.getCenterY(), payload));
    EXPECT_TRUE(palette->dragDropped(area.getCenterX(), area.getCenterY(), payload));
    EXPECT_EQ(outside->getGroup(), group);
    EXPECT_EQ(rowNames(1), (std::vector<std::string>{"Inside", "Outside"}));
    // Another kind of payload is not taken.
    SmartReference<DragPayload> other(new DragPayload());
    EXPECT_FALSE(palette->dragHover(1.0f, 1.0f, other));
    EXPECT_FALSE(palette->dragDropped(1.0f, 1.0f, other));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

std::vector<std::string> paletteMenuCaptions(const Menu& menu)
{
    std::vector<std::string> captions;
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        captions.push_back(menu.getItem(int(i))->caption);
    return captions;
}

TEST_F(MaterialPaletteTest, ContextMenusOfMaterialsSpaceAndGroups)
{
    MaterialGroup* group = addGroup("Set");
    add("Brick", group);
    add("Loose");
    palette->rebuildList(false);
    const GUIRect brick = tileOf("Brick", 0);
    SmartReference<ContextMenu> onMaterial(palette->createContextMenu(brick.getCenterX(), brick.getCenterY(), input));
    ASSERT_TRUE(onMaterial);
    EXPECT_EQ(palette->getSelected(), scene->materials.get("Brick")) << "the right click selects";
    const std::vector<std::string> expected{"Copy Material", "Copy Material Settings", "Paste Material", "Delete",
                                            "Duplicate", "Apply", "Export", "", "Group...",
                                            "Create Texture Project"};
    EXPECT_EQ(paletteMenuCaptions(*onMaterial), expected);
    Menu* groups = onMaterial->getItem(8)->submenu.get();
    ASSERT_TRUE(groups);
    EXPECT_EQ(paletteMenuCaptions(*groups), (std::vector<std::string>{"New Group", "", "None", "", "Set"}));
    EXPECT_FALSE(groups->getItem(2)->checked);
    EXPECT_TRUE(groups->getItem(4)->checked);
    // "None" takes it out of its group.
    groups->selectItem(2, true);
    EXPECT_EQ(scene->materials.get("Brick")->getGroup(), nullptr);

    SmartReference<ContextMenu> onSpace(palette->createContextMenu(199.0f, 1.0f, input));
    EXPECT_EQ(paletteMenuCaptions(*onSpace), (std::vector<std::string>{"Paste Material", "Add Material", "Import"}));
    EXPECT_EQ(palette->getSelected(), nullptr);

    GUIRect area, header, name;
    ASSERT_TRUE(palette->findGroupBounds(palette->getGroupRefs()[1].get(), area, header, name));
    SmartReference<ContextMenu> onGroup(palette->createContextMenu(name.getCenterX(), name.getCenterY(), input));
    EXPECT_EQ(paletteMenuCaptions(*onGroup),
              (std::vector<std::string>{"Copy Group", "Paste Material", "Delete", "Ungroup"}));
    EXPECT_EQ(palette->getSelectedGroup(), group);
}

// Deleting moves the selection to the left neighbour, else the right one; a group goes
// with its materials or leaves them ungrouped.
TEST_F(MaterialPaletteTest, DeletingMovesTheSelectionAndGroupsGoWithOrWithoutMaterials)
{
    MaterialGroup* keep = addGroup("Keep");
    MaterialGroup* drop = addGroup("Drop");
    for (const char* name : {"A", "B"})
        add(name);
    add("K1", keep);
    add("D1", drop);
    add("D2", drop);
    palette->rebuildList(false);

    palette->selectByName("B", nullptr);
    palette->deleteSelected(true);
    EXPECT_FALSE(scene->materials.get("B"));
    EXPECT_STREQ(palette->getSelectedName(), "A");
    palette->deleteSelected(true);
    EXPECT_STREQ(palette->getSelectedName(), "K1") << "the only one of its row: the next row's first";

    palette->selectGroup(keep);
    palette->deleteSelected(false);
    EXPECT_TRUE(scene->materials.get("K1"));
    EXPECT_EQ(scene->materials.get("K1")->getGroup(), nullptr);
    palette->selectGroup(drop);
    palette->deleteSelected(true);
    EXPECT_FALSE(scene->materials.get("D1"));
    EXPECT_FALSE(scene->materials.get("D2"));
    EXPECT_TRUE(scene->materialGroups.empty());
    EXPECT_EQ(rowNames(0), (std::vector<std::string>{"K1"}));
}

TEST_F(MaterialPaletteTest, ImportsTakeFreeNamesAndTheApplicableGroup)
{
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && *home);
    const std::string path = std::string(home) + "/Wood.lqmat";
    {
        std::ofstream out(path);
        out << MaterialSet::getDefaultMaterial();
    }
    MaterialGroup* group = addGroup("Timber");
    group->collapsed = true;
    add("Oak", group);
    palette->rebuildList(false);
    palette->selectByName("Oak", nullptr);
    SmartReference<Material> first = palette->importMaterial(path);
    SmartReference<Material> second = palette->importMaterial(path);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "Wood");
    EXPECT_EQ(second->name, "Wood2");
    EXPECT_EQ(second->getGroup(), group);
    EXPECT_FALSE(group->collapsed) << "the group opens to show it";
    EXPECT_EQ(palette->getSelected(), second.get());
    EXPECT_FALSE(palette->importMaterial(std::string(home) + "/missing.lqmat"));
    EXPECT_EQ(palette->getSelected(), second.get());
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// The drag carries the tile's thumbnail at its size in the palette: T x T, 18 x 18 in
// list mode; none without a selection.
TEST_F(MaterialPaletteTest, TheDragImageIsTheTilesThumbnail)
{
    add("Slate");
    palette->rebuildList(false);
    EXPECT_FALSE(palette->getDragPayload(0.0f, 0.0f));
    for (const auto& [mode, side] : {std::pair<int32_t, float>{0, 18.0f}, {2, 86.0f}}) {
        SCOPED_TRACE(mode);
        palette->setViewMode(mode);
        palette->selectByName("Slate", nullptr);
        SmartReference<DragPayload> payload = palette->getDragPayload(0.0f, 0.0f);
        auto* material = dynamic_cast<DragPayloadMaterial*>(payload.get());
        ASSERT_TRUE(material);
        EXPECT_EQ(material->name, "Slate");
        auto* image = dynamic_cast<MaterialDrag*>(material->dragImage.get());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->getThumbnail(), &palette->getMaterialRefs()[size_t(indexOf("Slate"))]->thumbnail);
        EXPECT_FLOAT_EQ(image->getBounds().getWidth(), side);
        EXPECT_FLOAT_EQ(image->getBounds().getHeight(), side);
    }
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

TEST_F(MaterialPaletteTest, ADoubleClickFindsTheMeshesOfTheMaterialAndAReadSceneKeepsTheNameOnRevert)
{
    Material* used = add("Used");
    Material* other = add("Other");
    std::vector<SubMeshSceneObject*> made;
    for (Material* material : {used, other, used}) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        sub->setMaterial(SmartReference<Material>(material), true);
        scene->addObject(SmartReference<SceneObject>(sub.get()));
        made.push_back(sub.get());
    }
    EXPECT_EQ(MaterialWindow::selectMaterialMeshes(*scene, used), (std::vector<SubMeshSceneObject*>{made[0], made[2]}));
    EXPECT_TRUE(MaterialWindow::selectMaterialMeshes(*scene, nullptr).empty());

    palette->rebuildList(false);
    palette->selectByName("Used", nullptr);
    const EventSceneChange revert(false, true);
    palette->handleEvent(&revert);
    EXPECT_STREQ(palette->getSelectedName(), "Used");
    const EventSceneChange loaded(true, false);
    palette->handleEvent(&loaded);
    EXPECT_EQ(palette->getSelected(), nullptr);
    EXPECT_EQ(palette->getMaterialRefs().size(), 2u);
}

}  // namespace
}  // namespace qorv
