/*
 * Drives the program's entry points, from reading the command line through boot, init, update and
 * draw to quitting, and compares the calls that reach a recording services object with the
 * expected ones, often as a whole ordered list. Preferences, the headless flag, the frames,
 * Editor::Main and the state inside Lantrix are program-wide, so the fixture resets them around
 * each of its tests and gives the test a data folder of its own. Tests of init() boot first,
 * because init() works from what boot stored. The tests at the end use the real LantrixServices
 * without the fixture and put back the shared state they change.
 */
#include "lantrix/Lantrix.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "bake/BakerQueue.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "gui/Workspace.h"
#include "lantrix/LantrixServices.h"
#include "lantrix/LantrixTestSupport.h"
#include "lantrix/MainMenu.h"
#include "paint/LayerPainter.h"
#include "paint/TransferToolSettings.h"
#include "platform/linux/fake/FakeWindowing.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qorv {
namespace {

using test::RecordingServices;

// A private per-user folder for each test, and the program's state as before boot.
class LantrixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* home = std::getenv("HOME");
        std::string pattern = std::string(home ? home : "/tmp") + "/lantrixXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mData = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        mOldData = old ? old : "";
        setenv("XDG_DATA_HOME", mData.c_str(), 1);
        // These are shared by the whole process, so values left by an earlier test would otherwise
        // steer this one.
        Lantrix::resetState();
        Preferences::Global.reset();
        WindowSystem::setHeadless(false);
    }

    void TearDown() override
    {
        UIFrame::destroyAll();
        // Deleting null does nothing, so tests that made no editor pass through here too. The
        // pointer is cleared because the next test would otherwise delete the same editor again.
        delete Editor::Main;
        Editor::Main = nullptr;
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
        Lantrix::resetState();
        setenv("XDG_DATA_HOME", mOldData.c_str(), 1);
        FileSystem::deleteFolder(mData.c_str());
    }

    std::string userFolder() const { return mData + "/Quorvane Lantrix 5"; }

    // Puts the program name in front as argv[0], as on a real command line. Relative paths are
    // resolved against workingDirectory: "s.lqscene" becomes "/work/s.lqscene".
    bool boot(std::vector<const char*> args, const char* workingDirectory = "/work")
    {
        args.insert(args.begin(), "lantrix");
        return Lantrix::boot(int(args.size()), args.data(), workingDirectory);
    }

    RecordingServices services;
    std::string mData;
    std::string mOldData;
};

