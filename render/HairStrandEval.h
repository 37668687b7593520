#pragma once

// Turns a groom's curves into strands of evenly sampled vertices: a density keeps an
// evenly spread random subset of the curves, a tessellation multiplies the samples per
// strand, and each curve is evaluated by its type and basis (linear, Bezier of any
// degree, cubic Bezier, B-spline), by compute shaders when the description allows it
// and on the CPU otherwise. The result goes into the groom's HairRenderCache buffers.
// Main thread only.

#include <cstdint>

#include "core/Array.h"
#include "core/Vector.h"
#include "render/HairGroom.h"
#include "rux/src/Buffer.h"

namespace qorv {

// One evaluated strand vertex (32 bytes, the vertex buffer's layout).
struct HairStrandVertex {
    vec3 position;
    float radius = 0.0f;     // half the strand width
    float parameter = 0.0f;  // 0 at the root, 1 at the tip
    vec3 color;
};
static_assert(sizeof(HairStrandVertex) == 32, "strand vertices are shared with shaders");

// One strand's ranges in the vertex list and in the ribbon mesh built from it (20 bytes).
struct HairStrand {
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstRibbonVertex = 0;  // two per preceding strand vertex
    uint32_t firstRibbonIndex = 0;   // six per preceding strand segment
    uint32_t firstRibbonIndexAgain = 0;
};
static_assert(sizeof(HairStrand) == 20, "strand records are shared with shaders");

struct HairDesc {
    Array<HairStrandVertex> vertices;  // zero-filled when the compute shaders evaluated
    Array<HairStrand> strands;
    Array<vec2> rootUVs;  // one per strand
    // Ribbon sizes over every curve of the full description: 2v vertices and 6v - 6
    // indices per strand of v vertices, and that index total + 2.
    uint64_t fullRibbonVertexCount = 0;
    uint64_t fullRibbonIndexCount = 0;
    uint64_t fullRibbonIndexCountPadded = 0;
    // The same over the kept strands.
    uint64_t ribbonVertexCount = 0;
    uint64_t ribbonIndexCount = 0;
    uint64_t ribbonIndexCountPadded = 0;
};

// The curve data on the GPU for one compute evaluation.
struct HairStrandScratchBuffers {
    rux::Buffer controlPoints;  // 16-byte elements
    rux::Buffer colors;         // 12-byte elements
    rux::Buffer curves;         // 16-byte CurveSegments
    rux::Buffer knots;          // 4-byte elements

    // False when the description is not GPU evaluable or a buffer could not be made.
    // Each buffer is made only when its array is not empty.
    bool initialize(const CurveDesc& desc);
};

// Bezier curve of any degree (control point count - 1), by de Casteljau. T is vec4
// (points with width) or vec3 (colours). The points must outlive the curve.
template <class T>
class BezierCurve {
public:
    BezierCurve(const T* points, uint32_t count);
    T evaluate(float s);

private:
    const T* mPoints;
    uint32_t mDegree;
    Array<T> mScratch;  // degree entries
};

template <class T>
class CubicBezierCurve {
public:
    explicit CubicBezierCurve(const T* points) : mP{points[0], points[1], points[2], points[3]} {}
    T evaluate(float s) const;

private:
    T mP[4];
};

// B-spline of a degree over count control points and count + degree + 1 knots, by de
// Boor. The arrays must outlive the curve.
template <class T>
class BSplineCurve {
public:
    BSplineCurve(uint32_t degree, const T* points, uint32_t count, const float* knots);
    T evaluate(float s);

private:
    uint32_t mDegree;
    const T* mPoints;
    uint32_t mCount;
    const float* mKnots;
    Array<T> mWork;  // a working copy of all control points
};

class HairStrandEval {
public:
    // True when any curve is malformed: a cubic Bezier curve without exactly four
    // points, a B-spline curve whose knot count is not points + degree + 1 (or with
    // fewer points than degree + 1), a curve without points, a point or knot range
    // past its array, colours or root UVs present but fewer than asked for. An empty
    // description is not abnormal.
    static bool isAbnormalCurve(const CurveDesc& desc);

    // Keeps the density's subset of the curves, evaluates it and fills the cache. An
    // abnormal description or an unsupported type and basis give an empty result and
    // leave the cache alone.
    static HairDesc evaluateCurve(const CurveDesc& desc, float tessellation, float density, HairRenderCache& cache);

    // The indices of the curves a density keeps, in order (exposed for tests).
    static Array<uint32_t> selectCurves(uint32_t curveCount, float density);
    // Vertices of a strand made from a curve of count control points.
    static uint32_t strandVertexCount(uint32_t controlPointCount, float tessellation);

    // Evaluation of the kept subset by type: the subset is the one evaluateCurve makes
    // (checked, one colour per control point); the full description sizes the totals
    // and the strand buffer.
    static HairDesc evaluateLinearCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                        HairRenderCache& cache);
    static HairDesc evaluateBezierCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                        HairRenderCache& cache);
    static HairDesc evaluateCubicBezierCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                             HairRenderCache& cache);
    static HairDesc evaluateBSplineCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                         HairRenderCache& cache);

    // How many evaluations ran on the compute shaders and on the CPU (for tests).
    static uint32_t getGpuEvaluationCount();
    static uint32_t getCpuEvaluationCount();
};

} // namespace qorv
