#include "render/ToolState.h"

#include "rux/src/ShaderDebugger.h"

namespace qorv {

uint32_t VPTool::_frameCounter = 0;
bool VPTool::RequestPaletteRebuild = false;

ToolState& ToolState::editor()
{
    static ToolState state;
    return state;
}

bool ToolState::suspendActiveTool(const SmartReference<VPTool>& tool)
{
    if (mSuspending)
        return false;
    mSuspending = true;
    mSuspended = mActive;
    if (mSuspended)
        mSuspended->onDeactivate();
    mActive = tool;
    if (mActive)
        mActive->onActivate();
    return true;
}

void ToolState::restoreActiveTool()
{
    if (!mSuspending)
        return;
    // Kept alive while it is told: its handler may drop its owner's reference.
    SmartReference<VPTool> previous = mActive;
    mActive = mSuspended;
    mSuspended = nullptr;
    mSuspending = false;
    if (previous)
        previous->onDeactivate();
    if (mActive)
        mActive->onActivate();
}

void ToolState::setActiveTool(const SmartReference<VPTool>& tool)
{
    if (mActive)
        mActive->onDeactivate();
    mActive = tool;
    if (mActive)
        mActive->onActivate();
}

void VPToolPickDebugCoord::onMouseRelease(ToolState& state, float x, float y, float viewHeight, float scale)
{
    mDebugger.setDebugCoord(int32_t(x * scale), int32_t(viewHeight - y * scale), ShaderDebugger::HOLD_KEEP);
    state.restoreActiveTool();
    if (state.syncCursor)
        state.syncCursor();
}

void VPToolPickDebugCoord::onCancel(ToolState& state) { state.restoreActiveTool(); }

}  // namespace qorv
