// The main menu on a headless frame: the entries it carries, the plug-in menu it hands
// to the plug-in system, and its commands run by their hotkeys through the bar, on a
// live editor where they act on the scene.
#include "lantrix/MainMenu.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "app/UserKeys.h"
#include "bake/BakerCommands.h"
#include "bake/BakerSceneObjects.h"
#include "core/FileSystem.h"
#include "gui/ContextMenu.h"
#include "gui/GuiTestSupport.h"
#include "gui/MenuBar.h"
#include "gui/Workspace.h"
#include "lantrix/LantrixServices.h"
#include "lantrix/LantrixTestSupport.h"
#include "lantrix/MainMenuMaterial.h"
#include "library/LibraryHelper.h"
#include "material/MaterialSet.h"
#include "scene/MaterialWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "python/PluginSystem.h"
#include "scene/EditorServices.h"
#include "scene/EditorTestSupport.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/FillEditor.h"
#include "paint/GradientEditor.h"
#include "paint/SymmetryWidget.h"
#include "spline/tools/BezierWindow.h"
#include "scene/EditorWindows.h"
#include "scene/FogSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/ToolBar.h"
#include "gui/Buttons.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/SceneObject.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/TransformSceneObject.h"
#include "shell/MaterialWindows.h"
#include "shell/ShellWindows.h"
#include "render/ToolState.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/MiniLayerProjectSelector.h"
#include "texproject/PainterSceneObject.h"
#include "effects/EffectDecal.h"
#include "effects/EffectFactory.h"
#include "texproject/ProjectorDrawer.h"
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/LayerEffectWindow.h"
#include "gui/AutoImageBox.h"
#include "gui/Drawer.h"
#include "gui/Slider.h"
#include "texproject/ui/MaterialSurfaceEditor.h"
#include "viewport/Viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qorv {
namespace {

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(gui.start(800, 600), nullptr);
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        Preferences::Global.updateCheck = false;
        ShellWindows::create(nullptr, 3);
    }
    void TearDown() override
    {
        gui.stop();
        ShellWindows::destroy();
        PluginSystem::destroyMain();
        UserKeys::clear();
    }

    test::HeadlessGui gui;
};

const Menu::MenuItem* findItem(const Menu& menu, const std::string& caption)
{
    for (unsigned i = 0; i < menu.getItemCount(); ++i)
        if (menu.getItem(int(i))->caption == caption)
            return menu.getItem(int(i));
    return nullptr;
}

TEST_F(MainMenuTest, CarriesTheShellCommandsAndHandsOverThePluginMenu)
{
    SmartReference<MainMenu> menu(new MainMenu());
    std::vector<std::string> captions;
    const Menu* edit = nullptr;
    const Menu* help = nullptr;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus()) {
        captions.push_back(ref.menu->getText());
        if (captions.back() == "Edit")
            edit = ref.menu.get();
        if (captions.back() == "Help")
            help = ref.menu.get();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"File", "Edit", "View", "Scene", "Texture", "Material", "Render",
                                                 "Window", "Help"}));
    ASSERT_TRUE(edit && help);

    const Menu::MenuItem* plugins = findItem(*edit, "Plugins");
    ASSERT_TRUE(plugins && plugins->submenu);
    EXPECT_EQ(plugins->submenu.get(), menu->getPluginsMenu());
    ASSERT_NE(PluginSystem::getExisting(), nullptr);
    EXPECT_EQ(PluginSystem::getExisting()->getMenu(), menu->getPluginsMenu());
    ASSERT_GT(plugins->submenu->getItemCount(), 0u);
    EXPECT_EQ(plugins->submenu->getItem(0)->caption, "Run Again");

    const Menu::MenuItem* prefs = findItem(*edit, "Preferences...");
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(std::string(prefs->keyBind.name), "edit_preferences");
    const Menu::MenuItem* dev = findItem(*help, "Dev");
    ASSERT_TRUE(dev && dev->submenu);
    const Menu::MenuItem* console = findItem(*dev->submenu, "Console...");
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(std::string(console->keyBind.name), "help_dev_console");

    // A main menu that goes takes its plug-in menu out of the plug-in system.
    menu = SmartReference<MainMenu>();
    EXPECT_EQ(PluginSystem::getExisting()->getMenu(), nullptr);
}

// The default bindings Ctrl+, and Ctrl+~ reach the two windows through the bar, with
// the keys tapped within one tick as a quick user (or a test driver) does.
TEST_F(MainMenuTest, HotkeysShowPreferencesAndToggleTheConsole)
{
    SmartReference<MainMenu> menu(new MainMenu());
    auto press = [&](Input::Key key) {
        Input input{};
        for (bool down : {true, false}) {
            input.keyEvent(Input::Ctrl, down);
            input.keyEvent(key, down);
        }
        input.finalize(0.0);
        menu->checkGlobalInput(input);
        UIFrame::updateAll();  // a frame made in this tick joins the frame list
    };
    const struct {
        Input::Key key;
        bool preferences, console;
    } steps[] = {
        {Input::Comma, true, false},  // shows the preferences
        {Input::Comma, true, false},  // shown already: stays
        {Input::Tilde, true, true},   // the console appears
        {Input::Tilde, true, false},  // and hides again
        {Input::Tilde, true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(Input::getKeyName(step.key));
        press(step.key);
        EXPECT_EQ(EditorWindows::frameIsVisible("preferences"), step.preferences);
        EXPECT_EQ(EditorWindows::frameIsVisible("console"), step.console);
    }
    // Each window got one frame of its own.
    EXPECT_NE(EditorWindows::getFrame("preferences"), nullptr);
    EXPECT_NE(EditorWindows::getFrame("preferences"), EditorWindows::getFrame("console"));
    EXPECT_EQ(UIFrame::getFrames().size(), 3u);

    // Unknown windows are nothing to show.
    ShellWindows::destroy();
    press(Input::Comma);
    press(Input::Tilde);
}

// ---- The commands on a live editor ----

// The file panel's answers, queued by the test; what each panel asked for is recorded.
std::deque<std::string> sPanelAnswers;
std::vector<FileSystem::PanelRequest::Kind> sPanelsShown;
bool answerPanel(const FileSystem::PanelRequest& request, std::vector<std::string>& chosen)
{
    sPanelsShown.push_back(request.kind);
    if (sPanelAnswers.empty())
        return false;
    chosen.push_back(sPanelAnswers.front());
    sPanelAnswers.pop_front();
    return true;
}

// Counts what it was asked to frame.
class FramingViewport : public Viewport {
public:
    void frameAll() override
    {
        ++framedAll;
        if (moved) {
            matrix m;
            m.m[14] = 10.0f * float(framedAll);
            moved->setWorldTransform(m);
        }
    }
    int framedAll = 0;
    SceneObject* moved = nullptr;  // stands in for the camera a real framing moves
};

class MainMenuEditorTest : public testing::EditorFixture {
protected:
    void beforeEditor() override
    {
        UIFrame::setPlatform(&desktop);
        UserKeys::clear();
        UserKeys::loadDefaultHotkeys();
        if (FileSystem::getUserDirectory(user, FileSystem::AppDirectoryName))
            FileSystem::createFolder(user.c_str());
        FileSystem::createFolder(Workspace::getFolder().c_str());
    }
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Message boxes answer "Yes" at once; the file panels answer what a test queued.
        FileSystem::setHeadless(false);
        FileSystem::setPanelFunction(&answerPanel);
        sPanelAnswers.clear();
        sPanelsShown.clear();
        UIFrame::updateAll();
        menu = new MainMenu();
    }
    void afterEditor() override
    {
        menu = SmartReference<MainMenu>();
        FileSystem::setPanelFunction(nullptr);
        PluginSystem::destroyMain();
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        UserKeys::clear();
        Lantrix::resetState();
    }

    // Taps the keys as one chord within a tick, as a quick user does.
    void press(std::initializer_list<Input::Key> chord)
    {
        Input input{};
        for (bool down : {true, false})
            for (Input::Key key : chord)
                input.keyEvent(key, down);
        input.finalize(0.0);
        menu->checkGlobalInput(input);
    }
    std::string file(const char* name) const { return user + "/" + name; }
    SceneObject* find(const char* name) const { return editor->getScene()->findObjectByName(name); }
    SceneObject* addObject(const char* name)
    {
        SmartReference<SceneObject> object(new GroupSceneObject(editor->getScene()));
        object->name = name;
        editor->getScene()->addObject(object);
        editor->forceHistory();
        return object.get();
    }

    UIFrameHeadlessPlatform desktop;
    SmartReference<MainMenu> menu;
    std::string user;  // the per-user folder, inside the test's own home
};

