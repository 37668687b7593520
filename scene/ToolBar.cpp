#include "scene/ToolBar.h"

#include "gui/GUIDraw.h"  // the window's texture references
#include "render/ToolState.h"
#include "scene/SceneObject.h"

namespace qorv {

ToolBar::ToolBar() : Window("Tools") { setId("toolbar"); }

ToolBar::~ToolBar() = default;

void ToolBar::setTools(const std::vector<SmartReference<SceneObject>>& selection)
{
    mToolObjects.clear();
    for (const SmartReference<SceneObject>& object : selection)
        if (object)
            mToolObjects.push_back(object->id);
    ++mSetToolsCount;
    rebuild();
}

void ToolBar::update()
{
    if (!VPTool::RequestPaletteRebuild)
        return;
    rebuild();
    VPTool::RequestPaletteRebuild = false;
}

}  // namespace qorv
