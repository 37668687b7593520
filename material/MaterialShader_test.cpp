// The material's side of its shaders: what each pass asks the shader layer for, the
// hashes renderers group materials by, and the order in which records are bound.
#include <gtest/gtest.h>

#include "material/Material.h"
#include "material/MaterialShader.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTestSupport.h"
#include "render/Binder.h"
#include "render/SceneRenderer.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qorv {
namespace {

// A set drops order and repeats, so the tests compare which defines are present, not how often or
// where.
std::set<std::string> defineNames(const ShaderResourceDesc& desc)
{
    std::set<std::string> names;
    for (const auto& d : desc.defines)
        names.insert(d.name);
    return names;
}

TEST(MaterialShader, EachPassAsksForItsEntryFilesAndDefines)
{
    // The device flag is global, so it is kept here and put back at the end for the tests that
    // follow.
    const bool nativeBarycentrics = rux::Render::context().barycentrics;
    // With native barycentrics off, a pass that wrongly asked for them would also show the
    // emulation defines, and the exact comparison below would fail.
    rux::Render::context().barycentrics = false;
    struct Case {
        MaterialPass pass;
        const char* vertex;
        const char* pixel;
        const char* compute;
        std::set<std::string> defines;  // beyond MATERIAL_LAYER_COUNT
        bool layerCompute = false;
    };
    const std::string mat = "data/shader/mat/";
    // Pass 19 is listed twice: LAYER_COMPUTE moves the same source file from the pixel to the
    // compute stage.
    const Case cases[] = {
        {0, "mat.vert", "mat.frag", nullptr, {"MATERIAL_BINDING_UNIFORM"}},
        {3, "mat.vert", "mat.frag", nullptr, {"MATERIAL_BINDING_UNIFORM", "COMPUTE_MOTION_VECTOR"}},
        {5, "mat.vert", "mat.frag", nullptr, {"MATERIAL_BINDING_UNIFORM"}},
        {10, "mat.vert", "mat.frag", nullptr, {"MATERIAL_BINDING_UNIFORM", "COMPUTE_MOTION_VECTOR"}},
        {20, "mat.vert", "mat.frag", nullptr, {"MATERIAL_BINDING_UNIFORM"}},
        {11, nullptr, nullptr, "mat.comp", {"QORV_RAYTRACING"}},
        {13, nullptr, nullptr, "mat.comp", {"QORV_RAYTRACING"}},
        {14, nullptr, nullptr, "matHybridLightSample.comp", {"QORV_HYBRID_RENDER", "QORV_RAYTRACING"}},
        {15, nullptr, nullptr, "matHybrid.comp", {"QORV_HYBRID_RENDER", "QORV_RAYTRACING"}},
        {16, nullptr, nullptr, "matHybridSpatialHashDebug.comp", {"QORV_HYBRID_RENDER", "QORV_RAYTRACING"}},
        {17, nullptr, nullptr, "matHybridIndirect.comp", {"QORV_HYBRID_RENDER", "QORV_RAYTRACING"}},
        {18, nullptr, nullptr, "matDeform.comp", {"MATERIAL_BINDING_UNIFORM"}},
        {19, "mat.vert", "matpaint.frag", nullptr, {"MATERIAL_BINDING_UNIFORM"}},
        {19, nullptr, nullptr, "matpaint.frag", {"MATERIAL_BINDING_UNIFORM", "LAYER_COMPUTE"}, true},
        {21, "mat.vert", "matBake.frag", nullptr, {}},
        {23, "mat.vert", "matsample.frag", nullptr, {"MATERIAL_BINDING_UNIFORM", "VERT_MESHPULL", "COLOR_SAMPLE"}},
    };
    SmartReference<Material> m(new Material());
    m->build();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pass " << c.pass << (c.layerCompute ? " (layer compute)" : ""));
        // A new description for each case, because getShaderSources appends to it and defines
        // would carry over.
        ShaderResourceDesc desc = m->newShaderDesc();
        if (c.layerCompute)
            desc.defines.emplace_back("LAYER_COMPUTE");
        const char* paths[rux::kShaderStageCount];
        ASSERT_TRUE(m->getShaderSources(c.pass, desc, paths));
        // Null turns into an empty string on both sides, so an unused stage must be null in the
        // result as well as in the table.
        auto path = [&](const char* name) { return name ? mat + name : std::string(); };
        auto got = [](const char* p) { return p ? std::string(p) : std::string(); };
        EXPECT_EQ(got(paths[rux::SHADER_VERTEX]), path(c.vertex));
        EXPECT_EQ(got(paths[rux::SHADER_PIXEL]), path(c.pixel));
        EXPECT_EQ(got(paths[rux::SHADER_COMPUTE]), path(c.compute));
        EXPECT_EQ(desc.computeUsesFragmentSubroutines, c.compute != nullptr);
        // The whole set is compared, so an extra define fails as surely as a missing one.
        std::set<std::string> expected = c.defines;
        expected.insert("MATERIAL_LAYER_COUNT");
        EXPECT_EQ(defineNames(desc), expected);
    }
    // The render-to-texture pass has no shader; nor has a pass past the last.
    ShaderResourceDesc desc;
    const char* paths[rux::kShaderStageCount];
    // Pass 22 is a real pass that gives no sources; 24 is the first value past the end. Both take
    // the false path, and for 22 the calls built on it return null and false.
    EXPECT_FALSE(m->getShaderSources(22, desc, paths));
    EXPECT_FALSE(m->getShaderSources(24, desc, paths));
    EXPECT_EQ(m->buildShader(22, nullptr), nullptr);
    EXPECT_FALSE(m->bindShader(22, nullptr));
    rux::Render::context().barycentrics = nativeBarycentrics;
}

