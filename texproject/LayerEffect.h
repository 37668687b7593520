#pragma once

// What a layer needs of the effects it carries (its content, its mask base and its
// sync point). The effect kinds live in a library above this one, which fills the
// factory at start-up; without a factory no effect is made and a layer read from a
// file stays a group without a mask.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/texture/TextureResourceSet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qorv {

class EffectRasterized;
class Layer;
class LayerProject;
class Material;
class ProjectVRAMDetails;
class Serializer;
class TextureResource;
class TextureResourceSet;
class VPTool;

class LayerEffect : public SmartReferenceObject {
public:
    // Four-character type code ('FILL', 'BASE', 'gCGM', 'SYNC', ...).
    virtual uint32_t getType() const = 0;
    virtual void setOwner(Layer* owner) = 0;
    // Its own blocks, written after the layer's "LyrBase" and read back in that order.
    virtual void write(Serializer& serializer) const = 0;
    virtual void read(Serializer& serializer) = 0;
    // A copy owned by no layer yet.
    virtual SmartReference<LayerEffect> clone() const = 0;
    // FNV-1 of what the effect contributes to the channel on the tile.
    virtual uint64_t getHash(uint32_t channel, const UDIMTile& tile) const = 0;
    virtual bool isAdjustment() const { return false; }
    // An adjustment that reads neighbouring pixels (blur, sharpen): it cannot be applied
    // pixel by pixel while painting below it.
    virtual bool needsNeighbours() const { return false; }
    // As a sync point: layers outside its own parent do not read its maps.
    virtual bool isIsolated() const { return false; }
    // As a sync point: binds the maps it generated into the project's sync-map slots,
    // where the layers it feeds read them (LayerProject::getInputMap with preferSync).
    virtual void bindSyncMaps(LayerProject& project) const { (void)project; }
    // Whether a hidden layer carrying the effect still changes the channel on the tile
    // (an effect that recolours what lies below it).
    virtual bool isRelevantWhenHidden(uint32_t channel, const UDIMTile& tile, uint32_t flags) const
    {
        (void)channel, (void)tile, (void)flags;
        return false;
    }
    // A paint surface: its layer keeps every channel of the project.
    virtual bool isRasterized() const { return false; }
    // The effect as a paint layer's (the painted pixels' owner), null for any other kind
    // (LayerUtil::asRasterizedEffect asks it below the effects' library).
    virtual EffectRasterized* asRasterized() { return nullptr; }
    // After the project's channel formats or sizes changed, a paint surface adapts what
    // it stores to them; effects without surfaces have nothing to adapt.
    virtual void checkFormatChange() {}
    // As a paint surface: the rendered texture becomes the channel's content on the tile
    // (a layer rasterized into it). Effects without surfaces keep nothing.
    virtual void copyBufferToChannel(uint32_t channel, const UDIMTile& tile,
                                     const SmartReference<TextureResource>& texture)
    {
        (void)channel, (void)tile, (void)texture;
    }
    // The channel's own whole buffers, one texture per tile carrying its UDIM number,
    // when the effect keeps them (a paint layer): shown by itself, the layer needs no
    // render. Null otherwise, and whenever a surface of the channel is not whole.
    virtual SmartReference<TextureResourceSet> getDisplayBufferSet(uint32_t channel) const;
    // A fresh id of the effect's own (layers made by duplication).
    virtual void regenerateUID() {}
    // After a layer was cloned with its children (a carve-group mask finds its copies).
    virtual void cloneFinalize() {}
    // Takes over what an effect of the same kind it replaces kept for the user.
    virtual void copyPreservedData(LayerEffect* previous) { (void)previous; }
    // After the whole tree was read (sync points find their sources), after a scene
    // read under the serializer's hint, after the layer took its place in the tree.
    virtual void readFinalize() {}
    // Before an undo step replaces the project: what the effect derived and would
    // rebuild slowly goes to the stasis store, for the snapshot's read to take over.
    virtual void stasisGather() const {}
    virtual void sceneReadFinalize(uint16_t hint) { (void)hint; }
    virtual void hierarchyFinalize() {}
    // The scene's length unit changed by the factor.
    virtual void scaleSceneUnits(float factor) { (void)factor; }
    // Whether the effect reads the geometry (curvature, positions, normals).
    virtual bool dependsOnMesh() const { return false; }
    // The channel's gradients change between one and three components.
    virtual void convertChannelGradients(uint32_t channel, bool singleComponent)
    {
        (void)channel, (void)singleComponent;
    }
    // The textures and materials the effect uses (scene saving, texture copies).
    virtual void collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
    {
        (void)textures;
    }
    virtual void collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const
    {
        (void)materials, (void)flag;
    }
    // Counts the device memory the effect holds.
    virtual void collectVRAMDetails(ProjectVRAMDetails* details) const { (void)details; }
    // A material changed; returns the channels whose composite it changes.
    virtual uint32_t materialChanged(Material* material, bool flag)
    {
        (void)material, (void)flag;
        return 0;
    }
    // Whether the effect needs every tile in one pass (its texels reach across tile
    // seams): a mask made with it is rendered on all tiles or none.
    virtual bool isSeamless() const { return false; }
    // As a mask base: the mask is black everywhere, so the layer shows nothing.
    virtual bool isSolidBlack() const { return false; }
    // As a mask base: the one value it fills the whole mask with (what a mask thumbnail
    // shows without compositing), or false when the mask it makes varies.
    virtual bool getSolidMaskValue(float& value) const
    {
        (void)value;
        return false;
    }
    // As a layer's mask: the layer's colour children changed (a carve-group mask follows
    // them); `sameParent` when a child moved within the layer.
    virtual void updateChildrenLayers(bool sameParent) { (void)sameParent; }
    // Lets go of data kept for tiles the project no longer paints.
    virtual void checkTileData() {}
    // As a carve-group mask: the child's band of the mask (start, end, 0) and the carve
    // ramp's look-up table (may be null); false when the group gives its children none
    // (a hidden group). Other effects give none.
    virtual bool getRange(const Layer* child, float range[3], const std::vector<vec4>** table) const
    {
        (void)child, (void)range, (void)table;
        return false;
    }
    // As a carve-group mask: its gradient data follows the group's new form.
    virtual void updateGradientData(bool rebuild) { (void)rebuild; }
    // The id the integrity check compares with the layers' and the other effects'; 0 for
    // an effect without one.
    virtual uint64_t getUID() const { return 0; }
    // What a layer made around the effect is called ("<base> Layer"); by default the
    // name of its kind in the catalogue of layer kinds.
    virtual std::string getLayerBaseName() const;
    // Colour `index` of a fill or of a mask base.
    virtual void setColor(uint32_t index, const vec4& color) { (void)index, (void)color; }
    // A mask base back at its starting colours.
    virtual void resetColors() {}
    // Appends the viewport tools that edit the effect (a paint surface's brushes, a
    // decal's placement).
    virtual void placeTools(std::vector<SmartReference<VPTool>>& tools) { (void)tools; }
    // As a fill: the material it fills with.
    virtual void setMaterial(Material* material) { (void)material; }
    // Takes its settings from a brush preset file (the decal's); false when it could not.
    virtual bool loadFromBrush(const std::string& path)
    {
        (void)path;
        return false;
    }
    // Sets the float setting scripts know by that name; false when there is none.
    virtual bool setParameter(const char* name, float value)
    {
        (void)name, (void)value;
        return false;
    }
};

// How effects are made from their type codes. Each function may return null (an
// unknown kind).
struct LayerEffectFactory {
    std::function<SmartReference<LayerEffect>(uint32_t type, Layer* owner)> allocateByType;
    std::function<SmartReference<LayerEffect>(Layer* owner)> allocateSyncPoint;
};

// Installs the factory (an empty one removes it); returns the previous one.
LayerEffectFactory setLayerEffectFactory(LayerEffectFactory factory);
const LayerEffectFactory& getLayerEffectFactory();

// Type codes the layer itself asks for.
constexpr uint32_t kEffectTypeBaseColor = 0x42415345;      // 'BASE'
constexpr uint32_t kEffectTypeCarveGroupMask = 0x6743474d;  // 'gCGM'
constexpr uint32_t kEffectTypeSyncPoint = 0x53594e43;       // 'SYNC'
constexpr uint32_t kEffectTypeFill = 0x46494c4c;            // 'FILL'
constexpr uint32_t kEffectTypePaint = 0x50494e54;           // 'PINT'
constexpr uint32_t kEffectTypeDecal = 0x4445434c;           // 'DECL'

}  // namespace qorv
