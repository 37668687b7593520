// The shaders' two-wide BVH traversal (data/shader/trace/generic/bvh2.h) against
// Embree's own tracer on the same mesh and rays.

#include "render/trace/BVHBuilder.h"

#include "core/SmartReference.h"
#include "render/trace/EmbreeTestSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

// Marks both the primitive and the geometry word of a ray that hits nothing; the triangle indices
// here stay far below it.
constexpr uint32_t kMiss = 0xFFFFFFFFu;

// Three floats a vertex and three indices a triangle, the flat layout that is handed unchanged to
// Embree, the builder and the shader's buffers.
struct Mesh {
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    uint32_t triangles() const { return uint32_t(indices.size() / 3); }
};

// A bumpy closed sphere of about 100,000 triangles inside a box of loose triangles.
Mesh testMesh()
{
    Mesh mesh;
    // Gives 161 * 300 = 48,300 vertices and 160 * 300 * 2 = 96,000 triangles; loose ones make up
    // the other 4,000.
    constexpr uint32_t rings = 160, segments = 300;
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> bump(-0.02f, 0.02f);
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const float theta = float(M_PI) * float(r) / rings, phi = 2.0f * float(M_PI) * float(s) / segments;
            // The 300 vertices of a pole ring lie on one point, so they need the same radius;
            // random bumps would spread them along the axis.
            const float radius = 2.0f + (r == 0 || r == rings ? 0.0f : bump(rng));
            mesh.positions.insert(mesh.positions.end(), {radius * std::sin(theta) * std::cos(phi),
                                                         radius * std::cos(theta),
                                                         radius * std::sin(theta) * std::sin(phi)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            // The modulo joins the last segment to the first, which closes the sphere: in ring 0,
            // a = 299 gets b = 0. c and d are the same corners one ring further on, so r stops
            // before the last ring.
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            const uint32_t c = a + segments, d = b + segments;
            mesh.indices.insert(mesh.indices.end(), {a, c, b, b, c, d});
        }
    std::uniform_real_distribution<float> centre(-6.0f, 6.0f), offset(-0.3f, 0.3f);
    while (mesh.triangles() < 100000) {
        // Index the next vertex will get, 48,300 for the first loose triangle; it must be read
        // before the vertices are added.
        const uint32_t first = uint32_t(mesh.positions.size() / 3);
        const float c[3] = {centre(rng), centre(rng), centre(rng)};
        for (uint32_t v = 0; v < 3; ++v)
            for (uint32_t k = 0; k < 3; ++k)
                mesh.positions.push_back(c[k] + offset(rng));
        mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2});
    }
    return mesh;
}

// 8 floats a ray: origin, tmin, direction, tmax.
std::vector<float> testRays(uint32_t count)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> rays;
    for (uint32_t i = 0; i < count; ++i) {
        float o[3], target[3], d[3], len = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            o[k] = unit(rng) * (i % 3 == 0 ? 3.0f : 12.0f);  // a third start inside the sphere
            target[k] = unit(rng) * 4.0f;
            d[k] = target[k] - o[k];
            len += d[k] * d[k];
        }
        // Dividing by the length below makes t a distance in mesh units, so a tmax of 3.0 is a
        // real reach and the 1e-4 tolerance means the same for each ray.
        len = std::sqrt(len);
        // Some rays stop short, so misses by distance are checked too.
        const float tmax = i % 7 == 0 ? 3.0f : 1e30f;
        rays.insert(rays.end(), {o[0], o[1], o[2], 0.001f, d[0] / len, d[1] / len, d[2] / len, tmax});
    }
    return rays;
}

// Three words a ray, as traceOnDevice returns them: primitive, geometry and the bits of t. The
// scene has a single geometry, so a hit is written as geometry 0. Embree shortens tfar on a hit;
// on a miss the third word is still the ray's tmax.
std::vector<uint32_t> embreeHits(const Mesh& mesh, const std::vector<float>& rays)
{
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = testing::embreeTriangleScene(device, mesh.positions, mesh.indices);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    std::vector<uint32_t> hits;
    for (size_t i = 0; i < rays.size(); i += 8) {
        RTCRayHit rh = testing::embreeRayHit(&rays[i]);
        rtcIntersect1(scene, &context, &rh);
        const bool hit = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        uint32_t t;
        std::memcpy(&t, &rh.ray.tfar, 4);
        hits.insert(hits.end(), {hit ? rh.hit.primID : kMiss, hit ? 0u : kMiss, t});
    }
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return hits;
}

bool makeRaw(rux::Buffer& buffer, const void* data, uint64_t bytes, bool writable = false)
{
    rux::BufferDesc desc;
    desc.type = writable ? (rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW) : rux::BUFFER_SHADER_RAW;
    desc.size = bytes;
    desc.data = data;
    return buffer.create(desc);
}

