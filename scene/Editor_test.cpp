/*
 * Runs an Editor on headless frames and checks its windows, scene, libraries, back ends, and its
 * delivery of events and keys. The fixture installs the frame platform, makes the Editor and
 * publishes it as Editor::Main; tests that want the full set of windows call init themselves, the
 * others register their own. Requests that are queued take effect in update(), events in
 * processEvents(), and new frames are counted after UIFrame::updateAll(). Preferences,
 * Editor::Main, the platform, the window factories and the hardware flag are shared by the
 * process, so whatever a test changes there has to be put back. Two tests at the end work without
 * the fixture.
 */
#include "scene/Editor.h"

#include "app/Preferences.h"
#include "app/Input.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/PerfWindow.h"
#include "gui/SavePresetWindow.h"
#include "gui/UIFrameHeadless.h"
#include "gui/docking/WindowStack.h"
#include "library/Library.h"
#include "material/Material.h"
#include "render/DenoiseBackend.h"
#include "render/TraceBackend.h"
#include "rux/src/ShaderResource.h"
#include "scene/EditorWindows.h"
#include "scene/Event.h"
#include "scene/RenderSceneObjectWindow.h"
#include "scene/Scene.h"
#include "scene/SceneWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qorv {
namespace {

// The log written since the mark.
size_t sEditorLogMark = 0;
// The mark is a length, so it stays valid while the log grows. Both log calls must pass the same
// flag, or the offset would not fit the text.
void editorMarkLog() { sEditorLogMark = Log::getBufferLength(false); }
std::string editorLogText()
{
    std::string text;
    Log::getBuffer(text, false);
    // substr throws when the start lies beyond the end, so a log shorter than the mark gives an
    // empty text instead.
    return text.size() > sEditorLogMark ? text.substr(sEditorLogMark) : std::string();
}

// A window that records the events it receives (and can push one more while handling).
class RecordingWindow : public Window {
public:
    void handleEvent(const Event* event) override
    {
        // Kinds, not pointers: events are released after delivery.
        received.push_back(dynamic_cast<const EventSceneChange*>(event)  ? "scene"
                           : dynamic_cast<const EventVRAMCommit*>(event) ? "vram"
                           : dynamic_cast<const EventUDIMChange*>(event) ? "udim"
                                                                         : "other");
        // The count is 1 only right after the first event, so one extra event is pushed and its
        // own delivery does not push another. Clearing the list arms this again.
        if (pushOnFirst && received.size() == 1)
            EventQueue::pushEvent(SmartReference<Event>(new EventUDIMChange()), "pushed while delivering");
    }
    std::vector<std::string> received;
    bool pushOnFirst = false;
};

class EditorTest : public ::testing::Test {
protected:
    // The order matters: the Editor's constructor makes the main frame, so the platform has to be
    // there first. Autosaves, the update check and library updates are off to keep a test from
    // doing work it did not ask for. The log mark is set before the Editor exists, so its
    // construction is logged after it.
    void SetUp() override
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Preferences::Global.libraryAutoUpdate = false;
        WindowSystem::setHeadless(true);
        UIFrame::setPlatform(&desktop);
        editorMarkLog();
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        UIFrame::updateAll();
    }
    // Takes things down in the reverse order: the editor, then the frames, then the platform they
    // lived on. The hardware flag is cleared here because one test turns it on.
    void TearDown() override
    {
        editor.reset();
        Editor::Main = nullptr;
        UIFrame::destroyAll();
        UIFrame::setPlatform(nullptr);
        GUIDraw::destroy();
        WindowSystem::setHeadless(false);
        Preferences::Global.reset();
        TraceBackend::DeviceHasHardware = false;
    }
    UIFrameHeadlessPlatform desktop;
    std::unique_ptr<Editor> editor;
};

