/*
 * Keeps a spline whose points are stored in the flat coordinates of a plane placed in the world.
 * World positions come in through the inverse of plane.transform() and lose their depth; world
 * shapes and paths go out through the transform itself. Edits change `shapes` and then call
 * updateProjectedPoints, which refills surfaceShapes, the copy that world-space queries read.
 * Moving the plane or adding a point also asks for the projection map to be rebuilt, before that
 * refresh. Saving puts the plane in a block of its own after the spline, and reading expects the
 * same order.
 */
#include "spline/tools/ProjectedSpline.h"

#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/GeomUtil.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Grid settings a stored plane may bring: the overlay draws divisions times
// subdivisions lines per cell.
constexpr int32_t kProjectedGridMax = 64;

// The inverse of an affine matrix; the identity when it has none (a plane without
// size), so that conversions stay finite.
matrix projectedAffineInverse(const matrix& m)
{
    matrix inverse = m;
    if (!inverse.invertAffine())
        return matrix();
    return inverse;
}

} // namespace

ProjectedSpline::Plane::Plane() : Projector(Positional)
{
    mode = DecalSpline;
}

// Plane coordinates to world: the projector's own matrix, turned by the UV rotation, scaled, then
// shifted against the normal. A larger uvScale shrinks the plane: scaleFactor 2 with uvScale.x 4
// makes one plane unit 0.5 long in x.
matrix ProjectedSpline::Plane::transform() const
{
    matrix t = getTransform();
    t.rotate(-uvRotation, 2);
    const float s = scaleFactor;
    t.scale(vec3(s / uvScale.x, s / uvScale.y, s));
    // The normal is read after scaling, so it is brought to length 1 before the shift; the offset
    // then counts in scaleFactor units alone. An offset of 0.5 at scale 2 moves the plane by 1. A
    // zero normal skips the division and shifts nothing.
    const vec3 n(t[8], t[9], t[10]);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const float k = length != 0.0f ? 1.0f / length : 1.0f;
    t[12] -= n.x * k * decalOffset * s;
    t[13] -= n.y * k * decalOffset * s;
    t[14] -= n.z * k * decalOffset * s;
    return t;
}

void ProjectedSpline::setTransform(const matrix& m)
{
    // Compared with getTransform(), the matrix setTransform replaces, not with transform(), which
    // adds rotation, scale and offset. The match must be exact in all 16 entries; setting the same
    // placement again then costs no map rebuild.
    const matrix current = plane.getTransform();
    bool same = true;
    for (int k = 0; k < 16; ++k)
        same = same && m[k] == current[k];
    if (same)
        return;
    plane.setTransform(m);
    rebuildProjectionMapMaybe(LayerProject::selected);
    updateProjectedPoints(false);
}

// World to plane coordinates. Without exactDepth the z axis is stretched by 1e7 before inverting,
// so on a plane of unit scale the depth factor becomes 1e-7, falls under the 1e-5 cut below and
// turns to 0: points at different depths land on the same flat place.
matrix ProjectedSpline::getViewMatrix(bool exactDepth) const
{
    matrix m = plane.transform();
    if (!exactDepth)
        m.scale(vec3(1.0f, 1.0f, 10000000.0f));
    m = projectedAffineInverse(m);
    for (int k = 0; k < 16; ++k)
        if (std::fabs(double(m[k])) < 1e-5)
            m[k] = 0.0f;
    return m;
}

// Meets a ray with the plane and gives the hit in plane coordinates; `out` is left untouched on
// false. The origin needs w 1 and the direction w 0, so that the hit is a point.
bool ProjectedSpline::castToPlane(const vec4& origin, const vec4& direction, vec4& out) const
{
    const matrix t = plane.transform();
    const vec3 d(t[12] - origin.x, t[13] - origin.y, t[14] - origin.z);
    const vec3 dir(direction.x, direction.y, direction.z);
    // A ray heading away from the plane's origin is refused.
    if (dot(dir, d) < 0.0f)
        return false;
    const vec3 n(t[8], t[9], t[10]);
    const float denom = -dot(n, dir);
    // Rays nearly parallel to the plane are refused; written as a negated >= so that a NaN fails
    // too. Neither vector is normalised, so their lengths count in the 0.001 as well as the angle.
    if (!(std::fabs(denom) >= 0.001f))
        return false;
    // The two minus signs cancel. From (0, 0, 5) along (0, 0, -1) to a plane at the origin facing
    // +z: dot(n, d) is -5, denom is 1, along is 5.
    const float along = -dot(n, d) / denom;
    const vec4 hit = origin + direction * along;
    out = projectedAffineInverse(t) * hit;
    return true;
}

