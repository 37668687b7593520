/*
 * Stateless numeric functions: an angle wrap, a digit-mirroring sequence and two ray tests against
 * shapes centred at the origin. None calls another. Both ray tests report a miss as sInfinityf, so
 * a caller can keep the smallest distance without a separate hit flag.
 */
#include "core/MathUtil.h"

#include <cmath>

namespace qorv {

double MathUtil::getNearestEulerDegree(double angle, double reference)
{
    // fmod keeps the sign of its first argument, so the difference lies in (-360, 360) and a
    // single turn brings it into (-180, 180]. Angle 10 with reference 720 gives -350, then 10, and
    // returns 730.
    double difference = std::fmod(angle - reference, 360.0);
    if (difference > 180.0)
        difference -= 360.0;
    else if (difference <= -180.0)
        difference += 360.0;
    return reference + difference;
}

float MathUtil::radicalInverse(uint16_t base, uint32_t index)
{
    // Base 0 would divide by zero and base 1 never runs out of digits.
    if (base < 2)
        return 0.0f;
    const float invBase = 1.0f / static_cast<float>(base);
    float scale = 1.0f;
    // The mirrored digits can exceed 32 bits for large indices in bases above 2.
    uint64_t mirrored = 0;
    while (index > 0) {
        const uint32_t next = index / base;
        const uint32_t digit = index - next * base;
        // Digits arrive lowest first: index 5 in base 3 is written 12, so mirrored goes 2, 7 while
        // scale ends at 1/9, giving 7/9.
        mirrored = mirrored * base + digit;
        scale *= invBase;
        index = next;
    }
    // Float rounding of long digit strings can land on 1; keep the result below it.
    constexpr float kBelowOne = 0x1.fffffep-1f;
    const float result = static_cast<float>(mirrored) * scale;
    return result < kBelowOne ? result : kBelowOne;
}

float MathUtil::sphereRayIntersection(float radius, float originX, float originY, float originZ, float dirX,
                                      float dirY, float dirZ)
{
    if (radius <= 0.0f)
        return sInfinityf;
    const float b = originX * dirX + originY * dirY + originZ * dirZ;
    const float originSq = originX * originX + originY * originY + originZ * originZ;
    const float disc = b * b - originSq + radius * radius;
    if (disc < 0.0f)
        return sInfinityf;
    const float root = std::sqrt(disc);
    const float nearT = -b - root;
    // A near root at or below zero with a positive far root means the ray starts inside the sphere
    // or on it.
    if (nearT > 0.0f)
        return nearT;
    const float farT = root - b;
    if (farT > 0.0f)
        return farT;
    return sInfinityf;
}

float MathUtil::rectangleRayIntersection(float width, float height, float originX, float originY, float originZ,
                                         float dirX, float dirY, float dirZ)
{
    if (dirZ == 0.0f)
        return sInfinityf;
    const float t = -originZ / dirZ;
    // The strict comparisons count the border, and an origin lying in the plane, as misses.
    if (t > 0.0f && std::fabs(originX + t * dirX) < width * 0.5f && std::fabs(originY + t * dirY) < height * 0.5f)
        return t;
    return sInfinityf;
}

} // namespace qorv