// Ctrl+Z brings back an object hidden a step before and Ctrl+Y hides it again; Ctrl+S
// on an untitled scene asks where and writes it, later Ctrl+S writes there again, and
// Ctrl+Shift+S writes elsewhere; Ctrl+O loads a chosen scene; Ctrl+I imports the
// chosen models; Shift+F frames the scene in the current viewport.
// A Render Mode entry stores the renderer, lights the tool bar's button and moves the
// toggle keys, the last on the next tick: the submenu holds the entry that is running.
TEST_F(MainMenuEditorTest, RenderModeEntriesSwitchTheRendererAndMoveTheirKeysNextTick)
{
    RenderSceneObject* render = editor->getScene()->render;
    ASSERT_NE(render, nullptr);
    auto* bar = editor->getWindow<ToolBar>("toolbar");
    ASSERT_NE(bar, nullptr);
    bar->setTools({});
    Menu* modes = menu->getRenderModeMenu();
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->getItemCount(), 3u);
    SmartReference<Menu::MenuItem> hybrid(modes->getItem(1));
    hybrid->callback(nullptr);
    EXPECT_EQ(render->renderOptions.renderer, 1);
    EXPECT_EQ(MainMenu::currentRenderer(), 1);
    ASSERT_EQ(bar->getRenderModeButtons().size(), 3u);
    EXPECT_TRUE(bar->getRenderModeButtons()[1]->getLit());
    EXPECT_EQ(modes->getItem(1), hybrid.get()) << "not rebuilt under its own action";
    menu->animateSelf();
    EXPECT_STREQ(modes->getItem(0)->keyBind.name, "render_mode_enable_hybrid") << "the key goes back to Raster";
    EXPECT_STREQ(modes->getItem(1)->keyBind.name, "");
    EXPECT_TRUE(modes->getItem(1)->checkedFunc(1));
    EXPECT_FALSE(modes->getItem(0)->checkedFunc(0));

    MainMenu::applyRenderMode(7);
    EXPECT_EQ(render->renderOptions.renderer, 1) << "an unknown mode leaves the renderer";
    MainMenu::applyRenderMode(2);
    EXPECT_EQ(render->renderOptions.renderer, 2);
    EXPECT_TRUE(bar->getRenderModeButtons()[2]->getLit());
}

// Every entry of the bar that a user could choose runs once against the headless editor
// (questions answer yes, panels cancel, the desktop's opener is a stand-in that only
// records), Quit last; the editor keeps updating after each. An entry that crashed,
// threw or left the editor without a scene would fail here.
TEST_F(MainMenuEditorTest, EveryEntryRunsOnceAndTheEditorLivesOn)
{
    const std::string bin = user + "/opener-bin";
    FileSystem::createFolder(bin.c_str());
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" >> '" << bin << "/opened.txt'\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    std::vector<std::pair<std::string, SmartReference<Menu::MenuItem>>> entries;
    Function<void(Menu&, const std::string&)> collect = [&](Menu& m, const std::string& path) {
        if (m.onOpen)
            m.onOpen();  // Open Recent and the like fill themselves when they open
        for (unsigned i = 0; i < m.getItemCount(); ++i) {
            Menu::MenuItem* item = m.getItem(int(i));
            const std::string name = path + " > " + item->caption;
            if (item->submenu)
                collect(*item->submenu, name);
            else if (!item->caption.empty())
                entries.emplace_back(name, SmartReference<Menu::MenuItem>(item));
        }
    };
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus())
        collect(*ref.menu, ref.menu->getText());
    ASSERT_GT(entries.size(), 150u);
    std::stable_partition(entries.begin(), entries.end(),
                          [](const auto& entry) { return entry.first.find("> Quit") == std::string::npos; });

    int run = 0;
    for (auto& [name, item] : entries) {
        SCOPED_TRACE(name);
        if (item->enabledFunc && !item->enabledFunc(0))
            continue;
        item->callback(nullptr);
        ++run;
        editor->update();
        menu->animateSelf();
        UIFrame::updateAll();
        ASSERT_NE(editor->getScene(), nullptr);
        ASSERT_NE(editor->getScene()->root.get(), nullptr);
    }
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_GT(run, 120);
}

TEST_F(MainMenuEditorTest, HotkeysReachTheEditorCommands)
{
    ASSERT_FALSE(user.empty());
    using K = Input;
    addObject("Crate")->setHidden(true, true);
    editor->forceHistory();
    ASSERT_TRUE(find("Crate")->hidden);

    press({K::Ctrl, K::Z});
    ASSERT_NE(find("Crate"), nullptr);
    EXPECT_FALSE(find("Crate")->hidden) << "undo";
    press({K::Ctrl, K::Y});
    ASSERT_NE(find("Crate"), nullptr);
    EXPECT_TRUE(find("Crate")->hidden) << "redo";

    const std::string first = file("first.lqscene"), second = file("second.lqscene");
    sPanelAnswers = {first};
    press({K::Ctrl, K::S});
    EXPECT_EQ(sPanelsShown, (std::vector{FileSystem::PanelRequest::Kind::Save}));
    EXPECT_TRUE(FileSystem::fileExists(first.c_str()));
    EXPECT_EQ(editor->getScene()->getPath(), first);
    EXPECT_EQ(editor->getChangeCount(), 0);

    addObject("Barrel");
    ASSERT_TRUE(FileSystem::deleteFile(first.c_str()));
    press({K::Ctrl, K::S});
    EXPECT_EQ(sPanelsShown.size(), 1u) << "a saved scene is written to its own file";
    EXPECT_TRUE(FileSystem::fileExists(first.c_str()));
    EXPECT_EQ(editor->getChangeCount(), 0);

    sPanelAnswers = {second};
    press({K::Shift, K::Ctrl, K::S});
    EXPECT_TRUE(FileSystem::fileExists(second.c_str()));
    EXPECT_EQ(editor->getScene()->getPath(), second);

    editor->newScene(true);
    ASSERT_EQ(find("Barrel"), nullptr);
    sPanelAnswers = {first};
    press({K::Ctrl, K::O});
    EXPECT_NE(find("Barrel"), nullptr) << "opened";
    EXPECT_EQ(editor->getScene()->getPath(), first);

    for (const char* name : {"wedge.stl", "block.stl"}) {
        std::ofstream(file(name)) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                     "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n";
    }
    sPanelAnswers = {file("wedge.stl")};
    press({K::Ctrl, K::I});
    EXPECT_NE(find("wedge"), nullptr) << "imported";
    EXPECT_GT(editor->getChangeCount(), 0);

    FramingViewport viewport;
    editor->setCurrentViewport(&viewport);
    press({K::Shift, K::F});
    EXPECT_EQ(viewport.framedAll, 1);
    editor->setCurrentViewport(nullptr);

    // The scene window's Import Model takes the same way once the program has wired it.
    SceneCommands::importModel = [] { MainMenu::onFileImportModel(nullptr, nullptr); };
    sPanelAnswers = {file("block.stl")};
    SceneCommands::importModel();
    SceneCommands::reset();
    EXPECT_NE(find("block"), nullptr);
}

