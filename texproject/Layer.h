#pragma once

// One node of a texture project's layer tree: a content effect or a group, an optional
// mask (a mask base effect and a stack of mask children), per-channel blend modes and
// opacities, the channels it acts on, the tiles it is switched off on and a
// project-wide unique id. The root layer knows the project; every other layer knows its
// parent, which holds it in its colour or mask children.
//
// Stored form: a "LyrBase" block, then the mask effect's, the content effect's and the
// sync point's own blocks, then the children under "colrKids" and "maskKids" (each a
// "count" followed by one empty "LyrChild" block and the child's blocks per child).
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "texproject/Channels.h"
#include "texproject/LayerCacheMask.h"
#include "texproject/LayerEffect.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qorv {

class LayerProject;
class ProjectVRAMDetails;
class Serializer;

class Layer : public SmartReferenceObject {
public:
    // Trees read from files deeper than this keep their first levels; the rest is
    // dropped with a warning.
    static constexpr uint32_t kMaxReadDepth = 256;
    // Blend modes 0..16; 14 is "Pass-Thru", which files of the older form cannot hold.
    static constexpr uint8_t kBlendPassThru = 14;
    static constexpr uint8_t kLastBlend = 16;

    Layer();
    ~Layer() override;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    SmartReference<LayerEffect> effect;      // null: a group
    SmartReference<LayerEffect> maskEffect;  // a mask base, or a carve group's mask
    std::string name = "Untitled Layer";
    bool visible = true;
    bool maskMode = false;
    bool expand = false;
    bool maskDisabled = false;
    bool groupExpanded = false;
    ChannelBitmask channels{0xFFFFFEu};
    std::set<UDIMTile> excludedTiles;
    uint64_t uid = 0;
    uint8_t colorTag = 0;
    uint32_t blend[kChannelCount];
    float opacity[kChannelCount];
    float opacityMultiplier = 1.0f;
    LayerProject* project = nullptr;  // the root's only
    Layer* parent = nullptr;
    std::vector<SmartReference<Layer>> colorChildren;
    std::vector<SmartReference<Layer>> maskChildren;
    bool carveRegularMask = false;
    SmartReference<LayerEffect> syncPoint;
    // Per tile, what the layer's mask covers and the mask kept compactly; the
    // compositor fills it while it walks the tree (a cache, so a const walk may).
    mutable std::map<UDIMTile, LayerCacheMask> maskCache;
    // What the layer window shows of the content and of the mask, drawn by the
    // compositor's thumbnail pass; null until allocThumbnails (and without a device).
    SmartReference<TextureResource> thumbnail;
    SmartReference<TextureResource> maskThumbnail;

    // What a hash is taken for.
    struct HashOptions {
        uint32_t channel = 0;  // 0 is the mask channel
        UDIMTile tile;
        bool withMasks = false;              // the mask part also for a colour channel
        const Layer* skipLayer = nullptr;    // a colour child left out
        bool withSyncPoint = false;          // the sync point feeding the layer too
        bool ignoreVisibility = false;       // hash hidden and transparent layers too
    };
    // Bit 0 of the relevance flags: visibility, opacity and an all-black mask count.
    static constexpr uint32_t kRelevanceVisibility = 1;

    // ---- Identity and copies ----

    // A fresh project-wide layer id.
    static uint64_t generateUID();
    // New ids for the layer and its effects; with `recursive` for the whole subtree.
    void regenerateUIDs(bool recursive);
    // A copy made by cloneFrom, with a fresh id and no parent.
    SmartReference<Layer> clone() const;
    // Copies the settings, clones of the effects and of every child; not the mask
    // switch, the colour tag or the id.
    void cloneFrom(const Layer& source);
    // Copies blends, opacities and channels; a content effect of the same kind moves
    // over from the source, which is left without one.
    void copySettings(Layer* source);
    // A sync point for a sync-point layer that has none; false otherwise.
    bool allocSyncPoint();

    // ---- Mask caches (LayerCacheMask.cpp) ----

