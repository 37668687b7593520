#pragma once

// The animated properties of one owner (a scene object's animator, a material's
// animator, the imported animation): the flat list of properties in registration order,
// which the set owns, and a tree of named groups that arranges them for the user and
// stores them. Owners register their values once; afterwards the set evaluates them at a
// frame position, keys the values the user changed, rewrites keys on the current frame,
// stretches, trims and clears key times, copies keys to duplicates and clones export
// copies.
//
// The first group registered without a parent becomes the root; later groups without a
// parent go under it, and properties registered without a group join the root (or no
// group while there is none). Names are compared byte for byte, case-sensitively.
// Refusals are logged and answered false or null. Main thread only.

#include "anim/AnimatedProperty.h"
#include "anim/PropertyGroup.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Serializer;
class Timeline;

class AnimatedPropertySet {
public:
    // Older owners name the property type through the set.
    using Property = AnimatedProperty;
    static constexpr uint32_t kAppend = 0xffffffffu;

    AnimatedPropertySet() = default;
    ~AnimatedPropertySet() { freeAllData(); }
    AnimatedPropertySet(const AnimatedPropertySet&) = delete;
    AnimatedPropertySet& operator=(const AnimatedPropertySet&) = delete;

    // ---- registration
    // Inserted among the parent's children at min(position, child count); without a
    // parent under the root, or as the root when there is none.
    PropertyGroup* registerPropertyGroup(const char* name, PropertyGroup* parent, uint32_t position);
    // Takes ownership; the property joins the group (the root without one) and the list,
    // and its lastValue becomes its current value. False (logged) for null or a property
    // registered already.
    bool registerAnimatedProperty(AnimatedProperty* property, PropertyGroup* group);
    // Binds a value that must outlive the set. False (logged) when the name is in use in
    // the group (in the set without one). Floats record Spline keys, the others Step keys.
    bool registerAnimatedProperty(const char* name, float& value, PropertyGroup* group, const char* displayName,
                                  float minimum = 0.0f, float maximum = 0.0f);
    bool registerAnimatedProperty(const char* name, unsigned int& value, PropertyGroup* group,
                                  const char* displayName, unsigned int minimum = 0, unsigned int maximum = 0);
    bool registerAnimatedProperty(const char* name, int& value, PropertyGroup* group, const char* displayName,
                                  int minimum = 0, int maximum = 0);
    bool registerAnimatedProperty(const char* name, bool& value, PropertyGroup* group, const char* displayName);
    // Four floats as a group of that name holding "X", "Y", "Z", "W" (shown as "R", "G",
    // "B", "A" for a colour).
    bool registerAnimatedVector(const char* name, float* values, PropertyGroup* group, bool colour);
    // The new property takes the old one's keys and places; the old one is deleted.
    // False when the old one is in no group or is the new one.
    bool replaceAnimatedProperty(AnimatedProperty* replacement, AnimatedProperty* old);
    // Re-binds a property to a value that moved, keeping its name, display name and keys.
    bool replaceAnimatedProperty(AnimatedProperty* old, float& value);
    bool replaceAnimatedProperty(AnimatedProperty* old, unsigned int& value);
    bool replaceAnimatedProperty(AnimatedProperty* old, int& value);
    bool replaceAnimatedProperty(AnimatedProperty* old, bool& value);
    // Deletes the tree and every property.
    void freeAllData();

    // ---- lookup
    uint32_t numAnimatedProperties() const { return uint32_t(mProperties.size()); }
    AnimatedProperty* getAnimatedProperty(uint32_t index) const;
    const std::vector<AnimatedProperty*>& properties() const { return mProperties; }
    PropertyGroup* root() const { return mRoot; }
    bool containsProperty(const AnimatedProperty* property) const;
    // With a group, that group's search; without, the first property of that name.
    AnimatedProperty* findAnimatedProperty(const char* name, const PropertyGroup* group, bool recursive) const;
    // Occurrence 0 with a start of that name gives the start (the root without one);
    // otherwise the occurrence-th direct child of the start with that name.
    PropertyGroup* findPropertyGroup(const char* name, uint32_t occurrence, PropertyGroup* group) const;
    PropertyGroup* findFirstPropertyGroup(const char* name, bool recursive, PropertyGroup* group) const;
    // Every group of that name at or below the start, later children first. Whether any.
    bool findSubGroupsByName(const char* name, std::vector<PropertyGroup*>& out, PropertyGroup* group) const;
    // The group holding the property, in the same order; null when none.
    PropertyGroup* findPropertyGroup(const AnimatedProperty* property) const;
    // The holding group's name, the property's display name, with every ancestor's name
    // below the root put in front; no separators. False when in no group.
    bool getGroupPath(const AnimatedProperty* property, std::string& out) const;

