// The texture-project object: what a new one holds, its stored form, the requests the
// editor's events file, its context menus and the collapse and export commands.
#include "texproject/PainterSceneObject.h"

#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Menu.h"
#include "material/Material.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "render/ToolState.h"
#include "scene/Scene.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

using PainterBytes = std::vector<uint8_t>;

// Writes the object under the given hint and returns the bytes as a copy of their own, since the
// stream goes out of scope with the function. The range ends at the written length, so unused
// buffer space does not enter the comparisons.
PainterBytes painterBytes(const SceneObject& object, Serializer::Hint hint)
{
    MemoryWriteStream out(4096, 4096);
    Serializer s(&out, hint);
    object.write(s);
    return PainterBytes(out.data, out.data + out.length());
}

// Reads into an object that exists already, which is what a property paste needs. The hint has to
// be the one the bytes were written with, because it selects the form on both sides.
void readPainter(SceneObject& object, const PainterBytes& bytes, Serializer::Hint hint)
{
    MemoryReadStream in(bytes.data(), bytes.size());
    Serializer s(&in, hint);
    object.read(s);
}

// A bare scene object of type "SMHO". The event test needs nothing from a mesh but its id, which
// links it to a project or leaves it a stranger.
class SubMeshForPainter : public SceneObject {
public:
    explicit SubMeshForPainter(Scene* scene) : SceneObject(scene) {}
    uint32_t getType() const override { return fourCC("SMHO"); }
};

// Gives the captions of one level in menu order, so a comparison checks order and count as well. A
// submenu's entries are not followed and need a call of their own.
std::vector<std::string> menuCaptions(const Menu& menu)
{
    std::vector<std::string> captions;
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        captions.push_back(menu.getItem(int(i))->caption);
    return captions;
}

// The request pile, the selected project, the undo hint and the two command hooks are static, so
// they outlast a test and its scene. The fixture resets them around each test; section builders
// and open states are not among them, and a test that changes those puts them back itself.
class PainterObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the selection is dropped
        // while the scene and its projects still exist.
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        // The hooks installed by the collapse test capture its local variables by reference. Those
        // are gone by now, so a hook left in place would write through dangling references when
        // called.
        PainterSceneObject::askOkCancel = nullptr;
        PainterSceneObject::exportAllMaterials = nullptr;
        History::getAndClearHint();
    }
    // Makes an object with a project and puts it directly under the scene's root. The returned
    // reference keeps the object alive after the scene lets go of it, which the collapse test
    // relies on when it looks at the parent afterwards.
    SmartReference<PainterSceneObject> addPainter(const char* name)
    {
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
        painter->name = name;
        scene->root->addChild(painter.get(), false);
        return painter;
    }

    // Declared before the scene, so it is constructed first and destroyed last: the recording
    // effects are in force for the whole life of the scene's layers. The casts to RecordingEffect
    // in the tests depend on it.
    testing::ScopedRecordingEffects effects{true};
    SmartReference<Scene> scene{new Scene(nullptr, true)};
};

TEST_F(PainterObject, NewObjectsHoldTheDefaultChannelsAndReadObjectsNone)
{
    const SmartReference<PainterSceneObject> made = addPainter("Texture Project 1");
    LayerProject* project = made->getProject();
    ASSERT_NE(project, nullptr);
    // 0x10E6 has bits 1, 2, 5, 6, 7 and 12 set, one for each of the six default channels.
    EXPECT_EQ(project->channels.word(), 0x10E6u);
    EXPECT_EQ(project->activeChannel, 2);
    EXPECT_EQ(project->owner, made.get());
    // The root layer has to carry the same channel mask as the project.
    EXPECT_EQ(project->getRootLayer()->channels.word(), 0x10E6u);

    SmartReference<PainterSceneObject> read(new PainterSceneObject(scene.get(), false));
    EXPECT_EQ(read->getProject(), nullptr);
    EXPECT_EQ(read->getType(), fourCC("PNTO"));

    // The scene's projects, depth first; an object without one gives null.
    made->addChild(read.get(), false);
    EXPECT_EQ(LayerUtil::getAllProjects(scene.get()), (std::vector<LayerProject*>{project, nullptr}));
    // A null scene is accepted and gives an empty list, not a list with a null entry.
    EXPECT_TRUE(LayerUtil::getAllProjects(nullptr).empty());
}

