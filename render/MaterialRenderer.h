#pragma once

// Which kind of renderer binds a material: subroutines pack their records and pick
// their shader variants by it.

#include <cstdint>

namespace qorv {

enum class MaterialRenderer : uint32_t {
    Raster = 0,
    Hybrid = 1,
    RayTraced = 2,      // the path tracer, the ray-traced occlusion renderer and the baker
    PaintFill = 3,      // paint fill and colour sampling
    MeshDeform = 5,     // mesh deformation compute
    ComponentView = 6,
    WebExport = 7,
};

}  // namespace qorv
