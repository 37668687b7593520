#pragma once
// A small 2D curve of cubic Bezier segments through vertices with tangent handles: the
// cross-section of vector strokes (x across the stroke, y the height there) and of the
// distort effect. Owners hold it by value, store it inside their own blocks (write /
// read) or presets (toJSON / fromJSON), and key derived data on getHash.
//
// Main thread only.

#include "core/JSONObject.h"
#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

class ReadBlock;
class WriteBlock;

struct BezierVertex {
    vec2 pos;
    // Handles are offsets from pos, not absolute points.
    vec2 left;
    vec2 right;
    // Enforced by the profile editor; only stored here.
    bool mirrorAngle = false;
    bool mirrorPos = false;
};

class BezierSpline {
public:
    // Vertices a stored or preset profile may bring; the editor never makes this many.
    static constexpr uint32_t kMaxVertices = 4096;

    BezierSpline() = default;

    // Two vertices, a flat profile at half height with short level handles; mirrored.
    void resetToDefault();

    // The point at a global parameter, uniform per segment (not per arc length); the
    // end positions outside 0..1, (0, 0) without vertices.
    virtual vec2 evaluate(float t) const;
    // The point of one segment at an unclamped local parameter; the last position for a
    // segment past the end.
    virtual vec2 evaluateSegment(uint32_t segment, float t) const;
    // A global parameter whose curve point is near the given point (chords of 256
    // samples, the nearest chord wins, projected onto it).
    virtual float solveForClosestT(vec2 point) const;
    // Rasterises the curve into `columns` evenly spaced x columns: per column the lowest
    // point reaching it (the highest with keepMax); y is 1,000,000 (0 with keepMax) where
    // nothing reaches. Samples that are not finite are skipped.
    virtual void solveForAllXY(vec2* out, uint32_t columns, uint32_t stepsPerSegment, bool keepMax) const;
    // Fields inside a block the caller opened. A stored count of 0 or none leaves the
    // spline as it was; so does a damaged block whose points cannot be read at all
    // (logged).
    virtual void read(const ReadBlock& block);
    virtual void write(WriteBlock& block) const;

    // FNV-1 from the seed over the count, the flags and handles of each vertex and the
    // mirrored flag; stored and compared by holders of derived data.
    uint64_t getHash(uint64_t seed) const;

    // Writes into the target when it holds a node, else into a new object; returns it.
    JSONObject toJSON(JSONObject target) const;
    // False with the spline unchanged when there is no node, no "points" array, or a
    // number that is not finite; at most kMaxVertices points are taken (logged).
    bool fromJSON(const JSONObject& object);

    std::vector<BezierVertex> vertices;
    bool mirrored = true;
};

} // namespace qorv
