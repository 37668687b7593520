#include "geometry/subdivision/AdaptiveMesh.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

struct AdaptiveFill {
    std::vector<uint32_t>& grid;
    uint32_t gridStart, resolution;
    const std::vector<AdaptiveMesh::LevelTables>& levels;
    const std::vector<uint32_t>& vertexOf;

    void set(uint32_t x, uint32_t y, uint32_t slot) { grid[gridStart + x + resolution * y] = vertexOf[slot]; }

    // Quad `face` of `level` (its corners at cornerBase .. + 3 of that level's
    // tables) covers the square with corners (gx[i], gy[i]) in its corner order;
    // its edge points, face point and sub-quads fill the square's inside. A
    // sub-quad keeps its parent's turning sense: corner, edge point, face point,
    // the previous edge's point.
    void quad(uint32_t level, uint32_t face, uint32_t cornerBase, const uint32_t slots[4], const uint32_t gx[4],
              const uint32_t gy[4])
    {
        for (int i = 0; i < 4; ++i)
            set(gx[i], gy[i], slots[i]);
        const uint32_t span = gx[0] > gx[2] ? gx[0] - gx[2] : gx[2] - gx[0];
        if (span < 2 || level >= levels.size())
            return;
        const AdaptiveMesh::LevelTables& t = levels[level];
        const uint32_t centre = t.slotCount + face;
        const uint32_t cx = (gx[0] + gx[2]) / 2, cy = (gy[0] + gy[2]) / 2;
        set(cx, cy, centre);
        uint32_t edge[4], mx[4], my[4];
        for (int i = 0; i < 4; ++i) {
            edge[i] = t.edgeTarget[cornerBase + i];
            mx[i] = (gx[i] + gx[(i + 1) % 4]) / 2;
            my[i] = (gy[i] + gy[(i + 1) % 4]) / 2;
            set(mx[i], my[i], edge[i]);
        }
        for (int i = 0; i < 4; ++i) {
            const int before = (i + 3) % 4;
            const uint32_t childSlots[4] = {slots[i], edge[i], centre, edge[before]};
            const uint32_t cgx[4] = {gx[i], mx[i], cx, mx[before]};
            const uint32_t cgy[4] = {gy[i], my[i], cy, my[before]};
            const uint32_t child = cornerBase + (uint32_t)i;
            quad(level + 1, child, 4 * child, childSlots, cgx, cgy);
        }
    }
};

// Squared distance between the straight midpoint of p and q and the surface point r.
float adaptiveBend(const float* positions, uint32_t p, uint32_t q, uint32_t r)
{
    float sum = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = 0.5f * (positions[3 * (size_t)p + a] + positions[3 * (size_t)q + a]) - positions[3 * (size_t)r + a];
        sum += d * d;
    }
    return sum;
}

}  // namespace

void AdaptiveMesh::setup(const std::vector<uint32_t>& polygonFirst, const std::vector<uint32_t>& polygonSize,
                         const std::vector<uint32_t>& cornerUVSlot, const std::vector<LevelTables>& levels,
                         const std::vector<uint32_t>& vertexOf, const std::vector<uint32_t>& polygonSubMesh,
                         const std::vector<uint32_t>& startTriangles)
{
    levelCount = (uint32_t)levels.size();
    surfaces.clear();
    grid.clear();
    shownIndex.clear();
    baseFirst = polygonFirst;
    baseSize = polygonSize;
    baseCorners = cornerUVSlot;
    const uint32_t L = levelCount;
    const uint32_t baseResolution = (1u << L) + 1, subResolution = (1u << (L - 1)) + 1;
    for (uint32_t p = 0; p < polygonFirst.size(); ++p) {
        const uint32_t first = polygonFirst[p], n = polygonSize[p];
        Surface s;
        s.basePolygon = p;
        s.startTriangle = startTriangles[p];
        s.subMesh = polygonSubMesh[p];
        if (n == 4) {
            s.resolution = baseResolution;
            s.gridStart = (uint32_t)grid.size();
            grid.resize(grid.size() + (size_t)baseResolution * baseResolution, 0);
            AdaptiveFill fill{grid, s.gridStart, baseResolution, levels, vertexOf};
            const uint32_t e = baseResolution - 1;
            const uint32_t slots[4] = {cornerUVSlot[first], cornerUVSlot[first + 1], cornerUVSlot[first + 2],
                                       cornerUVSlot[first + 3]};
            const uint32_t gx[4] = {0, e, e, 0}, gy[4] = {0, 0, e, e};
            fill.quad(0, p, first, slots, gx, gy);
            surfaces.push_back(s);
            continue;
        }
        // A header, then the sub-quad of every corner k with the polygon's centre
        // at (0, 0) and corner k at the far grid corner.
        s.sides = n;
        surfaces.push_back(s);
        const LevelTables& t = levels[0];
        for (uint32_t k = 0; k < n; ++k) {
            Surface q = s;
            q.sides = 0;
            q.resolution = subResolution;
            q.gridStart = (uint32_t)grid.size();
            grid.resize(grid.size() + (size_t)subResolution * subResolution, 0);
            AdaptiveFill fill{grid, q.gridStart, subResolution, levels, vertexOf};
            const uint32_t e = subResolution - 1;
            const uint32_t slots[4] = {cornerUVSlot[first + k], t.edgeTarget[first + k], t.slotCount + p,
                                       t.edgeTarget[first + (k + n - 1) % n]};
            const uint32_t gx[4] = {e, 0, 0, e}, gy[4] = {e, e, 0, 0};
            const uint32_t child = first + k;
            fill.quad(1, child, 4 * child, slots, gx, gy);
            surfaces.push_back(q);
        }
    }
}

