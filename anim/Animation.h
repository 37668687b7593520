#pragma once

// Per-tick animation of the editor's scene (timeline playback, animated properties).
// Arrives with the animation subsystem; until then a tick animates nothing.

namespace qorv {

class Editor;
class Scene;

class Animation {
public:
    static void update(Editor* editor);
    // The timeline is playing.
    static bool isPlaying(const Editor* editor);
    // Poses the objects of a scene at its timeline's current time: the animation streamed
    // from model files is posed by what the model readers install (they sit above the
    // scene and this library); without it nothing moves.
    static void refreshAnimationStatesForAll(Scene* scene);
    static void (*RefreshStreamedAnimationHook)(Scene* scene);
};

}  // namespace qorv
