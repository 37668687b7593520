/*
 * Builds the render object's settings panel in a window, operates its controls as a user would,
 * and checks both what they show and what they write into the scene's options. Most tests share
 * one fixture: they set option fields, call placeGUI to build the drawers, find controls by type
 * and label, work them and read the fields back. Some edits rebuild part of the panel, so controls
 * inside a drawer are looked up again afterwards. Drawer states, hooks and the palette request are
 * static and outlive a test, so they must be put back before the next one runs.
 */
#include "scene/RenderSceneObject.h"

#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/ListBox.h"
#include "gui/MenuButton.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "render/DenoiseBackend.h"
#include "render/ToolState.h"
#include "scene/PanelTestSupport.h"
#include "scene/RenderSceneObjectPassWindow.h"
#include "scene/RenderSceneObjectWindow.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "gui/UIFrameHeadless.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/Text.h"
#include "gui/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

// `render` is a plain pointer taken from `scene`, so it is good only while the fixture holds the
// scene. The panel starts empty: a test first sets the options it cares about and then calls
// placeGUI itself, because the renderer number decides which controls get built.
struct RenderPanelTest : ::testing::Test {
    void SetUp() override
    {
        scene = new Scene();
        render = scene->render;
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // `render` without checking it. TearDown still runs in that case and has to cope with
        // `panel` being null.
        ASSERT_NE(render, nullptr);
        panel = new AutoWindow();
        // The request flag is static. It is cleared here so that a later check for true or false
        // speaks of this test's own actions.
        VPTool::RequestPaletteRebuild = false;
    }
    void TearDown() override
    {
        // The drawers' open states live in static members, not in the panel. A test that closes a
        // drawer would otherwise hand a closed one to the next test, and checks that expect open
        // drawers would fail depending on the run order.
        RenderSceneObject::sLightingOpen = RenderSceneObject::sCamerasOpen = RenderSceneObject::sPassesOpen =
            RenderSceneObject::sResOpen = RenderSceneObject::sWatermark = true;
        RenderSceneObject::sHybridViewportOpen = RenderSceneObject::sHybridDenoiseOpen =
            RenderSceneObject::sRayTracingViewportOpen = RenderSceneObject::sDenoiseOpen =
                RenderSceneObject::sFogLightOpenClose = true;
        RenderSceneObject::sStillOpen = RenderSceneObject::sVideoOpen = true;
        // Hooks set by a test are dropped so that a later click cannot land in its lambda.
        // PreviewImageHook is not reset here; the test that sets it clears it itself.
        RenderSceneObject::RenderHook = nullptr;
        RenderSceneObject::CurrentViewportSizeHook = nullptr;
        VPTool::RequestPaletteRebuild = false;
        // The scene is released before the panel, so the render object goes while a panel bound to
        // its fields still exists. That is the order
        // APanelOutlivingItsRenderObjectKeepsNoBoundControls checks.
        scene = nullptr;
        panel = nullptr;
        // Events come last, so that those queued by the test or by the two releases above do not
        // reach the next test.
        EventQueue::clearEvents();
    }
    // The local reference ends on return, so the plain pointer handed back depends on the scene
    // holding the camera after addObject. Tests use its `id` to put the camera into
    // passOptions.cameras; adding it to the scene is not the same as listing it for rendering.
    CameraSceneObject* addCamera(const char* name)
    {
        SmartReference<CameraSceneObject> camera(new CameraSceneObject(scene.get()));
        camera->name = name;
        scene->addObject(camera);
        return camera.get();
    }
    // Searches the panel again on each call, so the result is right after a rebuild. It gives null
    // for a title that is not there, which some tests use to show that a drawer is absent.
    Drawer* drawer(const char* title) const { return findControl<Drawer>(panel.get(), title); }
    // Gives null when the drawer is missing or when its window is not an AutoWindow. Don't keep
    // the result across an edit that rebuilds the drawer; call this again.
    AutoWindow* contents(const char* title) const
    {
        Drawer* d = drawer(title);
        return d ? dynamic_cast<AutoWindow*>(d->getContainedWindow()) : nullptr;
    }
    // Collects the plain buttons of the camera list, one per row in row order. "Add New" is a
    // MenuButton, which also passes the cast to Button, so it is excluded by the second cast;
    // otherwise a list with one camera would seem to have two remove buttons.
    std::vector<Button*> removeButtons() const
    {
        std::vector<Control*> all;
        collectControls(contents("Render Cameras"), all);
        std::vector<Button*> out;
        for (Control* c : all)
            if (auto* b = dynamic_cast<Button*>(c); b && !dynamic_cast<MenuButton*>(c))
                out.push_back(b);
        return out;
    }

    SmartReference<Scene> scene;
    RenderSceneObject* render = nullptr;
    SmartReference<AutoWindow> panel;
};

TEST(RenderPanelSamples, StepsSnapToPowersOfTwoAndTypedCountsAreClamped)
{
    // The count is the spinner's value after its step of one.
    const struct {
        // Upwards, the viewport rule takes the smallest power of two that is not below the count,
        // while the output rule takes the next one above it. So 15 stepped to 16 gives 16 in the
        // viewport but 32 for output, and 257 gives 512 in both. Downwards both take the largest
        // power not above the count: 14 gives 8. Results stay within 1 to 65536.
        uint32_t count;
        bool up;
        uint32_t viewport, output;
    } steps[] = {
        {257, true, 512, 512},     {255, false, 128, 128}, {65537, true, 65536, 65536}, {0, false, 1, 1},
        {16, true, 16, 32},        {14, false, 8, 8},      {300, true, 512, 512},       {1, true, 1, 2},
        {100000, true, 65536, 65536},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(RenderSceneObject::stepViewportSamples(s.count, s.up), s.viewport) << s.count << " up " << s.up;
        EXPECT_EQ(RenderSceneObject::stepOutputSamples(s.count, s.up), s.output) << s.count << " up " << s.up;
    }
    // Typed counts are not snapped: 300 stays 300. Fractions are cut (1.5 gives 1), values outside
    // 1 to 65536 go to the nearer end, and 0.0 / 0.0 is not a number, which compares false with
    // everything and must still end up as 1.
    const struct {
        double typed;
        uint32_t kept;
    } typed[] = {{0, 1}, {-5, 1}, {1.5, 1}, {2, 2}, {300, 300}, {65536, 65536}, {100000, 65536}, {0.0 / 0.0, 1}};
    for (const auto& t : typed)
        EXPECT_EQ(RenderSceneObject::clampTypedSamples(t.typed), t.kept) << t.typed;
}

TEST_F(RenderPanelTest, ThePanelHasItsDrawersWithTheirUndoTagsAndTheMethodList)
{
    // The renderer number doubles as the item index in the method list: 1 is "Hybrid" and 2 is
    // "Ray Tracing". It is set before the build so that the list's first selection can be checked
    // against it.
    render->renderOptions.renderer = 2;
    render->placeGUI(panel.get());
    EXPECT_EQ(render->settingsPanel.get(), panel.get());
    Drawer* lighting = drawer("Lighting");
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->getUndoTag(), "") << "its controls take the window's tag";
    auto* methods = dynamic_cast<ListBox*>(lighting->getSecondaryControl());
    ASSERT_NE(methods, nullptr);
    ASSERT_EQ(methods->getItemCount(), 3u);
    EXPECT_EQ(methods->getSelectedItem(), 2);
    EXPECT_EQ(methods->getSelectedItemName(), "Ray Tracing");
    // The drawer places it by its bounds: they follow the chosen item's width.
    const float rayTracingWidth = methods->getBounds().getWidth();
    EXPECT_GT(rayTracingWidth, 17.0f);
    EXPECT_FLOAT_EQ(rayTracingWidth, methods->getFixedWidth());
    // The tag is made from the drawer's title, for example "Modify Watermark Settings". "Lighting"
    // differs by having an empty tag, so its edits fall under the window's own tag.
    for (const char* title : {"Render Cameras", "Watermark"}) {
        ASSERT_NE(drawer(title), nullptr) << title;
        EXPECT_EQ(std::string(drawer(title)->getUndoTag()), "Modify " + std::string(title) + " Settings");
    }
    EXPECT_FALSE(VPTool::RequestPaletteRebuild) << "the first build leaves the tool bar alone";

    // Picking another method sets it and asks the tool bar to follow.
    methods->selectItem(1, true);
    EXPECT_EQ(render->renderOptions.renderer, 1u);
    EXPECT_LT(methods->getBounds().getWidth(), rayTracingWidth) << "\"Hybrid\" is narrower";
    EXPECT_TRUE(VPTool::RequestPaletteRebuild);
    // Cleared between the pick and the rebuild. The rebuilt list also ends up with item 1
    // selected, and the last check shows that this selection does not count as a pick and raises
    // no new request.
    VPTool::RequestPaletteRebuild = false;
    render->refreshGUI();
    // The list is fetched again because refreshGUI may have replaced the one held in `methods`.
    auto* rebuilt = dynamic_cast<ListBox*>(drawer("Lighting")->getSecondaryControl());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getSelectedItem(), 1);
    EXPECT_FALSE(VPTool::RequestPaletteRebuild);
}