// Reads each command line into a fresh CommandLine and compares it field by field, so a case also
// shows that the options it does not mention keep their defaults.
TEST_F(LantrixTest, CommandLine)
{
    struct Case {
        std::vector<const char*> args;
        const char* workingDirectory;
        Lantrix::CommandLine expected;
    };
    // pythonArguments left empty stands for every argument, argv[0] included.
    auto line = [](auto&& edit) {
        Lantrix::CommandLine c;
        edit(c);
        return c;
    };
    // Backend names are matched with case: "DXR" gives 2, "dxr" gives 3. The last scene named
    // wins, with backslashes turned into slashes, so "a.lqscene" followed by "dir\b.lqscene" under
    // /w ends as /w/dir/b.lqscene. Parent steps are folded too: "../b.lqscene" from /work/sub is
    // /work/b.lqscene.
    const Case cases[] = {
        {{}, "/w", line([](auto&) {})},
        {{"-hide", "-headless"}, "/w", line([](auto& c) { c.hideWindow = c.headless = true; })},
        {{"-pypath"}, "/w", line([](auto&) {})},  // trailing: ignored
        {{"-pypath", "/mods", "-hide"}, "/w", line([](auto& c) {
             c.pythonPath = "/mods";
             c.hideWindow = true;
         })},
        {{"-trace-backend", "DXR"}, "/w", line([](auto& c) { c.traceBackendOverride = 2; })},
        {{"-trace-backend", "Generic"}, "/w", line([](auto& c) { c.traceBackendOverride = 1; })},
        {{"-trace-backend", "dxr"}, "/w", line([](auto& c) { c.traceBackendOverride = 3; })},
        {{"-trace-backend"}, "/w", line([](auto&) {})},
        {{"a.lqscene", "dir\\b.lqscene"}, "/w", line([](auto& c) { c.sceneToLoad = "/w/dir/b.lqscene"; })},
        // A script takes everything after it, unread.
        {{"-log-all", "run.py", "-hide", "x.lqscene"}, "/work", line([](auto& c) {
             // The script's arguments keep argv[0] and drop the script's own path as well as what
             // came before it. "-hide" is passed on to the script, and hideWindow stays false.
             c.scriptToRun = "/work/run.py";
             c.pythonArguments = {"lantrix", "-hide", "x.lqscene"};
         })},
        // "-allow-pip" counts before the script only.
        {{"-allow-pip", "run.py", "-allow-pip"}, "/work", line([](auto& c) {
             c.allowPip = true;
             c.scriptToRun = "/work/run.py";
             c.pythonArguments = {"lantrix", "-allow-pip"};
         })},
        {{"s.lqscene", "/abs/run.py"}, "/work", line([](auto& c) {
             // A scene named before the script is still recorded, and an absolute script path is
             // not joined to the working folder.
             c.sceneToLoad = "/work/s.lqscene";
             c.scriptToRun = "/abs/run.py";
             c.pythonArguments = {"lantrix"};
         })},
        {{"/scenes/a.lqscene", "../b.lqscene"}, "/work/sub", line([](auto& c) { c.sceneToLoad = "/work/b.lqscene"; })},
        {{"tools\\run.py"}, nullptr, line([](auto& c) {
             // Without a working directory the path stays relative, but its backslash is still
             // turned.
             c.scriptToRun = "tools/run.py";
             c.pythonArguments = {"lantrix"};
         })},
        // Unknown options belong to others; other paths are not opened, and are named.
        {{"notes.txt", "-unknown", "model.usda"}, "/w", line([](auto& c) { c.ignoredPaths = {"notes.txt", "model.usda"}; })},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"lantrix"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Lantrix::CommandLine out;
        Lantrix::readCommandLine(int(argv.size()), argv.data(), c.workingDirectory, out);
        // A failure is labelled with the case's first argument, so the "-trace-backend" cases
        // share one label.
        const std::string name = argv.size() > 1 ? argv[1] : "(none)";
        EXPECT_EQ(out.sceneToLoad, c.expected.sceneToLoad) << name;
        EXPECT_EQ(out.scriptToRun, c.expected.scriptToRun) << name;
        EXPECT_EQ(out.pythonPath, c.expected.pythonPath) << name;
        EXPECT_EQ(out.hideWindow, c.expected.hideWindow) << name;
        EXPECT_EQ(out.headless, c.expected.headless) << name;
        EXPECT_EQ(out.allowPip, c.expected.allowPip) << name;
        EXPECT_EQ(out.traceBackendOverride, c.expected.traceBackendOverride) << name;
        EXPECT_EQ(out.ignoredPaths, c.expected.ignoredPaths) << name;
        const std::vector<std::string> all(argv.begin(), argv.end());
        // A real result holds at least argv[0], so an empty expectation is free to mean the whole
        // of argv.
        EXPECT_EQ(out.pythonArguments, c.expected.pythonArguments.empty() ? all : c.expected.pythonArguments) << name;
    }
}

