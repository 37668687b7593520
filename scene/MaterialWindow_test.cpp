/*
 * Exercises the material palette and the material window against scenes and material sets built in
 * memory: dragging, renaming, duplicating, deleting, presets, layout, workspace entries, the
 * button row and the clipboard. Plain TEST cases build their own MaterialSet or Scene, while those
 * derived from testing::EditorFixture use the editor's scene, which the buttons and the paste
 * commands act on. Several results are observed through process-wide state: the undo hint in
 * History, the event queue, the clipboard, the preferences and the static hooks of MaterialPalette
 * and MaterialWindow. Reading the hint also clears it, so a test empties it before the command it
 * wants to observe. Hooks that capture a test's locals are reset before those locals go away.
 */
#include "scene/MaterialWindow.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/Serializer.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "image/Image.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/VPGuides.h"
#include "scene/EditorTestSupport.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qorv {
namespace {

TEST(MaterialPaletteDrag, PayloadOfTheSelectedMaterial)
{
    // A palette with nothing selected has nothing to drag and answers null; the position passed in
    // does not change that.
    MaterialPalette palette;
    EXPECT_FALSE(palette.getDragPayload(3, 4));

    MaterialSet set;
    SmartReference<Material> wood = set.create("Wood", MaterialSet::getDefaultMaterial(), true);
    ASSERT_TRUE(wood);
    palette.select(wood.get());
    SmartReference<DragPayload> payload = palette.getDragPayload(0, 0);
    auto* dragged = dynamic_cast<DragPayloadMaterial*>(payload.get());
    ASSERT_TRUE(dragged);
    // The payload keeps its own reference to the material and a copy of its name, which is what
    // lets the later calls work once the palette has let go of the selection.
    EXPECT_EQ(dragged->material.get(), wood.get());
    EXPECT_EQ(dragged->name, "Wood");

    // The file goes to folder + name + ".lqmat"; the path list is left alone.
    char folder[] = "/tmp/lantrix-palette-XXXXXX";
    // mkdtemp writes the generated suffix over the six X characters, so the template has to be a
    // writable array and not a pointer to a literal.
    ASSERT_TRUE(mkdtemp(folder));
    std::vector<std::string> paths{"kept"};
    // The material outlives the palette's selection.
    palette.select(nullptr);
    ASSERT_TRUE(dragged->writeToFile);
    // The file is named by the argument, not by the material: "Wood" dragged out under the name
    // "Oak" becomes Oak.lqmat. The folder is joined as plain text, hence the slash added here.
    EXPECT_TRUE(dragged->writeToFile(std::string(folder) + "/", "Oak", paths));
    EXPECT_EQ(paths, std::vector<std::string>{"kept"});
    std::ifstream in(std::string(folder) + "/Oak.lqmat");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), wood->toString());
    // Writing does not create folders, so a target directory that does not exist is reported as
    // false.
    EXPECT_FALSE(dragged->writeToFile(std::string(folder) + "/missing/", "Oak", paths));

    // The image comes from the installed renderer, with the requested size.
    ASSERT_TRUE(dragged->materialImage);
    // Without an installed renderThumbnail hook the payload still offers materialImage, but
    // calling it yields null.
    EXPECT_FALSE(dragged->materialImage(8, 8));
    int askedWidth = 0, askedHeight = 0;
    const Material* asked = nullptr;
    // The hook is static and this lambda captures the test's locals by reference, so it has to be
    // taken out again before the test returns.
    MaterialPalette::renderThumbnail = [&](const SmartReference<Material>& m, int w, int h) {
        asked = m.get(), askedWidth = w, askedHeight = h;
        return SmartReference<Image>(Image::create(ImageDesc(uint32_t(w), uint32_t(h), ImageFormat::BGRA8)));
    };
    SmartReference<Image> image = dragged->materialImage(16, 12);
    MaterialPalette::renderThumbnail = nullptr;
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 16u);
    EXPECT_EQ(asked, wood.get());
    // Folds both numbers into one comparison: 16 * 100 + 12 = 1612, whereas a swapped width and
    // height would give 1216.
    EXPECT_EQ(askedWidth * 100 + askedHeight, 1612);
    std::filesystem::remove_all(folder);
}

