// Bezier construction, moulding and corner rounding.

#include "core/Matrix.h"
#include "geometry/GeomUtil.h"
#include "geometry/Vec4Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv::GeomUtil {

namespace {

using namespace geom;

// Blends every component the vec4 operators cover; t = 0 gives a. The parameter is not clamped.
vec4 lerp(const vec4& a, const vec4& b, float t) { return a + (b - a) * t; }
// Exact comparison, w included: ends that differ only by rounding count as different, so two
// segments must share the very same joint values.
bool bezierEditSame4(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The shared part of bezierFrom3Points and moldBezier: the handles that put
// the curve point at parameter t on `through`, given the struts there.
void handlesFor(const vec4& a, const vec4& c, const vec4& through, float t, const vec4& e1, const vec4& e2, vec4& p1,
                vec4& p2)
{
    // C lies on the chord a-c, and A, which equals lerp(p1, p2, t), lies on the line from C
    // through `through`. For t = 0.5, U is 0.25, C is the chord's middle and the factor is 1/3 + 1
    // = 4/3. t must lie strictly between 0 and 1, because U - 1, t and 1 - t are divisors.
    const float s3 = t * t * t, r3 = (1 - t) * (1 - t) * (1 - t);
    const float U = r3 + s3;
    const float s = s3 / U;
    const vec4 C = a * (1 - s) + c * s;
    const vec4 A = C + (through - C) * (std::fabs(U / (U - 1)) + 1);
    // Undoes de Casteljau: e1 = lerp(lerp(a, p1, t), A, t) is solved for p1, and e2 likewise for
    // p2. The curve meets `through` at t when (1 - t) * e1 + t * e2 equals it.
    p1 = ((e1 - A * t) / (1 - t) - a * (1 - t)) / t;
    p2 = ((e2 - A * (1 - t)) / t - c * t) / (1 - t);
}

// Gives the same curve run backwards, so parameter t becomes 1 - t. The arrays must not overlap,
// or in[0] would be lost before out[3] reads it.
void reversed(const vec4* in, vec4* out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[3 - i];
}

} // namespace

// Takes b's parameter from the two distances and lays struts along the tangent at b of the circle
// through the points. For (-1, 0), (0, 1), (1, 0) this gives t = 0.5, tangent (1, 0) and handles
// near (-1/3, 4/3) and (1/3, 4/3).
bool bezierFrom3Points(const vec4& a, const vec4& b, const vec4& c, vec4* out)
{
    vec4 centre;
    const float r = circleFrom3Points(a, b, c, centre);
    if (length3(a - c) < 1e-7f)
        return false;
    const float ab = length3(b - a), bc = length3(c - b);
    const float t = ab / (ab + bc);
    // The negated range also rejects NaN, and its margin keeps handlesFor's divisions by t and 1 -
    // t away from zero.
    if (!(t >= 0.001f && t <= 0.999f))
        return false;
    const float L = length3(c - a) * 0.33333f;
    // Points in line have no circle and leave centre untouched, so the chord gives the tangent.
    // The order of the cross products makes T point the way the curve runs.
    const vec4 T = r > 0.0f ? normalize3(cross3(centre - b, normalize3(cross3(b - a, c - b)))) : normalize3(c - a);
    // Offsets in the ratio t to 1 - t make (1 - t) * e1 + t * e2 equal b, as handlesFor needs.
    const vec4 e1 = b - T * (t * L), e2 = b + T * ((1 - t) * L);
    vec4 p1, p2;
    handlesFor(a, c, b, t, e1, e2, p1, p2);
    out[0] = a;
    out[1] = p1;
    out[2] = p2;
    out[3] = c;
    return true;
}

bool moldBezier(vec4* p, float t, const vec4& target)
{
    vec4 r0 = lerp(lerp(p[0], p[1], t), lerp(p[1], p[2], t), t);
    vec4 r1 = lerp(lerp(p[1], p[2], t), lerp(p[2], p[3], t), t);
    const vec4 B = lerp(r0, r1, t);
    const vec4 drag = target - B;
    r0 = r0 + drag;
    r1 = r1 + drag;
    vec4 ideal[4];
    if (bezierFrom3Points(p[0], target, p[3], ideal)) {
        const float polygon = length3(p[1] - p[0]) + length3(p[2] - p[1]) + length3(p[3] - p[2]);
        // A drag of a quarter of the polygon's length or more takes the fresh curve alone: polygon
        // 3 and drag 1 give 1 / 0.75, clamped to 1. Smaller drags keep more of the present shape.
        const float w = polygon > 0.0f ? std::clamp(length3(target - B) / (0.25f * polygon), 0.0f, 1.0f) : 0.0f;
        const float d0 = length3(target - p[0]), d3 = length3(target - p[3]);
        // The same ratio bezierFrom3Points uses, so `ideal` reaches the target at ti and i0, i1
        // are its struts there.
        const float ti = d0 + d3 > 0.0f ? d0 / (d0 + d3) : t;
        t = t + (ti - t) * w;
        const vec4 i0 = lerp(lerp(ideal[0], ideal[1], ti), lerp(ideal[1], ideal[2], ti), ti);
        const vec4 i1 = lerp(lerp(ideal[1], ideal[2], ti), lerp(ideal[2], ideal[3], ti), ti);
        r0 = lerp(r0, i0, w);
        r1 = lerp(r1, i1, w);
    }
    // Parameters at the very ends have no handles to move.
    if (!(t > 0.0f && t < 1.0f))
        return true;
    vec4 p1, p2;
    handlesFor(p[0], p[3], target, t, r0, r1, p1, p2);
    p[1] = p1;
    p[2] = p2;
    return true;
}

bool fitBezierToPoints(vec4* out, const vec4* points)
{
    float u[4] = {0, 0, 0, 0};
    for (int i = 1; i < 4; ++i)
        u[i] = u[i - 1] + length3(points[i] - points[i - 1]);
    // The floor keeps four coinciding points from dividing by zero; their parameters become 0 and
    // the system below is singular.
    const float total = std::max(u[3], 1e-8f);
    for (float& v : u)
        v /= total;
    // Least squares in the power basis (T^T T)^-1 T^T D, then to control points.
    double tt[4][4] = {}, td[4][3] = {};
    for (int j = 0; j < 4; ++j) {
        const double row[4] = {1, u[j], (double)u[j] * u[j], (double)u[j] * u[j] * u[j]};
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b)
                tt[a][b] += row[a] * row[b];
            for (int k = 0; k < 3; ++k)
                td[a][k] += row[a] * points[j][k];
        }
    }
    // Gauss-Jordan on the 4x4 normal equations (a singular system keeps the chord).
    double m[4][7];
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b)
            m[a][b] = tt[a][b];
        for (int k = 0; k < 3; ++k)
            m[a][4 + k] = td[a][k];
    }
    bool singular = false;
    for (int col = 0; col < 4 && !singular; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        // Two points with equal parameters, such as coinciding neighbours, leave fewer independent
        // equations than unknowns.
        if (std::fabs(m[pivot][col]) < 1e-12) {
            singular = true;
            break;
        }
        for (int k = 0; k < 7; ++k)
            std::swap(m[col][k], m[pivot][k]);
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = m[r][col] / m[col][col];
            for (int k = 0; k < 7; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    if (singular) {
        for (int i = 0; i < 4; ++i)
            out[i] = vec4(lerp(points[0], points[3], (float)i / 3.0f).x, lerp(points[0], points[3], (float)i / 3.0f).y,
                          lerp(points[0], points[3], (float)i / 3.0f).z, 1.0f);
        return true;
    }
    // The elimination leaves the left half diagonal but not scaled to 1, hence the division.
    double power[4][3];
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 3; ++k)
            power[a][k] = m[a][4 + k] / m[a][a];
    // Power coefficients c0 + c1 u + c2 u^2 + c3 u^3 to Bernstein control points.
    for (int k = 0; k < 3; ++k) {
        // A straight run x = 3u has c1 = 3 and the rest 0, which gives the control values 0, 1, 2,
        // 3.
        const double c0 = power[0][k], c1 = power[1][k], c2 = power[2][k], c3 = power[3][k];
        out[0][k] = (float)c0;
        out[1][k] = (float)(c0 + c1 / 3.0);
        out[2][k] = (float)(c0 + 2.0 * c1 / 3.0 + c2 / 3.0);
        out[3][k] = (float)(c0 + c1 + c2 + c3);
    }
    for (int i = 0; i < 4; ++i)
        out[i].w = 1.0f;
    return true;
}

