#pragma once

// The animated properties of one material: its editable field values (the fields of its
// subroutines and of its layer compositor, per layer) as a property tree that follows the
// material's layers and subroutines, re-bound when the material rebuilds its fields, and
// applied at the timeline's time.
//
// Tree: the root "Editable Properties"; a group per layer (in layer order, named after the
// layer) holding "Compositor" (the compositor's settings of that layer) and a group per
// subroutine slot in slot order, named by the subroutine's display name. A field-set
// group holds a float property per float field, a boolean property per boolean field and
// a group of "R", "G" and "B" per colour field; other kinds are not animated. A field is
// editable when it is animatable and, on layers above the base layer, layered.
//
// Stored form: a "MatAnim" block with no fields, then the tree's blocks; a file without
// the block leaves the tree as it is.
//
// Main thread only.

#include "anim/AnimatedPropertySet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Material;
class MaterialFieldContainer;
class MaterialSet;
class PropertyGroup;
class Serializer;
class Timeline;

class MaterialAnimator {
public:
    static constexpr const char* kRootName = "Editable Properties";
    static constexpr const char* kCompositorGroup = "Compositor";

    explicit MaterialAnimator(Material* material);
    ~MaterialAnimator();
    MaterialAnimator(const MaterialAnimator&) = delete;
    MaterialAnimator& operator=(const MaterialAnimator&) = delete;

    void write(Serializer& serializer) const;
    void read(Serializer& serializer);

    // Fields that are animatable and, unless includeAll, layered.
    static uint32_t numEditableFields(const MaterialFieldContainer* container, bool includeAll);
    // A group of that name under the parent with the container's editable fields; false
    // (nothing made) without any, else whether a property was made.
    bool registerMaterialFieldContainer(MaterialFieldContainer& container, PropertyGroup* parent,
                                        const char* groupName, bool includeAll);
    // Registers the compositor's settings of the layer as "Compositor" under the layer's
    // group; false when the layer has none with editable fields.
    bool addCompositorToLayer(uint32_t layer);
    // A group per slot whose layer data has editable fields (every field on layer 0).
    void addSubroutinesToLayer(uint32_t layer);
    // Brings the tree in step with the material's layers and subroutines: missing groups
    // are made, surplus ones removed, the rest put in order, keys kept. Whether anything
    // changed.
    bool verifyActiveSubRoutines();
    // Puts the layer group's children in the expected order and removes the surplus;
    // false (logged, nothing changed) with fewer children than names or none of either.
    bool sortLayerProperties(PropertyGroup* layerGroup, const std::vector<std::string>& expected, bool& changed);
    // Re-binds the properties of the occurrence-th group of that name to the container's
    // field storage, keys kept; false (logged) for a field without its property.
    bool reLinkMaterialContainer(PropertyGroup* parent, MaterialFieldContainer& container, const char* groupName,
                                 uint32_t occurrence, bool includeAll);
    // The tree verified and every property re-bound to the material's current fields.
    // Runs for every material that rebuilds: a property left bound to freed field storage
    // would write into it on the next tick.
    bool reLinkProperties();

    void materialLayerAdded(uint32_t layer);
    void materialLayerMoved(uint32_t from, uint32_t to);
    void materialLayerRemoved(uint32_t layer);
    void materialLayersCleared();
    void materialLayerRenamed(uint32_t layer, const std::string& name);

    float getCurrentTime() const { return currentTime; }
    // Evaluates every property at the timeline's frame (nothing when its time is the last
    // one applied and not forced). When a texture transform (0x2001), a displacement value
    // (0x1), the transmission depth (0x10) or a transparency value (0x2000) changed, one
    // material change event carries those flags; a changed depth finalizes the
    // transmission subroutine once.
    void setCurrentTime(const Timeline& timeline, bool force);
    // setCurrentTime for every material of the set.
    static void setCurrentTimeForAll(const MaterialSet& materials, const Timeline& timeline, bool force);

    AnimatedPropertySet& propertySet() { return *properties; }
    PropertyGroup* root() const { return properties->root(); }
    // The root's child at that position, or null.
    PropertyGroup* layerGroup(uint32_t layer) const;

    Material* material;
    std::unique_ptr<AnimatedPropertySet> properties;
    float currentTime = -1.0f;

private:
    // The occurrence of each slot's display name among the slots before it.
    uint32_t nameOccurrence(uint32_t slot) const;
    void fillLayer(uint32_t layer);
};

}  // namespace qorv