void AdaptiveMesh::split(const Patch& p, const float* positions, float t2, std::vector<Patch>& leaves) const
{
    const Surface& s = surfaces[p.surface];
    const uint32_t x0 = p.x, y0 = p.y, x1 = p.x + p.spanX, y1 = p.y + p.spanY;
    const uint32_t hx = p.spanX / 2, hy = p.spanY / 2;
    const uint32_t c0 = at(s, x0, y0), c1 = at(s, x1, y0), c2 = at(s, x1, y1), c3 = at(s, x0, y1);
    // A direction bends only when both of its edges do; one cell wide it cannot split.
    // A surface shown at full detail splits down to single cells.
    const bool full = isFullDetail(p.surface);
    const bool splitX = p.spanX >= 2 && (full || std::min(adaptiveBend(positions, c0, c1, at(s, x0 + hx, y0)),
                                                 adaptiveBend(positions, c3, c2, at(s, x0 + hx, y1))) > t2);
    const bool splitY = p.spanY >= 2 && (full || std::min(adaptiveBend(positions, c1, c2, at(s, x1, y0 + hy)),
                                                 adaptiveBend(positions, c0, c3, at(s, x0, y0 + hy))) > t2);
    if (splitX && splitY) {
        const uint32_t ox[4] = {0, hx, hx, 0}, oy[4] = {0, 0, hy, hy};
        for (int c = 0; c < 4; ++c)
            split(Patch{p.surface, x0 + ox[c], y0 + oy[c], hx, hy}, positions, t2, leaves);
    } else if (splitX) {
        split(Patch{p.surface, x0, y0, hx, p.spanY}, positions, t2, leaves);
        split(Patch{p.surface, x0 + hx, y0, hx, p.spanY}, positions, t2, leaves);
    } else if (splitY) {
        split(Patch{p.surface, x0, y0, p.spanX, hy}, positions, t2, leaves);
        split(Patch{p.surface, x0, y0 + hy, p.spanX, hy}, positions, t2, leaves);
    } else {
        leaves.push_back(p);
    }
}

bool AdaptiveMesh::freeDiscardableData(bool keepVertices, bool keepTopology)
{
    if (keepTopology)
        return true;
    // Shrunk as well as emptied: the point is the memory.
    smoothLayout.clear();
    std::vector<uint8_t>().swap(mUsed);
    if (!keepVertices)
        std::vector<uint32_t>().swap(shownIndex);
    return true;
}

uint64_t AdaptiveMesh::memoryUse() const
{
    const auto bytes = [](const auto& v) { return uint64_t(v.capacity()) * sizeof(v[0]); };
    return bytes(surfaces) + bytes(grid) + bytes(fused) + bytes(thresholds) + bytes(baseFirst) + bytes(baseSize) +
           bytes(baseCorners) + bytes(shownIndex) + bytes(fullDetail) + bytes(mUsed) + smoothLayout.memoryUse();
}

