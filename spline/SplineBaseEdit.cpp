// Point edits of the plain spline, whose stored positions are UV positions.

#include "geometry/GeomUtil.h"
#include "spline/SplineBase.h"
#include "spline/SplineMath.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace qorv {

namespace {

// The eight directions a constrained point may take from its anchor.
constexpr vec4 kSplineConstrainDirections[8] = {
    {1, 0, 0, 0},  {0.707107f, 0.707107f, 0, 0},   {0, 1, 0, 0},  {-0.707107f, 0.707107f, 0, 0},
    {-1, 0, 0, 0}, {-0.707107f, -0.707107f, 0, 0}, {0, -1, 0, 0}, {0.707107f, -0.707107f, 0, 0},
};

// The w component is left out, so only the spatial part of a position or handle offset counts.
float splineEditLength3(const vec4& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// A point made by editing: handles 0, normal facing the viewer, nothing bound.
SplinePoint newSplineEditPoint(const vec4& position)
{
    SplinePoint p;
    p.position = position;
    p.normal = vec4(0, 0, 1, 0);
    return p;
}

} // namespace

// Callers that go on to edit stored points run this first. Kind 0 passes through untouched. Kind 1
// changes the shape itself by baking, so references into its points must be taken after this call.
bool SplineBase::resolveEditSubPoint(SplineSubPoint& index)
{
    if (index.kind == 2) {
        // Converting into a copy leaves the caller's index as it was when the conversion fails.
        SplineSubPoint stored = index;
        if (!convertSubPoint(index, stored))
            return false;
        stored.kind = 0;
        index = stored;
    } else if (index.kind == 1) {
        const int32_t after = bakeRoundedCorner({index.shape, index.point});
        if (after < 0)
            return false;
        // The bake returns the stored index after the corner, so the segment to edit starts one
        // before it: a result of 3 gives point 2. The t is kept, as it now applies to that real
        // segment.
        index.point = after - 1;
        index.kind = 0;
    }
    return true;
}

// Each drag step may call this again; only the first call copies, so later steps still find the
// state from before the drag.
void SplineBase::UIBeginMovePoints()
{
    // Kept by a flag rather than by the copy's emptiness, so a drag that began on a
    // spline without shapes keeps that empty state as its backup.
    if (mBackupTaken)
        return;
    backupShapes = shapes;
    // The top-level list must travel with the shapes, because adding or deleting a shape during
    // the drag changes both. Child lists need no copy of their own, being held in the shapes.
    backupRootKids = rootKids;
    mBackupTaken = true;
}

void SplineBase::restoreBackupPoints()
{
    // Without a drag there is nothing to go back to; restoring would erase every shape.
    if (!mBackupTaken)
        return;
    // Assigned by copy so that the backup survives for the next step. References and pointers into
    // shapes taken before this line must not be used after it.
    shapes = backupShapes;
    rootKids = backupRootKids;
}

// The current shapes stay as they are. Once the flag is cleared a restore does nothing, so
// cancelling has to restore before it calls this.
void SplineBase::UIFinalizeMovePoints()
{
    backupShapes.clear();
    backupRootKids.clear();
    mBackupTaken = false;
    // Every drag step leaves a rounded copy behind; only the final shapes matter now.
    modifiedShapeCache.clear();
}

SplineShape SplineBase::UIGetShape(int32_t shape, SplineSpace /*space*/) const
{
    return shapeExists(shape) ? shapes[size_t(shape)] : SplineShape();
}

// Since params.value is absolute and each step starts again from the backup, steps replace one
// another instead of adding up.
bool SplineBase::UISetPoint(const SplinePointParams& params)
{
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    UIBeginMovePoints();
    restoreBackupPoints();
    // The backup is of an earlier state; the point must still exist in it.
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    applyPointEdit(params);
    syncShapeFromInstance(params.shape);
    // Moving a point or handle can shorten or bend the neighbouring segments until an existing
    // radius no longer fits.
    checkShapeCorners(params.shape, -1);
    return true;
}

bool SplineBase::applyPointEdit(const SplinePointParams& params)
{
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    SplinePoint& p = shapes[size_t(params.shape)].points[size_t(params.point)];
    switch (params.element) {
    // Handles are stored as offsets from the point, so they move along with it without being
    // touched.
    case SplinePointElement::Point: p.position = params.value; break;
    case SplinePointElement::InHandle:
        // The value is the handle's end, not its offset: with the point at (0.5, 0.5) and a value
        // of (0.6, 0.5), the handle becomes (0.1, 0).
        p.inHandle = params.value - p.position;
        p.applyHandleMirroring(false, params.invertMirroring);
        break;
    case SplinePointElement::OutHandle:
        p.outHandle = params.value - p.position;
        p.applyHandleMirroring(true, params.invertMirroring);
        break;
    default: break;
    }
    return true;
}

SplineSubPoint SplineBase::UIAddPoint(const SplinePointParams& params)
{
    int32_t shape = params.shape;
    // A new shape goes in before any symmetry instances, so it need not be the last one; its index
    // is looked up by uid.
    if (!shapeExists(shape))
        shape = findShapeFromUID(addShape().uid);
    // Taken only after addShape, whose insertion can move the whole array.
    SplineShape& s = shapes[size_t(shape)];
    int32_t previous = -1;
    const int32_t at = s.getCreatePointNextIndex(params.point, previous, params.prepend);
    s.points.insert(s.points.begin() + at, newSplineEditPoint(params.value));
    syncShapeFromInstance(shape);
    return {at, shape, 0, 0.0f, SplinePointElement::Point};
}

bool SplineBase::UIConstrainPoint(const SplinePointParams& anchor, SplinePointParams& p) const
{
    // Computed once up front, because the loop overwrites p.value while it is still comparing
    // directions.
    const vec4 delta = p.value - anchor.value;
    float best = 0.0f;
    const vec4 start = p.value;
    for (const vec4& d : kSplineConstrainDirections) {
        // The longest projection wins. For a delta of (3, 1) the x axis gives 3 and the diagonal
        // about 2.83, so the result is the anchor plus (3, 0); for (2, 2) the diagonal wins, 2.83
        // against 2. Opposite directions yield the same position, and the first one found is kept.
        const float s = d.x * delta.x + d.y * delta.y + d.z * delta.z;
        if (std::fabs(s) > best) {
            best = std::fabs(s);
            p.value = anchor.value + d * s;
        }
    }
    if (best == 0.0f)
        p.value = start;
    return true;
}

// The offset is added to the positions as they stand, so repeated calls accumulate unless the
// caller restores the backup in between.
void SplineBase::UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                              const SplinePointParams& to)
{
    vec4 delta = to.value - from.value;
    delta.z = 0.0f;
    for (const SplineIndex& index : points)
        if (indexExists({index.point, index.shape, 0, 0.0f, SplinePointElement::Point}))
            getPoint(index).position += delta;
}

