// Every pass of every shading class compiled through the real pass entries on the
// device: a small set of materials that together put each class in each slot that
// offers it, and each compositor with more than one layer. Each distinct program is
// requested once up front so that the background compiles run side by side.
#include "image/texture/TextureTestSupport_test.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialShader.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTestSupport.h"
#include "material/subroutines/PixelHarness.h"
#include "render/RenderState.h"
#include "render/ShaderPermutation.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/vulkan/VulkanForTests.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Shader.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qorv;
using namespace rux::literals;

namespace {

constexpr uint32_t kSlots = 15;  // slot 15, the merge, has one class

uint32_t classCount(uint32_t slot)
{
    uint32_t n = 0;
    while (n < 8 && MaterialSubroutine::ClassNames[slot][n])
        ++n;
    return n;
}

// Fixture n plugs class (n + shift) mod count into every slot: four fixtures cover
// every row, since no row has more than four classes.
SmartReference<Material> classFixture(uint32_t n)
{
    SmartReference<Material> m(new Material());
    EXPECT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    for (uint32_t slot = 0; slot < kSlots; ++slot) {
        const uint32_t count = classCount(slot);
        bool changed = false;
        m->setSubroutine(MaterialSubroutine::ClassDisplayNames[slot][n % count], slot, &changed, false);
        EXPECT_TRUE(m->getSubroutine(slot)) << slot << " " << MaterialSubroutine::ClassNames[slot][n % count];
    }
    m->build();
    return m;
}

// A layered fixture: the compositor with `layers` layers over a full material.
SmartReference<Material> layeredFixture(MaterialLayeringMode mode, uint32_t layers, uint32_t classes)
{
    SmartReference<Material> m = classFixture(classes);
    m->setCompositionMode(mode);
    for (uint32_t l = 1; l < layers; ++l)
        EXPECT_EQ(m->addLayer(l), int(l));
    m->build();
    return m;
}

std::string describe(const Material& m)
{
    std::string s;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        if (const MaterialSubroutine* sub = m.getSubroutine(slot))
            s += std::to_string(slot) + ":" + sub->getClassName() + " ";
    s += "layers " + std::to_string(m.getLayerCount());
    return s;
}

class AllPasses : public qorv::testing::TextureProjectTest {
protected:
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        PixelHarness::releaseDeviceObjects();
        TextureProjectTest::TearDown();
    }

    // Requests every pass of every material, then waits for each program and checks it.
    void compileAll(const std::vector<SmartReference<Material>>& materials)
    {
        std::vector<std::vector<SmartReference<ShaderResource>>> shaders(materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
            for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass)
                shaders[i].push_back(materials[i]->buildShader(pass, nullptr));
        std::map<const ShaderResource*, bool> judged;
        for (size_t i = 0; i < materials.size(); ++i)
            for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
                const SmartReference<ShaderResource>& shader = shaders[i][pass];
                if (pass == 22) {
                    EXPECT_FALSE(shader) << "pass 22 of " << describe(*materials[i]);
                    continue;
                }
                ASSERT_TRUE(shader) << "pass " << pass << " of " << describe(*materials[i]);
                if (judged.count(shader.get()))
                    continue;
                // A missing subroutine file is skipped silently: each one the pass
                // names must reach some stage of its program.
                for (const ShaderResourceDesc::Subroutine& sub : materials[i]->getPassShaders(pass)->desc.subroutines) {
                    bool included = false;
                    for (uint32_t stage = 0; stage < rux::kShaderStageCount; ++stage)
                        included |= shader->getStageText(stage).find("#include \"data/shader/mat/" + sub.name + ".") !=
                                    std::string::npos;
                    EXPECT_TRUE(included) << sub.name << " in pass " << pass;
                }
                qorv::testing::LogLines log;
                const bool ok = shader->finalize() && shader->getShader().valid(false);
                judged[shader.get()] = ok;
                // Compute programs have their pipeline from finalize; graphics programs
                // their modules and layout.
                EXPECT_TRUE(ok) << "pass " << pass << " of " << describe(*materials[i]) << "\n"
                                << log.text();
            }
    }
};

// Fixtures 0-3 put every class in every slot; 4-7 are each compositor over 1-3 layers.
SmartReference<Material> fixture(uint32_t i)
{
    switch (i) {
    case 4: return layeredFixture(LayeringNone, 1, 1);
    case 5: return layeredFixture(LayeringMask, 2, 0);
    case 6: return layeredFixture(LayeringVertexColor, 3, 2);
    case 7: return layeredFixture(LayeringHeight, 2, 3);
    default: return classFixture(i);
    }
}

