#pragma once

// The material window ("material") and its palette of the scene's materials. Stand-in
// until the material editing UI arrives: the palette only keeps which material is
// selected, so that other windows (the viewports' "Select Material") can select one by
// name; the window shows nothing of it yet.
//
// Main thread only. The palette reads the editor's scene; the viewports' "Select
// Material" selects in it.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"  // Window holds texture references

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class DragPayload;
class Image;
class Material;
class MaterialGroup;
class MaterialSet;
class Scene;
class SceneObject;

class MaterialPalette {
public:
    // Selects the editor scene's material of that name and gives it in `out`. False,
    // with the selection and `out` unchanged, when the scene has no such material.
    bool selectByName(const char* name, Material*& out);
    // Selects the material (null: none).
    void select(Material* material) { mSelected = material; }
    Material* getSelected() const { return mSelected.get(); }

    // The drag of the selected material (the pointer position is not used: the
    // preceding mouse-down selected what is dragged); null without a selection. The
    // payload names the material and writes its file or renders its image on request.
    SmartReference<DragPayload> getDragPayload(int32_t x, int32_t y) const;
    // Renames a material of the set (undo step "Rename Material") and tells the editor
    // (an EventMaterialChange with the previous name). Refused, with nothing changed:
    // a null material, an empty or all-blank name (the set could never find it again)
    // and a name the set already holds. True when renamed.
    static bool renameMaterial(MaterialSet& materials, Material* material, const char* newName);
    // A copy of the material in the set (undo step "Duplicate Material (<name>)") in its
    // group: under `name` (null when the set holds that name), or without one under the
    // first free "<name> (1)", "<name> (2)" ...
    static SmartReference<Material> duplicateMaterial(MaterialSet& materials, Material* material, const char* name);
    // Removes the material from the scene's set (the scripts' delete) and gives every
    // sub-mesh that used it the scene's "Default"; every object of the scene is told at
    // once (an EventMaterialChange marked deleted). False when the set did not hold it.
    static bool deleteMaterial(Scene& scene, Material* material);
    // Writes the material's file to `path`; false (logged) when it cannot be written.
    static bool exportMaterial(Material* material, const char* path);

    // The clipboard: "Material" (one "Mat" block: "str" the material's text form, "name"
    // its name) and "Material-Group" ("Meta" with "grpname" and "count", then a "Mat"
    // block per member in name order). False for none or when the clipboard refused it.
    static bool copyMaterial(const Material* material);
    static bool copyGroup(const MaterialGroup* group);
    // Pastes the clipboard's "Material" payload, else its "Material-Group" one, into the
    // editor's scene: each material under its name made unique ("Paste Material"), a
    // group's into a new group of its name made unique ("Paste Material Group"). With
    // `settingsOnly` the selected material takes the first text instead. Payloads come
    // from any program: a "count" past the blocks present reads what is there. Returns
    // the last material made or changed, which becomes the selection; null for nothing.
    SmartReference<Material> onPasteMaterial(bool settingsOnly);
    // Renders a material into a new image of that size (the material editor installs
    // its previewer; null until then or when the image cannot be made).
    static Function<SmartReference<Image>(const SmartReference<Material>&, int, int)> renderThumbnail;

private:
    SmartReference<Material> mSelected;
};

// The tool window "Materials": a row of material buttons with the thumbnail-size
// slider above the palette.
class MaterialWindow : public AutoWindow {
public:
    MaterialWindow();
    MaterialPalette& getMaterialPalette() { return mPalette; }

    // The buttons that run the Material menu's commands (new, duplicate, apply, import,
    // export): the menu sits above the scene model and fills these at start-up. A
    // button without its command does nothing.
    struct MenuCommands {
        Function<void()> newMaterial, duplicateMaterial, applyMaterial, importMaterial, exportMaterial;
    };
    static MenuCommands menuCommands;
    // The window's own buttons (user data: the window). Presets: a menu of listPresets,
    // each item importing its file. New group: "MatGroup n" holding the selected
    // material ("Add Material Group"). Delete: the selected material leaves the set.
    static void onPresetMaterial(Control* control, void* window);
    static void onNewGroup(Control* control, void* window);
    static void onDelete(Control* control, void* window);

    // "NewMat01", "NewMat02" ...: the first the set does not hold.
    static std::string makeNewMaterialName(const MaterialSet& materials);
    // "MatGroup 1", "MatGroup 2" ...: the first no group of the scene is called.
    static std::string makeNewGroupName(const Scene& scene);
    // "Clear Unused": removes from the scene's set every material nothing of the scene
    // uses (undo step "Delete Unused Materials"); a sub-mesh's material and whatever
    // `collectMaterialUses` names for an object count as used. Returns how many went.
    static size_t deleteUnusedMaterials(Scene& scene);
    // The names of the materials an object of a kind above the scene model uses (a
    // texture project's linked and referenced materials); filled at start-up.
    static Function<void(const SceneObject*, std::vector<std::string>&)> collectMaterialUses;

    // After materials left the set: every sub-mesh whose material the set no longer
    // holds gets the set's "Default" (made from the template when missing).
    static void materialRemoved(Scene& scene);

    // The presets menu: the material files of the folder (the program's "data/mat") in
    // byte order of their paths.
    static std::vector<std::string> listPresets(const char* folder = "data/mat");
    // "<preset> 1", "<preset> 2" ...: the first of 1 to 100 the set does not hold
    // ("<preset> 100" when every one is taken).
    static std::string makePresetName(const MaterialSet& materials, const std::string& preset);
    // A preset file becomes a material of the scene under makePresetName of the file's
    // name ("Import Material") and the palette's selection; its normal maps flip green
    // by the default tangent handedness (1: flipped). Null, logged, when it does not read.
    SmartReference<Material> importPreset(Scene& scene, const std::string& path);

    // Workspace entries "paletteSize" (the palette's height) and "itemSize" (the view
    // mode). A palette height is taken only strictly between 32 and 10000, a view mode
    // is cut to an integer and clamped to 0..3; numbers that are not finite are ignored.
    void serializeWorkspaceAux(std::vector<WorkspaceAux>& entries) const override;
    void deserializeWorkspaceAux(const std::vector<WorkspaceAux>& entries) override;
    float getPaletteHeight() const { return mPaletteHeight; }
    int32_t getItemSize() const { return mItemSize; }

private:
    MaterialPalette mPalette;
    float mPaletteHeight = 200.0f;
    int32_t mItemSize = 2;
    float mItemSizeSlider = 2.0f;
};

}  // namespace qorv
