#include "paint/PaintShaderPermutation.h"

#include "paint/Brush.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qorv {
namespace {

std::string paintDefinesText(const std::vector<ShaderResourceDesc::Define>& defines)
{
    std::string text;
    for (const ShaderResourceDesc::Define& d : defines)
        text += d.name + (d.value.empty() ? "" : "=" + d.value) + " ";
    return text;
}

PaintShaderPermutation paintPermutation(uint32_t flags, uint8_t mode, uint8_t normal, uint8_t count, bool preview)
{
    PaintShaderPermutation p;
    p.flags = flags;
    p.projection.projectionMode = mode;
    p.projection.normalMode = normal;
    p.splotCount = count;
    p.previewGeometry = preview;
    return p;
}

TEST(PaintShaderPermutationTest, KeysHashLikeFnv1FromTheNormalMode)
{
    // Reference values from a Python FNV-1 over the same bytes.
    const struct {
        uint8_t normal;
        uint32_t flags;
        uint8_t count;
        uint64_t hash;
    } cases[] = {
        {0, 0, 1, 0x1ull},
        {1, 0x240, 13, 0x1cacdb40148e8bf4ull},
        {3, 0x1001e5, 7, 0x0a330fe3eeaaa4f0ull},
        {255, 0xffffffffu, 255, 0x62ad649d30d2bf06ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paintShaderKeyHash(c.normal, c.flags, c.count), c.hash) << c.flags;
}

// A situation painting one channel that is not the direction.
PaintShaderSituation paintSituation()
{
    PaintShaderSituation s;
    s.activeChannels = ChannelBitmask(0b10u);
    return s;
}

TEST(PaintShaderPermutationTest, TheSituationAdjustsTheKeyAndItsDefines)
{
    const PaintShaderSituation plain = paintSituation();
    PaintShaderSituation fit = paintSituation();
    fit.fitToBrush = true;
    PaintShaderSituation direction;
    direction.activeChannels = ChannelBitmask(1u << 16);
    const struct {
        PaintShaderPermutation p;
        PaintShaderSituation s;
        const char* defines;
    } cases[] = {
        // A textured preview generates its square and is never thin.
        {paintPermutation(PaintUseTexture, 1, 1, 3, true), plain,
         "SPARSE_BUFFER_SIZE=32 USE_TEXTURE GENERATE_GEOMETRY TEST_NORMAL=VERTEX SPLOT_COUNT=3 "},
        // Stickers, the compensation map and UV output lay one dab a draw.
        {paintPermutation(PaintUseFalloff, 3, 0, 9, false), plain,
         "SPARSE_BUFFER_SIZE=32 USE_FALLOFF TEST_NORMAL=FACE SPLOT_COUNT=1 "},
        {paintPermutation(PaintUseCompensationMap, 1, 2, 9, false), plain,
         "SPARSE_BUFFER_SIZE=32 USE_COMPENSATION_MAP TEST_NORMAL=TANGENT_SPACE SPLOT_COUNT=1 "},
        {paintPermutation(PaintUseFalloff, 1, 3, 9, false), fit,
         "SPARSE_BUFFER_SIZE=32 USE_FALLOFF OUTPUT_UVS TEST_NORMAL=WORLD_SPACE SPLOT_COUNT=9 "},
        // The overlay drops the stencils; a normal mode past 3 tests no normal.
        {paintPermutation(PaintUseOverlay | PaintUseStencil | PaintPerSplotStencil, 1, 4, 13, false), plain,
         "SPARSE_BUFFER_SIZE=32 USE_OVERLAY SPLOT_COUNT=13 "},
        {paintPermutation(PaintUseStencil | PaintPerSplotStencil | PaintPixelMode | PaintUseW, 4, 1, 5, false), direction,
         "SPARSE_BUFFER_SIZE=32 USE_W USE_STENCIL PER_SPLOT_STENCIL OUTPUT_DIRECTION PIXEL_MODE TEST_NORMAL=VERTEX "
         "SPLOT_COUNT=5 "},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PaintShaderKey key = adjustPaintShaderKey(cases[i].p, cases[i].s);
        EXPECT_EQ(paintDefinesText(paintShaderDefines(key.flags, key.normalMode, key.splotCount)), cases[i].defines)
            << i;
        EXPECT_EQ(key.hash, paintShaderKeyHash(key.normalMode, key.flags, key.splotCount)) << i;
    }
    // The output of UV copies stays off for the preview's own square.
    EXPECT_EQ(adjustPaintShaderKey(paintPermutation(0, 1, 1, 5, true), fit).flags & PaintOutputUVs, 0u);
    // A project without meshes generates its geometry.
    PaintShaderSituation bare = paintSituation();
    bare.projectWithoutMeshes = true;
    EXPECT_EQ(adjustPaintShaderKey(paintPermutation(0, 1, 1, 5, false), bare).flags,
              uint32_t(PaintThinStroke | PaintGenerateGeometry));
    EXPECT_EQ(paintShaderVertexSource(PaintSticker), std::string("data/shader/paint/stickerpaint.vert"));
    EXPECT_EQ(paintShaderVertexSource(0), std::string("data/shader/paint/layerpaint3d.vert"));
}

// A cache whose builder records what it was asked for and builds nothing.
struct PaintShaderCacheRig {
    std::vector<std::string> built;
    PaintShaderCache cache{[this](const char* vertex, const char* fragment, const ShaderResourceDesc& desc) {
        built.push_back(std::string(vertex) + " " + fragment + " " + paintDefinesText(desc.defines));
        return SmartReference<ShaderResource>();
    }};
};

TEST(PaintShaderPermutationTest, TheCacheBuildsEachKeyOnce)
{
    PaintShaderCacheRig rig;
    const PaintShaderSituation plain = paintSituation();
    // Counts that the sticker mode folds to one are one program.
    rig.cache.getPaintShader(paintPermutation(0, 3, 1, 4, false), plain);
    rig.cache.getPaintShader(paintPermutation(0, 3, 1, 9, false), plain);
    EXPECT_EQ(rig.cache.getLoadedShaderPermutations(), 1u);
    ASSERT_EQ(rig.built.size(), 1u);
    EXPECT_EQ(rig.built[0].rfind("data/shader/paint/stickerpaint.vert data/shader/paint/layerpaint3D.frag", 0), 0u);

    // The transfer tools' bits make keys of their own, though they define nothing.
    PaintShaderSituation transfer = paintSituation();
    transfer.transferTool = true;
    const size_t before = rig.cache.getLoadedShaderPermutations();
    for (const bool up : {false, true})
        for (const bool borders : {false, true}) {
            transfer.transferUpRotation = up;
            transfer.transferHandlesBorders = borders;
            rig.cache.getPaintShader(paintPermutation(0, 1, 1, 1, false), transfer);
        }
    EXPECT_EQ(rig.cache.getLoadedShaderPermutations(), before + 4);

    // A tool that changes the flags gets its program under the key from before it did.
    PaintShaderCacheRig hooked;
    hooked.cache.setTransferHook([](uint32_t& flags, std::string&, std::string& fragment, ShaderResourceDesc&) {
        flags |= PaintUseTexture;
        fragment = "data/shader/paint/clone.frag";
    });
    transfer.transferUpRotation = transfer.transferHandlesBorders = false;
    hooked.cache.getPaintShader(paintPermutation(0, 1, 1, 1, false), transfer);
    hooked.cache.getPaintShader(paintPermutation(0, 1, 1, 1, false), transfer);
    ASSERT_EQ(hooked.built.size(), 1u);
    EXPECT_NE(hooked.built[0].find("clone.frag SPARSE_BUFFER_SIZE=32 USE_TEXTURE"), std::string::npos);
}

TEST(PaintShaderPermutationTest, TheWarmUpAsksForOddCountsOfBrushAndPreview)
{
    Brush brush;
    brush.projection.normalMode = 2;
    const std::vector<PaintShaderPermutation> requests = paintShaderWarmUp(brush);
    ASSERT_EQ(requests.size(), 28u);
    std::set<uint8_t> counts;
    for (const PaintShaderPermutation& p : requests) {
        counts.insert(p.splotCount);
        EXPECT_EQ(p.flags & PaintUseFalloff, p.previewGeometry ? 0u : uint32_t(PaintUseFalloff));
        EXPECT_EQ(p.projection.normalMode, p.previewGeometry ? 1 : 2);
    }
    EXPECT_EQ(counts, (std::set<uint8_t>{1, 3, 5, 7, 9, 11, 13}));
    // The preview's thin and plain requests coincide once its square makes them thin.
    PaintShaderCacheRig rig;
    rig.cache.preloadShaderPermutations(brush, paintSituation());
    EXPECT_EQ(rig.cache.getLoadedShaderPermutations(), 21u);
}

}  // namespace
}  // namespace qorv
