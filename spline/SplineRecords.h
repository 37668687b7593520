#pragma once
// The value types every spline shares: the Bezier control point, the shape, the shape
// preset, the small index and edit records, the enumerations and the tile-strip
// records. Plain data with value semantics: copies are deep and have no side effects.
//
// Handles are offsets from their point. The segment from point i to point i + 1 has the
// control points P[i].position, P[i].position + P[i].outHandle,
// P[i+1].position + P[i+1].inHandle, P[i+1].position. Indices are int32, -1 means none;
// operations on an index out of range return their failure value and change nothing.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class SubMeshSceneObject;

// Which part of a point an edit addresses.
enum class SplinePointElement : int32_t { Point = 0, InHandle = 1, OutHandle = 2, Radius = 3 };
// The space a spline lives in.
enum class SplineType : int32_t { Projected = 0, Geodesic = 1, Plain = 2 };
// How shapes are drawn; Solid counts every shape as looped.
enum class SplineRenderMode : int32_t { Tube = 0, Solid = 1, Brush = 2 };
// How a shape combines with what is drawn before it.
enum class SplineBooleanMode : int32_t { Normal = 0, Subtract = 1, Intersect = 2 };
// The coordinate space of a position argument or result.
enum class SplineSpace : int32_t { World = 0, Stored = 1, UV = 2 };

// "Normal", "Subtract", "Intersect"; "" for any other value.
const char* nameForSplineBoolMode(SplineBooleanMode mode);

struct SplinePoint {
    vec4 position;
    vec4 inHandle;
    vec4 outHandle;
    vec4 uv{1.0f, -1.0f, -1.0f, -1.0f};
    // Corner rounding radius; 0 is a sharp corner.
    float radius = 0.0f;
    vec4 normal;
    int32_t triangle = -1;
    // Working-copy tags, neither stored nor hashed.
    int32_t roundingTag = -1;
    int32_t sourceIndex = -1;
    bool mirroredHandles = true;
    bool linkedLengths = true;

    // FNV-1 of position, inHandle, outHandle, uv, normal, radius, triangle and the two
    // flags, in that order.
    uint64_t getHash() const;
    // Makes one handle the mirror of the other (the source is outHandle when fromOut)
    // when mirroredHandles differs from invert. Linked lengths copy the negated source;
    // otherwise the other handle keeps its own xyz length and turns opposite.
    void applyHandleMirroring(bool fromOut, bool invert);
};

// One slot of a shape's tile strip: column -1 is no tile; flags bit 0 marks a tile
// placed from the palette.
struct SplineTileID {
    int32_t column = -1;
    int32_t row = 0;
    int32_t flags = 0;
};

// A slot and its position t along the strip (0 first, 1 last).
struct SplineTileAssignment {
    SplineTileID id;
    float t = 0.0f;
};

struct SplineShape {
    std::vector<SplinePoint> points;
    bool looped = false;
    // Stored fill flag; whether a shape is drawn filled is decided by its container.
    bool filled = false;
    bool visible = true;
    bool flipU = false;
    SplineBooleanMode mode = SplineBooleanMode::Normal;
    std::string name;
    // Child list by shape index, read only from older files.
    std::vector<int32_t> children;
    std::vector<uint64_t> kidsByID;
    // Kept sorted by t.
    std::vector<SplineTileAssignment> tiles;
    uint64_t meshID = 0;
    uint64_t uid = 0;
    bool collapsed = false;
    int32_t parentCache = -1;
    int32_t parentSlotCache = 0;
    // For a symmetry instance the uid of its source; all bits set otherwise.
    uint64_t sourceUID = ~uint64_t(0);
    // 0 for an ordinary shape, 1 and up for a symmetry instance.
    uint32_t instanceIndex = 0;
    bool symmetry = true;
    bool renderable = true;
    matrix instanceTransform;

