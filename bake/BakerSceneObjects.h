#pragma once

// The baker objects: the bake project ("BAKO") with every bake setting, its bake engine
// and its map list, and the group members below it ("BKSO" source, "BKDO"
// destination, "BKCO" cage), which for now write only the base blocks.
//
// Main thread only.

#include "bake/BakerMaterialSwap.h"
#include "bake/engine/Baker.h"
#include "bake/engine/BakerDesc.h"
#include "core/Function.h"
#include "core/Serializer.h"
#include "core/SmartReference.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "scene/SceneObject.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qorv {

class AutoWindow;
class BakerDestinationSceneObject;
struct BakerMask;
class BakerPass;
class Control;
class Event;
class Menu;
class GroupSceneObject;
class Image;
struct ImageDesc;
class Material;
class MeshSceneObject;
class SubMeshSceneObject;
class ReadBlock;
class SceneOutline;
class WriteBlock;
class Button;
struct BakerProjectPasses;
struct TexturePreviewPair;

template <uint32_t Code>
class BakerKindSceneObject : public SceneObject {
public:
    static constexpr uint32_t kType = Code;
    using SceneObject::SceneObject;
    uint32_t getType() const override { return kType; }
};

class BakerSceneObject : public BakerKindSceneObject<fourCC("BAKO")> {
public:
    static constexpr uint32_t kMaxSamples = 32;
    // Texture sets beyond this many are neither stored nor read.
    static constexpr uint32_t kMaxStoredTextureSets = 64;
    // UDIM tiles a stored project may claim: u 0-9, v 0-999.
    static constexpr uint64_t kMaxStoredUDIMTiles = 10000;
    // Counts above this many stored quick-loader paths are refused.
    static constexpr uint32_t kMaxStoredModelPaths = 4096;

    // Settings are the defaults; the map list has every map unlisted and ticked. Whoever
    // makes a project for the user calls loadDefaultConfig after.
    explicit BakerSceneObject(Scene* scene);
    // Cancels the project's queued bakes before its engine and passes go.
    ~BakerSceneObject() override;

    void scaleUnits(float factor, bool importOnly) override;
    // The panel: start and cancel, modes, mesh options, output settings, the map ticks.
    void placeGUI(AutoWindow* window) override;
    // Projects offer no tools of their own: keeps only the first offered tool.
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    // Reloaded meshes bring the outputs in line (and the cage directions when smoothed);
    // a renamed material is followed by the material swap's record.
    void handleEvent(const Event* event) override;
    // The outline's row menu (kind 1) gets "Collapse Bake Project".
    void populateContextMenu(Menu& menu, int32_t kind) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // After a scene file is read: the outputs follow the loaded meshes, and files from
    // before stored cage directions get them computed.
    void readFinalize(Serializer::Hint hint) override;

    struct TextureSet {
        bool enabled = true;
        bool locked = true;  // the size follows the global resolution
        uint32_t width = 2048;
        uint32_t height = 2048;
        int32_t spinnerMemory = 0;
        std::string name;  // the material's name, used in file names
        SmartReference<Material> material;
    };
    struct UDIMBakeTile {
        UDIMTile tile;
        std::string name;  // the UDIM number in decimal
        bool enabled = true;
        uint32_t width = 2048;
        uint32_t height = 2048;
        int32_t spinnerMemory = 0;
        bool locked = true;
    };
    struct BakerGlobalResolution {
        uint32_t width = 2048;
        uint32_t height = 2048;
        int32_t spinnerMemory = 0;
    };
    struct UDIMMask {
        SmartReference<Image> image;
        SmartReference<TextureResource> texture;
    };
    // A quick-loader model file: the path as stored, made absolute, and its
    // modification time when read.
    struct ModelFile {
        std::string storedPath;
        std::string path;
        int64_t modified = 0;
        bool changed = false;  // the last check found another modification time
    };

