#include "viewport/Tessellate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qorv::Tessellate {

namespace {

float tessellateLength3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float tessellateCross2(const vec4& a, const vec4& b) { return a.x * b.y - a.y * b.x; }

double area(int a, int b, int c, const double* x, const double* y)
{
    return triangle_area(x[a], y[a], x[b], y[b], x[c], y[c]);
}

}  // namespace

Path tessellateScribble(Path path)
{
    if (path.empty())
        return {};
    removeColinear(path);
    if (path.size() == 3)
        return path;
    clipStartCross(path);
    std::vector<Path> loops;
    splitPath(std::move(path), loops);
    Path out;
    for (Path& loop : loops) {
        Path triangles = tessellatePolygon(std::move(loop));
        out.insert(out.end(), triangles.begin(), triangles.end());
    }
    return out;
}

Path tessellatePolygon(Path path)
{
    if (path.empty())
        return {};
    clipTail(path);
    if (path.size() < 3)
        return {};
    makeCCW(path);
    const int n = int(path.size());
    std::vector<double> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = path[i].x;
        ys[i] = path[i].y;
    }
    const std::vector<int> indices = polygon_triangulate(n, xs.data(), ys.data());
    Path out;
    out.reserve(indices.size());
    for (int index : indices)
        if (index >= 0)
            out.push_back(vec4(path[index].x, path[index].y, 0.0f, 0.0f));
    return out;
}

void removeColinear(Path& path)
{
    if (path.size() < 3)
        return;
    size_t k = 0;
    size_t kept = 0;
    while (path.size() >= 3 && kept < path.size() + 5) {
        const size_t n = path.size();
        const size_t at = k % n;
        const vec4& p = path[at];
        const vec4& a = path[(at + n - 1) % n];
        const vec4& b = path[(at + 1) % n];
        const vec4 in = p - a, out = b - p;
        const float lenIn = tessellateLength3(in), lenOut = tessellateLength3(out);
        bool remove = lenIn < 0.001f || lenOut < 0.001f;
        if (!remove) {
            const float d = (in.x * out.x + in.y * out.y + in.z * out.z) / (lenIn * lenOut);
            remove = d > 0.995f || d < -0.9999f;
        }
        if (remove) {
            path.erase(path.begin() + std::ptrdiff_t(at));
            kept = 0;
        } else {
            ++k;
            ++kept;
        }
    }
}

void clipStartCross(Path& path)
{
    const size_t n = path.size();
    if (n < 4)
        return;
    vec4 crossing = path[0];
    if (checkIntersect(path[0], path[1], path[n - 1], path[n - 2], crossing)) {
        path[0] = crossing;
        path.pop_back();
    }
}

void clipTail(Path& path)
{
    if (path.size() < 4)
        return;
    while (path.size() >= 5) {
        const size_t n = path.size();
        bool crossed = false;
        vec4 ignored;
        for (size_t i = n - 1; i >= 4 && !crossed; --i)
            crossed = checkIntersect(path[n - 1], path[0], path[i], path[i - 1], ignored);
        if (!crossed)
            break;
        path.pop_back();
    }
}

void makeCCW(Path& path)
{
    const size_t n = path.size();
    if (n < 2)
        return;
    // Orientation by the signed area. Summing the sines of the turns at the interior
    // corners (the closing corners left out) misjudges outlines whose sharp concave
    // corners outweigh the rest, which then reached the triangulator clockwise and
    // filled nothing.
    double twiceArea = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const vec4& a = path[(i + n - 1) % n];
        const vec4& b = path[i];
        twiceArea += double(a.x) * b.y - double(b.x) * a.y;
    }
    if (twiceArea < 0.0) {
        for (size_t i = 0, j = n - 1; i < j; ++i, --j)
            std::swap(path[i], path[j]);
    }
}

