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

bool AnimatedPropertySet::groupHasKeyFrames(const char* groupName) const
{
    if (!groupName)
        return false;
    for (const Property& property : properties) {
        if (property.numKeyFrames == 0)
            continue;
        // Walk up from the property's group; the depth bound keeps a malformed parent
        // chain from looping.
        int32_t g = property.group;
        for (size_t depth = 0; g >= 0 && (size_t)g < groups.size() && depth <= groups.size(); ++depth) {
            if (groups[(size_t)g].name == groupName)
                return true;
            g = groups[(size_t)g].parent;
        }
    }
    return false;
}

AnimatedPropertySet::Property* AnimatedPropertySet::add(const char* name, int32_t group, const char* displayName)
{
    if (!name || findAnimatedProperty(name)) {
        Log::error("INTERNAL ERROR: animated property %s registered twice", name ? name : "(null)");
        return nullptr;
    }
    Property& p = properties.emplace_back();
    p.name = name;
    p.displayName = displayName ? displayName : "";
    p.group = group;
    return &p;
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, bool& value, int32_t group,
                                                   const char* displayName)
{
    Property* p = add(name, group, displayName);
    if (p)
        p->boolValue = &value;
    return p;
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, float& value, int32_t group,
                                                   const char* displayName, float minimum, float maximum)
{
    Property* p = add(name, group, displayName);
    if (p) {
        p->floatValue = &value;
        p->minimum = minimum;
        p->maximum = maximum;
    }
    return p;
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, int32_t& value, int32_t group,
                                                   const char* displayName, int32_t minimum, int32_t maximum)
{
    Property* p = add(name, group, displayName);
    if (p) {
        p->intValue = &value;
        p->minimum = float(minimum);
        p->maximum = float(maximum);
    }
    return p;
}

bool AnimatedPropertySet::registerAnimatedVector(const char* name, float* values, int32_t group,
                                                 const char* displayName, bool)
{
    Property* p = values ? add(name, group, displayName) : nullptr;
    if (p)
        p->vectorValue = values;
    return p;
}

void AnimatedPropertySet::copyKeyFramesFromDuplicate(const AnimatedPropertySet& duplicate)
{
    for (Property& property : properties)
        if (const Property* stored = duplicate.findAnimatedProperty(property.name.c_str()))
            property.numKeyFrames = stored->numKeyFrames;
}

void AnimatedPropertySet::freeAllData()
{
    for (Property& property : properties)
        property.numKeyFrames = 0;
}

}  // namespace qorv
