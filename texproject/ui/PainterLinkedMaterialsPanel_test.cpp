// The Linked Materials section on the toolkit's headless controls: its rows follow the
// project's links, its buttons link a new material and unlink one, a dropped material
// links, and new materials are named after the object.
#include "texproject/ui/PainterLinkedMaterialsPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Text.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

// Puts a painter object named "Crate" into a scene and places its panel in a window, so the tests
// go through the real section. texts() and buttons() read the current contents again at each call,
// because links and unlinks replace them; without contents both return an empty list.
class LinkedMaterialsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The builder has to be registered before placeGUI below, which is what builds the
        // sections.
        PainterLinkedMaterialsPanel::install();
        painter = SmartReference<PainterSceneObject>(new PainterSceneObject(scene.get(), true));
        painter->name = "Crate";
        scene->root->addChild(painter.get(), false);
        window = SmartReference<AutoWindow>(new AutoWindow());
        painter->placeGUI(window.get());
    }
    void TearDown() override
    {
        // What follows undoes state that outlives the fixture: the selected project, the
        // recomposite pile, queued events, the static section builders and the history hint. Left
        // in place, it would carry over into the next test.
        painter->flushGUI();
        LayerProject::setSelectedProject(nullptr);
        LayerProject::clearRecompositePile();
        EventQueue::clearEvents();
        for (auto& builder : PainterSceneObject::sectionBuilders)
            builder = nullptr;
        History::getAndClearHint();
    }
    // The texts of the section, in order, and its buttons by tooltip.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        AutoWindow* contents = PainterLinkedMaterialsPanel::contents();
        for (size_t i = 0; contents && i < contents->getElementCount(); ++i)
            if (auto* text = dynamic_cast<Text*>(contents->getElement(i).get()))
                found.push_back(text->getText());
        return found;
    }
    // The section's buttons in order: link, new material, then one unlink per row.
    std::vector<Button*> buttons() const
    {
        std::vector<Button*> found;
        AutoWindow* contents = PainterLinkedMaterialsPanel::contents();
        for (size_t i = 0; contents && i < contents->getElementCount(); ++i)
            if (auto* button = dynamic_cast<Button*>(contents->getElement(i).get()))
                found.push_back(button);
        return found;
    }
    // Runs the button's callback directly. ASSERT_GT leaves just this helper when the index is too
    // high, so the calling test goes on after the failure.
    void press(size_t index)
    {
        const std::vector<Button*> found = buttons();
        ASSERT_GT(found.size(), index);
        // The callback rebuilds the section and so replaces this very button; the reference keeps
        // it alive until the call returns.
        const SmartReference<Control> hold(found[index]);
        found[index]->callback(found[index]);
    }
    // Positions in buttons(). The unlink button of row n, counted from 0, is at kFirstUnlink + n.
    static constexpr size_t kNewButton = 1, kFirstUnlink = 2;

    // Declared before the painter and the window, so it is destroyed after them; the painter is
    // built on its plain pointer.
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    SmartReference<PainterSceneObject> painter;
    SmartReference<AutoWindow> window;
};

// Follows one section through links from the button, from a drop and from a direct call, with an
// unlink between them, and compares the rows after each stage.
TEST_F(LinkedMaterialsPanel, RowsFollowTheLinksTheButtonsAndDropsMake)
{
    ASSERT_TRUE(PainterLinkedMaterialsPanel::contents());
    EXPECT_EQ(texts(), std::vector<std::string>{"(Drag and Drop Materials Here)"});
    // Link and new material; the hint row brings no unlink button.
    EXPECT_EQ(buttons().size(), 2u);

    // The second press finds "Crate Material" taken and has to number its own.
    press(kNewButton);
    press(kNewButton);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Crate Material", "Crate Material 2"}));
    EXPECT_TRUE(painter->getProject()->hasLinkedMaterial("Crate Material 2"));
    EXPECT_EQ(History::getAndClearHint(), "Link Material To Texture Project");

    // A dropped material links; any other payload is not taken.
    SmartReference<Material> wood = scene->materials.create("Wood", nullptr, true);
    Window* contents = PainterLinkedMaterialsPanel::contents();
    EXPECT_TRUE(contents->dragDropped(0.0f, 0.0f, SmartReference<DragPayload>(new DragPayloadMaterial(wood.get()))));
    // The contents are fetched again because the accepted drop above has rebuilt the section,
    // which leaves the earlier pointer out of date.
    EXPECT_FALSE(PainterLinkedMaterialsPanel::contents()->dragDropped(0.0f, 0.0f,
                                                                      SmartReference<DragPayload>(new DragPayload())));
    EXPECT_EQ(texts(), (std::vector<std::string>{"Crate Material", "Crate Material 2", "Wood"}));

    // Drops the hint left by the linked drop, so the check after the press sees what the unlink
    // itself wrote.
    History::getAndClearHint();
    // Row 1, "Crate Material 2", whose unlink button is at index 3.
    press(kFirstUnlink + 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Crate Material", "Wood"}));
    EXPECT_FALSE(painter->getProject()->hasLinkedMaterial("Crate Material 2"));
    EXPECT_EQ(History::getAndClearHint(), "Un-Link Material From Texture Project");

    // A link made elsewhere (a script, the scene outline) shows too.
    SmartReference<Material> steel = scene->materials.create("Steel", nullptr, true);
    painter->linkMaterial(steel.get(), 0);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Crate Material", "Wood", "Steel"}));
}

TEST_F(LinkedMaterialsPanel, NewMaterialsAreNamedAfterTheObject)
{
    // 230 characters is the first length at which the object's name is given up. "Paint Material"
    // is taken below, so the fallback has to count on to 2.
    const std::string longName(230, 'x');
    scene->materials.create("Taken Material", nullptr, true);
    scene->materials.create("Taken Material 2", nullptr, true);
    scene->materials.create("Paint Material", nullptr, true);
    const MaterialSet& set = scene->materials;
    EXPECT_EQ(PainterLinkedMaterialsPanel::newMaterialName(set, "Crate"), "Crate Material");
    EXPECT_EQ(PainterLinkedMaterialsPanel::newMaterialName(set, "Taken"), "Taken Material 3");
    EXPECT_EQ(PainterLinkedMaterialsPanel::newMaterialName(set, longName), "Paint Material 2");
    // One character under the limit: the name is still used, and all 238 characters of the result
    // must come through uncut.
    const std::string shorter(229, 'y');
    std::string named = shorter;
    named.append(" Material");
    EXPECT_EQ(PainterLinkedMaterialsPanel::newMaterialName(set, shorter), named);
}

}  // namespace
}  // namespace qorv
