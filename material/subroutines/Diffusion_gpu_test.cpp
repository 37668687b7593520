// The diffusion shaders on the device, through the stand-alone probe program: a layer's
// record in the parameter buffer, the sky as spherical-harmonic coefficients, one
// full-screen draw read back.

#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/AlbedoTestSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;
using namespace rux::literals;

namespace {

// Materials keep the compositor's white texture in a static: it goes before the device.
class DiffusionShading : public TextureProjectTest {
protected:
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        TextureProjectTest::TearDown();
    }
};

// Radiance coefficients of a constant sky of radiance L: only (0,0), L sqrt(4 pi).
std::vector<float> constantSky(float radiance)
{
    std::vector<float> sh(36, 0.0f);
    sh[0] = sh[1] = sh[2] = radiance * 3.5449077f;
    return sh;
}

// The probe drawn with the diffusion and albedo of a material (albedo colour given), a
// directional light of the given radiance along the normal and the sky; the centre pixel.
// An emission above 0 adds an emissive-map slot of that colour: its record follows the
// albedo's in the layer's records, so it shows only when the slot reads at its offset.
std::vector<float> shade(const char* diffusionClass, const std::string& diffusionLines, float albedo,
                         const std::vector<float>& sky, float lightRadiance, float emission = 0.0f)
{
    SmartReference<Material> m = materialWith("SRDiffusion", diffusionClass, diffusionLines);
    if (!m)
        return {};
    const std::string color = std::to_string(albedo);
    SmartReference<Material> a = materialWith("SRAlbedo", "SRAlbedoMap",
                                                   "    Color = " + color + " " + color + " " + color + "\n");
    if (!a)
        return {};
    const std::string glow = std::to_string(emission);
    SmartReference<Material> e =
        emission > 0.0f ? materialWith(SlotEmission, "SREmissiveMap", "    Color = " + glow + " " + glow + " " + glow + "\n")
                        : SmartReference<Material>();
    MaterialSubroutine* emissive = e ? e->getSubroutine(SlotEmission) : nullptr;
    if (emission > 0.0f && !emissive)
        return {};
    // The material adds slot 3 before slot 2: the albedo's file comes first.
    ShaderResourceDesc desc;
    m->getSubroutine(3)->build(5, desc);
    a->getSubroutine(2)->build(5, desc);
    if (emissive)
        emissive->build(5, desc);
    SmartReference<ShaderResource> program =
        ShaderResource::create("data/shader/mat/probe.vert", "data/shader/mat/probe.frag", desc);
    if (!program || !program->finalize())
        return {};

    // Records of the one layer in the order the probe reads them: the albedo's, the
    // diffusion's, the emission's.
    Binder binder;
    SceneRenderer raster(MaterialRenderer::Raster);
    RenderState state(SceneRenderOptions{});
    a->getSubroutine(2)->bindParams(&raster, binder, &state, 0, a->getSubroutine(2)->getLayerData(0));
    binder.commit();
    m->getSubroutine(3)->bindParams(&raster, binder, &state, 0, m->getSubroutine(3)->getLayerData(0));
    binder.commit();
    if (emissive) {
        emissive->bindParams(&raster, binder, &state, 0, emissive->getLayerData(0));
        binder.commit();
    }
    std::unique_ptr<rux::Buffer> params = binder.createParamBufferGPU("probe params", false, rux::BUFFER_SHADER);
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    rux::SamplerDesc sd;
    rux::Sampler sampler;
    if (!params || !tiles || !sampler.create(sd))
        return {};

    rux::TextureDesc d;
    d.width = d.height = 4;
    d.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    if (!target.create(d))
        return {};
    rux::Output output;
    if (!output.create(&target, nullptr))
        return {};
    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setShader(&program->getShader());
    rux::Render::setParamBuf("bMaterialParams"_sp, params.get());
    rux::Render::setParamBuf("bTileDescs"_sp, tiles.get());
    rux::Render::setParamSamp("sMaterialSampler"_sp, &sampler);
    rux::Render::setParamSamp("sMaterialClampSampler"_sp, &sampler);
    rux::Render::setParam1i("uMaterialRecord"_sp, 0);
    const float light[4] = {0.0f, 0.0f, 1.0f, lightRadiance};
    rux::Render::setParam4f("uProbeLight"_sp, light);
    rux::Render::setParam4f("uDiffuseSH"_sp, sky.data(), 9);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    std::vector<float> pixels(4 * 16);
    const bool read = rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 4, 4}, 0);
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    if (!read)
        return {};
    return {pixels[4 * 5 + 0], pixels[4 * 5 + 1], pixels[4 * 5 + 2], pixels[4 * 5 + 3]};
}

TEST_F(DiffusionShading, LambertAndUnlitUnderAConstantSky)
{
    struct Case {
        const char* className;
        float albedo;
        float sky;
        float light;
        float expected;
        float emission = 0.0f;
    };
    for (const Case& c : {
             // The furnace: albedo 0.5 under a sky of radiance 1 reflects 0.5.
             Case{"SRDiffusionLambertian", 0.5f, 1.0f, 0.0f, 0.5f},
             Case{"SRDiffusionLambertian", 0.25f, 2.0f, 0.0f, 0.5f},
             // A light of radiance pi along the normal adds the albedo.
             Case{"SRDiffusionLambertian", 0.5f, 0.0f, 3.14159265f, 0.5f},
             // Unlit shows its albedo whatever the sky and lights.
             Case{"SRDiffusionUnlit", 0.5f, 3.0f, 2.0f, 0.5f},
             // An emission of 0.25 adds to the furnace's 0.5: its record lies four words
             // in, after the albedo's (read from the first word, it finds no colour).
             Case{"SRDiffusionLambertian", 0.5f, 1.0f, 0.0f, 0.75f, 0.25f},
         }) {
        const std::vector<float> px =
            shade(c.className, "", c.albedo, constantSky(c.sky), c.light, c.emission);
        ASSERT_EQ(px.size(), 4u) << c.className;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(px[size_t(i)], c.expected, c.expected * 0.02f) << c.className << " channel " << i;
    }
}

}  // namespace