TEST_F(LantrixTest, BootStartsTheServicesInOrder)
{
    // Set before boot so that the 1 in "bootLibrary 1" can come from the preference.
    Preferences::Global.useAssetLibraryStagingServer = true;
    EXPECT_TRUE(boot({"-headless", "-pypath", "/mods", "s.lqscene"}));
    // The full list is compared, so a missing, added or moved call fails. "setHeadless" has to
    // precede "bootFrames": the real bootFrames chooses offscreen or desktop frames by that flag.
    const std::vector<std::string> expected = {
        "bootLog", "bootBrevel", "prepareFolders", "openLogFile " + services.userFolder + "/log.txt",
        "readPreferences", "loadHotkeys", "bootLibrary 1", "setHeadless 1", "startPython", "registerUSDPlugins",
        "bootFrames", "bootDevice"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_EQ(services.pythonArguments, (std::vector<std::string>{"lantrix", "-headless", "-pypath", "/mods", "s.lqscene"}));
    EXPECT_EQ(services.pythonPath, "/mods");
    EXPECT_EQ(Lantrix::getSceneToLoad(), "/work/s.lqscene");  // against the starting folder
    EXPECT_FALSE(Lantrix::isScripted());
}

// When the device fails, boot returns false and makes no further service call.
TEST_F(LantrixTest, BootFailsWhenTheDeviceDoesNotStart)
{
    services.deviceStarts = false;
    EXPECT_FALSE(boot({}));
    EXPECT_EQ(services.calls.back(), "bootDevice");
}

// Windows wanted but no display: one line and status 1, rather than running unseen.
TEST_F(LantrixTest, BootWithoutADisplayEndsUnlessHeadless)
{
    services.framesStart = false;
    // The log is shared and may already hold text from earlier tests. Its length is taken now so
    // that the search below starts where this boot began to write.
    std::string before;
    Log::getBuffer(before, false);
    EXPECT_FALSE(boot({}));
    EXPECT_TRUE(services.called("endProcess 1"));
    // The recorded endProcess returns to its caller, so the absent "bootDevice" shows that boot
    // itself stops after asking for the end.
    EXPECT_FALSE(services.called("bootDevice"));
    std::string after;
    Log::getBuffer(after, false);
    EXPECT_NE(after.find("no display to open windows on; run with -headless for scripted work", before.size()),
              std::string::npos);

    services.calls.clear();
    Lantrix::resetState();
    // framesStart is still false here: with "-headless" the same failure does not stop the boot.
    EXPECT_TRUE(boot({"-headless"}));
    EXPECT_FALSE(services.called("endProcess 1"));
}

// A headless run that was told to open a scene it cannot read ends with status 1; a
// windowed run stays open, and a scene the program chose itself ends nothing.
TEST_F(LantrixTest, HeadlessRunEndsWhenItsSceneCannotBeRead)
{
    struct Case {
        const char* name;
        std::vector<const char*> args;
        int32_t startPref;
        bool ends;
    } cases[] = {
        {"headless, named", {"-headless", "gone.lqscene"}, Preferences::StartEmpty, true},
        {"windowed, named", {"gone.lqscene"}, Preferences::StartEmpty, false},
        {"headless, last opened", {"-headless"}, Preferences::StartLastOpened, false},
    };
    for (const Case& c : cases) {
        Lantrix::resetState();
        Preferences::Global.reset();
        // Set for all three cases, though only the one with StartLastOpened may open it.
        Preferences::Global.lastLoadedScene = "/last.lqscene";
        Preferences::Global.sceneStartPref = c.startPref;
        services.sceneLoads = false;
        services.calls.clear();
        ASSERT_TRUE(boot(c.args)) << c.name;
        Lantrix::init();
        // The number after the path is 0 for an ordinary scene; the start-scene test below expects
        // 1 for a template.
        EXPECT_TRUE(services.called(c.startPref == Preferences::StartEmpty ? "loadScene /work/gone.lqscene 0"
                                                                           : "loadScene /last.lqscene 0"))
            << c.name;
        EXPECT_EQ(services.called("endProcess 1"), c.ends) << c.name;
        // Ending and showing the window exclude each other: a run that ends with status 1 never
        // shows its main frame.
        EXPECT_EQ(services.called("showMainFrame"), !c.ends) << c.name;
    }
}

// An empty user folder leaves no place for the log, yet boot still succeeds. The search is for
// part of a call because the recorded text also carries the path.
TEST_F(LantrixTest, BootWithoutAPerUserFolderOpensNoLogFile)
{
    services.userFolder.clear();
    EXPECT_TRUE(boot({}));
    for (const std::string& call : services.calls)
        EXPECT_EQ(call.find("openLogFile"), std::string::npos);
}

TEST_F(LantrixTest, InitOnAFirstStart)
{
    ASSERT_TRUE(boot({}));
    services.calls.clear();
    Lantrix::init();
    // The empty workspace folder makes verifyWorkspaces return false, so no "queueWorkspaceLoad"
    // follows the reset. With no scene to open, "sceneWasLoaded" is called directly, and the main
    // frame is shown last, after the checks.
    const std::vector<std::string> expected = {
        "startTimers", "loadTemplateMaterial", "listShaderCache", "createEditor", "initEditor 3",
        // no workspaces yet: the shipped ones, and no saved workspace to load
        "queueWorkspaceResetDefault", "sceneWasLoaded", "checkForUpdates", "checkAutoSave", "showMainFrame"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Setup");
    EXPECT_TRUE(Preferences::Global.renderWindowAdded);
    EXPECT_TRUE(FileSystem::folderExists((userFolder() + "/workspaces").c_str()));
}

// The preference is used as a file name, so a name with a path separator or a leading dot is not
// accepted. init() loads "Classic" in its place and also writes that into the preference.
TEST_F(LantrixTest, AnActiveWorkspaceThatCannotBeAFileLoadsClassic)
{
    ASSERT_TRUE(boot({}));
    // Current files must exist here. An empty folder would take the first-start path, which sets
    // "Setup" and loads no saved workspace.
    for (const char* name : {"Classic", "Setup", "Texture", "Render", "Animate"}) {
        Workspace workspace;
        workspace.loadDefault();
        ASSERT_TRUE(workspace.writeToFile(name));
    }
    // With the flag set, the start-up check leaves these files unchanged.
    Preferences::Global.renderWindowAdded = true;
    for (const char* hostile : {"../../outside", "a/b", ".hidden"}) {
        Preferences::Global.activeWorkspace = hostile;
        services.calls.clear();
        Lantrix::init();
        EXPECT_TRUE(services.called("queueWorkspaceLoad Classic")) << hostile;
        EXPECT_EQ(Preferences::Global.activeWorkspace, "Classic");
    }
}

TEST_F(LantrixTest, InitWithAHiddenWindowAndPreferencesOff)
{
    // Each preference removes one call from the list: updateCheck "checkForUpdates", autoSaves
    // "checkAutoSave". They can be set before boot because the recorded "readPreferences" does not
    // overwrite them.
    Preferences::Global.updateCheck = false;
    Preferences::Global.autoSaves = false;
    ASSERT_TRUE(boot({"-hide", "-trace-backend", "Generic"}));
    services.calls.clear();
    Lantrix::init();
    // "Generic" arrives as "initEditor 1", where a run without the option gets 3. "-hide" puts
    // "minimizeMainFrame" before the workspace step and takes away the "showMainFrame" at the end.
    const std::vector<std::string> expected = {
        "startTimers", "loadTemplateMaterial", "listShaderCache", "createEditor", "initEditor 1",
        "minimizeMainFrame", "queueWorkspaceResetDefault", "sceneWasLoaded"};
    EXPECT_EQ(services.calls, expected);
}

// Both checks are on by default, as the first-start test shows, so it is the script that keeps
// them from being called. init() does not run the script; that waits for the first update().
TEST_F(LantrixTest, InitWithAScriptOpensNoSceneAndOffersNothing)
{
    ASSERT_TRUE(boot({"s.lqscene", "run.py", "-hide"}));
    services.calls.clear();
    Lantrix::init();
    EXPECT_FALSE(services.called("loadScene s.lqscene 0"));
    EXPECT_FALSE(services.called("sceneWasLoaded"));
    EXPECT_FALSE(services.called("checkForUpdates"));
    EXPECT_FALSE(services.called("checkAutoSave"));
    EXPECT_FALSE(services.called("minimizeMainFrame"));  // "-hide" belonged to the script
    EXPECT_EQ(services.calls.back(), "showMainFrame");
    EXPECT_TRUE(Lantrix::isScripted());
}

TEST_F(LantrixTest, InitStartScene)
{
    struct Case {
        const char* name;
        int32_t startPref;
        int32_t newPref;
        bool templateExists;
        std::vector<const char*> args;
        // Handed to setBootScene after boot, where it wins over the scene from the command line.
        // Null leaves that scene in place.
        const char* bootScene;
        std::string expectedCall;
        // The preferences expected after init(). They differ from the starting ones only for the
        // missing template, where both fall to 0: start 2 and new 1 become 0 and 0, so the next
        // start does not look for the file again.
        int32_t startPrefAfter;
        int32_t newPrefAfter;
    };
    const std::string templatePath = userFolder() + "/default.lqscene";
    const Case cases[] = {
        {"command line", Preferences::StartEmpty, 0, false, {"c.lqscene"}, nullptr, "loadScene /work/c.lqscene 0", 0, 0},
        {"boot scene replaces the command line", Preferences::StartEmpty, 0, false, {"c.lqscene"}, "/o.lqscene",
         "loadScene /o.lqscene 0", 0, 0},
        {"last opened", Preferences::StartLastOpened, 0, false, {}, nullptr, "loadScene /last.lqscene 0", 1, 0},
        {"template", Preferences::StartTemplate, 1, true, {}, nullptr, "loadScene " + templatePath + " 1", 2, 1},
        {"missing template", Preferences::StartTemplate, 1, false, {}, nullptr, "sceneWasLoaded", 0, 0},
        {"empty", Preferences::StartEmpty, 1, false, {}, nullptr, "sceneWasLoaded", 0, 1},
    };
    for (const Case& c : cases) {
        Lantrix::resetState();
        Preferences::Global.reset();
        Preferences::Global.lastLoadedScene = "/last.lqscene";
        Preferences::Global.sceneStartPref = c.startPref;
        Preferences::Global.newScenePref = c.newPref;
        FileSystem::createFolder(userFolder().c_str());
        // Whether the template exists is decided by a real file. The case before "missing
        // template" writes it, so it has to be deleted again here.
        if (c.templateExists)
            std::ofstream(templatePath) << "scene";
        else
            FileSystem::deleteFile(templatePath.c_str());
        ASSERT_TRUE(boot(c.args));
        if (c.bootScene)
            Lantrix::setBootScene(c.bootScene);
        // A null must not wipe a scene that was set before: the "/o.lqscene" case still expects
        // its scene to be loaded.
        Lantrix::setBootScene(nullptr);  // ignored
        services.calls.clear();
        Lantrix::init();
        EXPECT_TRUE(services.called(c.expectedCall)) << c.name;
        // init() uses the scene up, so a later call would not find it again.
        EXPECT_EQ(Lantrix::getSceneToLoad(), "") << c.name;
        EXPECT_EQ(Preferences::Global.sceneStartPref, c.startPrefAfter) << c.name;
        EXPECT_EQ(Preferences::Global.newScenePref, c.newPrefAfter) << c.name;
    }
}

TEST_F(LantrixTest, UpdateRunsEveryStepInOrder)
{
    // update() derives VerticalSync from this switch. The fixture does not reset it, so the test
    // puts it back itself.
    UIFrame::VerticalSyncForceOff = true;
    Lantrix::update();
    // Events are processed on both sides of "processRecomposites", so the repeated entry is
    // intended.
    const std::vector<std::string> expected = {
        "tickClock", "updateFrames", "mainFrameDisabled", "cleanShaderTransactions", "requestSelectedComposite",
        "updateAnimation", "updateEditor", "processEvents", "processRecomposites", "processEvents", "updateScene",
        "updateRayTracing", "historyCheck", "updateLocatorStatus"};
    EXPECT_EQ(services.calls, expected);
    EXPECT_FALSE(UIFrame::VerticalSync);
    UIFrame::VerticalSyncForceOff = false;
}

// The clock and the frames are still updated while the main frame is disabled, and VerticalSync is
// still set; the steps after the question are skipped.
TEST_F(LantrixTest, DisabledMainFrameStopsTheEditorSteps)
{
    services.mainDisabled = true;
    Lantrix::update();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"tickClock", "updateFrames", "mainFrameDisabled"}));
    EXPECT_TRUE(UIFrame::VerticalSync);
}

