/*
 * Checks viewport menus by their captions, the selection they leave behind and the effect of
 * running an entry. The objects are probes with a chosen type code, flags and parent, so a case
 * can pose as a mesh, a group, a sub-mesh or a texture project's object. A menu is flattened into
 * one string, which compares order, separators and disabled entries at once. The scene selection
 * and the selected texture project are shared state that steers the builder, so a test sets them
 * before it builds a menu, and the project pointer is reset afterwards.
 */
#include "viewport/VPToolContextMenu.h"

#include "gui/ContextMenu.h"
#include "scene/History.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// A scene object of any type code that adds one entry of its own to viewport menus.
class ContextMenuProbe : public SceneObject {
public:
    ContextMenuProbe(Scene* scene, uint32_t type) : SceneObject(scene), mType(type) {}
    uint32_t getType() const override { return mType; }
    void populateContextMenu(Menu& menu, int32_t flags) override
    {
        // The received flags end up in the caption, so the expected strings also pin what the
        // builder passed: "Own 2" with sceneViewport true, "Own 3" with it false.
        menu.addItem(std::string("Own ") + std::to_string(flags));
    }

private:
    uint32_t mType;
};

class VPToolContextMenuTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it provides the editor used on the next lines.
        test::ViewportFixture::SetUp();
        scene = editor->getScene();
        outline = editor->getWindow<SceneWindow>("scene")->getOutline();
        History::nextFieldTag.clear();
    }
    void TearDown() override
    {
        // The static pointer may refer to this fixture's own project member, which dies with the
        // fixture, so it is cleared before another test can follow it.
        LayerProject::selected = nullptr;
        History::nextFieldTag.clear();
        test::ViewportFixture::TearDown();
    }

    // The local reference ends on return, so the tests rely on the parent to keep the probe alive
    // behind the plain pointer. Without a parent the probe goes under the scene root.
    ContextMenuProbe* add(const char* name, uint32_t type = fourCC("MSHO"), SceneObject* parent = nullptr,
                          uint32_t flags = 0)
    {
        SmartReference<ContextMenuProbe> probe(new ContextMenuProbe(scene, type));
        probe->name = name;
        // Added to the flags the constructor set, not put in their place.
        probe->flags |= flags;
        (parent ? parent : scene->root.get())->addChild(probe.get(), false);
        return probe.get();
    }
    // The entries as "caption" or "caption (off)", separators "-", submenus "caption >".
    static std::string entries(const Menu* menu)
    {
        std::string out;
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const Menu::MenuItem* item = menu->getItem(int(i));
            std::string text = item->caption.empty() ? "-" : item->caption;
            if (item->submenu)
                text += " >";
            // An entry without an enabledFunc counts as enabled. The function is given the entry's
            // own index.
            if (item->enabledFunc && !item->enabledFunc(int(i)))
                text += " (off)";
            out += (out.empty() ? "" : "|") + text;
        }
        return out;
    }
    std::string selectedNames() const
    {
        std::string out;
        for (const SmartReference<SceneObject>& object : scene->selection)
            out += (out.empty() ? "" : ",") + object->name;
        return out;
    }

    Scene* scene = nullptr;
    SceneOutline* outline = nullptr;
    SmartReference<Viewport> viewport = new Viewport();
    LayerProject project;
};

TEST_F(VPToolContextMenuTest, TheMenuNamesTheObjectItIsAbout)
{
    // Two groups hold a "Rock" each, and that is what brings the parent into the caption as "Rock
    // (Left)". "Stone" has no namesake and stays bare.
    ContextMenuProbe* left = add("Left", fourCC("GRPO"));
    ContextMenuProbe* right = add("Right", fourCC("GRPO"));
    ContextMenuProbe* rock = add("Rock", fourCC("MSHO"), left);
    ContextMenuProbe* twin = add("Rock", fourCC("MSHO"), right);
    ContextMenuProbe* stone = add("Stone", fourCC("MSHO"), nullptr, SceneObject::FlagNoCopy);
    // The probe only carries the sub-mesh type code, which is enough for the captions compared
    // here. Select Material is not run on it.
    ContextMenuProbe* chip = add("chip", SubMeshSceneObject::kType, stone, SubMeshSceneObject::kFlags);
    ContextMenuProbe* percent = add("100%s %d", fourCC("MSHO"));
    (void)twin;
    struct Case {
        const char* what;
        SceneObject* hit;
        bool sceneViewport;
        const char* selected;  // after building
        const char* entries;
    };
    const Case cases[] = {
        {"a mesh: selected alone, named with its parent among namesakes", rock, true, "Rock",
         "Hide Rock (Left)|Duplicate Rock (Left)|Group Rock (Left)|Delete Rock (Left)|Frame Rock (Left)|"
         "Select Material (off)|Own 2"},
        {"a sub-mesh stands for its mesh and offers its material", chip, true, "chip",
         "Hide Stone|Duplicate Stone (off)|Group Stone|Delete Stone|Frame Stone|Select Material|Own 2"},
        {"a mesh in another viewport: no frame, no material", stone, false, "Stone",
         "Hide Stone|Duplicate Stone (off)|Group Stone|Delete Stone|Own 3"},
        {"a name with format characters stays as it is", percent, true, "100%s %d",
         "Hide 100%s %d|Duplicate 100%s %d|Group 100%s %d|Delete 100%s %d|Frame 100%s %d|"
         "Select Material (off)|Own 2"},
        {"empty space clears the selection and offers the add menu", nullptr, true, "",
         "Import Model|-|Add Camera|Add Turntable|-|Add Light >|Add Sky|Add Fog|-|Add Backdrop|"
         "Add Shadow Catcher|-|Add Bake Project|Add Texture Project"},
    };
    // The cases share one scene and run in order, so the selection left by one is the starting
    // point of the next. The last case therefore has "100%s %d" to clear.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<ContextMenu> menu(buildViewportObjectContextMenu(viewport.get(), c.sceneViewport, c.hit));
        ASSERT_NE(menu.get(), nullptr);
        // Building the menu has already changed the selection; no entry has been run at this
        // point.
        EXPECT_EQ(selectedNames(), c.selected);
        EXPECT_EQ(entries(menu.get()), c.entries);
    }
    EXPECT_EQ(buildViewportObjectContextMenu(nullptr, true, rock), nullptr);
    EXPECT_EQ(buildViewportToolContextMenu(0.0f, 0.0f, nullptr), nullptr);
}