// A refused rename must have no side effect at all: the set, the event queue and the undo hint
// stay as they were. An accepted one changes all three.
TEST(MaterialPaletteCommands, RenameRefusesNamesTheSetCannotHold)
{
    MaterialSet set;
    SmartReference<Material> wood = set.create("Wood", MaterialSet::getDefaultMaterial(), true);
    set.create("Stone", MaterialSet::getDefaultMaterial(), true);
    SmartReference<Material> loose(new Material());
    loose->name = "Loose";
    // Creating the materials may already have queued events or left a hint; both are emptied so
    // that the checks below see only what renaming does.
    EventQueue::clearEvents();
    History::getAndClearHint();

    struct Refused {
        Material* material;
        const char* name;
    };
    // In order: an empty name, two blank ones (spaces, then a space and a tab), a name another
    // material holds, a null name, a null material, and a material that was never put in the set.
    const Refused refused[] = {{wood.get(), ""},      {wood.get(), "   "},    {wood.get(), " \t"},
                               {wood.get(), "Stone"}, {wood.get(), nullptr}, {nullptr, "Oak"},
                               {loose.get(), "Oak"}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(MaterialPalette::renameMaterial(set, r.material, r.name)) << (r.name ? r.name : "(null)");
        EXPECT_EQ(set.get("Wood"), wood.get());
        EXPECT_EQ(set.size(), 2u);
    }
    // Checked once after the loop, so a single event or hint from any of the seven refusals would
    // show up here.
    EXPECT_FALSE(EventQueue::nextEvent());
    EXPECT_EQ(History::getAndClearHint(), "");

    EXPECT_TRUE(MaterialPalette::renameMaterial(set, wood.get(), "Oak"));
    EXPECT_EQ(set.get("Oak"), wood.get());
    EXPECT_EQ(set.get("Wood"), nullptr);
    EXPECT_EQ(History::getAndClearHint(), "Rename Material");
    SmartReference<Event> event = EventQueue::nextEvent();
    auto* change = dynamic_cast<EventMaterialChange*>(event.get());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->material, wood.get());
    // The event carries the old name because the material already has the new one when a listener
    // gets to read it.
    EXPECT_EQ(change->newName, 1);
    EXPECT_EQ(change->previousName, "Wood");
    EventQueue::clearEvents();
}

TEST(MaterialPaletteCommands, DuplicateNamesTheCopyAndKeepsTheGroup)
{
    MaterialSet set;
    SmartReference<Material> wood = set.create("Wood", MaterialSet::getDefaultMaterial(), true);
    SmartReference<MaterialGroup> group(new MaterialGroup("Woods"));
    wood->setGroup(group.get());
    History::getAndClearHint();

    // A null name asks for a generated one, numbered after the source: "Wood (1)", then "Wood (2)"
    // while the first is still in the set. An empty string is not the same as null and is refused
    // further down.
    SmartReference<Material> first = MaterialPalette::duplicateMaterial(set, wood.get(), nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Wood (1)");
    EXPECT_EQ(History::getAndClearHint(), "Duplicate Material (Wood)");
    // The texts match although the names differ, so the serialized text does not carry the
    // material's name.
    EXPECT_EQ(first->toString(), wood->toString());
    EXPECT_EQ(first->getGroup(), group.get());
    EXPECT_EQ(MaterialPalette::duplicateMaterial(set, wood.get(), nullptr)->name, "Wood (2)");
    EXPECT_FALSE(MaterialPalette::duplicateMaterial(set, wood.get(), "Wood (1)"));
    EXPECT_FALSE(MaterialPalette::duplicateMaterial(set, wood.get(), ""));
    EXPECT_FALSE(MaterialPalette::duplicateMaterial(set, nullptr, "Pine"));
    SmartReference<Material> pine = MaterialPalette::duplicateMaterial(set, wood.get(), "Pine");
    ASSERT_TRUE(pine);
    EXPECT_EQ(set.get("Pine"), pine.get());
    // Wood, Wood (1), Wood (2) and Pine: the three refused calls added nothing.
    EXPECT_EQ(set.size(), 4u);
    // The group is declared after the set and is therefore released first. Ungrouping all four
    // materials here means none of them still refers to it at that point.
    for (Material* m : {wood.get(), first.get(), pine.get(), set.get("Wood (2)")})
        m->setGroup(nullptr);
}

TEST(MaterialWindowCommands, NewNamesTakeTheFirstFreeNumber)
{
    MaterialSet set;
    EXPECT_EQ(MaterialWindow::makeNewMaterialName(set), "NewMat01");
    set.create("NewMat01", MaterialSet::getDefaultMaterial(), true);
    // Leaves a gap at 02, which tells the first free number apart from both "count plus one" (03,
    // already taken) and "highest plus one" (04).
    set.create("NewMat03", MaterialSet::getDefaultMaterial(), true);
    EXPECT_EQ(MaterialWindow::makeNewMaterialName(set), "NewMat02");

    Scene scene;
    EXPECT_EQ(MaterialWindow::makeNewGroupName(scene), "MatGroup 1");
    scene.materialGroups.push_back(SmartReference<MaterialGroup>(new MaterialGroup("MatGroup 1")));
    scene.materialGroups.push_back(SmartReference<MaterialGroup>(new MaterialGroup("MatGroup 3")));
    EXPECT_EQ(MaterialWindow::makeNewGroupName(scene), "MatGroup 2");
}

TEST(MaterialWindowCommands, ClearUnusedKeepsWhatSomethingUses)
{
    Scene scene;
    for (const char* name : {"M1", "M2", "M3", "M4", "M5"})
        scene.materials.create(name, MaterialSet::getDefaultMaterial(), true);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(&scene));
    sub->setMaterial(SmartReference<Material>(scene.materials.get("M2")), true);
    scene.addObject(sub);
    // Another kind of object names M4 as used (a texture project's link).
    MaterialWindow::collectMaterialUses = [&](const SceneObject* object, std::vector<std::string>& names) {
        if (object == sub.get())
            names.push_back("M4");
    };
    History::getAndClearHint();
    // A scene may already hold a "Default" material. Nothing uses it here, so it is cleared like
    // the others and has to be counted before the call: five named materials less M2 and M4 is 3,
    // plus that one if present.
    const size_t defaults = scene.materials.get("Default") ? 1 : 0;
    EXPECT_EQ(MaterialWindow::deleteUnusedMaterials(scene), 3u + defaults);
    // The lambda refers to the local sub, so the static hook must not outlive this test.
    MaterialWindow::collectMaterialUses = nullptr;
    EXPECT_EQ(History::getAndClearHint(), "Delete Unused Materials");
    EXPECT_TRUE(scene.materials.get("M2"));
    EXPECT_TRUE(scene.materials.get("M4"));
    for (const char* gone : {"M1", "M3", "M5"})
        EXPECT_FALSE(scene.materials.get(gone)) << gone;
}