// Runs the traversal shader: (primitive, geometry, t) a ray; empty on a set-up failure.
std::vector<uint32_t> traceOnDevice(ShaderResource& shader, const CompactBVH<CompactBVH2Node>& bvh, const Mesh& mesh,
                                    const std::vector<float>& rays)
{
    const uint32_t rayCount = uint32_t(rays.size() / 8);
    rux::Buffer nodes, refs, rayBuffer, positions, indices, hits;
    // Stands in for an empty reference list, so that the shader's refs binding still has a buffer
    // of nonzero size.
    const uint32_t noRefs = 0;
    const bool made = makeRaw(nodes, bvh.nodes.data, bvh.nodes.count * sizeof(CompactBVH2Node)) &&
                      (bvh.primitives.count ? makeRaw(refs, bvh.primitives.data, bvh.primitives.count * 4)
                                            : makeRaw(refs, &noRefs, 4)) &&
                      makeRaw(rayBuffer, rays.data(), rays.size() * 4) &&
                      makeRaw(positions, mesh.positions.data(), mesh.positions.size() * 4) &&
                      makeRaw(indices, mesh.indices.data(), mesh.indices.size() * 4) &&
                      makeRaw(hits, nullptr, uint64_t(rayCount) * 12, true);
    rux::OutputDesc od;
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    if (!made || !output.create(od)) {
        // The empty result then fails the caller's size check before any hit is compared.
        ADD_FAILURE() << "cannot make the trace buffers";
        return {};
    }
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader.getShader());
    rux::Render::setParamBuf("bBottomLevelBVH"_sp, &nodes);
    rux::Render::setParamBuf("bBottomLevelBVHRefs"_sp, &refs);
    rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
    rux::Render::setParamBuf("bPositions"_sp, &positions);
    rux::Render::setParamBuf("bIndices"_sp, &indices);
    rux::Render::setParam1i("uRayCount"_sp, int32_t(rayCount));
    // Rounds up so the last rays are not dropped: 100,000 rays take 1563 groups and 2 rays take
    // one. uRayCount carries the exact number, as the last group may be only partly used.
    rux::Render::dispatch((rayCount + 63) / 64, 1, 1);
    // The dispatch must be complete before the hits are mapped, or the copy could hold words the
    // shader has not written yet.
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    std::vector<uint32_t> got(size_t(rayCount) * 3);
    const void* mapped = hits.map(rux::BUFFER_MAP_READ);
    if (!mapped) {
        ADD_FAILURE() << "cannot read the hits back";
        return {};
    }
    std::memcpy(got.data(), mapped, got.size() * 4);
    hits.unmap();
    return got;
}

class TraceMeshTest : public rux::test::GpuTest {};

