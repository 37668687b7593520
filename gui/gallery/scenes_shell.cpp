// The shell windows' scenes of gui_gallery: "prefs" (every drawer open), "console",
// "profiler" (slot 0 holds three results with root CPU times 3, 1 and 2 ms) and
// "shaderdebug" (a compute shader prints a warning with the value 5 at the debug pixel
// every tick). Controls are named by caption; the console's input box is
// "console_input" and the table "profiler_table". The console and shader scenes log to
// "log.txt" in the per-user folder; hiding the preferences window on quit writes
// "prefs.txt" there.
#include "gui/gallery/scenes_shell.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/ScrollBox.h"
#include "gui/TextBox.h"
#include "python/PythonInstance.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderDebugger.h"
#include "rux/src/ShaderResource.h"
#include "shell/ConsoleWindow.h"
#include "shell/PreferencesWindow.h"
#include "shell/ProfilerTable.h"
#include "shell/ShaderDebuggerWindow.h"

#include <cstdio>
#include <memory>

namespace qorv {
namespace gallery {

namespace {

struct ShellScene {
    std::string name;
    SmartReference<PreferencesWindow> prefs;
    SmartReference<ConsoleWindow> console;
    std::unique_ptr<ShaderDebugger> debugger;
    SmartReference<ShaderDebuggerWindow> debugWindow;
    SmartReference<ShaderResource> warnShader;
};

ShellScene& scene()
{
    static ShellScene* s = new ShellScene();
    return *s;
}

std::string userFolder()
{
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return std::string();
    FileSystem::createFolder(folder.c_str());
    return folder;
}

// Messages go to the per-user log.txt, where the end-to-end test reads them.
void logToFile()
{
    const char* args[] = {"gui_gallery", "-log-all"};
    Log::boot(2, args);
    const std::string folder = userFolder();
    if (!folder.empty())
        Log::setFileOut(FileSystem::joinPath(folder.c_str(), "log.txt").c_str());
}

void name(std::map<std::string, SmartReference<Control>>& named, const char* key, Control* control)
{
    if (control)
        named[key] = SmartReference<Control>(control);
}

Profiler::Group frame(double rootMs)
{
    Profiler::Group root;
    std::snprintf(root.name, sizeof root.name, "%s", "Frame");
    root.cpuTime = rootMs / 1000.0;
    Profiler::Group draw;
    std::snprintf(draw.name, sizeof draw.name, "%s", "Draw");
    draw.cpuTime = rootMs / 2000.0;
    root.children.push_back(draw);
    return root;
}

}  // namespace

bool isShellScene(const std::string& name)
{
    return name == "prefs" || name == "console" || name == "profiler" || name == "shaderdebug";
}

void sceneSize(const std::string& name, int32_t& width, int32_t& height)
{
    if (name == "prefs")
        width = 380, height = 660;
    else if (name == "console")
        width = 560, height = 400;
    else if (name == "profiler")
        width = 600, height = 300;
    else if (name == "shaderdebug")
        width = 440, height = 200;
}

bool buildShellScene(const std::string& which, GUIRoot* root, std::map<std::string, SmartReference<Control>>& named)
{
    if (!isShellScene(which))
        return false;
    ShellScene& s = scene();
    s.name = which;
    const GUIRect area = root->getBounds();
    const GUIRect placed(10, 10, area.getWidth() - 10.0f, area.getHeight() - 10.0f);
    if (which == "prefs") {
        const std::string folder = userFolder();
        if (!folder.empty())
            Preferences::Global.load(Preferences::getPreferredPath());
        s.prefs = new PreferencesWindow(Preferences::Global);
        s.prefs->setAllDrawersOpen(true);
        root->add(SmartReference<Control>(s.prefs.get()));
        s.prefs->setBounds(placed);
        s.prefs->onShow();
        // Captioned controls by caption (a text box's text is its value, not a name).
        for (const SmartReference<Control>& c : s.prefs->getControls())
            if (c->getText()[0] && !dynamic_cast<TextBox*>(c.get()) && !named.count(c->getText()))
                named[c->getText()] = c;
    } else if (which == "console") {
        logToFile();
        PythonInstance::init({}, "");
        s.console = new ConsoleWindow();
        root->add(SmartReference<Control>(s.console.get()));
        s.console->setHidden(false);
        s.console->setBounds(placed);
        s.console->onShow();
        name(named, "console_input", s.console->getInputBox());
        for (const SmartReference<Control>& c : s.console->getChildren())
            if (c->getText()[0] && !named.count(c->getText()))
                named[c->getText()] = c;
    } else if (which == "profiler") {
        SmartReference<ProfilerTable> table(new ProfilerTable());
        table->setSlot(0, nullptr);
        for (double ms : {3.0, 1.0, 2.0})
            table->setPerfData(frame(ms));
        SmartReference<ScrollBox> box(new ScrollBox());
        box->setContainedControl(SmartReference<Control>(table.get()));
        root->add(SmartReference<Control>(box.get()));
        box->setBounds(placed);
        name(named, "profiler_table", table.get());
    } else {
        logToFile();
        s.debugger = std::make_unique<ShaderDebugger>();
        s.debugWindow = new ShaderDebuggerWindow(*s.debugger);
        s.debugWindow->placeGUI();
        root->add(SmartReference<Control>(s.debugWindow.get()));
        s.debugWindow->setBounds(placed);
        s.debugger->setDebugCoord(3, 4, ShaderDebugger::HOLD_SET);
        s.debugWindow->enableState() = true;
        s.debugWindow->onEnableChanged();
        s.warnShader = ShaderResource::create("data/shader/debug/warn.comp", ShaderResourceDesc());
        if (!s.warnShader || !s.warnShader->finalize())
            Log::error("gui_gallery: data/shader/debug/warn.comp did not build");
        for (const SmartReference<Control>& c : s.debugWindow->getChildren())
            if (c->getText()[0] && !named.count(c->getText()))
                named[c->getText()] = c;
        name(named, "Toggle", s.debugWindow->getToggleButton());
        name(named, "Hold", s.debugWindow->getHoldBox());
    }
    return true;
}

void shellSceneTick()
{
    ShellScene& s = scene();
    if (s.name != "shaderdebug" || !s.debugger || !s.debugger->enabled() || !s.warnShader)
        return;
    // The frame's GPU work: one dispatch that prints at the debug pixel; then the
    // messages of finished frames are read back.
    rux::Render::setShader(&s.warnShader->getShader());
    rux::Render::dispatch(1, 1, 1);
    rux::Render::setShader(nullptr);
    s.debugger->processMessages(false);
}

void shellSceneQuit()
{
    ShellScene& s = scene();
    if (s.prefs) {
        s.prefs->setHidden(true);
        s.prefs->onHide();
    }
}

}  // namespace gallery
}  // namespace qorv
