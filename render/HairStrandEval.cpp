/*
 * Picks a subset of a groom's curves, samples each kept curve into strand vertices and uploads the
 * result to the groom's cache buffers. evaluateCurve validates the description, copies the kept
 * curves into a compact subset and hands it to the evaluator for its type and basis. The strand
 * layout is worked out first, since it sizes the buffers and tells both the shaders and the CPU
 * loops where each strand's vertices go. Curved types try a compute dispatch and fall back to the
 * CPU when it is refused; linear ones are copied on the CPU. Root UVs come last because they may
 * need evaluated positions.
 */
#include "render/HairStrandEval.h"

#include "core/Log.h"
#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The compute shaders keep a Bezier curve's points in a local array of this size;
// longer Bezier curves are evaluated on the CPU.
constexpr uint32_t kMaxGpuBezierPoints = 64;
// Has to equal the thread count of one group in the curve shaders, because the dispatch size below
// assumes one thread per strand.
constexpr uint32_t kStrandsPerGroup = 32;
// Shaders see at most this much of a storage buffer (the smallest range Vulkan
// guarantees); larger grooms are evaluated on the CPU rather than left half written.
constexpr uint64_t kMaxGpuBufferBytes = 1ull << 27;

// Both counters are plain statics without locking and go up once per evaluation, not once per
// strand.
uint32_t sGpuEvaluations = 0;
uint32_t sCpuEvaluations = 0;

// In this form s = 0 gives a and s = 1 gives b for finite values, so curve ends are met without
// rounding drift.
template <class T>
T lerp(const T& a, const T& b, float s)
{
    return a * (1.0f - s) + b * s;
}

// NaN and negative settings count as 0; the tessellation multiplies samples up to ten.
float saneTessellation(float tessellation)
{
    // Written as a negated comparison because a NaN fails every ordered comparison and so lands
    // here too.
    if (!(tessellation > 0.0f))
        return 0.0f;
    return std::min(tessellation, 1.0f);
}

// The parameter of vertex k of v: 0 at the root, 1 at the tip; a one-vertex strand is
// all root.
float vertexParameter(uint32_t k, uint32_t v)
{
    // The division gives exactly 1 for the last vertex, so the tip is evaluated at the very end of
    // the curve. Five vertices get 0, 0.25, 0.5, 0.75 and 1; a single vertex would otherwise
    // divide 0 by 0.
    return v > 1 ? (float)k / (float)(v - 1) : 0.0f;
}

// Strand records and the six ribbon totals, sized from the subset; the vertex list is
// sized and zero-filled.
void populateHairStrandData(const CurveDesc& full, const CurveDesc& subset, float tessellation, HairDesc& hairDesc)
{
    // These totals run over all curves, whatever the density kept. The term 6v - 6 relies on v
    // being at least 1, which holds because curves without points were rejected earlier; a
    // one-vertex strand adds two ribbon vertices and no indices.
    for (const CurveSegment& curve : full.curves) {
        const uint64_t v = HairStrandEval::strandVertexCount(curve.controlPointCount, tessellation);
        hairDesc.fullRibbonVertexCount += 2 * v;
        hairDesc.fullRibbonIndexCount += 6 * v - 6;
    }
    hairDesc.fullRibbonIndexCountPadded = hairDesc.fullRibbonIndexCount + 2;

    // Strand i always belongs to subset curve i, and the evaluators and the root UV code index
    // both by the same number. The offsets are running sums: strands of 3 and 4 vertices start at
    // vertices 0 and 3, ribbon vertices 0 and 6, and ribbon indices 0 and 12, for totals of 14
    // ribbon vertices and 30 indices.
    hairDesc.strands.resize(subset.curves.size());
    uint32_t firstVertex = 0, firstIndex = 0;
    for (uint64_t i = 0; i < subset.curves.size(); ++i) {
        const uint32_t v = HairStrandEval::strandVertexCount(subset.curves[i].controlPointCount, tessellation);
        HairStrand& strand = hairDesc.strands[i];
        strand.firstVertex = firstVertex;
        strand.vertexCount = v;
        strand.firstRibbonVertex = 2 * firstVertex;
        strand.firstRibbonIndex = firstIndex;
        strand.firstRibbonIndexAgain = firstIndex;
        firstVertex += v;
        firstIndex += 6 * v - 6;
    }
    hairDesc.ribbonVertexCount = 2ull * firstVertex;
    hairDesc.ribbonIndexCount = firstIndex;
    hairDesc.ribbonIndexCountPadded = hairDesc.ribbonIndexCount + 2;
    hairDesc.vertices.resize(firstVertex);
    if (firstVertex > 0)
        std::memset((void*)hairDesc.vertices.data, 0, sizeof(HairStrandVertex) * firstVertex);
}