TEST_F(LantrixTest, ScriptRunsOnceOnTheFirstTick)
{
    ASSERT_TRUE(boot({"run.py", "arg"}));
    services.calls.clear();
    Lantrix::update();
    EXPECT_TRUE(services.called("runScript /work/run.py"));
    // from() gives the recorded calls starting at the named one, so this shows that the script
    // comes late in the tick, with just "updateLocatorStatus" after it.
    const auto tail = services.from("runScript /work/run.py");
    EXPECT_EQ(tail, (std::vector<std::string>{"runScript /work/run.py", "updateLocatorStatus"}));
    services.calls.clear();
    Lantrix::update();
    EXPECT_FALSE(services.called("runScript /work/run.py"));
    // The run still counts as scripted after its script has been used up.
    EXPECT_TRUE(Lantrix::isScripted());
}

TEST_F(LantrixTest, HeadlessRunEndsWhenItsScriptCannotRun)
{
    services.scriptRuns = false;
    ASSERT_TRUE(boot({"-headless", "run.py"}));
    WindowSystem::setHeadless(true);  // what the recorded setHeadless would have done
    services.calls.clear();
    Lantrix::update();
    EXPECT_EQ(services.exitStatus, 1);

    // With windows the user is still there to carry on.
    Lantrix::resetState();
    WindowSystem::setHeadless(false);
    // The value that stands for no endProcess so far. It has to be restored, or the 1 from the
    // headless half would remain.
    services.exitStatus = -1;
    ASSERT_TRUE(boot({"run.py"}));
    // scriptRuns is still false, so the same failure is met, this time with windows.
    Lantrix::update();
    EXPECT_EQ(services.exitStatus, -1);
}

