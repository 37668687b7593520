/*
 * Clips the outline records of a spline tile to their corners, bins them into a uniform grid and
 * flattens the grid into one array of 32-bit words for a lookup program. Both builders take the
 * same path: gather clipped spans and their bounds, size the cells, list the spans per cell, then
 * write header, offset table and entries. The flat builder also keeps a shape index with each
 * entry and sweeps every row for inside bits, while the spatial one bins the records of all shapes
 * over three axes. Input that is refused returns the grid before anything is written to it.
 */
#include "spline/tools/SplineFillGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Past this many list entries the grid costs more memory than the walk it saves.
constexpr size_t kMaxGridEntries = size_t(1) << 22;

// Keeps the float's bits, so a reader gets the exact value back; a numeric conversion would turn a
// cell width of 0.02 into 0.
uint32_t gridFloatWord(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, sizeof(w));
    return w;
}

// A record after clipping, flat in x and y. The cell lists hold positions in the vector of these,
// so record keeps the index into data.segments that the output needs.
struct FlatSpan {
    float ax, ay, bx, by;
    uint32_t record;
    uint32_t shape;
};

} // namespace

// The line through clipPoint along clipDirection divides the kept part from the pushed part, and
// the pushed end is replaced by clipPoint. Only x and y take part.
void splineFillSpan(const SplineSDFSegment& record, float& ax, float& ay, float& bx, float& by)
{
    ax = record.start.x;
    ay = record.start.y;
    bx = record.end.x;
    by = record.end.y;
    if ((record.flags & (SplineSDFSegment::kStartMoved | SplineSDFSegment::kEndMoved)) == 0)
        return;
    const float alongX = bx - ax, alongY = by - ay;
    const float cx = record.clipDirection.x, cy = record.clipDirection.y;
    const float d = alongX * cx + alongY * cy;
    // With a clipDirection of unit length this leaves the part of the stretch at right angles to
    // the clip line. Its sign does not matter, because only the product of two sides is tested.
    const float nx = alongX - cx * d, ny = alongY - cy * d;
    // A stretch parallel to the clip line, or one of no length, has no normal and stays unclipped;
    // the negated test also catches NaN.
    if (!(std::sqrt(nx * nx + ny * ny) > 0.0f))
        return;
    const float px = record.clipPoint.x, py = record.clipPoint.y;
    const bool startMoved = (record.flags & SplineSDFSegment::kStartMoved) != 0;
    const float keptSide = startMoved ? (bx - px) * nx + (by - py) * ny : (ax - px) * nx + (ay - py) * ny;
    // For start (0, 0), end (1, 0), corner (0.8, 0) and direction (0, 1) the sides are -0.8 and
    // 0.2. With the start moved the product is -0.16 and the start goes to 0.8; with only the end
    // moved it is 0.64 and the end goes there.
    if (keptSide * ((ax - px) * nx + (ay - py) * ny) < 0.0f) {
        ax = px;
        ay = py;
    } else {
        bx = px;
        by = py;
    }
}

// Repeats the flat version's steps with z carried along, so a change to the clipping rule belongs
// in both.
void splineFillSpan3(const SplineSDFSegment& record, vec3& a, vec3& b)
{
    a = record.start;
    b = record.end;
    if ((record.flags & (SplineSDFSegment::kStartMoved | SplineSDFSegment::kEndMoved)) == 0)
        return;
    const vec3 along(b.x - a.x, b.y - a.y, b.z - a.z);
    const vec3& c = record.clipDirection;
    const float d = along.x * c.x + along.y * c.y + along.z * c.z;
    const vec3 n(along.x - c.x * d, along.y - c.y * d, along.z - c.z * d);
    if (!(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) > 0.0f))
        return;
    const vec3& p = record.clipPoint;
    const auto side = [&](const vec3& q) { return (q.x - p.x) * n.x + (q.y - p.y) * n.y + (q.z - p.z) * n.z; };
    const bool startMoved = (record.flags & SplineSDFSegment::kStartMoved) != 0;
    const float keptSide = startMoved ? side(b) : side(a);
    if (keptSide * side(a) < 0.0f)
        a = p;
    else
        b = p;
}

