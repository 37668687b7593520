#include "scene/ToolBar.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <string>

namespace qorv {

namespace {

// Tools of codes whose library has not registered them yet are left out without the
// factory's error: the tool bar asks for every code of its lists on each rebuild.
void appendToolBarTools(const std::vector<uint32_t>& codes, std::vector<SmartReference<VPTool>>& tools)
{
    for (uint32_t code : codes)
        if (VPTool::knowsType(code))
            if (VPTool* tool = VPTool::allocByType(code))
                tools.emplace_back(tool);
}

}  // namespace

ToolBar::ToolBar() : Window("Tools"), mMiniPanel(new AutoWindow("Tool")) { setId("toolbar"); }

ToolBar::~ToolBar() = default;

void ToolBar::setTools(const std::vector<SmartReference<SceneObject>>& selection)
{
    mToolObjects.clear();
    for (const SmartReference<SceneObject>& object : selection)
        if (object)
            mToolObjects.push_back(object->id);

    mRenderModes.clear();
    appendToolBarTools(VPTool::getSortedRenderModes(), mRenderModes);
    mTools.clear();
    appendToolBarTools(VPTool::getSortedSceneTransformTools(), mTools);
    appendToolBarTools(VPTool::getSortedSceneSelectionTools(), mTools);
    mTools.emplace_back();  // the separator

    bool oneType = !selection.empty() && selection.front();
    for (const SmartReference<SceneObject>& object : selection)
        oneType = oneType && object && object->getType() == selection.front()->getType();
    if (oneType)
        selection.front()->supplyTools(mTools);

    ++mSetToolsCount;
    rebuild();
}

void ToolBar::rebuild() { ++mRebuildCount; }

bool ToolBar::hasToolType(uint32_t typeCode) const
{
    for (const SmartReference<VPTool>& tool : mTools)
        if (tool && tool->getType() == typeCode)
            return true;
    return false;
}

void ToolBar::selectTool(uint32_t typeCode)
{
    SmartReference<VPTool> chosen;
    for (const SmartReference<VPTool>& tool : mTools)
        if (tool && tool->getType() == typeCode) {
            chosen = tool;
            break;
        }
    if (!chosen)
        return;

    ToolState& state = ToolState::editor();
    state.restoreActiveTool();
    const uint32_t previousType = state.getActiveTool() ? state.getActiveTool()->getType() : 0u;
    Window* settings = Editor::Main ? Editor::Main->getWindow("toolsettings") : nullptr;
    if (settings)
        settings->clear();
    mMiniPanel->clear();
    state.setActiveTool(chosen);
    if (settings)
        chosen->placeUI(*settings);
    chosen->placeMiniUI(*mMiniPanel);
    const std::string description = std::string(chosen->getName()) + ": Tool was changed";
    EventQueue::pushEvent(SmartReference<Event>(new EventToolChange(previousType, typeCode)), description.c_str());
}

void ToolBar::update()
{
    if (VPTool::RequestPaletteRebuild) {
        if (Editor::Main && Editor::Main->getScene())
            setTools(Editor::Main->getScene()->selection);
        else
            rebuild();
        VPTool::RequestPaletteRebuild = false;
        const VPTool* active = ToolState::editor().getActiveTool();
        if (active && active->getType() == VPTool::requestedTool())
            VPTool::requestTool(0);
    }
    const uint32_t requested = VPTool::requestedTool();
    if (requested != 0) {
        if (hasToolType(requested))
            selectTool(requested);
        VPTool::requestTool(0);
    }
}

void ToolBar::globalInputKey(const Input& input)
{
    VPTool* active = ToolState::editor().getActiveTool();
    if (active)
        active->globalInputKey(input);
    const uint32_t shortcut = VPTool::checkToolShortcut(
        input, [this](uint32_t code) { return hasToolType(code); }, active ? active->getType() : 0u);
    if (shortcut != 0)
        VPTool::requestTool(shortcut);
}

void ToolBar::selectRenderMode(uint32_t typeCode)
{
    const std::vector<uint32_t>& modes = VPTool::getSortedRenderModes();
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i] == typeCode) {
            mRenderMode = typeCode;
            mRenderMethod = int32_t(i);
            return;
        }
}

}  // namespace qorv