// Slides a centre along B at offset r and looks for the place where its distance to A is also r.
// On false, centre, uA and uB may already hold a rejected candidate.
bool fitCircleToSplines(const vec4* A, const vec4* B, float r, vec4& centre, float& uA, float& uB)
{
    if (!bezierEditSame4(A[3], B[0]) || !(r > 0.0f))
        return false;
    const vec4 n = normalize3(cross3(A[3] - A[0], B[3] - B[0]));
    if (length3(n) < 0.01f)
        return false;
    // Reversed, A starts at the joint, so the distance search meets the part near the corner
    // first; uA is then 1 - tr.
    vec4 reverseA[4];
    reversed(A, reverseA);
    float best = 1.1f * r, stop = 0.9f * r;
    bool found = false;
    float bestT = 0.0f;
    // n x tangent points to the inner side of the corner: with A along +x and B along +y it is -x,
    // so the centre near (1, t) is (1 - r, t).
    auto candidate = [&](float t) { return bezier(t, B) + normalize3(cross3(n, bezierDerivative(t, B))) * r; };
    for (float t = 0.01f; t <= 0.99f; t += 0.01f) {
        const vec4 c = candidate(t);
        if (length3(c - B[0]) < r)
            continue;
        float tr;
        const float dist = pointBezierDistance(c, reverseA, tr, stop);
        if (dot3(c - A[0], c - A[0]) < r * r)
            continue;
        // Either the nearest point has run off A's far end, or the centre is farther from A than
        // the best error allows; the walk away from the joint stops there.
        if (tr >= 1.0f || dist > r + std::fabs(r - best))
            break;
        if (std::fabs(best - r) > std::fabs(dist - r)) {
            centre = c;
            uA = 1.0f - tr;
            uB = t;
            // A distance below this has a larger error than the best one, so the next search may
            // stop early without hiding a better candidate.
            stop = r - std::fabs(dist - r);
            best = dist;
            bestT = t;
            found = true;
        }
    }
    if (found) {
        // The steps 0.005, 0.0025 and so on add up to less than 0.01, so t stays inside 0..1 from
        // a coarse result in 0.01..0.99.
        float h = 0.005f;
        for (int pass = 0; pass < 10; ++pass, h /= 2.0f) {
            const float around = bestT;
            for (float t : {around - h, around, around + h}) {
                if (std::fabs(t - bestT) < 1e-8f)
                    continue;
                const vec4 c = candidate(t);
                if (dot3(c - A[0], c - A[0]) < r * r)
                    continue;
                float tr;
                const float dist = pointBezierDistance(c, reverseA, tr, stop);
                if (std::fabs(best - r) > std::fabs(dist - r) && tr < 1.0f) {
                    centre = c;
                    uA = 1.0f - tr;
                    uB = t;
                    stop = r - std::fabs(dist - r);
                    best = dist;
                    bestT = t;
                }
            }
        }
    }
    if (!found)
        return false;
    float t;
    // The centre is r away from one point of B, but a bent B may come closer elsewhere, so the
    // whole of B is measured too.
    return pointBezierDistance(centre, B, t) >= 0.99f * r && std::fabs(best - r) / r < 0.01f;
}

