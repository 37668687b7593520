#pragma once
// The lazy-mouse input smoother's settings as a brush carries them. Only `laziness` is
// stored with a brush; the others return to these defaults whenever a brush block is
// read.

#include <algorithm>
#include <cstdint>

namespace qorv {

struct InputSmoothingParams {
    int32_t averaging = 1;         // rope positions averaged, 1 to 100; 1 averages nothing
    int32_t laziness = 0;          // rope length in viewport pixels, 0 to 500
    int32_t splineStrength = 100;  // percent, 0 to 100; above 0 the path is a curve
    int32_t spacing = 10;          // pixels between emitted points, 4 to 500
    bool hideRope = false;

    void checkLimits()
    {
        averaging = std::clamp(averaging, 1, 100);
        laziness = std::clamp(laziness, 0, 500);
        splineStrength = std::clamp(splineStrength, 0, 100);
        spacing = std::clamp(spacing, 4, 500);
    }
};

}  // namespace qorv
