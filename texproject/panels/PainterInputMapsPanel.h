#pragma once

// The "Input Maps" section of the texture-project panel: one texture box per shown
// input map (set, replace, clear, switch on and off, reload, preview, open its files)
// and an "Add New" menu for the maps not shown yet, which also takes a dropped image.
// The boxes are bound to handles the painter object keeps, since the section is
// rebuilt wholesale after every change. Every edit goes to the object's project and
// queues the input-map event that asks for a recomposite.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AutoWindow;
class ContextMenu;
class PainterSceneObject;

class PainterInputMapsPanel {
public:
    // Fills the painter object's builder of the section (start-up).
    static void install();
    // Rebuilds the section's contents; nothing without its drawer. In "Multiple Texture
    // Sets" the drawer is hidden while the panel's options hold no tile descriptors and
    // names the current tile's material.
    static void refreshInputMapGUI(PainterSceneObject& painter);
    // The contents of the shown section (null while none is shown).
    static AutoWindow* contents();

    // The slots the section lists, by category (Baked, IDs, Advanced, Standard) and by
    // name within one: those the project shows get a box, the others go to "Add New".
    // Hidden slots are in neither.
    static void listMaps(const PainterSceneObject& painter, std::vector<uint32_t>& shown,
                         std::vector<uint32_t>& addable);
    // The open-file menu of a slot: one entry per file of its texture set, by file name.
    // Null when the slot has no set or no texture with a file.
    static SmartReference<ContextMenu> fileMenu(PainterSceneObject& painter, uint32_t id);
    // The menu a dropped image opens: the maps of the add list, each taking the file.
    // Null for a file that is not an image or when every map is shown.
    static SmartReference<ContextMenu> dropMenu(PainterSceneObject& painter, const std::string& path);

    // Opens a file with the system's default application (the shell's launcher unless a
    // test sets another).
    static Function<bool(const char* path)> openFile;
};

}  // namespace qorv