bool SplineBase::UIMoldSpline(const SplinePointParams& params)
{
    SplineSubPoint resolved{params.point, params.shape, params.kind, params.t, params.element};
    if (!resolveEditSubPoint(resolved) || !indexExists(resolved))
        return false;
    const int32_t i = resolved.point;
    const float t = resolved.t;
    // On an open shape no segment follows the last point. In Solid mode shapeIsLooped is true for
    // every shape, so there the closing segment can be bent as well.
    if (!shapeIsLooped(params.shape) && i == shapes[size_t(params.shape)].size() - 1)
        return false;
    UIBeginMovePoints();
    restoreBackupPoints();
    // The restore may have brought back a shape with fewer points than the one checked above.
    if (!indexExists({i, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return false;
    SplineShape& s = shapes[size_t(params.shape)];
    SplinePoint& a = s.points[size_t(i)];
    SplinePoint& b = s.getLoopedPoint(i + 1);
    vec4 c[4];
    SplineMath::controlPoints(a, b, c);
    // Works on the four control points in place. On failure the stored shape is left as it was at
    // the start of the drag.
    if (!GeomUtil::moldBezier(c, t, params.value))
        return false;
    // Control points are absolute and handles relative, so each is measured from its own end of
    // the segment. Both ends keep their positions.
    a.outHandle = c[1] - c[0];
    b.inHandle = c[2] - c[3];
    // Mirroring can also turn the handles on the far sides of a and b, which bends the adjoining
    // segments.
    a.applyHandleMirroring(true, params.invertMirroring);
    b.applyHandleMirroring(false, params.invertMirroring);
    checkShapeCorners(params.shape, -1);
    syncShapeFromInstance(params.shape);
    return true;
}

void SplineBase::autoPlaceHandles(const SplineSubPoint& index, float factor)
{
    if (!indexExists(index))
        return;
    SplineShape& s = shapes[size_t(index.shape)];
    const int32_t i = index.point;
    const SplinePoint& prev = s.getLoopedPoint(i - 1);
    const SplinePoint& next = s.getLoopedPoint(i + 1);
    SplinePoint& cur = s.points[size_t(i)];
    vec4 tangent;
    // With two looped points the previous and next neighbour are the same, so their difference
    // would be zero. The tangent is taken perpendicular to the chord instead: from (0, 0) to (1,
    // 0) with normal (0, 0, 1) it is (0, 1, 0), and the other point gets (0, -1, 0), which opens
    // the loop.
    if (shapeIsLooped(index.shape) && s.size() == 2) {
        const vec3 c = cross(vec3(next.normal.x, next.normal.y, next.normal.z),
                             vec3(next.position.x - cur.position.x, next.position.y - cur.position.y,
                                  next.position.z - cur.position.z));
        tangent = vec4(c, 0.0f);
    } else if (shapeIsLooped(index.shape)) {
        tangent = next.position - prev.position;
    } else if (i == s.size() - 1) {
        tangent = cur.position - prev.position;
    } else if (i == 0) {
        tangent = next.position - cur.position;
    } else {
        tangent = next.position - prev.position;
    }
    // Equal and opposite handles keep the curve smooth through the point. Neighbours at (0, 0) and
    // (1, 0) with factor 1 give handles of (-0.5, 0) and (0.5, 0).
    cur.inHandle = tangent * (-0.5f * factor);
    cur.outHandle = tangent * (0.5f * factor);
    syncShapeFromInstance(index.shape);
    shapesChanged();
}

void SplineBase::retractHandles(const SplineSubPoint& index)
{
    if (!indexExists(index))
        return;
    SplinePoint& p = shapes[size_t(index.shape)].points[size_t(index.point)];
    switch (index.element) {
    case SplinePointElement::Point:
        // Clearing the whole point also drops its rounding, whereas the single-handle cases leave
        // the opposite handle and the radius alone.
        p.inHandle = p.outHandle = vec4();
        p.radius = 0.0f;
        break;
    case SplinePointElement::InHandle: p.inHandle = vec4(); break;
    case SplinePointElement::OutHandle: p.outHandle = vec4(); break;
    case SplinePointElement::Radius: p.radius = 0.0f; break;
    }
    syncShapeFromInstance(index.shape);
    shapesChanged();
}

int32_t SplineBase::subdivide(const SplineSubPoint& requested)
{
    SplineSubPoint index = requested;
    // The range test is phrased positively and then negated so that a NaN t is refused too.
    if (!resolveEditSubPoint(index) || !indexExists(index) || !(index.t >= 0.001f && index.t <= 0.999f))
        return -1;
    SplineShape& s = shapes[size_t(index.shape)];
    const int32_t i = index.point;
    const SplinePoint& a = s.points[size_t(i)];
    const SplinePoint& b = s.getLoopedPoint(i + 1);
    // A segment without any extent cannot be split. Coinciding ends alone are no reason to refuse,
    // since long handles can still make a curve between them.
    if (splineEditLength3(b.position - a.position) < 0.00001f && splineEditLength3(a.outHandle) < 0.00001f &&
        splineEditLength3(b.inHandle) < 0.00001f)
        return -1;
    vec4 c[4], halves[8];
    SplineMath::controlPoints(a, b, c);
    GeomUtil::subdivideBezier(index.t, c, halves);
    SplinePoint made = newSplineEditPoint(halves[3]);
    // The two halves share their joint at entries 3 and 4. Controls at x = 0, 1, 2, 3 split at t
    // 0.5 give 0, 0.5, 1, 1.5 and 1.5, 2, 2.5, 3, so the new point sits at 1.5 with handles -0.5
    // and 0.5. Shortening the outer handles to match keeps the curve's form.
    made.inHandle = halves[2] - halves[3];
    made.outHandle = halves[5] - halves[3];
    s.points[size_t(i)].outHandle = halves[1] - halves[0];
    s.points.insert(s.points.begin() + (i + 1), made);
    // The insertion invalidates a and b and pushes the segment's end to i + 2, so it is fetched
    // anew. Splitting the closing segment of four looped points (i = 3) wraps index 5 of five back
    // to point 0.
    s.getLoopedPoint(i + 2).inHandle = halves[6] - halves[7];
    syncShapeFromInstance(index.shape);
    shapesChanged();
    return i + 1;
}

int32_t SplineBase::deletePoint(const SplineSubPoint& index)
{
    if (!indexExists(index))
        return -1;
    SplineShape& s = shapes[size_t(index.shape)];
    if (index.element == SplinePointElement::InHandle || index.element == SplinePointElement::OutHandle) {
        SplinePoint& p = s.points[size_t(index.point)];
        (index.element == SplinePointElement::InHandle ? p.inHandle : p.outHandle) = vec4();
        return index.point;
    }
    const int32_t next = s.deletePoint(index.point);
    if (!s.points.empty()) {
        syncShapeFromInstance(index.shape);
        shapesChanged();
        return next;
    }
    // This takes the shape's children with it, so removing the last point of a parent removes its
    // whole subtree. The reference s must not be used afterwards.
    deleteShape(index.shape, true);
    shapesChanged();
    return -1;
}

void SplineBase::deleteShapes(const std::vector<int32_t>& list, bool notify)
{
    // Uids are gathered first because each deletion shifts the indices behind it: after deleting
    // shape 1, the former shape 2 is found at 1.
    std::vector<uint64_t> uids;
    for (int32_t shape : list)
        if (shapeExists(shape))
            uids.push_back(shapes[size_t(shape)].uid);
    // A listed shape that already went with its parent is no longer found, and the resulting -1
    // makes deleteShape return at once. Notification is held back so that listeners hear of the
    // batch once.
    for (uint64_t uid : uids)
        deleteShape(findShapeFromUID(uid), false);
    if (notify && !list.empty())
        shapesChanged();
}

void SplineBase::deleteShape(int32_t shape, bool notify)
{
    if (!shapeExists(shape))
        return;
    // The subtree and the instances of each of its shapes, collected with a visited set
    // so that no damaged hierarchy can make the deletion loop.
    std::vector<uint64_t> doomed;
    std::unordered_set<uint64_t> seen;
    // Nothing is erased while collecting, so these indices stay valid until the loop ends.
    std::vector<int32_t> pending{shape};
    while (!pending.empty()) {
        const int32_t at = pending.back();
        pending.pop_back();
        if (at < 0 || !seen.insert(shapes[size_t(at)].uid).second)
            continue;
        doomed.push_back(shapes[size_t(at)].uid);
        // Instances are left out here because the scan below finds them by their source uid.
        for (int32_t kid : getShapeChildrenByIndex(at, false))
            pending.push_back(kid);
        for (int32_t i = 0; i < getShapeCount(); ++i)
            if (shapes[size_t(i)].sourceUID == shapes[size_t(at)].uid)
                pending.push_back(i);
    }
    for (uint64_t uid : doomed) {
        // Looked up again for each uid, as every erase moves the shapes behind it.
        const int32_t at = findShapeFromUID(uid);
        if (at >= 0)
            shapes.erase(shapes.begin() + at);
        // The id is removed from every child list, not just the parent's, so that no reference to
        // a deleted shape remains.
        for (SplineShape& s : shapes)
            s.kidsByID.erase(std::remove(s.kidsByID.begin(), s.kidsByID.end(), uid), s.kidsByID.end());
        rootKids.erase(std::remove(rootKids.begin(), rootKids.end(), uid), rootKids.end());
    }
    if (notify)
        shapesChanged();
}

// A sub-point names the point its segment starts at. For point 2 of five, any t on segment 1 or 2
// qualifies, but at point 3 only t = 0 does, as anything further lies on the next segment.
bool SplineBase::pointNeighborsPoint(SplineIndex p, const SplineSubPoint& s) const
{
    if (!indexExists({p.point, p.shape, 0, 0.0f, SplinePointElement::Point}) || s.shape != p.shape)
        return false;
    const SplineShape& shape = shapes[size_t(p.shape)];
    if (shape.size() < 3)
        return true;
    const int32_t prev = shape.wrapIndex(p.point - 1);
    const int32_t next = shape.wrapIndex(p.point + 1);
    if (s.kind == 1 || s.kind == 2) {
        const SplineShape rounded = getModifiedShape(p.shape);
        if (s.point < 0 || s.point >= rounded.size())
            return false;
        // Here s.point counts points of the rounded copy, so it is translated to a stored index
        // before comparing.
        int32_t w = rounded.points[size_t(s.point)].sourceIndex;
        // When next wrapped to 0 on an open shape, the start is not a neighbour of the last point,
        // and the final test then rejects it.
        if (w == next && (next != 0 || shapeIsLooped(p.shape)))
            return s.t == 0.0f;
        // A rounded point without a source index of its own is judged by the one before it.
        if (w == -1)
            w = rounded.getLoopedPoint(s.point - 1).sourceIndex;
        return w == prev || w == p.point;
    }
    if (s.point == next)
        return s.t == 0.0f;
    return s.point == prev || s.point == p.point;
}

} // namespace qorv
