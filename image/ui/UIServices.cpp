/*
 * Keeps windows in a map by id and answers the visibility, show and hide calls from it. Each of
 * those three calls tries its hook first and hands over completely when one is set, while
 * registering and finding use the map regardless. The scene calls go through Editor::Main and come
 * to nothing without an open scene.
 */
#include "image/ui/UIServices.h"

#include "gui/Control.h"
#include "gui/Window.h"
#include "scene/Editor.h"
#include "scene/Scene.h"

#include <map>
#include <string>

namespace qorv::UIServices {

Function<bool(const char*)> isWindowVisibleHook;
Function<void(const char*)> showWindowHook;
Function<void(const char*)> hideWindowHook;
Function<void()> requestHistoryCheckHook;

namespace {
std::map<std::string, SmartReference<Control>>& windows()
{
    // Built on first use, so a window registered during another source file's static
    // initialisation still meets a constructed map.
    static std::map<std::string, SmartReference<Control>> sWindows;
    return sWindows;
}
}  // namespace

void registerWindow(const char* id, const SmartReference<Control>& window)
{
    if (!id)
        return;
    if (window)
        windows()[id] = window;
    else
        windows().erase(id);
}

Control* findWindow(const char* id)
{
    auto it = id ? windows().find(id) : windows().end();
    return it == windows().end() ? nullptr : it->second.get();
}

bool isWindowVisible(const char* id)
{
    if (isWindowVisibleHook)
        return isWindowVisibleHook(id);
    Control* window = findWindow(id);
    return window && !window->getHidden();
}

void showWindow(const char* id)
{
    if (showWindowHook) {
        showWindowHook(id);
        return;
    }
    Control* window = findWindow(id);
    // An unknown id or a window already showing ends here, so onShow runs only when the flag
    // really changes.
    if (!window || !window->getHidden())
        return;
    window->setHidden(false);
    if (auto* w = dynamic_cast<Window*>(window))
        w->onShow();
}

void hideWindow(const char* id)
{
    if (hideWindowHook) {
        hideWindowHook(id);
        return;
    }
    Control* window = findWindow(id);
    if (!window || window->getHidden())
        return;
    window->setHidden(true);
    if (auto* w = dynamic_cast<Window*>(window))
        w->onHide();
}

void clearWindows()
{
    // Moved out first: a window's destructor may look itself up.
    auto gone = std::move(windows());
    // A moved-from map is valid but not guaranteed empty, so it is emptied before the windows are
    // released.
    windows().clear();
    gone.clear();
}

Scene* getScene()
{
    return Editor::Main ? Editor::Main->getScene() : nullptr;
}

void advanceChangeCounter()
{
    if (Scene* scene = getScene())
        ++scene->changeCount;
}

void requestHistoryCheck()
{
    if (requestHistoryCheckHook)
        requestHistoryCheckHook();
}

}  // namespace qorv::UIServices
