#pragma once

// One node of a viewport container's split tree: a leaf holds one viewport, a split
// node holds two child nodes (side by side or one above the other) with a separator
// between them. The orientation is not stored; it follows from the children's
// rectangles. Nodes lay out their children in proportion, answer the minimum size of
// their subtree, find the nodes around a separator, and read and write the tree's
// workspace description.
//
// Rectangles are in the parent's coordinates, origin lower left, y up. Main thread only.

#include "gui/Control.h"
#include "gui/Workspace.h"

#include <string>
#include <vector>

namespace qorv {

class Viewport;
class ViewportContainer;
class ViewportSeparator;

class ViewportNode : public Control {
public:
    // Most viewports one editor holds; splits, pop-outs and workspaces stop there.
    static constexpr int32_t kMaxViewports = 16;

    ViewportNode();
    ~ViewportNode() override;

    void setBounds(const GUIRect& rect) override;
    float getMinWidth() const;
    float getMinHeight() const;
    int32_t getViewportCount() const;
    Viewport* getViewport() const { return mViewport.get(); }
    ViewportNode* getFirst() const { return mFirst.get(); }
    ViewportNode* getSecond() const { return mSecond.get(); }
    bool isLeaf() const { return mViewport != nullptr; }
    bool isSplit() const { return mFirst && mSecond; }

    // Makes the node a leaf holding the viewport and installs the split tree's handlers
    // in it; null changes nothing.
    void setViewport(Viewport* viewport);
    // Takes the viewport out of the node (it stays alive for the caller).
    SmartReference<Viewport> takeViewport();
    // The two children of a split; both become this node's.
    void setChildren(const SmartReference<ViewportNode>& first, const SmartReference<ViewportNode>& second);

    // The node with its lower right (Left), lower left (Right, Above) or upper left
    // (Below) corner at the world point, searched self first, then depth first.
    ViewportNode* findNodeLeft(float x, float y);
    ViewportNode* findNodeRight(float x, float y);
    ViewportNode* findNodeBelow(float x, float y);
    ViewportNode* findNodeAbove(float x, float y);

    void serialize(Workspace::ViewportNodeDesc* desc) const;
    // Leaves the node empty for a missing or empty description. Subtrees deeper than a
    // workspace may hold, and viewports beyond kMaxViewports, are left out; a split that
    // lost one side takes the other side's place.
    void deserialize(const Workspace::ViewportNodeDesc* desc);
    // Unregisters every viewport of the subtree from the editor.
    void reset();
    // The nearest container above asks its separators to be rebuilt.
    void rebuildSeparators();
    // Appends one separator per split node, node before first subtree before second.
    void rebuildSeparators(std::vector<SmartReference<ViewportSeparator>>& out) const;
    // The smallest n >= 1 with no window "viewport<n>".
    int32_t getNextId() const;
    ViewportContainer* findContainer() const;

    // The handlers a leaf installs in its viewport.
    void handleSetViewport(Viewport* viewport);
    void handleSplitVertical();
    void handleSplitHorizontal();
    void handleMaximize();
    void handleRemove();
    void handleUndock();
    // Removes a leaf: its sibling takes the parent's place.
    void removeNode(ViewportNode* node);

    // A new viewport of the kind (the canvas comes from the factory its subsystem
    // installs; without one a 3D viewport stands in).
    static SmartReference<Viewport> createViewport(bool canvas);
    static Function<Viewport*()> CanvasFactory;
    // A copy of the viewport: same kind, same workspace state.
    static SmartReference<Viewport> cloneViewport(const Viewport& viewport);
    // Registers the viewport under "viewport<n>"; false (nothing registered) when the
    // editor already holds kMaxViewports viewports.
    static bool registerNewViewport(const SmartReference<Viewport>& viewport, int32_t n);
    // How many windows registered with the editor are viewports.
    static int32_t countRegisteredViewports();
    // Whether a workspace id may name a viewport: "viewport" and decimal digits.
    static bool isViewportId(const std::string& id);

private:
    void split(bool vertical);
    void installHandlers(Viewport& viewport);
    void deserializeAt(const Workspace::ViewportNodeDesc* desc, int32_t depth);
    // Moves a child's contents (viewport or children) into this node.
    void adopt(ViewportNode& from);

    SmartReference<Viewport> mViewport;
    SmartReference<ViewportNode> mFirst;
    SmartReference<ViewportNode> mSecond;
};

}  // namespace qorv
