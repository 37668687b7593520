#pragma once
// The maps a sync-point layer captures from the composited Normal and Bump channels
// beneath it: a synced Normal map and the Curvature, Height and AO maps surface
// reconstruction derives from it, one texture per project tile, for the layers above
// to read in place of the project's baked input maps of the same ids.
//
// Each map carries the hash of what it was last computed from; the current hash covers
// the tiles, the project's Bump and Normal input maps, the linked meshes, the isolation
// switch, every layer beneath (through groups in Pass-Thru for Normal or Bump unless
// isolated, ending at a lower sync point that is not isolated) and the project's sync
// options. Across undo steps the final maps and their hashes travel through the stasis
// store; the intermediate results do not, so they are recomputed.
//
// Stored as the layer's "SncPnt" block: "NumInpts" (30), "enabled" (30 bools), "isolate".
//
// Main thread only.

#include "image/texture/TextureResourceSet.h"
#include "texproject/InputMap.h"
#include "texproject/LayerEffect.h"
#include "texproject/PaintingTile.h"
#include "texproject/compositor/GraphEffect.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <array>
#include <cstdint>
#include <map>

namespace rux {
class Texture;
}

namespace qorv {

class Layer;
class LayerProject;
struct SyncNormalPayload;
struct SyncReconstructPayload;

// What a sync point leaves in the stasis store for the undo step: its final maps and
// their hashes.
struct SyncPointCachePayload {
    std::array<SmartReference<TextureResourceSet>, 30> syncMaps;
    std::array<uint64_t, 30> hashes{};
    std::array<uint64_t, 30> intermediateHashes{};
};

class SyncPoint : public LayerEffect, public GraphSyncMapSource {
public:
    static constexpr uint32_t kMaps = 30;
    // "NumInpts" values above this leave the stored flags unread.
    static constexpr uint32_t kMaxStoredInputs = 256;
    // Textures a sync point made carry this creation flag.
    static constexpr uint32_t kSyncTextureFlag = 0x80;

    explicit SyncPoint(Layer* owner = nullptr);

    uint32_t getType() const override;
    void setOwner(Layer* owner) override { layer = owner; }
    void write(Serializer& serializer) const override;
    // Without the block nothing changes; see the header comment for the fields.
    void read(Serializer& serializer) override;
    // A copy of the settings (a fresh id, no maps, every hash at the basis).
    SmartReference<LayerEffect> clone() const override;
    // The stored hashes of the supported maps (what layers fed by it depend on).
    uint64_t getHash(uint32_t channel, const UDIMTile& tile) const override;
    bool isIsolated() const override { return isolate; }
    // Every enabled map that has its set goes into the project's sync-map slot.
    void bindSyncMaps(LayerProject& project) const override;
    // The attachment the last setupSyncSurface writes the map through on the tile (the
    // reader checks that it belongs to its frame).
    GraphRender::Handle getSyncAttachment(uint32_t id, const UDIMTile& tile) const override;
    // Takes back the final maps and hashes gathered before an undo step; a project
    // whose sync point is then out of date asks for a full recomposite that brings sync
    // points up to date.
    void readFinalize() override;
    void stasisGather() const override;
    uint64_t getStasisToken() const;

    // The hash of the stored final hashes of the supported maps.
    uint64_t getHash() const;
    uint64_t getHash(uint32_t id) const;
    uint64_t getIntermediateHash(uint32_t id) const;
    // Every supported map's current hash equals its stored one.
    bool isUpToDate() const;
    bool isSyncMapEnabled(uint32_t id) const { return id < kMaps && enabled[id]; }
    const SmartReference<TextureResourceSet>& getSyncMap(uint32_t id) const { return syncMaps[id % kMaps]; }

    // The project input map's tile hashes (the project's own map, never a sync map)
    // folded over the project's tiles.
    static uint64_t getInputHash(const LayerProject& project, uint32_t id);

    // The map's sets hold one texture per project tile, of each tile's size; a changed
    // tile count rebuilds both sets, a resized tile gets new textures.
    void validateSyncResource(const PaintingTile& tile, uint32_t id);

    // Brings the stale supported maps that have sets up to date from the reconstruction
    // sources (the synced normals per tile); `force` recomputes them all. False when the
    // sync point has no project.
    bool reconstruct(const std::map<UDIMTile, rux::Texture*>& sources, bool force);

    LayerProject* getProject() const;

    // The Normal channel's composited tiles, each with its painting tile.
    using TileInputs = std::map<UDIMTile, std::pair<PaintingTile, GraphRender::Handle>>;
    // Records the passes that bring the maps up to date: per tile the synced Normal map
    // (the composited normals over the tile's baked normal map), then one pass deriving
    // the supported maps that are stale (all with `force`). Nothing without a project
    // or Normal inputs. The sync point must outlive the graph's execution.
    void setupSyncSurface(GraphRender& context, const TileInputs& normals, bool force);
    void renderNormal(const GraphRender* context, const SyncNormalPayload* payload) const;
    // The pass body writes the new maps and hashes back into the sync point that recorded it.
    void renderSyncPoint(const GraphRender* context, const SyncReconstructPayload* payload) const;

    Layer* layer = nullptr;
    // Per map and tile, the attachments the last setupSyncSurface declared.
    std::map<uint32_t, std::map<UDIMTile, GraphRender::Handle>> syncAttachments;
    uint64_t uid = 0;
    std::array<SmartReference<TextureResourceSet>, kMaps> syncMaps;
    std::array<SmartReference<TextureResourceSet>, kMaps> intermediateMaps;
    std::array<uint64_t, kMaps> hashes;
    std::array<uint64_t, kMaps> intermediateHashes;
    std::array<bool, kMaps> enabled{};
    bool isolate = false;

private:
    LayerShaderLibrary mNormalShaders{"data/shader/paint/layer/effectbase.vert",
                                      "data/shader/paint/layer/syncNormals.frag"};
};

// The scale and bias that decode a stored normal ((2, 2, 2, 0), (-1, -1, -1, 0); y
// negated with `flip`).
void getScaleBiasDecode(float scale[4], float bias[4], bool flip);
// The scale and bias that encode one, from (0.5, 0.5, 0.5, 0) each: x negated with `b`,
// y by -s with `a` and by s otherwise (s = -1 with `c`), z negated with `d`.
void getScaleBiasEncode(float scale[4], float bias[4], bool a, bool b, bool c, bool d);

}  // namespace qorv
