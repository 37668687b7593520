// The GGX lobe on the device: a white metal under a sky of radiance 1 reflects nearly
// all of it and never more (the white furnace), and one light at normal incidence adds
// the analytic GGX peak.

#include "image/texture/TextureTestSupport_test.h"
#include "material/subroutines/ReflectionTestSupport.h"
#include "material/subroutines/SRReflection.h"
#include "material/subroutines/SRReflectivity.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qorv;
using namespace qorv::testing;
using namespace rux::literals;

namespace {

class ReflectionGpuTest : public TextureProjectTest {
protected:
    void TearDown() override
    {
        gSkyReflectionReader = nullptr;
        TextureProjectTest::TearDown();
    }
};

// A 1x1 cube whose six faces hold the radiance.
bool makeSky(rux::Texture& cube, float radiance)
{
    rux::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.depth = 6;
    desc.type = rux::TEXTURE_CUBE;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.mipLevels = 1;
    const float texel[4] = {radiance, radiance, radiance, 1.0f};
    rux::TextureData faces[6];
    for (auto& f : faces) {
        f.mips[0] = texel;
        f.rowPitch[0] = 16;
        f.slicePitch[0] = 16;
    }
    return cube.create(desc, faces, 6);
}

// The probe program with the material's slots 5 and 7 for the light pass, drawn over a
// 4x4 float target with one light of the given radiance straight above.
std::vector<float> drawProbe(Material& material, float lightRadiance)
{
    MaterialSubroutine* reflection = material.getSubroutine(5);
    MaterialSubroutine* reflectivity = material.getSubroutine(7);
    ShaderResourceDesc desc;
    reflectivity->build(5, desc);
    reflection->build(5, desc);
    SmartReference<ShaderResource> program =
        ShaderResource::create("data/shader/mat/probe.vert", "data/shader/mat/probe.frag", desc);
    EXPECT_TRUE(program && program->finalize());
    if (!program || !program->isCompiled())
        return {};

    Binder binder;
    SceneRenderer renderer(MaterialRenderer::Raster);
    SceneRenderOptions options;
    RenderState state(options);
    state.skyResource = reinterpret_cast<SkyBoxResource*>(&state);  // any sky: the reader answers
    // Records in the order the probe reads them: the reflection's, then the reflectivity's.
    reflection->bindParams(&renderer, binder, &state, 0, reflection->getLayerData(0));
    binder.commit();
    reflectivity->bindParams(&renderer, binder, &state, 0, reflectivity->getLayerData(0));
    binder.commit();
    std::unique_ptr<rux::Buffer> params = binder.createParamBufferGPU("probe params", false, rux::BUFFER_SHADER_RAW);
    EXPECT_TRUE(params);
    std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
    EXPECT_TRUE(tiles);

    rux::TextureDesc td;
    td.width = td.height = 4;
    td.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    td.renderTarget = true;
    td.global = false;
    rux::Texture target;
    EXPECT_TRUE(target.create(td));
    rux::Output output;
    EXPECT_TRUE(output.create(&target, nullptr));
    rux::SamplerDesc sd;
    sd.wrap[0] = sd.wrap[1] = sd.wrap[2] = 0;
    rux::Sampler sampler;
    EXPECT_TRUE(sampler.create(sd));

    rux::Render::setOutput(&output);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    rux::Render::setShader(&program->getShader());
    reflection->bindUniforms(5, &state, reflection->getLayerData(0));
    reflectivity->bindUniforms(5, &state, reflectivity->getLayerData(0));
    rux::Render::setParamBuf("bMaterialParams"_sp, params.get());
    rux::Render::setParam1i("uMaterialRecord"_sp, 0);
    const float light[4] = {0.0f, 0.0f, 1.0f, lightRadiance};
    rux::Render::setParam4f("uProbeLight"_sp, light);
    rux::Render::setParamBuf("bTileDescs"_sp, tiles.get());
    rux::Render::setParamSamp("sMaterialSampler"_sp, &sampler);
    rux::Render::setParamSamp("sMaterialClampSampler"_sp, &sampler);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
    std::vector<float> pixels(4 * 4 * 4);
    EXPECT_TRUE(rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 4, 4}, 0));
    rux::Render::setOutput(nullptr);
    rux::Render::finish();
    return pixels;
}

SmartReference<Material> whiteMetal(uint32_t reflectionSlot)
{
    SmartReference<Material> m(new Material());
    const std::string text = std::string("@Sub ") + MaterialSubroutine::SlotNames[reflectionSlot] +
                             " = SRReflectionGGX\n@End\n\n"
                             "@Sub SRReflectivity = SRReflectivitySpecularMap\n@End\n\n"
                             "@Sub SRMerge = SRMerge\n@End\n";
    EXPECT_TRUE(m->fromString(text.c_str()));
    auto* spec = layerData<SRReflectivitySpecularMapData>(m.get(), 7);
    EXPECT_TRUE(spec);
    spec->intensity = 1.0f;
    spec->conserveEnergy = false;
    return m;
}

TEST_F(ReflectionGpuTest, WhiteFurnaceAndThePeakOfOneLight)
{
    rux::Texture sky;
    ASSERT_TRUE(makeSky(sky, 1.0f));
    gSkyReflectionReader = [&sky](const SkyBoxResource*) { return SkyReflection{&sky, 1.0f}; };

    SmartReference<Material> m = whiteMetal(5);
    auto* ggx = dynamic_cast<SRReflectionGGX*>(m->getSubroutine(5));
    ASSERT_TRUE(ggx);
    // The pre-convolved table is part of the program's data.
    rux::Texture* fresnel = nullptr;
    {
        sruniform::Trace trace;
        SceneRenderOptions options;
        RenderState state(options);
        ggx->bindUniforms(5, &state, nullptr);
        ASSERT_TRUE(trace.find("tFresnelGGX")) << "data/texture/bsdf/ggxfresnel.dds did not load";
        fresnel = const_cast<rux::Texture*>(static_cast<const rux::Texture*>(trace.find("tFresnelGGX")->object));
    }
    ASSERT_TRUE(fresnel);

    // Roughness 0.5 (the state's default), F0 = F90 = 1, normal incidence everywhere.
    const std::vector<float> furnace = drawProbe(*m, 0.0f);
    ASSERT_EQ(furnace.size(), 64u);
    for (size_t i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(furnace[i * 4 + size_t(c)], 0.8f) << i;
            EXPECT_LE(furnace[i * 4 + size_t(c)], 1.005f) << i;
        }
    }

    // One light of radiance 1 along the normal adds D G F / (4 NoV) with D = 1 / (pi a^2),
    // G = F = 1, a = roughness^2.
    const std::vector<float> lit = drawProbe(*m, 1.0f);
    ASSERT_EQ(lit.size(), 64u);
    const float alpha = 0.25f;
    const float peak = 1.0f / (4.0f * float(M_PI) * alpha * alpha);
    EXPECT_NEAR(lit[0] - furnace[0], peak, peak * 0.01f);
}

}  // namespace
