#pragma once

// The scene material: a stack of layers (layer 0 "Base Material" at the bottom), each
// holding one shading subroutine's data per slot, blended by one layer compositor.
// A material is created empty and filled from its text form:
//   @Sub <slot> = <class>          base layer blocks: blend line, field lines, "@End"
//   @LayerCompositor <mode> ...    compositor block up to "@End"
//   @MaterialLayer                 one section per layer above the base:
//     @Meta Name/Visible @End, @LayerSub blocks, "@End"
// Layer and slot indices are checked here (scripts pass any): a bad one does nothing,
// returns false or null. Main thread only.

#include "core/Function.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "core/StringParse.h"
#include "gui/Control.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace rux {
class Shader;
}

namespace qorv {

class AutoWindow;
class ContextMenu;
class Control;
class Drawer;
class ListBox;
class Event;
class MatFieldEnum;
class MaterialGroup;
class MaterialLayerCompositor;
class MaterialSubroutine;
class Binder;
class RenderState;
class SceneRenderer;
class ShaderPermutation;
class ShaderResource;
struct MaterialPassShaders;
struct MaterialShaderState;
struct RayTracingFeatures;
struct ShaderResourceDesc;
class TextureResource;

struct MaterialLayerMetadata {
    std::string name;
    bool visible = true;
};

class Material : public SmartReferenceObject {
public:
    enum SubroutineCollisionFlags : uint32_t { CreateMissing = 2, RemoveUnlisted = 4, ReplaceMismatched = 8 };
    // A text makes at most this many layers; later sections are skipped with one warning.
    static constexpr uint32_t kMaxLayers = 1024;

    Material();
    ~Material() override;
    // Called first thing in the destructor, the material still whole. Set by the library
    // that keeps plain pointers to materials (texture projects' links), so that none of
    // them outlives the material whatever order a scene is torn down in.
    static void (*DestroyedHook)(const Material& material);
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    uint64_t getHash() const;
    MaterialGroup* getGroup() const { return mGroup; }
    void setGroup(MaterialGroup* group);
    MaterialAnimator& getAnimator() { return animator; }
    // Document units changed: a triplanar projection's position scales with them.
    void scaleUnits(float factor);

    // ---- slots
    MaterialSubroutine* getSubroutine(uint32_t slot) const;
    // Plugs the class of the slot's row with that display name (null empties the slot).
    void setSubroutine(const char* displayName, uint32_t slot, bool* changed, bool rebuild);
    void handleEvent(const Event* event);
    bool hasDeformation() const;

    // ---- compositor
    MaterialLayerCompositor* getCompositor() const { return mCompositor.get(); }
    void setCompositionMode(MaterialLayeringMode mode);
    void finalizeCompositor();

    // ---- texture mode
    MaterialTextureMode getTextureMode() const;
    void setTextureMode(MaterialTextureMode mode);
    void broadcastTextureMode();
    void getTextureScale(float out[4]) const;
    int getUVChannel(uint32_t layer) const;
    uint32_t getUVChannels() const;

    // ---- layers
    uint32_t getLayerCount() const { return uint32_t(mLayers.size()); }
    uint32_t getVisibleLayerCount() const;
    std::string getLayerName(uint32_t layer) const;
    bool setLayerName(uint32_t layer, const char* name);
    bool getLayerVisibility(uint32_t layer) const;
    bool setMaterialLayerVisibilityIncremental(uint32_t layer, bool visible);
    // Each returns the index it made, or -1 (nothing changed) for a bad index.
    int addLayer(uint32_t index);
    int duplicateLayer(uint32_t index);
    bool moveLayer(uint32_t from, uint32_t to);
    bool removeLayer(uint32_t index);
    void clearLayers();
    std::string findFirstFreeLayerName() const;
    void resetLayerMetadata();

    // ---- text form
    std::string toString(Serializer::Hint hint = Serializer::HintSceneFile) const;
    void subroutinesToString(StringParse& parse, uint32_t layer, Serializer::Hint hint) const;
    std::string subroutineToString(uint32_t layer, uint32_t slot, Serializer::Hint hint) const;
    void layerToString(StringParse& parse, uint32_t layer, Serializer::Hint hint) const;
    // Rebuilds the whole material; false for a null text or one without a merge subroutine.
    bool fromString(const char* text);
    void createSubroutinesFromString(const char* text, uint32_t flags);
    void populateSubroutinesFromString(const char* text);
    void readSubroutine(StringParse& parse, uint32_t layer, bool skipMissing);
    void readLayerCompositor(StringParse& parse);
    void readLayerMetadata(StringParse& parse, uint32_t layer);
    void parseLayerFromString(StringParse& parse, uint32_t layer, uint32_t flags, bool finalize);
    void subroutineFromString(const char* text, uint32_t layer, uint32_t flags);
    void layerFromString(StringParse& parse, uint32_t layer, uint32_t flags);
    void finalizeSubroutines();

