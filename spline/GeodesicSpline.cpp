#include "spline/GeodesicSpline.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cmath>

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
    return SplineBase::pointInsideShape(local, triangle, shape);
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
        const vec4 n = SplineBase::getNearestPoint(local, sub, true, unused, outUV ? &uv : nullptr, alsoUnrounded);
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
