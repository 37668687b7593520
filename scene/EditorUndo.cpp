// The editor's side of undo and redo: when snapshots are taken, and how the scene is
// re-read from the state an undo, redo or jump reaches.
//
// The scene window keeps its selection across a revert by object id. Other windows
// that take part in a revert (the material window, the exporter, the tool bar,
// viewports) and the work that follows a new state (auto-bake, the colour sampler)
// join here as those subsystems arrive.

#include "scene/Editor.h"

#include "anim/AnimatedPropertyEditor.h"
#include "anim/Timeline.h"
#include "app/Input.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/Dial.h"
#include "gui/GUI.h"
#include "gui/QuietHistory.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/UIFrame.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/Scene.h"
#include "scene/SceneWindow.h"
#include "scene/StasisLocker.h"


namespace qorv {

void (*Editor::SceneChangedHook)() = nullptr;
void (*Editor::HistoryAddedHook)() = nullptr;
void (*Editor::HistoryRevertingHook)() = nullptr;
void (*Editor::AutoBakeHook)(Scene& scene, const std::vector<SerializerScope>& scopes) = nullptr;

namespace {

constexpr WindowSystem::MouseCursor kUndoWaitCursor = (WindowSystem::MouseCursor)9;

bool timelinePlaying(const Scene* scene) { return scene && scene->timeline && scene->timeline->playing; }

void tellSceneChanged()
{
    if (Editor::SceneChangedHook)
        Editor::SceneChangedHook();
}

}  // namespace

int32_t Editor::historyFocusKind(const Control* control)
{
    // Post-processing values: recorded without restarting progressive rendering.
    if (dynamic_cast<const QuietHistory*>(control))
        return 2;
    if (dynamic_cast<const Slider*>(control) || dynamic_cast<const Dial*>(control) ||
        dynamic_cast<const Spinner*>(control))
        return 1;
    return 0;
}

// ---- Taking snapshots -----------------------------------------------------------

void Editor::historyCheck(const Input& input)
{
    Scene* scene = mScene.get();
    if (!scene || !mHistory)
        return;
    const bool held = input.mouse.anyPressed();
    const bool dragging = held && (input.mouse.dx != 0 || input.mouse.dy != 0);

    SmartReference<Control> focus;
    if (UIFrame::getActive()) {
        focus = GUI::getFocus();
        if (!focus)
            focus = GUI::getPreviousFocus();
    }
    const int32_t focusKind = historyFocusKind(focus.get());
    const bool quietRender = focusKind == 2;

    const uint32_t frame = scene->timeline ? scene->timeline->currentFrame : 0;
    const bool frameStayed = frame == mCheckedFrame;
    mCheckedFrame = frame;
    if (timelinePlaying(scene)) {
        ++scene->changeCount;
        return;
    }
    // A drag that edits as it goes (in the viewport, or on a slider) shows its result
    // every frame, but only its end becomes a state.
    if (dragging && (!focus || focusKind == 1))
        ++scene->changeCount;

    if (input.scrollEnded) {
        forceHistory(true, quietRender, false, false);
        return;
    }
    if (mHistoryPushPending) {
        mHistoryPushPending = false;
        forceHistory(false, quietRender, false, false);
        return;
    }
    // A frame set while nothing was being done (a script's, a plug-in's on its frame
    // update) becomes a state of its own: left to join the next edit's state, the frame
    // would go back with that edit's undo, away from the frame on the screen. Only once
    // it stays for a check, so a script that moves the frame every tick (a playback of
    // its own) fills no history, as playback does not.
    const bool frameMoved = !held && frameStayed && frame != mRecordedFrame;
    if ((input.anyReleased && (mHistory->getStateCount() == 0 || !held)) || frameMoved)
        forceHistory(false, quietRender, false, false);
    if (!held)
        mLastSeenChange = scene->changeCount;
}

void Editor::forceHistory(bool scrollEnded, bool quietRender, bool skipRecomposite, bool skipAutoBake)
{
    Scene* scene = mScene.get();
    // A smudge stroke of the layer painter delays snapshots the same way, once painting
    // exists.
    if (timelinePlaying(scene)) {
        mHistoryPushPending = true;
        return;
    }
    std::vector<SerializerScope> scopes;
    const bool mainAdded = scene && mHistory && mHistory->pushIfModified(scene, &scopes);
    const bool cameraAdded = mCameraTrack && mCameraTrack->pushIfModified();
    const bool objectAdded = mObjectTrack && mObjectTrack->pushIfModified();
    if (mainAdded || cameraAdded || objectAdded) {
        ++mChangesSinceSave;
        const bool onlyTracksAfterScroll = scrollEnded && !mainAdded;
        if (scene && !onlyTracksAfterScroll && !quietRender && scene->changeCount <= mLastSeenChange)
            ++scene->changeCount;  // viewports restart their accumulation on it
        tellSceneChanged();
        if (mainAdded && !skipRecomposite && HistoryAddedHook)
            HistoryAddedHook();
        if (mainAdded && !skipAutoBake && AutoBakeHook)
            AutoBakeHook(*scene, scopes);
    }
    if (scene)
        mLastSeenChange = scene->changeCount;
    if (scene && scene->timeline)
        mRecordedFrame = scene->timeline->currentFrame;
    // An explicit label that led to no state is dropped; a suggestion stays pending.
    History::forceUndoHint("");
}

// ---- Undo, redo and jumps -------------------------------------------------------

void Editor::historyRevert(int32_t offset)
{
    History* history = mHistory.get();
    if (!history)
        return;
    if ((offset == 1 && !history->hasNextData()) || (offset == -1 && history->getCurrentIndex() == 0))
        return;
    Scene* scene = mScene.get();

    EventQueue::clearEvents();
    if (scene && scene->timeline)
        scene->timeline->playing = false;
    if (HistoryRevertingHook)
        HistoryRevertingHook();
    const bool cursorPushed = WindowSystem::pushMouseCursor(kUndoWaitCursor);

    // Objects leave their derived data (mesh buffers, acceleration structures,
    // subdivision) in the stasis store; their re-created successors take it back.
    const bool stasis = History::useStasis && scene;
    if (stasis) {
        StasisLocker::enable();
        SmartReference<Event> gather(new EventStasisGather());
        scene->forObjects([&](SceneObject* o) { o->handleEvent(gather.get()); });
        scene->forObjects([](SceneObject* o) { o->stasisGather(); });
    }

    // The Keyframes window points into the scene the step replaces: it keeps what it
    // shows by name and index, and shows it again on the re-read scene.
    AnimatedPropertyEditor* keyframes = getWindow<AnimatedPropertyEditor>("animprops");
    if (keyframes)
        keyframes->saveEditorState();

    const bool stepValid = (offset != -1 || history->getCurrentIndex() > 0) && (offset != 1 || history->hasNextData());
    if (stepValid && scene) {
        std::vector<SerializerScope> scopes;
        if (HistoryReadStream* stream = history->revert(offset, &scopes)) {
            // The outline's selection holds objects the read replaces: the window keeps
            // their ids and selects the re-created objects afterwards.
            SceneWindow* sceneWindow = getWindow<SceneWindow>("scene");
            if (sceneWindow)
                sceneWindow->sceneRevert();
            const std::string path = scene->getPath();
            Serializer serializer(stream, Serializer::HintUndoHistory);
            if (scene->read(serializer) == 1) {
                scene->setPath(path.c_str());
                if (scene->timeline)
                    mRecordedFrame = scene->timeline->currentFrame;
                notifySceneChanged("History revert", false, true);
                // The re-created objects keep their ids: select them again by id, so
                // the scene's selection list holds the live objects.
                const std::vector<uint64_t> selected = mSelection;
                selectObject(nullptr, false);
                for (uint64_t id : selected)
                    if (SceneObject* object = scene->findObjectByID(id))
                        selectObject(object, true);
            } else
                Log::error("Editor::historyRevert - the undo state could not be read");
            History::finishRevert(stream);
            // The objects just re-created get their camera, render and outline data back.
            if (mCameraTrack)
                mCameraTrack->revert(0);
            if (mObjectTrack)
                mObjectTrack->revert(0);
            // Selected only now: the tools the selection offers (a paint layer's painter)
            // depend on that data (the project's selected layers), and the tool in use
            // stays only when its type is offered again.
            if (sceneWindow)
                sceneWindow->sceneChanged();
            if (keyframes)
                keyframes->restoreEditorState();
            if (AutoBakeHook)
                AutoBakeHook(*scene, scopes);
        }
    }

    if (stasis)
        StasisLocker::disable();
    if (cursorPushed)
        WindowSystem::popMouseCursor();
    if (scene)
        ++scene->changeCount;
    tellSceneChanged();
}

void Editor::secondaryHistoryRevert(int32_t offset)
{
    EventQueue::clearEvents();
    if (mCameraTrack)
        mCameraTrack->revert(offset);
}

}  // namespace qorv
