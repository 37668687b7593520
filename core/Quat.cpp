#include "core/Quat.h"

#include <cmath>

namespace qorv {

void Quat::normalize()
{
    const float len = std::sqrt(w * w + x * x + y * y + z * z);
    if (len > 0.001f) {
        w /= len;
        x /= len;
        y /= len;
        z /= len;
    } else {
        *this = Quat();
    }
}

matrix Quat::asMatrix()
{
    normalize();
    matrix r;
    r.m[0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[1] = 2.0f * (x * y + w * z);
    r.m[2] = 2.0f * (x * z - w * y);
    r.m[4] = 2.0f * (x * y - w * z);
    r.m[5] = 1.0f - 2.0f * (x * x + z * z);
    r.m[6] = 2.0f * (y * z + w * x);
    r.m[8] = 2.0f * (x * z + w * y);
    r.m[9] = 2.0f * (y * z - w * x);
    r.m[10] = 1.0f - 2.0f * (x * x + y * y);
    return r;
}

Quat Quat::fromMatrix(matrix m)
{
    // R(i, j): row i of column j.
    auto R = [&m](int i, int j) { return m.m[j * 4 + i]; };
    const double trace = static_cast<double>(R(0, 0)) + R(1, 1) + R(2, 2);
    Quat q;
    if (trace > 1e-5) {
        const float s = 0.5f / std::sqrt(static_cast<float>(trace) + 1.0f);
        q.w = 0.25f / s;
        q.x = (R(2, 1) - R(1, 2)) * s;
        q.y = (R(0, 2) - R(2, 0)) * s;
        q.z = (R(1, 0) - R(0, 1)) * s;
    } else if (R(0, 0) > R(1, 1) && R(0, 0) > R(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + R(0, 0) - R(1, 1) - R(2, 2));
        q.w = (R(2, 1) - R(1, 2)) / s;
        q.x = 0.25f * s;
        q.y = (R(0, 1) + R(1, 0)) / s;
        q.z = (R(0, 2) + R(2, 0)) / s;
    } else if (R(1, 1) > R(2, 2)) {
        const float s = 2.0f * std::sqrt(1.0f + R(1, 1) - R(0, 0) - R(2, 2));
        q.w = (R(0, 2) - R(2, 0)) / s;
        q.x = (R(0, 1) + R(1, 0)) / s;
        q.y = 0.25f * s;
        q.z = (R(1, 2) + R(2, 1)) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + R(2, 2) - R(0, 0) - R(1, 1));
        q.w = (R(1, 0) - R(0, 1)) / s;
        q.x = (R(0, 2) + R(2, 0)) / s;
        q.y = (R(1, 2) + R(2, 1)) / s;
        q.z = 0.25f * s;
    }
    return q;
}

Quat Quat::pearlQuat(const Quat& a, const Quat& b, float t)
{
    const double tt = t < 0.0f ? 0.0 : (t > 1.0f ? 1.0 : static_cast<double>(t));
    double bw = b.w, bx = b.x, by = b.y, bz = b.z;
    double cosine = static_cast<double>(a.w) * bw + static_cast<double>(a.x) * bx + static_cast<double>(a.y) * by +
                    static_cast<double>(a.z) * bz;
    if (cosine < 0.0) {
        // The shorter of the two arcs.
        cosine = -cosine;
        bw = -bw;
        bx = -bx;
        by = -by;
        bz = -bz;
    }
    double w0, w1;
    if (1.0 - cosine < 0.001) {
        w0 = 1.0 - tt;
        w1 = tt;
    } else {
        const double theta = std::acos(cosine);
        const double sinTheta = std::sin(theta);
        w0 = std::sin((1.0 - tt) * theta) / sinTheta;
        w1 = std::sin(tt * theta) / sinTheta;
    }
    Quat q(static_cast<float>(a.w * w0 + bw * w1), static_cast<float>(a.x * w0 + bx * w1),
           static_cast<float>(a.y * w0 + by * w1), static_cast<float>(a.z * w0 + bz * w1));
    q.normalize();
    return q;
}

} // namespace qorv
