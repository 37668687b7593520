#include "paint/surface/SurfaceCrawlVis.h"

#include "geometry/MeshTestShapes.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(SurfaceCrawlVis, IslandBorderAndCrawlOnAGrid)
{
    SmartReference<Mesh> grid = test::makeGrid(4, 4.0f); // UV = position / 4, shared vertices
    // Cell (1, 1), lower triangle.
    SurfaceCrawlVis::mouseClick(grid, 2 * (1 * 4 + 1), vec2(0.3f, 0.3f), 64, 64);
    EXPECT_EQ(SurfaceCrawlVis::sTexel.x, 19.0f);
    EXPECT_EQ(SurfaceCrawlVis::sIslandTris.size(), 32u);
    EXPECT_EQ(SurfaceCrawlVis::sBorderTris.size(), 14u); // the ring of cells along the border, corners once
    EXPECT_EQ(SurfaceCrawlVis::borderOutline().size(), 2u * 16u);
    // The crawl by a UV offset ends where the offset points, on the surface.
    SurfaceCrawlVis::mouseMove(vec2(0.8f, 0.3f));
    const std::vector<vec4> path = SurfaceCrawlVis::crawl();
    ASSERT_GE(path.size(), 3u);
    EXPECT_NEAR(path.front().x, 1.2f, 1e-4f);
    EXPECT_NEAR(path.back().x, 3.2f, 1e-4f);
    EXPECT_NEAR(path.back().z, 1.2f, 1e-4f);
    // After a right click the offset no longer follows the mouse.
    SurfaceCrawlVis::rightClick();
    SurfaceCrawlVis::mouseMove(vec2(0.1f, 0.1f));
    EXPECT_NEAR(SurfaceCrawlVis::sOffset.x, 0.5f, 1e-6f);
    // A click beside every triangle only warns.
    SurfaceCrawlVis::mouseClick(grid, -1, vec2(2.0f, -1.0f), 64, 64);
    EXPECT_EQ(SurfaceCrawlVis::sTexel.x, 63.0f);
    EXPECT_EQ(SurfaceCrawlVis::sTexel.y, 0.0f);
    EXPECT_TRUE(SurfaceCrawlVis::sIslandTris.empty());
}

} // namespace
} // namespace qorv
