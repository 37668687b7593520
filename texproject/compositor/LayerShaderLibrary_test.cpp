// Layer shader permutations: the defines a configuration turns into, the hash that
// identifies a variant, and the cache's behaviour without a device.
#include "texproject/LayerProject.h"
#include "texproject/compositor/LayerRenderConfig.h"
#include "texproject/compositor/LayerShaderLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// The tests build a configuration around a tile like this one, turn it into a Permutation and
// inspect that as define texts, as a flag word or as a hash. No shader gets compiled, so a device
// is not needed. The configuration is read when the Permutation is constructed, so edits to it and
// to the process-wide switches have to come first, while extra defines are added to the finished
// Permutation before its first hash.
PaintingTile makeLibraryTestTile(int32_t u)
{
    PaintingTileDesc desc;
    desc.width = desc.height = 256;
    desc.tile = UDIMTile{u, 0};
    return PaintingTile(desc, true, nullptr);
}

// Channel 5 is no perceptual colour channel; 16-bit linear output.
LayerRenderConfig makeLibraryTestConfig(uint32_t channel = 5, const ChannelFormat& format = ChannelFormat(4, 16, false))
{
    return LayerRenderConfig(channel, format, makeLibraryTestTile(0), 42);
}

// Name or name=value, in order.
std::vector<std::string> permutationDefineTexts(const LayerShaderLibrary::Permutation& permutation)
{
    // makeDesc appends to what the description already holds, so starting from an empty one leaves
    // just the permutation's own defines, in order.
    ShaderResourceDesc desc;
    permutation.makeDesc(desc);
    std::vector<std::string> out;
    // A define without a value becomes its bare name, such as "LAYER_MASK"; one with a value
    // becomes "LAYER_BLEND=4".
    for (const ShaderResourceDesc::Define& d : desc.defines)
        out.push_back(d.value.empty() ? d.name : d.name + "=" + d.value);
    return out;
}

// The whole text has to match, so a define that carries a value must be looked up with it:
// "SPARSE_PADDING" alone would not find "SPARSE_PADDING=0".
bool hasPermutationDefine(const std::vector<std::string>& defines, const std::string& text)
{
    return std::find(defines.begin(), defines.end(), text) != defines.end();
}

// The attachment merely has to exist, so that a mask, carve mask or backing can be set; its 8 x 8
// size plays no part in the expected defines. The caller starts a graph frame before declaring.
SmartReference<GraphAttachment> declareLibraryTestAttachment(RenderGraph& graph)
{
    GraphAttachment::CreateInfo info;
    info.desc.width = info.desc.height = 8;
    return graph.declareAttachment(info);
}

// The performance switches are process-wide: each test starts from and leaves the defaults.
class LayerShaderLibraryTest : public ::testing::Test {
protected:
    // Replacing the whole options object undoes a change to any switch. The exact define lists
    // below rely on this, because switch 2 at zero would add NO_SPARSE_TEXTURE_BRANCH to them.
    void SetUp() override { LayerProject::perf = LayerProject::PerfOptions(); }
    void TearDown() override { LayerProject::perf = LayerProject::PerfOptions(); }
};

