// The editor object: construction, init with every tool window, the per-tick update,
// event dispatch, the back-end choice and the small hooks (title, about window,
// update check, crash prompt).
#include "scene/Editor.h"

#include "app/AutoSave.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/Window.h"
#include "gui/Workspace.h"
#include "library/Library.h"
#include "material/Material.h"
#include "render/DenoiseBackend.h"
#include "render/RayTracingFeatures.h"
#include "render/TraceBackend.h"
#include "render/VPGuides.h"
#include "rux/src/Render.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorServices.h"
#include "scene/EditorViewports.h"
#include "scene/EditorWindows.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"

namespace qorv {

// Callbacks that can outlive an editor capture nothing and test this pointer on every call, so
// they do nothing once it is null.
Editor* Editor::Main = nullptr;

// Defined in this file, where Library is a complete type. The constructor and destructor must stay
// below it, because the unique_ptr that holds it needs the full type to destroy it.
struct Editor::OwnedLibrary {
    Library library;
};
void (*Editor::SceneLoadedHook)() = nullptr;
void (*Editor::AutoBakeSafetyHook)() = nullptr;
void (*Editor::RegainFocusHook)() = nullptr;
void (*Editor::SceneReplacingHook)() = nullptr;
void (*Editor::ReloadModelsHook)(Scene& scene) = nullptr;
bool (*Editor::ReloadInputMapsHook)() = nullptr;
void (*Editor::LocatorOpenedHook)(const char*, bool) = nullptr;

namespace {

// The tool windows init creates, in the order it creates them ("preferences" first,
// before the scene). Each comes from the factory registered for its id, else a
// stand-in window holds the id until its subsystem provides the window.
constexpr const char* kInitWindows[] = {
    "newlayersview", "material", "mainmenu", "scene", "rendersettings", "timeline", "animprops", "console",
    "bakepainter", "colorpicker", "grayscalepicker", "colorsampleroverlay", "componentviewsettings",
    "texturepreview", "textureoptions", "paintlayerconversion", "performance", "history", "bakermapsettings",
    "bakerconfig", "curve", "exporterwindow", "layereffect", "syncpoint", "userkeys_editor", "brusheditor",
    "clonestampeditor", "smudgeeditor", "filleditor", "gradienteditor", "paintmapoptions", "savepreset",
    "toolsettings", "resourcelocator", "bezierwindow", "workspacebar", "statusbar", "toolbar"};

}  // namespace

// Built once, on the first call. It draws on the same array as init, so an id added to
// kInitWindows shows up both here and among the windows created.
const std::vector<std::string>& Editor::getInitWindowIds()
{
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out{"preferences"};
        for (const char* id : kInitWindows)
            out.emplace_back(id);
        return out;
    }();
    return ids;
}

// The default layout is loaded first so that getWorkspace has something to return before any
// workspace is loaded.
Editor::Editor() : mWorkspace(std::make_unique<Workspace>())
{
    mWorkspace->loadDefault();
    // The main frame starts hidden; the application shows it after init. Without a
    // frame platform (tools, tests) the editor runs frameless.
    if (UIFrame::getPlatform())
        EditorServices::createMainFrame();
    setSubtitle(nullptr);
}

Editor::~Editor()
{
    // Its jobs finish first: their completions may reach windows and the scene.
    mLibrary.reset();
    // Goes while the scene still exists, since its document callbacks reach the scene through
    // Main.
    mAutoSave.reset();
    // Windows first: they may still look at the scene while they go.
    mWindows.clear();
    mQueuedDestroys.clear();
    mQueuedWorkspaceName.clear();
    mObjectTrack = nullptr;
    mCameraTrack = nullptr;
    mHistory = nullptr;
    // The guides belong to the scene (and may hold device objects).
    VPGuide::sceneGuides().clear();
    mScene = nullptr;
    // The slots are weak references: a denoiser that someone still holds lives on until they let
    // go of it.
    for (std::weak_ptr<DenoiseBackend>& slot : mDenoise)
        slot.reset();
    // Released after the scene, which was constructed with a raw pointer to this back end.
    mTraceBackend = nullptr;
    if (Main == this)
        Main = nullptr;
}

