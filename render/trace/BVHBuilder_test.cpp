/*
 * Builds hierarchies from made-up meshes and instance boxes, compacts them, and checks the
 * resulting node records by walking them on the CPU. Data runs from a Mesh through loadMesh, build
 * and compact, in that order, into a CompactBVH. A stack walk of that layout is then compared, ray
 * by ray, with a linear search over the same triangles. Both searches share one triangle test, so
 * a difference between them points at the hierarchy or its encoding rather than at intersection
 * arithmetic. Smaller tests pin exact leaf words, refused configurations, the retry without
 * splits, skipped triangles and size estimates. Random input comes from fixed seeds.
 */
#include "render/trace/BVHBuilder.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qorv {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Log text written since construction.
struct LogSince {
    // Taken when the object is constructed, so the object must exist before the call whose
    // messages are wanted.
    uint32_t start = Log::getBufferLength(false);
    std::string text() const
    {
        std::string all;
        Log::getBuffer(all, false);
        // If the buffer is now shorter than it was at construction, the old offset means nothing
        // and the whole text is returned.
        return start <= all.size() ? all.substr(start) : all;
    }
};

struct Mesh {
    std::vector<float> positions;  // xyz per vertex
    std::vector<uint32_t> indices;
    std::vector<BVHBuilder::TriangleRange> ranges;
    // The descriptor borrows the vectors' storage: the mesh must outlive its use and must not grow
    // in between. Positions are tightly packed, hence stride 3 and a vertex count of a third of
    // the floats.
    BVHBuilder::MeshDesc desc() const
    {
        return {positions.data(), indices.data(), 3, uint32_t(positions.size() / 3)};
    }
    uint32_t triangleCount() const { return uint32_t(indices.size() / 3); }
};

// Small overlapping triangles scattered through [-10, 10]^3 in two ranges, a few
// with an infinite or NaN corner.
Mesh soup(uint32_t triangles, uint32_t seed)
{
    // The fixed seed makes a failing mesh reproducible. The tests rely on the mesh being the same
    // on each run, since they assert that some triangles get split and some leaves come out mixed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> centre(-10.0f, 10.0f), offset(-0.4f, 0.4f);
    Mesh mesh;
    for (uint32_t t = 0; t < triangles; ++t) {
        const float c[3] = {centre(rng), centre(rng), centre(rng)};
        for (uint32_t v = 0; v < 3; ++v) {
            for (uint32_t k = 0; k < 3; ++k)
                mesh.positions.push_back(c[k] + offset(rng));
            // Vertices are never shared: triangle t owns vertices 3t to 3t + 2, so damaging one
            // corner or index affects that triangle alone.
            mesh.indices.push_back(t * 3 + v);
        }
        // The last nine floats are this triangle's, so size - 2 is the y of its third corner and
        // size - 4 below is the z of its second. Triangles 5, 1002, 1999 and so on get the NaN; 7
        // gets +infinity, 1016 -infinity, and the sign keeps alternating because 1009 is odd.
        if (t % 997 == 5)
            mesh.positions[mesh.positions.size() - 2] = std::numeric_limits<float>::quiet_NaN();
        if (t % 1009 == 7)
            mesh.positions[mesh.positions.size() - 4] = (t & 1) ? kInf : -kInf;
    }
    // With an odd count the second range takes the extra triangle. Neighbouring triangles in space
    // often belong to different ranges, which is what produces leaves of mixed geometry.
    mesh.ranges = {{0, triangles / 2}, {triangles / 2, triangles - triangles / 2}};
    return mesh;
}

struct Ray {
    float origin[3];
    float dir[3];
};

// The defaults mean a miss. The infinite t lets the first finite hit replace them, and also serves
// as the unlimited ray length for the box tests.
struct Hit {
    uint32_t primitive = 0xFFFFFFFFu;
    uint32_t geometry = 0xFFFFFFFFu;
    float t = kInf;
};

