// On the device (lavapipe): the transfer stroke's stack merge lays the painted layer's
// channel over what lies under it as the layer blends (Standard, Multiply, Screen,
// Replace and Fade Replace against the blend formulas), at the layer's opacity and
// weighted by its mask, texel for texel; a mode past the last is refused.
#include "paint/transfer/TransferMergePass.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/transfer/TransferTestTextures.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Tiles are 64 x 64, so the ramps below divide by 63 to reach exactly 1.0 at the last column or
// row.
constexpr uint32_t kSide = 64;

using TransferMergePassGpu = rux::test::GpuTest;

SmartReference<TextureResource> makeTexture(const std::function<void(int, int, float*)>& value,
                                            std::vector<float>& stored, bool renderTarget = false)
{
    // `stored` receives the texels as four floats each, row by row; the tests read channel i of
    // texel t at t * 4 + i.
    return transfer_test::makeTexture(kSide, value, stored, renderTarget);
}

// The blend of a layer texel c over b at weight w, as layers blend.
void expectedBlend(int mode, const float* b, const float* c, float w, float* out)
{
    // Mode 4 takes the layer's texel whole, alpha included. The weight is ignored, so neither
    // opacity nor mask changes the result.
    if (mode == 4) {
        std::copy(c, c + 4, out);
        return;
    }
    // Mode 13 moves all four channels by the weight alone. With b 0.2, c 0.8 and w 0.6 a channel
    // becomes 0.56, even where the layer's alpha is 0.
    if (mode == 13) {
        for (int i = 0; i < 4; ++i)
            out[i] = b[i] + w * (c[i] - b[i]);
        return;
    }
    // The remaining modes also weigh by the layer's alpha: w 0.6 over an alpha of 0.5 gives k 0.3.
    const float k = w * c[3];
    for (int i = 0; i < 3; ++i) {
        // Mode 0 keeps the layer's colour as it is. For b 0.5 and c 0.4, mode 5 gives 0.2 and mode
        // 7 gives 0.7; at k 0.3 the results are 0.41 and 0.56.
        float f = c[i];
        if (mode == 5)
            f = b[i] * c[i];
        else if (mode == 7)
            f = b[i] + c[i] - b[i] * c[i];
        out[i] = b[i] + k * (f - b[i]);
    }
    // Alpha grows towards 1 and never shrinks: 0.5 at k 0.3 becomes 0.65, and an opaque texel
    // stays opaque.
    out[3] = b[3] + k * (1.0f - b[3]);
}