    // ---- Settings (stored in the block "BakeSO") ----
    uint32_t bakeMode = 0;  // 0 offline, 1 interactive
    bool skipNextRebake = false;
    std::string outputPath = "bake.psd";
    uint32_t outputFormat = 0;  // 0 8, 1 16, 2 32 bits a channel
    uint32_t outputSamples = 16;
    uint32_t geometryMode = 0;  // 0 high to low, 1 low to low, 2 UV matching
    uint32_t tileMode = 0;      // 0 single set, 1 a set per material, 2 UDIM
    uint32_t tileAppend = 0;    // 0 tile name before the map suffix, 1 after
    uint32_t tileSeparator = 0; // 0 "_", 1 "."
    BakerGlobalResolution globalResolutions[3];  // 1 texture sets, 2 UDIM tiles
    TextureSet masterTextureSet;
    uint64_t linkedProjectId = 0;
    std::vector<TextureSet> textureSets;
    std::vector<UDIMBakeTile> udimTiles;
    uint32_t edgePadding = 1;  // 0 none, 1 moderate, 2 extreme, 3 custom
    float edgePaddingSize = 8.0f;
    bool customPadding = false;
    float outputSoften = 0.0f;
    bool ignoreTransforms = false;
    bool useHiddenMeshes = true;
    bool smoothCage = true;
    bool ignoreBackfaces = true;
    uint32_t tangentSpace = 0;
    uint32_t tangentCalculation = 0;
    uint32_t tangentOrientation = 0;
    bool fixMirroredTangents = false;
    bool regenerateBakeVectors = false;
    std::vector<ModelFile> modelFiles;
    bool autoReloadModels = true;
    uint64_t modelsModified = 0;

    // ---- Engine and map list ----
    Baker baker;
    // Every pass in map-list order; the list never changes shape.
    const std::vector<BakerPass*>& mapPasses() const { return mPassList; }
    BakerPass* findMap(const std::string& name) const;
    // Listed ("en") and ticked ("ex"): the map bakes. The engine's pass names the two
    // flags `enabled` and `shown`.
    static bool listed(const BakerPass& pass);
    static bool ticked(const BakerPass& pass);
    static void setListed(BakerPass& pass, bool on);
    static void setTicked(BakerPass& pass, bool on);
    // The passes that bake: listed and ticked.
    std::vector<BakerPass*> bakeablePasses() const;

    // ---- Stored form and presets ----
    // The map list: "en" and "ex" per map, then every pass's own fields.
    void writeMaps(WriteBlock& block) const;
    // Absent fields keep their values.
    void readMaps(const ReadBlock& block);
    // The default preset ("Default.lqbake" in the user folder "baker") when it exists,
    // else the built-in choice (Normals listed and ticked; Normals (Object), Curvature,
    // Material ID and Ambient Occlusion listed only).
    void loadDefaultConfig();
    // Every map listed and ticked.
    void loadAllConfig();
    // A preset file: one "BakeSO" block with the map list, replaced whole. False
    // (logged) when it cannot be written.
    bool savePreset(const std::string& path) const;
    // False (logged, nothing changed) when the file cannot be opened or holds no map list.
    bool loadPreset(const std::string& path);
    // The user folder "baker" (created), or false when there is no user folder.
    static bool presetFolder(std::string& out);
    // The "Presets" menu's items ("" a separator): "Set as Default", "Save...",
    // "Load...", "Default", "All", then the user's preset files (their paths kept in
    // presetPaths, item 7 the first). Only the fixed items without a user folder.
    std::vector<std::string> fillPresetMenu();
    // Acts on a menu item: writes the default preset (after asking), saves or loads
    // through the file panels, resets to the default or to every map, or loads a user
    // preset. Nothing without a user folder.
    void choosePreset(int item);
    std::vector<std::string> presetPaths;

