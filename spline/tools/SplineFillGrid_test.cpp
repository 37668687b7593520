// The fill's record grid against a walk over every record: each cell's inside bits are
// the crossings beyond its reference point, each record within the reach of a cell is in
// its list, and what the grid leaves out lies farther than the reach from every record.
#include "spline/SplineFillGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qorv {
namespace {

using Polygon = std::vector<std::pair<float, float>>;

// Each polygon becomes shape `index` of the tile, one record per side.
DiscretizedSpline::TileData gridTestTile(const std::vector<Polygon>& shapes)
{
    DiscretizedSpline::TileData data;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const Polygon& p = shapes[i];
        // Taken before the sides are appended, so the current size is the first index: two squares
        // get the ranges {0, 4} and {4, 4}.
        data.ranges[int32_t(i)] = {int32_t(data.segments.size()), int32_t(p.size())};
        for (size_t k = 0; k < p.size(); ++k) {
            SplineSDFSegment s;
            s.start = vec3(p[k].first, p[k].second, 0.0f);
            // The modulo joins the last corner back to the first. Only a closed outline crosses
            // every row an even number of times, which the inside bits depend on.
            s.end = vec3(p[(k + 1) % p.size()].first, p[(k + 1) % p.size()].second, 0.0f);
            s.shapeIndex = int32_t(i);
            data.segments.push_back(s);
        }
    }
    return data;
}

