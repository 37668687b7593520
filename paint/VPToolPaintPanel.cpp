// The painter's tool panel and mini bar: both are the brush editor's, hosted in the
// panels the tool bar hands over, so the editor a user sees beside the viewport is the
// one the brush keys, the mini bar's sliders and the drag shortcuts go through (each
// change one undo step of the editor's).

#include "gui/AutoWindow.h"
#include "paint/BrushEditor.h"
#include "paint/LayerPainter.h"
#include "paint/SmudgeEditor.h"
#include "paint/VPToolPaintBase.h"
#include "scene/Editor.h"

#include <cmath>

namespace qorv {

BrushEditor* VPToolLayerPainter::getWindowEditor() const
{
    const char* id = getType() == VPToolSmudge::kType ? SmudgeEditor::sSmudgeEditorName : BrushEditor::kWindowId;
    return Editor::Main ? Editor::Main->getWindow<BrushEditor>(id) : nullptr;
}

bool VPToolLayerPainter::checkDragShortcuts(uint32_t button, const vec4& delta, uint32_t modifiers, float height)
{
    mTap = false;
    const float s = delta.x + delta.y;
    if (!std::isfinite(s))
        return true;
    const float n = std::fabs(std::trunc(s));
    const bool shift = (modifiers & 1u) != 0, control = (modifiers & 2u) != 0;
    const bool stroking = painter().strokeIsActive();
    if (button == 3 && control && !stroking) {
        if (BrushEditor* editor = getWindowEditor())
            for (float i = 0.0f; i < n; i += 1.0f) {
                if (shift)
                    editor->nudgeBrushRotation(s > 0.0f);
                else
                    editor->nudgeBrushSize(s > 0.0f, true);
            }
        return true;
    }
    if (stroking || !mAdjustKey)
        return false;
    BrushEditor* editor = getWindowEditor();
    if (!editor)
        return false;
    if (n == 0.0f)
        return true;
    if (button == 2 || (button == 1 && shift && control)) {
        if (height > 0.0f)
            editor->nudgeStencilPosition(vec4(delta.x / height, delta.y / height, 0.0f, 0.0f));
    } else if (button == 1) {
        const float step = s > 0.0f ? 0.5f : -0.5f;
        for (float i = 0.0f; i < n; i += 1.0f) {
            mStencilRotation += step;
            editor->setStencilRotation(stencilRotationValue(mStencilRotation, lineMode()));
        }
    } else if (button == 3) {
        for (float i = 0.0f; i < n; i += 1.0f)
            editor->nudgeStencilScale(s > 0.0f);
    }
    return true;
}

void VPToolLayerPainter::placeUI(Window& window)
{
    auto* host = dynamic_cast<AutoWindow*>(&window);
    BrushEditor* editor = getWindowEditor();
    if (!host || !editor)
        return;
    const bool tube = brush().projection.mode() == BrushProjectionMode::Tube;
    editor->placeGUI(tube ? BrushEditor::StandaloneTube : BrushEditor::Standalone);
    host->addElement(SmartReference<Control>(editor));
    host->arrangeElements();
}

void VPToolLayerPainter::placeMiniUI(Window& window)
{
    auto* bar = dynamic_cast<AutoWindow*>(&window);
    BrushEditor* editor = getWindowEditor();
    if (bar && editor)
        editor->placeMinibarUI(*bar);
}

}  // namespace qorv