// Moller-Trumbore; a corner that is not finite makes the test fail (no hit).
bool intersect(const Mesh& mesh, uint32_t tri, const Ray& ray, float& t)
{
    const float* p[3];
    for (uint32_t v = 0; v < 3; ++v)
        p[v] = &mesh.positions[size_t(mesh.indices[tri * 3 + v]) * 3];
    float e1[3], e2[3], s[3];
    for (uint32_t k = 0; k < 3; ++k) {
        e1[k] = p[1][k] - p[0][k];
        e2[k] = p[2][k] - p[0][k];
        s[k] = ray.origin[k] - p[0][k];
    }
    const float h[3] = {ray.dir[1] * e2[2] - ray.dir[2] * e2[1], ray.dir[2] * e2[0] - ray.dir[0] * e2[2],
                        ray.dir[0] * e2[1] - ray.dir[1] * e2[0]};
    const float det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    // Written as a negated comparison so that a NaN determinant is rejected too, along with rays
    // nearly parallel to the triangle. The checks on u and v below use the same form.
    if (!(std::fabs(det) > 1e-12f))
        return false;
    const float inv = 1.0f / det;
    const float u = inv * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    // An infinite second corner gets this far: the determinant is infinite, so inv is 0 and u is
    // 0, which passes. Here 0 times an infinite or NaN sum gives NaN, and the next check turns it
    // into a miss.
    const float v = inv * (ray.dir[0] * q[0] + ray.dir[1] * q[1] + ray.dir[2] * q[2]);
    if (!(v >= 0.0f && u + v <= 1.0f))
        return false;
    t = inv * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    return t > 0.0f;
}

uint32_t geometryOf(const Mesh& mesh, uint32_t tri)
{
    // The first range that holds the triangle wins. Subtracting first after the lower check avoids
    // the overflow that first + count could have, and an empty range matches nothing.
    for (uint32_t j = 0; j < mesh.ranges.size(); ++j)
        if (tri >= mesh.ranges[j].first && tri - mesh.ranges[j].first < mesh.ranges[j].count)
            return j;
    return 0xFFFFFFFFu;
}

void consider(const Mesh& mesh, uint32_t tri, uint32_t geometry, const Ray& ray, Hit& best)
{
    float t;
    // The strict comparison keeps the earlier of two equal hits. The linear search therefore
    // reports the lowest index on a tie, while the walk reports whichever leaf it reached first.
    // It also makes a triangle referenced from several leaves harmless.
    if (intersect(mesh, tri, ray, t) && t < best.t)
        best = {tri, geometry, t};
}

// The nearest hit over every triangle, in index order. Each triangle's own box, grown by
// far more than a hit's rounding, first rules out the triangles the ray cannot reach
// before the best hit so far: the answer is the plain loop's, at a fraction of its cost
// (tens of thousands of triangles for each of thousands of rays).
class BruteForce {
public:
    // Keeps a reference to the mesh, so the mesh must outlive this object and stay unchanged:
    // boxes and geometry ids are computed once here and reused for each ray.
    explicit BruteForce(const Mesh& mesh) : mMesh(mesh)
    {
        const uint32_t n = mesh.triangleCount();
        mBoxes.resize(size_t(n) * 6);
        mGeometry.resize(n);
        mAlways.resize(n);
        for (uint32_t tri = 0; tri < n; ++tri) {
            float* box = &mBoxes[size_t(tri) * 6];
            bool finite = true;
            for (uint32_t k = 0; k < 3; ++k) {
                box[k] = kInf;
                box[3 + k] = -kInf;
                for (uint32_t v = 0; v < 3; ++v) {
                    const float c = mesh.positions[size_t(mesh.indices[tri * 3 + v]) * 3 + k];
                    // The flag gathers over all nine coordinates. One bad value is enough to make
                    // the box unusable, because min and max give no dependable result with NaN.
                    finite &= std::isfinite(c);
                    box[k] = std::min(box[k], c - kMargin);
                    box[3 + k] = std::max(box[3 + k], c + kMargin);
                }
            }
            mAlways[tri] = !finite;  // no box to trust: always intersected
            mGeometry[tri] = geometryOf(mesh, tri);
        }
    }

    Hit nearest(const Ray& ray) const
    {
        float inv[3];
        for (uint32_t k = 0; k < 3; ++k)
            inv[k] = 1.0f / ray.dir[k];
        Hit best;
        const uint32_t n = mMesh.triangleCount();
        for (uint32_t tri = 0; tri < n; ++tri) {
            // Passing the best distance so far lets the search skip more triangles as it finds
            // nearer hits.
            if (!mAlways[tri] && !reaches(&mBoxes[size_t(tri) * 6], ray, inv, best.t))
                continue;
            consider(mMesh, tri, mGeometry[tri], ray, best);
        }
        return best;
    }

private:
    static constexpr float kMargin = 1e-3f;