// Keeps a valid buffer of the same byte size; otherwise makes it anew, without data. A
// size of 0 leaves no buffer.
void ensureBuffer(rux::Buffer& buffer, uint64_t size, uint16_t stride, uint8_t type)
{
    // Size is the sole test, so a given buffer must be passed the same stride and type each time.
    // A kept buffer still holds the previous evaluation's data until the caller uploads or
    // dispatches over it.
    if (buffer.valid(false) && buffer.getDesc().size == size)
        return;
    buffer.destroy();
    if (size == 0)
        return;
    rux::BufferDesc desc;
    desc.size = size;
    desc.shaderStride = stride;
    desc.type = type;
    if (!buffer.create(desc))
        Log::error("Hair: could not make a %llu-byte strand buffer", (unsigned long long)size);
}

// The strand and root UV buffers are sized for the full curve count, so a density change alone
// does not remake them; the uploads then fill just the leading records of the kept strands. The
// vertex buffer follows the kept strands' vertex count and is remade when that changes. It is
// load-store because the compute shaders write it.
void initializeHairRenderCache(const CurveDesc& full, uint64_t vertexCount, HairRenderCache& cache)
{
    const uint64_t curveCount = full.curves.size();
    ensureBuffer(cache.strandBuffer, curveCount * sizeof(HairStrand), sizeof(HairStrand), rux::BUFFER_SHADER);
    ensureBuffer(cache.rootUVBuffer, curveCount * sizeof(vec2), sizeof(vec2), rux::BUFFER_SHADER);
    ensureBuffer(cache.vertexBuffer, vertexCount * sizeof(HairStrandVertex), sizeof(HairStrandVertex),
                 rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE);
}

// Separate from updateHairRenderCache because the compute path needs the strand records on the GPU
// before the dispatch, when the root UVs are not known yet. Without a buffer the upload is skipped
// and the CPU copy in HairDesc is still returned.
void uploadStrands(const Array<HairStrand>& strands, HairRenderCache& cache)
{
    if (cache.strandBuffer.valid(false) && !strands.empty())
        cache.strandBuffer.bufferData(strands.data, strands.size() * sizeof(HairStrand));
}

void updateHairRenderCache(const Array<HairStrand>& strands, const Array<vec2>& rootUVs, HairRenderCache& cache)
{
    uploadStrands(strands, cache);
    if (cache.rootUVBuffer.valid(false) && !rootUVs.empty())
        cache.rootUVBuffer.bufferData(rootUVs.data, rootUVs.size() * sizeof(vec2));
}

void uploadVertices(const HairDesc& hairDesc, HairRenderCache& cache)
{
    if (cache.vertexBuffer.valid(false) && !hairDesc.vertices.empty())
        cache.vertexBuffer.bufferData(hairDesc.vertices.data, hairDesc.vertices.size() * sizeof(HairStrandVertex));
}