bool checkIntersect(const vec4& a, const vec4& b, const vec4& c, const vec4& d, vec4& out)
{
    const vec4 u = b - a, v = d - c, ca = c - a;
    const float denominator = tessellateCross2(u, v);
    if (std::fabs(denominator) < 0.001f)
        return false;
    const float s = tessellateCross2(ca, v) / denominator;
    const float t = tessellateCross2(ca, u) / denominator;
    if (!(s > 0.0f && s < 1.0f && t > 0.0f && t < 1.0f))
        return false;
    out.x = a.x + s * u.x;
    out.y = a.y + s * u.y;
    return true;
}

bool splitPath(Path path, std::vector<Path>& out)
{
    if (path.empty())
        return false;
    // Each split makes two strictly shorter paths, the loop first; taking the stack
    // last-in first-out visits them in the order a recursive walk would.
    std::vector<Path> pending;
    pending.push_back(std::move(path));
    bool splitTop = false;
    bool first = true;
    while (!pending.empty()) {
        Path p = std::move(pending.back());
        pending.pop_back();
        if (p.empty())
            continue;
        const size_t n = p.size();
        Path outer;
        outer.reserve(n);
        outer.push_back(p[0]);
        std::vector<Path> loops;
        for (size_t i = 1; i < n; ++i) {
            // Segments whose boxes are apart do not cross: most pairs end at the box.
            const float x0 = std::min(p[i - 1].x, p[i].x), x1 = std::max(p[i - 1].x, p[i].x);
            const float y0 = std::min(p[i - 1].y, p[i].y), y1 = std::max(p[i - 1].y, p[i].y);
            for (size_t j = i + 2; j < n; ++j) {
                const vec4 &c = p[j - 1], &d = p[j];
                if (std::max(c.x, d.x) < x0 || std::min(c.x, d.x) > x1 || std::max(c.y, d.y) < y0 ||
                    std::min(c.y, d.y) > y1)
                    continue;
                vec4 crossing = p[i];
                if (checkIntersect(p[i - 1], p[i], p[j - 1], p[j], crossing)) {
                    outer.push_back(crossing);
                    Path loop;
                    loop.reserve(j - i + 1);
                    loop.push_back(crossing);
                    for (size_t k = i; k < j; ++k)
                        loop.push_back(p[k]);
                    loops.push_back(std::move(loop));
                    i = j;
                    break;
                }
            }
            outer.push_back(p[i]);
        }
        if (first)
            splitTop = !loops.empty();
        first = false;
        if (loops.empty()) {
            out.push_back(std::move(p));
            continue;
        }
        pending.push_back(std::move(outer));
        for (size_t k = loops.size(); k-- > 0;)
            pending.push_back(std::move(loops[k]));
    }
    return splitTop;
}

double triangle_area(double xa, double ya, double xb, double yb, double xc, double yc)
{
    return 0.5 * ((xb - xa) * (yc - ya) - (xc - xa) * (yb - ya));
}

double angle_degree(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double x = (x3 - x2) * (x1 - x2) + (y3 - y2) * (y1 - y2);
    const double y = (x3 - x2) * (y1 - y2) - (y3 - y2) * (x1 - x2);
    if (x == 0.0 && y == 0.0)
        return 0.0;
    const double pi = 3.141592653589793;
    double value = std::atan2(y, x);
    if (value < 0.0)
        value += 2.0 * pi;
    return value * 180.0 / pi;
}

bool collinear(int a, int b, int c, const double* x, const double* y)
{
    const double r8Eps = DBL_EPSILON;
    const double sideAB = (x[a] - x[b]) * (x[a] - x[b]) + (y[a] - y[b]) * (y[a] - y[b]);
    const double sideBC = (x[b] - x[c]) * (x[b] - x[c]) + (y[b] - y[c]) * (y[b] - y[c]);
    const double sideCA = (x[c] - x[a]) * (x[c] - x[a]) + (y[c] - y[a]) * (y[c] - y[a]);
    const double m = std::fmax(sideAB, std::fmax(sideBC, sideCA));
    if (m <= r8Eps)
        return true;
    return 2.0 * std::fabs(area(a, b, c, x, y)) <= r8Eps * m;
}