TEST_F(EditorTest, InitRegistersEveryWindowInItsOrder)
{
    // With 3 the back end is taken from the preferences, as BackendChoice below shows.
    ASSERT_TRUE(editor->init(3));
    const std::vector<std::string>& ids = Editor::getInitWindowIds();
    EXPECT_EQ(editor->getInitOrder(), ids);
    // A window added to init has to be counted here, and the first and last ids checked below are
    // fixed as well.
    ASSERT_EQ(ids.size(), 39u);
    EXPECT_EQ(ids.front(), "preferences");
    EXPECT_EQ(ids.back(), "toolbar");
    for (const std::string& id : ids) {
        Window* window = editor->getWindow(id);
        ASSERT_NE(window, nullptr) << id;
        EXPECT_EQ(window->getId(), id);
    }
    // The map walks ids in byte order whatever the order of registration.
    EXPECT_TRUE(std::is_sorted(editor->getWindowMap().begin(), editor->getWindowMap().end(),
                               [](auto& a, auto& b) { return a.first < b.first; }));
    EXPECT_EQ(editor->getWindow("newlayersview")->getBounds().getX0(), 950.0f);
    EXPECT_NE(editorLogText().find("GPU denoising is not supported on this machine"), std::string::npos);
    ASSERT_NE(editor->getScene(), nullptr);
    // The scene points at the editor's own back end and not at a second one of the same kind.
    EXPECT_EQ(editor->getScene()->traceBackend, editor->getTraceBackend());
    EXPECT_NE(UIFrame::getMainFrame(), nullptr);
    EXPECT_TRUE(editor->isGuiBarVisible("statusbar"));
    EXPECT_TRUE(editor->isGuiBarVisible("workspacebar"));
}

TEST_F(EditorTest, InitMakesTheProgramsLibraryFromItsFoldersWithoutTheNetwork)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::string folder = std::string(data) + "/editorlibrary";
    // The folders come first, since an ofstream does not make them.
    std::filesystem::create_directories(folder + "/library/Skies/Dawn");
    std::ofstream(folder + "/library/Skies/Dawn/info.json") << R"({"name":"Dawn","type":"sky"})";
    Preferences::Global.libraryLocalPath = folder + "/library";
    Preferences::Global.libraryUserPath = folder + "/userlibrary";
    // The preferences as a first start leaves them: no library host.
    Library::boot(Preferences::Global.useAssetLibraryStagingServer);
    EXPECT_EQ(Library::getServiceHost(), "");

    // Booting sets up the library's service but makes no library; that happens in init.
    EXPECT_EQ(Library::get(), nullptr);
    ASSERT_TRUE(editor->init(3));
    ASSERT_NE(Library::get(), nullptr);
    const SmartReference<Library::Node>& tree = Library::get()->getTree();
    ASSERT_TRUE(tree);
    Library::Node* dawn = tree->getNodeFromPath("Skies/Dawn", false);
    ASSERT_TRUE(dawn);
    EXPECT_TRUE(dawn->isLocal);
    EXPECT_EQ(dawn->type, Library::AssetType::Sky);
    // The log stays free of the index error, so init did not try to fetch an index and fail.
    EXPECT_EQ(editorLogText().find("library index could not be retrieved"), std::string::npos);

    editor.reset();
    // The library made by init goes with the editor, so the next test starts without one.
    EXPECT_EQ(Library::get(), nullptr);
}

TEST_F(EditorTest, EveryWindowIsTitledInWordsNeverByItsId)
{
    ASSERT_TRUE(editor->init(3));
    // Tabs and floating frames show the window's text.
    for (const std::string& id : Editor::getInitWindowIds()) {
        Window* window = editor->getWindow(id);
        ASSERT_NE(window, nullptr) << id;
        const std::string title = window->getText();
        EXPECT_FALSE(title.empty()) << id << " has no title";
        EXPECT_NE(title, id) << "the raw id as title";
    }
    // The last pair shows that a title is not just the id with a capital letter.
    const std::pair<const char*, const char*> known[] = {
        {"rendersettings", "Render"}, {"scene", "Scene"}, {"history", "History"}, {"layereffect", "Layer Settings"}};
    for (const auto& [id, title] : known)
        EXPECT_STREQ(editor->getWindow(id)->getText(), title) << id;
}