// Zero counts as positive: a result of 0 would collapse the fold in initializeRootUVs for
// directions lying on an axis.
float signOf(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

// Root texture coordinates: the description's own, or the roots' directions from the
// centre of their bounds, folded onto the octahedron and stretched over the unit square.
// Roots are the strands' first vertices, or the curves' first control points when the
// vertices were computed on the GPU (the CPU copy is then empty).
void initializeRootUVs(const CurveDesc& subset, bool rootsFromControlPoints, HairDesc& hairDesc)
{
    const uint64_t n = hairDesc.strands.size();
    // The subset carries root UVs exactly when the source description had them, already reduced to
    // one per kept curve, so they are taken unchanged and are not stretched.
    if (!subset.rootUVs.empty()) {
        hairDesc.rootUVs = subset.rootUVs;
        return;
    }
    hairDesc.rootUVs.resize(n);
    if (n == 0)
        return;
    Array<vec3> roots;
    roots.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        // A Bezier curve starts at its first control point, so this matches the vertex at
        // parameter 0. A B-spline starts there when its knots are clamped; otherwise the control
        // point stands in for the evaluated root.
        if (rootsFromControlPoints) {
            const vec4& p = subset.controlPoints[subset.curves[i].firstControlPoint];
            roots[i] = vec3(p.x, p.y, p.z);
        } else {
            roots[i] = hairDesc.vertices[hairDesc.strands[i].firstVertex].position;
        }
    }
    vec3 lo = roots[0], hi = roots[0];
    for (const vec3& r : roots)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], r[a]);
            hi[a] = std::max(hi[a], r[a]);
        }
    const vec3 centre = (lo + hi) * 0.5f;
    for (uint64_t i = 0; i < n; ++i) {
        vec3 d = roots[i] - centre;
        const float len = length(d);
        if (len > 0.0f)
            d /= len;
        // Dividing by the sum of absolute components projects the direction onto the octahedron,
        // and the lower half is then folded outwards over the corners. Direction (0, 0, 1) gives o
        // = (0, 0) and UV (0.5, 0.5); (0, 0, -1) folds to (1, 1) and UV (1, 1). On the equator the
        // fold changes nothing, so including z = 0 in it leaves no seam.
        const float l1 = std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z);
        vec2 o(d.x / l1, d.y / l1);
        if (d.z <= 0.0f)
            o = vec2((1.0f - std::fabs(o.y)) * signOf(o.x), (1.0f - std::fabs(o.x)) * signOf(o.y));
        // A root exactly at the centre has a zero direction, so l1 is 0 and the division gives
        // NaN. Setting it to 0 places that root at UV (0.5, 0.5) and keeps NaN out of the bounds
        // taken next.
        for (int a = 0; a < 2; ++a)
            if (std::isnan(o[a]))
                o[a] = 0.0f;
        hairDesc.rootUVs[i] = (o + vec2(1.0f, 1.0f)) * 0.5f;
    }
    vec2 uvLo = hairDesc.rootUVs[0], uvHi = hairDesc.rootUVs[0];
    for (const vec2& uv : hairDesc.rootUVs)
        for (int a = 0; a < 2; ++a) {
            uvLo[a] = std::min(uvLo[a], uv[a]);
            uvHi[a] = std::max(uvHi[a], uv[a]);
        }
    vec2 scale;
    for (int a = 0; a < 2; ++a) {
        // When all roots share a coordinate the extent is 0 and the reciprocal infinite. A scale
        // of 1 then maps that coordinate to 0 instead of NaN; a lone strand ends up at UV (0, 0).
        scale[a] = 1.0f / (uvHi[a] - uvLo[a]);
        if (std::isinf(scale[a]))
            scale[a] = 1.0f;
    }
    for (vec2& uv : hairDesc.rootUVs)
        uv = (uv - uvLo) * scale;
}

// The density's subset: type, basis and header copied, the kept curves' points,
// colours, knots and root UVs appended, their records renumbered. Missing colours
// become white, so both evaluation paths read one colour per point.
CurveDesc makeSubset(const CurveDesc& desc, const Array<uint32_t>& kept)
{
    CurveDesc subset;
    subset.type = desc.type;
    subset.basis = desc.basis;
    std::memcpy(subset.header, desc.header, sizeof(subset.header));
    subset.gpuEvaluable = desc.gpuEvaluable;
    const bool hasColors = !desc.colors.empty();
    const bool hasRootUVs = !desc.rootUVs.empty();
    uint64_t points = 0, knots = 0;
    // The counts are summed first so the arrays are reserved once and the copy loop does not have
    // to regrow them.
    for (uint32_t index : kept) {
        points += desc.curves[index].controlPointCount;
        knots += desc.curves[index].knotCount;
    }
    subset.controlPoints.reserve(points);
    subset.colors.reserve(points);
    subset.knots.reserve(knots);
    subset.curves.reserve(kept.size());
    for (uint32_t index : kept) {
        // Works on a copy whose source offsets are still needed by the copy loops, so they are
        // overwritten only after those. If curves 2 and 5 are kept with four points each, their
        // new first control points are 0 and 4.
        CurveSegment curve = desc.curves[index];
        const uint32_t firstPoint = (uint32_t)subset.controlPoints.size();
        const uint32_t firstKnot = (uint32_t)subset.knots.size();
        for (uint32_t k = 0; k < curve.controlPointCount; ++k) {
            subset.controlPoints.push_back(desc.controlPoints[curve.firstControlPoint + k]);
            subset.colors.push_back(hasColors ? desc.colors[curve.firstControlPoint + k] : vec3(1.0f, 1.0f, 1.0f));
        }
        for (uint32_t k = 0; k < curve.knotCount; ++k)
            subset.knots.push_back(desc.knots[curve.firstKnot + k]);
        if (hasRootUVs)
            subset.rootUVs.push_back(desc.rootUVs[index]);
        curve.firstControlPoint = firstPoint;
        curve.firstKnot = firstKnot;
        subset.curves.push_back(curve);
    }
    return subset;
}

