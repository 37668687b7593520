/*
 * Drives a real editor through its undo entry points and checks what lands in the history.
 * historyCheck decides from one Input whether an edit becomes a state, forceHistory asks for a
 * state directly, and historyRevert moves by a signed number of states and re-reads the scene from
 * the one it reaches. A re-read creates the objects anew, so the tests look them up by name again
 * afterwards instead of keeping pointers. Hooks are static and outlive the fixture, so a test that
 * installs one sets it back to null at its end.
 */
#include "scene/Editor.h"

#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/WindowSystem.h"
#include "geometry/Mesh.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/Tooltip.h"
#include "gui/UIFrameHeadless.h"
#include "scene/EditorTestSupport.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct EditorUndoTest : FramedEditorFixture {};

// Runs one simulated input per row against a scene that has just been edited. The edit is there in
// each row, so whether a state appears depends on the input, the pending flag and the timeline
// alone.
TEST_F(EditorUndoTest, HistoryCheckTakesASnapshotOnlyWhenAnInteractionEnds)
{
    enum Focus { NoFocus, SliderFocus, TextFocus };
    struct Case {
        const char* name;
        bool held, moved, released, scrollEnded, pending, playing;
        Focus focus;
        bool stateAdded;
        int changeBump;  // how much the scene's change count rises before any snapshot
    };
    // For example, "key release" has no button held and a release, so one state is added. The next
    // row differs only in the held button, and that alone puts the snapshot off.
    const Case cases[] = {
        {"key release", false, false, true, false, false, false, NoFocus, true, 0},
        {"release while a button stays held", true, false, true, false, false, false, NoFocus, false, 0},
        {"drag with a slider focused", true, true, false, false, false, false, SliderFocus, false, 1},
        {"drag with a text box focused", true, true, false, false, false, false, TextFocus, false, 0},
        {"drag in the viewport", true, true, false, false, false, false, NoFocus, false, 1},
        {"wheel scroll ended", false, false, false, true, false, false, NoFocus, true, 0},
        {"push pending", true, false, false, false, true, false, NoFocus, true, 0},
        {"timeline playing", false, false, true, true, true, true, NoFocus, false, 1},
        {"nothing happened", false, false, false, false, false, false, NoFocus, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undo what the previous row left behind. "timeline playing" ends with the timeline
        // running and a push asked for, and either would change the result of "nothing happened"
        // after it.
        editor->getScene()->timeline->playing = false;
        editor->setHistoryPushPending(false);
        // Makes the present scene the new baseline, so a rename that an earlier row left
        // unrecorded does not count as a change in this one.
        editor->sceneWasLoaded();
        SmartReference<Control> focused;
        if (c.focus == SliderFocus)
            focused = new Slider("Amount");
        else if (c.focus == TextFocus)
            focused = new TextBox();
        GUI::setFocus(focused, nullptr);

        Scene* scene = editor->getScene();
        scene->root->name += "+";  // the interaction's edit
        scene->timeline->playing = c.playing;
        editor->setHistoryPushPending(c.pending);
        // Read after the edit and the set-up, so that the differences below come from historyCheck
        // alone.
        const uint64_t changeBefore = scene->changeCount;
        const uint32_t statesBefore = editor->getHistory()->getStateCount();
        const int32_t savesBefore = editor->getChangeCount();

        Input input;
        input.mouse.left.down = c.held;
        input.mouse.dx = c.moved ? 4 : 0;
        input.anyReleased = c.released;
        input.scrollEnded = c.scrollEnded;
        editor->historyCheck(input);

        EXPECT_EQ(editor->getHistory()->getStateCount(), statesBefore + (c.stateAdded ? 1 : 0));
        EXPECT_EQ(editor->getChangeCount(), savesBefore + (c.stateAdded ? 1 : 0));
        // The change count is compared only where no state was added, so the 0 in the rows that
        // add one is not checked.
        if (!c.stateAdded) {
            EXPECT_EQ(scene->changeCount, changeBefore + c.changeBump);
        }
        // A check that takes the pending snapshot also clears the request. While the timeline
        // plays the request is left out of this test; the next one follows it.
        if (c.pending && !c.playing) {
            EXPECT_FALSE(editor->isHistoryPushPending());
        }
        GUI::setFocus(nullptr, nullptr);
    }
}

// forceHistory during playback adds no state but leaves the push pending, and the first check
// after the timeline stops turns it into the second state.
TEST_F(EditorUndoTest, PlayingTimelineDefersTheSnapshotToTheNextCheck)
{
    Scene* scene = editor->getScene();
    scene->root->name = "Edited";
    scene->timeline->playing = true;
    editor->forceHistory();
    EXPECT_TRUE(editor->isHistoryPushPending());
    EXPECT_EQ(editor->getHistory()->getStateCount(), 1u);

    scene->timeline->playing = false;
    // This input reports no release and no ended scroll, so it is the pending push that brings the
    // state.
    editor->historyCheck(Input());
    EXPECT_FALSE(editor->isHistoryPushPending());
    EXPECT_EQ(editor->getHistory()->getStateCount(), 2u);
}

TEST_F(EditorUndoTest, AnExplicitLabelWithoutAChangeIsDroppedButASuggestionWaits)
{
    Scene* scene = editor->getScene();
    History::setUndoHint("Rename Nothing");
    // Nothing has changed, so no state is made, yet the explicit label is used up here and does
    // not reach the rename below.
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getStateCount(), 1u);
    scene->root->name = "Renamed";
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "");

    History::suggestUndoHint("Suggested");
    // Also without a change, but a suggested label outlives this call and names the next state
    // that is really recorded.
    editor->forceHistory();
    scene->root->name = "Renamed again";
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Suggested");
    EXPECT_EQ(editor->getHistory()->getStateList()[0].label, "Initial State");
}

