#pragma once

// The plane the paint benchmarks draw dabs over: 32 x 32 faces over the tile's UVs (the
// plane z = 0, x and y in -1..1), so a dab's draw is scissored to the few it reaches.

#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <vector>

namespace qorv::bench {

inline std::vector<testing::GBufferTestFace> paintBenchPlaneFaces()
{
    std::vector<testing::GBufferTestFace> faces;
    for (int j = 0; j < 32; ++j)
        for (int i = 0; i < 32; ++i) {
            const float u = float(i) / 32.0f, v = float(j) / 32.0f;
            faces.push_back({{u, v}, {u + 1.0f / 32.0f, v + 1.0f / 32.0f}, {-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f},
                             {1.0f / 16.0f, 0.0f, 0.0f}, {0.0f, 1.0f / 16.0f, 0.0f}, {0.0f, 0.0f, 1.0f}});
        }
    return faces;
}

}  // namespace qorv::bench
