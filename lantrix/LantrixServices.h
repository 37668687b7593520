#pragma once

// The doors from the application object to the other subsystems, one per step of boot,
// init, the tick and quit. The program uses LantrixServices itself, whose operations
// call the subsystems; tests derive from it to record the order of the steps or to keep
// a step from running.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Input;
class UIFrame;

class LantrixServices {
public:
    virtual ~LantrixServices();

    // ---- Boot ----
    virtual void bootLog(int argc, const char* const* argv);
    // Routes the web-request library's log to brevelLog, then initialises it.
    virtual void bootBrevel();
    // Locates and creates the application-data and per-user folders; the per-user
    // folder, or empty when there is none.
    virtual std::string prepareFolders();
    virtual void openLogFile(const std::string& path);
    virtual void readPreferences();
    // Default hotkeys, then the user's.
    virtual void loadHotkeys();
    virtual void bootLibrary(bool stagingServer);
    virtual void setHeadless(bool headless);
    virtual void startPython(const std::vector<std::string>& arguments, const std::string& modulePath);
    virtual void registerUSDPlugins();
    // Boots the frames' platform side. True when windows can be opened (a display
    // answered), or when none are wanted (headless).
    virtual bool bootFrames();
    // True when the graphics device started.
    virtual bool bootDevice();

    // ---- Init ----
    virtual void startTimers();
    virtual void loadTemplateMaterial();
    virtual void listShaderCache();
    // Creates the editor, publishes it and makes the main frame (hidden).
    virtual void createEditor();
    // What the libraries above the scene model give it before an editor is made: the
    // scene-object kinds, the model import, the viewports and the material windows'
    // hooks. createEditor calls it; so does any other program that makes an editor.
    // Calling it again is harmless.
    static void registerEditorServices();
    virtual void initEditor(int32_t traceBackend);
    virtual void minimizeMainFrame();
    virtual void queueWorkspaceLoad(const std::string& name);
    virtual void queueWorkspaceResetDefault();
    // True when the scene was read (failures are logged by the editor).
    virtual bool loadScene(const std::string& path, int32_t mode);
    virtual void sceneWasLoaded();
    virtual void checkForUpdates();
    virtual void checkAutoSave();
    // Shows the main frame and makes it active.
    virtual void showMainFrame();

    // ---- Tick ----
    virtual void tickClock();
    virtual void updateFrames();
    // A main frame exists and is disabled.
    virtual bool mainFrameDisabled();
    virtual void cleanShaderTransactions();
    // Asks for an automatic recomposite of the selected texture project, if any.
    virtual void requestSelectedComposite();
    virtual void updateAnimation();
    virtual void updateEditor();
    virtual void processEvents();
    virtual void processRecomposites();
    virtual void updateScene();
    virtual void updateRayTracing();
    // The undo history looks at the active frame's input, if a frame is active.
    virtual void historyCheck();
    // Hands a script to the plug-in system; false when it could not be run.
    virtual bool runScript(const std::string& path);
    virtual void updateLocatorStatus();

    // ---- Viewports ----
    virtual void beginViewportTimer();
    virtual void pushProfileGroup(const char* name);
    virtual void popProfileGroup();
    virtual void beginShaderTransaction();
    // Closes the transaction; its number (0 when no compile joined it).
    virtual uint64_t endShaderTransaction();
    virtual void updateViewports(uint64_t frameID);
    virtual void waitForShaderCompileJobs(uint64_t transaction);
    // Renders every viewport that needs it, in list order.
    virtual void renderViewportScenes();
    virtual void endViewportTimer();

    // ---- Drawing one frame ----
    virtual void setPixelRatio(float pixelsPerPoint);
    // Orthographic projection over the view in points; identity model matrix.
    virtual void loadProjection(float width, float height);
    virtual void clearDisplay();
    virtual void drawGUI(UIFrame* frame);
    virtual void drawFinished();

    // ---- Redraw ----
    // A number that moves whenever something shown may have changed without input: the
    // scene's change count, the log's length, the number of frames, the bake queue's
    // state in the status bar.
    virtual uint64_t changeStamp();
    // Work that changes the picture from tick to tick by itself: a shown viewport whose
    // progressive render has not reached its sample target, the timeline playing, an
    // open progress window.
    virtual bool pictureRefining();

    // ---- Background ----
    virtual void updateAutoSave();
    virtual bool timelinePlaying();
    virtual void cancelBakes();
    virtual void processBakes();

    // ---- Quit ----
    virtual void releaseViewportResources();
    virtual void destroyFrames();
    virtual void destroyEditor();
    virtual void destroyGUIDraw();
    virtual void shutDownDevice();
    // Flushes standard output and error and ends the process without exit handlers.
    virtual void endProcess(int32_t status);
};

}  // namespace qorv