bool between(int a, int b, int c, const double* x, const double* y)
{
    if (!collinear(a, b, c, x, y))
        return false;
    if (std::fabs(y[a] - y[b]) < std::fabs(x[a] - x[b])) {
        const double lo = std::fmin(x[a], x[b]), hi = std::fmax(x[a], x[b]);
        return lo <= x[c] && x[c] <= hi;
    }
    const double lo = std::fmin(y[a], y[b]), hi = std::fmax(y[a], y[b]);
    return lo <= y[c] && y[c] <= hi;
}

bool intersect_prop(int a, int b, int c, int d, const double* x, const double* y)
{
    if (collinear(a, b, c, x, y) || collinear(a, b, d, x, y) || collinear(c, d, a, x, y) ||
        collinear(c, d, b, x, y))
        return false;
    const double abc = area(a, b, c, x, y), abd = area(a, b, d, x, y);
    const double cda = area(c, d, a, x, y), cdb = area(c, d, b, x, y);
    return ((abc > 0.0) != (abd > 0.0)) && ((cda > 0.0) != (cdb > 0.0));
}

bool intersect(int a, int b, int c, int d, const double* x, const double* y)
{
    return intersect_prop(a, b, c, d, x, y) || between(a, b, c, x, y) || between(a, b, d, x, y) ||
           between(c, d, a, x, y) || between(c, d, b, x, y);
}

bool diagonalie(int a, int b, int n, const int* next, const double* x, const double* y)
{
    // Most edges lie nowhere near a-b: an edge whose box stays apart from a-b's box cannot
    // meet it, so the full test runs only for the rest. `intersect` also takes points
    // within its collinearity tolerance as touching: off the line by at most 4.5e-16 of
    // the segment's length, or within 1.5e-8 of each other when all but coincident. The
    // margin covers both many times over, so the answer is the one the full test gives.
    // A segment of length zero is different: `between` then matches any point level
    // with it, however far, so such a segment always gets the full test.
    const double x0 = std::min(x[a], x[b]), x1 = std::max(x[a], x[b]);
    const double y0 = std::min(y[a], y[b]), y1 = std::max(y[a], y[b]);
    const double margin = 1e-6 + 1e-9 * ((x1 - x0) + (y1 - y0));
    const bool point = x0 == x1 && y0 == y1;
    int k = a;
    for (int guard = 0; guard <= n; ++guard) {
        const int k1 = next[k];
        const double kx0 = std::min(x[k], x[k1]), kx1 = std::max(x[k], x[k1]);
        const double ky0 = std::min(y[k], y[k1]), ky1 = std::max(y[k], y[k1]);
        const double m = margin + 1e-9 * ((kx1 - kx0) + (ky1 - ky0));
        const bool apart = !point && !(kx0 == kx1 && ky0 == ky1) &&
                           (kx1 < x0 - m || kx0 > x1 + m || ky1 < y0 - m || ky0 > y1 + m);
        if (!apart && k != a && k != b && k1 != a && k1 != b && intersect(a, b, k, k1, x, y))
            return false;
        k = k1;
        if (k == a)
            break;
    }
    return true;
}

bool in_cone(int a, int b, int n, const int* prev, const int* next, const double* x, const double* y)
{
    (void)n;
    const int a0 = prev[a], a1 = next[a];
    if (area(a, a1, a0, x, y) >= 0.0)
        return area(a, b, a0, x, y) > 0.0 && area(b, a, a1, x, y) > 0.0;
    return !(area(a, b, a1, x, y) >= 0.0 && area(b, a, a0, x, y) >= 0.0);
}

bool diagonal(int a, int b, int n, const int* prev, const int* next, const double* x, const double* y)
{
    return in_cone(a, b, n, prev, next, x, y) && in_cone(b, a, n, prev, next, x, y) &&
           diagonalie(a, b, n, next, x, y);
}