TEST_F(EditorTest, ATornOffStandInFloatsAtAPanelsSize)
{
    ASSERT_TRUE(editor->init(3));
    Window* render = editor->getWindow("performance");
    // Relies on no factory being set for this id, so that init falls back to a StandInWindow. A
    // test that sets one has to clear it again.
    ASSERT_NE(dynamic_cast<StandInWindow*>(render), nullptr);
    SmartReference<WindowStack> stack(new WindowStack());
    // The editor keeps its reference while the stack takes another, so the window is held by both.
    stack->addWindow(SmartReference<Window>(render), true);
    // As a tab dragged out of its stack floats (default size, at the pointer, title strip).
    UIFrame* frame = UIFrame::create(stack, true, true, true, true, true, false);
    ASSERT_NE(frame, nullptr);
    UIFrame::updateAll();
    // At least the default size: the frame may be larger than the window it holds.
    EXPECT_GE(frame->getViewWidth(), StandInWindow::kDefaultWidth);
    EXPECT_GE(frame->getViewHeight(), StandInWindow::kDefaultHeight);
}

TEST_F(EditorTest, TheRenderSettingsWindowShowsTheOpenScenesRenderObject)
{
    ASSERT_TRUE(editor->init(3));
    auto* settings = editor->getWindow<RenderSettingsWindow>("rendersettings");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(editor->getScene()->render, nullptr);
    EXPECT_EQ(settings->getRenderSceneObject(), editor->getScene()->render);
    // Cleared by hand, so that the check after newScene passes only if the new scene was handed to
    // the window.
    settings->setRenderSceneObject(nullptr);
    editor->newScene(false);
    EXPECT_EQ(settings->getRenderSceneObject(), editor->getScene()->render);
    EXPECT_NE(settings->getScrollBox(), nullptr);
}

TEST_F(EditorTest, ANewSceneResetsThePerformanceWindow)
{
    // Set before init, which is when the windows are made. The factory table outlives this editor.
    EditorWindows::setFactory(PerfWindow::kId, [](Editor&) { return SmartReference<Window>(new PerfWindow()); });
    // The result is kept and checked later, so the factory is cleared before a failing ASSERT
    // could leave the test.
    const bool made = editor->init(3);
    auto* perf = editor->getWindow<PerfWindow>(PerfWindow::kId);
    // Later tests expect the stand-in again.
    EditorWindows::setFactory(PerfWindow::kId, nullptr);
    ASSERT_TRUE(made);
    ASSERT_NE(perf, nullptr);
    perf->tare = 5.0f;
    // After these three adds the average reads 20 and the count 1. Neither is zero, so the zeros
    // at the end can only come from newScene.
    for (int i = 0; i < 3; ++i)
        perf->frame.add(0.02, 2, 1000.0);
    ASSERT_EQ(20.0, perf->frame.average);
    ASSERT_EQ(1, perf->frame.count);
    // Forced to false first, so that finding it true afterwards is the work of newScene.
    perf->skipNextFrame = false;
    editor->newScene(false);
    EXPECT_EQ(0.0f, perf->tare);
    EXPECT_TRUE(perf->skipNextFrame) << "the frame that loaded the scene is not measured";
    EXPECT_EQ(0.0, perf->frame.average);
    EXPECT_EQ(0, perf->frame.count);
}

TEST_F(EditorTest, TypedLookupAndBarsOffByPreference)
{
    // The bars are decided from the preferences during init, so these are changed before it.
    Preferences::Global.statusBar = false;
    Preferences::Global.workspaceBar = false;
    editor->init(3);
    EXPECT_NE(editor->getWindow<SceneWindow>("scene"), nullptr);
    EXPECT_NE(editor->getWindow<SavePresetWindow>("savepreset"), nullptr);
    // The window is registered, but the typed lookup yields null for a class it is not. A null
    // from it therefore does not prove that the id is free.
    EXPECT_EQ(editor->getWindow<RecordingWindow>("scene"), nullptr) << "another class";
    EXPECT_EQ(editor->getWindow<StandInWindow>("nosuchwindow"), nullptr);
    EXPECT_FALSE(editor->isGuiBarVisible("statusbar"));
    EXPECT_FALSE(editor->isGuiBarVisible("workspacebar"));
}

TEST_F(EditorTest, FactoriesProvideTheRealWindows)
{
    // Static, so that the lambda can reach it without capturing anything. The editor owns the
    // window, so the pointer is good while the editor lives.
    static RecordingWindow* made = nullptr;
    EditorWindows::setFactory("console", [](Editor&) {
        made = new RecordingWindow();
        return SmartReference<Window>(made);
    });
    editor->init(3);
    // A null factory clears the entry, so later tests get the StandInWindow for this id again.
    EditorWindows::setFactory("console", nullptr);
    EXPECT_EQ(editor->getWindow("console"), made);
    EXPECT_EQ(made->getId(), "console");
}