TEST(MaterialShader, LayerCountCountsVisibleLayers)
{
    SmartReference<Material> m(new Material());
    m->addLayer(1);
    m->addLayer(2);
    // Three layers with the middle one hidden leave two. It must happen before build(), which
    // writes the count into the descriptions.
    m->setMaterialLayerVisibilityIncremental(1, false);
    m->build();
    // A raster pass, the light pass and the bake pass stand in for the rest; the count has to be
    // the first define in each.
    for (MaterialPass pass : {0u, 5u, 21u}) {
        const ShaderResourceDesc& desc = m->getPassShaders(pass)->desc;
        ASSERT_FALSE(desc.defines.empty());
        EXPECT_EQ(desc.defines[0].name, "MATERIAL_LAYER_COUNT");
        EXPECT_EQ(desc.defines[0].value, "2");
    }
}

// A subroutine that logs its calls and writes a 4-byte record holding its slot.
std::vector<std::string>* gCalls = nullptr;

// Stands in for real subroutine classes so that the order of the material's calls can be read back
// from gCalls. Each entry is a letter for the call and the slot number: "u14" is bindUniforms on
// slot 14, "x15" is unbind on slot 15.
class SpySubroutine : public MaterialSubroutine {
public:
    using MaterialSubroutine::MaterialSubroutine;
    static SmartReference<MaterialSubroutine> make(const Init& init)
    {
        return SmartReference<MaterialSubroutine>(new SpySubroutine(init));
    }
    void log(const char* what) const
    {
        // Subroutines may be called while no test is listening, so an unset list is allowed.
        if (gCalls)
            gCalls->push_back(std::string(what) + std::to_string(getSlot()));
    }
    void build(MaterialPass pass, ShaderResourceDesc& desc) override
    {
        // The entry's name carries the slot, so the finished description shows in which order the
        // slots were built.
        desc.subroutines.push_back({"spy" + std::to_string(getSlot()), {}});
        (void)pass;
    }
    // One slot in one pass asks, which lets a test check both that a single request is enough and
    // that it stays within its pass.
    bool needsBarycentrics(MaterialPass pass) const override { return getSlot() == 2 && pass == 5; }
    void bindUniforms(MaterialPass, const RenderState*, const MaterialSubroutineData*) override { log("u"); }
    void unbind(MaterialPass, const MaterialSubroutineData*) override { log("x"); }
    void bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t, const MaterialSubroutineData*) override
    {
        // The letter's case records whether tiles were on at the moment this record was bound.
        log(binder.tilesEnabled ? "P" : "p");
        // Four bytes are reserved but only the first is written; pending tells the binder how much
        // its next commit has to take in.
        uint8_t* record = binder.reserve(4);
        record[0] = uint8_t(getSlot());
        binder.pending = 4;
    }
};

