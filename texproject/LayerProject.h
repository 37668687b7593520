#pragma once

// Texture projects as the tick and the viewports see them: the selected project,
// recomposite requests merged per project in one pile, the processing of that pile, and
// a project's channels with their composited textures. Stand-in until the texture
// project model arrives: a project holds what its users read, set directly by whoever
// makes one (tests for now); nothing is composited here.
//
// Main thread only.

#include "core/SmartReference.h"
#include "image/BufferDesc.h"
#include "texproject/Channels.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Material;
class TextureResourceSet;
struct UDIMTile;

class LayerProject {
public:
    // Positions in the request flags of EventLayerProjectRequest: another project became
    // the selected one; the project's channel list changed (its map panel refreshes).
    static constexpr int kRequestSelectionChanged = 7;
    static constexpr int kRequestChannels = 8;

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

    // How the project's meshes share texture space.
    enum TileMode : int32_t { kTileModeSingle = 0, kTileModeMultipleSets = 1, kTileModeUDIM = 2 };
    int32_t tileMode = kTileModeSingle;
    // The materials linked to the project, in link order. Not owned and never reached
    // through: they only name a material's place.
    std::vector<const Material*> linkedMaterials;
    const std::vector<const Material*>& getLinkedMaterials() const { return linkedMaterials; }
    // The project's tile of a material: in "Multiple Texture Sets" each linked material
    // has its own, the n-th linked one tile 1001 + n; else (and for a material not
    // linked) tile 1001.
    UDIMTile getTileForMaterial(const Material* material) const;

    // The project's channels (bit c set when channel c exists).
    ChannelBitmask channels;
    // The channel the painting tools work on, -1 for none.
    int32_t activeChannel = -1;
    int32_t getActiveChannelOrMask() const { return activeChannel; }
    const ChannelFormat& getFinalChannelFormat(int32_t channel) const;
    void setFinalChannelFormat(int32_t channel, const ChannelFormat& format);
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
    // Until formats are derived from the options, channels are linear 8-bit colour.
    ChannelFormat mFormats[kChannelCount];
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