// The enumerator values index the path and failure tables in curveShader, so the order here and
// there must stay the same.
enum class CurveKind { Bezier, CubicBezier, BSpline };

// The program of one curve kind, from the resource registry: the registry's reference
// keeps it compiled between evaluations and goes when the registry is cleared, so no
// program outlives the device it was built on. Null (logged once) when it cannot be
// built; a failed kind is not compiled again.
SmartReference<ShaderResource> curveShader(CurveKind kind)
{
    // A failure is remembered for the life of the process, and clearing the registry does not
    // reset it.
    static bool sFailed[3] = {};
    static const char* const kPaths[3] = {"data/shader/scene/hair/hairStrandCurveBezier.comp",
                                          "data/shader/scene/hair/hairStrandCurveCubicBezier.comp",
                                          "data/shader/scene/hair/hairStrandCurveBSpline.comp"};
    const int i = (int)kind;
    if (sFailed[i])
        return nullptr;
    SmartReference<ShaderResource> resource = ShaderResource::create(kPaths[i], ShaderResourceDesc());
    if (!resource || !resource->finalize()) {
        Log::error("Hair: could not build \"%s\"; curves are evaluated on the CPU", kPaths[i]);
        sFailed[i] = true;
        return nullptr;
    }
    return resource;
}

// Returns false before any render state is touched, so the caller can run the CPU path as if
// nothing had happened. True means the dispatch was issued into cache.vertexBuffer; the results
// are not read back. The strand records must already be uploaded, as the shader reads them.
bool evaluateOnGpu(CurveKind kind, const CurveDesc& subset, HairRenderCache& cache)
{
    using namespace rux::literals;
    if (kind == CurveKind::Bezier)
        for (const CurveSegment& curve : subset.curves)
            if (curve.controlPointCount > kMaxGpuBezierPoints)
                return false;
    if (!cache.vertexBuffer.valid(false) || !cache.strandBuffer.valid(false))
        return false;
    // Checking the control points covers the other scratch buffers the shaders read: per point
    // they take 16 bytes, colours 12, curve records at most 16 since each curve has a point, and
    // B-spline knots at most 8, as a valid curve has no more than two knots per point.
    if (cache.vertexBuffer.getDesc().size > kMaxGpuBufferBytes ||
        subset.controlPoints.size() * sizeof(vec4) > kMaxGpuBufferBytes)
        return false;
    HairStrandScratchBuffers scratch;
    if (!scratch.initialize(subset))
        return false;
    const SmartReference<ShaderResource> program = curveShader(kind);
    if (!program)
        return false;
    rux::Shader* shader = &program->getShader();

    rux::OutputDesc outputDesc;
    outputDesc.loadStoreAttachments[0].buffer = &cache.vertexBuffer;
    rux::Output output;
    if (!output.create(outputDesc))
        return false;
    const uint32_t strandCount = (uint32_t)subset.curves.size();
    // The current shader and output are put back after the dispatch, so an evaluation in the
    // middle of other rendering does not disturb its caller.
    rux::Shader* savedShader = rux::Render::getShader();
    rux::Output* savedOutput = rux::Render::getOutput();
    rux::Render::pushProfileGroup("Hair Strands");
    rux::Render::setOutput(&output);
    rux::Render::setShader(shader);
    rux::Render::setParamBuf("bPointsBuffer"_sp, &scratch.controlPoints);
    rux::Render::setParamBuf("bVertexColorsBuffer"_sp, &scratch.colors);
    rux::Render::setParamBuf("bStrandsBuffer"_sp, &cache.strandBuffer);
    rux::Render::setParamBuf("bSegmentsBuffer"_sp, &scratch.curves);
    // Knots are bound for B-splines alone, and the degree is left out for cubic Bezier curves,
    // where it is always 3.
    if (kind == CurveKind::BSpline)
        rux::Render::setParamBuf("bKnotsBuffer"_sp, &scratch.knots);
    rux::Render::setParam1i("uNumSegments"_sp, (int32_t)strandCount);
    if (kind != CurveKind::CubicBezier)
        rux::Render::setParam1i("uCurveDegree"_sp, (int32_t)subset.degree());
    // One thread per strand; split so no dimension passes the device's group limit.
    const uint32_t groups = (strandCount + kStrandsPerGroup - 1) / kStrandsPerGroup;
    constexpr uint32_t kMaxGroups = 65535;
    // 100 strands need 4 groups, sent as 4 x 1. Beyond 65535 groups the second dimension grows:
    // 65536 become 65535 x 2, more than needed, and uNumSegments tells the shader the true strand
    // count.
    if (groups > 0)
        rux::Render::dispatch(std::min(groups, kMaxGroups), (groups + kMaxGroups - 1) / kMaxGroups, 1);
    rux::Render::setShader(savedShader);
    rux::Render::setOutput(savedOutput);
    rux::Render::popProfileGroup();
    // The scratch buffers go to deferred deletion and live until the GPU has passed them.
    return true;
}