// Uses the exact inverse and takes the input as a point whatever its w, then drops the depth.
// toPlaneFlat differs: it goes through the flattened view matrix and lets the input's w count.
vec4 ProjectedSpline::unProjectPoint(const vec4& p) const
{
    const vec4 r = projectedAffineInverse(plane.transform()).mulPoint(vec4(p.x, p.y, p.z, 1.0f));
    return vec4(r.x, r.y, 0.0f, r.w);
}

vec4 ProjectedSpline::toPlaneFlat(const vec4& p) const
{
    const vec4 r = getViewMatrix(false) * p;
    return vec4(r.x, r.y, 0.0f, r.w);
}

// The shape as it lies on the plane in the world, not on the surface. Handles are offsets from
// their point, so they go through mulVector instead of the full product. An unknown shape gives an
// empty one.
SplineShape ProjectedSpline::UIGetPlaneShape(int32_t shape) const
{
    if (!shapeExists(shape))
        return SplineShape();
    const matrix t = plane.transform();
    SplineShape out = shapes[size_t(shape)];
    for (SplinePoint& p : out.points) {
        p.position = t * p.position;
        p.inHandle = t.mulVector(p.inHandle);
        p.outHandle = t.mulVector(p.outHandle);
    }
    return out;
}

void ProjectedSpline::updateProjectedPoints(bool)
{
    // Rebuilt whole, so shape and point indices match `shapes` again; an edit that skips this
    // leaves world queries on the old points. Handles and normals stay in plane coordinates, and
    // positions become zero with w 0.
    surfaceShapes = shapes;
    for (SplineShape& s : surfaceShapes)
        for (SplinePoint& p : s.points)
            p.position = vec4(0.0f, 0.0f, 0.0f, 0.0f);
}

std::pair<vec2, vec2> ProjectedSpline::calcPointBounds(float margin) const
{
    vec2 lo(99999.0f, 99999.0f), hi(-99999.0f, -99999.0f);
    auto widen = [&](const vec4& p) {
        lo = vec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = vec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    };
    for (const SplineShape& s : shapes) {
        for (const SplinePoint& p : s.points) {
            widen(p.position);
            widen(p.position + p.inHandle);
            widen(p.position + p.outHandle);
        }
    }
    if (auditionActive)
        widen(auditionPoint.position);
    // The floor of 0.01 gives a single point or a straight line some margin in both directions.
    // With no points at all the box comes back inverted, lo above hi.
    const vec2 e(std::max(hi.x - lo.x, 0.01f), std::max(hi.y - lo.y, 0.01f));
    lo = lo - e * margin;
    hi = hi + e * margin;
    return {lo, hi};
}

SplineShape ProjectedSpline::UIGetShape(int32_t shape, SplineSpace space) const
{
    // A negative index turns into a huge size_t and fails the comparison, so it gives an empty
    // shape as well.
    if (space == SplineSpace::World)
        return size_t(shape) < surfaceShapes.size() ? surfaceShapes[size_t(shape)] : SplineShape();
    SplineShape out = SplineBase::UIGetShape(shape, space);
    if (space == SplineSpace::UV && shapeExists(shape)) {
        for (SplinePoint& p : out.points) {
            SplinePoint uv;
            // A point without a UV becomes a default point instead of being dropped, which keeps
            // the indices in step with the stored shape.
            p = getPointUV(p, uv) ? uv : SplinePoint();
        }
    }
    return out;
}

bool ProjectedSpline::UISetPoint(const SplinePointParams& params)
{
    if (!shapeExists(params.shape))
        return false;
    if (params.space != SplineSpace::World) {
        const bool done = SplineBase::UISetPoint(params);
        updateProjectedPoints(false);
        return done;
    }
    return UISetPointOnSurface(params.value, {params.point, params.shape, 0, 0.0f, params.element},
                               params.invertMirroring);
}

