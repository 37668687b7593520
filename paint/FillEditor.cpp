/*
 * A window that lets the active flood fill tool place its own controls inside it. Its size follows
 * a host window when one is set and falls back to fixed minimums otherwise.
 */
#include "paint/FillEditor.h"

#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "paint/VPToolPaintFloodFill.h"
#include "render/ToolState.h"
#include "texproject/LayerProject.h"

#include <algorithm>

namespace qorv {

namespace {

// The bar above a hosted window.
constexpr float kFillEditorTitleHeight = 32.0f;

}  // namespace

FillEditor::FillEditor()
{
    setText("Fill Editor");
    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setDefaultWidth(kMinWidth);
    setDefaultHeight(kMinHeight);
}

FillEditor::~FillEditor() = default;

void FillEditor::setHost(const SmartReference<AutoWindow>& host, float padX, float padY)
{
    hostWindow = host;
    mHostPadX = padX;
    mHostPadY = padY;
}

void FillEditor::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    stretchY = true;
    if (!hostWindow) {
        width = kMinWidth;
        height = kMinHeight;
        stretchX = false;
        return;
    }
    const GUIRect& host = hostWindow->getBounds();
    width = std::max(kMinWidth, host.getWidth() - 2.0f * mHostPadX);
    // The horizontal padding counts twice, the vertical once along with the title bar. A 400 by
    // 600 host with padding 10 and 8 gives 380 by 560, unless a minimum is larger.
    height = std::max(kMinHeight, host.getHeight() - mHostPadY - kFillEditorTitleHeight);
    stretchX = true;
}

void FillEditor::syncUI()
{
    VPTool* active = ToolState::editor().getActiveTool();
    // With another tool active, or none, the controls already placed stay as they are.
    if (!active || active->getType() != VPToolPaintFloodFill::kType)
        return;
    clearElements();
    // Cleared with the elements and before the tool places new ones, so it cannot keep pointing at
    // a drawer from the old set.
    fillSettingsDrawer = nullptr;
    active->placeUI(*this);
}

ChannelBitmask FillEditor::getSelectedChannels() const
{
    const LayerProject* project = LayerProject::selected;
    // Without a selected project the mask has its low 24 bits set.
    return project ? project->channels : ChannelBitmask(0xFFFFFFu);
}

}  // namespace qorv
