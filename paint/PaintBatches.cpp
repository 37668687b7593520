#include "paint/PaintBatches.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Cells a sub-mesh may be drawn in along one axis; UVs beyond it are bad UVs anyway.
constexpr float kPaintBatchesMaxCellSpan = 64.0f;

}  // namespace

std::vector<PaintBatch> planPaintBatches(const std::vector<const SubMeshSceneObject*>& subMeshes, size_t first,
                                         size_t last, size_t limit)
{
    std::vector<PaintBatch> batches;
    const size_t n = subMeshes.size();
    if (n == 0 || limit == 0)
        return batches;
    last = std::min(last, n - 1);
    size_t next = first;
    while (next <= last && next < n) {
        PaintBatch batch{next, 0};
        while (next < n && batch.count < limit) {
            ++batch.count;
            const size_t here = next++;
            if (next >= n)
                break;
            if (subMeshes[next] != subMeshes[batch.first])
                break;
            // An odd batch with exactly one dab after it closes: that dab draws alone.
            if ((batch.count & 1u) == 1u && n - here - 1 == 1)
                break;
        }
        batches.push_back(batch);
    }
    return batches;
}

std::vector<std::pair<int, int>> paintUVCells(const vec4& b)
{
    std::vector<std::pair<int, int>> cells;
    for (float f : {b.x, b.y, b.z, b.w})
        if (!(std::fabs(f) < 1.0e6f))
            return cells;
    const float u0 = std::floor(b.x), v0 = std::floor(b.y);
    const float u1 = std::ceil(b.z), v1 = std::ceil(b.w);
    if (!(u1 > u0) || !(v1 > v0) || u1 - u0 > kPaintBatchesMaxCellSpan || v1 - v0 > kPaintBatchesMaxCellSpan)
        return cells;
    for (int v = int(v0); v < int(v1); ++v)
        for (int u = int(u0); u < int(u1); ++u)
            cells.emplace_back(u, v);
    return cells;
}

}  // namespace qorv