TEST_F(EditorUndoTest, UndoAtTheStartAndRedoAtTheEndDoNothingAtAll)
{
    Scene* scene = editor->getScene();
    // A queued event serves as a marker. A revert that goes ahead drops the events waiting in the
    // queue, so finding this one still there shows that both calls returned before that point.
    EventQueue::pushEvent(SmartReference<Event>(new EventStasisGather()));
    const uint64_t changeCount = scene->changeCount;
    const WindowSystem::MouseCursor cursor = WindowSystem::getMouseCursor();

    editor->historyRevert(-1);  // index 0
    editor->historyRevert(1);   // no next state
    EXPECT_EQ(EventQueue::size(), 1u);
    EXPECT_EQ(scene->changeCount, changeCount);
    EXPECT_EQ(WindowSystem::getMouseCursor(), cursor);
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), 0);
}

// The history holds the baseline, A, B and C at indices 0 to 3. The steps then go 3 - 1 = 2 (B), 2
// - 2 = 0 (baseline), 0 + 3 = 3 (C), 3 - 1 = 2 (B), and last a step of 0 that stays at 2.
TEST_F(EditorUndoTest, UndoRedoAndJumpsReReadTheSceneAndKeepItsPath)
{
    Scene* scene = editor->getScene();
    scene->setPath("/somewhere/kept.lqscene");
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    group->name = "A";
    scene->addObject(group);
    editor->forceHistory();
    scene->findObjectByName("A")->name = "B";
    editor->forceHistory();
    scene->findObjectByName("B")->name = "C";
    editor->forceHistory();
    ASSERT_EQ(editor->getHistory()->getStateCount(), 4u);
    const uint64_t id = scene->findObjectByName("C")->id;

    // This reference keeps the marker alive after the queue drops it, so no new event can take its
    // address and confuse the pointer comparison.
    SmartReference<Event> marker(new EventStasisGather());
    EventQueue::pushEvent(marker);
    editor->historyRevert(-1);
    while (SmartReference<Event> queued = EventQueue::nextEvent())
        EXPECT_NE(queued.get(), marker.get());  // dropped before the re-read queued its own
    EXPECT_NE(scene->findObjectByName("B"), nullptr);
    EXPECT_EQ(scene->findObjectByName("B")->id, id);  // same object identity across the re-read
    EXPECT_EQ(scene->getPath(), "/somewhere/kept.lqscene");

    editor->historyRevert(-2);
    EXPECT_EQ(scene->findObjectByName("B"), nullptr);
    EXPECT_EQ(scene->findObjectByName("C"), nullptr);
    EXPECT_NE(scene->findObjectByName("Scene"), nullptr);
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), 0);

    editor->historyRevert(3);
    EXPECT_NE(scene->findObjectByName("C"), nullptr);
    // The selection follows the re-created objects.
    editor->selectObject(scene->findObjectByName("C"), false);
    // The selected object goes from C back to B, so the selection has to be found again by
    // identity, not by name. Both the editor's list and the scene's own must point at the new
    // object.
    editor->historyRevert(-1);
    ASSERT_EQ(editor->getSelectedObjects().size(), 1u);
    EXPECT_EQ(editor->getSelectedObjects()[0], scene->findObjectByName("B"));
    ASSERT_EQ(scene->selection.size(), 1u);
    EXPECT_EQ(scene->selection[0].get(), scene->findObjectByName("B"));
    const uint64_t before = scene->changeCount;
    editor->historyRevert(0);  // re-reads the current state
    EXPECT_NE(scene->findObjectByName("B"), nullptr);
    EXPECT_GT(scene->changeCount, before);
}

