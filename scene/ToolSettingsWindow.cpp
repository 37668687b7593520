#include "scene/ToolSettingsWindow.h"

#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowStack.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kPad = 3.0f;

}  // namespace

ToolSettingsWindow::ToolSettingsWindow() : AutoWindow("Tool Settings")
{
    setId("toolsettings");
    setMinimumWidth(kMinWidth);
    setMinimumHeight(kMinHeight);
    setResizeable(true);
    setPadding(kPad, kPad, 4.0f, 4.0f);
    mSettings = new AutoWindow();
    mSettings->setText("Tool Settings Panel");
    mSettings->setPadding(0.0f, 0.0f, 4.0f, 4.0f);
    mScroll = new ScrollBox();
    mScroll->setText("Tool Settings ScrollBox");
    mScroll->setContainedControl(SmartReference<Control>(mSettings.get()));
    addElement(SmartReference<Control>(mScroll.get()));
    setBounds(GUIRect(0.0f, 0.0f, kMinWidth + 12.0f, kMinHeight));
}

ToolSettingsWindow::~ToolSettingsWindow() = default;

void ToolSettingsWindow::clearSettings()
{
    mSettings->clearElements();
    mScroll->scrollHome();
    placeScrollBox();
}

void ToolSettingsWindow::settingsPlaced()
{
    mSettings->arrangeElements();
    placeScrollBox();
    if (mShownEmpty && mSettings->getElementCount() > 0) {
        mShownEmpty = false;
        growFloatingFrame();
    }
}

void ToolSettingsWindow::onShow() { mShownEmpty = mSettings->getElementCount() == 0; }

void ToolSettingsWindow::growFloatingFrame()
{
    // Only a frame of its own: docked, the dock decides the size.
    UIFrame* frame = getFrame();
    const auto* stack = dynamic_cast<const WindowStack*>(getParent());
    if (!frame || frame == UIFrame::getMainFrame() || !stack || stack->getWindowCount(false) != 1)
        return;
    GUIRoot* root = frame->getRoot();
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool maximised = false;
    frame->getPlacement(x, y, w, h, maximised);
    const int32_t dw = int32_t(std::max(0.0f, std::ceil(getDefaultWidth() - getBounds().getWidth())));
    const int32_t dh = int32_t(std::max(0.0f, std::ceil(getDefaultHeight() - getBounds().getHeight())));
    if (!root || maximised || (dw == 0 && dh == 0))
        return;
    // Placements count up from the bottom of the screen: the frame grows down from its
    // top edge, as far as the bottom of the screen, then up.
    frame->setPlacement(x, std::max(0, y - dh), w + dw, h + dh, false);
    root->resize(GUIRect(0.0f, 0.0f, float(w + dw), float(h + dh)), true, 0);
}

void ToolSettingsWindow::placeScrollBox()
{
    if (mPlacing)
        return;
    mPlacing = true;
    // The layout puts the scroll box back among the children (a clear of the window
    // takes it out); then it fills the window inside the padding.
    arrangeElements();
    const float w = getBounds().getWidth(), h = getBounds().getHeight();
    mScroll->setBounds(GUIRect(kPad, kPad, std::max(kPad, w - kPad), std::max(kPad, h - kPad)));
    mPlacing = false;
}

void ToolSettingsWindow::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    if (mScroll)
        placeScrollBox();
}

void ToolSettingsWindow::checkResize()
{
    if (mPlacing)
        return;
    placeScrollBox();
    Control::checkResize();
}

void ToolSettingsWindow::animateSelf()
{
    AutoWindow::animateSelf();
    bool stale = false;
    for (size_t i = 0; i < mSettings->getElementCount() && !stale; ++i) {
        const SmartReference<Control> element = mSettings->getElement(i);
        if (!element || element->getHidden())
            continue;
        float w = 0.0f, h = 0.0f;
        bool sx = false, sy = false;
        element->getDesiredSize(w, h, sx, sy);
        stale = std::fabs(h - element->getBounds().getHeight()) > 0.5f;
    }
    if (!stale)
        return;
    const float offset = mScroll->getOffset();
    mSettings->arrangeElements();
    placeScrollBox();
    mScroll->scrollTo(offset);
}

float ToolSettingsWindow::getDefaultWidth() const
{
    // The scroll bar's gutter: what the scroll box keeps beside its content.
    const float gutter = std::max(0.0f, mScroll->getBounds().getWidth() - mSettings->getBounds().getWidth());
    return std::max(kMinWidth, std::ceil(mSettings->getContentWidth() + gutter + 2.0f * kPad));
}

float ToolSettingsWindow::getDefaultHeight() const
{
    const float wanted = std::ceil(mSettings->getContentHeight() + 2.0f * kPad);
    return std::clamp(wanted, kMinHeight, kMaxDefaultHeight);
}

bool ToolSettingsWindow::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    return library && library->nodeKind == DragPayloadLibrary::kKindBrush;
}

}  // namespace qorv