SplineDistanceGrid buildSplineDistanceGrid(const DiscretizedSpline::TileData& data, float reach, uint32_t cellsAcross)
{
    SplineDistanceGrid grid;
    if (data.segments.empty() || !(reach > 0.0f) || !std::isfinite(reach) || cellsAcross == 0)
        return grid;
    std::vector<std::pair<vec3, vec3>> spans(data.segments.size());
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < spans.size(); ++i) {
        splineFillSpan3(data.segments[i], spans[i].first, spans[i].second);
        for (int k = 0; k < 3; ++k) {
            const float a = spans[i].first[k], b = spans[i].second[k];
            // One coordinate that is not finite refuses the whole grid: it would spoil the bounds,
            // and converting NaN to a cell number is undefined.
            if (!std::isfinite(a) || !std::isfinite(b))
                return grid;
            lo[k] = std::min({lo[k], a, b});
            hi[k] = std::max({hi[k], a, b});
        }
    }
    float origin[3], span[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = lo[k] - reach;
        span[k] = hi[k] - lo[k] + 2.0f * reach;
    }
    // The longest axis sets the cell side and the others get as many cells as they need: spans of
    // 1 and 0.1 with 48 across give 48 and 5 cells, the latter 0.02 wide.
    const float side = std::max({span[0], span[1], span[2]}) / float(cellsAcross);
    if (!(side > 0.0f) || !std::isfinite(side))
        return grid;
    uint32_t n[3];
    float size[3];
    for (int k = 0; k < 3; ++k) {
        n[k] = std::clamp(uint32_t(std::ceil(span[k] / side)), 1u, cellsAcross);
        size[k] = span[k] / float(n[k]);
    }
    const size_t cells = size_t(n[0]) * n[1] * n[2];
    std::vector<std::vector<uint32_t>> lists(cells);
    size_t entries = 0;
    for (uint32_t i = 0; i < spans.size(); ++i) {
        uint32_t c0[3], c1[3];
        for (int k = 0; k < 3; ++k) {
            const float a = spans[i].first[k], b = spans[i].second[k];
            const auto cellOf = [&](float v) {
                // The farthest span grown by the reach ends on the grid's own edge, where floor
                // gives n, so the clamp brings it back into the last cell.
                return uint32_t(std::clamp(std::floor((v - origin[k]) / size[k]), 0.0f, float(n[k] - 1)));
            };
            c0[k] = cellOf(std::min(a, b) - reach);
            c1[k] = cellOf(std::max(a, b) + reach);
        }
        // Counted before the lists are filled, so an oversized grid is given up before this
        // record's copies are stored.
        entries += size_t(c1[0] - c0[0] + 1) * (c1[1] - c0[1] + 1) * (c1[2] - c0[2] + 1);
        if (entries > kMaxGridEntries)
            return grid;
        for (uint32_t z = c0[2]; z <= c1[2]; ++z)
            for (uint32_t y = c0[1]; y <= c1[1]; ++y)
                for (uint32_t x = c0[0]; x <= c1[0]; ++x)
                    lists[(size_t(z) * n[1] + y) * n[0] + x].push_back(i);
    }
    grid.words.assign(SplineDistanceGrid::kHeaderWords + cells * 2, 0u);
    grid.words.reserve(grid.words.size() + entries);
    for (int k = 0; k < 3; ++k) {
        grid.cells[k] = n[k];
        grid.words[size_t(k)] = n[k];
        grid.words[4 + size_t(k)] = gridFloatWord(origin[k]);
        grid.words[7 + size_t(k)] = gridFloatWord(size[k]);
    }
    grid.words[3] = gridFloatWord(reach);
    for (size_t c = 0; c < cells; ++c) {
        // Offsets count from the start of words, header included, and equal the current size
        // because entries are appended cell by cell.
        grid.words[SplineDistanceGrid::kHeaderWords + c * 2] = uint32_t(grid.words.size());
        grid.words[SplineDistanceGrid::kHeaderWords + c * 2 + 1] = uint32_t(lists[c].size());
        grid.words.insert(grid.words.end(), lists[c].begin(), lists[c].end());
    }
    return grid;
}

