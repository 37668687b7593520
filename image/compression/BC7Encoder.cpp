// BC7 encoder for modes 1 (two regions of RGB, 6-bit endpoints with a shared bit per
// region, 3-bit indices) and 6 (one region of RGBA, 7-bit endpoints with a bit per
// endpoint, 4-bit indices), written from the published BC7 block format.
//
// Endpoints start from the principal axis of the (weighted) colours, are quantised with
// every choice of the low bits, and are refined by least squares from the indices they
// give. Mode 1 tries the partitions whose estimated error is lowest; a block keeps
// whichever mode decodes closer to the source under the channel weights.

#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace qorv::bc {

namespace {

// How many of the best-estimated partitions get a full mode-1 encode.
constexpr int kPartitionCandidates = 2;

struct BC7EncoderBits {
    uint8_t bytes[16] = {};
    uint32_t at = 0;
    void put(uint32_t value, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i, ++at)
            if ((value >> i) & 1)
                bytes[at >> 3] |= (uint8_t)(1u << (at & 7));
    }
};

inline int bc7EncodeInterpolate(int e0, int e1, int w) { return ((64 - w) * e0 + w * e1 + 32) >> 6; }

struct Region {
    int channels;            // 3 (mode 1) or 4 (mode 6)
    const int* weights;      // palette weights
    int indexCount;          // 8 or 16
};

// Error of one pixel against one palette colour under the channel weights.
inline uint32_t pixelError(const int* pixel, const int* colour, const uint32_t* w, int channels)
{
    uint32_t e = 0;
    for (int c = 0; c < channels; ++c) {
        const int d = pixel[c] - colour[c];
        e += w[c] * (uint32_t)(d * d);
    }
    return e;
}

// Endpoint candidates along the principal axis of the pixels in `mask`.
void principalEndpoints(const int (*px)[4], uint16_t mask, int channels, const uint32_t* w, float e0[4], float e1[4])
{
    float mean[4] = {0, 0, 0, 0};
    int n = 0;
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) {
            for (int c = 0; c < channels; ++c)
                mean[c] += (float)px[i][c];
            ++n;
        }
    for (int c = 0; c < channels; ++c)
        mean[c] /= (float)std::max(n, 1);
    float cov[4][4] = {};
    float sw[4];
    for (int c = 0; c < channels; ++c)
        sw[c] = std::sqrt((float)w[c]);
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) {
            float d[4];
            for (int c = 0; c < channels; ++c)
                d[c] = ((float)px[i][c] - mean[c]) * sw[c];
            for (int a = 0; a < channels; ++a)
                for (int b = 0; b < channels; ++b)
                    cov[a][b] += d[a] * d[b];
        }
    float axis[4] = {1, 1, 1, 1};
    for (int iteration = 0; iteration < 8; ++iteration) {
        float next[4] = {0, 0, 0, 0};
        for (int a = 0; a < channels; ++a)
            for (int b = 0; b < channels; ++b)
                next[a] += cov[a][b] * axis[b];
        float length = 0;
        for (int c = 0; c < channels; ++c)
            length += next[c] * next[c];
        if (length <= 1e-12f)
            break;
        length = 1.0f / std::sqrt(length);
        for (int c = 0; c < channels; ++c)
            axis[c] = next[c] * length;
    }
    // Back from the weighted space.
    for (int c = 0; c < channels; ++c)
        axis[c] /= sw[c];
    float lo = 1e30f, hi = -1e30f;
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) {
            float t = 0;
            for (int c = 0; c < channels; ++c)
                t += ((float)px[i][c] - mean[c]) * axis[c] * (float)w[c];
            lo = std::min(lo, t);
            hi = std::max(hi, t);
        }
    float norm = 0;
    for (int c = 0; c < channels; ++c)
        norm += axis[c] * axis[c] * (float)w[c];
    if (norm <= 1e-12f || n == 0) {
        for (int c = 0; c < channels; ++c)
            e0[c] = e1[c] = mean[c];
        return;
    }
    for (int c = 0; c < channels; ++c) {
        e0[c] = std::clamp(mean[c] + axis[c] * lo / norm, 0.0f, 255.0f);
        e1[c] = std::clamp(mean[c] + axis[c] * hi / norm, 0.0f, 255.0f);
    }
}

