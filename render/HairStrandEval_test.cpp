/*
 * Checks how hair curve descriptions become strand vertices, strand records, root texture
 * coordinates and GPU buffers. Small builders make a CurveDesc, HairStrandEval::evaluateCurve
 * turns it into a HairDesc and fills a HairRenderCache, and the tests compare the two, reading
 * buffers back where the device's copy matters. The evaluation counters are shared by the whole
 * process, so tests take a value before a call and compare the difference. Numerical truth comes
 * from a reference file computed elsewhere; the remaining expectations are worked out by hand from
 * the curve layouts. The fixture empties the shader programs from the resource registry before the
 * base fixture shuts down.
 */
#include "render/HairStrandEval.h"

#include "core/Resource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qorv {
namespace {

// ---- Fixtures ----

// A description of the given curves: point k of a curve sits at (curve, k, 0) with
// width 0.1 (k + 1), colour (k, curve, 1) / 10.
CurveDesc makeCurves(uint32_t type, uint32_t basis, std::initializer_list<uint32_t> counts, bool colors = true)
{
    CurveDesc d;
    d.type = type;
    d.basis = basis;
    uint32_t curve = 0;
    for (uint32_t c : counts) {
        // The start index is the number of points stored so far, so curves lie back to back:
        // counts {3, 5} start at points 0 and 3. The two knot fields stay 0 until a test fills
        // them.
        d.curves.push_back({(uint32_t)d.controlPoints.size(), c, 0, 0});
        for (uint32_t k = 0; k < c; ++k) {
            d.controlPoints.push_back(vec4((float)curve, (float)k, 0.0f, 0.1f * (float)(k + 1)));
            if (colors)
                d.colors.push_back(vec3((float)k / 10.0f, (float)curve / 10.0f, 0.1f));
        }
        ++curve;
    }
    return d;
}

// Uniform clamped knots for each curve of a B-spline description.
void addClampedKnots(CurveDesc& d)
{
    // Needs more control points than the degree in each curve; otherwise the span count below is
    // zero or wraps around, and it is the divisor. The test for a curve with too few points
    // therefore writes its knots by hand.
    const uint32_t p = d.degree();
    for (CurveSegment& curve : d.curves) {
        curve.firstKnot = (uint32_t)d.knots.size();
        curve.knotCount = curve.controlPointCount + p + 1;
        // The number of knot spans with length. Six points of degree 3 give 3 spans and 10 knots:
        // 0 0 0 0 1/3 2/3 1 1 1 1. The repeated end values make the curve start and finish on its
        // first and last points.
        const uint32_t inner = curve.controlPointCount - p;
        for (uint32_t i = 0; i < curve.knotCount; ++i)
            d.knots.push_back((float)std::min(std::max<int>(0, (int)i - (int)p), (int)inner) / (float)inner);
    }
}

// Copies a whole buffer into a vector of T, with the element count taken from the buffer's byte
// size. T must have the same layout as the stored records, since the bytes are copied as they are.
template <class T>
std::vector<T> readBack(rux::Buffer& buffer)
{
    std::vector<T> out(buffer.getDesc().size / sizeof(T));
    const void* mapped = buffer.map(rux::BUFFER_MAP_READ);
    // A failed map yields an empty vector, which the callers notice through their size assertions.
    if (!mapped)
        return {};
    std::memcpy(out.data(), mapped, out.size() * sizeof(T));
    buffer.unmap();
    return out;
}

// ---- Reference cases from scipy (scripts/gen_hair_reference.py) ----

struct ReferenceCurve {
    std::vector<vec4> points;
    std::vector<vec3> colors;
    std::vector<float> knots;
    // One row per expected strand vertex, in the order the strand stores them. The fourth value is
    // the full width, while a strand vertex keeps the radius.
    std::vector<std::vector<double>> expected;  // x y z width r g b s
};

// One reference groom with its settings. describe() can be called once per path, because it builds
// a fresh description and leaves the case unchanged.
struct ReferenceCase {
    std::string name;
    uint32_t type = 0, basis = 0;
    float tessellation = 0.0f;
    std::vector<ReferenceCurve> curves;

