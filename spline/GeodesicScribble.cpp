// A freehand stroke on a surface as a shape of geodesic Bezier sections.
#include "spline/GeodesicSpline.h"

#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// The same all-ones ID that drawing and rounding test for, to skip a shape that is bound to no
// mesh.
constexpr uint64_t kScribbleNoMesh = ~uint64_t(0);

// A zero vector is divided by 1 and stays zero instead of turning into NaN; w passes through
// unscaled.
vec4 scribbleUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float d = l > 0.0f ? l : 1.0f;
    return vec4(v.x / d, v.y / d, v.z / d, v.w);
}

// The squared length is compared, so a handle counts as set only when longer than 1e-4.
bool scribbleHandleSet(const vec4& h) { return h.x * h.x + h.y * h.y + h.z * h.z > 1e-8f; }

vec4 scribbleNormal(const SurfacePath& path, bool last)
{
    if (path.points.empty())
        return vec4(0.0f, 0.0f, 1.0f, 0.0f);
    const vec4& n = last ? path.points.back().normal : path.points.front().normal;
    return vec4(n.x, n.y, n.z, 0.0f);
}

}  // namespace

// Returns the index of the shape that received the stroke, or -1 when nothing could be added. The
// samples come by value because they are moved into mesh space, extended and perhaps reversed
// here.
int32_t GeodesicSpline::UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance,
                                               SplineIndex continueFrom, bool close)
{
    // A loop has no free end to continue from, so it is handed back unchanged.
    if (shapeExists(continueFrom.shape) && !getShape(continueFrom.shape).points.empty() &&
        getShape(continueFrom.shape).looped)
        return continueFrom.shape;
    if (samples.size() < 2 || !samples.front().submesh)
        return -1;
    restoreBackupPoints();
    // The first sample's submesh decides the mesh object for the whole stroke.
    const uint64_t meshID =
        meshServices().parentMeshID ? meshServices().parentMeshID(samples.front().submesh) : kScribbleNoMesh;
    MeshObjectInfo info;
    if (meshID == kScribbleNoMesh || meshID == 0 || !meshServices().findMeshObject ||
        !meshServices().findMeshObject(meshID, info) || !info.mesh)
        return -1;
    // The stroke in the mesh object's frame, where the shape keeps its points.
    matrix toMesh = info.world;
    toMesh.invertAffine();
    for (SplinePointParams& s : samples)
        s.value = toMesh.mulPoint(vec4(s.value.x, s.value.y, s.value.z, 1.0f));

    const bool continuing = shapeExists(continueFrom.shape) && !getShape(continueFrom.shape).points.empty() &&
                            !shapeIsClosed(continueFrom.shape);
    bool prepend = false;
    if (continuing) {
        const SplineShape& s = getShape(continueFrom.shape);
        // Only point 0 of a shape with several points extends it at the front; any other index
        // continues from the last point.
        prepend = continueFrom.point == 0 && s.size() > 1;
        const SplinePoint& joined = prepend ? s.points.front() : s.points.back();
        SplinePointParams front = samples.front();
        // The joined end becomes a sample itself, so the fit starts on the stored point. That
        // point is already in mesh space, hence its insertion after the transform above.
        front.value = joined.position;
        front.triangle = joined.triangle;
        samples.insert(samples.begin(), front);
        // Reversed, the stroke runs toward the old first point, in the shape's own point order.
        if (prepend)
            std::reverse(samples.begin(), samples.end());
    }
    // Reduce the stroke to the samples the reduction keeps.
    std::vector<vec4> positions;
    positions.reserve(samples.size());
    for (const SplinePointParams& s : samples)
        positions.push_back(s.value);
    const std::vector<vec4> kept = GeomUtil::cullPoints(positions.data(), uint32_t(positions.size()), tolerance);
    std::vector<SplinePointParams> reduced;
    size_t next = 0;
    // The reduction returns bare positions, so both lists are walked in step to recover each kept
    // sample's triangle. With A, B, C reduced to A, C: A matches, B is compared with C and
    // skipped, then C matches.
    for (const SplinePointParams& s : samples)
        if (next < kept.size() && s.value.x == kept[next].x && s.value.y == kept[next].y &&
            s.value.z == kept[next].z && s.value.w == kept[next].w) {
            reduced.push_back(s);
            ++next;
        }
    if (reduced.size() < 2)
        return -1;
    SurfacePath path;
    for (const SplinePointParams& s : reduced) {
        SurfaceTracePoint p;
        p.pos = s.value;
        p.tri = s.triangle >= 0 ? uint64_t(s.triangle) : SurfaceTracePoint::kNoTriangle;
        p.normal = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        p.dir = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        path.points.push_back(p);
    }
    const size_t n = path.points.size();
    const auto& pts = path.points;
    // Both tangents point into the curve: t0 forward from the first point, t1 backward from the
    // last.
    vec4 t0 = scribbleUnit(pts[1].pos - pts[0].pos);
    vec4 t1 = scribbleUnit(pts[n - 2].pos - pts[n - 1].pos);
    if (close && n > 2) {
        // One direction across the seam serves both ends, so the loop closes without a kink:
        // neighbours at x = 1 and x = -1 give t0 = (1, 0, 0) and t1 = (-1, 0, 0).
        t0 = scribbleUnit(pts[1].pos - pts[n - 2].pos);
        t1 = -t0;
        // Whether appended or reversed for prepending, a closing stroke runs from the shape's last
        // point to its first, so the same two handles apply.
        if (continuing) {
            const SplineShape& s = getShape(continueFrom.shape);
            if (scribbleHandleSet(s.points.front().outHandle))
                t1 = -s.points.front().outHandle;
            if (scribbleHandleSet(s.points.back().inHandle))
                t0 = -s.points.back().inHandle;
        }
    } else if (continuing) {
        // Opposing the existing handle keeps the join smooth: an in-handle of (-2, 0, 0) gives t0
        // = (2, 0, 0).
        const SplineShape& s = getShape(continueFrom.shape);
        if (!prepend && scribbleHandleSet(s.points.back().inHandle))
            t0 = -s.points.back().inHandle;
        else if (prepend && scribbleHandleSet(s.points.front().outHandle))
            t1 = -s.points.front().outHandle;
    }

    // The tracer of the stroke's mesh object: the new shape is bound to it first.
    int32_t shape = continuing ? continueFrom.shape : -1;
    if (!continuing) {
        SplineShape& made = addShape();
        made.meshID = meshID;
        shape = findShapeFromUID(made.uid);
    }
    SurfaceTracer* tracer = getTracer(shape);
    const std::vector<SectionRef> fitted =
        tracer ? fitGeodesicBezier(path, 0, int32_t(n) - 1, t0, t1, tolerance, tracer) : std::vector<SectionRef>();
    if (fitted.empty()) {
        // A shape made only for this stroke is removed again; a continued one has not been touched
        // yet.
        if (!continuing)
            deleteShape(shape, false);
        return -1;
    }
    SplineShape& target = getShape(shape);
    const uint64_t uid = target.uid;
    // Needs at least one point in the list: each section completes the last point's out-handle,
    // then adds its own end point.
    const auto appendTo = [this, uid](std::vector<SplinePoint>& points, const std::vector<SectionRef>& list) {
        for (const SectionRef& section : list) {
            if (section->path.points.empty())
                continue;
            SplinePoint& last = points.back();
            last.outHandle = section->startHandle;
            last.triangle = int32_t(section->startTri);
            last.normal = scribbleNormal(section->path, false);
            SplinePoint p;
            p.position = section->endPos;
            p.inHandle = section->endHandle;
            p.triangle = int32_t(section->endTri);
            p.normal = scribbleNormal(section->path, true);
            points.push_back(p);
            SectionRef copy(new CurveSection(*section));
            // The section hash includes the shape's uid, so without this updateSections could not
            // match the traced copy to the shape and reuse it.
            copy->shapeUID = uid;
            sections.push_back(copy);
        }
    };
    if (!prepend) {
        if (target.points.empty()) {
            SplinePoint first;
            first.position = fitted.front()->startPos;
            // A placeholder, replaced by appendTo when the first section with a path sets this
            // point's normal and triangle.
            first.normal = vec4(0.0f, 0.0f, 1.0f, 0.0f);
            target.points.push_back(first);
        }
        appendTo(target.points, fitted);
    } else {
        target.points.front().inHandle = fitted.back()->endHandle;
        std::vector<SplinePoint> front(1);
        front[0].position = fitted.front()->startPos;
        if (!fitted.front()->path.points.empty()) {
            front[0].normal = scribbleNormal(fitted.front()->path, false);
            front[0].triangle = int32_t(fitted.front()->path.points.front().tri);
        }
        appendTo(front, fitted);
        // The last new point coincides with the shape's old first point, which stays and has
        // already taken the in-handle. Two sections build three points and insert two.
        front.pop_back();
        target.points.insert(target.points.begin(), front.begin(), front.end());
    }
    // The seam exists twice, as first and last point. The one the stroke added is dropped after
    // its handle moves to the survivor, so five points become a loop of four.
    if (close && target.points.size() > 1) {
        if (prepend) {
            target.points.back().outHandle = target.points.front().outHandle;
            target.points.erase(target.points.begin());
        } else {
            target.points.front().inHandle = target.points.back().inHandle;
            target.points.pop_back();
        }
        setShapeLooped(shape, true);
    }
    updatePointUVs(shape);
    if (continuing)
        syncShapeFromInstance(shape);
    else
        populateSymmetryInstances(-1);
    shapesChanged();
    // Looked up again by uid, so the result holds even if the shape's index changed during the
    // updates above.
    return findShapeFromUID(uid);
}

}  // namespace qorv
