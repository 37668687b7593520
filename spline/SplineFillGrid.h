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

// Records binned into a grid over the stroke's space, so that a texel reads the records
// that can reach it from its cell's list instead of walking every record. Word layout:
// the header (columns, rows, layers, reach, origin x, y, z, cell width, height and depth,
// two unused words), per cell (by layer, row, column) its first entry's offset and the
// entry count, then the entries (record indices, ascending within a list, so a walk over
// a list meets the records in the order a walk over all of them does). A point beyond the
// grid lies farther than the reach from every record's stretch; empty (no words) without
// records or reach, with a position that is no number, or with too many entries.
struct SplineRecordGrid {
    static constexpr uint32_t kHeaderWords = 12;
    std::vector<uint32_t> words;
    uint32_t cells[3] = {0, 0, 0};
    bool empty() const { return words.empty(); }
};

// A fill on the meshes, for the nearest outline record of each shape (data.ranges) at any
// point of `areaLo` .. `areaHi` (where the meshes lie) and of the records' bounds: each
// cell lists every record that can be its shape's nearest to some point of the cell, or
// lie within a hair of it, so a texel finds each shape's nearest record (and those that
// tie with it) among its cell's records however far the outline is. The header's reach is the largest float and word 11 is 1:
// a point beyond the grid is not answered (the lookup walks every record).
SplineRecordGrid buildSplineNearestGrid(const DiscretizedSpline::TileData& data, const vec3& areaLo, const vec3& areaHi,
                                        uint32_t cellsAcross = 32);

// A tube: each cell lists the records first .. first + count - 1 whose stroke (the record's
// stretch grown by its widest half width, `halfWidth` times the larger of its end weights)
// comes within `reach` of it, so a texel whose coverage softens over at most the reach
// finds every record that covers it. `flat` drops z (the flat stroke spaces).
SplineRecordGrid buildSplineTubeGrid(const DiscretizedSpline::TileData& data, int32_t first, int32_t count,
                                     float halfWidth, float reach, bool flat, uint32_t cellsAcross = 64);

// A record's stretch of the outline in the flat stroke space (the end pushed past a
// corner taken back to the corner), as the fill programs take it.
void splineFillSpan(const SplineSDFSegment& record, float& ax, float& ay, float& bx, float& by);
// The same in the stroke's full space (surface strokes: the world).
void splineFillSpan3(const SplineSDFSegment& record, vec3& a, vec3& b);

} // namespace qorv