    // Empty the caches of the subtree (colour children before mask children, and the
    // other way round), or reset every coverage to full (key 0) keeping the textures.
    void clearMaskCache();
    void cleanUpCaches();
    void clearMaskCoverage();
    // A fresh entry for the tile (the old one's textures released), full coverage under
    // the unmeasured key.
    void initMaskCoverage(const UDIMTile& tile) const;
    // ---- Mask caches across an undo step (LayerCacheMask.cpp) ----
    // FNV-1 over the layer's uid, then its project owner's id; 0 (no token) without a
    // project owner.
    uint64_t stasisPayloadToken() const;
    // Moves the mask caches of the layer, then of its mask children and colour
    // children, into the stasis store while it is enabled.
    void stasisGather();
    // The last step of reading: takes back the caches handed over under the token.
    // An entry measured from another mask than the one read is reset to whole.
    void stasisRetrieve();
    // A fresh entry for the tile, filled from the rendered mask: its coverage and the
    // mask kept compactly (LayerCacheMask::renderSparseMask).
    bool renderSparseMask(const UDIMTile& tile, const LayerCacheMask::MaskCopy& copy, rux::Texture* mask,
                          rux::Texture* second, uint64_t a, uint64_t b) const;
    // The layer's own coverage intersected with its ancestors' below the root; full for
    // a layer whose mask is off and for a mask child. A carve group leaves the first
    // visible content child whole when that child asks. `missingEntry` is set (never
    // cleared) when a layer on the way has no entry for the tile.
    LayerCacheMask::Coverage getEffectiveMaskCoverage(const UDIMTile& tile, const Layer* requester,
                                                      bool* missingEntry) const;
    // Before a composite: drops the entries of tiles the project no longer paints, over
    // the subtree (hidden layers and theirs are left as they are).
    void verifyMasksCacheStart() const;
    // Logs the coverage of every cached tile (effective) or of tile 1001 alone (the
    // mask's own), one row of blocks a line: "* " covered, ". " not.
    void printMaskCoverage(bool effective) const;
    // Whether compositing the layer on the tile should take the sparse compute path.
    bool shouldUseSparseCompute(const UDIMTile& tile) const;
    // The cached mask of the tile: the sparse array's chunk array and atlas when it holds
    // them, else the plain cached mask (or null) and no atlas.
    void getCachedTextures(const UDIMTile& tile, rux::Texture*& arrayOrMask, rux::Texture*& atlas) const;

    // ---- Tree queries ----

    Layer* getParent() const { return parent; }
    bool isRoot() const { return parent == nullptr; }
    bool isGroup() const { return !effect; }
    LayerProject* getProject() const;
    bool isMaskChild() const;
    // This layer or an ancestor below the root is a mask child.
    bool isMaskDescendant() const;
    // A strict ancestor of `other`; false for null.
    bool isAncestorOf(const Layer* other) const;
    // `other` is this layer or lies in its subtree.
    bool findDescendant(const Layer* other) const;
    // Index in the parent's colour children, else in its mask children, else (also
    // without a parent) 0xFFFFFFFF.
    uint32_t getChildOrder() const;
    uint32_t getType() const { return effect ? effect->getType() : 0; }
    bool isSyncPoint() const { return getType() == kEffectTypeSyncPoint; }
    bool isCarveGroup() const
    {
        return !effect && maskEffect && maskEffect->getType() == kEffectTypeCarveGroupMask;
    }
    bool findEffect(const LayerEffect* e) const;
    // A group other than the root lies between this layer and the root, reached
    // through layers with content.
    bool isPartOfAGroup() const;
    // Neighbours in the list of the parent that holds the layer; null at its ends.
    Layer* getNextSibling() const;
    Layer* getPrevSibling() const;
    bool isAdjustmentLayer() const { return effect && effect->isAdjustment(); }
    bool hasCarveGroupRegularMask() const { return isCarveGroup() && carveRegularMask; }
    // The layer's only colour child is a carve group holding a regular mask.
    bool isCarveGroupRegularMask() const;
    // A carve group with a regular mask whose parent edits its mask.
    bool selectedCarveGroupRegularMask() const;
    // The parent is a carve group and this layer's id is among its mask children's.
    bool isLayerMaskCarveGroup() const;
    // The parent of the nearest mask child among this layer and its ancestors, or null.
    Layer* getMaskRoot() const;
    // Inside a mask stack the mask root's switch, elsewhere the layer's own.
    bool isDisabled() const;
    // The first layer of the subtree whose parent chain loops, runs past 1000 ancestors
    // or ends at a root without a project (each logged), or null.
    Layer* checkIntegrity();

    // ---- Tree edits ----