// A and B change only on success; arc may be overwritten on failure.
bool generateRoundedCorner(vec4* A, vec4* B, vec4* arc, float r, vec4& centre, float& uA, float& uB)
{
    if (!fitCircleToSplines(A, B, r, centre, uA, uB))
        return false;
    vec4 sa[8], sb[8];
    subdivideBezier(uA, A, sa);
    subdivideBezier(uB, B, sb);
    // The arc runs from the contact on A to the contact on B; sa[5] and sb[2] give the tangent
    // directions there, both towards the corner.
    arc[0] = sa[4];
    arc[1] = sa[5];
    arc[2] = sb[2];
    arc[3] = sb[3];
    const vec4 e1 = normalize3(arc[1] - arc[0]), e2 = normalize3(arc[2] - arc[3]);
    const float cosine = std::clamp(-dot3(e1, e2), -1.0f, 1.0f);
    // Handle length for a circular arc, 4/3 * tan(angle / 4) * r. A right angle with r = 0.25
    // gives about 0.138.
    const float k = std::tan(std::acos(cosine) / 4.0f) * 1.3333334f * r;
    arc[1] = arc[0] + e1 * k;
    arc[2] = arc[3] + e2 * k;
    vec4 ignored;
    const float rc = circleFrom3Points(arc[0], bezier(0.5f, arc), arc[3], ignored);
    if (std::fabs(rc - r) / r <= 0.01f || uA == 1.0f || uB == 1.0f) {
        std::memcpy(A, sa, 4 * sizeof(vec4));
        std::memcpy(B, sb + 4, 4 * sizeof(vec4));
        return true;
    }
    return false;
}

bool generateRoundedCorner(vec4* A, vec4* B, vec4* arc, float r)
{
    vec4 centre;
    float uA, uB;
    if (generateRoundedCorner(A, B, arc, r, centre, uA, uB))
        return true;
    // The fit offsets its centre from the second segment and measures to the first, so swapping
    // the roles can succeed where the first try failed.
    vec4 ra[4], rb[4], rarc[4];
    reversed(B, ra);
    reversed(A, rb);
    if (!generateRoundedCorner(ra, rb, rarc, r, centre, uA, uB))
        return false;
    reversed(rb, A);
    reversed(ra, B);
    reversed(rarc, arc);
    return true;
}

float getMaxRoundingRadius(const vec4* A, const vec4* B)
{
    vec4 centre;
    const float r0 = circleFrom3Points(A[0], A[3], B[3], centre);
    if (!(r0 > 0.0f))
        return 0.0f;
    // Bisection below r0: probes start at r0 / 2 and move by r0 / 4, r0 / 8 and so on. After a
    // success the later probes stay above it, so `best` only grows.
    float r = r0 / 2, step = r0 / 2, best = 0.0f;
    for (int i = 0; i < 16; ++i) {
        step /= 2;
        float uA, uB;
        vec4 c;
        if (fitCircleToSplines(A, B, r, c, uA, uB)) {
            best = r;
            r += step;
        } else {
            r -= step;
        }
    }
    return best;
}

} // namespace qorv::GeomUtil
