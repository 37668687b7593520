#pragma once

// The reservoir resampling of the hybrid renderer's four lighting channels: which
// backing reservoir buffers each temporal and spatial pass of a frame reads, the pass
// sizes and groups, and the sample counts and programs of the spatial passes. All
// reservoir storage lives in the frame backing; the resampler keeps only tables into it,
// and the frame binds what they name.

#include <cstdint>

namespace rux {
class Buffer;
}  // namespace rux

namespace qorv {

class FrameBackingHybrid;

class ReservoirResampler {
public:
    enum ReSTIRPass : uint32_t { Direct = 0, Subsurface = 1, DiffuseGI = 2, Specular = 3 };
    // Trace modes of the spatial passes: quarter-pixel low-resolution GI, checkerboard,
    // full resolution.
    enum Mode : int32_t { QuarterPixel = 0, Checkerboard = 1, FullResolution = 2 };
    // The spatial programs a pass may run.
    enum class SpatialProgram : uint32_t {
        None,
        Subsurface,
        GI1,
        GI2,
        GI2Checkerboard,
        GI2QuarterPixel,
        Specular1,
        Specular2,
        Specular2Checkerboard,
    };

    // What a pass reads: its reservoirs (a spatial pass: those it resamples around), the
    // last frame's (temporal passes), and for GI and specular this frame's samples (null
    // where a pass has none). The direct light keeps both frames' reservoirs in one
    // buffer; subsurface light is not resampled in reservoirs (all null).
    struct Inputs {
        rux::Buffer* reservoir = nullptr;
        rux::Buffer* history = nullptr;
        rux::Buffer* sample = nullptr;
    };

    static constexpr int32_t kHistoryLimit = 20;
    // Passed to every temporal and spatial pass; 0 on a frame whose scene changed.
    int32_t historyLimit = kHistoryLimit;

    // Fills the input tables from the backing, per set (the frame's parity).
    void buildInputs(FrameBackingHybrid& backing);
    const Inputs& temporalInputs(ReSTIRPass pass, uint32_t set) const { return mTemporal[set & 1][pass & 3]; }
    const Inputs& spatialInputs(ReSTIRPass pass, bool second, uint32_t set) const
    {
        return second ? mSpatial2[set & 1][pass & 3] : mSpatial1[set & 1][pass & 3];
    }

    static SpatialProgram spatialProgram(ReSTIRPass pass, int32_t mode, bool second);

    // A pass's extent at a resolution divisor, at least 1; compute groups of 8 across it.
    static uint32_t passExtent(uint32_t fullExtent, uint32_t divisor);
    static uint32_t groupCount(uint32_t extent) { return (extent + 7) / 8; }
    // Samples of a spatial pass: the given count on the first pass; on the second, with
    // the channel's spatial flag, at most 1 in quarter-pixel mode and 2 otherwise, else 0
    // (always 0 for subsurface, which has no second pass).
    static int32_t spatialSamples(ReSTIRPass pass, int32_t mode, bool second, int32_t count, bool spatialFlag);
    // Subsurface runs one spatial pass, the others two.
    static uint32_t spatialPassCount(ReSTIRPass pass) { return pass == Subsurface ? 1u : 2u; }

private:
    Inputs mTemporal[2][4];
    Inputs mSpatial1[2][4];
    Inputs mSpatial2[2][4];
};

}  // namespace qorv
