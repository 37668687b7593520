/*
 * Takes the place of the subsystems behind the application object, so that a test can run the real
 * boot, tick, drawing and quit code and then compare what it asked for, in order. An instance
 * installs itself on construction, and from then on the code under test calls its overrides.
 * Nearly all of them append one text entry to a shared log, and those with a result return a
 * public field that the test sets beforehand. A derived recorder can override a step, call the
 * base version to keep the entry, and inspect the program's state at that moment.
 */
#pragma once

// Test services for the application object: every step is recorded by name (with its
// argument where it has one) and nothing reaches the other subsystems.

#include "lantrix/Lantrix.h"
#include "lantrix/LantrixServices.h"

#include <string>
#include <vector>

namespace qorv::test {

class RecordingServices : public LantrixServices {
public:
    // The recorder constructed last is the one installed: a watcher declared inside a test takes
    // over from the fixture's recorder, whose log then stops growing.
    RecordingServices() { Lantrix::setServices(this); }
    // Passes null and not the previously installed recorder, so an outer recorder is not put back
    // when an inner one is destroyed.
    ~RecordingServices() override { Lantrix::setServices(nullptr); }

    // Entries are in call order and are not cleared here, so a test over several ticks counts
    // entries or compares the whole run.
    std::vector<std::string> calls;

    // Answers of the recorded steps.
    std::string userFolder = "/home/user/.local/share/Quorvane Lantrix 5";
    bool deviceStarts = true;
    bool framesStart = true;  // windows can be opened
    bool sceneLoads = true;
    // When true, Lantrix::update returns right after asking, so the tick's logic half logs only
    // tickClock, updateFrames and mainFrameDisabled.
    bool mainDisabled = false;
    bool scriptRuns = true;
    // Lantrix::updateBackground logs cancelBakes when this is true and processBakes when it is
    // false.
    bool playing = false;
    // Not 0, which would mean that no compile joined; seeing "waitForShaderCompileJobs 7" proves
    // the number was handed on from endShaderTransaction.
    uint64_t transaction = 7;
    // Lantrix::needsRedraw compares this with the value from its previous call, so raising it by 1
    // reports one change. That remembered value is a function static and outlives the recorder.
    uint64_t stamp = 0;      // changeStamp
    bool refining = false;   // pictureRefining

    // Arguments seen.
    std::vector<std::string> pythonArguments;
    std::string pythonPath;
    // Holds the last value passed to setHeadless; Lantrix::update asks WindowSystem::getHeadless
    // instead, which this field does not feed.
    bool headless = false;
    // Stays -1 until endProcess is called, which keeps "not ended" apart from an exit with status
    // 0.
    int32_t exitStatus = -1;

    // The calls from the first one named first on.
    std::vector<std::string> from(const std::string& first) const;
    // Matches whole entries, arguments included: "endProcess 0" is found, "endProcess" alone is
    // not.
    bool called(const std::string& name) const;

    void bootLog(int, const char* const*) override { calls.push_back("bootLog"); }
    void bootBrevel() override { calls.push_back("bootBrevel"); }
    std::string prepareFolders() override
    {
        calls.push_back("prepareFolders");
        return userFolder;
    }
    void openLogFile(const std::string& path) override { calls.push_back("openLogFile " + path); }
    void readPreferences() override { calls.push_back("readPreferences"); }
    void loadHotkeys() override { calls.push_back("loadHotkeys"); }
    void bootLibrary(bool staging) override { calls.push_back(std::string("bootLibrary ") + (staging ? "1" : "0")); }
    void setHeadless(bool value) override
    {
        headless = value;
        calls.push_back(std::string("setHeadless ") + (value ? "1" : "0"));
    }
    // The log entry carries only the name, so the arguments and module path have to be checked
    // through the two fields.
    void startPython(const std::vector<std::string>& arguments, const std::string& modulePath) override
    {
        pythonArguments = arguments;
        pythonPath = modulePath;
        calls.push_back("startPython");
    }
    void registerUSDPlugins() override { calls.push_back("registerUSDPlugins"); }
    bool bootFrames() override
    {
        calls.push_back("bootFrames");
        return framesStart;
    }
    bool bootDevice() override
    {
        calls.push_back("bootDevice");
        return deviceStarts;
    }

