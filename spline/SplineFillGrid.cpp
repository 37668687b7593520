#include "spline/SplineFillGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {

namespace {

// Past this many list entries the grid costs more memory than the walk it saves.
constexpr size_t kMaxGridEntries = size_t(1) << 22;

uint32_t gridFloatWord(float v)
{
    uint32_t w;
    std::memcpy(&w, &v, sizeof(w));
    return w;
}

struct FlatSpan {
    float ax, ay, bx, by;
    uint32_t record;
    uint32_t shape;
};

} // namespace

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
    const float nx = alongX - cx * d, ny = alongY - cy * d;
    if (!(std::sqrt(nx * nx + ny * ny) > 0.0f))
        return;
    const float px = record.clipPoint.x, py = record.clipPoint.y;
    const bool startMoved = (record.flags & SplineSDFSegment::kStartMoved) != 0;
    const float keptSide = startMoved ? (bx - px) * nx + (by - py) * ny : (ax - px) * nx + (ay - py) * ny;
    if (keptSide * ((ax - px) * nx + (ay - py) * ny) < 0.0f) {
        ax = px;
        ay = py;
    } else {
        bx = px;
        by = py;
    }
}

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

namespace {

// A record's stretch in the grid's space and how far beyond it the record reaches.
struct GridSpan {
    vec3 a, b;
    float radius;
    uint32_t record;
};

// The grid's words from its cells' lists (by layer, row, column); `nearest` marks a grid
// whose lists hold each cell's nearest candidates (a point beyond it is not answered).
SplineRecordGrid packSplineRecordGrid(const uint32_t n[3], const float origin[3], const float size[3], float reach,
                                      bool nearest, const std::vector<std::vector<uint32_t>>& lists, size_t entries)
{
    SplineRecordGrid grid;
    grid.words.assign(SplineRecordGrid::kHeaderWords + lists.size() * 2, 0u);
    grid.words.reserve(grid.words.size() + entries);
    for (int k = 0; k < 3; ++k) {
        grid.cells[k] = n[k];
        grid.words[size_t(k)] = n[k];
        grid.words[4 + size_t(k)] = gridFloatWord(origin[k]);
        grid.words[7 + size_t(k)] = gridFloatWord(size[k]);
    }
    grid.words[3] = gridFloatWord(reach);
    grid.words[11] = nearest ? 1u : 0u;
    for (size_t c = 0; c < lists.size(); ++c) {
        grid.words[SplineRecordGrid::kHeaderWords + c * 2] = uint32_t(grid.words.size());
        grid.words[SplineRecordGrid::kHeaderWords + c * 2 + 1] = uint32_t(lists[c].size());
        grid.words.insert(grid.words.end(), lists[c].begin(), lists[c].end());
    }
    return grid;
}

// Whether a span is a single point whose reach misses the box keepLo .. keepHi: the
// records of hidden stretches sit far off the stroke and cover nothing, and binning them
// would stretch the grid over them.
bool splineSpanPointOutside(const GridSpan& s, float reach, const vec3& keepLo, const vec3& keepHi)
{
    if (s.a.x != s.b.x || s.a.y != s.b.y || s.a.z != s.b.z)
        return false;
    for (int k = 0; k < 3; ++k)
        if (s.a[k] + s.radius + reach < keepLo[k] || s.a[k] - s.radius - reach > keepHi[k])
            return true;
    return false;
}

// Bins the spans (by ascending record) into cells of a grid over their bounds, each span
// into the cells its bounds grown by its radius and the reach overlap. Single points whose
// reach misses the keep box (when it is finite) are left out.
SplineRecordGrid binSplineSpans(std::vector<GridSpan> spans, float reach, vec3 keepLo, vec3 keepHi, uint32_t cellsAcross)
{
    SplineRecordGrid grid;
    if (spans.empty() || !(reach > 0.0f) || !std::isfinite(reach) || cellsAcross == 0)
        return grid;
    bool keepFinite = true;
    for (int k = 0; k < 3; ++k)
        keepFinite = keepFinite && std::isfinite(keepLo[k]) && std::isfinite(keepHi[k]);
    if (keepFinite)
        spans.erase(std::remove_if(spans.begin(), spans.end(),
                                   [&](const GridSpan& s) { return splineSpanPointOutside(s, reach, keepLo, keepHi); }),
                    spans.end());
    if (spans.empty())
        return grid;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const GridSpan& s : spans)
        for (int k = 0; k < 3; ++k) {
            const float a = s.a[k], b = s.b[k];
            if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(s.radius))
                return grid;
            lo[k] = std::min({lo[k], a - s.radius, b - s.radius});
            hi[k] = std::max({hi[k], a + s.radius, b + s.radius});
        }
    float origin[3], span[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = lo[k] - reach;
        span[k] = hi[k] - lo[k] + 2.0f * reach;
    }
    const float side = std::max({span[0], span[1], span[2]}) / float(cellsAcross);
    if (!(side > 0.0f) || !std::isfinite(side))
        return grid;
    uint32_t n[3];
    float size[3];
    for (int k = 0; k < 3; ++k) {
        // Where the lookup reads one plane only (a flat stroke's z), one layer of cells
        // serves: more would each list the same records.
        const bool onePlane = keepFinite && keepLo[k] == keepHi[k];
        n[k] = onePlane ? 1u : std::clamp(uint32_t(std::ceil(span[k] / side)), 1u, cellsAcross);
        size[k] = span[k] / float(n[k]);
    }
    const size_t cells = size_t(n[0]) * n[1] * n[2];
    std::vector<std::vector<uint32_t>> lists(cells);
    size_t entries = 0;
    for (const GridSpan& s : spans) {
        uint32_t c0[3], c1[3];
        for (int k = 0; k < 3; ++k) {
            const auto cellOf = [&](float v) {
                return uint32_t(std::clamp(std::floor((v - origin[k]) / size[k]), 0.0f, float(n[k] - 1)));
            };
            c0[k] = cellOf(std::min(s.a[k], s.b[k]) - s.radius - reach);
            c1[k] = cellOf(std::max(s.a[k], s.b[k]) + s.radius + reach);
        }
        entries += size_t(c1[0] - c0[0] + 1) * (c1[1] - c0[1] + 1) * (c1[2] - c0[2] + 1);
        if (entries > kMaxGridEntries)
            return grid;
        for (uint32_t z = c0[2]; z <= c1[2]; ++z)
            for (uint32_t y = c0[1]; y <= c1[1]; ++y)
                for (uint32_t x = c0[0]; x <= c1[0]; ++x)
                    lists[(size_t(z) * n[1] + y) * n[0] + x].push_back(s.record);
    }
    return packSplineRecordGrid(n, origin, size, reach, false, lists, entries);
}

} // namespace

