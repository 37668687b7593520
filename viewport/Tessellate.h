#pragma once

// Filling hand-drawn outlines: a polygon clicked corner by corner, or a freehand lasso
// that may cross itself, overshoot its start and double back. The outline is cleaned
// (near-duplicate, straight-through and reversing points dropped, an overshooting start
// and tail trimmed), cut at its crossings into simple loops, each loop turned
// counter-clockwise and filled by ear clipping. Free functions without state.
//
// Points are screen units in x and y; the cleaning steps measure lengths in x, y and z
// (z is normally 0); w rides along. A path is implicitly closed.

#include "core/Vector.h"

#include <vector>

namespace qorv::Tessellate {

using Path = std::vector<vec4>;

// The whole pipeline for hand-drawn outlines: three points per triangle, (x, y, 0, 0);
// a path that cleans down to exactly three points comes back unchanged as one triangle.
Path tessellateScribble(Path path);
// Fills one loop that does not cross itself.
Path tessellatePolygon(Path path);
// Cuts a self-crossing path (its closing segment is not examined) into simple loops,
// appended to `out` inner loops first and the remaining outer loop last. True when a
// crossing was found. Works on an explicit stack, so no outline exhausts the call stack.
bool splitPath(Path path, std::vector<Path>& out);

// Cleaning steps, in place.
void removeColinear(Path& path);
void clipStartCross(Path& path);
void clipTail(Path& path);
void makeCCW(Path& path);

// Proper crossing of the segments a-b and c-d in x and y: touching at an end point or
// running parallel (|cross| < 0.001) is no crossing. On a crossing, x and y of `out`
// receive the point; its z and w are left alone.
bool checkIntersect(const vec4& a, const vec4& b, const vec4& c, const vec4& d, vec4& out);

// Ear clipping of the counter-clockwise polygon (x[i], y[i]): 3 * (n - 2) indices, slots
// of triangles skipped because no ear was left hold -1. Empty when n < 3, a vertex equals
// its predecessor, a corner has a zero angle or the polygon is not counter-clockwise.
std::vector<int> polygon_triangulate(int n, const double* x, const double* y);

// The ear-clipping predicates on vertices given by index into x and y; prev/next is the
// circular list of the polygon left so far.
double triangle_area(double xa, double ya, double xb, double yb, double xc, double yc);
double angle_degree(double x1, double y1, double x2, double y2, double x3, double y3);
bool collinear(int a, int b, int c, const double* x, const double* y);
bool between(int a, int b, int c, const double* x, const double* y);
bool intersect_prop(int a, int b, int c, int d, const double* x, const double* y);
bool intersect(int a, int b, int c, int d, const double* x, const double* y);
bool diagonalie(int a, int b, int n, const int* next, const double* x, const double* y);
bool in_cone(int a, int b, int n, const int* prev, const int* next, const double* x, const double* y);
bool diagonal(int a, int b, int n, const int* prev, const int* next, const double* x, const double* y);

}  // namespace qorv::Tessellate
