#pragma once

// The layers editor of the Materials window: a "Layers" drawer whose header carries the
// layering-mode drop-down (None, Mask, Vertex Color, Height) and whose body holds the
// layer compositor's settings and the layer stack, then the selected layer's settings.
// The palette hands it the material to edit. Every edit of the stack becomes a material
// operation with an undo name; the window follows the material through its change
// callbacks and asks for layer previews and the thumbnail by posting events.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/StringParse.h"
#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "material/MaterialTypes.h"
#include "scene/MaterialLayerStack.h"

#include <cstdint>
#include <string>

namespace rux {
class Output;
}

namespace qorv {

class Material;
class Scene;

class MaterialLayersWindow : public AutoWindow {
public:
    // Whether the user last left the "Layers" drawer open; kept across materials.
    static bool sLayersDrawerOpen;

    MaterialLayersWindow();
    ~MaterialLayersWindow() override;

    // Edits the material (null clears); re-setting the edited material keeps the
    // selected row when it still exists.
    void setMaterial(Scene* scene, Material* material);
    // "No Selection"; the material's callbacks are taken out.
    void clearMaterial();
    Material* getMaterial() const { return mMaterial.get(); }

    uint32_t getMaterialLayerCount() const;
    std::string getMaterialLayerName(uint32_t layer) const;
    bool getMaterialLayerVisibility(uint32_t layer) const;
    void setMaterialLayerName(uint32_t layer, const char* text);
    // "Add material layer"; the new layer's index, or -1.
    int addMaterialLayer(uint32_t layer);
    // "Duplicate material layer"; the copy's index, or -1.
    int duplicateMaterialLayer(uint32_t layer);
    // "Remove material layer"; the properties go first when it is the selected layer.
    bool removeMaterialLayer(uint32_t layer);
    // "Reorder material layers".
    bool moveMaterialLayer(uint32_t from, uint32_t to);
    // "Set material layer visibility"; the scene counts a change, so the step is kept.
    void setMaterialLayerVisibilityIncremental(uint32_t layer, bool visible);
    void setMaterialLayerVisibilityIncrementalFinished();
    void materialLayerToString(StringParse& parse, uint32_t layer) const;
    // "Paste material layer": the base layer keeps its name.
    void materialLayerFromString(StringParse& parse, uint32_t layer);
    // "Import material as layers".
    bool importMaterialLayers(uint32_t layer, const char* path);
    // The row's preview output (its texture made at 24 points times the pixel ratio) for
    // the edited material; null for any other material or row.
    rux::Output* getMaterialLayerPreviewOutput(const Material* material, uint32_t layer) const;
    void sanityCheckMaterialLayerData();

    void updatePreview(uint32_t layer);
    void updateAllPreviews();
    void updateThumbnail();
    void refreshCompositorGUI();
    void applyLayerMode();
    // Open exactly when the material has several layers and the user left it open.
    void updateDrawerState();
    void updateModeDropdown();
    // The drop-down's action: to another mode, "Switch Material Layer Mode"; the mode
    // in use changes nothing.
    void switchLayerMode(MaterialLayeringMode mode);

    Drawer& getLayersDrawer() { return *mDrawer; }
    ListBox& getModeList() { return *mModeList; }
    MaterialLayerStack& getStack() { return *mStack; }
    AutoWindow& getPropertiesWindow() { return *mProperties; }
    bool showsNoSelection() const { return !mMaterial; }

private:
    void dropCallbacks();
    void installCallbacks();
    void showLayerSettings(uint32_t layer);
    void fitModeList();

    Scene* mScene = nullptr;
    // Held, so that the window can drop its callbacks from it whichever goes first.
    SmartReference<Material> mMaterial;
    SmartReference<Drawer> mDrawer;
    SmartReference<AutoWindow> mDrawerWindow;
    SmartReference<AutoWindow> mCompositorWindow;
    SmartReference<MaterialLayerStack> mStack;
    SmartReference<AutoWindow> mProperties;
    SmartReference<Text> mEmpty;
    SmartReference<ListBox> mModeList;
};

}  // namespace qorv
