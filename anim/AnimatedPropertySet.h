#pragma once

// The animatable properties of one object, by name and group. Stand-in until the
// animation subsystem arrives: properties are registered and found, they carry no
// key frames yet, so nothing is evaluated or scaled.

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class AnimatedPropertySet {
public:
    struct Group {
        std::string name;
        int32_t parent = -1;  // index into groups; -1 the root
    };
    struct Property {
        std::string name;
        std::string displayName;
        int32_t group = -1;
        bool* boolValue = nullptr;
        float* floatValue = nullptr;
        int32_t* intValue = nullptr;
        float* vectorValue = nullptr;  // four floats
        float minimum = 0.0f;
        float maximum = 0.0f;
        // Off while something else drives the value (a camera's sticky focus, its
        // look-at target): key-frame recording leaves the property alone.
        bool recordKeyFrames = true;
        // Left out of the animation property explorer (a base property that makes no
        // sense for the object's kind).
        bool hiddenInExplorer = false;
        // How many key frames the property carries; the stand-in keeps only the count,
        // which tells objects whether the timeline drives the value.
        uint32_t numKeyFrames = 0;
    };

    // Index of the new group; `parent` -1 is the root group.
    int32_t registerPropertyGroup(const char* name, int32_t parent = -1);
    // False (logged) when the name is in use already.
    bool registerAnimatedProperty(const char* name, bool& value, int32_t group, const char* displayName);
    bool registerAnimatedProperty(const char* name, float& value, int32_t group, const char* displayName,
                                  float minimum = 0.0f, float maximum = 0.0f);
    bool registerAnimatedProperty(const char* name, int32_t& value, int32_t group, const char* displayName,
                                  int32_t minimum = 0, int32_t maximum = 0);
    // Four floats animated together.
    bool registerAnimatedVector(const char* name, float* values, int32_t group, const char* displayName, bool);
    // The property of that name in any group, or null.
    const Property* findAnimatedProperty(const char* name) const;
    Property* findAnimatedProperty(const char* name)
    {
        return const_cast<Property*>(static_cast<const AnimatedPropertySet*>(this)->findAnimatedProperty(name));
    }
    // Whether any property of the named group, or of a group below it, has key frames.
    bool groupHasKeyFrames(const char* groupName) const;
    // Gives every property the key frames of the same-named property of `duplicate`
    // (a stored copy of another object's set); properties it lacks keep theirs.
    void copyKeyFramesFromDuplicate(const AnimatedPropertySet& duplicate);
    // Drops every property's key frames.
    void freeAllData();
    // Key frames would be rewritten here; there are none yet.
    void updateExistingKeyFramesFromCurrentSceneState(uint32_t) {}

    std::vector<Group> groups;
    std::vector<Property> properties;

private:
    // A new property of that name, or null (logged) when the name is in use.
    Property* add(const char* name, int32_t group, const char* displayName);
};

}  // namespace qorv
