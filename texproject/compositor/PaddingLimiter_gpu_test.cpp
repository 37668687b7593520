// On the device: padding through the limiter mask of a tile G-buffer whose two UV
// islands lie six texels apart. Against a brute-force reference of the islands'
// covered texels: every texel within the padding reach of an island takes the colour of
// its nearest island texel (never the other island's, whose half of the gap it is
// not), texels beyond take the average; the fringe marks in the flags are exactly the
// texels filled; the seam-data pass gives the same texels; a refresh of a deflated
// G-buffer keeps the new reach; converting to fewer bits dithers as a copy does.
#include "texproject/PaddingLimiter.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/TileGBuffer.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "texproject/Averager.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/SeamPadding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

class PaddingLimiterGpu : public rux::test::GpuTest {};

constexpr uint32_t kLimiterSide = 64;

// Island A covers texel columns 0.1..0.45 (6 to 28), island B 0.55..0.9 (35 to 57), both
// rows 0.2..0.8: the gap between them is columns 29 to 34, the first three nearer A. The
// faces lie apart in space, so no UV seam joins them.
const std::vector<GBufferTestFace> kTwoIslands = {
    {{0.1f, 0.2f}, {0.45f, 0.8f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    {{0.55f, 0.2f}, {0.9f, 0.8f}, {5.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
};

template <class T>
std::vector<T> limiterTestTexels(rux::Texture* texture)
{
    std::vector<T> out;
    SmartReference<Image> image = texture ? LayerPaintSupport::downloadTexture(*texture, false) : nullptr;
    if (!image)
        return out;
    out.resize(image->getDataSize() / sizeof(T));
    std::memcpy(out.data(), image->getData(), out.size() * sizeof(T));
    return out;
}

bool limiterTestTexture(rux::Texture& texture, uint8_t format, const void* data, bool sRGB = false)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kLimiterSide);
    desc.format = format;
    desc.sRGB = sRGB;
    desc.renderTarget = true;
    return texture.create(desc, data);
}

TEST_F(PaddingLimiterGpu, TwoIslandsPadTheirOwnHalfOfTheGapUpToTheReach)
{
    GBufferTestScene fixture(kTwoIslands, kLimiterSide, kLimiterSide);
    SmartReference<GBuffer> gbuffer =
        TileGBuffer::generate(fixture.project.linkedMeshes, kLimiterSide, kLimiterSide, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    LayerPaddingLUT* lut = gbuffer->getPaddingLUT(0);
    ASSERT_TRUE(lut && gbuffer->getLimiterMask(0));
    ASSERT_EQ(lut->paddingLimit, 4u);

    // The reference: each texel's nearest covered texel, its distance, and how many
    // smear rounds (eight neighbours a round) reach it.
    std::vector<uint8_t> flags = limiterTestTexels<uint8_t>(gbuffer->getTexture(0));
    ASSERT_EQ(flags.size(), size_t(kLimiterSide) * kLimiterSide);
    std::vector<uint32_t> covered;
    for (uint32_t i = 0; i < flags.size(); ++i)
        if (flags[i] == PaddingLimiter::kCoveredFlag)
            covered.push_back(i);
    ASSERT_FALSE(covered.empty());
    std::vector<uint32_t> nearest(flags.size());
    std::vector<float> distance(flags.size());
    std::vector<uint32_t> rounds(flags.size());
    for (uint32_t i = 0; i < flags.size(); ++i) {
        float best = 1e30f;
        uint32_t fewest = ~0u;
        for (uint32_t c : covered) {
            const float dx = float(c % kLimiterSide) - float(i % kLimiterSide), dy = float(c / kLimiterSide) - float(i / kLimiterSide);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < best)
                best = d, nearest[i] = c;
            fewest = std::min(fewest, uint32_t(std::max(std::fabs(dx), std::fabs(dy))));
        }
        distance[i] = best;
        rounds[i] = fewest;
    }
    // Island texels a colour of their own: x, y and the island (0.25 for A, 0.75 for B).
    std::vector<float> source(flags.size() * 4, 0.0f);
    for (uint32_t c : covered) {
        float* t = &source[size_t(c) * 4];
        t[0] = float(c % kLimiterSide) / kLimiterSide, t[1] = float(c / kLimiterSide) / kLimiterSide;
        t[2] = c % kLimiterSide < 32 ? 0.25f : 0.75f, t[3] = 1.0f;
    }
    rux::Texture input, output, seamOutput;
    ASSERT_TRUE(limiterTestTexture(input, rux::PIXEL_FORMAT_RGBA_FLOAT32, source.data()));
    ASSERT_TRUE(limiterTestTexture(output, rux::PIXEL_FORMAT_RGBA_FLOAT32, nullptr));
    ASSERT_TRUE(limiterTestTexture(seamOutput, rux::PIXEL_FORMAT_RGBA_FLOAT32, nullptr));
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 64, 128, 191, 1);

    // No refresh yet: the skirts reach as far as the lookup's smear (the padding limit
    // and one round more). Then the project's padding over its undersampling.
    struct Reach {
        float texels;
        uint32_t undersample, padding;
    };
    const Reach reaches[] = {{1e30f, 0, 0}, {0.0f, 1, 0}, {1.0f, 1, 1}, {2.0f, 2, 4}, {3.0f, 1, 3}};
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.texels);
        if (r.undersample)
            gbuffer->refreshGBufferSamples(r.undersample, r.padding, true);
        const uint32_t pads = PaddingLimiter::padCount;
        ASSERT_TRUE(gbuffer->applyPadding(0, input, output, UDIMTile{0, 0}, average.buffer));
        EXPECT_EQ(PaddingLimiter::padCount, pads + 1) << "through the limiter mask";
        const std::vector<float> padded = limiterTestTexels<float>(&output);
        flags = limiterTestTexels<uint8_t>(gbuffer->getTexture(0));
        ASSERT_EQ(padded.size(), source.size());
        uint32_t wrong = 0, filled = 0, gapFilled = 0;
        for (uint32_t i = 0; i < flags.size(); ++i) {
            const bool island = flags[i] == PaddingLimiter::kCoveredFlag;
            const bool reached = !island && rounds[i] <= lut->paddingLimit + 1 && distance[i] <= r.texels;
            filled += reached ? 1 : 0;
            const uint32_t x = i % kLimiterSide, y = i / kLimiterSide;
            if (reached && y > 16 && y < 48 && x >= 29 && x <= 34) {
                // The gap: columns 29 to 31 belong to A, 32 to 34 to B.
                ++gapFilled;
                wrong += padded[size_t(i) * 4 + 2] == (x <= 31 ? 0.25f : 0.75f) ? 0 : 1;
            }
            const float avg[4] = {64.0f / 255.0f, 128.0f / 255.0f, 191.0f / 255.0f, 1.0f};
            const float* want = island ? &source[size_t(i) * 4] : reached ? &source[size_t(nearest[i]) * 4] : avg;
            // The fringe mark follows the reach; the ring next to the islands, marked when
            // the G-buffer was made, outlasts every refresh.
            const uint8_t wantFlag = island ? PaddingLimiter::kCoveredFlag
                                            : uint8_t((reached ? PaddingLimiter::kFringeFlag : 0) |
                                                      (rounds[i] == 1 ? PaddingLimiter::kRingFlag : 0));
            bool ok = flags[i] == wantFlag;
            for (int c = 0; c < 4; ++c)
                ok = ok && padded[size_t(i) * 4 + c] == want[c];
            if (!ok && wrong < 4)
                ADD_FAILURE() << "texel (" << x << ", " << y << ") flag " << int(flags[i]) << " distance "
                              << distance[i] << ": " << padded[size_t(i) * 4] << ", " << padded[size_t(i) * 4 + 1]
                              << ", " << padded[size_t(i) * 4 + 2];
            wrong += ok ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0u);
        // Within a reach the gap's rows fill as many columns from each side.
        const uint32_t columns = r.texels >= 3.0f ? 6u : 2u * uint32_t(r.texels);
        EXPECT_EQ(gapFilled, columns * 31u);
        EXPECT_EQ(r.texels == 0.0f, filled == 0u);

        // The seam-data pass at the same reach writes the same texels.
        ASSERT_TRUE(SeamPadding::apply(seamOutput, input, *lut, average, gbuffer->getPaddingReach()));
        EXPECT_EQ(limiterTestTexels<float>(&seamOutput), padded);
    }

    // Refreshed while in CPU memory (as the project refreshes a deflated tile), the new
    // reach survives the next move to CPU memory and back.
    gbuffer->deflate(GBuffer::kDeflated);
    gbuffer->refreshGBufferSamples(1, 1, true);
    gbuffer->deflate(GBuffer::kDeflated);
    ASSERT_TRUE(gbuffer->inflate());
    ASSERT_TRUE(gbuffer->applyPadding(0, input, output, UDIMTile{0, 0}, average.buffer));
    const std::vector<float> padded = limiterTestTexels<float>(&output);
    const size_t threeOff = (size_t(32) * kLimiterSide + 31) * 4, oneOff = (size_t(32) * kLimiterSide + 29) * 4;
    EXPECT_EQ(padded[threeOff], 64.0f / 255.0f) << "three texels off A: beyond a reach of one";
    EXPECT_EQ(padded[oneOff + 2], 0.25f) << "one texel off A: A's";
}

