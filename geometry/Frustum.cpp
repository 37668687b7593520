/*
 * Turns a view-projection matrix into six planes by adding and subtracting its columns, scales
 * them to unit normals, and recovers corners by solving three planes at a time. The methods share
 * the planes array, so construct must fill it before corners are requested. Corners follow the
 * current planes, including changes made after construct.
 */
#include "geometry/Frustum.h"

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cmath>
#include <limits>

namespace qorv {

void Frustum::construct(const float* m)
{
    auto column = [m](int j, float* out) {
        out[0] = m[j];
        out[1] = m[4 + j];
        out[2] = m[8 + j];
        out[3] = m[12 + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    // A point is inside when -w <= x <= w, so w + x >= 0 gives the left plane and w - x >= 0 the
    // right. Depth starts at 0 instead of -w, so the near plane is column 2 alone.
    for (int k = 0; k < 4; ++k) {
        planes[Left][k] = c3[k] + c0[k];
        planes[Right][k] = c3[k] - c0[k];
        planes[Bottom][k] = c3[k] + c1[k];
        planes[Top][k] = c3[k] - c1[k];
        planes[Near][k] = c2[k];
        planes[Far][k] = c3[k] - c2[k];
    }
    for (float* p : planes) {
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A zero normal, as from an all-zero matrix, stays unscaled to avoid dividing by zero.
        if (length > 0.0f)
            for (int k = 0; k < 4; ++k)
                p[k] /= length;
    }
}

bool Frustum::getCornerPoints(float* corners) const
{
    const int triples[8][3] = {{Near, Bottom, Left}, {Near, Bottom, Right}, {Near, Top, Right}, {Near, Top, Left},
                               {Far, Bottom, Left},  {Far, Bottom, Right},  {Far, Top, Right},  {Far, Top, Left}};
    for (int c = 0; c < 8; ++c) {
        const float* i = planes[triples[c][0]];
        const float* j = planes[triples[c][1]];
        const float* k = planes[triples[c][2]];
        // Rows (a), (b), (c), (d) of the three planes: the inverse's last row
        // holds the point where all three vanish.
        matrix system(i[0], j[0], k[0], 0, i[1], j[1], k[1], 0, i[2], j[2], k[2], 0, i[3], j[3], k[3], 1);
        if (!system.invert())
            return false;
        corners[4 * c] = system.m[12];
        corners[4 * c + 1] = system.m[13];
        corners[4 * c + 2] = system.m[14];
        corners[4 * c + 3] = 1.0f;
    }
    return true;
}

void Frustum::expandForShadowCasting(const vec4& direction)
{
    for (float* p : planes)
        if (p[0] * direction.x + p[1] * direction.y + p[2] * direction.z > 0.0f)
            p[3] = -std::numeric_limits<float>::infinity();
}

} // namespace qorv