TEST_F(EditorTest, ATakenIdKeepsItsFirstWindow)
{
    SmartReference<Window> first(new Window()), second(new Window());
    editor->registerWindow("scene", first);
    editor->registerWindow("scene", second);
    EXPECT_EQ(editor->getWindow("scene"), first.get());
    // The id is written into the window even though the map keeps the first one, so getId alone
    // does not tell whether a window is registered.
    EXPECT_EQ(second->getId(), "scene") << "the second window still takes the id";
    editor->unregisterWindow("scene");
    editor->unregisterWindow("scene");  // unknown now: nothing
    // Freeing the id does not promote the second window, which was never stored.
    EXPECT_EQ(editor->getWindow("scene"), nullptr);
}

TEST_F(EditorTest, DestroyingAFramelessWindowKeepsItRegistered)
{
    SmartReference<Window> window(new Window());
    editor->registerWindow("curve", window);
    // Destroying ends a window through its frame. Without a frame nothing happens and the id
    // stays; the next test shows the case with one.
    editor->destroyWindow("curve");
    EXPECT_EQ(editor->getWindow("curve"), window.get());
}

TEST_F(EditorTest, ShownWindowsGetAFrameThatDestroyEnds)
{
    SmartReference<Window> window(new Window());
    window->setDefaultWidth(200);
    window->setDefaultHeight(100);
    editor->registerWindow("about", window);
    editor->showWindow("about");
    UIFrame::updateAll();
    // The main frame and the one made for the window.
    ASSERT_EQ(UIFrame::getFrames().size(), 2u);
    EXPECT_TRUE(editor->isWindowVisible("about"));
    // Toggling hides the window and shows it again; it stays registered throughout, unlike after a
    // destroy.
    editor->toggleWindow("about");
    EXPECT_FALSE(editor->isWindowVisible("about"));
    editor->toggleWindow("about");
    EXPECT_TRUE(editor->isWindowVisible(window.get()));

    // Queued twice: one frame destroyed, the id gone, the second entry a no-op.
    editor->queueWindowDestroy("about");
    editor->queueWindowDestroy("about");
    // Queued requests wait for update(). The first one ends the frame and frees the id, so the
    // second finds nothing under it.
    editor->update();
    EXPECT_EQ(editor->getWindow("about"), nullptr);
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);

    // Unregistered ids show nothing.
    editor->showWindow("nosuchwindow");
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
}

TEST_F(EditorTest, AboutWindowToggles)
{
    // There was no init, so the window is made by the toggle itself. The second toggle removes it
    // from the editor altogether instead of hiding it.
    editor->toggleAboutWindow();
    UIFrame::updateAll();
    EXPECT_TRUE(editor->isWindowVisible("about"));
    editor->toggleAboutWindow();
    EXPECT_EQ(editor->getWindow("about"), nullptr);
}

TEST_F(EditorTest, LibraryWindowsStopAtEight)
{
    // Fills every slot except 3, so the next window has to take the gap as "library3" and not a
    // number past the end.
    for (int i = 0; i < Editor::kMaxLibraryWindows; ++i)
        if (i != 3)
            editor->registerWindow("library" + std::to_string(i), SmartReference<Window>(new Window()));
    Window* window = editor->createLibraryWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(editor->getWindow("library3"), window);
    EXPECT_STREQ(window->getText(), "Library");

    // A new mark, so the message searched for below must come from the refused call.
    editorMarkLog();
    EXPECT_EQ(editor->createLibraryWindow(), nullptr);
    EXPECT_NE(editorLogText().find("cannot create additional library window (limit of 8)"), std::string::npos);
}

