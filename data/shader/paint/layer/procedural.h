#ifndef PROCEDURAL_H
#define PROCEDURAL_H
// The reference functions of the procedural generators. Integer hashing only, so every
// run, driver and thread count agrees on the pattern; the tests evaluate the same
// formulas on the CPU.
//
//   pcg4d(v):  the 4D PCG hash (Jarzynski and Olano 2020) of v.
//   r(h):      (h >> 8) * 2^-24, a value in [0, 1).
//   N(p, s):   improved gradient noise (Perlin 2002): fade 6t^5 - 15t^4 + 10t^3,
//              gradient grad(h.x mod 12, f) of the corner's hash
//              h = pcg4d(asuint(ix), asuint(iy), asuint(iz), s), trilinear blend.
//              The 2D form evaluates at z = 0.
//   F1, F2:    cellular distances (Worley 1996): one feature point per cell c at
//              c + 0.5 + jitter * (r(h.xyz) - 0.5), h = pcg4d(c, s), Euclidean, over the
//              27 neighbour cells (9 in 2D, where z is 0).
//   V(p, s):   F1, F2 as above and r(h.z) (r(h.w) in 3D) of the nearest feature point's
//              cell (ties keep the first cell in the order z, y, then x, from -1 to 1).
//   warp(p):   p + amount * W * (N(d p, s + 1), N(d p, s + 2)) for detail d, scale W;
//              in 3D the third component adds N(d p, s + 3).
// Placed by position (EFFECT_POSITIONAL) the generators evaluate the 3D forms at the
// placed surface position times their scale; in UV at the placed (u, v, 0) times their
// scale. The projector places them:
//   by UV:       uv' = s (R(r) (uv + o - 0.5) + 0.5), tiling s, offset o, rotation r
//                about the tile's centre; uv' = s (uv + o) when r is 0 (exact)
//   by position: p' = t + p.x X + p.y Y + p.z Z with X, Y, Z and t the columns of the
//                layer's projection matrix (uLayerProjectionMatrix, the transform
//                stage's), the surface position in the frame of the projector's box
//                (the program inverts the box's placement)

uint4 procPcg4d(uint4 v)
{
    v = v * 1664525u + 1013904223u;
    v.x += v.y * v.w;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v.w += v.y * v.z;
    v = v ^ (v >> 16u);
    v.x += v.y * v.w;
    v.y += v.z * v.x;
    v.z += v.x * v.y;
    v.w += v.y * v.z;
    return v;
}

float procUnit(uint h) { return (float)(h >> 8u) * (1.0 / 16777216.0); }

uint4 procCellHash(int3 c, uint seed) { return procPcg4d(uint4(asuint(c.x), asuint(c.y), asuint(c.z), seed)); }

float procFade(float t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// The twelve edge gradients of the reference code (hash taken mod 12).
float procGrad(uint h, vec3 f)
{
    uint k = h % 12u;
    float u = k < 8u ? f.x : f.y;
    float v = k < 4u ? f.y : ((k == 12u || k == 14u) ? f.x : f.z);
    return ((k & 1u) == 0u ? u : -u) + ((k & 2u) == 0u ? v : -v);
}

float procNoise3(vec3 p, uint seed)
{
    vec3 fl = floor(p);
    int3 i = int3(fl);
    vec3 f = p - fl;
    vec3 u = vec3(procFade(f.x), procFade(f.y), procFade(f.z));
    float n000 = procGrad(procCellHash(i + int3(0, 0, 0), seed).x, f - vec3(0.0, 0.0, 0.0));
    float n100 = procGrad(procCellHash(i + int3(1, 0, 0), seed).x, f - vec3(1.0, 0.0, 0.0));
    float n010 = procGrad(procCellHash(i + int3(0, 1, 0), seed).x, f - vec3(0.0, 1.0, 0.0));
    float n110 = procGrad(procCellHash(i + int3(1, 1, 0), seed).x, f - vec3(1.0, 1.0, 0.0));
    float n001 = procGrad(procCellHash(i + int3(0, 0, 1), seed).x, f - vec3(0.0, 0.0, 1.0));
    float n101 = procGrad(procCellHash(i + int3(1, 0, 1), seed).x, f - vec3(1.0, 0.0, 1.0));
    float n011 = procGrad(procCellHash(i + int3(0, 1, 1), seed).x, f - vec3(0.0, 1.0, 1.0));
    float n111 = procGrad(procCellHash(i + int3(1, 1, 1), seed).x, f - vec3(1.0, 1.0, 1.0));
    float x00 = lerp(n000, n100, u.x);
    float x10 = lerp(n010, n110, u.x);
    float x01 = lerp(n001, n101, u.x);
    float x11 = lerp(n011, n111, u.x);
    return lerp(lerp(x00, x10, u.y), lerp(x01, x11, u.y), u.z);
}

float procNoise2(vec2 p, uint seed) { return procNoise3(vec3(p, 0.0), seed); }

// Keeps the two nearest distances in .x and .y and the nearest cell's value in .z.
void procKeepNearest(inout vec3 nearest, float d, float value)
{
    if (d < nearest.x) {
        nearest = vec3(d, nearest.x, value);
    } else if (d < nearest.y) {
        nearest.y = d;
    }
}

// F1, F2 and the nearest cell's value.
vec3 procVoronoi2(vec2 p, float jitter, uint seed)
{
    vec2 fl = floor(p);
    int2 c = int2(fl);
    vec3 nearest = vec3(1e30, 1e30, 0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            int3 cell = int3(c.x + x, c.y + y, 0);
            uint4 h = procCellHash(cell, seed);
            vec2 feature = vec2((float)cell.x, (float)cell.y) + 0.5 +
                           jitter * (vec2(procUnit(h.x), procUnit(h.y)) - 0.5);
            procKeepNearest(nearest, length(feature - p), procUnit(h.z));
        }
    }
    return nearest;
}

