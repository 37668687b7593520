#pragma once

// The material window ("material"): its buttons above the palette of the scene's
// materials (MaterialPalette).
//
// Main thread only. The palette reads the editor's scene; the viewports' "Select
// Material" selects in it.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"  // Window holds texture references
#include "gui/ScrollBox.h"
#include "gui/Workspace.h"
#include "scene/MaterialLayersWindow.h"
#include "scene/MaterialPalette.h"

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
class SubMeshSceneObject;

// The tool window "Materials": a row of material buttons with the thumbnail-size
// slider above the palette.
class MaterialWindow : public AutoWindow {
public:
    static constexpr float kMinWidth = 302.0f, kMinHeight = 210.0f;
    static constexpr float kDefaultWidth = 302.0f, kDefaultHeight = 420.0f;

    MaterialWindow();
    ~MaterialWindow() override;
    MaterialPalette& getMaterialPalette() { return *mPalette; }
    // The layers editor below the palette, which edits the palette's selection.
    MaterialLayersWindow& getLayersWindow() { return *mLayersWindow; }
    // The palette's lists follow the set, the material is selected and its tile scrolled
    // to the top of the palette's view (what the New Material command shows).
    void showMaterial(const Material* material);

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
    // A double click on a tile: the sub-meshes that use the material, depth first, become
    // the editor's selection (the first replacing it); answered in that order.
    static std::vector<SubMeshSceneObject*> selectMaterialMeshes(Scene& scene, const Material* material);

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
    // Workspace files from before the window kept its own entries carry the view mode
    // in their material record; clamped to 0..3 it becomes the slider's and the
    // palette's. The editor hands it over before the window's own entries, which win.
    bool deserializeLegacyWorkspace(const Workspace::MaterialDesc& material);
    float getPaletteHeight() const;
    int32_t getItemSize() const { return mItemSize; }

    // The palette above, the layers editor below the separator: the first real layout
    // splits the window in half (or gives the palette the height a workspace asked
    // for); later ones give the layers editor what the palette leaves, and a window
    // shrunk below the palette moves the separator up.
    void setBounds(const GUIRect& rect) override;
    ScrollBox& getPaletteBox() const { return *mPaletteBox; }
    ScrollBox& getLayersBox() const { return *mLayersBox; }
    Separator& getSeparator() const { return *mSeparator; }

private:
    void setPaletteHeight(float height);

    SmartReference<MaterialPalette> mPalette;
    SmartReference<ScrollBox> mPaletteBox;
    SmartReference<Separator> mSeparator;
    SmartReference<MaterialLayersWindow> mLayersWindow;
    SmartReference<ScrollBox> mLayersBox;
    // A workspace's palette height waiting for the first real layout (0: none).
    float mRequestedPaletteHeight = 0.0f;
    bool mLaidOut = false;
    int32_t mItemSize = 2;
    float mItemSizeSlider = 2.0f;
};

}  // namespace qorv
