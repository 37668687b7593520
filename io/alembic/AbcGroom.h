#pragma once

// One sample of a curves object as a groom description: strand control points with
// their widths, one segment per curve, knot vectors, root UVs and vertex colours (from
// the schema's width and UV parameters and the "Cd", "groom_color" and
// "groom_root_uv" arbitrary parameters). Control points stay in archive units.
//
// Damaged sizes never stop a groom: missing widths are 1.0, a B-spline whose knots are
// short of what its curves need gets uniform knots, and a curve whose points run past
// the positions is dropped with the curves after it.

#include "io/alembic/AbcArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv::abc {

struct GroomSegment {
    uint32_t start = 0, count = 0;
    uint32_t knotStart = 0, knotCount = 0;
};

struct GroomDesc {
    uint32_t curveType = 0;   // 0 linear (degree 1), 1 degree 2, 2 cubic (degree 3)
    uint32_t curveBasis = 1;  // 0 none, 1 Bezier, 2 B-spline
    uint32_t widthMode = 0;   // 0 none, 1 per curve, 2 per control point
    std::vector<float> points;  // x, y, z, width per control point
    std::vector<GroomSegment> segments;
    std::vector<float> knots;
    std::vector<float> rootUVs;       // u, v per curve
    std::vector<float> vertexColors;  // r, g, b per control point
    bool gpuEvaluable = true;
};

// What the translation had to mend, for the caller's log.
struct GroomNotes {
    bool widthTooSmall = false;  // the first width was ≤ 0.01 and became 1.0
    bool missingWidths = false;
    bool uniformKnots = false;   // knots generated for a B-spline without (enough) knots
    uint32_t droppedCurves = 0;
};

// Translates the sample of a curves object nearest to time. False with error when the
// object is not a curves object with positions and vertex counts.
bool translateGroom(const Object& object, double time, GroomDesc& desc, GroomNotes& notes, std::string& error);

}  // namespace qorv::abc
