#pragma once
// Small numeric helpers shared by the geometry code.

#include <cstdint>
#include <limits>

namespace qorv {

class MathUtil {
public:
    static constexpr float sInfinityf = std::numeric_limits<float>::infinity();
    static constexpr double sInfinity = std::numeric_limits<double>::infinity();
    static constexpr const float& Infinityf = sInfinityf;
    static constexpr const double& Infinity = sInfinity;
    // FNV-1a 64-bit offset basis (the multiplier is 0x100000001b3).
    static constexpr uint64_t Hash64Base = 0xcbf29ce484222325ull;

    // The angle congruent to `angle` (mod 360) nearest to `reference`.
    static double getNearestEulerDegree(double angle, double reference);
    // Van der Corput radical inverse of `index` in `base`, in [0, 1).
    static float radicalInverse(uint16_t base, uint32_t index);
    // Distance along a unit-direction ray to a sphere of `radius` centred at
    // the origin; sInfinityf when missed or behind.
    static float sphereRayIntersection(float radius, float originX, float originY, float originZ, float dirX,
                                       float dirY, float dirZ);
    // Distance along a ray to a width x height rectangle centred at the origin
    // in the plane z = 0; sInfinityf when missed or behind.
    static float rectangleRayIntersection(float width, float height, float originX, float originY, float originZ,
                                          float dirX, float dirY, float dirZ);
};

} // namespace qorv