namespace {

bool isPoint(int a, int b, const double* x, const double* y) { return x[a] == x[b] && y[a] == y[b]; }

// The edges of the polygon being clipped, filed under the cells of a uniform grid that
// their boxes cover, so that the diagonal test meets only the edges near a candidate
// instead of walking the whole outline. An edge is filed under its start vertex, its
// box grown by its own share of `diagonalie`'s margin; the query covers the candidate's
// box grown by the candidate's share, so every edge the full walk would not pass over
// sits in a visited cell, and the answer is the walk's. Clipping an ear files the new
// edge and leaves stale entries behind: an entry is tested as the edge its vertex
// starts now, and clipped vertices are passed over.
class EdgeGrid {
public:
    EdgeGrid(int n, const double* x, const double* y) : mX(x), mY(y), mAlive(size_t(n), 1), mSeen(size_t(n), 0)
    {
        double x0 = x[0], x1 = x[0], y0 = y[0], y1 = y[0];
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
                return;
            x0 = std::min(x0, x[i]), x1 = std::max(x1, x[i]);
            y0 = std::min(y0, y[i]), y1 = std::max(y1, y[i]);
        }
        mSide = std::max(1, int(std::sqrt(double(n))));
        mX0 = x0, mY0 = y0;
        mCellW = x1 > x0 ? (x1 - x0) / mSide : 1.0;
        mCellH = y1 > y0 ? (y1 - y0) / mSide : 1.0;
        mCells.resize(size_t(mSide) * size_t(mSide));
        mUsable = true;
    }
    bool usable() const { return mUsable; }

    void file(int k, int k1)
    {
        const double kx0 = std::min(mX[k], mX[k1]), kx1 = std::max(mX[k], mX[k1]);
        const double ky0 = std::min(mY[k], mY[k1]), ky1 = std::max(mY[k], mY[k1]);
        const double e = 1e-9 * ((kx1 - kx0) + (ky1 - ky0));
        int c0, c1, r0, r1;
        range(kx0 - e, kx1 + e, ky0 - e, ky1 + e, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                mCells[size_t(r) * size_t(mSide) + size_t(c)].push_back(k);
    }
    void clip(int k) { mAlive[size_t(k)] = 0; }

    // `diagonalie` for a candidate that is not a single point, while no edge is one.
    bool diagonalie(int a, int b, const int* next)
    {
        const double* x = mX;
        const double* y = mY;
        const double x0 = std::min(x[a], x[b]), x1 = std::max(x[a], x[b]);
        const double y0 = std::min(y[a], y[b]), y1 = std::max(y[a], y[b]);
        const double margin = 1e-6 + 1e-9 * ((x1 - x0) + (y1 - y0));
        int c0, c1, r0, r1;
        range(x0 - margin, x1 + margin, y0 - margin, y1 + margin, c0, c1, r0, r1);
        ++mQuery;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int k : mCells[size_t(r) * size_t(mSide) + size_t(c)]) {
                    if (!mAlive[size_t(k)] || mSeen[size_t(k)] == mQuery)
                        continue;
                    mSeen[size_t(k)] = mQuery;
                    const int k1 = next[k];
                    const double kx0 = std::min(x[k], x[k1]), kx1 = std::max(x[k], x[k1]);
                    const double ky0 = std::min(y[k], y[k1]), ky1 = std::max(y[k], y[k1]);
                    const double m = margin + 1e-9 * ((kx1 - kx0) + (ky1 - ky0));
                    const bool apart = kx1 < x0 - m || kx0 > x1 + m || ky1 < y0 - m || ky0 > y1 + m;
                    if (!apart && k != a && k != b && k1 != a && k1 != b && intersect(a, b, k, k1, x, y))
                        return false;
                }
        return true;
    }

private:
    int cell(double v, double origin, double size) const
    {
        return int(std::clamp(std::floor((v - origin) / size), 0.0, double(mSide - 1)));
    }
    void range(double x0, double x1, double y0, double y1, int& c0, int& c1, int& r0, int& r1) const
    {
        c0 = cell(x0, mX0, mCellW), c1 = cell(x1, mX0, mCellW);
        r0 = cell(y0, mY0, mCellH), r1 = cell(y1, mY0, mCellH);
    }