// Swaps the spy in for five real classes, builds a material from them, and puts the old factories
// back afterwards. The factory table is shared by the whole process, so leaving the spies in would
// change other tests.
class MaterialBinding : public ::testing::Test {
protected:
    static constexpr const char* kSpied[] = {"SRMerge", "SRTextureUdim", "SRDisplacementHeight", "SRAlbedoMap",
                                             "SROcclusionMap"};
    void SetUp() override
    {
        gCalls = &calls;
        // Saved in the order of kSpied; TearDown pairs the two by index.
        for (const char* name : kSpied)
            previous.push_back(MaterialSubroutine::registerClass(name, &SpySubroutine::make));
        material = new Material();
        bool changed = false;
        // setSubroutine takes display names, and these five lead to the five classes in kSpied.
        // "UDIM" in slot 14, for example, is SRTextureUdim.
        material->setSubroutine("Merge", 15, &changed, false);
        material->setSubroutine("UDIM", 14, &changed, false);
        material->setSubroutine("Height", 0, &changed, false);
        material->setSubroutine("Albedo", 2, &changed, false);
        material->setSubroutine("Occlusion", 12, &changed, false);
        // A slot left empty would only show up later as a missing log entry, so it stops the test
        // here.
        for (uint32_t slot : {15u, 14u, 0u, 2u, 12u})
            ASSERT_NE(material->getSubroutine(slot), nullptr) << slot;
        material->build();
    }
    void TearDown() override
    {
        // The material goes first, while the spies and the call list still exist.
        material = nullptr;
        for (size_t i = 0; i < previous.size(); ++i)
            MaterialSubroutine::registerClass(kSpied[i], previous[i]);
        // The list is a member of the fixture and is about to be destroyed, so the global must not
        // keep pointing at it.
        gCalls = nullptr;
    }
    std::vector<std::string> calls;
    std::vector<MaterialSubroutine::ClassFactory> previous;
    SmartReference<Material> material;
};

TEST_F(MaterialBinding, RecordsFollowMergeTextureCompositorThenSlots)
{
    Binder binder;
    // Starting with tiles off makes the switch visible: merge logs a small p, everything from the
    // texture slot on a capital one.
    binder.tilesEnabled = false;
    SceneRenderer renderer;
    material->bindParams(&renderer, binder, nullptr, 0, 0);
    // The texture slot's tiles query (UDIM) switches tiles on before it binds.
    EXPECT_EQ(calls, (std::vector<std::string>{"p15", "P14", "P0", "P2", "P12"}));
    // Five records of four bytes. The first byte of each, at 0, 4, 8, 12 and 16, names the slot
    // that wrote it.
    ASSERT_EQ(binder.used, 20u);
    const uint8_t* bytes = binder.params.data();
    EXPECT_EQ((std::vector<int>{bytes[0], bytes[4], bytes[8], bytes[12], bytes[16]}),
              (std::vector<int>{15, 14, 0, 2, 12}));

    // Excluded slots are skipped, but never the texture and merge slots.
    calls.clear();
    // The mask has every bit but 12 set, so slots 0 and 2 drop out while 14 and 15 are bound in
    // spite of their bits.
    material->bindParams(&renderer, binder, nullptr, 0, 0xffffffffu & ~(1u << 12));
    // Merge logs a capital P this time because the same binder still has tiles on from the first
    // call.
    EXPECT_EQ(calls, (std::vector<std::string>{"P15", "P14", "P12"}));
}

TEST_F(MaterialBinding, UniformsAndUnbindKeepTextureAndMergeWhateverIsExcluded)
{
    // With all bits set only 14 and 15 are left. Uniforms run in ascending slot order, unlike
    // bindParams, which begins with merge.
    material->bindUniforms(5, nullptr, 0xffffffffu);
    EXPECT_EQ(calls, (std::vector<std::string>{"u14", "u15"}));
    calls.clear();
    // Bit 2 alone removes just the albedo spy.
    material->bindUniforms(5, nullptr, 1u << 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"u0", "u12", "u14", "u15"}));
    calls.clear();
    material->unbind(5, 0xffffffffu);
    EXPECT_EQ(calls, (std::vector<std::string>{"x14", "x15"}));
}