TEST_F(EditorTest, TheLastQueuedWorkspaceRequestWins)
{
    // There is one slot for a waiting request and no list, so "First" is overwritten before
    // update() runs and is never loaded.
    editor->queueWorkspaceLoad("First");
    editor->queueWorkspaceLoad("Second");
    editor->update();
    EXPECT_EQ(Preferences::Global.activeWorkspace, "Second");
    EXPECT_EQ(editor->getQueuedWorkspaceOperation(), Editor::WorkspaceNone);
    // The request is used up by update(): the slot is back to none, and the editor now counts as
    // having a workspace.
    EXPECT_TRUE(editor->isWorkspaceLoaded());

    editor->queueWorkspaceLoad("Third");
    // No update() follows, so the reset is only inspected while it waits and no workspace file is
    // touched by it.
    editor->queueWorkspaceResetDefault();  // keeps the name, replaces the operation
    EXPECT_EQ(editor->getQueuedWorkspaceName(), "Third");
    EXPECT_EQ(editor->getQueuedWorkspaceOperation(), Editor::WorkspaceResetAll);
}

TEST_F(EditorTest, EventsReachWindowsInTheSameCallEvenWhenPushedDuringDelivery)
{
    editor->init(3);
    SmartReference<RecordingWindow> window(new RecordingWindow());
    window->pushOnFirst = true;
    editor->registerWindow("zzrecorder", SmartReference<Window>(window.get()));
    // If init left events in the queue, this delivery already triggers the extra push, so the list
    // is cleared afterwards to start counting from zero.
    editor->processEvents();  // drains what init queued
    window->received.clear();
    window->pushOnFirst = true;
    EventQueue::pushEvent(SmartReference<Event>(new EventSceneChange(false, false)), "first");
    EventQueue::pushEvent(SmartReference<Event>(new EventVRAMCommit()), "second");
    editor->processEvents();
    // The window pushes "udim" while it handles "scene". At that time "vram" is already waiting,
    // so the new event lands behind it, yet it is delivered before processEvents returns.
    EXPECT_EQ(window->received, (std::vector<std::string>{"scene", "vram", "udim"}));
    EXPECT_EQ(EventQueue::size(), 0u);
}

// Records the order windows see editor-wide keys; one may unregister a window.
class KeyWindow : public Window {
public:
    void globalInputKey(const Input&) override
    {
        // The list is shared by all windows of this class, because the order between them is what
        // matters. Tests clear it first.
        sOrder.push_back(getId());
        if (!unregisterOnKey.empty())
            Editor::Main->unregisterWindow(unregisterOnKey);
    }
    std::string unregisterOnKey;
    static inline std::vector<std::string> sOrder;
};

