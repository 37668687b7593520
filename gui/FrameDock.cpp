/*
 * Wraps one window in nested docking containers and hands them to the frame's GUI root, or unlinks
 * them again; a null frame or root makes both calls do nothing.
 */
#include "gui/FrameDock.h"

#include "gui/GUI.h"
#include "gui/UIFrame.h"
#include "gui/docking/WindowColumn.h"
#include "gui/docking/WindowDock.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"

namespace qorv {

void dockInOwnFrame(UIFrame* frame, const SmartReference<Window>& content, int32_t w, int32_t h)
{
    GUIRoot* root = frame ? frame->getRoot() : nullptr;
    if (!root)
        return;
    const GUIRect all(0.0f, 0.0f, float(w), float(h));
    SmartReference<WindowDock> dock(new WindowDock(1.0f));
    // The qualified call goes past any override in the docking class and sets the base rectangle
    // alone.
    dock->Control::setBounds(all);
    SmartReference<WindowColumn> column(new WindowColumn(1.0f));
    column->Control::setBounds(all);
    SmartReference<WindowRow> row(new WindowRow(1.0f));
    row->Control::setBounds(all);
    SmartReference<WindowStack> stack(new WindowStack());
    // A window that is not stackable shows no tab strip.
    stack->addWindow(content);
    stack->setBounds(all);
    row->addStack(stack);
    column->addRow(row);
    dock->addColumn(column.get(), 0.0f, 0.0f, float(w), float(h));
    root->setDock(dock.get());
}

void undockFromOwnFrame(UIFrame* frame)
{
    if (GUIRoot* root = frame ? frame->getRoot() : nullptr)
        root->setDock(nullptr);
}

}  // namespace qorv