TEST_F(TransferMergePassGpu, TheLayerIsBlendedOverWhatLiesUnderItByItsModeOpacityAndMask)
{
    const float side = float(kSide - 1);
    std::vector<float> under, layer, mask, unused;
    const SmartReference<TextureResource> underTexture = makeTexture(
        [side](int x, int y, float* v) {
            // The lower half is half transparent, so the alpha formula is tested where it changes
            // something; over an opaque texel it would give 1 for any weight.
            v[0] = float(x) / side, v[1] = float(y) / side, v[2] = 0.5f, v[3] = y < int(kSide) / 2 ? 1.0f : 0.5f;
        },
        under);
    const SmartReference<TextureResource> layerTexture = makeTexture(
        [side](int x, int y, float* v) {
            // The layer's alpha runs with x while the mask runs with y, so the tile pairs every
            // step of one with every step of the other, both ends included.
            v[0] = 1.0f - float(x) / side, v[1] = 0.25f, v[2] = float(y) / side, v[3] = float(x) / side;
        },
        layer);
    const SmartReference<TextureResource> maskTexture =
        makeTexture([side](int, int y, float* v) { v[0] = v[1] = v[2] = v[3] = float(y) / side; }, mask);
    const SmartReference<TextureResource> stack = makeTexture([](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0; },
                                                              unused, true);
    ASSERT_TRUE(underTexture && layerTexture && maskTexture && stack);

    TransferMergePass pass;
    const float opacity = 0.6f;
    // The stack is not cleared between merges. Each one has to overwrite every texel, or what the
    // last mode left would show up as an error.
    for (const int mode : {0, 5, 7, 4, 13})
        for (const bool masked : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << (masked ? ", masked" : ""));
            ASSERT_TRUE(pass.merge(stack->getTexture(), underTexture->getTexture(), layerTexture->getTexture(),
                                   masked ? &maskTexture->getTexture() : nullptr, uint32_t(mode), opacity));
            rux::Render::finish();
            SmartReference<Image> back = LayerPaintSupport::downloadTexture(stack->getTexture(), false);
            ASSERT_TRUE(back);
            // 64 x 64 texels of four 16-bit channels take 32768 bytes; the loop below reads that
            // many, so a shorter image must end the test here.
            ASSERT_GE(back->getDataSize(), size_t(kSide) * kSide * 8);
            const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
            float worst = 0.0f;
            for (size_t t = 0; t < size_t(kSide) * kSide; ++t) {
                // The mask scales the opacity: in row 21 it is 21 / 63, a third, so the weight is
                // 0.2 instead of 0.6.
                const float w = opacity * (masked ? mask[t * 4] : 1.0f);
                float want[4];
                expectedBlend(mode, &under[t * 4], &layer[t * 4], w, want);
                for (int i = 0; i < 4; ++i)
                    worst = std::max(worst, std::fabs(float(got[t * 4 + size_t(i)]) / 65535.0f - want[i]));
            }
            // The largest error over all texels and channels must stay under three steps of a
            // 16-bit channel, which leaves room for rounding in the stored inputs and in the
            // result.
            EXPECT_LT(worst * 65535.0f, 3.0f);
        }
    // 17 is the first mode past the last one. The call after it uses a valid mode, so only the NaN
    // opacity can be what refuses it.
    EXPECT_FALSE(pass.merge(stack->getTexture(), underTexture->getTexture(), layerTexture->getTexture(), nullptr, 17,
                            opacity));
    EXPECT_FALSE(pass.merge(stack->getTexture(), underTexture->getTexture(), layerTexture->getTexture(), nullptr, 0,
                            std::nanf("")));
}