// F1 in .x, F2 in .y.
vec2 procCellular2(vec2 p, float jitter, uint seed) { return procVoronoi2(p, jitter, seed).xy; }

// F1, F2 and the nearest cell's value r(h.w) in 3D.
vec3 procVoronoi3(vec3 p, float jitter, uint seed)
{
    vec3 fl = floor(p);
    int3 c = int3(fl);
    vec3 nearest = vec3(1e30, 1e30, 0.0);
    for (int z = -1; z <= 1; ++z) {
        for (int y = -1; y <= 1; ++y) {
            for (int x = -1; x <= 1; ++x) {
                int3 cell = c + int3(x, y, z);
                uint4 h = procCellHash(cell, seed);
                vec3 feature = vec3((float)cell.x, (float)cell.y, (float)cell.z) + 0.5 +
                               jitter * (vec3(procUnit(h.x), procUnit(h.y), procUnit(h.z)) - 0.5);
                procKeepNearest(nearest, length(feature - p), procUnit(h.w));
            }
        }
    }
    return nearest;
}

vec2 procCellular3(vec3 p, float jitter, uint seed) { return procVoronoi3(p, jitter, seed).xy; }

vec3 procWarp3(vec3 p, float amount, float detail, float scale, uint seed)
{
    vec3 q = detail * p;
    return p + amount * scale * vec3(procNoise3(q, seed + 1u), procNoise3(q, seed + 2u), procNoise3(q, seed + 3u));
}

vec2 procWarp2(vec2 p, float amount, float detail, float scale, uint seed)
{
    vec2 q = detail * p;
    return p + amount * scale * vec2(procNoise2(q, seed + 1u), procNoise2(q, seed + 2u));
}

vec4 uPlacementUV;          // tiling u, v; offset u, v
vec2 uPlacementUVRotation;  // cos r, sin r
// Surface points into the projector's box.
mat4 uLayerProjectionMatrix;

vec2 procPlacedUV(vec2 uv)
{
    vec2 q = uv + uPlacementUV.zw;
    if (uPlacementUVRotation.x != 1.0 || uPlacementUVRotation.y != 0.0) {
        vec2 d = q - 0.5;
        q = vec2(uPlacementUVRotation.x * d.x - uPlacementUVRotation.y * d.y,
                 uPlacementUVRotation.y * d.x + uPlacementUVRotation.x * d.y) + 0.5;
    }
    return q * uPlacementUV.xy;
}

// The placed point and the functions of its dimension: the surface position in the
// placements by position, the tile coordinate otherwise.
#ifdef EFFECT_POSITIONAL
#define PROC_POINT vec3
#define procWarpP procWarp3
#define procNoiseP procNoise3
#define procCellularP procCellular3
#define procVoronoiP procVoronoi3
PROC_POINT procPlacedPoint(vec2 uv, vec3 world)
{
    // Column by column, in this order, so every driver sums the same way.
    return col3_xyz(uLayerProjectionMatrix) + world.x * col0_xyz(uLayerProjectionMatrix) +
           world.y * col1_xyz(uLayerProjectionMatrix) + world.z * col2_xyz(uLayerProjectionMatrix);
}
#else
#define PROC_POINT vec2
#define procWarpP procWarp2
#define procNoiseP procNoise2
#define procCellularP procCellular2
#define procVoronoiP procVoronoi2
PROC_POINT procPlacedPoint(vec2 uv, vec3 world) { return procPlacedUV(uv); }
#endif

#endif