// The number is raised before it is passed on: 1 on the first call after a reset, 2 on the second,
// and getFrameID() then returns the 2. The transaction closes before the wait for the shader jobs,
// and the scenes are rendered after that wait.
TEST_F(LantrixTest, RenderViewportsCountsFramesInsideOneTransaction)
{
    Lantrix::renderViewports();
    const std::vector<std::string> expected = {
        "beginViewportTimer", "pushProfileGroup Viewports", "beginShaderTransaction", "pushProfileGroup Update",
        "updateViewports 1", "popProfileGroup", "endShaderTransaction", "waitForShaderCompileJobs 7",
        "renderViewportScenes", "popProfileGroup", "endViewportTimer"};
    EXPECT_EQ(services.calls, expected);
    Lantrix::renderViewports();
    EXPECT_TRUE(services.called("updateViewports 2"));
    EXPECT_EQ(Lantrix::getFrameID(), 2u);
}

TEST_F(LantrixTest, DrawNeedsAViewAndAnEnabledFrame)
{
    platform::test::FakeWindowing fake;
    UIFrameDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.frameBar = false;
    UIFrame* frame = UIFrame::create(desc);
    // Creating the frame may record calls of its own, which do not belong to the draw.
    services.calls.clear();
    Lantrix::draw(frame);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"setPixelRatio 1.000000", "loadProjection 640x480",
                                                        "clearDisplay", "drawGUI", "drawFinished"}));

    services.calls.clear();
    frame->setEnabled(false);
    Lantrix::draw(frame);
    // Pixel ratio and projection are set before the frame is asked whether it is enabled, so a
    // disabled frame still gets these two calls and nothing is cleared or drawn.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"setPixelRatio 1.000000", "loadProjection 640x480"}));

    services.calls.clear();
    frame->setEnabled(true);
    frame->setPlacement(0, 0, 0, 480, false);  // a view 0 points wide
    Lantrix::draw(frame);
    // A view without width returns before the first service call, as does a null frame below. The
    // list stays empty, so it needs no clearing in between.
    EXPECT_TRUE(services.calls.empty());
    Lantrix::draw(nullptr);
    EXPECT_TRUE(services.calls.empty());
    UIFrame::destroyAll();  // before the desktop they live on
}