    int32_t size() const { return int32_t(points.size()); }
    // i wrapped into 0..n-1 (so -1 is the last point); -1 for an empty shape.
    int32_t wrapIndex(int32_t i) const;
    // The point at the wrapped index; a shared default point for an empty shape.
    SplinePoint& getLoopedPoint(int32_t i);
    const SplinePoint& getLoopedPoint(int32_t i) const;
    // Runs the other way: a looped shape keeps its first point.
    void reverse();
    // Moves the last point to the front.
    void rotatePointOrder();
    // Both handles (nearly) zero; ends of the shape only with includeEnds.
    bool pointIsHardCorner(int32_t i, bool includeEnds) const;
    // False at open ends and where the corner is an almost straight line without handles.
    bool pointCanBeRounded(int32_t i) const;
    // Where a point added after point i goes; previous receives the point before it.
    int32_t getCreatePointNextIndex(int32_t i, int32_t& previous, bool prepend) const;
    // Erases point i; returns the index to select next or -1.
    int32_t deletePoint(int32_t i);
    // Bounds (minimum, maximum) of the Bezier segments measured along the two axes
    // and their cross product; a tiny box about 0 below 2 points.
    std::pair<vec3, vec3> getBounds(const vec4& axis1, const vec4& axis2) const;
    // Longest span, widest span across it, widest span across both.
    vec3 estimateDimensions() const;
    // Any point with a radius other than 0 (NaN included).
    bool hasRounding() const;
    // FNV-1 content hash; name, legacy children, caches and instance fields are left out.
    uint64_t getHash() const;
};

// A symmetry copy takes its source's shape and keeps what makes it that copy: its ids,
// its place among the copies, its symmetry and its family links.
inline void takeShapeKeepingIdentity(SplineShape& target, const SplineShape& source)
{
    SplineShape kept = std::move(target);
    target = source;
    target.uid = kept.uid;
    target.sourceUID = kept.sourceUID;
    target.instanceIndex = kept.instanceIndex;
    target.symmetry = kept.symmetry;
    target.kidsByID = std::move(kept.kidsByID);
    target.children = std::move(kept.children);
    target.parentCache = kept.parentCache;
    target.parentSlotCache = kept.parentSlotCache;
}

// A shape preset of the shape tools, stretched to the dragged size and unpacked into a shape.
struct PackedShape {
    // None keeps the preset's size, AlongDrag spans the drag vector, Fit fills the drag rectangle.
    enum class UnpackMethod : int32_t { None = 0, AlongDrag = 1, Fit = 2 };

    std::vector<SplinePoint> points;
    bool looped = false;

    // Bounds of the Bezier segments (w 0); a tiny box about 0 when empty.
    std::pair<vec4, vec4> getBounds() const;
    // Positions as points, handles as directions.
    void transform(const matrix& m);
};

// One point of one shape; ordered by shape, then point.
struct SplineIndex {
    int32_t shape = -1;
    int32_t point = -1;
    auto operator<=>(const SplineIndex&) const = default;
};

// A point, a handle or a curve position t between point and the next point. kind 0:
// point indexes the shape's points; 1: it lies on a rounded corner that must be baked
// first; 2: it indexes the rounded copy of the shape.
struct SplineSubPoint {
    int32_t point = -1;
    int32_t shape = -1;
    int32_t kind = 0;
    float t = 0.0f;
    SplinePointElement element = SplinePointElement::Point;
};

// The argument of one UI edit: what to change and the new absolute position.
struct SplinePointParams {
    int32_t point = -1;
    int32_t shape = -1;
    int32_t kind = 0;
    float t = 0.0f;
    SplinePointElement element = SplinePointElement::Point;
    vec4 value;
    // Read only by surface splines.
    vec4 rayOrigin;
    vec4 rayDirection;
    int32_t triangle = -1;
    // Inverts the point's handle mirroring for this edit.
    bool invertMirroring = false;
    SubMeshSceneObject* submesh = nullptr;
    bool prepend = false;
    // Read only by projected splines.
    SplineSpace space = SplineSpace::Stored;
};

} // namespace qorv
