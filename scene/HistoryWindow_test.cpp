/*
 * Drives a HistoryWindow against the fixture's editor: steps are recorded by renaming the scene's
 * root or changing a camera, and the list is read back as marked strings. shown() refreshes the
 * list itself before reading it, while root() and line() read the rows as last refreshed, so a
 * test calls shown() before them. Jumps, restores and mode changes go through the outline and the
 * buttons, and their effect is checked in the editor's history and scene.
 */
#include "scene/HistoryWindow.h"

#include "gui/Buttons.h"
#include "gui/ScrollBox.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorTestSupport.h"
#include "scene/HistoryExtra.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct HistoryWindowTest : EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        window = new HistoryWindow();
        // The scroll box gets its height from these bounds, which the scrolling test needs.
        window->setBounds(GUIRect(0, 0, HistoryWindow::kDefaultWidth, HistoryWindow::kDefaultHeight));
    }
    void TearDown() override
    {
        // Released while the fixture's editor still exists.
        window = nullptr;
        EditorFixture::TearDown();
    }
    // A recorded step that renames the document.
    void step(const char* name, const char* label = nullptr)
    {
        // Without a label the recorded state is listed as "Unnamed Action".
        if (label)
            History::setUndoHint(label);
        editor->getScene()->root->name = name;
        editor->forceHistory();
    }
    // Each line's text, with "*" for the current one and "~" for dimmed ones.
    std::vector<std::string> shown()
    {
        window->updateList();
        std::vector<std::string> out;
        HistoryOutline* list = window->getOutline();
        Outline::Entry root;
        EXPECT_TRUE(list->getRoot(root));
        for (uint32_t i = 0; i < root.childCount; ++i) {
            Outline::Entry e;
            EXPECT_TRUE(list->getChild(root, i, e));
            out.push_back((e.selected ? "*" : e.dimmed ? "~" : "") + std::string(e.text));
        }
        return out;
    }
    Outline::Entry root()
    {
        Outline::Entry r;
        EXPECT_TRUE(window->getOutline()->getRoot(r));
        return r;
    }
    // The entry's text points into the outline's lines, so it holds only until the next refresh.
    Outline::Entry line(uint32_t index)
    {
        Outline::Entry e;
        EXPECT_TRUE(window->getOutline()->getChild(root(), index, e));
        return e;
    }
    SmartReference<HistoryWindow> window;
};

using Lines = std::vector<std::string>;

TEST_F(HistoryWindowTest, LinesNameTheStatesAndDimWhatRedoWouldBringBack)
{
    // The editor's own window under "history" is this kind.
    HistoryWindow* registered = editor->getWindow<HistoryWindow>("history");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->getMinWidth(), HistoryWindow::kMinWidth);
    EXPECT_EQ(registered->getDefaultHeight(), HistoryWindow::kDefaultHeight);

    EXPECT_EQ(shown(), Lines{"*Initial State"});
    step("One");
    step("Two", "Rename Twice");
    step("Three");
    EXPECT_EQ(shown(), (Lines{"Initial State", "Unnamed Action", "Rename Twice", "*Unnamed Action"}));

    editor->historyRevert(-1);
    editor->historyRevert(-1);
    EXPECT_EQ(shown(), (Lines{"Initial State", "*Unnamed Action", "~Rename Twice", "~Unnamed Action"}));
    EXPECT_EQ(editor->getScene()->root->name, "One");

    // One jump redoes both.
    window->getOutline()->select(line(3), false, false);
    // Row 3 minus current index 1 gave a single revert by 2.
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), 3);
    EXPECT_EQ(editor->getScene()->root->name, "Three");
    EXPECT_EQ(shown(), (Lines{"Initial State", "Unnamed Action", "Rename Twice", "*Unnamed Action"}));

    // The line already current does nothing.
    const uint64_t changes = editor->getScene()->changeCount;
    window->getOutline()->select(line(3), false, false);
    // An equal count shows that select returned without reverting by 0.
    EXPECT_EQ(editor->getScene()->changeCount, changes);

    Outline::Entry parent, none;
    // Lines have no children, four lines end at index 3, and the root has no parent.
    EXPECT_FALSE(window->getOutline()->getChild(line(0), 0, none));
    EXPECT_FALSE(window->getOutline()->getChild(root(), 4, none));
    EXPECT_FALSE(window->getOutline()->getParent(root(), parent));
    EXPECT_TRUE(window->getOutline()->getParent(line(1), parent) && parent.sameItem(root()));
    EXPECT_TRUE(window->getOutline()->getSelected(parent, 0) && parent.sameItem(line(3)));
}

