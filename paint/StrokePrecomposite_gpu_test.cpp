// On the device: the stroke precomposite folds coverage and pixel selection into the
// two channels the paint compositor lays.
#include "paint/StrokePrecomposite.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "paint/StrokeBufferGpu.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using StrokePrecompositeGpu = rux::test::GpuTest;

// First and second channel of texel (x, y) of an RG16 or RG8 texture, as 0..1.
std::pair<float, float> precompositeTexel(rux::Texture& texture, int x, int y)
{
    rux::Render::finish();
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
    if (!back)
        return {-1.0f, -1.0f};
    const uint8_t* p = back->getData() + uint64_t(y) * back->getRowSize() + uint64_t(x) * back->getPixelSize();
    if (texture.getDesc().format == rux::PIXEL_FORMAT_RG8)
        return {p[0] / 255.0f, p[1] / 255.0f};
    uint16_t v[2];
    std::memcpy(v, p, 4);
    return {v[0] / 65535.0f, v[1] / 65535.0f};
}

TEST_F(StrokePrecompositeGpu, TheSelectionLimitsTheFirstChannelOnly)
{
    // A hard dab over the left half of a 16 x 16 tile; a selection of its top rows.
    StrokeBufferGpu stroke;
    ASSERT_TRUE(stroke.create(16, 16));
    StrokePoint dab;
    dab.uvPosition = vec4(0.25f, 0.5f, 0, 0);
    dab.radius = 0.2f;
    dab.hardness = 1.0f;
    dab.flow = 1.0f;
    ASSERT_TRUE(stroke.stampDabs({dab}));
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_R8;
    std::vector<uint8_t> rows(16 * 16, 0);
    std::fill(rows.begin() + 8 * 16, rows.end(), 255);
    rux::Texture selection;
    ASSERT_TRUE(selection.create(desc, rows.data()));

    struct Case {
        const char* name;
        StrokePrecomposite::Selection limit;
        const rux::Texture* selection;
        float inside;   // first channel at a covered, selected texel
        float outside;  // first channel at a covered texel outside the selection
    };
    using S = StrokePrecomposite::Selection;
    const Case cases[] = {
        {"nothing selected limits nothing", S::kNone, nullptr, 1.0f, 1.0f},
        {"the tile's selection", S::kTexture, &selection, 1.0f, 0.0f},
        {"a selection in another tile", S::kElsewhere, nullptr, 0.0f, 0.0f},
        {"a missing selection texture", S::kTexture, nullptr, 0.0f, 0.0f},
    };
    StrokePrecomposite precomposite;
    for (const Case& c : cases) {
        rux::Texture* mask = precomposite.precompositeStrokeBuffer(stroke.texture(), c.limit, c.selection, true);
        ASSERT_TRUE(mask) << c.name;
        EXPECT_EQ(mask->getDesc().format, rux::PIXEL_FORMAT_RG16) << c.name;
        const auto in = precompositeTexel(*mask, 4, 10), out = precompositeTexel(*mask, 4, 5);
        EXPECT_NEAR(in.first, c.inside, 1e-4f) << c.name;
        EXPECT_NEAR(out.first, c.outside, 1e-4f) << c.name;
        EXPECT_NEAR(in.second, 1.0f, 1e-4f) << c.name << ": the coverage as it is";
        EXPECT_NEAR(out.second, 1.0f, 1e-4f) << c.name;
        EXPECT_EQ(precompositeTexel(*mask, 14, 10).second, 0.0f) << c.name << ": bare texels stay 0";
    }

    // Previews take 8 bits; the target follows the stroke's size.
    rux::Texture* preview = precomposite.precompositeStrokeBuffer(stroke.texture(), S::kNone, nullptr, false);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->getDesc().format, rux::PIXEL_FORMAT_RG8);
    EXPECT_EQ(precompositeTexel(*preview, 4, 10).first, 1.0f);
    StrokeBufferGpu wide;
    ASSERT_TRUE(wide.create(32, 8));
    rux::Texture* resized = precomposite.precompositeStrokeBuffer(wide.texture(), S::kNone, nullptr, true);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->getDesc().width, 32);
    EXPECT_EQ(resized->getDesc().height, 8);
    precomposite.clearPrecompositeBuffer();
    EXPECT_EQ(precompositeTexel(*precomposite.target(), 0, 0).second, 0.0f);
}