TEST_F(RenderPanelTest, DrawerStatesSurviveRebuildsAndOtherRenderObjects)
{
    render->placeGUI(panel.get());
    for (const char* title : {"Lighting", "Render Cameras", "Watermark"}) {
        Drawer* d = drawer(title);
        ASSERT_NE(d, nullptr) << title;
        EXPECT_TRUE(d->getOpen()) << title;
        // setOpen changes the drawer itself; the callback is then run by hand so that the panel
        // records the new state in its static flag, which the rebuild below reads.
        d->setOpen(false);
        d->callback(d);
    }
    EXPECT_FALSE(RenderSceneObject::sLightingOpen);
    EXPECT_FALSE(RenderSceneObject::sCamerasOpen);
    // sWatermark is the open state of the "Watermark" drawer. Whether a watermark is used is a
    // separate field of the render object, watermarkEnabled.
    EXPECT_FALSE(RenderSceneObject::sWatermark);
    render->refreshGUI();
    for (const char* title : {"Lighting", "Render Cameras", "Watermark"})
        EXPECT_FALSE(drawer(title)->getOpen()) << title;

    // A second scene with its own render object and panel shares the static flags, so its drawer
    // starts closed although nobody touched it.
    SmartReference<Scene> other(new Scene());
    SmartReference<AutoWindow> otherPanel(new AutoWindow());
    other->render->placeGUI(otherPanel.get());
    EXPECT_FALSE(findControl<Drawer>(otherPanel.get(), "Render Cameras")->getOpen());
}

TEST_F(RenderPanelTest, TheLoneRenderCameraStaysEnabledAndCannotBeRemoved)
{
    CameraSceneObject* front = addCamera("Front");
    // The one listed camera is stored as off, a state the panel does not let the user reach. The
    // box must show it as on, since a render needs at least one enabled camera here.
    render->passOptions.cameras = {{front->id, false}};
    render->placeGUI(panel.get());
    auto* check = findControl<CheckBox>(contents("Render Cameras"), "Front");
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked()) << "shown checked though stored off";
    check->setChecked(false);
    // The flag was stored as false, so true here means that it has been written by now, not merely
    // that the unchecking was ignored.
    EXPECT_TRUE(render->passOptions.cameras[0].enabled);
    ASSERT_EQ(removeButtons().size(), 1u);
    EXPECT_FALSE(removeButtons()[0]->getEnabled());
    // click() is called on the disabled button on purpose: the list must keep its last entry even
    // when the click arrives.
    removeButtons()[0]->click();
    EXPECT_EQ(render->passOptions.cameras.size(), 1u);
}

TEST_F(RenderPanelTest, CamerasAreRemovedAddedFromTheMenuAndRelabelledWithoutRebuild)
{
    CameraSceneObject* front = addCamera("Front");
    CameraSceneObject* side = addCamera("Side");
    CameraSceneObject* top = addCamera("Top");
    // `top` is in the scene but left out of the list, as is the scene's own "Main Camera". These
    // two are what "Add New" has to offer further down.
    render->passOptions.cameras = {{front->id, true}, {side->id, false}};
    render->placeGUI(panel.get());
    auto* sideCheck = findControl<CheckBox>(contents("Render Cameras"), "Side");
    ASSERT_NE(sideCheck, nullptr);
    EXPECT_FALSE(sideCheck->isChecked());
    // The box is bound to the stored flag, so setChecked alone is enough here. Controls with a
    // side effect on other controls, such as "Use Watermark", need their callback run as well.
    sideCheck->setChecked(true);
    EXPECT_TRUE(render->passOptions.cameras[1].enabled);

    // Renaming relabels in place; a camera outside the list changes nothing.
    side->name = "Side View";
    top->name = "Top View";
    render->refreshCameraList();
    // The same pointer under the new label shows that the row was relabelled in place. A rebuild
    // would give a new control and could take the focus from a user who is typing elsewhere in the
    // panel.
    EXPECT_EQ(findControl<CheckBox>(contents("Render Cameras"), "Side View"), sideCheck);
    // The refresh walks the listed cameras; it must not create a label entry for a camera that has
    // no row.
    EXPECT_EQ(render->cameraLabels.count(top->id), 0u);

    // "Add New" offers only the cameras not listed; once all are, it has no items.
    auto* add = findControl<MenuButton>(contents("Render Cameras"), "Add New");
    ASSERT_NE(add, nullptr);
    // The menu is filled when it opens, so the callback has to run before its items are read.
    // Without it the menu would still describe the list as it was earlier.
    add->openCallback(add);
    std::vector<std::string> offered;
    for (unsigned i = 0; i < add->getMenu()->getItemCount(); ++i)
        offered.push_back(add->getMenu()->getItem(int(i))->caption);
    EXPECT_EQ(offered, (std::vector<std::string>{"Main Camera", "Top View"}));
    // Item 1 is "Top View". The camera is appended, so it takes index 2 behind the two listed
    // ones, and it starts enabled.
    add->getMenu()->selectItem(1, true);
    ASSERT_EQ(render->passOptions.cameras.size(), 3u);
    EXPECT_EQ(render->passOptions.cameras[2].id, top->id);
    EXPECT_TRUE(render->passOptions.cameras[2].enabled);
    // Adding a camera rebuilds the rows, so the button is looked up again before it is used.
    add = findControl<MenuButton>(contents("Render Cameras"), "Add New");
    ASSERT_NE(add, nullptr);
    add->openCallback(add);
    ASSERT_EQ(add->getMenu()->getItemCount(), 1u);
    add->getMenu()->selectItem(0, true);
    add = findControl<MenuButton>(contents("Render Cameras"), "Add New");
    ASSERT_NE(add, nullptr);
    add->openCallback(add);
    EXPECT_EQ(add->getMenu()->getItemCount(), 0u) << "every camera is listed";

    // A list shortened under the panel (as an undo does) leaves its extra rows inert.
    auto* topCheck = findControl<CheckBox>(contents("Render Cameras"), "Top View");
    ASSERT_NE(topCheck, nullptr);
    const auto full = render->passOptions.cameras;
    // The list now holds front, side, top and the main camera. Cutting it to one entry behind the
    // panel's back leaves the "Top View" row with index 2, past the end. Such a row must read as
    // unchecked and ignore writes; an unchecked index would touch memory outside the list.
    render->passOptions.cameras.resize(1);
    EXPECT_FALSE(topCheck->isChecked());
    topCheck->setChecked(true);
    EXPECT_EQ(render->passOptions.cameras.size(), 1u);
    render->passOptions.cameras = full;

    // Removing the first leaves the others in order.
    ASSERT_EQ(removeButtons().size(), 4u);
    // The order is front, side, top, main. Removing index 0 three times leaves the main camera
    // alone, and its remove button then becomes disabled. The buttons are collected anew for each
    // click because a removal rebuilds the rows.
    removeButtons()[0]->click();
    ASSERT_EQ(render->passOptions.cameras.size(), 3u);
    EXPECT_EQ(render->passOptions.cameras[0].id, side->id);
    EXPECT_EQ(render->passOptions.cameras[1].id, top->id);
    for (int i = 0; i < 2; ++i)
        removeButtons()[0]->click();
    ASSERT_EQ(render->passOptions.cameras.size(), 1u);
    ASSERT_EQ(removeButtons().size(), 1u);
    EXPECT_FALSE(removeButtons()[0]->getEnabled());
}

// The captions of a menu; a submenu as "Title[a, b]".
std::string renderPanelMenuText(const Menu* menu)
{
    // Works by recursion, so a submenu may itself hold submenus. An item "IDs" with two entries
    // comes out as "IDs[Material ID, Object ID]", which lets a test compare names, order and
    // nesting in a single string.
    std::string text;
    for (unsigned i = 0; i < menu->getItemCount(); ++i) {
        const Menu::MenuItem* item = menu->getItem(int(i));
        // The separator goes before each item but the first, so an empty menu gives an empty
        // string and no trailing comma is left.
        text += (i ? ", " : "") + item->caption;
        if (item->submenu)
            text += "[" + renderPanelMenuText(item->submenu.get()) + "]";
    }
    return text;
}