// Fitted endpoints from the indices chosen, by least squares per channel.
bool leastSquares(const int (*px)[4], uint16_t mask, const uint8_t* index, const int* weights, int channels, float e0[4],
                  float e1[4])
{
    float aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) {
            const float t = (float)weights[index[i]] / 64.0f, s = 1.0f - t;
            aa += s * s;
            ab += s * t;
            bb += t * t;
            for (int c = 0; c < channels; ++c) {
                ax[c] += s * (float)px[i][c];
                bx[c] += t * (float)px[i][c];
            }
        }
    const float det = aa * bb - ab * ab;
    if (std::fabs(det) < 1e-6f)
        return false;
    for (int c = 0; c < channels; ++c) {
        e0[c] = std::clamp((ax[c] * bb - bx[c] * ab) / det, 0.0f, 255.0f);
        e1[c] = std::clamp((bx[c] * aa - ax[c] * ab) / det, 0.0f, 255.0f);
    }
    return true;
}

// One region's quantised endpoints: the stored bits and the decoded 8-bit values.
struct Quantised {
    int stored[2][4];
    int pbit[2];
    int value[2][4];
};

// Mode 6: 7 bits + one bit per endpoint. Mode 1: 6 bits + one bit shared by the region.
void bc7Quantise(const float e0[4], const float e1[4], int channels, bool mode6, int p0, int p1, Quantised& q)
{
    const float* e[2] = {e0, e1};
    const int p[2] = {p0, p1};
    for (int k = 0; k < 2; ++k) {
        q.pbit[k] = p[k];
        for (int c = 0; c < channels; ++c) {
            if (mode6) {
                const int s = std::clamp((int)std::lround((e[k][c] - (float)p[k]) / 2.0f), 0, 127);
                q.stored[k][c] = s;
                q.value[k][c] = s * 2 + p[k];
            } else {
                const int s = std::clamp((int)std::lround((e[k][c] - 2.0f * (float)p[k]) / 4.0f), 0, 63);
                q.stored[k][c] = s;
                const int v7 = s << 1 | p[k];
                q.value[k][c] = v7 << 1 | v7 >> 6;
            }
        }
        for (int c = channels; c < 4; ++c)
            q.value[k][c] = 255;
    }
}

// Picks each pixel's palette index; returns the error. The palette lies (up to rounding)
// on the line between the endpoints: each pixel's position along it gives the nearest
// weight, and that entry and its two neighbours are compared exactly.
uint64_t assignIndices(const int (*px)[4], uint16_t mask, const Quantised& q, const int* weights, int indexCount,
                       int channels, const uint32_t* w, uint8_t* index)
{
    int palette[16][4];
    for (int k = 0; k < indexCount; ++k)
        for (int c = 0; c < 4; ++c)
            palette[k][c] = bc7EncodeInterpolate(q.value[0][c], q.value[1][c], weights[k]);
    float dir[4], length = 0.0f;
    for (int c = 0; c < channels; ++c) {
        dir[c] = (float)(q.value[1][c] - q.value[0][c]);
        length += dir[c] * dir[c] * (float)w[c];
    }
    // Weight index nearest to each of 65 positions along the line.
    uint8_t nearest[65];
    for (int t = 0, k = 0; t <= 64; ++t) {
        while (k + 1 < indexCount && std::abs(weights[k + 1] - t) <= std::abs(weights[k] - t))
            ++k;
        nearest[t] = (uint8_t)k;
    }
    uint64_t total = 0;
    for (int i = 0; i < 16; ++i) {
        if (!(mask >> i & 1))
            continue;
        int guess = 0;
        if (length > 0.0f) {
            float t = 0.0f;
            for (int c = 0; c < channels; ++c)
                t += (float)(px[i][c] - q.value[0][c]) * dir[c] * (float)w[c];
            guess = nearest[std::clamp((int)std::lround(t / length * 64.0f), 0, 64)];
        }
        uint32_t best = UINT32_MAX;
        int bestK = guess;
        for (int k = std::max(guess - 1, 0); k <= std::min(guess + 1, indexCount - 1); ++k) {
            const uint32_t e = pixelError(px[i], palette[k], w, channels);
            if (e < best) {
                best = e;
                bestK = k;
            }
        }
        index[i] = (uint8_t)bestK;
        total += best;
    }
    return total;
}

