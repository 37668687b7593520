#pragma once

// The placement of an effect's texture projection: a translation, rotation angles about
// X, Y and Z in degrees (applied Y, then X, then Z) and a scale. The projector gizmo
// writes it through setTransform; the effect reads the three triples. Until the effects
// library lands this is all of it.

#include "core/Matrix.h"

#include <cmath>

namespace qorv {

class Projector {
public:
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};

    // Stores the matrix's translation, the angles of its orthonormalised rotation (each
    // in [0, 360)) and the lengths of its three axes as the scale. A matrix with an
    // element that is not finite changes nothing.
    void setTransform(const matrix& m)
    {
        for (float v : m.m)
            if (!std::isfinite(v))
                return;
        for (int a = 0; a < 3; ++a) {
            translation[a] = m.m[12 + a];
            scale[a] = std::sqrt(m.m[4 * a] * m.m[4 * a] + m.m[4 * a + 1] * m.m[4 * a + 1] +
                                 m.m[4 * a + 2] * m.m[4 * a + 2]);
        }
        matrix frame = m;
        frame.orthoNormalize();
        float angles[3] = {0.0f, 0.0f, 0.0f};
        frame.getEulerAnglesYXZ(angles[0], angles[1], angles[2]);
        for (int a = 0; a < 3; ++a) {
            const float degrees = angles[a] * 57.295776f;
            rotation[a] = degrees < 0.0f ? degrees + 360.0f : degrees + 0.0f;
        }
    }
};

}  // namespace qorv