TEST_F(EditorTest, GlobalKeysReachWindowsInIdOrder)
{
    // Registered as b, c, a but called as a, b, c, since the order follows the ids. Window a
    // removes c from the editor before c has had its turn, and c still gets the key: the call
    // works on the windows present when it began. The references here keep c alive beyond its
    // removal.
    SmartReference<KeyWindow> b(new KeyWindow()), a(new KeyWindow()), c(new KeyWindow());
    a->unregisterOnKey = "c";  // a window that goes while the keys are handed out
    editor->registerWindow("b", SmartReference<Window>(b.get()));
    editor->registerWindow("c", SmartReference<Window>(c.get()));
    editor->registerWindow("a", SmartReference<Window>(a.get()));
    KeyWindow::sOrder.clear();
    Input input{};
    editor->checkGlobalInput(input);
    EXPECT_EQ(KeyWindow::sOrder, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(editor->getWindow("c"), nullptr);
}

TEST_F(EditorTest, BackendChoice)
{
    struct Case {
        int32_t requested;
        int32_t preference;
        int32_t expected;
    };
    // Requests 0, 1 and 2 win over the preference: 1 with preference 2 gives 1. Request 3 defers
    // to it, so 3 gives 1 or 2 as the preference says. An unknown 7 with preference 0 ends as 0.
    const Case cases[] = {{0, 1, 0}, {1, 2, 1}, {2, 1, 2}, {3, 1, 1}, {3, 2, 2}, {7, 0, 0}};
    for (const Case& c : cases) {
        Editor other;
        // Set before init, which reads it when it chooses the back end.
        Preferences::Global.rayTraceBackend2 = c.preference;
        other.init(c.requested);
        EXPECT_EQ(other.getTraceBackend()->getType(), c.expected) << c.requested << "/" << c.preference;
        EXPECT_FALSE(other.getTraceBackend()->isHardware()) << "the software path on this device";
    }
    // Main goes back to the fixture's editor, as the editors made in the loop may have changed it.
    Editor::Main = editor.get();
}

TEST_F(EditorTest, SwitchingToThePathInUseTouchesNothing)
{
    editor->init(1);
    const uint64_t changes = editor->getScene()->changeCount;
    // What counts is the path and not the requested number. On a device without hardware tracing
    // 0, 1 and 2 all end in software, so the switch reports false and the scene is not marked as
    // changed.
    EXPECT_FALSE(editor->setTraceBackend(0)) << "software either way";
    EXPECT_FALSE(editor->setTraceBackend(2));
    EXPECT_EQ(editor->getScene()->changeCount, changes);

    // Raised before the second editor is initialised, so that its choice sees a device with
    // hardware tracing.
    TraceBackend::DeviceHasHardware = true;
    Editor hardware;
    hardware.init(0);
    EXPECT_TRUE(hardware.getTraceBackend()->isHardware());
    EXPECT_FALSE(hardware.setTraceBackend(2)) << "Auto and DXR both trace in hardware";
    const uint64_t before = hardware.getScene()->changeCount;
    EXPECT_TRUE(hardware.setTraceBackend(1));
    EXPECT_FALSE(hardware.getTraceBackend()->isHardware());
    // Going from hardware to software is a real switch and counts as exactly one change to the
    // scene.
    EXPECT_EQ(hardware.getScene()->changeCount, before + 1);
    Editor::Main = editor.get();
}

TEST_F(EditorTest, TracedMaterialPassesTakeTheEditorsTraceDefines)
{
    // Builds a new material on each call, so the defines come from the back end in use at that
    // moment and not from an earlier build.
    auto tracedDefines = [] {
        SmartReference<Material> m(new Material());
        bool changed = false;
        m->setSubroutine("Bevel", 1, &changed, false);
        m->build();
        ShaderResourceDesc desc;
        const char* paths[rux::kShaderStageCount];
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and this lambda
        // has to return the names.
        EXPECT_TRUE(m->getShaderSources(11, desc, paths));
        std::vector<std::string> names;
        for (const auto& d : desc.defines)
            names.push_back(d.name);
        return names;
    };
    auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    editor->init(1);
    EXPECT_TRUE(has(tracedDefines(), "TraceBackendGeneric"));
    {
        // Another editor that comes and goes leaves the main editor's back end in use.
        Editor other;
        other.init(1);
    }
    Editor::Main = editor.get();
    EXPECT_TRUE(has(tracedDefines(), "TraceBackendGeneric"));
    // The editor goes first and Main is cleared after it. With no editor left the define of its
    // back end disappears, while the general ray tracing define stays.
    editor.reset();
    Editor::Main = nullptr;
    const std::vector<std::string> without = tracedDefines();
    EXPECT_FALSE(has(without, "TraceBackendGeneric"));
    EXPECT_TRUE(has(without, "QORV_RAYTRACING"));
}

TEST_F(EditorTest, DenoiseBackendsAreSharedPerType)
{
    std::shared_ptr<DenoiseBackend> held = editor->getDenoiseBackend(DenoiseBackend::GPU);
    ASSERT_NE(held, nullptr);
    // The type asked for cannot be had here, so the caller must look at getType() and not assume
    // it got what it requested.
    EXPECT_EQ(held->getType(), DenoiseBackend::CPU) << "an unsupported type falls back to 0";
    // While someone holds the back end, a request for the same type gives the same object and not
    // a second one.
    EXPECT_EQ(editor->getDenoiseBackend(DenoiseBackend::CPU), held);
    std::shared_ptr<DenoiseBackend> temporal = editor->getDenoiseBackend(DenoiseBackend::ASVGF);
    ASSERT_NE(temporal, nullptr);
    EXPECT_EQ(temporal->getType(), DenoiseBackend::ASVGF);
    const DenoiseBackend* old = held.get();
    // Drops the test's own reference. A request after that must still be answered; whether it is
    // the same object is left open.
    held.reset();
    std::shared_ptr<DenoiseBackend> fresh = editor->getDenoiseBackend(DenoiseBackend::CPU);
    EXPECT_NE(fresh, nullptr);
    (void)old;
}

TEST_F(EditorTest, SubtitleSetsTheFrameTitle)
{
    // The title can be read back from the headless frame class, hence the cast.
    auto* main = dynamic_cast<UIFrameHeadless*>(UIFrame::getMainFrame());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getTitle(), "Quorvane Lantrix 5.02");
    Editor::setSubtitle("tree.lqscene");
    // The subtitle goes in front with a bar between the two. An empty one takes the bar away too,
    // leaving the bare program name.
    EXPECT_EQ(main->getTitle(), "tree.lqscene | Quorvane Lantrix 5.02");
    Editor::setSubtitle("");
    EXPECT_EQ(main->getTitle(), "Quorvane Lantrix 5.02");
}