// Compares complete lists, so a missing, additional or reordered define fails. The order matters
// because it is part of the text handed to the compiler.
TEST_F(LayerShaderLibraryTest, DefaultConfigurationDefines)
{
    struct DefaultDefinesCase {
        const char* name;
        uint32_t channel;
        ChannelFormat format;
        std::vector<std::string> expected;
    };
    // The untouched blend mode is Replace, which appears as LAYER_BLEND=4, and the channel number
    // goes straight into LAYER_OUTPUT. Sector sizes and padding are present even when they are 0.
    // The second case uses channel 2 to get LAYER_OUTPUT_PERCEPTUAL, which channel 5 does not
    // produce.
    const DefaultDefinesCase cases[] = {
        {"linear 16-bit", 5, ChannelFormat(4, 16, false),
            {"ALWAYS_FRONTFACING", "LAYER_BLEND=4", "LAYER_OUTPUT=5", "SPARSE_SECTOR_WIDTH=0", "SPARSE_SECTOR_HEIGHT=0",
                "SPARSE_PADDING=0", "LAYER_OUTPUT_16BIT"}},
        {"perceptual 8-bit sRGB", 2, ChannelFormat(4, 8, true),
            {"ALWAYS_FRONTFACING", "LAYER_BLEND=4", "LAYER_OUTPUT=2", "SPARSE_SECTOR_WIDTH=0", "SPARSE_SECTOR_HEIGHT=0",
                "SPARSE_PADDING=0", "LAYER_OUTPUT_SRGB", "LAYER_OUTPUT_PERCEPTUAL"}},
        {"value and alpha 8-bit", 5, ChannelFormat(2, 8, false),
            {"ALWAYS_FRONTFACING", "LAYER_BLEND=4", "LAYER_OUTPUT=5", "SPARSE_SECTOR_WIDTH=0", "SPARSE_SECTOR_HEIGHT=0",
                "SPARSE_PADDING=0", "LAYER_VALUE_ALPHA"}},
    };
    for (const DefaultDefinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LayerShaderLibrary::Permutation permutation(makeLibraryTestConfig(c.channel, c.format));
        EXPECT_EQ(permutationDefineTexts(permutation), c.expected);
    }
}

