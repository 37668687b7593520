// The strokes of a surface spline for drawing: each shape's traced curve sections, laid
// end to end in world space, become its run of samples, so the discretized stroke
// follows the surface instead of a straight Bezier through the mesh.

#include "core/Hash.h"
#include "geometry/MeshConnectivityData.h"
#include "geometry/Vec4Math.h"
#include "spline/GeodesicSpline.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qorv {

namespace {

// Room after a run for the samples the corner joins add.
constexpr size_t kGeoRunSpare = 64;
// Curves meeting at more than about two degrees make a corner.
constexpr float kGeoCornerCos = 0.9994f;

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

// The average over the project's distinct meshes of their texel density (UV area over
// surface area) corrected for the scale of their objects. A mesh without a density (no
// positions or texture coordinates) is left out; with none it is not known yet (-1).
float geoTexelDensity(LayerProject* project)
{
    const GeodesicSpline::MeshServices& services = GeodesicSpline::meshServices();
    if (!project || !services.projectSubMeshes || !services.connectivity)
        return -1.0f;
    double sum = 0.0;
    int32_t count = 0;
    std::set<const Mesh*> met;
    for (const GeodesicSpline::MeshObjectInfo& sub : services.projectSubMeshes(project)) {
        if (!sub.mesh || !met.insert(sub.mesh.get()).second)
            continue;
        const SmartReference<MeshConnectivityData> data = services.connectivity(project, sub.mesh);
        const float density = data ? data->getTexelDensity() : -1.0f;
        if (!(density > 0.0f))
            continue;
        const matrix& w = sub.world;
        const float scales = std::sqrt(w.m[0] * w.m[0] + w.m[1] * w.m[1] + w.m[2] * w.m[2]) *
                             std::sqrt(w.m[4] * w.m[4] + w.m[5] * w.m[5] + w.m[6] * w.m[6]) *
                             std::sqrt(w.m[8] * w.m[8] + w.m[9] * w.m[9] + w.m[10] * w.m[10]);
        sum += double(density / std::pow(scales, 0.667f));
        ++count;
    }
    const float average = count > 0 ? float(sum / count) : -1.0f;
    return std::isfinite(average) && average > 0.0f ? average : -1.0f;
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
    // Found once, from the first build that has shapes and meshes to measure; until then
    // the build takes 1.
    if (texelDensityScale == -1.0f && getShapeCount() > 0)
        texelDensityScale = geoTexelDensity(params.project);
    params.uvDensity = texelDensityScale > 0.0f ? texelDensityScale : 1.0f;
    params.lookupUsesAlpha = lookupUsesAlpha;
    params.subdivisionTolerance = subdivisionTolerance;
    params.curveDistMult = curveDistMult;
    params.width = width;
    params.spline = this;

    // Around every corner the run keeps spare samples (copies that are dropped), the
    // room the corner joins of addPaths write into.
    const bool spares = DiscretizedSpline::drawOptions.switch10 != 0;
    std::vector<DSpline::Point> run;
    std::vector<bool> corners;
    // The run's outline with every triangle crossing (the traced paths the run thins):
    // a fill's border hulls are cut from it.
    std::vector<DSpline::Point> crossings;
    // The shape's winding tells its fill which side of the outline is inside (an open
    // stroke draws the same either way).
    bool rightHanded = true;
    const auto addRun = [&](int32_t shape, bool looped) {
        if (run.size() < 2) {
            run.clear();
            corners.clear();
            crossings.clear();
            return;
        }
        const size_t q = run.size();
        if (looped && corners.back())
            corners.front() = true;
        std::vector<DSpline::Point> records;
        records.reserve(q + 32 * std::count(corners.begin(), corners.end(), true) + kGeoRunSpare);
        const auto spare = [&](const DSpline::Point& like, int count) {
            DSpline::Point copy = like;
            copy.kind = 0;
            copy.joinType = 0;
            records.insert(records.end(), size_t(count), copy);
        };
        for (size_t k = 0; k < q; ++k) {
            DSpline::Point r = run[k];
            r.kind = k == 0 || k + 1 == q ? 3 : 2;
            r.joinType = corners[k] ? 5 : 0;
            if (spares && corners[k] && k > 0)
                spare(records.back(), k + 1 == q ? 16 : 8);
            records.push_back(r);
            if (spares && corners[k] && k + 1 < q)
                spare(r, k == 0 ? 16 : 8);
        }
        const size_t count = records.size();
        records.resize(count + kGeoRunSpare, DSpline::Point{});
        params.looped = looped;
        params.loopedWhole = looped;
        params.hullSamples = crossings.size() >= 2 ? crossings.data() : nullptr;
        params.hullSampleCount = uint32_t(crossings.size());
        discretized.addPaths(records.data(), uint32_t(count), shapeIsFilled(shape), rightHanded, shape, 0, params);
        params.hullSamples = nullptr;
        params.hullSampleCount = 0;
        run.clear();
        corners.clear();
        crossings.clear();
    };
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        if (getShape(i).meshID == ~uint64_t(0) || !shapeIsVisible(i, true))
            continue;
        SurfaceTracer* tracer = getTracer(i);
        if (!tracer)
            continue;
        rightHanded = shapeIsRightHanded(i, nullptr);
        const matrix M = getMeshMatrix(i);
        matrix Nm = M;
        Nm.m[12] = Nm.m[13] = Nm.m[14] = 0.0f;
        if (!Nm.invertAffine())
            Nm = matrix();
        Nm = geoTranspose(Nm);
        // The shape's mesh and its connectivity: a fill's border hulls are cut from the
        // triangles its outline crosses, and the samples (in the world) are carried back
        // into the mesh's space for them.
        const SmartReference<Mesh> mesh = tracer->getMesh();
        params.mesh = mesh.get();
        params.connectivity = tracer->getConnectivityData().get();
        params.hasObjectTransform = true;
        params.worldToObject = M;
        if (!params.worldToObject.invertAffine())
            params.worldToObject = matrix();
        const std::vector<CurveSection*> list = getSectionsForShape(i, false, true);
        bool whole = true;
        vec4 incoming(0.0f, 0.0f, 0.0f, 0.0f);
        for (CurveSection* section : list) {
            if (section->dirty) {
                subdivideSection(*section, subdivisionTolerance, tracer);
                section->dirty = false;
            }
            // A section that could not be traced (another island, a failed walk) breaks
            // the stroke there rather than bridging the gap through the mesh.
            const std::vector<SurfaceTracePoint>& points = section->culledPath.points;
            if (section->failed || points.empty()) {
                whole = false;
                addRun(i, false);
                continue;
            }
            // Where one curve meets the next at an angle the stroke has a corner.
            if (!run.empty()) {
                const vec4 outgoing = points.front().dir;
                corners.back() = geom::dot3(incoming, outgoing) < kGeoCornerCos;
            }
            const auto sample = [&](const SurfaceTracePoint& p, std::vector<DSpline::Point>& into) {
                DSpline::Point r;
                r.position = M * vec4(p.pos.x, p.pos.y, p.pos.z, 1.0f);
                if (!into.empty() && geom::length3(r.position - into.back().position) < 1e-7f)
                    return false;
                r.normal = geoPathNormal(Nm, p.normal);
                r.triangle = p.tri == SurfaceTracePoint::kNoTriangle ? -1 : int32_t(p.tri);
                r.curveT = p.aux;
                r.distance = into.empty() ? 0.0f : geom::length3(r.position - into.back().position);
                r.kind = 2;
                into.push_back(r);
                return true;
            };
            for (const SurfaceTracePoint& p : points)
                if (sample(p, run))
                    corners.push_back(false);
            for (const SurfaceTracePoint& p : section->path.points)
                sample(p, crossings);
            incoming = points.size() > 1 ? points[points.size() - 2].dir : points.back().dir;
        }
        // The closing curve of a loop meets the first one at its start.
        if (whole && shapeIsLooped(i) && !list.empty() && !list.front()->culledPath.points.empty() && !run.empty())
            corners.back() = geom::dot3(incoming, list.front()->culledPath.points.front().dir) < kGeoCornerCos;
        addRun(i, whole && shapeIsLooped(i));
    }
    discretized.buildSegmentLookup(params, this);
    preprocessedHash = key.get();
}

} // namespace qorv
