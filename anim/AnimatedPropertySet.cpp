#include "anim/AnimatedPropertySet.h"

#include "core/Log.h"

namespace qorv {

int32_t AnimatedPropertySet::registerPropertyGroup(const char* name, int32_t parent)
{
    groups.push_back(Group{name ? name : "", parent});
    return (int32_t)groups.size() - 1;
}

const AnimatedPropertySet::Property* AnimatedPropertySet::findAnimatedProperty(const char* name) const
{
    for (const Property& property : properties)
        if (name && property.name == name)
            return &property;
    return nullptr;
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, bool& value, int32_t group,
                                                   const char* displayName)
{
    if (!name || findAnimatedProperty(name)) {
        Log::error("INTERNAL ERROR: animated property %s registered twice", name ? name : "(null)");
        return false;
    }
    properties.push_back(Property{name, displayName ? displayName : "", group, &value, nullptr});
    return true;
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, float& value, int32_t group,
                                                   const char* displayName, float, float)
{
    if (!name || findAnimatedProperty(name)) {
        Log::error("INTERNAL ERROR: animated property %s registered twice", name ? name : "(null)");
        return false;
    }
    properties.push_back(Property{name, displayName ? displayName : "", group, nullptr, &value});
    return true;
}

}  // namespace qorv
