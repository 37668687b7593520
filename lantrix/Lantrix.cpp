// Program start: boot, the command line, init and quit. The tick is in LantrixTick.cpp,
// the workspace check in LantrixWorkspaces.cpp.
#include "lantrix/Lantrix.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/Workspace.h"
#include "lantrix/LantrixServices.h"
#include "python/PythonInstance.h"
#include "render/TraceBackend.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include <cstring>

namespace qorv {

namespace {

// The program's start-up choices live here between boot, which fills them from the command line,
// and init, which acts on them. setBootScene may also write the scene from outside, before or
// after boot. Every outside effect goes through the services pointer below, so a replaced set sees
// the same sequence of calls. init uses up the scene path when it loads it, while the other fields
// stay readable through the getters until resetState.
struct State {
    std::string sceneToLoad;
    std::string scriptToRun;
    bool scripted = false;
    bool headless = false;
    bool sceneFromCommandLine = false;
    bool hideWindow = false;
    // TypeCount means that no backend was asked for; boot overwrites it with the value read from
    // the command line.
    int32_t traceBackendOverride = TraceBackend::TypeCount;
};

State sState;
LantrixServices sDefaultServices;
// Never null, because setServices turns null into the default set. The pointer owns nothing, so a
// replacement must outlive its use.
LantrixServices* sServices = &sDefaultServices;

}  // namespace

uint64_t& lantrixFrameID();  // LantrixTick.cpp
// Hands out the field itself: a change made through it also shows in getScriptToRun, but
// isScripted keeps its own flag and does not follow.
std::string& lantrixScriptToRun() { return sState.scriptToRun; }

LantrixServices& Lantrix::services() { return *sServices; }
void Lantrix::setServices(LantrixServices* services) { sServices = services ? services : &sDefaultServices; }

// Leaves the services pointer alone; a replaced set stays until setServices(nullptr).
void Lantrix::resetState()
{
    sState = State();
    lantrixFrameID() = 0;
}

bool Lantrix::isScripted() { return sState.scripted; }
const std::string& Lantrix::getSceneToLoad() { return sState.sceneToLoad; }
const std::string& Lantrix::getScriptToRun() { return sState.scriptToRun; }
bool Lantrix::getHideWindow() { return sState.hideWindow; }
int32_t Lantrix::getTraceBackendOverride() { return sState.traceBackendOverride; }

void Lantrix::setBootScene(const char* path)
{
    if (path) {
        sState.sceneToLoad = path;
        // The flag belongs to the path just replaced. Left true, a failed load of this scene would
        // end a headless run as if the user had named it.
        sState.sceneFromCommandLine = false;
    }
}

namespace {

// A null working directory counts as an empty base. Started in /home/u, "missing.lqscene" becomes
// "/home/u/missing.lqscene".
std::string fromWorkingDirectory(const char* arg, const char* workingDirectory)
{
    std::string path = arg;
    FileSystem::fixSlashes(path);
    std::string base = workingDirectory ? workingDirectory : "";
    FileSystem::fixSlashes(base);
    return FileSystem::makeAbsolutePath(path.c_str(), base.c_str());
}

}  // namespace

void brevelLog(const char* text) { Log::warning("%s", text ? text : ""); }

// ---- Command line ----

void Lantrix::readCommandLine(int argc, const char* const* argv, const char* workingDirectory, CommandLine& out)
{
    out = CommandLine();
    // Python gets the whole command line unless a script turns up below. Null entries become empty
    // strings so that positions still match argv.
    for (int i = 0; i < argc && argv; ++i)
        out.pythonArguments.emplace_back(argv[i] ? argv[i] : "");
    for (int i = 1; i < argc && argv; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (std::strcmp(arg, "-hide") == 0) {
            out.hideWindow = true;
        } else if (std::strcmp(arg, "-pypath") == 0) {
            // The value is consumed with its option, so the loop does not go on to read it as a
            // scene or script. As the last argument the option has no value and changes nothing.
            if (i + 1 < argc && argv[i + 1])
                out.pythonPath = argv[++i];
        } else if (std::strcmp(arg, "-trace-backend") == 0) {
            if (i + 1 < argc && argv[i + 1])
                out.traceBackendOverride = TraceBackend::getTypeFromName(argv[++i]);
        } else if (std::strcmp(arg, "-headless") == 0) {
            out.headless = true;
        } else if (std::strcmp(arg, "-allow-pip") == 0) {
            out.allowPip = true;
        } else if (FileType::fileIsOfType(arg, FileType::TYPE_LQSCENE)) {
            // Paths on the command line are the user's, relative to the folder the
            // program was started in (the program then works in its own folder).
            out.sceneToLoad = fromWorkingDirectory(arg, workingDirectory);
        } else if (FileType::fileIsOfType(arg, FileType::TYPE_PY)) {
            // With "lantrix -headless a.py x -hide", the Python arguments end as "lantrix", "x",
            // "-hide": the script's own path is dropped, and -hide does not hide the window
            // because the loop stops here.
            out.scriptToRun = fromWorkingDirectory(arg, workingDirectory);
            // Everything after the script is the script's own, unread.
            out.pythonArguments.resize(1);
            for (int j = i + 1; j < argc; ++j)
                out.pythonArguments.emplace_back(argv[j] ? argv[j] : "");
            break;
        } else if (arg[0] != '-') {
            // Options this loop does not know belong to others (the log reads its own).
            out.ignoredPaths.emplace_back(arg);
        }
    }
}

// ---- Boot ----

bool Lantrix::boot(int argc, const char* const* argv, const char* workingDirectory)
{
    LantrixServices& s = services();
    s.bootLog(argc, argv);
    s.bootBrevel();
    const std::string userFolder = s.prepareFolders();
    if (!userFolder.empty())
        s.openLogFile(userFolder + "/log.txt");
    else
        Log::warning("Lantrix::boot - no per-user folder; the log stays on standard output");
    // Preferences must be read before bootLibrary, which is passed one of them.
    s.readPreferences();
    s.loadHotkeys();
    s.bootLibrary(Preferences::Global.useAssetLibraryStagingServer);

    // Read only now, so that the warnings about ignored paths come after the log file is opened.
    CommandLine commandLine;
    readCommandLine(argc, argv, workingDirectory, commandLine);
    for (const std::string& path : commandLine.ignoredPaths)
        Log::warning("not opening \"%s\" from the command line: only scenes (.lqscene) and scripts (.py) open from there",
                     path.c_str());
    // Without a scene argument, a path given earlier through setBootScene survives.
    if (!commandLine.sceneToLoad.empty()) {
        sState.sceneToLoad = commandLine.sceneToLoad;
        sState.sceneFromCommandLine = true;
    }
    sState.headless = commandLine.headless;
    sState.scriptToRun = commandLine.scriptToRun;
    sState.scripted = !commandLine.scriptToRun.empty();
    sState.hideWindow = commandLine.hideWindow;
    sState.traceBackendOverride = commandLine.traceBackendOverride;

    s.setHeadless(commandLine.headless);
    PythonInstance::setPipAllowed(commandLine.allowPip);
    s.startPython(commandLine.pythonArguments, commandLine.pythonPath);
    s.registerUSDPlugins();
    if (!s.bootFrames() && !commandLine.headless) {
        // Without windows the program would run on unseen until killed.
        Log::error("no display to open windows on; run with -headless for scripted work");
        // endProcess can return when the services are replaced, so boot still has to report
        // failure itself. In a headless run a false result from bootFrames is accepted and boot
        // goes on to the device.
        s.endProcess(1);
        return false;
    }
    return s.bootDevice();
}

// ---- Init ----

void Lantrix::init()
{
    LantrixServices& s = services();
    Preferences& prefs = Preferences::Global;
    s.startTimers();
    s.loadTemplateMaterial();
    s.listShaderCache();
    s.createEditor();
    s.initEditor(sState.traceBackendOverride);
    if (sState.hideWindow)
        s.minimizeMainFrame();
    // A name that cannot be a workspace file (edited preferences) is treated as none.
    if (prefs.activeWorkspace.empty() || !Workspace::isSafeName(prefs.activeWorkspace))
        prefs.activeWorkspace = "Classic";
    if (verifyWorkspaces())
        s.queueWorkspaceLoad(prefs.activeWorkspace);

    // A script run skips the whole block: no start scene, update check or auto-save check, and a
    // scene also named on the command line stays unloaded in sceneToLoad.
    if (sState.scriptToRun.empty()) {
        bool fromTemplate = false;
        // The start preference counts only when neither the command line nor setBootScene gave a
        // scene.
        if (sState.sceneToLoad.empty()) {
            switch (prefs.sceneStartPref) {
            case Preferences::StartTemplate: {
                const std::string templatePath = Preferences::getTemplateScenePath();
                if (FileSystem::fileExists(templatePath.c_str())) {
                    sState.sceneToLoad = templatePath;
                    fromTemplate = true;
                } else {
                    // The template file is gone, so the preference itself falls back to empty. The
                    // new-scene preference changes only if it relied on the template too.
                    prefs.sceneStartPref = Preferences::StartEmpty;
                    if (prefs.newScenePref == Preferences::NewTemplate)
                        prefs.newScenePref = Preferences::NewEmpty;
                }
                break;
            }
            case Preferences::StartLastOpened:
                // This may be empty, in which case the run starts without a scene, through
                // sceneWasLoaded below.
                sState.sceneToLoad = prefs.lastLoadedScene;
                break;
            default:
                break;
            }
        }
        if (!sState.sceneToLoad.empty()) {
            // Copied first because the stored path is cleared before loading; the flag is likewise
            // saved in "named" and reset.
            const std::string path = sState.sceneToLoad;
            sState.sceneToLoad.clear();
            const bool named = sState.sceneFromCommandLine;
            sState.sceneFromCommandLine = false;
            // Automation must see that the scene it named was not read.
            if (!s.loadScene(path, fromTemplate ? 1 : 0) && named && sState.headless) {
                // Reached only for a scene from the command line in a headless run. If the
                // template or the last opened scene fails to load, or a window is in use, init
                // carries on.
                Log::error("Lantrix - the scene named on the command line was not read; ending with status 1");
                quit(1, true);
                // Needed when replaced services let quit return; otherwise init would go on to the
                // checks and show the window.
                return;
            }
        } else {
            s.sceneWasLoaded();
        }
        if (prefs.updateCheck)
            s.checkForUpdates();
        if (prefs.autoSaves)
            s.checkAutoSave();
    }
    if (!sState.hideWindow)
        s.showMainFrame();
}

// ---- Quit ----

void Lantrix::quit(int32_t status, bool immediate)
{
    // Viewport resources go first and the device last before the process ends, in both modes. Only
    // the frames, editor and GUI drawing teardown between them depends on "immediate".
    LantrixServices& s = services();
    s.releaseViewportResources();
    if (!immediate) {
        s.destroyFrames();
        s.destroyEditor();
        s.destroyGUIDraw();
    }
    // Background key-image compressions end before the statics they use go.
    QuantumCompositor::shutdownCompressionQueues();
    s.shutDownDevice();
    s.endProcess(status);
}

}  // namespace qorv