    // False only when the ray surely misses the box before tMax; a slab that gives no
    // number (a zero direction on the box's face) rules nothing out.
    static bool reaches(const float* box, const Ray& ray, const float* inv, float tMax)
    {
        // The interval is widened at both ends so that rounding cannot discard a triangle that
        // would win or tie. With a best hit at 5, a box entered at 5.0005 is still tested, since
        // the limit is 5.001.
        float t0 = -kMargin, t1 = tMax + kMargin;
        for (uint32_t k = 0; k < 3; ++k) {
            float a = (box[k] - ray.origin[k]) * inv[k], b = (box[3 + k] - ray.origin[k]) * inv[k];
            if (std::isnan(a) || std::isnan(b))
                continue;
            // A negative direction meets the upper face first, so the two distances are put in
            // order before they narrow the interval.
            if (a > b)
                std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
        }
        return t0 <= t1;
    }

    const Mesh& mMesh;
    std::vector<float> mBoxes;  // lower xyz, upper xyz per triangle
    std::vector<uint32_t> mGeometry;
    std::vector<uint8_t> mAlways;
};

bool boxHit(const CompactBVH2Node& node, uint32_t c, const Ray& ray, float tMax)
{
    // Without this check the swap below would turn the inverted infinite box into one that covers
    // the whole ray. The empty child, whose info and index are both 0, would then be read as a
    // one-triangle leaf holding triangle 0 of geometry 0.
    if (node.lower(c, 0) > node.upper(c, 0))  // the empty child of a one-leaf root
        return false;
    float t0 = 0.0f, t1 = tMax;
    for (uint32_t k = 0; k < 3; ++k) {
        const float inv = 1.0f / ray.dir[k];
        float a = (node.lower(c, k) - ray.origin[k]) * inv, b = (node.upper(c, k) - ray.origin[k]) * inv;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // The small relative slack keeps rounding from dropping a box that is only grazed or that is
    // flat along an axis. With an exit at 10, an entry up to about 10.0001 still counts as a hit.
    return t0 <= t1 * 1.00001f;
}

// The stack walk the trace shaders do, with the leaf encodings decoded.
Hit walk(const CompactBVH<CompactBVH2Node>& bvh, const Mesh& mesh, const Ray& ray, uint32_t* mixedLeaves = nullptr)
{
    Hit best;
    // Record 0 is the root. Children are pushed without sorting by distance; that changes how much
    // is visited but not the nearest distance, because the search goes on until the stack is
    // empty.
    std::vector<uint32_t> stack = {0};
    while (!stack.empty()) {
        const CompactBVH2Node& node = bvh.nodes[stack.back()];
        stack.pop_back();
        for (uint32_t c = 0; c < 2; ++c) {
            if (!boxHit(node, c, ray, best.t))
                continue;
            const uint32_t info = node.info[c], index = node.index[c];
            if (info == CompactBVH2Node::kInterior) {
                stack.push_back(index);
                continue;
            }
            // The count is stored less one, so a zero count field means one triangle. Interior
            // children must be sorted out before this point, as their info is a marker and not a
            // count.
            const uint32_t n = (info >> CompactBVH2Node::kCountShift) + 1;
            if (n == 1) {
                // A leaf of one triangle stores the triangle number directly in index and never
                // touches the primitives list. In longer leaves index is an offset into that list.
                consider(mesh, index, info & 0x0FFFFFFFu, ray, best);
                continue;
            }
            const bool mixed = info & CompactBVH2Node::kMixedBit;
            // Counts visits, not distinct leaves: a mixed leaf reached by ten rays adds ten.
            // Callers use it only to confirm that this encoding was exercised.
            if (mixed && mixedLeaves)
                ++*mixedLeaves;
            for (uint32_t i = 0; i < n; ++i) {
                // A mixed leaf lists pairs of triangle and geometry, so its entries are two words
                // apart. Otherwise the geometry id sits in the low 26 bits of info and the list
                // holds one word per triangle.
                if (mixed)
                    consider(mesh, bvh.primitives[index + 2 * i], bvh.primitives[index + 2 * i + 1], ray, best);
                else
                    consider(mesh, bvh.primitives[index + i], info & 0x03FFFFFFu, ray, best);
            }
        }
    }
    return best;
}

// Every (primitive, geometry) reference the layout holds.
std::set<std::pair<uint32_t, uint32_t>> referenced(const CompactBVH<CompactBVH2Node>& bvh)
{
    // A set, so a triangle that spatial splits placed in several leaves appears once and the
    // result can be compared with the list of loaded triangles.
    std::set<std::pair<uint32_t, uint32_t>> refs;
    for (const CompactBVH2Node& node : bvh.nodes)
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t info = node.info[c], index = node.index[c];
            // Info 0 with index 0 is also a valid leaf: triangle 0 of geometry 0. Only the
            // inverted box tells the empty child apart from it, so all three conditions are
            // needed.
            if (info == CompactBVH2Node::kInterior || (info == 0 && index == 0 && node.lower(c, 0) > node.upper(c, 0)))
                continue;
            const uint32_t n = (info >> CompactBVH2Node::kCountShift) + 1;
            const bool mixed = n > 1 && (info & CompactBVH2Node::kMixedBit);
            for (uint32_t i = 0; i < n; ++i) {
                if (n == 1)
                    refs.insert({index, info & 0x0FFFFFFFu});
                else if (mixed)
                    refs.insert({bvh.primitives[index + 2 * i], bvh.primitives[index + 2 * i + 1]});
                else
                    refs.insert({bvh.primitives[index + i], info & 0x03FFFFFFu});
            }
        }
    return refs;
}