TEST_F(RenderPanelTest, PassesListTheirNamesTheLoneOneStaysOnAndAddNewOffersTheUnusedModes)
{
    // Mode 0 is "Final Composite". It is stored as off, like the lone camera in the earlier test,
    // and must likewise show as on and refuse to be unchecked.
    render->passOptions.passes = {{ComponentViewMode(0), false}};
    render->placeGUI(panel.get());
    AutoWindow* box = contents("Render Passes");
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(drawer("Render Passes")->getUndoTag(), "Modify Render Passes Settings");
    auto* lone = findControl<CheckBox>(box, "Final Composite");
    ASSERT_NE(lone, nullptr);
    EXPECT_TRUE(lone->isChecked());
    lone->setChecked(false);
    EXPECT_TRUE(render->passOptions.passes[0].enabled);
    auto* add = findControl<MenuButton>(box, "Add New");
    ASSERT_NE(add, nullptr);
    // This menu is already filled when the panel is built, unlike the camera menu, so no open
    // callback is needed. "Final Composite" is missing from the text because it is already in the
    // pass list.
    EXPECT_EQ(renderPanelMenuText(add->getMenu().get()),
              "Wireframe, Geometry[Alpha Mask, Depth, Incidence, Normals, Position], IDs[Material ID, Object ID], "
              "Lighting[Ambient Occlusion, Lighting (Direct), Lighting (Indirect), Diffuse (Complete), Diffuse (Direct), "
              "Diffuse (Indirect), Specular (Complete), Specular (Direct), Specular (Indirect)], "
              "Material Values[Albedo, Displacement, Emissive, Gloss, Metalness, Reflectivity, Roughness, Transparency]");

    // Adding Depth from its submenu appends it; the list then offers it no more.
    Menu* geometry = add->getMenu()->getItem(1)->submenu.get();
    ASSERT_NE(geometry, nullptr);
    // Within the "Geometry" submenu item 0 is "Alpha Mask" and item 1 is "Depth", whose mode
    // number is 6. Item index and mode number are unrelated, so the stored mode is checked rather
    // than the position.
    geometry->selectItem(1, true);
    ASSERT_EQ(render->passOptions.passes.size(), 2u);
    EXPECT_EQ(uint32_t(render->passOptions.passes[1].mode), 6u);
    // Both the drawer's contents and the "Add New" button are fetched again, since the new pass
    // rebuilt them; the pointers from before the pick are out of date.
    box = contents("Render Passes");
    ASSERT_NE(findControl<CheckBox>(box, "Depth"), nullptr);
    add = findControl<MenuButton>(box, "Add New");
    EXPECT_EQ(renderPanelMenuText(add->getMenu()->getItem(1)->submenu.get()),
              "Alpha Mask, Incidence, Normals, Position");

    // With two passes either can be removed; each row's last button removes it.
    std::vector<Control*> all;
    collectControls(box, all);
    std::vector<Button*> buttons, removes;
    for (Control* c : all)
        if (auto* b = dynamic_cast<Button*>(c); b && !dynamic_cast<MenuButton*>(c))
            buttons.push_back(b);
    // A row's buttons: settings, open, preview, remove.
    for (size_t i = 3; i < buttons.size(); i += 4)
        removes.push_back(buttons[i]);
    ASSERT_EQ(removes.size(), 2u);
    EXPECT_TRUE(removes[0]->getEnabled());
    // Removing the first row leaves the Depth pass, which shows that the button acts on its own
    // row.
    removes[0]->click();
    ASSERT_EQ(render->passOptions.passes.size(), 1u);
    EXPECT_EQ(uint32_t(render->passOptions.passes[0].mode), 6u);
}

TEST_F(RenderPanelTest, UseWatermarkEnablesItsNineControlsAndKeepsTheirValues)
{
    render->watermarkEnabled = false;
    // A value set before the build and compared at the end: switching the watermark on and off
    // must grey the controls out without resetting what they edit.
    render->watermarkSize = 0.3f;
    render->placeGUI(panel.get());
    AutoWindow* box = contents("Watermark");
    ASSERT_NE(box, nullptr);
    std::vector<Control*> all;
    collectControls(box, all);
    std::vector<Control*> governed;
    CheckBox* use = nullptr;
    for (Control* c : all) {
        // Keeps the controls that hold a value and passes over plain labels. The container is
        // skipped by identity because collectControls may return it along with its contents.
        if (c == box || !dynamic_cast<ValueTracker*>(c))
            continue;
        if (std::strcmp(c->getText(), "Use Watermark") == 0)
            use = static_cast<CheckBox*>(c);
        else
            governed.push_back(c);
    }
    ASSERT_NE(use, nullptr);
    // An exact count, so that a control added to the drawer must be tied to the check box and
    // counted here.
    ASSERT_EQ(governed.size(), 9u);
    for (Control* c : governed)
        EXPECT_FALSE(c->getEnabled()) << c->getText() << " on the first build";
    use->setChecked(true);
    // setChecked alone does not stand for a user's click: the callback is what passes the new
    // state on to the nine other controls.
    use->callback(use);
    EXPECT_TRUE(render->watermarkEnabled);
    for (Control* c : governed)
        EXPECT_TRUE(c->getEnabled()) << c->getText();
    use->setChecked(false);
    use->callback(use);
    for (Control* c : governed)
        EXPECT_FALSE(c->getEnabled()) << c->getText();
    EXPECT_FLOAT_EQ(render->watermarkSize, 0.3f);
}

TEST_F(RenderPanelTest, TheWindowHoldsOnePanelPerObjectAndResizesAlone)
{
    // Uses the real settings window rather than the fixture's bare panel, since the scroll box and
    // the resizing belong to the window.
    SmartReference<RenderSettingsWindow> window(new RenderSettingsWindow());
    EXPECT_STREQ(window->getText(), "Render");
    EXPECT_EQ(window->getId(), "rendersettings");
    // Before any object only the window itself changes.
    window->setBounds(GUIRect(0, 0, 300, 410));
    EXPECT_EQ(window->getScrollBox(), nullptr);
    EXPECT_EQ(window->getElementCount(), 0u);

    // Setting the same object twice must replace the panel, not add a second one; the element
    // count of 1 below would otherwise be 2.
    window->setRenderSceneObject(render);
    window->setRenderSceneObject(render);
    EXPECT_STREQ(window->getUndoTag(), "Modify Render Settings");
    ASSERT_EQ(window->getElementCount(), 1u);
    ScrollBox* scroll = window->getScrollBox();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(window->getElement(0).get(), scroll);
    EXPECT_EQ(scroll->getContainedControl(), render->settingsPanel.get());
    window->setBounds(GUIRect(0, 0, 320, 500));
    // The box follows the window, inside its margins.
    EXPECT_NEAR(scroll->getBounds().getWidth(), 314.0f, 2.0f);
    EXPECT_NEAR(scroll->getBounds().getHeight(), 494.0f, 2.0f);
}

// At the dock's default width every control of every method's panel shows whole: a
// row that does not fit (the shadow quality list and "Use Cascades", the occlusion
// check boxes and their colour swatch) continues on the next line. Measured with the
// program's own font.
TEST_F(RenderPanelTest, AtTheDefaultDockWidthEveryControlShowsWhole)
{
    // The recorder stands in for a real drawing backend so that text and controls can be measured
    // without a display. It has to be in place before init.
    GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
    GUIDraw::init(1.0f);
    // A failed ASSERT returns from the function at once. The destructor makes sure that drawing is
    // shut down on that path too, so later tests do not start with it still running.
    struct DrawScope {
        ~DrawScope() { GUIDraw::destroy(); }
    } drawScope;
    // Control sizes come from the theme. With a height of zero the layout below would say nothing
    // about what a user sees.
    ASSERT_GT(Theme::controlHeight, 0.0f);
    const struct {
        const char* name;
        int32_t renderer;
    } methods[] = {{"raster", 0}, {"hybrid", 1}, {"ray traced", 2}};
    // The default workspaces give the render window's column 292 points.
    for (const float width : {292.0f, 260.0f}) {
        for (const auto& method : methods) {
            SCOPED_TRACE(std::string(method.name) + " at " + std::to_string(int(width)));
            // The renderer is set before the window gets its object, so each turn lays out the
            // panel of its own method. The window is new in each turn, so no row from another
            // method or width is left over.
            render->renderOptions.renderer = method.renderer;
            SmartReference<RenderSettingsWindow> window(new RenderSettingsWindow());
            window->setRenderSceneObject(render);
            window->setBounds(GUIRect(0, 0, width, 2000));
            ASSERT_NE(window->getScrollBox(), nullptr);
            std::vector<Control*> all;
            collectControls(window.get(), all);
            // For the raster method this insists on "Use Cascades", one of the rows most likely to
            // run over the edge. For the other methods a null label accepts any check box.
            ASSERT_NE(findControl<CheckBox>(window.get(), method.renderer == 0 ? "Use Cascades" : nullptr), nullptr);
            int checked = 0;
            for (Control* c : all) {
                auto* layout = dynamic_cast<AutoWindow*>(c->getParent());
                // Measures the visible controls that an AutoWindow lays out itself. Parts that
                // belong to a control, rather than to the layout, are not among its elements and
                // have no place in a row.
                if (!layout || c->getHidden() || !layout->hasElement(SmartReference<Control>(c)))
                    continue;
                // Bounds are relative to the parent, so the left edge is compared with 0 and the
                // right edge with the parent's width. Half a unit is allowed for rounding.
                const GUIRect& b = c->getBounds();
                const float inside = layout->getBounds().getWidth();
                EXPECT_GE(b.getX0(), -0.5f) << '"' << c->getText() << "\" starts left of its panel";
                EXPECT_LE(b.getX1(), inside + 0.5f)
                    << '"' << c->getText() << "\" runs past its panel's right edge (" << b.getX1() << " of " << inside
                    << ")";
                ++checked;
            }
            // Keeps the loop from passing because nothing was measured, for example when a drawer
            // stays empty or the filter above skips too much.
            EXPECT_GT(checked, 40);
        }
    }
}