TEST_F(PainterObject, StoredFormWithAndWithoutAProject)
{
    // An object without a project must survive the round trip as well: the stored form records the
    // absence, and reading it must not create a project.
    PainterSceneObject empty(scene.get(), false);
    const PainterBytes none = painterBytes(empty, Serializer::HintSceneFile);
    PainterSceneObject readEmpty(scene.get(), false);
    readPainter(readEmpty, none, Serializer::HintSceneFile);
    EXPECT_EQ(readEmpty.getProject(), nullptr);

    const SmartReference<PainterSceneObject> painter = addPainter("P");
    LayerProject& project = *painter->getProject();
    // A fill layer under the root and a paint layer under the fill give the round trip nested
    // layers to carry, not just a bare project.
    Layer* fill = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    project.addChild(fill, kEffectTypePaint, true);
    for (Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        const PainterBytes bytes = painterBytes(*painter, hint);
        PainterSceneObject copy(scene.get(), false);
        readPainter(copy, bytes, hint);
        ASSERT_NE(copy.getProject(), nullptr);
        // The owner must be the object that did the reading; a pointer carried over from the
        // writer would lead events and undo to the wrong object.
        EXPECT_EQ(copy.getProject()->owner, &copy);
        // Reading must not leave requests suspended, or the project that was read could not ask
        // for composites.
        EXPECT_FALSE(copy.getProject()->requestsSuspended);
        // Writing the copy again must give identical bytes. This compares everything the format
        // stores without naming the fields; something that is not written at all would go
        // unnoticed here.
        EXPECT_EQ(painterBytes(copy, hint), bytes) << hint;
    }

    // A property paste keeps the project and takes the other's options.
    const SmartReference<PainterSceneObject> target = addPainter("T");
    // The address is remembered because the paste must alter this very project, not put another in
    // its place.
    LayerProject* kept = target->getProject();
    project.options.width = 1024;
    readPainter(*target, painterBytes(*painter, Serializer::HintCopyPaste), Serializer::HintCopyPaste);
    EXPECT_EQ(target->getProject(), kept);
    EXPECT_EQ(kept->options.width, 1024u);
    // The source has a fill layer under its root and the target had none. Still having none shows
    // that the paste carries properties but no layers.
    EXPECT_TRUE(kept->getRootLayer()->colorChildren.empty());
}

