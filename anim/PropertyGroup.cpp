/*
 * Writes a tree of named groups and their properties as nested blocks, and reads such a stream
 * back into a tree that is already built. Each entry is a small block holding a name, followed by
 * the data of the property or group it names, so the reader can find its target before it reads
 * the data. Entries without a target are read into throwaway objects to keep the stream in step.
 * The search methods walk the same tree and serve the reader for these name lookups.
 */
#include "anim/PropertyGroup.h"

#include "anim/AnimatedProperty.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cstring>

namespace qorv {

namespace {

// A null text matches no group, not even one with an empty name; comparing a std::string with a
// null pointer would be undefined.
bool propertyGroupNameIs(const std::string& name, const char* text)
{
    return text && name == text;
}

// Undo snapshots leave the editor's lock and collapse states alone.
bool propertyGroupIsHistory(const Serializer& serializer)
{
    return serializer.hint == Serializer::HintUndoHistory || serializer.hint == Serializer::HintSecondaryHistoryA ||
           serializer.hint == Serializer::HintSecondaryHistoryB;
}

// Stored groups nest one inside the other; a hostile stream could nest them until the
// stack runs out, far deeper than any registered tree.
constexpr uint32_t kPropertyGroupMaxReadDepth = 256;
// Shared by all nested read() calls, whichever group or serializer they work on.
uint32_t sPropertyGroupReadDepth = 0;

// Counts down in the destructor, so every early return in read() restores the depth.
struct PropertyGroupReadDepth {
    PropertyGroupReadDepth() { ++sPropertyGroupReadDepth; }
    ~PropertyGroupReadDepth() { --sPropertyGroupReadDepth; }
};

}  // namespace

// Longer names are cut: of 70 bytes the first 68 are kept. strnlen also stops the scan there, and
// a null name becomes empty.
PropertyGroup::PropertyGroup(const char* groupName)
    : name(groupName ? std::string(groupName, strnlen(groupName, kMaxNameLength)) : std::string())
{
}

// Deleting a child deletes its own children in turn. The properties are left alone because the set
// owns them.
PropertyGroup::~PropertyGroup()
{
    for (PropertyGroup* child : children)
        delete child;
}

void PropertyGroup::write(Serializer& serializer) const
{
    {
        WriteBlock block("PropGrp", serializer);
        // The reader loops by these two counts, so they must equal the number of entries written
        // below, properties first and then groups.
        block.write("numGrps", uint32_t(children.size()));
        block.write("numProps", uint32_t(groupProperties.size()));
        if (!propertyGroupIsHistory(serializer)) {
            block.write("uiLock", uiLock);
            block.write("uiClps", uiCollapsed);
        }
        block.commit();
    }
    for (const AnimatedProperty* property : groupProperties) {
        {
            WriteBlock block("AnimProp", serializer);
            block.write("propname", property->name);
            block.commit();
        }
        property->write(serializer);
    }
    for (const PropertyGroup* child : children) {
        {
            WriteBlock block("APSubGrp", serializer);
            block.write("grpname", child->name);
            block.commit();
        }
        child->write(serializer);
    }
}

void PropertyGroup::read(Serializer& serializer)
{
    // Set before anything can fail, so a group counts as taken even if its data turns out to be
    // missing. Nothing here clears the mark: a tree that is read again needs its marks reset
    // first, or its children are passed over as already read.
    readMark = true;
    const PropertyGroupReadDepth depth;
    // The guard above has already counted this call, so 256 nested groups are read and the 257th
    // is refused.
    if (sPropertyGroupReadDepth > kPropertyGroupMaxReadDepth) {
        Log::warn("PropertyGroup::read - groups nested deeper than %u, the rest is not read\n",
                  kPropertyGroupMaxReadDepth);
        return;
    }
    uint32_t numGroups = 0;
    uint32_t numProperties = 0;
    // Peeked, not scanned for: a missing block must not swallow what follows.
    if (!serializer.nextBlockIs("PropGrp")) {
        Log::warn("PropertyGroup::read - expected ReadBlock PropGrp - not found\n");
        return;
    }
    {
        ReadBlock block("PropGrp", serializer);
        block.read("numGrps", &numGroups);
        block.read("numProps", &numProperties);
        if (!propertyGroupIsHistory(serializer)) {
            block.read("uiLock", &uiLock);
            block.read("uiClps", &uiCollapsed);
        }
    }
    // Each stored entry is at least a block header, so a count beyond that is hostile;
    // the loops also stop at the first missing block, so no entry's keys land elsewhere.
    for (uint32_t i = 0; i < numProperties; ++i) {
        if (!serializer.nextBlockIs("AnimProp")) {
            Log::warn("PropertyGroup::read expected ReadBlock AnimProp - not found\n");
            return;
        }
        std::string propertyName = "NONE";
        {
            ReadBlock block("AnimProp", serializer);
            block.read("propname", &propertyName);
        }
        // This group's subtree is searched first, so a property of the same name elsewhere doesn't
        // win. The search of the whole tree then catches a property now registered under a
        // different group than the stored one.
        AnimatedProperty* property = findAnimatedProperty(propertyName.c_str(), true);
        if (!property)
            property = findAnimatedPropertyUpHierarchy(propertyName.c_str());
        if (property) {
            property->read(serializer);
        } else {
            // Its blocks still have to be passed over.
            float scratch = 0.0f;
            AnimatedPropertyScalar<float> unmatched(&scratch);
            unmatched.read(serializer);
        }
    }
    for (uint32_t i = 0; i < numGroups; ++i) {
        if (!serializer.nextBlockIs("APSubGrp")) {
            Log::warn("PropertyGroup::read - expected ReadBlock APSubGrp - not found\n");
            return;
        }
        std::string groupName = "NONE";
        {
            ReadBlock block("APSubGrp", serializer);
            block.read("grpname", &groupName);
        }
        // The search starts with this group itself. A stored sub-group bearing this group's own
        // name therefore finds this group, which is already marked, and the step below looks for a
        // child instead.
        PropertyGroup* group = findGroup(groupName.c_str());
        if (!group && groupName == "Fluorsescent")  // a misspelling older scenes stored
            group = findGroup("Fluorescent");
        // Example: with two children named "A", the first stored "A" fills the first child and
        // marks it. The second finds that child again, sees the mark and takes the other. A third
        // finds no unread child and is passed over.
        if (group && group->readMark) {
            // Two stored groups of one name: the next unread child of that name.
            PropertyGroup* unread = nullptr;
            for (PropertyGroup* child : children)
                if (child->name == group->name && !child->readMark) {
                    unread = child;
                    break;
                }
            if (!unread)
                Log::warn("PropertyGroup::read - duplicate grpname %s loading with no extra match?\n",
                          groupName.c_str());
            group = unread;
        }
        if (group) {
            group->read(serializer);
        } else {
            // Passed over: read into a detached copy that matches nothing.
            PropertyGroup unmatched(groupName.c_str());
            // The copy has no parent, children or properties, so lookups inside it can't reach the
            // real tree, and everything nested below is passed over the same way.
            unmatched.read(serializer);
        }
    }
}

AnimatedProperty* PropertyGroup::findAnimatedProperty(const char* text, bool recursive, bool byDisplayName) const
{
    if (!text)
        return nullptr;
    // A group's own properties come before those of its children, so the nearest match on a branch
    // wins.
    for (AnimatedProperty* property : groupProperties)
        if ((byDisplayName ? property->displayName : property->name) == text)
            return property;
    if (recursive)
        for (const PropertyGroup* child : children)
            if (AnimatedProperty* found = child->findAnimatedProperty(text, true, byDisplayName))
                return found;
    return nullptr;
}

AnimatedProperty* PropertyGroup::findAnimatedPropertyUpHierarchy(const char* propertyName) const
{
    // The cast is needed because top() is not const; the search itself changes nothing.
    return const_cast<PropertyGroup*>(this)->top()->findAnimatedProperty(propertyName, true);
}

PropertyGroup* PropertyGroup::findPropertyGroup(const char* groupName, uint32_t occurrence, bool recursive) const
{
    uint32_t seen = 0;
    // The counter advances only on a name match. For children A, B, A and occurrence 1, the first
    // A counts as 0, B is skipped and the last A is returned.
    for (PropertyGroup* child : children)
        if (propertyGroupNameIs(child->name, groupName) && seen++ == occurrence)
            return child;
    // The full occurrence is passed down, not what is left of it: one "A" in each of two branches
    // doesn't satisfy occurrence 1.
    if (recursive)
        for (const PropertyGroup* child : children)
            if (PropertyGroup* found = child->findPropertyGroup(groupName, occurrence, true))
                return found;
    return nullptr;
}

PropertyGroup* PropertyGroup::findGroup(const char* groupName)
{
    if (propertyGroupNameIs(name, groupName))
        return this;
    // The first child's whole subtree is searched before the second child, so a deep match there
    // beats a direct child further on.
    for (PropertyGroup* child : children)
        if (PropertyGroup* found = child->findGroup(groupName))
            return found;
    return nullptr;
}

PropertyGroup* PropertyGroup::top()
{
    PropertyGroup* group = this;
    // Relies on parent being set for each attached child; a group without one counts as the top of
    // its own tree.
    while (group->parent)
        group = group->parent;
    return group;
}

}  // namespace qorv