bool AdaptiveMesh::refreshBilinear(const float* base, uint32_t stride, uint32_t baseCount, Mesh& full) const
{
    float* positions = full.attrib(Mesh::AttribPosition);
    float* normals = full.attrib(Mesh::AttribNormal);
    const uint32_t pw = full.components(Mesh::AttribPosition), nw = full.components(Mesh::AttribNormal);
    if (!base || stride < 3 || !positions || pw < 3 || fused.size() != full.vertexCount || grid.empty())
        return false;
    for (uint32_t v : grid)
        if (v >= full.vertexCount)
            return false;
    for (uint32_t c : baseCorners)
        if (c >= baseCount)
            return false;
    struct P {
        float v[3];
    };
    const auto corner = [&](uint32_t p, uint32_t k) {
        const float* b = base + size_t(baseCorners[size_t(baseFirst[p]) + k]) * stride;
        return P{{b[0], b[1], b[2]}};
    };
    // The grid filled from its corners at (0, 0), (e, 0), (e, e), (0, e).
    const auto fill = [&](const Surface& s, const P& c0, const P& c1, const P& c2, const P& c3) {
        const uint32_t e = s.resolution - 1;
        for (uint32_t y = 0; y <= e; ++y)
            for (uint32_t x = 0; x <= e; ++x) {
                const float fx = float(x) / float(e), fy = float(y) / float(e);
                float* to = positions + size_t(at(s, x, y)) * pw;
                for (int k = 0; k < 3; ++k)
                    to[k] = c0.v[k] * (1 - fx) * (1 - fy) + c1.v[k] * fx * (1 - fy) + c2.v[k] * fx * fy +
                            c3.v[k] * (1 - fx) * fy;
            }
    };
    for (size_t i = 0; i < surfaces.size();) {
        const Surface& s = surfaces[i];
        const uint32_t p = s.basePolygon;
        if (p >= baseFirst.size() || size_t(baseFirst[p]) + baseSize[p] > baseCorners.size())
            return false;
        const uint32_t n = baseSize[p];
        if (s.sides == 0) {
            if (n != 4 || s.resolution < 2)
                return false;
            fill(s, corner(p, 0), corner(p, 1), corner(p, 2), corner(p, 3));
            ++i;
            continue;
        }
        if (i + n >= surfaces.size() || s.sides != n)
            return false;
        P centre{{0, 0, 0}};
        std::vector<P> middle(n);  // edge k runs from corner k to k + 1
        for (uint32_t k = 0; k < n; ++k) {
            const P a = corner(p, k), b = corner(p, (k + 1) % n);
            for (int c = 0; c < 3; ++c) {
                centre.v[c] += a.v[c] / float(n);
                middle[k].v[c] = 0.5f * (a.v[c] + b.v[c]);
            }
        }
        // Sub-quad k: the centre at (0, 0), the previous edge's midpoint at (e, 0),
        // corner k at (e, e) and edge k's midpoint at (0, e).
        for (uint32_t k = 0; k < n; ++k) {
            const Surface& q = surfaces[i + 1 + k];
            if (q.resolution < 2)
                return false;
            fill(q, centre, middle[(k + n - 1) % n], corner(p, k), middle[k]);
        }
        i += 1 + n;
    }
    if (!normals || nw < 3)
        return true;
    // Area-weighted over the cells, gathered at the first vertex of each position so
    // seams do not show.
    std::vector<float> sum(size_t(full.vertexCount) * 3, 0.0f);
    for (const Surface& s : surfaces) {
        if (s.sides != 0)
            continue;
        for (uint32_t y = 0; y + 1 < s.resolution; ++y)
            for (uint32_t x = 0; x + 1 < s.resolution; ++x) {
                const uint32_t c[4] = {at(s, x, y), at(s, x + 1, y), at(s, x + 1, y + 1), at(s, x, y + 1)};
                float a[3], b[3];
                for (int k = 0; k < 3; ++k) {
                    a[k] = positions[size_t(c[2]) * pw + k] - positions[size_t(c[0]) * pw + k];
                    b[k] = positions[size_t(c[3]) * pw + k] - positions[size_t(c[1]) * pw + k];
                }
                const float nrm[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                for (uint32_t v : c)
                    for (int k = 0; k < 3; ++k)
                        sum[size_t(fused[v]) * 3 + k] += nrm[k];
            }
    }
    for (uint32_t v = 0; v < full.vertexCount; ++v) {
        const float* n = &sum[size_t(fused[v]) * 3];
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0f)
            for (int k = 0; k < 3; ++k)
                normals[size_t(v) * nw + k] = n[k] / len;
    }
    return true;
}