// Unlike the default test, this one checks selected names only: a case lists what its edit must
// add and what must stay out, and other defines are ignored.
TEST_F(LayerShaderLibraryTest, ConfigurationFlagsBecomeDefines)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    // The frame is opened before the loop declares its attachments in the graph.
    graph->newFrame();
    struct FlagDefinesCase {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the attachment
        // they may need comes in as the second argument.
        void (*edit)(LayerRenderConfig&, const SmartReference<GraphAttachment>&);
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    using Attachment = SmartReference<GraphAttachment>;
    // The projectorMode values used here are single bits from 2 to 512, and several share defines:
    // 16 and 128 both give EFFECT_PLANAR, while 32 and 64 both give EFFECT_SPLINE_PROJECTION. In
    // the input map case, 5u sets bits 0 and 2, so AO and NORMAL are expected while bit 1,
    // CURVATURE, stays out.
    const FlagDefinesCase cases[] = {
        {"sparse without compute keeps sectors 0",
            [](LayerRenderConfig& c, const Attachment&) {
                // Sector sizes and padding reach the defines only when sparse and compute are both
                // set, so the 16 and 4 given here must come out as 0.
                c.sparse = true;
                c.sectorsX = c.sectorsY = 16;
                c.sparsePadding = 4;
            },
            {"SPARSE_SECTOR_WIDTH=0", "SPARSE_PADDING=0"}, {"COMPUTE_SPARSE_RENDER", "LAYER_COMPUTE"}},
        {"sparse compute",
            [](LayerRenderConfig& c, const Attachment&) {
                // With both flags set the sector sizes pass through unchanged, whereas a padding
                // of 3 is expected to come out as 8.
                c.sparse = c.compute = true;
                c.sectorsX = 16;
                c.sectorsY = 8;
                c.sparsePadding = 3;
            },
            {"SPARSE_SECTOR_WIDTH=16", "SPARSE_SECTOR_HEIGHT=8", "SPARSE_PADDING=8", "COMPUTE_SPARSE_RENDER",
                "LAYER_COMPUTE", "MATERIAL_TEXTURE_GRADS"},
            {}},
        {"padding counts only its low 16 bits",
            [](LayerRenderConfig& c, const Attachment&) {
                // 0x10000 has its lowest set bit at position 16, so cutting it to 16 bits leaves
                // 0.
                c.sparse = c.compute = true;
                c.sparsePadding = 0x10000;
            },
            {"SPARSE_PADDING=0"}, {}},
        {"mask under Replace is no mask",
            [](LayerRenderConfig& c, const Attachment& a) { c.blendStage.setMask(a); },
            {}, {"LAYER_MASK"}},
        {"mask under Standard",
            [](LayerRenderConfig& c, const Attachment& a) {
                // The mask takes effect here because the blend mode is no longer Replace; Standard
                // shows up as LAYER_BLEND=0.
                c.blendStage.setMask(a);
                c.blendStage.setBacking(a, kBlendStandard);
            },
            {"LAYER_MASK", "LAYER_BACKING", "LAYER_BLEND=0"}, {}},
        {"load/store implies a backing",
            [](LayerRenderConfig& c, const Attachment&) { c.blendStage.loadStore = 1; },
            {"LAYER_BACKING", "COMPUTE_LOAD_STORE"}, {}},
        {"carve needs a carve mask",
            [](LayerRenderConfig& c, const Attachment&) { c.blendStage.carve = 1; },
            {}, {"CARVE"}},
        {"carve with a carve mask",
            [](LayerRenderConfig& c, const Attachment& a) {
                // The carve switch and the carve mask are both required; the preceding case sets
                // the switch alone and expects no CARVE.
                c.blendStage.carve = 1;
                c.blendStage.setCarveMask(a);
            },
            {"CARVE"}, {}},
        {"tri-planar", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 2; },
            {"EFFECT_POSITIONAL", "EFFECT_TRIPLANAR"}, {"EFFECT_PLANAR"}},
        {"3D", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 4; }, {"EFFECT_POSITIONAL"},
            {"EFFECT_TRIPLANAR", "EFFECT_PLANAR"}},
        {"fit to brush is not positional", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 8; }, {},
            {"EFFECT_POSITIONAL"}},
        {"planar", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 16; },
            {"EFFECT_POSITIONAL", "EFFECT_PLANAR"}, {}},
        {"second planar", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 128; },
            {"EFFECT_POSITIONAL", "EFFECT_PLANAR"}, {}},
        {"fit to spline", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 32; },
            {"EFFECT_POSITIONAL", "EFFECT_SPLINE_PROJECTION", "MATERIAL_TEXTURE_GRADS"}, {}},
        {"tile strip", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 64; },
            {"EFFECT_SPLINE_PROJECTION"}, {"EFFECT_PLANAR"}},
        {"sticker", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 256; }, {"EFFECT_POSITIONAL"},
            {"EFFECT_SPLINE_PROJECTION"}},
        {"spline mode is not positional", [](LayerRenderConfig& c, const Attachment&) { c.projectorMode = 512; }, {},
            {"EFFECT_POSITIONAL"}},
        {"raster flags",
            [](LayerRenderConfig& c, const Attachment&) {
                c.rasterInPlace = c.generateGeometry = c.paintComposite = c.paintFitToBrush = c.splineComposite = true;
            },
            {"RASTER_IN_PLACE", "GENERATE_GEOMETRY", "PAINT_COMPOSITE", "PAINT_FIT_TO_BRUSH", "SPLINE_COMPOSITE"}, {}},
        {"emulated sRGB output",
            [](LayerRenderConfig& c, const Attachment&) { c.formatStage.outputFormat.perceptual = true; },
            {"LAYER_EMULATE_SRGB"}, {"LAYER_OUTPUT_SRGB"}},
        {"input maps in increasing order, none past 29",
            [](LayerRenderConfig& c, const Attachment&) { c.inputMapStage.inputMask = (1u << 30) | (1u << 19) | 5u; },
            {"USE_INPUT_AO", "USE_INPUT_NORMAL", "USE_INPUT_ALBEDO_METAL_DEPRECATED"}, {"USE_INPUT_CURVATURE"}},
    };
    for (const FlagDefinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh configuration for each case keeps one edit from leaking into the next.
        LayerRenderConfig config = makeLibraryTestConfig();
        c.edit(config, declareLibraryTestAttachment(*graph));
        const std::vector<std::string> defines = permutationDefineTexts(LayerShaderLibrary::Permutation(config));
        for (const std::string& d : c.present)
            EXPECT_TRUE(hasPermutationDefine(defines, d)) << d;
        for (const std::string& d : c.absent)
            EXPECT_FALSE(hasPermutationDefine(defines, d)) << d;
    }
}

