// An editor holding one external model in a desktop window, for the end-to-end test of
// reloading changed models when the program's window gets the keyboard back: the model
// file named on the command line is imported into the editor's scene, and the editor
// ticks as the program's does (frames, events, editor update). The preferences are set
// from standard input, one command a line: "prefs M T" sets "autoModelReload" to M and
// "autoTextureReload" to T (0 or 1).
//
// Standard output, one JSON object per line; log lines may come between them:
//   {"ready":true}                   after the first present, with the model imported
//   {"prefs":"MT","seq":N}           after the N-th prefs command took effect
//   {"focus":F,"reloads":R,"key":K} after each tick in which the window got the keyboard
//        back (F counts them), once the editor's own handling of it has run; R counts
//        the "Reload - " lines logged so far; K is 1 while the window has the keyboard.
//        Also whenever R or K changes.
//   model_reload_e2e MODEL_FILE
#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "io/ExternalSceneObject.h"
#include "io/ImportServices.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qorv {
namespace {

std::string sReloadModelFile;
UIFrame* sReloadFrame = nullptr;
Editor* sReloadEditor = nullptr;  // lives until the process ends
bool sReloadDrawn = false, sReloadAnnounced = false;
int sReloadFocusCount = 0, sReloadPrefsSeq = 0;
std::string sReloadInput;

int reloadLinesLogged()
{
    std::string text;
    Log::getBuffer(text, false);
    int count = 0;
    for (size_t at = text.find("Reload - "); at != std::string::npos; at = text.find("Reload - ", at + 1))
        ++count;
    return count;
}

// Applies every complete command line waiting on standard input (never blocks).
void readReloadCommands()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        sReloadInput.append(buffer, size_t(n));
    }
    for (size_t end = sReloadInput.find('\n'); end != std::string::npos; end = sReloadInput.find('\n')) {
        const std::string line = sReloadInput.substr(0, end);
        sReloadInput.erase(0, end + 1);
        int models = 0, textures = 0;
        if (std::sscanf(line.c_str(), "prefs %d %d", &models, &textures) == 2) {
            Preferences::Global.autoModelReload = models != 0;
            Preferences::Global.autoTextureReload = textures != 0;
            e2e::emit("{\"prefs\":\"" + std::to_string(models != 0) + std::to_string(textures != 0) +
                      "\",\"seq\":" + std::to_string(++sReloadPrefsSeq) + "}");
        }
    }
}

[[noreturn]] void runModelReload()
{
    platform::Program hooks;
    hooks.init = [] {
        sReloadFrame = e2e::openFrame(320, 240);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        registerImportServices();
        sReloadEditor = new Editor();
        Editor::Main = sReloadEditor;
        sReloadEditor->init(1);
        Scene* scene = sReloadEditor->getScene();
        if (!scene) {
            std::fprintf(stderr, "model_reload_e2e: the editor has no scene\n");
            std::_Exit(1);
        }
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene));
        model->name = "model";
        scene->addObject(model.get());
        if (!model->loadModel(sReloadModelFile, false)) {
            std::fprintf(stderr, "model_reload_e2e: cannot import %s\n", sReloadModelFile.c_str());
            std::_Exit(1);
        }
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        UIFrame::updateAll();
        readReloadCommands();
        if (sReloadEditor) {
            sReloadEditor->processEvents();
            sReloadEditor->update();
        }
        if (sReloadDrawn && !sReloadAnnounced) {
            sReloadAnnounced = true;
            e2e::emit("{\"ready\":true}");
        }
        if (!sReloadAnnounced)
            return;
        // After the editor's update: whatever the focus handling reloads is logged by now.
        const UIFrame* main = UIFrame::getMainFrame();
        const bool regained = main && main->getNewlyFocused();
        if (regained)
            ++sReloadFocusCount;
        const std::string state = "{\"focus\":" + std::to_string(sReloadFocusCount) +
                                  ",\"reloads\":" + std::to_string(reloadLinesLogged()) +
                                  ",\"key\":" + (main && main->isActive() ? "1" : "0") + "}";
        if (regained)
            e2e::emit(state);
        else
            e2e::emitChanged(state);
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sReloadFrame)
            sReloadDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "model_reload_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    using namespace qorv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: model_reload_e2e MODEL_FILE\n");
        return 2;
    }
    sReloadModelFile = argv[1];
    // Info lines reach the log buffer, where the reload lines are counted.
    const char* logArgs[] = {"model_reload_e2e", "-log-all"};
    Log::boot(2, logArgs);
    platform::LinuxApplication::prepareProcess();
    std::string folder;
    if (!FileSystem::getExecutableDirectory(folder) ||
        !FileSystem::setAppDirectory((folder + "/../share/lantrix").c_str())) {
        std::fprintf(stderr, "model_reload_e2e: no data folder at %s/../share/lantrix\n", folder.c_str());
        return 1;
    }
    runModelReload();
}