// The two factories build one evaluator per strand for the points, with width in w, and one for
// the colours. Both are sampled at the same parameter, so colour stays in step with position. The
// evaluators keep scratch storage and must not be shared between threads.
template <class PointCurve, class ColorCurve>
void evaluateStrandsOnCpu(const CurveDesc& subset, HairDesc& hairDesc, PointCurve makePoints, ColorCurve makeColors)
{
    for (uint64_t i = 0; i < hairDesc.strands.size(); ++i) {
        const HairStrand& strand = hairDesc.strands[i];
        const CurveSegment& curve = subset.curves[i];
        auto points = makePoints(curve);
        auto colors = makeColors(curve);
        for (uint32_t k = 0; k < strand.vertexCount; ++k) {
            const float s = vertexParameter(k, strand.vertexCount);
            const vec4 p = points.evaluate(s);
            HairStrandVertex& vertex = hairDesc.vertices[strand.firstVertex + k];
            vertex.position = vec3(p.x, p.y, p.z);
            vertex.radius = p.w * 0.5f;
            vertex.parameter = s;
            vertex.color = colors.evaluate(s);
        }
    }
}

HairDesc evaluateCurved(CurveKind kind, const CurveDesc& full, const CurveDesc& subset, float tessellation,
                        HairRenderCache& cache)
{
    // The order matters: the layout sizes the buffers, the buffers must exist before the strand
    // upload, and the dispatch reads the uploaded strands.
    HairDesc hairDesc;
    populateHairStrandData(full, subset, tessellation, hairDesc);
    initializeHairRenderCache(full, hairDesc.vertices.size(), cache);
    uploadStrands(hairDesc.strands, cache);

    const bool onGpu = evaluateOnGpu(kind, subset, cache);
    // After a compute evaluation hairDesc.vertices stays zero-filled, so it must not be uploaded,
    // which would overwrite the shader's output, nor used for the roots. That is why onGpu is
    // passed on to initializeRootUVs.
    if (onGpu) {
        ++sGpuEvaluations;
    } else {
        ++sCpuEvaluations;
        const uint32_t degree = subset.degree();
        switch (kind) {
        case CurveKind::Bezier:
            evaluateStrandsOnCpu(
                subset, hairDesc,
                [&](const CurveSegment& c) {
                    return BezierCurve<vec4>(&subset.controlPoints[c.firstControlPoint], c.controlPointCount);
                },
                [&](const CurveSegment& c) {
                    return BezierCurve<vec3>(&subset.colors[c.firstControlPoint], c.controlPointCount);
                });
            break;
        case CurveKind::CubicBezier:
            evaluateStrandsOnCpu(
                subset, hairDesc,
                [&](const CurveSegment& c) { return CubicBezierCurve<vec4>(&subset.controlPoints[c.firstControlPoint]); },
                [&](const CurveSegment& c) { return CubicBezierCurve<vec3>(&subset.colors[c.firstControlPoint]); });
            break;
        case CurveKind::BSpline:
            evaluateStrandsOnCpu(
                subset, hairDesc,
                [&](const CurveSegment& c) {
                    return BSplineCurve<vec4>(degree, &subset.controlPoints[c.firstControlPoint], c.controlPointCount,
                                              &subset.knots[c.firstKnot]);
                },
                [&](const CurveSegment& c) {
                    return BSplineCurve<vec3>(degree, &subset.colors[c.firstControlPoint], c.controlPointCount,
                                              &subset.knots[c.firstKnot]);
                });
            break;
        }
        uploadVertices(hairDesc, cache);
    }
    initializeRootUVs(subset, onGpu, hairDesc);
    updateHairRenderCache(hairDesc.strands, hairDesc.rootUVs, cache);
    return hairDesc;
}

