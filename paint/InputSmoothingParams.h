#pragma once
// The lazy-mouse input smoother's settings as a brush carries them. Only `laziness` is
// stored with a brush; the input smoother gives the other members their meaning and
// they return to these defaults whenever a brush block is read.

#include <cstdint>

namespace qorv {

struct InputSmoothingParams {
    int32_t mode = 1;
    int32_t laziness = 0;
    int32_t strength = 100;
    int32_t steps = 10;
    uint64_t reserved = 0;
};

}  // namespace qorv