bool AdaptiveMesh::flagHighDetailVertices(const std::vector<uint32_t>& vertices)
{
    fullDetail.assign(surfaces.size(), 0);
    bool any = false;
    uint32_t polygon = 0;
    for (uint32_t a = 0; a < surfaces.size(); a += 1 + surfaces[a].sides, ++polygon) {
        if (polygon >= baseFirst.size() || polygon >= baseSize.size())
            break;
        bool moved = false;
        for (uint32_t k = 0; k < baseSize[polygon] && !moved; ++k) {
            const size_t corner = size_t(baseFirst[polygon]) + k;
            moved = corner < baseCorners.size() &&
                    std::binary_search(vertices.begin(), vertices.end(), baseCorners[corner]);
        }
        if (!moved)
            continue;
        any = true;
        for (uint32_t k = 0; k <= surfaces[a].sides && a + k < surfaces.size(); ++k)
            fullDetail[a + k] = 1;
    }
    return any;
}

bool AdaptiveMesh::generateIndices(const float* positions, float threshold, uint32_t subMeshCount, bool polygonLines,
                                   Lists& out)
{
    out = Lists();
    const float t2 = threshold * threshold;
    mUsed.assign(fused.size(), 0);

    // Input polygons (a quad surface or a header) by sub-mesh, in order within each.
    std::vector<uint32_t> items;
    for (uint32_t a = 0; a < surfaces.size(); a += 1 + surfaces[a].sides)
        items.push_back(a);
    std::stable_sort(items.begin(), items.end(),
                     [this](uint32_t a, uint32_t b) { return surfaces[a].subMesh < surfaces[b].subMesh; });

    // Patches to show; a header shown whole is a patch of span 0.
    std::vector<std::vector<Patch>> shown(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t a = items[i];
        const Surface& s = surfaces[a];
        if (s.sides == 0) {
            split(Patch{a, 0, 0, s.resolution - 1, s.resolution - 1}, positions, t2, shown[i]);
            continue;
        }
        // A polygon that is not a quad is one fan only after a single level, and
        // only when the threshold asks for a bend at all.
        if (levelCount > 1 || t2 == 0.0f || isFullDetail(a))
            for (uint32_t k = 1; k <= s.sides; ++k)
                split(Patch{a + k, 0, 0, surfaces[a + k].resolution - 1, surfaces[a + k].resolution - 1}, positions,
                      t2, shown[i]);
        else
            shown[i].push_back(Patch{a, 0, 0, 0, 0});  // spans 0: the whole fan
    }
    for (const std::vector<Patch>& patches : shown)
        for (const Patch& p : patches) {
            const Surface& s = surfaces[p.surface];
            if (p.spanX == 0) {
                for (uint32_t k = 1; k <= s.sides; ++k) {
                    const Surface& q = surfaces[p.surface + k];
                    mark(at(q, q.resolution - 1, q.resolution - 1));
                }
                continue;
            }
            mark(at(s, p.x, p.y));
            mark(at(s, p.x + p.spanX, p.y));
            mark(at(s, p.x + p.spanX, p.y + p.spanY));
            mark(at(s, p.x, p.y + p.spanY));
        }

    std::vector<uint32_t>& tri = out.triangles;
    std::vector<uint32_t>& lines = out.lines;
    out.ranges.assign(subMeshCount ? subMeshCount : 1, SubMeshIndexRange{});
    std::vector<uint32_t> ring;
    // The points in use along the grid from (xa, ya) to (xb, yb), one axis at a
    // time, the start included and the end left out.
    auto walk = [&](const Surface& s, uint32_t xa, uint32_t ya, uint32_t xb, uint32_t yb) {
        const int dx = xb > xa ? 1 : (xb < xa ? -1 : 0), dy = yb > ya ? 1 : (yb < ya ? -1 : 0);
        for (uint32_t x = xa, y = ya; x != xb || y != yb; x += dx, y += dy) {
            const uint32_t v = at(s, x, y);
            if (inUse(v) && (ring.empty() || ring.back() != v))
                ring.push_back(v);
        }
    };
    auto fan = [&](uint32_t centre) {
        for (size_t k = 0; k < ring.size(); ++k) {
            const uint32_t a = ring[k], b = ring[(k + 1) % ring.size()];
            if (a == b)
                continue;
            tri.insert(tri.end(), {centre, a, b});
            if (polygonLines)
                lines.insert(lines.end(), {a, b, centre, a});
        }
    };
    std::vector<uint32_t> sideA, sideB;
    // The points in use along one straight side, in order from (xa, ya) to (xb, yb),
    // both ends included.
    auto side = [&](const Surface& s, uint32_t xa, uint32_t ya, uint32_t xb, uint32_t yb, std::vector<uint32_t>& out) {
        out.clear();
        const int dx = xb > xa ? 1 : (xb < xa ? -1 : 0), dy = yb > ya ? 1 : (yb < ya ? -1 : 0);
        for (uint32_t x = xa, y = ya;; x += dx, y += dy) {
            const uint32_t v = at(s, x, y);
            if (inUse(v) || (x == xa && y == ya) || (x == xb && y == yb))
                out.push_back(v);
            if (x == xb && y == yb)
                break;
        }
    };
    // A patch one cell thin: triangles between its long sides a (along the turning
    // sense) and b (beside it, same direction), advancing along whichever side is
    // behind in grid steps.
    auto strip = [&](const Surface& s, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        const bool alongX = x1 - x0 >= y1 - y0;
        if (alongX) {
            side(s, x0, y0, x1, y0, sideA);
            side(s, x0, y1, x1, y1, sideB);
        } else {
            side(s, x1, y0, x1, y1, sideA);
            side(s, x0, y0, x0, y1, sideB);
        }
        // Grid position of each point along the long axis, for the zip order.
        std::vector<uint32_t> atA, atB;
        auto positionsOf = [&](const std::vector<uint32_t>& chain, uint32_t fixed, std::vector<uint32_t>& out) {
            out.clear();
            uint32_t k = 0;
            const uint32_t length = alongX ? x1 - x0 : y1 - y0;
            for (uint32_t t = 0; t <= length && k < chain.size(); ++t) {
                const uint32_t v = alongX ? at(s, x0 + t, fixed) : at(s, fixed, y0 + t);
                if (v == chain[k]) {
                    out.push_back(t);
                    ++k;
                }
            }
        };
        positionsOf(sideA, alongX ? y0 : x1, atA);
        positionsOf(sideB, alongX ? y1 : x0, atB);
        size_t i = 0, j = 0;
        while (i + 1 < sideA.size() || j + 1 < sideB.size()) {
            const bool advanceA =
                j + 1 >= sideB.size() || (i + 1 < sideA.size() && atA[i + 1] <= atB[j + 1]);
            if (advanceA) {
                tri.insert(tri.end(), {sideA[i], sideA[i + 1], sideB[j]});
                if (polygonLines)
                    lines.insert(lines.end(), {sideA[i], sideA[i + 1], sideA[i + 1], sideB[j]});
                ++i;
            } else {
                tri.insert(tri.end(), {sideA[i], sideB[j + 1], sideB[j]});
                if (polygonLines)
                    lines.insert(lines.end(), {sideB[j], sideB[j + 1], sideA[i], sideB[j + 1]});
                ++j;
            }
        }
        if (polygonLines)
            lines.insert(lines.end(), {sideA.front(), sideB.front(), sideA.back(), sideB.back()});
    };
    // Where each sub-mesh starts in both lists; the entry past the last is the end.
    const uint32_t rangeCount = (uint32_t)out.ranges.size();
    std::vector<uint32_t> triStart(rangeCount + 1, 0), lineStart(rangeCount + 1, 0);
    uint32_t subMesh = 0;
    auto reach = [&](uint32_t m) {
        while (subMesh < m) {
            ++subMesh;
            triStart[subMesh] = (uint32_t)tri.size();
            lineStart[subMesh] = (uint32_t)lines.size();
        }
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const Surface& base = surfaces[items[i]];
        reach(std::min(base.subMesh, rangeCount - 1));
        const uint32_t groupStart = (uint32_t)tri.size();
        for (const Patch& p : shown[i]) {
            const Surface& s = surfaces[p.surface];
            ring.clear();
            if (p.spanX == 0) {
                // The whole polygon as a fan around its centre through its rim.
                for (uint32_t k = 1; k <= s.sides; ++k) {
                    const Surface& q = surfaces[p.surface + k];
                    const uint32_t e = q.resolution - 1;
                    walk(q, e, 0, e, e);
                    walk(q, e, e, 0, e);
                }
                const Surface& q0 = surfaces[p.surface + 1];
                if (ring.size() > 1 && ring.front() == ring.back())
                    ring.pop_back();
                fan(at(q0, 0, 0));
                continue;
            }
            const uint32_t x0 = p.x, y0 = p.y, x1 = p.x + p.spanX, y1 = p.y + p.spanY;
            walk(s, x0, y0, x1, y0);
            walk(s, x1, y0, x1, y1);
            walk(s, x1, y1, x0, y1);
            walk(s, x0, y1, x0, y0);
            if (ring.size() == 4) {
                out.quadGroups.push_back(Mesh::PolyGroup{(uint32_t)tri.size(), 2});
                tri.insert(tri.end(), {ring[0], ring[1], ring[2], ring[0], ring[2], ring[3]});
                if (polygonLines)
                    lines.insert(lines.end(), {ring[0], ring[1], ring[1], ring[2], ring[2], ring[3], ring[3], ring[0]});
                continue;
            }
            // Finer neighbours put points on this patch's edges: a fan around the
            // centre takes them all, so no crack opens along them.
            if (p.spanX >= 2 && p.spanY >= 2) {
                const uint32_t centre = at(s, x0 + p.spanX / 2, y0 + p.spanY / 2);
                mark(centre);
                fan(centre);
                continue;
            }
            // One cell thin there is no centre: a strip zips the two long sides,
            // each taken in the grid's turning sense (bottom then top along x, right
            // then left along y).
            strip(s, x0, y0, x1, y1);
        }
        if (tri.size() > groupStart) {
            out.polygonGroups.push_back(Mesh::PolyGroup{groupStart, ((uint32_t)tri.size() - groupStart) / 3});
            out.polygonKeys.push_back(base.startTriangle);
        }
        if (!polygonLines) {
            // The input polygon's outline through its points in use.
            ring.clear();
            if (base.sides == 0) {
                const uint32_t e = base.resolution - 1;
                walk(base, 0, 0, e, 0);
                walk(base, e, 0, e, e);
                walk(base, e, e, 0, e);
                walk(base, 0, e, 0, 0);
            } else {
                for (uint32_t k = 1; k <= base.sides; ++k) {
                    const Surface& q = surfaces[items[i] + k];
                    const uint32_t e = q.resolution - 1;
                    walk(q, e, 0, e, e);
                    walk(q, e, e, 0, e);
                }
            }
            if (ring.size() > 1 && ring.front() == ring.back())
                ring.pop_back();
            for (size_t k = 0; ring.size() > 1 && k < ring.size(); ++k)
                lines.insert(lines.end(), {ring[k], ring[(k + 1) % ring.size()]});
        }
    }
    reach(rangeCount);
    for (uint32_t r = 0; r < rangeCount; ++r)
        out.ranges[r] = SubMeshIndexRange{triStart[r], triStart[r + 1] - triStart[r], lineStart[r],
                                          lineStart[r + 1] - lineStart[r]};
    return !tri.empty();
}

}  // namespace qorv