TEST_F(EditorTest, CrashPromptAndUpdateCheck)
{
    editor->init(3);
    // The update check never leaves the machine: it ends by the next update.
    editor->checkForUpdates();
    // The fixture has switched the check off, so the call opens nothing.
    EXPECT_EQ(editor->getWindow("update"), nullptr) << "off by preference";
    Preferences::Global.updateCheck = true;
    editor->checkForUpdates();
    // The window stands between the call and the next update(), which ends the check and removes
    // it.
    EXPECT_NE(editor->getWindow("update"), nullptr);
    editor->update();
    EXPECT_EQ(editor->getWindow("update"), nullptr);
}

// Made without the fixture, so no platform is set and no frame can exist. It relies on other tests
// taking their platform away again. Showing, hiding and destroying windows must then simply do
// nothing.
TEST(EditorFrameless, RunsWithoutAFramePlatform)
{
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Editor editor;
    Editor::Main = &editor;
    EXPECT_TRUE(editor.init(3));
    editor.showWindow("scene");
    editor.hideWindow("scene");
    editor.toggleGuiBar("statusbar");
    editor.queueWindowDestroy("scene");
    editor.update();
    editor.processEvents();
    // The queued destroy has been carried out by update(), but a window without a frame stays
    // registered.
    EXPECT_NE(editor.getWindow("scene"), nullptr) << "no frame holds it";
    // The editor is a local, so Main is cleared before it goes out of scope and would point at
    // nothing.
    Editor::Main = nullptr;
    Preferences::Global.reset();
}

TEST(EditorMainFrame, StoredPlacementOnlyWhenRememberedAndSane)
{
    struct Case {
        const char* what;
        bool remember;
        int32_t x, y, width, height;
        bool stored;
    };
    // Each case after the first changes one thing: the preference, the width, the height or the
    // position. A width of 150 and a height of 199 are refused, and the whole stored placement is
    // then dropped, so a refused width brings the default height as well.
    const Case cases[] = {
        {"remembered", true, 100, 100, 800, 600, true},
        {"not remembered", false, 100, 100, 800, 600, false},
        {"too narrow", true, 100, 100, 150, 600, false},
        {"too low", true, 100, 100, 800, 199, false},
        {"off every screen", true, 5000, 5000, 800, 600, false},
    };
    UIFrameHeadlessPlatform desktop;
    UIFrame::setPlatform(&desktop);
    int32_t dx = 0, dy = 0, dw = 0, dh = 0;
    // What the frame must fall back to is asked from the frame code, so the test does not depend
    // on the size of the headless screen.
    UIFrame::getDefaultScreenCoords(dx, dy, dw, dh);
    for (const Case& c : cases) {
        Preferences::Global.reset();
        Preferences::Global.rememberDimensions = c.remember;
        Preferences::Global.windowX = c.x;
        Preferences::Global.windowY = c.y;
        Preferences::Global.windowWidth = c.width;
        Preferences::Global.windowHeight = c.height;
        {
            // The constructor reads the stored placement and makes the main frame, so the
            // preferences are filled in before it and no init is needed.
            Editor editor;
            UIFrame* main = UIFrame::getMainFrame();
            ASSERT_NE(main, nullptr) << c.what;
            // The frame has its size from the start but is not yet shown.
            EXPECT_TRUE(main->isHidden()) << c.what;
            EXPECT_EQ(main->getViewWidth(), c.stored ? c.width : dw) << c.what;
            EXPECT_EQ(main->getViewHeight(), c.stored ? c.height : dh) << c.what;
        }
        // Called after the editor has ended and before the next one is made, so that each case
        // gets a new main frame and not the one sized by the case before.
        UIFrame::destroyAll();
    }
    UIFrame::setPlatform(nullptr);
    GUIDraw::destroy();
    Preferences::Global.reset();
}

}  // namespace
}  // namespace qorv
