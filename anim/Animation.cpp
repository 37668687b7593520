/*
 * Drives one tick of a scene through hooks the program installs: it advances the timeline,
 * rewrites edited keys and brings the materials to the time, then poses objects and aims cameras
 * only if the scene or its time has changed. A null hook skips its step. The scene and time last
 * posed are shared by the tick and the forced refresh, so a refresh spares the next tick the same
 * object pose.
 */
#include "anim/Animation.h"

#include "anim/Timeline.h"

#include <cmath>

namespace qorv {

void (*Animation::EditorsFollowSelectionHook)() = nullptr;
Scene* (*Animation::SceneOfEditorHook)(const Editor*) = nullptr;
Timeline* (*Animation::TimelineOfSceneHook)(Scene*) = nullptr;
void (*Animation::PoseObjectsHook)(Scene*, float, bool) = nullptr;
void (*Animation::PoseMaterialsHook)(Scene*, const Timeline&, bool) = nullptr;
void (*Animation::RewriteEditedKeysHook)(Scene*, uint32_t) = nullptr;
void (*Animation::AimCamerasHook)(Scene*, uint32_t) = nullptr;

namespace {

// Where the scene was last posed: a replaced scene, or a frame set between ticks, is
// posed at the next tick.
Scene* sAnimationPosedScene = nullptr;
// NaN equals nothing, itself included, so no time can pass for already posed before the first
// pose.
float sAnimationPosedTime = NAN;

// Gives null for a null scene as well as for an unset hook, so callers need to test only the
// result.
Timeline* animationTimelineOf(Scene* scene)
{
    return scene && Animation::TimelineOfSceneHook ? Animation::TimelineOfSceneHook(scene) : nullptr;
}

Scene* animationSceneOf(const Editor* editor)
{
    return editor && Animation::SceneOfEditorHook ? Animation::SceneOfEditorHook(editor) : nullptr;
}

}  // namespace

void Animation::update(Editor* editor)
{
    if (EditorsFollowSelectionHook)
        EditorsFollowSelectionHook();
    Scene* scene = animationSceneOf(editor);
    Timeline* timeline = animationTimelineOf(scene);
    if (!timeline)
        return;
    timeline->update();
    const float now = timeline->currentTime();
    if (RewriteEditedKeysHook)
        RewriteEditedKeysHook(scene, timeline->currentFrame);
    // Materials each tick: one that was rebuilt or re-keyed since is brought to the time too.
    if (PoseMaterialsHook)
        PoseMaterialsHook(scene, *timeline, false);
    // Compared exactly, so even the smallest change of time poses the objects again.
    if (scene == sAnimationPosedScene && now == sAnimationPosedTime)
        return;
    sAnimationPosedScene = scene;
    sAnimationPosedTime = now;
    if (PoseObjectsHook)
        PoseObjectsHook(scene, now, false);
    if (AimCamerasHook)
        AimCamerasHook(scene, timeline->currentFrame);
}

bool Animation::isPlaying(const Editor* editor)
{
    const Timeline* timeline = animationTimelineOf(animationSceneOf(editor));
    return timeline && timeline->playing;
}

// Reads the timeline's time without advancing it.
void Animation::refreshAnimationStatesForAll(Scene* scene)
{
    if (!scene)
        return;
    if (const Timeline* timeline = animationTimelineOf(scene)) {
        sAnimationPosedScene = scene;
        sAnimationPosedTime = timeline->currentTime();
        if (PoseObjectsHook)
            PoseObjectsHook(scene, sAnimationPosedTime, true);
        if (PoseMaterialsHook)
            PoseMaterialsHook(scene, *timeline, true);
    }
}

}  // namespace qorv