    // ---- import and extraction
    // Reads the layers of a material file into this one: a one-layer file fills `layer`,
    // several layers go above it in file order. False when nothing was imported.
    bool importMaterialLayers(uint32_t layer, const char* path);
    // A new material of that layer alone (null for a bad layer).
    SmartReference<Material> layerAsMaterial(uint32_t layer) const;
    // A new UV-mode material of one UDIM tile, named "<name>_<tile>".
    SmartReference<Material> tileAsMaterial(uint32_t tile) const;
    void restrictToTile(uint32_t tile);
    // The largest texture size the base layer's texture sets hold; false when none.
    bool recommendExportResolution(uint32_t& width, uint32_t& height) const;

    // ---- layer panel
    // The panel state of one slot; the controls are held so a stale record stays safe.
    struct SubroutineSlotInfo {
        Material* material = nullptr;
        uint32_t slot = 16;
        uint32_t layer = 0;
        SmartReference<Control> window;  // an AutoWindow
        SmartReference<Control> drawer;  // a Drawer
        SmartReference<Control> list;    // a ListBox
        AutoWindow* getWindow() const;
        Drawer* getDrawer() const;
        ListBox* getList() const;
    };
    // Whether each slot's drawer is open; shared by all materials and layers.
    static bool sSubroutineDrawerOpen[16];

    void placeLayerGUI(AutoWindow* window, uint32_t layer);
    void rebuildUI(SubroutineSlotInfo& info, bool openDrawer);
    static void setSlotDrawerOpen(Material* material, uint32_t slot, bool open, bool apply);
    void handleRebuild(SubroutineSlotInfo& info, const char* displayName);
    SubroutineSlotInfo& getSlotInfo(uint32_t slot) { return mSlotInfo[slot < 16 ? slot : 15]; }
    // The right-click menus of the texture drawer (slot 14) and the slot drawers.
    SmartReference<ContextMenu> buildSlotMenu(uint32_t slot, uint32_t layer);

    static void onOpenCloseDrawer(Control* control, void* flag);
    static void onSwitchTextureMode(Control* control, void* info);
    static void onSwitchSubroutine(Control* control, void* info);
    static void onSwitchLayerBlendMode(Control* control, void* info);

    // The material palette's copy and paste and the clipboard's payloads, set by the
    // material windows: `clipboardPayload` (kind, text out) tells whether a payload of
    // that kind is on the clipboard and gives its "Mat" block's "str" text.
    static Function<bool(const char*, std::string*)> clipboardPayload;
    static Function<void(Material*, uint32_t, uint32_t)> copySubroutine;
    static Function<void(Material*, uint32_t, uint32_t)> pasteSubroutine;

    // ---- clipboard payloads ("Material-Subroutine": block "Mat" with "str" and "name")
    std::vector<uint8_t> subroutinePayload(uint32_t layer, uint32_t slot) const;
    // The payload's fields; false for bytes that hold no such block.
    static bool readSubroutinePayload(const uint8_t* data, size_t size, std::string* str, std::string* name);
    // Pastes a payload's blocks into a layer: creating and replacing classes on the
    // base layer (flags 10), only creating missing ones on other layers (flags 2).
    bool pasteSubroutinePayload(uint32_t layer, const uint8_t* data, size_t size);

    // ---- shaders (material/MaterialShader.cpp)
    // Prepares every pass's description and the material-wide hints; compiles nothing
    // (a pass's shader is made the first time a renderer asks for it).
    void build();
    uint32_t getBuildCount() const { return mBuildCount; }
    // A description holding "MATERIAL_LAYER_COUNT" (the visible layers).
    ShaderResourceDesc newShaderDesc() const;
    // The pass's shader resource (null for a pass without one), made once per pass and
    // permutation until the next build.
    SmartReference<ShaderResource> buildShader(MaterialPass pass, const ShaderPermutation* permutation);
    SmartReference<ShaderResource> buildShaderInternal(MaterialPass pass, const ShaderResourceDesc& desc);
    // The pass's entry files (by stage: vertex, hull, domain, geometry, pixel, compute)
    // and its defines added to `desc`; false for a pass without a shader.
    bool getShaderSources(MaterialPass pass, ShaderResourceDesc& desc, const char* paths[6]) const;
    // The compiled program (waits for it); null when there is none.
    rux::Shader* getShader(MaterialPass pass, const ShaderPermutation* permutation);
    // Sets the program on the device; false when it is missing or did not compile.
    bool bindShader(MaterialPass pass, const ShaderPermutation* permutation);
    // True when no pass's current shader is still compiling.
    bool ready() const;
    // The renderer's trace features changed: traced passes build again.
    void handleTraceFeaturesChange();
    const MaterialPassShaders* getPassShaders(MaterialPass pass) const;

