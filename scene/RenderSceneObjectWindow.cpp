/*
 * Rebuilds the whole panel for each render object: the object places its controls in an inner
 * window, the scroll box contains that window, and this window holds the scroll box.
 */
#include "scene/RenderSceneObjectWindow.h"

#include "gui/ScrollBox.h"
#include "scene/RenderSceneObject.h"

namespace qorv {

RenderSettingsWindow::RenderSettingsWindow() : AutoWindow("Render")
{
    setId("rendersettings");
    setText("Render");
    setMinimumWidth(300.0f);
    setMinimumHeight(210.0f);
    setDefaultWidth(300.0f);
    setDefaultHeight(410.0f);
    setPadding(3, 3, 4, 4);
}

RenderSettingsWindow::~RenderSettingsWindow()
{
    mScroll = nullptr;
}

void RenderSettingsWindow::setRenderSceneObject(RenderSceneObject* object)
{
    mObject = object;
    clearElements();
    setUndoTag("Modify Render Settings");
    // The old box is released here, after clearElements has taken it out of the window.
    mScroll = new ScrollBox();
    SmartReference<AutoWindow> content(new AutoWindow());
    mScroll->setContainedControl(content);
    if (object)
        object->placeGUI(content.get());
    mScroll->setBounds(GUIRect(0.0f, 0.0f, getBounds().getWidth(), getBounds().getHeight()));
    addElement(mScroll);
    arrangeElements();
}

void RenderSettingsWindow::setBounds(const GUIRect& bounds)
{
    Control::setBounds(bounds);
    // Bounds may be set before the first scroll box exists.
    if (!mScroll)
        return;
    mScroll->setBounds(GUIRect(4.0f, 4.0f, bounds.getWidth() - 4.0f, bounds.getHeight() - 4.0f));
    arrangeElements();
}

}  // namespace qorv