// A mask kept as chunks (the chunks it covers, a table of which chunk lies where) weighs
// the layer as the whole mask does, texel for texel; the chunks it keeps none of weigh
// nothing. The empty chunks lie off every symmetry of the tile, so a table read in
// another order would weigh other places.
TEST_F(TransferMergePassGpu, AMaskKeptAsChunksWeighsTheLayerAsTheWholeMask)
{
    constexpr int kChunks = 16;
    // 64 texels over 16 chunks make chunks of 4 x 4 texels.
    constexpr int kChunk = int(kSide) / kChunks;
    // Chunk (4, 0) is empty, while its transposed place (0, 4) and its mirrored places (11, 0) and
    // (4, 15) are not, so a swapped or flipped table lookup changes the result.
    const auto empty = [](int column, int row) { return (column < 6 && row < 3) || (column + 2 * row) % 7 == 0; };
    const float side = float(kSide - 1);
    std::vector<float> under, layer, mask, unused;
    const SmartReference<TextureResource> underTexture = makeTexture(
        [side](int x, int y, float* v) { v[0] = float(x) / side, v[1] = float(y) / side, v[2] = 0.3f, v[3] = 1.0f; },
        under);
    const SmartReference<TextureResource> layerTexture = makeTexture(
        [side](int x, int, float* v) { v[0] = 1.0f, v[1] = float(x) / side, v[2] = 0.0f, v[3] = 0.9f; }, layer);
    const SmartReference<TextureResource> maskTexture = makeTexture(
        [&](int x, int y, float* v) {
            // Kept chunks weigh between 0.2 and 1.0 and never 0, so a kept chunk lost on the way
            // cannot pass for an empty one. At x 24, y 0 the term is 168 % 64 = 40, which gives
            // about 0.71.
            const float m = empty(x / kChunk, y / kChunk) ? 0.0f : 0.2f + 0.8f * float((x * 7 + y * 3) % 64) / 63.0f;
            v[0] = v[1] = v[2] = v[3] = m;
        },
        mask);
    const SmartReference<TextureResource> whole =
        makeTexture([](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0; }, unused, true);
    const SmartReference<TextureResource> chunked =
        makeTexture([](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0; }, unused, true);
    ASSERT_TRUE(underTexture && layerTexture && maskTexture && whole && chunked);
    uint8_t kept[kChunks * kChunks];
    // The table is row-major, one byte per chunk: 1 for a chunk to keep, 0 for one whose mask
    // texels are all zero.
    for (int row = 0; row < kChunks; ++row)
        for (int column = 0; column < kChunks; ++column)
            kept[row * kChunks + column] = empty(column, row) ? 0 : 1;
    SparseTextureArray sparse;
    // The chunks are made from the very texture the whole-mask merge reads, and in its format,
    // which is what allows the exact comparison below.
    sparse.fromMask(&maskTexture->getTexture(), kept, kChunks, kChunks, SparseTextureArray::kKeepFormat);
    ASSERT_TRUE(sparse.getArrayTexture() && sparse.getAtlas());

    TransferMergePass pass;
    for (const int mode : {0, 5}) {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        // Both merges differ only in the form of the mask and draw into stacks of their own, so
        // any difference between the two comes from the chunk lookup.
        ASSERT_TRUE(pass.merge(whole->getTexture(), underTexture->getTexture(), layerTexture->getTexture(),
                               &maskTexture->getTexture(), uint32_t(mode), 0.7f));
        ASSERT_TRUE(pass.merge(chunked->getTexture(), underTexture->getTexture(), layerTexture->getTexture(), sparse,
                               uint32_t(mode), 0.7f));
        rux::Render::finish();
        SmartReference<Image> a = LayerPaintSupport::downloadTexture(whole->getTexture(), false);
        SmartReference<Image> b = LayerPaintSupport::downloadTexture(chunked->getTexture(), false);
        ASSERT_TRUE(a && b && a->getDataSize() == b->getDataSize());
        const auto* x = reinterpret_cast<const uint16_t*>(a->getData());
        const auto* y = reinterpret_cast<const uint16_t*>(b->getData());
        int worst = 0;
        size_t changed = 0;
        for (size_t i = 0; i < size_t(kSide) * kSide * 4; ++i) {
            worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
            // Counts the channel values that differ from what lies under the layer. Without this,
            // two merges that both drew nothing of the layer would agree and pass.
            changed += x[i] != uint16_t(std::lround(under[i] * 65535.0f));
        }
        // No tolerance here: the two programs must give the same 16-bit values, unlike the check
        // against the formulas above.
        EXPECT_EQ(worst, 0);
        // The count has to pass 4096 of the 16384 channel values, a quarter of them.
        EXPECT_GT(changed, size_t(kSide) * kSide) << "the layer laid over much of the tile";
    }
    // The array's drawing programs go before the device does.
    sparse = SparseTextureArray();
    SparseTextureArray::releaseShared();
    releaseSparseImageGpuPrograms();
}

