// The scene structure on the device: its records as the trace code reads them, and the
// scene walk (data/shader/trace/generic/traceRay) against a brute-force tracer over
// transformed instances of meshes with 16- and 32-bit indices.

#include "render/SceneAccelerationStructure.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

// Marks a miss in the first word of a device hit and in the reference hit's instance, so the two
// sides can be compared directly.
constexpr uint32_t kSceneMiss = 0xFFFFFFFFu;

// One traced object: its CPU mesh, draw record and sub-meshes of the given triangle counts.
struct SceneTraceObject {
    // Builds the mesh, its device buffers and its sub-mesh ranges, then joins the backing. The
    // mesh BVH has no place in the backing until the test commits it, so every object must be
    // built before that commit.
    SceneTraceObject(std::vector<float> positions, std::vector<uint32_t> indices, const std::vector<uint32_t>& split,
                     const matrix& transform, MeshAccelerationStructureBacking& backing)
        : positions(std::move(positions)), indices(std::move(indices)), subMeshes(split.size())
    {
        // The parameters have the members' names and were moved from in the initialiser list, so
        // the body has to go through this-> to reach the data.
        const uint32_t vertexCount = uint32_t(this->positions.size() / 3);
        mesh = new Mesh(MeshDesc{uint32_t(this->indices.size()), vertexCount, 0, false});
        std::memcpy(mesh->allocIndices(uint32_t(this->indices.size())), this->indices.data(),
                    this->indices.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), this->positions.data(), this->positions.size() * 4);
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = 0;
        wire[1] = 1;
        SmartReference<Material> material(new Material());
        renderable.transform = transform;
        renderable.meshBuffer = MeshBuffer::create(mesh, material.get());
        // Sub-meshes take consecutive index ranges. A split of {960, 960} gives firstIndex 0 and
        // 2880 with 2880 indices each, so the split must add up to the mesh's triangle count.
        uint32_t first = 0;
        std::vector<const SubMeshRenderable*> list;
        for (size_t i = 0; i < split.size(); ++i) {
            subMeshes[i].meshRenderable = &renderable;
            subMeshes[i].range.firstIndex = first;
            subMeshes[i].range.indexCount = split[i] * 3;
            first += split[i] * 3;
            list.push_back(&subMeshes[i]);
        }
        renderable.accelerationStructure = MeshAccelerationStructure::createSoftware(backing, mesh.get(), list, false);
    }

    // Positions and indices stay on the CPU in object space because the brute-force tracer reads
    // them after the mesh has its own copy.
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    // Each sub-mesh points at this object's own renderable. A copied or moved object would still
    // refer to the old one, so objects stay where they were built.
    std::vector<SubMeshRenderable> subMeshes;
};

// A closed sphere of rings × segments quads.
void sceneSphere(uint32_t rings, uint32_t segments, std::vector<float>& p, std::vector<uint32_t>& idx)
{
    // There are rings + 1 rows but only segments vertices in each, and the first row collapses to
    // the pole. With 24 rings and 40 segments that makes 1000 vertices, few enough for 16-bit
    // indices.
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings);
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            p.insert(p.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            // The modulo closes the seam without duplicate vertices: for segments = 40 and s = 39,
            // b is the row's first vertex. In the top row a and b coincide, so the quad's first
            // triangle has no area.
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            idx.insert(idx.end(), {a, a + segments, b, b, a + segments, b + segments});
        }
}

// A grid of n × n quads over [-1, 1]² at y = 0, with enough vertices for 32-bit indices.
void sceneGrid(uint32_t n, std::vector<float>& p, std::vector<uint32_t>& idx)
{
    for (uint32_t z = 0; z <= n; ++z)
        for (uint32_t x = 0; x <= n; ++x)
            p.insert(p.end(), {-1.0f + 2.0f * float(x) / float(n), 0.0f, -1.0f + 2.0f * float(z) / float(n)});
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            // Rows are n + 1 vertices apart. For n = 260 the first quad has a = 0 and gives the
            // triangles {0, 261, 1} and {1, 261, 262}, which share the diagonal from 261 to 1.
            const uint32_t a = z * (n + 1) + x;
            idx.insert(idx.end(), {a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2});
        }
}

// The defaults describe a miss. On a miss t carries the ray's far limit, so test instance before
// using t.
struct SceneRefHit {
    uint32_t instance = kSceneMiss;
    uint32_t primitive = kSceneMiss;
    double t = 0.0;
};