    // ---- Baking ----
    struct BakeRequest {
        uint8_t writeFiles = 1;
        uint8_t layeredPSD = 0;  // one layered PSD instead of a file a map; with writeFiles only
        uint8_t atOnce = 0;      // runs to its end before bake returns, under a progress panel
        uint8_t askUser = 1;     // the output check may ask instead of only logging
    };
    // Queues a bake state per output (the master set, each enabled texture set or each
    // enabled UDIM tile; the completion on the last). False when the output check
    // refuses or there is no bake group (then nothing of this project stays queued).
    bool bake(const BakeRequest& request);
    // Validates and repairs outputPath and outputFormat: a missing folder refuses (or asks
    // for a new path), an unsupported extension becomes ".psd", a bit depth the format
    // cannot hold becomes 8. Each repair is logged.
    bool checkValidOutputPath(bool askUser);
    // Re-bakes when the change of the scopes concerns this project (its own tree, one of
    // its materials, or scene lighting while a lighting map bakes).
    void considerRebake(const std::vector<SerializerScope>& scopes);
    // The bake groups of the project: the sources and destinations directly below one
    // object form a group, whose high meshes bake onto its low sub-meshes (hidden ones
    // only with useHidden; no sources in low-to-low) over the destination's offset range;
    // a destination's custom cage gives the group's cage meshes. A project without
    // groups has nothing to bake. With warnUntraced, a high mesh the traced scene does not
    // hold is named in the log: only a bake, which brings the traced scene up to date
    // first, says so (other callers ask before it is).
    std::vector<BakerGroup> findPairings(bool useHidden, bool lowToLow, bool warnUntraced = false) const;
    // The world bounds of the groups' meshes as min x, y, z, max x, y, z; `out` is left
    // alone when there are none.
    static void pairingBounds(const std::vector<BakerGroup>& groups, float out[6]);
    // The padding in pixels for the master size; a custom size is clamped and kept.
    int32_t paddingPixels();
    // Called with the last output of every request once it is finished.
    Function<void()> onBakeComplete;

    // ---- Outputs ----
    // Tile mode 1: the sets follow the low meshes' materials; tile mode 2: the tiles
    // follow the UDIM tiles their UVs cover.
    void updateTiles();
    void setTileMode(uint32_t mode);
    // The distinct materials of the low sub-meshes in order of first appearance.
    std::vector<Material*> findDestinationMaterials() const;
    // Rebuilds textureSets from the materials, keeping the settings of sets whose
    // material stays; true when the list changed.
    bool checkTextureSetChanged();
    // Rebuilds udimTiles from the low meshes' UVs (a triangle counts for the tile holding
    // its centre), keeping known tiles' settings, sorted by UDIM number.
    void analyzeMeshUDIMLayout();
    // The UDIM tiles the sub-meshes' UV triangles lie in (at most kMaxStoredUDIMTiles).
    static std::set<UDIMTile> findUDIMTiles(const std::vector<SubMeshSceneObject*>& subMeshes);
    // A size spinner moved from memory to value: both sizes double (up to 16384) or
    // halve (down to 64).
    static void adjustResolution(int32_t value, int32_t& memory, uint32_t& width, uint32_t& height);
    // The samples spinner: the next power of two up or down (1 to 32).
    static uint32_t stepSamples(uint32_t current, bool up);
    // Computes the cage directions of the low meshes (only where missing unless forced).
    void generateBakeVectors(bool force);