namespace {

float splineSpanDistance(const vec3& p, const vec3& a, const vec3& b)
{
    const float e[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    const float t =
        ee > 0.0f ? std::clamp(((p.x - a.x) * e[0] + (p.y - a.y) * e[1] + (p.z - a.z) * e[2]) / ee, 0.0f, 1.0f) : 0.0f;
    const float d[3] = {p.x - a.x - e[0] * t, p.y - a.y - e[1] * t, p.z - a.z - e[2] * t};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Past this many distances the nearest grid takes fewer cells.
constexpr size_t kMaxNearestGridWork = size_t(1) << 24;

} // namespace

SplineRecordGrid buildSplineNearestGrid(const DiscretizedSpline::TileData& data, const vec3& areaLo, const vec3& areaHi,
                                        uint32_t cellsAcross)
{
    SplineRecordGrid grid;
    // Each record's shape (its group), which has a nearest record of its own.
    std::vector<uint32_t> group(data.segments.size(), 0u);
    uint32_t groups = 1;
    for (const auto& [shape, range] : data.ranges) {
        for (int32_t k = std::max(range.first, 0); k < range.first + range.count && size_t(k) < group.size(); ++k)
            group[size_t(k)] = groups;
        ++groups;
    }
    std::vector<GridSpan> spans;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < data.segments.size(); ++i) {
        GridSpan s{vec3(), vec3(), 0.0f, i};
        splineFillSpan3(data.segments[i], s.a, s.b);
        // Hidden stretches sit far off as single points: never the nearest of a texel.
        if (splineSpanPointOutside(s, 0.0f, data.boundsMin, data.boundsMax))
            continue;
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(s.a[k]) || !std::isfinite(s.b[k]))
                return grid;
            lo[k] = std::min({lo[k], s.a[k], s.b[k]});
            hi[k] = std::max({hi[k], s.a[k], s.b[k]});
        }
        spans.push_back(s);
    }
    if (spans.empty() || cellsAcross == 0)
        return grid;
    for (int k = 0; k < 3; ++k)
        if (std::isfinite(areaLo[k]) && std::isfinite(areaHi[k]) && areaLo[k] <= areaHi[k]) {
            lo[k] = std::min(lo[k], areaLo[k]);
            hi[k] = std::max(hi[k], areaHi[k]);
        }
    // A little room so that points on the area's faces lie inside.
    float span[3], origin[3];
    const float pad = 1e-3f * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-6f});
    for (int k = 0; k < 3; ++k) {
        origin[k] = lo[k] - pad;
        span[k] = hi[k] - lo[k] + 2.0f * pad;
    }
    uint32_t n[3];
    float size[3];
    size_t cells = 0;
    for (uint32_t across = cellsAcross;; across = std::max(1u, across / 2)) {
        const float side = std::max({span[0], span[1], span[2]}) / float(across);
        if (!(side > 0.0f) || !std::isfinite(side))
            return grid;
        for (int k = 0; k < 3; ++k) {
            n[k] = std::clamp(uint32_t(std::ceil(span[k] / side)), 1u, across);
            size[k] = span[k] / float(n[k]);
        }
        cells = size_t(n[0]) * n[1] * n[2];
        if (cells * spans.size() <= kMaxNearestGridWork || across == 1)
            break;
    }
    // For any point within half a diagonal h of a cell's centre c, a record's distance
    // differs from its distance to c by at most h: a shape's nearest lies within d(c) + h,
    // and only the shape's records within d(c) + 2h of c can come that near (with room
    // for equals).
    const float h = 0.5f * std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
    std::vector<std::vector<uint32_t>> lists(cells);
    std::vector<float> distance(spans.size()), groupNearest(groups);
    size_t entries = 0;
    for (uint32_t z = 0; z < n[2]; ++z)
        for (uint32_t y = 0; y < n[1]; ++y)
            for (uint32_t x = 0; x < n[0]; ++x) {
                const vec3 c(origin[0] + (float(x) + 0.5f) * size[0], origin[1] + (float(y) + 0.5f) * size[1],
                             origin[2] + (float(z) + 0.5f) * size[2]);
                std::fill(groupNearest.begin(), groupNearest.end(), INFINITY);
                for (size_t i = 0; i < spans.size(); ++i) {
                    distance[i] = splineSpanDistance(c, spans[i].a, spans[i].b);
                    float& nearest = groupNearest[group[spans[i].record]];
                    nearest = std::min(nearest, distance[i]);
                }
                std::vector<uint32_t>& list = lists[(size_t(z) * n[1] + y) * n[0] + x];
                for (size_t i = 0; i < spans.size(); ++i)
                    if (distance[i] <= groupNearest[group[spans[i].record]] * 1.001f + 2.01f * h)
                        list.push_back(spans[i].record);
                entries += list.size();
                if (entries > kMaxGridEntries)
                    return grid;
            }
    return packSplineRecordGrid(n, origin, size, std::numeric_limits<float>::max(), true, lists, entries);
}

