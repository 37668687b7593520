// A material fed by a texture project shows the project's fill in the traced viewports.
// A viewport makes its renderer on the frame its method changes, before the next tick
// builds the scene's traced structure: that renderer first finds nothing to shade, and
// must take the structure's sub-meshes once they are traced (it kept its empty tables,
// so every hit stayed black, while the raster showed the fill).
#include "texproject/LayerProject.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "render/DenoiseBackend.h"
#include "render/FrameBacking.h"
#include "render/PassTestSupport.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/TopDownTracedGpuTestSupport.h"
#include "scene/ViewportRender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kViewSize = 64;
constexpr int32_t kAlbedoChannel = 2;
// The Fill layer's colour (linear), as the composite leaves it in the albedo channel.
constexpr float kFill[3] = {0.2f, 0.6f, 0.9f};

class ProjectTracedGpu : public testing::TopDownTracedGpuTest {
protected:
    void prepare() override
    {
        prepareTopDown("project traced test sky", kViewSize);
        options.raytraceAccumFrameCount = 4096;
        options.raytraceReflectionBounceCount = 2;
        options.hAcm = 4096;
        options.denoise.rayTraceDenoiseMode = 0;
        shared.traceBackend = trace;
        shared.getDenoiseBackend = [](int32_t type) { return DenoiseBackend::create(DenoiseBackend::resolveType(type)); };

        project.name = "Crate";
        project.options.width = project.options.height = 64;
        project.channels = ChannelBitmask(1u << kAlbedoChannel);
        project.getRootLayer()->channels = project.channels;
        project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    }
    void TearDown() override
    {
        renderer = nullptr;
        material = nullptr;
        LayerProject::clearRecompositePile();
        testing::TopDownTracedGpuTest::TearDown();
    }
    // The project's albedo channel filled with the fill colour on every level.
    void fillAlbedo()
    {
        const TextureResourceSet* set = project.getChannelSet(kAlbedoChannel);
        TextureResource* texture = set ? set->at(UDIMTile{0, 0}) : nullptr;
        ASSERT_NE(texture, nullptr);
        rux::Output output;
        ASSERT_TRUE(output.create(&texture->getTexture(), nullptr));
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, kFill[0], kFill[1], kFill[2], 1.0f);
        rux::Render::setOutput(nullptr);
        output.destroy();
        project.generateChannelMipmaps(project.channels);
    }
    // The editor's default material, fed by the project.
    void linkMaterial()
    {
        material = SmartReference<Material>(new Material());
        ASSERT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
        material->name = "Default";
        ASSERT_TRUE(project.linkMaterial(material.get(), LayerProject::kLinkFresh));
        material->build();
    }
    ViewportRenderResult frame(const SceneRenderOptions& o)
    {
        float quality = 1.0f;
        shared.resourcesReleasedThisFrame = shared.budgetCheckedThisFrame = false;
        return renderViewportFrame(renderer, *scene, o, shared, quality);
    }
    // The mean colour of the view's middle quarter (the plane facing the sky).
    void middleColour(float out[3]) const
    {
        const std::vector<uint16_t> half =
            passtest::readBack<uint16_t>(renderer->getBacking()->mainOutput, kViewSize, kViewSize, 4);
        double sum[3] = {0.0, 0.0, 0.0};
        uint32_t count = 0;
        for (uint32_t y = kViewSize * 3 / 8; y < kViewSize * 5 / 8; ++y)
            for (uint32_t x = kViewSize * 3 / 8; x < kViewSize * 5 / 8; ++x, ++count)
                for (int c = 0; c < 3; ++c)
                    sum[c] += testing::topDownHalf(half[(size_t(y) * kViewSize + x) * 4 + size_t(c)]);
        for (int c = 0; c < 3; ++c)
            out[c] = float(sum[c] / count);
    }

    LayerProject project;
    SmartReference<Material> material;
    SmartReference<SceneRenderer> renderer;
    ViewportRenderShared shared;
};

// The plane under the white sky of radiance 1 is lit on its whole face: its colour is
// the fill's, plus the little the glossy coat reflects of the white sky.
TEST_F(ProjectTracedGpu, TheFillShowsOnceTheSceneIsTracedAfterTheRendererWasMade)
{
    ASSERT_NO_FATAL_FAILURE(fillAlbedo());
    ASSERT_NO_FATAL_FAILURE(linkMaterial());
    add(testing::topDownPlane(true), "Plane", material);
    const struct {
        const char* name;
        int32_t method;
        SceneRenderer::Type type;
    } cases[] = {{"path tracer", 2, SceneRenderer::RT}, {"hybrid", 1, SceneRenderer::Hybrid}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o = options;
        o.renderer = c.method;
        // Made on the frame the method was chosen: the structure is not traced yet
        // (the first case), or was cleared when the other renderer went (the second).
        renderer = nullptr;
        scene->clearRayTracing();
        scene->update();
        const ViewportRenderResult first = frame(o);
        ASSERT_TRUE(first.replaced);
        ASSERT_TRUE(renderer && renderer->getType() == c.type);
        // The next tick traces the scene; the scene's own change count stays.
        ASSERT_NO_FATAL_FAILURE(traceScene());
        EXPECT_TRUE(frame(o).updated);
        for (int f = 0; f < 3; ++f)
            frame(o);
        float colour[3];
        middleColour(colour);
        EXPECT_GT(colour[2], 0.7f) << colour[0] << " " << colour[1] << " " << colour[2];
        // The fill's hue: blue over green over red in its proportions, the coat's white
        // added to each channel alike.
        EXPECT_NEAR(colour[2] - colour[1], kFill[2] - kFill[1], 0.1f);
        EXPECT_NEAR(colour[1] - colour[0], kFill[1] - kFill[0], 0.1f);
    }
}

}  // namespace
}  // namespace qorv