    // ---- Model files ----
    // How a mesh's name places it: the role of the earliest suffix entry found ("_high",
    // " high", "_hi", " hi"; "_low" ...; "_cage", "cage", "_offset", "offset"; high wins a
    // tie) and the group name, the name up to that suffix's last occurrence. In "Low to
    // Low" every name with a "_" is low, grouped by the part before the first "_".
    enum class MeshRole { None, High, Low, Cage };
    static MeshRole categorizeMeshName(const std::string& meshName, uint32_t geometryMode, std::string& groupName);
    // A quick-loader entry for the file (its path stored relative); the index of the
    // entry, an existing one when the file is listed already. Nothing is loaded.
    size_t addExternalMesh(const std::string& path);
    // Reads the quick-loader files (every one for a negative index, else that entry) and
    // sorts their meshes into bake groups by name; groups that existed keep their source,
    // destination and cage objects with their settings, only the meshes of the reloaded
    // files inside are replaced. Then the mesh fix-ups run. False (logged, groups
    // untouched) when no file could be read.
    bool reloadMeshes(int32_t index);
    // Adds the file to the quick loader and loads it (reloadMeshes for its entry).
    bool importModel(const std::string& path);
    // The model file path a source, destination or cage records; null for other kinds.
    static std::string* externalMeshOf(SceneObject& object);
    // Every object below `start`, each before its children, over a copy of each child
    // list (the visit may move objects).
    static void visitBelow(SceneObject& start, const Function<void(SceneObject&)>& visit);
    // Re-points entry i (and every source, destination and cage that named its old path)
    // to the path; nothing is loaded.
    void setExternalMesh(size_t index, const std::string& path);
    // After a scene is read: entries whose files are gone are dropped (logged once).
    void cleanupExternalMeshes();
    // The newest modification time of the listed files (0 for none); entries whose file
    // changed since the last check are flagged.
    int64_t externalModificationDate();
    // With Auto-Reload: reloads the entries whose files changed since the last check;
    // whether anything newer was seen.
    bool checkExternalsReload();
    // The quick loader's commands: "Load" (files chosen in the open panel, then every
    // entry reloaded), a row's "..." (another file for the entry), its reload and its
    // delete (the entry's sources and destinations leave, and groups left empty).
    void onSmartMeshLoad();
    void onSmartMeshLoadOne(size_t index);
    void onSmartMeshDelete(size_t index);
    // The "Quick Loader" drawer's rows.
    void placeExternalMeshGUI(AutoWindow* window);
    void fillExternalMeshRows(AutoWindow* window);
    // The direct child group whose name equals `groupName` ignoring case, or null.
    SceneObject* findBakeGroup(const std::string& groupName) const;

    // ---- Mesh fix-ups ----
    // The mesh objects below the destinations, custom cages included, in group order.
    std::vector<MeshSceneObject*> findDestinationMeshObjects() const;
    // The materials of the sub-meshes below the sources, hidden ones included.
    std::vector<Material*> findHighMaterials() const;
    // In "Low to Low": the distinct source materials of the low sub-meshes (the swap's
    // record, else the name their current material implies) in order of first use.
    std::vector<Material*> findSourceMaterials();
    // The project's tangent settings copied onto every low mesh object (control handlers,
    // the user pointer is the project).
    static void onFixMirroredTangents(Control* control, void* project);
    static void onChangeTangentSpace(Control* control, void* project);
    static void onChangeTangentInterpolation(Control* control, void* project);
    // A material both a low and a high mesh use gives the high meshes a copy
    // "<name>_high" (an existing one is reused), so baked maps land only on the low one.
    void fixDuplicateMaterialIDs();
    // Switches the low meshes between their source and result materials; the result
    // materials get the baked maps. An interactive project skips the re-bake the switch
    // itself would start.
    void onApplyLowToLowMats(BakerMaterialSwap::Assignment assignment);
    static void onNewGroup(Control* control, void* project);
    // Sets the geometry mode; the switch to "Low to Low" removes the sources below the
    // project (their high meshes leave the scene) within the same undo step.
    void setGeometryMode(uint32_t mode);
    // Whether a source (or destination) below the project is hidden; the panel's
    // visibility buttons show them all when one is, else hide them all.
    bool anyBakeGroupHidden(uint32_t kind) const;
    void toggleBakeGroupVisibility(uint32_t kind);
    // The panel's selection buttons: "High Meshes" and "Low Meshes" select the members of
    // the sources or destinations, "Low" the destinations themselves.
    void selectBakeMembers(const std::string& which);