TEST_F(LayerShaderLibraryTest, InputMapDefinesFollowTheirBitsAndExtraDefinesPrecedeThem)
{
    LayerRenderConfig config = makeLibraryTestConfig();
    // Bits 0 and 29 are the two ends of the range that has input map names, which makes AO the
    // first and GLINT_ROUGHNESS the last define.
    config.inputMapStage.inputMask = (1u << 29) | 1u;
    LayerShaderLibrary::Permutation permutation(config);
    permutation.extraDefines.emplace_back("CACHE_WRITE", "1");
    const std::vector<std::string> defines = permutationDefineTexts(permutation);
    // Stops the test before the index arithmetic below, where size() - 3 would wrap around on a
    // shorter list.
    ASSERT_GE(defines.size(), 3u);
    // Counting from the back avoids depending on how many fixed defines come first: the extra
    // define is third from the end, followed by the two input maps.
    EXPECT_EQ(defines[defines.size() - 3], "CACHE_WRITE=1");
    EXPECT_EQ(defines[defines.size() - 2], "USE_INPUT_AO");
    EXPECT_EQ(defines.back(), "USE_INPUT_GLINT_ROUGHNESS");
}

TEST_F(LayerShaderLibraryTest, NoSparseTextureBranchFollowsSwitchTwo)
{
    for (uint8_t on : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(on));
        // The switch must be set before the Permutation is built, since the constructor copies it
        // into noSparseTextureBranch.
        LayerProject::perf[2] = on;
        const LayerShaderLibrary::Permutation permutation(makeLibraryTestConfig());
        // The sense is inverted: switch 2 at 0 turns the define on, and at 1 it leaves it out.
        EXPECT_EQ(permutation.noSparseTextureBranch, on == 0);
        EXPECT_EQ(hasPermutationDefine(permutationDefineTexts(permutation), "NO_SPARSE_TEXTURE_BRANCH"), on == 0);
    }
}

// Pins the position of each listed flag, because the flag word is the start of the hash and a
// moved bit would change the identity of variants. valueAlpha has no row here; its effect on the
// hash is covered by the "two components" case of HashIdentity.
TEST_F(LayerShaderLibraryTest, FlagWordBitPositions)
{
    struct FlagBitCase {
        // A pointer to member lets one loop set a different flag for each row.
        bool LayerShaderLibrary::Permutation::*flag;
        uint32_t bit;
    };
    using P = LayerShaderLibrary::Permutation;
    const FlagBitCase cases[] = {
        {&P::backing, 0}, {&P::mask, 1}, {&P::paintComposite, 2}, {&P::paintFitToBrush, 3},
        {&P::splineComposite, 4}, {&P::positional, 5}, {&P::output16Bit, 6}, {&P::triplanar, 7}, {&P::planar, 8},
        {&P::outputSRGB, 9}, {&P::emulateSRGB, 10}, {&P::sparseMask, 11}, {&P::computeSparse, 12},
        {&P::rasterInPlace, 13}, {&P::noSparseTextureBranch, 14}, {&P::loadStore, 15},
        {&P::splineProjection, 16}, {&P::generateGeometry, 17}, {&P::carve, 18}, {&P::sparseCarveMask, 19},
        {&P::sparse, 20}, {&P::compute, 21},
    };
    // Output 8-bit linear: no flag set to begin with.
    const LayerRenderConfig config = makeLibraryTestConfig(5, ChannelFormat(4, 8, false));
    // The 8-bit format matters: the usual 16-bit one would already set bit 6, and the single-bit
    // comparisons below would fail.
    EXPECT_EQ(LayerShaderLibrary::Permutation(config).flagWord(), 0u);
    for (const FlagBitCase& c : cases) {
        SCOPED_TRACE(c.bit);
        LayerShaderLibrary::Permutation permutation(config);
        // Sets the field directly, bypassing the configuration, so flags that normally come
        // together, such as triplanar and positional, can be tested one at a time. For planar the
        // word must be 1 << 8 = 256.
        permutation.*c.flag = true;
        EXPECT_EQ(permutation.flagWord(), uint64_t(1) << c.bit);
    }
}

