/*
 * Mirrors a tree of library nodes as a tree of window entries and keeps the two in step. buildTree
 * makes the entries from scratch, while updateTree walks both trees, notes what to add and what to
 * remove, applies the notes and sorts again, so surviving entries keep their identity and state.
 * Parents own their children through references, and the way back up is a plain pointer that
 * appendChild sets and removeSelf clears.
 */
#include "library/ui/LibraryEntry.h"

#include <algorithm>

namespace qorv {

namespace {

int8_t entryFoldedByte(char c)
{
    return (c >= 'A' && c <= 'Z') ? int8_t(c - 'A' + 'a') : int8_t(c);
}

int8_t entryTileByte(char c)
{
    return (c >= 'a' && c <= 'z') ? int8_t(c - 'a' + 'A') : int8_t(c);
}

// Reads entry.mNode without a check, so the entry must have a node; buildTree makes sure of that
// for the root.
void entryBuildChildren(LibraryEntry& entry)
{
    for (const SmartReference<Library::Node>& child : entry.mNode->children) {
        SmartReference<LibraryEntry> made(new LibraryEntry(child.get()));
        if (made->isFolder())
            entryBuildChildren(*made);
        entry.appendChild(made);
    }
    entry.alphabetizeChildren(false);
}

int entrySourceOf(const Library::Node& node)
{
    return node.isUser ? LibraryEntry::kUserSource : LibraryEntry::kLibrarySource;
}

// Notes new entries instead of attaching them, so the children being searched do not change during
// the walk. Below a new folder nothing is found, so its whole subtree is noted, parents before
// children. The plain parent pointers stay valid because the list itself holds the new entries.
void entryGatherAdditions(LibraryEntry& entry, std::vector<std::pair<LibraryEntry*, SmartReference<LibraryEntry>>>& noted)
{
    for (const SmartReference<Library::Node>& child : entry.mNode->children) {
        // A node without a parent has left the tree; entryGatherRemovals would take its entry out
        // again.
        if (!child->parent)
            continue;
        SmartReference<LibraryEntry> found = entry.findChild(child->name, entrySourceOf(*child));
        if (!found) {
            found = SmartReference<LibraryEntry>(new LibraryEntry(child.get()));
            noted.emplace_back(&entry, found);
        }
        if (child->type == Library::AssetType::Folder)
            entryGatherAdditions(*found, noted);
    }
}

// Does not go below a noted entry, since its subtree leaves with it. Removal waits until the walk
// is over because removeSelf erases from the very lists walked here.
void entryGatherRemovals(LibraryEntry& entry, std::vector<SmartReference<LibraryEntry>>& noted)
{
    for (const SmartReference<LibraryEntry>& child : entry.mChildren) {
        if (!child->mNode || child->mNode->parent != entry.mNode.get())
            noted.push_back(child);
        else if (child->isFolder())
            entryGatherRemovals(*child, noted);
    }
}

}  // namespace

SmartReference<LibraryEntry> LibraryEntry::findChild(const std::string& name, int source) const
{
    for (const SmartReference<LibraryEntry>& child : mChildren) {
        const Library::Node* node = child->mNode.get();
        if (!node || node->name != name)
            continue;
        if (source == kAnySource || (source == kUserSource) == node->isUser)
            return child;
    }
    return {};
}

void LibraryEntry::alphabetizeChildren(bool recursive)
{
    std::sort(mChildren.begin(), mChildren.end(), &LibraryEntry::entryCompare);
    if (recursive)
        for (const SmartReference<LibraryEntry>& child : mChildren)
            child->alphabetizeChildren(true);
}

void LibraryEntry::removeSelf()
{
    if (!mParent)
        return;
    // The erase may drop the last reference to this entry, and mParent is still written after it.
    SmartReference<LibraryEntry> keep(this);
    std::vector<SmartReference<LibraryEntry>>& siblings = mParent->mChildren;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [this](const SmartReference<LibraryEntry>& e) { return e.get() == this; });
    if (it != siblings.end())
        siblings.erase(it);
    mParent = nullptr;
}

// Neither sorts nor detaches the child from an earlier parent; the callers here pass new entries
// and sort afterwards.
void LibraryEntry::appendChild(const SmartReference<LibraryEntry>& child)
{
    child->mParent = this;
    mChildren.push_back(child);
}

bool LibraryEntry::stringCompare(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int8_t x = entryFoldedByte(a[i]), y = entryFoldedByte(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool LibraryEntry::entryCompare(const SmartReference<LibraryEntry>& a, const SmartReference<LibraryEntry>& b)
{
    static const std::string kNone;
    return stringCompare(a->mNode ? a->mNode->name : kNone, b->mNode ? b->mNode->name : kNone);
}

// Case decides at the first position where it differs, before later letters count: "Ab" comes
// before "aa", because 'A' (65) is below 'a' (97). A longer name usually follows its prefix, but
// if its next byte is 0x80 or above, that byte is negative, less than the 0 of the ended name, and
// the longer name comes first.
bool LibraryEntry::tileCompare(const std::string& a, const std::string& b)
{
    // Position by position up to the shorter name's end; its end reads as a 0 byte.
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char ca = i < a.size() ? a[i] : '\0', cb = i < b.size() ? b[i] : '\0';
        const int8_t ua = entryTileByte(ca), ub = entryTileByte(cb);
        if (ua != ub)
            return ua < ub;
        if (ca != cb)
            return int8_t(ca) < int8_t(cb);
        if (ca == '\0')
            return false;
    }
    return false;
}

SmartReference<LibraryEntry> LibraryEntry::buildTree(Library::Node* node)
{
    if (!node)
        return {};
    SmartReference<LibraryEntry> root(new LibraryEntry(node, false));
    entryBuildChildren(*root);
    return root;
}

void LibraryEntry::updateTree(LibraryEntry& root)
{
    if (!root.mNode)
        return;
    std::vector<std::pair<LibraryEntry*, SmartReference<LibraryEntry>>> added;
    entryGatherAdditions(root, added);
    for (auto& [parent, entry] : added)
        parent->appendChild(entry);
    std::vector<SmartReference<LibraryEntry>> removed;
    entryGatherRemovals(root, removed);
    for (const SmartReference<LibraryEntry>& entry : removed)
        entry->removeSelf();
    root.alphabetizeChildren(true);
}

}  // namespace qorv
