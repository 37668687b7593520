#pragma once

// The texture project: its options (size, undersampling, padding, tile layout, the
// final format of each channel) with their stored form, the channel formats derived
// from them for each use, its painting tiles, the channel list, the selected project,
// recomposite requests merged per project in one pile with their scheduling through
// the live and final compositors, diagnostics, and the layer tree with its selection and
// the edits the layer window and the menus make. The compositors render nothing
// (texproject/Compositor.h): the channel textures are set directly by whoever makes a
// project.
//
// Main thread only.

#include "core/Function.h"
#include "core/Hash.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/SparseMesh.h"
#include "image/BufferDesc.h"
#include "image/texture/SparseImage.h"
#include "texproject/Averager.h"
#include "texproject/Channels.h"
#include "texproject/Compositor.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/PaintExport.h"
#include "texproject/PaintingTile.h"
#include "texproject/StrokePreviewer.h"
#include "texproject/SyncPointOptions.h"
#include "texproject/TileVolumetricData.h"
#include "texproject/UVSeamsMap.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qorv {

class Profiler;

class ProjectVRAMDetails;

class Material;
class MaterialLinker;
class ReadBlock;
class WriteBlock;
class SceneObject;
class TextureResourceSet;
struct LPStasisPayload;

class LayerProject {
public:
    // Positions in the request flags of EventLayerProjectRequest: another project became
    // the selected one; the project's channel list changed (its map panel refreshes).
    static constexpr int kRequestSelectionChanged = 7;
    static constexpr int kRequestChannels = 8;

    // How the project's meshes share texture space.
    enum TileMode : int32_t { kTileModeSingle = 0, kTileModeMultipleSets = 1, kTileModeUDIM = 2 };

    // The storage of a channel: colour or grayscale, 8 or 16 bits, perceptual or linear.
    enum FinalFormat : uint32_t {
        kColor8Perceptual = 0,
        kColor8Linear = 1,
        kColor16Perceptual = 2,
        kColor16Linear = 3,
        kGray8Perceptual = 4,
        kGray8Linear = 5,
        kGray16Perceptual = 6,
        kGray16Linear = 7,
    };
    // What a channel texture is made for.
    enum FormatUse : uint32_t { kUseFinal = 0, kUseCompositing = 1, kUsePaint = 2 };

