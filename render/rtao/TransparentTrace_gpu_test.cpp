// Transparency on the trace path: the atlas renders a cutout layer's opacity through the
// material's render-to-texture program into a texture at its reserved global index, and
// the scene walk lets rays through where that opacity is below the cutoff. The fixture
// is a cutout plane, transparent on its left half, in front of an opaque one.

#include "render/TransparencyAtlas.h"

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "render/MeshAccelerationStructure.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/rtao/TraceTestSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using namespace rux::literals;

class TransparentTraceTest : public rux::test::GpuTest {};

// The cutout material as the atlas reads it: one visible layer in UV mode whose opacity
// is a 2×1 map, 0 on the left and 1 on the right, through the cutout program.
struct CutoutAtlasMaterial {
    static inline rux::Texture* map = nullptr;
    static inline SmartReference<ShaderResource> program;
    static inline uint32_t binds = 0;

    static void layout(const Material*, TransparencyAtlas::MaterialLayout& out)
    {
        out.layerCount = 1;
        out.visibleLayers = {0};
    }
    static TransparencyDesc describe(const Material*, uint32_t layer, uint32_t layerCount, uint32_t visible,
                                     uint32_t step, uint32_t texture, uint32_t, uint32_t uvChannels, uint32_t,
                                     uint32_t)
    {
        TransparencyDesc d;
        d.textureIndex = texture;
        d.kind = 1;
        d.layer = layer;
        d.layerCount = layerCount;
        d.visibleLayerCount = visible;
        d.layerStep = step;
        d.uvChannels = uvChannels;
        return d;
    }
    static void size(const Material*, uint32_t, int32_t, int32_t, uint32_t& w, uint32_t& h)
    {
        w = 2;
        h = 1;
    }
    static bool bind(const Material*, uint32_t, bool test, int32_t, int32_t)
    {
        if (!program || !program->finalize())
            return false;
        ++binds;
        rux::Render::setShader(&program->getShader());
        const float swizzle[4] = {1, 0, 0, 0}, useAlbedo[2] = {0, 1};
        rux::Render::setParamTex("tAlphaMap"_sp, map);
        rux::Render::setParamTex("tAlbedoMap"_sp, map);
        rux::Render::setParam4f("uAlphaSwizzle"_sp, swizzle);
        rux::Render::setParam2f("uUseAlbedoAlpha"_sp, useAlbedo);
        rux::Render::setParam1f("uTransparencyAlpha"_sp, test ? 0.5f : -1.0f);
        return true;
    }
};

// A unit quad over x, y ∈ [-1, 1] at height z, texture u running with x.
struct TransparentQuad {
    TransparentQuad(float z, const Material* material, MeshAccelerationStructureBacking& backing)
    {
        mesh = new Mesh(MeshDesc{6, 4, 0, false});
        const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
        const float p[12] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        std::memcpy(mesh->allocIndices(6), idx, sizeof(idx));
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p, sizeof(p));
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv, sizeof(uv));
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = 0;
        wire[1] = 1;
        renderable.cullBackFaces = false;
        renderable.meshBuffer = MeshBuffer::create(mesh, material);
        subMesh.meshRenderable = &renderable;
        subMesh.material = const_cast<Material*>(material);
        subMesh.range.indexCount = 6;
        renderable.accelerationStructure = MeshAccelerationStructure::createSoftware(backing, mesh.get(), {&subMesh},
                                                                                     false);
    }
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    SubMeshRenderable subMesh;
};

