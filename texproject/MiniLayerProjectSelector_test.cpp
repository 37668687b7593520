// The project list the layer window shows while no project is selected: which objects
// are rows and in which order, what an empty scene shows, a press that must end on the
// row to select it, and a rebuild after a deletion.
#include "texproject/MiniLayerProjectSelector.h"

#include "app/Input.h"
#include "gui/Buttons.h"
#include "gui/ScrollBox.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Neither a painter nor a row of its own, this object lets a test nest a project one level down
// and check that the list looks inside it.
class SelectorGroupObject : public SceneObject {
public:
    explicit SelectorGroupObject(Scene* scene) : SceneObject(scene) {}
    uint32_t getType() const override { return fourCC("GRPO"); }
};

// Elements that are not rows, such as buttons, fail the cast and are skipped. A null list gives an
// empty vector. The pointers do not own the rows, so they must be collected again after each
// rebuild.
std::vector<PSListEntry*> selectorRows(const MiniLayerProjectSelector& selector)
{
    std::vector<PSListEntry*> rows;
    const AutoWindow* list = selector.getList();
    for (size_t i = 0; list && i < list->getElementCount(); ++i)
        if (auto* row = dynamic_cast<PSListEntry*>(list->getElement(i).get()))
            rows.push_back(row);
    return rows;
}

class ProjectSelector : public ::testing::Test {
protected:
    // The hook is static and outlives the test, while the lambda put into it captures locals by
    // reference. Without the reset, a later press in another test would call into a dead stack
    // frame.
    void TearDown() override { PSListEntry::selectObject = nullptr; }
    SmartReference<PainterSceneObject> addSelectorPainter(const char* name, SceneObject* parent)
    {
        SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
        painter->name = name;
        parent->addChild(painter.get(), false);
        return painter;
    }
    SmartReference<Scene> scene{new Scene(nullptr, true)};
};

TEST_F(ProjectSelector, AnEmptySceneShowsOnlyTheAddButton)
{
    SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector(scene.get()));
    EXPECT_EQ(selector->getProjectCount(), 0u);
    EXPECT_EQ(selector->getScrollBox(), nullptr);
    ASSERT_EQ(selector->getElementCount(), 1u);
    auto* add = dynamic_cast<Button*>(selector->getElement(0).get());
    ASSERT_NE(add, nullptr);
    EXPECT_STREQ(add->getText(), "Add Texture Project");
    int added = 0;
    // This hook is static too and captures a local, so it is cleared again below, before `added`
    // goes out of scope.
    SceneCommands::addPaintProject = [&] { ++added; };
    add->callback(add);
    EXPECT_EQ(added, 1);
    SceneCommands::addPaintProject = nullptr;
    // With no scroll box to lay out, giving the window bounds must still work; the step passes by
    // returning.
    selector->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 300.0f));
}

TEST_F(ProjectSelector, RowsFollowTheSceneDepthFirstAndSelectOnlyWhenReleasedOnTheRow)
{
    SmartReference<PainterSceneObject> first = addSelectorPainter("Helmet", scene->root.get());
    // The scene holds Helmet and the group under the root, and Visor inside the group. Two rows
    // are expected, since the group itself gives none.
    SmartReference<SelectorGroupObject> group(new SelectorGroupObject(scene.get()));
    scene->root->addChild(group.get(), false);
    SmartReference<PainterSceneObject> nested = addSelectorPainter("Visor", group.get());
    SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector(scene.get()));
    EXPECT_EQ(selector->getProjectCount(), 2u);
    ASSERT_NE(selector->getScrollBox(), nullptr);
    std::vector<PSListEntry*> rows = selectorRows(*selector);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->getPSO(), first.get());
    EXPECT_EQ(rows[1]->getPSO(), nested.get());

    std::vector<std::string> selected;
    PSListEntry::selectObject = [&](PainterSceneObject& o) { selected.push_back(o.name); };
    Input input;
    PSListEntry* row = rows[1];
    row->setBounds(GUIRect(0.0f, 0.0f, 200.0f, PSListEntry::kRowHeight));
    // Pressed, dragged off, released: nothing.
    row->mouseDown(Input::LMB, 10.0f, 10.0f, input);
    EXPECT_TRUE(row->isPressed());
    // The last two floats are the step from the previous position: 500 - 10 = 490 here, and 20 -
    // 500 = -480 on the way back.
    row->mouseDrag(Input::LMB, 10.0f, 500.0f, 0.0f, 490.0f, input);
    EXPECT_FALSE(row->isPressed());
    row->mouseUp(Input::LMB, 10.0f, 500.0f, input);
    EXPECT_TRUE(selected.empty());
    // Dragged back before the release: selected.
    row->mouseDown(Input::LMB, 10.0f, 10.0f, input);
    row->mouseDrag(Input::LMB, 10.0f, 500.0f, 0.0f, 490.0f, input);
    row->mouseDrag(Input::LMB, 10.0f, 20.0f, 0.0f, -480.0f, input);
    row->mouseUp(Input::LMB, 10.0f, 20.0f, input);
    EXPECT_EQ(selected, std::vector<std::string>{"Visor"});

    // A deleted object's row selects nothing; the deletion's event rebuilds the list.
    group->removeChild(nested.get());
    // The selector has not been told of the removal, so `row` is still the old entry, and `nested`
    // keeps its object alive outside the scene. The count must stay at the 1 from the drag above.
    row->mouseDown(Input::LMB, 10.0f, 10.0f, input);
    row->mouseUp(Input::LMB, 10.0f, 10.0f, input);
    EXPECT_EQ(selected.size(), 1u);
    SmartReference<EventSceneChange> change(new EventSceneChange(false, false));
    selector->handleEvent(change.get());
    // The rebuild replaces the entries, so the old pointers are dropped before anything reads
    // them.
    rows = selectorRows(*selector);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->getPSO(), first.get());
}

// The list follows each event that can change which projects exist; an event of
// another kind leaves it as it was.
TEST_F(ProjectSelector, ProjectEventsRebuildTheListOthersDoNot)
{
    // `what` is both the label in a failure message and the key that picks the event below. A
    // label without a branch of its own ends up as the input map event.
    struct Case {
        const char* what;
        bool rebuilds;
    };
    const Case cases[] = {{"scene change", true}, {"project created", true}, {"project deleted", true},
                          {"input map changed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<PainterSceneObject> kept = addSelectorPainter("Helmet", scene->root.get());
        SmartReference<PainterSceneObject> gone = addSelectorPainter("Visor", scene->root.get());
        SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector(scene.get()));
        ASSERT_EQ(selectorRows(*selector).size(), 2u);
        // The removal alone must not change the list: the input map case still expects 2 rows
        // afterwards.
        scene->root->removeChild(gone.get());
        SmartReference<Event> event;
        const std::string what = c.what;
        if (what == "scene change")
            event = new EventSceneChange(false, false);
        else if (what == "project created")
            event = new EventLayerProjectCreate(kept->getProject());
        else if (what == "project deleted")
            event = new EventLayerProjectDelete(gone->getProject());
        else
            event = new EventLayerProjectInputMapChanged(0);
        selector->handleEvent(event.get());
        const std::vector<PSListEntry*> rows = selectorRows(*selector);
        // This must be an assertion that stops the test, as the next line reads the first row.
        ASSERT_EQ(rows.size(), c.rebuilds ? 1u : 2u);
        EXPECT_EQ(rows[0]->getPSO(), kept.get());
        // The scene is shared by the cases. If this object stayed, the next case would start with
        // 3 rows instead of 2.
        scene->root->removeChild(kept.get());
    }
}

}  // namespace
}  // namespace qorv
