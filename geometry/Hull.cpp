/*
 * Cuts a triangle along a path of directed segments and returns the enclosed parts as convex
 * hulls. findHulls clips the segments to the triangle, then follows each line to its exit and the
 * border to the next entry until the outline closes. The outline is cleaned and, if it is not
 * convex, splitIntoConvexHulls cuts it into ears and merges them again where it can. Points are
 * matched by exact equality, so related points have to be computed by the same arithmetic. Besides
 * its usual 1, w of a hull point can carry a border mark of -1.
 */
#include "geometry/Hull.h"
#include "geometry/Vec4Math.h"

#include "geometry/GeomUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

using namespace geom;

bool same(const vec4& a, const vec4& b) { return Vec4Equal()(a, b); }
// During the walk in findHulls, -1 marks a point on the triangle's border; after applyBorderPoints
// it says that the edge from this point to the next lies on the border.
bool isBorder(const vec4& p) { return p.w == -1.0f; }
vec4 withW(vec4 p, float w)
{
    p.w = w;
    return p;
}

} // namespace

// Works on the raw bits of all four components, so w takes part, and 0.0 and -0.0 hash apart
// although they compare equal as floats. A lookup therefore needs the same w as the stored key;
// applyBorderPoints resets w to 1 for that.
size_t Vec4Hash::operator()(const vec4& v) const
{
    uint32_t bits[4];
    std::memcpy(bits, &v, sizeof bits);
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t b : bits) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return (size_t)h;
}

// ---- Hull ----

void Hull::reverse()
{
    std::reverse(points.begin(), points.end());
    ccw = !ccw;
}

// Walks round the corners, beginning with the one at the last point, and fails on a turn against
// the normal, so the outline must run counterclockwise seen from the normal's tip. Straight
// corners pass. Three points pass without a look at their winding.
bool Hull::isConvex(const vec4& normal) const
{
    const size_t k = points.size();
    if (k < 3)
        return false;
    if (k == 3)
        return true;
    vec4 previous = normalize3(points[k - 1] - points[k - 2]);
    for (size_t i = 0; i < k; ++i) {
        const vec4 e = normalize3(points[i] - points[i == 0 ? k - 1 : i - 1]);
        if (dot3(cross3(previous, e), normal) < 0.0f)
            return false;
        previous = e;
    }
    return true;
}

// Removes repeated points, spikes and points almost on the line between their neighbours, in
// passes until one finds no more spikes or straight points. An outline already down to three
// points is left as it is. Half the tolerance is the limit: with 0.1, a point 0.02 off the line
// goes and one 0.06 off stays. Border points are kept, except as exact duplicates.
void Hull::cullDuplicatePoints(float tolerance)
{
    if (points.size() < 2)
        return;
    if (same(points.back(), points.front()))
        points.pop_back();
    const float h = tolerance * 0.5f;
    bool again = true;
    while (again && points.size() >= 4) {
        again = false;
        size_t i = 0;
        while (i < points.size() && points.size() >= 3) {
            const size_t n = points.size();
            const vec4 a = points[i], b = points[(i + 1) % n], c = points[(i + 2) % n];
            if (same(a, b)) {
                points.erase(points.begin() + (long)i);
                continue;
            }
            if (isBorder(c)) {
                ++i;
                continue;
            }
            const float d = length3(c - a);
            // a and c nearly coincide, so b is the tip of a spike and goes together with a. After
            // the first erase b has moved to slot i, or to 0 when a was last.
            if (h > d && !isBorder(a) && !isBorder(b)) {
                points.erase(points.begin() + (long)i);
                points.erase(points.begin() + (long)(i < points.size() ? i : 0));
                again = true;
                ++i;
                continue;
            }
            float offLine;
            if (d > 0.0f) {
                const vec4 direction = (c - a) / d;
                const vec4 v = b - a;
                offLine = length3(v - direction * dot3(v, direction));
            } else {
                offLine = length3(b - a);
            }
            if (offLine < h && !isBorder(b)) {
                points.erase(points.begin() + (long)((i + 1) % n));
                again = true;
                if (points.size() < 3)
                    return;
            }
            ++i;
        }
    }
}

