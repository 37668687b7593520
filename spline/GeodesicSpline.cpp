#include "spline/GeodesicSpline.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace qorv {

bool GeodesicSpline::write(Serializer& serializer)
{
    const bool ok = SplineBase::write(serializer);
    WriteBlock block("GeoSpl", serializer);
    return block.commit() && ok;
}

bool GeodesicSpline::read(Serializer& serializer)
{
    const bool ok = SplineBase::read(serializer);
    // Looked for only where it belongs, so a missing block cannot swallow what follows.
    if (!serializer.nextBlockIs("GeoSpl"))
        return ok;
    ReadBlock block("GeoSpl", serializer);
    uint64_t legacyMesh = 0;
    if (block.read("meshID", &legacyMesh)) {
        for (SplineShape& shape : shapes)
            if (shape.meshID == 0)
                shape.meshID = legacyMesh;
    }
    return ok;
}

bool GeodesicSpline::pointInsideShape(const vec4& point, int32_t triangle, int32_t shape) const
{
    if (!shapeExists(shape))
        return false;
    matrix toShape = getMeshMatrix(shape);
    if (!toShape.invertAffine())
        return false;
    const vec4 local = toShape * vec4(point.x, point.y, point.z, 1.0f);
    if (!shapeIsFilled(shape))
        return false;
    // On the surface the plane's ray-crossing count means nothing (a shape on a mesh facing
    // anything but z lies flat in x and y): the side of the nearest traced curve decides,
    // against the surface normal there and the way the shape turns.
    updateSections();
    subdivideSections();
    const std::vector<CurveSection*> traced = getSectionsForShape(shape, false, true);
    const CurveSection* nearest = nullptr;
    SurfaceTracePoint closest;
    float best = 0.0f;
    for (const CurveSection* section : traced) {
        if (section->failed || section->path.points.size() < 2)
            continue;
        const SurfaceTracePoint c = section->path.findClosestApproachToPoint(local, 0.0f);
        const float dx = c.pos.x - local.x, dy = c.pos.y - local.y, dz = c.pos.z - local.z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (!nearest || d < best) {
            nearest = section;
            closest = c;
            best = d;
        }
    }
    if (!nearest)
        return SplineBase::pointInsideShape(local, triangle, shape);
    const float total = std::max(nearest->path.points.back().dist, 1e-8f);
    const float t = closest.dist / total;
    const vec4 a = nearest->path.getPosAtT(t - 0.01f) - local;
    const vec4 b = nearest->path.getPosAtT(t + 0.01f) - local;
    vec4 x(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
    const float length = std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
    if (length > 0.0f)
        x = x * (1.0f / length);
    const float side = x.x * closest.normal.x + x.y * closest.normal.y + x.z * closest.normal.z;
    return shapeIsRightHanded(shape, nullptr) ? side > 0.0f : side < 0.0f;
}

bool GeodesicSpline::nearestOnTracedSections(int32_t shape, const std::vector<const CurveSection*>& traced,
                                             const vec4& local, SplineSubPoint& sub, vec4& at, float& distance) const
{
    // The traced sections follow the stored points only while no corner is rounded (a
    // rounded copy numbers its points otherwise), and only when every segment is traced.
    const SplineShape& stored = getShape(shape);
    for (const SplinePoint& p : stored.points)
        if (p.radius > 0.0f)
            return false;
    const int32_t segments = stored.size() < 2 ? 0 : (shapeIsLooped(shape) ? stored.size() : stored.size() - 1);
    if (segments == 0 || int32_t(traced.size()) != segments)
        return false;
    bool found = false;
    for (const CurveSection* section : traced) {
        const SurfaceTracePoint c = section->path.findClosestApproachToPoint(local, 0.0f);
        const float dx = c.pos.x - local.x, dy = c.pos.y - local.y, dz = c.pos.z - local.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (found && !(d < distance))
            continue;
        found = true;
        distance = d;
        float t = c.dist / std::max(section->path.points.back().dist, 1e-8f);
        sub.point = section->startIndex;
        if (t > 0.9999f) {
            sub.point = section->endIndex;
            t = 0.0f;
        }
        sub.shape = shape;
        sub.kind = 0;
        sub.t = t;
        at = vec4(c.pos.x, c.pos.y, c.pos.z, 1.0f);
    }
    return found;
}

vec4 GeodesicSpline::getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool unused,
                                     vec4* outUV, bool alsoUnrounded) const
{
    const int32_t requested = out.shape;
    out.point = out.shape = -1;
    out.t = -1.0f;
    vec4 result;
    float best = 0.0f;
    bool found = false;
    // The traced sections of each shape, looked up once a query (without adding any).
    std::unordered_map<uint64_t, std::vector<const CurveSection*>> traced;
    for (const SectionRef& section : sections)
        if (section && section->inUse && !section->dirty && !section->failed && !section->path.points.empty() &&
            section->startIndex >= 0)
            traced[section->shapeUID].push_back(section.get());
    static const std::vector<const CurveSection*> kNone;
    for (int32_t i = 0; i < getShapeCount(); ++i) {
        if (onlyThisShape && requested != -1 && i != requested)
            continue;
        if (!onlyThisShape && !shapeIsVisible(i, true))
            continue;
        const matrix toWorld = getMeshMatrix(i);
        matrix toShape = toWorld;
        if (!toShape.invertAffine())
            continue;
        SplineSubPoint sub;
        sub.shape = i;
        vec4 uv;
        const vec4 local = toShape * vec4(point.x, point.y, point.z, 1.0f);
        // On the surface the curve is its traced sections (the stored Bezier cuts through a
        // curved surface); a shape not traced yet answers from its stored curves.
        vec4 n;
        const auto listed = traced.find(getShape(i).uid);
        float tracedDistance = 0.0f;
        if (nearestOnTracedSections(i, listed != traced.end() ? listed->second : kNone, local, sub, n, tracedDistance)) {
            uv = n;
        } else {
            sub = SplineSubPoint{};
            sub.shape = i;
            n = SplineBase::getNearestPoint(local, sub, true, unused, outUV ? &uv : nullptr, alsoUnrounded);
        }
        if (sub.point < 0)
            continue;
        const vec4 world = toWorld * vec4(n.x, n.y, n.z, 1.0f);
        const float dx = world.x - point.x, dy = world.y - point.y, dz = world.z - point.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!found || d < best) {
            found = true;
            best = d;
            out = sub;
            result = world;
            if (outUV)
                *outUV = uv;
        }
    }
    return result;
}

}  // namespace qorv
