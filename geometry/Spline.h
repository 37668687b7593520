#pragma once
// A one-dimensional curve y = f(x) through handles ordered by x, interpolated
// by a natural cubic spline. Editors change the handles, then call
// computeDerivatives; evaluation reads the stored second derivatives.

#include <vector>

namespace qorv {

class Spline {
public:
    struct Handle {
        float x = 0;
        float y = 0;
        float secondDerivative = 0;
        bool operator==(const Handle& o) const
        {
            return x == o.x && y == o.y && secondDerivative == o.secondDerivative;
        }
    };

    // Recomputes every handle's second derivative (zero at both ends).
    // Handles sharing one x never divide by zero: slopes use a 0.001 floor,
    // and a zero pivot leaves that handle's second derivative at 0.
    void computeDerivatives();
    // The value at t: the end values outside the handles, 0 without handles.
    float eval(float t) const;
    // The cubic between neighbouring handles at the fraction t.
    static float eval(const Handle& a, const Handle& b, float t);

    bool operator==(const Spline& o) const { return handles == o.handles; }

    std::vector<Handle> handles;
};

} // namespace qorv