// A model dropped on the window is a change: quitting then asks to save it (answered
// "Yes" here, and the untitled scene is saved where the panel says) before it quits.
TEST_F(MainMenuEditorTest, ADroppedModelIsSavedOrKeptWhenQuitting)
{
    ASSERT_FALSE(user.empty());
    qorv::test::RecordingServices services;
    const std::string model = file("dropped.stl"), scene = file("kept.lqscene");
    std::ofstream(model) << "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid t\n";
    ASSERT_TRUE(EditorServices::dropFile(model.c_str()));
    ASSERT_NE(find("dropped"), nullptr);
    EXPECT_GT(editor->getChangeCount(), 0);

    // No answer from the panel: the quit is cancelled rather than the import lost.
    press({Input::Ctrl, Input::Q});
    EXPECT_EQ(sPanelsShown, (std::vector{FileSystem::PanelRequest::Kind::Save}));
    EXPECT_EQ(services.exitStatus, -1);

    sPanelAnswers = {scene};
    press({Input::Ctrl, Input::Q});
    EXPECT_EQ(services.exitStatus, 0);
    editor->newScene(true);
    ASSERT_TRUE(editor->loadScene(scene.c_str(), Editor::LoadNormal, false, true));
    EXPECT_NE(find("dropped"), nullptr);
}

// Shift+F then Ctrl+S within one tick: the framing's undo step is taken before the
// save, so the tick's end finds nothing new and the saved scene stays unchanged.
TEST_F(MainMenuEditorTest, FramingThenSavingLeavesTheSceneUnchanged)
{
    ASSERT_FALSE(user.empty());
    FramingViewport viewport;
    viewport.moved = addObject("Camera Stand");
    editor->setCurrentViewport(&viewport);
    sPanelAnswers = {file("framed.lqscene")};
    press({Input::Ctrl, Input::S});
    ASSERT_EQ(editor->getChangeCount(), 0);

    const uint32_t states = editor->getHistory()->getStateCount();
    press({Input::Shift, Input::F});
    press({Input::Ctrl, Input::S});
    Input released{};
    released.anyReleased = true;  // Shift+F's keys let go in the tick that saves
    editor->historyCheck(released);  // that tick's end
    editor->setCurrentViewport(nullptr);
    EXPECT_EQ(viewport.framedAll, 1);
    EXPECT_EQ(editor->getChangeCount(), 0) << "nothing changed after the save";
    EXPECT_EQ(editor->getHistory()->getStateCount(), states + 1) << "the framing is still one undo step";
}

// Each texture project the menu adds is a new object with the project's default
// channels, named after the first free number, selected, and one undo step.
TEST_F(MainMenuEditorTest, AddingTextureProjectsNamesSelectsAndRecordsThem)
{
    for (const char* name : {"Texture Project 1", "Texture Project 2"}) {
        const uint32_t states = editor->getHistory()->getStateCount();
        MainMenu::OnAddPaintProject(nullptr, nullptr);
        auto* painter = dynamic_cast<PainterSceneObject*>(find(name));
        ASSERT_NE(painter, nullptr) << name;
        ASSERT_NE(painter->getProject(), nullptr);
        EXPECT_EQ(painter->getProject()->channels.word(), PainterSceneObject::kNewProjectChannels);
        EXPECT_EQ(painter->getProject()->activeChannel, 2);
        EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{painter}));
        editor->forceHistory();
        EXPECT_EQ(editor->getHistory()->getStateCount(), states + 1);
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Add Texture Project");
    }
    LayerProject::setSelectedProject(nullptr);
}

// Texture > Collapse Bake Project is offered only while a bake project, or a texture
// project one is linked to, is selected; it takes the project out of the scene and
// leaves a group of its low meshes, as one undo step.
TEST_F(MainMenuEditorTest, CollapseBakeProjectNeedsASelectedOrLinkedBakeProject)
{
    Menu* texture = nullptr;
    for (const MenuBar::MenuRef& ref : menu->getMenuBar()->getMenus())
        if (std::string(ref.menu->getText()) == "Texture")
            texture = ref.menu.get();
    ASSERT_NE(texture, nullptr);
    int index = -1;
    for (unsigned i = 0; i < texture->getItemCount(); ++i)
        if (texture->getItem(int(i))->caption == "Collapse Bake Project")
            index = int(i);
    ASSERT_GE(index, 0);
    EXPECT_FALSE(texture->selectItem(index, true)) << "no bake project in the scene";

    SceneObject* first = addBakeProjectCommand();
    SceneObject* second = addBakeProjectCommand();
    ASSERT_TRUE(first && second);
    // The outline's row menu of a project offers the same command.
    SceneOutline* outline = editor->getWindow<SceneWindow>("scene")->getOutline();
    SmartReference<ContextMenu> rowMenu(outline->buildRowMenu(first));
    bool offered = false;
    for (unsigned i = 0; i < rowMenu->getItemCount(); ++i)
        offered |= rowMenu->getItem(int(i))->caption == "Collapse Bake Project";
    EXPECT_TRUE(offered);
    const uint64_t firstId = first->id, secondId = second->id;
    MainMenu::OnAddPaintProject(nullptr, nullptr);
    auto* painter = dynamic_cast<PainterSceneObject*>(find("Texture Project 1"));
    ASSERT_NE(painter, nullptr);
    EXPECT_FALSE(texture->selectItem(index, true)) << "the texture project is linked to no bake project";

    static_cast<BakerSceneObject*>(second)->linkedProjectId = painter->id;
    editor->forceHistory();
    EXPECT_TRUE(texture->selectItem(index, true));
    EXPECT_EQ(editor->getScene()->findObjectByID(secondId), nullptr);
    EXPECT_NE(editor->getScene()->findObjectByID(firstId), nullptr) << "neither selected nor linked";
    EXPECT_NE(find("Meshes"), nullptr);
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Collapse Bake Project");
    LayerProject::setSelectedProject(nullptr);
}

// The switch to "Low to Low" drops the bake sources in the same undo step as the mode:
// undo brings both back.
TEST_F(MainMenuEditorTest, UndoingLowToLowRestoresTheBakeSources)
{
    registerBakerSceneObjectTypes();  // the undo state is read back into objects
    auto* project = static_cast<BakerSceneObject*>(addBakeProjectCommand());
    ASSERT_NE(project, nullptr);
    project->addBakeGroup("Rock");
    editor->forceHistory();
    ASSERT_NE(find("High"), nullptr);
    const std::string projectName = project->name;

    project->setGeometryMode(1);
    editor->forceHistory();
    EXPECT_EQ(find("High"), nullptr);

    editor->historyRevert(-1);
    auto* restored = dynamic_cast<BakerSceneObject*>(find(projectName.c_str()));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->geometryMode, 0u);
    EXPECT_NE(find("High"), nullptr);
}

