/*
 * Checks the transparency classes without a graphics device, from their text form to the record
 * words, shader entries, hints and uniforms they produce. Most tests walk a table of cases: the
 * settings of a case are parsed into a material, the subroutine is taken from its transparency
 * slot, and the results are compared with the expected values. Tests of uniforms open a trace
 * before they bind and then read the recorded names and values from it. Because no texture loads
 * here, the expected lists hold no texture names.
 */
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/ReflectionShared.h"
#include "material/subroutines/SRTransparency.h"
#include "rux/src/PixelFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The lines must be in the material text format, each indented and ended by a newline. With none,
// every setting keeps its default. The returned reference owns the subroutine and its layer data,
// so callers keep it in a variable for as long as they use pointers taken from it.
SmartReference<Material> transparency(const char* className, const std::string& lines = "")
{
    return materialFromText(subBlock(SlotTransparency, className, lines));
}

}  // namespace

// The second word holds the bits of Alpha, limited to 0..1, with the sign bit set when albedo
// alpha is used. The first word is 0 because these materials have no alpha map.
TEST(TransparencyRecords, AlphaWordCarriesTheAlbedoSign)
{
    struct Case {
        const char* name;
        std::string lines;
        uint32_t word1;
    };
    // 0xbf800000 is -1.0: alpha 1 with the albedo flag. Alpha 0 with the flag is 0x80000000,
    // negative zero, which a "less than zero" comparison would miss, so a reader has to look at
    // the bit. In the last case the sign likewise comes from the flag and not from the -0.5, which
    // is raised to 0.
    const std::vector<Case> cases = {
        {"defaults", "", 0xbf800000},
        {"alpha 0 with albedo", "    Alpha = 0\n", 0x80000000},
        {"albedo off", "    Use Albedo Alpha = 0\n    Alpha = 0.25\n", 0x3e800000},
        {"above range", "    Use Albedo Alpha = 0\n    Alpha = 3\n", 0x3f800000},
        {"below range", "    Alpha = -0.5\n", 0x80000000},
    };
    for (const char* className : {"SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"})
        for (const Case& c : cases) {
            SmartReference<Material> m = transparency(className, c.lines);
            ASSERT_TRUE(m && m->getSubroutine(SlotTransparency)) << className;
            EXPECT_EQ(recordWords(m->getSubroutine(SlotTransparency)), (std::vector<uint32_t>{0, c.word1}))
                << className << ": " << c.name;
        }
    SmartReference<Material> m = transparency("SRTransparencyDither");
    // NaN fails every comparison, so it needs a case of its own beside the range limits. The
    // record must show alpha 1 with the albedo flag.
    m->getSubroutine(SlotTransparency)->setValueFloat("Alpha", std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ(recordWords(m->getSubroutine(SlotTransparency))[1], 0xbf800000u);
}

TEST(TransparencyBuild, EntriesAndDefinesPerPass)
{
    const std::vector<std::string> alpha = {"transparency/alpha"};
    const std::vector<std::string> cutout = {"transparency/alphatest", "transparency/alpha"};
    const std::vector<std::string> raster = {"transparency/ditherRaster", "transparency/alpha"};
    const std::vector<std::string> traced = {"transparency/dither", "transparency/alpha"};
    // Takes the list by value, so raster and traced stay as they are for the other cases. The
    // catcher's own entry goes in front, and since whole lists are compared, the order of the
    // entries is checked too.
    auto catcher = [](std::vector<std::string> v) {
        v.insert(v.begin(), "transparency/shadowCatcher");
        return v;
    };
    struct Case {
        const char* className;
        MaterialPass pass;
        std::vector<std::string> entries;
        bool stochastic;
    };
    // The cutout adds its test entry in passes 0, 8 and 18 and leaves the plain alpha entry in 9,
    // 12 and 22. The dither has a raster variant for 0, 5 and 18, another for 1 and 3, and none in
    // 9, 11, 12 and 13. The catcher follows the dither and adds its own entry in 2, 5 and 18, but
    // not in 0 or 12.
    const std::vector<Case> cases = {
        {"SRTransparencyAlphaTest", 0, cutout, false},   {"SRTransparencyAlphaTest", 8, cutout, false},
        {"SRTransparencyAlphaTest", 9, alpha, false},    {"SRTransparencyAlphaTest", 12, alpha, false},
        {"SRTransparencyAlphaTest", 18, cutout, false},  {"SRTransparencyAlphaTest", 22, alpha, false},
        {"SRTransparencyDither", 0, raster, true},       {"SRTransparencyDither", 5, raster, true},
        {"SRTransparencyDither", 1, traced, true},       {"SRTransparencyDither", 3, traced, true},
        {"SRTransparencyDither", 11, alpha, true},       {"SRTransparencyDither", 12, alpha, true},
        {"SRTransparencyDither", 13, alpha, true},       {"SRTransparencyDither", 18, raster, true},
        {"SRTransparencyDither", 9, alpha, true},        {"SRTransparencyShadowCatcher", 5, catcher(raster), true},
        {"SRTransparencyShadowCatcher", 2, catcher(traced), true},
        {"SRTransparencyShadowCatcher", 18, catcher(raster), true},
        {"SRTransparencyShadowCatcher", 0, raster, true}, {"SRTransparencyShadowCatcher", 12, alpha, true},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transparency(c.className);
        const BuiltNames b = buildNames(m->getSubroutine(SlotTransparency), c.pass);
        EXPECT_EQ(b.entries, c.entries) << c.className << " pass " << c.pass;
        // The define depends on the class and not on the pass: the dither sets it even in pass 12,
        // where its entry list is the same as the cutout's.
        EXPECT_EQ(b.defines, c.stochastic ? std::vector<std::string>{"TransparencyIsStochastic"}
                                          : std::vector<std::string>{})
            << c.className << " pass " << c.pass;
        // Defines belong to the whole build here; none may be attached to a single entry.
        for (const auto& own : b.entryDefines)
            EXPECT_TRUE(own.empty());
        // The names in the tables above are plain strings, so this step ties them to shader
        // sources that can be found.
        for (const std::string& e : b.entries)
            EXPECT_TRUE(entryResolves(e)) << e;
    }
}

TEST(TransparencyHints, TraversalKindAndComposite)
{
    struct Case {
        const char* name;
        const char* className;
        std::string lines;
        uint32_t traversal;
        uint32_t kind;
    };
    // The dither keeps its traversal flag and kind 2 even when Alpha is 1. The catcher drops to 0
    // and 0 when nothing can make it transparent, which takes both no fadeout and full alpha. With
    // Alpha = 0.99 or with the fadeout left on, it reports the same as the dither.
    const std::vector<Case> cases = {
        {"cutout", "SRTransparencyAlphaTest", "    Alpha = 0.5\n", 0, 1},
        {"dither", "SRTransparencyDither", "", 1, 2},
        {"dither opaque", "SRTransparencyDither", "    Alpha = 1\n", 1, 2},
        {"catcher opaque", "SRTransparencyShadowCatcher", "    Fadeout = 0\n", 0, 0},
        {"catcher alpha .99", "SRTransparencyShadowCatcher", "    Fadeout = 0\n    Alpha = 0.99\n", 1, 2},
        {"catcher fading", "SRTransparencyShadowCatcher", "", 1, 2},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transparency(c.className, c.lines);
        MaterialSubroutine* sub = m->getSubroutine(SlotTransparency);
        const auto* data = dynamic_cast<const SRTransparencyData*>(sub->getLayerData(0));
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(data->getTraversalFlags(), c.traversal) << c.name;
        // The material has a single layer, so the subroutine's flags must equal that layer's.
        EXPECT_EQ(sub->getTraversalFlags(), c.traversal) << c.name;
        EXPECT_EQ(data->getTransparencySubroutineID(), c.kind) << c.name;
        // Unlike the traversal flag, the composite hint depends on the class alone: the catcher
        // gives 2 even in the opaque case.
        EXPECT_EQ(sub->getCompositeHint(), std::string(c.className) == "SRTransparencyShadowCatcher" ? 2u : 0u);
        EXPECT_FALSE(sub->isSecondary());
    }
}

// The inputs include 0 and the largest 32-bit value, because the generator step relies on unsigned
// arithmetic wrapping around. The result must stay below 1 even then.
TEST(TransparencyUniforms, DitherOffsetIsOneGeneratorStepInUnitRange)
{
    for (uint32_t w : {0u, 1u, 12345u, 0x80000000u, 0xffffffffu}) {
        const float f = SRTransparencyDither::ditherOffset(w);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
        // Exactly the frame generator's unit value: the step's top 16 bits over 65536.
        const uint32_t step = w * 214013u + 2531011u;
        // For w = 0 the step is 2531011, whose top 16 bits are 38, so the offset is 38 / 65536.
        // Sixteen bits fit a float exactly, which is why the comparison allows no tolerance.
        EXPECT_EQ(double(f), double(step >> 16) / 65536.0) << w;
        // The seven low mantissa bits are clear.
        uint32_t bits;
        // Adding 1 moves the value into 1..2, where the 23 mantissa bits are exactly the fraction.
        // A fraction of 16 bits fills the upper ones and leaves seven zeros.
        const float g = f + 1.0f;
        std::memcpy(&bits, &g, 4);
        EXPECT_EQ(bits & 0x7fu, 0u);
    }
    // The same value by another route: 2531011 >> 9 is 4943, clearing the low seven bits gives
    // 4864, and 4864 / 2^23 equals 38 / 65536.
    EXPECT_EQ(SRTransparencyDither::ditherOffset(0), float((2531011u >> 9) & ~0x7fu) / float(1u << 23));
}

TEST(TransparencyUniforms, ShadowCatcherFadeAndCutoutThreshold)
{
    struct Case {
        std::string lines;
        float first;
        float second;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The first value is one over the radius: 0.5 gives 2, and 0 gives infinity. A radius of -3
    // gives infinity as well, since it is raised to 0 and not inverted to a negative number. A
    // negative first value is thus free to mean that the fadeout is off, as in the third case,
    // where the falloff is still passed on.
    const std::vector<Case> cases = {
        {"    Fadeout Radius = 0.5\n    Fadeout Falloff = 0.25\n", 2.0f, 0.25f},
        {"    Fadeout Radius = 0\n", inf, 1.0f},
        {"    Fadeout = 0\n    Fadeout Falloff = 0.75\n", -1.0f, 0.75f},
        {"    Fadeout Radius = -3\n", inf, 1.0f},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transparency("SRTransparencyShadowCatcher", c.lines);
        const auto* d =
            dynamic_cast<const SRTransparencyShadowCatcherData*>(m->getSubroutine(SlotTransparency)->getLayerData(0));
        ASSERT_TRUE(d);
        float fade[2];
        d->fadeParams(fade);
        EXPECT_EQ(fade[0], c.first) << c.lines;
        EXPECT_EQ(fade[1], c.second) << c.lines;
    }
    SmartReference<Material> m = transparency("SRTransparencyAlphaTest", "    Threshold = 0.3\n");
    const auto* d =
        dynamic_cast<const SRTransparencyAlphaTestData*>(m->getSubroutine(SlotTransparency)->getLayerData(0));
    ASSERT_TRUE(d);
    // With the test requested, the layer's own threshold is used. Otherwise the result is -1,
    // which lies below every opacity and so cannot be mistaken for a real threshold.
    EXPECT_FLOAT_EQ(SRTransparencyAlphaTest::renderToTextureThreshold(*d, true), 0.3f);
    EXPECT_EQ(SRTransparencyAlphaTest::renderToTextureThreshold(*d, false), -1.0f);
}

TEST(TransparencyRenderToTexture, SwizzleShaderAndCatcherSize)
{
    struct Case {
        uint8_t format;
        int channel;
        float expected[4];
    };
    // A one-channel format reads red for channels 0 to 2, but channel 3 still selects alpha. A
    // format with four channels selects the component asked for. Channel 4 gives -1 in the first
    // place instead of picking a single component.
    const std::vector<Case> cases = {
        {rux::PIXEL_FORMAT_R8, 1, {1, 0, 0, 0}},        {rux::PIXEL_FORMAT_R8, 3, {0, 0, 0, 1}},
        {rux::PIXEL_FORMAT_R_FLOAT32, 2, {1, 0, 0, 0}}, {rux::PIXEL_FORMAT_R16, 0, {1, 0, 0, 0}},
        {rux::PIXEL_FORMAT_BGRA8, 1, {0, 1, 0, 0}},     {rux::PIXEL_FORMAT_BGRA8, 3, {0, 0, 0, 1}},
        {rux::PIXEL_FORMAT_BGRA8, 4, {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        float out[4];
        SRTransparency::alphaSwizzle(c.format, c.channel, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << int(c.format) << " channel " << c.channel;
    }

    // The catcher has a size to report even without a texture: 1024 x 1024, packed with the width
    // in the low half. It reports no tile shape, because shapes come from textures.
    SmartReference<Material> catcher = transparency("SRTransparencyShadowCatcher");
    std::vector<MaterialSubroutine::RenderToTextureSize> sizes;
    std::vector<MaterialSubroutine::RenderToTextureShape> shapes;
    catcher->getSubroutine(SlotTransparency)->getRenderToTextureSizes(0, sizes, -1, -1);
    catcher->getSubroutine(SlotTransparency)->getRenderToTextureShapes(0, shapes);
    EXPECT_EQ(sizes, std::vector<uint32_t>{1024u | 1024u << 16});
    EXPECT_TRUE(shapes.empty());

    // Without textures a dither layer reports nothing: no map, and the albedo slot
    // (asked because "Use Albedo Alpha" is on) has none either.
    SmartReference<Material> dither =
        materialFromText(subBlock(SlotTransparency, "SRTransparencyDither") + subBlock(SlotAlbedo, "SRAlbedoMap"));
    // The catcher's size is still in the list, so it is cleared to make the check below speak for
    // the dither alone. The shapes were just shown to be empty.
    sizes.clear();
    dither->getSubroutine(SlotTransparency)->getRenderToTextureSizes(0, sizes, 0, 0);
    dither->getSubroutine(SlotTransparency)->getRenderToTextureShapes(0, shapes);
    EXPECT_TRUE(sizes.empty());
    EXPECT_TRUE(shapes.empty());
    const SRTransparency::RenderToTextureInputs in =
        static_cast<SRTransparency*>(dither->getSubroutine(SlotTransparency))->renderToTextureInputs(0, -1, -1);
    // With nothing set, the factor is the default Alpha of 1. The second value is 0 because the
    // albedo subroutine has no map to offer, and the swizzle reads alpha.
    EXPECT_EQ(in.useAlbedoAlpha[0], 1.0f);
    EXPECT_EQ(in.useAlbedoAlpha[1], 0.0f);
    EXPECT_EQ(in.alphaSwizzle[3], 1.0f);

    for (const char* fragment : {"alphatestRender", "ditherRender", "shadowCatcherRender"})
        EXPECT_TRUE(CodeResource::create((std::string("data/shader/mat/transparency/") + fragment + ".frag").c_str(),
                                         false))
            << fragment;
}

// Writes each material to text and reads it back. The values differ from the defaults, so a
// setting lost on the way would change the result.
TEST(TransparencyText, NonDefaultValuesRoundTrip)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"SRTransparencyAlphaTest", "    Use Albedo Alpha = 0\n    Channel = 1\n    Alpha = 0.5\n"
                                    "    Threshold = 0.25\n"},
        {"SRTransparencyDither", "    Use Albedo Alpha = 0\n    Channel = 2\n    Alpha = 0.75\n"},
        {"SRTransparencyShadowCatcher", "    Channel = 0\n    Alpha = 0.5\n    Fadeout = 0\n"
                                        "    Fadeout Radius = 0.5\n    Fadeout Falloff = 0.125\n"},
    };
    for (const auto& [className, lines] : cases) {
        SmartReference<Material> m = transparency(className, lines);
        const std::string text = m->toString();
        // Steps through the settings one line at a time. The newline is part of the searched text,
        // so "Alpha = 0.5" is not satisfied by "Alpha = 0.55". A last line without a newline would
        // go unchecked.
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(text.find(lines.substr(at, end + 1 - at)), std::string::npos) << className << ": "
                                                                                   << lines.substr(at, end - at);
        // Comparing the two texts also catches a setting that is written correctly but not read
        // back.
        SmartReference<Material> copy(new Material());
        ASSERT_TRUE(copy->fromString(text.c_str()));
        EXPECT_EQ(copy->toString(), text) << className;
    }
}

// The threshold is one value for the material: a layer's own line is not read.
TEST(TransparencyText, ThresholdIsTheBaseLayers)
{
    // The upper layer sets both Threshold and Alpha in one block. Its Alpha must arrive, which
    // shows that the block was read and that Threshold alone was passed over.
    SmartReference<Material> m(new Material());
    ASSERT_TRUE(m->fromString("@Sub SRMerge = SRMerge\n@End\n@Sub SRTransparency = SRTransparencyAlphaTest\n"
                              "    Threshold = 0.25\n@End\n@MaterialLayer\n@Meta\n    Name = Top\n@End\n"
                              "@LayerSub SRTransparency = SRTransparencyAlphaTest\n    Threshold = 0.75\n"
                              "    Alpha = 0.5\n@End\n@End\n"));
    MaterialSubroutine* sub = m->getSubroutine(SlotTransparency);
    // Starting from 0, a value that none of the checks expects, a getter that leaves its output
    // untouched makes the test fail.
    float base = 0, top = 0, alpha = 0;
    sub->getValueFloat("Threshold", base, 0);
    sub->getValueFloat("Threshold", top, 1);
    sub->getValueFloat("Alpha", alpha, 1);
    EXPECT_EQ(base, 0.25f);
    EXPECT_EQ(top, 0.5f);  // the layer's default stays
    EXPECT_EQ(alpha, 0.5f);
}

// The material gathers the hints of its slots when it builds: the catcher's composite
// hint, the dither's traversal flag, the glints' normal differentials.
TEST(TransparencyHints, MaterialGathersThem)
{
    struct Case {
        std::string subs;
        int32_t composite;
        uint32_t traversal;
        uint32_t differentials;
    };
    // The first two cases differ in the fadeout alone: without it the traversal flag goes, while
    // the composite hint stays 2. In the third case the traversal flag comes from the dither and
    // the differentials from the glints, so hints of different slots must add up. The last case
    // shows that classes without hints leave all three at 0.
    const std::vector<Case> cases = {
        {subBlock(SlotTransparency, "SRTransparencyShadowCatcher"), 2, 1, 0},
        {subBlock(SlotTransparency, "SRTransparencyShadowCatcher", "    Fadeout = 0\n"), 2, 0, 0},
        {subBlock(SlotTransparency, "SRTransparencyDither") + subBlock(SlotReflection, "SRReflectionGlints"), 0, 1, 2},
        {subBlock(SlotTransparency, "SRTransparencyAlphaTest") + subBlock(SlotEmission, "SREmissiveHeat") +
             subBlock(SlotOcclusion, "SROcclusionMap"),
         0, 0, 0},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = materialFromText(c.subs);
        ASSERT_TRUE(m);
        m->build();
        EXPECT_EQ(m->getCompositeHint(), c.composite) << c.subs;
        EXPECT_EQ(m->getTraversalFlags(), c.traversal) << c.subs;
        EXPECT_EQ(m->getDifferentials(), c.differentials) << c.subs;
    }
}

// Which uniforms each class sets in which pass, with their values.
TEST(TransparencyUniforms, PerClassAndPass)
{
    SceneRenderOptions options;
    RenderState state(options);
    state.frameRandom = 77;
    // For 77 the generator step is 77 * 214013 + 2531011 = 19010012, whose top 16 bits are 290, so
    // the offset is 290 / 65536, about 0.0044.
    const float offset = SRTransparencyDither::ditherOffset(77);
    struct Case {
        const char* className;
        std::string lines;
        MaterialPass pass;
        std::vector<std::string> names;  // in order
    };
    // The dither sets the offset in pass 5, the seed in pass 1 and both in pass 3, offset first.
    // The catcher adds its fade after these in passes 2 and 5, but in pass 0 it binds just what
    // the dither would. Passes 9 and 12 bind nothing.
    const std::vector<Case> cases = {
        {"SRTransparencyAlphaTest", "    Threshold = 0.25\n", 0, {"uTransparencyAlpha"}},
        {"SRTransparencyAlphaTest", "", 18, {"uTransparencyAlpha"}},
        {"SRTransparencyAlphaTest", "", 9, {}},
        {"SRTransparencyDither", "", 5, {"uTransparencyDitherOffset"}},
        {"SRTransparencyDither", "", 1, {"uTransparencyDitherSeed"}},
        {"SRTransparencyDither", "", 3, {"uTransparencyDitherOffset", "uTransparencyDitherSeed"}},
        {"SRTransparencyDither", "", 12, {}},
        {"SRTransparencyShadowCatcher", "", 5, {"uTransparencyDitherOffset", "uShadowCatcherFadeParams"}},
        {"SRTransparencyShadowCatcher", "", 2, {"uTransparencyDitherSeed", "uShadowCatcherFadeParams"}},
        {"SRTransparencyShadowCatcher", "", 0, {"uTransparencyDitherOffset"}},
        {"SRTransparencyShadowCatcher", "", 12, {}},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transparency(c.className, c.lines);
        MaterialSubroutine* sub = m->getSubroutine(SlotTransparency);
        sruniform::Trace trace;
        sub->bindUniforms(c.pass, &state, sub->getLayerData(0));
        // Each bind is paired with an unbind for the same pass, as a class may change render state
        // while binding; the catcher does so in pass 5.
        sub->unbind(c.pass, sub->getLayerData(0));
        EXPECT_EQ(trace.names(), c.names) << c.className << " pass " << c.pass;
        // Each value is checked only if the case set that uniform. Whether it should have been set
        // is already decided by the comparison of names above.
        if (const sruniform::Entry* e = trace.find("uTransparencyDitherOffset")) {
            EXPECT_EQ(e->floats, std::vector<float>{offset});
        }
        if (const sruniform::Entry* e = trace.find("uTransparencyDitherSeed")) {
            EXPECT_EQ(e->ints, std::vector<int32_t>{77});
        }
        if (const sruniform::Entry* e = trace.find("uShadowCatcherFadeParams")) {
            // The defaults: radius 1, whose inverse is 1, and falloff 1.
            EXPECT_EQ(e->floats, (std::vector<float>{1.0f, 1.0f}));
        }
        if (const sruniform::Entry* e = trace.find("uTransparencyAlpha")) {
            // The cutout case with lines of its own uses 0.25 and the others rely on the default
            // of 0.5. A new cutout case with another threshold needs an expected value in the
            // table.
            EXPECT_EQ(e->floats, std::vector<float>{c.lines.empty() ? 0.5f : 0.25f});
        }
    }
}

// What the atlas pass binds per class: the cutout's test threshold (or -1), the fixed
// dither offset, the catcher's fade.
TEST(TransparencyUniforms, AtlasBindingsPerClass)
{
    struct Case {
        const char* className;
        bool test;
        std::vector<std::string> names;
        float threshold;
    };
    // For the cutout the test flag changes the threshold's value but not the list of names. The
    // threshold of 0 in the other rows is a filler: those classes do not set that uniform, so it
    // is not compared.
    const std::vector<Case> cases = {
        {"SRTransparencyAlphaTest", true, {"uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyAlpha"}, 0.5f},
        {"SRTransparencyAlphaTest", false, {"uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyAlpha"}, -1.0f},
        {"SRTransparencyDither", true, {"uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyDitherOffset"}, 0},
        {"SRTransparencyShadowCatcher",
         true,
         {"uAlphaSwizzle", "uUseAlbedoAlpha", "uTransparencyDitherOffset", "uShadowCatcherFadeParams"},
         0},
    };
    for (const Case& c : cases) {
        SmartReference<Material> m = transparency(c.className);
        sruniform::Trace trace;
        m->getSubroutine(SlotTransparency)->bindRenderToTexture(0, c.test, -1, -1);
        // No device here: the white texture did not load, so no texture is bound.
        EXPECT_EQ(trace.names(), c.names) << c.className;
        if (const sruniform::Entry* e = trace.find("uTransparencyAlpha")) {
            EXPECT_EQ(e->floats, std::vector<float>{c.threshold});
        }
        // The offset is a constant here, unlike in the render passes, where it follows the frame's
        // random number. The call takes no render state, so the same layer draws the same atlas in
        // every frame.
        if (const sruniform::Entry* e = trace.find("uTransparencyDitherOffset")) {
            EXPECT_EQ(e->floats, std::vector<float>{SRTransparencyDither::kRenderToTextureDitherOffset});
        }
    }
}