// With block marks, only the blocks of the pass's reference value carry the stroke: a
// dab over the whole tile whose left blocks are marked 7 and right ones 3 shows only on
// the left in a pass 7 mask; without marks it shows everywhere.
// A hard dab over most of a side x side stroke buffer, and block marks giving the left
// half of the blocks the reference value 7 and the right half 3.
bool precompositeHalfMarkedStroke(int side, StrokeBufferGpu& stroke, rux::Texture& sparseness)
{
    if (!stroke.create(side, side))
        return false;
    StrokePoint dab;
    dab.uvPosition = vec4(0.5f, 0.5f, 0, 0);
    dab.radius = 0.45f;
    dab.hardness = 1.0f;
    dab.flow = 1.0f;
    if (!stroke.stampDabs({dab}))
        return false;
    constexpr int kBlocks = StrokeBufferGpu::kSparseBlocks;
    std::vector<uint8_t> marks(kBlocks * kBlocks);
    for (int y = 0; y < kBlocks; ++y)
        for (int x = 0; x < kBlocks; ++x)
            marks[size_t(y * kBlocks + x)] = x < kBlocks / 2 ? 7 : 3;
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kBlocks);
    desc.format = rux::PIXEL_FORMAT_R8;
    return sparseness.create(desc, marks.data());
}

TEST_F(StrokePrecompositeGpu, OnlyTheBlocksOfThePassCarryTheStroke)
{
    // The last marked and the first unmarked column (side 100: blocks of 3.125 texels,
    // the left half ending at texel 49).
    const struct {
        int side, marked, unmarked;
    } cases[] = {{64, 24, 40}, {64, 31, 32}, {100, 49, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        StrokeBufferGpu stroke;
        rux::Texture sparseness;
        ASSERT_TRUE(precompositeHalfMarkedStroke(c.side, stroke, sparseness));

        StrokePrecomposite precomposite;
        using S = StrokePrecomposite::Selection;
        rux::Texture* mask = precomposite.precompositeStrokeBuffer(stroke.texture(), S::kNone, nullptr, true, rux::Rect(),
                                                                   &sparseness, 7);
        ASSERT_TRUE(mask);
        for (int y : {c.side * 5 / 16, c.side / 2, c.side * 11 / 16}) {
            EXPECT_NEAR(precompositeTexel(*mask, c.marked, y).second, 1.0f, 1e-3f) << y;
            EXPECT_EQ(precompositeTexel(*mask, c.unmarked, y).second, 0.0f) << y;
            EXPECT_EQ(precompositeTexel(*mask, c.unmarked, y).first, 0.0f) << y;
        }
        // No reference value: every block carries it.
        mask = precomposite.precompositeStrokeBuffer(stroke.texture(), S::kNone, nullptr, true, rux::Rect(), &sparseness,
                                                     0);
        ASSERT_TRUE(mask);
        EXPECT_NEAR(precompositeTexel(*mask, c.unmarked, c.side / 2).second, 1.0f, 1e-3f);
    }
}

// A target lent for the mask (a picture of the stroke) takes the pass's marked blocks and
// keeps what it held in the others, so passes add up there; the own mask is not made.
TEST_F(StrokePrecompositeGpu, ALentTargetKeepsWhatItHeldOutsideThePassesBlocks)
{
    constexpr int kSide = 64;
    StrokeBufferGpu stroke;
    rux::Texture sparseness;
    ASSERT_TRUE(precompositeHalfMarkedStroke(kSide, stroke, sparseness));

    // What an earlier pass left: a quarter in both channels everywhere.
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kSide);
    desc.format = rux::PIXEL_FORMAT_RG16;
    desc.renderTarget = true;
    const std::vector<uint16_t> quarter(size_t(kSide) * kSide * 2, uint16_t(65535 / 4));
    rux::Texture lent;
    ASSERT_TRUE(lent.create(desc, quarter.data()));

    StrokePrecomposite precomposite;
    using S = StrokePrecomposite::Selection;
    rux::Texture* mask = precomposite.precompositeStrokeBuffer(stroke.texture(), S::kNone, nullptr, true, rux::Rect(),
                                                               &sparseness, 7, &lent);
    ASSERT_EQ(mask, &lent);
    EXPECT_EQ(precomposite.target(), nullptr);
    for (int y : {20, 32, 44}) {
        EXPECT_NEAR(precompositeTexel(lent, 24, y).second, 1.0f, 1e-3f) << y << ": the pass's block";
        EXPECT_NEAR(precompositeTexel(lent, 40, y).second, 0.25f, 1e-3f) << y << ": kept";
        EXPECT_NEAR(precompositeTexel(lent, 40, y).first, 0.25f, 1e-3f) << y << ": kept";
    }
    // A lent target of another size cannot take the stroke.
    desc.width = uint16_t(kSide / 2);
    rux::Texture small;
    ASSERT_TRUE(small.create(desc, nullptr));
    EXPECT_EQ(precomposite.precompositeStrokeBuffer(stroke.texture(), S::kNone, nullptr, true, rux::Rect(),
                                                    &sparseness, 7, &small),
              nullptr);
}

}  // namespace
}  // namespace qorv
