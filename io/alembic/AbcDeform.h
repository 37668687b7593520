#pragma once

// The per-frame pose of a deforming mesh: which two samples enclose a time, how much of
// each, and the vertex positions and normals blended from them through the maps from
// mesh vertices back to source points and normal entries.

#include "io/alembic/AbcTimeSampling.h"

#include <cstdint>
#include <vector>

namespace qorv::abc {

// pose = sample before × (1 − h) + sample after × h, with h in [0, 1].
struct Tween {
    uint32_t before = 0;
    uint32_t after = 0;
    double h = 0.0;
    bool wrapped = false;  // past the last sample: after is sample 0
};

// Before the first sample: sample 0 alone. On sample k: k alone (h = 0). Between two:
// the linear weight. Past the last sample the later sample wraps to sample 0 and the
// pose moves from the last sample towards the first over one last interval's length,
// never beyond it. A single sample is used alone.
Tween tweenAt(const TimeSampling& sampling, uint32_t numSamples, double time);

struct PoseSource {
    const float* points0 = nullptr;  // 3 floats per source point
    const float* points1 = nullptr;
    uint32_t pointCount0 = 0, pointCount1 = 0;
    const float* normals0 = nullptr;  // 3 floats per normal entry; null without normals
    const float* normals1 = nullptr;
    uint32_t normalCount0 = 0, normalCount1 = 0;
};

// Writes positions (× scale) and, with source normals and a normal map, normals (not
// renormalised) of every mesh vertex. When the two samples differ in size the earlier
// one is used alone. A map entry past its source leaves that vertex as it was; the
// number of such entries is returned.
uint32_t poseVertices(const PoseSource& source, const Tween& tween, float scale, const std::vector<uint32_t>& vertexMap,
                      const std::vector<uint32_t>* normalMap, float* positions, float* normals);

}  // namespace qorv::abc