SplineRecordGrid buildSplineTubeGrid(const DiscretizedSpline::TileData& data, int32_t first, int32_t count,
                                     float halfWidth, float reach, bool flat, uint32_t cellsAcross)
{
    std::vector<GridSpan> spans;
    const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + std::max(count, 0), int64_t(data.segments.size())));
    for (int32_t k = std::max(first, 0); k < end; ++k) {
        const SplineSDFSegment& r = data.segments[size_t(k)];
        // The tapers only narrow the stroke; a weight below zero covers nothing.
        const float radius = std::fabs(halfWidth) * std::max({r.startWeight, r.endWeight, 0.0f});
        GridSpan s{r.start, r.end, radius, uint32_t(k)};
        if (flat)
            s.a.z = s.b.z = 0.0f;
        spans.push_back(s);
    }
    // The lookup reads the grid only within the records' bounds and the stroke's margin
    // around them (four half widths and a texel's footprint, at most twice the reach).
    const float margin = 4.0f * std::fabs(halfWidth) + 2.0f * reach;
    vec3 keepLo = data.boundsMin, keepHi = data.boundsMax;
    for (int k = 0; k < 3; ++k) {
        keepLo[k] -= margin;
        keepHi[k] += margin;
    }
    if (flat)
        keepLo.z = keepHi.z = 0.0f;
    return binSplineSpans(std::move(spans), reach, keepLo, keepHi, cellsAcross);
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

    grid.columns = columns;
    grid.rows = rows;
    grid.originX = x0;
    grid.originY = y0;
    grid.cellWidth = cellW;
    grid.cellHeight = cellH;
    grid.reach = reach;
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
        for (const FlatSpan& s : spans)
            if ((s.ay > yc) != (s.by > yc))
                crossings.push_back({s.ax + (yc - s.ay) * (s.bx - s.ax) / (s.by - s.ay), s.shape});
        std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) { return a.x > b.x; });
        std::fill(bits.begin(), bits.end(), 0u);
        size_t next = 0;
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
