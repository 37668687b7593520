// The 3D viewport's two lists: the render-pass hotkeys that the view-mode list registers
// and carries on its items, and "New Camera" of the camera list selecting the new camera
// in the scene outline.
#include "viewport/ViewportScene.h"

#include "app/Input.h"
#include "app/UserKeys.h"
#include "gui/ListBox.h"
#include "gui/Menu.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "viewport/ViewportTestSupport.h"

#include <map>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr const char* kCategory = "View/Viewport Render Pass";

class ViewportListsTest : public test::ViewportFixture {
protected:
    void SetUp() override
    {
        UserKeys::clear();
        test::ViewportFixture::SetUp();
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 300.0f));
    }
    void TearDown() override
    {
        view = nullptr;
        test::ViewportFixture::TearDown();
        UserKeys::clear();
    }
    // Caption -> key-binding id of every item below `menu` that is not a submenu.
    static void items(const Menu* menu, std::map<std::string, std::string>& out)
    {
        for (unsigned i = 0; i < menu->getItemCount(); ++i) {
            const Menu::MenuItem* item = menu->getItem(int(i));
            if (item->submenu)
                items(item->submenu.get(), out);
            else if (!item->caption.empty())
                out[item->caption] = item->keyBind.name;
        }
    }
    SmartReference<ViewportScene> view;
};

TEST_F(ViewportListsTest, EveryListedPassHasAnUnboundUserEditableHotkey)
{
    std::map<std::string, KeybindUIData> rows;
    for (const KeybindUIData& row : UserKeys::getAllKeybinds())
        if (row.category == kCategory)
            rows[row.id] = row;
    // Modes 0 to 29 less "Velocity"; "Spatial Hash" is not listed either.
    EXPECT_EQ(rows.size(), 29u);
    for (int32_t mode = 0; mode < ViewportScene::kModeCount; ++mode) {
        const std::string name = ViewportScene::modeName(mode);
        const std::string id = "view_renderpass_" + name;
        SCOPED_TRACE(id);
        const auto found = rows.find(id);
        if (mode == 10 || mode == 30) {
            EXPECT_EQ(found, rows.end());
            continue;
        }
        ASSERT_NE(found, rows.end());
        EXPECT_EQ(found->second.metadata.name, name);
        EXPECT_TRUE(found->second.metadata.externalHotkey);
        EXPECT_TRUE(found->second.metadata.context.empty());
        EXPECT_FALSE(found->second.command.isBound());
        EXPECT_FALSE(UserKeys::getInputCommand(KeyBind(id.c_str())).isBound());
    }

    // Each item of the list, in every submenu, carries its pass's binding.
    std::map<std::string, std::string> bound;
    items(view->getViewModeList()->getMenu().get(), bound);
    EXPECT_EQ(bound.size(), 29u);  // the empty "Bake Project" submenu adds nothing
    for (const auto& [caption, id] : bound)
        EXPECT_EQ(id, "view_renderpass_" + caption);

    // Rebuilding the list registers the same commands again, not more of them.
    view->onBuildComponentViewList();
    size_t again = 0;
    for (const KeybindUIData& row : UserKeys::getAllKeybinds())
        again += row.category == kCategory ? 1 : 0;
    EXPECT_EQ(again, 29u);
}

TEST_F(ViewportListsTest, AKeyTheUserGivesAPassSelectsItThroughTheList)
{
    struct Case {
        const char* id;
        Input::Key key;
        uint32_t modifiers;
        int32_t mode;
    };
    const Case cases[] = {
        {"view_renderpass_Normals", Input::F5, 0, 8},                     // in "Render Passes" > "Geometry"
        {"view_renderpass_Specular (Indirect)", Input::F6, 0, 29},        // in "Lighting"
        {"view_renderpass_Wireframe", Input::F7, Input::ModShift, 4},     // top level, with a modifier
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        UserKeys::setUserHotkey(KeyBind(c.id), InputCommand(InputCommand::TypeKey, c.modifiers, c.key));
        view->setViewportMode(0);
        Input input;
        input.keys[c.key].down = input.keys[c.key].pressed = true;
        // The key without its modifier does nothing.
        if (c.modifiers) {
            view->getViewModeList()->checkGlobalInput(input);
            EXPECT_EQ(view->getViewportMode(), 0);
            input.keys[Input::Shift].down = true;
        }
        const uint64_t before = editor->getScene()->changeCount;
        view->getViewModeList()->checkGlobalInput(input);
        EXPECT_EQ(view->getViewportMode(), c.mode);
        EXPECT_GT(editor->getScene()->changeCount, before);
    }
    // A pass without a user key is not chosen by any key.
    Input other;
    other.keys[Input::F8].down = other.keys[Input::F8].pressed = true;
    view->setViewportMode(2);
    view->getViewModeList()->checkGlobalInput(other);
    EXPECT_EQ(view->getViewportMode(), 2);
}

TEST_F(ViewportListsTest, NewCameraIsSelectedAloneInTheSceneOutline)
{
    SceneWindow* window = editor->getWindow<SceneWindow>("scene");
    ASSERT_TRUE(window && window->getOutline());
    Scene* scene = editor->getScene();
    ASSERT_TRUE(scene->camera);
    window->getOutline()->select(scene->camera, false, false);

    view->onBuildCameraList();
    Menu* cameras = view->getCameraList()->getMenu()->getItem(0)->submenu.get();
    ASSERT_NE(cameras, nullptr);
    const Menu::MenuItem* newItem = cameras->getItem(int(cameras->getItemCount()) - 1);
    ASSERT_EQ(newItem->caption, "New Camera");
    newItem->callback(nullptr);

    CameraSceneObject* made = view->getCurrentCamera();
    ASSERT_NE(made, scene->camera);
    EXPECT_EQ(made->name, "Camera 1");
    ASSERT_EQ(scene->selection.size(), 1u);
    EXPECT_EQ(scene->selection[0].get(), made);
    // The outline keeps the editor's id list in step and shows the camera's settings.
    EXPECT_EQ(editor->getSelection(), std::vector<uint64_t>{made->id});
    EXPECT_EQ(window->getOutline()->getPropertyObjects(), std::vector<SceneObject*>{made});
}

}  // namespace
}  // namespace qorv
