#pragma once

// The texture project's view of the geometry it paints on: the sub-meshes that use its
// linked materials, the tile each lands on, their world bounds and transforms, the
// texture-space G-buffers of its tiles and the bindless table through which shaders
// reach every tile's G-buffer at once. Hashes over the meshes, their placement and the
// tile layout tell the project when to rebuild buffers, volume data and input maps.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/AccelerationStructure.h"
#include "texproject/GBuffer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qorv {

class LayerProject;
class SubMeshSceneObject;
class TileVolumetricData;

class LinkedMeshes {
public:
    static constexpr uint64_t kHashBasis = 0xcbf29ce484222325ull;
    // The slots of the tile tables: tile (u, v) sits at v x columns + u.
    static constexpr uint32_t kTableSlots = 256;

    // The table shaders read every tile's G-buffer through, per level: the global
    // resource indices of its texture (A), skirt texture (B) and three skirt buffers
    // (C, D, E), its size at the level, and the project's tile rows and columns.
    struct BindlessGBuffer {
        struct LevelTables {
            std::array<int32_t, kTableSlots> texture{};
            std::array<int32_t, kTableSlots> skirtTexture{};
            std::array<int32_t, kTableSlots> skirtBuffer[GBuffer::kSkirtBufferCount]{};
            std::array<int32_t, 2 * kTableSlots> sizes{};
        };
        rux::GlobalBindingSet sets[GBuffer::kLevelCount];
        LevelTables levels[GBuffer::kLevelCount];
        int32_t rowsColumns[2] = {0, 0};

        // Zeroes the slot and size tables of every level (sets and rows/columns stay).
        void clear();
        // Binds the level's set and its tables ("uGBufferTextures", "uGBufferSkirtTextures",
        // "uGBufferSkirtBuffers0" to "2": 256 ints; "uGBufferSizes": 512; "uGBufferGrid":
        // rows and columns) for the bound program.
        void bind(uint32_t level);
        void unbind(uint32_t level);
    };

    LinkedMeshes();
    // Copies share the G-buffers, the volume data and the bindless table.
    LinkedMeshes(const LinkedMeshes&) = default;
    LinkedMeshes& operator=(const LinkedMeshes&) = default;

    vec4 center;
    vec4 scale;
    vec3 boundsMin;
    vec3 boundsMax;
    std::map<UDIMTile, uint64_t> previousTileHashes;
    std::map<UDIMTile, uint64_t> tileHashes;
    std::map<UDIMTile, vec4> tileCenters;
    std::map<UDIMTile, vec4> tileSizes;
    // Geometry, placement and layout of all linked meshes.
    uint64_t meshesHash = kHashBasis;
    // Identity, material names and mesh data of all linked meshes.
    uint64_t meshesLinkHash = kHashBasis;
    // One per painting tile at the viewport's resolution, and at the full project size
    // (kept only while the viewport undersamples); entries may be null.
    std::vector<SmartReference<GBuffer>> gbuffers;
    std::vector<SmartReference<GBuffer>> fullSizeGBuffers;
    bool fullSizeScope = false;
    // Not owned: the scene owns its objects, and a gather replaces the lists.
    std::vector<SubMeshSceneObject*> meshes;
    std::map<UDIMTile, std::vector<SubMeshSceneObject*>> tileMeshes;
    std::shared_ptr<BindlessGBuffer> bindless;
    std::unordered_map<uint64_t, matrix> transforms;

    // The paint engine's list of the sub-meshes a project paints, in a fixed order;
    // installed at start-up. Unset: every visible sub-mesh of the owner's scene whose
    // material is one of the project's linked materials, in scene order.
    static std::function<std::vector<SubMeshSceneObject*>(LayerProject& project)> paintableMeshes;
    static std::vector<SubMeshSceneObject*> getPaintableMeshes(LayerProject& project);

    // ---- Queries ----
    std::vector<SmartReference<GBuffer>>& getGBuffers() { return fullSizeScope ? fullSizeGBuffers : gbuffers; }
    const std::vector<SmartReference<GBuffer>>& getGBuffers() const
    {
        return fullSizeScope ? fullSizeGBuffers : gbuffers;
    }
    // The first G-buffer of the active set on the tile, or null.
    GBuffer* getGBuffer(const UDIMTile& tile) const;
    // Every G-buffer of a non-empty active set has seam data at level 0.
    bool seamlessAvailable() const;
    // The sub-mesh's world transform at time 0 as last gathered; identity when unknown.
    matrix getCachedTransform(const SubMeshSceneObject* subMesh) const;
    bool hasMesh(const SubMeshSceneObject* subMesh) const;
    uint64_t getTileHash(const UDIMTile& tile) const;
    bool hasTileMeshes(const UDIMTile& tile) const;
    // The same empty list for every tile without meshes.
    const std::vector<SubMeshSceneObject*>& getTileMeshes(const UDIMTile& tile) const;

    // ---- Gathering and upkeep ----
    // Gathers the project's paintable meshes, syncs its tile layout, places the meshes on
    // tiles, takes their bounds and transforms and updates the hashes. True when the
    // tile layout changed.
    bool gatherLinkedMeshes(LayerProject& project);
    // Takes the lists as given: bounds and transforms, no hashes.
    void setMeshes(const std::vector<SubMeshSceneObject*>& list,
                   const std::map<UDIMTile, std::vector<SubMeshSceneObject*>>& perTile);
    void updateMeshesHash(LayerProject& project);
    void updateTileMeshes(LayerProject& project);
    void updateTilesMeshesHash(LayerProject& project);
    // `hashesToo` also forgets every hash.
    void clearMeshes(bool hashesToo);
    // Merges the sub-mesh's world box (at time 0) into min and max (x, y, z).
    static void updateBounds(const SubMeshSceneObject* subMesh, vec4& min, vec4& max);
    // The sub-mesh's placement hash (a) and identity hash (b) for the project.
    static void getMeshHashes(const LayerProject& project, const SubMeshSceneObject* subMesh, uint64_t& a,
                              uint64_t& b);

    // ---- G-buffers and the bindless table ----
    void inflateGBuffers();
    void deflateGBuffers(GBuffer::State state);
    void deflateGBuffersFullProjectSize();
    void setGBuffersFullProjectSizeScope(LayerProject* project, bool on, GBuffer::State state);
    // Refreshes the tile's regular G-buffer and, unless the undersample is 1, its
    // full-size one. An index beyond a list is ignored.
    void refreshGBuffer(bool unloadSkirts, bool flag, uint32_t index, uint32_t padding, uint32_t undersample);
    static void refreshGBufferTile(std::vector<SmartReference<GBuffer>>& list, bool unloadSkirts, bool flag,
                                   uint32_t index, uint32_t padding, uint32_t undersample);
    // Erases entry `index` of the regular list and, unless the project's viewport
    // undersample is 1, of the full-size list.
    void clearGBuffer(const LayerProject* project, uint32_t index);
    // Fills the table from the active set. A tile whose slot is 256 or beyond is left
    // out (the tables cannot address it).
    void updateBindlessData();
    void bindBindlessGBuffer(uint32_t level) { bindless->bind(level); }
    void unbindBindlessGBuffer(uint32_t level) { bindless->unbind(level); }

private:
    static void gatherTransformsAndBounds(LinkedMeshes& self);
    void takeBounds(const vec4& min, const vec4& max);
};

}  // namespace qorv