    // ---- Preview material and texture-project link ----
    // Fills the materials of the low sub-meshes with the last bake's map files; missing
    // files start one bake at once (control handler, the user pointer is the project).
    static void onApplyPreviewMaterial(Control* control, void* project);
    void applyPreviewMaterial();
    // Hands the baked map files to the linked texture project; nothing without a link.
    void pushToLayerProject();
    // Clears the link when it names that texture-project object; whether it did.
    bool unlinkLayerProject(uint64_t objectId);
    // Set by the texture project's layer, which the baker does not link: gives the
    // linked project its input maps and asks for a recomposite.
    static Function<void(BakerSceneObject&)> pushToLayerProjectHook;
    // Set by the same layer: a new texture project matching the outputs, added to the
    // scene; its object id, 0 when none could be made.
    static Function<uint64_t(BakerSceneObject&)> createLayerProjectHook;
    // Links the texture-project object and pushes the maps to it; every other bake
    // project linked to it lets go (a texture project follows one bake project).
    void linkLayerProject(uint64_t objectId);
    // The "Texture Project Link" list: "(None)", "(New Project)", then every texture
    // project of the scene.
    void placeProjectPickerGUI(AutoWindow* window);
    // Fills the "Output" drawer: the output path with its "..." panel, samples, "Soften",
    // the format with "Export PSD", the padding with its custom size, then the "Tiles"
    // and "Maps" drawers inside it.
    void placeOutputGUI(AutoWindow* window);
    // "...": the desktop's save panel from the current path; a chosen file is stored
    // relative to the project folder when there is one. False when the panel was
    // cancelled (the path stays).
    bool onChangeOutputPath();
    // The padding list changed: the size box works only for "Custom".
    void onAdjustPadding();
    // Fills the "Tiles" drawer (kept as the project's tile drawer): tile mode, tile
    // names, the size rows of the mode's outputs, the texture-project link.
    void placeBakerTileGUI(AutoWindow* window);
    // Builds the tile drawer again at its next frame (when there is one).
    void requestTilePanel();
    // After the tile mode changed: the tile drawer is rebuilt, the viewports' map preview
    // ends and the mask painter lets go of its targets and closes.
    void onTextureSetChange();
    // The tile drawer waits to be built again.
    bool tilePanelStale() const { return mTilePanelStale; }
    // The list's action for an item: 0 unlinks, 1 makes and links a new project, any
    // other links the item's object. The id of the project then linked (0 for none).
    uint64_t pickLayerProject(int index, uint64_t objectId);

    // ---- Collapse ----
    // Whether the editor's selection holds a bake project, or a texture project some
    // bake project is linked to.
    static bool canCollapseSelected();
    // After asking: each chosen project's low meshes get the preview material and move
    // into a new group "Meshes" beside it; the project leaves with its high meshes. One
    // undo step.
    static void onCollapseSelected();
    // The same over a scene's selection; false when nothing collapsed (nothing chosen,
    // or the question was not answered with OK). Without an outline the scene's
    // selection list is edited directly.
    static bool collapseSelected(Scene& scene, SceneOutline* outline);
    // The selection's projects and how many of them came through a linked texture
    // project; the question's first sentence. Empty text when nothing can collapse.
    static std::string collapseFoundText(size_t found, size_t linked);
    static std::string collapseQuestion(size_t found, size_t linked);

    BakerMaterialSwap materialSwap;

    // ---- Cage offset estimate ----
    // Estimates the entry's offset mask from the destination's own meshes (the bake
    // engine's estimate, restricted to the entry's material with texture sets) and keeps
    // it as the entry's image and texture. False when it cannot be made.
    bool bakeCageMask(BakerMask& entry, BakerDestinationSceneObject* destination);
    // One bake group of a destination alone; with `onlyMaterialOf` only its sub-meshes of
    // that entry's material.
    BakerGroup destinationGroup(BakerDestinationSceneObject& destination, const BakerMask* onlyMaterialOf) const;

    // ---- Groups ----
    // A group holding a source "High" and a destination "Low", made the project's first
    // child. An empty name keeps the group's default name. The source stays shown: the
    // scene traces only shown meshes, so a hidden high mesh could not be baked from.
    SmartReference<GroupSceneObject> addBakeGroup(const std::string& name);

    // ---- Per-UDIM-tile masks ----
    std::unordered_map<uint32_t, UDIMMask> offsetMasks;     // keyed by UDIM tile index
    std::unordered_map<uint32_t, UDIMMask> directionMasks;
    // The tile's image; a new image of that size, every byte 128, when it has none.
    SmartReference<Image> getUDIMOffsetImage(const UDIMTile& tile, const ImageDesc& desc);
    SmartReference<Image> getUDIMDirectionImage(const UDIMTile& tile, const ImageDesc& desc);
    void setUDIMOffsetImage(const UDIMTile& tile, const SmartReference<Image>& image);
    void setUDIMDirectionImage(const UDIMTile& tile, const SmartReference<Image>& image);

