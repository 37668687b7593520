/*
 * Builds a uniform grid over a mesh's texture space in the constructor and answers point queries
 * from it. Triangle boxes come first, then a counting pass sizes each cell, a running sum turns
 * counts into starts, and a second pass writes the triangle indices. Both passes and the query
 * divide coordinates into cells the same way, so a point inside a box meets its triangle in the
 * cell or on the oversized list. If construction returns early, size stays 0 and queries find
 * nothing.
 */
#include "spline/MeshUVGrid.h"

#include "geometry/Mesh.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

struct UVBox {
    float u0, v0, u1, v1;
};

// The texture box of a triangle, widened a little: a coordinate counts as inside a
// triangle up to a small barycentric slack, so it may lie just past the box.
bool triangleUVBox(const Mesh& mesh, uint32_t triangle, const float* uv, uint32_t stride, UVBox& out)
{
    float u[3], v[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t i = mesh.indices[size_t(triangle) * 3 + size_t(k)];
        if (i >= mesh.vertexCount)
            return false;
        u[k] = uv[size_t(i) * stride];
        v[k] = uv[size_t(i) * stride + 1];
        if (!std::isfinite(u[k]) || !std::isfinite(v[k]))
            return false;
    }
    out.u0 = std::min({u[0], u[1], u[2]});
    out.u1 = std::max({u[0], u[1], u[2]});
    out.v0 = std::min({v[0], v[1], v[2]});
    out.v1 = std::max({v[0], v[1], v[2]});
    // The fixed part gives even a triangle without extent a box; a box of 0.5 by 0.2 grows by
    // 0.000051 on each side.
    const float pad = 1e-4f * std::max(out.u1 - out.u0, out.v1 - out.v0) + 1e-6f;
    out.u0 -= pad;
    out.v0 -= pad;
    out.u1 += pad;
    out.v1 += pad;
    return true;
}

}  // namespace

MeshUVGrid::MeshUVGrid(const Mesh& mesh)
{
    const float* uv = mesh.attrib(Mesh::AttribTexCoord);
    const uint32_t stride = mesh.components(Mesh::AttribTexCoord);
    const uint64_t triangles = mesh.indices ? mesh.indexCount / 3 : 0;
    if (!uv || stride < 2 || triangles == 0 || triangles > uint64_t(UINT32_MAX))
        return;
    std::vector<UVBox> boxes(static_cast<size_t>(triangles));
    // 0 is left out, 1 goes into cells, 2 is oversized. The filling pass takes only 1, so it
    // writes exactly what was counted.
    std::vector<uint8_t> valid(static_cast<size_t>(triangles), 0);
    float u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
    for (uint32_t t = 0; t < uint32_t(triangles); ++t) {
        if (!triangleUVBox(mesh, t, uv, stride, boxes[t]))
            continue;
        valid[t] = 1;
        u0 = std::min(u0, boxes[t].u0);
        v0 = std::min(v0, boxes[t].v0);
        u1 = std::max(u1, boxes[t].u1);
        v1 = std::max(v1, boxes[t].v1);
        ++listed;
    }
    if (listed == 0)
        return;
    // About two triangles a cell on an evenly unwrapped mesh.
    size = uint32_t(std::clamp(std::sqrt(double(listed) / 2.0), 1.0, 2048.0));
    minU = u0;
    minV = v0;
    cellU = std::max((u1 - u0) / float(size), 1e-12f);
    cellV = std::max((v1 - v0) / float(size), 1e-12f);
    const auto cellsOf = [this](const UVBox& b, uint32_t& i0, uint32_t& j0, uint32_t& i1, uint32_t& j1) {
        // Clamped before the conversion, since the far edge of the outermost box may divide to
        // size, one past the last cell.
        const auto at = [this](float x, float origin, float cell) {
            return uint32_t(std::clamp(std::floor((x - origin) / cell), 0.0f, float(size - 1)));
        };
        i0 = at(b.u0, minU, cellU);
        i1 = at(b.u1, minU, cellU);
        j0 = at(b.v0, minV, cellV);
        j1 = at(b.v1, minV, cellV);
        return uint64_t(i1 - i0 + 1) * uint64_t(j1 - j0 + 1);
    };
    std::vector<uint32_t> counts(size_t(size) * size + 1, 0);
    const uint64_t wide = std::max<uint64_t>(kMaxCellsPerTriangle, uint64_t(size) * 4);
    // 200 triangles give a 10 by 10 grid and a budget of 3200 + 100 entries.
    uint64_t budget = uint64_t(listed) * kEntriesPerTriangle + uint64_t(size) * size;
    for (uint32_t t = 0; t < uint32_t(triangles); ++t) {
        uint32_t i0, j0, i1, j1;
        if (!valid[t])
            continue;
        const uint64_t cells = cellsOf(boxes[t], i0, j0, i1, j1);
        // Up to 64 cells go in even when the budget is spent. At size 100, a triangle over 300
        // cells is below the limit of 400 but needs 300 entries left.
        if (cells > wide || (cells > kMaxCellsPerTriangle && cells > budget)) {
            oversized.push_back(t);
            valid[t] = 2;
            continue;
        }
        budget -= std::min(budget, cells);
        for (uint32_t j = j0; j <= j1; ++j)
            for (uint32_t i = i0; i <= i1; ++i)
                ++counts[size_t(j) * size + i];
    }
    // The extra last count stays 0: counts 2, 0, 3, 0 become starts 0, 2, 2, 5, the last being the
    // total.
    offsets.assign(counts.size(), 0);
    for (size_t c = 1; c < counts.size(); ++c)
        offsets[c] = offsets[c - 1] + counts[c - 1];
    entries.resize(offsets.back());
    // Write cursors are a copy, because queries need the starts unchanged.
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (uint32_t t = 0; t < uint32_t(triangles); ++t) {
        uint32_t i0, j0, i1, j1;
        if (valid[t] != 1)
            continue;
        cellsOf(boxes[t], i0, j0, i1, j1);
        for (uint32_t j = j0; j <= j1; ++j)
            for (uint32_t i = i0; i <= i1; ++i)
                entries[fill[size_t(j) * size + i]++] = t;
    }
}

std::pair<const uint32_t*, const uint32_t*> MeshUVGrid::cellRange(float u, float v) const
{
    const std::pair<const uint32_t*, const uint32_t*> none(nullptr, nullptr);
    if (size == 0 || !std::isfinite(u) || !std::isfinite(v))
        return none;
    const float fu = std::floor((u - minU) / cellU), fv = std::floor((v - minV) / cellV);
    // Outside the widened boxes of every triangle: no triangle holds it.
    if (fu < 0.0f || fv < 0.0f || fu >= float(size) || fv >= float(size))
        return none;
    const size_t cell = size_t(fv) * size + size_t(fu);
    return {entries.data() + offsets[cell], entries.data() + offsets[cell + 1]};
}

}  // namespace qorv
