#pragma once

// The library's GUI pieces that other windows use: the drag payload of a library item
// and the download progress bar of a node.

#include "gui/Control.h"
#include "gui/DragDrop.h"
#include "library/Library.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace qorv {

// Holds its node, so a tree rebuilt meanwhile leaves it a node to read.
class LibraryProgressBar : public Control {
public:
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

private:
    SmartReference<Library::Node> mNode;
};

}  // namespace qorv
