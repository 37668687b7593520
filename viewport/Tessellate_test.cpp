#include "viewport/Tessellate.h"

#include "image/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

namespace qorv {
namespace {

using Tessellate::Path;

double shoelace(const Path& p)
{
    double a = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const vec4& u = p[(i + p.size() - 1) % p.size()];
        const vec4& v = p[i];
        a += double(u.x) * v.y - double(v.x) * u.y;
    }
    return 0.5 * a;
}

// Sum of the triangles' areas; each triangle counts positive when counter-clockwise.
double triangleArea(const Path& t)
{
    double a = 0.0;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
        a += 0.5 * ((double(t[i + 1].x) - t[i].x) * (double(t[i + 2].y) - t[i].y) -
                    (double(t[i + 2].x) - t[i].x) * (double(t[i + 1].y) - t[i].y));
    return a;
}

Path pathOf(std::initializer_list<std::pair<float, float>> xy)
{
    Path p;
    for (const auto& [x, y] : xy)
        p.push_back(vec4(x, y, 0, 0));
    return p;
}

Path reversed(Path p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

// A simple polygon: one corner at a random angle inside each of n equal slices around
// the origin (so no gap reaches half a turn), at random radii.
Path randomStar(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> jitter(0.1f, 0.9f), radius(20.0f, 100.0f);
    Path p;
    for (int i = 0; i < n; ++i) {
        const float a = (float(i) + jitter(rng)) / float(n) * 6.2831853f;
        const float r = radius(rng);
        p.push_back(vec4(std::cos(a) * r, std::sin(a) * r, 0, 0));
    }
    return p;
}

TEST(TessellateTest, ScribblesFillTheirOutlineArea)
{
    const Path square = pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // A figure eight: a square with a triangular lobe whose two sides cross at (15, 5).
    const Path eight = pathOf({{0, 0}, {10, 0}, {20, 10}, {20, 0}, {10, 10}, {0, 10}});
    // A lasso whose start overshoots its end: the first segment crosses the last.
    const Path overshoot = pathOf({{-2, 0}, {12, 0}, {10, 10}, {0, 10}, {2, -3}});
    const Path doubledClick = pathOf({{0, 0}, {10, 0}, {10, 0.0004f}, {10, 10}, {0, 10}});
    const Path spike = pathOf({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 20}, {5, 10}, {0, 10}});
    struct Case {
        const char* name;
        Path input;
        size_t triangles;
        double area;
    };
    const Case cases[] = {
        {"ccw square", square, 2, 100.0},
        {"cw square", reversed(square), 2, 100.0},
        {"collinear triple", pathOf({{0, 0}, {5, 0}, {10, 0}}), 0, 0.0},
        {"figure eight", eight, 4, 150.0},
        // Trimmed where the first segment crosses the last: starts at (20/13, 0).
        {"overshooting lasso", overshoot, 2, (220.0 - 200.0 / 13.0) / 2.0},
        {"doubled click", doubledClick, 2, 100.0},
        {"spike", spike, 2, 100.0},
        {"empty", Path(), 0, 0.0},
        {"two points", pathOf({{0, 0}, {1, 1}}), 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path t = Tessellate::tessellateScribble(c.input);
        ASSERT_EQ(0u, t.size() % 3);
        EXPECT_EQ(c.triangles * 3, t.size());
        EXPECT_NEAR(c.area, triangleArea(t), 1e-2);
        for (const vec4& p : t)
            EXPECT_TRUE(p.z == 0.0f && p.w == 0.0f);
    }
}

TEST(TessellateTest, ThreePointsComeBackAsGiven)
{
    const Path three = {vec4(0, 0, 3, 4), vec4(0, 10, 5, 6), vec4(10, 0, 7, 8)};  // clockwise, z and w kept
    EXPECT_EQ(three, Tessellate::tessellateScribble(three));
}

TEST(TessellateTest, CrossingsAreProperOnly)
{
    struct Case {
        const char* name;
        vec4 a, b, c, d;
        bool crosses;
        float x, y;
    };
    const Case cases[] = {
        {"x", vec4(0, 0, 0, 0), vec4(10, 10, 0, 0), vec4(0, 10, 0, 0), vec4(10, 0, 0, 0), true, 5, 5},
        {"touch at end", vec4(0, 0, 0, 0), vec4(10, 0, 0, 0), vec4(10, 0, 0, 0), vec4(10, 10, 0, 0), false, 0, 0},
        {"t junction", vec4(0, 0, 0, 0), vec4(10, 0, 0, 0), vec4(5, 0, 0, 0), vec4(5, 10, 0, 0), false, 0, 0},
        {"parallel", vec4(0, 0, 0, 0), vec4(10, 0, 0, 0), vec4(0, 1, 0, 0), vec4(10, 1.00001f, 0, 0), false, 0, 0},
        {"apart", vec4(0, 0, 0, 0), vec4(1, 1, 0, 0), vec4(5, 0, 0, 0), vec4(0, 5.5f, 0, 0), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vec4 out(-1, -1, 7, 9);
        EXPECT_EQ(c.crosses, Tessellate::checkIntersect(c.a, c.b, c.c, c.d, out));
        if (c.crosses) {
            EXPECT_NEAR(c.x, out.x, 1e-5);
            EXPECT_NEAR(c.y, out.y, 1e-5);
        }
        EXPECT_EQ(7.0f, out.z);
        EXPECT_EQ(9.0f, out.w);
    }
}

TEST(TessellateTest, SplitsAFigureEightInnerLoopFirst)
{
    const Path eight = pathOf({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    std::vector<Path> loops;
    EXPECT_TRUE(Tessellate::splitPath(eight, loops));
    ASSERT_EQ(2u, loops.size());
    // The inner loop starts at the crossing (5, 5) and runs through (10, 10) and (10, 0).
    EXPECT_EQ(pathOf({{5, 5}, {10, 10}, {10, 0}}), loops[0]);
    EXPECT_EQ(pathOf({{0, 0}, {5, 5}, {0, 10}}), loops[1]);

    std::vector<Path> none;
    EXPECT_FALSE(Tessellate::splitPath(Path(), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(Tessellate::splitPath(pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), none));
    EXPECT_EQ(1u, none.size());
}

TEST(TessellateTest, LongCoiledScribbleSplitsWithoutDeepRecursion)
{
    // A coil of 4,000 overlapping turns, each crossing the ones before it.
    Path coil;
    for (int i = 0; i < 4000 * 12; ++i) {
        const float a = float(i) / 12.0f * 6.2831853f;
        coil.push_back(vec4(std::cos(a) * 10.0f + float(i) * 0.05f, std::sin(a) * 10.0f, 0, 0));
    }
    std::vector<Path> loops;
    EXPECT_TRUE(Tessellate::splitPath(coil, loops));
    EXPECT_GT(loops.size(), 1000u);
    size_t points = 0;
    for (const Path& loop : loops)
        points += loop.size();
    EXPECT_GE(points, coil.size());
}

TEST(TessellateTest, CleaningStepsKeepOrDropTheRightPoints)
{
    Path straight = pathOf({{0, 0}, {5, 0.001f}, {10, 0}, {10, 10}, {0, 10}});
    Tessellate::removeColinear(straight);
    EXPECT_EQ(pathOf({{10, 0}, {10, 10}, {0, 10}, {0, 0}}).size(), straight.size());

    // A tail that runs past the start is dropped point by point until the closing
    // segment crosses nothing.
    Path tail = pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {2, -5}, {5, -5}});
    Tessellate::clipTail(tail);
    EXPECT_EQ(5u, tail.size());

    Path cw = reversed(pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    Tessellate::makeCCW(cw);
    EXPECT_GT(shoelace(cw), 0.0);
}

TEST(TessellateTest, EarClippingRefusesBadPolygonsAndStopsWithoutEars)
{
    const double sx[] = {0, 1, 1, 0}, sy[] = {0, 0, 1, 1};
    EXPECT_EQ((std::vector<int>{2, 0, 1, 3, 0, 2}).size(), Tessellate::polygon_triangulate(4, sx, sy).size());
    const double rx[] = {0, 0, 1, 1}, ry[] = {0, 1, 1, 0};  // clockwise
    EXPECT_TRUE(Tessellate::polygon_triangulate(4, rx, ry).empty());
    const double dx[] = {0, 1, 1, 1, 0}, dy[] = {0, 0, 0, 1, 1};  // repeated vertex
    EXPECT_TRUE(Tessellate::polygon_triangulate(5, dx, dy).empty());
    EXPECT_TRUE(Tessellate::polygon_triangulate(2, sx, sy).empty());

    // A pentagram walked as one loop has a positive area but crosses itself; the stall
    // counter must end the walk with the slots it could not fill left at -1.
    double px[5], py[5];
    for (int i = 0; i < 5; ++i) {
        const double a = 1.5707963 + double(2 * i % 5) * 6.2831853 / 5.0;
        px[i] = std::cos(a);
        py[i] = std::sin(a);
    }
    const std::vector<int> star = Tessellate::polygon_triangulate(5, px, py);
    ASSERT_EQ(9u, star.size());
    EXPECT_EQ(6, std::count(star.begin(), star.end(), -1));  // both slots given up
    for (int index : star)
        EXPECT_TRUE(index >= -1 && index < 5);

    // The interior angle of a counter-clockwise corner: from b->a round to b->c.
    EXPECT_NEAR(90.0, Tessellate::angle_degree(0, 0, 1, 0, 1, 1), 1e-9);
    EXPECT_NEAR(270.0, Tessellate::angle_degree(1, 1, 1, 0, 0, 0), 1e-9);
    EXPECT_EQ(0.0, Tessellate::angle_degree(0, 0, 0, 0, 0, 0));
}

// The diagonal test passes over edges far from the candidate before the full segment
// test: on grids where points touch, run collinear and all but coincide, at every
// scale, it must answer exactly as testing every edge does.
TEST(TessellateTest, DiagonalTestAgreesWithTestingEveryEdge)
{
    auto everyEdge = [](int a, int b, int n, const int* next, const double* x, const double* y) {
        for (int k = 0; k < n; ++k)
            if (k != a && k != b && next[k] != a && next[k] != b && Tessellate::intersect(a, b, k, next[k], x, y))
                return false;
        return true;
    };
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> cell(0, 6);
    size_t blocked = 0, checked = 0;
    for (double scale : {1e-12, 1e-9, 1.0, 1e6}) {
        for (int round = 0; round < 40; ++round) {
            const int n = 6 + round % 10;
            std::vector<double> x(n), y(n);
            for (int i = 0; i < n; ++i)
                x[i] = cell(rng) * scale, y[i] = cell(rng) * scale;
            std::vector<int> next(n);
            for (int i = 0; i < n; ++i)
                next[i] = (i + 1) % n;
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    if (a == b)
                        continue;
                    const bool want = everyEdge(a, b, n, next.data(), x.data(), y.data());
                    ASSERT_EQ(Tessellate::diagonalie(a, b, n, next.data(), x.data(), y.data()), want)
                        << "scale " << scale << " round " << round << " a " << a << " b " << b;
                    blocked += want ? 0 : 1;
                    ++checked;
                }
        }
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(blocked, checked / 10);
    EXPECT_LT(blocked, checked);
}

// The ear clipper as the outline walk alone would run it: every ear test walks every
// edge. The real one asks a grid of nearby edges; both must clip the same ears.
std::vector<int> walkingTriangulation(int n, const double* x, const double* y)
{
    std::vector<int> prev(n), next(n);
    for (int i = 0; i < n; ++i)
        prev[i] = (i + n - 1) % n, next[i] = (i + 1) % n;
    std::vector<char> ear(n);
    for (int i = 0; i < n; ++i)
        ear[i] = Tessellate::diagonal(prev[i], next[i], n, prev.data(), next.data(), x, y);
    std::vector<int> triangles(size_t(3) * size_t(n - 2), -1);
    int triangle = 0, i2 = 0, stall = 0;
    while (triangle < n - 3) {
        if (ear[i2]) {
            const int i3 = next[i2], i4 = next[i3], i1 = prev[i2], i0 = prev[i1];
            next[i1] = i3, prev[i3] = i1;
            ear[i1] = Tessellate::diagonal(i0, i3, n, prev.data(), next.data(), x, y);
            ear[i3] = Tessellate::diagonal(i1, i4, n, prev.data(), next.data(), x, y);
            triangles[3 * triangle + 0] = i3, triangles[3 * triangle + 1] = i1, triangles[3 * triangle + 2] = i2;
            ++triangle;
            stall = 0;
        }
        i2 = next[i2];
        if (stall >= 2 * n)
            stall = 0, ++triangle;
        else
            ++stall;
    }
    triangles[3 * triangle + 0] = next[i2], triangles[3 * triangle + 1] = prev[i2], triangles[3 * triangle + 2] = i2;
    return triangles;
}

TEST(TessellateTest, EarClippingMatchesTheOutlineWalkOnAnyOutline)
{
    std::mt19937 rng(7);
    std::vector<std::vector<std::pair<double, double>>> outlines;
    // Stars, then long shaky loops as a hand draws them.
    for (int i = 0; i < 60; ++i) {
        std::vector<std::pair<double, double>> o;
        for (const vec4& v : randomStar(rng, 5 + int(rng() % 60)))
            o.push_back({v.x, v.y});
        outlines.push_back(o);
    }
    std::uniform_real_distribution<double> shake(-0.3, 0.3);
    for (int n : {300, 700}) {
        std::vector<std::pair<double, double>> o;
        for (int i = 0; i < n; ++i) {
            const double t = 6.283185307179586 * i / n;
            o.push_back({200 + 150 * std::cos(t) + shake(rng), 200 + 90 * std::sin(3 * t) * std::sin(t) + 100 * std::sin(t) + shake(rng)});
        }
        outlines.push_back(o);
    }
    // Points on a small grid: outlines that touch themselves, run collinear and come
    // back to points they passed, at scales down to all but coincident.
    std::uniform_int_distribution<int> cell(0, 9);
    for (double scale : {1e-12, 1.0, 1e6})
        for (int i = 0; i < 400; ++i) {
            std::vector<std::pair<double, double>> o;
            const int n = 5 + i % 40;
            for (int k = 0; k < n; ++k)
                o.push_back({cell(rng) * scale, cell(rng) * scale});
            outlines.push_back(o);
        }
    int clipped = 0;
    for (size_t i = 0; i < outlines.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& o = outlines[i];
        std::vector<double> x, y;
        for (const auto& [px, py] : o)
            x.push_back(px), y.push_back(py);
        const std::vector<int> got = Tessellate::polygon_triangulate(int(o.size()), x.data(), y.data());
        if (got.empty())
            continue;  // refused before any ear test
        ++clipped;
        ASSERT_EQ(got, walkingTriangulation(int(o.size()), x.data(), y.data()));
    }
    EXPECT_GT(clipped, 250) << clipped;
}

TEST(TessellateTest, RandomPolygonsMatchShoelaceAndReferenceTriangulation)
{
    std::mt19937 rng(1234);
    std::vector<Path> polygons;
    for (int i = 0; i < 200; ++i) {
        Path p = randomStar(rng, 5 + int(rng() % 40));
        polygons.push_back(i % 2 ? reversed(p) : p);
    }
    std::ostringstream script;
    script.precision(9);
    script << "import mapbox_earcut as e, numpy as np\npolys=[";
    for (const Path& p : polygons) {
        script << "[";
        for (const vec4& v : p)
            script << "(" << v.x << "," << v.y << "),";
        script << "],";
    }
    script << "]\nfor p in polys:\n"
              "    v=np.array(p,dtype=np.float64).reshape(-1,2)\n"
              "    t=e.triangulate_float64(v,np.array([len(v)],dtype=np.uint32))\n"
              "    a=0.0\n"
              "    for i in range(0,len(t),3):\n"
              "        p0,p1,p2=v[t[i]],v[t[i+1]],v[t[i+2]]\n"
              "        a+=abs((p1[0]-p0[0])*(p2[1]-p0[1])-(p2[0]-p0[0])*(p1[1]-p0[1]))*0.5\n"
              "    print(repr(a))\n";
    int status = -1;
    const std::string reference = testing::runPython(script.str(), &status);
    const bool haveReference = status == 0;
    if (!haveReference)
        ADD_FAILURE() << "python3-mapbox-earcut is missing (scripts/install-deps.sh installs it): " << reference;
    std::istringstream lines(reference);
    for (size_t i = 0; i < polygons.size(); ++i) {
        SCOPED_TRACE(i);
        const double expected = std::fabs(shoelace(polygons[i]));
        const Path t = Tessellate::tessellatePolygon(polygons[i]);
        EXPECT_EQ((polygons[i].size() - 2) * 3, t.size());
        EXPECT_NEAR(expected, triangleArea(t), expected * 1e-4);
        if (haveReference) {
            double earcut = 0.0;
            lines >> earcut;
            EXPECT_NEAR(earcut, triangleArea(t), expected * 1e-4);
        }
    }
}

}  // namespace
}  // namespace qorv