// Writes files only when the environment variable names a folder, so an ordinary run leaves
// nothing behind. The nodes and references go out as raw memory, the mesh as OBJ text and the
// ranges as one line each.
void dump(const std::string& name, const CompactBVH<CompactBVH2Node>& bvh, const Mesh& mesh)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    const std::string base = std::string(folder) + "/" + name;
    auto write = [&](const char* ext, const void* data, size_t bytes) {
        FILE* f = std::fopen((base + ext).c_str(), "wb");
        // A fatal assertion returns from the lambda only, so one file that cannot be opened does
        // not stop the others from being attempted.
        ASSERT_NE(f, nullptr) << base << ext;
        EXPECT_EQ(std::fwrite(data, 1, bytes, f), bytes);
        std::fclose(f);
    };
    write(".nodes", bvh.nodes.data, bvh.nodes.count * sizeof(CompactBVH2Node));
    write(".refs", bvh.primitives.data, bvh.primitives.count * 4);
    std::string obj, ranges;
    char line[128];
    for (size_t v = 0; v < mesh.positions.size(); v += 3) {
        // Nine significant digits are enough to read back the same float.
        std::snprintf(line, sizeof(line), "v %.9g %.9g %.9g\n", mesh.positions[v], mesh.positions[v + 1],
                      mesh.positions[v + 2]);
        obj += line;
    }
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        // OBJ numbers vertices from 1, hence the added one on each index.
        std::snprintf(line, sizeof(line), "f %u %u %u\n", mesh.indices[i] + 1, mesh.indices[i + 1] + 1,
                      mesh.indices[i + 2] + 1);
        obj += line;
    }
    for (const auto& range : mesh.ranges) {
        std::snprintf(line, sizeof(line), "%u %u\n", range.first, range.count);
        ranges += line;
    }
    write(".obj", obj.data(), obj.size());
    write(".ranges", ranges.data(), ranges.size());
}

// Aims each ray at a random point of the soup's cube, so most rays pass through geometry. Odd rays
// draw their origin from [-20, 20] on each axis, which still puts about one in eight of them
// within the [-10, 10] cube.
std::vector<Ray> randomRays(uint32_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), inside(-10.0f, 10.0f);
    std::vector<Ray> rays(count);
    for (uint32_t i = 0; i < count; ++i) {
        Ray& ray = rays[i];
        float target[3];
        for (uint32_t k = 0; k < 3; ++k) {
            // Half start outside the soup, half inside it.
            ray.origin[k] = i % 2 ? unit(rng) * 20.0f : inside(rng);
            target[k] = inside(rng);
        }
        float len = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            ray.dir[k] = target[k] - ray.origin[k];
            len += ray.dir[k] * ray.dir[k];
        }
        len = std::sqrt(len);
        // Unit length makes t a distance, so the fixed tolerance in expectSameHits means the same
        // for each ray. If origin and target coincide, the x axis is used instead of dividing by
        // zero.
        for (uint32_t k = 0; k < 3; ++k)
            ray.dir[k] = len > 0.0f ? ray.dir[k] / len : (k == 0 ? 1.0f : 0.0f);
    }
    return rays;
}

