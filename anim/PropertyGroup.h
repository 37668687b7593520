#pragma once

// A named node of an animated property set's tree: the properties shown under it (owned
// by the set) and its sub-groups (owned here), in display order. The tree arranges the
// set's properties for the user and stores their keys by name: reading never creates a
// group or property, it fills those the owner registered.
//
// Names are compared byte for byte, case-sensitively; at most kMaxNameLength bytes are
// kept. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedProperty;
class Serializer;

class PropertyGroup {
public:
    static constexpr size_t kMaxNameLength = 68;

    explicit PropertyGroup(const char* groupName);
    ~PropertyGroup();
    PropertyGroup(const PropertyGroup&) = delete;
    PropertyGroup& operator=(const PropertyGroup&) = delete;

    // "PropGrp" (sub-group and property counts, UI states outside history snapshots),
    // then each property as "AnimProp" + its blocks, then each child as "APSubGrp" + its
    // blocks.
    void write(Serializer& serializer) const;
    // Fills the registered properties and sub-groups the stored names match; stored
    // entries that match nothing are passed over, missing blocks leave keys as they were.
    void read(Serializer& serializer);

    // The first property of this group (then, when recursive, of each child depth first)
    // whose name, or display name when asked, equals the text.
    AnimatedProperty* findAnimatedProperty(const char* text, bool recursive, bool byDisplayName = false) const;
    // Searches the whole tree this group belongs to by name.
    AnimatedProperty* findAnimatedPropertyUpHierarchy(const char* propertyName) const;
    // The occurrence-th direct child of that name; when there is none and recursive,
    // each child searched the same way, depth first, counting afresh in each.
    PropertyGroup* findPropertyGroup(const char* groupName, uint32_t occurrence, bool recursive) const;
    // This group when its name equals, else depth first through the children.
    PropertyGroup* findGroup(const char* groupName);
    // The top group of the tree.
    PropertyGroup* top();

    bool readMark = false;
    bool uiLock = false;
    bool uiCollapsed = true;
    std::string name;
    PropertyGroup* parent = nullptr;
    std::vector<PropertyGroup*> children;
    std::vector<AnimatedProperty*> groupProperties;
};

}  // namespace qorv