    CurveDesc describe(bool gpu) const
    {
        CurveDesc d;
        d.type = type;
        d.basis = basis;
        d.gpuEvaluable = gpu;
        for (const ReferenceCurve& c : curves) {
            // Both start indices are read before this curve's points and knots are appended, so
            // they name the first element about to be added. A curve without knots gets a count of
            // 0.
            d.curves.push_back({(uint32_t)d.controlPoints.size(), (uint32_t)c.points.size(), (uint32_t)d.knots.size(),
                                (uint32_t)c.knots.size()});
            for (size_t i = 0; i < c.points.size(); ++i) {
                d.controlPoints.push_back(c.points[i]);
                d.colors.push_back(c.colors[i]);
            }
            for (float k : c.knots)
                d.knots.push_back(k);
        }
        return d;
    }
};

// Reads whitespace-separated text: a header of name, type, basis, tessellation and curve count,
// then for each curve a word, three counts, the points with their colours, the knots and the
// expected rows. A file that cannot be opened gives an empty list, which the caller's check on the
// number of cases turns into a failure.
std::vector<ReferenceCase> loadReference()
{
    std::vector<ReferenceCase> cases;
    std::ifstream in(HAIR_REFERENCE_PATH);
    std::string word;
    // The same variable also takes the word that opens each curve; by the time the loop condition
    // runs again the stream stands at the next case or at the end.
    while (in >> word && word == "case") {
        ReferenceCase rc;
        size_t curveCount = 0;
        in >> rc.name >> rc.type >> rc.basis >> rc.tessellation >> curveCount;
        for (size_t c = 0; c < curveCount; ++c) {
            ReferenceCurve curve;
            size_t points = 0, knots = 0, vertices = 0;
            in >> word >> points >> knots >> vertices;
            for (size_t i = 0; i < points; ++i) {
                vec4 p;
                vec3 col;
                in >> p.x >> p.y >> p.z >> p.w >> col.x >> col.y >> col.z;
                curve.points.push_back(p);
                curve.colors.push_back(col);
            }
            curve.knots.resize(knots);
            for (float& k : curve.knots)
                in >> k;
            // The rows are sized first, eight values each, so the loops below can read straight
            // into them.
            curve.expected.assign(vertices, std::vector<double>(8));
            for (auto& e : curve.expected)
                for (double& v : e)
                    in >> v;
            rc.curves.push_back(std::move(curve));
        }
        cases.push_back(std::move(rc));
    }
    return cases;
}

// Compares the strand vertices with the reference, curve by curve; vertices is the
// CPU list or the vertex buffer read back.
void expectReference(const ReferenceCase& rc, const HairDesc& hair, const std::vector<HairStrandVertex>& vertices,
                     const char* path)
{
    SCOPED_TRACE(rc.name + " on the " + path);
    // A failed ASSERT leaves just this helper, not the calling test, so the other path and the
    // remaining cases still run.
    ASSERT_EQ(rc.curves.size(), hair.strands.size());
    for (size_t c = 0; c < rc.curves.size(); ++c) {
        const HairStrand& strand = hair.strands[c];
        const auto& expected = rc.curves[c].expected;
        // The counts must agree before the loop, which indexes the expected rows by the strand's
        // own vertex count.
        ASSERT_EQ(expected.size(), strand.vertexCount) << "curve " << c;
        // Guards the reads below: a strand record that points past the list would otherwise read
        // outside it.
        ASSERT_LE(strand.firstVertex + strand.vertexCount, vertices.size());
        for (uint32_t k = 0; k < strand.vertexCount; ++k) {
            const HairStrandVertex& v = vertices[strand.firstVertex + k];
            const auto& e = expected[k];
            // Laid out in the order of the reference row. The radius is doubled to compare with
            // the width, so a width of 0.3 matches a radius of 0.15.
            const float got[8] = {v.position.x, v.position.y, v.position.z, v.radius * 2.0f,
                                  v.color.x,    v.color.y,    v.color.z,    v.parameter};
            for (int i = 0; i < 8; ++i)
                EXPECT_NEAR(e[i], got[i], 1e-5) << "curve " << c << " vertex " << k << " component " << i;
        }
    }
}

// The curve programs live in the resource registry; emptying it between tests lets
// the device go at exit with nothing built on it still held.
class HairStrandEvalTest : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        Resource::clearCache(ShaderResource::kType);
        rux::test::GpuTest::TearDown();
    }
};

// Registry entries whose key names a curve program.
int storedCurvePrograms()
{
    int found = 0;
    // The state is handed back on each call so that the walk goes on from the previous entry,
    // until a null resource ends it.
    SmartReference<SmartReferenceObject> state;
    const char* name = nullptr;
    while (Resource* r = Resource::iterate(state, &name))
        if (r->getType() == ShaderResource::kType && name && std::strstr(name, "hairStrandCurve"))
            ++found;
    return found;
}

