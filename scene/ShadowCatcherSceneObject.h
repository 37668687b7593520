#pragma once

// A shadow catcher: the meshes below it are drawn with its private material, which
// shows only the shadows (and optionally the indirect shadowing and reflections) the
// scene casts on them. Every setting lives in that material's layer-0 subroutine data;
// the catcher itself keeps the three maps (also while switched off), their on/off
// states and a viewport guide plane that stands in for its default plane.
//
// Main thread only.

#include "render/SceneRenderTypes.h"
#include "scene/TransformSceneObject.h"

#include <string>

namespace qorv {

class CheckBox;
class Control;
class Material;
class Mesh;
class MeshSceneObject;
class SRDiffusionShadowCatcherData;
class SRMicrosurfaceRoughnessMapData;
class SRReflectivitySpecularMapData;
class SRTransparencyShadowCatcherData;
class TextureResource;
class TextureResourceSet;

class ShadowCatcherSceneObject : public TransformSceneObject {
public:
    static constexpr uint32_t kType = fourCC("SCAO");
    static constexpr const char* kMaterialName = "__shadow_catcher_mat";
    static constexpr const char* kDefaultPlaneName = "Shadow Plane";
    // The private material's definition in the material text form.
    static const char* const kMaterialText;

    explicit ShadowCatcherSceneObject(Scene* scene);
    ~ShadowCatcherSceneObject() override;
    uint32_t getType() const override { return kType; }

    // The guide plane follows the unit change; then the base scaling.
    void scaleUnits(float factor, bool importOnly) override;
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selection) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    // A plane mesh object (flags collapsed and default plane) with one sub-mesh, both
    // named `name` when it is given, added below the catcher.
    MeshSceneObject* createDefaultMeshObject(const char* name);
    // With exactly one visible default plane found below: the guide plane is drawn at
    // its place and the catcher is not outlined; otherwise the meshes below are.
    void updateViewportOutline();

    // Maps from a texture descriptor; nothing when the material lacks the slot's data.
    void loadFadeMap(const char* descriptor, bool on);
    void loadRoughnessMap(const char* descriptor, bool on);
    void loadSpecularMap(const char* descriptor, bool on);
    // The map's first texture, or null; `on` receives the state when a map set exists.
    SmartReference<TextureResource> getFadeMap(bool& on) const;
    SmartReference<TextureResource> getRoughnessMap(bool& on) const;
    SmartReference<TextureResource> getSpecularMap(bool& on) const;

    // A fade setting changed: when the control is the fade texture box the catcher's
    // on/off entry becomes the fade map's state; then the private material's users are told.
    static void onFadeChange(Control* control, ShadowCatcherSceneObject* catcher);

    // Layer-0 data of the private material's four slots; null when the material lacks one.
    SRDiffusionShadowCatcherData* getDiffusionData() const { return diffusionData.get(); }
    SRTransparencyShadowCatcherData* getTransparencyData() const { return transparencyData.get(); }
    SRMicrosurfaceRoughnessMapData* getMicrosurfaceData() const { return microsurfaceData.get(); }
    SRReflectivitySpecularMapData* getReflectivityData() const { return reflectivityData.get(); }
    const SubMeshRenderable& getGuideRenderable() const { return guideSubMesh; }
    const Mesh* getGuideMesh() const { return guideMesh.get(); }

    // The private material; every sub-mesh below the catcher draws with it.
    SmartReference<Material> material;

    // The drawers' open states, shared by every catcher panel.
    static bool sShadowCatcherOpen;
    static bool sMaterialPropertiesOpen;

    enum MapKind { FadeMap = 0, RoughnessMap = 1, SpecularMap = 2, MapCount = 3 };
    // A chosen map: the catcher keeps it switched on and the material's slot gets it.
    void setMapSet(MapKind kind, const SmartReference<TextureResourceSet>& set);
    // The material's texture slot of a map, or null without the slot's data.
    SmartReference<TextureResourceSet>* materialSlot(MapKind kind) const;
    bool isMapOn(MapKind kind) const { return maps[kind].on; }
    // The map as the catcher keeps it, switched on or off; may be null.
    const SmartReference<TextureResourceSet>& getMapSet(MapKind kind) const { return maps[kind].set; }

    // The panel's map rows: the texture box sits above the scene model, so the program
    // installs the function that places one, bound to the map's material slot of every
    // given catcher (each holds the slot's data) and calling the handlers below. Without
    // it the rows keep only their channel lists.
    using MapBoxPlacer = void (*)(AutoWindow* drawer, MapKind kind,
                                  const std::vector<ShadowCatcherSceneObject*>& catchers);
    static MapBoxPlacer placeMapBox;
    // The on/off state of the catcher's entry in a map box (the first entry when the
    // box does not hold the catcher); false when the control is no map box.
    using MapBoxToggleReader = bool (*)(Control* control, const ShadowCatcherSceneObject* catcher, bool& on);
    static MapBoxToggleReader readMapBoxToggle;
    // A box chose new maps, one set per catcher (the entries switched on with them): each
    // catcher keeps its set; a new roughness map sets Roughness 1, a new specular map
    // Specular intensity 1 and a white specular colour.
    static void onMapsChosen(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers,
                             const std::vector<SmartReference<TextureResourceSet>>& sets);
    static void onMapsCleared(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers);
    // The roughness and specular boxes' entries switched: the flags follow, so what is
    // saved is what the material shows. The fade map's flag follows through onFadeChange.
    static void onMapsToggled(MapKind kind, const std::vector<ShadowCatcherSceneObject*>& catchers,
                              const std::vector<bool>& on);

private:
    struct MapState {
        SmartReference<TextureResourceSet> set;
        bool on = true;
    };
    void loadMap(MapKind kind, const char* descriptor, bool on);
    SmartReference<TextureResource> getMap(MapKind kind, bool& on) const;
    void writeMap(WriteBlock& block, const char* label, MapKind kind) const;
    void buildGuideBuffers();
    void computeGuideBounds();

    // Held by count: a material swapped in from outside leaves them detached, not freed.
    SmartReference<SRDiffusionShadowCatcherData> diffusionData;
    SmartReference<SRTransparencyShadowCatcherData> transparencyData;
    SmartReference<SRMicrosurfaceRoughnessMapData> microsurfaceData;
    SmartReference<SRReflectivitySpecularMapData> reflectivityData;
    CheckBox* indirectCheckBox = nullptr;
    SmartReference<Mesh> guideMesh;
    MeshRenderable guideMeshRenderable;
    SubMeshRenderable guideSubMesh;
    MapState maps[MapCount];
};

// The depth-first search behind updateViewportOutline: false when it must stop (a
// visible mesh that is no default plane, or a second default plane, which clears
// `found`); a nested catcher and everything below it are skipped.
bool findDefaultMeshObject(SceneObject* object, MeshSceneObject*& found);

}  // namespace qorv
