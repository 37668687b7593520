#pragma once

// The tool bar (registered as "toolbar"): a strip of 28-point square buttons at a
// 32-point pitch under the main menu. Left to right: one button per render mode, a
// separator, one button per viewport tool the selection offers, a second separator
// (shown once the active tool places compact settings) and the compact settings panel,
// always the bar's first child. Buttons show their tool's icon, or the first letter of
// the tool's name when the art is missing; the active tool's and the current render
// mode's buttons are lit.
//
// The tool list: one tool per scene transform code, then per scene selection code (each
// made by VPTool::allocByType; codes no library has registered yet are left out
// silently), a null separator, then the tools the selected objects supply when all of
// them are of one type (the first one's). A rebuild follows each new selection, and each
// update that finds VPTool::RequestPaletteRebuild set, which it then clears.
//
// The render mode's index (0 Raster, 1 Hybrid, 2 RT) is the scene render object's
// renderer setting; the bar lights the button of the stored index after each rebuild.
//
// Main thread only.

#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/Control.h"
#include "gui/Window.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Button;
class GUITexture;
class Input;
class SceneObject;
class VPTool;

// The thin vertical rule between the tool bar's button groups.
class BarSeparator : public Control {
public:
    BarSeparator();
    ~BarSeparator() override;
    void drawSelf() const override;

private:
    SmartReference<GUITexture> mTexture;
};

class ToolBar : public Window {
public:
    static constexpr float kButtonSize = 28.0f;
    static constexpr float kButtonPitch = 32.0f;
    static constexpr float kBarHeight = 37.0f;
    // The button image of a tool type ("toolbar....tga" in data/gui/control/), or null
    // for a type without art; and every type that has art.
    static const char* iconImageFor(uint32_t toolType);
    static std::vector<uint32_t> typesWithIcons();

    // The compact panel the active tool fills with its most used controls. It is one
    // line: the groups of controls (separated by spaces) that do not fit are taken off
    // the strip whole, and an overflow button at its right edge opens the "Tool
    // Settings" window, which holds every setting of the tool.
    class ToolSettings : public AutoWindow {
    public:
        static constexpr float kPadX = 4.0f;
        static constexpr float kOverflowSize = 20.0f;
        ToolSettings();
        ~ToolSettings() override;
        void arrangeElements() override;
        void drawSelf() const override;
        // The overflow button while controls are folded, else null.
        Button* getOverflowButton() const { return mFolded.empty() ? nullptr : mOverflow.get(); }
        // The controls the last arrangement took off the strip.
        const std::vector<SmartReference<Control>>& getFoldedControls() const { return mFolded; }

    private:
        void foldOverflow();
        SmartReference<GUITexture> mBackground;
        SmartReference<Button> mOverflow;
        std::vector<SmartReference<Control>> mFolded;
    };

    ToolBar();
    ~ToolBar() override;

    // Rebuilds the tools from the selection (first selected first).
    void setTools(const std::vector<SmartReference<SceneObject>>& selection);
    // Rebuilds the buttons from the two lists (null entries get no button). The active
    // tool's type is selected again, else the first tool; the stored renderer's render
    // mode is lit.
    void setTools(const std::vector<SmartReference<VPTool>>& renderModes, const std::vector<SmartReference<VPTool>>& tools);
    // Once a tick, unless a control holds the left mouse button: a pending palette
    // rebuild (the request for the active tool's own type is dropped with it), then a
    // pending tool request, made active when offered; the request is cleared either way.
    void update();
    void animateSelf() override { update(); }

    // Whether one of the tools (not the render modes) has the type.
    bool hasToolType(uint32_t typeCode) const;
    // Makes the first tool of the type the editor's active tool: a tool put aside is
    // restored first, the old tool deactivated, the "Tool Settings" window and the
    // compact panel cleared and filled by the new tool, its button lit, and an
    // EventToolChange queued with the tool's name and ": Tool was changed". False, with
    // no tool active, when no tool has the type.
    bool selectTool(uint32_t typeCode);
    // The frame's keys: to the active tool first, then a tool hotkey becomes a request.
    void globalInputKey(const Input& input) override;
    // Lights the render mode of the type; its index becomes the scene render object's
    // renderer (its settings panel refreshed when that changed). No match: every
    // render-mode button goes dark and the renderer stays.
    void selectRenderMode(uint32_t typeCode);
    // The render mode at the index; nothing for an index out of range.
    void selectRenderModeAt(int32_t index);
    // The bar's bounds; the compact panel takes the place right of the last button.
    void setBounds(const GUIRect& rect) override;
    // 37 points high, stretching across the frame.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void drawSelf() const override;

    const std::vector<SmartReference<VPTool>>& getTools() const { return mTools; }
    const std::vector<SmartReference<VPTool>>& getRenderModeTools() const { return mRenderModes; }
    // The buttons of the tools and of the render modes, in display order.
    const std::vector<Button*>& getToolButtons() const { return mToolButtons; }
    const std::vector<Button*>& getRenderModeButtons() const { return mRenderModeButtons; }
    // The tool of each of getToolButtons(), in the same order.
    const std::vector<VPTool*>& getButtonTools() const { return mButtonTools; }
    uint32_t getSelectedRenderMode() const { return mRenderMode; }
    // The lit render mode's index (0 Raster, 1 Hybrid, 2 RT); -1 when none is lit.
    int32_t getRenderMethod() const { return mRenderMethod; }
    Window* getMiniPanel() const { return mMiniPanel.get(); }
    BarSeparator* getToolsSeparator() const { return mToolsSeparator.get(); }
    BarSeparator* getRenderModeSeparator() const { return mRenderModeSeparator.get(); }

    const std::vector<uint64_t>& getToolObjects() const { return mToolObjects; }
    int32_t getSetToolsCount() const { return mSetToolsCount; }
    int32_t getRebuildCount() const { return mRebuildCount; }

    // The renderer index the scene's render object stores (0 without one).
    static int32_t storedRenderer();

private:
    Button* makeToolButton(VPTool& tool, float left);

    std::vector<SmartReference<VPTool>> mTools;
    std::vector<SmartReference<VPTool>> mRenderModes;
    std::vector<Button*> mToolButtons;        // one per non-null tool, owned by the child list
    std::vector<Button*> mRenderModeButtons;  // one per render mode
    std::vector<VPTool*> mButtonTools;        // the tool of each tool button
    SmartReference<ToolSettings> mMiniPanel;
    SmartReference<BarSeparator> mToolsSeparator;
    SmartReference<BarSeparator> mRenderModeSeparator;
    SmartReference<GUITexture> mBackground;
    uint32_t mRenderMode = 0;
    int32_t mRenderMethod = -1;
    std::vector<uint64_t> mToolObjects;
    int32_t mSetToolsCount = 0;
    int32_t mRebuildCount = 0;
};

}  // namespace qorv
