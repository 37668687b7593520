#pragma once

// The "Export Settings" and "Output Maps" sections of the texture-project panel. Both
// edit the panel's working copy of the export settings (PainterSceneObject::
// localExportSettings) and hand every change to the selected project at once; "Export
// All" and the per-map export button write image files through the export run.
//
// Main thread only.

#include "gui/Control.h"
#include "texproject/PaintExport.h"
#include "texproject/ui/PainterExportPreview.h"

#include <string>

namespace qorv {

class AutoWindow;
class ListBox;
class PainterSceneObject;

class PainterExportPanels {
public:
    // Fills the painter object's builders of the two sections (start-up).
    static void install();

    static void placeExportSettings(PainterSceneObject& painter, AutoWindow& contents);
    // Rebuilds the Output Maps contents; nothing without a project or the drawer.
    static void refreshOutputMapGUI(PainterSceneObject& painter);
    // The working copy's folder gets its trailing '/' and the selected project takes
    // the copy; nothing without a selected project.
    static void exportSettingsChanged();
    // What typing into the path box does: splits folder (relative to the project
    // folder) and base name (without extension).
    static void setPathText(const std::string& text);
    static std::string getPathText();
    // The Export Size item (0 "1/8" to 4 "2x") of a multiplier.
    static int exportSizeItem(float multiplier);

    // The controls of the shown panel (null while none is shown).
    static ListBox* exportSizeList();
    static ListBox* separatorList();
    static ListBox* tilePlacementList();
    static AutoWindow* outputMapsWindow();
};

}  // namespace qorv
