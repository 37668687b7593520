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
    };

    // Index of the new group; `parent` -1 is the root group.
    int32_t registerPropertyGroup(const char* name, int32_t parent = -1);
    // False (logged) when the name is in use already.
    bool registerAnimatedProperty(const char* name, bool& value, int32_t group, const char* displayName);
    bool registerAnimatedProperty(const char* name, float& value, int32_t group, const char* displayName,
                                  float minimum = 0.0f, float maximum = 0.0f);
    // The property of that name in any group, or null.
    const Property* findAnimatedProperty(const char* name) const;
    // Key frames would be rewritten here; there are none yet.
    void updateExistingKeyFramesFromCurrentSceneState(uint32_t) {}

    std::vector<Group> groups;
    std::vector<Property> properties;
};

}  // namespace qorv