// A grey channel's stack holds (value, alpha): the layer's texels weigh what lies under
// them by their alpha, as the compositor blends them (Standard at the layer's opacity),
// and a smudge mixes by alpha as in colour channels.
TEST_F(TransferMergePassGpu, AGreyLayerIsWeighedByItsAlpha)
{
    // RG16 squares: value and alpha of texel (x, y) from the function.
    const auto grey = [](const std::function<void(int, int, float*)>& value, bool renderTarget) {
        // This cannot use makeTexture, whose texels have four channels; the two-channel format is
        // what makes the pass choose its value and alpha variant.
        SmartReference<Image> image(Image::create(ImageDesc(kSide, kSide, rux::PIXEL_FORMAT_RG16), "grey"));
        auto* texels = reinterpret_cast<uint16_t*>(image->getData());
        for (int y = 0; y < int(kSide); ++y)
            for (int x = 0; x < int(kSide); ++x) {
                float v[2];
                value(x, y, v);
                // Two values per texel, rounded to the nearest 16-bit step, so 0.2 is stored as
                // 13107.
                for (int i = 0; i < 2; ++i)
                    texels[(size_t(y) * kSide + size_t(x)) * 2 + size_t(i)] = uint16_t(std::lround(v[i] * 65535.0f));
            }
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kSide);
        desc.format = rux::PIXEL_FORMAT_RG16;
        desc.mipLevels = 1;
        desc.renderTarget = renderTarget;
        return TextureResource::create(desc, image, 0, 1001);
    };
    const float side = float(kSide - 1);
    const SmartReference<TextureResource> under = grey([](int, int, float* v) { v[0] = 0.2f, v[1] = 1.0f; }, false);
    const SmartReference<TextureResource> layer =
        grey([side](int x, int, float* v) { v[0] = 0.8f, v[1] = float(x) / side; }, false);
    const SmartReference<TextureResource> stack = grey([](int, int, float* v) { v[0] = v[1] = 0.0f; }, true);
    ASSERT_TRUE(under && layer && stack);
    TransferMergePass pass;
    const float opacity = 0.6f;
    ASSERT_TRUE(pass.merge(stack->getTexture(), under->getTexture(), layer->getTexture(), nullptr, 0, opacity));
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(stack->getTexture(), false);
    ASSERT_TRUE(back);
    const auto* got = reinterpret_cast<const uint16_t*>(back->getData());
    // These are texels of row 0. They take the layer's alpha at 0, at about a half and at 1.
    for (const int x : {0, int(kSide) / 2, int(kSide) - 1}) {
        SCOPED_TRACE(x);
        // The alpha is rounded as the texture stores it, so that this rounding does not use up the
        // tolerance.
        const float coverage = std::round(float(x) / side * 65535.0f) / 65535.0f;
        // The last 0.6 is the distance from 0.2 to 0.8, not the opacity. The value stays 0.2 at x
        // 0, is about 0.383 at x 32 and reaches 0.56 at x 63.
        EXPECT_NEAR(got[size_t(x) * 2] / 65535.0f, 0.2f + opacity * coverage * 0.6f, 3.0f / 65535.0f) << "value";
        // What lies under the layer is opaque, so the alpha stays 1 whatever the layer's own alpha
        // is.
        EXPECT_NEAR(got[size_t(x) * 2 + 1] / 65535.0f, 1.0f, 3.0f / 65535.0f) << "alpha";
    }

    // A smudge over the layer's texels mixes its paint in by the stroke's coverage as
    // premultiplied colours: over a bare texel the paint keeps its value.
    const SmartReference<TextureResource> bare = grey([](int, int, float* v) { v[0] = v[1] = 0.0f; }, false);
    const SmartReference<TextureResource> paint = grey([](int, int, float* v) { v[0] = 0.8f, v[1] = 1.0f; }, false);
    const SmartReference<TextureResource> alpha = grey([](int, int, float* v) { v[0] = v[1] = 1.0f; }, false);
    const SmartReference<TextureResource> shown = grey([](int, int, float* v) { v[0] = v[1] = 0.0f; }, true);
    ASSERT_TRUE(bare && paint && alpha && shown);
    // currentLayer is left at its default of true, so the paint replaces the bare texel by the
    // weight, transparency included.
    ASSERT_TRUE(pass.smudgeMerge(shown->getTexture(), bare->getTexture(), paint->getTexture(), alpha->getTexture(),
                                 0.5f, nullptr, false, rux::Rect()));
    rux::Render::finish();
    back = LayerPaintSupport::downloadTexture(shown->getTexture(), false);
    ASSERT_TRUE(back);
    got = reinterpret_cast<const uint16_t*>(back->getData());
    // At weight 0.5 the premultiplied value is 0.5 * 0.8 = 0.4 and the alpha 0.5; dividing one by
    // the other gives back 0.8. Mixing the plain values would give 0.4 and darken the paint.
    EXPECT_NEAR(got[0] / 65535.0f, 0.8f, 3.0f / 65535.0f) << "smudged value";
    EXPECT_NEAR(got[1] / 65535.0f, 0.5f, 3.0f / 65535.0f) << "smudged alpha";
}