// Treats the points as an open path: the segment from last back to first is tested only if the
// first point is repeated at the end. Pairs sharing an end point are skipped, as they would be
// reported as touching.
bool Hull::checkSelfIntersect2D() const
{
    const size_t k = points.size();
    if (k < 4)
        return false;
    for (size_t i = 0; i + 4 <= k; ++i) {
        for (size_t j = i + 2; j + 2 <= k; ++j) {
            const vec4 &a = points[i], &b = points[i + 1], &c = points[j], &d = points[j + 1];
            if (same(a, c) || same(a, d) || same(b, c) || same(b, d))
                continue;
            vec4 crossing;
            if (GeomUtil::segmentIntersect2D(a, b, c, d, crossing))
                return true;
        }
    }
    return false;
}

// ---- segments and triangles ----

bool planarSegmentsIntersect(const vec4& a, const vec4& b, const vec4& c, const vec4& d, const vec4& n, float& t)
{
    // Signed sides of each segment's ends against the other's line, seen along n. A product of 0
    // passes, so touching ends are hits, and the negated test also rejects NaN.
    const float sa = dot3(cross3(d - c, a - c), n), sb = dot3(cross3(d - c, b - c), n);
    const float tc = dot3(cross3(b - a, c - a), n), td = dot3(cross3(b - a, d - a), n);
    if (!(sa * sb <= 0.0f && tc * td <= 0.0f))
        return false;
    // ha and hb are the signed distances of a and b from line c-d. For a = (0, 0), b = (4, 0) and
    // c-d on x = 1 they are 1 and 3 in size with opposite signs, so t = 1 / 4. On overlapping
    // segments both are 0, and the floor of 1e-8 then yields t = 0.
    const vec4 m = normalize3(cross3(d - c, n));
    const float ha = dot3(m, a - c), hb = dot3(m, b - c);
    t = std::fabs(ha) / std::max(1e-8f, std::fabs(ha - hb));
    return true;
}