TEST_F(HairStrandEvalTest, CurveProgramsAreHeldByTheRegistryOnly)
{
    CurveDesc desc = makeCurves(1, 1, {3, 3});
    {
        // The inner scope destroys the cache before the registry is searched, so the program found
        // afterwards is not there on the cache's account.
        HairRenderCache cache;
        const uint32_t before = HairStrandEval::getGpuEvaluationCount();
        HairStrandEval::evaluateCurve(desc, 0.5f, 1.0f, cache);
        // Establishes that the GPU path ran. On the CPU path the registry counts below would say
        // nothing about curve programs.
        ASSERT_EQ(before + 1, HairStrandEval::getGpuEvaluationCount());
    }
    EXPECT_EQ(1, storedCurvePrograms());
    // Cleared (as at shutdown), the program is gone, and the next evaluation builds it
    // again rather than using one that was dropped.
    Resource::clearCache(ShaderResource::kType);
    EXPECT_EQ(0, storedCurvePrograms());
    HairRenderCache cache;
    const uint32_t before = HairStrandEval::getGpuEvaluationCount();
    const HairDesc again = HairStrandEval::evaluateCurve(desc, 0.5f, 1.0f, cache);
    EXPECT_EQ(before + 1, HairStrandEval::getGpuEvaluationCount());
    EXPECT_EQ(1, storedCurvePrograms());
    // The rebuilt program must also give a usable result: both curves are kept at density 1.
    EXPECT_EQ(2u, again.strands.size());
}

TEST_F(HairStrandEvalTest, CurvesMatchScipyOnCpuAndGpu)
{
    const std::vector<ReferenceCase> cases = loadReference();
    // The exact count catches a missing file as well as one that stopped parsing early; with an
    // empty list the loop below would pass without testing anything.
    ASSERT_EQ(6u, cases.size()) << "reference file " << HAIR_REFERENCE_PATH;
    for (const ReferenceCase& rc : cases) {
        for (bool gpu : {false, true}) {
            const uint32_t gpuBefore = HairStrandEval::getGpuEvaluationCount();
            const CurveDesc desc = rc.describe(gpu);
            // Abnormal descriptions evaluate to an empty groom, so a rejected reference case is
            // reported here by name and not as a puzzling count mismatch later.
            ASSERT_FALSE(HairStrandEval::isAbnormalCurve(desc)) << rc.name;
            HairRenderCache cache;
            const HairDesc hair = HairStrandEval::evaluateCurve(desc, rc.tessellation, 1.0f, cache);
            // The counter tells which path ran. Without it, a silent fall back to the CPU would
            // still match the reference and hide an untested shader.
            EXPECT_EQ(gpu ? gpuBefore + 1 : gpuBefore, HairStrandEval::getGpuEvaluationCount()) << rc.name;
            // Either way the buffer holds the vertices; the CPU list only on the CPU path.
            const std::vector<HairStrandVertex> uploaded = readBack<HairStrandVertex>(cache.vertexBuffer);
            expectReference(rc, hair, uploaded, gpu ? "GPU" : "CPU");
            if (!gpu)
                expectReference(rc, hair, std::vector<HairStrandVertex>(hair.vertices.begin(), hair.vertices.end()),
                                "CPU list");
        }
    }
}

TEST_F(HairStrandEvalTest, LongBezierCurvesAndUnevaluableDescriptionsStayOnCpu)
{
    // The pair 64 and 65 brackets the longest Bezier curve the GPU path takes. The third case is
    // short enough, but its description forbids the GPU.
    const struct {
        uint32_t points;
        bool gpuEvaluable;
        bool onGpu;
    } cases[] = {{64, true, true}, {65, true, false}, {5, false, false}};
    for (const auto& c : cases) {
        // The short first curve shows that one long curve sends the whole groom to the CPU. The
        // quadratic type is used because its Bezier form accepts these point counts, while the
        // cubic form refuses 3 and 5.
        CurveDesc d = makeCurves(CurveDesc::kQuadratic, CurveDesc::kBezier, {3, c.points});
        d.gpuEvaluable = c.gpuEvaluable;
        const uint32_t gpuBefore = HairStrandEval::getGpuEvaluationCount();
        const uint32_t cpuBefore = HairStrandEval::getCpuEvaluationCount();
        HairRenderCache cache;
        const HairDesc hair = HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
        // The counters are unsigned and only their differences are compared, so evaluations made
        // by earlier tests do not matter.
        EXPECT_EQ(c.onGpu ? 1u : 0u, HairStrandEval::getGpuEvaluationCount() - gpuBefore) << c.points;
        EXPECT_EQ(c.onGpu ? 0u : 1u, HairStrandEval::getCpuEvaluationCount() - cpuBefore) << c.points;
        // The long curve's tip is its last point, whichever path ran.
        const std::vector<HairStrandVertex> vertices = readBack<HairStrandVertex>(cache.vertexBuffer);
        ASSERT_EQ(3u + c.points, vertices.size());
        // The last vertex belongs to the second curve, which makeCurves places at x = 1. With 64
        // points its last control point has y = 63.
        EXPECT_NEAR(1.0f, vertices.back().position.x, 1e-6f);
        EXPECT_NEAR((float)(c.points - 1), vertices.back().position.y, 1e-4f);
        EXPECT_EQ(1.0f, vertices.back().parameter);
    }
}