// Once the program's services are in, the layer window's "Add Texture Project" makes a
// project object as the menu does (not an object without a project) and selects it.
TEST_F(MainMenuEditorTest, TheLayerWindowsAddButtonMakesASelectedProject)
{
    LantrixServices::registerEditorServices();
    SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector());
    Button* add = nullptr;
    for (size_t i = 0; i < selector->getElementCount() && !add; ++i)
        add = dynamic_cast<Button*>(selector->getElement(i).get());
    ASSERT_NE(add, nullptr);
    ASSERT_STREQ(add->getText(), "Add Texture Project");
    add->callback(add);
    SceneCommands::reset();
    auto* painter = dynamic_cast<PainterSceneObject*>(find("Texture Project 1"));
    ASSERT_NE(painter, nullptr);
    ASSERT_NE(painter->getProject(), nullptr) << "the object carries a project";
    EXPECT_EQ(painter->getProject()->channels.word(), PainterSceneObject::kNewProjectChannels);
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{painter}));
    LayerProject::setSelectedProject(nullptr);
}

// A paint layer added to the selected project brings the painting tools to the tool bar
// and takes up the brush (the bar had kept the project's tools and dropped the request).
TEST_F(MainMenuEditorTest, APaintLayerAddedToTheProjectBringsThePaintingToolsToTheBar)
{
    LantrixServices::registerEditorServices();
    auto* bar = editor->getWindow<ToolBar>("toolbar");
    ASSERT_NE(bar, nullptr);
    SmartReference<MiniLayerProjectSelector> selector(new MiniLayerProjectSelector());
    Button* add = nullptr;
    for (size_t i = 0; i < selector->getElementCount() && !add; ++i)
        add = dynamic_cast<Button*>(selector->getElement(i).get());
    ASSERT_NE(add, nullptr);
    add->callback(add);
    SceneCommands::reset();
    auto* painter = dynamic_cast<PainterSceneObject*>(find("Texture Project 1"));
    ASSERT_TRUE(painter && painter->getProject());
    // As the project's properties panel does when the selection shows it.
    LayerProject::setSelectedProject(painter->getProject());
    VPTool::RequestPaletteRebuild = true;
    bar->update();
    const uint32_t brush = fourCC("LPNT");
    ASSERT_FALSE(bar->hasToolType(brush)) << "a project without a paint layer offers no brush";

    ASSERT_NE(painter->getProject()->guiAddContentLayer(kEffectTypePaint), nullptr);
    bar->update();
    EXPECT_TRUE(bar->hasToolType(brush));
    const VPTool* active = ToolState::editor().getActiveTool();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->getType(), brush) << "the new paint layer takes up the brush";
    LayerProject::setSelectedProject(nullptr);
}

// A custom symmetry axis follows what it tracks: the selected project's centre, or a
// scene object's world transform; an object that is gone leaves it where it is.
TEST_F(MainMenuEditorTest, ACustomSymmetryAxisFollowsTheProjectOrTheObjectItTracks)
{
    LantrixServices::registerEditorServices();
    BrushSymmetrySettings symmetry;
    symmetry.axisPreset[symmetry.activeSlot()] = BrushSymmetrySettings::AxisCustom;

    LayerProject project;
    project.linkedMeshes.boundsMin = vec3(-1.0f, 0.0f, 2.0f);
    project.linkedMeshes.boundsMax = vec3(3.0f, 4.0f, 6.0f);
    LayerProject::setSelectedProject(&project);
    symmetry.tracking = BrushSymmetrySettings::TrackTextureProject;
    const matrix centre = symmetry.getTrackedTransform();
    EXPECT_EQ(vec3(centre.m[12], centre.m[13], centre.m[14]), vec3(1.0f, 2.0f, 4.0f));
    LayerProject::setSelectedProject(nullptr);
    EXPECT_EQ(symmetry.getTrackedTransform().m[12], 0.0f) << "no project: not tracked";

    auto* crate = static_cast<TransformSceneObject*>(addObject("Crate"));
    crate->setPosition(vec4(5.0f, -2.0f, 7.0f, 1.0f));
    symmetry.tracking = BrushSymmetrySettings::TrackSceneObject;
    symmetry.objectId = crate->id;
    const matrix followed = symmetry.getTrackedTransform();
    const matrix world = crate->getWorldTransform();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(followed.m[i], world.m[i]) << i;
    EXPECT_EQ(followed.m[12], 5.0f);
    symmetry.objectId = crate->id + 1000;
    EXPECT_EQ(symmetry.getTrackedTransform().m[12], 0.0f) << "an object that is gone";
}

// The material surface editor a layer panel placed among its elements; null if none.
static MaterialSurfaceEditor* surfaceEditorIn(AutoWindow& panel)
{
    for (size_t i = 0; i < panel.getElementCount(); ++i)
        if (auto* editor = dynamic_cast<MaterialSurfaceEditor*>(panel.getElement(i).get()))
            return editor;
    return nullptr;
}

// A fill layer's settings are its surface editor with its preview in the tool area, and
// an edit there marks the fill's channels changed (a partial composite redraws only
// channels whose version moved).
TEST_F(MainMenuEditorTest, FillSettingsEditsMarkTheFillsChannelsChanged)
{
    LantrixServices::registerEditorServices();
    LayerProject project;
    project.channels = ChannelBitmask(1u << 2);
    project.getRootLayer()->channels = project.channels;
    Layer* fill = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    ASSERT_TRUE(fill && fill->effect);
    ASSERT_TRUE(LayerEffectWindow::effectPanel);
    SmartReference<AutoWindow> panel(new AutoWindow());
    SmartReference<AutoWindow> tools(new AutoWindow());
    LayerEffectWindow::effectPanel(fill->effect.get(), fill, panel.get(), tools.get(), project.channels);
    MaterialSurfaceEditor* surfaceEditor = surfaceEditorIn(*panel);
    ASSERT_NE(surfaceEditor, nullptr);
    // Its surface preview goes across the top of Layer Settings.
    ASSERT_GE(tools->getElementCount(), 1u);
    EXPECT_EQ(tools->getElement(0).get(), static_cast<Control*>(surfaceEditor->getPreviewBox()));
    const uint64_t before = project.getContentVersion(2);
    surfaceEditor->onChange(surfaceEditor);
    EXPECT_GT(project.getContentVersion(2), before) << "the edit reaches the composite";
    const uint64_t afterEdit = project.getContentVersion(2);
    surfaceEditor->onChannelsChanged(surfaceEditor);
    EXPECT_GT(project.getContentVersion(2), afterEdit);
    panel = nullptr;
}

