#pragma once

// The library's GUI pieces that other windows use: the drag payload of a library item
// and the download progress bar of a node.

#include "gui/Control.h"
#include "gui/DragDrop.h"
#include "library/Library.h"

#include <cstdint>
#include <string>

namespace qorv {

class LibraryProgressBar : public Control {
public:
    void setNode(Library::Node* node) { mNode = node; }
    Library::Node* getNode() const { return mNode; }
    float getProgress() const { return mNode ? mNode->progress : 0.0f; }

private:
    Library::Node* mNode = nullptr;
};

}  // namespace qorv