    // ---- Viewport preview ----
    // One baked file and the sub-mesh object it belongs to. The texture is read from
    // the file when a preview first asks for it: a bake keeps no map it wrote in memory
    // for a preview nobody may open (six 4096^2 maps would be six maps' worth).
    struct BakedTexture {
        uint64_t meshObjectId = 0;
        mutable SmartReference<TextureResource> texture;
        UDIMTile tile = UDIMTile::npos;  // the UDIM tile the texture is, npos for the whole layout
        std::string path = {};           // the file, read into `texture` on first use
        bool sRGB = false;
    };
    // A map of the last bake as the viewports preview it: only maps with both flags
    // set are offered for display.
    struct Map {
        std::string name;
        bool enabled = false;
        bool exported = false;
        std::vector<BakedTexture> baked;
    };
    std::vector<Map> maps;

    // The baked file of the map for the first output (the master set, the first enabled
    // set or tile): opened with the desktop's application when it exists and is one of
    // the baker's image types; false (logged) otherwise.
    bool editMap(const BakerPass& pass) const;
    // The same for one file of the map.
    bool editMapFile(const BakerPass& pass, const std::string& path) const;
    // The map's files by output: (texture-set name or UDIM number, path); one unnamed
    // file with a single texture set.
    std::vector<std::pair<std::string, std::string>> mapOutputFiles(const BakerPass& pass) const;
    // ---- Map list windows ----
    // The maps area (the "Maps" drawer's window, kept to rebuild it): "Configure", the
    // "Presets" menu, then per category each listed map with its bake tick, "Settings"
    // and "Edit".
    void placeBakerMapsGUI(AutoWindow* window);
    void rebuildMapsArea();
    // A map row's "View": the map's last baked files on the low meshes in the viewports,
    // through the scene's texture-set preview guide; pressed again, the preview ends.
    void onBakerMapVPPreview(BakerPass& pass, Button* button);
    // A map row's "Preview": the map's last baked file in the shared texture preview
    // window (a pick list of the texture sets or tiles when there are several). False
    // when there is no file to show or no preview window.
    bool onBakerMapPreview(const BakerPass& pass, Control* button);
    // Opens the shared texture preview window on a texture with a title; filled at
    // start-up by the program (the window lives above the baker).
    static void (*MapPreviewHook)(const SmartReference<TextureResource>& texture, const char* title);
    // The same window on a UDIM texture set, its tiles shown side by side.
    static void (*MapSetPreviewHook)(const SmartReference<TextureResourceSet>& set, const char* title);
    // The map's tiles that the last UDIM bake wrote, each at its UDIM index, as one set;
    // null when no tile file exists.
    SmartReference<TextureResourceSet> udimMapSet(const BakerPass& pass);
    // The file suffix of the map the viewports show (empty for none).
    std::string viewportPreviewKey;
    // The "Configure Maps" window for this project: per category every map, ticked when
    // the project lists it.
    void fillConfigureWindow();
    // The "Map Settings" window for the map, placed next to `anchor` when given.
    void showMapSettings(BakerPass& pass, Control* anchor);
    // Empties both windows: their controls point into this project's passes.
    void clearMapWindows();

    // That file's path (empty when the name parts are refused).
    std::string firstOutputPath(const BakerPass& pass) const;

    // Rebuilds `maps` from the listed maps' files of the last bake (after every request);
    // no file is read.
    void refreshPreviewMaps();
    // A texture resource of a baked file (registered under its path, so later bakes
    // refresh it); null when it cannot be read.
    SmartReference<TextureResource> getTexture(const std::string& path, bool sRGB) const;