bool ProjectedSpline::UISetPointOnSurface(const vec4& position, const SplineSubPoint& index, bool invertMirroring)
{
    if (!indexExists(index))
        return false;
    vec4 onPlane = unProjectPoint(position);
    onPlane.z = 0.0f;
    SplinePoint& p = shapes[size_t(index.shape)].points[size_t(index.point)];
    // Both ends of the subtraction below have z 0, so a handle stays in the plane. Handles are
    // stored as offsets: a tip at (1.5, 1) on a point at (1, 1) gives (0.5, 0). Moving the point
    // itself therefore carries its handles along.
    p.position.z = 0.0f;
    switch (index.element) {
    case SplinePointElement::Point: p.position = onPlane; break;
    case SplinePointElement::InHandle:
        p.inHandle = onPlane - p.position;
        p.applyHandleMirroring(false, invertMirroring);
        break;
    case SplinePointElement::OutHandle:
        p.outHandle = onPlane - p.position;
        p.applyHandleMirroring(true, invertMirroring);
        break;
    default: break;
    }
    updateProjectedPoints(false);
    return true;
}

void ProjectedSpline::updateToolData()
{
    rebuildProjectionMapMaybe(LayerProject::selected);
    updateProjectedPoints(false);
}

void ProjectedSpline::UISetPointRadius(SplineIndex index, float radius)
{
    SplineBase::UISetPointRadius(index, radius);
    updateProjectedPoints(false);
}

SplineSubPoint ProjectedSpline::UIAddPoint(const SplinePointParams& params)
{
    SplinePoint made;
    made.position = params.value;
    int32_t shape = params.shape;
    const bool created = !shapeExists(shape);
    // addShape hands back the shape, not its index, so the index is looked up by uid. The
    // reference below is taken only afterwards, as adding a shape can move the others in memory.
    if (created)
        shape = findShapeFromUID(addShape().uid);
    SplineShape& s = shapes[size_t(shape)];
    int32_t previous = -1;
    const int32_t at = s.getCreatePointNextIndex(params.point, previous, params.prepend);
    made.normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
    if (params.space == SplineSpace::World)
        made.position = unProjectPoint(params.value);
    s.points.insert(s.points.begin() + at, made);
    // Only after the insertion, so that the new point counts in calcPointBounds.
    rebuildProjectionMapMaybe(LayerProject::selected);
    updateProjectedPoints(false);
    if (created)
        populateSymmetryInstances(shape);
    else
        syncShapeFromInstance(shape);
    return {at, shape, 0, 0.0f, SplinePointElement::Point};
}

DSpline::Path ProjectedSpline::UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                               SplineSpace space)
{
    if (!indexExists({params.point, params.shape, 0, 0.0f, SplinePointElement::Point}))
        return {};
    SplinePointParams onPlane = params;
    if (params.space == SplineSpace::World)
        onPlane.value = toPlaneFlat(params.value);
    // While the preview is made the depth map's extent takes the new point in, so the map
    // already covers it when the press adds it.
    auditionPoint = SplinePoint();
    auditionPoint.position = onPlane.value;
    auditionActive = true;
    rebuildProjectionMapMaybe(LayerProject::selected);
    DSpline::Path out = SplineBase::UIAuditionPoint(onPlane, autoHandles, close, space);
    // Cleared at once, so that later bounds leave the preview point out; the early return above
    // comes before the flag is set and cannot leave it on.
    auditionActive = false;
    updateProjectedPoints(false);
    return out;
}

DSpline::Path ProjectedSpline::generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace space,
                                            int32_t n) const
{
    // The base works in plane coordinates; for any space but Stored the result is then carried
    // into the world.
    DSpline::Path path = SplineBase::generatePath(a, b, space, n);
    if (space == SplineSpace::Stored)
        return path;
    const matrix t = plane.transform();
    const matrix inverse = projectedAffineInverse(t);
    for (DSpline::Point& p : path.points) {
        p.position = t * p.position;
        // The transpose of the inverse: row k of the inverse meets the normal.
        const vec4 normal = p.normal;
        // Multiplying by t would tilt normals when uvScale differs between x and y. The result is
        // not normalised: a uniform scale of 2 turns (0, 0, 1) into a normal of length 0.5.
        for (int k = 0; k < 4; ++k)
            p.normal[k] = inverse[k * 4 + 0] * normal.x + inverse[k * 4 + 1] * normal.y +
                          inverse[k * 4 + 2] * normal.z + inverse[k * 4 + 3] * normal.w;
    }
    return path;
}