// Nearest world-space hit over every instance's transformed triangles, in doubles.
SceneRefHit sceneBruteForce(const std::vector<SceneTraceObject*>& objects, const float* ray)
{
    // A ray is eight floats: origin, near limit, direction, far limit. Starting best.t at the far
    // limit lets one comparison reject both hits out of range and hits behind a nearer one.
    SceneRefHit best;
    best.t = ray[7];
    for (uint32_t o = 0; o < objects.size(); ++o) {
        const SceneTraceObject& object = *objects[o];
        const matrix& m = object.renderable.transform;
        // The matrix holds its columns one after another with the translation in elements 12 to
        // 14, so the world y coordinate uses elements 1, 5, 9 and 13.
        auto world = [&](uint32_t v, int axis) {
            const float* q = &object.positions[v * 3];
            return double(m.m[axis]) * q[0] + double(m.m[4 + axis]) * q[1] + double(m.m[8 + axis]) * q[2] +
                   double(m.m[12 + axis]);
        };
        // Triangles are numbered through the whole index list and do not restart at a sub-mesh, so
        // the device's primitive is expected to be mesh-wide too.
        for (size_t t = 0; t * 3 < object.indices.size(); ++t) {
            double p0[3], e1[3], e2[3];
            for (int a = 0; a < 3; ++a) {
                p0[a] = world(object.indices[t * 3], a);
                e1[a] = world(object.indices[t * 3 + 1], a) - p0[a];
                e2[a] = world(object.indices[t * 3 + 2], a) - p0[a];
            }
            const double d[3] = {ray[4], ray[5], ray[6]};
            // This is the Möller–Trumbore test: h is the direction crossed with e2, and the
            // determinant falls to zero when the ray is parallel to the triangle or the triangle
            // has no area.
            const double h[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
            const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
            // Skipping these avoids a division by zero, for example at the sphere's pole. Taking
            // the absolute value accepts triangles seen from either side.
            if (std::fabs(det) < 1e-18)
                continue;
            const double s[3] = {ray[0] - p0[0], ray[1] - p0[1], ray[2] - p0[2]};
            // u and v are barycentric coordinates. dist is measured in lengths of the direction
            // vector, which is not normalised, so it compares directly with the ray's limits.
            const double u = (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]) / det;
            const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
            const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
            const double dist = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
            // Both limits are exclusive. At equal distance the earlier instance and triangle stay,
            // which is one reason the device may name another triangle on a shared edge.
            if (u < 0.0 || v < 0.0 || u + v > 1.0 || dist <= ray[3] || dist >= best.t)
                continue;
            best = {o, uint32_t(t), dist};
        }
    }
    return best;
}

class SceneStructureTest : public rux::test::GpuTest {};