    // Appends the baked textures of the named map (listed and ticked) with the meshes
    // they belong to, reading each file the first time it is asked for.
    void buildTexturePreviewPairs(std::vector<TexturePreviewPair>& pairs, const std::string& mapName) const;

private:
    SmartReference<AutoWindow> mMapsArea;
    SmartReference<AutoWindow> mTileDrawer;
    SmartReference<Control> mPaddingSizeBox;  // the output drawer's "Padding Size" box
    bool mTilePanelStale = false;
    std::vector<Button*> mPreviewButtons;  // the maps area's "View" buttons, owned by it
    bool mQuickLoaderDirty = false;
    std::unique_ptr<BakerProjectPasses> mPasses;
    std::vector<BakerPass*> mPassList;
};

// One painted mask image and the UDIM tile it belongs to.
class BakerPaintImageRef : public SmartReferenceObject {
public:
    BakerPaintImageRef(const UDIMTile& tile, const SmartReference<Image>& image) : tile(tile), image(image) {}
    UDIMTile tile;
    SmartReference<Image> image;
};

// One entry of a destination's masks: the offset mask places the cage per texel
// within the offset range, the direction (skew) mask weights the rays' direction.
struct BakerMask {
    enum Type : uint32_t { Offset = 0, Direction = 1 };
    struct Mask {
        SmartReference<TextureResource> texture;
        SmartReference<BakerPaintImageRef> image;  // null until painted, read or estimated
        // The texture, made from the image on first use; null without an image or when
        // it cannot be made.
        SmartReference<TextureResource> getMask();
    };
    UDIMTile tile;       // UDIM tile mode
    std::string name;    // the texture set's name: the material's, or the UDIM number
    SmartReference<Material> material;  // multiple texture sets
    Mask offset;
    Mask direction;
};

// The high meshes of a bake group are its descendants.
class BakerSourceSceneObject : public BakerKindSceneObject<fourCC("BKSO")> {
public:
    using BakerKindSceneObject::BakerKindSceneObject;
    // Keeps only the first offered tool.
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    std::string externalMesh;  // the model file its meshes came from
};

// The low meshes of a bake group are its descendants (custom cages below it left out);
// it holds the group's cage offset range and display settings.
class BakerDestinationSceneObject : public BakerKindSceneObject<fourCC("BKDO")> {
public:
    static constexpr float kAutomaticOffset = -1000000.0f;

    using BakerKindSceneObject::BakerKindSceneObject;
    // Offsets scale with the scene; automatic (negative) values stay automatic.
    void scaleUnits(float factor, bool importOnly) override;
    // The grouping flag, the cage and skew display and the offset range of every selected
    // destination at once; the automatic ranges are stored as shown. Mask painting and
    // estimation need a single destination.
    void placeGUI(AutoWindow* window) override;
    void placeGUIMultiSelect(AutoWindow* window, const std::vector<SceneObject*>& selected) override;
    // The offset sliders' upper end: the largest, over the destinations with bounds, of the
    // smallest power of two not below 0.3 of the largest side; 0 without any.
    static float offsetSliderLimit(const std::vector<BakerDestinationSceneObject*>& destinations);
    // As the only selected object: the first offered tool, the two mask paint tools
    // (when their library registered MaskToolMaker), then the scene selection's tools.
    void supplyTools(std::vector<SmartReference<VPTool>>& tools) override;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;
    // Makes the offset (true) or skew (false) mask paint tool; filled at start-up by the
    // library above the viewports that defines them.
    static VPTool* (*MaskToolMaker)(bool offset);

    // The stored range; a negative value is automatic: the minimum becomes 0 and the
    // maximum 1/32 of the smallest power of two holding half the largest side of the
    // destination's bounds. Without bounds the stored values.
    void getBakeOffsetRange(float& minimum, float& maximum) const;
    // The first custom cage object directly below, or null.
    SceneObject* getCustomCage() const;
    // Puts a loaded cage mesh below the custom cage object, made ("Cage", hidden) when
    // there is none.
    void addCustomCageMesh(SceneObject* mesh);
    // "Use Custom Cage": a new hidden cage object "Cage" below; "Remove Custom Cage":
    // the first one goes.
    void useCustomCage();
    void removeCustomCage();
    // The selected destinations, this one always among them.
    std::vector<BakerDestinationSceneObject*> selectedDestinations();