TEST_F(TransparentTraceTest, CutoutPlaneLetsRaysThroughWhereItsOpacityIsBelowTheCutoff)
{
    testing::FakeMaterialTraits traits;
    TraceMaterialTraits cutoutTraits;
    cutoutTraits.hasTransparency = true;
    cutoutTraits.transparencyMode = 1;
    SmartReference<Material> cutout = traits.material(cutoutTraits), opaque = traits.material({});

    rux::TextureDesc md;
    md.width = 2;
    md.height = 1;
    md.format = rux::PIXEL_FORMAT_R8;
    md.global = false;
    md.sampler.minifyFilter = md.sampler.magnifyFilter = 0;
    const uint8_t texels[2] = {0, 255};
    rux::Texture map;
    ASSERT_TRUE(map.create(md, texels));
    CutoutAtlasMaterial::map = &map;
    CutoutAtlasMaterial::program = ShaderResource::create("data/shader/mat/transparency/renderToTexture.vert",
                                                          "data/shader/mat/transparency/alphatestRender.frag",
                                                          ShaderResourceDesc());
    CutoutAtlasMaterial::binds = 0;
    TransparencyAtlas::MaterialAccess access;
    access.layout = CutoutAtlasMaterial::layout;
    access.describe = CutoutAtlasMaterial::describe;
    access.layerSize = CutoutAtlasMaterial::size;
    access.bindLayer = CutoutAtlasMaterial::bind;
    TransparencyAtlas::materials = &access;

    MeshAccelerationStructureBacking backing;
    TransparentQuad front(0.0f, cutout.get(), backing), back(-1.0f, opaque.get(), backing);
    ASSERT_TRUE(front.renderable.meshBuffer && back.renderable.meshBuffer);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    backend->setMeshBacking(&backing);
    ASSERT_TRUE(backend->buildSceneAS({&front.renderable, &back.renderable}, {}));
    SceneAccelerationStructure& scene = *backend->getSceneAS();

    {
        TransparencyAtlas atlas;
        ASSERT_TRUE(atlas.render({cutout.get()}));
        EXPECT_EQ(CutoutAtlasMaterial::binds, 1u);
        ASSERT_EQ(atlas.getTextureCount(), 1u);
        EXPECT_EQ(atlas.getCompositorTextureCount(), 0u);
        EXPECT_EQ(atlas.getCompositorBaseIndex(), -1);
        ASSERT_GE(atlas.getTextureBaseIndex(), 0);
        EXPECT_EQ(atlas.getTexture(0).getGlobalResourceIndex(), atlas.getTextureBaseIndex());
        ASSERT_EQ(atlas.getDescriptors().size(), 1u);
        EXPECT_EQ(atlas.getDescriptors()[0].layerStep, 0u);
        // The cutout sub-mesh takes descriptor 0, the opaque one none.
        ASSERT_TRUE(scene.updateTransparency(&atlas, {0, -1}, -1));
        EXPECT_EQ(scene.getTransparencyAtlas(), &atlas);

        // Rays straight down at x from -0.9 to 0.9, away from the map's middle.
        constexpr uint32_t kRays = 16;
        std::vector<float> rays;
        std::vector<float> xs;
        for (uint32_t i = 0; i < kRays; ++i) {
            const float x = -0.9f + 1.8f * float(i) / float(kRays - 1);
            xs.push_back(x);
            rays.insert(rays.end(), {x, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 10.0f});
        }
        RayTracingFeatures features;
        features.transparencyCutout = true;
        ShaderResourceDesc desc;
        backend->prepareShader(desc, features);
        SmartReference<ShaderResource> shader =
            ShaderResource::create("data/shader/trace/generic/traceSceneTest.comp", desc);
        ASSERT_TRUE(shader && shader->finalize());
        rux::Buffer rayBuffer, hits;
        rux::BufferDesc rd;
        rd.type = rux::BUFFER_SHADER_RAW;
        rd.size = rays.size() * 4;
        rd.data = rays.data();
        ASSERT_TRUE(rayBuffer.create(rd));
        rux::BufferDesc hd;
        hd.type = rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW;
        hd.size = uint64_t(kRays) * 16;
        ASSERT_TRUE(hits.create(hd));
        rux::OutputDesc od;
        od.loadStoreAttachments[0].buffer = &hits;
        rux::Output output;
        ASSERT_TRUE(output.create(od));
        rux::Render::setOutput(&output);
        rux::Render::setShader(&shader->getShader());
        backend->bindRayTracing(features, rux::SHADER_COMPUTE);
        rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
        rux::Render::setParam1i("uRayCount"_sp, int32_t(kRays));
        rux::Render::dispatch(1, 1, 1);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
        const auto* got = static_cast<const uint32_t*>(hits.map(rux::BUFFER_MAP_READ));
        ASSERT_NE(got, nullptr);
        for (uint32_t i = 0; i < kRays; ++i) {
            // Left of the middle the cutout plane is open and the ray reaches the back one.
            const bool open = xs[i] < 0.0f;
            float t;
            std::memcpy(&t, &got[i * 4 + 2], 4);
            EXPECT_EQ(got[i * 4], open ? 1u : 0u) << "ray at x " << xs[i];
            EXPECT_NEAR(t, open ? 2.0f : 1.0f, 1e-4f) << "ray at x " << xs[i];
        }
        hits.unmap();
        scene.clearTransparency();
    }
    TransparencyAtlas::materials = nullptr;
    CutoutAtlasMaterial::program = nullptr;
    CutoutAtlasMaterial::map = nullptr;
}

// The mesh-descriptor table gives each renderable's buffers by global index and gathers
// them for residency; the structure keeps its meshes' index and position buffers
// resident between beginTrace and endTrace.
TEST_F(TransparentTraceTest, MeshDescriptorsAndResidentBuffers)
{
    testing::FakeMaterialTraits traits;
    SmartReference<Material> opaque = traits.material({});
    MeshAccelerationStructureBacking backing;
    TransparentQuad a(0.0f, opaque.get(), backing), b(-1.0f, opaque.get(), backing);
    ASSERT_TRUE(a.renderable.meshBuffer && b.renderable.meshBuffer);
    ASSERT_TRUE(backing.commit(nullptr, false, false, 1ull << 40));
    SmartReference<SceneAccelerationStructure> scene =
        SceneAccelerationStructure::createSoftware(&backing, {&a.renderable, &b.renderable}, {});
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->updateTransparencyMeshDescriptors({&a.renderable, &b.renderable}));
    ASSERT_EQ(scene->getMeshDescriptorRecords().size(), 2u);
    const TransparentQuad* quads[2] = {&a, &b};
    for (uint32_t i = 0; i < 2; ++i) {
        const MeshBuffer& buffer = *quads[i]->renderable.meshBuffer;
        const auto& r = scene->getMeshDescriptorRecords()[i];
        EXPECT_EQ(r.indexBuffer, uint32_t(buffer.mIndexBuffer.getGlobalResourceIndex())) << i;
        EXPECT_EQ(r.positionBuffer, uint32_t(buffer.mPositionBuffer.getGlobalResourceIndex())) << i;
        EXPECT_EQ(r.flags & SceneAccelerationStructure::MeshDescriptorRecord::FlagIndex16,
                  buffer.indexFormat() == rux::INDEX_FORMAT_16 ? 1u : 0u) << i;
        EXPECT_EQ(r.attribWords, buffer.mTexCoordOffsets.packed() ? 3u : 4u) << i;
    }
    // Three buffers a mesh, none twice.
    EXPECT_EQ(scene->getMeshDescriptorBuffers().size(), 6u);
    EXPECT_EQ(scene->getResidentBuffers().size(), 4u);
    scene->beginTrace();
    EXPECT_TRUE(scene->isTracing());
    scene->endTrace();
    EXPECT_FALSE(scene->isTracing());
    scene->clearTransparency();
    EXPECT_TRUE(scene->getMeshDescriptorRecords().empty());
}

}  // namespace
}  // namespace qorv