// A float composite padded into an 8-bit target dithers its copied texels as converting
// copies do (either neighbouring level, both taken), the average stays exact; into an
// sRGB target the average is decoded, so the target stores its bytes.
TEST_F(PaddingLimiterGpu, FewerBitsDitherAndSRGBTargetsStoreTheAverage)
{
    GBufferTestScene fixture(kTwoIslands, kLimiterSide, kLimiterSide);
    SmartReference<GBuffer> gbuffer =
        TileGBuffer::generate(fixture.project.linkedMeshes, kLimiterSide, kLimiterSide, UDIMTile{0, 0}, 0);
    ASSERT_TRUE(gbuffer);
    gbuffer->refreshGBufferSamples(1, 2, false);
    const std::vector<uint8_t> flags = limiterTestTexels<uint8_t>(gbuffer->getTexture(0));
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 64, 128, 191, 1);

    std::vector<float> source(flags.size() * 4, 100.4f / 255.0f);
    rux::Texture input, output;
    ASSERT_TRUE(limiterTestTexture(input, rux::PIXEL_FORMAT_RGBA_FLOAT32, source.data()));
    ASSERT_TRUE(limiterTestTexture(output, rux::PIXEL_FORMAT_RGBA8, nullptr));
    ASSERT_TRUE(gbuffer->applyPadding(0, input, output, UDIMTile{0, 0}, average.buffer));
    std::vector<uint8_t> bytes = limiterTestTexels<uint8_t>(&output);
    ASSERT_EQ(bytes.size(), flags.size() * 4);
    uint32_t low = 0, high = 0, wrong = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        const uint8_t* t = &bytes[i * 4];
        if (flags[i] == 0) {
            wrong += t[0] == 64 && t[1] == 128 && t[2] == 191 && t[3] == 255 ? 0 : 1;
            continue;
        }
        low += t[0] == 100 ? 1 : 0;
        high += t[0] == 101 ? 1 : 0;
        wrong += t[0] == 100 || t[0] == 101 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(low, high) << "0.4 of a level up: mostly the lower one";
    EXPECT_GT(high, 0u) << "dithered, not rounded";

    // sRGB in and out, the same bytes: islands and fringe keep theirs, the rest the
    // average's.
    std::vector<uint8_t> srgb(flags.size() * 4, 0);
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == PaddingLimiter::kCoveredFlag)
            srgb[i * 4] = 30, srgb[i * 4 + 1] = 90, srgb[i * 4 + 2] = 200, srgb[i * 4 + 3] = 255;
    rux::Texture srgbInput, srgbOutput;
    ASSERT_TRUE(limiterTestTexture(srgbInput, rux::PIXEL_FORMAT_RGBA8, srgb.data(), true));
    ASSERT_TRUE(limiterTestTexture(srgbOutput, rux::PIXEL_FORMAT_RGBA8, nullptr, true));
    ASSERT_TRUE(gbuffer->applyPadding(0, srgbInput, srgbOutput, UDIMTile{0, 0}, average.buffer));
    bytes = limiterTestTexels<uint8_t>(&srgbOutput);
    ASSERT_EQ(bytes.size(), srgb.size());
    wrong = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        const uint8_t* t = &bytes[i * 4];
        const uint8_t want[4] = {uint8_t(flags[i] ? 30 : 64), uint8_t(flags[i] ? 90 : 128),
                                 uint8_t(flags[i] ? 200 : 191), 255};
        // A fringe texel copies an island texel: the same bytes.
        for (int c = 0; c < 4; ++c)
            wrong += t[c] == want[c] ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace qorv