// Autosave runs either way; the answer to "timelinePlaying" then decides between processing the
// bakes and cancelling them.
TEST_F(LantrixTest, BackgroundCancelsBakesWhileTheTimelinePlays)
{
    Lantrix::updateBackground();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"updateAutoSave", "timelinePlaying", "processBakes"}));
    services.calls.clear();
    services.playing = true;
    Lantrix::updateBackground();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"updateAutoSave", "timelinePlaying", "cancelBakes"}));
}

// The first argument becomes the exit status. With true as the second, the frames, the editor and
// the GUI drawing are not torn down one by one. Both forms release the viewport resources first
// and shut the device down just before the process ends.
TEST_F(LantrixTest, QuitFormsAndStatus)
{
    Lantrix::quit(0, true);
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"releaseViewportResources", "shutDownDevice", "endProcess 0"}));
    services.calls.clear();
    Lantrix::quit(3, false);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"releaseViewportResources", "destroyFrames", "destroyEditor",
                                                        "destroyGUIDraw", "shutDownDevice", "endProcess 3"}));
}

TEST_F(LantrixTest, QuitCommandWritesPreferencesAndClearsTheLock)
{
    // This test does not boot, so it makes the folder for the lock and the preferences itself.
    FileSystem::createFolder(userFolder().c_str());
    const std::string lock = userFolder() + "/lantrix.lock";
    std::ofstream(lock) << "5022\n/somewhere/scene_001.lqscene\n";
    Preferences::Global.activeWorkspace = "Painting";
    EXPECT_TRUE(MainMenu::onFileQuit(nullptr, nullptr));
    EXPECT_EQ(services.exitStatus, 0);
    EXPECT_FALSE(FileSystem::fileExists(lock.c_str()));
    // Cleared before reading back, so "Painting" can only have come from the file.
    Preferences::Global.reset();
    ASSERT_TRUE(Preferences::Global.fromFile((userFolder() + "/prefs.txt").c_str()));
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Painting");
}