TEST_F(RenderPanelTest, APanelOutlivingItsRenderObjectKeepsNoBoundControls)
{
    SmartReference<Scene> other(new Scene());
    other->render->placeGUI(panel.get());
    EXPECT_GT(panel->getElementCount(), 0u);
    // Drops the last reference to the other scene while the panel lives on. The controls point
    // into the render object's fields, so they have to leave the panel with it; a later redraw
    // would otherwise read freed memory.
    other = nullptr;
    EXPECT_EQ(panel->getElementCount(), 0u);
}

// The control labelled `label` under `root` and the number box placed right after it.
template <class T>
std::pair<T*, TextBox*> renderLightingPair(Control* root, const char* label)
{
    // Relies on collectControls returning controls in the order they were placed: the box that
    // belongs to a label is the next TextBox after it. An empty label finds the first control of
    // type T without text. When nothing matches, both pointers are null, so testing the box is
    // enough.
    std::vector<Control*> all;
    collectControls(root, all);
    for (size_t i = 0; i < all.size(); ++i)
        if (auto* typed = dynamic_cast<T*>(all[i]); typed && std::strcmp(all[i]->getText(), label) == 0)
            for (size_t j = i + 1; j < all.size(); ++j)
                if (auto* box = dynamic_cast<TextBox*>(all[j]))
                    return {typed, box};
    return {nullptr, nullptr};
}

void renderLightingType(TextBox* box, const char* text)
{
    // The order matters. The box takes input while focused, selecting the old text makes the new
    // text replace it instead of joining it, and textToValue commits the value before the focus is
    // given up.
    box->setFocused(true);
    box->selectAll();
    box->focusedInputText(text);
    box->textToValue();
    box->setFocused(false);
}


TEST_F(RenderPanelTest, LightingBouncesAreCappedAndClampsOfAThousandMeanNoClamp)
{
    SceneRenderOptions& o = render->renderOptions;
    // Hybrid counts stop at 16, ray-traced ones at 64; a typed negative count is huge.
    const struct {
        int renderer;
        const char* label;
        const char* typed;
        uint32_t stored;
    } bounces[] = {
        {1, "Bounces", "40", 16},  {1, "Specular Bounces", "-3", 16}, {1, "Refraction Bounces", "7", 7},
        {2, "Transmission", "100", 64}, {2, "Bounces", "64", 64},
    };
    for (const auto& b : bounces) {
        o.renderer = b.renderer;
        // The panel is built again for each case because the bounce rows differ between the hybrid
        // and the ray-traced method.
        render->placeGUI(panel.get());
        auto [spinner, box] = renderLightingPair<Spinner>(contents("Lighting"), b.label);
        ASSERT_NE(box, nullptr) << b.label;
        renderLightingType(box, b.typed);
        // The first letter of the label picks the field the row must have written: B, S or R for
        // the hybrid method, B or T for ray tracing. A row with a new first letter needs a branch
        // here.
        const uint32_t stored = b.renderer == 1 ? uint32_t(b.label[0] == 'B'   ? o.hDBC
                                                           : b.label[0] == 'S' ? o.hSBC
                                                                               : o.hRBC)
                                                : (b.label[0] == 'B' ? o.raytraceReflectionBounceCount
                                                                     : o.raytraceTransmissionBounceCount);
        EXPECT_EQ(stored, b.stored) << b.label << " " << b.typed;
        // One step above the stored value. For 16 this asks for 17 and must stay at 16, while 7 is
        // below the cap and goes to 8. For ray tracing 65 falls back to 64.
        spinner->setValue(float(b.stored) + 1.0f);
        EXPECT_EQ(uint32_t(spinner->getValue()), std::min<uint32_t>(b.stored + 1, b.renderer == 1 ? 16 : 64))
            << "a step up from the cap keeps it: " << b.label;
    }

    const struct {
        int renderer;
        const char* label;
        // Points at the option field behind the row. The addresses stay good through the rebuilds,
        // because placeGUI replaces controls and not the options.
        float* value;
    } clamps[] = {
        {1, "Direct Lighting Clamp", &o.hDClamp},
        {1, "Indirect Lighting Clamp", &o.hIClamp},
        {2, "Direct Radiance Clamp", &o.raytraceDirectRadianceClamp},
        {2, "Indirect Radiance Clamp", &o.raytraceIndirectRadianceClamp},
    };
    for (const auto& c : clamps) {
        o.renderer = c.renderer;
        render->placeGUI(panel.get());
        auto [slider, box] = renderLightingPair<Slider>(contents("Lighting"), c.label);
        ASSERT_NE(box, nullptr) << c.label;
        // The value just below the limit is stored as typed; 1000 itself turns into infinity, so
        // the limit belongs to the "no clamp" side.
        renderLightingType(box, "999.5");
        EXPECT_FLOAT_EQ(*c.value, 999.5f) << c.label;
        renderLightingType(box, "1000");
        EXPECT_TRUE(std::isinf(*c.value) && *c.value > 0) << c.label;
        *c.value = 10.0f;
        // The field was put back to 10 just before, so an infinity found now must come from the
        // slider and not from the text typed earlier.
        slider->setValue(1000.0f);
        EXPECT_TRUE(std::isinf(*c.value) && *c.value > 0) << "the slider's right end: " << c.label;
    }
}

TEST_F(RenderPanelTest, LightingDrawersFollowTheMethodAndEditTheirOwnFields)
{
    SceneRenderOptions& o = render->renderOptions;
    o.renderer = 0;
    render->placeGUI(panel.get());
    // Fog rows: two without ray tracing, three with it.
    auto fogRows = [this] {
        // Counts the sliders of a freshly found "Fog" drawer on each call, since picking another
        // method rebuilds its contents.
        std::vector<Control*> all;
        collectControls(contents("Fog"), all);
        int sliders = 0;
        for (Control* c : all)
            sliders += dynamic_cast<Slider*>(c) != nullptr;
        return sliders;
    };
    ASSERT_NE(drawer("Fog"), nullptr);
    EXPECT_EQ(fogRows(), 2);
    EXPECT_EQ(std::string(drawer("Fog")->getUndoTag()), "Modify Fog Settings");
    auto* methods = dynamic_cast<ListBox*>(drawer("Lighting")->getSecondaryControl());
    ASSERT_NE(methods, nullptr);
    // The same list is used again for the next pick, so it has to outlive the rebuild that its own
    // selection sets off.
    methods->selectItem(2, true);
    EXPECT_EQ(fogRows(), 3);
    methods->selectItem(1, true);
    EXPECT_EQ(fogRows(), 2);
    ASSERT_NE(findControl<Spinner>(contents("Lighting"), "Refraction Bounces"), nullptr);

    // The hybrid viewport's sample steps act on its own count only.
    o.hAcm = 256;
    // The two counts start with different values, so a write to the wrong one shows in the check
    // further down.
    o.raytraceAccumFrameCount = 100;
    // The sample stepper has no text of its own, so it is found with an empty label; its number
    // box follows it.
    auto [stepper, samplesBox] = renderLightingPair<Spinner>(contents("Viewport"), "");
    ASSERT_NE(samplesBox, nullptr);
    // The step rules themselves are tabled above; here the spinner is wired to the count.
    stepper->setValue(257.0f);
    EXPECT_EQ(o.hAcm, 512);
    renderLightingType(samplesBox, "100000");
    EXPECT_EQ(o.hAcm, 65536);
    renderLightingType(samplesBox, "0");
    EXPECT_EQ(o.hAcm, 1);
    EXPECT_EQ(o.raytraceAccumFrameCount, 100);
    auto [specular, specularBox] = renderLightingPair<Slider>(contents("Denoise"), "Specular Denoise Strength");
    ASSERT_NE(specularBox, nullptr);
    // The specular strength is element 2 of the array. A row wired to another index would leave
    // this element unchanged.
    renderLightingType(specularBox, "0.25");
    EXPECT_FLOAT_EQ(o.hybridFilter.strengths[2], 0.25f);
    EXPECT_EQ(std::string(drawer("Viewport")->getUndoTag()), "Modify Viewport Settings");

    // The ray-traced denoiser: an unknown mode shows "Off" and stays until a pick; GPU
    // is listed but cannot be chosen where it is unsupported.
    o.renderer = 2;
    o.denoise.rayTraceDenoiseMode = 7;
    // Set to true beforehand so that the check after the pick can tell that choosing a mode
    // switches the temporal option off.
    o.denoise.rayTraceDenoiseTemporal = true;
    render->refreshGUI();
    auto* mode = findControl<ListBox>(contents("Denoise"), "Denoise");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getSelectedItem(), 0);
    // The list shows "Off" for the unknown 7 but must not write that back: just opening the panel
    // would otherwise change the scene.
    EXPECT_EQ(o.denoise.rayTraceDenoiseMode, 7);
    // An item without an enabledFunc counts as enabled; the function is asked only when there is
    // one. A missing item gives false.
    auto enabled = [mode](int item) {
        const Menu::MenuItem* entry = mode->getMenu()->getItem(item);
        return entry && (!entry->enabledFunc || entry->enabledFunc(item));
    };
    // Compared with the backend's own answer instead of a fixed value, so the test holds both on
    // machines that support GPU denoising and on those that don't.
    EXPECT_EQ(enabled(2), DenoiseBackend::checkSupport(DenoiseBackend::GPU));
    EXPECT_TRUE(enabled(1));
    mode->selectItem(1, true);
    EXPECT_EQ(o.denoise.rayTraceDenoiseMode, 1);
    EXPECT_FALSE(o.denoise.rayTraceDenoiseTemporal);
    // The temporal option is the viewport's own box: ticked after the mode, it stays.
    auto* temporal = findControl<CheckBox>(contents("Denoise"), "Temporal");
    ASSERT_NE(temporal, nullptr);
    EXPECT_FALSE(temporal->isChecked());
    temporal->setChecked(true);
    EXPECT_TRUE(o.denoise.rayTraceDenoiseTemporal);
    EXPECT_EQ(o.denoise.rayTraceDenoiseMode, 1);
}

