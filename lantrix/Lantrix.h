#pragma once

// The application object: a class of static operations that starts every service in a
// fixed order (boot, then init once the platform loop has started), runs one tick on
// the main thread each time the update timer fires (update, renderViewports, draw per
// visible frame, updateBackground) and ends the process (quit).
//
// Command line: "-hide", "-pypath" folder, "-trace-backend" name, "-headless", the log
// flags "-log-none", "-log-error", "-log-warn", "-log-all", a scene file (".lqscene"),
// and a Python script (".py") that takes every later argument as its own.
//
// Each step reaches the other subsystems through LantrixServices (LantrixServices.h),
// which tests replace to watch the order.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class LantrixServices;
class UIFrame;

class Lantrix {
public:
    // What the command line asks for.
    struct CommandLine {
        std::string sceneToLoad;  // slashes normalised; the last scene argument
        std::string scriptToRun;  // absolute
        std::string pythonPath;   // "-pypath"
        bool hideWindow = false;
        bool headless = false;
        bool allowPip = false;  // "-allow-pip": headless scripts may install plug-in requirements
        int32_t traceBackendOverride = 3;  // 3: no override
        std::vector<std::string> pythonArguments;  // argv[0], then the script's own
        // Paths that are neither a scene nor a script (a model, say): not opened, and
        // boot says so in the log rather than dropping them unseen.
        std::vector<std::string> ignoredPaths;
    };

    // Starts every service; false when the graphics device did not start.
    // Registers the program with the desktop layer (its loop, views and frames); before
    // boot.
    static void attachPlatform();
    static bool boot(int argc, const char* const* argv, const char* workingDirectory);
    // Second stage, once the platform loop runs: timers, editor, workspaces, start scene.
    static void init();
    // Checks and migrates the workspace files; true when a saved workspace may load.
    static bool verifyWorkspaces();
    // The logic half of a tick.
    static void update();
    static void renderViewports();
    // Draws one frame's GUI into the current display output.
    static void draw(UIFrame* frame);
    // Auto-save and the bake queue, last step of a tick.
    static void updateBackground();
    // Asked after update: true when something shown may have changed since the last
    // call without input (the scene, the log, the frames) or the picture is still
    // refining (a progressive render, the timeline playing, a progress window). The
    // desktop layer draws only then, or after input.
    static bool needsRedraw();
    // Ends the process with status. immediate: the frames, the editor and the GUI
    // drawing state are left to the end of the process. Standard output and error are
    // flushed first. Returns only when a test's services do not end the process.
    static void quit(int32_t status, bool immediate);
    // A scene to open during init (files the platform opens before the main view
    // exists); null is ignored.
    static void setBootScene(const char* path);

    // Reads the command line as boot does.
    static void readCommandLine(int argc, const char* const* argv, const char* workingDirectory, CommandLine& out);

    // A script was named on the command line (a headless run then ends when the script
    // says so).
    static bool isScripted();
    static const std::string& getSceneToLoad();
    static const std::string& getScriptToRun();
    static bool getHideWindow();
    static int32_t getTraceBackendOverride();
    // The viewport frame counter (0 before the first render).
    static uint64_t getFrameID();

    // Replaces the services (null: the program's own).
    static void setServices(LantrixServices* services);
    static LantrixServices& services();
    // Back to the state before boot (tests).
    static void resetState();
};

// The log sink handed to the web-request library: its text goes to the warning log as
// it stands, never as a format.
void brevelLog(const char* text);

}  // namespace qorv
