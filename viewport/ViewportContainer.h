#pragma once

// The tool window that shows the viewports of one frame: a split tree of nodes (each
// leaf one viewport), the separators between the halves, maximizing one viewport over
// the whole window and back, and the tree's place in workspace files. Ids: the
// container is registered as "viewportcontainer<n>", its viewports as "viewport<n>".
//
// Dragging a separator moves every separator in line with it (a straight cut through
// the whole layout), stops where a node would go below its minimum size, and snaps to
// a parallel separator within 10 points on release.
//
// Main thread only.

#include "gui/GUIDraw.h"  // windows hold texture references
#include "gui/Window.h"
#include "gui/Workspace.h"

#include <vector>

namespace qorv {

class Viewport;
class ViewportNode;
class ViewportSeparator;

class ViewportContainer : public Window {
public:
    ViewportContainer();
    ~ViewportContainer() override;

    void setBounds(const GUIRect& rect) override;
    float getMinWidth() const override;
    float getMinHeight() const override;
    void handleEvent(const Event* event) override;
    void onDestroy() override;

    int32_t getViewportCount() const;
    bool isMaximized() const { return mMaximizedViewport != nullptr; }
    // Maximizes the node's viewport over the container, or restores the maximized one.
    void maximize(ViewportNode* node);
    // reset, then a single leaf holding the viewport.
    void resetRoot(Viewport* viewport);
    // Unregisters every viewport and empties the container.
    void reset();
    void serialize(Workspace::ViewportContainerDesc& desc) const;
    // False for a description without a root, or one that yields no viewport (the
    // container is then empty).
    bool deserialize(const Workspace::ViewportContainerDesc& desc);
    static bool isResizingAny() { return mHasSelectedSeparator; }

    ViewportNode* getRoot() const { return mRoot.get(); }
    ViewportNode* getMaximizedNode() const { return mMaximizedNode; }
    Viewport* getMaximizedViewport() const { return mMaximizedViewport.get(); }
    // Restores the maximized viewport to its node (nothing when none is maximized).
    void restoreMaximized();
    // Takes the maximized node's viewport over the container.
    void maximizeViewport(ViewportNode* node, const SmartReference<Viewport>& viewport);

    // ---- Separators ----
    void rebuildSeparators();
    void handleSeparatorSelect(ViewportSeparator* separator);
    void handleSeparatorDeselect();
    void handleDragSeparator(ViewportSeparator* separator, float distance);
    void findNeighborSeparators(ViewportSeparator* separator, std::vector<ViewportSeparator*>& out) const;
    ViewportSeparator* checkSeparatorSnap(ViewportSeparator* active) const;
    void snapSeparator(ViewportSeparator* separator, ViewportSeparator* target);
    // The first separator whose world rectangle holds the point, edges included.
    ViewportSeparator* findSeparator(float x, float y) const;
    void resizeViewportNodes(ViewportSeparator* separator, float distance);
    void setActiveSeparator(ViewportSeparator* separator) { mActiveSeparator = separator; }
    ViewportSeparator* getActiveSeparator() const { return mActiveSeparator; }
    const std::vector<SmartReference<ViewportSeparator>>& getSeparators() const { return mSeparators; }
    const std::vector<GUIRect>& getSavedRects() const { return mSavedRects; }

    // True from a separator's press to its release, in any container.
    static bool mHasSelectedSeparator;

    // A new container for the next free "viewportcontainer<n>" (n >= 0), registered.
    static SmartReference<ViewportContainer> createRegistered();

private:
    // The world rectangle of a separator.
    GUIRect worldRect(const ViewportSeparator& separator) const;
    // The nodes on the two sides of a separator at its world corner.
    void separatorNodes(const GUIRect& world, bool vertical, ViewportNode*& before, ViewportNode*& after) const;

    std::vector<SmartReference<ViewportSeparator>> mSeparators;
    std::vector<GUIRect> mSavedRects;
    SmartReference<ViewportNode> mRoot;
    ViewportNode* mMaximizedNode = nullptr;
    SmartReference<Viewport> mMaximizedViewport;
    ViewportSeparator* mActiveSeparator = nullptr;
};

}  // namespace qorv
