// The lighting maps on the device: a low plane under a high plane with a box floating
// over one corner, lit by a constant sky, baked through the path tracer.

#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerState.h"
#include "bake/engine/BakerTestMath.h"
#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSubroutine.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/ShaderResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace qorv {
namespace {

// Wide enough for two tiles a row (1025 > 1024), two tile rows of eight texels.
constexpr uint32_t kLightMapWidth = 1025;
constexpr uint32_t kLightMapHeight = 16;

class BakerPassLightBakeTest : public rux::test::GpuTest {
protected:
    static void TearDownTestSuite() {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(ShaderResource::kType);
    }

    void SetUp() override {
        rux::test::GpuTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mBackend = new TraceBackend();
        mBackend->setType(TraceBackend::Generic);
        mScene = new Scene(mBackend.get(), true);
        mSky = SkyBoxResource::createConstant("bake light test sky");
        mSky->setColor(1.0f, 1.0f, 1.0f);
        mSky->brightness = 1.0f;
        mSky->backgroundBrightness = 1.0f;
        mScene->activeSkyResource = mSky;
    }
    void TearDown() override {
        mScene = nullptr;
        if (mSky)
            mSky->releaseTextures();
        mSky = nullptr;
        mBackend = nullptr;
        rux::test::GpuTest::TearDown();
    }

    MeshSceneObject* addObject(const char* name, const std::vector<float>& positions, const std::vector<float>& normals,
                               const std::vector<float>& uvs, const std::vector<uint32_t>& triangles,
                               Material* material) {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(mScene.get()));
        object->name = name;
        mScene->addObject(object);
        SmartReference<Mesh> mesh(new Mesh(MeshDesc{(uint32_t)triangles.size(), (uint32_t)positions.size() / 3, 2, false}));
        std::memcpy(mesh->allocIndices((uint32_t)triangles.size()), triangles.data(), triangles.size() * 4);
        uint32_t* wire = mesh->allocWireframeIndices(2);
        wire[0] = triangles[0];
        wire[1] = triangles[1];
        std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals.data(), normals.size() * 4);
        std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), uvs.size() * 4);
        EXPECT_TRUE(object->setMesh(mesh, 0));
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(mScene.get()));
        object->addChild(part.get(), false);
        part->setSubMesh(nullptr, 0, (uint32_t)triangles.size(), 0, 2);
        if (material)
            part->setMaterial(SmartReference<Material>(material), true);
        return object.get();
    }

    // The low plane over [-2, 2]^2 (UV [0, 1]^2) and, as the high, the same plane with a
    // closed box over [0.5, 1.5] x [0.3, 0.9] from z 0.1 to 1 (texels u 0.625 to 0.875,
    // v 0.575 to 0.725 lie under it: off the middle of their tiles either way), the high
    // in `material`.
    void addScene(Material* material) {
        const std::vector<float> plane = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
        const std::vector<float> up = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
        std::vector<float> positions = plane, normals = up, boxUVs = uvs;
        std::vector<uint32_t> triangles = quad;
        const float lo[3] = {0.5f, 0.3f, 0.1f}, hi[3] = {1.5f, 0.9f, 1.0f};
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                const uint32_t base = (uint32_t)positions.size() / 3;
                const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& c : corners) {
                    float p[3], n[3] = {0, 0, 0};
                    p[axis] = side ? hi[axis] : lo[axis];
                    p[u] = c[0] ? hi[u] : lo[u];
                    p[v] = c[1] ? hi[v] : lo[v];
                    n[axis] = side ? 1.0f : -1.0f;
                    positions.insert(positions.end(), {p[0], p[1], p[2]});
                    normals.insert(normals.end(), {n[0], n[1], n[2]});
                    boxUVs.insert(boxUVs.end(), {c[0], c[1]});
                }
                if (side)
                    triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
                else
                    triangles.insert(triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
            }
        mHigh = addObject("Box_high", positions, normals, boxUVs, triangles, material);
        mLow = addObject("Box_low", plane, up, uvs, quad, nullptr);
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
    }

    BakerGroup group() const {
        BakerGroup g;
        const TraceableScene* traced = mScene->getTraceableScene();
        for (size_t i = 0; traced && i < traced->meshCount(); ++i)
            if (traced->getMesh(i).mesh && traced->getMesh(i).mesh->getRenderable() == &mHigh->getRenderable())
                g.sources.push_back(traced->getMesh(i).mesh);
        EXPECT_EQ(g.sources.size(), 1u);
        for (const auto& child : mLow->children)
            g.destinations.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        g.offsetMasks.resize(1);
        g.directionMasks.resize(1);
        g.offsetMin = -0.05f;
        g.offsetMax = 0.05f;
        return g;
    }

    BakerDesc desc(const char* file) const {
        BakerDesc d;
        d.traceScene = mScene->getTraceableScene();
        d.scene = mScene.get();
        d.outputPath = std::string(std::getenv("HOME")) + "/" + file;
        d.pixelFormat = rux::PIXEL_FORMAT_RGBA_FLOAT32;
        d.width = kLightMapWidth;
        d.height = kLightMapHeight;
        d.bounds[0] = d.bounds[1] = -2.0f;
        d.bounds[3] = d.bounds[4] = 2.0f;
        d.bounds[5] = 1.0f;
        d.runAtOnce = true;
        return d;
    }

    // Until the bake and its file writes are done (failing after two minutes).
    static bool run(Baker& baker, BakerState& state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!baker.process(state, 256)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The map's red channel, texel by texel as read.
    static std::vector<double> reds(const Image& map) {
        std::vector<double> out((size_t)kLightMapWidth * kLightMapHeight);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = reinterpret_cast<const float*>(map.getData())[i * 4];
        return out;
    }

    SmartReference<TraceBackend> mBackend;
    SmartReference<Scene> mScene;
    SmartReference<SkyBoxResource> mSky;
    MeshSceneObject* mHigh = nullptr;
    MeshSceneObject* mLow = nullptr;
};

