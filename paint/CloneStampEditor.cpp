/*
 * Turns the brush editor into the clone stamp's window: it picks the tool, drops the alignment
 * list and adds a drawer whose controls read and write the shared clone settings.
 */
#include "paint/CloneStampEditor.h"

#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "paint/TransferEditorRows.h"
#include "paint/TransferToolSettings.h"

namespace qorv {

CloneStampEditor::CloneStampEditor() : BrushEditor("Clone Stamp Editor")
{
    setId(sCloneEditorName);
    mToolId = PaintToolCloneStamp;
    syncUI(true);
    placeGUI(Standalone);
}

void CloneStampEditor::placeGUI(EditorMode mode)
{
    BrushEditor::placeGUI(mode);
    // Hidden after the base call, which lays the window out.
    hideAlignment();
}

void CloneStampEditor::addToolContentToScrollBox()
{
    CloneStampToolSettings& clone = CloneStampToolSettings::shared();
    AutoWindow* drawer = mScrollArea->placeGUIDrawer("Clone Stamp Settings", nullptr, nullptr, nullptr);
    addTransferSelectFrom(*drawer, clone.selectFrom);
    drawer->addStretchSpace();
    auto* reset = drawer->emplaceElement<CheckBox>("Reset Position");
    reset->setTooltip("brushcloneeditor_resetposition", false);
    // Capturing the reference captures the settings object itself, so both lambdas stay usable
    // after this call returns.
    reset->trackLambda<bool>([&clone]() { return clone.resetPosition(); }, [&clone](bool on) { clone.setResetPosition(on); });
    drawer->addReturn();
    drawer->arrangeElements();
}

}  // namespace qorv