void ProjectedSpline::UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                                   const SplinePointParams& to)
{
    if (points.empty())
        return;
    UIBeginMovePoints();
    // The delta runs from the start of the drag, so each call starts again from the backed-up
    // points. Dragging from x 1 to 1.5 and then to 2 moves a point by 1 in the end, not by 1.5.
    restoreBackupPoints();
    const vec4 delta = to.value - from.value;
    std::set<int32_t> touched;
    for (const SplineIndex& index : points) {
        if (!shapeExists(index.shape) || index.point < 0 || index.point >= shapes[size_t(index.shape)].size())
            continue;
        getPoint(index).position += delta;
        // A set, so a shape with several moved points is synced once, after all of them have
        // moved.
        touched.insert(index.shape);
    }
    updateProjectedPoints(false);
    for (int32_t shape : touched)
        syncShapeFromInstance(shape);
}

bool ProjectedSpline::UIConstrainPoint(const SplinePointParams& anchor, SplinePointParams& p) const
{
    if (anchor.space == SplineSpace::Stored)
        return SplineBase::UIConstrainPoint(anchor, p);
    // The constraint is worked out in flat plane coordinates and the result projected back. `p`
    // changes only when both steps succeed, and it is taken to be in the anchor's space.
    const matrix view = getViewMatrix(false);
    SplinePointParams from = anchor, to = p;
    from.value = view * anchor.value;
    to.value = view * p.value;
    vec4 landed;
    if (!SplineBase::UIConstrainPoint(from, to) || !UIProjectPointProtected(to.value, landed, false))
        return false;
    p.value = landed;
    return true;
}

bool ProjectedSpline::UIMoldSpline(const SplinePointParams& params)
{
    SplinePointParams onPlane = params;
    if (params.space != SplineSpace::Stored)
        onPlane.value = getViewMatrix(false) * params.value;
    const bool done = SplineBase::UIMoldSpline(onPlane);
    if (done)
        updateProjectedPoints(false);
    return done;
}

int32_t ProjectedSpline::UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance,
                                                SplineIndex continueFrom, bool close)
{
    const matrix view = getViewMatrix(false);
    // Each sample is checked by itself, so stored and world samples may be mixed.
    for (SplinePointParams& p : samples)
        if (p.space == SplineSpace::World)
            p.value = view * p.value;
    const int32_t made = SplineBase::UIAddShapeFromScribble(std::move(samples), tolerance, continueFrom, close);
    if (made != -1)
        updateProjectedPoints(false);
    return made;
}

int32_t ProjectedSpline::UIUnpackShape(PackedShape preset, const SplinePointParams& start,
                                       const SplinePointParams& end, PackedShape::UnpackMethod method, int32_t flags,
                                       const vec4& up, const vec4& right)
{
    if (preset.points.empty())
        return -1;
    // Undoes what an earlier call of the same drag left, so the shape is laid afresh from the
    // backup.
    restoreBackupPoints();
    SplinePointParams a = start, b = end;
    vec4 upOnPlane = up, rightOnPlane = right;
    if (start.space != SplineSpace::Stored) {
        // The start's space decides for the end and both directions too. The directions need w 0,
        // or the plane's translation would be added to them.
        const matrix view = getViewMatrix(false);
        a.value = view * start.value;
        b.value = view * end.value;
        upOnPlane = view * up;
        rightOnPlane = view * right;
    }
    const int32_t made = SplineBase::UIUnpackShape(std::move(preset), a, b, method, flags, upOnPlane, rightOnPlane);
    updateProjectedPoints(false);
    return made;
}

int32_t ProjectedSpline::UIProjectPackedShape(const PackedShape& preset, const SplineShape& shape)
{
    if (preset.points.empty() || shape.points.empty())
        return -1;
    restoreBackupPoints();
    const matrix view = getViewMatrix(false);
    SplineShape& made = addShape();
    made.looped = shape.looped;
    made.points = shape.points;
    // Stored as they came the points were world positions read as plane coordinates: the
    // stamp landed far from where it was dragged.
    for (SplinePoint& p : made.points) {
        const vec4 at = view * vec4(p.position.x, p.position.y, p.position.z, 1.0f);
        // Each handle is converted by projecting its tip and subtracting the projected point: a
        // point landing at (2, 1) with its tip at (2.5, 1) gets (0.5, 0). This has to come before
        // p.position is overwritten, since the tips are built from the world position.
        for (vec4* h : {&p.inHandle, &p.outHandle}) {
            const vec4 tip = view * vec4(p.position.x + h->x, p.position.y + h->y, p.position.z + h->z, 1.0f);
            *h = vec4(tip.x - at.x, tip.y - at.y, 0.0f, 0.0f);
        }
        p.position = vec4(at.x, at.y, 0.0f, 1.0f);
        p.normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
        p.triangle = -1;
    }
    // Making the symmetry instances can add shapes and leave `made` dangling, so the uid is kept
    // and the index looked up again afterwards.
    const uint64_t uid = made.uid;
    updateProjectedPoints(false);
    populateSymmetryInstances(findShapeFromUID(uid));
    return findShapeFromUID(uid);
}

