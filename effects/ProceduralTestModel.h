/*
 * Builds noise in double precision from one integer hash. Cell coordinates and a seed go through
 * procModelPcg4d; its words become either gradients, which procModelNoise blends over a cell's
 * eight corners, or offsets in [0, 1) that place one feature point per cell for the cellular and
 * Voronoi distances. procModelWarp moves a point by two noise values. Nothing is stored between
 * calls, so equal arguments give equal results.
 */
#pragma once
// The generators' reference functions evaluated on the processor, written from the
// formulas in the header comment of data/shader/paint/layer/procedural.h (never from
// the shader code): the tests compare the device's patterns with these.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qorv::testing {

inline std::array<uint32_t, 4> procModelPcg4d(std::array<uint32_t, 4> v)
{
    for (uint32_t& x : v)
        x = x * 1664525u + 1013904223u;
    // Unsigned arithmetic wraps modulo 2^32, which the hash depends on. The order of the four
    // lines matters: after the first, each reads words that the lines before it have just changed.
    auto mixRound = [&v] {
        v[0] += v[1] * v[3];
        v[1] += v[2] * v[0];
        v[2] += v[0] * v[1];
        v[3] += v[1] * v[2];
    };
    mixRound();
    // Folds the high half of each word into the low half; additions and multiplications carry
    // changes only towards higher bits.
    for (uint32_t& x : v)
        x ^= x >> 16;
    mixRound();
    return v;
}

// Keeps the top 24 bits, so the result lies in [0, 1) and never reaches 1: 0x80000000 gives
// 8388608 / 16777216 = 0.5.
inline double procModelUnit(uint32_t h) { return double(h >> 8) / 16777216.0; }

// Runs from 0 to 1 with zero first and second derivatives at both ends, so neighbouring cells join
// without a crease.
inline double procModelFade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Perlin's twelve edge gradients, the hash taken mod 12.
inline double procModelGrad(uint32_t h, double x, double y, double z)
{
    // Bits 0 and 1 choose the signs, the range of k the two axes: k = 5 takes x and z, negates x
    // and returns -x + z.
    const uint32_t k = h % 12u;
    const double u = k < 8 ? x : y;
    const double v = k < 4 ? y : z;
    return ((k & 1) ? -u : u) + ((k & 2) ? -v : v);
}

inline double procModelNoise(double px, double py, double pz, uint32_t seed)
{
    // floor, unlike truncation, keeps the fraction in [0, 1) below zero: -0.25 lies in cell -1 at
    // 0.75. The cell index and its successor must fit int32_t.
    const double fx = std::floor(px), fy = std::floor(py), fz = std::floor(pz);
    const int32_t ix = int32_t(fx), iy = int32_t(fy), iz = int32_t(fz);
    const double x = px - fx, y = py - fy, z = pz - fz;
    double n[8];
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        const uint32_t h = procModelPcg4d({uint32_t(ix + dx), uint32_t(iy + dy), uint32_t(iz + dz), seed})[0];
        n[c] = procModelGrad(h, x - dx, y - dy, z - dz);
    }
    const double u = procModelFade(x), v = procModelFade(y), w = procModelFade(z);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    return lerp(lerp(lerp(n[0], n[1], u), lerp(n[2], n[3], u), v), lerp(lerp(n[4], n[5], u), lerp(n[6], n[7], u), v),
                w);
}

// 2D F1 and F2 of the cellular distances, z = 0.
inline std::array<double, 2> procModelCellular(double px, double py, double jitter, uint32_t seed)
{
    const int32_t cx = int32_t(std::floor(px)), cy = int32_t(std::floor(py));
    double f1 = 1e30, f2 = 1e30;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            const std::array<uint32_t, 4> h = procModelPcg4d({uint32_t(cx + x), uint32_t(cy + y), 0u, seed});
            // Jitter 0 leaves the point at the cell's centre; jitter 1 spreads it over the whole
            // cell.
            const double fx = cx + x + 0.5 + jitter * (procModelUnit(h[0]) - 0.5);
            const double fy = cy + y + 0.5 + jitter * (procModelUnit(h[1]) - 0.5);
            const double d = std::hypot(fx - px, fy - py);
            // The old nearest distance moves to f2 before f1 changes. With jitter 0 and p = (0.5,
            // 0.5), f1 ends at 0 and f2 at 1; a tie for nearest leaves both equal.
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    return {f1, f2};
}

// 3D F1 and F2 of the cellular distances over the 27 neighbour cells.
inline std::array<double, 2> procModelCellular3(double px, double py, double pz, double jitter, uint32_t seed)
{
    const int32_t cx = int32_t(std::floor(px)), cy = int32_t(std::floor(py)), cz = int32_t(std::floor(pz));
    double f1 = 1e30, f2 = 1e30;
    for (int z = -1; z <= 1; ++z)
        for (int y = -1; y <= 1; ++y)
            for (int x = -1; x <= 1; ++x) {
                const std::array<uint32_t, 4> h =
                    procModelPcg4d({uint32_t(cx + x), uint32_t(cy + y), uint32_t(cz + z), seed});
                const double fx = cx + x + 0.5 + jitter * (procModelUnit(h[0]) - 0.5);
                const double fy = cy + y + 0.5 + jitter * (procModelUnit(h[1]) - 0.5);
                const double fz = cz + z + 0.5 + jitter * (procModelUnit(h[2]) - 0.5);
                const double d = std::sqrt((fx - px) * (fx - px) + (fy - py) * (fy - py) + (fz - pz) * (fz - pz));
                if (d < f1) {
                    f2 = f1;
                    f1 = d;
                } else if (d < f2) {
                    f2 = d;
                }
            }
    return {f1, f2};
}

// F1, F2 and r(h.z) of the nearest feature point's cell.
inline std::array<double, 3> procModelVoronoi(double px, double py, double jitter, uint32_t seed)
{
    const int32_t cx = int32_t(std::floor(px)), cy = int32_t(std::floor(py));
    double f1 = 1e30, f2 = 1e30, value = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            // The same hash input as in procModelCellular, so F1 and F2 agree with it for equal
            // arguments.
            const std::array<uint32_t, 4> h = procModelPcg4d({uint32_t(cx + x), uint32_t(cy + y), 0u, seed});
            const double fx = cx + x + 0.5 + jitter * (procModelUnit(h[0]) - 0.5);
            const double fy = cy + y + 0.5 + jitter * (procModelUnit(h[1]) - 0.5);
            const double d = std::hypot(fx - px, fy - py);
            if (d < f1) {
                f2 = f1;
                f1 = d;
                value = procModelUnit(h[2]);
            } else if (d < f2) {
                f2 = d;
            }
        }
    return {f1, f2, value};
}

// p + amount * scale * (N(detail p, seed + 1), N(detail p, seed + 2)).
inline std::array<double, 2> procModelWarp(double px, double py, double amount, double detail, double scale,
                                           uint32_t seed)
{
    // Both calls sample the unmoved point and differ only in seed. Where detail * p falls on a
    // lattice point, both offsets are 0.
    return {px + amount * scale * procModelNoise(detail * px, detail * py, 0.0, seed + 1),
            py + amount * scale * procModelNoise(detail * px, detail * py, 0.0, seed + 2)};
}

} // namespace qorv::testing
