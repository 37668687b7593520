#pragma once

// Per-tick animation of the editor's scene: the timeline's playback, the keys on the
// current frame rewritten from the user's edits of the selection, every material brought
// to the timeline's time on each tick, and the scene's objects posed whenever the time it
// shows has changed, then the cameras aimed at the object an animated "Set Camera Target"
// picks.

#include <cstdint>

namespace qorv {

class Editor;
class Scene;
class Timeline;

class Animation {
public:
    // Advances the timeline of the editor's scene by this tick and, when its time differs
    // from the time the scene was last posed at (or the scene is another one), poses it.
    static void update(Editor* editor);
    // The timeline of the editor's scene is playing.
    static bool isPlaying(const Editor* editor);
    // Poses the objects of a scene at its timeline's current time, forced (each object
    // before its children, then the sky), then brings every material to that time, forced.
    static void refreshAnimationStatesForAll(Scene* scene);
    // Run first in every update, scene or not: the animation editors drop what the
    // selection no longer shows (they sit above the editor's windows). Unset, nothing.
    static void (*EditorsFollowSelectionHook)();
    // The scene's objects and materials sit above this library: the program fills these at
    // start-up. Posing the objects at a time in seconds (not forced: an object already at
    // that time is left alone); bringing the materials to the timeline's time.
    static void (*PoseObjectsHook)(Scene* scene, float time, bool force);
    static void (*PoseMaterialsHook)(Scene* scene, const Timeline& timeline, bool force);
    // Every tick, before anything is posed: a value the user changed on a keyed frame of
    // the selected objects or the selected material rewrites that frame's key (frame: the
    // timeline's current one). Posing first would put the key's old value back.
    static void (*RewriteEditedKeysHook)(Scene* scene, uint32_t frame);
    // After the objects were posed at a new time (frame: the timeline's current one): the
    // cameras take the look-at target the posed "Set Camera Target" values pick.
    static void (*AimCamerasHook)(Scene* scene, uint32_t frame);

    // The scene model sits above this library: the program fills these at start-up.
    // Unset (or answering null), update and isPlaying do nothing.
    static Scene* (*SceneOfEditorHook)(const Editor* editor);
    static Timeline* (*TimelineOfSceneHook)(Scene* scene);
};

}  // namespace qorv