// The same nearest hit as brute force for every ray: primitive and geometry (or an
// exact tie in t), t within 1e-5; returns the hits.
uint32_t expectSameHits(const CompactBVH<CompactBVH2Node>& bvh, const Mesh& mesh, uint32_t rayCount,
                        uint32_t* mixedLeaves = nullptr)
{
    uint32_t hits = 0, mismatches = 0;
    const BruteForce reference(mesh);
    // The ray seed is fixed, so a given count always yields the same rays, whichever mesh is
    // tested.
    for (const Ray& ray : randomRays(rayCount, 77)) {
        const Hit expected = reference.nearest(ray);
        const Hit got = walk(bvh, mesh, ray, mixedLeaves);
        // Counts the expected hits, not the walk's. The caller can then check that the comparison
        // was not passed by rays that mostly miss.
        hits += expected.primitive != 0xFFFFFFFFu;
        const bool same = expected.primitive == 0xFFFFFFFFu
                              ? got.primitive == 0xFFFFFFFFu
                              : std::fabs(got.t - expected.t) <= 1e-5f &&
                                    ((got.primitive == expected.primitive && got.geometry == expected.geometry) ||
                                     got.t == expected.t);
        // Details are printed for the first five mismatches only; the total is checked once after
        // the loop.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "walk hit " << got.primitive << "/" << got.geometry << " at " << got.t << ", brute force "
                          << expected.primitive << "/" << expected.geometry << " at " << expected.t;
    }
    EXPECT_EQ(mismatches, 0u);
    return hits;
}

// Quality 2 also turns on triangle clipping, so its builds read the mesh arrays again and the mesh
// has to stay alive until build returns. Leaves of up to eight triangles leave room for both list
// encodings.
BVHBuilder::Config meshConfig(int32_t quality)
{
    BVHBuilder::Config config;
    config.quality = quality;
    config.splitTriangles = quality == 2;
    config.maxLeafSize = 8;
    return config;
}

struct QualityCase {
    const char* name;
    int32_t quality;
};

// GoogleTest finds this overload by argument lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }

class BVHBuilderQuality : public testing::TestWithParam<QualityCase> {};

// Quality 1, and 2 with spatial splits that clip the triangles: the two-wide walk finds
// what brute force finds, every loaded triangle is referenced, and bad coordinates
// neither break the build nor hide other triangles.
TEST_P(BVHBuilderQuality, WalkMatchesBruteForce)
{
    const QualityCase& param = GetParam();
    const Mesh mesh = soup(50000, 11);
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), meshConfig(param.quality));
    // loadMesh extends the bounds it is given, so they start inverted; starting from zeros would
    // pull the origin into the result.
    float bounds[6] = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges, bounds));
    EXPECT_EQ(builder.getLoadedCount(), 50000u);
    for (uint32_t k = 0; k < 3; ++k) {
        // The soup holds NaN and infinite corners, so finite bounds show that such coordinates
        // were replaced before they reached the boxes.
        EXPECT_TRUE(std::isfinite(bounds[k]) && std::isfinite(bounds[3 + k]));
        EXPECT_LT(bounds[k], -9.0f);
        EXPECT_GT(bounds[3 + k], 9.0f);
    }
    BVHBuilder::BuildStats stats;
    ASSERT_TRUE(builder.build(&stats));
    EXPECT_GT(stats.interiorCount, 1000u);
    EXPECT_GT(stats.leafCount, stats.interiorCount / 2);
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    // One record per interior node, with leaves stored inside their parent's record. The exception
    // is a hierarchy that is a single leaf, covered in a test below.
    EXPECT_EQ(bvh.nodes.count, stats.interiorCount);
    dump(param.name, bvh, mesh);

    std::set<std::pair<uint32_t, uint32_t>> expected;
    // Triangles with a bad corner belong here too: they are loaded with that coordinate taken as
    // 0, though no ray can hit them.
    for (uint32_t tri = 0; tri < mesh.triangleCount(); ++tri)
        expected.insert({tri, geometryOf(mesh, tri)});
    EXPECT_EQ(referenced(bvh), expected);
    if (param.quality == 2) {  // the splits did clip: some triangle sits in several leaves
        // Clipping gives a triangle one reference for each leaf it falls in, so the total exceeds
        // the number loaded. Without splits the two are equal.
        EXPECT_GT(builder.getReferences().count, 50000u);
    } else {
        EXPECT_EQ(builder.getReferences().count, 50000u);
    }

    uint32_t mixedLeaves = 0;
    const uint32_t hits = expectSameHits(bvh, mesh, 10000, &mixedLeaves);
    // Guards against an empty success: more than half of the rays must hit, and the next check
    // requires that mixed leaves were decoded on the way.
    EXPECT_GT(hits, 5000u);
    EXPECT_GT(mixedLeaves, 0u);
}

