// The lighting maps on the device: a low plane under a high plane with a box floating
// over one corner, lit by a constant sky, baked through the path tracer.

#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerState.h"
#include "bake/engine/BakerTestMath.h"
#include "bake/engine/BakerTestScene.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MatField.h"
#include "image/texture/TextureResource.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Wide enough for two tiles a row (1025 > 1024), two tile rows of eight texels.
constexpr uint32_t kLightMapWidth = 1025;
constexpr uint32_t kLightMapHeight = 16;

class BakerPassLightBakeTest : public test::BakerGpuScene {
protected:
    void SetUp() override {
        test::BakerGpuScene::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mSky = SkyBoxResource::createConstant("bake light test sky");
        mSky->setColor(1.0f, 1.0f, 1.0f);
        mSky->brightness = 1.0f;
        mSky->backgroundBrightness = 1.0f;
        mScene->activeSkyResource = mSky;
    }
    void TearDown() override {
        if (mSky)
            mSky->releaseTextures();
        mSky = nullptr;
        test::BakerGpuScene::TearDown();
    }

    // The low plane over [-2, 2]^2 (UV [0, 1]^2) and, as the high, the same plane with a
    // closed box over [0.5, 1.5] x [0.3, 0.9] from z 0.1 to 1 (texels u 0.625 to 0.875,
    // v 0.575 to 0.725 lie under it: off the middle of their tiles either way), the high
    // in `material`.
    void addScene(const SmartReference<Material>& material) {
        const std::vector<float> plane = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
        const std::vector<float> up = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
        std::vector<float> positions = plane, normals = up, boxUVs = uvs;
        std::vector<uint32_t> triangles = quad;
        const float lo[3] = {0.5f, 0.3f, 0.1f}, hi[3] = {1.5f, 0.9f, 1.0f};
        test::bakeAppendBox(lo, hi, positions, normals, boxUVs, triangles);
        mHigh = addObject("Box_high", positions, normals, boxUVs, triangles);
        static_cast<SubMeshSceneObject*>(mHigh->children[0].get())->setMaterial(material, true);
        mLow = addObject("Box_low", plane, up, uvs, quad);
        mScene->update();
        ASSERT_TRUE(mScene->updateRayTracing(false, false));
    }

    BakerGroup group() const {
        BakerGroup g;
        g.sources.push_back(traced(*mHigh));
        EXPECT_TRUE(g.sources[0]);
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

    // The map's red channel, texel by texel as read.
    static std::vector<double> reds(const Image& map) {
        std::vector<double> out((size_t)kLightMapWidth * kLightMapHeight);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = reinterpret_cast<const float*>(map.getData())[i * 4];
        return out;
    }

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
    addScene(stone);
    BakerPassLightFull light;
    light.exposure = 0.5f;
    light.lightSamples = 16;
    light.bounces = 2;
    light.denoiseStrength = 0.0f;
    BakerPassAO occlusion;
    occlusion.rayCount = 32;
    ASSERT_EQ(BakerPassLight::tilesPerAxis(kLightMapWidth, kLightMapHeight), 2u);
    Baker baker;
    // Sixteen samples a texel move each iteration's sample point about the texel.
    BakerDesc d = desc("box_light.exr");
    d.samples = 16;
    BakerState state(d, {group()}, {&light, &occlusion});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";

    SmartReference<Image> lightMap = ImageLoader::readFile(state.getPath(light.map.suffix).c_str());
    SmartReference<Image> occlusionMap = ImageLoader::readFile(state.getPath(occlusion.map.suffix).c_str());
    ASSERT_TRUE(lightMap && occlusionMap);
    ASSERT_EQ(lightMap->getWidth(), kLightMapWidth);
    const std::vector<double> lit = reds(*lightMap), occluded = reds(*occlusionMap);
    for (size_t corner : {(size_t)0, (size_t)kLightMapWidth - 1, lit.size() - kLightMapWidth, lit.size() - 1}) {
        EXPECT_GE(lit[corner], 0.37) << "texel " << corner;
        EXPECT_LE(lit[corner], 0.41) << "texel " << corner;
    }
    // The map's edges are as open as the rest: a texel an iteration's raster missed (its
    // sample point off the island) adds no black to the mean.
    auto edgeMean = [&lit](size_t first, size_t step, size_t count) {
        double sum = 0.0;
        for (size_t k = 0; k < count; ++k)
            sum += lit[first + k * step];
        return sum / (double)count;
    };
    const struct {
        const char* edge;
        double mean;
    } edges[] = {{"first row", edgeMean(0, 1, kLightMapWidth)},
                 {"last row", edgeMean(lit.size() - kLightMapWidth, 1, kLightMapWidth)},
                 {"first column", edgeMean(0, kLightMapWidth, kLightMapHeight)},
                 {"last column", edgeMean(kLightMapWidth - 1, kLightMapWidth, kLightMapHeight)}};
    for (const auto& e : edges) {
        EXPECT_GE(e.mean, 0.37) << e.edge;
        EXPECT_LE(e.mean, 0.41) << e.edge;
    }
    const size_t darkest = std::min_element(occluded.begin(), occluded.end()) - occluded.begin();
    EXPECT_LT(lit[darkest], 0.1) << "texel " << darkest;
    EXPECT_GE(bakerCorrelation(lit, occluded), 0.9);
    const SubMeshRenderable* part = state.renderables.empty() ? nullptr : state.renderables[0];
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->material.get(), stone.get());
}