TEST_F(HairStrandEvalTest, GroomsPastTheShadersBufferRangeStayOnCpu)
{
    // 105,000 cubic Bezier curves at full tessellation: 4.2 million vertices, more than
    // the 128 MiB a shader is sure to see of the vertex buffer.
    constexpr uint32_t kCurves = 105000;
    CurveDesc d;
    d.type = CurveDesc::kCubic;
    d.basis = CurveDesc::kBezier;
    // The arrays are sized once and filled by index, which spares this large groom repeated
    // growth. Colours are left out, as they are optional.
    d.curves.resize(kCurves);
    d.controlPoints.resize(4ull * kCurves);
    for (uint32_t c = 0; c < kCurves; ++c) {
        d.curves[c] = {4 * c, 4, 0, 0};
        for (uint32_t k = 0; k < 4; ++k)
            d.controlPoints[4ull * c + k] = vec4((float)c, (float)k, 0.0f, 0.02f);
    }
    const uint32_t gpuBefore = HairStrandEval::getGpuEvaluationCount();
    HairRenderCache cache;
    const HairDesc hair = HairStrandEval::evaluateCurve(d, 1.0f, 1.0f, cache);
    EXPECT_EQ(gpuBefore, HairStrandEval::getGpuEvaluationCount());
    // Four points at full tessellation give 40 vertices per curve, so 105,000 curves give
    // 4,200,000.
    ASSERT_EQ(40ull * kCurves, hair.vertices.size());
    // At 32 bytes per vertex the buffer takes 134,400,000 bytes, just over the limit of
    // 134,217,728. A smaller vertex would bring the groom under the limit and the test would no
    // longer exercise it.
    ASSERT_GT(cache.vertexBuffer.getDesc().size, 1ull << 27);
    // Maps the buffer directly and copies out one vertex, where readBack would duplicate the whole
    // 128 MiB.
    const HairStrandVertex* mapped = (const HairStrandVertex*)cache.vertexBuffer.map(rux::BUFFER_MAP_READ);
    ASSERT_NE(nullptr, mapped);
    const HairStrandVertex last = mapped[hair.vertices.size() - 1];
    cache.vertexBuffer.unmap();
    // The tip must equal the last control point exactly, with no tolerance: x = 104999 is still
    // exact in a float.
    EXPECT_EQ(vec3((float)(kCurves - 1), 3.0f, 0.0f), last.position);
}

// ---- Subset, sizes and records ----

TEST_F(HairStrandEvalTest, DensityKeepsOneCurvePerStratumRepeatably)
{
    // The kept count is curves times density with the fraction dropped: 7 at 0.3 is 2.1 and gives
    // 2, 3 at 0.99 is 2.97 and gives 2. Density is held to the range 0 to 1, NaN counts as 0, and
    // a groom with curves keeps at least one. No curves give an empty selection.
    const struct {
        uint32_t curves;
        float density;
        uint32_t kept;
    } cases[] = {{10, 0.5f, 5},  {10, 0.0f, 1},  {10, -3.0f, 1},  {10, NAN, 1}, {10, 1.0f, 10},
                 {10, 7.0f, 10}, {7, 0.25f, 1},  {7, 0.3f, 2},    {1000, 0.1f, 100}, {3, 0.99f, 2},
                 {0, 0.5f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.curves << " curves at density " << c.density);
        const Array<uint32_t> kept = HairStrandEval::selectCurves(c.curves, c.density);
        ASSERT_EQ(c.kept, kept.size());
        const Array<uint32_t> again = HairStrandEval::selectCurves(c.curves, c.density);
        for (uint64_t i = 0; i < kept.size(); ++i) {
            // The same arguments must select the same curves, or a groom would change from one
            // evaluation to the next. A later test also relies on this to find out which curves
            // evaluateCurve kept.
            EXPECT_EQ(again[i], kept[i]);
            // Stratum i covers [i t, (i + 1) t) with t = curves / kept.
            const double t = (double)c.curves / (double)kept.size();
            // Seven curves with two kept give t = 3.5: the first pick lies in 0 to 2 and the
            // second in 3 to 6. The strata do not overlap, so the picks are distinct and
            // ascending.
            EXPECT_GE(kept[i], (uint32_t)std::trunc(i * t)) << i;
            EXPECT_LT(kept[i], (uint32_t)std::floor((i + 1) * t)) << i;
        }
    }
    // Half of ten pairs: not always the first (or the second) of each pair.
    const Array<uint32_t> half = HairStrandEval::selectCurves(10, 0.5f);
    // With strata of two, an odd index means the second curve of its pair was taken. A total of 0
    // or 5 would mean the same side every time, a visible pattern in evenly laid out hair.
    uint32_t odd = 0;
    for (uint32_t k : half)
        odd += k % 2;
    EXPECT_GT(odd, 0u);
    EXPECT_LT(odd, 5u);
}

