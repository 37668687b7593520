// The docking scene of gui_gallery: the editor loads the workspace given with
// "--workspace NAME" (the built-in default layout when it has no file) into the
// gallery's frame, which gets the main frame's title bar; every tab of every frame is
// named "tab:ID" by its window's id. SIGTERM saves the workspace from the live layout
// before the frames go, so a test reads back what the user's drags made of it. The
// tool windows are the editor's stand-ins.
#include "gui/gallery/scenes_dock.h"

#include "gui/GUI.h"
#include "gui/MenuBar.h"
#include "gui/docking/DockSeparator.h"
#include "gui/docking/Tab.h"
#include "gui/docking/TabBar.h"
#include "gui/docking/TitleBar.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qorv {
namespace gallery {

namespace {

std::string sWorkspace = "Classic";
Editor* sEditor = nullptr;  // lives until the process ends: frames hold its windows
GUIRoot* sRoot = nullptr;   // the main frame's root (the gallery's frame)
std::string sLastLayout;

void nameTabs(const Control* control, std::map<std::string, SmartReference<Control>>& named)
{
    for (const SmartReference<Control>& child : control->getChildren()) {
        if (auto* tab = dynamic_cast<Tab*>(child.get()); tab && !tab->getKey().empty())
            named["tab:" + tab->getKey()] = child;
        nameTabs(child.get(), named);
    }
}

}  // namespace

void setDockWorkspace(const std::string& name) { sWorkspace = name; }

void buildDockScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named)
{
    if (!sEditor) {
        sEditor = new Editor();
        Editor::Main = sEditor;
        // The windows editor init registers, without the scene and services behind them.
        for (const std::string& id : Editor::getInitWindowIds())
            sEditor->registerWindow(id, EditorWindows::create(id, *sEditor));
    }
    // The title bar first, with a one-caption menu bar setting its height as the main
    // menu does: the dock is laid out below it.
    if (root) {
        auto* menu = new MenuBar();
        menu->addMenu("File");
        root->setTitleBar(SmartReference<Control>(new TitleBar(menu, ControlCallback())));
    }
    sRoot = root;
    sEditor->loadWorkspace(sWorkspace);
    UIFrame::updateAll();
    // Only the main frame's tabs: the ready line gives places inside the gallery's frame.
    if (root)
        nameTabs(root, named);
}

void dockSceneTick()
{
    const UIFrame* frame = sRoot ? sRoot->getFrame() : nullptr;
    const WindowDock* dock = sRoot ? sRoot->getDock() : nullptr;
    if (!frame || !dock)
        return;
    const float ppp = frame->getPointToPixelMultiplier();
    auto pixels = [ppp](float points) { return std::to_string(std::lround(points * ppp)); };
    std::vector<std::pair<float, float>> columns;
    for (const auto& c : dock->getColumns())
        if (!c->getHidden())
            columns.emplace_back(c->getWorldBounds().getX0(), c->getBounds().getWidth());
    std::sort(columns.begin(), columns.end());
    std::vector<float> separators;
    for (const auto& p : dock->getSeparators())
        separators.push_back(p->getWorldBounds().getX0());
    std::sort(separators.begin(), separators.end());
    std::string out = "{\"dock\":{\"view\":[" + pixels(float(frame->getViewWidth())) + "," +
                      pixels(float(frame->getViewHeight())) + "],\"columns\":[";
    for (size_t i = 0; i < columns.size(); ++i)
        out += (i ? ",[" : "[") + pixels(columns[i].first) + "," + pixels(columns[i].second) + "]";
    out += "],\"separators\":[";
    for (size_t i = 0; i < separators.size(); ++i)
        out += (i ? "," : "") + pixels(separators[i]);
    out += "]}}";
    if (out == sLastLayout)
        return;
    sLastLayout = out;
    std::fputs((out + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void dockSceneQuit()
{
    if (sEditor)
        sEditor->saveWorkspace(sWorkspace);
}

}  // namespace gallery
}  // namespace qorv