// The blur and a mask's base colour place their own settings in Layer Settings (they
// had panels the window never reached).
TEST_F(MainMenuEditorTest, LayerSettingsShowsTheBlurAndMaskBaseSettings)
{
    LantrixServices::registerEditorServices();
    LayerProject project;
    project.channels = ChannelBitmask(1u << 2);
    project.getRootLayer()->channels = project.channels;
    Layer* blur = project.addChild(project.getRootLayer(), effectTypeCode("BLUR"), false);
    Layer* masked = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    ASSERT_TRUE(blur && blur->effect && masked);
    ASSERT_NE(project.addChild(masked, kEffectTypePaint, true), nullptr);
    ASSERT_TRUE(masked->maskEffect);
    ASSERT_TRUE(LayerEffectWindow::effectPanel);
    const struct {
        const char* name;
        Layer* layer;
        LayerEffect* effect;
    } cases[] = {{"blur", blur, blur->effect.get()}, {"mask base", masked, masked->maskEffect.get()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<AutoWindow> panel(new AutoWindow());
        SmartReference<AutoWindow> tools(new AutoWindow());
        LayerEffectWindow::effectPanel(c.effect, c.layer, panel.get(), tools.get(), project.channels);
        EXPECT_GT(panel->getElementCount(), 0u);
    }
}

// A decal's settings are its surface editor with a "Decal Alpha" row and the symmetry
// widget, its preview in the tool area; the rows, the widget and the projection's
// sliders write the decal.
TEST_F(MainMenuEditorTest, DecalSettingsEditTheDecal)
{
    LantrixServices::registerEditorServices();
    LayerProject project;
    project.channels = ChannelBitmask((1u << 2) | (1u << 5));
    project.getRootLayer()->channels = project.channels;
    Layer* layer = project.addChild(project.getRootLayer(), effectTypeCode("DECL"), false);
    ASSERT_TRUE(layer && layer->effect);
    auto* decal = dynamic_cast<EffectDecal*>(layer->effect.get());
    ASSERT_NE(decal, nullptr);
    ASSERT_TRUE(LayerEffectWindow::effectPanel);
    SmartReference<AutoWindow> panel(new AutoWindow());
    SmartReference<AutoWindow> tools(new AutoWindow());
    LayerEffectWindow::effectPanel(decal, layer, panel.get(), tools.get(), project.channels);
    MaterialSurfaceEditor* editor = surfaceEditorIn(*panel);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->editorType(), int32_t(MaterialSurfaceEditor::Decal));
    EXPECT_EQ(editor->getSurface(), &decal->surface);
    ASSERT_GE(tools->getElementCount(), 1u);
    EXPECT_EQ(tools->getElement(0).get(), static_cast<Control*>(editor->getPreviewBox()));

    // The alpha row edits the decal's alpha channel and keeps its frames in the decal.
    ASSERT_EQ(editor->getCustomEditors().size(), 1u);
    ChannelEditor* alphaRow = editor->getCustomEditors()[0];
    EXPECT_EQ(alphaRow->getDesc().name, "Decal Alpha");
    EXPECT_EQ(alphaRow->getDesc().fileKey, "ALPHA");
    EXPECT_FALSE(alphaRow->getHasCustomColor());
    EXPECT_FLOAT_EQ(alphaRow->getHistogramMean().x, 1.0f) << "without a mask the row shows everything through";
    uint64_t version = project.getContentVersion(2);
    alphaRow->setContrast(2.5f);
    EXPECT_FLOAT_EQ(decal->alpha.getContrast(), 2.5f);
    EXPECT_GT(project.getContentVersion(2), version) << "an alpha edit reaches the composite";
    alphaRow->setFrameCount(4);
    alphaRow->setCurrentFrame(2);
    alphaRow->setAllMapFrames(true);
    EXPECT_EQ(decal->frameCount, 4);
    EXPECT_EQ(decal->frameIndex, 2);
    EXPECT_TRUE(decal->framesOnAllChannels);
    EXPECT_FLOAT_EQ(decal->alpha.getContrast(), 2.5f) << "the frames leave the channel's own values";
    // Without a mask the row's value is the decal's alpha; its reset lets everything through.
    alphaRow->setTargetColor(vec4(0.4f, 0.4f, 0.4f, 1.0f));
    EXPECT_FLOAT_EQ(decal->getAlphaScale(), 0.4f);
    alphaRow->clearCustomColor();
    EXPECT_FLOAT_EQ(decal->getAlphaScale(), 1.0f);

    // The symmetry widget is the decal's, inside the editor; its edits are brought into
    // range.
    auto* symmetry = dynamic_cast<SymmetryWidget*>(decal->symmetryWidget.get());
    ASSERT_NE(symmetry, nullptr);
    const Control* up = symmetry;
    while (up && up != editor)
        up = up->getParent();
    EXPECT_EQ(up, editor) << "the widget sits in the editor's Symmetry drawer";
    version = project.getContentVersion(2);
    symmetry->mSymmetry.enabled = true;
    symmetry->mSymmetry.type = BrushSymmetrySettings::Radial;
    symmetry->mSymmetry.radialCount = 100000;
    symmetry->mChangeCallback(symmetry);
    EXPECT_TRUE(decal->symmetry.enabled);
    EXPECT_EQ(decal->symmetry.radialCount, BrushSymmetrySettings::kMaxRadialCount);
    EXPECT_GT(project.getContentVersion(2), version);
    // A custom axis adds the frame rows: the drawer holding the widget grows with it.
    const Drawer* drawer = nullptr;
    for (const Control* c = symmetry->getParent(); c && !drawer; c = c->getParent())
        drawer = dynamic_cast<const Drawer*>(c);
    ASSERT_NE(drawer, nullptr);
    const float widgetBefore = symmetry->getBounds().getHeight();
    ASSERT_GE(symmetry->mAxisList->selectItemByID(uint64_t(BrushSymmetrySettings::AxisCustom), true), 0);
    EXPECT_EQ(decal->symmetry.axisPreset[decal->symmetry.activeSlot()], BrushSymmetrySettings::AxisCustom);
    ASSERT_GT(symmetry->getBounds().getHeight(), widgetBefore);
    EXPECT_GE(drawer->getBounds().getHeight(), symmetry->getBounds().getHeight()) << "the drawer made room";

    // Holding the depth sliders tells the decal tool to show those planes.
    ProjectorDrawer* projection = editor->getProjectorDrawer();
    ASSERT_NE(projection, nullptr);
    const struct {
        const char* name;
        Slider* slider;
        bool* grabbed;
    } sliders[] = {{"depth", projection->depthSlider, &decal->depthSliderGrabbed},
                   {"falloff", projection->falloffSlider, &decal->depthFalloffSliderGrabbed}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(s.slider, nullptr);
        s.slider->pressCallback(s.slider);
        EXPECT_TRUE(*s.grabbed);
        s.slider->releaseCallback(s.slider);
        EXPECT_FALSE(*s.grabbed);
    }

    // The channel selection becomes the layer's channels.
    decal->panelChannels = ChannelBitmask(1u << 5);
    editor->onChannelsChanged(editor);
    EXPECT_EQ(decal->channelMask.word(), 1u << 5);
    panel = nullptr;
    tools = nullptr;
}

// A brush preset loaded onto a decal selects the decal's texture project in the scene
// outline, in place of what was selected.
TEST_F(MainMenuEditorTest, ADecalPresetSelectsItsProjectInTheOutline)
{
    LantrixServices::registerEditorServices();
    MainMenu::OnAddPaintProject(nullptr, nullptr);
    auto* painter = dynamic_cast<PainterSceneObject*>(find("Texture Project 1"));
    ASSERT_TRUE(painter && painter->getProject());
    LayerProject* project = painter->getProject();
    Layer* layer = project->addChild(project->getRootLayer(), effectTypeCode("DECL"), false);
    ASSERT_TRUE(layer && layer->effect);
    auto* decal = dynamic_cast<EffectDecal*>(layer->effect.get());
    ASSERT_NE(decal, nullptr);
    SceneObject* crate = addObject("Crate");
    editor->selectObject(crate, false);
    ASSERT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{crate}));
    const std::string preset = file("plain_preset.json");
    std::ofstream(preset) << "{\"Brush\": {\"size\": 3}}";
    ASSERT_TRUE(decal->loadFromBrush(preset));
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{painter}));
    LayerProject::setSelectedProject(nullptr);
}