TEST_F(VPToolContextMenuTest, AChildOfASelectedObjectKeepsTheSelection)
{
    ContextMenuProbe* group = add("Group", fourCC("GRPO"));
    ContextMenuProbe* child = add("Child", fourCC("MSHO"), group);
    // With false as the second argument the group replaces the selection; true would add to it.
    outline->select(group, false, false);
    SmartReference<ContextMenu> menu(buildViewportObjectContextMenu(viewport.get(), true, child));
    EXPECT_EQ(selectedNames(), "Group");
    EXPECT_EQ(entries(menu.get()),
              "Import Model|-|Add Camera|Add Turntable|-|Add Light >|Add Sky|Add Fog|-|Add Backdrop|"
              "Add Shadow Catcher|-|Add Bake Project|Add Texture Project")
        << "the click concerns no object of its own";
}

TEST_F(VPToolContextMenuTest, ASelectedTextureProjectKeepsTheSelectionAndIsTheSubject)
{
    project.name = "Paint";
    // In this test the name "Paint" and the type code are all that tie the object to the project.
    add("Paint", PainterSceneObject::kType);
    ContextMenuProbe* a = add("A");
    ContextMenuProbe* b = add("B");
    ContextMenuProbe* c = add("C");
    outline->select(a, false, false);
    LayerProject::selected = &project;

    // The click lands on C, yet A stays selected and the captions name Paint.
    SmartReference<ContextMenu> onObject(buildViewportObjectContextMenu(viewport.get(), true, c));
    EXPECT_EQ(selectedNames(), "A");
    EXPECT_EQ(entries(onObject.get()), "Hide Paint|Duplicate Paint|Group Paint|Delete Paint|Frame Paint|"
                                       "Select Material (off)|Own 2");

    // With three objects selected the captions switch to "Objects", and the entry a probe adds for
    // itself is gone.
    outline->select(b, true, false);
    outline->select(c, true, false);
    SmartReference<ContextMenu> onEmpty(buildViewportObjectContextMenu(viewport.get(), true, nullptr));
    EXPECT_EQ(selectedNames(), "A,B,C");
    EXPECT_EQ(entries(onEmpty.get()),
              "Hide Objects|Duplicate Objects|Group Objects|Delete Objects|Frame Objects|Select Material (off)");
}

TEST_F(VPToolContextMenuTest, HideActsOnTheObjectsSelectedWhenTheMenuOpened)
{
    ContextMenuProbe* a = add("50% Rock");
    ContextMenuProbe* b = add("B");
    ContextMenuProbe* c = add("C");
    outline->select(a, false, false);
    outline->select(b, true, false);
    LayerProject::selected = &project;  // keeps the selection on a click into empty space
    SmartReference<ContextMenu> menu(buildViewportObjectContextMenu(viewport.get(), true, nullptr));
    ASSERT_EQ(menu->getItem(0)->caption, "Hide Objects");
    // Changes the selection after the build. An entry that read the selection only when run would
    // hide C and leave A and B visible.
    outline->select(c, false, false);
    ASSERT_TRUE(menu->selectItem(0, true));
    EXPECT_TRUE(a->hidden);
    EXPECT_TRUE(b->hidden);
    EXPECT_FALSE(c->hidden);
    EXPECT_EQ(History::nextFieldTag, "Hide 50% Rock") << "named after the first selected object";
}

TEST_F(VPToolContextMenuTest, ACanvasOffersFramingOnly)
{
    SmartReference<ViewportCanvas> canvas(new ViewportCanvas());
    canvas->setBounds(GUIRect(0.0f, 0.0f, 64.0f, 64.0f));
    // The same two entries are expected with and without a selected texture project.
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        LayerProject::selected = selected ? &project : nullptr;
        SmartReference<ContextMenu> menu(buildViewportToolContextMenu(10.0f, 10.0f, canvas.get()));
        ASSERT_NE(menu.get(), nullptr);
        // No texture project has a pixel selection to frame yet.
        EXPECT_EQ(entries(menu.get()), "Frame All|Frame Selection (off)");
        EXPECT_TRUE(menu->selectItem(0, true));
    }
}

}  // namespace
}  // namespace qorv