    // ---- removal: the group's properties and sub-groups go with it; never the root.
    bool removePropertyGroup(PropertyGroup* group);

    // ---- whole-set operations, over the properties in order
    // Whether any property has keys.
    bool evaluateAllPropertiesAtFrame(float position);
    void saveAutoKeyState();
    // Whether any key was set.
    bool autoKeyFrameAllModifiedProperties(uint32_t frame, bool force);
    // Whether any key changed.
    bool updateExistingKeyFramesFromCurrentSceneState(uint32_t frame);
    bool deleteAllKeyFrames();
    // The timeline carries the new frame rate already; each key keeps its time in
    // seconds (its frame / fps × factor). Keys landing on one frame are bumped one frame
    // later, or, with deleteOverlaps, merged (the first key's style, the last one's value).
    void stretchKeyframeTimes(const Timeline& timeline, float factor, bool deleteOverlaps);
    // Neighbouring keys that would land on one frame; whether there are any.
    bool stretchedKeyframeTimesWillOverlap(const Timeline& timeline, float factor, int32_t* count) const;
    // Keys the values at both ends, drops the keys outside, moves the range to frame 0.
    void trimAnimationTimes(uint32_t startFrame, uint32_t endFrame);
    // Appends every key of the source's i-th property to the destination's; both sets
    // must hold the same names in the same order.
    static bool copyKeyFramesFromDuplicate(AnimatedPropertySet* destination, const AnimatedPropertySet* source);
    // Settings only: neither keys nor the bound value.
    static void cloneProperty(AnimatedProperty* destination, const AnimatedProperty* source);

    // ---- export copies. A property matches the property of the other set with the same
    // name and display name and the same number of such properties before it.
    // Settings into the matches; the unmatched become detached floats bound to a scratch
    // value of the destination.
    bool cloneExportProperties(AnimatedPropertySet& destination, bool);
    // Resamples each property's frames start .. start + count − 1 into its match from
    // frame 0; an unkeyed one gives one key of its value, except "Visible" when the owner
    // shows and hides the object by animation (dynamicVisibility).
    bool copyExportPropertiesOverRange(AnimatedPropertySet& destination, uint32_t startFrame, uint32_t frameCount,
                                       bool dynamicVisibility) const;
    // The other set's property names, each matched one replaced by its group path here.
    bool getExportPropertyGroupPaths(const AnimatedPropertySet& other, std::vector<std::string>& out) const;

    // The root's tree; owners register everything before reading.
    void write(Serializer& serializer) const;
    void read(Serializer& serializer);

    // ---- for owners that register by index (-1: none); the index counts registered groups.
    int32_t registerPropertyGroup(const char* name, int32_t parent = -1);
    bool registerAnimatedProperty(const char* name, float& value, int32_t group, const char* displayName,
                                  float minimum = 0.0f, float maximum = 0.0f)
    {
        return registerAnimatedProperty(name, value, groupAt(group), displayName, minimum, maximum);
    }
    bool registerAnimatedProperty(const char* name, int& value, int32_t group, const char* displayName,
                                  int minimum = 0, int maximum = 0)
    {
        return registerAnimatedProperty(name, value, groupAt(group), displayName, minimum, maximum);
    }
    bool registerAnimatedProperty(const char* name, bool& value, int32_t group, const char* displayName)
    {
        return registerAnimatedProperty(name, value, groupAt(group), displayName);
    }
    // The display name is the vector group's name.
    bool registerAnimatedVector(const char* name, float* values, int32_t group, const char*, bool colour)
    {
        return registerAnimatedVector(name, values, groupAt(group), colour);
    }
    // The first property of that name in the set.
    AnimatedProperty* findAnimatedProperty(const char* name) const { return findAnimatedProperty(name, nullptr, false); }
    // The four floats of the vector group of that name, or null.
    float* findAnimatedVector(const char* name) const;
    // Whether a property at or below the first group of that name has keys.
    bool groupHasKeyFrames(const char* groupName) const;
    PropertyGroup* groupAt(int32_t index) const;

private:
    AnimatedProperty* matchIn(const AnimatedPropertySet& other, uint32_t index, uint32_t* matchIndex) const;
    bool removePropertiesOf(PropertyGroup* group);
    template <class T>
    bool registerScalar(const char* name, T& value, PropertyGroup* group, const char* displayName, float minimum,
                        float maximum, const char* caller);
    template <class T>
    bool rebind(AnimatedProperty* old, T& value);

    std::vector<AnimatedProperty*> mProperties;
    PropertyGroup* mRoot = nullptr;
    std::vector<PropertyGroup*> mGroupsByIndex;
    // Detached export clones write here, so evaluating them changes nothing else.
    float mExportScratch = 0.0f;
};

}  // namespace qorv
