#pragma once

// The edge-aware a-trous wavelet filter of the hybrid renderer's radiance channels and
// temporal gradients: an optional variance estimation, then five iterations with step
// widths 1, 2, 4, 8 and 16 pixels, guided by the frame backing's G-buffer. This part
// fixes which programs a setting asks for (source and defines) and when the passes run.

#include "rux/src/ShaderResource.h"

#include <cstdint>
#include <string>

namespace qorv {

class AtrousWaveletFilter {
public:
    enum Type : int32_t { Generic = 0, DirectRadiance = 1, IndirectRadiance = 2, SpecularRadiance = 3, Gradient = 4 };
    static constexpr uint32_t kIterations = 5;

    struct Setting {
        int32_t type = Generic;
        bool grayscale = false;
        bool useVariance = false;
        bool useTexArray = false;
        bool varianceEstimation = false;
        int32_t gradientSize[2] = {-1, -1};
        int32_t gradientValue = 3;
        bool hasRefraction = false;
        int32_t filterRadius = 2;  // gradients always filter with radius 2
        int32_t varianceRadius = 3;
        bool combineDirectSpecular = false;
        bool radiusReduction = false;
        bool hairStrands = false;
        uint8_t filterMode = 0;
        bool highResolutionNormals = false;
        bool noVarianceFilter = false;
        bool advancedBlending = false;
        int32_t channel = 0;  // negative: the filter runs nothing
        int32_t divisor = 1;
        int32_t guideDivisor = 1;
        // Handed to the passes as they are; they add no define.
        bool lowResolution = false;
        bool finalRender = false;
    };

    // A program: its source and description.
    struct Program {
        std::string path;
        ShaderResourceDesc desc;
    };

    // The filter program of a setting, and the variance program (false when the setting
    // estimates no variance).
    static Program filterProgram(const Setting& s);
    static bool varianceProgram(const Setting& s, Program& out);

    // Whether the filter iterations and the variance pass run at all.
    static bool filterRuns(const Setting& s) { return s.channel >= 0 && s.useTexArray; }
    static bool varianceRuns(const Setting& s) { return filterRuns(s) && s.varianceEstimation; }
    // Step width of iteration i: 2^i pixels.
    static uint32_t stepWidth(uint32_t iteration) { return 1u << iteration; }
};

}  // namespace qorv
