#pragma once

// The library's GUI pieces that other windows use: the drag payload of a library item
// and the download progress bar of a node.

#include "gui/Control.h"
#include "gui/GUIDraw.h"
#include "gui/DragDrop.h"
#include "library/Library.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qorv {

// Holds its node, so a tree rebuilt meanwhile leaves it a node to read.
class LibraryProgressBar : public Control {
public:
    LibraryProgressBar();
    void setNode(Library::Node* node) { mNode = SmartReference<Library::Node>(node); }
    Library::Node* getNode() const { return mNode.get(); }
    // Of the running payload download (0 while its size is unknown); the path index's
    // own progress for its nodes.
    float getProgress() const
    {
        if (!mNode)
            return 0.0f;
        if (mNode->bytesTotal > 0)
            return float(double(std::min(mNode->bytesReceived, mNode->bytesTotal)) / double(mNode->bytesTotal));
        return mNode->progress;
    }
    // The fill of a queued download's strip: received over total in whole percent,
    // halves away from zero; 0 while nothing arrived or the total is unknown.
    static float fillFraction(const Library::Node& node);

    void setBounds(const GUIRect& rect) override;
    // Only while the node's download is queued or running: the strip, its fill and
    // "Queued" or "Downloading".
    void drawSelf() const override;

private:
    SmartReference<Library::Node> mNode;
    SmartReference<GUITexture> mBackground;
    SmartReference<GUITexture> mBar;
};

}  // namespace qorv
