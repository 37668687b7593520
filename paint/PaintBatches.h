#pragma once

// How the dabs of one paint pass are cut into draws, and which UDIM cells a sub-mesh's
// geometry is drawn in. A draw carries up to 13 dabs of one sub-mesh; it closes early
// when the next dab lies on another sub-mesh, or so that a batch of odd size is not
// followed by a lone last dab (odd counts are what the warm-up builds).

#include "core/Vector.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace qorv {

class SubMeshSceneObject;

struct PaintBatch {
    size_t first = 0;
    size_t count = 0;
};

// The draws for dabs first..last (inclusive; a last past the end means to the end) of
// dabs on `subMeshes` (one entry a dab), at most `limit` dabs a draw. The last index
// bounds where a draw starts, not where it ends.
std::vector<PaintBatch> planPaintBatches(const std::vector<const SubMeshSceneObject*>& subMeshes, size_t first,
                                         size_t last, size_t limit);

// The UDIM cells (u, v) that UV bounds (min u, min v, max u, max v) cover, row by row;
// none for collapsed or non-finite bounds.
std::vector<std::pair<int, int>> paintUVCells(const vec4& bounds);

}  // namespace qorv
