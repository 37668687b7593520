#include "viewport/ViewportSettingsWindow.h"

#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/Editor.h"
#include "viewport/Viewport.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qorv {

namespace {
// The live windows, so that a viewport going away can be forgotten by each of them.
std::vector<ViewportSettingsWindow*>& liveWindows()
{
    static std::vector<ViewportSettingsWindow*> windows;
    return windows;
}
// The renderers blend the wireframe by its strength: a value typed outside 0..1 or one
// that is not a number would over-brighten or poison the frame, so it never gets in.
void setWireframeStrength(ViewportScene* v, float value)
{
    if (!std::isfinite(value))
        return;
    v->getSettings().wireframeColor[3] = std::clamp(value, 0.0f, 1.0f);
    v->restartRendering();
}

ColorPicker* addColorPicker(AutoWindow* row, ViewportScene* v, const char* title, float* rgb, const char* tooltip)
{
    auto* picker = row->emplaceElement<ColorPicker>(title);
    picker->trackColor(rgb);
    picker->onChange = [v] { v->restartRendering(); };
    picker->setTooltip(tooltip, false);
    return picker;
}

}  // namespace

void ViewportSettingsWindow::addWireframeControls(AutoWindow* row, ViewportScene* v)
{
    if (!row || !v)
        return;
    auto* slider = row->emplaceElement<Slider>("Wireframe");
    slider->setRange(0.0f, 1.0f);
    slider->setLogScale(3.0f);
    auto* text = row->emplaceElement<TextBox>();
    for (ValueTracker* control : {static_cast<ValueTracker*>(slider), static_cast<ValueTracker*>(text)}) {
        control->trackLambda<float>([v] { return v->getSettings().wireframeColor[3]; },
                                    [v](float value) { setWireframeStrength(v, value); });
        control->setTooltip("render_scene_wireframestrength", false);
    }
    addColorPicker(row, v, "Wireframe Color", v->getSettings().wireframeColor, "render_scene_wireframecolor");
}

void ViewportSettingsWindow::addScaleReferenceColor(AutoWindow* row, ViewportScene* v)
{
    if (!row || !v)
        return;
    addColorPicker(row, v, "Scale Ref Color", v->getSettings().scaleReferenceColor, "render_scaleref_color");
}

ViewportSettingsWindow::ViewportSettingsWindow() : AutoWindow("Viewport Settings")
{
    setText("Viewport Settings");
    setModal();
    setDefaultWidth(300.0f);
    setDefaultHeight(300.0f);
    Control::setBounds(GUIRect(0.0f, 0.0f, 300.0f, 300.0f));
    liveWindows().push_back(this);
}

ViewportSettingsWindow::~ViewportSettingsWindow() { std::erase(liveWindows(), this); }

void ViewportSettingsWindow::setViewport(Viewport* viewport)
{
    mViewport = viewport;
    clearElements();
    if (!viewport)
        return;
    viewport->openSettingsWindow(this);
    arrangeElements();
    autoSize();

    Editor* editor = Editor::Main;
    if (!editor)
        return;
    // The frame's lower-left corner goes 8 points plus the window's width left of the
    // viewport's right edge and one button height below the options button's bottom.
    const GUIRect& view = viewport->getBounds();
    const GUIRect& options = viewport->getOptionsButton()->getBounds();
    const float dx = view.getWidth() - 8.0f - getBounds().getWidth();
    const float dy = options.getY0() - view.getHeight() - options.getHeight();
    editor->repositionWindow("vpsettings", *viewport, dx, dy);
}

void ViewportSettingsWindow::forgetViewport(const Viewport* viewport)
{
    for (ViewportSettingsWindow* window : liveWindows())
        if (window->mViewport == viewport) {
            window->mViewport = nullptr;
            window->clearElements();
        }
}

void ViewportSettingsWindow::closeFor(const Viewport* viewport)
{
    Editor* editor = Editor::Main;
    auto* window = editor ? editor->getWindow<ViewportSettingsWindow>("vpsettings") : nullptr;
    if (!window || window->getViewport() != viewport)
        return;
    window->setViewport(nullptr);
    editor->destroyWindow("vpsettings");
    // A window no frame holds is still registered; it goes all the same.
    editor->unregisterWindow("vpsettings");
}

}  // namespace qorv
