#pragma once

// The groom data a hair scene object holds: its curves as imported (CurveDesc) and
// the GPU buffers its evaluated strands live in (HairRenderCache). Plain records: the
// hair strand evaluation (render/HairStrandEval.h) fills and reads them.

#include <cstdint>

#include "core/Array.h"
#include "core/Vector.h"
#include "rux/src/Buffer.h"

namespace qorv {

// One curve of a groom: its range of control points and of knots (16 bytes; the
// compute shaders read these records as they are).
struct CurveSegment {
    uint32_t firstControlPoint = 0;
    uint32_t controlPointCount = 0;
    uint32_t firstKnot = 0;
    uint32_t knotCount = 0;
};
static_assert(sizeof(CurveSegment) == 16, "curve records are read by shaders");

struct CurveDesc {
    enum Type : uint32_t { kLinear = 0, kQuadratic = 1, kCubic = 2 };
    enum Basis : uint32_t { kNone = 0, kBezier = 1, kBSpline = 2 };

    uint32_t type = kLinear;
    uint32_t basis = kNone;
    uint8_t header[8] = {};       // further header bytes, copied unchanged into subsets
    Array<vec4> controlPoints;    // x, y, z and the strand width at the point
    Array<CurveSegment> curves;   // one per curve
    Array<float> knots;           // B-spline knot vectors of all curves
    Array<vec2> rootUVs;          // one per curve, or none
    Array<vec3> colors;           // one per control point, or none (white)
    bool gpuEvaluable = true;     // false sends the evaluation to the CPU

    // The polynomial degree of the curve type (1, 2 or 3); 0 for an unknown type.
    uint32_t degree() const { return type <= kCubic ? type + 1 : 0; }
};

// The evaluated strands of a groom on the GPU, owned by the hair object.
struct HairRenderCache {
    rux::Buffer strandBuffer;  // 20-byte strand records
    rux::Buffer rootUVBuffer;  // 8-byte root texture coordinates, one per strand
    rux::Buffer vertexBuffer;  // 32-byte strand vertices, also written by compute shaders
};

} // namespace qorv
