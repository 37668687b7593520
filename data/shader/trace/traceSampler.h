#ifndef TRACE_SAMPLER_H
#define TRACE_SAMPLER_H

// The path tracer's low-discrepancy samples (render/LDSampler.h binds them): over its
// first 256 samples a pixel takes the Sobol points of the table in an order of its own
// (the sample index XOR the pixel's ranking word) and shifts them by XOR with a word of
// its own a dimension (from its scrambling word), so each pixel's samples stay
// stratified while neighbours' noise differs. A pass's dimensions start at the first
// component of uLDSamplerConstants: the camera rays' lens takes the first two, and each
// bounce a run of its own (render/pt/RenderStateRT.h, samplerDimension). Past the
// table's dimensions, past its 256 samples (first component 256), or where the tables
// are missing, the samples are the hash's (tracePathRandom), independent of the table's.
// The tiles repeat every 128 pixels: each copy, and each noise seed, XORs its own word
// into both, so copies do not repeat one another's noise.
#include "data/shader/trace/tracePath.h"

USE_TEXTURE2D_NOSAMPLER(tLDSobolTable);
USE_TEXTURE2D_NOSAMPLER(tLDScrambleTile);
USE_TEXTURE2D_NOSAMPLER(tLDRankTile);
// First dimension (256: none from the table), sample index, golden-ratio offset bits
// (unused: past the table the hash takes over).
int3 uLDSamplerConstants;
int uLDSamplerSeed;  // the accumulation's noise seed

#define TRACE_SAMPLER_TILE 128u

// A tile texel's four bytes as the 32-bit word they were written from.
uint traceSamplerWord(float4 c)
{
    uint4 b = uint4(c * 255.0 + 0.5);
    return b.b | (b.g << 8) | (b.r << 16) | (b.a << 24);
}

// Dimension `offset` of the pass for pixel p; `fallback` is the hash dimension taken
// where the table has none.
float tracePathSample(uint p, uint offset, uint fallback)
{
    uint samples, dimensions;
    tLDSobolTable.GetDimensions(samples, dimensions);
    uint d = uint(uLDSamplerConstants.x) + offset;
    if (uLDSamplerConstants.x < 0 || uLDSamplerConstants.x >= 256 || d >= dimensions || samples != 256u ||
        uint(uLDSamplerConstants.y) >= samples)
        return tracePathRandom(p, fallback);
    uint width = uint(max(uTraceSize.x, 1));
    uint2 pixel = uint2(p % width, p / width);
    uint2 copy = pixel / TRACE_SAMPLER_TILE;
    int3 texel = int3(int2(pixel & (TRACE_SAMPLER_TILE - 1u)), 0);
    uint cell = tracePathHash(copy.x ^ tracePathHash(copy.y ^ tracePathHash(uint(uLDSamplerSeed))));
    uint rank = traceSamplerWord(tLDRankTile.Load(texel)) ^ cell;
    uint scramble = traceSamplerWord(tLDScrambleTile.Load(texel)) ^ tracePathHash(cell ^ 0x68E31DA4u);
    uint index = (uint(uLDSamplerConstants.y) ^ rank) & (samples - 1u);
    // The first 256 points are multiples of 1/256: eight bits, the rest of the word the
    // shift's alone.
    uint stratum = uint(tLDSobolTable.Load(int3(int(index), int(d), 0)).r * 256.0) & 255u;
    uint word = (stratum << 24) ^ tracePathHash(scramble ^ (d * 0x9E3779B9u));
    return float(word >> 8) * (1.0 / 16777216.0);
}

#endif