// 100,000 rays at 100,000 triangles, quality 1 and 2: the same nearest hit as Embree for
// at least 99.99 % of the rays (edges may fall either way), t within 1e-4, the same
// misses.
TEST_F(TraceMeshTest, TraversalMatchesAnIndependentTracer)
{
    const Mesh mesh = testMesh();
    const std::vector<float> rays = testRays(100000);
    const uint32_t rayCount = uint32_t(rays.size() / 8);
    // Traced once, since neither the mesh nor the rays change with the quality.
    const std::vector<uint32_t> expected = embreeHits(mesh, rays);

    ShaderResourceDesc none;
    SmartReference<ShaderResource> shader = ShaderResource::create("data/shader/trace/generic/traceMeshTest.comp", none);
    ASSERT_TRUE(shader && shader->finalize());

    for (const int32_t quality : {1, 2}) {
        SCOPED_TRACE(quality == 1 ? "quality 1" : "quality 2");
        BVHBuilder::Config config;
        // Two different tree shapes: quality 1 keeps triangles whole in leaves of 1 to 4, quality
        // 2 may split them and allows leaves of 4 to 32. Both must report the triangle's index in
        // the mesh, as the comparison with Embree is by that index.
        config.quality = quality;
        config.splitTriangles = quality == 2;
        config.minLeafSize = quality == 1 ? 1 : 4;
        config.maxLeafSize = quality == 1 ? 4 : 32;
        BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
        // One range of first triangle and count covers the whole mesh and becomes geometry 0,
        // matching the constant in embreeHits.
        ASSERT_TRUE(builder.loadMesh({mesh.positions.data(), mesh.indices.data(), 3, uint32_t(mesh.positions.size() / 3)},
                                     {{0, mesh.triangles()}}));
        ASSERT_TRUE(builder.build());
        CompactBVH<CompactBVH2Node> bvh;
        ASSERT_TRUE(builder.compact(bvh));

        const std::vector<uint32_t> got = traceOnDevice(*shader, bvh, mesh, rays);
        ASSERT_EQ(got.size(), size_t(rayCount) * 3);

        uint32_t differentHit = 0, differentMiss = 0, tooFar = 0, hitCount = 0;
        for (uint32_t r = 0; r < rayCount; ++r) {
            const uint32_t* e = &expected[r * 3];
            const uint32_t* g = &got[r * 3];
            float te, tg;
            std::memcpy(&te, &e[2], 4);
            std::memcpy(&tg, &g[2], 4);
            // A ray that hits in one tracer and misses in the other counts here and nowhere else.
            // Rays both miss are skipped without comparing t, and t is compared just where both
            // name the same triangle, since another triangle may rightly lie at another distance.
            if ((e[0] == kMiss) != (g[0] == kMiss)) {
                ++differentMiss;
                continue;
            }
            if (e[0] == kMiss)
                continue;
            ++hitCount;
            if (e[0] != g[0] || e[1] != g[1])
                ++differentHit;
            else if (std::fabs(te - tg) > 1e-4f)
                ++tooFar;
        }
        std::printf("quality %d: %u of %u rays hit; %u other hits, %u other misses\n", quality, hitCount, rayCount,
                    differentHit, differentMiss);
        // Guards against a pass that proves little because nearly all rays miss in both tracers.
        EXPECT_GT(hitCount, rayCount / 2);
        // Allows 10 rays of 100,000, other hits and other misses taken together.
        EXPECT_LE(differentHit + differentMiss, rayCount / 10000) << differentHit << " other hits, " << differentMiss
                                                                 << " other misses";
        EXPECT_EQ(tooFar, 0u);
        // The mesh and rays are the same for both qualities, so one set of files is enough; the
        // hits are those of quality 1.
        if (quality == 1) {
            const std::string obj = testing::objLines(mesh.positions, mesh.indices, 1);
            testing::dumpForReview("trace_mesh.obj", obj.data(), obj.size());
            testing::dumpForReview("trace_rays.bin", rays.data(), rays.size() * 4);
            testing::dumpForReview("trace_hits.bin", got.data(), got.size() * 4);
        }
    }
}

// A BVH that is one leaf has no second child: its inverted box must not count as a
// box around everything, whose zero words would name primitive 0 of geometry 0 (here a
// triangle that is not even in the BVH).
TEST_F(TraceMeshTest, OneLeafRootHasNoSecondChild)
{
    // Triangle 0 lies near the origin at z = 0, triangle 2 near (5, 5) at z = 0, and triangle 1
    // right above it at z = 5.
    Mesh mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0,  //
                      5, 5, 5, 6, 5, 5, 5, 6, 5,  //
                      5, 5, 0, 6, 5, 0, 5, 6, 0};
    mesh.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), BVHBuilder::Config());
    // Each range is a first triangle and a count. Geometry 0 gets none and geometry 1 gets
    // triangle 2 alone, so a hit on that triangle must report nonzero words for both primitive and
    // geometry, which zeroed child data cannot imitate.
    ASSERT_TRUE(builder.loadMesh({mesh.positions.data(), mesh.indices.data(), 3, 9}, {{0, 0}, {2, 1}}));
    ASSERT_TRUE(builder.build());
    CompactBVH<CompactBVH2Node> bvh;
    ASSERT_TRUE(builder.compact(bvh));
    // The case under test needs a tree of a single node.
    ASSERT_EQ(bvh.nodes.count, 1u);

    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/trace/generic/traceMeshTest.comp", ShaderResourceDesc());
    ASSERT_TRUE(shader && shader->finalize());
    // Both rays point straight down. The first would meet triangle 0 at t = 5 if it were tested at
    // all, so it must miss. The second would meet triangle 1 at t = 4, but that one is in no range
    // either, so the hit has to be triangle 2 at t = 9.
    const std::vector<float> rays = {0.2f, 0.2f, 5.0f, 0.0f, 0.0f, 0.0f, -1.0f, 100.0f,   // at triangle 0 only
                                     5.2f, 5.2f, 9.0f, 0.0f, 0.0f, 0.0f, -1.0f, 100.0f};  // at triangle 2
    const std::vector<uint32_t> got = traceOnDevice(*shader, bvh, mesh, rays);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], kMiss);
    // Words 3 to 5 belong to the second ray. The primitive is 2, the index in the whole list, and
    // not 0, its place within the range.
    EXPECT_EQ(got[3], 2u);
    EXPECT_EQ(got[4], 1u);
    float t;
    std::memcpy(&t, &got[5], 4);
    EXPECT_NEAR(t, 9.0f, 1e-5f);
}

}  // namespace
}  // namespace qorv
