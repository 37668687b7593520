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
#include "rux/src/Shader.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace qorv;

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

}  // namespace

TEST_F(AllPasses, EveryClassInEverySlotCompilesInEveryPass)
{
    std::vector<SmartReference<Material>> materials;
    for (uint32_t n = 0; n < 4; ++n)
        materials.push_back(classFixture(n));
    // Every class of every row appears in some fixture.
    for (uint32_t slot = 0; slot < kSlots; ++slot)
        for (uint32_t c = 0; c < classCount(slot); ++c) {
            bool found = false;
            for (const auto& m : materials)
                found |= std::string(m->getSubroutine(slot)->getClassName()) == MaterialSubroutine::ClassNames[slot][c];
            EXPECT_TRUE(found) << slot << " " << MaterialSubroutine::ClassNames[slot][c];
        }
    compileAll(materials);
}

TEST_F(AllPasses, EachCompositorCompilesInEveryPass)
{
    std::vector<SmartReference<Material>> materials = {
        layeredFixture(LayeringNone, 1, 1),
        layeredFixture(LayeringMask, 2, 0),
        layeredFixture(LayeringVertexColor, 3, 2),
        layeredFixture(LayeringHeight, 2, 3),
    };
    compileAll(materials);
}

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