TEST(MaterialWindowCommands, DeletingGivesOrphanedSubMeshesTheDefault)
{
    Scene scene;
    SmartReference<Material> steel = scene.materials.create("Steel", MaterialSet::getDefaultMaterial(), true);
    SmartReference<Material> wood = scene.materials.create("Wood", MaterialSet::getDefaultMaterial(), true);
    SmartReference<MaterialGroup> metals(new MaterialGroup("Metals"));
    scene.materialGroups.push_back(metals);
    steel->setGroup(metals.get());
    SmartReference<SubMeshSceneObject> onSteel(new SubMeshSceneObject(&scene));
    onSteel->setMaterial(steel, true);
    scene.addObject(onSteel);
    SmartReference<SubMeshSceneObject> onWood(new SubMeshSceneObject(&scene));
    onWood->setMaterial(wood, true);
    scene.addObject(onWood);

    // The scene's previews name materials by pointer: the deleted one's preview ends, the
    // other's stays.
    std::vector<SmartReference<VPGuide>> kept;
    // The guide list is shared by the whole process. Its contents are parked in a local and
    // swapped back after the deletion, so this test sees just its own two previews and later ones
    // find the list as it was.
    kept.swap(VPGuide::sceneGuides());
    SmartReference<VPGuideTextureSetPreview> steelPreview(new VPGuideTextureSetPreview());
    SmartReference<VPGuideTexturePreview> woodPreview(new VPGuideTexturePreview());
    VPGuide::sceneGuides() = {SmartReference<VPGuide>(steelPreview.get()), SmartReference<VPGuide>(woodPreview.get())};
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    steelPreview->previewMaterialTextures(steel.get(), set.get(), nullptr);
    SmartReference<TextureResource> texture(new TextureResource());
    woodPreview->previewMaterialTexture(wood.get(), texture.get(), nullptr);

    // One call has to do all the follow-up work checked below: take the material out of the set
    // and its group, end its preview and give its sub-meshes another material.
    EXPECT_TRUE(MaterialPalette::deleteMaterial(scene, steel.get()));
    EXPECT_FALSE(steelPreview->isActive());
    EXPECT_TRUE(woodPreview->compare(wood.get(), texture.get()));
    VPGuide::sceneGuides().swap(kept);
    EXPECT_FALSE(scene.materials.get("Steel"));
    // Still alive here (held by this test), it is no member of its group any more.
    EXPECT_TRUE(metals->members.empty());
    EXPECT_EQ(steel->getGroup(), nullptr);
    // Guards the comparison that follows, which would also pass if the sub-mesh had no material
    // and the set had no "Default", since both sides would then be null.
    ASSERT_TRUE(onSteel->getMaterial());
    EXPECT_EQ(onSteel->getMaterial(), scene.materials.get("Default"));
    EXPECT_EQ(onWood->getMaterial(), wood.get());
    // The material object still exists, but the set no longer holds it, so a second deletion is
    // refused just like a null one.
    EXPECT_FALSE(MaterialPalette::deleteMaterial(scene, steel.get()));
    EXPECT_FALSE(MaterialPalette::deleteMaterial(scene, nullptr));
}