// Two rotated, scaled and moved instances (a sphere with 16-bit indices in two
// sub-meshes, a grid with 32-bit indices) traced by the scene walk on the device: the
// same instance and triangle as a brute-force tracer for at least 99.9 % of the rays
// (edges may fall either way), t within 1e-4 relative, the same misses; the geometry
// index is the instance's first geometry plus the sub-mesh's.
TEST_F(SceneStructureTest, SceneWalkMatchesABruteForceTracer)
{
    // Declared before the objects that are built on it, so it is destroyed after them.
    MeshAccelerationStructureBacking backing;
    std::vector<float> sp, gp;
    std::vector<uint32_t> si, gi;
    sceneSphere(24, 40, sp, si);
    sceneGrid(260, gp, gi);  // 68,121 vertices: 32-bit indices
    // A later call acts on the vertices before the earlier ones: they are scaled, then rotated,
    // then moved. The sphere's centre therefore ends up at (0.5, 1.2, -0.3) whatever the scale.
    matrix sphereTransform;
    sphereTransform.translate(0.5f, 1.2f, -0.3f);
    sphereTransform.rotate(30.0f, 1);
    sphereTransform.scale({1.5f, 0.8f, 1.1f});
    matrix gridTransform;
    gridTransform.translate(0.0f, -0.5f, 0.0f);
    gridTransform.rotate(-10.0f, 0);
    gridTransform.scale({4.0f, 1.0f, 3.0f});
    // 24 rings of 40 quads make 1920 triangles, 960 in each sub-mesh. Subtracting for the second
    // half would keep an odd count complete.
    const uint32_t sphereTriangles = uint32_t(si.size() / 3);
    SceneTraceObject sphere(sp, si, {sphereTriangles / 2, sphereTriangles - sphereTriangles / 2}, sphereTransform,
                            backing);
    SceneTraceObject grid(gp, gi, {uint32_t(gi.size() / 3)}, gridTransform, backing);
    ASSERT_TRUE(sphere.renderable.meshBuffer && grid.renderable.meshBuffer);
    EXPECT_EQ(sphere.renderable.meshBuffer->indexFormat(), rux::INDEX_FORMAT_16);
    // The commit has to follow both mesh builds and precede the scene build, because the instance
    // records take each mesh's node base, which is unset until then.
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));

    SmartReference<TraceBackend> backend(new TraceBackend());
    // Setting the type drops any scene structure the back end holds, so it comes before the build.
    backend->setType(TraceBackend::Generic);
    backend->setMeshBacking(&backing);
    ASSERT_TRUE(backend->buildSceneAS({&sphere.renderable, &grid.renderable}, {}));
    const SceneAccelerationStructure& scene = *backend->getSceneAS();
    ASSERT_EQ(scene.getInstanceRecords().size(), 2u);
    EXPECT_EQ(scene.getGeometryTotal(), 3u);
    using Record = SceneAccelerationStructure::InstanceRecord;
    // Both cast shadows, are seen by the camera and cull back faces; only the sphere has
    // 16-bit indices; each points at its own mesh BVH and index buffer.
    const uint32_t common = Record::FlagOpaque | Record::FlagCameraVisible | Record::FlagCastShadows |
                            Record::FlagCullBackFaces;
    const SceneTraceObject* traced[2] = {&sphere, &grid};
    for (uint32_t i = 0; i < 2; ++i) {
        const Record& record = scene.getInstanceRecords()[i];
        const auto* mesh =
            static_cast<const SoftwareMeshAccelerationStructure*>(traced[i]->renderable.accelerationStructure.get());
        EXPECT_EQ(record.flags, common | (i == 0 ? uint32_t(Record::FlagIndex16) : 0u)) << i;
        EXPECT_EQ(record.indexBuffer,
                  uint32_t(traced[i]->renderable.meshBuffer->mIndexBuffer.getGlobalResourceIndex())) << i;
        EXPECT_EQ(record.nodeBase, mesh->getNodeBase()) << i;
    }
    // Triangle offsets count from the start of the geometry's own mesh: 0 and 960 for the sphere's
    // two sub-meshes, then 0 again for the grid.
    const uint32_t triangleOffsets[3] = {0, sphereTriangles / 2, 0};
    // Each geometry names its instance and that instance's first geometry. The sphere owns
    // geometries 0 and 1, so the grid starts at 2.
    const SceneAccelerationStructure::TraversableRecord owners[3] = {{0, 0}, {0, 0}, {1, 2}};
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(scene.getGeometryRecords()[g].triangleOffset, triangleOffsets[g]) << g;
        EXPECT_EQ(scene.getGeometryRecords()[g].sampleCoords, 0u) << g;  // opaque: nothing to sample
        EXPECT_EQ(scene.getTraversableRecords()[g].renderable, owners[g].renderable) << g;
        EXPECT_EQ(scene.getTraversableRecords()[g].firstGeometry, owners[g].firstGeometry) << g;
    }

    // The fixed seed repeats the same rays from run to run, so a failing ray number can be looked
    // up again.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr uint32_t kRays = 2000;
    std::vector<float> rays;
    for (uint32_t i = 0; i < kRays; ++i) {
        // Origins lie at heights 1 to 5, above the whole grid. The direction's y starts between
        // -1.5 and -0.5, so it is never zero and the ray always has a direction.
        const float o[3] = {unit(rng) * 5.0f, 3.0f + unit(rng) * 2.0f, unit(rng) * 5.0f};
        float d[3] = {unit(rng), -1.0f + 0.5f * unit(rng), unit(rng)};
        if (i % 5 == 0)
            d[1] = -d[1];  // some go up and miss
        // Every seventh ray stops at t = 2, which exercises the far limit: a surface beyond it
        // must count as a miss on both sides.
        rays.insert(rays.end(), {o[0], o[1], o[2], 0.0f, d[0], d[1], d[2], i % 7 == 0 ? 2.0f : 100.0f});
    }

    ShaderResourceDesc desc;
    // The back end adds what its trace code needs to the description, so this must happen before
    // the shader is created from it.
    backend->prepareShader(desc, RayTracingFeatures());
    SmartReference<ShaderResource> shader = ShaderResource::create("data/shader/trace/generic/traceSceneTest.comp", desc);
    ASSERT_TRUE(shader && shader->finalize());
    rux::Buffer rayBuffer, hits;
    rux::BufferDesc rd;
    rd.type = rux::BUFFER_SHADER_RAW;
    rd.size = rays.size() * 4;
    rd.data = rays.data();
    ASSERT_TRUE(rayBuffer.create(rd));
    rux::BufferDesc hd;
    hd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    // A hit is four 32-bit words: instance, primitive, the bits of t, and geometry index.
    hd.size = uint64_t(kRays) * 16;
    ASSERT_TRUE(hits.create(hd));
    rux::OutputDesc od;
    // The shader writes its hits through the output's first load/store attachment, not through a
    // named parameter like the rays.
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    ASSERT_TRUE(output.create(od));
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    backend->bindRayTracing(RayTracingFeatures(), rux::SHADER_COMPUTE);
    rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
    rux::Render::setParam1i("uRayCount"_sp, int32_t(kRays));
    // Rounds up to whole groups of 64: 2000 rays need 32 groups, which is 2048 invocations, while
    // uRayCount holds the exact number.
    rux::Render::dispatch((kRays + 63) / 64, 1, 1);
    // The output is a local object, so it is unbound before it goes out of scope. Finishing then
    // waits for the dispatch, without which the mapped hits might not be written yet.
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    std::vector<uint32_t> got(size_t(kRays) * 4);
    const void* mapped = hits.map(rux::BUFFER_MAP_READ);
    ASSERT_NE(mapped, nullptr);
    std::memcpy(got.data(), mapped, got.size() * 4);
    hits.unmap();

    // Same order as in the scene build, since the position in this list is the instance index the
    // device reports.
    const std::vector<SceneTraceObject*> objects = {&sphere, &grid};
    uint32_t differing = 0, hitsSeen = 0, sphereHits = 0;
    for (uint32_t i = 0; i < kRays; ++i) {
        const SceneRefHit want = sceneBruteForce(objects, &rays[i * 8]);
        const uint32_t* h = &got[i * 4];
        float t;
        // The word holds a float's bits, so it is copied, not converted.
        std::memcpy(&t, &h[2], 4);
        if (want.instance == kSceneMiss) {
            EXPECT_EQ(h[0], kSceneMiss) << "ray " << i << " should miss";
            continue;
        }
        ++hitsSeen;
        sphereHits += want.instance == 0;
        // A lost hit fails at once and is not part of the differing allowance, which covers only a
        // different triangle.
        if (h[0] == kSceneMiss) {
            ADD_FAILURE() << "ray " << i << " should hit instance " << want.instance << " triangle " << want.primitive;
            continue;
        }
        // Checked before the triangles are compared, so a ray that picks the neighbour across an
        // edge must still agree on distance. The tolerance is 1e-4 up to t = 1 and grows with t,
        // for example 5e-4 at t = 5.
        EXPECT_NEAR(t, want.t, 1e-4 * std::max(1.0, want.t)) << "ray " << i;
        if (h[0] != want.instance || h[1] != want.primitive) {
            ++differing;
            continue;
        }
        // Sphere triangle 959 belongs to geometry 0, triangle 960 to geometry 1, and every grid
        // triangle to geometry 2.
        const uint32_t geometry = want.instance == 0 ? (want.primitive < sphereTriangles / 2 ? 0u : 1u) : 2u;
        EXPECT_EQ(h[3], geometry) << "ray " << i;
    }
    // These floors keep the comparison meaningful: more than 100 rays must hit the sphere and more
    // than 400 the grid. At most 2 of the 2000 may name another triangle.
    EXPECT_GT(sphereHits, kRays / 20);
    EXPECT_GT(hitsSeen - sphereHits, kRays / 5);
    EXPECT_LE(differing, kRays / 1000) << differing << " rays hit another triangle";
}