// Quantises with every choice of the low bits, then refines by least squares twice.
uint64_t encodeRegion(const int (*px)[4], uint16_t mask, int channels, bool mode6, const uint32_t* w, Quantised& best,
                      uint8_t* index)
{
    const int* weights = mode6 ? kWeights4 : kWeights3;
    const int indexCount = mode6 ? 16 : 8;
    float e0[4], e1[4];
    principalEndpoints(px, mask, channels, w, e0, e1);
    uint64_t bestError = UINT64_MAX;
    uint8_t trial[16] = {}, chosen[16] = {};
    for (int round = 0; round < 3; ++round) {
        // The low bits that keep the endpoints closest, judged on the endpoints alone
        // (one bit per endpoint in mode 6, one per region in mode 1); the full palette
        // test then runs once per round instead of once per bit choice.
        float cost[2][2] = {{0, 0}, {0, 0}};
        for (int p = 0; p < 2; ++p) {
            Quantised q;
            bc7Quantise(e0, e1, channels, mode6, p, p, q);
            for (int c = 0; c < channels; ++c) {
                const float d0 = (float)q.value[0][c] - e0[c], d1 = (float)q.value[1][c] - e1[c];
                cost[0][p] += d0 * d0 * (float)w[c];
                cost[1][p] += d1 * d1 * (float)w[c];
            }
        }
        int p0, p1;
        if (mode6) {
            p0 = cost[0][1] < cost[0][0] ? 1 : 0;
            p1 = cost[1][1] < cost[1][0] ? 1 : 0;
        } else {
            p0 = p1 = cost[0][1] + cost[1][1] < cost[0][0] + cost[1][0] ? 1 : 0;
        }
        Quantised q;
        bc7Quantise(e0, e1, channels, mode6, p0, p1, q);
        const uint64_t error = assignIndices(px, mask, q, weights, indexCount, channels, w, trial);
        const bool improved = error < bestError;
        if (improved) {
            bestError = error;
            best = q;
            std::memcpy(chosen, trial, 16);
        }
        if (!improved || bestError == 0 || !leastSquares(px, mask, chosen, weights, channels, e0, e1))
            break;
    }
    // Only this region's pixels: the other region's indices are someone else's.
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1)
            index[i] = chosen[i];
    return bestError;
}

// Sums of a region's (weighted) colours and of their products.
struct RegionSums {
    float n = 0, sum[3] = {0, 0, 0}, sq[6] = {0, 0, 0, 0, 0, 0};

    void add(const float* v)
    {
        n += 1.0f;
        sum[0] += v[0];
        sum[1] += v[1];
        sum[2] += v[2];
        sq[0] += v[0] * v[0];
        sq[1] += v[0] * v[1];
        sq[2] += v[0] * v[2];
        sq[3] += v[1] * v[1];
        sq[4] += v[1] * v[2];
        sq[5] += v[2] * v[2];
    }
    RegionSums minus(const RegionSums& o) const
    {
        RegionSums r;
        r.n = n - o.n;
        for (int k = 0; k < 3; ++k)
            r.sum[k] = sum[k] - o.sum[k];
        for (int k = 0; k < 6; ++k)
            r.sq[k] = sq[k] - o.sq[k];
        return r;
    }
};

// A cheap error estimate of a region: how far its colours lie from their best-fitting
// line, the covariance's trace less its largest eigenvalue.
float estimateRegion(const RegionSums& r)
{
    if (r.n < 2.0f)
        return 0.0f;
    const float inv = 1.0f / r.n;
    const float* s = r.sum;
    const float* q = r.sq;
    const float c[3][3] = {
        {q[0] - s[0] * s[0] * inv, q[1] - s[0] * s[1] * inv, q[2] - s[0] * s[2] * inv},
        {q[1] - s[0] * s[1] * inv, q[3] - s[1] * s[1] * inv, q[4] - s[1] * s[2] * inv},
        {q[2] - s[0] * s[2] * inv, q[4] - s[1] * s[2] * inv, q[5] - s[2] * s[2] * inv},
    };
    const float trace = c[0][0] + c[1][1] + c[2][2];
    float axis[3] = {1.0f, 1.0f, 1.0f};
    for (int iteration = 0; iteration < 6; ++iteration) {
        float next[3];
        for (int a = 0; a < 3; ++a)
            next[a] = c[a][0] * axis[0] + c[a][1] * axis[1] + c[a][2] * axis[2];
        const float length = next[0] * next[0] + next[1] * next[1] + next[2] * next[2];
        if (length <= 1e-20f)
            return trace;
        const float scale = 1.0f / std::sqrt(length);
        for (int a = 0; a < 3; ++a)
            axis[a] = next[a] * scale;
    }
    float lambda = 0.0f;
    for (int a = 0; a < 3; ++a)
        lambda += axis[a] * (c[a][0] * axis[0] + c[a][1] * axis[1] + c[a][2] * axis[2]);
    return std::max(trace - lambda, 0.0f);
}

void packBC7Mode6(const Quantised& q, uint8_t* index, uint8_t out[16])
{
    Quantised s = q;
    // Pixel 0's index carries 3 bits: swap the endpoints when it needs the fourth.
    if (index[0] >= 8) {
        for (int c = 0; c < 4; ++c)
            std::swap(s.stored[0][c], s.stored[1][c]);
        std::swap(s.pbit[0], s.pbit[1]);
        for (int i = 0; i < 16; ++i)
            index[i] = (uint8_t)(15 - index[i]);
    }
    BC7EncoderBits b;
    b.put(1u << 6, 7);
    for (int c = 0; c < 4; ++c) {
        b.put((uint32_t)s.stored[0][c], 7);
        b.put((uint32_t)s.stored[1][c], 7);
    }
    b.put((uint32_t)s.pbit[0], 1);
    b.put((uint32_t)s.pbit[1], 1);
    for (int i = 0; i < 16; ++i)
        b.put(index[i], i == 0 ? 3 : 4);
    std::memcpy(out, b.bytes, 16);
}