TEST(MaterialWindowWorkspace, EntriesOutsideTheirRangesAreIgnored)
{
    MaterialWindow window;
    std::vector<Window::WorkspaceAux> written;
    window.serializeWorkspaceAux(written);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].name, "paletteSize");
    EXPECT_EQ(written[1].name, "itemSize");
    EXPECT_EQ(written[1].numVal, 2.0);

    struct Case {
        const char* name;
        double value;
        float height;
        int32_t item;
    };
    // Taken from the window before any layout, so the rows that must be ignored are compared with
    // whatever height it starts with.
    const float start = window.getPaletteHeight();
    const double nan = std::nan(""), inf = HUGE_VAL;
    // The rows run against one window and build on each other, so their order matters: 33 is
    // accepted in the fifth row and stays the expected height from then on. Both height limits are
    // exclusive, which is why 32 and 10000 are refused. For the view mode 7 is clamped to 3, 1.9
    // is cut to 1 and -4 is clamped to 0.
    const Case cases[] = {
        {"paletteSize", 32.0, start, 2},  {"paletteSize", 10000.0, start, 2}, {"paletteSize", nan, start, 2},
        {"paletteSize", inf, start, 2},   {"paletteSize", 33.0, 33.0f, 2},    {"itemSize", 7.0, 33.0f, 3},
        {"itemSize", nan, 33.0f, 3},      {"itemSize", -inf, 33.0f, 3},       {"itemSize", 1.9, 33.0f, 1},
        {"itemSize", -4.0, 33.0f, 0},
    };
    for (const Case& c : cases) {
        // A single entry is passed each time, so the setting it does not name must keep its value.
        window.deserializeWorkspaceAux({{c.name, "", c.value}});
        EXPECT_EQ(window.getPaletteHeight(), c.height) << c.name << " " << c.value;
        EXPECT_EQ(window.getItemSize(), c.item) << c.name << " " << c.value;
    }
}

// The palette over the separator over the layers editor: the first real layout halves
// the window (or takes a workspace's palette height), later ones give the layers what
// the palette leaves, and a window shrunk below the palette moves the separator up.
TEST(MaterialWindowLayout, TheSeparatorSplitsThePaletteFromTheLayers)
{
    MaterialWindow window;
    // Four units high is no real layout: it must neither split the window nor use up the one-time
    // halving, which the next call then performs.
    window.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 4.0f));  // the docking layer's placeholder
    window.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 600.0f));
    // Half of 600 goes to the palette. The layers box gets 600 - 41 - 300 = 259, because 41 units
    // of the height belong to neither box.
    EXPECT_EQ(window.getPaletteHeight(), 300.0f);
    EXPECT_EQ(window.getLayersBox().getBounds().getHeight(), 600.0f - 41.0f - 300.0f);
    // Top to bottom: palette, separator, layers.
    const GUIRect palette = window.getPaletteBox().getBounds(), separator = window.getSeparator().getBounds(),
                  layers = window.getLayersBox().getBounds();
    // The y axis points up, so Y0 is a box's lower edge and Y1 its upper one; the box above has
    // its Y0 at or over the Y1 of the box below.
    EXPECT_GE(palette.getY0(), separator.getY1());
    EXPECT_GE(separator.getY0(), layers.getY1());
    EXPECT_GT(separator.getWidth(), 0.5f * 302.0f) << "the separator spans the window";

    // Dragging the separator down gives the palette what the layers lose.
    window.getSeparator().shift(-50.0f);
    // With y pointing up, a shift of -50 moves the separator down: the palette grows from 300 to
    // 350 and the layers shrink from 259 to 209.
    EXPECT_EQ(window.getPaletteHeight(), 350.0f);
    EXPECT_EQ(window.getLayersBox().getBounds().getHeight(), 600.0f - 41.0f - 350.0f);
    // Never below the smaller box's minimum.
    window.getSeparator().shift(-1000.0f);
    // The shift stops where the layers box reaches 32 units, which leaves the palette 600 - 41 -
    // 32 = 527.
    EXPECT_EQ(window.getLayersBox().getBounds().getHeight(), 32.0f);
    // Moves the separator back up by the excess, 527 - 350 = 177, and then lays out again at the
    // same size. The palette keeps its 350 instead of being halved anew, since that happens at the
    // first real layout alone.
    window.getSeparator().shift(window.getPaletteHeight() - 350.0f);
    window.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 600.0f));
    EXPECT_EQ(window.getPaletteHeight(), 350.0f);

    // Shrunk to 300: the palette (350 + 71 needed) gives up ceil(300 / 2) + ceil(121 / 2).
    window.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 300.0f));
    // The palette needs 350 + 71 = 421 units and the window has 300, so 121 are lacking. Half of
    // the window (150) and half of the lack rounded up (61) come off, which leaves 139.
    EXPECT_EQ(window.getPaletteHeight(), 350.0f - 150.0f - 61.0f);
    // Below the minimum height a later layout changes nothing.
    const float kept = window.getPaletteHeight();
    // 150 is less than kMinHeight (210), so the palette keeps the height from the previous layout
    // instead of being squeezed further.
    window.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 150.0f));
    EXPECT_EQ(window.getPaletteHeight(), kept);

    // A workspace's palette height read before the first layout survives it.
    MaterialWindow restored;
    // The height waits in the window until a real layout. The placeholder layout must not consume
    // it, otherwise the 500 high one would fall back to halving and give 250.
    restored.deserializeWorkspaceAux({{"paletteSize", "", 150.0}});
    restored.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 4.0f));
    restored.setBounds(GUIRect(0.0f, 0.0f, 302.0f, 500.0f));
    EXPECT_EQ(restored.getPaletteHeight(), 150.0f);
    EXPECT_EQ(restored.getLayersBox().getBounds().getHeight(), 500.0f - 41.0f - 150.0f);
    std::vector<Window::WorkspaceAux> written;
    restored.serializeWorkspaceAux(written);
    ASSERT_EQ(written.size(), 2u);
    // Writing the workspace again returns the height that was read, so saving and loading does not
    // make the palette drift.
    EXPECT_EQ(written[0].numVal, 150.0);
}