TEST_F(HairStrandEvalTest, TessellationMultipliesSamplesUpToTen)
{
    // The expected factor is 1 + 9 t, with t held to 0 to 1 and NaN taken as 0. Four points at 0.5
    // give 4 * 5.5 = 22, and one point gives 5.5, cut to 5.
    const struct {
        uint32_t points;
        float tessellation;
        uint32_t vertices;
    } cases[] = {{4, 0.5f, 22}, {4, 0.0f, 4}, {4, 1.0f, 40}, {1, 0.5f, 5}, {3, -1.0f, 3}, {3, NAN, 3}, {3, 2.0f, 30}};
    for (const auto& c : cases)
        EXPECT_EQ(c.vertices, HairStrandEval::strandVertexCount(c.points, c.tessellation))
            << c.points << " points at " << c.tessellation;
}

TEST_F(HairStrandEvalTest, StrandRecordsAndRibbonTotalsCountFullAndKeptCurves)
{
    const CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4, 4, 4, 4});
    HairRenderCache cache;
    const HairDesc all = HairStrandEval::evaluateCurve(d, 0.5f, 1.0f, cache);
    ASSERT_EQ(4u, all.strands.size());
    for (uint32_t i = 0; i < 4; ++i) {
        const HairStrand& s = all.strands[i];
        // A strand of 22 vertices becomes a ribbon with two vertices per sample, 44 in all. Its 21
        // segments take two triangles of three indices each, 126 in all. The starts are running
        // sums of these.
        EXPECT_EQ(22u * i, s.firstVertex);
        EXPECT_EQ(22u, s.vertexCount);
        EXPECT_EQ(44u * i, s.firstRibbonVertex);
        EXPECT_EQ(126u * i, s.firstRibbonIndex);
        EXPECT_EQ(s.firstRibbonIndex, s.firstRibbonIndexAgain);
    }
    EXPECT_EQ(4u * 44, all.fullRibbonVertexCount);
    EXPECT_EQ(4u * 126, all.fullRibbonIndexCount);
    // The padding of 2 is added once to the total and not per strand: 504 indices become 506.
    EXPECT_EQ(4u * 126 + 2, all.fullRibbonIndexCountPadded);
    EXPECT_EQ(all.fullRibbonVertexCount, all.ribbonVertexCount);
    EXPECT_EQ(all.fullRibbonIndexCountPadded, all.ribbonIndexCountPadded);
    const std::vector<HairStrand> uploaded = readBack<HairStrand>(cache.strandBuffer);
    ASSERT_EQ(4u, uploaded.size());
    EXPECT_EQ(66u, uploaded[3].firstVertex);
    // The fourth strand starts after three others: 3 * 22 = 66 vertices and 3 * 126 = 378 indices.
    // Reading the last field back also shows that the record's layout survives the upload.
    EXPECT_EQ(378u, uploaded[3].firstRibbonIndexAgain);

    // Half the curves: the full totals stay, the kept ones halve; the strand buffer keeps
    // room for every curve, the vertex buffer only for the kept strands.
    const HairDesc half = HairStrandEval::evaluateCurve(d, 0.5f, 0.5f, cache);
    ASSERT_EQ(2u, half.strands.size());
    EXPECT_EQ(all.fullRibbonVertexCount, half.fullRibbonVertexCount);
    EXPECT_EQ(all.fullRibbonIndexCount, half.fullRibbonIndexCount);
    EXPECT_EQ(2u * 44, half.ribbonVertexCount);
    EXPECT_EQ(2u * 126 + 2, half.ribbonIndexCountPadded);
    // A strand record is five 32-bit values, 20 bytes, and the buffer has room for four although
    // two are in use.
    EXPECT_EQ(4u * 20, cache.strandBuffer.getDesc().size);
    // Two kept strands of 22 vertices at 32 bytes: three position values, radius, three colour
    // values and parameter, as floats.
    EXPECT_EQ(44u * 32, cache.vertexBuffer.getDesc().size);
    EXPECT_EQ(2u * 8, half.rootUVs.size() * sizeof(vec2));
}

