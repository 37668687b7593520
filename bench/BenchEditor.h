#pragma once

// Shared by the editor-level benchmarks: error-only logging for the whole run, and a
// frameless editor (no platform: no frames to draw) over its default scene.

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "scene/Editor.h"

#include <memory>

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

// An editor on a headless GUI (its controls drawn by the recording back end), for the
// benchmarks that need viewports or windows; `level` as Editor::init takes it (3: with
// the scene window and its outline).
struct GuiBenchEditor {
    explicit GuiBenchEditor(int level)
    {
        const char* argv[] = {"bench", "-log-error"};
        Log::boot(2, argv);
        Preferences::Global.reset();
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        WindowSystem::setHeadless(true);
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        Editor::Main = &editor;
        editor.init(level);
    }
    ~GuiBenchEditor() { Editor::Main = nullptr; }
    Editor editor;
};

}  // namespace qorv::bench
