#include "spline/GeodesicSpline.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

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

}  // namespace qorv
