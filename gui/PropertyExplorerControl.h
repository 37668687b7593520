#pragma once

// The animated-property window's tree of the scene's animatable properties. Stand-in
// until the compound widgets provide it: it shows nothing and counts how often it was
// asked to rebuild from the scene and its selection.
//
// Main thread only.

#include "gui/Control.h"

#include <cstdint>

namespace qorv {

class PropertyExplorerControl : public Control {
public:
    // Rebuilds the explorer from the scene and its selection.
    void refreshScene() { ++mRefreshCount; }
    int32_t getRefreshCount() const { return mRefreshCount; }

private:
    int32_t mRefreshCount = 0;
};

}  // namespace qorv
