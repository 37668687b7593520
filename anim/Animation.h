#pragma once

// Per-tick animation of the editor's scene. For now: the timeline's playback, and the
// scene posed whenever the time it shows has changed. Keys of the scene objects' and
// materials' own properties are not evaluated here yet.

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
    // Poses the objects of a scene at its timeline's current time: the animation streamed
    // from model files is posed by what the model readers install (they sit above the
    // scene and this library); without it nothing moves.
    static void refreshAnimationStatesForAll(Scene* scene);
    static void (*RefreshStreamedAnimationHook)(Scene* scene);

    // The scene model sits above this library: the program fills these at start-up.
    // Unset (or answering null), update and isPlaying do nothing.
    static Scene* (*SceneOfEditorHook)(const Editor* editor);
    static Timeline* (*TimelineOfSceneHook)(Scene* scene);
};

}  // namespace qorv