// Does nothing without a main frame, so the constructor can call it when running frameless.
void Editor::setSubtitle(const char* subtitle)
{
    UIFrame* main = UIFrame::getMainFrame();
    if (!main)
        return;
    if (subtitle && *subtitle)
        main->setTitle((std::string(subtitle) + " | " + kProductTitle).c_str());
    else
        main->setTitle(kProductTitle);
}

// The id is appended even when registerWindow finds it taken, so pass each id through here once or
// the recorded order holds duplicates.
void Editor::registerInitWindow(const std::string& id, const SmartReference<Window>& window)
{
    registerWindow(id, window);
    mInitOrder.push_back(id);
}

// The order of the steps matters. The requested type is stored before setDefaultTraceBackend reads
// it, the back end exists before the scene receives its pointer, and the scene, tracks and windows
// are in place before newScene runs. Auto-save and the library come last.
bool Editor::init(int32_t traceBackend)
{
    registerInitWindow("preferences", EditorWindows::create("preferences", *this));

    mRequestedBackend = traceBackend;
    setDefaultTraceBackend();
    if (!DenoiseBackend::checkSupport(DenoiseBackend::GPU))
        Log::warning("GPU denoising is not supported on this machine");

    mScene = new Scene(mTraceBackend.get(), true);
    VPGuide::resetSceneGuides();

    mHistory = new History(1, 200);
    mCameraTrack = new HistoryExtra(2, 200);
    // The camera track follows every camera and, as the last entry, the render object, which the
    // type filter would otherwise leave out. Before a scene exists the list is empty. Capturing
    // this is fine because the editor owns the track.
    mCameraTrack->provider = [this] {
        std::vector<SceneObject*> out;
        if (!mScene)
            return out;
        mScene->forObjects([&out](SceneObject* o) {
            if (o->getType() == CameraSceneObject::kType)
                out.push_back(o);
        });
        if (mScene->render)
            out.push_back(mScene->render);
        return out;
    };
    mObjectTrack = new HistoryExtra(3, 0);
    mObjectTrack->provider = [this] {
        std::vector<SceneObject*> out;
        if (mScene)
            mScene->forObjects([&out](SceneObject* o) { out.push_back(o); });
        return out;
    };

    // Goes through Main instead of capturing this, so a drop that arrives after the editor is gone
    // is simply reported as not taken.
    GUIRoot::setFileDropHandler([](const char* path) { return Main && Main->dropFile(path); });

    for (const char* id : kInitWindows) {
        SmartReference<Window> window = EditorWindows::create(id, *this);
        if (std::string(id) == "newlayersview")
            window->setBounds(GUIRect(950.0f, 400.0f, 1230.0f, 740.0f));
        registerInitWindow(id, window);
    }
    EditorWindows::placeBars(*this);

    // A bar counts as shown after placeBars, so a preference that is off toggles it exactly once
    // to hide it.
    const Preferences& prefs = Preferences::Global;
    if (!prefs.workspaceBar)
        toggleGuiBar("workspacebar");
    if (!prefs.statusBar)
        toggleGuiBar("statusbar");

    newScene(true);

    AutoSaveSystem::boot();
    // The callbacks are handed over before the AutoSaveSystem object is created, so it has them
    // from the start. Without an editor or a scene the path is empty, and without an editor
    // writeCopy reports failure.
    AutoSaveSystem::Document document;
    document.scenePath = [] { return Main && Main->getScene() ? Main->getScene()->getPath() : std::string(); };
    document.writeCopy = [](const char* path) { return Main && Main->writeScene(path, AutoSave, false); };
    AutoSaveSystem::setDocument(document);
    mAutoSave = std::make_unique<AutoSaveSystem>();

    // The index is built before the first tick; it asks the service only when the
    // preferences name a library host.
    mLibrary = std::make_unique<OwnedLibrary>();
    Library::setMain(&mLibrary->library);
    mLibrary->library.buildIndex();
    if (Preferences::Global.libraryAutoUpdate)
        mLibrary->library.updateLocalAssets();
    return true;
}