// An empty array makes no buffer and is no failure. The flag is only ever cleared, so one flag can
// gather the outcome of several calls.
template <class T>
void makeScratch(rux::Buffer& buffer, const Array<T>& values, uint16_t stride, bool& ok)
{
    if (values.empty())
        return;
    rux::BufferDesc desc;
    desc.data = values.data;
    desc.size = values.size() * sizeof(T);
    desc.shaderStride = stride;
    desc.type = rux::BUFFER_SHADER;
    if (!buffer.create(desc))
        ok = false;
}

} // namespace

// ---- Curves ----

template <class T>
BezierCurve<T>::BezierCurve(const T* points, uint32_t count) : mPoints(points), mDegree(count > 0 ? count - 1 : 0)
{
    // The first pass of evaluate already reduces the points to degree values, so one entry fewer
    // than the points is enough and the caller's points are never written.
    mScratch.resize(mDegree);
}

template <class T>
T BezierCurve<T>::evaluate(float s)
{
    if (mDegree == 0)
        return mPoints[0];
    for (uint32_t i = 0; i < mDegree; ++i)
        mScratch[i] = lerp(mPoints[i], mPoints[i + 1], s);
    // Each pass blends neighbours in place. Going upwards is required: entry i reads i + 1 before
    // that one is overwritten. For points 0, 4, 0 at s = 0.5 the first pass gives 2, 2 and the
    // second gives 2. The work grows with the square of the degree.
    for (uint32_t n = mDegree - 1; n > 0; --n)
        for (uint32_t i = 0; i < n; ++i)
            mScratch[i] = lerp(mScratch[i], mScratch[i + 1], s);
    return mScratch[0];
}

template <class T>
T CubicBezierCurve<T>::evaluate(float s) const
{
    // The Bernstein weights are written out, which needs no scratch storage and lets evaluate be
    // const. At s = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const float r = 1.0f - s;
    return mP[0] * (r * r * r) + mP[1] * (3.0f * s * r * r) + mP[2] * (3.0f * s * s * r) + mP[3] * (s * s * s);
}

template <class T>
BSplineCurve<T>::BSplineCurve(uint32_t degree, const T* points, uint32_t count, const float* knots)
    : mDegree(degree), mPoints(points), mCount(count), mKnots(knots)
{
    // Sized to all control points so it takes the same index as the points, although one
    // evaluation uses just degree + 1 entries.
    mWork.resize(count);
}

// Needs at least degree + 1 points, which isAbnormalCurve ensures; with fewer, span - p would wrap
// below zero. Example: degree 2, four points, knots 0 0 0 1 2 2 2 and s = 0.5 give u = 1 and span
// 2. Round 1 sets entry 2 to the midpoint of points 1 and 2 and entry 1 to point 1; round 2 has a
// = 1 and keeps entry 2, the midpoint, as the result.
template <class T>
T BSplineCurve<T>::evaluate(float s)
{
    const uint32_t p = mDegree;
    const float* t = mKnots;
    const float u = t[p] + s * (t[mCount] - t[p]);  // knot[m - p - 1] with m = count + p + 1
    // The last span also stands for knots that never bracket u (not increasing, NaN).
    uint32_t span = mCount - 1;
    // Both ends of a span are included, so the tip at u = t[mCount] still finds one. At a knot
    // shared by two spans the lower one wins.
    for (uint32_t i = p; i < mCount; ++i)
        if (t[i] <= u && u <= t[i + 1]) {
            span = i;
            break;
        }
    for (uint32_t j = span - p; j <= span; ++j)
        mWork[j] = mPoints[j];
    for (uint32_t r = 1; r <= p; ++r)
        for (uint32_t j = span; j >= span - p + r; --j) {
            const float denominator = t[j + p - r + 1] - t[j];
            // Repeated knots can make the span empty; a weight of 0 then avoids dividing by zero
            // and takes the lower neighbour.
            const float a = denominator != 0.0f ? (u - t[j]) / denominator : 0.0f;
            mWork[j] = mWork[j - 1] * (1.0f - a) + mWork[j] * a;
        }
    return mWork[span];
}