// The quit command keeps the main window's placement for the next run, but a headless
// run's offscreen frame sits on a made-up screen: quitting it leaves the stored placement
// as it was.
TEST_F(LantrixTest, OnlyAWindowedQuitStoresTheWindowPlacement)
{
    UIFramePlatform* desktop = UIFrame::getPlatform();
    // Both cases create their frame on this platform, so no real window is opened and the headless
    // flag is the only difference. It is a local object: the frames on it are destroyed and the
    // old platform is set again before it goes out of scope.
    UIFrameHeadlessPlatform offscreen;
    UIFrame::setPlatform(&offscreen);
    FileSystem::createFolder(userFolder().c_str());
    const struct {
        bool headless;
        int32_t storedX, storedWidth;
    } cases[] = {{false, 150, 640}, {true, 7, 900}};
    // The windowed quit takes x 150 and width 640 from the frame. The headless one leaves the
    // preset 7 and 900, which then come back from the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headless ? "headless" : "windowed");
        WindowSystem::setHeadless(c.headless);
        UIFrameDesc desc;
        desc.x = 150;
        desc.y = 160;
        desc.width = 640;
        desc.height = 480;
        desc.frameBar = false;
        UIFrame* frame = UIFrame::create(desc);
        ASSERT_EQ(UIFrame::getMainFrame(), frame);
        Preferences::Global.windowX = 7;
        Preferences::Global.windowWidth = 900;
        services.exitStatus = -1;
        EXPECT_TRUE(MainMenu::onFileQuit(nullptr, nullptr));
        EXPECT_EQ(services.exitStatus, 0);
        Preferences::Global.reset();
        ASSERT_TRUE(Preferences::Global.fromFile((userFolder() + "/prefs.txt").c_str()));
        EXPECT_EQ(Preferences::Global.windowX, c.storedX);
        EXPECT_EQ(Preferences::Global.windowWidth, c.storedWidth);
        // Lets the next case's frame become the main frame, which the assertion above requires.
        UIFrame::destroyAll();
    }
    UIFrame::setPlatform(desktop);
}

TEST_F(LantrixTest, HeadlessQuitWithUnsavedChangesNeverWaitsOnAPanel)
{
    WindowSystem::setHeadless(true);
    Editor::Main = new Editor();
    Editor::Main->init(3);
    Editor::Main->getScene()->root->name += "+";  // a change to a scene that was never saved
    // Enters the direct edit into the history, so that the scene counts as changed when the quit
    // command asks.
    Editor::Main->forceHistory();
    // The prompt answers "Yes" at once and the save panel cancel at once: the quit is
    // cancelled and the changes stay, nothing is written, nothing waits.
    EXPECT_FALSE(MainMenu::onFileQuit(nullptr, nullptr));
    EXPECT_EQ(services.exitStatus, -1);
    // The cancel comes before the preferences are written, so a quit that did not happen leaves no
    // file.
    EXPECT_FALSE(FileSystem::fileExists((userFolder() + "/prefs.txt").c_str()));
    std::vector<std::string> chosen;
    // An open panel behaves the same way in a headless run: it returns false at once with nothing
    // chosen.
    EXPECT_FALSE(FileSystem::fileOpen(chosen, FileType::ANY));
    EXPECT_TRUE(chosen.empty());

    // A scene with a file of its own is saved there, then the program quits.
    const std::string scene = mData + "/mine.lqscene";
    // With a path set, the same "Yes" can save without a panel, so the quit goes through.
    Editor::Main->getScene()->setPath(scene.c_str());
    EXPECT_TRUE(MainMenu::onFileQuit(nullptr, nullptr));
    EXPECT_TRUE(FileSystem::fileExists(scene.c_str()));
    EXPECT_EQ(services.exitStatus, 0);
}