// A frame set between interactions (a script's) is a state of its own once it stays for
// a check: an object deleted afterwards and brought back by undo is back at the frame on
// the screen, not the frame before the script's; a second undo takes the frame back. A
// frame moved at every check (a script's own playback) makes no state until it stops,
// and held buttons wait for the release (a drag along the ruler is one state).
TEST_F(EditorUndoTest, AFrameSetBetweenInteractionsIsAStateOfItsOwnSoUndoKeepsIt)
{
    // Passes the timeline's suggested label on to the history. As a suggestion it survives checks
    // that record nothing, which the label test below needs.
    Timeline::SuggestUndoHintHook = [](const char* label) { History::suggestUndoHint(label); };
    Scene* scene = editor->getScene();
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    group->name = "Tube";
    scene->addObject(group);
    // The baseline is taken with the tube already in the scene at frame 0, so the tube is still
    // found after undoing all the way back.
    editor->sceneWasLoaded();

    for (uint32_t frame = 1; frame <= 10; ++frame) {
        scene->timeline->setCurrentFrame(frame);
        editor->historyCheck(Input());
    }
    EXPECT_EQ(editor->getHistory()->getStateCount(), 1u) << "a frame moving at every check";
    // The eleventh check is the first to see the same frame, 10, twice in a row, so the frame
    // counts as settled and becomes state 1.
    editor->historyCheck(Input());
    ASSERT_EQ(editor->getHistory()->getStateCount(), 2u);
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Change Frame");
    editor->historyCheck(Input());  // nothing new
    EXPECT_EQ(editor->getHistory()->getStateCount(), 2u);

    Input held;
    held.mouse.left.down = true;
    scene->timeline->setCurrentFrame(12);
    editor->historyCheck(held);
    EXPECT_EQ(editor->getHistory()->getStateCount(), 2u) << "a drag's frames are no states";
    // Back to the recorded frame before the release, so the next state differs from state 1 by the
    // deletion alone.
    scene->timeline->setCurrentFrame(10);
    editor->historyCheck(held);

    scene->root->removeChild(group.get());
    // Drops the test's own reference, so that undo has to bring the tube back from the history.
    group = nullptr;
    History::setUndoHint("Delete Object");
    Input released;
    released.anyReleased = true;
    editor->historyCheck(released);
    ASSERT_EQ(editor->getHistory()->getStateCount(), 3u);
    ASSERT_EQ(scene->findObjectByName("Tube"), nullptr);

    // The states are now 0 (frame 0, tube), 1 (frame 10, tube) and 2 (frame 10, no tube). This
    // step lands on 1, the next one on 0.
    editor->historyRevert(-1);
    EXPECT_NE(scene->findObjectByName("Tube"), nullptr);
    EXPECT_EQ(scene->timeline->currentFrame, 10u);
    editor->historyCheck(Input());
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), 1) << "the re-read frame is no new state";
    editor->historyRevert(-1);
    EXPECT_EQ(scene->timeline->currentFrame, 0u);
    EXPECT_NE(scene->findObjectByName("Tube"), nullptr);
    Timeline::SuggestUndoHintHook = nullptr;
}

TEST_F(EditorUndoTest, SceneChangedHookRunsAfterEachRecordedChangeAndEachUndo)
{
    // The hook is a lambda without captures, so it can only count in a static, which is set to
    // zero by hand in case the test runs more than once.
    static int calls;
    calls = 0;
    Editor::SceneChangedHook = [] { ++calls; };
    Scene* scene = editor->getScene();
    editor->forceHistory();  // nothing changed
    EXPECT_EQ(calls, 0);
    scene->root->name = "X";
    editor->forceHistory();
    EXPECT_EQ(calls, 1);
    editor->historyRevert(-1);
    EXPECT_EQ(calls, 2);
    Editor::SceneChangedHook = nullptr;
}