vec4 ProjectedSpline::UIGetRoundWidgetDirection(SplineIndex index, SplineSpace space) const
{
    if (space != SplineSpace::World)
        return SplineBase::UIGetRoundWidgetDirection(index, space);
    if (size_t(index.shape) >= surfaceShapes.size() || !shapeExists(index.shape) ||
        !shapes[size_t(index.shape)].pointCanBeRounded(index.point))
        return vec4(0.0f, 0.0f, 0.0f, 0.0f);
    const SplineShape s = surfaceShapes[size_t(index.shape)];
    const SplinePoint& P = s.getLoopedPoint(index.point - 1);
    const SplinePoint& C = s.getLoopedPoint(index.point);
    const SplinePoint& N = s.getLoopedPoint(index.point + 1);
    // Two cubic segments sharing the corner as control[3]: the one into it and the one out of it.
    const vec4 control[7] = {P.position, P.position + P.outHandle, C.position + C.inHandle, C.position,
                             C.position + C.outHandle, N.position + N.inHandle, N.position};
    // 0.7 on the way in and 0.3 on the way out lie equally far from the corner in parameter, so
    // their mean minus the corner points to the inside of the bend. A zero result is returned as
    // it is, without a division.
    const vec4 a = GeomUtil::bezier(0.7f, control);
    const vec4 b = GeomUtil::bezier(0.3f, control + 3);
    const vec4 d = (a + b) * 0.5f - C.position;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float k = length != 0.0f ? 1.0f / length : 1.0f;
    return vec4(d.x * k, d.y * k, d.z * k, d.w);
}

vec4 ProjectedSpline::getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool unused,
                                      vec4* outUV, bool alsoUnrounded) const
{
    if (unused)
        return SplineBase::getNearestPoint(point, out, onlyThisShape, false, outUV, alsoUnrounded);
    const vec4 q = toPlaneFlat(point);
    const vec4 found = SplineBase::getNearestPoint(q, out, onlyThisShape, false, outUV, alsoUnrounded);
    // Callers get only the place, in plane coordinates; the index is set to none, whatever the
    // base search filled in.
    out.point = -1;
    out.shape = -1;
    out.t = -1.0f;
    return vec4(found.x, found.y, 0.0f, q.w);
}

int32_t ProjectedSpline::getShapeContainingPoint(const vec4& point, uint32_t) const
{
    const vec4 q = toPlaneFlat(point);
    // The base test is called directly because the point is already flat; this class's own
    // override would project it a second time. Where shapes overlap, the lowest index wins.
    for (int32_t i = 0; i < getShapeCount(); ++i)
        if (SplineBase::pointInsideShape(q, 0, i))
            return i;
    return -1;
}

bool ProjectedSpline::pointInsideShape(const vec4& point, int32_t, int32_t shape) const
{
    if (!shapeExists(shape))
        return false;
    return SplineBase::pointInsideShape(toPlaneFlat(point), 0, shape);
}

// Practically unbounded, since the box is not worked out from where the shape lands: a test
// against it keeps any shape.
std::pair<vec3, vec3> ProjectedSpline::getFilledShapeWSBounds(int32_t) const
{
    return {vec3(-1e9f, -1e9f, -1e9f), vec3(1e9f, 1e9f, 1e9f)};
}

bool ProjectedSpline::shapeIntersectsUDIM(int32_t shape, int32_t, int32_t) const
{
    return shapeExists(shape);
}

std::vector<vec4> ProjectedSpline::getShapeRepresentation(int32_t shape, SplineSpace space, bool asRendered) const
{
    if (space != SplineSpace::Stored)
        return {};
    return SplineBase::getShapeRepresentation(shape, space, asRendered);
}

std::vector<vec4> ProjectedSpline::getRoundingCircle(SplineIndex index, SplineSpace space) const
{
    if (space == SplineSpace::World)
        return {};
    return SplineBase::getRoundingCircle(index, space);
}