// The case name becomes the test's suffix, which GoogleTest limits to letters, digits and
// underscores, and it is also the base name of the dumped files.
INSTANTIATE_TEST_SUITE_P(Qualities, BVHBuilderQuality,
                         testing::Values(QualityCase{"bvh_q1", 1}, QualityCase{"bvh_q2", 2}),
                         [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

// Takes nine floats per triangle and numbers the vertices in order, so triangle t is the t-th
// group of nine.
Mesh triangles(std::initializer_list<float> corners, std::vector<BVHBuilder::TriangleRange> ranges)
{
    Mesh mesh;
    mesh.positions = corners;
    for (uint32_t i = 0; i < mesh.positions.size() / 3; ++i)
        mesh.indices.push_back(i);
    mesh.ranges = std::move(ranges);
    return mesh;
}

TEST(BVHBuilder, SingleTriangleFillsChildZeroOfOneRecord)
{
    // Three triangles; only the last is loaded, as geometry 1.
    const Mesh mesh = triangles({0, 0, 0, 1, 0, 0, 0, 1, 0,  //
                                 5, 5, 5, 6, 5, 5, 5, 6, 5,  //
                                 1, 2, 3, 4, 2, 3, 1, 5, 4},
                                {{0, 0}, {2, 1}});
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), meshConfig(1));
    ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges));
    // Starts from nonzero counts to show that build overwrites them and does not add to them.
    BVHBuilder::BuildStats stats{9, 9};
    ASSERT_TRUE(builder.build(&stats));
    EXPECT_EQ(stats.interiorCount, 0u);
    EXPECT_EQ(stats.leafCount, 1u);
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    // A lone leaf has no interior node, yet the layout needs a record to hold it. So there is one
    // record although interiorCount is 0.
    ASSERT_EQ(bvh.nodes.count, 1u);
    const CompactBVH2Node& node = bvh.nodes[0];
    // The info word is the count less one, 0, in the high bits and geometry 1 in the low bits. The
    // index is the triangle's number in the mesh, 2, not its position among the loaded triangles.
    EXPECT_EQ(node.info[0], 1u);
    EXPECT_EQ(node.index[0], 2u);
    const float lo[3] = {1, 2, 3}, hi[3] = {4, 5, 4};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(node.lower(0, k), lo[k]);
        EXPECT_EQ(node.upper(0, k), hi[k]);
        EXPECT_EQ(node.lower(1, k), kInf);
        EXPECT_EQ(node.upper(1, k), -kInf);
    }
    EXPECT_EQ(node.info[1], 0u);
    EXPECT_EQ(node.index[1], 0u);
    EXPECT_EQ(bvh.primitives.count, 0u);
    // The empty second child is no child: a ray at triangle 0, which is not loaded,
    // misses; one at triangle 2 hits it.
    const Ray atUnloaded = {{0.2f, 0.2f, 5.0f}, {0.0f, 0.0f, -1.0f}};
    // This ray would meet triangle 0 at distance 5 if the empty child were taken for a leaf.
    EXPECT_EQ(walk(bvh, mesh, atUnloaded).primitive, 0xFFFFFFFFu);
    const Ray atLoaded = {{2.0f, 2.5f, -5.0f}, {0.0f, 0.0f, 1.0f}};
    // The triangle's plane is at z = 3 + (y - 2) / 3, which is 3.1667 at y = 2.5, so the ray from
    // z = -5 hits at about 8.1667.
    const Hit hit = walk(bvh, mesh, atLoaded);
    EXPECT_EQ(hit.primitive, 2u);
    EXPECT_EQ(hit.geometry, 1u);
}

