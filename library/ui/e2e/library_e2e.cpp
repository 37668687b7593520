// The content library browser in a desktop window, for the end-to-end test: the library
// of the per-user preferences (its folders, the service host "libraryHost" names and the
// certificates of "networkCABundle") indexed
// once, one browser window filling a 900 x 520 frame, opened at FOLDER (a top-level
// folder) when one is given. The library is updated every frame, as the editor does.
//
// Standard output, one JSON object per line, as gui_gallery writes them; log lines may
// come between them:
//   {"ready":true,"controls":{NAME:[x,y,w,h],...}}  after the first present and again
//                                                   whenever the tiles changed: "window",
//                                                   "search" and "tile:NAME" per shown
//                                                   tile (top-left pixels of the root
//                                                   window, so outside programs can click
//                                                   them)
//   {"ctl":"state:NAME","value":S}                  a shown asset's state when it changed:
//                                                   "remote", "queued", "local", "outdated"
//   {"ctl":"progress:NAME","value":P}               bytes received of a queued asset
//   {"dropped":PATH}                                when the drop of --drop was pushed
// With --drop PATH the program pushes a desktop drop of that file (an SDL_DROPFILE
// event) once the file exists and the pointer is over the browser's tiles; the browser
// opens "Import Assets", whose "Import All" button is reported as "import:all".
//   library_e2e [--drop PATH] [FOLDER]
#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/SearchBar.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EReport.h"
#include "gui/e2e/E2EWindow.h"
#include "library/Library.h"
#include "library/ui/ImportAssetWindow.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryItemWindow.h"
#include "library/ui/LibraryWindow.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "scene/Editor.h"

#include <SDL.h>

#include <cstdio>
#include <map>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 900, kFrameHeight = 520;

UIFrame* sFrame = nullptr;
Editor* sEditor = nullptr;    // lives until the process ends; owns the library
Library* sLibrary = nullptr;
std::string sDrop;
bool sDropped = false;
LibraryWindow* sWindow = nullptr;
std::string sFolder;
bool sDrawn = false;
std::map<std::string, std::string> sLastValues;

const char* e2eState(const Library::Node& node)
{
    if (node.isQueued)
        return "queued";
    if (!node.isLocal)
        return "remote";
    return node.isOutdated ? "outdated" : "local";
}

void e2eReport()
{
    if (!sWindow || !sDrawn)
        return;
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2e::rootRect(*sWindow, sFrame) +
                           ",\"search\":" + e2e::rootRect(*sWindow->getSearchBar(), sFrame);
    for (const SmartReference<LibraryItem>& item : sWindow->getItems())
        controls += "," + e2e::quoted("tile:" + item->getNode()->name) + ":" + e2e::rootRect(*item, sFrame);
    if (auto* import = sEditor->getWindow<ImportAssetWindow>(ImportAssetWindow::kWindowId))
        for (size_t i = 0; i < import->panel->getElementCount(); ++i)
            if (auto* button = dynamic_cast<Button*>(import->panel->getElement(i).get()))
                if (std::string(button->getText()) == "Import All" && button->getFrame())
                    controls += ",\"import:all\":" + e2e::rootRect(*button, sFrame);
    controls += "}}";
    e2e::emitChanged(controls);
    for (const SmartReference<LibraryItem>& item : sWindow->getItems()) {
        const Library::Node& node = *item->getNode();
        if (node.type == Library::AssetType::Folder)
            continue;
        const std::pair<std::string, std::string> values[] = {
            {"state:" + node.name, e2e::quoted(e2eState(node))},
            {"progress:" + node.name, std::to_string(node.bytesReceived)}};
        for (const auto& [name, value] : values)
            e2e::emitValueChanged(sLastValues, name, value);
    }
}

// The drop of --drop, as the desktop delivers it, once the pointer is over the tiles.
void e2ePushDrop()
{
    if (sDrop.empty() || sDropped || !sWindow || !sDrawn)
        return;
    const Input& input = sFrame->getInput();
    const GUIRect pane = sWindow->getItemWindow()->getWorldBounds();
    if (input.outsideView || !pane.contains(float(input.mouse.x), float(input.mouse.y)) ||
        !FileSystem::fileExists(sDrop.c_str()))
        return;
    SDL_Window* window = SDL_GetMouseFocus();
    if (!window)
        return;
    SDL_Event event{};
    event.type = SDL_DROPFILE;
    event.drop.windowID = SDL_GetWindowID(window);
    event.drop.file = SDL_strdup(sDrop.c_str());
    if (SDL_PushEvent(&event) != 1) {
        SDL_free(event.drop.file);
        return;
    }
    sDropped = true;
    e2e::emit("{\"dropped\":" + e2e::quoted(sDrop) + "}");
}

[[noreturn]] void e2eRun()
{
    platform::Program hooks;
    hooks.init = [] {
        sFrame = e2e::openFrame(kFrameWidth, kFrameHeight);
        // As the program boots: the per-user preferences, and the certificates https trusts.
        if (const std::string prefs = Preferences::getPreferredPath(); !prefs.empty())
            Preferences::Global.load(prefs);
        brevel::HTTP::setCABundle(Preferences::Global.networkCABundle);
        Library::boot(Preferences::Global.useAssetLibraryStagingServer);
        Preferences::Global.autoSaves = false;
        Preferences::Global.updateCheck = false;
        // The editor owns the program's library and the windows the browser opens.
        sEditor = new Editor();
        Editor::Main = sEditor;
        LibraryWindow::registerWithEditor();
        sEditor->init(1);
        sLibrary = Library::get();
        sWindow = new LibraryWindow(sLibrary);
        sFrame->getRoot()->add(SmartReference<Control>(sWindow));
        sWindow->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
        if (!sFolder.empty() && !sWindow->navigateTo(sFolder))
            Log::error("library_e2e: no top-level folder \"%s\"", sFolder.c_str());
    };
    hooks.update = [] {
        AppClock::tick(0.1f);
        if (sLibrary)
            sLibrary->update();
        UIFrame::updateAll();
        if (sEditor)
            sEditor->processEvents();
        if (sWindow && sFrame)
            sWindow->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
        e2ePushDrop();
        e2eReport();
    };
    hooks.draw = [](UIFrame* frame) {
        e2e::drawGui(frame, 0.2f);
        if (frame == sFrame)
            sDrawn = true;
    };
    e2e::exitOnQuit(hooks);
    e2e::run(hooks, "library_e2e");
}

}  // namespace
}  // namespace qorv

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--drop" && i + 1 < argc) {
            qorv::sDrop = argv[++i];
        } else if (qorv::sFolder.empty() && argv[i][0] != '-') {
            qorv::sFolder = argv[i];
        } else {
            std::fprintf(stderr, "usage: library_e2e [--drop PATH] [FOLDER]\n");
            return 2;
        }
    }
    qorv::e2eRun();
}