// Were the text used as a printf format, "%s" and "%n" would reach for arguments that do not
// exist. It has to arrive in the log character for character.
TEST_F(LantrixTest, BrevelTextIsNeverAFormat)
{
    brevelLog("100% done %s %n");
    std::string buffer;
    Log::getBuffer(buffer, false);
    EXPECT_NE(buffer.find("100% done %s %n"), std::string::npos);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A headless run's frames are offscreen frames on virtual screens, not desktop frames
// without windows; the desktop's frames are back for a windowed run.
TEST(LantrixServicesTest, HeadlessRunsUseOffscreenFrames)
{
    // Without the fixture nothing is restored automatically, so the platform is kept here and put
    // back at the end, after the frames made on the offscreen one are gone.
    UIFramePlatform* desktop = UIFrame::getPlatform();
    LantrixServices services;
    WindowSystem::setHeadless(true);
    EXPECT_TRUE(services.bootFrames());
    EXPECT_NE(dynamic_cast<UIFrameHeadlessPlatform*>(UIFrame::getPlatform()), nullptr);
    UIFrameDesc desc;
    desc.width = 200;
    desc.height = 100;
    desc.frameBar = false;
    UIFrame* frame = UIFrame::create(desc);
    EXPECT_NE(dynamic_cast<UIFrameHeadless*>(frame), nullptr);
    UIFrame::destroyAll();
    UIFrame::setPlatform(desktop);
    WindowSystem::setHeadless(false);
}

// The program draws only after something shown changed: the status bar's bake field is
// such a thing, also when nothing else moves (a bake that ends after the last redraw
// went on showing "Baking 1 maps..." until the pointer moved).
TEST(LantrixServicesTest, TheRedrawStampMovesWithTheBakeQueueTheStatusBarShows)
{
    LantrixServices services;
    const uint64_t idle = services.changeStamp();
    // Two readings with no change between them must agree, or the program would redraw without
    // need.
    EXPECT_EQ(services.changeStamp(), idle);
    BakerQueue::setPaused(true);  // the field reads "(Paused)"
    EXPECT_NE(services.changeStamp(), idle);
    BakerQueue::setPaused(false);
    // The stamp goes back to its old value, so it is worked out from the current state and does
    // not count changes. Callers have to test it for being different, not for being larger.
    EXPECT_EQ(services.changeStamp(), idle);
}

// The painting tools' answer the program gives the key-image compositor: a smudge, or a
// clone taking its paint from all layers, reads the stack the keys were made from; a
// clone of the painted layer alone, or no transfer tool, does not.
TEST(LantrixServicesTest, TransferStrokesReadingTheStackAreToldToTheKeyImageCompositor)
{
    // Connects the compositor's question to the painting tools; strokeReadsStack() below is
    // answered from their settings.
    LantrixServices::registerEditorServices();
    LayerPainter& painter = LayerPainter::engine();
    CloneStampToolSettings& clone = CloneStampToolSettings::shared();
    // The settings object is shared by the whole process, so its value is put back at the end.
    const int32_t savedFrom = clone.selectFrom;
    const struct {
        uint32_t tool;
        int32_t from;
        bool reads;
    } cases[] = {
        {0, SelectFromAllLayers, false},
        {LayerPainter::kSmudgeType, SelectFromCurrentLayer, true},
        {LayerPainter::kSmudgeType, SelectFromAllLayers, true},
        {LayerPainter::kCloneStampType, SelectFromAllLayers, true},
        {LayerPainter::kCloneStampType, SelectFromCurrentLayer, false},
    };
    for (const auto& c : cases) {
        painter.setTransferPaintTool(c.tool);
        clone.selectFrom = c.from;
        EXPECT_EQ(QuantumCompositor::strokeReadsStack(), c.reads) << "tool " << c.tool << ", from " << c.from;
    }
    painter.clearTransferPaintTool();
    clone.selectFrom = savedFrom;
}

}  // namespace
}  // namespace qorv
