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

}  // namespace qorv