    // The bake project the destination belongs to (the nearest above), or null.
    BakerSceneObject* getBakeProject() const;
    // "Paint Offset..." (type 0) and "Paint Skew..." (type 1): the entries' masks become
    // the paint window's targets (images made, 128 or 255 throughout, where none was);
    // strokes there end up in the entries' textures. False without a paint window.
    bool editMask(uint32_t type);
    // The buttons also ask for the matching mask paint tool, when one is offered.
    bool onEditCageMask();
    // Where the paint window's brush is, (u, v, size, sharpness), for the cage display;
    // zeros while there is none.
    float brushTracker[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool onEditDirectionMask();
    // The paint window paints this destination's masks now.
    bool isEditingMask() const;
    // The paint window lets go when its destination goes.
    ~BakerDestinationSceneObject() override;

    // "Estimate Offset...": shows the offset masks and estimates every entry's offset mask
    // in order; stops at the first that fails (logged). False when nothing was estimated.
    bool onBakeCageMask();

    // ---- Masks ----
    // Mask images are 512^2, one 16-bit channel; stored ones of another size or format
    // are converted on reading.
    static constexpr uint32_t kMaskSize = 512;
    // Entries beyond this many cannot be named by the stored labels.
    static constexpr uint32_t kMaxStoredMasks = 100;
    // A stored mask image wider or higher than this is refused.
    static constexpr uint32_t kMaxStoredMaskSide = 16384;
    static ImageDesc maskImageDesc();
    // A new mask image with every byte `fill` (128: no offset change, 255: no skew).
    static SmartReference<Image> makeMaskImage(uint8_t fill);
    // A stored mask image (a DDS stream): null (logged with `what`) unless its magic,
    // header and size hold up; converted to the mask format when it is another.
    static SmartReference<Image> readMaskImage(const std::vector<uint8_t>& bytes, const char* what);

    // Brings the entries in line with the bake project's outputs: one entry (tile mode 0),
    // one per material of the sub-meshes (1), one per UDIM tile their UVs touch (2);
    // entries are kept by tile, material or name. True when the list was rebuilt.
    bool checkBakerMasksChanged();
    // The entry's mask texture; null past the end or without an image.
    SmartReference<TextureResource> getBakeMask(uint32_t type, size_t index);
    SmartReference<TextureResource> getBakeOffsetMask(size_t index) { return getBakeMask(BakerMask::Offset, index); }
    SmartReference<TextureResource> getBakeDirectionMask(size_t index) {
        return getBakeMask(BakerMask::Direction, index);
    }
    // The entry whose masks go with a sub-mesh of that material: entry 0 while there are
    // fewer than two, else the last entry of the material; -1 when none matches.
    int maskIndexFor(const Material* material) const;
    // The bake group's mask slots for its sub-meshes (per UDIM entry in tile mode 2).
    void addMasksTo(BakerGroup& group, size_t firstDestination, uint32_t tileMode);

    std::vector<BakerMask> masks;

    // The mask section of the stored block, then the images after the block; reading
    // leaves the masks alone under the property-paste hint.
    void writeMasks(WriteBlock& block) const;
    void writeMaskImages(Serializer& serializer) const;
    void readMasks(const ReadBlock& block, Serializer& serializer);

    bool excludeWhenIgnoringGroups = false;
    float bakeOffsetMin = kAutomaticOffset;
    float bakeOffsetMax = kAutomaticOffset;
    float cageOpacity = 0.5f;
    bool showOffset = true;
    bool showSkew = false;
    std::string externalMesh;
};

// A custom cage's meshes, below a destination; never bake meshes themselves.
class BakerDestinationCageSceneObject : public BakerKindSceneObject<fourCC("BKCO")> {
public:
    using BakerKindSceneObject::BakerKindSceneObject;
    void write(Serializer& serializer) const override;
    void read(Serializer& serializer) override;

    std::string externalMesh;
};

// Makes the scene file create the four baker kinds (the scene's type registry); call
// once at start-up, before a scene is read.
void registerBakerSceneObjectTypes();

}  // namespace qorv