TEST_F(RenderPanelTest, PassSettingsButtonsFollowTheModeAndTheWindowShowsThatModesOptions)
{
    const uint32_t withSettings[] = {0, 4, 6, 8, 9, 10, 13, 14, 21, 22, 24, 25, 26, 27, 29};
    // Walks modes 0 to 31 and not just the listed ones, so a settings button that appears for a
    // mode without options is noticed too.
    for (uint32_t mode = 0; mode < 32; ++mode)
        EXPECT_EQ(RenderSceneObject::passHasSettings(mode),
                  std::find(std::begin(withSettings), std::end(withSettings), mode) != std::end(withSettings))
            << mode;

    // A row's buttons: settings, open, preview, remove.
    render->passOptions.passes = {{0, true}, {23, true}, {28, true}, {6, true}};
    render->placeGUI(panel.get());
    std::vector<Control*> all;
    collectControls(contents("Render Passes"), all);
    std::vector<Button*> buttons;
    for (Control* c : all)
        if (auto* b = dynamic_cast<Button*>(c); b && !dynamic_cast<MenuButton*>(c))
            buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 16u);
    const bool enabled[] = {true, false, false, true};
    for (size_t row = 0; row < 4; ++row)
        EXPECT_EQ(buttons[row * 4]->getEnabled(), enabled[row]) << "row " << row;

    EXPECT_EQ(RenderSceneObject::getPassSettingsTitle(0), "Final Composite Settings");
    EXPECT_EQ(RenderSceneObject::getPassSettingsTitle(6), "Depth Pass Settings");
    SmartReference<ComponentViewSettingsWindow> window(new ComponentViewSettingsWindow());
    EXPECT_STREQ(window->getText(), "Render Pass Settings");
    render->placePassSettingsUI(window.get(), 6);
    ASSERT_NE(findControl<ListBox>(window.get(), "Normalization"), nullptr);
    auto* dither = findControl<CheckBox>(window.get(), "Dither");
    ASSERT_NE(dither, nullptr);
    // Changed after the box was built. The bound box reads the field when it is asked, so
    // unchecking it now is a real change and must write false.
    render->renderOptions.componentOptions.depthDither = true;
    dither->setChecked(false);
    EXPECT_FALSE(render->renderOptions.componentOptions.depthDither);
    // Placing a mode's options adds to the window. Without the clearing, "Normalization" from the
    // Depth pass would still be found after the switch to mode 0.
    window->clearElements();
    render->placePassSettingsUI(window.get(), 0);
    EXPECT_EQ(findControl<ListBox>(window.get(), "Normalization"), nullptr);
    // The check box and the slider share the label "Wireframe", so the type given to findControl
    // is what tells them apart.
    EXPECT_NE(findControl<CheckBox>(window.get(), "Wireframe"), nullptr);
    EXPECT_NE(findControl<Slider>(window.get(), "Wireframe"), nullptr);
}

TEST(RenderOutputPanelRules, VideoFormatItemsAndTheDoublingSizeStep)
{
    using R = RenderSceneObject;
    // The list: "MP4 Lossless", "MPEG4", a separator, then "JPEG" to "EXR (32-bit)".
    const struct {
        // The two movie formats come first, with 11 at item 1 and 10 at item 0. The separator
        // takes item 2, so the still formats checked here sit at their number plus 3: 0 is item 3
        // and 6 is item 9. A format without an item gives -1.
        uint32_t format;
        int item;
    } items[] = {{11, 1}, {10, 0}, {0, 3}, {1, 4}, {6, 9}, {12, -1}, {99, -1}};
    for (const auto& i : items)
        EXPECT_EQ(R::videoFormatToItem(i.format), i.item) << i.format;
    for (int item : {0, 1, 3, 4, 9}) {
        uint32_t format = 77;
        ASSERT_TRUE(R::videoItemToFormat(item, format)) << item;
        EXPECT_EQ(R::videoFormatToItem(format), item);
    }
    for (int item : {-1, 2, 10}) {
        // 77 is not a listed format. A refused item (before the list, the separator, or past the
        // end) must leave the variable as it was, so a caller can pass its current format without
        // saving it first.
        uint32_t format = 77;
        EXPECT_FALSE(R::videoItemToFormat(item, format)) << item;
        EXPECT_EQ(format, 77u) << item;
    }

    // Steps since the press, rounded away from zero, double or halve the pressed size.
    const struct {
        uint32_t width, height;
        float steps;
        uint32_t outWidth, outHeight;
    } steps[] = {
        {1920, 1080, 1, 3840, 2160}, {1920, 1080, 2, 7680, 4320}, {1920, 1080, -1, 960, 540},
        {1920, 1080, 0.3f, 3840, 2160}, {1920, 1080, -0.2f, 960, 540}, {1921, 1081, -1, 960, 540},
        {1920, 1080, -40, 1, 1},     {1920, 1080, 1000, 65536, 65536},
    };
    for (const auto& s : steps) {
        // The pressed size is passed apart from the output, because steps count from the press and
        // not from the last result. 0.3 rounds out to 1 and gives 3840 by 2160; -0.2 becomes -1
        // and gives 960 by 540. Halving 1921 drops the fraction, and large step counts stop at 1
        // and 65536.
        R::OutputOptions output;
        output.width = s.width;
        output.height = s.height;
        EXPECT_TRUE(R::stepOutputSize(output, float(s.width), float(s.height), s.steps)) << s.steps;
        EXPECT_EQ(output.width, s.outWidth) << s.steps;
        EXPECT_EQ(output.height, s.outHeight) << s.steps;
    }
}

TEST(RenderOutputPanelRules, TheOutputLocationIsTheFolderOfAFilePath)
{
    // HOME must be set in the test environment, since a std::string cannot be built from a null
    // pointer. The folder is created first so that the first path names a folder that exists.
    const std::string folder = std::string(std::getenv("HOME")) + "/outputs";
    ASSERT_TRUE(FileSystem::createFolder(folder.c_str()));
    RenderSceneObject::OutputOptions output;
    output.path = folder;
    EXPECT_EQ(RenderSceneObject::getOutputLocation(output), folder);
    output.path = folder + "/frame.png";
    // A file path is cut after its last slash, so the slash stays; a path that is already a folder
    // comes back unchanged.
    EXPECT_EQ(RenderSceneObject::getOutputLocation(output), folder + "/");
}