// The template bodies live here rather than in the header, so other files can link against these
// instantiations alone; a new element type needs its own line.
template class BezierCurve<vec4>;
template class BezierCurve<vec3>;
template class CubicBezierCurve<vec4>;
template class CubicBezierCurve<vec3>;
template class BSplineCurve<vec4>;
template class BSplineCurve<vec3>;

// ---- Scratch buffers ----

bool HairStrandScratchBuffers::initialize(const CurveDesc& desc)
{
    if (!desc.gpuEvaluable)
        return false;
    bool ok = true;
    makeScratch(controlPoints, desc.controlPoints, 16, ok);
    makeScratch(colors, desc.colors, 12, ok);
    makeScratch(curves, desc.curves, 16, ok);
    makeScratch(knots, desc.knots, 4, ok);
    return ok;
}

// ---- Evaluation ----

bool HairStrandEval::isAbnormalCurve(const CurveDesc& desc)
{
    const uint64_t pointCount = desc.controlPoints.size();
    if (!desc.colors.empty() && desc.colors.size() < pointCount)
        return true;
    if (!desc.rootUVs.empty() && desc.rootUVs.size() < desc.curves.size())
        return true;
    const uint32_t degree = desc.degree();
    for (const CurveSegment& curve : desc.curves) {
        // Held in 64 bits so that adding it to the 32-bit first index cannot wrap and slip past
        // the range check.
        const uint64_t c = curve.controlPointCount;
        if (c == 0 || curve.firstControlPoint + c > pointCount)
            return true;
        if (desc.type == CurveDesc::kCubic && desc.basis == CurveDesc::kBezier && c != 4)
            return true;
        // Linear curves are exempt whatever their basis, since they are evaluated without knots. A
        // cubic B-spline with 6 points needs exactly 10 knots.
        if (desc.basis == CurveDesc::kBSpline && desc.type != CurveDesc::kLinear) {
            if (curve.knotCount != c + degree + 1 || c < degree + 1)
                return true;
            if ((uint64_t)curve.firstKnot + curve.knotCount > desc.knots.size())
                return true;
        }
    }
    return false;
}

// Blends between one and ten samples per control point and rounds down. Four points give 4
// vertices at tessellation 0, 7 at 0.1, 22 at 0.5 and 40 at 1.
uint32_t HairStrandEval::strandVertexCount(uint32_t controlPointCount, float tessellation)
{
    const float t = saneTessellation(tessellation);
    const float c = (float)controlPointCount;
    return (uint32_t)(c * (1.0f - t) + c * 10.0f * t);
}

Array<uint32_t> HairStrandEval::selectCurves(uint32_t curveCount, float density)
{
    Array<uint32_t> kept;
    if (curveCount == 0)
        return kept;
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // is false.
    const float d = std::min(std::max(0.0f, density), 1.0f);  // NaN counts as 0
    uint32_t n = (uint32_t)std::floor((double)d * (double)curveCount);
    // At least one curve is kept even at density 0, so a groom that has curves never vanishes
    // entirely.
    n = std::min(std::max(n, 1u), curveCount);
    if (density >= 1.0f) {
        kept.resize(curveCount);
        for (uint32_t i = 0; i < curveCount; ++i)
            kept[i] = i;
        return kept;
    }
    // Stratified: one curve from each of n equal strata, by a fixed-seed generator so
    // the same curves are kept on every run.
    const double t = (double)curveCount / (double)n;
    uint32_t state = 0xDEADBEEFu;
    auto step = [&state]() {
        state = state * 214013u + 2531011u;
        return (uint64_t)(state >> 16);
    };
    // Starting each stratum no lower than one past the previous pick keeps the result strictly
    // increasing and free of duplicates.
    double previous = -1.0;
    kept.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double b = std::max(previous + 1.0, (double)i * t);
        const double c = (double)(i + 1) * t - b;
        if (!(c > 0.0))
            continue;
        // Four 16-bit steps make one 64-bit number. They are separate statements so the order of
        // the calls, and with it the result, is fixed.
        uint64_t value = step() << 48;
        value |= step() << 32;
        value |= step() << 16;
        value |= step();
        // The pick lies in [low, high). With 10 curves and density 0.4, n is 4 and t is 2.5, so
        // the strata are 0-1, 2-4, 5-6 and 7-9. A stratum without a whole number of its own falls
        // back to low.
        const uint64_t low = (uint64_t)std::trunc(b);
        const double high = std::floor(c + b);
        const uint64_t range = high > (double)low ? (uint64_t)high - low : 1;
        const uint64_t pick = low + value % range;
        if (pick >= curveCount)
            break;
        kept.push_back((uint32_t)pick);
        previous = (double)pick;
    }
    return kept;
}