TEST_F(PainterObject, EventsFileTheirRequests)
{
    const SmartReference<PainterSceneObject> painter = addPainter("P");
    LayerProject* project = painter->getProject();
    const SmartReference<PainterSceneObject> other = addPainter("Other");
    SubMeshForPainter linkedMesh(scene.get()), strangerMesh(scene.get());
    // Only the first mesh belongs to the project; the other shows which events are filtered by
    // mesh id.
    project->meshObjectIds = {linkedMesh.id};
    // A layer that reads the geometry makes mesh changes matter.
    Layer* reader = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
    static_cast<testing::RecordingEffect*>(reader->effect.get())->readsMesh = true;
    // Its meshes were gathered once, as a loaded project's are.
    project->validateLinkedMeshes();

    struct PainterEventCase {
        const char* what;
        // A function rather than a finished event, so each event is made inside the loop, after
        // the pile has been emptied.
        std::function<SmartReference<Event>()> make;
        uint32_t flags;  // 0: no request
        const char* reason;
    };
    // Sets the six switches alike. The requester decides who answers: null reaches this project,
    // its own address does too, and another project's address is ignored.
    const auto projectRequest = [](void* requester, bool on) {
        auto* e = new EventLayerProjectRequest(requester);
        for (int i = 0; i < 6; ++i)
            e->flags[i] = on;
        return SmartReference<Event>(e);
    };
    // The object is the one whose material changed, the project the one it was assigned to; either
    // may be null, and the rows below vary the two separately.
    const auto materialChange = [&](SceneObject* object, LayerProject* assigned) {
        auto* e = new EventMaterialChange();
        e->object = object;
        e->layerProject = assigned;
        return SmartReference<Event>(e);
    };
    // The masks are compared exactly, so an extra flag fails as surely as a missing one. The
    // switches do not simply add flags: 0x404 and 0x6B3 share 0x400, but 0x4 is absent when they
    // are all on. A material assigned to the project files 0x285, which is the 0x5 of a plain
    // resource change plus 0x280.
    const PainterEventCase cases[] = {
        {"a request, every switch off", [&] { return projectRequest(nullptr, false); }, 0x404,
         "EventLayerProjectRequest:  "},
        {"a request, every switch on", [&] { return projectRequest(project, true); }, 0x6B3,
         "EventLayerProjectRequest:  "},
        {"a request for another project", [&] { return projectRequest(other->getProject(), true); }, 0, ""},
        {"Thickness", [] { return SmartReference<Event>(new EventLayerProjectInputMapChanged(4)); }, 0, ""},
        {"Height", [] { return SmartReference<Event>(new EventLayerProjectInputMapChanged(13)); }, 0x2A0,
         "Normal/Bump input map changed"},
        {"beyond the geometry maps", [] { return SmartReference<Event>(new EventLayerProjectInputMapChanged(25)); },
         0, ""},
        {"resources", [] { return SmartReference<Event>(new EventResourceChange()); }, 0x5, "Resource auto reload"},
        {"a material on a mesh of no project", [&] { return materialChange(&strangerMesh, nullptr); }, 0x5,
         "Resource auto reload"},
        {"a material on a linked mesh", [&] { return materialChange(&linkedMesh, nullptr); }, 0x5,
         "Resource auto reload"},
        {"a material assigned to the project", [&] { return materialChange(nullptr, project); }, 0x285,
         "Material assigned to project"},
        {"a linked material's thumbnail (a settled composite's)",
         [&] {
             SmartReference<Event> e = materialChange(&linkedMesh, nullptr);
             // A composite that settles changes the thumbnails of linked materials. If that filed
             // a request, each composite would call for the next, so the event must be ignored
             // even on a linked mesh.
             static_cast<EventMaterialChange*>(e.get())->thumbnailOnly = true;
             return e;
         },
         0, ""},
        {"a linked mesh", [&] { return SmartReference<Event>(new EventMeshChange(linkedMesh.id, false)); }, 0x4,
         "Linked mesh changed"},
        {"another mesh", [&] { return SmartReference<Event>(new EventMeshChange(strangerMesh.id, false)); }, 0, ""},
    };
    for (const PainterEventCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for every row, since a request left from the row before would be found again and
        // hide an event that files nothing.
        LayerProject::clearRecompositePile();
        const SmartReference<Event> event = c.make();
        painter->handleEvent(event.get());
        const LayerProject::CompositeRequest* filed = LayerProject::findRequest(project);
        // No request at all counts as flags 0 and an empty reason, which is how the ignored events
        // are written in the table.
        EXPECT_EQ(filed ? filed->flags : 0u, c.flags);
        EXPECT_EQ(filed ? filed->text : std::string(), c.reason);
    }
    // Handling the events only marks the finalisation as pending; it is update that ends it.
    EXPECT_TRUE(painter->isMeshesFinalizePending());
    painter->update();
    EXPECT_FALSE(painter->isMeshesFinalizePending());

    // A material linked here and then assigned to another project leaves this one.
    SmartReference<Material> material(new Material());
    // The list is set directly instead of through linkMaterial, so no undo step or composite
    // request comes into play.
    project->linkedMaterials = {material.get()};
    auto* moved = new EventMaterialChange();
    moved->material = material.get();
    moved->layerProject = other->getProject();
    // The temporary reference owns the event for the length of the call and releases it at the end
    // of the statement.
    painter->handleEvent(SmartReference<Event>(moved).get());
    EXPECT_TRUE(project->linkedMaterials.empty());
}

