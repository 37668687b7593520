/*
 * Holds the generator's out-of-line members: seeding from the clock, polar sampling of a disc or
 * ring from two float draws, and Sobol points indexed by the state.
 */
#include "core/Random.h"

#include <cmath>
#include <ctime>

#include "core/Sobol.h"

namespace qorv {

namespace {
constexpr float kRandomTwoPi = 6.2831855f;
}

void RandGenerator::seedWithClock() {
    state = static_cast<uint32_t>(std::time(nullptr));
}

void RandGenerator::randomPointInCircle(float& x, float& y, float radius) {
    const float u1 = randomFloat();
    const float u2 = randomFloat();
    const float angle = u2 * kRandomTwoPi;
    // The square root makes the share of points inside a radius follow its area: u1 = 0.25 gives
    // half the radius, which encloses a quarter of the disc.
    const float r = std::sqrt(u1) * radius;
    x = r * std::cos(angle);
    y = r * std::sin(angle);
}

void RandGenerator::randomPointInCircle(float& x, float& y, float innerRadius,
                                        float outerRadius) {
    const float u1 = randomFloat();
    const float u2 = randomFloat();
    const float angle = u2 * kRandomTwoPi;
    const float r = (outerRadius - innerRadius) * std::sqrt(u1) + innerRadius;
    x = r * std::cos(angle);
    y = r * std::sin(angle);
}

bool RandGenerator::randomSobol(float* out, int dimensionCount) {
    return sobolFloat(dimensionCount, &state, out);
}

}  // namespace qorv
