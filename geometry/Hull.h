#pragma once
// Hulls: closed polygons in the plane of one mesh triangle, built from the
// pieces of a shape outline that cross the triangle (findHulls) and cut into
// convex pieces. Points are vec4 positions; inside a hull under construction
// w = -1 marks a border point (on the triangle's border). Point equality is
// exact on all four components.

#include "core/Vector.h"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace qorv {

struct Hull {
    std::vector<vec4> points; // closing edge: last point to first
    bool ccw = true;
    bool reserved = false;    // never set in this program

    void reverse();
    // False below 3 points, true for 3; else every turn is left of the normal or straight.
    bool isConvex(const vec4& normal) const;
    // Removes duplicate, spike and collinear points; border points stay.
    void cullDuplicatePoints(float tolerance);
    // Whether two non-adjacent edges cross (x and y only); the closing edge is not tested.
    bool checkSelfIntersect2D() const;
};

struct HullInputSegment {
    vec4 start, end;
    bool startInside = false, endInside = false;
    int8_t edge = -1; // triangle edge crossed (edge k: corner k to k + 1), -1 none
};

struct LineTriIntersect {
    bool startInside = false, endInside = false;
    int32_t count = 0;
    int32_t edges[2] = {-1, -1};
    float params[2] = {-1.0f, -1.0f};
    vec4 start, end;
    bool valid = true;

    // The two halves at a point on the clipped segment.
    void splitAtPos(const vec4& q, LineTriIntersect& first, LineTriIntersect& second) const;
};

struct HullEdge {
    vec4 a, b;
};

struct Vec4Hash {
    size_t operator()(const vec4& v) const;
};
struct Vec4Equal {
    bool operator()(const vec4& a, const vec4& b) const { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
};
using BorderPointSet = std::unordered_set<vec4, Vec4Hash, Vec4Equal>;

// Whether two segments in one plane cross (touching counts); t receives the
// crossing's fraction along a-b.
bool planarSegmentsIntersect(const vec4& a, const vec4& b, const vec4& c, const vec4& d, const vec4& normal, float& t);
LineTriIntersect clipLineToTri(const vec4& a, const vec4& b, const vec4& t0, const vec4& t1, const vec4& t2,
                               const vec4& normal);
void convertHullTo2D(Hull& hull, const vec4& origin, const vec4& u, const vec4& v);
bool isBorderSeg(const vec4& a, const vec4& b, const BorderPointSet* borders);
void applyBorderPoints(Hull& hull, const BorderPointSet* borders);
int findFirstIndexOfEdge(const Hull& hull, const HullEdge& edge);

// Convex hulls covering the outline's area inside the triangle, each
// counter-clockwise about the triangle normal with border flags in w.
std::vector<Hull> findHulls(std::vector<HullInputSegment> segments, bool forward, float tolerance, const vec4& t0,
                            const vec4& t1, const vec4& t2, bool unused = false);
std::vector<Hull> splitIntoConvexHulls(Hull hull, const vec4& t0, const vec4& t1, const vec4& t2,
                                       const BorderPointSet* borders, bool unused = false);

} // namespace qorv
