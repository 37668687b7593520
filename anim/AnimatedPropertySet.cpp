/*
 * Keeps three views of the same objects in step: a flat list that owns the properties, a group
 * tree that points at them, and a table of groups registered by index. Scalar registrations pass
 * through one template that checks the name and builds the property, then through a common step
 * that enters it in a group and in the list; a vector is four such scalars in a new group.
 * Replacing and removing have to update each view that holds the pointer, or it would dangle.
 * Searches over the tree mostly share one stack-based walk, while the first-match search by name
 * recurses in its own order.
 */
#include "anim/AnimatedPropertySet.h"

#include "core/Log.h"

#include <algorithm>

namespace qorv {

namespace {

// Every group at or below the start, the last pushed taken first and its children
// pushed in order, so later children are visited first.
template <class Visit>
PropertyGroup* walkPropertyGroupsByStack(PropertyGroup* start, Visit visit)
{
    // With a root holding A and B, and A holding C, the visits go root, B, A, C. The walk ends at
    // the first group for which visit answers true and returns it; a null start gives null.
    std::vector<PropertyGroup*> stack;
    if (start)
        stack.push_back(start);
    while (!stack.empty()) {
        PropertyGroup* group = stack.back();
        stack.pop_back();
        if (visit(group))
            return group;
        for (PropertyGroup* child : group->children)
            stack.push_back(child);
    }
    return nullptr;
}

bool propertySetNameIs(const std::string& name, const char* text)
{
    // Null matches nothing, not even an empty name. It is tested first because comparing a
    // std::string with a null pointer is undefined.
    return text && name == text;
}

}  // namespace

PropertyGroup* AnimatedPropertySet::registerPropertyGroup(const char* name, PropertyGroup* parent, uint32_t position)
{
    PropertyGroup* group = new PropertyGroup(name);
    if (!parent)
        parent = mRoot;
    // Still null after the fallback means the tree is empty, so this group becomes the root and
    // the position has no effect.
    if (!parent) {
        mRoot = group;
    } else {
        // The clamp keeps the insertion inside the vector and makes kAppend, the largest uint32_t,
        // mean the end. With three children, position 1 inserts before the second and position 9
        // appends.
        const size_t at = std::min<size_t>(position, parent->children.size());
        parent->children.insert(parent->children.begin() + ptrdiff_t(at), group);
        // The back link is what getGroupPath climbs and what removePropertyGroup uses to find the
        // siblings; a group without one is treated as the root.
        group->parent = parent;
    }
    return group;
}

int32_t AnimatedPropertySet::registerPropertyGroup(const char* name, int32_t parent)
{
    // An index of -1, or one that groupAt does not know, becomes null and so places the group
    // under the root.
    PropertyGroup* group = registerPropertyGroup(name, groupAt(parent), kAppend);
    // The index is the place in this table, so groups registered by pointer get none. Removal
    // blanks an entry without erasing it, which keeps the later indices valid.
    mGroupsByIndex.push_back(group);
    return int32_t(mGroupsByIndex.size() - 1);
}

PropertyGroup* AnimatedPropertySet::groupAt(int32_t index) const
{
    // Null also comes back for the index of a removed group; registering with such an index then
    // falls back to the root.
    return index >= 0 && size_t(index) < mGroupsByIndex.size() ? mGroupsByIndex[size_t(index)] : nullptr;
}

bool AnimatedPropertySet::registerAnimatedProperty(AnimatedProperty* property, PropertyGroup* group)
{
    // Owned once: a second registration would delete it twice.
    if (!property || containsProperty(property)) {
        Log::warn("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedProperty - %s property\n",
                  property ? "an already registered" : "a null");
        return false;
    }
    if (!group)
        group = mRoot;
    // While there is no root the property goes into the list alone. findPropertyGroup then finds
    // no holder for it, so it cannot be replaced or given a path.
    if (group)
        group->groupProperties.push_back(property);
    mProperties.push_back(property);
    property->lastValue = property->getCurrentValue();
    return true;
}

template <class T>
bool AnimatedPropertySet::registerScalar(const char* name, T& value, PropertyGroup* group, const char* displayName,
                                         float minimum, float maximum, const char* caller)
{
    // The search covers the groups below the given one as well. Without a group it covers the
    // whole set, so an "X" inside some vector already blocks a plain "X" registered with a null
    // group.
    if (!name || findAnimatedProperty(name, group, true)) {
        Log::warn("INTERNAL ERROR: AnimatedPropertySet::%s - The name \"%s\" is already in use\n", caller,
                  name ? name : "(null)");
        return false;
    }
    auto* property = new AnimatedPropertyScalar<T>(&value);
    property->name = name;
    property->displayName = displayName ? displayName : name;
    property->minValue = minimum;
    property->maxValue = maximum;
    // The property is new and not null, so the checks there pass and the set takes ownership.
    return registerAnimatedProperty(property, group);
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, float& value, PropertyGroup* group,
                                                   const char* displayName, float minimum, float maximum)
{
    return registerScalar(name, value, group, displayName, minimum, maximum, "registerAnimatedProperty");
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, unsigned int& value, PropertyGroup* group,
                                                   const char* displayName, unsigned int minimum,
                                                   unsigned int maximum)
{
    // The limits are kept as floats, so whole numbers above 16777216 may be rounded.
    return registerScalar(name, value, group, displayName, float(minimum), float(maximum),
                          "registerAnimatedProperty");
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, int& value, PropertyGroup* group,
                                                   const char* displayName, int minimum, int maximum)
{
    return registerScalar(name, value, group, displayName, float(minimum), float(maximum),
                          "registerAnimatedProperty");
}

bool AnimatedPropertySet::registerAnimatedProperty(const char* name, bool& value, PropertyGroup* group,
                                                   const char* displayName)
{
    return registerScalar(name, value, group, displayName, 0.0f, 1.0f, "registerAnimatedProperty");
}

bool AnimatedPropertySet::registerAnimatedVector(const char* name, float* values, PropertyGroup* group, bool colour)
{
    // The group-name check needs a real starting point, so null is resolved to the root here; the
    // property search keeps the null and covers the whole set.
    const PropertyGroup* parent = group ? group : mRoot;
    if (!name || !values || findAnimatedProperty(name, group, true) ||
        (parent && parent->findPropertyGroup(name, 0, false))) {
        Log::warn("INTERNAL ERROR: AnimatedPropertySet::registerAnimatedVector - The name \"%s\" is already in use\n",
                  name ? name : "(null)");
        return false;
    }
    // Without a group this lands under the root, or becomes the root of an empty set.
    PropertyGroup* vector = registerPropertyGroup(name, group, kAppend);
    // Colours keep these stored names too, and only their display names differ. findAnimatedVector
    // recognises a vector by a first property named "X".
    const char* names[4] = {"X", "Y", "Z", "W"};
    const char* colourNames[4] = {"R", "G", "B", "A"};
    // The group was created just above and is empty, so the four names cannot clash and the
    // results need no check. The values must be four consecutive floats.
    for (int i = 0; i < 4; ++i)
        registerAnimatedProperty(names[i], values[i], vector, colour ? colourNames[i] : names[i], 0.0f, 0.0f);
    return true;
}

bool AnimatedPropertySet::replaceAnimatedProperty(AnimatedProperty* replacement, AnimatedProperty* old)
{
    // Replacing a property by itself would delete the property that stays.
    PropertyGroup* group = replacement && old && replacement != old ? findPropertyGroup(old) : nullptr;
    if (!group)
        return false;
    // The keys have to be copied while the old property still exists.
    old->sequence.copyKeyFrames(replacement->sequence);
    // Swapping in place, here and in the flat list, keeps the order, so indices into the set still
    // mean the same property.
    std::replace(group->groupProperties.begin(), group->groupProperties.end(), old, replacement);
    std::replace(mProperties.begin(), mProperties.end(), old, replacement);
    delete old;
    return true;
}

template <class T>
bool AnimatedPropertySet::rebind(AnimatedProperty* old, T& value)
{
    // Checked before anything is allocated, so a refusal leaves nothing to free; the replacement
    // below repeats the same lookup and finds the group again.
    if (!old || !findPropertyGroup(old))
        return false;
    auto* property = new AnimatedPropertyScalar<T>(&value);
    property->name = old->name;
    property->displayName = old->displayName;
    // The old limits are not carried over: a number gets 0 to 0, a bool 0 to 1.
    property->minValue = 0.0f;
    property->maxValue = std::is_same_v<T, bool> ? 1.0f : 0.0f;
    return replaceAnimatedProperty(property, old);
}

bool AnimatedPropertySet::replaceAnimatedProperty(AnimatedProperty* old, float& value) { return rebind(old, value); }
bool AnimatedPropertySet::replaceAnimatedProperty(AnimatedProperty* old, unsigned int& value)
{
    return rebind(old, value);
}
bool AnimatedPropertySet::replaceAnimatedProperty(AnimatedProperty* old, int& value) { return rebind(old, value); }
bool AnimatedPropertySet::replaceAnimatedProperty(AnimatedProperty* old, bool& value) { return rebind(old, value); }

// Leaves the set empty and usable again, and a second call, such as the destructor's, finds
// nothing to delete. Group and property pointers and group indices handed out before are invalid
// afterwards.
void AnimatedPropertySet::freeAllData()
{
    delete mRoot;
    mRoot = nullptr;
    mGroupsByIndex.clear();
    for (AnimatedProperty* property : mProperties)
        delete property;
    mProperties.clear();
}

AnimatedProperty* AnimatedPropertySet::getAnimatedProperty(uint32_t index) const
{
    if (index >= mProperties.size()) {
        Log::warn("AnimatedPropertySet::getAnimatedProperty got bad index %i exceeds %i\n", int(index),
                  int(mProperties.size()));
        return nullptr;
    }
    return mProperties[index];
}

bool AnimatedPropertySet::containsProperty(const AnimatedProperty* property) const
{
    return std::find(mProperties.begin(), mProperties.end(), property) != mProperties.end();
}

AnimatedProperty* AnimatedPropertySet::findAnimatedProperty(const char* name, const PropertyGroup* group,
                                                            bool recursive) const
{
    if (group)
        return group->findAnimatedProperty(name, recursive);
    // The flat list already spans all groups, so recursive makes no difference here, and the
    // earliest registered match wins.
    for (AnimatedProperty* property : mProperties)
        if (propertySetNameIs(property->name, name))
            return property;
    return nullptr;
}

PropertyGroup* AnimatedPropertySet::findPropertyGroup(const char* name, uint32_t occurrence, PropertyGroup* group) const
{
    PropertyGroup* start = group ? group : mRoot;
    if (!start)
        return nullptr;
    if (occurrence == 0 && propertySetNameIs(start->name, name))
        return start;
    return start->findPropertyGroup(name, occurrence, false);
}

PropertyGroup* AnimatedPropertySet::findFirstPropertyGroup(const char* name, bool recursive, PropertyGroup* group) const
{
    PropertyGroup* start = group ? group : mRoot;
    if (!start)
        return nullptr;
    if (propertySetNameIs(start->name, name))
        return start;
    // All direct children are compared before any of them is entered, so a match one level down
    // beats a deeper one under an earlier sibling.
    for (PropertyGroup* child : start->children)
        if (propertySetNameIs(child->name, name))
            return child;
    // Below that level the search goes branch by branch. With children A and B, a match at A/C/N
    // is returned before one at B/N, although it lies deeper.
    if (recursive)
        for (PropertyGroup* child : start->children)
            if (PropertyGroup* found = findFirstPropertyGroup(name, true, child))
                return found;
    return nullptr;
}

bool AnimatedPropertySet::findSubGroupsByName(const char* name, std::vector<PropertyGroup*>& out,
                                              PropertyGroup* group) const
{
    // The visitor answers false even on a match, so the walk covers the whole tree. Matches are
    // appended to what out already holds, so pass it empty if the answer should speak for this
    // search alone.
    walkPropertyGroupsByStack(group ? group : mRoot, [&](PropertyGroup* g) {
        if (propertySetNameIs(g->name, name))
            out.push_back(g);
        return false;
    });
    return !out.empty();
}

// Compares addresses and does not read the property, so a pointer the tree does not hold simply
// gives null.
PropertyGroup* AnimatedPropertySet::findPropertyGroup(const AnimatedProperty* property) const
{
    return walkPropertyGroupsByStack(mRoot, [&](PropertyGroup* g) {
        return std::find(g->groupProperties.begin(), g->groupProperties.end(), property) != g->groupProperties.end();
    });
}

bool AnimatedPropertySet::getGroupPath(const AnimatedProperty* property, std::string& out) const
{
    const PropertyGroup* group = property ? findPropertyGroup(property) : nullptr;
    if (!group)
        return false;
    out = group->name + property->displayName;
    for (; group && group->parent; group = group->parent)
        out = group->name + out;
    return true;
}

bool AnimatedPropertySet::removePropertiesOf(PropertyGroup* group)
{
    // The erasing is done on the flat list, not on the vector being iterated, so the loop stays
    // valid. A property missing from the flat list is not owned by the set and is left undeleted.
    for (AnimatedProperty* property : group->groupProperties) {
        auto at = std::find(mProperties.begin(), mProperties.end(), property);
        if (at == mProperties.end()) {
            Log::warn("WARNING: AnimatedPropertySet::removePropertiesFromSetList - AnimatedProperty not found in set "
                      "list\n");
            continue;
        }
        mProperties.erase(at);
        delete property;
    }
    group->groupProperties.clear();
    bool removed = true;
    // Children remove themselves from this group's list.
    while (!group->children.empty()) {
        PropertyGroup* child = group->children.back();
        // Each success shortens the list by one. After a refusal the same child would stay last,
        // so the loop has to stop or it would not end.
        if (!removePropertyGroup(child)) {
            removed = false;
            break;
        }
    }
    return removed;
}

bool AnimatedPropertySet::removePropertyGroup(PropertyGroup* group)
{
    if (!group)
        return false;
    if (!group->parent) {
        Log::warn("AnimatedPropertySet::removePropertyGroup - PropertyGroup %s has no parent - can't remove root "
                  "node\n",
                  group->name.c_str());
        return false;
    }
    // The contents go first, sub-groups included through the recursion between these two methods,
    // while the group is still linked to its parent.
    removePropertiesOf(group);
    std::vector<PropertyGroup*>& siblings = group->parent->children;
    auto at = std::find(siblings.begin(), siblings.end(), group);
    if (at == siblings.end()) {
        Log::warn("AnimatedPropertySet::removePropertyGroup - PropertyGroup %s not found for parent %s?\n",
                  group->name.c_str(), group->parent->name.c_str());
        return false;
    }
    siblings.erase(at);
    // Owners that registered by index find nothing there any more.
    std::replace(mGroupsByIndex.begin(), mGroupsByIndex.end(), group, static_cast<PropertyGroup*>(nullptr));
    group->children.clear();
    delete group;
    return true;
}

float* AnimatedPropertySet::findAnimatedVector(const char* name) const
{
    const PropertyGroup* vector = findFirstPropertyGroup(name, true, nullptr);
    // Only the first group of that name is considered; if it is not a vector the answer is null,
    // even when a later group of the same name is one.
    if (!vector || vector->groupProperties.empty() || vector->groupProperties[0]->name != "X")
        return nullptr;
    // The address bound to "X" is the start of the array given to registerAnimatedVector, so the
    // other three floats follow it.
    return vector->groupProperties[0]->boundValue<float>();
}

bool AnimatedPropertySet::groupHasKeyFrames(const char* groupName) const
{
    const PropertyGroup* group = findFirstPropertyGroup(groupName, true, nullptr);
    // The walk takes a non-const group, but this visitor only reads. A name that is not found
    // gives false.
    return group && walkPropertyGroupsByStack(const_cast<PropertyGroup*>(group), [](PropertyGroup* g) {
               for (const AnimatedProperty* property : g->groupProperties)
                   if (property->sequence.numKeyFrames() > 0)
                       return true;
               return false;
           });
}

void AnimatedPropertySet::write(Serializer& serializer) const
{
    if (mRoot)
        mRoot->write(serializer);
}

void AnimatedPropertySet::read(Serializer& serializer)
{
    // A set without a root writes nothing, so it consumes nothing here either; reader and writer
    // agree only if both have registered their groups.
    if (!mRoot)
        return;
    // Cleared over the whole tree before reading starts, because a mark left by an earlier read
    // would otherwise still be set.
    walkPropertyGroupsByStack(mRoot, [](PropertyGroup* g) {
        g->readMark = false;
        return false;
    });
    mRoot->read(serializer);
}

}  // namespace qorv