// The presets menu lists the folder's material files in byte order; a chosen preset
// comes in numbered after it, its normal map flipped by the default handedness.
TEST(MaterialWindowPresets, APresetComesInNumberedWithTheDefaultHandedness)
{
    const std::filesystem::path folder = std::filesystem::path(std::getenv("HOME")) / "presets";
    std::filesystem::create_directories(folder);
    // notes.txt holds the same valid material text as the other two, so it can only be left out
    // because of its file name.
    for (const char* name : {"Plastic.lqmat", "Gold.lqmat", "notes.txt"})
        std::ofstream(folder / name) << MaterialSet::getDefaultMaterial();
    // The block has no closing @End, so the file does not read as a material. Listing does not
    // look into files, so it is still offered and sorts first; the import at the end of the test
    // is what refuses it.
    std::ofstream(folder / "Broken.lqmat") << "@Sub SRAlbedo = SRAlbedoMap\n";
    const std::vector<std::string> presets = MaterialWindow::listPresets(folder.c_str());
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(std::filesystem::path(presets[0]).filename(), "Broken.lqmat");
    EXPECT_EQ(std::filesystem::path(presets[1]).filename(), "Gold.lqmat");
    EXPECT_EQ(std::filesystem::path(presets[2]).filename(), "Plastic.lqmat");
    // A folder that does not exist gives an empty menu rather than an error.
    EXPECT_TRUE(MaterialWindow::listPresets((folder / "missing").c_str()).empty());

    MaterialSet set;
    EXPECT_EQ(MaterialWindow::makePresetName(set, "Gold"), "Gold 1");
    set.create("Gold 1", MaterialSet::getDefaultMaterial(), true);
    EXPECT_EQ(MaterialWindow::makePresetName(set, "Gold"), "Gold 2");
    // "Gold 1" is there already, so this fills 2 to 100 and leaves no number free. The answer is
    // then a name the set does hold, which a caller has to allow for.
    for (int n = 2; n <= 100; ++n)
        set.create(("Gold " + std::to_string(n)).c_str(), MaterialSet::getDefaultMaterial(), true);
    EXPECT_EQ(MaterialWindow::makePresetName(set, "Gold"), "Gold 100") << "every number taken";

    // The preferences are global, so the value is remembered here and put back once both imports
    // are done.
    const int32_t handedness = Preferences::Global.defaultTangentHandedness;
    Scene scene;
    MaterialWindow window;
    // Both passes import the same file into one scene, so the second material has to become "Gold
    // 2" beside the first.
    for (int32_t hand : {1, 0}) {
        SCOPED_TRACE(hand);
        Preferences::Global.defaultTangentHandedness = hand;
        SmartReference<Material> gold = window.importPreset(scene, presets[1]);
        ASSERT_TRUE(gold);
        EXPECT_EQ(window.getMaterialPalette().getSelected(), gold.get());
        // Starts as the opposite of the expected value: false for hand 1, true for hand 0. A "Flip
        // Y" that was never read into it would therefore fail the comparison.
        bool flip = !hand;
        ASSERT_TRUE(gold->getSubroutine(1));
        EXPECT_TRUE(gold->getSubroutine(1)->getLayerData(0)->getValueBool("Flip Y", flip));
        EXPECT_EQ(flip, hand == 1);
    }
    EXPECT_TRUE(scene.materials.get("Gold 1") && scene.materials.get("Gold 2"));
    Preferences::Global.defaultTangentHandedness = handedness;
    EXPECT_FALSE(window.importPreset(scene, presets[0]));
    EXPECT_EQ(History::getAndClearHint(), "Import Material");
}

