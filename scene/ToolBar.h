#pragma once

// The tool bar (registered as "toolbar"). Stand-in until the commands subsystem draws
// its buttons: it holds the render-mode tools and the viewport tools the scene offers,
// switches the active tool, turns tool requests and tool hotkeys into switches, and
// keeps the selection it was last handed (object ids, so it keeps no object alive).
//
// The tool list: one tool per scene transform code, then per scene selection code (each
// made by VPTool::allocByType; codes no library has registered yet are left out
// silently), a null separator, then the tools the selected objects supply when all of
// them are of one type (the first one's). A rebuild follows each new selection, and each
// update that finds VPTool::RequestPaletteRebuild set, which it then clears.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/Window.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Input;
class SceneObject;
class VPTool;

class ToolBar : public Window {
public:
    ToolBar();
    ~ToolBar() override;

    // Rebuilds the tools from the selection (first selected first).
    void setTools(const std::vector<SmartReference<SceneObject>>& selection);
    // Once a tick: a pending palette rebuild (the request for the active tool's own type
    // is dropped with it), then a pending tool request, made active when offered; the
    // request is cleared either way.
    void update();
    void animateSelf() override { update(); }

    // Whether one of the tools has the type.
    bool hasToolType(uint32_t typeCode) const;
    // Makes the first tool of the type the editor's active tool: a tool put aside is
    // restored first, the old tool deactivated, the "Tool Settings" window and the
    // compact panel cleared and filled by the new tool, and an EventToolChange queued
    // with the tool's name and ": Tool was changed". Nothing when no tool has the type.
    void selectTool(uint32_t typeCode);
    // The frame's keys: to the active tool first, then a tool hotkey becomes a request.
    void globalInputKey(const Input& input);
    // Lights the render mode of the type; its position in VPTool::getSortedRenderModes
    // becomes the render method. Nothing for a type that is no render mode.
    void selectRenderMode(uint32_t typeCode);

    const std::vector<SmartReference<VPTool>>& getTools() const { return mTools; }
    const std::vector<SmartReference<VPTool>>& getRenderModeTools() const { return mRenderModes; }
    uint32_t getSelectedRenderMode() const { return mRenderMode; }
    // The render method the chosen render mode stands for (0 Raster, 1 Hybrid, 2 RT).
    int32_t getRenderMethod() const { return mRenderMethod; }
    Window* getMiniPanel() const { return mMiniPanel.get(); }

    const std::vector<uint64_t>& getToolObjects() const { return mToolObjects; }
    int32_t getSetToolsCount() const { return mSetToolsCount; }
    int32_t getRebuildCount() const { return mRebuildCount; }

private:
    void rebuild();

    std::vector<SmartReference<VPTool>> mTools;
    std::vector<SmartReference<VPTool>> mRenderModes;
    SmartReference<Window> mMiniPanel;
    uint32_t mRenderMode = 0;
    int32_t mRenderMethod = 0;
    std::vector<uint64_t> mToolObjects;
    int32_t mSetToolsCount = 0;
    int32_t mRebuildCount = 0;
};

}  // namespace qorv