namespace {

// A click on the upper or lower half of a spinner, in world coordinates.
void renderOutputClickSpinner(Spinner* spinner, bool up)
{
    // The spinner is given a known size first, so that points 2 units from its edges are sure to
    // fall inside it. World bounds are read after the change.
    GUIRect bounds = spinner->getBounds();
    bounds.setWidth(16.0f);
    bounds.setHeight(20.0f);
    spinner->setBounds(bounds);
    const GUIRect world = spinner->getWorldBounds();
    const float x = world.getX1() - 2.0f;
    // The y axis grows upwards: the point near Y1 is in the upper half and steps up, the one near
    // Y0 steps down.
    const float y = up ? world.getY1() - 2.0f : world.getY0() + 2.0f;
    Input input;
    // Press and release at the same point make one click and thus one step. A move in between
    // would be a drag, which can cover several steps.
    spinner->mouseDown(Input::LMB, x, y, input);
    spinner->mouseUp(Input::LMB, x, y, input);
}

// Takes the first spinner in the drawer and gives null if there is none. It depends on the order
// in which the rows are placed.
Spinner* renderOutputSizeSpinner(AutoWindow* drawerContents)
{
    std::vector<Control*> all;
    collectControls(drawerContents, all);
    for (Control* c : all)
        if (auto* spinner = dynamic_cast<Spinner*>(c))
            return spinner;  // the size spinner comes before the samples one
    return nullptr;
}

// The defaults are the opposite of what the render buttons should pass (false, true, and method 0
// or 1). A hook that is not called, or an argument that is not handed over, therefore fails the
// checks.
struct RenderOutputHookCall {
    int calls = 0;
    bool openAfter = true, askPath = false;
    uint32_t method = 9;
};
// The hook lambdas capture nothing, so they leave what they were given in globals for the test to
// read.
RenderOutputHookCall gRenderOutputHookCall;
uint32_t gRenderOutputViewport[2] = {0, 0};

}  // namespace

TEST_F(RenderPanelTest, OutputDrawersStepTheSizeRefuseWhatGPUDenoisingCannotAndMapVideoFormats)
{
    render->renderOptions.renderer = 0;
    render->placeGUI(panel.get());
    ASSERT_NE(drawer("Output"), nullptr);
    EXPECT_EQ(std::string(drawer("Image")->getUndoTag()), "Modify Image Settings");
    EXPECT_EQ(std::string(drawer("Video")->getUndoTag()), "Modify Video Settings");
    EXPECT_EQ(drawer("Denoise"), nullptr) << "the raster method has no denoiser";

    // Two steps up of the image's size spinner, then one down.
    RenderSceneObject::OutputOptions& image = render->imageOutput;
    // Set after the panel was built: the spinner has to take the current size at the press, not a
    // copy made during the build.
    image.width = 1920;
    image.height = 1080;
    Spinner* size = renderOutputSizeSpinner(contents("Image"));
    ASSERT_NE(size, nullptr);
    // 1920 by 1080 becomes 3840 by 2160 and then 7680 by 4320; the step down returns to 3840. Each
    // click is a new press, so each starts from the size the previous one left.
    renderOutputClickSpinner(size, true);
    EXPECT_EQ(image.width, 3840u);
    EXPECT_EQ(image.height, 2160u);
    renderOutputClickSpinner(size, true);
    EXPECT_EQ(image.width, 7680u);
    EXPECT_EQ(image.height, 4320u);
    renderOutputClickSpinner(size, false);
    EXPECT_EQ(image.width, 3840u);

    // GPU denoising takes at most 4096 a side: the step is refused whole.
    image.denoise.rayTraceDenoiseMode = 2;
    image.width = 4096;
    image.height = 2048;
    // Doubling would give 8192 by 4096. The height alone would still be allowed, but taking it
    // without the width would change the picture's proportions, so both stay.
    renderOutputClickSpinner(size, true);
    EXPECT_EQ(image.width, 4096u);
    EXPECT_EQ(image.height, 2048u);
    TextBox* widthBox = renderLightingPair<Text>(contents("Image"), "Resolution:").second;
    ASSERT_NE(widthBox, nullptr);
    renderLightingType(widthBox, "5000");
    EXPECT_EQ(image.width, 4096u);
    // Mode 1 has no such limit, so the same text that was just refused is now accepted. This ties
    // the refusal to mode 2 and not to the number 5000.
    image.denoise.rayTraceDenoiseMode = 1;
    renderLightingType(widthBox, "5000");
    EXPECT_EQ(image.width, 5000u);

    // The video's format list; a pick stores the format and renames the file.
    RenderSceneObject::OutputOptions& video = render->videoOutput;
    video.format = RenderSceneObject::FormatMPEG4;
    video.path = std::string(std::getenv("HOME")) + "/clip.mp4";
    auto* formats = findControl<ListBox>(contents("Video"), "Format");
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->getItemCount(), 10u);
    EXPECT_EQ(formats->getSelectedItemName(), "MPEG4");
    // Written straight to the field, without a rebuild. The list must show "PNG" at once, so it
    // takes its selection from the field when asked.
    video.format = RenderSceneObject::FormatPNG;
    EXPECT_EQ(formats->getSelectedItem(), 4);
    EXPECT_EQ(formats->getSelectedItemName(), "PNG");
    formats->selectItem(0, true);
    EXPECT_EQ(video.format, uint32_t(RenderSceneObject::FormatMP4Lossless));
    formats->selectItem(3, true);
    EXPECT_EQ(video.format, uint32_t(RenderSceneObject::FormatJPEG));
    // The pick replaces the extension and keeps the folder and the name: clip.mp4 becomes
    // clip.jpg.
    EXPECT_EQ(video.path, std::string(std::getenv("HOME")) + "/clip.jpg");
    // A typed path sets the format it names, and the list follows.
    auto* videoPath = findControl<TextBox>(contents("Video"), nullptr);
    ASSERT_NE(videoPath, nullptr);
    renderLightingType(videoPath, (std::string(std::getenv("HOME")) + "/take.mp4").c_str());
    EXPECT_EQ(video.format, uint32_t(RenderSceneObject::FormatMPEG4));
    EXPECT_EQ(formats->getSelectedItemName(), "MPEG4");
    auto* imageFormats = findControl<ListBox>(contents("Image"), "Format");
    ASSERT_NE(imageFormats, nullptr);
    // The image list has the seven still formats. The video list's ten items are these plus two
    // movie formats and the separator.
    EXPECT_EQ(imageFormats->getItemCount(), 7u);
}

TEST_F(RenderPanelTest, OutputPresetsMatchTheViewportAndTheRenderButtonsStartTheQueue)
{
    render->placeGUI(panel.get());
    RenderSceneObject::OutputOptions& image = render->imageOutput;
    image.width = 640;
    image.height = 480;
    std::vector<Control*> all;
    collectControls(contents("Image"), all);
    ListBox* presets = nullptr;
    // The preset list has no label to search for, so it is found as the list that is not "Format".
    // If several lists fit, the last one wins.
    for (Control* c : all)
        if (auto* list = dynamic_cast<ListBox*>(c); list && std::strcmp(c->getText(), "Format") != 0)
            presets = list;
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->getItemCount(), 13u);

    // Without a current viewport "Match Viewport" changes nothing.
    RenderSceneObject::CurrentViewportSizeHook = nullptr;
    presets->selectItem(0, true);
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    RenderSceneObject::CurrentViewportSizeHook = [](uint32_t& width, uint32_t& height) {
        // Both values go out through the references, and returning true tells the panel that there
        // is a viewport to match.
        width = gRenderOutputViewport[0];
        height = gRenderOutputViewport[1];
        return true;
    };
    gRenderOutputViewport[0] = 1533;
    gRenderOutputViewport[1] = 911;
    presets->selectItem(0, true);
    EXPECT_EQ(image.width, 1533u);
    EXPECT_EQ(image.height, 911u);
    // Picking a preset runs an action and leaves nothing selected, because the size can be changed
    // by hand afterwards and a shown preset would then be wrong.
    EXPECT_EQ(presets->getSelectedItem(), -1) << "the list is a menu";
    presets->selectItem(3, true);
    EXPECT_EQ(image.width, 1920u);
    EXPECT_EQ(image.height, 1080u);
    // A preset too large for GPU denoising is undone.
    image.denoise.rayTraceDenoiseMode = 2;
    // The preset is refused as a whole in mode 2, so the width from the previous pick, 1920, is
    // still there.
    presets->selectItem(6, true);
    EXPECT_EQ(image.width, 1920u);
    RenderSceneObject::CurrentViewportSizeHook = nullptr;

    // The render buttons start the queue of their method, asking for a missing folder.
    RenderSceneObject::RenderHook = [](RenderSceneObject&, bool openAfter, bool askPath, uint32_t method) {
        ++gRenderOutputHookCall.calls;
        gRenderOutputHookCall.openAfter = openAfter;
        gRenderOutputHookCall.askPath = askPath;
        gRenderOutputHookCall.method = method;
    };
    const struct {
        const char* drawer;
        const char* button;
        uint32_t method;
    } buttons[] = {{"Image", "Render Image", 0}, {"Video", "Render Video", 1}};
    for (const auto& b : buttons) {
        // Reset before each click, so the count of 1 and the arguments belong to this button and
        // not to the one before.
        gRenderOutputHookCall = {};
        auto* button = findControl<Button>(contents(b.drawer), b.button);
        ASSERT_NE(button, nullptr) << b.button;
        button->click();
        EXPECT_EQ(gRenderOutputHookCall.calls, 1) << b.button;
        EXPECT_FALSE(gRenderOutputHookCall.openAfter) << b.button;
        EXPECT_TRUE(gRenderOutputHookCall.askPath) << b.button;
        EXPECT_EQ(gRenderOutputHookCall.method, b.method) << b.button;
    }
    RenderSceneObject::RenderHook = nullptr;
}