TEST_F(MaterialBinding, BuildAddsMergeFirstAndDisplacementLast)
{
    const MaterialPassShaders* pass = material->getPassShaders(5);
    std::vector<std::string> names;
    for (const auto& sub : pass->desc.subroutines)
        names.push_back(sub.name);
    // The compositor of a single-layer material adds its entry after every slot.
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"spy15", "spy14", "spy12", "spy2", "spy0"}));
    // Slot 2 asks in pass 5 only, so pass 0 must stay without.
    EXPECT_TRUE(material->needsBarycentrics(5));
    EXPECT_FALSE(material->needsBarycentrics(0));

    // Without native barycentrics the pass emulates them from the pulled mesh.
    const bool native = rux::Render::context().barycentrics;
    for (bool hasNative : {false, true}) {
        rux::Render::context().barycentrics = hasNative;
        // An empty description, so every define found below came from getShaderSources.
        ShaderResourceDesc desc;
        const char* paths[rux::kShaderStageCount];
        ASSERT_TRUE(material->getShaderSources(5, desc, paths));
        const std::set<std::string> names = defineNames(desc);
        EXPECT_TRUE(names.count("USE_BARYCENTRICS"));
        // Both emulation defines appear together or not at all: two without native support, none
        // with it.
        EXPECT_EQ(names.count("EMULATE_BARYCENTRICS") + names.count("VERT_MESHPULL"), hasNative ? 0u : 2u);
    }
    rux::Render::context().barycentrics = native;
}

TEST(MaterialShader, BlendOperatorsPutEachSlotInItsNibble)
{
    SmartReference<Material> m(new Material());
    // Sixteen empty slots, each counted as mode 1.
    EXPECT_EQ(m->encodeBlendOperators(0), 0x1111111111111111ull);

    testing::TestDataClasses classes;
    bool changed = false;
    m->setSubroutine("Albedo", 2, &changed, false);
    m->setSubroutine("Merge", 15, &changed, false);
    // Added after the subroutines are set, so both have a layer 1 whose mode can be changed.
    m->addLayer(1);
    m->getSubroutine(2)->setBlendMode(3, 1);
    m->getSubroutine(15)->setBlendMode(2, 1);
    // Reading from the right, the third digit is slot 2 with mode 3, and the leftmost is slot 15
    // with mode 2. The empty slots between them keep their 1.
    EXPECT_EQ(m->encodeBlendOperators(1), 0x2111111111111311ull);
}

TEST(MaterialShader, SignatureIgnoresValuesButNotClassesOrLayers)
{
    testing::TestDataClasses classes;
    auto make = [](const char* albedo) {
        SmartReference<Material> m(new Material());
        bool changed = false;
        m->setSubroutine("Merge", 15, &changed, false);
        m->setSubroutine(albedo, 2, &changed, false);
        return m;
    };
    SmartReference<Material> a = make("Albedo"), b = make("Albedo"), c = make("Vertex Color");
    // Only a field's value differs between a and b, which must not split them into different
    // groups.
    b->getSubroutine(2)->setValueFloat("Scale", 0.125f, 0);
    SceneRenderer renderer;
    EXPECT_EQ(a->getShaderSignature(&renderer, 0), b->getShaderSignature(&renderer, 0));
    EXPECT_NE(a->getShaderSignature(&renderer, 0), c->getShaderSignature(&renderer, 0));
    // Excluding the differing slot makes the two classes hash alike.
    EXPECT_EQ(a->getClassHash(&renderer, 1u << 2), c->getClassHash(&renderer, 1u << 2));
    // A second visible layer changes the layer hash and through it the signature, though the
    // classes are still the same.
    b->addLayer(1);
    EXPECT_NE(a->getShaderSignature(&renderer, 0), b->getShaderSignature(&renderer, 0));

    // No texture slot: no sampler hash; an empty material hashes to the start value.
    EXPECT_EQ(a->getSamplerHash(), 0u);
    SmartReference<Material> empty(new Material());
    // With no names mixed in, the hash is still the FNV-1 start value.
    EXPECT_EQ(empty->getClassHash(&renderer, 0), 0xcbf29ce484222325ull);
}

TEST(MaterialShader, HashesMatchTheirDefinitions)
{
    // FNV-1 of "SRMerge" fed as eight little-endian bytes into FNV-1; the layer hash is
    // FNV-1 of the count's four bytes; djb2 over the six words.
    SmartReference<Material> m(new Material());
    bool changed = false;
    m->setSubroutine("Merge", 15, &changed, false);
    SceneRenderer renderer;
    // Fixed numbers catch a change in mixing order or width that comparing two materials with each
    // other would miss.
    EXPECT_EQ(m->getClassHash(&renderer, 0), 0xde6819988d21d27eull);
    EXPECT_EQ(m->getLayerMetadataHash(), 0x447bfb7f98e6154aull);
}

}  // namespace
}  // namespace qorv