TEST_F(HairStrandEvalTest, CacheBuffersAreRemadeOnlyWhenTheirSizeChanges)
{
    const CurveDesc d = makeCurves(CurveDesc::kLinear, CurveDesc::kNone, {3, 5});
    HairRenderCache cache;
    HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
    // The underlying buffers are compared by identity, because a remade buffer of equal size would
    // look the same through its description.
    const auto strands = cache.strandBuffer.getDelegate().buffer();
    const auto vertices = cache.vertexBuffer.getDelegate().buffer();
    ASSERT_TRUE(strands && vertices);
    // The same cache and arguments again: the sizes match, so both buffers must be kept.
    HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
    EXPECT_EQ(strands, cache.strandBuffer.getDelegate().buffer());
    EXPECT_EQ(vertices, cache.vertexBuffer.getDelegate().buffer());
    // One curve kept: same strand buffer (sized for all curves), a smaller vertex buffer.
    const HairDesc one = HairStrandEval::evaluateCurve(d, 0.0f, 0.0f, cache);
    // Density 0 still keeps one curve. Which of the two is left open, so the checks below accept
    // either 3 or 5 vertices.
    ASSERT_EQ(1u, one.strands.size());
    EXPECT_EQ(strands, cache.strandBuffer.getDelegate().buffer());
    EXPECT_EQ(one.vertices.size() * 32, cache.vertexBuffer.getDesc().size);
    EXPECT_LT(one.vertices.size(), 8u);
}

TEST_F(HairStrandEvalTest, LinearStrandsAreTheirControlPoints)
{
    // Without colours every vertex is white; tessellation does not apply.
    const CurveDesc d = makeCurves(CurveDesc::kLinear, CurveDesc::kBSpline, {1, 3}, false);
    HairRenderCache cache;
    const HairDesc hair = HairStrandEval::evaluateCurve(d, 1.0f, 1.0f, cache);
    ASSERT_EQ(4u, hair.vertices.size());
    EXPECT_EQ(2u * 4, hair.fullRibbonVertexCount);
    const HairStrandVertex& single = hair.vertices[0];
    EXPECT_EQ(0.0f, single.parameter);  // a one-point strand is all root, never 0/0
    const float parameters[3] = {0.0f, 0.5f, 1.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        const HairStrandVertex& v = hair.vertices[1 + k];
        EXPECT_EQ(vec3(1.0f, (float)k, 0.0f), v.position);
        // makeCurves gives point k a width of 0.1 (k + 1), and the strand stores half of that.
        EXPECT_FLOAT_EQ(0.05f * (float)(k + 1), v.radius);
        EXPECT_EQ(parameters[k], v.parameter);
        EXPECT_EQ(vec3(1.0f, 1.0f, 1.0f), v.color);
    }
    const std::vector<HairStrandVertex> uploaded = readBack<HairStrandVertex>(cache.vertexBuffer);
    ASSERT_EQ(4u, uploaded.size());
    // A bytewise comparison: the uploaded vertices must be the CPU list itself, not values that
    // are merely close.
    EXPECT_EQ(0, std::memcmp(uploaded.data(), hair.vertices.data, sizeof(HairStrandVertex) * 4));
}

// ---- Malformed descriptions ----

