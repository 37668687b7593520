#pragma once

// The program's small, fast pseudo-random generator: a 32-bit linear congruential
// generator whose draws are a multiply and an add, expanded inline where they are used.
// The same state always yields the same sequence, so owners that must replay (paint
// strokes, dither seeds) store the state and restore it.
//
// A generator belongs to one owner and is not locked.

#include <bit>
#include <cstdint>

namespace qorv {

class RandGenerator {
public:
    static constexpr uint32_t sMultiplier = 214013u;
    static constexpr uint32_t sIncrement = 2531011u;

    uint32_t state = 0;

    constexpr RandGenerator() = default;
    constexpr explicit RandGenerator(uint32_t seed) : state(seed) {}

    // state = the calendar time in whole seconds (truncated to 32 bits).
    void seedWithClock();

    // One step of the generator; returns the new state.
    constexpr uint32_t step() {
        state = state * sMultiplier + sIncrement;
        return state;
    }

    // Advances by k steps at once; the result equals k single steps.
    constexpr void advance(uint32_t k) {
        uint32_t multiplier = 1;
        uint32_t increment = 0;
        combinedStep(k, multiplier, increment);
        state = state * multiplier + increment;
    }

    // The multiplier and increment that advance a state by k steps in one go
    // (k = 2 gives 2851891209 and 505908858). Square-and-multiply on the affine map.
    static constexpr void combinedStep(uint32_t k, uint32_t& multiplier, uint32_t& increment) {
        uint32_t accMul = 1, accInc = 0;
        uint32_t curMul = sMultiplier, curInc = sIncrement;
        while (k != 0) {
            if (k & 1u) {
                accMul = accMul * curMul;
                accInc = accInc * curMul + curInc;
            }
            curInc = curInc * curMul + curInc;
            curMul = curMul * curMul;
            k >>= 1;
        }
        multiplier = accMul;
        increment = accInc;
    }

    // Two steps: the high 16 bits of the first new state, then of the second.
    constexpr uint32_t randomUInt() {
        const uint32_t high = step() & 0xFFFF0000u;
        return high | (step() >> 16);
    }

    // One step: the high 16 bits of the new state as a float in [0, 1), i.e.
    // (state >> 16) / 65536, built with bit operations only.
    constexpr float randomFloat() { return floatFromState(step()); }

    // One step: 2 * randomFloat() - 1, in [-1, 1).
    constexpr float randomSignedFloat() { return 2.0f * randomFloat() - 1.0f; }

    // (state >> 16) / 65536 without a division: the 16 bits become the top of a mantissa
    // of a float in [1, 2).
    static constexpr float floatFromState(uint32_t x) {
        return std::bit_cast<float>(((x >> 9) & 0x007FFF80u) | 0x3F800000u) - 1.0f;
    }

    // Two steps: a point uniform over the disc of the given radius around the origin.
    void randomPointInCircle(float& x, float& y, float radius);

    // Two steps: a point of the ring between the radii, at radius
    // inner + (outer - inner) * sqrt(u) (sparse near the inner radius, not uniform
    // over the ring's area).
    void randomPointInCircle(float& x, float& y, float innerRadius, float outerRadius);

    // One point of the Sobol sequence in [0, 1) per dimension, with state as the
    // sequence index (the state advances by one per point). See sobolFloat.
    bool randomSobol(float* out, int dimensionCount);
};

}  // namespace qorv