// Carries out work that other code only queued. A workspace change or window destroy therefore
// happens here, at a known point of the tick, and not inside the handler that asked for it.
void Editor::update()
{
    if (mLibrary)
        mLibrary->library.update();
    if (rux::Render::getInitialized())
        mGpuMemory = rux::Render::getContext().memory;
    // There is one slot, not a list: of several requests made between two ticks only the last one
    // runs.
    if (mQueuedWorkspaceOperation != WorkspaceNone) {
        switch (mQueuedWorkspaceOperation) {
        case WorkspaceReset:
            resetWorkspace(mQueuedWorkspaceName);
            break;
        case WorkspaceDelete:
            deleteWorkspace(mQueuedWorkspaceName);
            break;
        case WorkspaceLoad:
            loadWorkspace(mQueuedWorkspaceName);
            break;
        case WorkspaceResetAll:
            resetDefaultWorkspaces();
            break;
        default:
            break;
        }
    }

    // Reloads only on a tick where the main frame has just regained focus, which is when files
    // edited in another program are likely to have changed. The hook runs after the reload so that
    // it sees the new contents.
    if (Preferences::Global.autoTextureReload)
        if (UIFrame* main = UIFrame::getMainFrame(); main && main->getNewlyFocused()) {
            reloadUserExternals();
            if (RegainFocusHook)
                RegainFocusHook();
        }

    // The workspace submenu is rebuilt by the main menu once it exists.
    mWorkspaceMenuDirty = false;

    // The raw pointer is cleared before unregistering, which may drop the last reference to the
    // window. Clearing it also lets checkForUpdates start another check.
    if (mUpdateWindow && EditorWindows::updateCheckFinished(mUpdateWindow)) {
        mUpdateWindow = nullptr;
        unregisterWindow("update");
    }

    mQueuedWorkspaceOperation = WorkspaceNone;

    // The id is copied before the pop, which destroys the queued string. Ids queued while a window
    // is being destroyed are handled by the same loop.
    while (!mQueuedDestroys.empty()) {
        const std::string id = mQueuedDestroys.front();
        mQueuedDestroys.pop_front();
        destroyWindow(id);
    }
}

// Each event reaches the scene objects first, then the materials, then the windows, before the
// next event is taken.
void Editor::processEvents()
{
    // Events pushed while delivering join the same pass, after the ones before them.
    EventQueue::deliverAll([this](Event* event) {
        if (mScene) {
            mScene->forObjects([event](SceneObject* object) { object->handleEvent(event); });
            mScene->materials.iterate([event](Material* material) { material->handleEvent(event); });
        }
        // Copy: a container replacing a viewport re-registers windows while it handles one.
        const WindowMap windows = mWindows;
        // The copy also holds a reference to each window, so one that is unregistered during this
        // event stays alive and still receives it. A window registered during the event does not
        // see it.
        for (auto& [id, window] : windows)
            window->checkEvent(event);
    });
}

// ---- Back ends ----

bool Editor::setDefaultTraceBackend()
{
    // A request of TypeCount or more means "follow the preference", which is read anew on each
    // call. With the initial request of 3 the preference decides; a request of 1 stays 1 whatever
    // the preference says.
    const int32_t type =
        mRequestedBackend >= TraceBackend::TypeCount ? Preferences::Global.rayTraceBackend2 : mRequestedBackend;
    // Later calls switch the existing back end and return false when the type in use would not
    // change. The code below runs on the first call only.
    if (mTraceBackend)
        return setTraceBackend(type);
    mTraceBackend = new TraceBackend();
    mTraceBackend->setType(type);
    // Traced material passes take the main editor's trace defines and resources.
    Material::prepareTraceShader = [](ShaderResourceDesc& desc, const RayTracingFeatures& features) {
        if (Main && Main->mTraceBackend)
            Main->mTraceBackend->prepareShader(desc, features);
    };
    Material::bindTraceResources = [](const RayTracingFeatures& features, uint32_t stage) {
        if (Main && Main->mTraceBackend)
            Main->mTraceBackend->bindRayTracing(features, stage);
    };
    return true;
}

// The scene's ray-tracing data and the viewports' resources are released before setType, because
// they were made for the old type. The raised changeCount marks the scene as changed although no
// object was edited.
bool Editor::setTraceBackend(int32_t type)
{
    if (!mTraceBackend || !mTraceBackend->isDifferentType(type))
        return false;
    // Bakes that a switch cancels are restarted by the bakers once they exist.
    if (mScene) {
        mScene->clearRayTracing();
        ++mScene->changeCount;
    }
    if (EditorViewports::hooks().releaseAllResources)
        EditorViewports::hooks().releaseAllResources();
    mTraceBackend->setType(type);
    return true;
}