    // Process-wide switches of rendering paths, each 0 or 1, numbered 0 to 17.
    struct PerfOptions {
        uint8_t switches[18] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};
        uint8_t& operator[](int i) { return switches[i]; }
        uint8_t operator[](int i) const { return switches[i]; }
        // FNV-1 over the 18 bytes in order.
        uint64_t hash() const;
        static PerfOptions V404();
        static PerfOptions V405Classic();
    };
    static PerfOptions perf;

    // What the project's options may hold when read from a file: sizes fit the
    // device's textures with room to spare, undersampling is a small divisor.
    static constexpr uint32_t kMaxSize = PaintingTileDesc::kMaxSize;
    static constexpr uint32_t kMaxUndersample = 8;
    // The tile tables of the compositor and the canvas address at most this many tiles.
    static constexpr uint32_t kMaxTiles = 256;

    struct ProjectOptions {
        ProjectOptions();

        uint32_t finalFormats[kChannelCount];
        uint32_t width = 4096;
        uint32_t height = 4096;
        // Live undersample: the live compositor works at mip getLiveLOD().
        uint32_t usampL = 2;
        // Viewport undersample: channel buffers are width / usampP by height / usampP.
        uint32_t usampP = 1;
        uint32_t uvpad = 16;
        bool useb2n = true;
        float b2nwt = 20.0f;
        bool useh2p = false;
        bool thicc = true;
        uint32_t wflow = 0;
        // Tangent handedness; 1 flips the Normal channel.
        uint32_t thands = 0;
        // The value between non-metal and metal, and the range interpolated around it.
        float methc = 0.9f;
        float methr = 0.1f;
        int32_t tmode = kTileModeSingle;
        std::vector<PaintingTileDesc> tiles;

        // FNV-1 over what the composite of the channel depends on among the options;
        // the Mask channel (0) ignores the options of paint channels, and a channel of
        // 24 or more takes every channel's final format.
        uint64_t getHash(uint32_t channel) const;
        // The smallest n with 2^n >= usampL (0 when none below 32).
        uint32_t getLiveLOD() const;
        // The same for usampP: the right shift of the viewport's textures.
        uint32_t getViewportLOD() const;
        // "LProjOpt" and one "TileOpt" block per tile descriptor.
        void write(Serializer& serializer) const;
        // Reads them back. Sizes outside 1..kMaxSize and undersampling above
        // kMaxUndersample are refused with a warning (the member stays); undersampling
        // 0 reads as 1; padding beyond the size's padding limit is cut to it with a
        // warning; a tile count above kMaxTiles or beyond what the stream can hold
        // reads no descriptors; unaddressable tiles are dropped (below).
        void read(Serializer& serializer, const char* projectName = nullptr);
        // Removes the descriptors whose tile no 256-entry tile table can address (no
        // tile, or rows beyond kMaxTiles cells at the layout's width), with one
        // warning naming the project; returns how many went.
        uint32_t dropUnaddressableTiles(const char* projectName);
        static uint32_t dropUnaddressableTiles(std::vector<PaintingTileDesc>& tiles, const char* projectName);
        // The first descriptor of the tile, else the first one; null without any.
        const PaintingTileDesc* getTileDesc(const UDIMTile& tile) const;
        // A copy of the tile's descriptor; none for npos or a tile without one.
        std::optional<PaintingTileDesc> getTileDescOptional(const UDIMTile& tile) const;
    };

    struct CompositeOptions {
        // Off: every recomposite is a full one.
        bool hashing = true;
        bool refrsync = false;
        void write(Serializer& serializer) const;
        void read(Serializer& serializer);
    };

    LayerProject();
    ~LayerProject();
    LayerProject(const LayerProject&) = delete;
    LayerProject& operator=(const LayerProject&) = delete;

    // ---- Recomposite requests ----

    // Flag bits of a request.
    enum RequestFlags : uint32_t {
        RequestMeshes = 0x001,         // linked meshes may have changed
        RequestRelink = 0x002,         // reassign the channel textures to the linked materials
        RequestPartial = 0x004,        // recomposite what changed
        RequestClearMasks = 0x010,     // clear the mask caches of the tree
        RequestFull = 0x020,           // recomposite everything
        RequestSyncRecompute = 0x080,  // with RequestFull: recompute sync points
        RequestInputMaps = 0x200,      // render the input maps the final compositor lacks
        RequestFinalOnly = 0x400,      // final compositor only
        RequestBuffers = 0x800,        // rebuild the project buffers
    };
    struct CompositeRequest {
        uint32_t flags = 0;
        // Why, for diagnostics only.
        std::string text;
    };

    // The selected project, or null.
    static LayerProject* selected;
    // Timing of texture-project compositing: the effects open their groups here.
    static Profiler sProfiler;
    // Makes p (or none) the selected project: the previous one is told it is left
    // (its caches are cleaned, deeply when another project follows), every other
    // project's caches are cleaned, and p is told it is selected. Selecting the
    // selected project does nothing.
    static void setSelectedProject(LayerProject* p);
    // What setSelectedProject reaches beyond the project: the other projects of the
    // editor's scene and whoever shows the selected project. To be filled at start-up
    // by the scene object that holds projects; while unset nothing else is visited or
    // told.
    static std::function<void(const std::function<void(LayerProject*)>&)> forEachSceneProject;
    static std::function<void()> selectedProjectChanged;
    void onDeselectProject(bool anotherFollows);
    void onSelectProject();

    // What scheduling reads of the world, replaceable by tests: the monotonic clock in
    // microseconds, whether timeline playback (or a drag of its view) holds composites
    // back, and whether the device can render.
    struct Environment {
        uint64_t (*nowMicroseconds)();
        bool (*timelineBusy)();
        bool (*deviceReady)();
    };
    static Environment environment;
    static const Environment kDefaultEnvironment;

    // Files a request: merged with this project's entry in the pile (flags ORed, the
    // reason replaced when the new flags are larger, compared unsigned). Dropped while
    // requests are suspended.
    void requestComposite(const CompositeRequest& request, const char* reason);
    // RequestFull when full, else RequestPartial.
    void recomposite(bool full, const char* reason);
    // A layer's look changed (a setting, its colour, opacity or blend) without its
    // content being repainted: marks the channels it draws into changed and files a
    // partial request. A partial composite redraws only channels whose content version
    // moved, so a plain recomposite(false) after such an edit drew nothing until some
    // other change came. A layer inside a mask stack, or no layer, marks every channel.
    void layerChanged(const Layer* layer, const char* reason);
    static void removeFromRecompositePile(const LayerProject* project);
    static void clearRecompositePile();
    // The pile's entry of a project, or null.
    static const CompositeRequest* findRequest(const LayerProject* project);
    // Performs every entry's work and composites, then empties the pile; nothing while
    // the timeline is busy (the entries wait). `loading` marks a scene load finishing.
    static void processRecompositePile(bool loading);
    // Every texture project of the editor's scene files a request to gather its linked
    // meshes again and composite what changed (RequestMeshes | RequestPartial), so that
    // a change anywhere in the scene (a moved or edited mesh) reaches the G-buffers.
    // Called after each main undo step, before the pile is worked through.
    static void checkMeshChanges();
    // Composites now: through the live compositor at mip getLiveLOD() while the
    // selected project is edited, through the final one otherwise; the final composite
    // of live changes waits until 0.5 s and 5 composites passed without a change.
    void recompositeImmediate(bool full, bool warm, bool finalOnly, bool syncRecompute, bool interactive);
    // The next `count` partial composites are each profiled as a full one (a count of 0
    // or less profiles none); the profile is labelled getProfilerLabel.
    void profileRecomposite(int32_t count) { mProfileFramesLeft = count; }
    int32_t getProfileFramesLeft() const { return mProfileFramesLeft; }
    // "name (ID)": the owner's name and the low 16 bits of its id in hexadecimal, at
    // most 127 characters; "[untitled project]" without an owner.
    std::string getProfilerLabel() const;
    // One full composite timed by sProfiler as a frame of its own, whose result the
    // profiler then holds (earlier pending data is dropped first).
    void profileSingleFrame();
    // Times a compositor: a temporary one of the type ('GRPH' or 'QUAN'; any other
    // code builds none) gathers every channel 100 times and renders once; then this
    // project's quantum compositor, when it has one, is the current one again.
    void recompositeWithCompositor(uint32_t type);
    // Drops the compositors' caches; `deep` also moves the G-buffers to CPU memory and
    // marks the heavy data unloaded (loadUnloadedData brings it back).
    void cleanUpCaches(bool deep);
    // The shown project's panel builds its Input Maps, Project Maps and Tiles sections
    // again (the maps they show were just made); nothing for another project.
    void requestUIRefresh();
    // Tells every linked material's views that what the project feeds it changed (a
    // thumbnail-only change, which no project re-reads); `changeBits` names the slots whose
    // surface moved.
    void requestMaterialRefresh(uint32_t changeBits, const char* reason) const;
    // While set (the project is being read), requests are dropped.
    bool requestsSuspended = false;
    bool isUnloaded() const { return mUnloaded; }

    // Compositors by type code; any code but 'QUAN' gives the graph compositor.
    void setLiveCompositor(uint32_t type);
    void setFinalCompositor(uint32_t type);
    uint32_t getLiveCompositorType() const { return mLiveCompositor ? mLiveCompositor->getType() : 0; }
    uint32_t getFinalCompositorType() const { return mFinalCompositor ? mFinalCompositor->getType() : 0; }
    Compositor* getLiveCompositor() const { return mLiveCompositor.get(); }
    Compositor* getFinalCompositor() const { return mFinalCompositor.get(); }
    // Composites that changed something, and composites of any project so far.
    uint32_t getCompositeCount() const { return mCompositeCount; }
    static uint32_t sFrame;

    // What the layers of a channel hold, changed whenever they change; the compositors
    // compare it with what they rendered. Stands in for the layer tree's hashes.
    uint64_t getContentVersion(int32_t channel) const { return inRange(channel) ? mContentVersion[channel] : 0; }
    void contentChanged(ChannelBitmask channels);

    // The object ids of the sub-meshes the project paints; stored with the linked
    // material names.
    std::vector<uint64_t> meshObjectIds;
    // After the whole scene is read: the stored material names take the scene's
    // materials of those names and the stored mesh ids the scene's sub-meshes. Names and
    // ids the scene no longer holds are dropped with one warning. Nothing without a scene
    // or when no links were read since.
    void resolveStoredLinks();
    // Listed above or among the linked meshes' sub-meshes.
    bool hasMesh(uint64_t objectId) const;

    // The materials linked to the project, in link order. Not owned: a material being
    // destroyed takes itself out of every project's list, so each one listed is alive.
    std::vector<const Material*> linkedMaterials;
    const std::vector<const Material*>& getLinkedMaterials() const { return linkedMaterials; }
    // The project's tile of a material: (0, 0) in single-set mode and for the preview
    // link material; in "Multiple Texture Sets" the tile of the descriptor naming it;
    // otherwise (null, no descriptor, UDIM mode) UDIMTile::npos.
    UDIMTile getTileForMaterial(const Material* material) const;
    // "Multiple Texture Sets": the canvas cell where the set a material paints is shown
    // (its painting tile's UI tile). False in the other modes and when no set is found.
    bool getSetCellForMaterial(const Material* material, UDIMTile& cell) const;

    // Rebuilds the painting tiles from the options: one per descriptor in UDIM and
    // "Multiple Texture Sets" mode, at the size shifted by the viewport level of
    // detail; one tile (0, 0) of the project size when that gives none. Descriptors no
    // 256-entry tile table can address are left out with one warning.
    void buildPaintingTiles();
    // The meshes the project paints on, their tiles, hashes and G-buffers.
    LinkedMeshes linkedMeshes;
    // Where the linked meshes' islands meet, per tile: empty until updated, emptied when
    // the project is deselected.
    UVSeamsMap uvSeamsMap;
    void clearUVSeamsMap() { uvSeamsMap.refresh(nullptr); }
    void updateUVSeamsMap() { uvSeamsMap.refresh(this); }
    // The shared connectivity record of a mesh, one per mesh token, made on first
    // request (marked as the project's); null for a null mesh. Records of meshes
    // edited since (token changed) are dropped on the next request.
    SmartReference<MeshConnectivityData> getMeshConnectivityData(const SmartReference<Mesh>& mesh);
    std::map<uint64_t, SmartReference<MeshConnectivityData>> meshConnectivity;
    // The tile descriptors follow the tile mode: none in single-set mode (no change
    // reported); in "Multiple Texture Sets" one per linked material name, kept or made
    // after the highest tile; in UDIM mode one per tile the linked meshes' UVs occupy.
    // Tiles the 256-entry tables cannot address are left out with one warning. True
    // when descriptors were added or removed.
    bool syncTileLayout();
    // Gathers the linked meshes; a changed tile layout or placement hash rebuilds the
    // project buffers and relinks the materials, `force` rebuilds them anyway.
    void gatherLinkedMeshes(uint32_t use, bool force);
    void validateLinkedMeshes() { gatherLinkedMeshes(kUseFinal, false); }
    void updateLinkedMeshesHash() { linkedMeshes.updateMeshesHash(*this); }
    // Whether the project paints on the sub-mesh.
    bool hasLinkedMesh(const SubMeshSceneObject* subMesh) const { return linkedMeshes.hasMesh(subMesh); }
    // A linked material was renamed: its tile descriptor and its stored name follow,
    // so the tile layout keeps its tile.
    void linkedMaterialRename(const Material* material, const std::string& oldName);
    // Assigns the channel textures to the material again (`force`: over textures the
    // user set by hand too).
    void relinkMaterial(const Material* material, bool force);
    void relinkMaterials(bool force);
    // Links a material by name: nothing for none or a name already linked. The linked
    // meshes are gathered again; with kLinkInputs the material's own textures fill the
    // input maps the project lacks first; with kLinkFresh the project's textures replace
    // those it put there before and the channels' subroutines are set up, otherwise the
    // textures are only assigned where the user put none. True when it linked.
    enum LinkFlags : int32_t { kLinkFresh = 1, kLinkInputs = 2 };
    bool linkMaterial(const Material* material, int32_t flags);
    // Unlinks every link of the material's name; with `clear` the project's textures
    // leave its fields (the user's stay). The linked meshes are gathered again, so the
    // material's meshes are no longer painted. True when something was unlinked.
    bool unlinkMaterial(const Material* material, bool clear);
    // Drops the links whose material the scene no longer holds.
    void cleanLinkedMaterials();
    bool hasLinkedMaterial(const std::string& materialName) const;
    bool hasLinkedMaterial(const Material* material) const;
    // Reads the material's user textures into the input maps that hold nothing for its
    // tile, with the option changes they imply (a Gloss map makes the project's
    // roughness channel Gloss, and so on).
    void linkInputs(const Material* material);
    // The painting tiles from the options, then (unless the linked meshes are in their
    // full-size scope) the G-buffers. The channel textures are still made by whoever
    // makes the project.
    void rebuildProjectBuffers(uint32_t use, uint32_t gbufferFlags);
    // Makes, remakes or releases the channel texture sets so that every channel of the
    // project has one texture per painting tile in its format for the use; answers the
    // channels whose textures changed, for which it requests a full composite that
    // relinks the materials. Nothing without a device.
    ChannelBitmask rebuildChannelSets(uint32_t use);
    // True for a project read from a file whose buffers were not built since (its
    // meshes not gathered yet) while a channel has no texture set, or one whose texture
    // count is not the painting tiles'.
    bool channelSetsMissing() const;
    // Regenerates the tile G-buffers that need it: bit 0 of a tile's word regenerates,
    // bit 1 (a tile without meshes) clears. A grid the 256-entry tables cannot address
    // gets no bindless table, with one warning.
    void processGBuffers(uint32_t requestWord);
    // The average colour of every channel (0 to 23, present or not) on every painting
    // tile: made again with the channel's default colour when the tile layout changed
    // or a channel has none.
    void initializeAverageBuffers();
    // Null for a channel outside 0 to 23 or a tile without one.
    Averager::AverageBuffer* getAverageBuffer(int32_t channel, const UDIMTile& tile);
    // Writes the channel's average on the tile: Normal, Displacement, Bump and
    // Anisotropic Direction always take their default colour; otherwise the mean of the
    // texture when one is given (over the texels where `coverage`, of the texture's size,
    // is positive), else the constant colour. Nothing for a tile without an average buffer.
    void computeAverageColor(int32_t channel, const UDIMTile& tile, TextureResource* texture, const vec4& constant,
                             TextureResource* coverage = nullptr);
    // Brings the heavy data back: the G-buffers inflate, the input maps load and, in the
    // editor's scene, every other project drops its own.
    void loadUnloadedData();
    // Largest v + 1 and largest u + 1 over the painting tiles; 0 and 0 without tiles.
    uint32_t getTileRows() const { return mTileRows; }
    uint32_t getTileColumns() const { return mTileColumns; }

    // ---- Channel list ----

    // Adds a channel the project lacks (0 to 23) and links it into every linked
    // material; nothing when present.
    void addChannel(int32_t channel);
    // Removes a present channel: it is unlinked from every linked material, its
    // textures go, the project recomposites whole, and when it was active the first
    // remaining channel becomes active.
    void removeChannel(int32_t channel);
    // A linker for this project's channels and workflow.
    MaterialLinker makeMaterialLinker() const;
    // Whether the owner belongs to the editor's scene (links then fire events).
    bool inEditorScene() const;
    // A project outside the editor's scene (a preview's, or one without an owner).
    bool isPreviewProject() const { return !inEditorScene(); }
    // Whether the owner object is locked; false without an owner.
    bool isLocked() const;
    void clearChannelList();
    // Makes the channel textures of the current channel set.
    void finalizeChannelList();
    // The owner's name, for messages; empty until an owner names the project.
    std::string name;
    // Whether a panel showing the project must refresh; reading clears it.
    bool checkAndClearDirtyUI()
    {
        const bool dirty = mUIDirty;
        mUIDirty = false;
        return dirty;
    }
    void setUIDirty() { mUIDirty = true; }

    // The tiles the project paints, in layout order.
    std::vector<PaintingTile> paintingTiles;
    const std::vector<PaintingTile>& getPaintingTiles() const { return paintingTiles; }
    // The volume data of the geometry on a tile, held for the linked meshes; null when
    // they have none for it.
    std::map<UDIMTile, SmartReference<TileVolumetricData>> volumetricData;
    TileVolumetricData* getVolumetricData(const UDIMTile& tile) const
    {
        const auto found = volumetricData.find(tile);
        return found != volumetricData.end() ? found->second.get() : nullptr;
    }

    // The project's channels (bit c set when channel c exists).
    ChannelBitmask channels;
    // The channel the painting tools work on (1 to 23), -1 for none.
    int32_t activeChannel = 2;  // Albedo

    // ---- Layer tree, selection and active channel ----

    // The root of the layer tree; it knows the project and is never selected or removed.
    Layer* getRootLayer() const { return mRoot.get(); }
    // Appends the layer unless it is selected already; returns whether it was added.
    bool select(Layer* layer);
    // Removes every occurrence of the layer; true.
    bool deselect(Layer* layer);
    void clearSelection();
    // The layer later in the tree's walk first.
    void sortSelection();
    // In the order the layers were selected.
    const std::vector<SmartReference<Layer>>& getSelectedLayers() const { return mSelection; }
    // The first selected layer, or the carve group's hidden parent when the selected
    // layer is a carve group whose regular mask is under edit; null without a selection.
    Layer* getActiveLayer() const;
    // The active layer's mask effect while its mask is under edit, else its content.
    LayerEffect* getActiveEffect() const;
    // The mask channel (0) for a layer inside a mask stack, else the active channel.
    int32_t getActiveChannel() const;
    // Also 0 while the active layer's own mask is under edit (carve groups excepted).
    int32_t getActiveChannelOrMask() const;
    // The blend mode of the active layer for getActiveChannelOrMask; 17 without one.
    uint32_t getActiveBlendMode() const;
    // Sets the active layer's blend mode for getActiveChannel.
    void setActiveBlendMode(uint32_t mode);
    // A channel other than 0 that differs becomes active and the root's thumbnail of it
    // is rendered; the UI is marked dirty in every case.
    void setActiveChannel(int32_t channel);
    // The selection textures per tile; a tile may hold none.
    std::map<UDIMTile, SmartReference<TextureResource>> pixelSelections;
    bool hasPixelSelection() const;
    TextureResource* getPixelSelection(const UDIMTile& tile) const;
    // Stores the tile's selection texture (null clears it; the tile stays listed). The
    // texture is kept as given and takes the tile's UDIM number.
    void setPixelSelection(const UDIMTile& tile, const SmartReference<TextureResource>& texture);
    // The selections of the tiles the project paints, each numbered as its painting
    // tile is drawn on the canvas.
    SmartReference<TextureResourceSet> getPixelSelectionSet() const;
    // Set whenever a selection is stored; the writer then refreshes the stored
    // (sparse) form of every selection from its texture.
    mutable bool pixelSelectionChanged = true;
    // The stored form of the tile's selection (its non-empty 128-pixel chunks); null
    // for a tile without an entry.
    const SparseImage* getSparsePixelSelection(const UDIMTile& tile) const;
    // "pxSelect" with the UDIM numbers of the selections that hold something, then
    // one "Spimage" block each; reading rebuilds their textures (at most kMaxTiles).
    void writePixelSelection(Serializer& serializer) const;
    void readPixelSelection(Serializer& serializer);
    // The sync point whose maps the layer reads: the last visible sync-point layer met
    // before it in the tree's walk that shares its parent (or its mask root's parent),
    // passing over isolated ones that do not; null when none.
    LayerEffect* getSyncPointForLayer(const Layer* layer) const;
    // Whether a visible sync-point layer sits directly under the root.
    bool hasActiveSyncPoint() const;
    // Logs a selected layer outside the tree (false at once), then ids that layers and
    // effects share and mask layers acting on other channels than the mask; with `fix`
    // repairs the latter two. True when the tree is sound.
    bool checkIntegrity(bool fix);

    // What selection changes and new layers ask of the painting tools: the tool palette
    // is rebuilt; a tool is switched to. Filled at start-up by the viewport tools.
    static std::function<void()> paletteRebuildRequested;
    static std::function<void(uint32_t tool)> toolRequested;
    // Told before a layer leaves the tree through the layer window or a menu (a stroke
    // into it must end first).
    static std::function<void(const Layer& layer)> layerRemoving;
    // Lays the project's pixel selection into a paint mask just added (`mask` holds its
    // paint effect) at the grey level `value`, filled by the paint engine's library.
    static std::function<void(LayerProject& project, Layer& mask, float value)> selectionIntoMask;
    // What the paint engine lends the composites of a stroke, filled at start-up by the
    // engine: where the running stroke has laid paint, per tile (null while no stroke
    // runs), so a live composite redraws only there; and a refresh of what the active
    // clone or smudge tool samples, after each settled final composite changed the
    // layers it reads.
    static std::function<SmartReference<TextureResourceSet>()> strokeMask;
    static std::function<void()> transferToolRefresh;
    // Whether the paint engine's stroke is running: the final composite waits for it to
    // end (and for the quiet time after), even while the pen rests and nothing changes.
    static std::function<bool()> strokeRunning;
    // Told as a project is destroyed, before any of it goes (the paint engine lets go of
    // what it holds of the project); filled by the engine.
    static std::function<void(const LayerProject& project)> projectDeleting;

    // ---- Stored form ----

    // The scene object that owns the project, or null.
    SceneObject* owner = nullptr;
    // The names of the linked materials as last stored: what a read project links to
    // until its materials are linked again.
    std::vector<std::string> linkedMaterialNames;
    // The input-map slots of a project, one per InputMapID. A slot keeps the descriptor
    // a file gives it until its textures load, so that writing the project again loses
    // nothing. Made enabled, with AO, Curvature, Normal, Normal Object and Material ID
    // shown.
    static constexpr uint32_t kInputMapCount = 30;
    InputMap inputMaps[kInputMapCount];
    // The maps a sync point layer generated, bound while it composites; they take
    // precedence over the regular slots.
    InputMap syncMaps[kInputMapCount];
    // Per id and tile: what the colour-selection effects found in the ID maps, and the
    // hash of the map each list was made from.
    std::map<UDIMTile, InputMap::InputMapColors> inputMapColors[kInputMapCount];
    std::map<UDIMTile, uint64_t> inputMapHashes[kInputMapCount];
    // Bit id: the ID map's colour lists were asked for (wantInputMapColors).
    uint64_t mInputMapColorsWanted = 0;
    // Per id and tile: the intermediate textures of generated maps, owned here.
    std::map<UDIMTile, SmartReference<TextureResource>> intermediateGeneratedInputMaps[kInputMapCount];
    // The most input maps, linked material names, selected layers and selection tiles a
    // file may list; more reads none of them.
    static constexpr uint32_t kMaxStoredInputMaps = 256;
    static constexpr uint32_t kMaxStoredNames = 256;
    static constexpr uint32_t kMaxStoredSelection = 65536;
    static constexpr uint32_t kMaxStoredMeshes = 65536;
    // "LProject", "LProjOpt" with its "TileOpt" blocks, "ExPreset" with its "ExpAsset"
    // blocks, "SyncOpt", "CompoOpt",
    // "LProjMtl", then (unless copying properties) "pxSelect" and the layer tree. Undo
    // snapshots leave out the active channel and the selection, which the second extra
    // undo track carries ("LPSub").
    void write(Serializer& serializer) const;
    // Reads them back; requests are dropped from here until readFinalize. Counts beyond
    // what the stream holds or the caps above read nothing of what they count.
    void read(Serializer& serializer);
    void writeHistoryExtra(Serializer& serializer) const;
    void readHistoryExtra(Serializer& serializer);
    // ---- Input-map slots ----

    // The file's UDIM set (or the file alone) becomes the slot's map; shown and enabled.
    bool setInputMap(uint32_t id, const char* path);
    void setInputMap(uint32_t id, const SmartReference<TextureResourceSet>& set);
    // One tile's texture: null erases the tile (and clears a slot that has no set).
    void setInputMap(uint32_t id, const SmartReference<TextureResource>& texture, const UDIMTile& tile);
    // The whole map, when it has textures once loaded; else nothing changes.
    void setInputMap(uint32_t id, InputMap& map);
    // Back to a default map; the slot keeps its id and project, which readers ask it.
    void clearInputMap(uint32_t id);
    void setInputMapEnabled(uint32_t id, bool enabled);
    // The slot to read (null for ids beyond the slots): the bound sync map when asked
    // and present, else the regular slot. The left-handed flag follows the tangent
    // handedness option for the Normal slot.
    InputMap* getInputMap(uint32_t id, bool preferSync);
    // The texture of slot `id` when the slot is enabled, loaded just in time; null for a
    // slot that is disabled, out of range or holds no texture.
    TextureResource* getEnabledInputMapPtrPlease(uint32_t id);
    // Scale and bias of the map's values in the layer shaders: only Curvature has any.
    vec4 getInputMapParams(uint32_t id);
    // Reads the files of every slot that changed on disk; true when any did.
    bool autoReloadInputMaps();
    // Starts every slot's load; `now` finishes the loads of the slots read from files
    // and, in the editor's scene, asks for a composite when a map was new.
    void loadInputMaps(bool now);
    // Whether the tile's maps are padded across UV seams: with switch 11 on and a tile
    // whose G-buffer carries seam data at its first level.
    bool needsPadding(const UDIMTile& tile) const;
    // The colour lists of the ID maps (Material ID, Object ID, UV Island, Group ID) that
    // something asked for (wantInputMapColors): for each painting tile whose map hash
    // differs from the one in inputMapHashes, the hash is stored, the tile's list made
    // present, the slot loaded just in time and, where it has a load result for the
    // tile, the map analysed into inputMapColors. Logs "LayerProject
    // computeColorsFromInputMap id %i %i tiles". Run before every composite. The hash
    // and the analysis are the colour selection's (a library above), which installs
    // them; unset, nothing is done. Only asked-for maps are looked at, so a project
    // that reads no ID map pays nothing at its first composite. The flag is unused.
    void computeColorsFromInputMap(bool force);
    // Asks for the ID map's colour lists from now on (ids outside the four ID maps are
    // ignored); the colour selection asks for its source map when it draws.
    void wantInputMapColors(uint32_t id);
    bool inputMapColorsWanted(uint32_t id) const;
    struct InputMapPaletteHooks {
        std::function<uint64_t(const LayerProject& project, uint32_t id, const UDIMTile& tile)> hash;
        std::function<bool(LayerProject& project, uint32_t id, const UDIMTile& tile)> analyse;
    };
    static InputMapPaletteHooks inputMapPalettes;
    void bindSyncMap(uint32_t id, const SmartReference<TextureResourceSet>& set);
    void unbindSyncMap(uint32_t id);
    // The sync point that feeds the layer (getSyncPointForLayer), when there is one,
    // binds its maps; unbindAllSyncMaps ends that.
    void bindSyncMapsForLayer(const Layer* layer);
    void unbindAllSyncMaps();
    // Takes ownership of the textures, dropping those stored before.
    void setIntermediateGeneratedInputMap(uint32_t id, std::map<UDIMTile, SmartReference<TextureResource>> maps);
    const std::map<UDIMTile, SmartReference<TextureResource>>* getIntermediateGeneratedInputMap(uint32_t id) const;

    // "NumInpts", "Inputs", "MapAble" and "MapShown" of the project block into the
    // slots; `properties` (a paste) reads no texts and no enabled flags.
    void readInputMapSlots(const ReadBlock& block, bool properties);
    // A map a caller gave without a file (`InputMap::supplied`) has no file for
    // "Inputs" to name: scene files keep its pixels in the project block ("SupMaps"
    // lists the slots, "SupMpNN" holds each one's tiles as QIMG images), and reading
    // makes them the slot's map again.
    void writeSuppliedInputMaps(WriteBlock& block) const;
    void readSuppliedInputMaps(const ReadBlock& block);
    // The stored form of each such map with the set's number and hash it was made for:
    // a set given once is read back from the device once, not at every save.
    mutable std::map<uint32_t, std::pair<uint64_t, std::vector<uint8_t>>> mSuppliedPixels;
    // After the project's contents were set up: requests are taken again and the input
    // maps load from their files.
    void readFinalize();
    void sceneReadFinalize(uint16_t hint);
    // Takes the other project's options, channel set, listed input maps, compositors,
    // sync point options, linked material names and export preset (a property paste;
    // the export folder, base name and naming flags stay, and so do the input maps'
    // contents).
    void copyProperties(const LayerProject& other);

    // ---- Undo handover ----

    // Before an undo or redo step replaces the project: leaves its channel textures with
    // their formats, its linked meshes (sharing the G-buffers), average buffers and
    // input-map sets in the stasis store, keyed by the owner's id, for the project read
    // from the snapshot (readFinalize takes them). The project gives up its average
    // buffers and load results. Nothing is stored while the store is off.
    void stasisGather();
    // The keys of the records (FNV-1 folds of the owner's id): the project payload,
    // one channel tile texture (tile index u + 10 v), one channel's format and the
    // linked meshes. The last two need an owner (0 without).
    uint64_t getStasisTag() const;
    uint64_t getStasisTagForChannel(int32_t channel, uint32_t tileIndex) const;
    uint64_t getStasisTagForFormat(int32_t channel) const;
    uint64_t getStasisTagForLinkedMeshes() const;
    // What a composite of the channel on the tile depends on: the layers and options.
    uint64_t getCompositeContentHash(int32_t channel, const UDIMTile& tile) const;

    // ---- Layer tree editing ----

    // The mask a user adds to a layer: a paint layer, a colour only or a fill layer, on
    // a white or a black base.
    enum MaskDefault : uint32_t {
        kMaskPaintWhite = 0,
        kMaskPaintBlack = 1,
        kMaskColorWhite = 2,
        kMaskColorBlack = 3,
        kMaskFillWhite = 4,
        kMaskFillBlack = 5,
    };
    struct RasterizeOptions {
        bool includeChildren = false;
        bool includeMask = false;
        bool maskOnly = false;
    };

    // Building blocks; they name no undo step.
    // A layer around a new effect of the kind; null for a kind the effects cannot make.
    SmartReference<Layer> createLayer(uint32_t type);
    // A group: every blend mode Pass-Thru.
    SmartReference<Layer> createGroup();
    // A copy placed right after the layer in the same list, uniquely named; null for
    // the root.
    SmartReference<Layer> duplicateLayer(Layer* layer);
    // A new layer of the kind (a group for 0) as the last colour or mask child of the
    // reference layer, then the only selected layer. Null when nothing was added.
    Layer* addChild(Layer* reference, uint32_t type, bool asMask);
    // A new group after the last listed layer; with `moveInto` the listed layers move
    // into it in their order in the tree (the group then follows the last of them).
    Layer* addGroup(const std::vector<Layer*>& layers, bool moveInto);
    // Wraps one layer (a carve group) in a new group, "HiddenCarveParentGroup", that
    // stands for it where a regular mask goes; the layer's carve flag is set.
    Layer* wrapInCarveParent(Layer* layer);
    // The group's children take its place; the group goes.
    void ungroup(Layer* group);
    // Renders the layer (or, as a mask, its parent's mask) through the final
    // compositor and makes it a paint layer; null when nothing changed.
    Layer* rasterizeToPaintLayer(Layer* layer, const RasterizeOptions& options);

    // What the layer window, the menus and scripting call; each names its undo step.
    Layer* guiAddChild(uint32_t type, bool asMask);
    // Places a made layer next to the active one (at the top without one) and selects it.
    void guiInsertLayer(const SmartReference<Layer>& layer);
    Layer* guiAddContentLayer(uint32_t type);
    // A decal layer laid from the brush preset at `path`; a preset it cannot read leaves
    // the layer with the decal's defaults and says so in the log.
    Layer* guiAddDecalLayer(const std::string& path);
    // A fill layer of the material, named after it; null for no material and for a
    // material linked to this project (a project cannot fill with its own material).
    Layer* guiAddFillLayer(Material* material);
    // Null for kinds without content (colour masks) and without an active layer.
    Layer* guiAddMaskChild(MaskDefault kind);
    Layer* guiAddGroup(bool moveInto, bool carve);
    // A smart material file as new layers next to the active one; null when nothing was
    // read. Undo step "Add Smart Material: <name>".
    SmartReference<Layer> guiAddSmartMaterial(const std::string& path);
    // A smart mask file as the mask of `target` (the root counts as none; without a
    // target the read layer is inserted); null when nothing was read. Undo step "Add
    // Smart Mask: <displayName>".
    SmartReference<Layer> guiAddSmartMask(const std::string& path, Layer* target, const char* displayName);
    Layer* guiAddCarveGroup(bool moveInto);
    // A group becomes a carve group and back.
    void guiConvertGroup(Layer* layer);
    void guiUngroup() { ungroup(getActiveLayer()); }
    // Deletes the layer, or only its mask while the mask is under edit.
    void guiRemoveLayer(Layer* layer);
    void guiDeleteMaskStack();
    void guiDuplicateSelection();
    void guiDeleteSelection();

    // ---- Options ----

    ProjectOptions options;
    CompositeOptions compositeOptions;
    // What an export writes; a new project's folder is the user's output folder.
    PaintExport::Settings exportSettings;
    PaintExport::Settings& getExportSettings() { return exportSettings; }
    const PaintExport::Settings& getExportSettings() const { return exportSettings; }
    // The folder exports write to, held with a trailing '/' unless empty.
    const std::string& getExportPath() const { return exportSettings.expPath; }
    void setExportPath(const std::string& path) { exportSettings.setPath(path); }
    SyncPointOptions syncPointOptions;
    // Takes new options: a new viewport undersample or a new size or tile layout
    // request a recomposite; a new size scales the UV padding with the side length
    // and the painting tiles are rebuilt. Undersample factors of 0 are taken as 1. On a
    // new size, tile layout or channel format the paint layers adapt their surfaces,
    // unless keepRasterizedSurfaces is set.
    void setProjectOptions(const ProjectOptions& newOptions);
    // While set, option changes leave the paint layers' surfaces as they are: a run that
    // swaps the options for a while (an export at another size) never resamples paint.
    bool keepRasterizedSurfaces = false;
    // Stores n, at least 1.
    void setLiveUndersample(uint32_t n);
    void setViewportUndersample(uint32_t n);
    // Stores the UV padding and pads every tile's G-buffers that far again; with
    // `unloadSkirts` their skirt distance fields are freed afterwards (loaded again by
    // the next refresh that needs them).
    void setUVPaddingLimit(uint32_t pixels, bool unloadSkirts);
    // An id of 0 receives a fresh one; a larger id raises the ids handed out after it.
    static void generateOrRegisterLayerID(uint64_t& id);

    uint64_t getOptionsHash(uint32_t channel) const { return options.getHash(channel); }

    // ---- Stroke previews ----

    // The stroke previewer the vector layer panel and a tube brush's panel share: made on
    // first use (kSplinePreviewWidth x kSplinePreviewHeight, the project's channels) and
    // kept for the project's life. Null while the project's owner is outside the
    // editor's scene, and without a factory.
    StrokePreviewer* getSplinePreviewer();
    static constexpr uint32_t kSplinePreviewWidth = 512, kSplinePreviewHeight = 256;
    // Makes the previewer; installed by the spline tools (above this library).
    static Function<SmartReference<StrokePreviewer>(uint32_t width, uint32_t height, ChannelBitmask channels)>
        splinePreviewerFactory;

    // ---- Diagnostics ----

    // Logs the device's buffer, texture, image and target figures with their change
    // since the previous call; `clearCaches` first drops the selected project's
    // compositor caches.
    static void printVRAM(bool clearCaches);
    // The project's GPU memory: its layers, input maps, channel textures (under "Output
    // Buffers"), both compositors' data, the linked meshes' G-buffers, the paint
    // engine's buffers while the project is selected and the owner's sparse meshes; the
    // peak is the larger of the total and the recorded peak, which then follows it.
    ProjectVRAMDetails getMemoryDetails();
    uint64_t peakVRAM = 0;
    // The paint engine's share of the report, installed by the paint engine (a library
    // above this one); unset, painting holds no device memory.
    static std::function<void(ProjectVRAMDetails& details)> painterVRAMDetails;
    // The rows printVRAM logs for these figures (and the pooled paint buffers);
    // updates the figures kept for the next call's changes.
    static std::string formatVRAMRows(uint32_t buffers, uint64_t bufferBytes, uint32_t textures,
                                      uint64_t textureBytes, uint32_t targets, uint64_t targetBytes,
                                      uint32_t poolBuffers, uint64_t poolBytes);

    // Logs what the sparse meshes save: per layer that reads the geometry and per tile
    // its coverage touches, the triangles drawn with and without them, build times and
    // memory. Builds the owner's sparse buffers anew (needs the device).
    void generateSparseMeshes();
    // A layer's mask coverage of a tile, installed by whoever keeps the layers' mask
    // caches; unset: every layer covers its whole tile.
    static std::function<SparseMesh::Mask(const Layer& layer, const UDIMTile& tile)> effectiveMaskCoverage;

    // ---- Channel formats ----

    // The format a channel of that final format has for a use. The switches of `perf`
    // decide whether compositing widens 8-bit formats to 16 bits.
    static ChannelFormat _FFToCF(uint32_t finalFormat, uint32_t use);
    static uint32_t getDefaultFinalFormat(int32_t channel);
    static ChannelFormat getDefaultFinalChannelFormat(int32_t channel);
    static ChannelFormat getDefaultCompoChannelFormat(int32_t channel);
    // The channel's format for the use; the Normal channel carries flipY when the
    // options' tangent handedness is 1. Outside 0 to 23: the default format.
    ChannelFormat getChannelFormat(int32_t channel, uint32_t use) const;
    ChannelFormat getFinalChannelFormat(int32_t channel) const { return getChannelFormat(channel, kUseFinal); }
    ChannelFormat getCompoChannelFormat(int32_t channel) const { return getChannelFormat(channel, kUseCompositing); }
    ChannelFormat getPaintChannelFormat(int32_t channel) const { return getChannelFormat(channel, kUsePaint); }
    // The project size (divided by usampP unless painting) in the channel's format.
    BufferDesc getChannelBufferDesc(int32_t channel, uint32_t use) const;
    // As above, sized like the project's painting tile on `tile` when it has one.
    rux::TextureDesc getChannelTextureDesc(int32_t channel, const UDIMTile& tile, uint32_t use) const;
    static BufferDesc getDefaultChannelDesc(int32_t channel);
    static rux::TextureDesc getDefaultTextureDesc(int32_t channel);
    // The colour a channel starts from; a channel without colour gives (x, 1, 1, 1)
    // unless keepComponents.
    static vec4 getDefaultChannelColor(int32_t channel, bool keepComponents);
    bool channelIsGrayscale(int32_t channel) const;
    // With a null project: whether the channel has no colour at all.
    static bool channelIsGrayscale(const LayerProject* project, int32_t channel);
    static BufferDesc getDefaultThumbnailDesc();
    // The thumbnail description; two components for masks.
    BufferDesc getThumbnailBufferDesc(bool forMask) const;
    BufferDesc thumbnailDesc = getDefaultThumbnailDesc();
    // The final compositor draws the whole tree's layer thumbnails: of the active
    // channel when `force` or the mask holds it, of the Mask channel when `force` or
    // the mask holds channel 0.
    void renderLayerThumbnails(ChannelBitmask channels, bool force);
    // The channel thumbnails: one of the thumbnail description for every channel of the
    // project (the Normal channel's of its tangent handedness), those of other channels
    // released, then all drawn.
    void rebuildChannelThumbnails();
    // Draws each given channel's texture of tile 1001 into its thumbnail (not the Mask
    // channel's), only for the selected project; another project only drops its
    // thumbnail deadline.
    void renderChannelThumbnails(ChannelBitmask channels);
    // The channel's thumbnail, null when the project lacks the channel or has no device.
    TextureResource* getChannelThumbnail(int32_t channel) const
    {
        return inRange(channel) ? mChannelThumbnails[channel].get() : nullptr;
    }
    // Every texture of the given channels that has a mip chain has it made again from
    // its first level (composites write only that level).
    void generateChannelMipmaps(ChannelBitmask channels);
    // The layer thumbnails out of date since the last call: the active channel's bit
    // when the tree's content on any tile changed, bit 0 when its masks did.
    ChannelBitmask gatherLayerThumbnails();
    // The composited textures of a channel (null when none), and a hash that changes
    // whenever they do (what display keys are made of).
    TextureResourceSet* getChannelSet(int32_t channel) const;
    void setChannelSet(int32_t channel, const SmartReference<TextureResourceSet>& set);
    uint64_t getRootHash(int32_t channel) const;
    // What the composite of a channel on a tile depends on: the layer tree's hash (the
    // mask hierarchy's for the Mask channel) continued with the options hash of the
    // channel.
    uint64_t getRootHash(const Layer::HashOptions& hashOptions) const;