// The window's row: its buttons run the menu's commands or its own; a new group takes
// the selected material, and delete takes the selection out of the set and the palette.
struct MaterialWindowRow : testing::EditorFixture {
    // menuCommands is static and the test's lambdas capture its locals, so the whole struct is
    // replaced by an empty one, which turns the menu buttons back into ones that do nothing.
    void afterEditor() override { MaterialWindow::menuCommands = MaterialWindow::MenuCommands(); }
};

TEST_F(MaterialWindowRow, ButtonsRunTheirCommands)
{
    MaterialWindow window;
    std::vector<std::string> ran;
    MaterialWindow::menuCommands.newMaterial = [&] { ran.push_back("new"); };
    MaterialWindow::menuCommands.exportMaterial = [&] { ran.push_back("export"); };
    std::vector<Button*> buttons;
    // Buttons are gathered in the order the window holds its elements, and everything else in the
    // row is skipped. The indices below depend on that order: 0 new, 1 duplicate, 3 new group, 4
    // delete, 7 export. Inserting a button shifts them.
    for (size_t i = 0; i < window.getElementCount(); ++i)
        if (auto* button = dynamic_cast<Button*>(window.getElement(i).get()))
            buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 8u);
    buttons[0]->callback(buttons[0]);
    buttons[7]->callback(buttons[7]);
    buttons[1]->callback(buttons[1]);  // no duplicate command installed: nothing
    EXPECT_EQ(ran, (std::vector<std::string>{"new", "export"}));

    // The window was never handed a scene; its own buttons work on the editor's current one, so
    // the material has to be created there.
    Scene& scene = *editor->getScene();
    SmartReference<Material> wood = scene.materials.create("Wood", nullptr, true);
    window.getMaterialPalette().select(wood.get());
    buttons[3]->callback(buttons[3]);
    ASSERT_EQ(scene.materialGroups.size(), 1u);
    EXPECT_EQ(scene.materialGroups[0]->name, "MatGroup 1");
    // Pressing the button creates the group, adds it to the scene and moves the selected material
    // into it as one step with one undo name.
    EXPECT_EQ(wood->getGroup(), scene.materialGroups[0].get());
    EXPECT_EQ(History::getAndClearHint(), "Add Material Group");

    buttons[4]->callback(buttons[4]);
    EXPECT_EQ(scene.materials.get("Wood"), nullptr);
    // Deleting also drops the palette's selection, so the next press finds nothing to act on.
    EXPECT_EQ(window.getMaterialPalette().getSelected(), nullptr);
    buttons[4]->callback(buttons[4]);  // nothing selected: nothing happens
}

// Copy and paste through the clipboard (in process when headless): a pasted material
// or group comes in under a unique name; settings replace the selected material's
// contents; a group payload promising more materials than it holds pastes those it has.
struct MaterialClipboardTest : testing::EditorFixture {
    // Builds a material whose colour can be recognised after a paste, by inserting a Color line
    // right below the albedo heading of the default template. The heading must occur in the
    // template exactly as spelled here, since its end is the insertion point.
    SmartReference<Material> make(const char* name, const char* color)
    {
        std::string text = MaterialSet::getDefaultMaterial();
        const std::string albedo = "@Sub SRAlbedo = SRAlbedoMap\n";
        text.insert(text.find(albedo) + albedo.size(), std::string("    Color = ") + color + "\n");
        return editor->getScene()->materials.create(name, text.c_str(), true);
    }
    // Reads the first number after the first "Color = " of the material's text (8 characters
    // long): "0.5 0.25 0" gives 0.5. A null material or a text without a colour gives -1, which no
    // colour used here has.
    static float red(const Material* material)
    {
        const std::string text = material ? material->toString() : std::string();
        const size_t at = text.find("Color = ");
        return at == std::string::npos ? -1.0f : std::stof(text.substr(at + 8));
    }
};

