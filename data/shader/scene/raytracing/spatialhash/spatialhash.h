#ifndef SPATIALHASH_H
#define SPATIALHASH_H

// The hybrid renderer's world-space radiance cache: an open-addressed hash table of
// cells of the scene, each cell a cube whose edge is the scene radius / 256. Per entry e:
//   checksum[4e]      a second hash of the cell (never 0; 0: the slot is free)
//   age[4e]           frames the entry has gone without a sample
//   cache[16e + 0..2] this frame's radiance sums, fixed point (1/256), and
//   cache[16e + 3]    their sample count
//   cache[16e + 4..6] the cell's radiance (float bits), cache[16e + 7] its history
//                     length (float bits)
// Shading passes submit one sample a pixel (a float4: the world position, and the
// radiance packed as RGB9E5 in w; a NaN x submits nothing). Propagation adds the
// samples into their cells' sums; the decay pass folds the sums into the cells'
// radiance and frees cells that have gone without samples for too long. A freed slot
// may be claimed again by a cell that already sits further along its probes: that
// further entry stops getting samples and ages out.

// Entries a cell may be placed away from its home slot.
#define SPATIALHASH_PROBES 8
// Samples a cell takes a frame: the fixed-point sums stay below 2^32.
#define SPATIALHASH_MAX_SAMPLES 16384u
// The largest radiance a sample adds.
#define SPATIALHASH_MAX_RADIANCE 64.0
// The longest history a cell's radiance averages over.
#define SPATIALHASH_MAX_HISTORY 32.0

uint spatialHashMix(uint x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

int3 spatialHashCell(float3 position, float sceneRadius)
{
    float edge = max(sceneRadius, 1e-4) / 256.0;
    return int3(floor(position / edge));
}

// The home slot of a cell (x) and its checksum (y, never 0).
uint2 spatialHashKey(int3 cell, uint capacity)
{
    uint h = spatialHashMix(uint(cell.x) ^ spatialHashMix(uint(cell.y) ^ spatialHashMix(uint(cell.z))));
    uint c = spatialHashMix(h ^ 0x9E3779B9u);
    return uint2(h % max(capacity, 1u), c == 0u ? 1u : c);
}

float3 spatialHashUnpackRGB9E5(uint v)
{
    float scale = exp2(float(int(v >> 27) - 15 - 9));
    return float3(float(v & 511u), float((v >> 9) & 511u), float((v >> 18) & 511u)) * scale;
}

// The shared-exponent form the samples carry (9-bit mantissas, 5-bit exponent, bias 15),
// rounding down; negative and non-finite parts count as 0.
uint spatialHashPackRGB9E5(float3 c)
{
    c = clamp(c, 0.0, 65408.0);
    c = float3(isnan(c.x) ? 0.0 : c.x, isnan(c.y) ? 0.0 : c.y, isnan(c.z) ? 0.0 : c.z);
    float top = max(c.r, max(c.g, c.b));
    int e = max(-16, int(floor(log2(max(top, 1e-30))))) + 1;
    float scale = exp2(float(e - 9));
    if (uint(floor(top / scale)) >= 512u) {
        e += 1;
        scale *= 2.0;
    }
    e = clamp(e + 15, 0, 31);
    scale = exp2(float(e - 15 - 9));
    uint3 m = min(uint3(floor(c / scale)), uint3(511u, 511u, 511u));
    return m.r | (m.g << 9) | (m.b << 18) | (uint(e) << 27);
}

#endif