    void startTimers() override { calls.push_back("startTimers"); }
    void loadTemplateMaterial() override { calls.push_back("loadTemplateMaterial"); }
    void listShaderCache() override { calls.push_back("listShaderCache"); }
    void createEditor() override { calls.push_back("createEditor"); }
    void initEditor(int32_t traceBackend) override { calls.push_back("initEditor " + std::to_string(traceBackend)); }
    void minimizeMainFrame() override { calls.push_back("minimizeMainFrame"); }
    void queueWorkspaceLoad(const std::string& name) override { calls.push_back("queueWorkspaceLoad " + name); }
    void queueWorkspaceResetDefault() override { calls.push_back("queueWorkspaceResetDefault"); }
    bool loadScene(const std::string& path, int32_t mode) override
    {
        calls.push_back("loadScene " + path + " " + std::to_string(mode));
        return sceneLoads;
    }
    void sceneWasLoaded() override { calls.push_back("sceneWasLoaded"); }
    void checkForUpdates() override { calls.push_back("checkForUpdates"); }
    void checkAutoSave() override { calls.push_back("checkAutoSave"); }
    void showMainFrame() override { calls.push_back("showMainFrame"); }

    void tickClock() override { calls.push_back("tickClock"); }
    void updateFrames() override { calls.push_back("updateFrames"); }
    bool mainFrameDisabled() override
    {
        calls.push_back("mainFrameDisabled");
        return mainDisabled;
    }
    void cleanShaderTransactions() override { calls.push_back("cleanShaderTransactions"); }
    void requestSelectedComposite() override { calls.push_back("requestSelectedComposite"); }
    void updateAnimation() override { calls.push_back("updateAnimation"); }
    void updateEditor() override { calls.push_back("updateEditor"); }
    // A full tick logs this twice, because Lantrix::update calls it before and after
    // processRecomposites.
    void processEvents() override { calls.push_back("processEvents"); }
    void processRecomposites() override { calls.push_back("processRecomposites"); }
    void updateScene() override { calls.push_back("updateScene"); }
    void updateRayTracing() override { calls.push_back("updateRayTracing"); }
    void historyCheck() override { calls.push_back("historyCheck"); }
    bool runScript(const std::string& path) override
    {
        calls.push_back("runScript " + path);
        return scriptRuns;
    }
    void updateLocatorStatus() override { calls.push_back("updateLocatorStatus"); }

    void beginViewportTimer() override { calls.push_back("beginViewportTimer"); }
    void pushProfileGroup(const char* name) override { calls.push_back(std::string("pushProfileGroup ") + name); }
    void popProfileGroup() override { calls.push_back("popProfileGroup"); }
    void beginShaderTransaction() override { calls.push_back("beginShaderTransaction"); }
    uint64_t endShaderTransaction() override
    {
        calls.push_back("endShaderTransaction");
        return transaction;
    }
    // Lantrix::renderViewports raises the frame number before this call, so a count starting at 0
    // first logs "updateViewports 1".
    void updateViewports(uint64_t frameID) override { calls.push_back("updateViewports " + std::to_string(frameID)); }
    void waitForShaderCompileJobs(uint64_t t) override
    {
        calls.push_back("waitForShaderCompileJobs " + std::to_string(t));
    }
    void renderViewportScenes() override { calls.push_back("renderViewportScenes"); }
    void endViewportTimer() override { calls.push_back("endViewportTimer"); }

    // std::to_string writes six decimals, so a ratio of 2 is logged as "setPixelRatio 2.000000".
    void setPixelRatio(float ratio) override { calls.push_back("setPixelRatio " + std::to_string(ratio)); }
    void loadProjection(float width, float height) override
    {
        // The casts drop the decimals, so 400.0 by 300.0 reads "loadProjection 400x300".
        calls.push_back("loadProjection " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
    }
    void clearDisplay() override { calls.push_back("clearDisplay"); }
    void drawGUI(UIFrame*) override { calls.push_back("drawGUI"); }
    void drawFinished() override { calls.push_back("drawFinished"); }

    // Not recorded: the desktop layer asks them on every tick.
    uint64_t changeStamp() override { return stamp; }
    bool pictureRefining() override { return refining; }

    void updateAutoSave() override { calls.push_back("updateAutoSave"); }
    bool timelinePlaying() override
    {
        calls.push_back("timelinePlaying");
        return playing;
    }
    void cancelBakes() override { calls.push_back("cancelBakes"); }
    void processBakes() override { calls.push_back("processBakes"); }

    void releaseViewportResources() override { calls.push_back("releaseViewportResources"); }
    void destroyFrames() override { calls.push_back("destroyFrames"); }
    void destroyEditor() override { calls.push_back("destroyEditor"); }
    void destroyGUIDraw() override { calls.push_back("destroyGUIDraw"); }
    void shutDownDevice() override { calls.push_back("shutDownDevice"); }
    // Returns to the caller, unlike the real step, so the test survives a quit and any code after
    // the call still runs.
    void endProcess(int32_t status) override
    {
        exitStatus = status;
        calls.push_back("endProcess " + std::to_string(status));
    }
};

}  // namespace qorv::test