// With no scene structure the back end binds tables that miss every ray, so a program
// prepared with the trace code runs and sees nothing.
TEST_F(SceneStructureTest, WithoutAStructureEveryRayMisses)
{
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    ShaderResourceDesc desc;
    backend->prepareShader(desc, RayTracingFeatures());
    SmartReference<ShaderResource> shader = ShaderResource::create("data/shader/trace/generic/traceSceneTest.comp", desc);
    ASSERT_TRUE(shader && shader->finalize());
    // Two rays of eight floats: one straight down from the origin with limit 100, one along +x
    // from (1, 2, 3) with a practically endless range.
    const float rays[16] = {0, 0, 0, 0, 0, -1, 0, 100, 1, 2, 3, 0, 1, 0, 0, 1e30f};
    rux::Buffer rayBuffer, hits;
    rux::BufferDesc rd;
    rd.type = rux::BUFFER_SHADER_RAW;
    rd.size = sizeof(rays);
    rd.data = rays;
    ASSERT_TRUE(rayBuffer.create(rd));
    rux::BufferDesc hd;
    hd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
    hd.size = 32;
    ASSERT_TRUE(hits.create(hd));
    rux::OutputDesc od;
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    ASSERT_TRUE(output.create(od));
    rux::Render::setOutput(&output);
    rux::Render::setShader(&shader->getShader());
    backend->bindRayTracing(RayTracingFeatures(), rux::SHADER_COMPUTE);
    rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
    rux::Render::setParam1i("uRayCount"_sp, 2);
    rux::Render::dispatch(1, 1, 1);
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    const auto* got = static_cast<const uint32_t*>(hits.map(rux::BUFFER_MAP_READ));
    ASSERT_NE(got, nullptr);
    // Words 0 and 4 are the instance words of the two hits. EXPECT lets the test go on to the
    // unmap after a mismatch.
    EXPECT_EQ(got[0], kSceneMiss);
    EXPECT_EQ(got[4], kSceneMiss);
    hits.unmap();
}

}  // namespace
}  // namespace qorv
