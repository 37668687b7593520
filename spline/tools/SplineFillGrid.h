#pragma once
// A flat fill's outline records binned into a grid over the stroke's space, so that the
// fill's lookup finds a texel's inside and its distance to the outline from the records
// near it instead of walking every record: each cell lists the records whose stretch
// comes within the grid's reach of it, and holds per shape whether the point on the
// middle of its right edge lies inside that shape (crossings of a ray toward +x). A texel
// takes that state and toggles it by the listed records it crosses on its way there
// (right to the cell's edge, then up or down along it), and its distance to any record
// nearer than the reach comes from the list. A texel that needs a longer reach walks
// every record as before.
#include "spline/DiscretizedSpline.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct SplineFillGrid {
    // Word layout read by the lookup program: the header (columns, rows, origin x and y,
    // cell width and height, reach, then one unused word), per cell (row by row) the
    // offset of its first list entry and the entry count, per cell the shapes' inside
    // bits (one word per 32 shapes), then the entries (record index, shape index).
    static constexpr uint32_t kHeaderWords = 8;
    std::vector<uint32_t> words;
    uint32_t columns = 0;
    uint32_t rows = 0;
    float originX = 0.0f;
    float originY = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    float reach = 0.0f;

    bool empty() const { return columns == 0 || rows == 0; }
};

// The grid of a tile's records for shapes 0 .. shapeCount - 1 (data.ranges). `reach` is
// the distance to the outline within which texels need it exactly; `cellsAcross` bounds
// the grid's side. An empty grid (no records, or too many entries) has zero columns; the
// lookup then walks every record.
SplineFillGrid buildSplineFillGrid(const DiscretizedSpline::TileData& data, int32_t shapeCount, float reach,
                                   uint32_t cellsAcross = 128);

// The records of a fill on the meshes binned into a grid over world space, for the
// distance in from the outline a bevel needs: each cell lists the records whose stretch
// comes within `reach` of it. Word layout: the header (columns, rows, layers, reach,
// origin x, y, z, cell width, height and depth, two unused words), per cell (by layer, row,
// column) its first entry's offset and the entry count, then the entries (record index).
// Empty (no words) without records or reach, or with too many entries.
struct SplineDistanceGrid {
    static constexpr uint32_t kHeaderWords = 12;
    std::vector<uint32_t> words;
    uint32_t cells[3] = {0, 0, 0};
    bool empty() const { return words.empty(); }
};
SplineDistanceGrid buildSplineDistanceGrid(const DiscretizedSpline::TileData& data, float reach, uint32_t cellsAcross = 48);

// A record's stretch of the outline in the flat stroke space (the end pushed past a
// corner taken back to the corner), as the fill programs take it.
void splineFillSpan(const SplineSDFSegment& record, float& ax, float& ay, float& bx, float& by);
// The same in the stroke's full space (surface strokes: the world).
void splineFillSpan3(const SplineSDFSegment& record, vec3& a, vec3& b);

} // namespace qorv
