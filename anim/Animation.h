#pragma once

// Per-tick animation of the editor's scene (timeline playback, animated properties).
// Arrives with the animation subsystem; until then a tick animates nothing.

namespace qorv {

class Editor;

class Animation {
public:
    static void update(Editor* editor);
    // The timeline is playing.
    static bool isPlaying(const Editor* editor);
};

}  // namespace qorv