TEST_F(RenderPanelTest, OutputSamplesAndDenoiserFollowTheMethod)
{
    RenderSceneObject::OutputOptions& video = render->videoOutput;
    // The plain and the hybrid count start apart, and after each edit both are read, so writing to
    // the wrong one cannot go unnoticed.
    video.samples = 15;
    video.hybridSamples = 100;
    // Hybrid: the hybrid counts and the hybrid denoiser.
    render->renderOptions.renderer = 1;
    render->placeGUI(panel.get());
    TextBox* box = renderLightingPair<Text>(contents("Video"), "Samples").second;
    ASSERT_NE(box, nullptr);
    renderLightingType(box, "300");
    EXPECT_EQ(video.hybridSamples, 300u);
    EXPECT_EQ(video.samples, 15u);
    ASSERT_NE(findControl<Slider>(contents("Video"), "Specular Denoise Strength"), nullptr);
    EXPECT_EQ(findControl<ListBox>(contents("Video"), "Denoise"), nullptr);

    // Ray tracing: the plain counts, the output rule (15 up gives 32), its denoiser.
    auto* methods = dynamic_cast<ListBox*>(drawer("Lighting")->getSecondaryControl());
    ASSERT_NE(methods, nullptr);
    // Switching the method rebuilds the rows, so the spinners below are looked up after it.
    methods->selectItem(2, true);
    auto* sizeSpinner = renderOutputSizeSpinner(contents("Video"));
    Spinner* sampleSpinner = nullptr;
    std::vector<Control*> all;
    collectControls(contents("Video"), all);
    // The drawer's spinners for size and samples have no label to tell them apart, so the sample
    // spinner is found as the one that is not the size spinner.
    for (Control* c : all)
        if (auto* s = dynamic_cast<Spinner*>(c); s && s != sizeSpinner)
            sampleSpinner = s;
    ASSERT_NE(sampleSpinner, nullptr);
    renderOutputClickSpinner(sampleSpinner, true);
    // One click takes 15 to 16, and the output rule lifts 16 to 32. The viewport rule would have
    // left 16, so this also shows which rule the drawer uses.
    EXPECT_EQ(video.samples, 32u);
    EXPECT_EQ(video.hybridSamples, 300u);
    auto* mode = findControl<ListBox>(contents("Video"), "Denoise");
    EXPECT_NE(mode, nullptr);
}

TEST_F(RenderPanelTest, RasterDrawersSelectTheShadowQualityAndFollowTheOcclusionMode)
{
    SceneRenderOptions& o = render->renderOptions;
    o.renderer = 0;
    o.shadowQuality = 2;
    o.occlusionMode = 1;
    // Starts as false, which is why the "Ray Distance" controls must first appear disabled after
    // the switch to ray-traced occlusion.
    o.occlusion.occRTURD = false;
    render->placeGUI(panel.get());
    for (const char* title : {"Shadows", "Occlusion", "Reflection", "Fog"}) {
        ASSERT_NE(drawer(title), nullptr) << title;
        EXPECT_EQ(std::string(drawer(title)->getUndoTag()), "Modify " + std::string(title) + " Settings");
    }
    auto* quality = findControl<ListBox>(contents("Shadows"), "Shadow Quality");
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->getSelectedItemName(), "Mega");
    quality->selectItem(0, true);
    EXPECT_EQ(o.shadowQuality, 0);
    // A quality without an item (no shadow maps) selects nothing and stays.
    o.shadowQuality = 3;
    render->refreshGUI();
    quality = findControl<ListBox>(contents("Shadows"), "Shadow Quality");
    EXPECT_EQ(quality->getSelectedItem(), -1);
    EXPECT_EQ(o.shadowQuality, 3);

    // Screen rows, then the ray-traced rows after a switch.
    EXPECT_NE(findControl<Slider>(contents("Occlusion"), "Occlusion Size"), nullptr);
    EXPECT_EQ(findControl<Slider>(contents("Occlusion"), "Ray Distance"), nullptr);
    auto* mode = findControl<ListBox>(contents("Occlusion"), "Ambient Occlusion");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getSelectedItem(), 1);
    // The pick swaps the rows below the list but keeps the list itself, which is used again for
    // "Off" further down.
    mode->selectItem(2, true);
    EXPECT_EQ(o.occlusionMode, 2);
    EXPECT_EQ(findControl<Slider>(contents("Occlusion"), "Occlusion Size"), nullptr);
    auto [distance, distanceBox] = renderLightingPair<Slider>(contents("Occlusion"), "Ray Distance");
    ASSERT_NE(distanceBox, nullptr);
    EXPECT_NE(findControl<Slider>(contents("Occlusion"), "Ray Offset"), nullptr);
    EXPECT_FALSE(distance->getEnabled());
    EXPECT_FALSE(distanceBox->getEnabled());
    auto* useDistance = findControl<CheckBox>(contents("Occlusion"), "Ray Traced Distance");
    ASSERT_NE(useDistance, nullptr);
    useDistance->setChecked(true);
    // Checking the box stores the flag; the callback then enables the distance slider and its
    // number box without a rebuild, so the pointers fetched above stay in use.
    useDistance->callback(useDistance);
    EXPECT_TRUE(o.occlusion.occRTURD);
    EXPECT_TRUE(distance->getEnabled());
    EXPECT_TRUE(distanceBox->getEnabled());
    renderLightingType(distanceBox, "250");
    EXPECT_FLOAT_EQ(o.occlusion.occRTRD, 250.0f);
    // "Off" shows the screen-space rows.
    mode->selectItem(0, true);
    EXPECT_EQ(o.occlusionMode, 0);
    EXPECT_NE(findControl<Slider>(contents("Occlusion"), "Occlusion Size"), nullptr);

    // Unchecking "Local Diffuse" disables its four controls and keeps their values.
    o.rasterUseScreenDiffuse = true;
    o.rasterScreenDiffuseDistance = 0.4f;
    // The fields were changed directly, so the panel is rebuilt to bring the enabled states in
    // line with them.
    render->refreshGUI();
    auto* diffuse = findControl<CheckBox>(contents("Reflection"), "Local Diffuse");
    ASSERT_NE(diffuse, nullptr);
    auto intensity = renderLightingPair<Slider>(contents("Reflection"), "Diffuse Intensity");
    auto reach = renderLightingPair<Slider>(contents("Reflection"), "Diffuse Distance");
    ASSERT_NE(reach.second, nullptr);
    EXPECT_TRUE(reach.first->getEnabled());
    diffuse->setChecked(false);
    diffuse->callback(diffuse);
    // The casts give the slider and text box pointers one common type, which a braced list in a
    // for loop needs.
    for (Control* c : {(Control*)intensity.first, (Control*)intensity.second, (Control*)reach.first,
                       (Control*)reach.second})
        EXPECT_FALSE(c->getEnabled());
    EXPECT_FLOAT_EQ(o.rasterScreenDiffuseDistance, 0.4f);
    auto reflectionRow = renderLightingPair<Slider>(contents("Reflection"), "Reflection Intensity");
    ASSERT_NE(reflectionRow.first, nullptr);
    // The test does not set this option, so the row is compared with whatever the options hold,
    // not with a fixed state.
    EXPECT_EQ(reflectionRow.first->getEnabled(), o.rasterUseScreenReflection);

    // A second render object's panel edits that object's occlusion mode only.
    SmartReference<Scene> other(new Scene());
    SmartReference<AutoWindow> otherPanel(new AutoWindow());
    other->render->renderOptions.renderer = 0;
    other->render->placeGUI(otherPanel.get());
    Drawer* otherOcclusion = findControl<Drawer>(otherPanel.get(), "Occlusion");
    ASSERT_NE(otherOcclusion, nullptr);
    auto* otherMode = findControl<ListBox>(otherOcclusion->getContainedWindow(), "Ambient Occlusion");
    ASSERT_NE(otherMode, nullptr);
    // The first object is at 0 after the "Off" pick above, and this one goes to 1. If the two
    // panels shared a mode, the last check would see it.
    otherMode->selectItem(1, true);
    EXPECT_EQ(other->render->renderOptions.occlusionMode, 1);
    EXPECT_EQ(o.occlusionMode, 0);
}

namespace {

// Holds the paths handed to the preview hook, in order, so a test can see both which file was
// asked for and that none was.
std::vector<std::string> gRenderPassPreviews;

}  // namespace

