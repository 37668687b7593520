#pragma once

// The scene's fog objects as the path tracer's volumetric passes read them: a sorted
// list of height intervals, each with a medium whose extinction and scattering vary
// linearly with height, uploaded as 64-byte records. Main thread only.

#include "core/AxisBounds.h"
#include "core/Slice.h"
#include "rux/src/Buffer.h"

#include <cstdint>
#include <vector>

namespace qorv {

struct Fog;
struct SceneRenderOptions;

// One fog segment: a constant medium times a density ramp a * h + b.
struct FogMediumProperties {
    float extinction[3] = {0.0f, 0.0f, 0.0f};
    float scattering[3] = {0.0f, 0.0f, 0.0f};
    float transparency = 1.0f;
    float startHeight = 0.0f;
    float endHeight = 0.0f;
    float densityRamp[2] = {0.0f, 1.0f};
};

// One segment boundary.
struct FogInterface {
    float height = 0.0f;
    bool entering = false;
    uint32_t segment = 0;
};

// One height interval as the shaders read it.
struct FogShaderData {
    enum Kind : uint32_t { EMPTY = 0, HOMOGENEOUS = 1, LINEAR = 2 };
    float extinctionLower[3];
    float extinctionUpper[3];
    float scatteringLower[3];
    float scatteringUpper[3];
    float transparency;  // product over the active segments
    float lowerHeight;
    float upperHeight;
    uint32_t kind;
};
static_assert(sizeof(FogShaderData) == 64, "the shaders read 64-byte fog records");

class FogMediaRT {
public:
    // The segments of each fog, in order; unbounded fogs span the scene bounds' height
    // and ten times it above and below. Swapped heights or falloffs are logged and put
    // in order.
    static std::vector<FogMediumProperties> buildSegments(Slice<const Fog* const> fogs, const SceneRenderOptions& o,
                                                          const AxisBounds& sceneBounds);
    // The intervals between the segments' sorted boundaries, empty ones left out.
    static std::vector<FogShaderData> buildIntervals(const std::vector<FogMediumProperties>& segments);

    // Keeps the fog list and uploads the intervals; with no fog or no interval the
    // buffer is released. False, with an error, when the buffer cannot be made (the
    // count is then 0).
    bool gatherFogs(Slice<const Fog* const> fogs, const SceneRenderOptions& o, const AxisBounds& sceneBounds);

    std::vector<const Fog*> fogs;
    rux::Buffer fogBuffer;
    uint32_t fogIntervalCount = 0;
};

}  // namespace qorv
