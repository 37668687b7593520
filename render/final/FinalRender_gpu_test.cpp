#include "render/final/FinalRender.h"

#include "geometry/Mesh.h"
#include "image/Image.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "render/SkyBoxResource.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A lit scene in front of the main camera: a coloured sphere before a grey wall. One
// device and its compiled pipelines serve every case of the program.
class FinalRenderGpuTest : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        if (IsSkipped())
            return;
        scene = new Scene();
        // The studio sky lights the scene and fills the background.
        SmartReference<SkyBoxResource> sky(SkyBoxResource::create("data/sky/preview.lqsky"));
        ASSERT_TRUE(sky && scene->sky);
        scene->sky->setSkyBox(sky.get(), false);
        addFinalRenderMesh(finalRenderSphere(24, 16), 0.9f, 0.3f, 0.1f, vec4(0.0f, 0.0f, -4.0f, 1.0f), 1.0f);
        addFinalRenderMesh(finalRenderSphere(8, 6), 0.5f, 0.5f, 0.5f, vec4(0.0f, 0.0f, -40.0f, 1.0f), 20.0f);
        scene->update();
    }
    void TearDown() override
    {
        objects.clear();
        scene = nullptr;
        rux::test::GpuTest::TearDown();
    }

    static SmartReference<Mesh> finalRenderSphere(uint32_t segments, uint32_t rings)
    {
        const uint32_t vertices = (segments + 1) * (rings + 1);
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{segments * rings * 6, vertices, 2});
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t r = 0; r <= rings; ++r)
            for (uint32_t s = 0; s <= segments; ++s) {
                const float theta = 3.14159265f * float(r) / float(rings);
                const float phi = 6.2831853f * float(s) / float(segments);
                const uint32_t v = r * (segments + 1) + s;
                p[3 * v] = n[3 * v] = std::sin(theta) * std::cos(phi);
                p[3 * v + 1] = n[3 * v + 1] = std::cos(theta);
                p[3 * v + 2] = n[3 * v + 2] = std::sin(theta) * std::sin(phi);
                uv[2 * v] = float(s) / float(segments);
                uv[2 * v + 1] = float(r) / float(rings);
            }
        uint32_t k = 0;
        for (uint32_t r = 0; r < rings; ++r)
            for (uint32_t s = 0; s < segments; ++s) {
                const uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
                for (uint32_t q : {a, b, c, b, d, c})
                    mesh->indices[k++] = q;
            }
        mesh->wireframeIndices[0] = 0;
        mesh->wireframeIndices[1] = 1;
        return mesh;
    }

    void addFinalRenderMesh(const SmartReference<Mesh>& mesh, float r, float g, float b, const vec4& at, float size)
    {
        SmartReference<Material> material(new Material());
        bool changed = false;
        material->setSubroutine("Merge", 15, &changed, false);
        material->setSubroutine("Albedo", 2, &changed, false);
        material->setSubroutine("Lambertian", 3, &changed, false);
        const float color[3] = {r, g, b};
        material->getSubroutine(2)->setValueColor("Color", color, 0);
        material->build();
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        object->setPosition(at);
        object->setScale(vec4(size, size, size, 0.0f));
        objects.push_back(object);
    }

    SmartReference<Image> renderFinal(uint32_t width, uint32_t height, uint32_t tile)
    {
        FinalRenderOptions options;
        options.width = width;
        options.height = height;
        options.rasterTileSize = tile;
        options.camera = scene->camera;
        SceneRenderOptions sceneOptions;
        sceneOptions.renderer = 0;
        sceneOptions.rasterSampleAccumulation = 4;
        RenderProgress progress;
        FinalRender final(scene.get());
        return final.render(options, sceneOptions, progress);
    }

    static double finalRenderPSNR(const Image& a, const Image& b)
    {
        double squared = 0.0;
        const uint64_t n = a.getDataSize();
        for (uint64_t i = 0; i < n; ++i) {
            const double d = double(a.getData()[i]) - double(b.getData()[i]);
            squared += d * d;
        }
        const double mse = squared / double(n);
        return mse == 0.0 ? 200.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    }

    SmartReference<Scene> scene;
    std::vector<SmartReference<MeshSceneObject>> objects;
};

TEST_F(FinalRenderGpuTest, TilesPutTogetherGiveTheWholeImage)
{
    SmartReference<Image> whole = renderFinal(300, 200, 8192);
    SmartReference<Image> tiled = renderFinal(300, 200, 64);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(tiled);
    ASSERT_EQ(whole->getWidth(), 300u);
    ASSERT_EQ(whole->getHeight(), 200u);
    ASSERT_EQ(whole->getDataSize(), tiled->getDataSize());
    // The sphere is in the picture: its centre differs from the corner.
    const uint8_t* centre = whole->getData() + (100 * 300 + 150) * 4;
    const uint8_t* corner = whole->getData();
    EXPECT_GT(std::abs(int(centre[0]) - int(corner[0])) + std::abs(int(centre[2]) - int(corner[2])), 30);
    EXPECT_GE(finalRenderPSNR(*whole, *tiled), 40.0);
}

}  // namespace
}  // namespace qorv