bool ProjectedSpline::getShapeCentroid(SplineSpace space, int32_t shape, vec4& centroid, uint32_t& triangle) const
{
    if (space == SplineSpace::Stored)
        return SplineBase::getShapeCentroid(space, shape, centroid, triangle);
    const SplineShape s = UIGetShape(shape, space);
    if (s.points.empty())
        return false;
    // With w 1 on each point, sum.w is the count: (0, 0, 0, 1) and (2, 0, 0, 1) add up to (2, 0,
    // 0, 2), which gives (1, 0, 0, 1).
    vec4 sum;
    for (const SplinePoint& p : s.points)
        sum += p.position;
    // Surface copies sit at the origin with w 0: their mean is the origin, not 0 / 0.
    centroid = sum.w != 0.0f ? sum / sum.w : vec4(0.0f, 0.0f, 0.0f, 0.0f);
    triangle = ~0u;
    return true;
}

uint64_t ProjectedSpline::getHash() const
{
    // Moving the plane leaves the stored points alone, so the plane is mixed in to make the hash
    // change with it.
    return Hash(SplineBase::getHash()).mix(plane.getHash(Hash::Basis)).get();
}

bool ProjectedSpline::write(Serializer& serializer)
{
    bool ok = SplineBase::write(serializer);
    {
        // The scope closes this block before ProjX opens, as read expects them one after the
        // other. commit stands first in the && so that it runs even after an earlier failure.
        WriteBlock block("ProjSpl", serializer);
        block.write("fixOffst", true);
        block.write("fixDepth", true);
        block.write("gridSize", gridSize);
        block.write("gridDiv", gridDivisions);
        block.write("gridSub", gridSubdivisions);
        block.write("linkScl", linkScale);
        block.write("linkRto", linkRatio);
        block.write("hasProj", true);
        ok = block.commit() && ok;
    }
    WriteBlock projector("ProjX", serializer);
    plane.write(projector);
    return projector.commit() && ok;
}

bool ProjectedSpline::read(Serializer& serializer)
{
    const bool ok = SplineBase::read(serializer);
    const bool scene = serializer.hint == Serializer::HintSceneFile;
    // Without this block the plane keeps the placement it already had.
    if (serializer.nextBlockIs("ProjSpl")) {
        // The two markers count by their presence, whatever they hold.
        bool fixOffset = false, fixDepth = false, hasST = false, hasProj = false;
        {
            ReadBlock block("ProjSpl", serializer);
            bool marker = false;
            fixOffset = block.read("fixOffst", &marker);
            fixDepth = block.read("fixDepth", &marker);
            block.read("hasST", &hasST);
            block.read("hasProj", &hasProj);
            block.read("gridSize", &gridSize);
            block.read("gridDiv", &gridDivisions);
            block.read("gridSub", &gridSubdivisions);
            block.read("linkScl", &linkScale);
            block.read("linkRto", &linkRatio);
            // A stored 0 becomes 1 and 500 becomes 64.
            gridDivisions = std::clamp(gridDivisions, 1, kProjectedGridMax);
            gridSubdivisions = std::clamp(gridSubdivisions, 1, kProjectedGridMax);
        }
        if (hasST || hasProj) {
            if (serializer.nextBlockIs("ProjX")) {
                ReadBlock projector("ProjX", serializer);
                // With hasST the block is opened but the plane is not read from it; these three
                // fixed values are set instead.
                if (hasST) {
                    plane.scaleFactor = 0.1f;
                    plane.decalOffset = -1.0f;
                    plane.decalDepth = 0.5f;
                } else {
                    plane.read(projector);
                    // Files from before the offset's sign and the falloff's meaning changed.
                    if (!fixOffset)
                        plane.decalOffset = -plane.decalOffset;
                    // A falloff stored as 0.25 without the marker becomes 0.75.
                    if (!fixDepth)
                        plane.decalDepthFalloff = 1.0f - plane.decalDepthFalloff;
                }
            }
            // transform() scales by this factor, and at 0 it would have no inverse, so conversions
            // would fall back to the identity.
            if (scene)
                plane.scaleFactor = std::max(plane.scaleFactor, 0.01f);
        }
    }
    if (scene) {
        // Points of a scene file are pressed flat, as the edits here expect z 0 and a normal along
        // the plane's z.
        for (SplineShape& s : shapes) {
            for (SplinePoint& p : s.points) {
                p.normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
                p.position.z = 0.0f;
            }
        }
    }
    // Gives world queries an entry for each shape straight after loading; these copies hold the
    // plane positions until updateProjectedPoints next runs.
    surfaceShapes = shapes;
    return ok;
}

} // namespace qorv
