#pragma once

// The denoiser's filter on float planes: the spatial half of SVGF.
//
// 1. With an albedo the colour is divided by it (demodulation), so texture detail is
//    never filtered; it is multiplied back at the end.
// 2. A noise estimate from the image itself: every pixel's variance of HDR-compressed
//    luminance over a 5 x 5 window, counting only neighbours the guides call alike.
// 3. `levels` a-trous passes (5 x 5 B3-spline taps, 1, 2, 4... pixels apart) whose
//    weights stop at normal and albedo edges and at luminance steps large against the
//    local noise; each pass also carries the variance along, so later (wider) passes
//    trust luminance steps more.
// Without guides (lightmaps) luminance alone decides.
//
// Every pass reads only the previous pass's planes and writes its own tile, so the
// result does not depend on the thread count or the tiling.

#include "render/denoise/DenoiseThreadPool.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

struct EdgeAvoidingDenoiseInput {
    uint32_t width = 0, height = 0;
    std::vector<float> color;   // 3 floats a pixel, finite
    std::vector<float> albedo;  // 3 floats a pixel, or empty
    std::vector<float> normal;  // 3 floats a pixel, or empty
    bool hdr = true;
    // Clean guides are trusted with sharper edges.
    bool cleanAux = false;
    uint32_t levels = 5;
    // Filters a guide image itself (albedo or normal prefiltering): the colour is its
    // own edge guide, with neither demodulation nor luminance weights.
    bool selfGuided = false;
};

// Called after every tile (never by two threads at once) and between passes with
// the share of the work done, 0 to 1; false cancels.
using EdgeAvoidingDenoiseProgress = std::function<bool(double)>;

// Fills `result` (3 floats a pixel). False when the progress callback answered false;
// `result` is then unspecified. Throws std::bad_alloc when the planes do not fit.
bool denoiseEdgeAvoiding(DenoiseThreadPool& pool, const EdgeAvoidingDenoiseInput& input, std::vector<float>& result,
    const EdgeAvoidingDenoiseProgress& progress);

}  // namespace qorv