    const double* mX;
    const double* mY;
    std::vector<char> mAlive;
    std::vector<uint32_t> mSeen;
    uint32_t mQuery = 0;
    std::vector<std::vector<int>> mCells;
    int mSide = 1;
    double mX0 = 0.0, mY0 = 0.0, mCellW = 1.0, mCellH = 1.0;
    bool mUsable = false;
};

}  // namespace

std::vector<int> polygon_triangulate(int n, const double* x, const double* y)
{
    if (n < 3)
        return {};
    for (int i = 0; i < n; ++i) {
        const int p = (i + n - 1) % n;
        if (x[i] == x[p] && y[i] == y[p])
            return {};
    }
    for (int i = 0; i < n; ++i) {
        const int p = (i + n - 1) % n, q = (i + 1) % n;
        const double angle = angle_degree(x[p], y[p], x[i], y[i], x[q], y[q]);
        if (std::fabs(angle) <= 5.7e-5)
            return {};
    }
    double signedArea = 0.0;
    for (int i = 0; i < n; ++i) {
        const int p = (i + n - 1) % n;
        signedArea += x[p] * y[i] - x[i] * y[p];
    }
    if (0.5 * signedArea <= 0.0)
        return {};

    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    // The grid answers the diagonal test exactly as `diagonal` does; single-point
    // segments, which `between` treats specially, go to the full walk.
    EdgeGrid grid(n, x, y);
    int pointEdges = 0;  // none at the start: repeated neighbours were refused above
    if (grid.usable())
        for (int i = 0; i < n; ++i)
            grid.file(i, next[i]);
    const auto isDiagonal = [&](int a, int b) {
        if (!grid.usable() || pointEdges > 0 || isPoint(a, b, x, y))
            return diagonal(a, b, n, prev.data(), next.data(), x, y);
        return in_cone(a, b, n, prev.data(), next.data(), x, y) && in_cone(b, a, n, prev.data(), next.data(), x, y) &&
               grid.diagonalie(a, b, next.data());
    };
    std::vector<char> ear(n);
    for (int i = 0; i < n; ++i)
        ear[i] = isDiagonal(prev[i], next[i]);

    std::vector<int> triangles(size_t(3) * size_t(n - 2), -1);
    int triangle = 0;
    int i2 = 0;
    int stall = 0;
    while (triangle < n - 3) {
        if (ear[i2]) {
            const int i3 = next[i2], i4 = next[i3], i1 = prev[i2], i0 = prev[i1];
            pointEdges += int(isPoint(i1, i3, x, y)) - int(isPoint(i1, i2, x, y)) - int(isPoint(i2, i3, x, y));
            next[i1] = i3;
            prev[i3] = i1;
            if (grid.usable()) {
                grid.clip(i2);
                grid.file(i1, i3);
            }
            ear[i1] = isDiagonal(i0, i3);
            ear[i3] = isDiagonal(i1, i4);
            triangles[3 * triangle + 0] = i3;
            triangles[3 * triangle + 1] = i1;
            triangles[3 * triangle + 2] = i2;
            ++triangle;
            stall = 0;
        }
        i2 = next[i2];
        // No ear found in two full turns: give the slot up rather than cycle forever.
        if (stall >= 2 * n) {
            stall = 0;
            ++triangle;
        } else {
            ++stall;
        }
    }
    triangles[3 * triangle + 0] = next[i2];
    triangles[3 * triangle + 1] = prev[i2];
    triangles[3 * triangle + 2] = i2;
    return triangles;
}

}  // namespace qorv::Tessellate
