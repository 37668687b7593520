/*
 * Interpolates smoothly through a list of handles with a natural cubic spline. computeDerivatives
 * must run after the handles change, since eval reads the second derivatives it stores. Handles
 * are expected in ascending x; outside their range the end values hold.
 */
#include "geometry/Spline.h"

#include <algorithm>
#include <cmath>

namespace qorv {

void Spline::computeDerivatives()
{
    const size_t n = handles.size();
    for (Handle& h : handles)
        h.secondDerivative = 0.0f;
    if (n < 3)
        return;
    // The first and last rows stay at 1 * m = 0, which makes the ends free of curvature.
    std::vector<float> below(n, 0.0f), diagonal(n, 1.0f), above(n, 0.0f), rhs(n, 0.0f);
    for (size_t i = 1; i + 1 < n; ++i) {
        const Handle &a = handles[i - 1], &b = handles[i], &c = handles[i + 1];
        below[i] = (b.x - a.x) / 6.0f;
        diagonal[i] = (c.x - a.x) / 3.0f;
        above[i] = (c.x - b.x) / 6.0f;
        // The floor of 0.001 avoids division by zero for handles at the same x. Points (0,0),
        // (1,1), (2,0) give -2 over a diagonal of 2/3, so -3.
        rhs[i] = (c.y - b.y) / std::max(c.x - b.x, 0.001f) - (b.y - a.y) / std::max(b.x - a.x, 0.001f);
    }
    for (size_t i = 1; i < n; ++i) {
        if (diagonal[i - 1] == 0.0f)
            continue;
        const float m = -below[i] / diagonal[i - 1];
        diagonal[i] += m * above[i - 1];
        below[i] = 0.0f;
        rhs[i] += m * rhs[i - 1];
    }
    // Clears the upper band from the end, leaving one unknown per row.
    for (size_t i = n - 1; i-- > 0;) {
        if (diagonal[i + 1] == 0.0f)
            continue;
        const float m = -above[i] / diagonal[i + 1];
        diagonal[i] += m * below[i + 1];
        above[i] = 0.0f;
        rhs[i] += m * rhs[i + 1];
    }
    for (size_t i = 0; i < n; ++i)
        handles[i].secondDerivative = diagonal[i] != 0.0f ? rhs[i] / diagonal[i] : 0.0f;
}

// Here t is the fraction between the two handles, not an x position.
float Spline::eval(const Handle& lo, const Handle& hi, float t)
{
    const float h = hi.x - lo.x;
    const float b = t, a = 1.0f - b;
    return a * lo.y + b * hi.y + ((a * a * a - a) * lo.secondDerivative + (b * b * b - b) * hi.secondDerivative) * h * h / 6.0f;
}

float Spline::eval(float t) const
{
    if (handles.empty())
        return 0.0f;
    if (t <= handles[0].x)
        return handles[0].y;
    for (size_t i = 1; i < handles.size(); ++i) {
        if (t < handles[i].x) {
            const Handle &lo = handles[i - 1], &hi = handles[i];
            const float h = hi.x - lo.x;
            return eval(lo, hi, h != 0.0f ? (t - lo.x) / h : 0.0f);
        }
    }
    return handles.back().y;
}

} // namespace qorv
