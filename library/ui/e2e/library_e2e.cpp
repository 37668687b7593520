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
//   library_e2e [FOLDER]
#include "app/Preferences.h"
#include "app/brevel/HTTP.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "gui/GUI.h"
#include "gui/SearchBar.h"
#include "gui/UIFrame.h"
#include "gui/e2e/E2EWindow.h"
#include "library/Library.h"
#include "library/ui/LibraryItem.h"
#include "library/ui/LibraryWindow.h"
#include "platform/linux/frames/LinuxApplication.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace qorv {
namespace {

constexpr int32_t kFrameWidth = 900, kFrameHeight = 520;

UIFrame* sFrame = nullptr;
Library* sLibrary = nullptr;  // lives until the process ends
LibraryWindow* sWindow = nullptr;
std::string sFolder;
bool sDrawn = false;
std::string sLastControls;
std::map<std::string, std::string> sLastValues;

std::string e2eQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out + "\"";
}

std::string e2eRect(const Control& control)
{
    const float ppp = sFrame->getPointToPixelMultiplier();
    const float viewHeight = float(sFrame->getViewHeight());
    int32_t ox = 0, oy = 0;
    e2e::rootOrigin(sFrame, ox, oy);
    const GUIRect r = control.getWorldBounds();
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "[%d,%d,%d,%d]", ox + int(std::lround(r.getX0() * ppp)),
                  oy + int(std::lround((viewHeight - r.getY1()) * ppp)), int(std::lround(r.getWidth() * ppp)),
                  int(std::lround(r.getHeight() * ppp)));
    return buffer;
}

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
    std::string controls = "{\"ready\":true,\"controls\":{\"window\":" + e2eRect(*sWindow) +
                           ",\"search\":" + e2eRect(*sWindow->getSearchBar());
    for (const SmartReference<LibraryItem>& item : sWindow->getItems())
        controls += "," + e2eQuoted("tile:" + item->getNode()->name) + ":" + e2eRect(*item);
    controls += "}}";
    if (controls != sLastControls) {
        sLastControls = controls;
        e2e::emit(controls);
    }
    for (const SmartReference<LibraryItem>& item : sWindow->getItems()) {
        const Library::Node& node = *item->getNode();
        if (node.type == Library::AssetType::Folder)
            continue;
        const std::pair<std::string, std::string> values[] = {
            {"state:" + node.name, e2eQuoted(e2eState(node))},
            {"progress:" + node.name, std::to_string(node.bytesReceived)}};
        for (const auto& [name, value] : values) {
            std::string& last = sLastValues[name];
            if (last != value) {
                last = value;
                e2e::emit("{\"ctl\":" + e2eQuoted(name) + ",\"value\":" + value + "}");
            }
        }
    }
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
        sLibrary = new Library();
        Library::setMain(sLibrary);
        sLibrary->buildIndex();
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
        if (sWindow && sFrame)
            sWindow->setBounds(GUIRect(0.0f, 0.0f, float(sFrame->getViewWidth()), float(sFrame->getViewHeight())));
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
    if (argc > 2) {
        std::fprintf(stderr, "usage: library_e2e [FOLDER]\n");
        return 2;
    }
    if (argc == 2)
        qorv::sFolder = argv[1];
    qorv::e2eRun();
}
