#pragma once

// Viewport tools: a tool with a type code and a name that is told when it becomes
// active or stops being active, takes the 3D viewport's presses (and then owns that
// button's drags and release), hears pointer moves, keys and the cancel key; and the
// scene's tool state, which can hand the viewport to a tool for a moment and give it
// back. Tools are made by type code (VPTool::allocByType), keep one settings record per
// type, and come in the ordered lists and hotkey groups the tool bar builds from; the
// tool bar carries out the requests (VPTool::requestTool) once per tick.
//
// The pick tool of the shader debugger: a release of the first mouse button in a scene
// viewport sets the debug pixel there (x x scale, view height - y x scale: pixels counted
// from the bottom) and gives the viewport back; the cancel key only gives it back.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
class Window;

class VPTool : public SmartReferenceObject {
public:
    // A tool type's settings: one record per type code, shared by every instance of that
    // type for the life of the process (never written to disk). Tools with settings of
    // their own derive a record with defaults from this and bind it in loadSettings.
    struct Settings {
        virtual ~Settings() = default;
    };

    explicit VPTool(uint32_t typeCode, const char* name) : mType(typeCode), mName(name) {}
    // Deactivates the tool (only the flag: a tool being destroyed is told nothing).
    ~VPTool() override;
    virtual uint32_t getType() const { return mType; }
    virtual const char* getName() const { return mName; }
    // Whether this tool, in use, may stay in place of `offered`, a fresh tool of its type
    // that a new selection offers: not when the two edit different things (the old one
    // may point into data the new selection replaced).
    virtual bool mayStandFor(const VPTool& offered) const
    {
        (void)offered;
        return true;
    }

    // Binds mToolSettings to the type's record (made with its defaults on first use),
    // then calls initSettings. Types with a record of their own override it with
    // _loadSettings<TheirRecord>().
    virtual void loadSettings() { _loadSettings<Settings>(); }
    virtual void initSettings() {}

    // With true: active, settings bound, activation counted, the last active type noted,
    // the viewports' cursor synchronised and the overlay buffers cleared
    // (ActivationHook), then onActivate. With false: inactive, then onDeactivate.
    virtual void setActive(bool active);
    // Put aside (false) or resumed (true) by the scene's tool state: the flag, and on
    // resumption the activation count and the last active type, but no settings, cursor
    // or buffers; then onActivate / onDeactivate.
    virtual void suspendActive(bool active);
    // The tool's own reaction to becoming active or inactive, after the bookkeeping.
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
    // Tools that trace the pointer's path (strokes, lassos) get a drag for every motion
    // the tick took, each at its own place; the others one drag a tick at the last.
    virtual bool tracesEveryMotion() const { return false; }
    // The pointer moved over a viewport with no button held by the tool.
    virtual void mouseMove(const VPInputParams&) {}
    // A key while a viewport has the keyboard; true when the tool used it.
    virtual bool focusedInputKey(const Input&) { return false; }
    // Every frame's keys, from the tool bar: records the held Shift, Ctrl and Alt keys.
    // Overrides call it first.
    virtual void globalInputKey(const Input& input);

    // What viewports ask of the active tool. animate runs once a frame in the current
    // viewport; the cursor is a window-system cursor kind for a viewport-local point.
    virtual void animate() {}
    virtual void mouseEnterViewport(Viewport*) {}
    virtual void mouseLeaveViewport(Viewport*) {}
    // The tool drops whatever it holds of the viewport.
    virtual void viewportGettingDeleted(Viewport*) {}
    virtual int32_t getMouseCursor(Viewport*, float, float) { return 0; }
    // A new menu the caller takes over, or null: the viewport's right-click menu
    // (ContextMenuHook) unless the tool has its own.
    virtual ContextMenu* createContextMenu(float x, float y, Viewport* viewport);
    virtual bool worksIn3DViewport() const { return true; }
    virtual bool worksIn2DViewport() const { return false; }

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

    // The settings panel in the "Tool Settings" window, and the compact one in the tool bar.
    virtual void placeUI(Window&) {}
    virtual void placeMiniUI(Window&) {}

    // The Delete key while this tool is active: nothing when the tool does not respond
    // to it; otherwise GlobalDeleteHook (the selected texture project's layers, else the
    // selected scene objects).
    virtual void onGlobalDelete();
    bool respondsToGlobalDelete() const { return mRespondsToGlobalDelete; }

    bool isActive() const { return mActive; }
    int32_t getActivationCount() const { return mActivationCount; }
    Settings* getToolSettings() const { return mToolSettings; }
    bool isShiftDown() const { return mShiftDown; }
    bool isCtrlDown() const { return mCtrlDown; }
    bool isAltDown() const { return mAltDown; }

