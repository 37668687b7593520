#pragma once

// The texture project: its options (size, undersampling, padding, tile layout, the
// final format of each channel) with their stored form, the channel formats derived
// from them for each use, its painting tiles, the selected project, and recomposite
// requests merged per project in one pile. The layer tree and the compositors are not
// here yet: the channel textures are set directly by whoever makes a project, and
// nothing is composited.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/BufferDesc.h"
#include "texproject/Channels.h"
#include "texproject/PaintingTile.h"
#include "texproject/SyncPointOptions.h"
#include "texproject/TileVolumetricData.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class Material;
class TextureResourceSet;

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
        float methc = 0.9f;
        float methr = 0.1f;
        int32_t tmode = kTileModeSingle;
        std::vector<PaintingTileDesc> tiles;

        // The smallest n with 2^n >= usampL (0 when none below 32).
        uint32_t getLiveLOD() const;
        // The same for usampP: the right shift of the viewport's textures.
        uint32_t getViewportLOD() const;
        // "LProjOpt" and one "TileOpt" block per tile descriptor.
        void write(Serializer& serializer) const;
        // Reads them back. Sizes outside 1..kMaxSize, undersampling above
        // kMaxUndersample and padding beyond the size's padding limit are refused
        // with a warning (the member stays); a tile count above kMaxTiles or beyond
        // what the stream can hold reads no descriptors.
        void read(Serializer& serializer, const char* projectName = nullptr);
        // Removes the descriptors whose tile no 256-entry tile table can address (no
        // tile, or rows beyond kMaxTiles cells at the layout's width), with one
        // warning naming the project; returns how many went.
        uint32_t dropUnaddressableTiles(const char* projectName);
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

    struct CompositeRequest {
        int32_t flags = 0;
        std::string text;
    };

    // The selected project, or null.
    static LayerProject* selected;

    // Adds or merges this project's entry in the pile: flags ORed, the reason replaced
    // when the new flags are larger.
    void requestComposite(const CompositeRequest& request, const char* reason);
    // Composites every requested project.
    static void processRecompositePile(bool flag);

    // The value between non-metal and metal, and the range interpolated around it.
    float metalnessThresholdCenter = 0.9f;
    float metalnessThresholdRange = 0.1f;

    // The object ids of the sub-meshes the project paints.
    std::vector<uint64_t> meshObjectIds;
    bool hasMesh(uint64_t objectId) const
    {
        return std::find(meshObjectIds.begin(), meshObjectIds.end(), objectId) != meshObjectIds.end();
    }

    // The materials linked to the project, in link order. Not owned and never reached
    // through: they only name a material's place.
    std::vector<const Material*> linkedMaterials;
    const std::vector<const Material*>& getLinkedMaterials() const { return linkedMaterials; }
    // The project's tile of a material: in "Multiple Texture Sets" each linked material
    // has its own, the n-th linked one tile 1001 + n; else (and for a material not
    // linked) tile 1001.
    UDIMTile getTileForMaterial(const Material* material) const;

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
    // The channel the painting tools work on, -1 for none.
    int32_t activeChannel = -1;
    int32_t getActiveChannelOrMask() const { return activeChannel; }

    // ---- Options ----

    ProjectOptions options;
    CompositeOptions compositeOptions;
    SyncPointOptions syncPointOptions;
    // Stores n, at least 1.
    void setLiveUndersample(uint32_t n);
    void setViewportUndersample(uint32_t n);
    // An id of 0 receives a fresh one; a larger id raises the ids handed out after it.
    static void generateOrRegisterLayerID(uint64_t& id);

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
    // The composited textures of a channel (null when none), and a hash that changes
    // whenever they do (what display keys are made of).
    TextureResourceSet* getChannelSet(int32_t channel) const;
    void setChannelSet(int32_t channel, const SmartReference<TextureResourceSet>& set);
    uint64_t getRootHash(int32_t channel) const;

    CompositeRequest pending;
    std::string pendingReason;
    bool queued = false;

private:
    static bool inRange(int32_t channel) { return channel >= 0 && channel < kChannelCount; }
    SmartReference<TextureResourceSet> mChannelSets[kChannelCount];
    uint64_t mRootHash[kChannelCount] = {};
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