// Inside a mask stack the decal's editor offers the Mask channel alone.
TEST_F(MainMenuEditorTest, AMaskDecalsSettingsShowTheMaskAlone)
{
    LantrixServices::registerEditorServices();
    LayerProject project;
    project.channels = ChannelBitmask((1u << 2) | (1u << 5));
    project.getRootLayer()->channels = project.channels;
    Layer* masked = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    ASSERT_TRUE(masked);
    Layer* layer = project.addChild(masked, effectTypeCode("DECL"), true);
    ASSERT_TRUE(layer && layer->effect);
    auto* decal = dynamic_cast<EffectDecal*>(layer->effect.get());
    ASSERT_NE(decal, nullptr);
    ASSERT_TRUE(decal->isMaskDescendant());
    SmartReference<AutoWindow> panel(new AutoWindow());
    SmartReference<AutoWindow> tools(new AutoWindow());
    LayerEffectWindow::effectPanel(decal, layer, panel.get(), tools.get(), project.channels);
    MaterialSurfaceEditor* editor = surfaceEditorIn(*panel);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->shownChannels().word(), 1u);
    panel = nullptr;
}

// The paint tools' settings windows and the stroke profiles' editor are the real
// windows, not stand-ins.
TEST_F(MainMenuEditorTest, TheFillGradientAndProfileEditorsAreTheRealWindows)
{
    LantrixServices::registerEditorServices();
    EXPECT_NE(dynamic_cast<FillEditor*>(EditorWindows::create(FillEditor::kWindowId, *editor).get()), nullptr);
    EXPECT_NE(dynamic_cast<GradientEditor*>(EditorWindows::create(GradientEditor::kWindowId, *editor).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<BezierWindow*>(EditorWindows::create(BezierWindow::windowID, *editor).get()), nullptr);
}

// Quitting writes the active workspace back to its file.
TEST_F(MainMenuEditorTest, QuittingSavesTheActiveWorkspace)
{
    qorv::test::RecordingServices services;
    ASSERT_TRUE(editor->loadWorkspace("Classic"));
    const std::string path = Workspace::makePath("Classic");
    std::ofstream(path, std::ios::trunc).flush();
    ASSERT_TRUE(std::ifstream(path).peek() == std::ifstream::traits_type::eof());
    press({Input::Ctrl, Input::Q});
    EXPECT_EQ(services.exitStatus, 0);
    Workspace saved;
    EXPECT_TRUE(saved.loadFromFile("Classic")) << "the quit wrote the workspace back";
}

// Hide/Show on a mixed selection hides both, then shows both; Show All unhides the
// whole tree; Lock Selection flips each object on its own state.
TEST_F(MainMenuEditorTest, HideShowAndLockActOnTheSelection)
{
    SceneObject* crate = addObject("Crate");
    SceneObject* barrel = addObject("Barrel");
    barrel->setHidden(true, true);
    editor->selectObject(crate, false);
    editor->selectObject(barrel, true);
    ASSERT_EQ(editor->getSelectedObjects().size(), 2u);

    const struct {
        bool hidden;
        const char* step;
    } steps[] = {{true, "Hide Selection"}, {false, "Show Selection"}};
    for (const auto& step : steps) {
        MainMenu::onHideShowSelection(nullptr, nullptr);
        EXPECT_EQ(crate->hidden, step.hidden) << step.step;
        EXPECT_EQ(barrel->hidden, step.hidden) << step.step;
        editor->forceHistory();
        EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), step.step);
    }

    crate->setHidden(true, true);
    barrel->setHidden(true, true);
    MainMenu::onShowAll(nullptr, nullptr);
    EXPECT_FALSE(crate->hidden);
    EXPECT_FALSE(barrel->hidden);

    crate->flags |= SceneObject::FlagLocked;
    MainMenu::onLockUnlockIt(nullptr, nullptr);
    EXPECT_EQ(crate->flags & SceneObject::FlagLocked, 0u);
    EXPECT_NE(barrel->flags & SceneObject::FlagLocked, 0u);

    MainMenu::onDeselect(nullptr, nullptr);
    EXPECT_TRUE(editor->getSelectedObjects().empty());
}

// New Scene on an untitled scene with changes: the prompt says Yes, Save As asks where;
// a cancelled panel stops New so the changes stay, a chosen file saves them first.
TEST_F(MainMenuEditorTest, NewSceneKeepsUnsavedChangesWhenSaveAsIsCancelled)
{
    Preferences::Global.unsavedChangesPrompts = true;
    addObject("Kept");
    ASSERT_GT(editor->getChangeCount(), 0);
    MainMenu::onFileNew(nullptr, menu.get());
    EXPECT_EQ(sPanelsShown, (std::vector{FileSystem::PanelRequest::Kind::Save}));
    EXPECT_NE(find("Kept"), nullptr) << "cancelled: the scene stays";

    const std::string saved = file("kept.lqscene");
    sPanelAnswers = {saved};
    MainMenu::onFileNew(nullptr, menu.get());
    EXPECT_TRUE(FileSystem::fileExists(saved.c_str()));
    EXPECT_EQ(find("Kept"), nullptr) << "saved, then a new scene";
}

// Lights, fog and shadow catchers in an empty scene: the first free names, the defaults that
// need no extent, their own undo steps, and selected.
TEST_F(MainMenuEditorTest, AddingLightsFogAndShadowCatchersNamesAndSelectsThem)
{
    // Without a camera or an extent a light keeps its own brightness.
    MainMenu::addLight(1);
    auto* light = dynamic_cast<LightSceneObject*>(find("Light 1"));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getLight().type, uint32_t(Light::Spot));
    EXPECT_FLOAT_EQ(light->getLight().brightness, Light().brightness);
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{light}));
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Add Light");

    MainMenu::onAddFog(nullptr, nullptr);
    auto* fog = dynamic_cast<FogSceneObject*>(find("Fog 1"));
    ASSERT_NE(fog, nullptr);
    EXPECT_FLOAT_EQ(fog->getFog().density, Fog().density);
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{fog}));
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Add Fog");

    MainMenu::onAddShadowCatcher(nullptr, nullptr);
    SceneObject* catcher = find("Shadow Catcher 1");
    ASSERT_NE(catcher, nullptr);
    EXPECT_NE(find("Shadow Plane"), nullptr);
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{catcher}));
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Add Shadow Catcher");
    MainMenu::onAddFog(nullptr, nullptr);
    EXPECT_NE(find("Fog 2"), nullptr);

}

// A workspace entry fired by its own command (no entry highlighted, as with a hotkey)
// saves the active workspace and queues the chosen one; reset builds a new bar with the
// same submenus, the recent list and the plug-in menu handed over again.
TEST_F(MainMenuEditorTest, WorkspaceEntriesQueueTheirOwnWorkspaceAndResetRebuilds)
{
    for (const char* name : {"Painting", "Modeling"})
        std::ofstream(Workspace::getFolder() + "/" + name + ".json") << "{}";
    menu->refreshWorkspaceMenu();
    Menu* workspaces = menu->getWorkspaceMenu();
    ASSERT_NE(workspaces, nullptr);
    const Menu::MenuItem* painting = workspaces->getItem(1);
    ASSERT_NE(painting, nullptr);
    ASSERT_EQ(painting->caption, "Painting");
    ASSERT_EQ(workspaces->getHighlightedItem(), -1);
    painting->callback(workspaces);
    EXPECT_EQ(editor->getQueuedWorkspaceOperation(), Editor::WorkspaceLoad);
    EXPECT_EQ(editor->getQueuedWorkspaceName(), "Painting");

    menu->addRecentlyUsed(file("kept.lqscene"));
    menu->setBounds(GUIRect(0, 0, 640, 24));
    const MenuBar* before = menu->getMenuBar();
    menu->reset();
    EXPECT_NE(menu->getMenuBar(), before);
    EXPECT_EQ(menu->getBounds().getWidth(), 640.0f);
    EXPECT_EQ(menu->getRecentFiles().paths, (std::vector<std::string>{file("kept.lqscene")}));
    ASSERT_NE(menu->getWorkspaceMenu(), nullptr);
    EXPECT_EQ(menu->getWorkspaceMenu()->getItem(1)->caption, "Painting");
    EXPECT_EQ(PluginSystem::getMain().getMenu(), menu->getPluginsMenu());
    EXPECT_EQ(menu->getChildren().size(), 1u);
}

