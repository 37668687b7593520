/*
 * Runs the life of viewport tools: activation, suspension, double clicks and the short loan of the
 * viewport to another tool. ToolState owns references to the active and the suspended tool and
 * calls setActive or suspendActive on them as they change places; the tools answer through
 * onActivate and onDeactivate. The static members are shared by all tools, and a hook left null is
 * skipped.
 */
#include "render/ToolState.h"

#include "app/Input.h"
#include "core/Timer.h"
#include "rux/src/ShaderDebugger.h"

namespace qorv {

uint32_t VPTool::_frameCounter = 0;
bool VPTool::RequestPaletteRebuild = false;
uint32_t VPTool::mLastActiveToolType = 0;
uint32_t VPTool::sRequestedTool = 0;
std::map<uint32_t, std::unique_ptr<VPTool::Settings>> VPTool::Prefs;
std::vector<std::unique_ptr<VPTool::Settings>> VPTool::RetiredPrefs;
void (*VPTool::ActivationHook)() = nullptr;
void (*VPTool::GlobalDeleteHook)() = nullptr;
ContextMenu* (*VPTool::ContextMenuHook)(float, float, Viewport*) = nullptr;

namespace {

// Presses closer than this (or in consecutive frames) pair into a double click.
constexpr double kToolDoubleClickSeconds = 0.33;

}  // namespace

VPTool::~VPTool() { mActive = false; }

// The flag changes first, so handlers already see the new state through isActive. Settings are
// bound before the hook and onActivate run, and on every activation, so a record replaced in Prefs
// since the last one is picked up.
void VPTool::setActive(bool active)
{
    mActive = active;
    if (!active) {
        onDeactivate();
        return;
    }
    loadSettings();
    ++mActivationCount;
    mLastActiveToolType = getType();
    if (ActivationHook)
        ActivationHook();
    onActivate();
}

// Resuming relies on the settings bound by an earlier setActive; that pointer stays valid because
// replaced records are kept in RetiredPrefs.
void VPTool::suspendActive(bool active)
{
    mActive = active;
    if (!active) {
        onDeactivate();
        return;
    }
    ++mActivationCount;
    mLastActiveToolType = getType();
    onActivate();
}

void VPTool::globalInputKey(const Input& input)
{
    mShiftDown = input.isShiftModDown(true);
    mCtrlDown = input.isControlModDown(true);
    mAltDown = input.isAltModDown(true);
}

void VPTool::onGlobalDelete()
{
    if (!respondsToGlobalDelete())
        return;
    if (GlobalDeleteHook)
        GlobalDeleteHook();
}

ContextMenu* VPTool::createContextMenu(float x, float y, Viewport* viewport)
{
    return ContextMenuHook ? ContextMenuHook(x, y, viewport) : nullptr;
}

bool VPTool::checkDoubleClick(const Viewport* viewport, vec2 position, int32_t button)
{
    return checkDoubleClickAt(viewport, position, button, double(Timer::now()) / 1000000.0);
}

bool VPTool::checkDoubleClickAt(const Viewport* viewport, vec2 position, int32_t button, double seconds)
{
    // Copied out first because the press is recorded before it is judged, whether or not it pairs.
    const Viewport* previousViewport = mLastClickViewport;
    const vec2 previousPos = mLastClickPos;
    const int32_t previousButton = mLastClickButton;
    const uint32_t previousFrame = mLastClickFrame;
    const double previousTime = mLastClickTime;
    mLastClickViewport = viewport;
    mLastClickPos = position;
    mLastClickButton = button;
    mLastClickFrame = _frameCounter;
    mLastClickTime = seconds;

    // The frame test lets slow frames pair: presses 0.5 s apart count in frames 100 and 101, but
    // not in frames 100 and 130. Two presses within one frame pair by time alone.
    const bool paired = viewport && viewport == previousViewport && position.x == previousPos.x &&
                        position.y == previousPos.y && button == previousButton &&
                        (_frameCounter == previousFrame + 1 || seconds - previousTime < kToolDoubleClickSeconds);
    if (!paired)
        return false;
    mLastClickViewport = nullptr;
    return true;
}

ToolState& ToolState::editor()
{
    static ToolState state;
    return state;
}

// The suspending flag is set before any tool is told, so a handler that calls this again gets
// false. A null tool is accepted and leaves no tool active until the restore.
bool ToolState::suspendActiveTool(const SmartReference<VPTool>& tool)
{
    if (mSuspending)
        return false;
    mSuspending = true;
    mSuspended = mActive;
    if (mSuspended)
        mSuspended->suspendActive(false);
    mActive = tool;
    if (mActive)
        mActive->setActive(true);
    return true;
}

void ToolState::restoreActiveTool()
{
    if (!mSuspending)
        return;
    // Kept alive while it is told: its handler may drop its owner's reference.
    SmartReference<VPTool> previous = mActive;
    // All members are updated before either tool is told, so a nested restoreActiveTool from a
    // handler returns at once.
    mActive = mSuspended;
    mSuspended = nullptr;
    mSuspending = false;
    if (previous)
        previous->setActive(false);
    if (mActive)
        mActive->suspendActive(true);
}

// Passing the tool that is already active deactivates and reactivates it. A suspended tool is left
// alone, so a later restore still brings it back.
void ToolState::setActiveTool(const SmartReference<VPTool>& tool)
{
    if (mActive)
        mActive->setActive(false);
    mActive = tool;
    if (mActive)
        mActive->setActive(true);
}

// With scale 2 and a view height of 1080, a release at (50, 100) sets pixel (100, 880). The
// debugger is used first, since restoreActiveTool drops the state's reference to this tool;
// afterwards only state is touched.
void VPToolPickDebugCoord::onMouseRelease(ToolState& state, float x, float y, float viewHeight, float scale)
{
    mDebugger.setDebugCoord(int32_t(x * scale), int32_t(viewHeight - y * scale), ShaderDebugger::HOLD_KEEP);
    state.restoreActiveTool();
    if (state.syncCursor)
        state.syncCursor();
}

void VPToolPickDebugCoord::onCancel(ToolState& state) { state.restoreActiveTool(); }

}  // namespace qorv