TEST_F(RenderPanelTest, PassOpenAndPreviewButtonsFindTheRenderedFileOfTheChosenCamera)
{
    const std::string folder = std::string(std::getenv("HOME")) + "/passes";
    ASSERT_TRUE(FileSystem::createFolder(folder.c_str()));
    render->imageOutput.path = folder;
    render->imageOutput.format = RenderSceneObject::FormatPNG;
    gRenderPassPreviews.clear();
    // Returning true reports the preview as shown. The hook does not open the file, so a file with
    // any content will do.
    RenderSceneObject::PreviewImageHook = [](const char* path) {
        gRenderPassPreviews.push_back(path);
        return true;
    };
    auto writeFile = [](const std::string& path) {
        // The one letter written is enough, since the button's behaviour depends on the file being
        // there. The ASSERT leaves this lambda only, not the test.
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr) << path;
        std::fputs("x", file);
        std::fclose(file);
    };
    auto previewButton = [this] {
        std::vector<Control*> all;
        collectControls(contents("Render Passes"), all);
        std::vector<Button*> buttons;
        for (Control* c : all)
            if (auto* b = dynamic_cast<Button*>(c); b && !dynamic_cast<MenuButton*>(c))
                buttons.push_back(b);
        // Index 2 is the preview button of the first row, after settings and open. With fewer than
        // three buttons the result is null, and the caller's ASSERT reports it.
        return buttons.size() >= 3 ? buttons[2] : nullptr;
    };

    // One camera: the button previews its file at once; a pass never rendered shows
    // nothing.
    render->placeGUI(panel.get());
    // The test has listed no camera; by now the scene's own one is in the list, so a new scene can
    // be rendered without any setup.
    ASSERT_EQ(render->passOptions.cameras.size(), 1u);
    Button* preview = previewButton();
    ASSERT_NE(preview, nullptr);
    // The same button is clicked before and after the file is written. The first click must not
    // reach the hook, because there is nothing to show yet.
    preview->click();
    EXPECT_TRUE(gRenderPassPreviews.empty());
    const std::string lone = render->getRenderedPassPath(0, render->passOptions.cameras[0].id);
    EXPECT_EQ(lone, folder + "/lqrender.png");
    writeFile(lone);
    preview->click();
    ASSERT_EQ(gRenderPassPreviews.size(), 1u);
    EXPECT_EQ(gRenderPassPreviews[0], lone);

    // Two cameras: a menu of both names (a deleted one is left out); the second item
    // shows the second camera's file.
    CameraSceneObject* front = addCamera("Front");
    CameraSceneObject* side = addCamera("Side");
    // An id that belongs to no camera in the scene, as is left behind in the list when a listed
    // camera is deleted.
    const uint64_t gone = side->id + 1000;
    render->passOptions.cameras = {{front->id, true}, {gone, true}, {side->id, false}};
    render->passOptions.passes = {{ComponentViewMode(0), true}, {ComponentViewMode(8), true}};
    SmartReference<ContextMenu> menu = render->makeRenderedPassMenu(8, true);
    ASSERT_EQ(menu->getItemCount(), 2u);
    EXPECT_EQ(menu->getItem(0)->caption, "Front");
    EXPECT_EQ(menu->getItem(1)->caption, "Side");
    const std::string sidePath = render->getRenderedPassPath(8, side->id);
    // With several cameras and passes the file name carries the camera's and the pass's name, so
    // that their pictures do not overwrite one another.
    EXPECT_NE(sidePath.find("_Side_Normals.png"), std::string::npos) << sidePath;
    writeFile(sidePath);
    gRenderPassPreviews.clear();
    // Item 1 is "Side", although that camera is at index 2 in the list, since the deleted one has
    // no item. An item must therefore remember its camera and not use its own position as an
    // index.
    menu->selectItem(1, true);
    ASSERT_EQ(gRenderPassPreviews.size(), 1u);
    EXPECT_EQ(gRenderPassPreviews[0], sidePath);
    menu->selectItem(0, true);
    EXPECT_EQ(gRenderPassPreviews.size(), 1u) << "the front camera's file was never rendered";
    // The fixture's TearDown does not reset this hook, so it is cleared here.
    RenderSceneObject::PreviewImageHook = nullptr;
}

// The render pass settings window's controls are bound to one render object's options:
// that object going hides and empties the window; another object going leaves it be.
TEST(RenderPassSettingsWindow, ClosesWithTheRenderObjectWhoseOptionsItShows)
{
    // Preferences are global. They are reset and then stripped of autosaving and update checks, so
    // the editor started below does no work of its own in the background.
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    WindowSystem::setHeadless(true);
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    // The factory has to be registered before the editor starts, since init is what makes the
    // windows. It is removed right after init, and the test then gets the window from the editor.
    EditorWindows::setFactory("componentviewsettings",
                              [](Editor&) { return SmartReference<Window>(new ComponentViewSettingsWindow()); });
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    UIFrame::updateAll();
    ASSERT_TRUE(editor->init(3));
    EditorWindows::setFactory("componentviewsettings", nullptr);
    auto* window = editor->getWindow<ComponentViewSettingsWindow>("componentviewsettings");
    ASSERT_NE(window, nullptr);

    SmartReference<AutoWindow> passes(new AutoWindow());
    editor->getScene()->render->openPassSettings(6, passes.get());
    // Opening and hiding windows takes effect in the frame update, so an update comes before each
    // look at the window's visibility that follows an action on it.
    UIFrame::updateAll();
    EXPECT_TRUE(editor->isWindowVisible("componentviewsettings"));
    EXPECT_GT(window->getElementCount(), 0u);
    // A private scene's render object going changes nothing.
    SmartReference<Scene> other(new Scene());
    // The window may empty itself only for the object whose options it shows; scenes also come and
    // go elsewhere while it is open.
    other = nullptr;
    EXPECT_TRUE(editor->isWindowVisible("componentviewsettings"));
    EXPECT_GT(window->getElementCount(), 0u);
    // Replaces the editor's scene, so the render object shown in the window goes away. The window
    // is hidden and emptied but not destroyed, which is why `window` can still be read below.
    editor->newScene(false);
    UIFrame::updateAll();
    EXPECT_FALSE(editor->isWindowVisible("componentviewsettings"));
    EXPECT_EQ(window->getElementCount(), 0u);

    // The order is the reverse of the setup: the editor goes while frames and platform still
    // exist, and the platform is unset before `desktop`, a local object, ends with the function.
    passes = nullptr;
    editor.reset();
    Editor::Main = nullptr;
    UIFrame::destroyAll();
    UIFrame::setPlatform(nullptr);
    GUIDraw::destroy();
    WindowSystem::setHeadless(false);
    Preferences::Global.reset();
}

namespace {

// A copy of the last request the browse button made; the panel function fills it and the test
// clears it before each click.
FileSystem::PanelRequest gRenderOutputBrowseRequest;

}  // namespace

TEST_F(RenderPanelTest, BrowseOffersTheOutputsTypesAndTakesTheChosenPathAndItsFormat)
{
    const bool wasHeadless = FileSystem::isHeadless();
    // Headless mode is switched off so that the request gets as far as the panel function, which
    // answers in place of a real dialog. The former setting is put back at the end.
    FileSystem::setHeadless(false);
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
        gRenderOutputBrowseRequest = request;
        // Answers with the first extension offered, so the chosen path shows which type the button
        // put first. An empty list gives an empty path, which then fails the path check.
        chosen.push_back(request.extensions.empty() ? "" : "/renders/shot." + request.extensions.front());
        return true;
    });
    render->imageOutput.format = RenderSceneObject::FormatEXR16;
    render->videoOutput.format = RenderSceneObject::FormatMPEG4;
    render->placeGUI(panel.get());
    const struct {
        const char* drawer;
        const char* path;
        uint32_t format;
        const char* selected;
    } cases[] = {{"Image", "/renders/shot.exr", RenderSceneObject::FormatEXR16, "EXR (16-bit)"},
                 {"Video", "/renders/shot.mp4", RenderSceneObject::FormatMPEG4, "MPEG4"}};
    for (const auto& c : cases) {
        auto* browse = findControl<Button>(contents(c.drawer), "...");
        ASSERT_NE(browse, nullptr) << c.drawer;
        gRenderOutputBrowseRequest = {};
        browse->click();
        EXPECT_EQ(gRenderOutputBrowseRequest.kind, FileSystem::PanelRequest::Kind::Save);
        EXPECT_EQ(gRenderOutputBrowseRequest.suggestedName, "Untitled");
        const RenderSceneObject::OutputOptions& output =
            c.drawer[0] == 'I' ? render->imageOutput : render->videoOutput;
        EXPECT_EQ(output.path, c.path) << c.drawer;
        // The extension exr does not say how many bits are meant, as the list has more than one
        // EXR entry. The 16-bit format chosen before must be kept and not replaced by another one
        // with the same extension.
        EXPECT_EQ(output.format, c.format) << c.drawer;
        auto* formats = findControl<ListBox>(contents(c.drawer), "Format");
        ASSERT_NE(formats, nullptr);
        EXPECT_EQ(formats->getSelectedItemName(), c.selected) << c.drawer;
    }
    FileSystem::setPanelFunction(nullptr);
    FileSystem::setHeadless(wasHeadless);
}

}  // namespace