namespace qorv {

namespace {

// Sparse weights of one vertex, merged by cluster.
struct AdaptiveWeights {
    std::vector<std::pair<uint32_t, float>> entries;

    void add(const SkinInfluences& from, uint32_t v, float share)
    {
        if (share == 0.0f)
            return;
        for (uint32_t k = from.start[v]; k < from.start[v + 1]; ++k)
            addOne(from.cluster[k], from.weight[k] * share);
    }
    void addEntries(const AdaptiveWeights& other, float share)
    {
        if (share == 0.0f)
            return;
        for (const auto& [cluster, weight] : other.entries)
            addOne(cluster, weight * share);
    }
    void addOne(uint32_t cluster, float weight)
    {
        for (auto& e : entries)
            if (e.first == cluster) {
                e.second += weight;
                return;
            }
        entries.emplace_back(cluster, weight);
    }
};

}  // namespace

bool AdaptiveMesh::interpolateClusterWeights(const SkinInfluences& base, uint32_t fullVertexCount,
                                             SkinInfluences& out) const
{
    // Grids that do not cover the full mesh would leave vertices without an influence.
    if (surfaces.empty() || fused.size() != fullVertexCount)
        return false;
    const uint32_t baseVertices = base.vertexCount();
    for (uint32_t corner : baseCorners)
        if (corner >= baseVertices)
            return false;
    for (uint32_t v : grid)
        if (v >= fullVertexCount)
            return false;
    std::vector<AdaptiveWeights> weights(fullVertexCount);
    std::vector<uint8_t> done(fullVertexCount, 0);
    // Each full-mesh vertex is written once, by the first grid that holds it: grids meet
    // along edges whose points depend on the edge's two ends alone, so every side agrees.
    auto write = [&](uint32_t v, AdaptiveWeights&& w) {
        if (done[v])
            return;
        done[v] = 1;
        weights[v] = std::move(w);
    };
    // Bilinear over a grid of `resolution` points a side with the given corner weights
    // at (0, 0), (e, 0), (e, e), (0, e).
    auto fill = [&](const Surface& s, const AdaptiveWeights* corners[4]) {
        const uint32_t e = s.resolution - 1;
        for (uint32_t y = 0; y <= e; ++y)
            for (uint32_t x = 0; x <= e; ++x) {
                const uint32_t v = at(s, x, y);
                if (done[v])
                    continue;
                const float u = float(x) / float(e), t = float(y) / float(e);
                AdaptiveWeights w;
                w.addEntries(*corners[0], (1.0f - u) * (1.0f - t));
                w.addEntries(*corners[1], u * (1.0f - t));
                w.addEntries(*corners[2], u * t);
                w.addEntries(*corners[3], (1.0f - u) * t);
                write(v, std::move(w));
            }
    };
    for (size_t i = 0; i < surfaces.size();) {
        const Surface& s = surfaces[i];
        const uint32_t p = s.basePolygon;
        if (p >= baseFirst.size())
            return false;
        const uint32_t first = baseFirst[p], n = baseSize[p];
        std::vector<AdaptiveWeights> corner(n);
        for (uint32_t k = 0; k < n; ++k)
            corner[k].add(base, baseCorners[first + k], 1.0f);
        if (s.sides == 0) {
            if (n != 4 || s.resolution < 2)
                return false;
            const AdaptiveWeights* c[4] = {&corner[0], &corner[1], &corner[2], &corner[3]};
            fill(s, c);
            ++i;
            continue;
        }
        if (i + n >= surfaces.size() || s.sides != n)
            return false;
        AdaptiveWeights centre;
        for (uint32_t k = 0; k < n; ++k)
            centre.addEntries(corner[k], 1.0f / float(n));
        std::vector<AdaptiveWeights> middle(n);  // edge k runs from corner k to k + 1
        for (uint32_t k = 0; k < n; ++k) {
            middle[k].addEntries(corner[k], 0.5f);
            middle[k].addEntries(corner[(k + 1) % n], 0.5f);
        }
        // Sub-quad k: the centre at (0, 0), corner k at (e, e), edge k's midpoint at
        // (0, e) and the previous edge's at (e, 0).
        for (uint32_t k = 0; k < n; ++k) {
            const Surface& q = surfaces[i + 1 + k];
            if (q.resolution < 2)
                return false;
            const AdaptiveWeights* c[4] = {&centre, &middle[(k + n - 1) % n], &corner[k], &middle[k]};
            fill(q, c);
        }
        i += 1 + n;
    }
    out.start.assign(1, 0);
    out.cluster.clear();
    out.weight.clear();
    for (uint32_t v = 0; v < fullVertexCount; ++v) {
        std::vector<std::pair<uint32_t, float>>& e = weights[v].entries;
        std::sort(e.begin(), e.end());
        for (const auto& [cluster, weight] : e)
            if (weight > 0.0f) {
                out.cluster.push_back(cluster);
                out.weight.push_back(weight);
            }
        out.start.push_back(uint32_t(out.cluster.size()));
    }
    return true;
}

}  // namespace qorv