void packMode1(uint32_t partition, const Quantised* q, uint8_t* index, uint8_t out[16])
{
    Quantised s[2] = {q[0], q[1]};
    const uint16_t mask = kPartitions2[partition];
    const int anchors[2] = {0, kAnchor2[partition]};
    for (int r = 0; r < 2; ++r) {
        if (index[anchors[r]] < 4)
            continue;
        for (int c = 0; c < 3; ++c)
            std::swap(s[r].stored[0][c], s[r].stored[1][c]);
        for (int i = 0; i < 16; ++i)
            if ((int)(mask >> i & 1) == r)
                index[i] = (uint8_t)(7 - index[i]);
    }
    BC7EncoderBits b;
    b.put(2, 2);
    b.put(partition, 6);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 2; ++r) {
            b.put((uint32_t)s[r].stored[0][c], 6);
            b.put((uint32_t)s[r].stored[1][c], 6);
        }
    b.put((uint32_t)s[0].pbit[0], 1);
    b.put((uint32_t)s[1].pbit[0], 1);
    for (int i = 0; i < 16; ++i)
        b.put(index[i], (i == anchors[0] || i == anchors[1]) ? 2 : 3);
    std::memcpy(out, b.bytes, 16);
}

std::once_flag sInitOnce;

}  // namespace

void bc7Init()
{
    // The tables are constant data; the flag keeps the one-time step race-free should
    // it ever build anything.
    std::call_once(sInitOnce, [] {});
}

void encodeBC7Block(const uint8_t rgba[16][4], uint8_t out[16], const BC7Settings& settings)
{
    int px[16][4];
    bool opaque = true;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c)
            px[i][c] = rgba[i][c];
        opaque = opaque && rgba[i][3] == 255;
    }
    const uint32_t* w = settings.weights;

    Quantised q6;
    uint8_t index6[16];
    const uint64_t error6 = encodeRegion(px, 0xFFFF, 4, true, w, q6, index6);
    if (settings.mode6Only || !opaque || error6 == 0) {
        packBC7Mode6(q6, index6, out);
        return;
    }

    // Partition estimation: keep the few shapes whose regions lie closest to lines.
    float weighted[16][3];
    RegionSums all;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
            weighted[i][c] = (float)px[i][c] * std::sqrt((float)w[c]);
        all.add(weighted[i]);
    }
    const uint32_t partitions = std::min<uint32_t>(settings.maxPartitions, 64);
    uint32_t shortlist[kPartitionCandidates];
    float shortError[kPartitionCandidates];
    int listed = 0;
    for (uint32_t p = 0; p < partitions; ++p) {
        const uint16_t mask = kPartitions2[p];
        RegionSums one;
        for (int i = 0; i < 16; ++i)
            if (mask >> i & 1)
                one.add(weighted[i]);
        const float e = estimateRegion(all.minus(one)) + estimateRegion(one);
        int at = listed < kPartitionCandidates ? listed++ : kPartitionCandidates;
        if (at == kPartitionCandidates) {
            if (e >= shortError[kPartitionCandidates - 1])
                continue;
            at = kPartitionCandidates - 1;
        }
        while (at > 0 && shortError[at - 1] > e) {
            shortError[at] = shortError[at - 1];
            shortlist[at] = shortlist[at - 1];
            --at;
        }
        shortError[at] = e;
        shortlist[at] = p;
    }
    uint64_t best1 = UINT64_MAX;
    uint32_t bestPartition = 0;
    Quantised bestQ[2];
    uint8_t bestIndex[16];
    for (int k = 0; k < listed; ++k) {
        const uint32_t p = shortlist[k];
        const uint16_t mask = kPartitions2[p];
        Quantised q[2];
        uint8_t index[16];
        const uint64_t error = encodeRegion(px, (uint16_t)~mask, 3, false, w, q[0], index) +
                               encodeRegion(px, mask, 3, false, w, q[1], index);
        if (error < best1) {
            best1 = error;
            bestPartition = p;
            bestQ[0] = q[0];
            bestQ[1] = q[1];
            std::memcpy(bestIndex, index, 16);
        }
    }
    if (best1 < error6)
        packMode1(bestPartition, bestQ, bestIndex, out);
    else
        packBC7Mode6(q6, index6, out);
}

}  // namespace qorv::bc
