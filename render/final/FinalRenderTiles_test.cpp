/*
 * Checks the arithmetic and the choices behind a final render without drawing anything: the tile
 * grid and its crops, the split of samples, the option checks, the choice of denoiser and nested
 * progress. The cases are mainly tables run through one loop. The option checks write to the
 * shared log, so that test looks only at the text added since it began.
 */
#include "render/final/FinalRenderTiles.h"

#include "core/Log.h"
#include "render/final/FinalRender.h"
#include "render/final/FinalRenderOptions.h"
#include "render/DenoiseBackend.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

TEST(FinalRenderTiles, TheGridCoversTheImageInTilesOfAtMostTheEdge)
{
    struct Case {
        const char* what;
        uint32_t width, height, edge, overlap;
        uint32_t columns, rows;
        // These sizes include the overlap: two columns of 1024 with an overlap of 100 are both
        // 1124 wide, as each has one inner side.
        uint32_t firstWidth, lastWidth, firstHeight, lastHeight;
    };
    const Case cases[] = {
        {"ray tracing at 4096", 10000, 6000, 4096, 0, 3, 2, 4096, 1808, 4096, 1904},
        {"ray tracing at 2048", 10000, 6000, 2048, 0, 5, 3, 2048, 10000 - 4 * 2048, 2048, 6000 - 2 * 2048},
        {"hybrid, one tile, no overlap", 1024, 1024, 1024, 100, 1, 1, 1024, 1024, 1024, 1024},
        {"hybrid, two columns", 2048, 1024, 1024, 100, 2, 1, 1124, 1124, 1024, 1024},
        {"small whole", 300, 200, 8192, 0, 1, 1, 300, 300, 200, 200},
        {"small in 64s", 300, 200, 64, 0, 5, 4, 64, 300 - 4 * 64, 64, 200 - 3 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FinalRenderTileGrid grid = computeFinalRenderTiles(c.width, c.height, c.edge, c.overlap);
        ASSERT_EQ(grid.columns, c.columns);
        ASSERT_EQ(grid.rows, c.rows);
        ASSERT_EQ(grid.tiles.size(), size_t(c.columns) * c.rows);
        EXPECT_EQ(grid.tiles.front().width, c.firstWidth);
        // Tiles run row by row, so index columns - 1 ends the first row, while back() is the last
        // tile of the last row.
        EXPECT_EQ(grid.tiles[c.columns - 1].width, c.lastWidth);
        EXPECT_EQ(grid.tiles.front().height, c.firstHeight);
        EXPECT_EQ(grid.tiles.back().height, c.lastHeight);
        // Without the overlaps the tiles cover every pixel exactly once.
        uint64_t covered = 0;
        for (const FinalRenderTile& t : grid.tiles) {
            // A tile stores only its leading overlap, so the trailing one is worked out here for
            // tiles with a neighbour after them: 1124 - 0 - 100 and 1124 - 100 - 0 both leave
            // 1024.
            const uint32_t trailX = t.column + 1 < grid.columns ? std::min(c.overlap, c.width) : 0;
            const uint32_t trailY = t.row + 1 < grid.rows ? std::min(c.overlap, c.height) : 0;
            covered += uint64_t(t.width - t.skipX - trailX) * (t.height - t.skipY - trailY);
            EXPECT_LE(t.x + t.width, c.width);
            EXPECT_LE(t.y + t.height, c.height);
        }
        EXPECT_EQ(covered, uint64_t(c.width) * c.height);
    }
    EXPECT_TRUE(computeFinalRenderTiles(0, 10, 64, 0).tiles.empty());
}

TEST(FinalRenderTiles, EachTileProjectsItsPartOfTheFrustum)
{
    // Pixel p of the whole image lies at NDC -1 + 2p / W; the tile's crop maps the
    // tile's first and last pixel edges to -1 and +1.
    const uint32_t W = 2048, H = 1024;
    const FinalRenderTileGrid grid = computeFinalRenderTiles(W, H, 1024, 100);
    for (const FinalRenderTile& t : grid.tiles) {
        SCOPED_TRACE(t.column);
        const float left = -1.0f + 2.0f * float(t.x) / float(W);
        const float right = -1.0f + 2.0f * float(t.x + t.width) / float(W);
        EXPECT_NEAR((left + t.cropOffset[0]) * t.cropScale[0], -1.0f, 1e-5f);
        EXPECT_NEAR((right + t.cropOffset[0]) * t.cropScale[0], 1.0f, 1e-5f);
        // A single row has a vertical scale of 1 and an offset of 0, so the bottom edge stays at
        // -1.
        EXPECT_NEAR((-1.0f + t.cropOffset[1]) * t.cropScale[1], -1.0f, 1e-5f);
    }
    // The second column starts one overlap before its own part: 1024 - 100.
    EXPECT_EQ(grid.tiles[1].x, 924u);
    EXPECT_EQ(grid.tiles[1].skipX, 100u);
}

TEST(FinalRenderTiles, SamplesSpreadOverTimeSamples)
{
    struct Case {
        uint32_t samples, timeSamples, perTimeSample, accumulated;
    };
    // In these rows the accumulated count is the least common multiple of the two inputs, so every
    // time sample gets the same whole number of frames: 10 samples over 4 times become 20, 5 for
    // each. Zero samples stay zero.
    const Case cases[] = {{256, 5, 256, 1280}, {10, 4, 5, 20}, {256, 1, 256, 256}, {0, 4, 0, 0}, {16, 16, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const FinalRenderSampleSplit split = splitFinalRenderSamples(c.samples, c.timeSamples);
        EXPECT_EQ(split.framesPerTimeSample, c.perTimeSample);
        EXPECT_EQ(split.accumulated, c.accumulated);
    }
}

TEST(FinalRenderOptionsCheck, AlphaAndSignedValuesFollowTheFormat)
{
    struct Case {
        uint32_t format;
        bool keepsAlpha;
    };
    const Case cases[] = {{RenderSceneObject::FormatJPEG, false}, {RenderSceneObject::FormatPNG, true},
                          {RenderSceneObject::FormatEXR32, true}, {RenderSceneObject::FormatPFM32, false},
                          {RenderSceneObject::FormatMPEG4, false}, {RenderSceneObject::FormatAuto, false}};
    SceneRenderOptions scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        FinalRenderOptions options;
        options.format = c.format;
        options.transparency = true;
        // The options are changed in place, so each case starts from fresh ones.
        validateOptions(options, scene);
        EXPECT_EQ(options.transparency, c.keepsAlpha);
    }

    scene.componentViewMode = 10;  // Velocity
    scene.componentOptions.velNorm = false;
    FinalRenderOptions png;
    Log::clearLastError();
    // The log may already hold text from earlier cases; only what follows this length comes from
    // the call below.
    const uint32_t before = Log::getBufferLength(false);
    validateOptions(png, scene);
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_NE(log.substr(before).find("negative velocity values will be clipped"), std::string::npos);
    scene.motionBlur = true;
    scene.motionBlurSamples = 5;
    validateOptions(png, scene);
    EXPECT_FALSE(scene.motionBlur) << "Velocity shows the motion itself";
    EXPECT_EQ(finalRenderTimeSamples(scene), 1u);
    // The check above switched motion blur off in the scene options themselves, so it has to be
    // set again before mode 0 can report its 5 time samples.
    scene.motionBlur = true;
    scene.componentViewMode = 0;
    EXPECT_EQ(finalRenderTimeSamples(scene), 5u);
}

TEST(FinalRenderOptionsCheck, TheDenoiseBackEndFollowsTheRendererAndTheTiling)
{
    // The GPU denoiser works on whole frames only: a tiled image is denoised on the CPU
    // over the assembled frame.
    struct Case {
        bool hybrid, tiled, denoising;
        int32_t mode;
        int32_t type;
    };
    const Case cases[] = {
        {true, false, false, 0, DenoiseBackend::ASVGF},  {true, true, true, 2, DenoiseBackend::ASVGF},
        {false, false, true, 2, DenoiseBackend::GPU},    {false, true, true, 2, DenoiseBackend::CPU},
        {false, false, true, 1, DenoiseBackend::CPU},    {false, false, false, 2, DenoiseBackend::CPU},
    };
    // Hybrid decides first, whatever the other inputs; the GPU needs an untiled, denoising render
    // in mode 2, and the remaining rows go to the CPU.
    for (const Case& c : cases)
        EXPECT_EQ(FinalRender::denoiseBackendType(c.hybrid, c.tiled, c.denoising, c.mode), c.type)
            << c.hybrid << c.tiled << c.denoising << " mode " << c.mode;
}

TEST(FinalRenderProgress, NestedSharesAddUp)
{
    RenderProgress progress;
    EXPECT_TRUE(progress.push(0.9f));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(progress.advance(0.25f)) << "no progress window: never cancelled";
    // Four steps of 0.25 inside a share of 0.9 add up to 0.9; pop restores the scale and keeps the
    // value.
    progress.pop();
    EXPECT_NEAR(progress.value, 0.9f, 1e-6f);
    EXPECT_EQ(progress.scale, 1.0f);
    for (uint32_t i = 0; i < RenderProgress::kMaxDepth; ++i)
        EXPECT_TRUE(progress.push(0.5f));
    EXPECT_FALSE(progress.push(0.5f)) << "eight levels at most";
}

}  // namespace
