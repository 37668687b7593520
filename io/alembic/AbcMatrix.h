#pragma once

// The 4×4 double matrices of Alembic transforms: sixteen values, row after row, for
// row vectors (translation in elements 12 to 14).

#include <cstring>

namespace qorv::abc {

inline void matrixIdentity(double m[16]) {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// out = a × b; out may be a or b.
inline void matrixMultiply(const double a[16], const double b[16], double out[16]) {
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    std::memcpy(out, r, sizeof(r));
}

}  // namespace qorv::abc