TEST_F(HistoryWindowTest, RestoreUndoStateBringsBackTheBranchANewChangeCut)
{
    // More lines than the box shows, so scrolling to the end moves the list.
    for (int i = 0; i < 30; ++i)
        step(("Step " + std::to_string(i)).c_str());
    editor->historyRevert(-1);
    editor->historyRevert(-1);
    // The initial state and 30 steps give 31 lines; after two undos index 28 is current.
    EXPECT_EQ(shown().size(), 31u);
    // Nothing has been cut off yet, so there is no branch to restore.
    EXPECT_FALSE(window->getRestoreButton()->getEnabled());
    // Starts from the top, so the positive offset checked below must come from the list scrolling
    // to its end.
    window->getScrollBox()->scrollHome();

    step("A new change");
    Lines lines = shown();
    // The change drops states 29 and 30 and adds a new state 29, so 31 lines become 30. That new
    // count is what triggers the scroll.
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines.back(), "*Unnamed Action");  // the dimmed lines are gone
    EXPECT_TRUE(window->getRestoreButton()->getEnabled());
    EXPECT_GT(window->getScrollBox()->getOffset(), 0.0f);

    window->getRestoreButton()->click();
    lines = shown();
    ASSERT_EQ(lines.size(), 31u);
    // The restored branch replaces the new change, and index 28 is current again with two states
    // to redo.
    EXPECT_EQ(lines[28], "*Unnamed Action");
    EXPECT_EQ(lines[29], "~Unnamed Action");
    EXPECT_EQ(lines[30], "~Unnamed Action");
    // State 0 is the initial one, so state 28 holds "Step 27".
    EXPECT_EQ(editor->getScene()->root->name, "Step 27");
    EXPECT_FALSE(window->getRestoreButton()->getEnabled());
}

TEST_F(HistoryWindowTest, CameraModeListsTheCameraTrackAndMarksStepsOfRemovedCameras)
{
    Scene* scene = editor->getScene();
    SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene));
    camera->name = "Second Camera";
    scene->addObject(camera);
    editor->forceHistory();
    camera->fieldOfView += 10.0f;
    // The camera track takes its label from the secondary hint, separate from the one step() sets.
    History::setSecondaryUndoHint("Zoom");
    editor->forceHistory();
    // With the camera gone, no present object changed in the zoom step, so its line gains the
    // "(Inactive)" suffix.
    scene->root->removeChild(camera.get());
    camera = nullptr;
    editor->forceHistory();

    window->getCameraButton()->click();
    EXPECT_TRUE(window->cameraMode);
    const Lines lines = shown();
    ASSERT_GE(lines.size(), 2u);
    // The zoom line is still the current one: removing the camera added no later step to the
    // track.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*Zoom(Inactive)"), lines.end()) << ::testing::PrintToString(lines);

    // The restore button does nothing for the camera track.
    const int32_t index = editor->getHistory()->getCurrentIndex();
    // Called directly, so the early return for camera mode is tested whatever the button's enabled
    // state.
    window->restoreUndoState();
    EXPECT_EQ(editor->getHistory()->getCurrentIndex(), index);

    window->getSceneButton()->click();
    EXPECT_FALSE(window->cameraMode);
}

}  // namespace