TEST(BVHBuilder, OneLeafOfTwoRangesIsMixed)
{
    const Mesh mesh = triangles({0, 0, 0, 1, 0, 0, 0, 1, 0,  //
                                 0, 0, 1, 1, 0, 1, 0, 1, 1,  //
                                 0, 0, 2, 1, 0, 2, 0, 1, 2,  //
                                 0, 0, 3, 1, 0, 3, 0, 1, 3},
                                {{0, 2}, {2, 2}});
    BVHBuilder::Config config = meshConfig(1);
    // A minimum leaf size above the four triangles keeps the builder from splitting them, so the
    // root is one leaf.
    config.minLeafSize = 8;
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
    ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges));
    ASSERT_TRUE(builder.build());
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    ASSERT_EQ(bvh.nodes.count, 1u);
    // Four references are stored as 3 from bit 27 up, and bit 26 marks the leaf as mixed. The list
    // then holds four pairs, eight words.
    EXPECT_EQ(bvh.nodes[0].info[0], 3u << 27 | 1u << 26);
    EXPECT_EQ(bvh.nodes[0].index[0], 0u);
    ASSERT_EQ(bvh.primitives.count, 8u);
    // Compared as a set, because the order of triangles within a leaf is up to the builder.
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < 8; i += 2)
        pairs.insert({bvh.primitives[i], bvh.primitives[i + 1]});
    EXPECT_EQ(pairs, (std::set<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    EXPECT_EQ(bvh.nodes[0].upper(0, 2), 3.0f);

    // One geometry: the count and the geometry id, ids alone in the list.
    BVHBuilder single(BVHBuilder::defaultEmbreeDevice(), config);
    ASSERT_TRUE(single.loadMesh(mesh.desc(), {{0, 0}, {0, 0}, {1, 3}}));
    ASSERT_TRUE(single.build());
    CompactBVH<CompactBVH2Node> one;
    ASSERT_TRUE(single.compact(one));
    // Three references are stored as 2 in the count bits, the mixed bit is clear, and the geometry
    // is 2 because the two empty ranges still take ids 0 and 1.
    EXPECT_EQ(one.nodes[0].info[0], 2u << 27 | 2u);
    ASSERT_EQ(one.primitives.count, 3u);
    EXPECT_EQ(std::set<uint32_t>(one.primitives.begin(), one.primitives.end()), (std::set<uint32_t>{1, 2, 3}));
}

// A spatial-split build that fails is built again without splits, with a warning.
TEST(BVHBuilder, FailedSplitBuildRetriesWithoutSplits)
{
    const Mesh mesh = soup(3000, 5);
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), meshConfig(2));
    ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges));
    const LogSince log;
    // The counter is static and shared by all builders. Checking below that it is back at 0
    // confirms that this build used it up and that no later test inherits a forced failure.
    BVHBuilder::failSplitBuildsForTests = 1;
    ASSERT_TRUE(builder.build());
    EXPECT_EQ(BVHBuilder::failSplitBuildsForTests.load(), 0u);
    EXPECT_NE(log.text().find("BVH builder: failed to build SBVH; retrying without spatial splits"),
              std::string::npos);
    EXPECT_EQ(builder.getReferences().count, 3000u);  // no splits
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    expectSameHits(bvh, mesh, 2000);

    // The same builder builds with splits again once Embree accepts it.
    ASSERT_TRUE(builder.build());
    EXPECT_GT(builder.getReferences().count, 3000u);
}

// What cannot be built or laid out is refused with an error, never half built.
TEST(BVHBuilder, RefusesWhatTheLayoutCannotHold)
{
    const Mesh mesh = soup(200, 3);
    struct Case {
        const char* name;
        uint32_t branching;
        uint32_t maxLeaf;
        bool builds;
        bool compacts;
    };
    // Hierarchies four and eight wide build but cannot be compacted, because a record has room for
    // two children. The other refused rows fail in build itself, one past the leaf limit of 32 and
    // one at zero.
    const Case cases[] = {
        {"two-wide", 2, 32, true, true},    {"four-wide", 4, 8, true, false}, {"eight-wide", 8, 8, true, false},
        {"three-wide", 3, 8, false, false}, {"leaf 33", 2, 33, false, false}, {"leaf 0", 2, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BVHBuilder::Config config = meshConfig(1);
        config.maxBranchingFactor = c.branching;
        config.maxLeafSize = c.maxLeaf;
        BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
        // Loading succeeds even with a configuration that build will refuse; the limits are
        // checked only when building.
        ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges));
        EXPECT_EQ(builder.build(), c.builds);
        CompactBVH<CompactBVH2Node> bvh;
        EXPECT_EQ(builder.compact(bvh), c.compacts);
        if (!c.compacts) {
            EXPECT_EQ(bvh.nodes.count, 0u);
        }
    }

    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), meshConfig(1));
    EXPECT_FALSE(builder.build());  // nothing loaded
    EXPECT_FALSE(builder.loadMesh(mesh.desc(), {}));
    // Ranges that hold no triangles count as nothing to load, just like an empty list of ranges.
    EXPECT_FALSE(builder.loadMesh(mesh.desc(), {{0, 0}, {5, 0}}));
    // Geometry ids keep 26 bits in several-primitive leaves; the ranges are never read.
    const BVHBuilder::TriangleRange range{0, 1};
    EXPECT_FALSE(builder.loadMesh(mesh.desc(), &range, uint64_t(BVHBuilder::kMaxGeometries)));
    EXPECT_EQ(builder.getLoadedCount(), 0u);
    BVHBuilder::InstanceDesc instance{{0, 0, 0}, {1, 1, 1}, BVHBuilder::kMaxGeometries};
    EXPECT_FALSE(builder.loadScene({instance}));
    // The largest id that fits in 26 bits, 67108863; the one refused just before is the first that
    // needs a 27th.
    instance.geometryId = BVHBuilder::kMaxGeometries - 1;
    EXPECT_TRUE(builder.loadScene({instance}));
}

