// Traced ambient occlusion against the scene structure: a unit sphere resting on a plane
// darkens the plane by the sphere's cosine-weighted visibility, 1 / (d² + 1)^1.5 at
// distance d from the contact point.

#include "render/AmbientOcclusionRender.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/LDSampler.h"
#include "render/MeshAccelerationStructure.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kOccSize = 64;

class TracedOcclusionTest : public passtest::PassGpuTest {};

// A unit sphere of 64 segments × 32 rings (its triangles face outwards).
SmartReference<Mesh> occlusionSphere()
{
    constexpr uint32_t rings = 32, segments = 64;
    std::vector<float> p;
    std::vector<uint32_t> idx;
    for (uint32_t r = 0; r <= rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const float theta = float(M_PI) * float(r) / float(rings);
            const float phi = 2.0f * float(M_PI) * float(s) / float(segments);
            p.insert(p.end(), {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
            idx.insert(idx.end(), {a, b, a + segments, b, b + segments, a + segments});
        }
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{uint32_t(idx.size()), uint32_t(p.size() / 3), 0, false}));
    std::memcpy(mesh->allocIndices(uint32_t(idx.size())), idx.data(), idx.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p.data(), p.size() * 4);
    uint32_t* wire = mesh->allocWireframeIndices(2);
    wire[0] = 0;
    wire[1] = 1;
    return mesh;
}

// The plane z = -10 faces the camera at the origin; the sphere touches it at its centre
// of view. 256 frames (the sampler's whole table) average each pixel's visibility: the
// mean error stays within 0.03 and every ring of pixels at one distance within 0.02.
TEST_F(TracedOcclusionTest, SphereOnAPlaneFollowsItsFormFactor)
{
    SceneRenderOptions options;
    options.view = passtest::cameraView(kOccSize, kOccSize);
    options.occlusionMode = 2;
    options.occlusion.occRTStr = 1.0f;
    SmartReference<TraceBackend> trace(new TraceBackend());
    trace->setType(TraceBackend::Generic);
    SmartReference<AmbientOcclusionRender> ao(new AmbientOcclusionRender(trace.get()));
    LDSampler sampler{0};

    MeshAccelerationStructureBacking backing;
    SmartReference<Mesh> mesh = occlusionSphere();
    SmartReference<Material> material(new Material());
    MeshRenderable renderable;
    renderable.transform.translate(0.0f, 0.0f, -9.0f);
    renderable.cullBackFaces = false;
    renderable.meshBuffer = MeshBuffer::create(mesh, material.get());
    ASSERT_TRUE(renderable.meshBuffer);
    SubMeshRenderable subMesh;
    subMesh.meshRenderable = &renderable;
    subMesh.range.indexCount = mesh->indexCount;
    renderable.accelerationStructure = MeshAccelerationStructure::createSoftware(backing, mesh.get(), {&subMesh}, false);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    trace->setMeshBacking(&backing);
    ASSERT_TRUE(trace->buildSceneAS({&renderable}, {}));

    const float point[3] = {0.0f, 0.0f, -10.0f}, n[3] = {0.0f, 0.0f, 1.0f};
    std::vector<float> depth(kOccSize * kOccSize), normal(kOccSize * kOccSize * 4), distance(kOccSize * kOccSize);
    for (uint32_t row = 0; row < kOccSize; ++row)
        for (uint32_t x = 0; x < kOccSize; ++x) {
            const size_t i = size_t(row) * kOccSize + x;
            depth[i] = passtest::planeDepth(options.view, x, row, point, n);
            float ray[3];
            passtest::pixelRay(options.view, x, row, ray);
            // The ray's z is -1: the depth is how far along the view axis the plane is.
            distance[i] = std::hypot(ray[0] * depth[i], ray[1] * depth[i]);
            for (int c = 0; c < 3; ++c)
                normal[i * 4 + c] = 0.5f * n[c] + 0.5f;
            normal[i * 4 + 3] = 1.0f;
        }
    rux::Texture depthTexture, normalTexture;
    ASSERT_TRUE(passtest::makeTexture(depthTexture, kOccSize, kOccSize, rux::PIXEL_FORMAT_R_FLOAT32, depth.data(), false));
    ASSERT_TRUE(
        passtest::makeTexture(normalTexture, kOccSize, kOccSize, rux::PIXEL_FORMAT_RGBA_FLOAT32, normal.data(), false));
    ao->resizeBuffers(options, nullptr);
    ao->buildTraceShaders(RayTracingFeatures());

    AmbientOcclusionRender::ParamsRT params;
    params.depth = &depthTexture;
    params.normal = &normalTexture;
    params.vertexNormal = &normalTexture;
    params.sampler = &sampler;
    constexpr uint32_t kFrames = 256;
    std::vector<double> sum(kOccSize * kOccSize, 0.0);
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        params.frameIndex = params.sampleIndex = frame;
        ASSERT_TRUE(ao->renderFrame(options, params));
        rux::Output out;
        ASSERT_TRUE(out.create(&ao->getBacking().ao, nullptr));
        const std::vector<uint8_t> v = passtest::readBack<uint8_t>(out, kOccSize, kOccSize, 1);
        for (size_t i = 0; i < v.size(); ++i)
            sum[i] += v[i] / 255.0;
    }

    // Read-backs have row 0 at the bottom; the picture is symmetric about its centre, so
    // only the rows' order differs from the depth's.
    std::vector<float> picture(kOccSize * kOccSize * 4, 1.0f);
    double totalError = 0.0;
    constexpr int kRings = 12;  // quarter units of distance
    double ringGot[kRings] = {}, ringWant[kRings] = {};
    int ringCount[kRings] = {};
    for (uint32_t row = 0; row < kOccSize; ++row)
        for (uint32_t x = 0; x < kOccSize; ++x) {
            const size_t readIndex = size_t(kOccSize - 1 - row) * kOccSize + x;
            const double got = sum[readIndex] / kFrames;
            const double d = distance[size_t(row) * kOccSize + x];
            const double want = 1.0 - 1.0 / std::pow(d * d + 1.0, 1.5);
            totalError += std::fabs(got - want);
            const int ring = int(d * 4.0);
            if (ring < kRings) {
                ringGot[ring] += got;
                ringWant[ring] += want;
                ++ringCount[ring];
            }
            for (int c = 0; c < 3; ++c)
                picture[readIndex * 4 + c] = float(got);
        }
    passtest::writeJudgedImage(picture, kOccSize, kOccSize, "rtao_sphere_plane");
    EXPECT_LE(totalError / (kOccSize * kOccSize), 0.03);
    for (int ring = 0; ring < kRings; ++ring) {
        if (ringCount[ring] == 0)
            continue;
        EXPECT_NEAR(ringGot[ring] / ringCount[ring], ringWant[ring] / ringCount[ring], 0.02)
            << "ring at " << ring * 0.25 << " units";
    }
    // The contact point is dark, the far corners nearly open.
    EXPECT_LT(ringGot[0] / ringCount[0], 0.1);
}

}  // namespace
}  // namespace qorv
