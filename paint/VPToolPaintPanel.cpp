// The painter's tool panel and mini bar: both are the brush editor's, hosted in the
// panels the tool bar hands over, so the editor a user sees beside the viewport is the
// one the brush keys and the mini bar's sliders go through.

#include "gui/AutoWindow.h"
#include "paint/BrushEditor.h"
#include "paint/VPToolPaintBase.h"
#include "scene/Editor.h"

namespace qorv {

namespace {

BrushEditor* painterPanelEditor()
{
    return Editor::Main ? Editor::Main->getWindow<BrushEditor>(BrushEditor::kWindowId) : nullptr;
}

}  // namespace

void VPToolLayerPainter::placeUI(Window& window)
{
    auto* host = dynamic_cast<AutoWindow*>(&window);
    BrushEditor* editor = painterPanelEditor();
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
    BrushEditor* editor = painterPanelEditor();
    if (bar && editor)
        editor->placeMinibarUI(*bar);
}

}  // namespace qorv