    // Whether this press completes a double click: same viewport (never a null one),
    // exactly the same position and button as the previous press, and either the next
    // frame (_frameCounter) or less than 0.33 s later. The press is always remembered; a
    // double click forgets the viewport, so a third press starts a new pair. The clock
    // is Timer::now; checkDoubleClickAt takes the time in seconds.
    bool checkDoubleClick(const Viewport* viewport, vec2 position, int32_t button);
    bool checkDoubleClickAt(const Viewport* viewport, vec2 position, int32_t button, double seconds);

    // The factory: a new tool of a known type code (unowned: hold it in a SmartReference),
    // or null with the logged error "VPToolType ABCD not accounted for in AllocByType".
    // The libraries that define the tools register their makers at start-up.
    using Maker = VPTool* (*)();
    static VPTool* allocByType(uint32_t typeCode);
    static void registerType(uint32_t typeCode, Maker maker);
    // Whether the factory can make a tool of the type now.
    static bool knowsType(uint32_t typeCode);

    // A wish that the tool bar makes a tool of that type active on its next update; it
    // clears the request either way. 0 is none.
    static void requestTool(uint32_t typeCode) { sRequestedTool = typeCode; }
    static uint32_t requestedTool() { return sRequestedTool; }

    // The type to switch to for a tool hotkey ("toolbar_tool_0" ... "toolbar_tool_15")
    // newly pressed this frame with exactly its modifiers, or 0: the first offered code
    // of the pressed group after the active tool's code, else the group's first offered
    // code (so repeated presses cycle and wrap). offered says whether the tool bar has a
    // tool of a code; activeType is the active tool's type, 0 for none.
    static uint32_t checkToolShortcut(const Input& input, const Function<bool(uint32_t)>& offered,
                                      uint32_t activeType);

    // The ordered tool lists the tool bar builds its buttons from. A render mode's
    // position is its render method (0 Raster, 1 Hybrid, 2 RT).
    static const std::vector<uint32_t>& getSortedRenderModes();
    static const std::vector<uint32_t>& getSortedPaintSelectionTools();
    static const std::vector<uint32_t>& getSortedSceneSelectionTools();
    static const std::vector<uint32_t>& getSortedSceneTransformTools();
    static const std::vector<uint32_t>& getSortedProjectorTransformTools();

    // Counts the frames in which the current viewport animated an active tool.
    static uint32_t _frameCounter;
    // Set when what the scene offers as viewport tools changed (a camera's pan limits):
    // the tool bar rebuilds its tools on its next update and clears it.
    static bool RequestPaletteRebuild;
    // The type of the tool activated or resumed last.
    static uint32_t mLastActiveToolType;
    // The settings store, by type code. An entry, once made, is never freed: tools keep
    // pointers to it. It is replaced only when a tool needs a richer record than the one
    // stored (a plain tool of a painter's code bound the base record first); the old one
    // moves to RetiredPrefs so the plain tool's pointer stays valid.
    static std::map<uint32_t, std::unique_ptr<Settings>> Prefs;
    static std::vector<std::unique_ptr<Settings>> RetiredPrefs;

    // Installed by the viewports at start-up (null: nothing): after an activation,
    // synchronise the viewports' cursor and clear the overlay buffers; the Delete key's
    // action; the base right-click menu.
    static void (*ActivationHook)();
    static void (*GlobalDeleteHook)();
    static ContextMenu* (*ContextMenuHook)(float x, float y, Viewport* viewport);

protected:
    template <class Record>
    void _loadSettings()
    {
        std::unique_ptr<Settings>& entry = Prefs[getType()];
        // Callers static_cast mToolSettings to Record: a record of another type under the
        // same code would be read past its end.
        if (entry && !dynamic_cast<Record*>(entry.get()))
            RetiredPrefs.push_back(std::move(entry));
        if (!entry)
            entry = std::make_unique<Record>();
        mToolSettings = entry.get();
        initSettings();
    }

    bool mActive = false;
    int32_t mActivationCount = 0;
    bool mRespondsToGlobalDelete = true;
    Settings* mToolSettings = nullptr;
    bool mShiftDown = false;
    bool mCtrlDown = false;
    bool mAltDown = false;
    double mLastClickTime = 0.0;
    uint32_t mLastClickFrame = 0;
    int32_t mLastClickButton = 0;
    vec2 mLastClickPos{0.0f, 0.0f};
    const Viewport* mLastClickViewport = nullptr;

private:
    static uint32_t sRequestedTool;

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