private:
    void setCompositor(SmartReference<Compositor>& compositor, uint32_t type);
    // The parts of readFinalize that take back what stasisGather left (null payload:
    // nothing was left, or the store is off).
    SmartReference<LPStasisPayload> takeStasisPayload();
    void takeStasisLinkedMeshes(bool payloadFound);
    void takeStasisChannelTextures(const LPStasisPayload* payload);
    void takeStasisInputMaps(LPStasisPayload* payload);
    // Every live project is listed, so that a material going away leaves the links of
    // each (a scene may release its materials before or after its projects).
    void joinMaterialLinkRegistry();
    // At destruction: the project's textures leave every material still linked (they
    // would keep the channel textures alive and shown), with no events, since the
    // editor may be tearing down too; then the project leaves the list.
    void releaseMaterialLinks();

    SmartReference<Layer> mRoot;
    std::vector<SmartReference<Layer>> mSelection;

    SmartReference<Compositor> mLiveCompositor;
    SmartReference<Compositor> mFinalCompositor;
    uint64_t mSettleDeadline = 0;
    // Layer thumbnails are drawn at most every half second (except in full
    // recomposites), from what the tree hashed to when they were last gathered.
    uint64_t mThumbnailDeadline = 0;
    ChannelBitmask mPendingLayerThumbnails;
    // Every channel until the first drawing.
    ChannelBitmask mPendingChannelThumbnails{0xFFFFFFu};
    uint64_t mLayerThumbnailHash = Hash::Basis;
    uint64_t mMaskThumbnailHash = Hash::Basis;
    int32_t mSettleCountdown = 0;
    ChannelBitmask mPendingChannels;
    std::set<UDIMTile> mDirtyTiles;
    uint32_t mCompositeCount = 0;
    int32_t mProfileFramesLeft = 0;
    bool mUnloaded = true;
    // Set by a file load (nothing handed over), cleared when the buffers are rebuilt.
    bool mBuffersAwaitRebuild = false;
    // Links were read and wait for the scene to name their materials and meshes.
    bool mStoredLinksPending = false;
    uint64_t mContentVersion[kChannelCount] = {};
    uint32_t mTileRows = 0;
    uint32_t mTileColumns = 0;
    bool mUIDirty = false;
    static bool inRange(int32_t channel) { return channel >= 0 && channel < kChannelCount; }
    SmartReference<TextureResourceSet> mChannelSets[kChannelCount];
    SmartReference<TextureResource> mChannelThumbnails[kChannelCount];
    uint64_t mRootHash[kChannelCount] = {};
    std::map<UDIMTile, Averager::AverageBuffer> mAverages[kChannelCount];
    // The stored form of each pixel selection, refreshed by the writer.
    mutable std::map<UDIMTile, SparseImage> mSparseSelections;
    uint64_t mAverageLayoutHash = 0;
    SmartReference<StrokePreviewer> mSplinePreviewer;
};

// The UDIM number of a tile (1001 for u 0, v 0; ten tiles a row).
uint32_t udimNumber(const UDIMTile& tile);

// Where a project tile is drawn on the canvas: in "Multiple Texture Sets" the cell of
// its layout index in a square grid of side ceil(sqrt(materialCount)); in the other
// modes the tile itself. False (out untouched) for a negative index or, with several
// sets, no materials.
bool UDIMTileToRenderUDIMTile(int32_t tileIndex, const UDIMTile& tile, int32_t materialCount, int32_t tileMode,
                              UDIMTile& out);

}  // namespace qorv