// The corners go around the square in order, since consecutive ones become its sides.
Polygon gridTestSquare(float x, float y, float side)
{
    return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

// The count covers outer and inner corners together, so 96 gives 48 tips. It should be even: with
// an odd count the first and last corner would both be outer ones.
Polygon gridTestStar(int points, float cx, float cy, float inner, float outer, float turn)
{
    Polygon star;
    for (int i = 0; i < points; ++i) {
        const float a = turn + 6.2831853f * float(i) / float(points), r = i % 2 ? inner : outer;
        star.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    return star;
}

// Reads back the bits that the builder stored, so a value that was copied unchanged can be
// compared for exact equality.
float gridTestFloat(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, sizeof(f));
    return f;
}

// The distance from the segment a-b to the point (px, py).
float gridTestDistance(float px, float py, float ax, float ay, float bx, float by)
{
    const float ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
    // The projection onto the line is clamped to the segment: from (0, 0)-(1, 0) to the point (2,
    // 0) it gives 2, clamped to 1, and so a distance of 1. A segment of no length uses its start,
    // which avoids dividing by zero.
    const float t = ee > 0.0f ? std::clamp(((px - ax) * ex + (py - ay) * ey) / ee, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - ax - ex * t, py - ay - ey * t);
}

// The distance from a record to a box, zero where they meet: a segment that misses the
// box comes nearest at one of its ends or at one of the box's corners.
float gridTestBoxDistance(const SplineSDFSegment& r, float x0, float y0, float x1, float y1)
{
    // Where the segment meets the box (clipped to its slabs).
    float t0 = 0.0f, t1 = 1.0f;
    const float d[2] = {r.end.x - r.start.x, r.end.y - r.start.y};
    const float o[2] = {r.start.x, r.start.y}, lo[2] = {x0, y0}, hi[2] = {x1, y1};
    bool meets = true;
    for (int k = 0; k < 2 && meets; ++k) {
        // A segment level with this axis has no crossing to divide for; it either lies within the
        // slab all along or misses the box.
        if (d[k] == 0.0f) {
            meets = o[k] >= lo[k] && o[k] <= hi[k];
            continue;
        }
        // The parameters at which the segment enters and leaves the slab, swapped below when it
        // runs toward lower coordinates.
        float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b)
            std::swap(a, b);
        // The box is met where the stretches of both slabs overlap. From (0, 0) to (1, 1) against
        // x 0.5 to 0.75 and y 0 to 0.25 the slabs give 0.5 to 0.75 and 0 to 0.25, so t0 is 0.5, t1
        // is 0.25 and the segment misses.
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        meets = t0 <= t1;
    }
    if (meets)
        return 0.0f;
    // On each axis this is how far the point lies outside the box, or zero between its sides: x =
    // 0.1 against a box from 0.3 gives 0.2.
    auto toBox = [&](float x, float y) { return std::hypot(std::max({x0 - x, 0.0f, x - x1}), std::max({y0 - y, 0.0f, y - y1})); };
    float best = std::min(toBox(r.start.x, r.start.y), toBox(r.end.x, r.end.y));
    // Catches a segment whose middle passes a corner closer than either of its ends comes to the
    // box.
    for (const auto& [cx, cy] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        best = std::min(best, gridTestDistance(cx, cy, r.start.x, r.start.y, r.end.x, r.end.y));
    return best;
}

// Recomputes each cell from the records: the box distance decides which records must be listed,
// and a ray count decides each inside bit. Listing is checked in one direction only, because the
// builder bins by bounds and so may list records that lie farther than the reach from a cell.
TEST(SplineFillGrid, CellsHoldTheInsideAtTheirReferenceAndEveryRecordInReach)
{
    struct Case {
        const char* what;
        std::vector<Polygon> shapes;
        int32_t shapeCount;
        float reach;
        uint32_t cellsAcross;
    };
    // Six squares to a row, 0.1 wide and 0.15 apart, so no two touch. Indices 32 to 39 need the
    // second word of inside bits.
    std::vector<Polygon> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(gridTestSquare(0.05f + 0.15f * float(i % 6), 0.05f + 0.15f * float(i / 6), 0.1f));
    // The wide-reach case has cells of about 0.025 against a reach of 0.2, so a record spreads
    // over many cells. In the last case the tile holds two shapes but the count is 1, so the
    // second must affect neither the lists nor the bits.
    const Case cases[] = {
        {"a star of 96 corners", {gridTestStar(96, 0.5f, 0.5f, 0.3f, 0.45f, 0.1f)}, 1, 0.02f, 64},
        {"a square with a square inside", {gridTestSquare(0.25f, 0.25f, 0.5f), gridTestSquare(0.375f, 0.375f, 0.25f)}, 2, 0.03f, 32},
        {"forty squares (two words of bits)", many, 40, 0.01f, 48},
        {"a reach wider than the cells", {gridTestStar(12, 0.4f, 0.6f, 0.1f, 0.3f, 0.0f)}, 1, 0.2f, 40},
        {"one cell", {gridTestSquare(0.1f, 0.2f, 0.3f)}, 1, 0.05f, 1},
        {"a shape past the shape count is left out", {gridTestSquare(0.1f, 0.1f, 0.2f), gridTestSquare(0.6f, 0.6f, 0.2f)}, 1, 0.02f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DiscretizedSpline::TileData data = gridTestTile(c.shapes);
        const SplineFillGrid grid = buildSplineFillGrid(data, c.shapeCount, c.reach, c.cellsAcross);
        ASSERT_FALSE(grid.empty());
        ASSERT_GE(grid.words.size(), SplineFillGrid::kHeaderWords);
        // The grid's measures are held twice, as fields and as header words, and both must agree.
        EXPECT_EQ(grid.words[0], grid.columns);
        EXPECT_EQ(grid.words[1], grid.rows);
        EXPECT_EQ(gridTestFloat(grid.words[2]), grid.originX);
        EXPECT_EQ(gridTestFloat(grid.words[4]), grid.cellWidth);
        EXPECT_EQ(gridTestFloat(grid.words[6]), c.reach);
        EXPECT_LE(std::max(grid.columns, grid.rows), c.cellsAcross);

        // The grid covers every counted record and the reach around it.
        const float gx1 = grid.originX + grid.cellWidth * float(grid.columns);
        const float gy1 = grid.originY + grid.cellHeight * float(grid.rows);
        for (int32_t shape = 0; shape < c.shapeCount; ++shape)
            for (const auto& [x, y] : c.shapes[size_t(shape)]) {
                // The small tolerance absorbs the rounding that comes from rebuilding the far
                // edges out of cell size times cell count.
                EXPECT_GE(x - c.reach, grid.originX - 1e-5f);
                EXPECT_GE(y - c.reach, grid.originY - 1e-5f);
                EXPECT_LE(x + c.reach, gx1 + 1e-5f);
                EXPECT_LE(y + c.reach, gy1 + 1e-5f);
            }

        const uint32_t shapeWords = (uint32_t(c.shapeCount) + 31u) / 32u;
        const size_t cells = size_t(grid.columns) * grid.rows;
        int insideCells = 0, listedCells = 0;
        for (uint32_t row = 0; row < grid.rows; ++row)
            for (uint32_t column = 0; column < grid.columns; ++column) {
                const size_t cell = size_t(row) * grid.columns + column;
                const float x0 = grid.originX + float(column) * grid.cellWidth;
                // Written the way the builder writes it, as are yc and the crossing further down,
                // so that rounding does not put a crossing close to the edge on different sides in
                // the two.
                const float x1 = grid.originX + float(column + 1) * grid.cellWidth;
                const float y0 = grid.originY + float(row) * grid.cellHeight;
                const float y1 = grid.originY + float(row + 1) * grid.cellHeight;
                const float yc = grid.originY + (float(row) + 0.5f) * grid.cellHeight;
                const uint32_t first = grid.words[SplineFillGrid::kHeaderWords + cell * 2];
                const uint32_t count = grid.words[SplineFillGrid::kHeaderWords + cell * 2 + 1];
                // Checked before the entries are read, with two words to an entry; a wrong offset
                // then stops the test instead of reading past the array.
                ASSERT_LE(size_t(first) + size_t(count) * 2, grid.words.size());
                std::vector<uint32_t> listed;
                for (uint32_t k = 0; k < count; ++k) {
                    const uint32_t record = grid.words[first + k * 2];
                    ASSERT_LT(record, data.segments.size());
                    EXPECT_EQ(grid.words[first + k * 2 + 1], uint32_t(data.segments[record].shapeIndex));
                    EXPECT_LT(data.segments[record].shapeIndex, c.shapeCount) << "only counted shapes are listed";
                    listed.push_back(record);
                }
                listedCells += count > 0;
                for (uint32_t record = 0; record < data.segments.size(); ++record) {
                    const SplineSDFSegment& r = data.segments[record];
                    if (r.shapeIndex >= c.shapeCount)
                        continue;
                    // Slightly less than the reach, so that a record almost exactly at the limit
                    // is not decided by rounding: for a reach of 0.02 the list is held to 0.01998.
                    if (gridTestBoxDistance(r, x0, y0, x1, y1) < c.reach * 0.999f)
                        EXPECT_NE(std::find(listed.begin(), listed.end(), record), listed.end())
                            << "record " << record << " reaches cell (" << column << ", " << row << ")";
                }
                for (int32_t shape = 0; shape < c.shapeCount; ++shape) {
                    // Toggled by each side of this shape that crosses the row's middle line beyond
                    // the cell's right edge, so it ends true for an odd count.
                    bool inside = false;
                    for (const SplineSDFSegment& r : data.segments)
                        if (r.shapeIndex == shape && (r.start.y > yc) != (r.end.y > yc) &&
                            x1 < r.start.x + (yc - r.start.y) * (r.end.x - r.start.x) / (r.end.y - r.start.y))
                            inside = !inside;
                    // Past the header and the offset pairs, each cell has its own run of
                    // shapeWords words. Shape 35 is bit 3 of the second word in that run.
                    const uint32_t word = grid.words[SplineFillGrid::kHeaderWords + cells * 2 + cell * shapeWords +
                                                     uint32_t(shape) / 32u];
                    EXPECT_EQ(((word >> (uint32_t(shape) % 32u)) & 1u) != 0u, inside)
                        << "shape " << shape << " at cell (" << column << ", " << row << ")";
                    // Counted per shape, so a cell inside both nested squares adds two. The total
                    // shows that the comparison above met set bits and not only clear ones.
                    insideCells += inside;
                }
            }
        // (One cell's reference point lies on the grid's right edge, outside every shape.)
        if (cells > 1)
            EXPECT_GT(insideCells, 0);
        EXPECT_GT(listedCells, 0);
    }
}

// The distance from the segment a-b to p in three dimensions.
float gridTestDistance3(const vec3& p, const vec3& a, const vec3& b)
{
    // The clamped projection of the flat helper with z added; here too a segment of no length
    // falls back to its start.
    const float e[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    const float t =
        ee > 0.0f ? std::clamp(((p.x - a.x) * e[0] + (p.y - a.y) * e[1] + (p.z - a.z) * e[2]) / ee, 0.0f, 1.0f) : 0.0f;
    return std::sqrt(std::pow(p.x - a.x - e[0] * t, 2.0f) + std::pow(p.y - a.y - e[1] * t, 2.0f) +
                     std::pow(p.z - a.z - e[2] * t, 2.0f));
}

// The world-space grid of a fill on the meshes: any point of the area lies in a cell, and
// its cell lists each shape's record nearest to it and every record of the shape as near
// within a hair (those the side's tie-break weighs), in ascending order; hidden stretches
// far off neither stretch the grid nor enter it.
TEST(SplineFillGrid, ANearestGridListsTheNearestRecordsOfEveryPoint)
{
    // The tilt sets z to tilt times x, and the area is the box from which the sample points are
    // drawn. With hidden set, five points far away are appended to the records.
    struct Case {
        const char* what;
        std::vector<Polygon> shapes;
        float tilt;
        vec3 areaLo, areaHi;
        uint32_t cellsAcross;
        bool hidden;
    };
    const Case cases[] = {
        {"a star on a tilted plane", {gridTestStar(64, 0.5f, 0.5f, 0.25f, 0.4f, 0.2f)}, 0.6f, vec3(-0.5f, -0.5f, -0.5f),
         vec3(1.5f, 1.5f, 1.5f), 24, false},
        {"two squares over a wider area", {gridTestSquare(0.1f, 0.1f, 0.3f), gridTestSquare(0.5f, 0.55f, 0.2f)}, -0.3f,
         vec3(-1.0f, -1.0f, -1.0f), vec3(2.0f, 2.0f, 1.0f), 16, false},
        {"flat, the tile's square, one cell", {gridTestSquare(0.2f, 0.2f, 0.4f)}, 0.0f, vec3(0.0f, 0.0f, 0.0f),
         vec3(1.0f, 1.0f, 0.0f), 1, false},
        {"flat, hidden stretches far off", {gridTestStar(20, 0.5f, 0.5f, 0.2f, 0.35f, 0.0f)}, 0.0f, vec3(0.0f, 0.0f, 0.0f),
         vec3(1.0f, 1.0f, 0.0f), 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscretizedSpline::TileData data = gridTestTile(c.shapes);
        // Inverted bounds that the first point replaces. They are gathered before the hidden
        // records are appended, so they describe the visible outline alone.
        data.boundsMin = vec3(INFINITY, INFINITY, INFINITY);
        data.boundsMax = vec3(-INFINITY, -INFINITY, -INFINITY);
        for (SplineSDFSegment& r : data.segments) {
            // Both ends take their depth from their own x, so neighbouring records still meet in
            // the same corner after tilting.
            r.start.z = c.tilt * r.start.x;
            r.end.z = c.tilt * r.end.x;
            for (const vec3& p : {r.start, r.end})
                for (int k = 0; k < 3; ++k) {
                    data.boundsMin[k] = std::min(data.boundsMin[k], p[k]);
                    data.boundsMax[k] = std::max(data.boundsMax[k], p[k]);
                }
        }
        if (c.hidden)
            for (int i = 0; i < 5; ++i) {
                // A record of no length that is given no shape index, unlike the polygons'
                // records.
                SplineSDFSegment far;
                far.start = far.end = vec3(9999999.0f, 9999999.0f, 9999999.0f);
                data.segments.push_back(far);
            }
        const SplineRecordGrid grid = buildSplineNearestGrid(data, c.areaLo, c.areaHi, c.cellsAcross);
        ASSERT_FALSE(grid.empty());
        EXPECT_EQ(grid.words[11], 1u) << "a grid of nearest candidates";
        float origin[3], size[3];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(grid.words[size_t(k)], grid.cells[k]);
            EXPECT_LE(grid.cells[k], c.cellsAcross);
            origin[k] = gridTestFloat(grid.words[4 + size_t(k)]);
            size[k] = gridTestFloat(grid.words[7 + size_t(k)]);
            // The areas are at most 3 wide, while a grid stretched to the hidden records would
            // span about ten million.
            EXPECT_LT(size[k] * float(grid.cells[k]), 10.0f) << "the grid spans the area, not what lies far off";
        }
        uint32_t seed = 12345;
        // A fixed seed gives the same points on every run. The multiplication wraps by design, and
        // the upper 24 bits divided by 2 to the 24th give a float from 0 up to but not including 1
        // without rounding.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        int ties = 0;
        for (int i = 0; i < 3000; ++i) {
            vec3 p;
            for (int k = 0; k < 3; ++k)
                p[k] = c.areaLo[k] + (c.areaHi[k] - c.areaLo[k]) * next();
            // Every fifth point on the records' plane, and every seventh on a corner.
            if (i % 5 == 0)
                p.z = c.tilt * p.x;
            // A corner belongs to two records at distance zero, which produces the ties counted
            // below. This comes after the plane step and so wins when both apply, as at i = 35.
            if (i % 7 == 0)
                p = data.segments[size_t(i / 7) % data.segments.size()].start;
            size_t at[3] = {0, 0, 0};
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const float f = std::floor((p[k] - origin[k]) / size[k]);
                inside = inside && f >= 0.0f && f < float(grid.cells[k]);
                // Converted only while the point is still inside, since casting a negative or huge
                // float to an index is undefined.
                at[k] = inside ? size_t(f) : 0;
            }
            // The corner step may pick a hidden record's position, which lies outside the grid on
            // purpose, so this has to come before the assertion.
            if (p.x > 1000.0f)
                continue;
            ASSERT_TRUE(inside) << "(" << p.x << ", " << p.y << ", " << p.z << ") lies in the grid";
            // x runs fastest, then y, then z: in a grid of 4 by 3 by 2 cells, cell (1, 2, 1) is (1
            // * 3 + 2) * 4 + 1 = 21.
            const size_t cell = (at[2] * grid.cells[1] + at[1]) * grid.cells[0] + at[0];
            const uint32_t first = grid.words[SplineRecordGrid::kHeaderWords + cell * 2];
            const uint32_t count = grid.words[SplineRecordGrid::kHeaderWords + cell * 2 + 1];
            ASSERT_LE(size_t(first) + count, grid.words.size());
            // An entry here is a single word, the record index, unlike the pairs of record and
            // shape in the flat fill's grid.
            const std::vector<uint32_t> listed(grid.words.begin() + first, grid.words.begin() + first + count);
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
            // Each shape's records nearest to p (the hidden ones belong to none).
            std::vector<float> distance(data.segments.size());
            // Kept per shape and not overall, so a shape's nearest record must be listed even
            // where another shape is much closer.
            std::vector<float> nearest(c.shapes.size(), INFINITY);
            for (uint32_t record = 0; record < data.segments.size(); ++record) {
                const int32_t shape = data.segments[record].shapeIndex;
                if (shape < 0)
                    continue;
                vec3 a, b;
                splineFillSpan3(data.segments[record], a, b);
                distance[record] = gridTestDistance3(p, a, b);
                nearest[size_t(shape)] = std::min(nearest[size_t(shape)], distance[record]);
            }
            std::vector<int> near(c.shapes.size(), 0);
            for (uint32_t record = 0; record < data.segments.size(); ++record) {
                const int32_t shape = data.segments[record].shapeIndex;
                // The relative part lets in near ties: with a nearest distance of 0.2, records up
                // to 0.200101 must be listed. The absolute part matters on a corner, where the
                // nearest distance is zero and a factor alone would leave no room.
                if (shape < 0 || distance[record] > nearest[size_t(shape)] * 1.0005f + 1e-6f)
                    continue;
                ++near[size_t(shape)];
                EXPECT_NE(std::find(listed.begin(), listed.end(), record), listed.end())
                    << "record " << record << " of shape " << shape << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
            }
            // Counts the points at which some shape has at least two nearest records, so that the
            // tie rule is known to have been exercised.
            ties += *std::max_element(near.begin(), near.end()) > 1;
        }
        EXPECT_GT(ties, 0) << "points on a corner meet two records";
    }
    EXPECT_TRUE(buildSplineNearestGrid(gridTestTile({}), vec3(0, 0, 0), vec3(1, 1, 1)).empty()) << "no records";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(buildSplineNearestGrid(gridTestTile({{{0.1f, 0.1f}, {nan, 0.1f}, {0.3f, 0.3f}}}), vec3(0, 0, 0),
                                       vec3(1, 1, 1))
                    .empty())
        << "a corner that is no number";
}

// A tube's grid: a point's cell lists, in ascending order, every record of the range whose
// stroke (its widest half width) and the reach come to the point, and nothing outside the
// range; beyond the grid no such record is; hidden stretches far off leave it small.
TEST(SplineFillGrid, ATubeGridListsEveryRecordWhoseStrokeReachesAPoint)
{
    struct Case {
        const char* what;
        // The fields first and count choose the records that the grid is built from, while flat
        // means that depth is ignored and the samples lie at z = 0.
        int corners;
        float tilt;
        bool flat;
        float halfWidth, reach;
        int32_t first, count;
        bool hidden;
    };
    const Case cases[] = {
        {"a flat zigzag", 40, 0.0f, true, 0.02f, 0.01f, 0, 40, false},
        {"depth dropped in a flat space", 24, 0.8f, true, 0.03f, 0.005f, 0, 24, false},
        {"on a tilted surface", 30, 0.6f, false, 0.015f, 0.02f, 0, 30, false},
        {"a range of the records", 40, 0.0f, true, 0.02f, 0.01f, 10, 17, false},
        {"a wide stroke, a reach wider than the cells", 16, 0.2f, false, 0.2f, 0.1f, 0, 16, false},
        {"hidden stretches far off", 32, 0.0f, true, 0.02f, 0.01f, 0, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscretizedSpline::TileData data;
        data.boundsMin = vec3(INFINITY, INFINITY, INFINITY);
        data.boundsMax = vec3(-INFINITY, -INFINITY, -INFINITY);
        for (int i = 0; i < c.corners; ++i) {
            SplineSDFSegment s;
            // Record i runs from corner i to corner i + 1 with x between 0.1 and 0.9. The height
            // goes from 0.7 to 0.3 for even i and back for odd i, so each record starts where the
            // one before it ends.
            const float x0 = 0.1f + 0.8f * float(i) / float(c.corners), x1 = 0.1f + 0.8f * float(i + 1) / float(c.corners);
            s.start = vec3(x0, i % 2 ? 0.3f : 0.7f, c.tilt * x0);
            s.end = vec3(x1, i % 2 ? 0.7f : 0.3f, c.tilt * x1);
            // Weights between 0.5 and 1.5, one end of every fifth record below zero.
            s.startWeight = 0.5f + float(i % 3) * 0.5f;
            s.endWeight = i % 5 == 0 ? -1.0f : 1.0f;
            for (const vec3& p : {s.start, s.end})
                for (int k = 0; k < 3; ++k) {
                    data.boundsMin[k] = std::min(data.boundsMin[k], p[k]);
                    data.boundsMax[k] = std::max(data.boundsMax[k], p[k]);
                }
            data.segments.push_back(s);
            // The hidden records sit between the visible ones and shift their indices. The range
            // of 32 therefore holds 25 records of the zigzag and 7 hidden ones, and the grid has
            // to cope with both.
            if (c.hidden && i % 4 == 0) {
                SplineSDFSegment far;
                far.start = far.end = vec3(9999999.0f, 9999999.0f, 9999999.0f);
                data.segments.push_back(far);
            }
        }
        const SplineRecordGrid grid = buildSplineTubeGrid(data, c.first, c.count, c.halfWidth, c.reach, c.flat, 32);
        ASSERT_FALSE(grid.empty());
        float origin[3], size[3];
        for (int k = 0; k < 3; ++k) {
            origin[k] = gridTestFloat(grid.words[4 + size_t(k)]);
            size[k] = gridTestFloat(grid.words[7 + size_t(k)]);
            // Stretched to the hidden records, 32 cells across would each be more than 300000
            // wide.
            EXPECT_LT(size[k], 0.2f) << "the grid spans the stroke, not what lies far off";
        }
        EXPECT_EQ(gridTestFloat(grid.words[3]), c.reach);
        uint32_t seed = 777;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        int near = 0;
        for (int i = 0; i < 4000; ++i) {
            // The box is larger than the zigzag, which stays within x 0.1 to 0.9 and y 0.3 to 0.7,
            // so points with no stroke nearby are tried as well.
            const vec3 p(-0.2f + 1.4f * next(), -0.1f + 1.2f * next(), c.flat ? 0.0f : -0.3f + 1.2f * next());
            bool outside = false;
            size_t at[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const float f = std::floor((p[k] - origin[k]) / size[k]);
                outside = outside || f < 0.0f || f >= float(grid.cells[k]);
                at[k] = outside ? 0 : size_t(f);
            }
            const size_t cell = (at[2] * grid.cells[1] + at[1]) * grid.cells[0] + at[0];
            // A point beyond the grid gets an empty list and reads no cell, so the checks below
            // treat it like any other point.
            const uint32_t first = outside ? 0 : grid.words[SplineRecordGrid::kHeaderWords + cell * 2];
            const uint32_t count = outside ? 0 : grid.words[SplineRecordGrid::kHeaderWords + cell * 2 + 1];
            ASSERT_LE(size_t(first) + count, grid.words.size());
            std::vector<uint32_t> listed(grid.words.begin() + first, grid.words.begin() + first + count);
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
            for (uint32_t record : listed) {
                EXPECT_GE(int32_t(record), c.first);
                EXPECT_LT(int32_t(record), c.first + c.count);
            }
            for (int32_t record = c.first; record < c.first + c.count; ++record) {
                const SplineSDFSegment& r = data.segments[size_t(record)];
                // Depth is dropped as the flat grid drops it. With a tilt of 0.8 a corner at x =
                // 0.9 has z = 0.72, and measured with that depth it would never reach a sample at
                // z = 0.
                vec3 a = r.start, b = r.end;
                if (c.flat)
                    a.z = b.z = 0.0f;
                // The wider end counts, and a negative weight counts as zero. The first record has
                // weights 0.5 and -1, so a half width of 0.02 gives it a radius of 0.01.
                const float radius = c.halfWidth * std::max({r.startWeight, r.endWeight, 0.0f});
                // This measures the record as a capsule of its widest radius, so the list has to
                // hold every record that could matter to the point, even where the stroke itself
                // is narrower.
                if (gridTestDistance3(p, a, b) >= radius + c.reach)
                    continue;
                ++near;
                EXPECT_FALSE(outside) << "record " << record << " reaches a point beyond the grid";
                EXPECT_NE(std::find(listed.begin(), listed.end(), uint32_t(record)), listed.end())
                    << "record " << record << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
            }
        }
        // Counts pairs of point and record in reach; without enough of them the checks in the loop
        // would pass while testing almost nothing.
        EXPECT_GT(near, 100);
    }
    DiscretizedSpline::TileData none;
    EXPECT_TRUE(buildSplineTubeGrid(none, 0, 10, 0.1f, 0.1f, true).empty()) << "no records";
    // Three default records make the next two checks turn on the range and the reach, not on an
    // empty tile. A range that starts at 3 is the first one to hold no record.
    none.segments.resize(3);
    EXPECT_TRUE(buildSplineTubeGrid(none, 3, 5, 0.1f, 0.1f, true).empty()) << "a range past the records";
    EXPECT_TRUE(buildSplineTubeGrid(none, 0, 3, 0.1f, 0.0f, true).empty()) << "no reach";
}

// A record pushed past a corner takes part only up to the corner, as the programs clip it.
TEST(SplineFillGrid, ARecordPushedPastACornerEndsAtTheCorner)
{
    struct Case {
        const char* what;
        uint32_t flags;
        float ax, ay, bx, by;
    };
    const Case cases[] = {
        {"not pushed", 0u, 0.0f, 0.0f, 1.0f, 0.0f},
        {"end pushed", SplineSDFSegment::kEndMoved, 0.0f, 0.0f, 0.8f, 0.0f},
        {"start pushed", SplineSDFSegment::kStartMoved, 0.8f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplineSDFSegment r;
        r.start = vec3(0.0f, 0.0f, 0.0f);
        r.end = vec3(1.0f, 0.0f, 0.0f);
        // The clip line is x = 0.8, running along y, so the record from 0 to 1 is split into 0 to
        // 0.8 and 0.8 to 1. The flag alone decides which of the two remains.
        r.clipPoint = vec3(0.8f, 0.0f, 0.0f);
        r.clipDirection = vec3(0.0f, 1.0f, 0.0f);
        r.flags = c.flags;
        float ax, ay, bx, by;
        splineFillSpan(r, ax, ay, bx, by);
        EXPECT_FLOAT_EQ(ax, c.ax);
        EXPECT_FLOAT_EQ(ay, c.ay);
        EXPECT_FLOAT_EQ(bx, c.bx);
        EXPECT_FLOAT_EQ(by, c.by);
    }
}

// What the grid cannot hold leaves it empty, and the lookup walks every record.
TEST(SplineFillGrid, WithoutRecordsOrReachThereIsNoGrid)
{
    struct Case {
        const char* what;
        std::vector<Polygon> shapes;
        int32_t shapeCount;
        float reach;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first two cases leave no span to bin. A reach of zero and a NaN reach both fail the test
    // for being greater than zero, and the NaN corner ends the build while the spans are still
    // being gathered.
    const Case cases[] = {
        {"no records", {}, 1, 0.1f},
        {"only shapes past the count", {gridTestSquare(0.1f, 0.1f, 0.2f)}, 0, 0.1f},
        {"no reach", {gridTestSquare(0.1f, 0.1f, 0.2f)}, 1, 0.0f},
        {"a reach that is no number", {gridTestSquare(0.1f, 0.1f, 0.2f)}, 1, nan},
        {"a corner that is no number", {{{0.1f, 0.1f}, {nan, 0.1f}, {0.3f, 0.3f}}}, 1, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SplineFillGrid grid = buildSplineFillGrid(gridTestTile(c.shapes), c.shapeCount, c.reach);
        EXPECT_TRUE(grid.empty());
        // An empty grid must not carry a header or a partial table either.
        EXPECT_TRUE(grid.words.empty());
    }
}

// A flat tube's grid is one layer of cells however small its records' bounds (a short
// stroke once gave a stack of layers, each listing the same records, and its lookup cost
// more to prepare than a stroke across the tile), and between strokes at opposite corners
// of the tile the cells list nothing: the texels there walk no record.
TEST(SplineFillGrid, AFlatTubeGridIsOneLayerAndEmptyBetweenStrokesFarApart)
{
    const float halfWidth = 0.005f, reach = 4.0f / 1024.0f;
    const auto record = [](vec3 a, vec3 b) {
        SplineSDFSegment s;
        s.start = a;
        s.end = b;
        return s;
    };
    for (const bool twoCorners : {false, true}) {
        SCOPED_TRACE(twoCorners ? "two opposite corners" : "one short stroke");
        DiscretizedSpline::TileData data;
        data.segments.push_back(record(vec3(0.05f, 0.05f, 0.0f), vec3(0.1f, 0.08f, 0.0f)));
        if (twoCorners)
            data.segments.push_back(record(vec3(0.9f, 0.92f, 0.0f), vec3(0.95f, 0.95f, 0.0f)));
        // Set by hand to enclose the records above, so they have to change along with the strokes'
        // coordinates.
        data.boundsMin = vec3(0.05f, 0.05f, 0.0f);
        data.boundsMax = twoCorners ? vec3(0.95f, 0.95f, 0.0f) : vec3(0.1f, 0.08f, 0.0f);
        const SplineRecordGrid grid =
            buildSplineTubeGrid(data, 0, int32_t(data.segments.size()), halfWidth, reach, true);
        ASSERT_FALSE(grid.empty());
        const uint32_t n[3] = {grid.words[0], grid.words[1], grid.words[2]};
        EXPECT_EQ(n[2], 1u);
        // One layer alone could also come from a very coarse grid; this asks for a fine division
        // within that layer.
        EXPECT_GT(n[0] * n[1], 100u);
        if (!twoCorners)
            continue;
        float origin[2], size[2];
        for (int k = 0; k < 2; ++k) {
            origin[k] = gridTestFloat(grid.words[4 + size_t(k)]);
            size[k] = gridTestFloat(grid.words[7 + size_t(k)]);
        }
        int empty = 0;
        for (uint32_t y = 0; y < n[1]; ++y)
            for (uint32_t x = 0; x < n[0]; ++x) {
                // With a single layer the cell index is just row times columns plus column, and
                // the second word of the cell's pair is its entry count.
                const uint32_t count = grid.words[12 + (y * n[0] + x) * 2 + 1];
                // The cell's box lies in the middle square, far from both strokes.
                const float x0 = origin[0] + float(x) * size[0], y0 = origin[1] + float(y) * size[1];
                // Only cells wholly within 0.2 to 0.8 are judged. The strokes end at 0.1 and begin
                // at 0.9, which leaves a gap far wider than the half width and reach together,
                // about 0.009.
                if (x0 > 0.2f && x0 + size[0] < 0.8f && y0 > 0.2f && y0 + size[1] < 0.8f) {
                    EXPECT_EQ(count, 0u) << x << ", " << y;
                    ++empty;
                }
            }
        // The middle square is 0.6 by 0.6 of bounds that are 0.9 by 0.9, about 0.44 of them.
        // Asking for a quarter leaves room for the cells cut by the square's border and for the
        // margin around the bounds.
        EXPECT_GT(empty, int(n[0] * n[1] / 4));
    }
}

} // namespace
} // namespace qorv
