#include "scene/ToolSettingsWindow.h"

#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"  // the window's texture references
#include "gui/ScrollBox.h"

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