TEST_F(HairStrandEvalTest, MalformedCurvesAreRejectedBeforeEvaluation)
{
    struct Case {
        const char* name;
        CurveDesc desc;
        bool abnormal;
    };
    // Each entry stores its own copy of the description, so the blocks below may go on changing d
    // after adding it.
    std::vector<Case> cases;
    cases.push_back({"empty", CurveDesc(), false});
    cases.push_back({"cubic Bezier of 4", makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4, 4}), false});
    // The type matters, not just the basis: a cubic Bezier passes with 4 points and fails with 3
    // or 5, while the quadratic type takes 5.
    cases.push_back({"cubic Bezier of 5", makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4, 5}), true});
    cases.push_back({"cubic Bezier of 3", makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {3}), true});
    cases.push_back({"quadratic-type Bezier of 5", makeCurves(CurveDesc::kQuadratic, CurveDesc::kBezier, {5}), false});
    cases.push_back({"curve without points", makeCurves(CurveDesc::kQuadratic, CurveDesc::kBezier, {2, 0}), true});
    {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBSpline, {6});
        addClampedKnots(d);
        cases.push_back({"cubic B-spline of 6 with 10 knots", d, false});
        // A curve needs points + degree + 1 knots, here 6 + 3 + 1 = 10. One fewer breaks that rule
        // while the range still lies inside the stored knots.
        d.curves[0].knotCount = 9;
        cases.push_back({"cubic B-spline of 6 with 9 knots", d, true});
    }
    {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBSpline, {3});
        // Seven is the right knot count for three points of degree 3, so the number of points
        // alone, under four, can cause the rejection.
        d.curves[0].knotCount = 7;
        for (int i = 0; i < 7; ++i)
            d.knots.push_back((float)i);
        cases.push_back({"cubic B-spline under degree + 1 points", d, true});
    }
    {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBSpline, {6});
        addClampedKnots(d);
        // The curve still claims 10 knots from index 0, but 8 remain.
        d.knots.resize(8);
        cases.push_back({"knot range past the knots", d, true});
    }
    {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4});
        // Points 1 to 4 are asked for where the last index is 3.
        d.curves[0].firstControlPoint = 1;
        cases.push_back({"point range past the points", d, true});
    }
    {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4, 4});
        // Colours are optional, but once present there must be one per control point, here 8. Root
        // UVs follow the same rule per curve: the next case gives one for two curves.
        d.colors.resize(7);
        cases.push_back({"too few colours", d, true});
        d = makeCurves(CurveDesc::kCubic, CurveDesc::kBezier, {4, 4});
        d.rootUVs.push_back(vec2(0.5f, 0.5f));
        cases.push_back({"too few root UVs", d, true});
    }
    for (Case& c : cases) {
        EXPECT_EQ(c.abnormal, HairStrandEval::isAbnormalCurve(c.desc)) << c.name;
        if (!c.abnormal)
            continue;
        // A rejected description must leave no trace: no strands, zero totals without even the
        // index padding, and no vertex buffer created in the cache.
        HairRenderCache cache;
        const HairDesc hair = HairStrandEval::evaluateCurve(c.desc, 0.5f, 1.0f, cache);
        EXPECT_TRUE(hair.strands.empty() && hair.vertices.empty() && hair.rootUVs.empty()) << c.name;
        EXPECT_EQ(0u, hair.fullRibbonIndexCountPadded) << c.name;
        EXPECT_FALSE(cache.vertexBuffer.valid(false)) << c.name;
    }
}

TEST_F(HairStrandEvalTest, UnsupportedBasesEvaluateToNothing)
{
    const struct {
        uint32_t type, basis;
        bool strands;
    } cases[] = {{CurveDesc::kCubic, CurveDesc::kNone, false},
                 {CurveDesc::kQuadratic, 7, false},
                 {9, CurveDesc::kBezier, false},
                 {CurveDesc::kLinear, 7, true}};  // a polyline whatever its basis
    // An unknown basis or type gives an empty result and does not fail the evaluation. The linear
    // case alone yields strands.
    for (const auto& c : cases) {
        const CurveDesc d = makeCurves(c.type, c.basis, {4});
        HairRenderCache cache;
        const HairDesc hair = HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
        EXPECT_EQ(c.strands, !hair.strands.empty()) << c.type << " " << c.basis;
    }
}

TEST_F(HairStrandEvalTest, BSplineSpanSearchStaysInRangeOnBrokenKnots)
{
    // Knots that never bracket the sample (decreasing, NaN) must not read past the points.
    const float broken[][10] = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 0, 0, 0, NAN, NAN, 1, 1, 1, 1},
                                {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    for (const auto& knots : broken) {
        CurveDesc d = makeCurves(CurveDesc::kCubic, CurveDesc::kBSpline, {6});
        // Keeps the evaluation on the CPU, where the span search under test runs.
        d.gpuEvaluable = false;
        d.curves[0].knotCount = 10;
        for (float k : knots)
            d.knots.push_back(k);
        HairRenderCache cache;
        const HairDesc hair = HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
        // Only the number of vertices is checked, since such knots define no meaningful positions.
        // Tessellation 0 gives one vertex per control point.
        EXPECT_EQ(6u, hair.vertices.size());
    }
}

// ---- Root texture coordinates ----