// One fixture a test, so that ctest compiles them side by side.
class AllPassesOf : public AllPasses, public ::testing::WithParamInterface<uint32_t> {};

TEST_F(AllPasses, TheClassFixturesPutEveryClassInEverySlot)
{
    std::vector<SmartReference<Material>> materials;
    for (uint32_t n = 0; n < 4; ++n)
        materials.push_back(classFixture(n));
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        for (uint32_t c = 0; c < classCount(slot); ++c) {
            bool found = false;
            for (const auto& m : materials)
                found |= std::string(m->getSubroutine(slot)->getClassName()) == MaterialSubroutine::ClassNames[slot][c];
            EXPECT_TRUE(found) << slot << " " << MaterialSubroutine::ClassNames[slot][c];
        }
    // The compositor fixtures have what they say.
    const MaterialLayeringMode modes[] = {LayeringNone, LayeringMask, LayeringVertexColor, LayeringHeight};
    const uint32_t layers[] = {1, 2, 3, 2};
    for (uint32_t i = 4; i < 8; ++i) {
        SmartReference<Material> m = fixture(i);
        EXPECT_EQ(m->getLayerCount(), layers[i - 4]);
        EXPECT_EQ(m->getVisibleLayerCount(), layers[i - 4]);
        ASSERT_TRUE(m->getCompositor());
        EXPECT_EQ(m->getCompositor()->getCompositionMode(), modes[i - 4]);
    }
}

TEST_P(AllPassesOf, EveryPassCompiles) { compileAll({fixture(GetParam())}); }

INSTANTIATE_TEST_SUITE_P(Fixture, AllPassesOf, ::testing::Range(0u, 8u));

TEST_F(AllPasses, MaterialsDifferingInValuesShareOneProgramPerPass)
{
    std::vector<SmartReference<Material>> materials;
    for (int i = 0; i < 50; ++i) {
        SmartReference<Material> m(new Material());
        const float v = float(i) / 50.0f;
        const std::string text = "@Sub SRAlbedo = SRAlbedoMap\n    Color = " + std::to_string(v) + " " +
                                 std::to_string(1 - v) + " 0.5\n@End\n@Sub SRMerge = SRMerge\n@End\n";
        ASSERT_TRUE(m->fromString(text.c_str()));
        materials.push_back(m);
    }
    for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
        SmartReference<ShaderResource> first = materials[0]->buildShader(pass, nullptr);
        for (const auto& m : materials)
            EXPECT_EQ(m->buildShader(pass, nullptr).get(), first.get()) << "pass " << pass;
    }
    for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
        if (pass == 22)
            continue;
        EXPECT_TRUE(materials[0]->getShader(pass, nullptr)) << pass;
    }
}

TEST_F(AllPasses, HidingALayerRebuildsOnce)
{
    // Merge only, so that the programs asked for stay cheap to compile.
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n"));
    m->setCompositionMode(LayeringMask);
    ASSERT_EQ(m->addLayer(1), 1);
    m->build();
    std::vector<SmartReference<ShaderResource>> before;
    for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass)
        before.push_back(m->buildShader(pass, nullptr));
    const uint32_t builds = m->getBuildCount();
    ASSERT_TRUE(m->setMaterialLayerVisibilityIncremental(1, false));
    EXPECT_EQ(m->getBuildCount(), builds + 1);
    for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
        if (pass == 22)
            continue;
        SmartReference<ShaderResource> after = m->buildShader(pass, nullptr);
        ASSERT_TRUE(after) << pass;
        EXPECT_NE(after.get(), before[pass].get()) << pass;
        // Asked again: the same program, nothing new.
        EXPECT_EQ(m->buildShader(pass, nullptr).get(), after.get()) << pass;
    }
    EXPECT_EQ(m->getBuildCount(), builds + 1);
}

// One triangle drawn with the pass's program (vertices pulled) into two small targets,
// every record word zero: no texture word, so nothing reads outside the buffers. The
// draw is when the device makes the graphics pipeline, where vertex outputs and pixel
// inputs must agree, which each stage's own validation cannot see.
struct OneTriangle {
    rux::Texture targets[2];
    rux::Output output;
    rux::Buffer vertices, indices, params;
    rux::Sampler sampler;
    rux::RasterState raster;
    rux::DepthStencilState depth;

