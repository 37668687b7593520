/*
 * Starts the process and then the editor for the end-to-end programs: bootProgram hands a failure
 * back as false, while startEditor ends the process itself, so its caller gets an editor that has
 * a scene.
 */
#include "scene/e2e/E2EEditor.h"

#include "app/Input.h"
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorv::e2e {

bool bootProgram(const char* program)
{
    const char* logArgs[] = {program, "-log-error"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str())) {
        std::fprintf(stderr, "%s: no data folder at %s/../share/lantrix\n", program, folder.c_str());
        return false;
    }
    return true;
}

Editor& startEditor(const char* program)
{
    // The order counts: the preferences are set before the editor is made, and Main before init,
    // so that code running in either step already finds them in place.
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    auto* editor = new Editor();  // lives until the process ends
    Editor::Main = editor;
    editor->init(1);
    if (!editor->getScene()) {
        std::fprintf(stderr, "%s: the editor has no scene\n", program);
        std::_Exit(1);
    }
    return *editor;
}

bool undoPressed(const Input& input) { return input.keys[Input::Z].pressed && input.keys[Input::Ctrl].down; }

}  // namespace qorv::e2e