// The programs a merge variant is made of: each variant bit is the bit the merge pile gave
// its define, in the pile's order; a blend mode is a define of its own with its number.
TEST(TransferMergePrograms, EachVariantBitGivesItsDefine)
{
    using Tool = TransferPaintTool;
    using Defines = std::vector<std::string>;
    // The expected lists follow the pile's order, not the order in which the bits are joined: the
    // third case names the mask bit last, yet LAYER_MASK comes before LAYER_BLEND=16.
    const struct {
        uint32_t variant;
        Defines defines;
    } cases[] = {
        {Tool::mInitMergeBit, {"INIT_MERGE"}},
        {Tool::mInitMergeBit | Tool::mLayerBlendBits[0], {"INIT_MERGE", "LAYER_BLEND=0"}},
        {Tool::mInitMergeBit | Tool::mLayerBlendBits[16] | Tool::mLayerMaskBit,
         {"INIT_MERGE", "LAYER_MASK", "LAYER_BLEND=16"}},
        {Tool::mInitMergeBit | Tool::mLayerBlendBits[5] | Tool::mLayerMaskBit | Tool::mSparseLayerMaskBit |
             Tool::kLayerValueAlphaBit,
         {"INIT_MERGE", "LAYER_MASK", "SPARSE_LAYER_MASK", "LAYER_BLEND=5", "LAYER_VALUE_ALPHA"}},
        {Tool::kSmudgeMergeBit | Tool::kSmudgeCurrentLayerBit, {"SMUDGE_MERGE", "CURRENT_LAYER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        EXPECT_EQ(TransferMergePass::mergeDefines(c.variant), c.defines);
    }
    // The smudge programs carry the define of mode 0 but not INIT_MERGE, and the layer source adds
    // or drops just CURRENT_LAYER.
    EXPECT_EQ(TransferMergePass::smudgeMergeDefines(true), (Defines{"LAYER_BLEND=0", "SMUDGE_MERGE", "CURRENT_LAYER"}));
    EXPECT_EQ(TransferMergePass::smudgeMergeDefines(false), (Defines{"LAYER_BLEND=0", "SMUDGE_MERGE"}));
    // A tool's piles are made so: the bits are the ones addDefine handed out.
    ShaderPile merge;
    Tool::initMergeShaders(merge);
    // Modes 0 to 16 take 17 defines and the six switches gathered in `others` below take the rest.
    // A define added to the pile changes this count and the next free bit.
    EXPECT_EQ(merge.getDefines().size(), 23u);
    EXPECT_EQ(merge.addDefine("NEXT"), 1u << 23) << "the 23 defines hold bits 0 to 22";
    ShaderPile copy;
    Tool::initCopyShaders(copy);
    // The size is asserted because the two entries are indexed right after.
    ASSERT_EQ(copy.getDefines().size(), 2u);
    EXPECT_EQ(copy.getDefines()[0].name, "TRANSFERPAINTTOOL_COMPOSITE");
    EXPECT_EQ(copy.getDefines()[1].name, "DEST_BORDERS");
    EXPECT_EQ(Tool::kCopyStickerBit, 1u << 0);
    EXPECT_EQ(Tool::mCopyDestBordersBit, 1u << 1);
    // Every merge define that is not a blend mode. Were a mode to share one of these bits,
    // choosing that mode would also switch on a mask or a smudge.
    const uint32_t others = Tool::mInitMergeBit | Tool::mLayerMaskBit | Tool::mSparseLayerMaskBit |
                            Tool::kLayerValueAlphaBit | Tool::kSmudgeMergeBit | Tool::kSmudgeCurrentLayerBit;
    for (uint32_t mode = 0; mode < Tool::mLayerBlendBits.size(); ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Tool::mLayerBlendBits[mode] & others, 0u) << "a mode's bits touch no other define's";
        // A mode's bits alone must yield its own define first, which ties the table's index to the
        // number the shader is given.
        EXPECT_EQ(TransferMergePass::mergeDefines(Tool::mLayerBlendBits[mode]).front(),
                  "LAYER_BLEND=" + std::to_string(mode));
    }
}

// A pass of a tool draws with that tool's merge and copy programs, one per variant; a
// pass of none keeps its own, and both draw the same texels. Letting the tool's device
// objects go takes its programs, which the next merge makes anew. The smudge tool's
// pass keeps its smudge merges in its pile.
TEST_F(TransferMergePassGpu, AToolsPassDrawsWithTheToolsProgramsAndALoosePassWithItsOwn)
{
    const float side = float(kSide - 1);
    std::vector<float> under, layer, mask, unused;
    const SmartReference<TextureResource> underTexture =
        makeTexture([side](int x, int, float* v) { v[0] = v[1] = v[2] = float(x) / side, v[3] = 1.0f; }, under);
    const SmartReference<TextureResource> layerTexture =
        makeTexture([side](int, int y, float* v) { v[0] = 0.9f, v[1] = v[2] = 0.1f, v[3] = float(y) / side; }, layer);
    const SmartReference<TextureResource> maskTexture =
        makeTexture([side](int x, int y, float* v) { v[0] = v[1] = v[2] = v[3] = float(x + y) / (2 * side); }, mask);
    const SmartReference<TextureResource> stack =
        makeTexture([](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 0; }, unused, true);
    ASSERT_TRUE(underTexture && layerTexture && maskTexture && stack);
    // Returns an empty list when the readback fails or is too short. The loose pass's lists are
    // asserted to be non-empty, so a failed read cannot compare equal to them.
    const auto read = [&stack]() {
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(stack->getTexture(), false);
        if (!back || back->getDataSize() < size_t(kSide) * kSide * 8)
            return std::vector<uint16_t>();
        const auto* texels = reinterpret_cast<const uint16_t*>(back->getData());
        return std::vector<uint16_t>(texels, texels + size_t(kSide) * kSide * 4);
    };
    // A refused merge gives an empty list as well, so one comparison checks both that the pass
    // drew and what it drew.
    const auto mergeWith = [&](TransferMergePass& pass) {
        return pass.merge(stack->getTexture(), underTexture->getTexture(), layerTexture->getTexture(),
                          &maskTexture->getTexture(), 5, 0.7f)
                   ? read()
                   : std::vector<uint16_t>();
    };
    const auto copyWith = [&](TransferMergePass& pass) {
        return pass.copy(stack->getTexture(), layerTexture->getTexture()) ? read() : std::vector<uint16_t>();
    };

    CloneStampTool& clone = CloneStampTool::instance();
    // The tool is a single shared instance and may hold programs from earlier use; the counts
    // below mean something only when they start from zero.
    clone.release();
    ASSERT_TRUE(clone.mMergeShaders.getPermutationCount() == 0 && clone.mCopyShaders.getPermutationCount() == 0);
    // With no tool type given, the pass draws from its own piles even though the clone tool
    // exists.
    TransferMergePass loose;
    const std::vector<uint16_t> looseMerged = mergeWith(loose);
    const std::vector<uint16_t> looseCopied = copyWith(loose);
    ASSERT_FALSE(looseMerged.empty() || looseCopied.empty());
    EXPECT_TRUE(clone.mMergeShaders.getPermutationCount() == 0 && clone.mCopyShaders.getPermutationCount() == 0)
        << "a loose pass keeps its own";

    // The same inputs through the tool's piles must give exactly the texels of the loose pass,
    // since both piles are set up by the same init calls.
    TransferMergePass toolPass(TransferPaintTool::kCloneStampType);
    EXPECT_EQ(mergeWith(toolPass), looseMerged);
    EXPECT_EQ(copyWith(toolPass), looseCopied);
    // These are the bits mergeWith puts together for a masked merge in mode 5. The stack has four
    // channels, so the value and alpha bit is not among them.
    const uint32_t variant =
        TransferPaintTool::mInitMergeBit | TransferPaintTool::mLayerMaskBit | TransferPaintTool::mLayerBlendBits[5];
    ASSERT_EQ(clone.mMergeShaders.getPermutationCount(), 1u);
    ASSERT_EQ(clone.mCopyShaders.getPermutationCount(), 1u);
    // Asking for the variants drawn makes nothing new: they are the ones made.
    EXPECT_NE(clone.mMergeShaders.getShader(variant), nullptr);
    EXPECT_NE(clone.mCopyShaders.getShader(TransferPaintTool::kFullTargetCopyBits), nullptr);
    // Had the variant above been worked out differently from the one drawn, asking for it would
    // have added a second program and raised this count.
    EXPECT_EQ(clone.mMergeShaders.getPermutationCount(), 1u);
    EXPECT_EQ(clone.mCopyShaders.getPermutationCount(), 1u);
    EXPECT_EQ(mergeWith(toolPass), looseMerged);
    EXPECT_EQ(clone.mMergeShaders.getPermutationCount(), 1u) << "the variant's program is made once";

    clone.release();
    EXPECT_TRUE(clone.mMergeShaders.getPermutationCount() == 0 && clone.mCopyShaders.getPermutationCount() == 0);
    // The same pass goes on working after the release because it kept the tool's type and not a
    // reference to its piles.
    EXPECT_EQ(mergeWith(toolPass), looseMerged);
    EXPECT_EQ(clone.mMergeShaders.getPermutationCount(), 1u);

    SmudgeTool& smudge = SmudgeTool::instance();
    // Two piles whose names differ by one letter: mMergeShaders, which must stay empty here, and
    // mMergeShader, which takes the smudge merges. Both are emptied so that the counts start at
    // zero.
    smudge.mMergeShaders.dropPermutations();
    smudge.mMergeShader.dropPermutations();
    const SmartReference<TextureResource> alpha =
        makeTexture([](int, int, float* v) { v[0] = v[1] = v[2] = v[3] = 1.0f; }, unused);
    ASSERT_TRUE(alpha);
    TransferMergePass smudgePass(TransferPaintTool::kSmudgeType);
    // Passing false for currentLayer selects the variant without CURRENT_LAYER, the same one that
    // is asked for below.
    ASSERT_TRUE(smudgePass.smudgeMerge(stack->getTexture(), underTexture->getTexture(), layerTexture->getTexture(),
                                       alpha->getTexture(), 0.5f, nullptr, false, rux::Rect(), false));
    // The smudge's merge programs are its own pile.
    ASSERT_EQ(smudge.mMergeShader.getPermutationCount(), 1u);
    EXPECT_NE(smudge.mMergeShader.getShader(TransferMergePass::smudgeMergeVariant(false)), nullptr);
    EXPECT_EQ(smudge.mMergeShader.getPermutationCount(), 1u) << "the smudge merge's variant is the one made";
    // The smudge merge must leave the tool's other pile untouched, which shows that the pile was
    // chosen by variant.
    EXPECT_EQ(smudge.mMergeShaders.getPermutationCount(), 0u);
    // The merge after the first release made a program again, so the shared tool is released once
    // more before the test ends.
    clone.release();
}

}  // namespace
}  // namespace qorv