// The maps see the high's material at each texel, as the picture does: a high plane
// alone under the sky, its albedo map (a file, 4 x 4 texels) one colour over u < 0.5 and
// another beyond, with a GGX reflection of roughness 0.3. "Diffuse Lighting" with its materials shows each
// half's colour (the plane sees the whole sky of 1); "Specular Lighting" (a white
// specular reflectivity) the sky in the lobe, nearly all of it at this roughness. Hits
// shaded by the sub-mesh's colour alone bake white and no specular light.
TEST_F(BakerPassLightBakeTest, LightingMapsSeeTheMaterialsMapsAndItsReflection) {
    // Full and empty channels: the same linear or decoded from sRGB.
    const uint8_t colours[2][3] = {{255, 255, 0}, {0, 255, 255}};
    // From a file: the pass traces copies of the materials made from their text.
    SmartReference<Image> texels = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "albedo texels");
    ASSERT_TRUE(texels);
    for (uint32_t k = 0; k < 16; ++k) {
        const uint8_t* c = colours[(k % 4) / 2];
        uint8_t* p = texels->getData() + k * 4;
        p[0] = c[2], p[1] = c[1], p[2] = c[0], p[3] = 255;
    }
    const std::string albedoPath = std::string(std::getenv("HOME")) + "/albedo.png";
    ASSERT_TRUE(ImageLoader::writeFile(texels.get(), albedoPath.c_str()));
    SmartReference<Resource> loaded = TextureResource::create(albedoPath.c_str(), rux::TextureDesc(), 0, true);
    SmartReference<TextureResource> albedoMap(dynamic_cast<TextureResource*>(loaded.get()));
    ASSERT_TRUE(albedoMap);
    SmartReference<Material> glossy(new Material());
    bool changed = false;
    glossy->setSubroutine("Albedo", SlotAlbedo, &changed, false);
    glossy->setSubroutine("Merge", SlotMerge, &changed, false);
    glossy->setSubroutine("GGX", SlotReflection, &changed, false);
    glossy->setSubroutine("Roughness", SlotMicrosurface, &changed, false);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(glossy->getSubroutine(SlotAlbedo)->setValueColor("Color", white, 0));
    auto* field = dynamic_cast<MatFieldTextures*>(glossy->getSubroutine(SlotAlbedo)->getField("Albedo Map", 0));
    ASSERT_TRUE(field);
    field->setTexture(albedoMap, true);
    ASSERT_TRUE(glossy->getSubroutine(SlotMicrosurface) &&
                glossy->getSubroutine(SlotMicrosurface)->setValueFloat("Roughness", 0.3f, 0));
    const std::vector<float> plane = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
    const std::vector<float> up = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<float> uvs = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
    mHigh = addObject("Plane_high", plane, up, uvs, quad);
    static_cast<SubMeshSceneObject*>(mHigh->children[0].get())->setMaterial(glossy, true);
    mLow = addObject("Plane_low", plane, up, uvs, quad);
    mScene->update();
    ASSERT_TRUE(mScene->updateRayTracing(false, false));

    BakerPassLightDiffuse diffuse;
    BakerPassLightSpecular specular;
    specular.useMaterials = false;
    for (BakerPassLight* pass : {(BakerPassLight*)&diffuse, (BakerPassLight*)&specular}) {
        pass->lightSamples = 16;
        pass->bounces = 1;
        pass->denoiseStrength = 0.0f;
    }
    constexpr uint32_t kWidth = 32, kHeight = 8;
    BakerDesc d = desc("plane_light.exr");
    d.width = kWidth;
    d.height = kHeight;
    Baker baker;
    BakerState state(d, {group()}, {&diffuse, &specular});
    ASSERT_TRUE(runBake(baker, state)) << "the bake did not finish";
    SmartReference<Image> diffuseMap = ImageLoader::readFile(state.getPath(diffuse.map.suffix).c_str());
    SmartReference<Image> specularMap = ImageLoader::readFile(state.getPath(specular.map.suffix).c_str());
    ASSERT_TRUE(diffuseMap && specularMap);
    ASSERT_EQ(diffuseMap->getWidth(), kWidth);
    const float* lit = reinterpret_cast<const float*>(diffuseMap->getData());
    const float* shone = reinterpret_cast<const float*>(specularMap->getData());
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t k = (size_t(y) * kWidth + x) * 4;
            // Where the colours meet (at u 0.5, and at u 0 as the map repeats) the
            // texture's filter blends them: texel centres lie at u 0.125, 0.375, ...
            const double u = (x + 0.5) / kWidth;
            if ((u > 0.125 && u < 0.375) || (u > 0.625 && u < 0.875)) {
                for (size_t c = 0; c < 3; ++c)
                    ASSERT_NEAR(lit[k + c], colours[x < kWidth / 2 ? 0 : 1][c] / 255.0, 0.01)
                        << "diffuse texel " << x << ", " << y << " channel " << c;
            }
            ASSERT_GT(shone[k], 0.85) << "specular texel " << x << ", " << y;
            ASSERT_LT(shone[k], 1.01) << "specular texel " << x << ", " << y;
        }
}

}  // namespace
}  // namespace qorv
