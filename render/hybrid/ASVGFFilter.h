#pragma once

// The hybrid renderer's spatiotemporal variance-guided filter, per lighting channel
// (direct, diffuse GI, specular): the reprojection and wavelet settings it configures,
// and the ping-pong of the five wavelet iterations over the backing's three SVGF
// textures (S0 to S2) and two moments textures (M0, M1). The reprojection writes S2/M0,
// the variance estimation S1/M1; the first iteration's output S0/M0 is next frame's
// history. Direct light ends in S2, diffuse GI and specular in S1.

#include "render/hybrid/AtrousWaveletFilter.h"
#include "render/hybrid/TemporalReprojection.h"

#include <cstdint>

namespace qorv {

class ASVGFFilter {
public:
    enum Channel : uint32_t { Direct = 0, DiffuseGI = 1, Specular = 2 };

    // One wavelet iteration: the SVGF and moments textures it reads and writes.
    struct Level {
        uint8_t readSvgf, readMoments, writeSvgf, writeMoments;
    };
    static const Level& level(uint32_t channel, uint32_t iteration);

    // The frame's choices the settings follow.
    struct Choices {
        bool combineDirectSpecular = false;  // specular shares the direct layer
        bool refraction = false;             // refraction is traced
        bool hairStrands = false;
        bool advancedBlending = false;
        bool finalRender = false;
        int32_t traceMode = 2;  // 0 checkerboard with reduced-resolution GI, 1 checkerboard, 2 full
    };
    // Fills the three reprojection and three wavelet settings.
    void configure(const Choices& choices);
    // The lower bound of the current frame's blend weight in all three reprojections:
    // 0 each frame, 0.9 on a frame whose scene changed.
    void updateMinTemporalAlpha(float alpha);

    TemporalReprojection::Setting reprojection[3];
    AtrousWaveletFilter::Setting filter[3];
};

}  // namespace qorv