SplineFillGrid buildSplineFillGrid(const DiscretizedSpline::TileData& data, int32_t shapeCount, float reach,
                                   uint32_t cellsAcross)
{
    SplineFillGrid grid;
    std::vector<FlatSpan> spans;
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (const auto& [shape, range] : data.ranges) {
        if (shape < 0 || shape >= shapeCount)
            continue;
        for (int32_t k = range.first; k < range.first + range.count; ++k) {
            if (k < 0 || size_t(k) >= data.segments.size())
                continue;
            FlatSpan s{0, 0, 0, 0, uint32_t(k), uint32_t(shape)};
            splineFillSpan(data.segments[size_t(k)], s.ax, s.ay, s.bx, s.by);
            if (!std::isfinite(s.ax) || !std::isfinite(s.ay) || !std::isfinite(s.bx) || !std::isfinite(s.by))
                return grid;
            lo[0] = std::min({lo[0], s.ax, s.bx});
            lo[1] = std::min({lo[1], s.ay, s.by});
            hi[0] = std::max({hi[0], s.ax, s.bx});
            hi[1] = std::max({hi[1], s.ay, s.by});
            spans.push_back(s);
        }
    }
    if (spans.empty() || !(reach > 0.0f) || !std::isfinite(reach) || cellsAcross == 0)
        return grid;

    // The grid covers the records' bounds and the reach around them; beyond it every
    // texel lies outside every outline, farther than the reach from it.
    const float x0 = lo[0] - reach, y0 = lo[1] - reach;
    const float spanX = hi[0] - lo[0] + 2.0f * reach, spanY = hi[1] - lo[1] + 2.0f * reach;
    const float side = std::max(spanX, spanY) / float(cellsAcross);
    if (!(side > 0.0f) || !std::isfinite(side))
        return grid;
    const uint32_t columns = std::clamp(uint32_t(std::ceil(spanX / side)), 1u, cellsAcross);
    const uint32_t rows = std::clamp(uint32_t(std::ceil(spanY / side)), 1u, cellsAcross);
    const float cellW = spanX / float(columns), cellH = spanY / float(rows);
    const size_t cells = size_t(columns) * rows;
    // Rounded up to whole words: 32 shapes take one, 40 take two.
    const uint32_t shapeWords = (uint32_t(std::max(shapeCount, 1)) + 31u) / 32u;

    // Each record goes into the cells its stretch's bounds, grown by the reach, overlap.
    std::vector<std::vector<uint32_t>> lists(cells);
    size_t entries = 0;
    auto cellOf = [](float v, float origin, float size, uint32_t n) {
        const float f = std::floor((v - origin) / size);
        return uint32_t(std::clamp(f, 0.0f, float(n - 1)));
    };
    for (uint32_t i = 0; i < spans.size(); ++i) {
        const FlatSpan& s = spans[i];
        const uint32_t c0 = cellOf(std::min(s.ax, s.bx) - reach, x0, cellW, columns);
        const uint32_t c1 = cellOf(std::max(s.ax, s.bx) + reach, x0, cellW, columns);
        const uint32_t r0 = cellOf(std::min(s.ay, s.by) - reach, y0, cellH, rows);
        const uint32_t r1 = cellOf(std::max(s.ay, s.by) + reach, y0, cellH, rows);
        entries += size_t(c1 - c0 + 1) * (r1 - r0 + 1);
        if (entries > kMaxGridEntries)
            return grid;
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t c = c0; c <= c1; ++c)
                lists[size_t(r) * columns + c].push_back(i);
    }

    // Set only after the last early return, because empty() looks at columns and rows.
    grid.columns = columns;
    grid.rows = rows;
    grid.originX = x0;
    grid.originY = y0;
    grid.cellWidth = cellW;
    grid.cellHeight = cellH;
    grid.reach = reach;
    // With 4 by 3 cells and 40 shapes the offset table takes words 8 to 31, the bits 32 to 55, and
    // the entries begin at 56.
    const size_t parityBase = SplineFillGrid::kHeaderWords + cells * 2;
    const size_t entryBase = parityBase + cells * shapeWords;
    grid.words.assign(entryBase, 0u);
    grid.words.reserve(entryBase + entries * 2);
    grid.words[0] = columns;
    grid.words[1] = rows;
    grid.words[2] = gridFloatWord(x0);
    grid.words[3] = gridFloatWord(y0);
    grid.words[4] = gridFloatWord(cellW);
    grid.words[5] = gridFloatWord(cellH);
    grid.words[6] = gridFloatWord(reach);
    for (size_t c = 0; c < cells; ++c) {
        grid.words[SplineFillGrid::kHeaderWords + c * 2] = uint32_t(grid.words.size());
        grid.words[SplineFillGrid::kHeaderWords + c * 2 + 1] = uint32_t(lists[c].size());
        for (uint32_t i : lists[c]) {
            grid.words.push_back(spans[i].record);
            grid.words.push_back(spans[i].shape);
        }
    }

    // Per row, the crossings of the line through the cells' middles, swept from the
    // right: a cell's reference point (the middle of its right edge) lies inside a shape
    // when an odd number of that shape's crossings lie beyond it, as the program counts.
    struct Crossing {
        float x;
        uint32_t shape;
    };
    std::vector<Crossing> crossings;
    std::vector<uint32_t> bits(shapeWords);
    for (uint32_t r = 0; r < rows; ++r) {
        const float yc = y0 + (float(r) + 0.5f) * cellH;
        crossings.clear();
        // The half-open test counts a corner lying on the line once where the outline passes
        // through it, and skips level sides, so the division has no zero divisor.
        for (const FlatSpan& s : spans)
            if ((s.ay > yc) != (s.by > yc))
                crossings.push_back({s.ax + (yc - s.ay) * (s.bx - s.ax) / (s.by - s.ay), s.shape});
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x > b.x; });
        std::fill(bits.begin(), bits.end(), 0u);
        size_t next = 0;
        // The bits and next carry over from cell to cell, so a crossing flips its shape once per
        // row. Crossings at 0.75 and 0.25 leave the bit clear at a right edge of 0.8, set at 0.5
        // and clear again at 0.2.
        for (uint32_t c = columns; c-- > 0;) {
            const float x1 = x0 + float(c + 1) * cellW;
            for (; next < crossings.size() && x1 < crossings[next].x; ++next)
                bits[crossings[next].shape / 32u] ^= 1u << (crossings[next].shape % 32u);
            const size_t cell = size_t(r) * columns + c;
            std::copy(bits.begin(), bits.end(), grid.words.begin() + std::ptrdiff_t(parityBase + cell * shapeWords));
        }
    }
    return grid;
}

} // namespace qorv
