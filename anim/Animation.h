#pragma once

// Per-tick animation of the editor's scene: the timeline's playback, every material
// brought to the timeline's time on each tick, and the scene's objects posed whenever the
// time it shows has changed. Not here yet: rewriting keys from the selection's edits and
// the cameras' look-at targets.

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
    // before its children, then the sky), then brings every material to that time, forced;
    // then the animation streamed from model files, posed by what the model readers
    // install (they sit above the scene and this library).
    static void refreshAnimationStatesForAll(Scene* scene);
    static void (*RefreshStreamedAnimationHook)(Scene* scene);
    // Run first in every update, scene or not: the animation editors drop what the
    // selection no longer shows (they sit above the editor's windows). Unset, nothing.
    static void (*EditorsFollowSelectionHook)();
    // The scene's objects and materials sit above this library: the program fills these at
    // start-up. Posing the objects at a time in seconds (not forced: an object already at
    // that time is left alone); bringing the materials to the timeline's time.
    static void (*PoseObjectsHook)(Scene* scene, float time, bool force);
    static void (*PoseMaterialsHook)(Scene* scene, const Timeline& timeline, bool force);

    // The scene model sits above this library: the program fills these at start-up.
    // Unset (or answering null), update and isPlaying do nothing.
    static Scene* (*SceneOfEditorHook)(const Editor* editor);
    static Timeline* (*TimelineOfSceneHook)(Scene* scene);
};

}  // namespace qorv
