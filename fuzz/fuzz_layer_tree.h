#pragma once

// The layer-tree check the texture-project fuzz targets share: every child names its
// parent, and no branch is deeper than the readers' cap plus the given slack (the
// levels a paste may add under the cap). Aborts on a fault; answers the deepest level.

#include "texproject/Layer.h"

#include <cstdint>
#include <cstdlib>

namespace qorv::fuzz {

// Walks without a recursion limit of its own: a tree the reader let through deeper than
// its cap is a failure.
inline uint32_t checkLayerTreeDepth(const Layer* layer, uint32_t depth, uint32_t slack)
{
    if (depth > Layer::kMaxReadDepth + slack)
        std::abort();
    uint32_t deepest = depth;
    for (const auto* list : {&layer->colorChildren, &layer->maskChildren})
        for (const auto& child : *list) {
            if (!child || child->parent != layer)
                std::abort();
            const uint32_t d = checkLayerTreeDepth(child.get(), depth + 1, slack);
            deepest = d > deepest ? d : deepest;
        }
    return deepest;
}

}  // namespace qorv::fuzz
