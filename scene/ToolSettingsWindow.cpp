#include "scene/ToolSettingsWindow.h"

#include "gui/DragDrop.h"
#include "gui/GUIDraw.h"  // the window's texture references

namespace qorv {

ToolSettingsWindow::ToolSettingsWindow() : AutoWindow("Tool Settings")
{
    setId("toolsettings");
    setMinimumWidth(300.0f);
    setMinimumHeight(180.0f);
    setDefaultWidth(300.0f);
    setDefaultHeight(180.0f);
    setPadding(3.0f, 3.0f, 4.0f, 4.0f);
    setBounds(GUIRect(0.0f, 0.0f, 312.0f, 180.0f));
}

bool ToolSettingsWindow::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get());
    return library && library->nodeKind == DragPayloadLibrary::kKindBrush;
}

}  // namespace qorv
