#pragma once

// The "Linked Materials" section of the texture-project panel: the materials the
// project paints into, one row each with its unlink button, and buttons that link the
// material palette's selected material or a new one. A material dropped on the section
// is linked too. Rebuilt after every link, unlink, rename and deletion.
//
// Main thread only.

#include <string>

namespace qorv {

class AutoWindow;
class MaterialSet;
class PainterSceneObject;

class PainterLinkedMaterialsPanel {
public:
    // Fills the painter object's builder of the section (start-up).
    static void install();
    // Rebuilds the section's contents; nothing without its drawer.
    static void refreshLinkedMaterialGUI(PainterSceneObject& painter);
    // The contents of the shown section (null while none is shown).
    static AutoWindow* contents();
    // A new linked material's name: "<object> Material", then "<object> Material 2", 3 ...
    // ("Paint Material", "Paint Material 2" ... for an object name of 230 characters or more).
    static std::string newMaterialName(const MaterialSet& materials, const std::string& objectName);
};

}  // namespace qorv