TEST_F(PainterObject, ThePanelSelectsTheProjectAndPlacesTheSectionsThatHaveContents)
{
    const SmartReference<PainterSceneObject> painter = addPainter("P");
    LayerProject* project = painter->getProject();
    // Both values are set before the panel is placed, because that is when the working copies are
    // taken.
    project->options.uvpad = 7;
    project->getExportSettings().expBase = "helmet";
    std::vector<std::string> built;
    // The Tiles builder is installed before the one for Project Settings, yet the settings are
    // expected first: the order of the section enum decides, not the order of installation.
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionTiles] = [&](PainterSceneObject& p,
                                                                              AutoWindow&) {
        built.push_back(p.name + " tiles");
    };
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionProjectSettings] = [&](PainterSceneObject&,
                                                                                        AutoWindow&) {
        built.push_back("settings");
    };
    // Has to be set before placing, since the drawer takes its open state from here as it is
    // placed.
    PainterSceneObject::sectionOpen[PainterSceneObject::kSectionTiles] = false;
    SmartReference<AutoWindow> window(new AutoWindow());
    painter->placeGUI(window.get());
    EXPECT_EQ(LayerProject::selected, project);
    EXPECT_EQ(PainterSceneObject::localProjectOptions().uvpad, 7u);
    EXPECT_EQ(PainterSceneObject::localExportSettings().expBase, "helmet");
    EXPECT_EQ(built, (std::vector<std::string>{"settings", "P tiles"}));
    // Only sections with contents are placed, each in its drawer with its open state.
    ASSERT_NE(painter->getSectionDrawer(PainterSceneObject::kSectionTiles), nullptr);
    EXPECT_FALSE(painter->getSectionDrawer(PainterSceneObject::kSectionTiles)->getOpen());
    EXPECT_EQ(painter->getSectionDrawer(PainterSceneObject::kSectionInputMaps), nullptr);
    EXPECT_STREQ(PainterSceneObject::sectionTitle(PainterSceneObject::kSectionOutputMaps), "Output Maps");

    // Deselection drops the panel and the selected project.
    painter->selectionChanged(false);
    EXPECT_EQ(painter->getSectionDrawer(PainterSceneObject::kSectionTiles), nullptr);
    EXPECT_EQ(LayerProject::selected, nullptr);
    // The builders are static and capture the local list by reference, so they must be emptied
    // before the test returns.
    for (auto& builder : PainterSceneObject::sectionBuilders)
        builder = nullptr;
    // Put back to open so that later tests do not inherit the closed state.
    PainterSceneObject::sectionOpen[PainterSceneObject::kSectionTiles] = true;
}

// Once the missing input maps are made, the shown project's panel builds its Input Maps,
// Project Maps and Tiles sections again (their rows showed the maps as they were); its
// other sections and a project not shown are left alone.
TEST_F(PainterObject, MadeInputMapsRebuildTheSectionsThatShowThem)
{
    const SmartReference<PainterSceneObject> shown = addPainter("Shown");
    const SmartReference<PainterSceneObject> other = addPainter("Other");
    // With a device, new projects file a composite for their channel buffers (input maps
    // included): it is carried out first, so that only the requests below are counted.
    LayerProject::processRecompositePile(false);
    std::vector<std::string> built;
    // Project Settings gets a builder too, although it should not be rebuilt: without one, its
    // absence from the result would prove nothing.
    const uint32_t sections[] = {PainterSceneObject::kSectionProjectSettings, PainterSceneObject::kSectionTiles,
                                 PainterSceneObject::kSectionInputMaps, PainterSceneObject::kSectionProjectMaps};
    for (uint32_t section : sections)
        PainterSceneObject::sectionBuilders[section] = [&built, section](PainterSceneObject& p, AutoWindow&) {
            built.push_back(p.name + " " + PainterSceneObject::sectionTitle(section));
        };
    SmartReference<AutoWindow> window(new AutoWindow());
    shown->placeGUI(window.get());
    // Placing the panel has already run every builder once; only rebuilds should be counted from
    // here on.
    built.clear();
    other->getProject()->requestComposite({LayerProject::RequestInputMaps, {}}, "other");
    LayerProject::processRecompositePile(false);
    EXPECT_TRUE(built.empty()) << "a project not shown";
    shown->getProject()->requestComposite({LayerProject::RequestInputMaps, {}}, "maps");
    LayerProject::processRecompositePile(false);
    const std::string tiles = PainterSceneObject::sectionTitle(PainterSceneObject::kSectionTiles);
    const std::string maps = PainterSceneObject::sectionTitle(PainterSceneObject::kSectionInputMaps);
    const std::string projectMaps = PainterSceneObject::sectionTitle(PainterSceneObject::kSectionProjectMaps);
    // The rebuild order is fixed by this check and differs from the panel's: Tiles comes last here
    // but before Input Maps in the enum.
    EXPECT_EQ(built, (std::vector<std::string>{"Shown " + maps, "Shown " + projectMaps, "Shown " + tiles}));
    shown->flushGUI();
    for (auto& builder : PainterSceneObject::sectionBuilders)
        builder = nullptr;
}

