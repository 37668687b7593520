#pragma once

// The Material menu's commands and Edit > Templates' material entries. They act on the
// editor scene's materials and the material window's palette selection (the window
// "material"); each change of the set is one undo step. Nothing happens without an
// editor and a scene.
//
// Main thread only.

#include <string>

namespace qorv {

class Control;
class Material;
class MaterialSet;

struct MainMenuMaterial {
    // "New Material": "NewMat01", "NewMat02" ... (the first free) from the template
    // material ("Create Material"); it becomes the palette's selection.
    static void onNewMaterial(Control* control, void* user);
    // "Import...": an open panel for ".lqmat" files; each chosen file becomes a material
    // named after the file, numbered when the name is taken ("Import Material"). A file
    // that does not read is logged and skipped.
    static void onImportMaterial(Control* control, void* user);
    // "Export...": a save panel for the selected material's file, suggested under its
    // safe file name. Logged when nothing is selected or the write fails.
    static void onExportMaterial(Control* control, void* user);
    // "Duplicate Selected": a copy of the selected material, "<name> (1)" ..., which
    // becomes the selection.
    static void onDuplicateMaterial(Control* control, void* user);
    // "Clear Unused": removes every material nothing of the scene uses.
    static void onDeleteUnused(Control* control, void* user);
    // "Apply to Selection": the selected material onto the selected objects.
    static void onApplyMaterial(Control* control, void* user);
    // Every sub-mesh among the selected objects and below them takes the material, as one
    // undo step "Apply Material". Returns how many took it (0: nothing changed).
    static size_t applyToSelection(Material* material);
    // Edit > Templates > Set Template Material...: after an OK the selected material is
    // written as the template new materials start from; with none selected a message
    // says so and nothing is written.
    static void onSaveTemplate(Control* control, void* user);
    // Edit > Templates > Clear Template Material...: after an OK the template file is
    // deleted and new materials start from the built-in default again.
    static void onClearTemplate(Control* control, void* user);

    // The name an imported file takes in the set: its name without folder and extension
    // ("Material" when that is empty), then "<name>2", "<name>3" ... while taken.
    static std::string importedNameFor(const MaterialSet& materials, const std::string& path);
};

}  // namespace qorv