// A stroke still under way when an undo comes is finished first as a state of its own:
// the undo then takes back that stroke, and a redo brings it back.
TEST_F(EditorUndoTest, TheRevertingHookRecordsItsStateBeforeTheStepIsTaken)
{
    static Editor* sEditor;
    static int calls;
    sEditor = editor.get();
    calls = 0;
    editor->getScene()->root->name = "Before";
    editor->forceHistory();
    Editor::HistoryRevertingHook = [] {
        // Only the first call records a stroke. The hook runs before a redo too, and a new state
        // made there would replace the one the redo is about to reach.
        if (++calls == 1) {
            sEditor->getScene()->root->name = "Stroke";
            sEditor->forceHistory();
        }
    };
    // "Before" is state 1 and the hook adds "Stroke" as state 2, so the step ends on 1. Counted
    // from the index before the hook ran, it would have ended on 0.
    editor->historyRevert(-1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(editor->getScene()->root->name, "Before");
    editor->historyRevert(1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(editor->getScene()->root->name, "Stroke");
    Editor::HistoryRevertingHook = nullptr;
}

// The re-bake hook hears every recorded change and every undo or redo with the scopes of
// that change (the renamed object's id among them); a caller may skip it, and a state
// without a change calls nothing. A load raises the safety instead.
TEST_F(EditorUndoTest, AutoBakeHookGetsTheScopesOfEachChangeUndoAndRedo)
{
    static std::vector<std::vector<SerializerScope>> heard;
    static int safetyCalls;
    heard.clear();
    safetyCalls = 0;
    Editor::AutoBakeHook = [](Scene&, const std::vector<SerializerScope>& scopes) { heard.push_back(scopes); };
    Editor::AutoBakeSafetyHook = [] { ++safetyCalls; };
    Scene* scene = editor->getScene();
    // Kept as a number because the reverts below re-create the root, while its id stays the same.
    const uint64_t rootId = scene->root->id;
    // True if some scope has an entry of kind 1 with the root's id as its key. The index stays
    // below both the scope's depth and the size of its entry array.
    auto namesRoot = [&](const std::vector<SerializerScope>& scopes) {
        for (const SerializerScope& scope : scopes)
            for (uint32_t i = 0; i < scope.depth && i < SerializerScope::kMaxEntries; ++i)
                if (scope.entries[i].kind == 1 && scope.entries[i].key == rootId)
                    return true;
        return false;
    };
    editor->forceHistory();
    EXPECT_TRUE(heard.empty()) << "nothing changed";
    scene->root->name = "X";
    editor->forceHistory(false, false, false, true);
    EXPECT_TRUE(heard.empty()) << "the caller skipped the re-bake";
    scene->root->name = "Y";
    editor->forceHistory();
    editor->historyRevert(-1);
    editor->historyRevert(1);
    // One call each for recording "Y", undoing it and redoing it. "X" became a state without a
    // call.
    ASSERT_EQ(heard.size(), 3u);
    for (const std::vector<SerializerScope>& scopes : heard)
        EXPECT_TRUE(namesRoot(scopes));
    EXPECT_EQ(safetyCalls, 0);
    editor->sceneWasLoaded();
    EXPECT_EQ(safetyCalls, 1);
    Editor::AutoBakeHook = nullptr;
    Editor::AutoBakeSafetyHook = nullptr;
}

TEST_F(EditorUndoTest, UndoOfAnUnrelatedChangeKeepsTheMeshBuffersAndAccelerationStructure)
{
    Scene* scene = editor->getScene();
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
    object->name = "Mesh";
    scene->addObject(object);
    object->setMesh(gridMesh(8), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    object->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    object->update();
    object->updateRayTracing();
    // Without this, the pointer comparison at the end could pass with null on both sides.
    ASSERT_NE(object->getRenderable().accelerationStructure, nullptr);
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene));
    group->name = "Other";
    scene->addObject(group);
    editor->sceneWasLoaded();

    // These raw pointers serve only as identities to compare after the undo and are not followed.
    const Mesh* mesh = object->getMesh().get();
    const void* structure = object->getRenderable().accelerationStructure.get();
    const void* buffer = object->getRenderable().meshBuffer.get();
    group->setPosition(vec4(1, 2, 3, 1));
    editor->forceHistory();
    // With the test's references gone, the mesh and its buffers can only survive the re-read if
    // something other than this test holds them.
    object = nullptr;
    group = nullptr;
    sub = nullptr;

    editor->historyRevert(-1);
    auto* restored = static_cast<MeshSceneObject*>(scene->findObjectByName("Mesh"));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getMesh().get(), mesh);
    EXPECT_EQ(restored->getRenderable().accelerationStructure.get(), structure);
    EXPECT_EQ(restored->getRenderable().meshBuffer.get(), buffer);
    EXPECT_TRUE(restored->meshFromStasis);
}

}  // namespace
