#pragma once

// Prepares GPU-driven work: turns a work-queue counter that earlier passes wrote into
// indirect dispatch arguments and/or zeroes a run of counters, in one single-group
// dispatch with no read-back. Built on the stack for each use, on the render thread;
// helpers share one set of programs, built by the first and released with the device.
//
// The output passed to prepareDispatchIndirect holds the counters (32-bit words) at
// load/store attachment 0 and the argument records at attachment 1; the record of
// counter i is three group counts (x, y, z) at byte 4 * i, and the caller dispatches
// indirectly from there. The counts cover the counter with groups of groupSize threads
// and never exceed 65,535 in a dimension (counts beyond move into y), so the consumer
// rebuilds its linear index from all three and checks it against the counter.

#include "core/SmartReference.h"
#include "rux/src/ShaderResource.h"

#include <cstdint>

namespace rux {
class Output;
}

namespace qorv {

class DispatchHelper {
public:
    struct GroupCount {
        uint32_t x, y, z;
        bool operator==(const GroupCount&) const = default;
    };

    DispatchHelper();

    // Records the preparation on the output (with the write mask). At least one of
    // countArgsOffset and clearOffset must be set; the cleared run must not hold the
    // argument counter. Nothing is recorded, with an error, when neither is set or the
    // shader cannot be built.
    void prepareDispatchIndirect(rux::Output* output, uint64_t writeMask = ~0ull) const;

    // Splits count threads of groups (gx, gy, gz) into a grid of at most 65,536 groups
    // per dimension; the device layer splits direct dispatches further where the
    // device allows fewer.
    static GroupCount dispatchSize(uint32_t count, uint32_t gx, uint32_t gy = 1, uint32_t gz = 1);

    int32_t groupSize[3] = {1, 1, 1};
    int32_t countArgsOffset = -1;  // -1: no arguments
    int32_t clearOffset = -1;      // -1: no clearing
    uint32_t clearCount = 0;

    // The program a helper with these offsets records (null when neither is set); for
    // tests.
    ShaderResource* selectShader() const;

private:
    SmartReference<ShaderResource> mArgsShader;
    SmartReference<ShaderResource> mClearShader;
    SmartReference<ShaderResource> mCombinedShader;
};

}  // namespace qorv
