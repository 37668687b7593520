#include "shell/ShellWindows.h"

#include "shell/WorkspaceBar.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "render/MeshAccelerationStructure.h"
#include "render/TraceBackend.h"
#include "rux/src/ShaderDebugger.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "shell/ConsoleWindow.h"
#include "shell/PreferencesWindow.h"
#include "shell/ShaderDebuggerWindow.h"
#include "shell/WorkspaceBar.h"

#include <map>
#include <memory>
#include <string>

namespace qorv {
namespace ShellWindows {

namespace {

// Means no back end. create() stores it for a type outside 0 to TypeCount - 1, and
// setTraceBackend() cannot switch away from it.
constexpr int32_t kNoBackend = 3;

struct State {
    std::map<std::string, SmartReference<Window>> windows;
    // Neither create() nor destroy() resets this, so the limit of one check holds for the whole
    // process.
    uint32_t updateChecks = 0;
    int32_t traceBackend = kNoBackend;
    MeshAccelerationStructureBacking backing;
    // The shader debugger window is constructed over this object, so the object must outlive it.
    std::unique_ptr<ShaderDebugger> debugger;
};

// Never destroyed: the windows outlive the GUI and Python teardown at exit.
State& state()
{
    static State* s = new State();
    return *s;
}

}  // namespace

void checkForUpdates()
{
    State& s = state();
    if (s.updateChecks > 0 || !Preferences::Global.updateCheck)
        return;
    ++s.updateChecks;
    Log::info("Update check: this build does not look for updates");
}

uint32_t getUpdateCheckCount() { return state().updateChecks; }

bool setTraceBackend(int32_t type)
{
    State& s = state();
    // With type 0 current, asking for 0 or -1 returns false and keeps 0, while asking for 1
    // switches and returns true.
    if (s.traceBackend == kNoBackend || type == s.traceBackend || type < 0 || type >= TraceBackend::TypeCount)
        return false;
    s.traceBackend = type;
    return true;
}

int32_t getTraceBackend() { return state().traceBackend; }

// The two windows, made once; the editor's registry and find() share the instances.
SmartReference<Window> preferencesWindow()
{
    State& s = state();
    // The map entry is the only record that the window exists, so a request after destroy() makes
    // a new one.
    if (!s.windows.count("preferences")) {
        SmartReference<Window> prefs(new PreferencesWindow(Preferences::Global));
        prefs->setId("preferences");
        prefs->setHidden(true);
        s.windows["preferences"] = prefs;
    }
    return s.windows["preferences"];
}

SmartReference<Window> consoleWindow()
{
    State& s = state();
    if (!s.windows.count("console")) {
        SmartReference<Window> console(new ConsoleWindow());
        console->setId("console");
        s.windows["console"] = console;
    }
    return s.windows["console"];
}

void registerFactories()
{
    EditorWindows::setFactory("preferences", [](Editor&) { return preferencesWindow(); });
    EditorWindows::setFactory("console", [](Editor&) { return consoleWindow(); });
    // The bar comes from WorkspaceBar::forEditor() and is not entered in the map here, so
    // destroy() does not release it.
    EditorWindows::setFactory(WorkspaceBar::kId, [](Editor&) { return SmartReference<Window>(WorkspaceBar::forEditor().get()); });
}

void create(Editor* editor, int32_t traceBackend)
{
    State& s = state();
    // This is set again on each call, even when the windows already exist; a type such as -1
    // becomes kNoBackend.
    s.traceBackend = traceBackend >= 0 && traceBackend < TraceBackend::TypeCount ? traceBackend : kNoBackend;

    PreferencesWindow::Host host;
    // With an editor its own update check and back end answer; without one (tests of
    // the window alone) the stand-ins above do.
    if (editor) {
        host.checkForUpdates = [editor]() { editor->checkForUpdates(); };
        host.setTraceBackend = [editor](int32_t type) { return editor->setTraceBackend(type); };
        // Answers 1 for hardware, 0 for software and -1 for no back end, asking the editor afresh
        // on each call.
        host.currentBackend = [editor]() {
            const TraceBackend* backend = editor->getTraceBackend();
            return backend ? (backend->isHardware() ? 1 : 0) : -1;
        };
    } else {
        host.checkForUpdates = []() { checkForUpdates(); };
        host.setTraceBackend = [](int32_t type) { return setTraceBackend(type); };
        // The software path only: a back end is never hardware accelerated here.
        host.currentBackend = []() { return state().traceBackend == kNoBackend ? -1 : 0; };
    }
    // The lambda holds a null editor when there is none, so the pointer is tested before use.
    host.hasScene = [editor]() { return editor && editor->getScene(); };
    host.isHardwareMemoryLimited = []() { return state().backing.isHardwareMemoryLimited(); };
    host.resetMemoryLimit = []() { state().backing.resetMemoryLimit(); };
    host.resetAutoSaveTime = [editor]() {
        if (editor && editor->getAutoSaveSystem())
            editor->getAutoSaveSystem()->resetAutoSaveTime(false);
    };
    host.autoSaveFolderSize = []() { return AutoSaveSystem::getAutoSaveFolderSize(); };
    host.clearAutoSaves = []() { AutoSaveSystem::clearAutoSaves(); };
    host.openFolder = [](const char* path) { FileSystem::launchFile(path); };
    // The host is replaced on each call, and before the windows are requested below.
    PreferencesWindow::setHost(host);

    // The editor's init made them through the factories; without an editor make them here.
    preferencesWindow();
    consoleWindow();
}

Window* find(const char* id)
{
    // A std::string cannot be built from a null pointer, hence the substitute. Using find() rather
    // than operator[] keeps an unknown id from adding an empty entry.
    auto it = state().windows.find(id ? id : "");
    return it == state().windows.end() ? nullptr : it->second.get();
}

void destroy()
{
    // The windows go first, since the shader debugger window refers to the debugger released next.
    state().windows.clear();
    state().debugger.reset();
}

Window* getShaderDebuggerWindow()
{
    State& s = state();
    // The debugger is made before its window, whose constructor takes a reference to it.
    if (!s.debugger)
        s.debugger = std::make_unique<ShaderDebugger>();
    if (!s.windows.count("shaderdebugger")) {
        SmartReference<ShaderDebuggerWindow> window(new ShaderDebuggerWindow(*s.debugger));
        window->placeGUI();
        window->setId("shaderdebugger");
        window->setHidden(true);
        s.windows["shaderdebugger"] = SmartReference<Window>(window.get());
    }
    return s.windows["shaderdebugger"].get();
}

void processShaderMessages()
{
    State& s = state();
    // This does not make the debugger, so frames before the window's first request do no work
    // here.
    if (s.debugger && s.debugger->enabled())
        s.debugger->processMessages(false);
}

}  // namespace ShellWindows
}  // namespace qorv