// Triangles naming a vertex past the end are skipped with one warning; the rest build.
TEST(BVHBuilder, SkipsTrianglesIndexingPastTheVertices)
{
    Mesh mesh = soup(100, 9);
    // A hundred triangles own vertices 0 to 299, so 300 is the smallest bad index. The two below
    // are so large that multiplying them by the stride of 3 would wrap in 32 bits.
    mesh.indices[3 * 10 + 1] = 300;  // one past the last vertex
    mesh.indices[3 * 20 + 2] = 0xFFFFFFFFu;
    mesh.indices[3 * 70] = 1u << 31;
    const LogSince log;
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), meshConfig(2));
    ASSERT_TRUE(builder.loadMesh(mesh.desc(), mesh.ranges));
    EXPECT_EQ(builder.getLoadedCount(), 97u);
    const std::string text = log.text();
    EXPECT_NE(text.find("skipped 3 triangles"), std::string::npos) << text;
    ASSERT_TRUE(builder.build());
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    const auto refs = referenced(bvh);
    // The remaining triangles keep their original numbers; skipping 10, 20 and 70 does not
    // renumber the ones after them.
    EXPECT_EQ(refs.size(), 97u);
    for (uint32_t skipped : {10u, 20u, 70u})
        EXPECT_EQ(refs.count({skipped, geometryOf(mesh, skipped)}), 0u);

    // Only bad triangles: nothing to build.
    const Mesh bad = triangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1}});
    BVHBuilder::MeshDesc desc = bad.desc();
    // Declaring two vertices puts index 2 out of range and so rules out the only triangle.
    desc.vertexCount = 2;
    EXPECT_FALSE(builder.loadMesh(desc, bad.ranges));
}

// Scene builds: one primitive per instance box, identified by the instance's id.
TEST(BVHBuilder, SceneOfInstanceBoxes)
{
    BVHBuilder::Config config;
    // Asks for triangle clipping although a scene has no triangles, so the build must succeed from
    // the boxes alone.
    config.quality = 2;
    config.splitTriangles = true;
    config.maxLeafSize = 1;
    config.traversalCost = 0.5f;
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
    std::vector<BVHBuilder::InstanceDesc> instances;
    for (uint32_t i = 0; i < 64; ++i) {
        // Boxes two units wide stand three apart on an 8 by 8 grid, which leaves a gap of one
        // between neighbours. Ids start at 100 so that an instance's index and its geometry id can
        // never be confused in the check below.
        const float x = float(i % 8) * 3.0f, z = float(i / 8) * 3.0f;
        instances.push_back({{x, 0, z}, {x + 2.0f, 1.0f + float(i % 3), z + 2.0f}, 100 + i});
    }
    ASSERT_TRUE(builder.loadScene(instances));
    ASSERT_TRUE(builder.build());
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    EXPECT_EQ(bvh.primitives.count, 0u);  // one instance per leaf
    std::set<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t i = 0; i < 64; ++i)
        expected.insert({i, 100 + i});
    EXPECT_EQ(referenced(bvh), expected);
}

TEST(BVHBuilder, EstimateByteSize)
{
    struct Case {
        uint64_t triangles;
        uint32_t factor;
        uint64_t bytes;
    };
    // Results are rounded to the nearest byte: at factor 1 a thousand triangles take 37515 bytes,
    // about 37.5 each, so a single one gives 38. Factor 99 is clamped to 32, whose 7826769 bytes
    // per million make 7827 per thousand.
    const Case cases[] = {
        {1000, 4, 26728},       {1000000, 32, 7826769}, {0, 5, 0}, {1, 1, 38}, {2, 10, 30},
        {1000, 0, 37515},  // factors outside 1 to 32 use the nearest row
        {1000, 99, 7827},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BVHBuilder::estimateByteSize(c.triangles, c.factor), c.bytes) << c.triangles << " " << c.factor;
}

}  // namespace
}  // namespace qorv
