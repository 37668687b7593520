/*
 * Sets up the brush editor for the smudge tool and adds that tool's own controls. The constructor
 * picks the id and tool, syncs, then lays out the window; the two content overrides bind their
 * controls to the one shared SmudgeToolSettings, so the drawer and the mini bar edit the same
 * distance.
 */
#include "paint/SmudgeEditor.h"

#include "gui/GUIDraw.h"
#include "paint/PanelSlider.h"
#include "paint/TransferEditorRows.h"
#include "paint/TransferToolSettings.h"

namespace qorv {

SmudgeEditor::SmudgeEditor() : BrushEditor("Smudge Editor")
{
    setId(sSmudgeEditorName);
    mToolId = PaintToolSmudge;
    // The palette's smudge brush first, so the layout's fixed spacing lands on it.
    syncUI(true);
    // Inside the constructor this call reaches SmudgeEditor's own placeGUI, so the alignment list
    // is hidden from the start; an override in a further derived class would not run here.
    placeGUI(Standalone);
}

void SmudgeEditor::placeGUI(EditorMode mode)
{
    BrushEditor::placeGUI(mode);
    hideAlignment();
}

void SmudgeEditor::addToolContentToScrollBox()
{
    SmudgeToolSettings& smudge = SmudgeToolSettings::shared();
    AutoWindow* drawer = mScrollArea->placeGUIDrawer("Smudge Settings", nullptr, nullptr, nullptr);
    placePanelSlider(*drawer, "Smudge Distance", nullptr, smudge.smudgeDistance, 0.0f, 1.0f, 0.0f, false);
    drawer->addReturn();
    addTransferIdList(*drawer, "Smudge Over: ", "smudgetool_over_type",
                      {{"All Meshes", SmudgeOverAllMeshes},
                       {"Contiguous Mesh", SmudgeOverContiguousMesh},
                       {"UV Island", SmudgeOverUVIsland}},
                      smudge.smudgeOver);
    drawer->addReturn();
    addTransferSelectFrom(*drawer, smudge.selectFrom);
    drawer->addReturn();
    drawer->arrangeElements();
}

void SmudgeEditor::addToolContentToMiniBox(AutoWindow& bar)
{
    makeMiniSlider(SmudgeToolSettings::shared().smudgeDistance, 0.0f, 1.0f, "Smudge Distance", bar, "",
                   "Modify Smudge Distance");
}

}  // namespace qorv