    // A mask child while maskMode is set and no anchor is given, else a child of the
    // list that holds the anchor. Nothing happens on a sync-point layer.
    void addChild(const SmartReference<Layer>& child, Layer* anchor);
    // Inserts after the anchor; first when the anchor is this layer, last when the
    // anchor is not among the children. A child already in the list stays where it is;
    // an ancestor of this layer is refused.
    void addColorChild(const SmartReference<Layer>& child, Layer* anchor);
    // The same for the mask stack; a mask base is made when there is none.
    void addMaskChild(const SmartReference<Layer>& child, Layer* anchor);
    // Takes the child out of either list; unless it is about to come back to this
    // layer, a carve-group mask hears that its children changed.
    void removeChild(Layer* child, bool reinserting = false);
    // Names the undo step and stores the mask switch.
    void setDisableChildsMask(bool disable);
    // The project's channels changed: the root takes them, other layers keep the ones
    // that remain, and paint layers outside mask stacks take them all.
    void projectChannelsChanged(ChannelBitmask projectChannels);
    // Sets `channels` of the layer and of its colour children, recursively.
    static void updateChannelMasks(Layer* layer, ChannelBitmask mask);

    // ---- Passing events to the effects of the subtree ----

    // Mask effect, content effect, sync point, then mask and colour children.
    void readFinalize();
    // Mask effect, content effect, then mask and colour children.
    void sceneReadFinalize(uint16_t hint);
    // Content effect, mask effect, the parent's colour tag, then mask and colour children.
    void hierarchyFinalize();
    // Colour children first, then the content effect; mask stacks hold no gradients.
    void convertChannelGradients(uint32_t channel, bool singleComponent);
    // Content effect, mask effect, then colour and mask children.
    void scaleSceneUnits(float factor);
    // Mask effect, content effect, then mask and colour children.
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const;
    // The same with the flag; with the flag set, paint content is left out.
    void collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const;
    // The channels a material change reaches: none for no material, else all of them;
    // a mask child that reacts adds the mask channel.
    ChannelBitmask materialChanged(Material* material, bool flag);
    // The memory report's category of layer thumbnails.
    static constexpr uint32_t kVRAMCategoryThumbnails = 15;
    // The device memory of the subtree's effects and thumbnails.
    void collectVRAMDetails(ProjectVRAMDetails* details) const;
    // Gives the layer and its colour and mask children, recursively, the thumbnails
    // they lack, of the description.
    void allocThumbnails(const BufferDesc& desc);
    // A visible layer whose effect or any child's reads the geometry.
    bool dependsOnMesh() const;

    // ---- Relevance and hashes ----

    // Whether the layer changes the channel on the tile: its channels and those of all
    // its ancestors; with kRelevanceVisibility hidden layers (unless their effect acts
    // while hidden), zero opacity and an all-black mask without children do not.
    bool relevant(uint32_t channel, const UDIMTile& tile, uint32_t flags) const;
    bool hasVisibleChildren(uint32_t channel, const UDIMTile& tile) const;
    // FNV-1 over what the composite of the channel on the tile takes from the layer and
    // its subtree; the FNV basis for a layer that is not relevant. On channel 0 a layer
    // outside a mask stack gives only its mask part.
    uint64_t getHash(const HashOptions& options) const;
    // FNV-1 over the mask parts of the subtree.
    uint64_t getHierarchyMaskHash(const HashOptions& options) const;

    // ---- Colour tags ----

    // Linear RGB of tag 0..7 for the layer list, a lighter and a darker shade; other
    // tags are gray.
    static vec3 getColor(uint8_t tag, bool light);
    static const char* getColorName(uint8_t tag);

    // ---- Stored form ----

    void write(Serializer& serializer) const;
    // Reads what write wrote. Under the copy-paste hint the name stays. Blend bytes above
    // 16 read as the channel's default, opacities are clamped to [0, 1] (NaN reads as 1),
    // a child count larger than the stream can still hold reads no children, and levels
    // below kMaxReadDepth are dropped, each with a warning.
    void read(Serializer& serializer);

private:
    void read(Serializer& serializer, uint32_t depth);
    void writeChildren(const std::vector<SmartReference<Layer>>& children, Serializer& serializer,
                       const char* label) const;
    void readChildren(std::vector<SmartReference<Layer>>& children, Serializer& serializer, const char* label,
                      uint32_t depth);
    // The layer the parent chain of this one reaches after loops and long chains.
    Layer* checkAncestry();
};

}  // namespace qorv