TEST_F(PainterObject, ARenamedLinkedMaterialKeepsItsTile)
{
    const SmartReference<PainterSceneObject> painter = addPainter("P");
    LayerProject* project = painter->getProject();
    SmartReference<Material> a = scene->materials.create("A");
    SmartReference<Material> b = scene->materials.create("B");
    project->options.tmode = LayerProject::kTileModeMultipleSets;
    // The order matters: A takes the first tile, 1001, and B the second, 1002.
    project->linkedMaterials = {a.get(), b.get()};
    ASSERT_TRUE(project->syncTileLayout());
    // The name changes before the event is sent, as the tile still lists "B". The handler can find
    // that tile only through the previous name the event carries.
    b->name = "B2";
    auto* renamed = new EventMaterialChange();
    renamed->material = b.get();
    renamed->newName = 1;
    renamed->previousName = "B";
    painter->handleEvent(SmartReference<Event>(renamed).get());
    ASSERT_EQ(project->options.tiles.size(), 2u);
    EXPECT_EQ(project->options.tiles[1].matname, "B2");
    EXPECT_EQ(project->options.tiles[1].tile.toUDIMIndex(), 1002u);
    // The first sync reported a change; this one must not, which shows that the event alone
    // brought the tile list up to date. Had it kept "B", the renamed material would no longer
    // match its tile.
    EXPECT_FALSE(project->syncTileLayout());
    EXPECT_EQ(udimNumber(project->getTileForMaterial(b.get())), 1002u);
}

TEST_F(PainterObject, CollapseAsksFirstAndDeletesOnlyWhenAnswered)
{
    EXPECT_EQ(PainterSceneObject::collapseQuestion(1),
              "Found 1 texture project to collapse. It will be permanently deleted from the scene.\n\nContinue?");
    EXPECT_EQ(PainterSceneObject::collapseQuestion(3),
              "Found 3 texture projects to collapse. They will be permanently deleted from the scene.\n\nContinue?");

    // A new scene may have children of its own, so the counts below are taken relative to this
    // one.
    const size_t defaults = scene->root->children.size();
    const SmartReference<PainterSceneObject> a = addPainter("A");
    const SmartReference<PainterSceneObject> b = addPainter("B");
    scene->selection = {SmartReference<SceneObject>(a.get()), SmartReference<SceneObject>(b.get())};
    // Without the texture export a collapse would only delete: nothing happens.
    PainterSceneObject::onCollapseSelected(scene.get());
    PainterSceneObject::onExportMaterialsFromSelected(scene.get());
    EXPECT_EQ(scene->root->children.size(), defaults + 2);
    // The refusal must come before an undo step is named; otherwise the hint would label whatever
    // is done next.
    EXPECT_EQ(History::getAndClearHint(), "");

    std::vector<std::string> asked;
    // Captured by reference, like the export result below, so the test changes the outcome without
    // installing the hook again.
    bool answer = false;
    PainterSceneObject::askOkCancel = [&](const char* heading, const std::string& question) {
        // Eight characters are just enough for "Found 2 ", which checks the count without
        // repeating the full question.
        asked.push_back(std::string(heading) + ": " + question.substr(0, 8));
        return answer;
    };
    std::vector<bool> exported;
    bool exportSucceeds = true;
    PainterSceneObject::exportAllMaterials = [&](LayerProject&, bool collapse) {
        // One entry per exported project, holding whether it was asked to collapse: two selected
        // projects give two entries.
        exported.push_back(collapse);
        return exportSucceeds;
    };

    PainterSceneObject::onCollapseSelected(scene.get());
    EXPECT_EQ(asked, (std::vector<std::string>{"Texture Project Collapse: Found 2 "}));
    EXPECT_EQ(History::getAndClearHint(), "");
    EXPECT_EQ(scene->root->children.size(), defaults + 2);
    EXPECT_TRUE(exported.empty());

    // The answer is still false here and both projects are exported all the same, so the copying
    // command does not depend on the question.
    PainterSceneObject::onExportMaterialsFromSelected(scene.get());
    EXPECT_EQ(History::getAndClearHint(), "Export Material Copy");
    EXPECT_EQ(exported, (std::vector<bool>{false, false}));

    answer = true;
    // An export that wrote nothing keeps the projects.
    exportSucceeds = false;
    exported.clear();
    PainterSceneObject::onCollapseSelected(scene.get());
    // Both entries are there although the first export failed: one project's failure does not stop
    // the next from being tried.
    EXPECT_EQ(exported, (std::vector<bool>{true, true}));
    EXPECT_EQ(scene->root->children.size(), defaults + 2);
    // Discards the hint of the failed collapse, so the check below sees only what the successful
    // one names.
    History::getAndClearHint();

    exportSucceeds = true;
    exported.clear();
    PainterSceneObject::onCollapseSelected(scene.get());
    EXPECT_EQ(History::getAndClearHint(), "Collapse Texture Project");
    EXPECT_EQ(exported, (std::vector<bool>{true, true}));
    EXPECT_EQ(scene->root->children.size(), defaults);
    // The test's own reference keeps the object valid here; being detached from its parent shows
    // that the scene has let it go.
    EXPECT_EQ(a->parent, nullptr);
    // The selection holds references too, so deleted objects must be taken out of it or it would
    // go on naming objects outside the scene.
    EXPECT_TRUE(scene->selection.empty());
}

