#pragma once

// Shared by the editor-level benchmarks: error-only logging for the whole run, and a
// frameless editor (no platform: no frames to draw) over its default scene.

#include "app/Preferences.h"
#include "core/Log.h"
#include "scene/Editor.h"

namespace qorv::bench {

struct QuietLog {
    QuietLog()
    {
        const char* argv[] = {"bench", "-log-error"};
        Log::boot(2, argv);
    }
};

struct BenchEditor {
    BenchEditor()
    {
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        Editor::Main = &editor;
        editor.init(1);
    }
    ~BenchEditor() { Editor::Main = nullptr; }
    Editor editor;
};

}  // namespace qorv::bench
