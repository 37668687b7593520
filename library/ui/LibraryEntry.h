#pragma once

// A browser window's own tree over the library's nodes: one entry per node, holding the
// node and the window's state for it (collapsed in the folder tree). The folder tree,
// the history and the tiles refer to entries, which stay put while the library changes
// nodes in place, adds user assets and removes them. Main thread only.

#include "core/SmartReference.h"
#include "library/Library.h"

#include <string>
#include <vector>

namespace qorv {

class LibraryEntry : public SmartReferenceObject {
public:
    explicit LibraryEntry(Library::Node* node, bool collapsed = true) : mNode(node), mCollapsed(collapsed) {}

    // Source of findChild: library nodes, user nodes, either.
    static constexpr int kLibrarySource = 0;
    static constexpr int kUserSource = 1;
    static constexpr int kAnySource = 2;

    // The first direct child whose node has exactly that name and the source; null if none.
    SmartReference<LibraryEntry> findChild(const std::string& name, int source) const;
    // Sorts the children by the folder order (not stable); recursive: every level below.
    void alphabetizeChildren(bool recursive);
    // Takes the entry out of its parent's children (the others keep their order); its
    // parent becomes null. Nothing without a parent.
    void removeSelf();
    // Appends child, which becomes this entry's.
    void appendChild(const SmartReference<LibraryEntry>& child);
    bool isFolder() const { return mNode && mNode->type == Library::AssetType::Folder; }

    // The folder tree's order: ASCII capitals lower-cased, bytes compared as signed
    // 8-bit values (so bytes of 0x80 and up come first), a prefix before the longer name.
    static bool stringCompare(const std::string& a, const std::string& b);
    static bool entryCompare(const SmartReference<LibraryEntry>& a, const SmartReference<LibraryEntry>& b);
    // The tiles' order: ASCII small letters upper-cased, signed 8-bit bytes; equal
    // letters then by their raw bytes ("A" before "a"). So "_" sorts after the letters
    // here and before them in the folder tree.
    static bool tileCompare(const std::string& a, const std::string& b);

    // A new entry tree for node and everything below it, each level sorted; the root is
    // not collapsed.
    static SmartReference<LibraryEntry> buildTree(Library::Node* node);
    // Brings the tree below root up to date with the library tree below root's node:
    // entries for new nodes (by name and source), removal of entries whose node left its
    // parent, then every level sorted. Entries that stay keep their node.
    static void updateTree(LibraryEntry& root);

    SmartReference<Library::Node> mNode;
    bool mCollapsed = true;
    LibraryEntry* mParent = nullptr;
    std::vector<SmartReference<LibraryEntry>> mChildren;
};

}  // namespace qorv