TEST_F(MaterialClipboardTest, PastesComeInUniquelyNamedOrAsSettings)
{
    Scene& scene = *editor->getScene();
    MaterialPalette palette;
    EXPECT_FALSE(palette.onPasteMaterial(false)) << "nothing on the clipboard";
    SmartReference<Material> wood = make("Wood", "0.5 0.25 0");
    SmartReference<Material> stone = make("Stone", "0.1 0.1 0.1");
    ASSERT_TRUE(MaterialPalette::copyMaterial(wood.get()));
    History::getAndClearHint();

    SmartReference<Material> pasted = palette.onPasteMaterial(false);
    ASSERT_TRUE(pasted);
    EXPECT_NE(pasted.get(), wood.get());
    EXPECT_EQ(scene.materials.get(pasted->name.c_str()), pasted.get());
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test: the
    // pasted name may add anything after "Wood".
    EXPECT_EQ(pasted->name.rfind("Wood", 0), 0u) << pasted->name;
    EXPECT_FLOAT_EQ(red(pasted.get()), 0.5f);
    EXPECT_EQ(palette.getSelected(), pasted.get());
    EXPECT_EQ(History::getAndClearHint(), "Paste Material");

    palette.select(stone.get());
    // Pasting as settings adds no material. It writes into the selected one and returns that same
    // object, so its name and its place in the set must survive.
    EXPECT_EQ(palette.onPasteMaterial(true).get(), stone.get());
    EXPECT_EQ(stone->name, "Stone");
    EXPECT_FLOAT_EQ(red(stone.get()), 0.5f);
    EXPECT_EQ(scene.materials.get("Stone"), stone.get());

    // A group: a second group of a derived name, its materials uniquely named in it.
    SmartReference<MaterialGroup> metals(new MaterialGroup("Metals"));
    scene.materialGroups.push_back(metals);
    SmartReference<Material> gold = make("Gold", "1 0.77 0.34");
    gold->setGroup(metals.get());
    wood->setGroup(metals.get());
    ASSERT_TRUE(MaterialPalette::copyGroup(metals.get()));
    History::getAndClearHint();
    // Counted after gold was created, so the difference is exactly what the group paste adds: one
    // copy for each of the two members.
    const size_t before = scene.materials.size();
    ASSERT_TRUE(palette.onPasteMaterial(false));
    // The clipboard still holds the group. Asking for settings gives null and adds nothing, which
    // the counts below confirm for both pastes together.
    EXPECT_EQ(palette.onPasteMaterial(true), nullptr) << "a group's settings do not paste";
    ASSERT_EQ(scene.materialGroups.size(), 2u);
    MaterialGroup* copy = scene.materialGroups[1].get();
    EXPECT_NE(copy->name, "Metals");
    EXPECT_EQ(copy->name.rfind("Metals", 0), 0u) << copy->name;
    ASSERT_EQ(copy->members.size(), 2u);
    EXPECT_EQ(scene.materials.size(), before + 2);
    // The members must be new objects; moving the existing gold and wood into the second group
    // would satisfy the counts of the group but not this.
    for (const Material* member : copy->members)
        EXPECT_TRUE(member != gold.get() && member != wood.get());
    EXPECT_EQ(History::getAndClearHint(), "Paste Material Group");
}

TEST_F(MaterialClipboardTest, AGroupPayloadPromisingMoreThanItHoldsPastesWhatItHas)
{
    // Written by hand in the layout the palette reads: a Meta block with the group's name and a
    // count, followed by one Mat block for each material. The scopes close Meta before Mat opens,
    // and the serializer before the payload is put on the clipboard.
    SmartReference<CopyPayload> payload(new CopyPayload("Material-Group"));
    {
        Serializer serializer(&payload->stream, Serializer::HintSceneFile);
        {
            WriteBlock meta("Meta", serializer);
            meta.write("grpname", std::string(""));
            // One million is promised and a single Mat block follows, so reading has to stop when
            // the blocks run out and must not rely on this number.
            meta.write("count", uint32_t(1000000));
            meta.commit();
        }
        WriteBlock block("Mat", serializer);
        block.write("str", std::string(MaterialSet::getDefaultMaterial()));
        block.write("name", std::string("Only"));
        block.commit();
    }
    // Removes whatever an earlier copy left, so that the paste can only find the payload built
    // above.
    WindowSystem::clearClipboard();
    ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
    MaterialPalette palette;
    SmartReference<Material> pasted = palette.onPasteMaterial(false);
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->name, "Only");
    EXPECT_TRUE(editor->getScene()->materialGroups.empty()) << "an unnamed group makes none";
}