// Drops both ends onto the triangle's plane along n, which must have unit length, and shortens the
// line to the part within the triangle. edges names the crossed edges and params the place on
// each, from 0 at corner e to 1 at the next corner. When the inside flags and the crossing count
// contradict each other, or hardly any length is left, valid is false.
LineTriIntersect clipLineToTri(const vec4& a, const vec4& b, const vec4& t0, const vec4& t1, const vec4& t2,
                               const vec4& n)
{
    LineTriIntersect r;
    const vec4 pa = a + n * dot3(t0 - a, n), pb = b + n * dot3(t0 - b, n);
    r.startInside = GeomUtil::pointInsideTri(pa, t0, t1, t2, n);
    r.endInside = GeomUtil::pointInsideTri(pb, t0, t1, t2, n);
    r.start = pa;
    r.end = pb;
    const vec4 corners[3] = {t0, t1, t2};
    float p[3] = {-1.0f, -1.0f, -1.0f};
    int H = 0;
    for (int e = 0; e < 3; ++e) {
        float t = -1.0f;
        if (planarSegmentsIntersect(pa, pb, corners[e], corners[(e + 1) % 3], n, t)) {
            p[e] = t;
            ++H;
        } else {
            p[e] = -1.0f;
        }
    }
    r.count = std::min(H, 2);
    float tMin = INFINITY, tMax = -INFINITY;
    for (float t : p) {
        if (t == -1.0f)
            continue;
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    const vec4 along = pb - pa;
    if (H >= 2) {
        r.end = pa + along * tMax;
        r.start = pa + along * tMin;
        for (int e = 0; e < 3; ++e)
            if (p[e] == tMin) {
                r.edges[0] = e;
                break;
            }
        for (int e = 0; e < 3; ++e)
            if (p[e] == tMax && e != r.edges[0]) {
                r.edges[1] = e;
                break;
            }
        if (r.edges[1] < 0)
            for (int e = 0; e < 3; ++e)
                if (p[e] == tMax) {
                    r.edges[1] = e;
                    break;
                }
    } else if (H == 1) {
        r.edges[0] = (p[1] >= 0.0f && p[1] <= 1.0f) ? 1 : (p[2] >= 0.0f && p[2] < 1.0f) ? 2 : 0;
        const vec4 crossing = pa + along * tMax;
        if (r.startInside)
            r.end = crossing;
        else
            r.start = crossing;
    }
    for (int i = 0; i < r.count; ++i) {
        const int e = r.edges[i];
        if (e < 0)
            continue;
        const vec4 P = (i == 0 && !r.startInside) ? r.start : r.end;
        const float edgeLength = length3(corners[(e + 1) % 3] - corners[e]);
        r.params[i] = edgeLength > 0.0f ? length3(P - corners[e]) / edgeLength : 0.0f;
    }
    // With one end inside only one crossing is real; a second comes from a corner or from an end
    // lying on an edge. The exit moves from slot 1 to slot 0, where a single crossing is expected.
    if (H >= 2 && r.startInside != r.endInside) {
        if (r.startInside) {
            r.edges[0] = r.edges[1];
            r.params[0] = r.params[1];
        }
        r.edges[1] = -1;
        r.params[1] = -1.0f;
        r.count = 1;
    }
    const bool oneInside = r.startInside != r.endInside;
    if ((H == 0 && oneInside) || (r.count == 1 && !oneInside) || (r.count == 2 && (r.startInside || r.endInside)))
        r.valid = false;
    else if (dot3(r.end - r.start, r.end - r.start) < 1e-12f)
        r.valid = false;
    return r;
}

// q is taken to be inside, so the first half keeps only an entry and the second only an exit. A
// line entering over edge 2 and leaving over edge 0 passes on edge 2 to the first and, from slot
// 1, edge 0 to the second. Neither output may be this object, since both are cleared before its
// fields are read.
void LineTriIntersect::splitAtPos(const vec4& q, LineTriIntersect& first, LineTriIntersect& second) const
{
    first = LineTriIntersect();
    second = LineTriIntersect();
    first.start = start;
    first.end = q;
    first.startInside = startInside;
    first.endInside = true;
    first.valid = valid;
    if (!startInside && count > 0) {
        first.count = 1;
        first.edges[0] = edges[0];
        first.params[0] = params[0];
    }
    second.start = q;
    second.end = end;
    second.startInside = true;
    second.endInside = endInside;
    second.valid = valid;
    if (!endInside && count > 0) {
        const int slot = !startInside ? 1 : 0;
        second.count = 1;
        second.edges[0] = edges[slot];
        second.params[0] = params[slot];
    }
}

void convertHullTo2D(Hull& hull, const vec4& origin, const vec4& u, const vec4& v)
{
    for (vec4& p : hull.points)
        p = vec4(dot3(u, p - origin), dot3(v, p - origin), 0.0f, 1.0f);
}

// Both ends must be in the set of the same edge, since points on two different edges are joined
// through the inside. A corner stored in two sets matches along either edge.
bool isBorderSeg(const vec4& a, const vec4& b, const BorderPointSet* borders)
{
    for (int k = 0; k < 3; ++k)
        if (borders[k].count(a) && borders[k].count(b))
            return true;
    return false;
}

void applyBorderPoints(Hull& hull, const BorderPointSet* borders)
{
    const size_t k = hull.points.size();
    if (k == 0)
        return;
    for (vec4& p : hull.points)
        p.w = 1.0f;
    // Flags are gathered first and written afterwards: a -1 put into w early would change the hash
    // of a point that the neighbouring edge still has to look up.
    std::vector<float> flags(k);
    for (size_t i = 0; i < k; ++i)
        flags[i] = isBorderSeg(hull.points[i], hull.points[(i + 1) % k], borders) ? -1.0f : 0.0f;
    for (size_t i = 0; i < k; ++i)
        hull.points[i].w = flags[i];
}

// Matches the edge in either direction. The index is that of the end which comes first in the
// hull's own order, so the other end follows at i + 1, wrapping to 0.
int findFirstIndexOfEdge(const Hull& hull, const HullEdge& edge)
{
    const size_t k = hull.points.size();
    if (k < 2)
        return -1;
    for (size_t i = 0; i < k; ++i) {
        const vec4 &p = hull.points[i], &q = hull.points[(i + 1) % k];
        if ((same(p, edge.a) && same(q, edge.b)) || (same(p, edge.b) && same(q, edge.a)))
            return (int)i;
    }
    return -1;
}

// ---- convex split ----

std::vector<Hull> splitIntoConvexHulls(Hull hull, const vec4& t0, const vec4& t1, const vec4& t2,
                                       const BorderPointSet* borders, bool)
{
    const vec4 N = cross3(t1 - t0, t2 - t1);
    const vec4 u = normalize3(t1 - t0), v = normalize3(cross3(N, u));
    auto toPlane = [&](const vec4& p) { return vec4(dot3(u, p - t0), dot3(v, p - t0), 0.0f, 1.0f); };
    auto toSpace = [&](const vec4& p) { return withW(t0 + u * p.x + v * p.y, 1.0f); };
    // Border points take the same trip to 2D and back as the hull's points, so rounding changes
    // both alike and the exact lookups in applyBorderPoints still match.
    BorderPointSet local[3];
    for (int k = 0; k < 3; ++k)
        for (const vec4& p : borders[k])
            local[k].insert(toSpace(toPlane(p)));

    convertHullTo2D(hull, t0, u, v);
    std::vector<Hull> pieces;
    if (hull.points.size() < 3)
        return pieces;
    if (hull.points.size() == 3) {
        pieces.push_back(hull);
    } else {
        // Ear clipping: each round cuts the largest corner triangle that holds no other vertex and
        // removes its tip. Once the rest is convex it is taken whole and put in front.
        std::vector<vec4> P = hull.points;
        const vec4 up(0, 0, 1, 0);
        while (P.size() >= 3) {
            const size_t k = P.size();
            float best = 0.0f;
            long chosen = -1;
            for (size_t j = 0; j < k; ++j) {
                const vec4 &a = P[j], &b = P[(j + 1) % k], &c = P[(j + 2) % k];
                // Twice the signed area of a, b, c: (0, 0), (2, 0), (2, 1) gives 2 * 1 - 0 * 0 =
                // 2. Corners that bend inwards are negative and straight ones 0, so neither can
                // beat best.
                const float z = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
                if (!(z > best))
                    continue;
                bool empty = true;
                for (size_t q = 0; q < k && empty; ++q) {
                    if (q == j || q == (j + 1) % k || q == (j + 2) % k)
                        continue;
                    const vec4& p = P[q];
                    const float s0 = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
                    const float s1 = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
                    const float s2 = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
                    if ((s0 > 0 && s1 > 0 && s2 > 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
                        empty = false;
                }
                if (empty) {
                    best = z;
                    chosen = (long)j;
                }
            }
            // No ear is left, as with a clockwise outline: the remaining points are given up and
            // the ears cut so far stay.
            if (chosen < 0)
                break;
            Hull ear;
            ear.points = {P[chosen], P[(chosen + 1) % k], P[(chosen + 2) % k]};
            pieces.push_back(ear);
            P.erase(P.begin() + (long)((chosen + 1) % k));
            Hull rest;
            rest.points = P;
            if (rest.isConvex(up)) {
                pieces.insert(pieces.begin(), rest);
                break;
            }
        }
    }
    for (Hull& piece : pieces)
        for (vec4& p : piece.points)
            p = toSpace(p);

    // Joins pieces over shared edges as long as the result stays convex. Shared corners are copies
    // of the same 2D point, so exact comparison finds them.
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t a = 0; a < pieces.size(); ++a) {
            for (size_t b = a + 1; b < pieces.size(); ++b) {
                Hull& A = pieces[a];
                const Hull& B = pieces[b];
                const size_t ka = A.points.size(), kb = B.points.size();
                if (ka < 2 || kb < 2)
                    continue;
                bool found = false;
                HullEdge edge;
                for (size_t ia = 0; ia < ka && !found; ++ia) {
                    const vec4& p = A.points[ia];
                    for (size_t ib = 0; ib < kb && !found; ++ib) {
                        if (!same(B.points[ib], p))
                            continue;
                        const vec4 &bNext = B.points[(ib + 1) % kb], &bPrev = B.points[(ib + kb - 1) % kb];
                        const vec4 &aNext = A.points[(ia + 1) % ka], &aPrev = A.points[(ia + ka - 1) % ka];
                        if (same(aNext, bNext) || same(aNext, bPrev)) {
                            edge = {p, aNext};
                            found = true;
                        } else if (same(aPrev, bNext) || same(aPrev, bPrev)) {
                            edge = {p, aPrev};
                            found = true;
                        }
                    }
                }
                if (!found)
                    continue;
                Hull copy = B;
                const int i = findFirstIndexOfEdge(A, edge);
                int j = findFirstIndexOfEdge(copy, edge);
                if (i < 0 || j < 0)
                    continue;
                // Two pieces with the same winding run along their shared edge in opposite
                // directions. The copy is turned so that both go the same way and its other points
                // can be read backwards into A.
                if (!same(copy.points[j], A.points[i])) {
                    copy.reverse();
                    j = findFirstIndexOfEdge(copy, edge);
                    if (j < 0)
                        continue;
                }
                const vec4 stop = A.points[(i + 1) % ka];
                Hull joined = A;
                size_t insertAt = (size_t)i + 1;
                const int kc = (int)copy.points.size();
                // For A = a b c and B = a c d the shared edge is c-a. The reversed copy is d c a;
                // reading back from c gives d, then a stops the walk, and A becomes a b c d.
                for (int s = 1, at = (j - 1 + kc) % kc; s < kc; ++s, at = (at - 1 + kc) % kc) {
                    if (same(copy.points[at], stop))
                        break;
                    joined.points.insert(joined.points.begin() + (long)insertAt++, copy.points[at]);
                }
                if (joined.isConvex(N)) {
                    A.points = std::move(joined.points);
                    pieces.erase(pieces.begin() + (long)b);
                    merged = true; // the piece now at index b waits for the next pass
                }
            }
        }
    }
    for (Hull& piece : pieces)
        applyBorderPoints(piece, local);
    return pieces;
}

// ---- hull finding ----

namespace {

struct SegmentPlus {
    HullInputSegment segment;
    LineTriIntersect clip;
    int32_t prev = -1, next = -1;
};

} // namespace

// Segments must be listed in path order, since the walk moves through the inside by index. forward
// sets the direction round the border, and outlines walked backward are reversed at the end. One
// segment with a single end inside and no edge from 0 to 2 makes the whole result empty.
std::vector<Hull> findHulls(std::vector<HullInputSegment> S, bool forward, float tolerance, const vec4& t0,
                            const vec4& t1, const vec4& t2, bool)
{
    std::vector<Hull> result;
    const int N = (int)S.size();
    if (N == 0)
        return result;
    const vec4 corners[3] = {t0, t1, t2};
    const vec4 n = normalize3(cross3(t1 - t0, t2 - t1));

    std::vector<SegmentPlus> work(N);
    for (int i = 0; i < N; ++i)
        work[i].segment = S[i];
    for (int i = 0; i < N; ++i) {
        for (int s = 1; s < N; ++s) {
            const int j = (i + s) % N;
            if (same(S[j].start, S[i].end)) {
                work[i].next = j;
                break;
            }
        }
        for (int s = 1; s < N; ++s) {
            const int j = ((i - s) % N + N) % N;
            if (same(S[j].end, S[i].start)) {
                work[i].prev = j;
                break;
            }
        }
    }
    for (SegmentPlus& w : work) {
        HullInputSegment& seg = w.segment;
        if ((w.next >= 0 && w.prev >= 0 && N > 1) || seg.edge != -1)
            continue;
        // delta and both tests are taken before either end moves, so a segment open at both ends
        // grows by 100 times its original length on each side. From (0, 0) to (0.1, 0) the end
        // goes to x = 10.1.
        const vec4 delta = seg.end - seg.start;
        auto smallest = [&](const vec4& p) {
            const vec4 k = GeomUtil::posToBarycentric(p, t0, t1, t2);
            return std::min({k.x, k.y, k.z});
        };
        const bool extendEnd = w.next < 0 && smallest(seg.end) < 0.1f;
        const bool extendStart = w.prev < 0 && smallest(seg.start) < 0.1f;
        if (extendEnd)
            seg.end = seg.end + delta * 100.0f;
        if (extendStart)
            seg.start = seg.start - delta * 100.0f;
    }
    for (SegmentPlus& w : work) {
        const HullInputSegment& seg = w.segment;
        LineTriIntersect& c = w.clip;
        c.startInside = seg.startInside;
        c.endInside = seg.endInside;
        c.start = seg.start - n * dot3(seg.start - t0, n);
        c.end = seg.end - n * dot3(seg.end - t0, n);
        if (seg.startInside == seg.endInside)
            continue;
        if (seg.edge < 0 || seg.edge > 2)
            return {};
        const int e = seg.edge;
        const vec4 &ce = corners[e], &ce1 = corners[(e + 1) % 3];
        c.count = 1;
        c.edges[0] = e;
        float t = -1.0f;
        if (!planarSegmentsIntersect(ce, ce1, c.start, c.end, n, t)) {
            // The segment can miss the edge it is said to cross, for instance by rounding. Then an
            // end point's distances to the two corners stand in: 1 from ce and 3 from ce1 gives t
            // = 0.25.
            const vec4 P = w.prev < 0 ? c.end : c.start;
            t = length3(P - ce) / std::max(1e-6f, length3(P - ce) + length3(P - ce1));
        }
        c.params[0] = t;
        const vec4 crossing = ce + (ce1 - ce) * t;
        if (!seg.startInside)
            c.start = crossing;
        else
            c.end = crossing;
    }

    std::vector<LineTriIntersect> lines;
    for (const SegmentPlus& w : work)
        if (w.clip.startInside || w.clip.endInside || w.clip.count > 0)
            lines.push_back(w.clip);
    const int L = (int)lines.size();
    if (L == 0)
        return result;
    // A line holds at most one crossing here, so slot 0 serves for both, and no line both enters
    // and exits.
    auto entersAt = [&](int i) { return !lines[i].startInside && lines[i].count > 0 ? lines[i].edges[0] : -1; };
    auto exitsAt = [&](int i) { return !lines[i].endInside && lines[i].count > 0 ? lines[i].edges[0] : -1; };
    std::vector<int> onEdge[3];
    for (int i = 0; i < L; ++i)
        if (lines[i].count > 0 && lines[i].edges[0] >= 0 && lines[i].edges[0] < 3)
            onEdge[lines[i].edges[0]].push_back(i);
    const float sign = forward ? 1.0f : -1.0f;
    for (auto& list : onEdge)
        std::stable_sort(list.begin(), list.end(),
                         [&](int a, int b) { return lines[a].params[0] * sign < lines[b].params[0] * sign; });
    // The first line after `from` (or from the start) on edge e that enters at
    // depth 0; nested exit/entry pairs in between are skipped.
    auto nextOnEdge = [&](int e, int from) {
        const std::vector<int>& list = onEdge[e];
        size_t k = 0;
        if (from >= 0) {
            while (k < list.size() && list[k] != from)
                ++k;
            ++k;
        }
        // After exit A, the order exit B, enter C, enter D gives D: B raises depth to 1 and C
        // brings it back to 0.
        int depth = 0;
        for (; k < list.size(); ++k) {
            const int line = list[k];
            if (exitsAt(line) == e) {
                ++depth;
            } else if (entersAt(line) == e) {
                if (depth == 0)
                    return line;
                --depth;
            }
        }
        return -1;
    };

    std::vector<bool> visited(L, false);
    // Lines that enter over the border come first; what is still unvisited after them is started
    // from the lowest index.
    auto firstStart = [&]() {
        for (int i = 0; i < L; ++i)
            if (!visited[i] && entersAt(i) >= 0)
                return i;
        for (int i = 0; i < L; ++i)
            if (!visited[i])
                return i;
        return -1;
    };
    int f = -1;
    for (int i = 0; i < L && f < 0; ++i)
        if (entersAt(i) >= 0)
            f = i;
    if (f < 0)
        f = 0;
    int i = f;
    Hull hull;
    BorderPointSet borders[3];
    bool allCorners = false;
    float lastCornerPiece = 0.0f;
    vec4 lastLineEnd;
    // Bounds the walk, so that inconsistent crossings cannot keep it going for ever.
    const size_t pointLimit = 4ull * (size_t)N;

    auto close = [&]() {
        bool drop = false;
        // A walk round all three corners whose last exit all but meets the first point encloses
        // practically the whole triangle. With a last side of 10 it is dropped when that gap is
        // below 0.0001. Just two lines running in opposite directions are dropped likewise.
        if (allCorners && !hull.points.empty()) {
            if (lastCornerPiece > 100000.0f * length3(hull.points.front() - lastLineEnd))
                drop = true;
            if (L == 2) {
                const vec4 d0 = normalize3(lines[0].end - lines[0].start), d1 = normalize3(lines[1].end - lines[1].start);
                if (dot3(d0, d1) < -0.9999f)
                    drop = true;
            }
        }
        if (!drop && !hull.points.empty()) {
            hull.points.push_back(hull.points.front());
            if (!forward)
                std::reverse(hull.points.begin(), hull.points.end());
            hull.ccw = true;
            hull.cullDuplicatePoints(tolerance);
            if (hull.isConvex(n)) {
                applyBorderPoints(hull, borders);
                result.push_back(hull);
            } else {
                for (Hull& piece : splitIntoConvexHulls(hull, t0, t1, t2, borders))
                    result.push_back(std::move(piece));
            }
        }
        for (BorderPointSet& b : borders)
            b.clear();
        hull = Hull();
        allCorners = false;
    };

    for (;;) {
        if (hull.points.size() > pointLimit)
            return result; // the open hull is discarded
        visited[i] = true;
        const LineTriIntersect& line = lines[i];
        const int enter = entersAt(i), exit = exitsAt(i);
        if (enter >= 0) {
            borders[enter].insert(line.start);
            hull.points.push_back(withW(line.start, -1.0f));
        }
        hull.points.push_back(line.end);
        lastLineEnd = line.end;
        int next = -1;
        if (exit >= 0) {
            borders[exit].insert(line.end);
            hull.points.back().w = -1.0f;
            next = nextOnEdge(exit, i);
            if (next < 0) {
                vec4 previousCorner = line.end;
                for (int s = 0; s < 3 && next < 0; ++s) {
                    // Edge e runs from corner e to the next one, so from edge 0 the corners are 1,
                    // 2, 0 going forward and 0, 2, 1 going backward. The third step leads back to
                    // the exit edge, now searched from its beginning.
                    const int c = forward ? (exit + s + 1) % 3 : ((exit - s) % 3 + 3) % 3;
                    hull.points.push_back(withW(corners[c], -1.0f));
                    // Corner c starts edge c and ends edge c + 2, so both sets need it for
                    // isBorderSeg to see either side as border.
                    borders[c].insert(corners[c]);
                    borders[(c + 2) % 3].insert(corners[c]);
                    if (s > 0)
                        lastCornerPiece = length3(corners[c] - previousCorner);
                    previousCorner = corners[c];
                    next = nextOnEdge(forward ? c : (c + 2) % 3, -1);
                    if (next >= 0 && s == 2)
                        allCorners = true;
                }
                if (next < 0)
                    return result; // no entry anywhere on the border: the open hull is discarded
            }
        } else if (enter >= 0) {
            next = (i + 1) % L;
        } else {
            for (int s = 1; s <= L; ++s) {
                const int j = (i + s) % L;
                if (!visited[j]) {
                    next = j;
                    break;
                }
            }
            if (next < 0) {
                // Every line visited: an interior loop walked up to its last line closes.
                if (i == L - 1 || f == L - 1)
                    close();
                return result;
            }
        }
        // The outline is complete once the walk would step onto its first line; the next outline
        // then begins at an unvisited line.
        if (next == i || next == f) {
            close();
            f = firstStart();
            if (f < 0)
                return result;
            i = f;
            continue;
        }
        i = next;
    }
}

} // namespace qorv