// Open texels see the whole sky: a grey of 0.8 sends back 0.8, halved by an exposure of
// 0.5. Under the box (in the map's upper right tile only) the plane is darker, at the
// texels where the ambient occlusion baked beside it is darkest: a tile put in the
// wrong place would part the two. The source's material is its own again after the bake.
TEST_F(BakerPassLightBakeTest, TilesOfTheCompleteLightingMapLandWhereTheirTexelsAre) {
    SmartReference<Material> stone(new Material());
    bool changed = false;
    stone->setSubroutine("Albedo", SlotAlbedo, &changed, false);
    stone->setSubroutine("Merge", SlotMerge, &changed, false);
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    ASSERT_TRUE(stone->getSubroutine(SlotAlbedo)->setValueColor("Color", grey, 0));
    addScene(stone.get());
    BakerPassLightFull light;
    light.exposure = 0.5f;
    light.lightSamples = 16;
    light.bounces = 2;
    light.denoiseStrength = 0.0f;
    BakerPassAO occlusion;
    occlusion.rayCount = 32;
    ASSERT_EQ(BakerPassLight::tilesPerAxis(kLightMapWidth, kLightMapHeight), 2u);
    Baker baker;
    BakerState state(desc("box_light.exr"), {group()}, {&light, &occlusion});
    ASSERT_TRUE(run(baker, state)) << "the bake did not finish";

    SmartReference<Image> lightMap = ImageLoader::readFile(state.getPath(light.map.suffix).c_str());
    SmartReference<Image> occlusionMap = ImageLoader::readFile(state.getPath(occlusion.map.suffix).c_str());
    ASSERT_TRUE(lightMap && occlusionMap);
    ASSERT_EQ(lightMap->getWidth(), kLightMapWidth);
    const std::vector<double> lit = reds(*lightMap), occluded = reds(*occlusionMap);
    for (size_t corner : {(size_t)0, (size_t)kLightMapWidth - 1, lit.size() - kLightMapWidth, lit.size() - 1}) {
        EXPECT_GE(lit[corner], 0.37) << "texel " << corner;
        EXPECT_LE(lit[corner], 0.41) << "texel " << corner;
    }
    const size_t darkest = std::min_element(occluded.begin(), occluded.end()) - occluded.begin();
    EXPECT_LT(lit[darkest], 0.1) << "texel " << darkest;
    EXPECT_GE(bakerCorrelation(lit, occluded), 0.9);
    const SubMeshRenderable* part = state.renderables.empty() ? nullptr : state.renderables[0];
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->material.get(), stone.get());
}

}  // namespace
}  // namespace qorv
