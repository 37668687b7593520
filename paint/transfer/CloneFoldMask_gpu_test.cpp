// On the device (lavapipe): the fold fade-out the compute passes make equals the CPU
// profile (CloneStickerStroke::foldFadeMask) of the same border edges, within rounding,
// for one edge, a slanted one, edges crossing, an edge running out of the square and
// more edges than the smallest program holds or 8 bits number; no edge makes no mask. The clone stamp
// keeps one such mask a side, redrawn for each dab it lays.
#include "paint/transfer/CloneFoldMask.h"
#include "paint/transfer/CloneStampTestTool.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/CloneStickerStroke.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The mask read back: the largest difference from the CPU profile of `edges` and how
// many of its texels the profile fades.
struct Profiled {
    int worst = 256;
    int faded = 0;
};
Profiled againstProfile(const rux::Texture& mask, const std::vector<vec4>& edges)
{
    const uint32_t side = mask.getDesc().width;
    rux::Render::finish();
    // The read-back only copies out of the mask (the tool hands its masks out read-only).
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(const_cast<rux::Texture&>(mask), false);
    Profiled out;
    if (!back || back->getDataSize() < size_t(side) * side)
        return out;
    const uint8_t* got = back->getData();
    const std::vector<uint8_t> want = CloneStickerStroke::foldFadeMask(edges, side);
    out.worst = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        out.worst = std::max(out.worst, std::abs(int(got[i]) - int(want[i])));
        out.faded += want[i] < 255;
    }
    return out;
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
        // A border through a sticker 300 triangles wide: more edges than 8 bits number,
        // so the edge mask holds its numbers in floats.
        {"300 edges round a circle", ring(300, 0.45f), 384},
        // Edges about 1.5 texels long: every texel an edge crosses may be crossed by its
        // neighbours too, and the mask still measures from each edge.
        {"300 edges round a circle, short edges", ring(300, 0.45f), 256},
        {"600 edges round a circle, shorter edges", ring(600, 0.45f), 256},
        {"an odd side", {vec4(0.25f, 0.0f, 0.75f, 1.0f)}, 37},
    };
    CloneFoldMask masks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SmartReference<TextureResource> mask = masks.build(c.edges, c.side);
        ASSERT_TRUE(mask);
        ASSERT_EQ(mask->getTexture().getDesc().width, c.side);
        const Profiled read = againstProfile(mask->getTexture(), c.edges);
        EXPECT_LE(read.worst, 1);
        EXPECT_GT(read.faded, int(c.side)) << "the case fades somewhere";
    }
    EXPECT_FALSE(masks.build({}, 64)) << "no edge fades nowhere";
    EXPECT_EQ(CloneFoldMask::edgeCapacity(1), 16u);
    EXPECT_EQ(CloneFoldMask::edgeCapacity(40), 64u);
    EXPECT_EQ(CloneFoldMask::edgeCapacity(64), 64u);
}

using CloneStampFoldMasksGpu = transfer_test::FreshCloneStampGpu;

using transfer_test::countedTextures;

TEST_F(CloneStampFoldMasksGpu, EachSideKeepsOneMaskThatEveryDabRedrawsWithItsOwnFade)
{
    using Side = TransferPaintTool::SplotType;
    EXPECT_FALSE(base.computeFoldsFadeOut(Side::Destination, {vec4(0.5f, 0.0f, 0.5f, 1.0f)}))
        << "no textures, no masks";
    clone.mMaxTileSize = 256;
    const float before = countedTextures(clone);
    base.allocatePaintBuffers(rux::TextureDesc());
    EXPECT_EQ(countedTextures(clone), before + 4.0f) << "the stroke's buffers bring the source texture and the masks";
    const std::vector<vec4> slanted{vec4(0.1f, 0.2f, 0.8f, 0.9f)};
    const std::vector<vec4> crossing{vec4(0.1f, 0.5f, 0.9f, 0.5f), vec4(0.5f, 0.1f, 0.5f, 0.9f)};
    const std::vector<vec4> none;
    const rux::Texture* destination = base.computeFoldsFadeOut(Side::Destination, slanted);
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->getDesc().width, 64u) << "a quarter of the tool's texture size";
    EXPECT_EQ(destination->getDesc().height, 64u);
    EXPECT_EQ(destination->getDesc().format, rux::PIXEL_FORMAT_R8);
    EXPECT_EQ(countedTextures(clone), before + 4.0f) << "the source texture, both sides' masks and the edge mask";

    // Dabs as a tile's hand-over lays them again: older ones after newer ones, on both
    // sides. Each call leaves its own fade in its side's one mask; the other side keeps
    // what it was given last.
    const struct {
        const char* what;
        Side side;
        const std::vector<vec4>* edges;
        const std::vector<vec4>* otherSideHolds;
    } dabs[] = {
        {"the source of the first dab", Side::Source, &crossing, &slanted},
        {"a dab that fades nowhere", Side::Destination, &none, &crossing},
        {"the first dab laid again", Side::Destination, &slanted, &crossing},
        {"a source that fades nowhere", Side::Source, &none, &slanted},
        {"the first dab's source again", Side::Source, &crossing, &slanted},
    };
    const rux::Texture* held[2] = {nullptr, destination};
    for (const auto& dab : dabs) {
        SCOPED_TRACE(dab.what);
        const rux::Texture* mask = base.computeFoldsFadeOut(dab.side, *dab.edges);
        ASSERT_TRUE(mask);
        if (!held[dab.side])
            held[dab.side] = mask;
        EXPECT_EQ(mask, held[dab.side]) << "one mask a side, kept";
        EXPECT_NE(mask, held[1 - dab.side]);
        const Profiled read = againstProfile(*mask, *dab.edges);
        EXPECT_LE(read.worst, 1);
        EXPECT_EQ(read.faded > 0, !dab.edges->empty());
        // The other side's mask, read without drawing it: its last fade stands.
        EXPECT_LE(againstProfile(*held[1 - dab.side], *dab.otherSideHolds).worst, 1);
    }

    // Larger textures make larger masks; letting the buffers go lets the masks go.
    clone.mMaxTileSize = 512;
    const rux::Texture* larger = base.computeFoldsFadeOut(Side::Source, slanted);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->getDesc().width, 128u);
    EXPECT_LE(againstProfile(*larger, slanted).worst, 1);
    base.deallocatePaintBuffers();
    EXPECT_EQ(countedTextures(clone), before);
}

}  // namespace
}  // namespace qorv