// Checks both directions: differences that do not affect the program keep the hash, and each edit
// in the table changes it.
TEST_F(LayerShaderLibraryTest, HashIdentity)
{
    const LayerShaderLibrary::Permutation base(makeLibraryTestConfig());
    // Seed, identifier and tile do not make a variant.
    LayerRenderConfig otherPlace(5, ChannelFormat(4, 16, false), makeLibraryTestTile(3), 999);
    // XOR with a nonzero constant guarantees a different seed, whatever the constructor chose.
    otherPlace.seed ^= 0x1234u;
    EXPECT_EQ(LayerShaderLibrary::Permutation(otherPlace).getHash(), base.getHash());

    struct HashChangeCase {
        const char* name;
        void (*edit)(LayerRenderConfig&);
    };
    // Each edit is compared with the unedited base. The "sectors" case also sets sparse and
    // compute, because without them sectorsX would stay 0 in the permutation. The "two components"
    // case keeps 16-bit linear output, so the component count is its only difference.
    const HashChangeCase changes[] = {
        {"channel", [](LayerRenderConfig& c) { c.channel = 6; }},
        {"blend", [](LayerRenderConfig& c) { c.blendStage.setBlendMode(kBlendMultiply); }},
        {"input map", [](LayerRenderConfig& c) { c.inputMapStage.inputMask = 2; }},
        {"sectors", [](LayerRenderConfig& c) { c.sparse = c.compute = true; c.sectorsX = 1; }},
        {"output format", [](LayerRenderConfig& c) { c.formatStage.outputFormat = ChannelFormat(4, 8, true); }},
        // The same bits in value and alpha: another program.
        {"two components", [](LayerRenderConfig& c) { c.formatStage.outputFormat = ChannelFormat(2, 16, false); }},
    };
    for (const HashChangeCase& c : changes) {
        SCOPED_TRACE(c.name);
        LayerRenderConfig config = makeLibraryTestConfig();
        c.edit(config);
        EXPECT_NE(LayerShaderLibrary::Permutation(config).getHash(), base.getHash());
    }

    LayerShaderLibrary::Permutation withDefine(makeLibraryTestConfig());
    // Added before the first getHash call, so this define does take part in the hash.
    withDefine.extraDefines.emplace_back("CACHE_READ");
    EXPECT_NE(withDefine.getHash(), base.getHash());
    // Fixed once hashed: a define added later does not change the identity.
    const uint64_t fixedHash = withDefine.getHash();
    withDefine.extraDefines.emplace_back("CACHE_WRITE");
    EXPECT_EQ(withDefine.getHash(), fixedHash);
}

// Covers the paths that need no compilation: a lookup without create and the storing of a null
// shader.
TEST_F(LayerShaderLibraryTest, EmptyLibraryWithoutCreate)
{
    const LayerShaderLibrary library("data/shader/paint/layer/layerrendercolor.vert",
        "data/shader/paint/layer/layerrendercolor.frag");
    const LayerRenderConfig config = makeLibraryTestConfig();
    // A miss without create returns null and must not leave an entry behind, which the size check
    // confirms.
    EXPECT_FALSE(library.get(config, false));
    EXPECT_EQ(library.size(), 0u);
    // A null shader is ignored; storing it would count as an entry and make the size 1.
    library.add(LayerShaderLibrary::Permutation(config), SmartReference<ShaderResource>());
    EXPECT_EQ(library.size(), 0u);
}

} // namespace
} // namespace qorv