TEST_F(PainterObject, ContextMenus)
{
    const SmartReference<PainterSceneObject> painter = addPainter("P");
    SmartReference<Menu> outline(new Menu());
    painter->populateContextMenu(*outline, 1);
    EXPECT_EQ(menuCaptions(*outline), (std::vector<std::string>{"", "Export Material Copy", "Collapse Texture Project"}));

    SmartReference<Menu> viewport(new Menu());
    // An entry left from an earlier use has to disappear: the viewport menu is emptied before it
    // is filled, even when there is nothing to put in.
    viewport->addItem("stale");
    painter->populateContextMenu(*viewport, 2);
    // The object has a project, but this menu follows the selected project, and none is selected
    // yet.
    EXPECT_EQ(viewport->getItemCount(), 0u);  // no project selected

    LayerProject* project = painter->getProject();
    LayerProject::setSelectedProject(project);
    Layer* fill = project->addChild(project->getRootLayer(), kEffectTypeFill, false);
    fill->name = "F";
    painter->populateContextMenu(*viewport, 3);
    // No select call was needed: adding the fill layer left it selected, and its name appears in
    // the captions.
    EXPECT_EQ(menuCaptions(*viewport), (std::vector<std::string>{"Delete Layer (F)", "Duplicate Layer (F)", "Add Layer"}));
    const Menu* add = viewport->getItem(2)->submenu.get();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(menuCaptions(*add), (std::vector<std::string>{"Paint Layer", "Fill Layer", "Vector Layer", "Decal Layer",
                                                            "Adjustments", "Processors", "Procedurals"}));

    // Duplicating through the menu works on the selected project.
    viewport->getItem(1)->callback(nullptr);
    EXPECT_EQ(project->getRootLayer()->colorChildren.size(), 2u);
    project->select(fill);
    painter->populateContextMenu(*viewport, 2);
    EXPECT_EQ(viewport->getItem(0)->caption, "Delete Selection");
}

TEST_F(PainterObject, ToolsOfTheLayerUnderEditBesideTheSelectionTools)
{
    const SmartReference<PainterSceneObject> painter = addPainter("P");
    LayerProject* project = painter->getProject();
    // The object offers layer tools from the layers of its project, which has none at first, so
    // the empty list stays empty.
    LayerProject::setSelectedProject(project);
    std::vector<SmartReference<VPTool>> tools;
    painter->supplyTools(tools);
    EXPECT_TRUE(tools.empty());

    const SmartReference<VPTool> select(new VPTool(fourCC("SLCT"), "Select"));
    const SmartReference<VPTool> stale(new VPTool(fourCC("MOVE"), "Move"));
    const SmartReference<VPTool> brush(new VPTool(fourCC("LPNT"), "Paint"));
    Layer* paint = project->addChild(project->getRootLayer(), kEffectTypePaint, false);
    static_cast<testing::RecordingEffect*>(paint->effect.get())->toolsToPlace = {brush};
    // The tool to be dropped comes first, so the result must be filtered and not merely cut short.
    // From Move and Select, Select stays and the paint layer's brush is appended after it.
    tools = {stale, select};
    painter->supplyTools(tools);
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].get(), select.get());
    EXPECT_EQ(tools[1].get(), brush.get());
}

}  // namespace
}  // namespace qorv
