/*
 * Switches a viewport between tools, holding at most one aside while a temporary tool runs, and
 * ends the debug coordinate pick by handing the viewport back. The outgoing tool is deactivated
 * before the next is activated.
 */
#include "viewport/ToolState.h"

#include "rux/src/ShaderDebugger.h"

namespace qorv {

bool ToolState::suspendActiveTool(const SmartReference<VPTool>& tool)
{
    if (mSuspended)
        return false;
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
    if (!mSuspended)
        return;
    // Keeps the outgoing tool referenced through its onDeactivate, which runs once the members
    // already show the restored tool.
    SmartReference<VPTool> previous = mActive;
    mActive = mSuspended;
    mSuspended = nullptr;
    if (previous)
        previous->onDeactivate();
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
    // From here on only state is used, because the restore drops its reference to this tool.
    state.restoreActiveTool();
    if (state.syncCursor)
        state.syncCursor();
}

void VPToolPickDebugCoord::onCancel(ToolState& state) { state.restoreActiveTool(); }

}  // namespace qorv
