// The strokes of a surface spline for drawing: each shape's traced curve sections, laid
// end to end in world space, become its run of samples, so the discretized stroke
// follows the surface instead of a straight Bezier through the mesh.

#include "core/Hash.h"
#include "geometry/Vec4Math.h"
#include "spline/GeodesicSpline.h"

#include <cmath>

namespace qorv {

namespace {

// Room after a run for the samples the corner joins add.
constexpr size_t kGeoRunSpare = 64;

vec4 geoPathNormal(const matrix& normalMatrix, const vec4& n)
{
    vec4 out = normalMatrix * vec4(n.x, n.y, n.z, 0.0f);
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z);
    if (length > 0.0f)
        out = vec4(out.x / length, out.y / length, out.z / length, 0.0f);
    return out;
}

matrix geoTranspose(const matrix& m)
{
    matrix out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.m[c * 4 + r] = m.m[r * 4 + c];
    return out;
}

} // namespace

void GeodesicSpline::preprocess(DiscretizedSpline::BuildParams params) const
{
    // The base key covers the points and the build; the placement of each shape's mesh
    // object moves its stroke in world space.
    Hash key(getPreprocessKey(params));
    for (int32_t i = 0; i < getShapeCount(); ++i)
        key.mix(getLocalHashForShape(i));
    if (key.get() == preprocessedHash)
        return;
    updateSections();
    subdivideSections();
    discretized.clearPaths();
    params.lookupUsesAlpha = lookupUsesAlpha;
    params.subdivisionTolerance = subdivisionTolerance;
    params.curveDistMult = curveDistMult;
    params.width = width;
    params.spline = this;

    std::vector<DSpline::Point> run;
    const auto addRun = [&](int32_t shape, bool looped) {
        if (run.size() < 2) {
            run.clear();
            return;
        }
        run.front().kind = 3;
        run.back().kind = 3;
        const size_t count = run.size();
        run.resize(count + kGeoRunSpare, DSpline::Point{});
        params.looped = looped;
        params.loopedWhole = looped;
        discretized.addPaths(run.data(), uint32_t(count), shapeIsFilled(shape), true, shape, 0, params);
        run.clear();
    };
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        if (getShape(i).meshID == ~uint64_t(0) || !shapeIsVisible(i, true))
            continue;
        SurfaceTracer* tracer = getTracer(i);
        if (!tracer)
            continue;
        const matrix M = getMeshMatrix(i);
        matrix Nm = M;
        Nm.m[12] = Nm.m[13] = Nm.m[14] = 0.0f;
        if (!Nm.invertAffine())
            Nm = matrix();
        Nm = geoTranspose(Nm);
        const std::vector<CurveSection*> list = getSectionsForShape(i, false, true);
        bool whole = true;
        for (CurveSection* section : list) {
            if (section->dirty) {
                subdivideSection(*section, subdivisionTolerance, tracer);
                section->dirty = false;
            }
            // A section that could not be traced (another island, a failed walk) breaks
            // the stroke there rather than bridging the gap through the mesh.
            if (section->failed || section->culledPath.points.empty()) {
                whole = false;
                addRun(i, false);
                continue;
            }
            for (const SurfaceTracePoint& p : section->culledPath.points) {
                DSpline::Point r;
                r.position = M * vec4(p.pos.x, p.pos.y, p.pos.z, 1.0f);
                if (!run.empty() && geom::length3(r.position - run.back().position) < 1e-7f)
                    continue;
                r.normal = geoPathNormal(Nm, p.normal);
                r.triangle = p.tri == SurfaceTracePoint::kNoTriangle ? -1 : int32_t(p.tri);
                r.curveT = p.aux;
                r.kind = 2;
                r.distance = run.empty() ? 0.0f : geom::length3(r.position - run.back().position);
                run.push_back(r);
            }
        }
        addRun(i, whole && shapeIsLooped(i));
    }
    discretized.buildSegmentLookup(params, this);
    preprocessedHash = key.get();
}

} // namespace qorv