    uint64_t getClassHash(const SceneRenderer* renderer, uint32_t excludedSlots) const;
    uint32_t getSamplerHash() const;
    uint64_t getLayerMetadataHash() const;
    // The key by which renderers group materials that can share one shader; field values
    // are left out.
    uint32_t getShaderSignature(const SceneRenderer* renderer, uint32_t excludedSlots) const;
    // Four bits per slot: the layer's blend mode, 1 ("Standard") for an empty slot.
    uint64_t encodeBlendOperators(uint32_t layer) const;

    void bindUniforms(MaterialPass pass, const RenderState* state, uint32_t excludedSlots);
    void unbind(MaterialPass pass, uint32_t excludedSlots);
    void bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                    uint32_t excludedSlots);
    void bindRayTracing(MaterialPass pass);
    bool needsBindDisplacement(SceneRenderer* renderer) const;
    void bindDisplacement(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer);

    int32_t getCompositeHint() const { return mCompositeHint; }
    uint32_t getTraversalFlags() const { return mTraversalFlags; }
    uint32_t getDifferentials() const { return mDifferentials; }
    bool getVolumetricHint() const;
    bool getScatterMaskBit() const;
    bool needsBarycentrics(MaterialPass pass) const;
    // Whether the pass's raster shader pulls its vertices from raw buffers (the colour
    // sample pass always; passes that want barycentrics on a device without them) rather
    // than taking a mesh buffer's attribute streams: drawing it then needs the pulled
    // buffers bound and an unindexed draw over the index range.
    bool pullsVertices(MaterialPass pass) const;
    bool needsMeshSmoothAdjacencyMap() const;

    // The trace back end's part of traced passes: its defines for a features record, and
    // its resources bound at a shader stage. Set by the renderer side; unset, traced
    // passes build without them and bind nothing.
    static Function<void(ShaderResourceDesc&, const RayTracingFeatures&)> prepareTraceShader;
    static Function<void(const RayTracingFeatures&, uint32_t)> bindTraceResources;
    // The frame output's defines of traced passes; set by the tracing renderer.
    static Function<void(ShaderResourceDesc&)> prepareFrameOutput;

    // ---- notification
    void subroutineLayerDataChanged(uint32_t layer);

    Function<void()> previewsCallback;
    Function<void()> layerModeCallback;
    Function<void()> compositorPanelCallback;
    Function<void()> thumbnailCallback;
    Function<void(uint32_t)> layerAddedCallback;
    Function<void(uint32_t)> layerChangedCallback;

    std::string name;
    // A body that did not read as a material, kept verbatim so that writing the scene
    // gives it back unchanged; empty once a text was read.
    std::string text;
    MaterialAnimator animator{this};

private:
    SmartReference<MaterialLayerCompositor> makeCompositor(MaterialLayeringMode mode);
    void store(uint32_t slot, const SmartReference<MaterialSubroutine>& sub);
    void relinkAnimator();
    // A placed panel follows a slot whose class was replaced when layers began.
    void followReplacedSlot(uint32_t slot, bool changed);

    SmartReference<MaterialSubroutine> mSubroutines[16];
    SubroutineSlotInfo mSlotInfo[16];
    MaterialGroup* mGroup = nullptr;
    SmartReference<MaterialLayerCompositor> mCompositor;
    std::vector<MaterialLayerMetadata> mLayers;
    uint32_t mBuildCount = 0;
    std::unique_ptr<MaterialShaderState> mShaders;
    int32_t mCompositeHint = 0;
    uint32_t mTraversalFlags = 0;
    uint32_t mDifferentials = 0;
    bool mLayerCapWarned = false;
};

// Palette group: member materials (not owned), no duplicates.
class MaterialGroup : public SmartReferenceObject {
public:
    explicit MaterialGroup(const std::string& name = std::string()) : name(name) {}
    ~MaterialGroup() override;
    void add(Material* material);
    bool erase(Material* material);
    std::string name;
    bool collapsed = false;
    // In display order; a member leaves when it joins another group or dies.
    std::vector<Material*> members;
};

// The built-in default material text (eight base blocks).
const char* getDefaultMaterialText();

}  // namespace qorv
