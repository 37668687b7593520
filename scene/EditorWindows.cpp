// The editor's window registry, its viewport lookups and editor-wide input; the
// window factories and stand-ins; and the editor's calls into the frame layer.
#include "scene/EditorWindows.h"

#include "anim/AnimatedPropertyEditor.h"
#include "app/Preferences.h"
#include "core/Log.h"
#include "gui/GUI.h"
#include "gui/curves/CurveWindow.h"
#include "gui/SavePresetWindow.h"
#include "gui/UIFrame.h"
#include "scene/AboutWindow.h"
#include "scene/Editor.h"
#include "scene/EditorViewports.h"
#include "scene/HistoryWindow.h"
#include "scene/RenderSceneObject.h"
#include "scene/RenderSceneObjectWindow.h"
#include "scene/Scene.h"
#include "scene/SceneWindow.h"
#include "scene/StatusBar.h"
#include "scene/ToolBar.h"
#include "scene/ToolSettingsWindow.h"

#include <algorithm>
#include <map>

namespace qorv {

namespace {

// What a stand-in's tab and floating frame show: the title its real window will have,
// never the raw id.
struct StandInTitle {
    const char* id;
    const char* title;
};
constexpr StandInTitle kStandInTitles[] = {
    {"newlayersview", "Layers"}, {"rendersettings", "Render"}, {"timeline", "Timeline"},
    {"animprops", "Keyframes"}, {"bakepainter", "Bake Painter"}, {"colorpicker", "Color Picker"},
    {"grayscalepicker", "Grayscale Picker"}, {"colorsampleroverlay", "Color Sampler"},
    {"componentviewsettings", "Component View Settings"}, {"texturepreview", "Texture Preview"},
    {"textureoptions", "Texture Options"}, {"paintlayerconversion", "Paint Layer Conversion"},
    {"performance", "Performance"}, {"history", "History"}, {"bakermapsettings", "Baker Map Settings"},
    {"bakerconfig", "Baker Configuration"}, {"curve", "Curve Editor"}, {"exporterwindow", "Export"},
    {"layereffect", "Layer Settings"}, {"syncpoint", "Sync Point"}, {"userkeys_editor", "Hotkeys"},
    {"brusheditor", "Brush Editor"}, {"clonestampeditor", "Clone Stamp Editor"}, {"smudgeeditor", "Smudge Editor"},
    {"filleditor", "Fill Editor"}, {"gradienteditor", "Gradient Editor"}, {"paintmapoptions", "Paint Map Options"},
    {"savepreset", "Save Preset"}, {"toolsettings", "Tool Settings"}, {"resourcelocator", "Resource Locator"},
    {"bezierwindow", "Profile Editor"}, {"workspacebar", "Workspaces"}, {"statusbar", "Status"},
    {"toolbar", "Tools"}, {"material", "Materials"}, {"scene", "Scene"}, {"console", "Console"},
    {"preferences", "Preferences"}, {"mainmenu", "Menu"}, {"update", "Update"}, {"about", "About"},
    {"library", "Library"}, {"shaderdbg", "Shader Debugger"}, {"hybridvram", "Ray Tracing VRAM"}};

}  // namespace

std::string StandInWindow::titleFor(const std::string& id)
{
    for (const StandInTitle& t : kStandInTitles)
        if (id == t.id)
            return t.title;
    // An id of no known window: its words, the first one capitalised.
    std::string title = id;
    for (char& c : title)
        if (c == '_')
            c = ' ';
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = char(title[0] - 'a' + 'A');
    return title;
}

StandInWindow::StandInWindow(const std::string& id, Kind kind) : mKind(kind)
{
    setId(id);
    setText(kind == ViewportContainer ? "Viewport" : titleFor(kind == Library ? "library" : id).c_str());
    // Torn off its stack it floats at its default size: room for a panel, not a strip
    // the height of its tab.
    setDefaultWidth(kDefaultWidth);
    setDefaultHeight(kDefaultHeight);
}

namespace EditorWindows {

namespace {

// Windows of the toolkit itself; the other subsystems register theirs.
SmartReference<Window> makeSavePreset(Editor&) { return SmartReference<Window>(new SavePresetWindow(true)); }
SmartReference<Window> makeHistory(Editor&) { return SmartReference<Window>(new HistoryWindow()); }
SmartReference<Window> makeScene(Editor&) { return SmartReference<Window>(new SceneWindow()); }
SmartReference<Window> makeCurve(Editor&) { return SmartReference<Window>(new CurveWindow()); }
// Stand-ins of the tool bar and the animated-property window that the scene outline
// drives until their subsystems register the real ones.
SmartReference<Window> makeToolBar(Editor&) { return SmartReference<Window>(new ToolBar()); }
SmartReference<Window> makeAnimProps(Editor&) { return SmartReference<Window>(new AnimatedPropertyEditor()); }
SmartReference<Window> makeToolSettings(Editor&) { return SmartReference<Window>(new ToolSettingsWindow()); }
SmartReference<Window> makeStatusBar(Editor&) { return SmartReference<Window>(new StatusBar()); }
SmartReference<Window> makeRenderSettings(Editor& editor)
{
    SmartReference<RenderSettingsWindow> window(new RenderSettingsWindow());
    window->setRenderSceneObject(editor.getScene() ? editor.getScene()->render : nullptr);
    return SmartReference<Window>(window.get());
}

std::map<std::string, Factory>& windowFactories()
{
    static std::map<std::string, Factory> map{
        {"savepreset", &makeSavePreset}, {"history", &makeHistory}, {"scene", &makeScene},
        {"curve", &makeCurve}, {"toolbar", &makeToolBar}, {"animprops", &makeAnimProps},
        {"toolsettings", &makeToolSettings}, {"statusbar", &makeStatusBar}, {"rendersettings", &makeRenderSettings}};
    return map;
}

}  // namespace

void setFactory(const std::string& id, Factory factory) { windowFactories()[id] = factory; }

SmartReference<Window> create(const std::string& id, Editor& editor)
{
    const auto it = windowFactories().find(id);
    if (it != windowFactories().end() && it->second)
        if (SmartReference<Window> window = it->second(editor))
            return window;
    return SmartReference<Window>(new StandInWindow(id, StandInWindow::Plain));
}

void placeBars(Editor& editor)
{
    UIFrame* main = UIFrame::getMainFrame();
    GUIRoot* root = main ? main->getRoot() : nullptr;
    if (!root)
        return;
    if (Window* bar = editor.getWindow("workspacebar"))
        root->addTopBar(SmartReference<Window>(bar), true);
    if (Window* bar = editor.getWindow("toolbar"))
        root->addTopBar(SmartReference<Window>(bar), false);
    if (Window* bar = editor.getWindow("statusbar"))
        root->addBottomBar(SmartReference<Window>(bar));
}

namespace {
UpdateWindowFactory sUpdateWindowFactory = nullptr;
UpdateWindowPoll sUpdateWindowPoll = nullptr;
}  // namespace

void setUpdateWindowHooks(UpdateWindowFactory factory, UpdateWindowPoll poll)
{
    sUpdateWindowFactory = factory;
    sUpdateWindowPoll = poll;
}

SmartReference<Window> createUpdateWindow()
{
    if (sUpdateWindowFactory)
        if (SmartReference<Window> window = sUpdateWindowFactory())
            return window;
    // Without the network services the check ends at once and nothing leaves the machine.
    Log::info("update check: not available in this build");
    return SmartReference<Window>(new StandInWindow("update", StandInWindow::Update));
}

bool updateCheckFinished(Window* window)
{
    if (sUpdateWindowPoll && window && !dynamic_cast<StandInWindow*>(window))
        return sUpdateWindowPoll(window);
    return true;
}

SmartReference<Window> createAboutWindow() { return SmartReference<Window>(new AboutWindow()); }

SmartReference<Window> createLibraryWindow()
{
    // The browser comes from the library's interface layer, registered as "library".
    const auto it = windowFactories().find("library");
    if (it != windowFactories().end() && it->second && Editor::Main)
        if (SmartReference<Window> window = it->second(*Editor::Main))
            return window;
    return SmartReference<Window>(new StandInWindow("library", StandInWindow::Library));
}

namespace {
LibraryWindowSave sLibraryWindowSave = nullptr;
LibraryWindowLoad sLibraryWindowLoad = nullptr;
}  // namespace

void setLibraryWindowStateHooks(LibraryWindowSave save, LibraryWindowLoad load)
{
    sLibraryWindowSave = save;
    sLibraryWindowLoad = load;
}

LibraryWindowSave libraryWindowSaveHook() { return sLibraryWindowSave; }

LibraryWindowLoad libraryWindowLoadHook() { return sLibraryWindowLoad; }

SmartReference<Window> createViewportContainer(const std::string& id)
{
    if (EditorViewports::hooks().createContainer)
        return EditorViewports::hooks().createContainer(id);
    return SmartReference<Window>(new StandInWindow(id, StandInWindow::ViewportContainer));
}

// ---- Frame layer ----
// The frame list answers which frame holds a window and floats windows no frame holds.

UIFrame* getFrame(const std::string& id) { return UIFrame::getFrame(id); }

void openInOwnFrame(Window* window)
{
    if (window)
        UIFrame::showWindow(SmartReference<Window>(window));
}

void showWindow(Window* window)
{
    if (window)
        UIFrame::showWindow(SmartReference<Window>(window));
}

void showModalWindow(Window* window)
{
    if (window)
        UIFrame::showModalWindow(SmartReference<Window>(window));
}

void showOverlayWindow(Window* window)
{
    if (window)
        UIFrame::showOverlayWindow(SmartReference<Window>(window));
}

void hideWindow(const std::string& id) { UIFrame::hideWindow(id); }

bool frameIsVisible(const std::string& id) { return UIFrame::isWindowVisible(id); }

void toggleWindow(Window* window)
{
    if (window)
        UIFrame::toggleWindow(SmartReference<Window>(window));
}

void destroyFrame(const std::string& id)
{
    UIFrame* frame = UIFrame::getFrame(id);
    if (!frame)
        return;
    // The main frame outlives its windows: the window is hidden in its dock instead, so
    // that destroying one tool window never ends the program's frame.
    if (frame == UIFrame::getMainFrame()) {
        UIFrame::hideWindow(id);
        return;
    }
    UIFrame::destroy(frame);
}

void repositionRelative(const std::string& id, Control& control, float x, float y)
{
    UIFrame* frame = getFrame(id);
    if (!frame || frame == UIFrame::getMainFrame())
        return;
    // The frame's lower-left corner at the control's upper-left corner moved by (x, y)
    // points (y up); where the frame would cross the virtual screen's right or top edge
    // it is moved back to end there, so it never opens off the screen.
    const GUIRect bounds = control.getWorldBounds();
    const float px = bounds.getX0() + x, py = bounds.getY1() + y;
    UIFrame* owner = control.getFrame();
    int32_t fx = int32_t(px) + (owner ? owner->getViewPosX() : 0);
    int32_t fy = int32_t(py) + (owner ? owner->getViewPosY() : 0);
    int32_t screenWidth = 0, screenHeight = 0;
    frame->getVirtualScreenDimensions(screenWidth, screenHeight);
    if (screenWidth > 0)
        fx = std::max(0, std::min(fx, screenWidth - frame->getViewWidth()));
    if (screenHeight > 0)
        fy = std::max(0, std::min(fy, screenHeight - frame->getViewHeight()));
    frame->setPlacement(fx, fy, frame->getViewWidth(), frame->getViewHeight(), false);
}

void setOtherFramesEnabled(const std::string& id, bool enabled)
{
    UIFrame* keep = getFrame(id);
    for (UIFrame* frame : UIFrame::getFrames())
        if (frame != keep) {
            frame->setEnabled(enabled);
            if (frame->getRoot())
                frame->getRoot()->setEnabled(enabled);
        }
}

void resetUI() { UIFrame::resetUI(); }

}  // namespace EditorWindows

// ---- Registry ----

void Editor::registerWindow(const std::string& id, const SmartReference<Window>& window)
{
    if (!window)
        return;
    mWindows.emplace(id, window);
    window->setId(id);
}

void Editor::unregisterWindow(const std::string& id) { mWindows.erase(id); }

Window* Editor::getWindow(const std::string& id) const
{
    const auto it = mWindows.find(id);
    return it == mWindows.end() ? nullptr : it->second.get();
}

// An id that is not registered shows, hides or toggles nothing.
void Editor::showWindow(const std::string& id) { EditorWindows::showWindow(getWindow(id)); }
void Editor::showWindow(Window* window) { EditorWindows::showWindow(window); }
void Editor::showModalWindow(const std::string& id) { EditorWindows::showModalWindow(getWindow(id)); }
void Editor::showOverlayWindow(const std::string& id) { EditorWindows::showOverlayWindow(getWindow(id)); }
void Editor::hideWindow(const std::string& id) { EditorWindows::hideWindow(id); }
void Editor::toggleWindow(const std::string& id) { EditorWindows::toggleWindow(getWindow(id)); }
bool Editor::isWindowVisible(const std::string& id) const { return EditorWindows::frameIsVisible(id); }
bool Editor::isWindowVisible(const Window* window) const
{
    return window && EditorWindows::frameIsVisible(window->getId());
}

void Editor::destroyWindow(const std::string& id)
{
    if (!EditorWindows::getFrame(id))
        return;
    EditorWindows::destroyFrame(id);
    unregisterWindow(id);
}

void Editor::repositionWindow(const std::string& id, Control& control, float x, float y)
{
    EditorWindows::repositionRelative(id, control, x, y);
}

void Editor::toggleGuiBar(const std::string& id)
{
    if (UIFrame* main = UIFrame::getMainFrame(); main && main->getRoot())
        main->getRoot()->toggleBar(id);
}

bool Editor::isGuiBarVisible(const std::string& id) const
{
    UIFrame* main = UIFrame::getMainFrame();
    return main && main->getRoot() && main->getRoot()->isGuiBarVisible(id.c_str());
}

Window* Editor::createLibraryWindow()
{
    for (int32_t i = 0; i < kMaxLibraryWindows; ++i) {
        const std::string id = "library" + std::to_string(i);
        if (getWindow(id))
            continue;
        SmartReference<Window> window = EditorWindows::createLibraryWindow();
        registerWindow(id, window);
        showWindow(window.get());
        window->setText("Library");
        return window.get();
    }
    Log::error("cannot create additional library window (limit of %i)", kMaxLibraryWindows);
    return nullptr;
}

void Editor::updateLocatorStatus()
{
    if (!mHideLocator)
        return;
    hideWindow("resourcelocator");
    mHideLocator = false;
}

// ---- Viewports ----

Viewport* Editor::getCurrentViewport() const
{
    if (mCurrentViewport)
        return mCurrentViewport;
    // None chosen yet: the first registered viewport, in id order.
    if (const auto asViewport = EditorViewports::hooks().asViewport)
        for (const auto& [id, window] : mWindows)
            if (Viewport* viewport = asViewport(window.get()))
                return viewport;
    return nullptr;
}

void Editor::resetViewports()
{
    const EditorViewports::Hooks& hooks = EditorViewports::hooks();
    std::vector<std::string> containers;
    if (hooks.isContainer)
        for (auto& [id, window] : mWindows)
            if (hooks.isContainer(*window))
                containers.push_back(id);
    for (const std::string& id : containers) {
        // The registry's reference keeps the container alive through its reset.
        SmartReference<Window> window(getWindow(id));
        if (hooks.resetContainer)
            hooks.resetContainer(*window);
        unregisterWindow(id);
    }
    mCurrentViewport = nullptr;
}

void Editor::checkGlobalInput(const Input& input)
{
    // Copy: a window may register or unregister windows while it handles a key.
    const WindowMap windows = mWindows;
    for (auto& [id, window] : windows)
        window->checkGlobalInput(input);
}

}  // namespace qorv