// True also covers the case where no viewport needs ray tracing. False comes only after every
// permitted attempt has failed and the scene's ray-tracing data has been dropped.
bool Editor::updateRayTracing()
{
    const bool needed = EditorViewports::hooks().anyNeedsRayTracing && EditorViewports::hooks().anyNeedsRayTracing();
    if (!needed || !mScene)
        return true;
    const int32_t type =
        mRequestedBackend >= TraceBackend::TypeCount ? Preferences::Global.rayTraceBackend2 : mRequestedBackend;
    // Only Auto may fall back. A type chosen explicitly, by request or preference, is never
    // replaced by another one.
    const bool fallback = type == TraceBackend::Auto;
    if (mScene->updateRayTracing(true, fallback))
        return true;
    // Example: Auto picked a hardware path and the build failed. The switch to Generic clears the
    // scene's ray-tracing data, so the scene is updated before the second attempt.
    // mRequestedBackend keeps its value, so a later setDefaultTraceBackend resolves Auto again.
    if (fallback && mTraceBackend && mTraceBackend->isHardware() && setTraceBackend(TraceBackend::Generic)) {
        mScene->update();
        if (mScene->updateRayTracing(true, false))
            return true;
    }
    if (mScene->render)
        mScene->render->renderOptions.renderer = 0;
    mScene->clearRayTracing();
    return false;
}

// Callers asking for the same type share one denoiser for as long as any of them holds it; after
// that the next call creates a new one. An out-of-range type such as -1, or an unsupported one,
// becomes CPU. TypeCount must not exceed the three slots of mDenoise.
std::shared_ptr<DenoiseBackend> Editor::getDenoiseBackend(int32_t type)
{
    if (type < 0 || type >= DenoiseBackend::TypeCount || !DenoiseBackend::checkSupport(type))
        type = DenoiseBackend::CPU;
    if (std::shared_ptr<DenoiseBackend> live = mDenoise[type].lock())
        return live;
    std::shared_ptr<DenoiseBackend> created = DenoiseBackend::create(type);
    mDenoise[type] = created;
    return created;
}

// ---- Auto-save, update check, about ----

void Editor::checkAutoSaveSystem()
{
    // With auto-saves off the lock file is not even looked at.
    if (!Preferences::Global.autoSaves)
        return;
    const std::string path = AutoSaveSystem::checkLockfile();
    if (path.empty())
        return;
    const int32_t answer = WindowSystem::dialogBox(
        WindowSystem::DIALOG_YES_NO,
        "Lantrix has recently crashed, would you like to load the most recently autosaved scene?",
        "Crash Detected...");
    // Any answer other than yes leaves the current scene alone.
    if (answer != WindowSystem::DIALOG_RESULT_AFFIRMATIVE)
        return;
    Log::info("Loading most recent autosave.");
    // The locator is allowed here, so a recovered scene with missing resources can still ask the
    // user for them.
    loadScene(path.c_str(), AutoSave, true, false);
}

void Editor::updateAutoSaveSystem()
{
    // The change count goes along so that the system can tell whether there is anything new to
    // write.
    if (mAutoSave)
        mAutoSave->update(mChangesSinceSave);
}

void Editor::checkForUpdates()
{
    // A non-null mUpdateWindow means a check is still running, so a second call does not open
    // another window.
    if (mUpdateWindow || !Preferences::Global.updateCheck)
        return;
    SmartReference<Window> window = EditorWindows::createUpdateWindow();
    // Only a raw pointer is kept. The registry owns the window, and update clears the pointer once
    // the check has finished.
    mUpdateWindow = window.get();
    registerWindow("update", window);
}

void Editor::toggleAboutWindow()
{
    if (!getWindow("about"))
        registerWindow("about", EditorWindows::createAboutWindow());
    // A window just created above is in no frame yet, so it goes on to be opened. When it is
    // already visible, destroying its frame also unregisters it, and the next toggle builds a new
    // one.
    if (EditorWindows::frameIsVisible("about")) {
        destroyWindow("about");
        return;
    }
    EditorWindows::openInOwnFrame(getWindow("about"));
}

}  // namespace qorv
