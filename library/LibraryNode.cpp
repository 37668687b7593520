// The tree's nodes: lookups and removal.

#include "library/Library.h"

#include <string_view>

namespace qorv {

// A child can outlive this node while someone else holds a reference to it, so its pointer back is
// cleared. A child that has another parent by now keeps that one.
Library::Node::~Node()
{
    for (const SmartReference<Node>& child : children)
        if (child->parent == this)
            child->parent = nullptr;
}

unsigned Library::Node::getChildCount() const
{
    return (unsigned)children.size();
}

// Looks at direct children alone and ignores isUser; among equal names the first wins.
Library::Node* Library::Node::findChild(const std::string& childName) const
{
    for (const SmartReference<Node>& child : children)
        if (child->name == childName)
            return child.get();
    return nullptr;
}

// Takes one step per call: "Materials/Wood/Oak" picks Materials here and hands "Wood/Oak" to it.
// The first child that fits is followed without trying later ones.
Library::Node* Library::Node::getNodeFromPath(const char* nodePath, bool userLibrary)
{
    if (!nodePath)
        return nullptr;
    const std::string_view whole(nodePath);
    const size_t slash = whole.find('/');
    const std::string_view first = whole.substr(0, slash);
    for (const SmartReference<Node>& child : children) {
        if (child->isUser != userLibrary || child->name != first)
            continue;
        // One closing slash is accepted: for "Oak/" slash is 3 and the size 4.
        if (slash == std::string_view::npos || slash + 1 == whole.size())
            return child.get();
        return child->getNodeFromPath(nodePath + slash + 1, userLibrary);
    }
    return nullptr;
}

// With clearParent false the node leaves the list but still builds its paths through the former
// parent.
void Library::Node::removeSelf(bool clearParent)
{
    if (!parent)
        return;
    std::vector<SmartReference<Node>>& siblings = parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == this) {
            siblings.erase(it);
            // erase has invalidated the iterator, so the loop must end here.
            break;
        }
    }
    if (clearParent)
        parent = nullptr;
}

bool Library::Node::doesChildExist(const std::string& childName) const
{
    if (name == childName)
        return true;
    for (const SmartReference<Node>& child : children)
        if (child->doesChildExist(childName))
            return true;
    return false;
}

}  // namespace qorv
