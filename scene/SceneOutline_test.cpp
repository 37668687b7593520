// The scene outline through the editor's scene window, headless: selection rules and
// their reactions, row edits, deletion with permanent objects, filtering, drops and
// the row menus.

#include "scene/SceneOutline.h"

#include "anim/AnimatedPropertyEditor.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/LockableControl.h"
#include "material/DragPayloadMaterial.h"
#include "render/VPGuides.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/PropertiesWindow.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneWindowTestSupport.h"
#include "scene/ToolBar.h"
#include "viewport/ViewportScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace qorv;

namespace {

// An object of any kind that counts what the outline tells it.
class Probe : public SceneObject {
public:
    // The kind is passed in, so one class can play a light, a mesh or a group wherever the outline
    // decides by getType.
    Probe(Scene* scene, uint32_t type) : SceneObject(scene), mType(type) {}
    uint32_t getType() const override { return mType; }
    void selectionChanged(bool selected) override { (selected ? selects : deselects)++; }
    // Keeps the list from the latest call alone, as plain pointers. A test can tell both how often
    // a panel was built through this object and which objects it was built for.
    void placeGUIMultiSelect(AutoWindow*, const std::vector<SceneObject*>& objects) override
    {
        ++panels;
        panelObjects = objects;
    }
    // The counts only go up. A test compares them with a value taken earlier, or expects an exact
    // number on a probe it has just made.
    int selects = 0, deselects = 0, panels = 0;
    std::vector<SceneObject*> panelObjects;

private:
    uint32_t mType;
};

// GoogleTest builds a new fixture object for each test, and the scene, editor, window and outline
// used below are inherited from the base. The helpers report by name, so expectations stay
// readable.
struct SceneOutlineTest : qorv::testing::SceneWindowFixture {
    // Without a parent the object goes under the scene root. The local reference ends on return,
    // so the plain pointer handed back is good for as long as the tree, or another reference,
    // holds the object.
    Probe* add(uint32_t type, const char* name, SceneObject* parent = nullptr)
    {
        SmartReference<Probe> probe(new Probe(scene, type));
        probe->name = name;
        (parent ? parent : scene->root.get())->addChild(probe.get(), false);
        return probe.get();
    }
    // Reads the scene's own selection list and keeps its order, so tests can check the order of
    // selecting as well as the content.
    std::vector<std::string> selectedNames() const
    {
        std::vector<std::string> names;
        for (const auto& o : scene->selection)
            names.push_back(o->name);
        return names;
    }
    // Asks the outline about each object the scene visits. The result is a set: order is lost, and
    // two objects with the same name count as one.
    std::set<std::string> shown() const
    {
        std::set<std::string> names;
        scene->forObjects([&](SceneObject* o) {
            if (outline->passesFilter(o))
                names.insert(o->name);
        });
        return names;
    }
};

// The selection is kept twice, as objects in the scene and as ids in the editor. The steps check
// that replacing, adding, toggling and clearing leave the two in agreement. The arguments after
// the object are add, then toggle.
TEST_F(SceneOutlineTest, SelectReplacesAddsTogglesAndKeepsTheEditorIdsInStep)
{
    Probe* a = add(SceneOutline::kGroup, "A");
    Probe* b = add(SceneOutline::kGroup, "B");
    outline->select(a, false, false);
    outline->select(b, true, false);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(editor->getSelection(), (std::vector<uint64_t>{a->id, b->id}));

    // Adding a selected object without toggle changes nothing and rebuilds no panel.
    const int panels = a->panels;
    outline->select(a, true, false);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(a->panels, panels);

    // With toggle set, adding an object that is already selected takes it out, so A goes and B
    // stays.
    outline->select(a, true, true);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(a->deselects, 1);

    // Without add, the new object replaces the whole selection. B is told once that it was
    // deselected.
    outline->select(a, false, false);
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(b->deselects, 1);

    // A null object without add clears both lists, and the properties window says so in its note.
    outline->select(nullptr, false, false);
    EXPECT_TRUE(scene->selection.empty());
    EXPECT_TRUE(editor->getSelection().empty());
    EXPECT_EQ(window->getPropertiesWindow()->getNote(), "No Selection");
}

TEST_F(SceneOutlineTest, PanelsFollowSelectionsMadePastTheOutlineAndUndo)
{
    // The scene allocates this object itself, by type, instead of taking a Probe, because the undo
    // below has to re-create it.
    SmartReference<SceneObject> made = scene->allocateObjectByType(SceneOutline::kGroup);
    made->name = "A";
    scene->addObject(made);
    SceneObject* a = made.get();
    // Gives up the test's own reference, so the object is not kept alive from here. The id is
    // saved next because it still identifies the object after the undo has replaced it, when the
    // old pointer can no longer be relied on.
    made = nullptr;
    const uint64_t id = a->id;
    // Records the scene while the object is still called "A", the state that going back one step
    // returns to after the rename.
    editor->forceHistory();
    editor->selectObject(a, false);
    outline->followScene(false);
    EXPECT_EQ(outline->getPropertyObjects(), (std::vector<SceneObject*>{a}));

    // Scripts write the id list alone: the scene's list follows it.
    SceneObject* camera = scene->findObjectByName("Main Camera");
    // No object has the id 999999. followScene must drop it from the editor's list as well as
    // leave it out of the scene's, so one entry remains in both.
    editor->getSelection() = {camera->id, 999999};
    outline->followScene(false);
    ASSERT_EQ(scene->selection.size(), 1u);
    EXPECT_EQ(scene->selection[0].get(), camera);
    EXPECT_EQ(outline->getPropertyObjects(), (std::vector<SceneObject*>{camera}));
    EXPECT_EQ(editor->getSelection(), (std::vector<uint64_t>{camera->id}));
    // Puts A back in the panel, so there is a binding for the undo to replace.
    editor->selectObject(a, false);
    outline->followScene(false);

    // An undo re-creates the objects; the delivered scene change rebinds the panel.
    History::getAndClearHint();
    a->name = "Renamed";
    editor->forceHistory();
    editor->historyRevert(-1);
    // The panel is rebound when the queued events are delivered, so this has to come before the
    // property objects are read.
    editor->processEvents();
    ASSERT_EQ(outline->getPropertyObjects().size(), 1u);
    SceneObject* shown = outline->getPropertyObjects()[0];
    // Looks the object up by the saved id and does not compare with the old pointer, which belongs
    // to the object from before the undo.
    EXPECT_EQ(shown, scene->findObjectByID(id));
    EXPECT_EQ(shown->name, "A");
}

TEST_F(SceneOutlineTest, SelectionQueriesAndOrphans)
{
    Probe* group = add(SceneOutline::kGroup, "Group");
    Probe* inner = add(SceneOutline::kLight, "Inner", group);
    Probe* light = add(SceneOutline::kLight, "Light");
    // The child is selected before its parent, so the queries below cannot pass merely because
    // parents happen to come first.
    outline->select(inner, false, false);
    outline->select(group, true, false);
    outline->select(light, true, false);
    const auto names = [](const std::vector<SmartReference<SceneObject>>& list) {
        std::vector<std::string> out;
        for (const auto& o : list)
            out.push_back(o->name);
        return out;
    };
    EXPECT_EQ(names(outline->getSelectedByType(SceneOutline::kLight)), (std::vector<std::string>{"Inner", "Light"}));
    // Inner is left out because its ancestor Group is selected too, even though Inner was selected
    // first. Light has no selected ancestor and stays.
    EXPECT_EQ(names(outline->getSelectedFiltered()), (std::vector<std::string>{"Group", "Light"}));

    // Objects that left the tree are dropped; the rest keep their order.
    const SmartReference<SceneObject> keep(group);
    // Removing Group takes Inner out of the tree with it, so two of the three selected objects
    // become orphans. The reference above keeps Group alive, which shows that membership of the
    // tree decides, not whether the object still exists.
    scene->root->removeChild(group);
    outline->deselectOrphans();
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Light"}));
    EXPECT_EQ(editor->getSelection(), (std::vector<uint64_t>{light->id}));

    // A camera outside the tree stays selected only while a viewport looks through it.
    SmartReference<CameraSceneObject> view(new CameraSceneObject(scene));
    view->name = "Top";
    // The viewport is made inside the loop, so the second pass has one of its own that was not
    // given this camera.
    for (bool looking : {true, false}) {
        SCOPED_TRACE(looking);
        SmartReference<ViewportScene> viewport(new ViewportScene());
        if (looking)
            viewport->setCurrentCamera(view.get(), true);
        outline->select(view.get(), true, false);
        outline->deselectOrphans();
        EXPECT_EQ(selectedNames(), looking ? (std::vector<std::string>{"Light", "Top"})
                                           : (std::vector<std::string>{"Light"}));
        // After the first pass the camera is still selected. Taking it out makes the second pass
        // start from Light alone, as the first did.
        outline->deselect(view.get());
    }
}

TEST_F(SceneOutlineTest, SelectingDeepInACollapsedBranchExpandsOnlyTheAncestors)
{
    Probe* top = add(SceneOutline::kGroup, "Top");
    Probe* mid = add(SceneOutline::kGroup, "Mid", top);
    Probe* leaf = add(SceneOutline::kGroup, "Leaf", mid);
    // Gives Leaf a child, since a collapsed row without children would mean nothing: setCollapsed
    // clears the flag on such a row.
    add(SceneOutline::kGroup, "Below", leaf);
    for (SceneObject* o : {(SceneObject*)top, (SceneObject*)mid, (SceneObject*)leaf})
        o->flags |= SceneObject::FlagCollapsed;
    outline->select(leaf, false, false);
    EXPECT_FALSE(top->flags & SceneObject::FlagCollapsed);
    EXPECT_FALSE(mid->flags & SceneObject::FlagCollapsed);
    // The selected object keeps its own collapsed state. Only what hides its row, the branches
    // above it, has to open.
    EXPECT_TRUE(leaf->flags & SceneObject::FlagCollapsed);
}

// Wraps either preview class and replaces clearPreview with a recorder. The list holds one entry
// per call, so comparing it checks the number of calls and their argument together.
template <class Base>
struct RecordingPreview : Base {
    void clearPreview(bool notify) override { notified.push_back(notify); }
    std::vector<bool> notified;
};

TEST_F(SceneOutlineTest, ASelectionChangeEndsTheTexturePreviews)
{
    SmartReference<RecordingPreview<VPGuideTexturePreview>> single(new RecordingPreview<VPGuideTexturePreview>());
    SmartReference<RecordingPreview<VPGuideTextureSetPreview>> set(new RecordingPreview<VPGuideTextureSetPreview>());
    // The guide list is reached through a static call and outlives the test, so it is emptied
    // again right after the selection. The two local references keep the previews alive for the
    // checks that follow.
    VPGuide::sceneGuides() = {single, set};
    outline->select(add(SceneOutline::kGroup, "A"), false, false);
    VPGuide::sceneGuides().clear();
    // One call each, with different arguments: the single texture preview is cleared without
    // notifying, the texture set preview with it.
    EXPECT_EQ(single->notified, (std::vector<bool>{false}));
    EXPECT_EQ(set->notified, (std::vector<bool>{true}));
}

TEST_F(SceneOutlineTest, EachSelectionChangeReachesTheToolBarAndThePropertyExplorerOnce)
{
    auto* bar = editor->getWindow<ToolBar>("toolbar");
    auto* props = editor->getWindow<AnimatedPropertyEditor>("animprops");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(props, nullptr);
    Probe* a = add(SceneOutline::kGroup, "A");
    Probe* b = add(SceneOutline::kLight, "B");

    struct Step {
        const char* what;
        Function<void()> run;
        std::vector<uint64_t> tools;  // the ids the tool bar holds afterwards
        int calls;                    // tool bar and explorer calls the step makes
    };
    // The steps build on each other and must run in this order. Toggling A off leaves B, and
    // deselecting B leaves nothing. The last step therefore clears an empty selection and still
    // counts as one call, unlike adding a selected object again, which makes none.
    const Step steps[] = {
        {"select", [&] { outline->select(a, false, false); }, {a->id}, 1},
        {"add", [&] { outline->select(b, true, false); }, {a->id, b->id}, 1},
        {"add again: no change", [&] { outline->select(a, true, false); }, {a->id, b->id}, 0},
        {"toggle off", [&] { outline->select(a, true, true); }, {b->id}, 1},
        {"deselect", [&] { outline->deselect(b); }, {}, 1},
        {"clear", [&] { outline->select(nullptr, false, false); }, {}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Setup and earlier steps raise these counters too, so each step is judged by the
        // difference.
        const int setTools = bar->getSetToolsCount(), refreshes = int(props->getExplorerRefreshCount());
        step.run();
        EXPECT_EQ(bar->getToolObjects(), step.tools);
        EXPECT_EQ(bar->getSetToolsCount() - setTools, step.calls);
        EXPECT_EQ(int(props->getExplorerRefreshCount()) - refreshes, step.calls);
    }

    // The tool bar holds ids only: a deleted object does not live on in it.
    outline->select(a, false, false);
    outline->deleteSelection();
    EXPECT_TRUE(bar->getToolObjects().empty());
}

TEST_F(SceneOutlineTest, DeletingOrRenamingACameraRefreshesTheRenderSettingsCameras)
{
    RenderSceneObject* render = scene->render;
    ASSERT_NE(render, nullptr);
    struct Case {
        const char* what;
        bool camera;
        bool rename;  // else delete
        bool refreshed;
    };
    const Case cases[] = {
        {"delete a camera", true, false, true},
        {"delete a group", false, false, false},
        {"rename a camera", true, true, true},
        {"rename a group", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This reference outlives the deletion, so the object's parent can still be read at the
        // end of the pass.
        SmartReference<SceneObject> object;
        if (c.camera)
            object = new CameraSceneObject(scene);
        else
            object = scene->allocateObjectByType(SceneOutline::kGroup);
        object->name = "Shot";
        scene->addObject(object);
        // A list the refresh would replace.
        render->cameraNames = {"stale"};
        if (c.rename) {
            // Row calls take an entry, not an object. fillEntry ties the entry to its object, so
            // it has to run before setName.
            Outline::Entry row;
            outline->fillEntry(row, object.get());
            outline->setName(row, "Close-up");
        } else {
            outline->select(object.get(), false, false);
            outline->deleteSelection();
        }
        if (!c.refreshed) {
            EXPECT_EQ(render->cameraNames, (std::vector<std::string>{"stale"}));
        } else {
            std::vector<std::string> expected;
            // Builds the expected list from the scene as it now is, in the order the scene visits
            // its objects. The camera names must match in order too, with the main camera
            // included.
            scene->forObjects([&](SceneObject* o) {
                if (o->getType() == SceneOutline::kCamera)
                    expected.push_back(o->name);
            });
            EXPECT_EQ(render->cameraNames, expected);
            // Checks the expected list itself, which would otherwise prove little if the edit had
            // done nothing: "Close-up" appears after the rename alone, and "Shot" is gone in both
            // cases.
            const bool listed = std::count(expected.begin(), expected.end(), "Close-up") > 0;
            EXPECT_EQ(listed, c.rename);
            EXPECT_EQ(std::count(expected.begin(), expected.end(), "Shot"), 0);
        }
        // A renamed object is still in the tree. Removing it keeps one case's object out of the
        // next case's scene.
        if (object->parent)
            object->parent->removeChild(object.get());
    }
}

TEST_F(SceneOutlineTest, PropertiesFollowTheKindsSelectedAndTheLock)
{
    Probe* mesh = add(SceneOutline::kMesh, "Mesh");
    Probe* part = add(SceneOutline::kSubMesh, "Part", mesh);
    Probe* light = add(SceneOutline::kLight, "Light");
    PropertiesWindow* properties = window->getPropertiesWindow();

    // A mesh with its sub-meshes shows the mesh's panel alone.
    outline->select(mesh, false, false);
    outline->select(part, true, false);
    EXPECT_EQ(outline->getPropertyObjects(), (std::vector<SceneObject*>{mesh}));
    EXPECT_EQ(mesh->panelObjects, (std::vector<SceneObject*>{mesh}));
    EXPECT_EQ(properties->getNote(), "");

    // A light beside a mesh mixes kinds that share no panel, so the note takes its place and no
    // property objects remain.
    outline->select(light, true, false);
    EXPECT_EQ(properties->getNote(), "Multiple Selections");
    EXPECT_TRUE(outline->getPropertyObjects().empty());

    // The flag is set directly, before selecting, because the lock wall takes its state when the
    // selection changes. An empty selection then lifts the wall.
    light->flags |= SceneObject::FlagLocked;
    outline->select(light, false, false);
    EXPECT_TRUE(window->getLockWall()->getLocked());
    outline->select(nullptr, false, false);
    EXPECT_FALSE(window->getLockWall()->getLocked());
    EXPECT_EQ(properties->getNote(), "No Selection");
}

TEST_F(SceneOutlineTest, DeletingAGroupHoistsTheMainCameraAndNamesTheStep)
{
    SceneObject* camera = scene->findObjectByName("Main Camera");
    ASSERT_NE(camera, nullptr);
    Probe* group = add(SceneOutline::kGroup, "Group");
    Probe* inner = add(SceneOutline::kGroup, "Inner", group);
    // Puts the main camera two levels below the group that is about to be deleted, so hoisting has
    // to search the whole branch and not just the direct children.
    inner->addChild(camera, false);
    // A permanent object fixed to its parent goes down with it.
    Probe* pinned = add(SceneOutline::kGroup, "Pinned", group);
    // Both flags together mark an object that may not leave its parent, so unlike the camera it is
    // not hoisted to the root.
    pinned->flags |= SceneObject::FlagFixed | SceneObject::FlagNoReparent;
    History::getAndClearHint();
    // Empties the queue of what the setup posted, so a scene change found below comes from the
    // deletion.
    EventQueue::clearEvents();

    outline->select(group, false, false);
    outline->deleteSelection();
    EXPECT_EQ(camera->parent, scene->root.get());
    EXPECT_EQ(scene->findObjectByName("Group"), nullptr);
    EXPECT_EQ(scene->findObjectByName("Inner"), nullptr);
    EXPECT_EQ(scene->findObjectByName("Pinned"), nullptr);
    // One selected object gives the step its name. With two selected, as further down, the step is
    // called "Delete Objects".
    EXPECT_EQ(History::getAndClearHint(), "Delete Group");
    EXPECT_TRUE(scene->selection.empty());
    // The scene change is announced (beside the tool change the emptied selection brings).
    bool sceneChanged = false;
    for (SmartReference<Event> event = EventQueue::nextEvent(); event && !sceneChanged; event = EventQueue::nextEvent())
        sceneChanged = dynamic_cast<EventSceneChange*>(event.get()) != nullptr;
    EXPECT_TRUE(sceneChanged);

    // A selection of permanent objects only stays, yet the step is named.
    outline->select(camera, false, false);
    outline->select(scene->findObjectByName("Render"), true, false);
    outline->deleteSelection();
    EXPECT_EQ(History::getAndClearHint(), "Delete Objects");
    EXPECT_TRUE(scene->findObject(camera));
    // Both objects survive, yet the selection is emptied just as after a real deletion.
    EXPECT_TRUE(scene->selection.empty());
}

TEST_F(SceneOutlineTest, RowEditsSetFlagsNamesAndUndoSteps)
{
    Probe* group = add(SceneOutline::kGroup, "Group");
    Probe* child = add(SceneOutline::kGroup, "Child", group);
    Outline::Entry row, childRow;
    outline->fillEntry(row, group);
    outline->fillEntry(childRow, child);

    outline->setCollapsed(childRow, true);  // no children: cleared instead
    EXPECT_FALSE(child->flags & SceneObject::FlagCollapsed);
    outline->setCollapsed(row, true);
    EXPECT_TRUE(group->flags & SceneObject::FlagCollapsed);
    EXPECT_EQ(History::getAndClearHint(), "Collapse");

    // Locking reaches down the branch: only the group's row is locked here, and the child's flag
    // is checked. Unlocking has to clear both.
    outline->setLocked(row, true);
    EXPECT_TRUE(child->flags & SceneObject::FlagLocked);
    EXPECT_EQ(History::getAndClearHint(), "Lock Group");
    outline->setLocked(row, false);
    EXPECT_FALSE((group->flags | child->flags) & SceneObject::FlagLocked);
    EXPECT_EQ(History::getAndClearHint(), "Unlock Group");

    // Hiding must also raise the scene's change count, so the value is taken beforehand.
    const uint64_t changes = scene->changeCount;
    outline->setVisible(row, false);
    EXPECT_TRUE(group->flags & SceneObject::FlagHidden);
    EXPECT_EQ(History::getAndClearHint(), "Hide Group");
    EXPECT_GT(scene->changeCount, changes);

    outline->setName(row, "Renamed");
    EXPECT_EQ(group->name, "Renamed");
    // A null name is accepted and leaves the old name in place. The hint read afterwards is the
    // one from the real rename.
    outline->setName(row, nullptr);
    EXPECT_EQ(group->name, "Renamed");
    EXPECT_EQ(History::getAndClearHint(), "Rename");

    // Reparenting: the step is named from the selection; a camera adds its hint.
    SceneObject* camera = scene->findObjectByName("Main Camera");
    outline->select(camera, false, false);
    Outline::Entry cameraRow, none;
    outline->fillEntry(cameraRow, camera);
    EXPECT_TRUE(outline->addChild(row, cameraRow, 0));
    EXPECT_EQ(camera->parent, group);
    EXPECT_EQ(History::getAndClearHint(), "Reparent Main Camera");
    EXPECT_EQ(History::getAndClearSecondaryHint(), "Transform updated due to reparenting");
    // An entry that was never filled names no object, so the move is refused.
    EXPECT_FALSE(outline->addChild(row, none, 0));
}

TEST_F(SceneOutlineTest, SearchTermsMatchNamesOrKindsAndTheKindFilterNarrows)
{
    add(SceneOutline::kLight, "Key");
    add(SceneOutline::kLight, "Rim");
    add(SceneOutline::kMesh, "Lights rig");
    Probe* lamp = add(SceneOutline::kMesh, "Lamp light");
    // A sub-mesh whose name contains the term. It appears in none of the expected sets, so
    // sub-meshes stay out of the results whatever they are called.
    add(SceneOutline::kSubMesh, "light part", lamp);
    add(SceneOutline::kGroup, "Spotlight group");
    add(SceneOutline::kMesh, "Box");

    struct Case {
        std::vector<std::string> terms;
        bool meshOnly;
        std::set<std::string> expected;
    };
    // A term matches part of a name or stands for a kind, ignoring case. "lights" finds Key and
    // Rim by kind and "Lights rig" by name, but not "Lamp light", which lacks the s. Several terms
    // widen the result: "box" and "rim" together find both. The mesh filter narrows it, and works
    // without a term.
    const Case cases[] = {
        {{"lights"}, false, {"Key", "Rim", "Lights rig"}},
        {{"Light"}, false, {"Key", "Rim", "Lights rig", "Lamp light", "Spotlight group"}},
        {{"light"}, true, {"Lights rig", "Lamp light"}},
        {{"box", "rim"}, false, {"Box", "Rim"}},
        {{}, true, {"Lights rig", "Lamp light", "Box"}},
    };
    for (const Case& c : cases) {
        if (c.meshOnly)
            outline->setTypeFilter(SceneOutline::kMesh);
        outline->setSearchStrings(c.terms);
        // Holds for the case without terms too, since the kind filter alone counts as filtering.
        EXPECT_TRUE(outline->filtered);
        EXPECT_EQ(shown(), c.expected) << (c.terms.empty() ? "" : c.terms[0]);
        if (c.meshOnly)
            outline->setTypeFilter(SceneOutline::kMesh);  // toggled off again
    }
    outline->setSearchStrings({});
    EXPECT_FALSE(outline->filtered);

    // Rows read the cache; the root and the render settings never count.
    outline->setSearchStrings({"e"});
    EXPECT_FALSE(outline->passesFilter(scene->root.get()));
    EXPECT_FALSE(outline->passesFilter(scene->findObjectByName("Render")));
    Outline::Entry row;
    outline->fillEntry(row, scene->findObjectByName("Box"));
    EXPECT_TRUE(row.hiddenRow);
    outline->fillEntry(row, scene->findObjectByName("Key"));
    EXPECT_FALSE(row.hiddenRow);
}

TEST_F(SceneOutlineTest, CreatedObjectsAndRenamesRebuildTheFilter)
{
    outline->setSearchStrings({"new"});
    // Adding straight to the tree tells the outline nothing, so the filter cache still dates from
    // before and the new object does not pass.
    Probe* late = add(SceneOutline::kGroup, "New one");
    EXPECT_FALSE(outline->passesFilter(late));
    // A burst of object events rebuilds once; rows stay right in between.
    SmartReference<SceneObjectEvent> created(new SceneObjectEvent(true));
    for (int i = 0; i < 3; ++i)
        outline->handleEvent(created.get());
    // The events only mark the cache as out of date, and catchUp rebuilds it. Meanwhile fillEntry
    // must still get the new row right.
    EXPECT_FALSE(outline->isFilterCacheValid());
    Outline::Entry lateRow;
    outline->fillEntry(lateRow, late);
    EXPECT_FALSE(lateRow.hiddenRow);
    outline->catchUp();
    EXPECT_TRUE(outline->isFilterCacheValid());
    EXPECT_TRUE(outline->passesFilter(late));

    Outline::Entry row;
    outline->fillEntry(row, late);
    // Renaming through the outline needs no event and no catchUp: the very next query sees that
    // "Old one" no longer matches "new".
    outline->setName(row, "Old one");
    EXPECT_FALSE(outline->passesFilter(late));
}

TEST_F(SceneOutlineTest, NameObjectTakesTheFirstFreeNumber)
{
    add(SceneOutline::kPaintProject, "Texture Project 1");
    add(SceneOutline::kPaintProject, "Texture Project 3");
    // Counting starts at 1. Here 1 and 3 are taken, so the gap at 2 is used and not 4. The scene's
    // plain "Sky" carries no number, so it does not block "Sky 1".
    EXPECT_EQ(nameObject(*scene, "Texture Project %i"), "Texture Project 2");
    EXPECT_EQ(nameObject(*scene, "Sky %i"), "Sky 1");
    // The 300 characters before the number already exceed the limit, and the result is cut to 255.
    const std::string longFormat = std::string(300, 'x') + "%i";
    EXPECT_EQ(nameObject(*scene, longFormat.c_str()).size(), 255u);
}

TEST_F(SceneOutlineTest, DropRules)
{
    Probe* group = add(SceneOutline::kGroup, "Group");
    add(SceneOutline::kMesh, "Mesh", group);
    Probe* emptyGroup = add(SceneOutline::kGroup, "Empty");
    SceneObject* camera = scene->findObjectByName("Main Camera");
    Probe* project = add(SceneOutline::kPaintProject, "Project");

    SmartReference<Material> material(new Material());
    SmartReference<DragPayloadMaterial> materialPayload(new DragPayloadMaterial(material.get()));
    // The four payloads share one path and differ in nodeKind alone, so the different answers in
    // the table come from the kind.
    const auto library = [](int32_t kind) {
        SmartReference<DragPayloadLibrary> p(new DragPayloadLibrary());
        p->nodeKind = kind;
        p->path = "/lib/Brushed Steel.lqmat";
        return p;
    };
    SmartReference<DragPayloadLibraryMulti> multi(new DragPayloadLibraryMulti());
    const SmartReference<DragPayloadLibrary> libraryMaterial = library(2), librarySky = library(3),
                                             libraryModel = library(8), libraryTexture = library(4);
    struct Case {
        const DragPayload* payload;
        SceneObject* target;
        bool accepted;
    };
    // A material needs a target that can take it: a group, even an empty one, or a texture
    // project, but not a camera or empty space. Skies and models are not bound to the target. The
    // multiple payload is refused here because dragDropped handles it by another path.
    const Case cases[] = {
        {nullptr, group, false},
        {materialPayload.get(), group, true},
        {materialPayload.get(), emptyGroup, true},
        {materialPayload.get(), camera, false},
        {materialPayload.get(), project, true},
        {materialPayload.get(), nullptr, false},
        {libraryMaterial.get(), group, true},
        {libraryMaterial.get(), camera, false},
        {librarySky.get(), nullptr, true},
        {libraryModel.get(), camera, true},
        {libraryTexture.get(), group, false},
        {multi.get(), group, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(outline->canDrop(cases[i].payload, cases[i].target), cases[i].accepted) << "case " << i;

    // A texture project links the material; other targets get it through the palette.
    SceneObject* linkedTo = nullptr;
    Material* applied = nullptr;
    // Replaces the link command with a recorder, to show that drop passes on the very project and
    // material it was given.
    SceneCommands::linkMaterialToProject = [&](SceneObject* o, Material* m) { linkedTo = o, applied = m; };
    EXPECT_TRUE(outline->drop(materialPayload.get(), project));
    EXPECT_EQ(linkedTo, project);
    EXPECT_EQ(applied, material.get());
    EXPECT_FALSE(outline->drop(materialPayload.get(), camera));

    std::string libraryName;
    SceneCommands::applyLibraryMaterial = [&](const std::string&, const std::string& name) { libraryName = name; };
    EXPECT_TRUE(outline->drop(libraryMaterial.get(), group));
    // The name comes from the payload's path: "/lib/Brushed Steel.lqmat" loses its folder and its
    // extension. The drop also selects its target.
    EXPECT_EQ(libraryName, "Brushed Steel");
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Group"}));
}

TEST_F(SceneOutlineTest, SeveralLibrarySkiesAddOneSkyEachAndSelectTheLast)
{
    SmartReference<DragPayloadLibraryMulti> multi(new DragPayloadLibraryMulti());
    // Kind 3 is a sky and kind 2 a material, as in the drop rules above. The material in the
    // middle is passed over, so two skies join the one the scene starts with.
    multi->assets = {{3, "/lib/a.lqsky"}, {2, "/lib/m.lqmat"}, {3, "/lib/b.lqsky"}};
    // Hovering reports false and highlights no row, yet the drop itself is accepted. The two
    // answers are separate.
    EXPECT_FALSE(outline->dragHover(0, 0, multi));
    EXPECT_EQ(outline->getDropHighlight(), -1);
    EXPECT_TRUE(outline->dragDropped(0, 0, multi));
    std::vector<SceneObject*> skies;
    scene->findObjectsByType(skies, SceneOutline::kSky);
    std::set<std::string> names;
    for (SceneObject* s : skies)
        names.insert(s->name);
    EXPECT_EQ(names, (std::set<std::string>{"Sky", "Sky 1", "Sky 2"}));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Sky 2"}));
}

TEST_F(SceneOutlineTest, RowMenuItemsAndTheirEnableTests)
{
    const auto captions = [](Menu& menu) {
        std::vector<std::string> out;
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            out.push_back(menu.getItem((int)i)->caption);
        return out;
    };
    // An item without an enable test counts as enabled. A caption that is not found fails the test
    // outright, so a misspelt caption cannot slip through an expectation of false.
    const auto enabled = [](Menu& menu, const char* caption) {
        for (unsigned i = 0; i < menu.getItemCount(); ++i)
            if (Menu::MenuItem* item = menu.getItem((int)i); item->caption == caption)
                return !item->enabledFunc || item->enabledFunc((int)i);
        ADD_FAILURE() << caption;
        return false;
    };
    Probe* group = add(SceneOutline::kGroup, "Group");
    SmartReference<ContextMenu> menu(outline->buildRowMenu(group));
    EXPECT_EQ(captions(*menu), (std::vector<std::string>{"Delete", "Duplicate", "Group", "Copy",
                                                         "Copy Object Settings", "Paste Object",
                                                         "Paste Object Settings", "Export Object(s)",
                                                         "Save Object(s) to Library"}));
    EXPECT_TRUE(enabled(*menu, "Delete"));
    EXPECT_FALSE(enabled(*menu, "Paste Object"));

    SceneObject* camera = scene->findObjectByName("Main Camera");
    // The flag is set before the menu is built. The camera's row then allows neither Delete nor
    // Duplicate.
    camera->flags |= SceneObject::FlagNoCopy;
    SmartReference<ContextMenu> cameraMenu(outline->buildRowMenu(camera));
    EXPECT_FALSE(enabled(*cameraMenu, "Delete"));
    EXPECT_FALSE(enabled(*cameraMenu, "Duplicate"));

    SmartReference<ContextMenu> skyMenu(outline->buildRowMenu(scene->findObjectByName("Sky")));
    EXPECT_EQ(captions(*skyMenu).back(), "Export to Library");

    // "Delete" frees the row's object; the next settings-paste test must not read it.
    outline->select(group, false, false);
    // Item 0 is "Delete". From here on the group pointer must not be used, so the next check goes
    // by name, while the menu itself lives on through its own reference.
    EXPECT_TRUE(menu->selectItem(0, true));
    EXPECT_EQ(scene->findObjectByName("Group"), nullptr);
    EXPECT_FALSE(enabled(*menu, "Paste Object Settings"));

    // Entries with an empty caption count as items, so "Add Camera" has index 3: it follows Paste
    // Object, Import Model and one empty entry.
    SmartReference<ContextMenu> empty(outline->buildEmptyMenu());
    EXPECT_EQ(captions(*empty), (std::vector<std::string>{"Paste Object", "Import Model", "", "Add Camera",
                                                          "Add Turntable", "", "Add Light", "Add Sky", "Add Fog",
                                                          "", "Add Backdrop", "Add Shadow Catcher", "",
                                                          "Add Bake Project", "Add Texture Project"}));
    // The stand-in add command makes a named object and selects it.
    EXPECT_TRUE(empty->selectItem(3, true));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"Camera 1"}));
}

TEST_F(SceneOutlineTest, LightRowsAreTintedByBrightness)
{
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const vec4 base(1.0f, 1.0f, 1.0f, 0.25f);
    // On a white light and a white base the tint runs from 0.35 * 0.8 + 0.2 = 0.48 up to 1.
    // Brightness below 1e-6 is held at that floor, so 1e-9 gives the same result.
    EXPECT_NEAR(SceneOutline::lightTint(1e-6f, white, base).x, 0.35f * 0.8f + 0.2f, 1e-5f);
    EXPECT_NEAR(SceneOutline::lightTint(1e-9f, white, base).x, 0.35f * 0.8f + 0.2f, 1e-5f);
    EXPECT_NEAR(SceneOutline::lightTint(1e10f, white, base).y, 1.0f, 1e-5f);
    // The scale is logarithmic, from 1e-6 to 1e10. A brightness of 100 is 8 of those 16 decades,
    // or 0.5; its square root is about 0.707, which gives about 0.81 and finally about 0.848.
    EXPECT_NEAR(SceneOutline::lightTint(100.0f, white, base).z, (std::sqrt(0.5f) * 0.65f + 0.35f) * 0.8f + 0.2f, 1e-5f);
    // Alpha is taken from the base colour unchanged, so it is compared exactly and not within a
    // tolerance.
    EXPECT_EQ(SceneOutline::lightTint(100.0f, white, base).w, 0.25f);
}

}  // namespace
