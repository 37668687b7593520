#pragma once

// The hybrid frame backing's bytes as a sum over its resource tables, written from the
// tables alone (formats, sizes, layers and conditions), so that the backing's own
// allocation code can be checked against it and the benchmark can tell how far a
// viewport's backing is from what the tables make it. Mip levels are not counted, as in
// the backing's memory report; the base backing's colour, depth and scratch targets are
// not the hybrid backing's and are left out.

#include "render/hybrid/FrameBackingHybrid.h"

#include <algorithm>
#include <cstdint>

namespace qorv::testing {

struct HybridBackingBytes {
    uint64_t textures = 0;
    uint64_t buffers = 0;
    uint64_t total() const { return textures + buffers; }
};

// radianceTextures: the device writes RGBA16F textures, so radiance is a texture pair
// (else a buffer pair of the same size).
inline HybridBackingBytes hybridBackingClosedForm(uint32_t w, uint32_t h, const FrameBackingHybrid::Options& o,
                                                  bool radianceTextures)
{
    const uint64_t n = uint64_t(w) * h;
    const uint64_t rays = o.checkerboard ? (n + 1) / 2 : n;
    const uint64_t half = uint64_t(std::max(w / 2, 1u)) * std::max(h / 2, 1u);
    const uint64_t cells = uint64_t((w + 2) / 3) * ((h + 2) / 3);
    const uint64_t layers = std::max(o.radianceLayers, 1u);
    const uint64_t indexBytes = o.objectIndexBits / 8;  // 1, 2 or 4
    const uint64_t refraction = o.rayTracedRefraction ? 1 : 0;
    const uint64_t entries = o.radianceCacheEntries;

    HybridBackingBytes b;
    uint64_t& t = b.textures;
    // Prepass G-buffer: depth R32F, normal RGBA16F, object id (one or two channels),
    // geometry RG32F, each twice; motion RGBA16F; albedo RGBA16F with 2 or 3 layers; the
    // half-size SVGF guides RGBA32F and RG32F.
    t += 2 * 4 * n + 2 * 8 * n + 2 * indexBytes * (1 + refraction) * n + 2 * 8 * n + 8 * n;
    t += 8 * n * (2 + refraction);
    t += o.shadowCatcher ? 2 * n : 0;
    t += o.hairStrands ? 4 * n : 0;
    t += 16 * half + 8 * half;
    // Ray textures: specular differential R16F, random history R8, refraction temp
    // RGBA16F, specular ray distance RG32F, two secondary-hit RGBA32UI with 1 or 2 layers.
    t += 2 * n + 1 * n + 8 * n + 8 * n + 2 * 16 * n * (1 + refraction);
    // The transmission texture, RGBA16F, with checkerboarding and traced refraction.
    t += o.checkerboard && o.rayTracedRefraction ? 8 * n : 0;
    // Gradient ping/pong (diffuse and specular): RG16F, 2 layers.
    t += 4 * 4 * cells * 2;
    // Three SVGF and two moments textures, RGBA16F per layer.
    t += 5 * 8 * n * layers;
    // The two downsample textures (RGBA32UI and RGBA32F, 2 layers) at the history size,
    // per axis the larger extent, at least 1; with checkerboarding the upsampled bounce
    // light, RGBA16F.
    const uint64_t history = uint64_t(std::max({o.historyExtentA[0], o.historyExtentB[0], 1u})) *
                             std::max({o.historyExtentA[1], o.historyExtentB[1], 1u});
    t += 2 * 16 * 2 * history;
    // The bounce light's half-resolution reservoirs: its history pair, Temp 1 and the
    // spatial result pair at the history size, Temp 0 (RGBA32UI, 2 layers) at full size.
    t += 5 * 16 * 2 * history + 16 * 2 * n;
    // The reflections' half-resolution history pair, at the history size.
    t += 2 * 16 * 2 * history;
    t += o.checkerboard ? 8 * n : 0;

    uint64_t& u = b.buffers;
    u += 128 + 128;                                     // counters, arguments
    u += 2 * 2 * rays * indexBytes;                     // object indices: 2R elements each
    u += 2 * 12 * rays + 48 * rays;                     // hit indices, diffuse intersection
    u += 32 * (o.shadowCatcher ? n : rays);             // shadow ray index
    u += 16 * n + 64 * n + 64 * n + 4 * 32 * n + 64 * n;  // indirect, miss, sss, path states, temp
    u += 2 * 32 * n + 32 * n + 7 * 48 * n;              // reservoir samples, direct history, reservoirs
    u += 4 * cells;                                     // gradient positions
    u += 16 * n + 16 * entries + 16 * entries + 64 * entries;  // spatial hash

    // Two radiance targets, 8 bytes a pixel and layer.
    (radianceTextures ? t : u) += 2 * 8 * n * o.radianceLayers;
    return b;
}

}  // namespace qorv::testing
