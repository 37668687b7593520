#pragma once

// What the tests of every shading class family share: float bits, a half-float reference
// that truncates by searching the decoded halves (not by shifting bits, so it does not
// repeat the code under test), and the bytes one bindParams leaves pending.

#include "material/MaterialSubroutine.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qorv::testing {

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float floatOf(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// A half's value, decoded on its own terms.
inline double halfValue(uint16_t h)
{
    const int e = (h >> 10) & 0x1f;
    const int m = h & 0x3ff;
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    if (e == 0)
        return sign * std::ldexp(double(m), -24);
    if (e == 0x1f)
        return m ? std::nan("") : sign * INFINITY;
    return sign * std::ldexp(double(1024 + m), e - 25);
}

// What the reference gives for finite values past the largest half: the largest finite
// half, or the all-ones exponent with the truncated fraction (what the packer does; the
// reflection family's tests pin it).
enum class PastHalfRange { Largest, FullExponent };

// Truncation toward zero: the finite half of v's sign with the largest magnitude not
// above |v|, found by bisection over the ordered positive codes. NaN and infinities keep
// their own codes.
inline uint16_t truncatedHalfReference(float v, PastHalfRange past = PastHalfRange::Largest)
{
    if (std::isnan(v))
        return 0x7e00;
    const uint16_t sign = std::signbit(v) ? 0x8000 : 0;
    if (std::isinf(v))
        return uint16_t(sign | 0x7c00);
    const double a = std::fabs(double(v));
    if (past == PastHalfRange::FullExponent && a >= 65536.0) {
        int k = 0;
        std::frexp(a, &k);  // a = 1.m x 2^(k-1)
        const uint32_t fraction = uint32_t(std::floor((a / std::ldexp(1.0, k - 1) - 1.0) * 1024.0));
        return uint16_t(sign | 0x7c00 | fraction);
    }
    uint16_t lo = 0, hi = 0x7bff;
    while (lo < hi) {
        const uint16_t mid = uint16_t((lo + hi + 1) / 2);
        if (halfValue(mid) <= a)
            lo = mid;
        else
            hi = uint16_t(mid - 1);
    }
    return uint16_t(sign | lo);
}

inline uint32_t halfPairReference(float low, float high, PastHalfRange past = PastHalfRange::Largest)
{
    return uint32_t(truncatedHalfReference(low, past)) | (uint32_t(truncatedHalfReference(high, past)) << 16);
}

// The bytes one bindParams of `sub` for `layer` leaves pending in `binder` (empty when it
// wrote nothing); the binder may already hold earlier records.
inline std::vector<uint8_t> pendingRecord(MaterialSubroutine* sub, Binder& binder, MaterialRenderer kind,
                                          const RenderState* state, uint32_t layer = 0)
{
    SceneRenderer renderer(kind);
    const uint32_t start = binder.used;
    sub->bindParams(&renderer, binder, state, layer, sub->getLayerData(layer));
    return std::vector<uint8_t>(binder.params.data() + start, binder.params.data() + start + binder.pending);
}

inline std::vector<uint32_t> wordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty())
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

}  // namespace qorv::testing