    bool create()
    {
        for (rux::Texture& t : targets) {
            rux::TextureDesc d;
            d.width = d.height = 8;
            d.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
            d.renderTarget = true;
            d.global = false;
            if (!t.create(d))
                return false;
        }
        rux::OutputDesc od;
        od.attachments[0].texture = &targets[0];
        od.attachments[1].texture = &targets[1];
        // Position, normal, tangent, bitangent, two UV sets, colour.
        std::vector<float> v(60, 0.0f);
        const float corners[3][3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};
        for (int c = 0; c < 3; ++c) {
            float* w = &v[c * 20];
            w[0] = corners[c][0];
            w[1] = corners[c][1];
            w[5] = 1;  // normal +Z
            w[6] = 1;  // tangent +X
            w[10] = 1;  // bitangent +Y
            for (int k = 16; k < 20; ++k)
                w[k] = 1;
        }
        const uint32_t tri[3] = {0, 1, 2};
        std::vector<uint8_t> zero(1 << 16, 0);
        rux::BufferDesc bd;
        bd.type = rux::BUFFER_SHADER_RAW;
        bd.data = v.data();
        bd.size = v.size() * sizeof(float);
        rux::BufferDesc id = bd;
        id.data = tri;
        id.size = sizeof(tri);
        rux::BufferDesc pd = bd;
        pd.data = zero.data();
        pd.size = zero.size();
        rux::RasterStateDesc rd;
        rd.cullMode = 0;
        rux::DepthStencilStateDesc dd;
        dd.depthTest = 0;
        dd.depthWrite = 0;
        return output.create(od) && vertices.create(bd) && indices.create(id) && params.create(pd) &&
               sampler.create(rux::SamplerDesc()) && raster.create(rd) && depth.create(dd);
    }

    void draw(Material& m, MaterialPass pass, const ShaderPermutation& permutation, RenderState& state)
    {
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
        rux::Render::pushRasterState(&raster);
        rux::Render::pushDepthStencilState(&depth);
        if (m.bindShader(pass, &permutation)) {
            rux::Render::setViewRect(rux::Render::getOutputRect());
            m.bindUniforms(pass, &state, 0);
            PixelHarness::bindPassInputs(
                {.records = &params, .vertices = &vertices, .indices = &indices, .sampler = &sampler});
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(3);
        }
        rux::Render::popDepthStencilState();
        rux::Render::popRasterState();
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
};

class RasterPipelinesOf : public AllPassesOf {};

TEST_P(RasterPipelinesOf, EveryRasterPassMakesAPipelineOnTheDevice)
{
    DefineShaderPermutation pull;
    pull.add("VERT_MESHPULL");
    OneTriangle triangle;
    ASSERT_TRUE(triangle.create());
    SceneRenderOptions renderOptions;
    RenderState state(renderOptions);
    SkyBoxResource* sky = SkyBoxResource::createConstant(PixelHarness::kSkyName);
    sky->setColor(1, 1, 1);
    state.skyResource = sky;
    {
        SmartReference<Material> m = fixture(GetParam());
        const MaterialPass passes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 20, 21, 23};
        // Every program first, so that they compile side by side.
        for (MaterialPass pass : passes)
            m->buildShader(pass, &pull);
        for (MaterialPass pass : passes) {
            qorv::testing::LogLines log;
            triangle.draw(*m, pass, pull, state);
            rux::Shader* shader = m->getShader(pass, &pull);
            ASSERT_TRUE(shader && shader->valid(false)) << "pass " << pass << " of " << describe(*m);
            const auto* device = static_cast<const rux::VulkanShader*>(shader->getDelegate());
            ASSERT_TRUE(device);
            EXPECT_EQ(device->pipelines().size(), 1u) << "pass " << pass << " of " << describe(*m);
            EXPECT_EQ(log.text().find("pipeline"), std::string::npos) << log.text();
        }
    }
}

// Lavapipe takes seconds a pipeline: the two fixtures whose vertex stages differ most
// (vector displacement and UDIM; parallax, triplanar and emulated barycentrics).
INSTANTIATE_TEST_SUITE_P(Fixture, RasterPipelinesOf, ::testing::Values(1u, 2u));

}  // namespace
