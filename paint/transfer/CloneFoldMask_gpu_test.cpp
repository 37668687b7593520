// On the device (lavapipe): the fold fade-out the compute passes make equals the CPU
// profile (CloneStickerStroke::foldFadeMask) of the same border edges, within rounding,
// for one edge, a slanted one, edges crossing, an edge running out of the square and
// more edges than the smallest program holds; no edge makes no mask.
#include "paint/transfer/CloneFoldMask.h"
#include "paint/transfer/CloneStickerStroke.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace qorv {
namespace {

using CloneFoldMaskGpu = rux::test::GpuTest;

// n edges round a circle of radius r about (0.5, 0.5).
std::vector<vec4> ring(int n, float r)
{
    std::vector<vec4> edges;
    for (int i = 0; i < n; ++i) {
        const float a = 6.2831853f * float(i) / float(n), b = 6.2831853f * float(i + 1) / float(n);
        edges.emplace_back(0.5f + r * std::cos(a), 0.5f + r * std::sin(a), 0.5f + r * std::cos(b),
                           0.5f + r * std::sin(b));
    }
    return edges;
}

TEST_F(CloneFoldMaskGpu, TheDeviceMaskIsTheCPUProfileOfTheSameEdges)
{
    const struct {
        const char* what;
        std::vector<vec4> edges;
        uint32_t side;
    } cases[] = {
        {"one edge down the middle", {vec4(0.5f, -0.1f, 0.5f, 1.1f)}, 64},
        {"a slanted edge", {vec4(0.1f, 0.2f, 0.8f, 0.9f)}, 64},
        {"two crossing edges", {vec4(0.1f, 0.5f, 0.9f, 0.5f), vec4(0.5f, 0.1f, 0.5f, 0.9f)}, 64},
        {"an edge running out of the square", {vec4(0.7f, 0.3f, 1.6f, 0.4f)}, 64},
        {"40 edges round a circle (a program of 64)", ring(40, 0.3f), 64},
        {"an odd side", {vec4(0.25f, 0.0f, 0.75f, 1.0f)}, 37},
    };
    CloneFoldMask masks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartReference<TextureResource> mask = masks.build(c.edges, c.side);
        ASSERT_TRUE(mask);
        ASSERT_EQ(mask->getTexture().getDesc().width, c.side);
        rux::Render::finish();
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(mask->getTexture(), false);
        ASSERT_TRUE(back);
        ASSERT_GE(back->getDataSize(), size_t(c.side) * c.side);
        const uint8_t* got = back->getData();
        const std::vector<uint8_t> want = CloneStickerStroke::foldFadeMask(c.edges, c.side);
        int worst = 0, faded = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
            faded += want[i] < 255;
        }
        EXPECT_LE(worst, 1);
        EXPECT_GT(faded, int(c.side)) << "the case fades somewhere";
    }
    EXPECT_FALSE(masks.build({}, 64)) << "no edge fades nowhere";
    EXPECT_EQ(CloneFoldMask::edgeCapacity(1), 16u);
    EXPECT_EQ(CloneFoldMask::edgeCapacity(40), 64u);
    EXPECT_EQ(CloneFoldMask::edgeCapacity(64), 64u);
}

}  // namespace
}  // namespace qorv
