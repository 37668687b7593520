/*
 * Builds the profile editor window and connects its buttons to one BezierEditor, which the window
 * keeps for its whole life. Owners of a curve hand it over with trackSpline and take it back with
 * untrackSpline; both rebuild the controls through placeGUI. Show and hide requests just set flags
 * on the registered window, and update acts on them later. The button lambdas hold plain pointers
 * to the editor and to the current buttons, so placeGUI has to replace buttons and selection
 * handler together.
 */
#include "spline/tools/BezierWindow.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"

#include <algorithm>

namespace qorv {

namespace {

// Null both before the editor exists and when no such window is registered, so callers have one
// check to make.
BezierWindow* bezierWindowRegistered()
{
    return Editor::Main ? Editor::Main->getWindow<BezierWindow>(BezierWindow::windowID) : nullptr;
}

SmartReference<Window> makeBezierWindow(Editor&) { return SmartReference<Window>(new BezierWindow()); }

} // namespace

void registerBezierWindow()
{
    EditorWindows::setFactory(BezierWindow::windowID, &makeBezierWindow);
    // Looks at Editor::Main on every call instead of keeping a pointer, since the lambda stays
    // installed whether or not an editor exists at the time.
    BezierEditor::windowVisible = [] { return Editor::Main && Editor::Main->isWindowVisible(BezierWindow::windowID); };
}

BezierWindow::BezierWindow() : AutoWindow("Profile Editor")
{
    setId(windowID);
    // The editor must exist before placeGUI, which captures its pointer in the button callbacks
    // and adds it to the window.
    bezierEditor = SmartReference<BezierEditor>(new BezierEditor());
    bezierEditor->toggleShowAllHandles(false);
    bezierEditor->toggleLimitHandles(false);
    bezierEditor->toggleGridSnap(true);
    bezierEditor->toggleSplineMirror(true);
    placeGUI();
}

BezierWindow::~BezierWindow() = default;

BezierWindow* BezierWindow::registered() { return bezierWindowRegistered(); }

void BezierWindow::requestShow()
{
    if (BezierWindow* window = bezierWindowRegistered())
        window->showRequested = true;
}

void BezierWindow::requestHide()
{
    if (BezierWindow* window = bezierWindowRegistered())
        window->hideRequested = true;
}

// Show is tested first, so it wins when both flags are set, and the visibility checks avoid
// showing or hiding twice. The flags are cleared even without an editor, so a request does not
// linger until one appears.
void BezierWindow::update()
{
    if (Editor::Main) {
        if (showRequested) {
            if (!Editor::Main->isWindowVisible(windowID))
                Editor::Main->showWindow(windowID);
        } else if (hideRequested && Editor::Main->isWindowVisible(windowID)) {
            Editor::Main->hideWindow(windowID);
        }
    }
    showRequested = hideRequested = false;
}

void BezierWindow::trackSpline(BezierSpline* spline)
{
    bezierEditor->setTrackedSpline(spline);
    placeGUI();
}

// The pointer check keeps one owner from detaching a curve that another has since put in the
// editor. The result tells the caller whether its own curve was tracked, and so whether to drop
// the change handler too.
bool BezierWindow::untrackSpline(BezierSpline* spline)
{
    if (!spline || bezierEditor->trackedSpline != spline)
        return false;
    bezierEditor->setTrackedSpline(nullptr);
    placeGUI();
    return true;
}

void BezierWindow::clearTrackedSpline()
{
    bezierEditor->setTrackedSpline(nullptr);
    placeGUI();
}

void BezierWindow::setOnSplineChange(const Function<void(BezierEditor*)>& onChange)
{
    // The editor's own handler may be passed back in; assigning it to itself is skipped.
    if (&onChange == &bezierEditor->onChange)
        return;
    bezierEditor->onChange = onChange;
}

void BezierWindow::clearOnSplineChange() { bezierEditor->onChange = nullptr; }

// Runs from the constructor and after a change of tracked curve. The old controls are dropped, so
// pointers to the toggles must be read again from the window afterwards.
void BezierWindow::placeGUI()
{
    clearElements();
    setStackable(false);
    setDockable(false);
    setResizeable(false);
    setDefaultWidth(320.0f);
    setDefaultHeight(346.0f);
    setPadding(2.0f, 4.0f, 0.0f, 4.0f);
    setVisibleFrame(false);

    SmartReference<AutoWindow> tools(new AutoWindow());
    tools->setStretchable(true, false);
    tools->setEnabled(true);
    tools->setVisibleFrame(false);
    tools->setPadding(0.0f, 0.0f, 4.0f, 0.0f);
    BezierEditor* editor = bezierEditor.get();
    auto button = [&](const char* icon, const char* tooltip, Function<void()> action) {
        Button* b = tools->emplaceElement<Button>();
        b->setIcon(GUIDraw::createIcon(icon).get());
        b->setTooltip(tooltip, false);
        b->callback = std::move(action);
    };
    auto toggle = [&](const char* icon, const char* tooltip) {
        ToggleButton* t = tools->emplaceElement<ToggleButton>();
        SmartReference<GUITexture> on = GUIDraw::createIcon(icon);
        // Both states get the same icon, so the picture does not change when the button is
        // switched.
        t->setIcons(on.get(), on.get());
        t->setTooltip(tooltip, false);
        return t;
    };
    button("beziersharpen.tga", "profile_editor_sharpen_vertex", [editor] { editor->sharpenSelected(); });
    button("beziersmooth.tga", "profile_editor_smooth_vertex", [editor] { editor->smoothSelected(); });
    button("delete.tga", "profile_editor_delete_vertex", [editor] { editor->deleteSelected(); });
    mirrorAngleToggle = toggle("beziermirrorangle_on.tga", "profile_editor_mirror_tangent_angle");
    mirrorPosToggle = toggle("beziermirrorpos_on.tga", "profile_editor_mirror_tangent_length");
    // Local copies let the lambdas capture the button pointers themselves instead of reading the
    // window's members later.
    ToggleButton* angle = mirrorAngleToggle;
    ToggleButton* length = mirrorPosToggle;
    angle->trackLambda([editor] { return editor->getMirrorAngle(); },
                       [editor, length](bool on) {
                           editor->toggleMirrorAngle(on);
                           // Mirroring the tangent length is offered while the angle is mirrored;
                           // switching the angle off disables the length button here without
                           // changing its value.
                           length->setEnabled(on);
                       });
    length->trackLambda([editor] { return editor->getMirrorPos(); }, [editor](bool on) { editor->toggleMirrorPos(on); });
    tools->addStretchSpace();
    ToggleButton* limits = toggle("bezierlimits_on.tga", "profile_editor_limit_vertically");
    limits->trackLambda([editor] { return editor->getLimitHandles(); }, [editor](bool on) { editor->toggleLimitHandles(on); });
    ToggleButton* snap = toggle("beziersnap_on.tga", "profile_editor_snap_to_grid");
    snap->trackLambda([editor] { return editor->getGridSnap(); }, [editor](bool on) { editor->toggleGridSnap(on); });
    tools->arrangeElements();

    // A new selection pushes that vertex's two flags into the buttons. The handler is set again
    // with each layout because the previous one pointed at the removed buttons.
    editor->onSelect = [editor, angle, length](int32_t, BezierEditor::HandleType) {
        length->setToggleState(editor->getMirrorPos());
        angle->setToggleState(editor->getMirrorAngle());
    };
    addElement(SmartReference<Control>(tools.get()));
    addReturn();
    addElement(SmartReference<Control>(editor));
    arrangeElements();
}

void BezierWindow::setBounds(const GUIRect& rect)
{
    AutoWindow::setBounds(rect);
    // The shorter side less 4 keeps the editor square: 320 by 346 gives 316, and 500 by 200 gives
    // 196.
    const float side = std::min(rect.getWidth(), rect.getHeight()) - 4.0f;
    bezierEditor->setDesiredSize(side, side);
}

} // namespace qorv