HairDesc HairStrandEval::evaluateCurve(const CurveDesc& desc, float tessellation, float density, HairRenderCache& cache)
{
    if (desc.curves.empty())
        return HairDesc();
    // Must come before makeSubset and the evaluators, which index the arrays on the strength of
    // these checks.
    if (isAbnormalCurve(desc)) {
        Log::warn("Hair: the groom's curve data is malformed; nothing is evaluated");
        return HairDesc();
    }
    const bool bezier = desc.basis == CurveDesc::kBezier;
    const bool supported = desc.type == CurveDesc::kLinear || desc.basis == CurveDesc::kBSpline || bezier;
    if (!supported || desc.degree() == 0)
        return HairDesc();

    const CurveDesc subset = makeSubset(desc, selectCurves((uint32_t)desc.curves.size(), density));
    // Type is tested before basis, so a linear groom stays a polyline even when its basis says
    // B-spline. Cubic Bezier curves go to the fixed four-point evaluator and Bezier curves of
    // another degree to the general one.
    if (desc.type == CurveDesc::kLinear)
        return evaluateLinearCurve(desc, subset, tessellation, cache);
    if (desc.basis == CurveDesc::kBSpline)
        return evaluateBSplineCurve(desc, subset, tessellation, cache);
    if (desc.type == CurveDesc::kCubic)
        return evaluateCubicBezierCurve(desc, subset, tessellation, cache);
    return evaluateBezierCurve(desc, subset, tessellation, cache);
}

HairDesc HairStrandEval::evaluateLinearCurve(const CurveDesc& full, const CurveDesc& subset, float, HairRenderCache& cache)
{
    // A polyline is its control points: no tessellation.
    HairDesc hairDesc;
    // Tessellation 0 makes each strand's vertex count equal its control point count, which is what
    // lets k index both in the loop below.
    populateHairStrandData(full, subset, 0.0f, hairDesc);
    initializeHairRenderCache(full, hairDesc.vertices.size(), cache);
    for (uint64_t i = 0; i < hairDesc.strands.size(); ++i) {
        const HairStrand& strand = hairDesc.strands[i];
        const CurveSegment& curve = subset.curves[i];
        for (uint32_t k = 0; k < strand.vertexCount; ++k) {
            const vec4& p = subset.controlPoints[curve.firstControlPoint + k];
            HairStrandVertex& vertex = hairDesc.vertices[strand.firstVertex + k];
            vertex.position = vec3(p.x, p.y, p.z);
            vertex.radius = p.w * 0.5f;
            // The parameter follows the vertex number, not the length along the strand, so
            // unevenly spaced points still get even steps.
            vertex.parameter = vertexParameter(k, strand.vertexCount);
            vertex.color = subset.colors[curve.firstControlPoint + k];
        }
    }
    // Linear strands have no compute path and always count as a CPU evaluation. The vertices are
    // filled by now, so the roots can be read from them.
    ++sCpuEvaluations;
    uploadVertices(hairDesc, cache);
    initializeRootUVs(subset, false, hairDesc);
    updateHairRenderCache(hairDesc.strands, hairDesc.rootUVs, cache);
    return hairDesc;
}

HairDesc HairStrandEval::evaluateBezierCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                             HairRenderCache& cache)
{
    return evaluateCurved(CurveKind::Bezier, full, subset, tessellation, cache);
}

HairDesc HairStrandEval::evaluateCubicBezierCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                                  HairRenderCache& cache)
{
    return evaluateCurved(CurveKind::CubicBezier, full, subset, tessellation, cache);
}

HairDesc HairStrandEval::evaluateBSplineCurve(const CurveDesc& full, const CurveDesc& subset, float tessellation,
                                              HairRenderCache& cache)
{
    return evaluateCurved(CurveKind::BSpline, full, subset, tessellation, cache);
}

uint32_t HairStrandEval::getGpuEvaluationCount() { return sGpuEvaluations; }
uint32_t HairStrandEval::getCpuEvaluationCount() { return sCpuEvaluations; }

} // namespace qorv