// Set Template Scene writes the template and makes new scenes use it; Clear deletes it
// and sends start and new-scene preferences that named it back to an empty scene.
TEST_F(MainMenuEditorTest, TemplateSceneIsSetAndCleared)
{
    const std::string path = Preferences::getTemplateScenePath();
    ASSERT_FALSE(path.empty());
    Preferences::Global.newScenePref = 0;
    addObject("Template Crate");
    MainMenu::onSaveSceneTemplate(nullptr, nullptr);
    EXPECT_TRUE(FileSystem::fileExists(path.c_str()));
    EXPECT_EQ(Preferences::Global.newScenePref, 1);

    // New Scene now starts from the template, as a copy with no path of its own.
    Preferences::Global.unsavedChangesPrompts = false;
    editor->newScene(true);
    ASSERT_EQ(find("Template Crate"), nullptr);
    MainMenu::onFileNew(nullptr, menu.get());
    EXPECT_NE(find("Template Crate"), nullptr);
    EXPECT_TRUE(editor->getScene()->getPath().empty());

    Preferences::Global.sceneStartPref = 2;
    MainMenu::onClearSceneTemplate(nullptr, nullptr);
    EXPECT_FALSE(FileSystem::fileExists(path.c_str()));
    EXPECT_EQ(Preferences::Global.sceneStartPref, 0);
    EXPECT_EQ(Preferences::Global.newScenePref, 0);
    Preferences::Global.unsavedChangesPrompts = true;
}

// A new camera takes the first free number: beside Camera 1 and Camera 3 it is Camera 2.
TEST_F(MainMenuEditorTest, AddedCameraTakesTheFirstFreeNumber)
{
    for (const char* name : {"Camera 1", "Camera 3"})
        addObject(name);
    MainMenu::onAddCamera(nullptr, nullptr);
    EXPECT_NE(dynamic_cast<CameraSceneObject*>(find("Camera 2")), nullptr);
    editor->forceHistory();
    EXPECT_EQ(editor->getHistory()->getCurrentStateLabel(), "Add Camera");
    MainMenu::onAddCamera(nullptr, nullptr);
    EXPECT_NE(dynamic_cast<CameraSceneObject*>(find("Camera 4")), nullptr);
}

// A turntable takes the selected mesh and a loose object, but not the mesh's selected
// sub-mesh nor a selected child of the selected mesh: those come along with it.
TEST_F(MainMenuEditorTest, TurntableTakesTheTopmostSelectedObjects)
{
    SceneObject* mesh = addObject("Mesh");
    SceneObject* loose = addObject("Loose");
    SmartReference<SceneObject> sub(new GroupSceneObject(editor->getScene()));
    sub->name = "Sub";
    sub->flags |= SceneObject::FlagSubMesh;
    mesh->addChild(sub.get(), true);
    SmartReference<SceneObject> child(new GroupSceneObject(editor->getScene()));
    child->name = "Child";
    mesh->addChild(child.get(), true);
    for (SceneObject* object : {mesh, sub.get(), child.get(), loose})
        editor->selectObject(object, true);
    ASSERT_EQ(editor->getSelectedObjects().size(), 4u);

    MainMenu::onAddTurnTable(nullptr, nullptr);
    SceneObject* turntable = find("Turntable 1");
    ASSERT_NE(turntable, nullptr);
    EXPECT_EQ(mesh->parent, turntable);
    EXPECT_EQ(loose->parent, turntable);
    EXPECT_EQ(sub->parent, mesh);
    EXPECT_EQ(child->parent, mesh);
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{turntable}));
}

// ---- The Material menu and the scene's library asset ----

// The editor with the material window the program makes.
class MainMenuMaterialTest : public MainMenuEditorTest {
protected:
    void beforeEditor() override
    {
        MaterialWindows::installHooks();
        MainMenuEditorTest::beforeEditor();
    }
    void afterEditor() override
    {
        MainMenuEditorTest::afterEditor();
        MaterialWindows::removeHooks();
    }
};

// New Material numbers its names and selects each; Duplicate copies the selection under
// "<name> (1)"; Apply to Selection reaches the sub-meshes below a selected object;
// Clear Unused then keeps only what is used and
// drops a removed material from the palette.
TEST_F(MainMenuMaterialTest, MaterialMenuMakesDuplicatesAppliesAndClearsMaterials)
{
    auto* window = editor->getWindow<MaterialWindow>("material");
    ASSERT_NE(window, nullptr);
    MaterialPalette& palette = window->getMaterialPalette();
    MaterialSet& materials = editor->getScene()->materials;
    MainMenuMaterial::onNewMaterial(nullptr, nullptr);
    MainMenuMaterial::onNewMaterial(nullptr, nullptr);
    ASSERT_NE(materials.get("NewMat01"), nullptr);
    ASSERT_NE(materials.get("NewMat02"), nullptr);
    EXPECT_EQ(palette.getSelected(), materials.get("NewMat02"));
    MainMenuMaterial::onDuplicateMaterial(nullptr, nullptr);
    ASSERT_NE(materials.get("NewMat02 (1)"), nullptr);
    EXPECT_EQ(palette.getSelected(), materials.get("NewMat02 (1)"));
    // A new material joins the group of the palette's selection, opened to show it.
    SmartReference<MaterialGroup> group(new MaterialGroup("Kept"));
    group->collapsed = true;
    editor->getScene()->materialGroups.push_back(group);
    materials.get("NewMat01")->setGroup(group.get());
    palette.rebuildList(false);
    palette.selectByName("NewMat01", nullptr);
    MainMenuMaterial::onNewMaterial(nullptr, nullptr);
    ASSERT_NE(materials.get("NewMat03"), nullptr);
    EXPECT_EQ(materials.get("NewMat03")->getGroup(), group.get());
    EXPECT_FALSE(group->collapsed);
    EXPECT_EQ(palette.getSelected(), materials.get("NewMat03"));
    palette.selectByName("NewMat02 (1)", nullptr);

    SceneObject* mesh = addObject("Mesh");
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(editor->getScene()));
    sub->name = "Sub";
    mesh->addChild(sub.get(), true);
    editor->selectObject(mesh, false);
    MainMenuMaterial::onApplyMaterial(nullptr, nullptr);
    EXPECT_EQ(sub->getMaterial(), materials.get("NewMat02 (1)"));
    EXPECT_EQ(MainMenuMaterial::applyToSelection(materials.get("NewMat02")), 1u);
    EXPECT_EQ(sub->getMaterial(), materials.get("NewMat02"));
    editor->selectObject(nullptr, false);
    EXPECT_EQ(MainMenuMaterial::applyToSelection(materials.get("NewMat01")), 0u) << "nothing selected";

    MainMenuMaterial::onDeleteUnused(nullptr, nullptr);
    EXPECT_EQ(materials.get("NewMat01"), nullptr);
    EXPECT_EQ(materials.get("NewMat02 (1)"), nullptr);
    EXPECT_NE(materials.get("NewMat02"), nullptr) << "the sub-mesh uses it";
    EXPECT_EQ(palette.getSelected(), nullptr) << "the removed selection is let go";
}

