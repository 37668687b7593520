// The G-buffer's pad pass on a small flags texture: the ring of uncovered texels that
// touch a covered one across a side or a corner is marked, stale ring marks elsewhere go,
// covered texels and fringe marks stay, and the counter it counts in ends zeroed.
#include "texproject/GBufferPad.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/PaddingLimiter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

using GBufferPadGpu = rux::test::GpuTest;

constexpr uint32_t kPadW = 12, kPadH = 10;

bool makePadFlags(rux::Texture& flags, const std::vector<uint8_t>& texels)
{
    rux::TextureDesc desc;
    desc.width = uint16_t(kPadW);
    desc.height = uint16_t(kPadH);
    desc.format = rux::PIXEL_FORMAT_R8;
    desc.renderTarget = desc.loadStore = true;
    rux::TextureData data;
    data.mips[0] = texels.data();
    data.rowPitch[0] = kPadW;
    data.slicePitch[0] = kPadW * kPadH;
    return flags.create(desc, data);
}

std::vector<uint8_t> padTexels(rux::Texture& flags)
{
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(flags, false);
    std::vector<uint8_t> out;
    if (image)
        out.assign(image->getData(), image->getData() + image->getDataSize());
    return out;
}

TEST_F(GBufferPadGpu, TheRingAroundTheIslandsIsMarkedAndTheCounterEndsZeroed)
{
    // An island of 3 x 2 texels, one covered texel in the far corner; a fringe mark beside
    // the island (it also gets the ring mark) and one away from it; stale ring marks on a
    // texel next to nothing and on one with a fringe mark.
    std::vector<uint8_t> before(kPadW * kPadH, 0);
    const auto at = [](uint32_t x, uint32_t y) { return size_t(y) * kPadW + x; };
    for (uint32_t y = 3; y <= 4; ++y)
        for (uint32_t x = 3; x <= 5; ++x)
            before[at(x, y)] = PaddingLimiter::kCoveredFlag;
    before[at(11, 9)] = PaddingLimiter::kCoveredFlag;
    before[at(2, 2)] = PaddingLimiter::kFringeFlag;
    before[at(0, 8)] = PaddingLimiter::kFringeFlag;
    before[at(9, 1)] = PaddingLimiter::kRingFlag;
    before[at(8, 6)] = PaddingLimiter::kRingFlag | PaddingLimiter::kFringeFlag;

    // The reference: an uncovered texel keeps its fringe mark and has the ring mark
    // exactly when one of its eight neighbours is covered.
    std::vector<uint8_t> want = before;
    uint32_t ring = 0;
    for (uint32_t y = 0; y < kPadH; ++y)
        for (uint32_t x = 0; x < kPadW; ++x) {
            if (before[at(x, y)] == PaddingLimiter::kCoveredFlag)
                continue;
            bool touches = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = int(x) + dx, ny = int(y) + dy;
                    if (nx >= 0 && ny >= 0 && nx < int(kPadW) && ny < int(kPadH))
                        touches = touches || before[at(nx, ny)] == PaddingLimiter::kCoveredFlag;
                }
            want[at(x, y)] = uint8_t((before[at(x, y)] & PaddingLimiter::kFringeFlag) |
                                     (touches ? PaddingLimiter::kRingFlag : 0));
            ring += touches ? 1 : 0;
        }
    ASSERT_EQ(ring, 5u * 4u - 6u + 3u);

    rux::Texture flags;
    ASSERT_TRUE(makePadFlags(flags, before));
    rux::Buffer counter;
    ASSERT_TRUE(LayerPaddingLUT::makePadCounter(counter, kPadW, kPadH));
    const uint32_t runs = GBufferPad::runCount;
    ASSERT_TRUE(GBufferPad::run(flags, counter));
    EXPECT_EQ(GBufferPad::runCount, runs + 1);
    const std::vector<uint8_t> got = padTexels(flags);
    ASSERT_EQ(got.size(), want.size());
    uint32_t wrong = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && wrong++ < 4)
            ADD_FAILURE() << "texel (" << i % kPadW << ", " << i / kPadW << "): " << int(got[i]) << ", want "
                          << int(want[i]);
    EXPECT_EQ(wrong, 0u);
    std::vector<uint32_t> counts(kPadW * kPadH, 1u);
    if (const void* mapped = counter.map(rux::BUFFER_MAP_READ)) {
        std::memcpy(counts.data(), mapped, counts.size() * sizeof(uint32_t));
        counter.unmap();
    }
    EXPECT_EQ(counts, std::vector<uint32_t>(kPadW * kPadH, 0u));

    // Run again, the marks stay as they are; a counter with fewer words than the level
    // has texels is refused and the flags are left alone.
    ASSERT_TRUE(GBufferPad::run(flags, counter));
    EXPECT_EQ(padTexels(flags), want);
    rux::Buffer small;
    ASSERT_TRUE(LayerPaddingLUT::makePadCounter(small, kPadW - 1, kPadH));
    rux::Texture fresh;
    ASSERT_TRUE(makePadFlags(fresh, before));
    EXPECT_FALSE(GBufferPad::run(fresh, small));
    EXPECT_EQ(padTexels(fresh), before);
}

}  // namespace
}  // namespace qorv