TEST_F(HairStrandEvalTest, RootUVsFoldRootDirectionsOntoTheOctahedron)
{
    // Roots on the six axes around the origin, and one at the centre of their bounds.
    const struct {
        vec3 root;
        vec2 uv;
    } cases[] = {{{1, 0, 0}, {1.0f, 0.5f}}, {{-1, 0, 0}, {0.0f, 0.5f}}, {{0, 1, 0}, {0.5f, 1.0f}},
                 {{0, -1, 0}, {0.5f, 0.0f}}, {{0, 0, 1}, {0.5f, 0.5f}}, {{0, 0, -1}, {1.0f, 1.0f}},
                 {{0, 0, 0}, {0.5f, 0.5f}}};
    CurveDesc d;
    d.type = CurveDesc::kCubic;
    d.basis = CurveDesc::kBezier;
    // The direction from the centre is projected onto an octahedron and mapped from -1..1 to 0..1,
    // so +x gives (1, 0.5). Directions with negative z fold outwards to the corners, which puts -z
    // at (1, 1). A root at the centre has no direction and lands in the middle, like +z.
    for (const auto& c : cases) {
        d.curves.push_back({(uint32_t)d.controlPoints.size(), 4, 0, 0});
        // The curve grows along z away from its root. Taking the bounds over whole curves would
        // move the centre off the origin and change these results.
        for (int k = 0; k < 4; ++k)
            d.controlPoints.push_back(vec4(c.root.x, c.root.y, c.root.z + 0.5f * (float)k, 0.01f));
    }
    // The coordinates must be the same whichever path evaluates the vertices.
    for (bool gpu : {false, true}) {
        d.gpuEvaluable = gpu;
        HairRenderCache cache;
        const HairDesc hair = HairStrandEval::evaluateCurve(d, 0.0f, 1.0f, cache);
        ASSERT_EQ(7u, hair.rootUVs.size());
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_NEAR(cases[i].uv.x, hair.rootUVs[i].x, 1e-6f) << i << (gpu ? " GPU" : " CPU");
            EXPECT_NEAR(cases[i].uv.y, hair.rootUVs[i].y, 1e-6f) << i << (gpu ? " GPU" : " CPU");
        }
        const std::vector<vec2> uploaded = readBack<vec2>(cache.rootUVBuffer);
        ASSERT_EQ(7u, uploaded.size());
        // Index 5 is the -z root, the one that takes the fold.
        EXPECT_EQ(hair.rootUVs[5], uploaded[5]);
    }
}

TEST_F(HairStrandEvalTest, RootUVsStretchOverTheUnitSquareOrComeFromTheGroom)
{
    // Two roots on +x and +y span u and v from 0 to 1; a single root has no extent and
    // lands at the corner instead of dividing by zero.
    CurveDesc two = makeCurves(CurveDesc::kLinear, CurveDesc::kNone, {2, 2});
    // The roots are points 0 and 2, the first point of each two-point curve. Moving them makes the
    // two differ in both u and v.
    two.controlPoints[0] = vec4(1, 0, 0, 0.1f);
    two.controlPoints[2] = vec4(0, 1, 0, 0.1f);
    HairRenderCache cache;
    HairDesc hair = HairStrandEval::evaluateCurve(two, 0.0f, 1.0f, cache);
    ASSERT_EQ(2u, hair.rootUVs.size());
    // The smallest coordinate on each axis is stretched to 0 and the largest to 1, so two roots
    // land on opposite corners exactly.
    EXPECT_EQ(vec2(1.0f, 0.0f), hair.rootUVs[0]);
    EXPECT_EQ(vec2(0.0f, 1.0f), hair.rootUVs[1]);

    hair = HairStrandEval::evaluateCurve(makeCurves(CurveDesc::kLinear, CurveDesc::kNone, {3}), 0.0f, 1.0f, cache);
    ASSERT_EQ(1u, hair.rootUVs.size());
    EXPECT_EQ(vec2(0.0f, 0.0f), hair.rootUVs[0]);

    // The groom's own UVs follow the kept curves.
    CurveDesc own = makeCurves(CurveDesc::kLinear, CurveDesc::kNone, {2, 2, 2, 2});
    for (int i = 0; i < 4; ++i)
        own.rootUVs.push_back(vec2(0.1f * (float)i, 0.7f));
    // Half of four curves keeps two. Selecting again with the same count and density gives the
    // indices evaluateCurve used.
    hair = HairStrandEval::evaluateCurve(own, 0.0f, 0.5f, cache);
    const Array<uint32_t> kept = HairStrandEval::selectCurves(4, 0.5f);
    ASSERT_EQ(kept.size(), hair.rootUVs.size());
    // Output i belongs to kept curve kept[i]; copying the first entries in order would pair
    // strands with the wrong roots.
    for (uint64_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(own.rootUVs[kept[i]], hair.rootUVs[i]);
}

} // namespace
} // namespace qorv
