#pragma once

// Viewport tools: a tool with a type code and a name that is told when it becomes
// active or stops being active, takes the 3D viewport's presses (and then owns that
// button's drags and release), hears pointer moves, keys and the cancel key; and the
// scene's tool state, which can hand the viewport to a tool for a moment and give it
// back.
//
// The pick tool of the shader debugger: a release of the first mouse button in a scene
// viewport sets the debug pixel there (x x scale, view height - y x scale: pixels counted
// from the bottom) and gives the viewport back; the cancel key only gives it back.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"

#include <cstdint>

namespace qorv {

class ContextMenu;
class Input;
class ShaderDebugger;
class ToolState;
class Viewport;
struct CanvasDrawParams;
struct CanvasInputParams;
struct VPDrawParams;
struct VPInputParams;

class VPTool : public SmartReferenceObject {
public:
    explicit VPTool(uint32_t typeCode, const char* name) : mType(typeCode), mName(name) {}
    uint32_t getType() const { return mType; }
    const char* getName() const { return mName; }

    virtual void onActivate() {}
    virtual void onDeactivate() {}
    // The first mouse button went up at (x, y) points in a viewport of viewHeight pixels
    // with scale pixels per point.
    virtual void onMouseRelease(ToolState&, float, float, float, float) {}
    virtual void onCancel(ToolState&) {}

    // Mouse input of a 3D viewport. A press the tool takes (true) makes it the owner of
    // that button until its release: the drags and the release go to it, presses of
    // other buttons meanwhile go nowhere. Presses it refuses fall back to navigation.
    virtual bool mouseDown(const VPInputParams&) { return false; }
    virtual void mouseDrag(const VPInputParams&) {}
    virtual void mouseUp(const VPInputParams&) {}
    // The pointer moved over a viewport with no button held by the tool.
    virtual void mouseMove(const VPInputParams&) {}
    // A key while a viewport has the keyboard; true when the tool used it.
    virtual bool focusedInputKey(const Input&) { return false; }

    // What viewports ask of the active tool. animate runs once a frame in the current
    // viewport; the cursor is a window-system cursor kind for a viewport-local point.
    virtual void animate() {}
    virtual void mouseEnterViewport(Viewport*) {}
    virtual void mouseLeaveViewport(Viewport*) {}
    // The tool drops whatever it holds of the viewport.
    virtual void viewportGettingDeleted(Viewport*) {}
    virtual int32_t getMouseCursor(Viewport*, float, float) { return 0; }
    // A new menu the caller takes over, or null.
    virtual ContextMenu* createContextMenu(float, float, Viewport*) { return nullptr; }

    // Mouse input of a 2D canvas, as the 3D viewport's: a press the tool takes (true)
    // brings it that press's drags and release; one it refuses brings neither.
    virtual bool canvasMouseDown(const CanvasInputParams&) { return false; }
    virtual void canvasMouseDrag(const CanvasInputParams&) {}
    virtual void canvasMouseUp(const CanvasInputParams&) {}
    virtual void canvasMouseMove(const CanvasInputParams&) {}
    // Over the canvas, each frame.
    virtual void drawCanvasOverlay(const CanvasDrawParams&) {}

    // What the renderers ask of the active tool while they draw the scene's interface.
    // True when its interface must be depth-tested against an exact scene depth.
    virtual bool interfaceNeedsAccurateDepth(const VPDrawParams&) const { return false; }
    virtual void drawInterface(const VPDrawParams&) {}
    // Over the finished image.
    virtual void drawOverlay(const VPDrawParams&) {}

    // Counts the frames in which the current viewport animated an active tool.
    static uint32_t _frameCounter;
    // Set when what the scene offers as viewport tools changed (a camera's pan limits):
    // the tool bar rebuilds its tools on its next update and clears it.
    static bool RequestPaletteRebuild;

private:
    uint32_t mType;
    const char* mName;
};

class ToolState {
public:
    // The editor's tool state, shared by the scene's viewports and the panels that hand
    // the viewport to a tool for a moment (a material's fine-tune tool).
    static ToolState& editor();

    // When no tool is suspended: remembers the active tool (null for none) as suspended,
    // deactivates it, activates tool; true. When one is suspended already: false,
    // nothing changes.
    bool suspendActiveTool(const SmartReference<VPTool>& tool);
    // Deactivates the temporary tool and makes the suspended one (or none) active again;
    // nothing when no tool is suspended.
    void restoreActiveTool();
    bool hasSuspendedTool() const { return mSuspending; }
    void setActiveTool(const SmartReference<VPTool>& tool);
    VPTool* getActiveTool() const { return mActive.get(); }
    VPTool* getSuspendedTool() const { return mSuspended.get(); }

    // Runs after a tool gave the viewport back (the viewport refreshes its cursor).
    Function<void()> syncCursor;

private:
    SmartReference<VPTool> mActive;
    SmartReference<VPTool> mSuspended;
    // Apart from mSuspended, which is null when no tool was active before.
    bool mSuspending = false;
};

constexpr uint32_t makeToolCode(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}

class VPToolPickDebugCoord : public VPTool {
public:
    static constexpr uint32_t kType = makeToolCode('D', 'B', 'G', 'C');

    explicit VPToolPickDebugCoord(ShaderDebugger& debugger) : VPTool(kType, "Pick Debug Coord"), mDebugger(debugger) {}
    void onMouseRelease(ToolState& state, float x, float y, float viewHeight, float scale) override;
    void onCancel(ToolState& state) override;

private:
    ShaderDebugger& mDebugger;
};

}  // namespace qorv
