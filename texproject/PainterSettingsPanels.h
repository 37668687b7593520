#pragma once

// The "Project Settings" and "Tiles" sections of the texture-project panel. Both edit
// the panel's working copy of the project's options (PainterSceneObject::
// localProjectOptions) and hand each change to the project with an undo name and the
// recomposite it needs. One panel is shown at a time, so the controls the handlers
// read back are kept here, valid while that panel's drawers live.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <string>

namespace qorv {

class AutoWindow;
class ListBox;
class PainterSceneObject;
class ProjectResizeDialog;
class Slider;

class PainterSettingsPanels {
public:
    // Fills the painter object's builders of the two sections (start-up).
    static void install();
    // Lets go of the section contents the last refreshes replaced (kept so that a refresh
    // run from one of their own controls' callbacks returns into live controls). For a
    // caller about to release the device while no callback runs: their texture boxes
    // hold device textures.
    static void releaseRetiredContents();

    // Builds the Project Settings contents into the section's drawer.
    static void placeProjectSettings(PainterSceneObject& painter);
    // Rebuilds the Project Settings contents; nothing without its drawer.
    static void refreshProjectSettingsGUI(PainterSceneObject& painter);
    // Shows the project's options in the lists unless the user is working one of them.
    static void syncCompositorGUI(PainterSceneObject& painter);

    static void placeTilesGUI(PainterSceneObject& painter);
    // Hidden unless the project has several texture sets or UDIM tiles; otherwise the
    // global resolution and one tile widget per descriptor, two to a row.
    static void refreshTilesGUI(PainterSceneObject& painter);
    // The linked tiles take the working copy's size, the project takes the working
    // copy; nothing unless the object's project is the selected one.
    static void projectResolutionChanged(PainterSceneObject& painter);

    // Opens the resize dialog for the object's project (registered with the editor and
    // shown modally when there is one); null without a project. `fromSettings`: the
    // Project Settings button, whose sizes are raised to at least 1.
    static SmartReference<ProjectResizeDialog> openResizeDialog(PainterSceneObject& painter, bool fromSettings);

    // The controls of the shown panel (null while none is shown).
    static ListBox* qualityList();
    static ListBox* tileModeList();
    static ListBox* viewportResolutionList();
    static ListBox* previewResolutionList();
    static ListBox* tangentList();
    static Slider* paddingSlider();
    static AutoWindow* tilesWindow();
    // What the resolution row of Project Settings reads ("" without a selected project).
    static std::string projectResolutionText();
};

}  // namespace qorv