// One slot's subroutine through the clipboard: only that slot's block of the copied
// text lands, in whichever layer is asked, under the slot's undo name; a payload
// without the slot, a slot past 15 or a layer the material lacks change nothing.
TEST_F(MaterialClipboardTest, ASubroutinePastesOnlyItsOwnSlot)
{
    SmartReference<Material> wood = make("Wood", "0.5 0.25 0");
    SmartReference<Material> stone = make("Stone", "0.1 0.1 0.1");
    MaterialPalette palette;
    palette.select(stone.get());
    EXPECT_FALSE(palette.onPasteSubroutine(0, SlotAlbedo)) << "nothing on the clipboard";
    // Slots run from 0 to 15, so 16 is the first invalid one and is refused when copying as well
    // as when pasting.
    EXPECT_FALSE(MaterialPalette::copyMaterialSubroutine(wood.get(), 0, 16));
    ASSERT_TRUE(MaterialPalette::copyMaterialSubroutine(wood.get(), 0, SlotAlbedo));
    History::getAndClearHint();

    // A snapshot of the whole text, so that a refused paste which altered any part of the material
    // would be noticed.
    const std::string before = stone->toString();
    EXPECT_FALSE(palette.onPasteSubroutine(0, SlotReflectivity)) << "the payload holds only Albedo";
    EXPECT_FALSE(palette.onPasteSubroutine(0, 16));
    // The layer count is one past the last valid layer index, the smallest index that must be
    // refused.
    EXPECT_FALSE(palette.onPasteSubroutine(stone->getLayerCount(), SlotAlbedo));
    EXPECT_EQ(stone->toString(), before);
    // A refused paste leaves no undo name either, so the history does not gain a step that changed
    // nothing.
    EXPECT_EQ(History::getAndClearHint(), "");

    ASSERT_TRUE(palette.onPasteSubroutine(0, SlotAlbedo));
    EXPECT_FLOAT_EQ(red(stone.get()), 0.5f);
    EXPECT_EQ(History::getAndClearHint(), "Paste Albedo Settings");
    EXPECT_EQ(stone->name, "Stone");

    // A whole copied material gives the slot drawers' paste just that slot.
    SmartReference<Material> slate = make("Slate", "0.2 0.2 0.2");
    ASSERT_TRUE(MaterialPalette::copyMaterial(wood.get()));
    // This form takes the target material directly instead of the palette's selection, which is
    // still stone here.
    ASSERT_TRUE(MaterialPalette::pasteSubroutineInto(slate.get(), 0, SlotAlbedo));
    EXPECT_FLOAT_EQ(red(slate.get()), 0.5f);
}

// Cuts one slot's block out of a material's text by its heading. Anything that cannot be resolved
// to a complete block gives an empty string, not a partial one.
TEST(MaterialPaletteCommands, TheSubroutineBlockIsTheSlotsOwnFromEitherLayer)
{
    // Each sample ends in "@End" and two newlines. The expected blocks drop those last two
    // characters, so a block runs from its heading up to and including "@End".
    const std::string base = "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1 0 0\n@End\n\n";
    const std::string upper = "@LayerSub SRAlbedo = SRAlbedoMap\n    Color = 0 1 0\n@End\n\n";
    const std::string other = "@Sub SRReflectivity = SRReflectivitySpecular\n@End\n\n";
    // The heading starts with the albedo slot's name but goes on, so comparing only the beginning
    // of the name would wrongly accept it.
    const std::string longer = "@Sub SRAlbedoX = Y\n@End\n\n";
    // In the third case the upper layer's block comes first in the text and the base one must
    // still be chosen: @Sub is preferred by kind, not by position, and @LayerSub counts only when
    // there is no @Sub for the slot.
    struct BlockCase {
        const char* what;
        std::string text;
        uint32_t slot;
        std::string block;
    } cases[] = {
        {"the base layer's", other + base, SlotAlbedo, base.substr(0, base.size() - 2)},
        {"an upper layer's when no base one", upper + other, SlotAlbedo, upper.substr(0, upper.size() - 2)},
        {"the base one first", upper + base, SlotAlbedo, base.substr(0, base.size() - 2)},
        {"no heading of the slot", other, SlotAlbedo, ""},
        {"a longer name is another slot", longer, SlotAlbedo, ""},
        {"an unterminated block", "@Sub SRAlbedo = SRAlbedoMap\n    Color = 1", SlotAlbedo, ""},
        {"a slot past 15", base, 16, ""},
    };
    for (const BlockCase& c : cases)
        EXPECT_EQ(MaterialPalette::subroutineBlock(c.text, c.slot), c.block) << c.what;
}

}  // namespace
}  // namespace qorv