// Once the program's services are in, a library material dropped on a mesh joins the
// scene under its asset's name (once: a second drop takes the scene's own) and goes onto
// the selection; a file that is no material changes nothing.
TEST_F(MainMenuMaterialTest, ALibraryMaterialDropJoinsTheSceneOnceAndGoesOntoTheSelection)
{
    LantrixServices::registerEditorServices();
    MaterialSet& materials = editor->getScene()->materials;
    const std::string oak = user + "/library/Oak/contents/Oak.lqmat";
    const std::string broken = user + "/library/Broken/contents/Broken.lqmat";
    std::filesystem::create_directories(user + "/library/Oak/contents");
    std::filesystem::create_directories(user + "/library/Broken/contents");
    std::ofstream(oak) << MaterialSet::getDefaultMaterial();
    std::ofstream(broken) << "no material";

    SceneObject* mesh = addObject("Mesh");
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(editor->getScene()));
    sub->name = "Sub";
    mesh->addChild(sub.get(), true);
    editor->selectObject(mesh, false);
    SceneCommands::applyLibraryMaterial(oak, "Oak");
    ASSERT_NE(materials.get("Oak"), nullptr);
    EXPECT_EQ(sub->getMaterial(), materials.get("Oak"));
    const size_t count = materials.size();
    SceneCommands::applyLibraryMaterial(oak, "Oak");
    EXPECT_EQ(materials.size(), count);
    SceneCommands::applyLibraryMaterial(broken, "Broken");
    EXPECT_EQ(materials.get("Broken"), nullptr);
    EXPECT_EQ(sub->getMaterial(), materials.get("Oak"));
    SceneCommands::reset();
}

// Export writes the selected material where the panel says; Import reads files back
// under their own names, numbered when taken, and skips (logged) a file that is no
// material; Set Template Material makes new materials start from the selection, Clear
// goes back to the built-in default; without a selection nothing is written.
TEST_F(MainMenuMaterialTest, MaterialFilesAndTheTemplateMaterial)
{
    auto* window = editor->getWindow<MaterialWindow>("material");
    ASSERT_NE(window, nullptr);
    MaterialSet& materials = editor->getScene()->materials;
    const std::string templatePath = MaterialSet::getTemplateMaterialPath();
    ASSERT_FALSE(templatePath.empty());

    MainMenuMaterial::onExportMaterial(nullptr, nullptr);  // nothing selected: no panel
    EXPECT_TRUE(sPanelsShown.empty());
    MainMenuMaterial::onSaveTemplate(nullptr, nullptr);
    EXPECT_FALSE(FileSystem::fileExists(templatePath.c_str()));

    MainMenuMaterial::onNewMaterial(nullptr, nullptr);
    ASSERT_NE(window->getMaterialPalette().getSelected(), nullptr);
    const std::string exported = user + "/Brushed Steel.lqmat";
    sPanelAnswers = {exported};
    MainMenuMaterial::onExportMaterial(nullptr, nullptr);
    ASSERT_TRUE(FileSystem::fileExists(exported.c_str()));
    const std::string broken = user + "/broken.lqmat";
    std::ofstream(broken) << "\x01\x02 not a material";

    sPanelAnswers = {exported};
    MainMenuMaterial::onImportMaterial(nullptr, nullptr);
    sPanelAnswers = {exported};
    MainMenuMaterial::onImportMaterial(nullptr, nullptr);
    EXPECT_NE(materials.get("Brushed Steel"), nullptr);
    EXPECT_NE(materials.get("Brushed Steel2"), nullptr);
    EXPECT_EQ(window->getMaterialPalette().getSelected(), materials.get("Brushed Steel2"));
    const size_t before = materials.size();
    sPanelAnswers = {broken};
    MainMenuMaterial::onImportMaterial(nullptr, nullptr);
    EXPECT_EQ(materials.size(), before);
    EXPECT_EQ(materials.get("broken"), nullptr);

    // The template: the selected material's text becomes what new ones start from.
    Material* chosen = materials.get("Brushed Steel");
    window->getMaterialPalette().select(chosen);
    MainMenuMaterial::onSaveTemplate(nullptr, nullptr);
    ASSERT_TRUE(FileSystem::fileExists(templatePath.c_str()));
    std::ifstream stored(templatePath, std::ios::binary);
    const std::string storedText((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    EXPECT_EQ(MaterialSet::getTemplateMaterial(), storedText) << "new materials start from the written template";
    EXPECT_NE(storedText, std::string(MaterialSet::getDefaultMaterial()));
    MainMenuMaterial::onNewMaterial(nullptr, nullptr);
    EXPECT_NE(window->getMaterialPalette().getSelected(), chosen);
    MainMenuMaterial::onClearTemplate(nullptr, nullptr);
    EXPECT_FALSE(FileSystem::fileExists(templatePath.c_str()));
    EXPECT_EQ(MaterialSet::getTemplateMaterial(), std::string(MaterialSet::getDefaultMaterial()));
}

// Save Scene to Library offers the scene under its file's name ("Scene" untitled); the
// asset's copy is written into the asset folder while the scene keeps its own path, and
// a write that fails answers false.
TEST_F(MainMenuEditorTest, SaveSceneToLibraryWritesADetachedCopy)
{
    EXPECT_EQ(MainMenu::libraryAssetNameOf(""), "Scene");
    EXPECT_EQ(MainMenu::libraryAssetNameOf("/tmp/rooms/Living Room.lqscene"), "Living Room");
    static std::string sOffered;
    static LibraryHelper::Serialize sSerialize;
    static LibraryHelper::Thumbnail sThumbnail;
    LibraryHelper::openCreateWindow = [](Library::AssetType type, const std::string& name,
                                         const LibraryHelper::Serialize& serialize,
                                         const LibraryHelper::Thumbnail& thumbnail, AutoWindow*) {
        EXPECT_EQ(type, Library::AssetType::Scene);
        sOffered = name;
        sSerialize = serialize;
        sThumbnail = thumbnail;
        return true;
    };
    addObject("Library Crate");
    const std::string own = user + "/Attic.lqscene";
    ASSERT_TRUE(editor->writeScene(own.c_str(), Editor::WriteOwnPath, false));
    EXPECT_TRUE(MainMenu::onFileExportLibrary(nullptr, nullptr));
    LibraryHelper::openCreateWindow = nullptr;
    EXPECT_EQ(sOffered, "Attic");
    ASSERT_TRUE(sSerialize && sThumbnail);

    const std::string folder = user + "/asset/";
    FileSystem::createFolder(folder.c_str());
    std::vector<std::string> files;
    EXPECT_TRUE(sSerialize(folder, "Attic Copy", files));
    std::ifstream copy(folder + "Attic Copy.lqscene", std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("Library Crate"), std::string::npos);
    EXPECT_EQ(editor->getScene()->getPath(), own) << "the scene keeps its own file";
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(sSerialize(user + "/no such folder/", "Attic", files));

    // The preview borrows the image output and gives it back as it was.
    RenderSceneObject* render = editor->getScene()->render;
    ASSERT_NE(render, nullptr);
    render->imageOutput.width = 1234;
    render->imageOutput.samples = 77;
    sThumbnail(64, 48);
    EXPECT_EQ(render->imageOutput.width, 1234u);
    EXPECT_EQ(render->imageOutput.samples, 77u);
    sSerialize = nullptr;
    sThumbnail = nullptr;
}

}  // namespace
}  // namespace qorv
